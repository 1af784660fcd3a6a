/*
 * Generates repeatable pseudo-random numbers with the Mersenne Twister. Seeding fills the state
 * and marks it used up, so the first draw runs Regenerate; Next and Fill then temper one state
 * word per output and regenerate when the block runs out. Doubles and ranged integers are built on
 * Next, so all draws advance one shared sequence.
 */
#include "core/foundation/TMersenneTwister.h"

#include <algorithm>

namespace VO50 {

namespace {

constexpr int kN = TMersenneTwister::kStateSize;
constexpr int kM = 397;
constexpr std::uint32_t kMatrixA = 0x9908B0DFu;
constexpr std::uint32_t kUpperMask = 0x80000000u;
constexpr std::uint32_t kLowerMask = 0x7FFFFFFFu;

const std::uint32_t kDefaultKey[4] = {0xD4C4CF4Bu, 0x3E2019A7u, 0xE6489797u, 0x5746FCB5u};

}  // namespace

TMersenneTwister::TMersenneTwister() : mState{}, mIndex(kN + 1) {
    // A fixed key: default-constructed generators all yield the same sequence.
    SeedArray(kDefaultKey, 4);
}

void TMersenneTwister::Seed(std::uint32_t s) {
    mState[0] = s;
    for (int i = 1; i < kN; ++i)
        mState[i] = 1812433253u * (mState[i - 1] ^ (mState[i - 1] >> 30)) + std::uint32_t(i);
    mIndex = kN;
}

void TMersenneTwister::SeedArray(const std::uint32_t* key, int count) {
    // A null or empty key acts like a single zero word.
    if (!key) count = 0;
    Seed(19650218u);
    int i = 1;
    int j = 0;
    // Runs long enough to touch the whole state and use every key word, whichever is longer.
    for (int k = std::max(kN, count); k > 0; --k) {
        const std::uint32_t word = count > 0 ? key[j] : 0u;
        mState[i] =
            (mState[i] ^ ((mState[i - 1] ^ (mState[i - 1] >> 30)) * 1664525u)) + word + std::uint32_t(j);
        ++i;
        ++j;
        if (i >= kN) {
            // Word 0 stands in as the predecessor of word 1 on the next pass.
            mState[0] = mState[kN - 1];
            i = 1;
        }
        if (j >= count) j = 0;
    }
    for (int k = kN - 1; k > 0; --k) {
        mState[i] = (mState[i] ^ ((mState[i - 1] ^ (mState[i - 1] >> 30)) * 1566083941u)) - std::uint32_t(i);
        ++i;
        if (i >= kN) {
            mState[0] = mState[kN - 1];
            i = 1;
        }
    }
    // An all-zero state would regenerate to zeros for ever.
    mState[0] = 0x80000000u;  // non-zero state guaranteed
}

void TMersenneTwister::Regenerate() {
    static const std::uint32_t mag01[2] = {0u, kMatrixA};
    int k = 0;
    for (; k < kN - kM; ++k) {
        const std::uint32_t y = (mState[k] & kUpperMask) | (mState[k + 1] & kLowerMask);
        mState[k] = mState[k + kM] ^ (y >> 1) ^ mag01[y & 1u];
    }
    // The source index wraps here, reading words already renewed by the first loop.
    for (; k < kN - 1; ++k) {
        const std::uint32_t y = (mState[k] & kUpperMask) | (mState[k + 1] & kLowerMask);
        mState[k] = mState[k + (kM - kN)] ^ (y >> 1) ^ mag01[y & 1u];
    }
    const std::uint32_t y = (mState[kN - 1] & kUpperMask) | (mState[0] & kLowerMask);
    mState[kN - 1] = mState[kM - 1] ^ (y >> 1) ^ mag01[y & 1u];
    mIndex = 0;
}

std::uint32_t TMersenneTwister::Next() {
    if (mIndex >= std::uint32_t(kN)) Regenerate();
    std::uint32_t y = mState[mIndex++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

void TMersenneTwister::Fill(std::uint32_t* out, int n) {
    while (n > 0) {
        if (mIndex >= std::uint32_t(kN)) Regenerate();
        // Stops at the block's end: with 10 words left and n = 25, runs of 10 and 15 give the same
        // words as 25 Next calls.
        const int run = std::min(n, kN - int(mIndex));
        for (int i = 0; i < run; ++i) {
            std::uint32_t y = mState[mIndex + std::uint32_t(i)];
            y ^= y >> 11;
            y ^= (y << 7) & 0x9D2C5680u;
            y ^= (y << 15) & 0xEFC60000u;
            y ^= y >> 18;
            out[i] = y;
        }
        mIndex += std::uint32_t(run);
        out += run;
        n -= run;
    }
}

double TMersenneTwister::NextDouble() {
    // Separate statements fix the draw order; C++ leaves the evaluation order of arguments open.
    const std::uint32_t a = Next();
    const std::uint32_t b = Next();
    return UnitDouble(a, b);
}

int TMersenneTwister::NextInt(int min, int max) {
    // The span in 64 bits: max - min + 1 overflows int for wide ranges.
    const std::int64_t span = std::int64_t(max) - std::int64_t(min) + 1;
    // Both ends count: for -2 to 3 the span is 6, and a draw of 0.75 gives -2 + 4 = 2.
    return int(std::int64_t(min) + std::int64_t(NextDouble() * double(span)));
}

}  // namespace VO50
