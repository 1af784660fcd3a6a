/*
 * Pins the generator's raw words to known output and to std::mt19937, then checks what is built on
 * that stream: block fills, doubles, floats and bounded integers. Many tests start two generators
 * in equal states and step them side by side, so a call must agree both in its value and in how
 * many words it consumes. A call that took one word too many would break the comparisons that
 * follow it.
 */
#include "core/foundation/TMersenneTwister.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

using namespace VO50;

TEST(TMersenneTwister, KeyArraySeedingMatchesTheReferenceOutput) {
    const std::uint32_t key[4] = {0x123, 0x234, 0x345, 0x456};
    TMersenneTwister mt;
    // The length counts 32-bit words, not bytes.
    mt.SeedArray(key, 4);
    const std::uint32_t expected[] = {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u};
    for (std::uint32_t e : expected) EXPECT_EQ(mt.Next(), e);
}

TEST(TMersenneTwister, OneWordSeedingMatchesTheStandardEngine) {
    TMersenneTwister mt;
    mt.Seed(5489);
    std::mt19937 ref(5489);
    // Several regenerations of the 624-word state.
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(mt.Next(), ref()) << "output " << i;

    // 5000 outputs end eight words into the ninth block of 624, so reseeding must also drop the
    // unread rest of that block.
    mt.Seed(0xDEADBEEF);
    ref.seed(0xDEADBEEF);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(mt.Next(), ref()) << "output " << i;
}

TEST(TMersenneTwister, DefaultGeneratorUsesTheFixedKey) {
    const std::uint32_t key[4] = {0xD4C4CF4B, 0x3E2019A7, 0xE6489797, 0x5746FCB5};
    TMersenneTwister a, b, c;
    b.SeedArray(key, 4);
    c.Seed(5489);
    // Guards against a generator that ignores its seed: the equality with b would then hold
    // without proving anything.
    bool differsFromOtherSeed = false;
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t v = a.Next();
        ASSERT_EQ(v, b.Next());
        differsFromOtherSeed |= v != c.Next();
    }
    EXPECT_TRUE(differsFromOtherSeed);
}

TEST(TMersenneTwister, CopiesContinueTheSameSequence) {
    TMersenneTwister a;
    a.Seed(42);
    // 700 draws leave the generator 76 words into its second block, so the copy must carry the
    // read position as well as the state. The next 700 cross another regeneration.
    for (int i = 0; i < 700; ++i) a.Next();
    TMersenneTwister b = a;
    for (int i = 0; i < 700; ++i) ASSERT_EQ(a.Next(), b.Next());
}

// Runs that start mid-state, cross one regeneration or several.
TEST(TMersenneTwister, FillGivesTheWordsNextWould) {
    TMersenneTwister filled, stepped;
    filled.Seed(99);
    stepped.Seed(99);
    // The first four runs total 624 and end exactly on a block boundary. 624 then takes one whole
    // block, 625 goes one word past a boundary, and 1900 crosses three.
    for (int run : {0, 1, 5, 618, 624, 625, 1900, 3}) {
        SCOPED_TRACE(run);
        // The extra last word keeps its marker value unless Fill writes past the run; it also
        // gives the empty run a valid buffer.
        std::vector<std::uint32_t> words(size_t(run) + 1, 0xDEADBEEFu);
        filled.Fill(words.data(), run);
        for (int i = 0; i < run; ++i) ASSERT_EQ(words[size_t(i)], stepped.Next()) << "word " << i;
        EXPECT_EQ(words[size_t(run)], 0xDEADBEEFu);
    }
    EXPECT_EQ(filled.Next(), stepped.Next());
    // The initialisers run left to right, so first is the earlier word, as UnitDouble needs.
    const std::uint32_t first = stepped.Next(), second = stepped.Next();
    EXPECT_EQ(filled.NextDouble(), TMersenneTwister::UnitDouble(first, second));
}

TEST(TMersenneTwister, EmptyKeySeedsLikeOneZeroWord) {
    const std::uint32_t zero[1] = {0};
    TMersenneTwister a, b;
    // A null key is accepted when its length is zero.
    a.SeedArray(nullptr, 0);
    b.SeedArray(zero, 1);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.Next(), b.Next());
}

TEST(TMersenneTwister, NextDoubleTakesTwoOutputs) {
    TMersenneTwister mt, twin;
    mt.Seed(7);
    twin.Seed(7);
    for (int i = 0; i < 500; ++i) {
        // Separate statements fix the order of the draws. The 27 and 26 bits kept form a 53-bit
        // integer, which is divided by 2^53, so the largest result is still below one.
        const std::uint32_t a = twin.Next() >> 5;
        const std::uint32_t b = twin.Next() >> 6;
        const double d = mt.NextDouble();
        ASSERT_EQ(d, (a * 67108864.0 + b) / 9007199254740992.0);
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
    }
    EXPECT_EQ(mt.Next(), twin.Next());
}

TEST(TMersenneTwister, NextFloatStaysBelowOne) {
    EXPECT_EQ(TMersenneTwister::UnitFloat(0), 0.0f);
    EXPECT_EQ(TMersenneTwister::UnitFloat(0xFFFFFFFFu), 0.99999994f);
    // Dividing the largest word by 2^32 in plain float would round up to 1, so the result must
    // stop at the float just below it.
    EXPECT_EQ(TMersenneTwister::UnitFloat(0xFFFFFFFFu), std::nextafter(1.0f, 0.0f));
    EXPECT_EQ(TMersenneTwister::UnitFloat(0x80000000u), 0.5f);

    TMersenneTwister mt, twin;
    for (int i = 0; i < 1000; ++i) {
        const float f = mt.NextFloat();
        ASSERT_EQ(f, TMersenneTwister::UnitFloat(twin.Next()));
        ASSERT_LT(f, 1.0f);
    }
}

TEST(TMersenneTwister, NextIntCoversBothEnds) {
    struct Case {
        int lo, hi;
    };
    const Case cases[] = {{3, 3}, {0, 1}, {-5, 5}, {-1, 0}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}};
    for (const Case& c : cases) {
        TMersenneTwister mt;
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            const int v = mt.NextInt(c.lo, c.hi);
            ASSERT_GE(v, c.lo);
            ASSERT_LE(v, c.hi);
            seen.insert(v);
        }
        // Both ends are included: -5..5 must produce 11 distinct values within the 2000 draws.
        EXPECT_EQ(seen.size(), std::size_t(std::int64_t(c.hi) - c.lo + 1)) << c.lo << ".." << c.hi;
    }
}

TEST(TMersenneTwister, NextIntOverTheFullIntRange) {
    TMersenneTwister mt, twin;
    bool negative = false, positive = false;
    for (int i = 0; i < 1000; ++i) {
        const double d = twin.NextDouble();
        const int v = mt.NextInt(INT_MIN, INT_MAX);
        // The span is 2^32, which needs 64 bits. A draw of 0.5 gives INT_MIN + 2^31 = 0. Each
        // integer uses one double, which keeps the twin in step.
        ASSERT_EQ(v, int(std::int64_t(INT_MIN) + std::int64_t(d * 4294967296.0)));
        negative |= v < 0;
        positive |= v > 0;
    }
    EXPECT_TRUE(negative);
    EXPECT_TRUE(positive);
    // Half of the range above INT_MIN: the span does not wrap.
    for (int i = 0; i < 200; ++i) {
        const int v = mt.NextInt(INT_MIN, -1);
        ASSERT_LT(v, 0);
    }
}
