/*
 * Checks the arithmetic, comparison, length, conversion and product operations of the two-, three-
 * and four-component vectors. Expected values are mostly small integers or binary fractions, which
 * floats hold exactly, so many checks can use plain equality. Where a square root or a rounded
 * quotient is involved, individual components are compared with a float tolerance instead.
 */
#include "core/foundation/TVec.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VO50;

TEST(TVec, DefaultsAreZero) {
    EXPECT_EQ(TVec2(), TVec2(0, 0));
    EXPECT_EQ(TVec3(), TVec3(0, 0, 0));
    EXPECT_EQ(TVec4(), TVec4(0, 0, 0, 0));
}

TEST(TVec, ArithmeticIsComponentWise) {
    TVec2 a(1, 2), b(3, -4);
    EXPECT_EQ(a + b, TVec2(4, -2));
    EXPECT_EQ(a - b, TVec2(-2, 6));
    EXPECT_EQ(a * 2.0f, TVec2(2, 4));
    EXPECT_EQ(2.0f * a, TVec2(2, 4));
    EXPECT_EQ(b / 2.0f, TVec2(1.5f, -2));
    EXPECT_EQ(-a, TVec2(-1, -2));

    TVec3 c(1, 2, 3);
    // The steps give (2, 3, 4), (2, 2, 4), (6, 6, 12) and finally (3, 3, 6).
    c += TVec3(1, 1, 1);
    c -= TVec3(0, 1, 0);
    c *= 3.0f;
    c /= 2.0f;
    EXPECT_EQ(c, TVec3(3, 3, 6));

    TVec4 d(1, 2, 3, 4);
    EXPECT_EQ(d * 0.5f - TVec4(0.5f, 1, 1.5f, 2), TVec4());
    EXPECT_EQ(-d + d, TVec4());
}

TEST(TVec, EqualityIsExact) {
    // The no-target marker relies on exact comparison.
    const TVec2 marker(-9999, -9999);
    EXPECT_FALSE(TVec2(-9999, -9999) != marker);
    // Floats near 9999 are about 0.00098 apart, so this literal rounds to the very next value; a
    // comparison with a tolerance would miss it.
    EXPECT_TRUE(TVec2(-9999, -9999.001f) != marker);
    EXPECT_NE(TVec3(0, 0, 1), TVec3(0, 0, std::nextafter(1.0f, 2.0f)));
    EXPECT_NE(TVec3(0, 1, 0), TVec3(0, 0, 0));
    // The two zeros differ in their sign bit but compare equal as floats, so a bytewise comparison
    // would fail here.
    EXPECT_EQ(TVec3(0.0f, 0, 0), TVec3(-0.0f, 0, 0));
    EXPECT_NE(TVec4(0, 0, 0, 1), TVec4(0, 0, 0, 1.0000001f));
}

TEST(TVec, LengthAndNormalize) {
    TVec2 a(3, 4);
    EXPECT_FLOAT_EQ(a.Length(), 5.0f);
    a.Normalize();
    EXPECT_FLOAT_EQ(a.x, 0.6f);
    EXPECT_FLOAT_EQ(a.y, 0.8f);

    TVec3 b(0, 0, -2);
    b.Normalize();
    EXPECT_EQ(b, TVec3(0, 0, -1));

    TVec4 c(1, 1, 1, 1);
    EXPECT_FLOAT_EQ(c.Length(), 2.0f);
    c.Normalize();
    EXPECT_EQ(c, TVec4(0.5f, 0.5f, 0.5f, 0.5f));
}

TEST(TVec, NormalizeOfZeroStaysZero) {
    TVec2 a;
    // Dividing by the zero length would give NaN, which equals nothing, so the comparison below
    // would fail.
    a.Normalize();
    EXPECT_EQ(a, TVec2());
    TVec3 b;
    b.Normalize();
    EXPECT_EQ(b, TVec3());
    TVec4 c;
    c.Normalize();
    EXPECT_EQ(c, TVec4());
}

TEST(TVec, ConversionsBetweenSizes) {
    EXPECT_EQ(TVec3(TVec2(1, 2), 3), TVec3(1, 2, 3));
    EXPECT_EQ(TVec3(TVec4(1, 2, 3, 4)), TVec3(1, 2, 3));
    EXPECT_EQ(TVec4(TVec3(1, 2, 3), 4), TVec4(1, 2, 3, 4));
}

TEST(TVec, DotProducts) {
    EXPECT_FLOAT_EQ(TVec2::Dot(TVec2(1, 2), TVec2(3, 4)), 11.0f);
    // 4 - 10 + 18 = 12.
    EXPECT_FLOAT_EQ(TVec3::Dot(TVec3(1, 2, 3), TVec3(4, -5, 6)), 12.0f);
    EXPECT_FLOAT_EQ(TVec4::Dot(TVec4(1, 2, 3, 4), TVec4(1, 1, 1, -1)), 2.0f);
}

TEST(TVec, Cross3FollowsTheFormula) {
    EXPECT_EQ(TVec3::Cross(TVec3(1, 0, 0), TVec3(0, 1, 0)), TVec3(0, 0, 1));
    EXPECT_EQ(TVec3::Cross(TVec3(0, 1, 0), TVec3(1, 0, 0)), TVec3(0, 0, -1));
    // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    EXPECT_EQ(TVec3::Cross(TVec3(1, 2, 3), TVec3(4, 5, 6)), TVec3(-3, 6, -3));
}

TEST(TVec, Cross4SignsAndOrthogonality) {
    // Component i carries (-1)^i: the basis gives -w.
    EXPECT_EQ(TVec4::Cross(TVec4(1, 0, 0, 0), TVec4(0, 1, 0, 0), TVec4(0, 0, 1, 0)), TVec4(0, 0, 0, -1));
    // Leaving out x selects component 0, whose sign is positive.
    EXPECT_EQ(TVec4::Cross(TVec4(0, 1, 0, 0), TVec4(0, 0, 1, 0), TVec4(0, 0, 0, 1)), TVec4(1, 0, 0, 0));

    const TVec4 a(1, 2, 3, 4), b(-2, 0, 5, 1), c(3, -1, 0, 2);
    const TVec4 n = TVec4::Cross(a, b, c);
    // Checked first because a zero vector would pass all three dot products. By the sign rule
    // above n is (37, 29, 23, -41), and with a that gives 37 + 58 + 69 - 164 = 0.
    EXPECT_NE(n, TVec4());
    EXPECT_FLOAT_EQ(TVec4::Dot(n, a), 0.0f);
    EXPECT_FLOAT_EQ(TVec4::Dot(n, b), 0.0f);
    EXPECT_FLOAT_EQ(TVec4::Dot(n, c), 0.0f);
}
