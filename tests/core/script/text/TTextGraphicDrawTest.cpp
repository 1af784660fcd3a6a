// Text drawn into texture pixels and, through a software glyph device, to a
// screen buffer.
#include <gtest/gtest.h>

#include <string>

#include "core/script/text/TTextGraphic.h"
#include "core/script/text/TZvMiniVecDraw.h"
#include "tests/core/render/support/CpuTexture.h"
#include "tests/core/script/TextTestSupport.h"

using namespace VO50;
using namespace VO50::texttest;
using fonttest::Blend;
using fonttest::SoftwareGlyphDevice;

namespace {

const TColor kWhite(1, 1, 1, 1);
constexpr uint32_t kGround = 0x80204060u;  // half-transparent ground: its alpha must survive

// Fixture for text of size 10 drawn by the one shared glyph rasteriser. Its destructor drops that
// instance so that a device, a calibration or cached glyphs do not pass from one test to the next.
// The destructor body runs before the members are destroyed, so the test fonts still exist at that
// point.
class TextDrawTest : public ::testing::Test {
protected:
    ~TextDrawTest() override { TZvMiniVecDraw::DestroyInstance(); }

    std::unique_ptr<TTextGraphic> Make(const char* text, int width = 100, const TColor& color = kWhite) {
        return TTextGraphic::Create(text, width, 100, 0, "fonts/test.mvec", 10, color);
    }

    fonttest::LogCapture log;
    TestFonts fonts;
};

}  // namespace

TEST_F(TextDrawTest, TextIntoATextureBlendsColourAndKeepsAlpha) {
    auto texture = test::CpuTexture::Make(32, 24);
    std::fill(texture->pixels.begin(), texture->pixels.end(), kGround);
    auto g = Make("W");
    // Run origin: (10 + 1.5, 5 + 7.5); the W's ink is 6 x 6 pixels above
    // the baseline: x 11.5..17.5, y 6.5..12.5.
    g->Draw(TVec2(10, 5), 100, 1.0f, 1.0f, texture);
    EXPECT_FALSE(texture->IsLocked());
    EXPECT_EQ(texture->lastMode, 0);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            // Ink from 11.5 to 17.5 covers pixels 12 to 16 whole and half of 11 and 17; the rows
            // follow in the same way from 6.5 to 12.5. Pixels outside that border must keep the
            // ground colour exactly.
            const bool full = x >= 12 && x <= 16 && y >= 7 && y <= 11;
            const bool edge = !full && x >= 11 && x <= 17 && y >= 6 && y <= 12;
            const uint32_t p = texture->At(x, y);
            if (full)
                EXPECT_EQ(p, 0x80FFFFFFu) << x << "," << y;
            else if (!edge)
                EXPECT_EQ(p, kGround) << x << "," << y;
            else
                EXPECT_EQ(p >> 24, 0x80u) << x << "," << y;
        }
    // Half-covered column: 2 of 4 quarters in every sub-row = coverage 8,
    // ramp entry 7 = alpha 127.
    EXPECT_EQ(texture->At(11, 9), Blend(kGround, 0x7FFFFFFFu));

    // Half the alpha blends half as much.
    std::fill(texture->pixels.begin(), texture->pixels.end(), kGround);
    g->Draw(TVec2(10, 5), 100, 1.0f, 0.5f, texture);
    // Pixel (14, 9) lies wholly inside the ink, so only the alpha factor shows here: 0.5 x 255
    // gives 127, the same blend as a half-covered edge at full alpha.
    EXPECT_EQ(texture->At(14, 9), Blend(kGround, 0x7FFFFFFFu));
}

TEST_F(TextDrawTest, NothingIsDrawnForABadScaleOrAnUnlockableTexture) {
    auto texture = test::CpuTexture::Make(32, 24);
    std::fill(texture->pixels.begin(), texture->pixels.end(), kGround);
    auto g = Make("W");
    g->Draw(TVec2(10, 5), 100, -1.0f, 1.0f, texture);
    g->Draw(TVec2(10, 5), 100, 0.0f, 1.0f, texture);
    // Scale 1 would draw, so in this call only the refused lock can keep the pixels as they are.
    texture->failLock = true;
    g->Draw(TVec2(10, 5), 100, 1.0f, 1.0f, texture);
    for (uint32_t p : texture->pixels) {
        if (p != 0) {
            EXPECT_EQ(p, kGround);
        }
    }
}

