// Animations made while pictures are held (a place's scenes being built):
// their frames at once, their picture held with the others until it is
// asked for or drawn; made outside a hold, loaded whole.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/render/TAnimatedTexture.h"
#include "tests/core/render/support/TextureTestSupport.h"
#include "tests/support/AwaitState.h"

namespace VO50::test {
namespace {

// Two frames of 4 x 4 side by side: red, then blue.
uint32_t RedThenBlue(uint32_t x, uint32_t) {
    return x < 4 ? 0xFFFF0000u : 0xFF0000FFu;
}

class AnimatedTextureHold : public ::testing::Test {
protected:
    void SetUp() override {
        world.UseNullDevice();
        TAnimatedTexture::RegisterLoaders();
    }
    // The animation asked for at once, under a picture hold or not.
    std::shared_ptr<TAnimatedTexture> Make(const std::string& name, bool hold) {
        if (hold) TSurfaceTexture::SetLoadHold(&held);
        std::shared_ptr<TAnimatedTexture> a = TAnimatedTexture::Get(str(("anims/" + name).c_str()), true);
        TSurfaceTexture::SetLoadHold(nullptr);
        return a;
    }
    static std::shared_ptr<TSurfaceTexture> Picture(const TAnimatedTexture& a) {
        return TSurfaceTexture::GetSurfaceTexture(a.GetImage());
    }
    // The loader's thread is given the time it needs.
    static bool Loaded(const TAsset& asset) {
        AwaitState([&] { return asset.GetState() != TAsset::kNotLoaded; });
        return asset.GetState() == TAsset::kLoaded;
    }

    TextureWorld world;
    std::vector<std::weak_ptr<TSurfaceTexture>> held;
};

TEST_F(AnimatedTextureHold, MadeUnderAHoldItsFramesAreThereAndItsPictureWaitsUntilAskedFor) {
    struct Case {
        const char* name;
        bool hold;
    } cases[] = {{"walk", true}, {"run", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.AddAnimation(c.name, RedThenBlue);
        held.clear();
        const std::shared_ptr<TAnimatedTexture> a = Make(c.name, c.hold);
        ASSERT_TRUE(a);
        // Its description is read either way: frames, size, registration.
        EXPECT_EQ(a->GetState(), TAsset::kLoaded);
        EXPECT_EQ(a->GetFrameCount(), 2);
        a->SetFrame(1);
        EXPECT_EQ(a->GetWidth(), 4u);
        EXPECT_EQ(a->GetFrameSourceRect(1).left, 4);
        const std::shared_ptr<TSurfaceTexture> picture = Picture(*a);
        ASSERT_TRUE(picture);
        // Its picture: held with the hold's others, or decoded at once.
        EXPECT_EQ(picture->IsLoaded(), !c.hold);
        EXPECT_EQ(picture->IsHeld(), c.hold);
        EXPECT_EQ(held.size(), c.hold ? 1u : 0u);
        // Asked for, a held picture goes to the loader; a loaded one is not
        // waited for.
        const std::shared_ptr<TSurfaceTexture> asked = a->RequestImage();
        EXPECT_EQ(asked, c.hold ? picture : nullptr);
        EXPECT_FALSE(picture->IsHeld());
        ASSERT_TRUE(Loaded(*picture));
        EXPECT_EQ(a->RequestImage(), nullptr);
    }
}

TEST_F(AnimatedTextureHold, AFrameOfAHeldPictureDrawnBeforeItCameIsLoadedAtOnce) {
    world.AddAnimation("jump", RedThenBlue);
    const std::shared_ptr<TAnimatedTexture> a = Make("jump", true);
    ASSERT_TRUE(a);
    const std::shared_ptr<TSurfaceTexture> picture = Picture(*a);
    ASSERT_TRUE(picture);
    ASSERT_FALSE(picture->IsLoaded());
    a->SetFrame(1);
    ASSERT_TRUE(world.Begin2dFrame());
    a->Draw(TDrawSpec(TVec2(0, 0), 1.0f, 1.0f, 0));
    world.EndFrame();
    EXPECT_TRUE(picture->IsLoaded());
    // The frame drawn is the second one: the blue half of the picture.
    const std::shared_ptr<TTexture> frame = a->GetCurrentFrameTexture();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetWidth(), 4u);
    float uv[4] = {};
    ASSERT_TRUE(frame->GetSourceRect(uv, nullptr));
    EXPECT_FLOAT_EQ(uv[0], 0.5f);
    const std::vector<uint32_t> px = ReadPixels(*picture);
    ASSERT_EQ(px.size(), 32u);
    EXPECT_EQ(px[5], 0xFF0000FFu);
}

}  // namespace
}  // namespace VO50::test
