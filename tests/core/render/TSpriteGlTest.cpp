// Sprites on the GL device: the alpha hit test through the shared 4x4 render
// target, and animation frames drawn at their registration point with their
// transform, read back from the screen.

#include <gtest/gtest.h>

#include "core/render/TAnimatedSprite.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TSprite.h"
#include "tests/core/render/support/BackendTestSupport.h"
#include "tests/core/render/support/TextureTestSupport.h"

namespace VO50::test {
namespace {

constexpr uint32_t kW = 64, kH = 48;

// White; the left half faint (alpha 0x40), the right half opaque.
uint32_t HalfFaint(uint32_t x, uint32_t) {
    return x < 4 ? 0x40FFFFFFu : 0xFFFFFFFFu;
}
// Opaque; the left half red, the right half blue.
uint32_t RedBlue(uint32_t x, uint32_t) {
    return x < 4 ? 0xFFFF0000u : 0xFF0000FFu;
}
uint32_t Green(uint32_t, uint32_t) {
    return 0xFF00FF00u;
}

class SpriteGl : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world.UseGlDevice(kW, kH, &error)) << "no GL device: " << error;
        world.renderer->SetViewport(TRect(0, 0, kW, kH));
        world.renderer->PushClipRect(TRect(0, 0, kW, kH));
    }
    std::shared_ptr<TTexture> Image(const char* name, uint32_t (*pixel)(uint32_t, uint32_t)) {
        world.AddPng(name, 8, 4, pixel);
        std::shared_ptr<TTexture> t = TSurfaceTexture::Get(name, true);
        EXPECT_TRUE(t) << name;
        return t;
    }
    std::vector<uint32_t> Screen() {
        std::vector<uint32_t> px;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(world.device->ReadBackBuffer(px, w, h), gpu::Result::Ok);
        EXPECT_EQ(w, kW);
        return px;
    }

    TextureWorld world;  // outlives the sprites of each test
};