TEST_F(TextDrawTest, LinesBelowTheHeightLimitAreLeftOut) {
    auto texture = test::CpuTexture::Make(32, 40);
    auto g = Make("W\nW");
    g->Draw(TVec2(0, 0), 15, 1.0f, 1.0f, texture);  // the second line's bottom (20) is past 15
    // The first W's ink covers y 1.5..7.5 and the second's 11.5..17.5, so rows 4 and 14 test one
    // line each. Row 14 is above the limit of 15 and still empty: a line that does not fit is
    // dropped whole, not cut.
    EXPECT_NE(texture->At(3, 4), 0u);
    EXPECT_EQ(texture->At(3, 14), 0u);
    g->Draw(TVec2(0, 0), 20, 1.0f, 1.0f, texture);
    EXPECT_NE(texture->At(3, 14), 0u);
}

TEST_F(TextDrawTest, HoveredLinkTakesItsLinkColour) {
    auto texture = test::CpuTexture::Make(32, 24);
    auto g = Make("<a id=\"l\" color=\"ff0000\">W</a>");
    g->Draw(TVec2(0, 0), 100, 1.0f, 1.0f, texture);
    // The texture starts at zero and text keeps the alpha it finds, so white reads back as
    // 00FFFFFF.
    EXPECT_EQ(texture->At(3, 4), 0x00FFFFFFu);
    g->SetHoverLink(TVec2(3, 4));
    ASSERT_EQ(g->GetHoverLink(), str("l"));
    g->Draw(TVec2(0, 0), 100, 1.0f, 1.0f, texture);
    EXPECT_EQ(texture->At(3, 4), 0x00FF0000u);
}

TEST_F(TextDrawTest, UnderlineAndCursorBars) {
    auto texture = test::CpuTexture::Make(40, 24);
    auto g = Make("<u>aa</u>a<cursor>");
    g->Draw(TVec2(0, 0), 100, 1.0f, 1.0f, texture);
    // Baseline at 7.5 + the origin; the underline 2..2.75 below it, under
    // the two underlined letters (x 1.5..13.5) only.
    EXPECT_NE(texture->At(6, 9) & 0xFFFFFF, 0u);
    // Pixel 16 lies under the third letter (x 13.5..19.5), which comes after the closing tag.
    EXPECT_EQ(texture->At(16, 9), 0u);
    // The cursor bar after the third letter (x 19.5), from ascent to descent.
    EXPECT_NE(texture->At(19, 4) & 0xFFFFFF, 0u);
    EXPECT_EQ(texture->At(21, 4), 0u);
}

TEST_F(TextDrawTest, SecondFrameReplaysCachedGlyphsAndDrawsTheSamePixels) {
    SoftwareGlyphDevice device(0.5, 0.5, 120, 80);
    TZvMiniVecDraw* raster = TZvMiniVecDraw::Instance();
    raster->SetDevice(&device);
    raster->Calibrate();
    std::string text;
    for (int i = 0; i < 40; ++i) text += "quick brown <b>fox</b> <i>jumps</i> <outline>over</outline> ";
    auto g = Make(text.c_str(), 110);
    g->Draw(TVec2(2, 2), 80, 1.0f, 1.0f, nullptr);
    const uint64_t rasterised = raster->GetRasterisedCount();
    EXPECT_GT(rasterised, 0u);
    const std::vector<uint32_t> first = device.screen.pixels;
    // The screen is wiped so that equal pixels can only come from the second draw.
    std::fill(device.screen.pixels.begin(), device.screen.pixels.end(), 0xFF000000u);
    g->Draw(TVec2(2, 2), 80, 1.0f, 1.0f, nullptr);
    EXPECT_EQ(raster->GetRasterisedCount(), rasterised);
    EXPECT_EQ(device.screen.pixels, first);
    // The device is a local and dies with this body, while the shared rasteriser lives until the
    // fixture's destructor; it must let go of the pointer first.
    raster->SetDevice(nullptr);
}
