/*
 * Checks the conversions between a packed 32-bit colour, with alpha in the top byte and then red,
 * green and blue, and a colour of four floats. Packed values are compared exactly, because packing
 * masks and truncates, while float results go through a helper with a small tolerance. The cases
 * run from packing and single-byte setters, through float-to-byte conversion, to the HSL formula.
 */
#include "core/foundation/TColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace VO50;

namespace {

void ExpectColorNear(const TColor& c, float r, float g, float b, float a) {
    EXPECT_NEAR(c.r, r, 1e-6f);
    EXPECT_NEAR(c.g, g, 1e-6f);
    EXPECT_NEAR(c.b, b, 1e-6f);
    EXPECT_NEAR(c.a, a, 1e-6f);
}

}  // namespace

TEST(TColor32, PacksArgb) {
    const TColor32 c = TColor32::FromRGBA(0x12, 0x34, 0x56, 0x78);
    EXPECT_EQ(c.value, 0x78123456u);
    EXPECT_EQ(c.GetAlpha(), 0x78);
    EXPECT_EQ(c.GetRed(), 0x12);
    EXPECT_EQ(c.GetGreen(), 0x34);
    EXPECT_EQ(c.GetBlue(), 0x56);
    EXPECT_EQ(TColor32().value, 0u);
    EXPECT_EQ(TColor32::FromValue(0xFF00FF00u).GetGreen(), 0xFF);
    // Each channel keeps its low 8 bits and never touches its neighbours.
    EXPECT_EQ(TColor32::FromRGBA(0x1FF, 0x100, -1, 0x180).value, 0x80FF00FFu);
}

TEST(TColor32, SettersReplaceOneByte) {
    TColor32 c = TColor32::FromValue(0x11223344u);
    c.SetAlpha(0xAA);
    EXPECT_EQ(c.value, 0xAA223344u);
    c.SetRed(0xBB);
    EXPECT_EQ(c.value, 0xAABB3344u);
    c.SetGreen(0xCC);
    EXPECT_EQ(c.value, 0xAABBCC44u);
    c.SetBlue(0x1DD);
    EXPECT_EQ(c.value, 0xAABBCCDDu);
}

TEST(TColor32, FromColorTruncates) {
    const TColor32 c = TColor32::FromColor(TColor(1.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_EQ(c.GetAlpha(), 255);
    EXPECT_EQ(c.GetRed(), 255);
    EXPECT_EQ(c.GetGreen(), 127);
    EXPECT_EQ(c.GetBlue(), 0);
    // 0.999 * 255 is 254.7 and gives 0xFE, 0.004 gives 1.02 and 0x01, 0.25 gives 63.75 and 0x3F;
    // rounding would turn the last into 0x40.
    EXPECT_EQ(TColor32::FromColor(TColor(0.999f, 0.004f, 0.25f, 0.5f)).value, 0x7FFE013Fu);
}

TEST(TColor32, FromColorClampsOutOfRangeComponents) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares false with everything, so a clamp made of comparisons could let it through;
    // here it must give 0.
    const TColor32 c = TColor32::FromColor(TColor(2.0f, -1.0f, nan, 1.5f));
    EXPECT_EQ(c.value, 0xFFFF0000u);
}

TEST(TColor, BytesRoundTrip) {
    TColor c;
    c.SetBytes(255, 0, 51, 102);
    ExpectColorNear(c, 1.0f, 0.0f, 0.2f, 0.4f);
    ExpectColorNear(TColor::FromColor32(TColor32::FromValue(0x80FF0033u)), 1.0f, 0.0f, 0.2f, 128 / 255.0f);
    // Dividing by 255 and truncating after multiplying back could lose one step on an inexact
    // quotient, so exact equality is asked for.
    for (std::uint32_t v : {0u, 0xFFFFFFFFu, 0x12345678u, 0x80FF7F01u})
        EXPECT_EQ(TColor32::FromColor(TColor::FromColor32(TColor32::FromValue(v))).value, v);
}

TEST(TColor, FromHSL) {
    ExpectColorNear(TColor::FromHSL(0.0f, 1.0f, 0.5f, 1.0f), 1, 0, 0, 1);
    ExpectColorNear(TColor::FromHSL(1.0f / 3, 1.0f, 0.5f, 0.5f), 0, 1, 0, 0.5f);
    ExpectColorNear(TColor::FromHSL(2.0f / 3, 1.0f, 0.5f, 0.0f), 0, 0, 1, 0);
    // Lighter: q = 1, p = 0.5.
    ExpectColorNear(TColor::FromHSL(0.0f, 1.0f, 0.75f, 1.0f), 1, 0.5f, 0.5f, 1);
    // Darker: q = 0.375, p = 0.125; hue 1/6 is yellow.
    ExpectColorNear(TColor::FromHSL(1.0f / 6, 0.5f, 0.25f, 1.0f), 0.375f, 0.375f, 0.125f, 1);
}

TEST(TColor, FromHSLWithoutSaturationIsGrey) {
    for (float h : {0.0f, 0.2f, 0.7f, 1.0f})
        for (float l : {0.0f, 0.3f, 0.5f, 0.9f, 1.0f}) {
            // With saturation 0, p and q both equal the lightness, so the hue drops out.
            const TColor c = TColor::FromHSL(h, 0.0f, l, 1.0f);
            ExpectColorNear(c, l, l, l, 1.0f);
        }
}
