// Image windows: what a description makes of the texture name, the size and
// the opaque mark, and how the image lands on the screen (GL, read back).

#include <gtest/gtest.h>

#include <string>

#include "ImageTestSupport.h"

namespace VO50::test {
namespace {

// Same grey as Faint; only the top byte, the alpha, differs: 0xFF here, 0x80 there. The
// opaque-mark test relies on that difference.
uint32_t Opaque(uint32_t x, uint32_t y) {
    return 0xFF808080u;
}
uint32_t Faint(uint32_t x, uint32_t y) {
    return 0x80808080u;
}

class ImageTest : public ImageWorld {
protected:
    void SetUp() override {
        // False here and true in ImageGl, whose test draws and reads the screen back. The tests of
        // this fixture look only at names, sizes and flags.
        MakeWorld(false);
        world.AddPng("img/q.png", kQuadW, kQuadH, Quadrants, false);
        world.AddPng("img/wide.png", 100, 50, Opaque, false);
        world.AddPng("img/faint.png", 10, 10, Faint, true);
    }
};

TEST_F(ImageTest, DescriptionOptionsJoinTheTextureName) {
    struct Case {
        const char* description;
        const char* texture;  // null: none
        int drawFlags;
    };
    // The first option follows a '?', and each one ends in a comma, so alpha and mipmap give
    // "?alpha,mipmap,". Flips stay out of the name, so a flipped image shares its texture with a
    // plain one. They go into the draw flags instead, where they combine: 0x11 | 0x12 = 0x13.
    const Case cases[] = {
        {"{image='img/q.png'}", "img/q.png", 0},
        {"{image='img/q.png', alpha=true, mipmap=true}", "img/q.png?alpha,mipmap,", 0},
        {"{image='img/q.png', mipmap=true}", "img/q.png?mipmap,", 0},
        {"{image='img/q.png', alpha=true}", "img/q.png?alpha,", 0},
        // A name that has options already gets the next one after a comma.
        {"{image='img/q.png?norotate', mipmap=true}", "img/q.png?norotate,mipmap,", 0},
        {"{image='img/q.png', hflip=true}", "img/q.png", 0x11},
        {"{image='img/q.png', vflip=true}", "img/q.png", 0x12},
        {"{image='img/q.png', hflip=true, vflip=true}", "img/q.png", 0x13},
        {"{image='img/missing.png'}", nullptr, 0},
        {"{}", nullptr, 0},
        // A mask without an image makes nothing.
        {"{mask='img/q.png'}", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        TImage* image = Make<TImage>(c.description);
        if (c.texture) {
            // Fatal, because the next line reads the name through this pointer.
            ASSERT_TRUE(image->GetTexture());
            EXPECT_STREQ(image->GetTexture()->GetName().CStr(), c.texture);
        } else {
            EXPECT_FALSE(image->GetTexture());
        }
        // Checked without a texture too: there the flags must stay 0.
        EXPECT_EQ(image->GetDrawFlags(), c.drawFlags);
    }
}

TEST_F(ImageTest, TheWindowTakesTheScaledAndTurnedTextureSize) {
    struct Case {
        const char* description;
        int w, h;
    };
    // The scale is applied first, then rotate swaps the sides. Both autoscaled images are 2:1, so
    // it is the height that decides: 8 rows are fewer than 48, so the scale is 48 / 8 = 6 and the
    // size 96 x 48; 50 rows are more, so it is 64 / 100 = 0.64 and the size 64 x 32. An explicit
    // scale wins over autoscale, and without an image there is nothing to scale.
    const Case cases[] = {
        {"{image='img/wide.png'}", 100, 50},
        {"{image='img/wide.png', scale=2}", 200, 100},
        {"{image='img/wide.png', scale=2, rotate=true}", 100, 200},
        // Rounded: 12.5 becomes 13.
        {"{image='img/wide.png', scale=0.25}", 25, 13},
        {"{image='img/wide.png', scale=0.25, rotate=true}", 13, 25},
        // The window part keeps a size that is set already.
        {"{image='img/wide.png', w=30}", 100, 50},
        // Screen 64 x 48: a short image fills the height, a tall one the width.
        {"{image='img/q.png', autoscale=true}", 96, 48},
        {"{image='img/wide.png', autoscale=true}", 64, 32},
        {"{image='img/wide.png', scale=2, autoscale=true}", 200, 100},
        {"{autoscale=true}", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        TImage* image = Make<TImage>(c.description);
        EXPECT_EQ(image->GetWidth(), c.w);
        EXPECT_EQ(image->GetHeight(), c.h);
    }

    TImage* turning = Make<TImage>("{image='img/wide.png', scale=2}");
    // Turning lays the window out again at once and keeps the scale of 2; turning back gives
    // exactly the first size. RectText prints left, top, right, bottom.
    turning->SetRotated(true);
    EXPECT_EQ(RectText(turning->GetRect()), "0,0,100,200");
    turning->SetRotated(false);
    EXPECT_EQ(RectText(turning->GetRect()), "0,0,200,100");
}

// 0/0 is not a number and compares false with everything, so a test for a negative scale alone
// would let it through.
TEST_F(ImageTest, ABadScaleIsLoggedAndTakenAsOne) {
    for (const char* description :
         {"{image='img/wide.png', scale=-2}", "{image='img/wide.png', scale=0/0}"}) {
        SCOPED_TRACE(description);
        // The log grows over the loop. Searching only behind this mark keeps the second
        // description from passing on the first one's message.
        const size_t before = world.files.Log().size();
        TImage* image = Make<TImage>(description);
        EXPECT_EQ(image->GetWidth(), 100);
        EXPECT_EQ(image->GetHeight(), 50);
        EXPECT_NE(world.files.Log().substr(before).find("TImage::SetImage: bad scale"), std::string::npos);
    }
}

TEST_F(ImageTest, OnlyAFullyOpaqueImageCoversItsWindow) {
    struct Case {
        const char* description;
        bool opaque;
    };
    // alpha=true takes the mark away even though every pixel of wide.png is opaque. An image that
    // never had a texture keeps the mark it was created with.
    const Case cases[] = {
        {"{image='img/wide.png'}", true},
        {"{image='img/faint.png'}", false},
        {"{image='img/wide.png', alpha=true}", false},
        {"{}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(Make<TImage>(c.description)->HasFlags(kWindowOpaque), c.opaque);
    }

    TImage* image = Make<TImage>("{image='img/wide.png'}");
    // The mark follows the window's alpha both ways: it comes back at 1.0 because the texture
    // itself is opaque.
    image->SetAlpha(0.5f);
    EXPECT_FALSE(image->HasFlags(kWindowOpaque));
    image->SetAlpha(1.0f);
    EXPECT_TRUE(image->HasFlags(kWindowOpaque));
    // With a translucent texture, full window alpha is not enough to bring the mark back.
    image->SetImage(TTexture::Get("img/faint.png"), 1.0f);
    image->SetAlpha(1.0f);
    EXPECT_FALSE(image->HasFlags(kWindowOpaque));
    // Taking the texture away differs from never having one: the mark stays off, while "{}" above
    // has it.
    image->SetImage(nullptr, 1.0f);
    image->SetAlpha(1.0f);
    EXPECT_FALSE(image->HasFlags(kWindowOpaque));
}

TEST_F(ImageTest, ClassAndFactory) {
    TWindow* made = TImage::Create();
    EXPECT_STREQ(made->GetClassName(), "TImage");
    EXPECT_TRUE(made->IsKindOf(TImage::Identity()));
    EXPECT_TRUE(made->IsKindOf(TWindow::Identity()));
    EXPECT_TRUE(made->HasFlags(kWindowFlag4 | kWindowOpaque));
    // Create gives a window without a parent, so the test deletes it.
    delete made;
    // The factory's window has kWindowFlag4; one constructed with false does not.
    TImage plain(false);
    EXPECT_FALSE(plain.HasFlags(kWindowFlag4));
}

// --- pixels -------------------------------------------------------------------------

class ImageGl : public ImageWorld {
protected:
    void SetUp() override {
        MakeWorld(true);
        world.AddPng("img/q.png", kQuadW, kQuadH, Quadrants, false);
    }
};

// Where a window pixel's centre (u, v) comes from in the texture.
using SourceMap = void (*)(float u, float v, float s, float& tx, float& ty);

// Works backwards: for each screen pixel, the case's source function gives the texture point it
// should show, and the quadrant of that point gives the expected colour.
TEST_F(ImageGl, OptionsAndRotationPlaceTheTexture) {
    // constexpr lets the lambdas below use W and H without capturing them. A lambda with a capture
    // would not convert to the plain function pointer SourceMap.
    constexpr float W = float(kQuadW), H = float(kQuadH);
    struct Case {
        const char* description;
        TRect rect;  // the window on the screen
        float scale;
        SourceMap source;
        float alpha;
    };
    const Case cases[] = {
        {"{image='img/q.png', x=8, y=8, scale=2}", TRect(8, 8, 40, 24), 2,
         [](float u, float v, float s, float& tx, float& ty) { tx = u / s, ty = v / s; }, 1},
        {"{image='img/q.png', x=8, y=8, scale=2, hflip=true}", TRect(8, 8, 40, 24), 2,
         [](float u, float v, float s, float& tx, float& ty) { tx = W - u / s, ty = v / s; }, 1},
        {"{image='img/q.png', x=8, y=8, scale=2, vflip=true}", TRect(8, 8, 40, 24), 2,
         [](float u, float v, float s, float& tx, float& ty) { tx = u / s, ty = H - v / s; }, 1},
        // A quarter turn clockwise: the top row runs down the right edge.
        {"{image='img/q.png', x=8, y=4, scale=2, rotate=true}", TRect(8, 4, 24, 36), 2,
         [](float u, float v, float s, float& tx, float& ty) { tx = v / s, ty = H - u / s; }, 1},
        // 8 rows on a 48-row screen: scale 6, cut at the screen's right edge.
        {"{image='img/q.png', autoscale=true}", TRect(0, 0, 64, 48), 6,
         [](float u, float v, float s, float& tx, float& ty) { tx = u / s, ty = v / s; }, 1},
        {"{image='img/q.png', x=8, y=8, scale=2}", TRect(8, 8, 40, 24), 2,
         [](float u, float v, float s, float& tx, float& ty) { tx = u / s, ty = v / s; }, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // Otherwise the previous case's image would still be on the modal and be drawn with the
        // new one.
        modal->DeleteChildren();
        manager->Update();  // destroys the previous image
        TImage* image = Make<TImage>(c.description);
        if (c.alpha != 1.0f) image->SetAlpha(c.alpha);
        ASSERT_TRUE(manager->Draw());
        const std::vector<uint32_t> px = Screen();
        // Fatal, since the loops index px up to this size.
        ASSERT_EQ(px.size(), size_t(kScreenW * kScreenH));

        int wrong = 0, traced = 0;
        for (int y = 0; y < kScreenH; ++y)
            for (int x = 0; x < kScreenW; ++x) {
                const uint32_t got = px[size_t(y) * kScreenW + x];
                // Pixels outside the rect are compared with this as well, so an image drawn too
                // large or in the wrong place fails.
                uint32_t want = 0;  // the screen's black
                if (c.rect.Contains(x, y)) {
                    float tx = 0, ty = 0;
                    // The half moves from the pixel's corner to its centre. In the first case,
                    // screen pixel 20,20 gives u = v = 12.5 and, at scale 2, the texture point
                    // 6.25,6.25: left half, bottom half.
                    c.source(float(x - c.rect.left) + 0.5f, float(y - c.rect.top) + 0.5f, c.scale, tx, ty);
                    // Pixels that filtering mixes with a neighbouring quadrant are not judged.
                    auto clear = [](float t, float size) {
                        // At least one texel away from both edges and from the middle. With a
                        // width of 16, that leaves 1..7 and 9..15.
                        return std::fabs(t) >= 1 && std::fabs(t - size / 2) >= 1 && std::fabs(t - size) >= 1;
                    };
                    if (!clear(tx, W) || !clear(ty, H)) continue;
                    want = QuadrantColor(tx >= W / 2, ty >= H / 2);
                    if (c.alpha != 1.0f) {
                        uint32_t mixed = 0;
                        // Over black, blending leaves just the colour times alpha. 0xFF at 0.5 is
                        // 127.5, cut to 127; the tolerance of 2 below takes up a device that
                        // rounds differently.
                        for (int shift = 0; shift < 24; shift += 8)
                            mixed |= uint32_t(float((want >> shift) & 0xFF) * c.alpha) << shift;
                        want = mixed;
                    }
                    ++traced;
                }
                // wrong counts each bad pixel, but only the first five are printed.
                if (!Near(got, want, 2) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got << ", want "
                                  << want;
            }
        EXPECT_EQ(wrong, 0);
        // Guards against a pass in which nearly everything was skipped. At scale 2 without a turn,
        // 24 of 32 columns and 8 of 16 rows count, which makes 192 pixels.
        EXPECT_GT(traced, 100);
    }
}

}  // namespace
}  // namespace VO50::test
