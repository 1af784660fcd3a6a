// Mask collision sprites on the GL device: masks read back from rendered
// images, pixel overlap against rectangle overlap, scaled and rotated masks,
// and the glowing hilite of an animation frame.

#include <gtest/gtest.h>

#include <numeric>

#include "core/render/TSurfaceTexture.h"
#include "lib/visuals/MaskCollisionSprite.h"
#include "tests/lib/frame/WidgetGlSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// Columns 0-3 opaque red, 4-5 transparent but red, 6-7 transparent black.
uint32_t ThreeBands(uint32_t x, uint32_t) {
    // The middle band has zero alpha but a non-zero value, which separates a test on the whole
    // pixel from a test on alpha alone.
    return x < 4 ? 0xFFFF0000u : x < 6 ? 0x00FF0000u : 0u;
}
uint32_t LeftHalf(uint32_t x, uint32_t) {
    return x < 4 ? 0xFF00FF00u : 0u;
}
uint32_t RightHalf(uint32_t x, uint32_t) {
    return x >= 4 ? 0xFF0000FFu : 0u;
}
uint32_t TopLeftPixel(uint32_t x, uint32_t y) {
    return x == 0 && y == 0 ? 0xFFFFFFFFu : 0u;
}

class MaskGl : public WidgetGl {
protected:
    MaskGl() : WidgetGl(64, 48) {}
    std::shared_ptr<TTexture> Image(const char* name, uint32_t w, uint32_t h,
                                    uint32_t (*pixel)(uint32_t, uint32_t)) {
        world.AddPng(name, w, h, pixel);
        std::shared_ptr<TTexture> t = TSurfaceTexture::Get(name, true);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so can't be used
        // in a helper that returns something.
        EXPECT_TRUE(t) << name;
        return t;
    }
    std::shared_ptr<MaskCollisionSprite> Sprite(const std::shared_ptr<TTexture>& texture, float x, float y) {
        auto s = MaskCollisionSprite::Create();
        EXPECT_TRUE(s->CreateCollisionMask(texture));
        s->spec = TDrawSpec(TVec2(x, y), 1.0f, 1.0f, kDrawOrigin);  // top-left on the position
        return s;
    }
    std::string Log() const {
        // Reads the whole file again on each call, so a match shows that the message was logged at
        // some point before, not that the latest call wrote it.
        std::ifstream in(world.files.Folder() + "/log/logfile.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(MaskGl, AMaskCountsEveryPixelThatIsNotZero) {
    auto sprite = MaskCollisionSprite::Create();
    EXPECT_STREQ(sprite->GetClassName(), "MaskCollisionSprite");
    EXPECT_TRUE(sprite->IsKindOf(TSprite::TypeId()));
    EXPECT_FALSE(sprite->GetMask());
    auto texture = Image("mask/bands.png", 8, 4, ThreeBands);
    ASSERT_TRUE(sprite->CreateCollisionMask(texture));
    EXPECT_EQ(sprite->GetTexture(), texture);
    ASSERT_EQ(sprite->GetMaskWidth(), 8);
    ASSERT_EQ(sprite->GetMaskHeight(), 4);
    const uint8_t* mask = sprite->GetMask();
    // The length of 8 is given because the expected string holds zero bytes, at which a plain C
    // string would end.
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::string(mask + y * 8, mask + y * 8 + 8), std::string("\1\1\1\1\1\1\0\0", 8))
            << "row " << y;
    EXPECT_EQ(sprite->GetTransformedMask(), mask);
    // Six non-zero columns in each of 4 rows make 24; counting by alpha would give 16.
    EXPECT_EQ(std::accumulate(mask, mask + 32, 0), 24);  // the 8 coloured transparent pixels count

    sprite->ReleaseCollisionMask();
    EXPECT_FALSE(sprite->GetMask());
    EXPECT_FALSE(sprite->GetTexture());

    EXPECT_FALSE(sprite->CreateCollisionMask(nullptr));
    EXPECT_NE(Log().find("ERROR:Invalid param   FILE:maskcollisionsprite"), std::string::npos);
    // Inside a frame the render target is refused.
    ASSERT_TRUE(world.renderer->BeginDraw());
    // The same texture was accepted earlier in this test, so the open frame is what makes the call
    // fail here.
    EXPECT_FALSE(sprite->CreateCollisionMask(texture));
    world.renderer->EndDraw();
    EXPECT_NE(Log().find("ERROR:BeginRenderTarget   FILE:maskcollisionsprite"), std::string::npos);
    EXPECT_EQ(sprite->GetTexture(), texture);  // set before the build failed
    EXPECT_FALSE(sprite->GetMask());
}

TEST_F(MaskGl, PixelsDecideWhereRectanglesOverlap) {
    auto left = Image("mask/left.png", 8, 8, LeftHalf);
    auto right = Image("mask/right.png", 8, 8, RightHalf);
    const TDrawSpec root;
    // A stays at x 10 with columns 10..13 covered, and B covers bx + 4 to bx + 7. For bx 7 that is
    // 11..14, which meets A in 11..13; for bx 10 it is 14..17, which misses. The rows always
    // overlap, 10..17 against 12..19, so the x position alone decides.
    const struct {
        float bx;
        bool collides;
    } cases[] = {
        {10, false},               // the same rectangle: the covered halves side by side
        {7, true},                 // B's covered half over A's
        {6, true},   {14, false},  // rectangles share columns 14..17, covered pixels do not meet
        {18, false},               // rectangles only touch: tested, nothing shared
        {30, false},               // apart
    };
    for (const auto& c : cases) {
        auto a = Sprite(left, 10, 10);
        auto b = Sprite(right, c.bx, 12);  // covered from bx + 4
        EXPECT_EQ(MaskCollisionSprite::Collides(root, *a, root, *b), c.collides) << c.bx;
        // Swapping the two sprites must not change the answer.
        EXPECT_EQ(MaskCollisionSprite::Collides(root, *b, root, *a), c.collides) << c.bx;
    }
    auto empty = MaskCollisionSprite::Create();
    auto a = Sprite(left, 10, 10);
    // A sprite that never got a mask collides with nothing, and asking is allowed.
    EXPECT_FALSE(MaskCollisionSprite::Collides(root, *a, root, *empty));
}

TEST_F(MaskGl, AtScaleTwoEveryPixelCoversABlockAndRotationReturnsToTheBase) {
    auto sprite = Sprite(Image("mask/dot.png", 2, 2, TopLeftPixel), 0, 0);
    // The 2 x 2 mask becomes 4 x 4. Its one covered pixel, at the top left, grows to columns 0 and
    // 1 of rows 0 and 1, so 4 of the 16 bytes are set.
    const TDrawSpec twice(TVec2(4, 4), 1.0f, 2.0f, 0);
    sprite->UpdateTransformedMask(twice);
    ASSERT_EQ(sprite->GetTransformedWidth(), 4);
    ASSERT_EQ(sprite->GetTransformedHeight(), 4);
    EXPECT_NE(sprite->GetTransformedMask(), sprite->GetMask());
    EXPECT_FLOAT_EQ(sprite->GetCachedScale(), 2.0f);
    const uint8_t* m = sprite->GetTransformedMask();
    EXPECT_EQ(std::string(m, m + 16), std::string("\1\1\0\0\1\1\0\0\0\0\0\0\0\0\0\0", 16));
    const uint8_t* same = m;
    // Scale and angle match the cached ones and only the position differs, so the buffer must be
    // the very same one.
    sprite->UpdateTransformedMask(TDrawSpec(TVec2(9, 1), 1.0f, 2.0f, 0));  // moved only: kept
    EXPECT_EQ(sprite->GetTransformedMask(), same);

    TDrawSpec turned;
    // The scale is back at 1 here, so the angle alone has to keep the transformed mask apart from
    // the base.
    turned.matrix.Rotate(1.5707964f);
    sprite->UpdateTransformedMask(turned);
    EXPECT_NE(sprite->GetTransformedMask(), sprite->GetMask());
    EXPECT_NE(sprite->GetCachedAngle(), 0.0f);
    // With no scale and no turn the sprite hands out the base mask itself, not a copy, hence the
    // pointer comparison.
    sprite->UpdateTransformedMask(TDrawSpec());
    EXPECT_EQ(sprite->GetTransformedMask(), sprite->GetMask());
    EXPECT_EQ(sprite->GetTransformedWidth(), 2);
    EXPECT_FLOAT_EQ(sprite->GetCachedScale(), 1.0f);
    EXPECT_FLOAT_EQ(sprite->GetCachedAngle(), 0.0f);

    // A scale of 0 makes an empty mask, never a division by zero.
    sprite->UpdateTransformedMask(TDrawSpec(TVec2(0, 0), 1.0f, 0.0f, 0));
    // At 2 pixels wide each x is below 4, so LeftHalf fills this whole image. A miss can then only
    // come from the empty mask of the other sprite, as both sit at the same place.
    auto other = Sprite(Image("mask/full.png", 2, 2, LeftHalf), 0, 0);
    EXPECT_FALSE(
        MaskCollisionSprite::Collides(TDrawSpec(TVec2(0, 0), 1.0f, 0.0f, 0), *sprite, TDrawSpec(), *other));
}

TEST_F(MaskGl, TheHiliteIsAHaloWithAnEmptyRingAndAnEmptyInterior) {
    // Frame 1 of the animation: 6 x 4, opaque red.
    auto anim = Animation("glow", 12, 4, {{0, 0, 6, 4, 0, 0, 0xFF00FF00u}, {6, 0, 6, 4, 0, 0, 0xFFFF0000u}});
    ASSERT_TRUE(anim);
    auto sprite = MaskCollisionSprite::Create();
    std::shared_ptr<TTexture> hilite;
    // The mask image is 8 wide but the frame is 6. The hilite's width of 22 is 6 + 2 * 8, so its
    // size follows the animation frame and not the mask image.
    ASSERT_TRUE(MaskCollisionSprite::CreateCollisionMaskWithHilite(
        1, *sprite, hilite, TColor32(0xFF123456u), Image("mask/bands2.png", 8, 4, ThreeBands), anim));
    ASSERT_TRUE(hilite);
    EXPECT_EQ(hilite, sprite->GetHilite());
    EXPECT_TRUE(sprite->GetMask());
    ASSERT_EQ(hilite->GetWidth(), 22u);
    ASSERT_EQ(hilite->GetHeight(), 20u);
    const std::vector<uint32_t> px = VO50::test::ReadPixels(*hilite);
    ASSERT_EQ(px.size(), 22u * 20u);
    auto at = [&](int x, int y) { return px[size_t(y) * 22 + size_t(x)]; };
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 22; ++x) {
            // Eight pixels of margin put the picture at columns 8..13 and rows 8..11. The outer 4
            // of those 8 are the empty ring, which leaves a halo 4 pixels wide between ring and
            // picture.
            const bool ring = x < 4 || y < 4 || x >= 18 || y >= 16;
            const bool solid = x >= 8 && x < 14 && y >= 8 && y < 12;
            if (ring || solid) {
                ASSERT_EQ(at(x, y), 0u) << x << "," << y;
            }
        }
    // Beside the picture the halo carries the colour with a partial alpha.
    const uint32_t halo = at(7, 10);
    EXPECT_EQ(halo & 0xFFFFFFu, 0x123456u);
    EXPECT_GT(halo >> 24, 0u);
    EXPECT_LT(halo >> 24, 255u);
    // Column 4 is the outermost halo column on this row, since column 3 already belongs to the
    // ring.
    EXPECT_GT(at(7, 10) >> 24, at(4, 10) >> 24);  // it fades outwards

    // Without an animation there is no frame to take the hilite from, so the call must fail and
    // log it.
    EXPECT_FALSE(MaskCollisionSprite::CreateCollisionMaskWithHilite(
        0, *sprite, hilite, TColor32(0xFFFFFFFFu), Image("mask/bands3.png", 8, 4, ThreeBands), nullptr));
    EXPECT_NE(Log().find("ERROR:Invalid param"), std::string::npos);
}

}  // namespace
}  // namespace zvlib::test