TEST_F(SpriteGl, AlphaHitTestComparesThePixelUnderThePointWithTheThreshold) {
    std::shared_ptr<TTexture> faint = Image("hit/faint.png", HalfFaint);
    ASSERT_TRUE(faint);
    // 8 x 4 centred on (20, 20): x 16..23, y 18..21; faint at x 16..19.
    auto sprite = TSprite::Create(0, faint);
    sprite->spec = TDrawSpec(TVec2(20, 20), 1.0f, 1.0f, 0);

    const struct {
        int x, y, threshold;
        bool hit;
    } cases[] = {
        {17, 19, 0x30, true},   // faint pixel, low threshold
        {17, 19, 0x41, false},  // faint pixel, threshold above its alpha
        {22, 19, 0xFF, true},   // opaque pixel
        {16, 18, 0x40, true},   // top-left pixel of the quad
        {24, 19, 0, false},     // right edge: outside the rectangle
        {30, 30, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sprite->HitTest(c.x, c.y, TDrawSpec(), c.threshold, -1), c.hit)
            << c.x << "," << c.y << " threshold " << c.threshold;

    // Alpha adds up over the subtree: a faint child over the faint parent
    // reaches twice the alpha, the parent alone (depth 0) does not.
    auto child = TSprite::Create(1, faint);
    sprite->AddChild(child);
    EXPECT_TRUE(sprite->HitTest(17, 19, TDrawSpec(), 0x70, -1));
    EXPECT_FALSE(sprite->HitTest(17, 19, TDrawSpec(), 0x70, 0));

    // The parent record places the subtree.
    const TDrawSpec moved(TVec2(10, 0), 1.0f, 1.0f, 0);
    EXPECT_TRUE(sprite->HitTest(32, 19, TDrawSpec(), 0x80, 0) == false);
    EXPECT_TRUE(sprite->HitTest(32, 19, moved, 0x80, 0));

    // An invisible sprite and a hit test inside a frame answer false.
    ASSERT_TRUE(world.renderer->BeginDraw());
    EXPECT_FALSE(sprite->HitTest(22, 19, TDrawSpec(), 0x10, -1));
    world.renderer->EndDraw();
    sprite->SetVisible(false);
    EXPECT_FALSE(sprite->HitTest(22, 19, TDrawSpec(), 0x10, -1));
}

// Clear on the left half, opaque white on the right.
uint32_t ClearOpaque(uint32_t x, uint32_t) {
    return x < 4 ? 0x00FFFFFFu : 0xFFFFFFFFu;
}

TEST_F(SpriteGl, AHoverAskedAgainFollowsThePointerThePlacementAndThePicture) {
    std::shared_ptr<TTexture> picture = Image("hit/hover.png", ClearOpaque);
    std::shared_ptr<TTexture> green = Image("hit/hovergreen.png", Green);
    ASSERT_TRUE(picture && green);
    // Turned a quarter and doubled: the 8 x 4 picture stands 8 wide and 16
    // tall around (30, 24), x 26..33, its clear half on y 16..23 and its
    // opaque half on y 24..31.
    auto sprite = TSprite::Create(0, picture);
    sprite->spec.matrix = TMat3(0.0f, 2.0f, 0.0f, -2.0f, 0.0f, 0.0f, 30.0f, 24.0f, 1.0f);

    struct Point {
        int x, y;
        bool opaque;
    };
    const Point points[] = {
        {30, 19, false}, {27, 17, false}, {32, 22, false}, {30, 28, true},
        {27, 30, true},  {32, 25, true},  {40, 24, false}, {30, 12, false},
    };
    // Each point asked three times in a row and the points in turn, at the
    // thresholds of a button (fully opaque) and an item (any alpha).
    auto expectAll = [&](const TDrawSpec& parent, int dx, int dy, bool pictureOpaque, const char* what) {
        for (int pass = 0; pass < 2; ++pass)
            for (const Point& p : points)
                for (int ask = 0; ask < 3; ++ask)
                    for (int threshold : {255, 1}) {
                        const bool inside = p.x != 40 && p.y != 12;
                        const bool want = inside && (p.opaque || pictureOpaque);
                        EXPECT_EQ(sprite->HitTest(p.x + dx, p.y + dy, parent, threshold, -1), want)
                            << what << ": (" << p.x << ", " << p.y << ") threshold " << threshold;
                    }
    };
    expectAll(TDrawSpec(), 0, 0, false, "as placed");

    // Turned the other way in the same box: the halves change places. The
    // point asked just before each change is asked again right after it.
    EXPECT_TRUE(sprite->HitTest(30, 28, TDrawSpec(), 255, -1));
    sprite->spec.matrix = TMat3(0.0f, -2.0f, 0.0f, 2.0f, 0.0f, 0.0f, 30.0f, 24.0f, 1.0f);
    EXPECT_FALSE(sprite->HitTest(30, 28, TDrawSpec(), 255, -1));
    EXPECT_TRUE(sprite->HitTest(30, 19, TDrawSpec(), 255, -1));
    sprite->spec.matrix = TMat3(0.0f, 2.0f, 0.0f, -2.0f, 0.0f, 0.0f, 30.0f, 24.0f, 1.0f);
    EXPECT_FALSE(sprite->HitTest(30, 19, TDrawSpec(), 255, -1));

    // Moved by its own record, then by its parent's.
    EXPECT_TRUE(sprite->HitTest(27, 30, TDrawSpec(), 255, -1));
    sprite->spec.matrix.m[2][0] += 6.0f;
    EXPECT_FALSE(sprite->HitTest(27, 30, TDrawSpec(), 255, -1));
    expectAll(TDrawSpec(), 6, 0, false, "moved");
    EXPECT_TRUE(sprite->HitTest(36, 28, TDrawSpec(), 255, -1));
    EXPECT_FALSE(sprite->HitTest(36, 28, TDrawSpec(TVec2(0, -5), 1.0f, 1.0f, 0), 255, -1));
    expectAll(TDrawSpec(TVec2(0, 5), 1.0f, 1.0f, 0), 6, 5, false, "moved by the parent");

    // Its picture's texels written over: every pixel opaque, then as before.
    auto fill = [&](bool clearHalf) {
        uint32_t* p = nullptr;
        int pitch = 0;
        ASSERT_TRUE(picture->Lock(&p, &pitch, 0));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) p[y * pitch + x] = clearHalf ? ClearOpaque(x, y) : 0xFFFFFFFFu;
        picture->Unlock();
    };
    EXPECT_FALSE(sprite->HitTest(36, 19, TDrawSpec(), 255, -1));
    fill(false);
    EXPECT_TRUE(sprite->HitTest(36, 19, TDrawSpec(), 255, -1));
    expectAll(TDrawSpec(), 6, 0, true, "picture made opaque");
    fill(true);
    EXPECT_FALSE(sprite->HitTest(36, 19, TDrawSpec(), 255, -1));
    expectAll(TDrawSpec(), 6, 0, false, "picture cleared again");

    // Another picture, then the first again.
    sprite->SetTexture(green);
    EXPECT_TRUE(sprite->HitTest(36, 19, TDrawSpec(), 255, -1));
    expectAll(TDrawSpec(), 6, 0, true, "another picture");
    sprite->SetTexture(picture);
    EXPECT_FALSE(sprite->HitTest(36, 19, TDrawSpec(), 255, -1));
    expectAll(TDrawSpec(), 6, 0, false, "its picture again");

    // An opaque child over the clear half; hidden again.
    auto child = TSprite::Create(1, green);
    child->spec.matrix = sprite->spec.matrix;
    child->spec.matrix.m[2][0] = 0.0f;
    child->spec.matrix.m[2][1] = 0.0f;
    child->spec.matrix.m[0][1] = 1.0f;
    child->spec.matrix.m[1][0] = -1.0f;
    sprite->AddChild(child);
    EXPECT_TRUE(sprite->HitTest(36, 21, TDrawSpec(), 255, -1));
    EXPECT_FALSE(sprite->HitTest(36, 21, TDrawSpec(), 255, 0));
    EXPECT_TRUE(sprite->HitTest(36, 21, TDrawSpec(), 255, -1));
    child->SetVisible(false);
    EXPECT_FALSE(sprite->HitTest(36, 21, TDrawSpec(), 255, -1));
    expectAll(TDrawSpec(), 6, 0, false, "child hidden");

    // Drawn from a render target that something draws into.
    std::shared_ptr<TTexture> target = TTexture::Create(8, 4, true, 1);
    ASSERT_TRUE(target);
    sprite->RemoveAllChildren();
    sprite->SetTexture(target);
    auto paint = [&](uint32_t colour) {
        ASSERT_TRUE(world.renderer->BeginRenderTarget(target));
        ASSERT_EQ(world.device->Clear(gpu::ClearFlag::Target, colour, 1.0f, 0), gpu::Result::Ok);
        world.renderer->EndRenderTarget();
    };
    paint(0x00000000u);
    EXPECT_FALSE(sprite->HitTest(36, 28, TDrawSpec(), 1, -1));
    EXPECT_FALSE(sprite->HitTest(36, 28, TDrawSpec(), 1, -1));
    paint(0xFF000000u);
    EXPECT_TRUE(sprite->HitTest(36, 28, TDrawSpec(), 255, -1));
    EXPECT_TRUE(sprite->HitTest(36, 28, TDrawSpec(), 255, -1));

    // No pixel is read inside a frame, remembered or not.
    ASSERT_TRUE(world.renderer->BeginDraw());
    EXPECT_FALSE(sprite->HitTest(36, 28, TDrawSpec(), 1, -1));
    world.renderer->EndDraw();
}

