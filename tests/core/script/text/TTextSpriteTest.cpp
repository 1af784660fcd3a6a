/*
 * Checks the text sprite from alignment arithmetic up to pixels on a software screen. The earlier
 * tests query sprites for origin, defaults, bounds and scroll limit without drawing. The last one
 * draws a parent and child through the shared rasteriser and measures the lit box, so its device
 * must be attached and calibrated before the first Draw and detached before it goes out of scope.
 */
#include "core/script/text/TTextSprite.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/script/text/TZvMiniVecDraw.h"
#include "tests/core/render/support/CpuTexture.h"
#include "tests/core/script/TextTestSupport.h"

using namespace VO50;
using namespace VO50::texttest;
using fonttest::SoftwareGlyphDevice;

namespace {

class TextSpriteTest : public ::testing::Test {
protected:
    fonttest::LogCapture log;
    TestFonts fonts;
};

TDrawSpec Root() {
    return TDrawSpec(TVec2(0, 0), 1.0f, 1.0f, 0);
}

}  // namespace

TEST_F(TextSpriteTest, AlignmentDecidesTheTextOrigin) {
    // In a 200 x 50 box, 1 centres and 2 right-aligns the origin; 4 and 8 do the same for middle
    // and bottom. Bit 16 does not move it: 2 | 8 | 16 still gives (200, 50).
    const struct {
        uint32_t bits;
        float x, y;
    } cases[] = {{0, 0, 0},  {1 | 8, 100, 50}, {2, 200, 0},
                 {4, 0, 25}, {1 | 4, 100, 25}, {2 | 8 | 16, 200, 50}};
    for (const auto& c : cases) {
        auto s = TTextSprite::Create(200, 50, c.bits, "", 10, TColor(0, 0, 0, 1), 0);
        EXPECT_FLOAT_EQ(s->GetTextOrigin().x, c.x) << c.bits;
        EXPECT_FLOAT_EQ(s->GetTextOrigin().y, c.y) << c.bits;
        EXPECT_EQ(s->GetGraphic().GetFlags(), int32_t(c.bits));
    }
    auto s = TTextSprite::Create(200, 50, 2, "", 10, TColor(0, 0, 0, 1), 0);
    // The origin follows the current size: right alignment moves x from 200 to 300, while y stays
    // 0 because no vertical bit is set.
    s->SetSize(300, 40);
    EXPECT_FLOAT_EQ(s->GetTextOrigin().x, 300.0f);
    EXPECT_FLOAT_EQ(s->GetTextOrigin().y, 0.0f);
    EXPECT_EQ(s->GetGraphic().GetWidth(), 300);
    EXPECT_EQ(s->GetGraphic().GetHeight(), 40);
}

TEST_F(TextSpriteTest, CreateDefaultsAndIdentity) {
    auto s = TTextSprite::Create(80, 20, 0, "", 10, TColor(0, 0, 0, 1), 3);
    EXPECT_EQ(s->GetGraphic().GetFlags(), 0);
    EXPECT_EQ(s->GetGraphic().GetFontName(), str("__DEFAULT"));
    EXPECT_EQ(s->GetGraphic().GetFontSize(), 10);
    EXPECT_EQ(s->GetGraphic().GetColor(), TColor(0, 0, 0, 1));
    EXPECT_EQ(s->GetText(), str());
    EXPECT_EQ(s->GetLayer(), 3);
    EXPECT_STREQ(s->GetClassName(), "TTextSprite");
    EXPECT_TRUE(s->IsClass(TSprite::TypeId()));
    EXPECT_TRUE(s->IsKindOf(TTextSprite::TypeId()));
    EXPECT_FALSE(TSprite::Create(0)->IsClass(TTextSprite::TypeId()));

    auto f = TTextSprite::Create(80, 20, 0, "fonts/test.mvec", 12, TColor(1, 0, 0, 1), 0);
    EXPECT_EQ(f->GetGraphic().GetFontName(), str("fonts/test.mvec"));
    EXPECT_EQ(f->GetGraphic().GetFontSize(), 12);
    f->SetText("a\nb\nc");
    EXPECT_EQ(f->GetLineCount(), 3);
    EXPECT_EQ(f->GetText(), str("a\nb\nc"));
}

TEST_F(TextSpriteTest, BoundsComeFromTheTextureNotTheText) {
    auto s = TTextSprite::Create(200, 50, 0, "fonts/test.mvec", 10, TColor(0, 0, 0, 1), 0);
    s->SetText("some text that is long enough");
    TRect r;
    s->GetBoundingRect(r, Root(), -1);
    // Without a texture the result is an inverted rectangle, left beyond right, although the
    // sprite has a 200 x 50 box and text.
    EXPECT_EQ(r, TRect(10000000, 10000000, -10000000, -10000000));
    EXPECT_FALSE(s->HitTest(5, 5, Root(), -1, -1));

    s->SetTexture(test::CpuTexture::Make(20, 10));
    s->spec.matrix.m[2][0] = 50;
    s->spec.matrix.m[2][1] = 40;
    s->GetBoundingRect(r, Root(), -1);
    EXPECT_EQ(r, TRect(40, 35, 60, 45));  // centred on the position
    // With this flag the given origin replaces the texture's centre, so (0, 0) puts its top-left
    // corner on (50, 40).
    s->spec.flags |= kDrawOrigin;
    s->spec.origin = TVec2(0, 0);
    s->GetBoundingRect(r, Root(), -1);
    EXPECT_EQ(r, TRect(50, 40, 70, 50));
    // Hidden, it is still hit; the threshold is not used; right and bottom
    // edges are outside.
    s->SetVisible(false);
    EXPECT_TRUE(s->HitTest(50, 40, Root(), 255, -1));
    EXPECT_FALSE(s->HitTest(70, 45, Root(), -1, -1));
    EXPECT_FALSE(s->HitTest(60, 50, Root(), -1, -1));
}