TEST_F(SpriteGl, AHoverOverAnAnimatedButtonFollowsItsFrame) {
    auto anim = std::make_shared<TAnimatedTexture>("anims/hover");
    TAnimSequence& seq = anim->GetSequence();
    seq.frameCount = 2;
    seq.frames.resize(2);
    for (TAnimFrame& f : seq.frames) {
        f.w = 8;
        f.h = 4;
        f.regX = 4;
        f.regY = 2;
    }
    seq.frameTextures.push_back(Image("frames/hover0.png", ClearOpaque));
    seq.frameTextures.push_back(Image("frames/hover1.png", Green));
    anim->SetState(TAsset::kLoaded);
    // Two buttons sharing the animation at the same place, one on each
    // frame: (17, 20) is over frame 0's clear half and frame 1's green.
    auto a = TAnimatedSprite::Create(0);
    auto b = TAnimatedSprite::Create(0);
    a->SetTexture(anim);
    b->SetTexture(anim);
    a->spec = b->spec = TDrawSpec(TVec2(20, 20), 1.0f, 1.0f, 0);
    b->SetFrame(1);
    a->SetFrame(0);
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(a->HitTest(17, 20, TDrawSpec(), 255, 0)) << round;
        EXPECT_TRUE(a->HitTest(22, 20, TDrawSpec(), 255, 0)) << round;
        EXPECT_TRUE(b->HitTest(17, 20, TDrawSpec(), 255, 0)) << round;
        EXPECT_FALSE(a->HitTest(17, 20, TDrawSpec(), 255, 0)) << round;
    }
    EXPECT_FALSE(a->HitTest(17, 20, TDrawSpec(), 255, 0));
    a->SetFrame(1);
    EXPECT_TRUE(a->HitTest(17, 20, TDrawSpec(), 255, 0));
    a->SetFrame(0);
    EXPECT_FALSE(a->HitTest(17, 20, TDrawSpec(), 255, 0));
}