TEST_F(TextSpriteTest, ScrollLimitAndTextBoundsUseTheInheritedScale) {
    auto s = TTextSprite::Create(100, 25, 0, "fonts/test.mvec", 10, TColor(0, 0, 0, 1), 0);
    s->SetText("a\nb\nc\nd\ne");
    // Scale changes the text but not the box. Lines of 10 fit twice into 25, so 5 - 2 = 3; at 0.6
    // lines of 6 fit four times, leaving 1; at 0.5 all five fit.
    EXPECT_EQ(s->GetMaxScrollLine(Root()), 3);
    EXPECT_EQ(s->GetMaxScrollLine(TDrawSpec(TVec2(0, 0), 1.0f, 0.6f, 0)), 1);
    EXPECT_EQ(s->GetMaxScrollLine(TDrawSpec(TVec2(0, 0), 1.0f, 0.5f, 0)), 0);
    TRect r;
    s->GetTextBounds(r, TDrawSpec(TVec2(0, 0), 1.0f, 2.0f, 0));
    EXPECT_EQ(r, TRect(3, 0, 17, 100));  // 2 x (0 + 1.5), 2 x (7 + 1.5); 2 x 50
}

// Pixels lit on the software screen.
namespace {
// Reads the low colour byte, which is enough for white text on black. Right and bottom are
// exclusive, and a blank screen returns the inverted starting box. The screen must be blackened
// between draws, or earlier ink widens the box.
TRect LitBox(const fonttest::PixelBuffer& b, bool fullOnly) {
    TRect box(1000, 1000, -1000, -1000);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const uint32_t p = b.At(x, y) & 0xFF;
            if (fullOnly ? p == 0xFF : p != 0) box.Union(box, TRect(x, y, x + 1, y + 1));
        }
    return box;
}
}  // namespace

TEST_F(TextSpriteTest, TextHangsFromItsOriginAndTurnsWithTheTree) {
    SoftwareGlyphDevice device(0.5, 0.5, 96, 96);
    TZvMiniVecDraw* raster = TZvMiniVecDraw::Instance();
    raster->SetDevice(&device);
    raster->Calibrate();

    auto parent = TSprite::Create(0);
    parent->spec.matrix.m[2][0] = 40;
    parent->spec.matrix.m[2][1] = 40;
    auto s = TTextSprite::Create(20, 20, 0, "fonts/test.mvec", 10, TColor(1, 1, 1, 1), 0);
    s->SetText("W");
    parent->AddChild(s);

    // Unturned: run origin (40 + 1.5, 40 + 7.5); the W's ink x 41.5..47.5,
    // y 41.5..47.5.
    parent->Draw(Root(), -1);
    // Ink from 41.5 to 47.5 fills pixels 42 to 46 and half covers 41 and 47, hence the two boxes.
    EXPECT_EQ(LitBox(device.screen, true), TRect(42, 42, 47, 47));
    EXPECT_EQ(LitBox(device.screen, false), TRect(41, 41, 48, 48));

    // Bottom-right alignment: the box's corner (20, 20) sits on (40, 40).
    std::fill(device.screen.pixels.begin(), device.screen.pixels.end(), 0xFF000000u);
    // Within the box the ink is now x 13.5..19.5, y 11.5..17.5; adding (20, 20) gives 33.5..39.5
    // and 31.5..37.5, so the full pixels start at 34 and 32.
    s->SetAlignment(2 | 8);
    parent->Draw(Root(), -1);
    // Right-aligned line 7 pixels wide: x = 19 - 7 + 1.5 = 13.5 from the box
    // at (20, 20); the only line's top at 20 - 10.
    EXPECT_EQ(LitBox(device.screen, true), TRect(34, 32, 39, 37));

    // Turned by 90 degrees about the sprite's position, top-left aligned:
    // (x, y) -> (-y, x), so the ink lies at x 32.5..38.5, y 41.5..47.5.
    std::fill(device.screen.pixels.begin(), device.screen.pixels.end(), 0xFF000000u);
    s->SetAlignment(0);
    parent->spec.matrix.Rotate(float(M_PI / 2));
    parent->Draw(Root(), -1);
    // Only the parent was turned, so the sine shows that Draw passes the combined rotation down to
    // the child's text graphic.
    EXPECT_NEAR(s->GetGraphic().GetRotationSin(), 1.0f, 1e-6);
    EXPECT_EQ(LitBox(device.screen, true), TRect(33, 42, 38, 47));

    // Hidden: nothing.
    std::fill(device.screen.pixels.begin(), device.screen.pixels.end(), 0xFF000000u);
    s->SetVisible(false);
    parent->Draw(Root(), -1);
    EXPECT_EQ(LitBox(device.screen, false), TRect(1000, 1000, -1000, -1000));

    // The instance is shared and would outlive the local device, so it is detached first, then
    // destroyed to leave no state for later tests.
    raster->SetDevice(nullptr);
    TZvMiniVecDraw::DestroyInstance();
}