TEST_F(SpriteGl, HitTargetIsMadeAgainAfterTheLastSprite) {
    std::shared_ptr<TTexture> faint = Image("hit/again.png", HalfFaint);
    ASSERT_TRUE(faint);
    for (int round = 0; round < 2; ++round) {
        auto sprite = TSprite::Create(0, faint);
        sprite->spec = TDrawSpec(TVec2(20, 20), 1.0f, 1.0f, 0);
        EXPECT_TRUE(sprite->HitTest(22, 19, TDrawSpec(), 0xFF, -1)) << round;
        EXPECT_FALSE(sprite->HitTest(17, 19, TDrawSpec(), 0x41, -1)) << round;
    }
    EXPECT_STREQ(GetSetting("current_sprite_count").CStr(), "0");
}

TEST_F(SpriteGl, AHitTestLeavesLaterFramesDrawnAsBefore) {
    std::shared_ptr<TTexture> green = Image("hit/green.png", Green);
    ASSERT_TRUE(green);
    auto a = TSprite::Create(0, green);
    auto b = TSprite::Create(0, green);
    a->spec = TDrawSpec(TVec2(12, 12), 1.0f, 1.0f, 0);
    b->spec = TDrawSpec(TVec2(40, 30), 1.0f, 1.0f, 0);
    auto frame = [&]() {
        ASSERT_TRUE(world.renderer->BeginDraw());
        ASSERT_EQ(world.device->Clear(gpu::ClearFlag::Target, 0xFF000000u, 1.0f, 0), gpu::Result::Ok);
        ASSERT_TRUE(world.renderer->Begin2d());
        a->Draw(TDrawSpec(), -1);
        b->Draw(TDrawSpec(), -1);
        world.renderer->End2d();
        world.renderer->EndDraw();
    };
    auto at = [&](const std::vector<uint32_t>& px, int x, int y) {
        return px[size_t(y) * kW + x] & 0x00FFFFFFu;
    };
    frame();
    std::vector<uint32_t> px = Screen();
    ASSERT_EQ(at(px, 12, 12), 0x00FF00u);
    ASSERT_EQ(at(px, 40, 30), 0x00FF00u);
    // The alpha test draws the sprite into a small target of its own.
    EXPECT_TRUE(a->HitTest(12, 12, TDrawSpec(), 0x80, -1));
    for (int round = 0; round < 2; ++round) {
        frame();
        px = Screen();
        EXPECT_EQ(at(px, 12, 12), 0x00FF00u) << round;
        EXPECT_EQ(at(px, 40, 30), 0x00FF00u) << round;
        EXPECT_EQ(at(px, 30, 12), 0u) << round;
    }
}

TEST_F(SpriteGl, FramesDrawAtTheirRegistrationPointWithTheirTransform) {
    auto anim = std::make_shared<TAnimatedTexture>("anims/gl");
    TAnimSequence& seq = anim->GetSequence();
    seq.frameCount = 2;
    seq.frames.resize(2);
    for (TAnimFrame& f : seq.frames) {
        f.w = 8;
        f.h = 4;
    }
    seq.frames[0].regX = 2;
    seq.frames[0].regY = 1;
    // Frame 1 turns by 90 degrees: its x axis runs down the screen.
    const float turn[6] = {0, 1, -1, 0, 0, 0};
    std::copy(turn, turn + 6, seq.frames[1].xform);
    seq.frameTextures.push_back(Image("frames/f0.png", Green));
    seq.frameTextures.push_back(Image("frames/f1.png", RedBlue));
    anim->SetState(TAsset::kLoaded);

    auto root = TSprite::Create(0);
    auto a = TAnimatedSprite::Create(0);
    auto b = TAnimatedSprite::Create(0);
    a->SetTexture(anim);
    b->SetTexture(anim);
    a->SetFrame(0);
    b->SetFrame(1);
    a->spec = TDrawSpec(TVec2(20, 10), 1.0f, 1.0f, 0);
    b->spec = TDrawSpec(TVec2(40, 10), 1.0f, 1.0f, 0);
    root->AddChild(a);
    root->AddChild(b);

    ASSERT_TRUE(world.renderer->BeginDraw());
    ASSERT_EQ(world.device->Clear(gpu::ClearFlag::Target, 0xFF000000u, 1.0f, 0), gpu::Result::Ok);
    ASSERT_TRUE(world.renderer->Begin2d());
    root->Draw(TDrawSpec(TVec2(0, 4), 1.0f, 1.0f, 0), -1);  // the parent record moves both down by 4
    world.renderer->End2d();
    world.renderer->EndDraw();

    const std::vector<uint32_t> px = Screen();
    ASSERT_EQ(px.size(), size_t(kW) * kH);
    // Expected: frame 0 with its point (2, 1) on (20, 14): x 18..25, y 13..16.
    // Frame 1 from (40, 14): the image's x runs down (y 14..21), its y runs
    // left (x 36..39); its red half on top, its blue half below.
    auto expected = [](int x, int y) -> uint32_t {
        if (x >= 18 && x < 26 && y >= 13 && y < 17) return 0x00FF00u;
        if (x >= 36 && x < 40 && y >= 14 && y < 18) return 0xFF0000u;
        if (x >= 36 && x < 40 && y >= 18 && y < 22) return 0x0000FFu;
        return 0u;
    };
    int wrong = 0;
    for (int y = 0; y < int(kH); ++y)
        for (int x = 0; x < int(kW); ++x) {
            const uint32_t got = px[size_t(y) * kW + x] & 0x00FFFFFFu;
            if (!Near(got, expected(x, y), 2) && ++wrong < 6)
                ADD_FAILURE() << "at " << x << "," << y << ": " << Hex(got) << " want "
                              << Hex(expected(x, y));
        }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace VO50::test
