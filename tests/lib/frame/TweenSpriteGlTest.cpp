// A tween moves and fades a sprite on the offscreen GL device: the heartbeat
// runs the transform manager, and the screen read back shows the sprite
// where the tween has put it.

#include <gtest/gtest.h>

#include "core/render/TSprite.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/frame/WindowManager.h"
#include "tests/core/render/support/BackendTestSupport.h"
#include "tests/core/render/support/TextureTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;
using VO50::test::TextureWorld;

constexpr uint32_t kW = 64, kH = 32;

uint32_t Red(uint32_t, uint32_t) {
    return 0xFFFF0000u;
}

class TweenSpriteGl : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world.UseGlDevice(kW, kH, &error)) << "no GL device: " << error;
        world.renderer->SetViewport(TRect(0, 0, kW, kH));
        world.renderer->PushClipRect(TRect(0, 0, kW, kH));
        DeltaTime::Create();
        TransformManager::Create();
        heartbeat = WindowManager::Create();
        heartbeat->AddUpdater(TransformManager::Instance(), true);
    }
    void TearDown() override {
        WindowManager::Destroy();
        TransformManager::Destroy();
        DeltaTime::Destroy();
    }
    // The heartbeat at platform time ms, as the platform's task list runs it.
    void Beat(uint32_t ms) {
        world.platform.SetTime(ms);
        if (heartbeat->IsDue(kTaskPhaseUpdate)) heartbeat->Run();
    }
    // Draws the sprite on black; the columns where red shows in row y.
    std::vector<int> RedColumns(TSprite& sprite, int y, uint32_t* sample = nullptr) {
        EXPECT_TRUE(world.renderer->BeginDraw());
        EXPECT_EQ(world.device->Clear(gpu::ClearFlag::Target, 0xFF000000u, 1.0f, 0), gpu::Result::Ok);
        EXPECT_TRUE(world.renderer->Begin2d());
        sprite.Draw(TDrawSpec(), -1);
        world.renderer->End2d();
        world.renderer->EndDraw();
        std::vector<uint32_t> px;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(world.device->ReadBackBuffer(px, w, h), gpu::Result::Ok);
        std::vector<int> columns;
        if (px.size() != size_t(kW) * kH) return columns;
        for (int x = 0; x < int(kW); ++x) {
            const uint32_t c = px[size_t(y) * kW + size_t(x)];
            if (((c >> 16) & 0xFF) > 0x40) {
                columns.push_back(x);
                if (sample) *sample = c;
            }
        }
        return columns;
    }

    TextureWorld world;
    WindowManager* heartbeat = nullptr;
};

TEST_F(TweenSpriteGl, ATweenMovesAndFadesASpriteOnScreen) {
    world.AddPng("tween/red.png", 8, 8, Red);
    std::shared_ptr<TTexture> red = TSurfaceTexture::Get("tween/red.png", true);
    ASSERT_TRUE(red);
    auto sprite = TSprite::Create(0, red);
    sprite->spec = TDrawSpec(TVec2(8, 16), 1.0f, 1.0f, kDrawOrigin);  // top-left placed on the position
    TM_Transform2D transform(&sprite->spec);

    auto* step = new TM_Step();
    step->Add(new TM_Move(400, true, TVec2(8, 16), TVec2(48, 16), 0, 0));
    step->Add(new TM_Alpha(400, 0, 0.5f, 1.0f, 0));
    TransformManager::Instance()->Add(&transform, step);

    EXPECT_EQ(RedColumns(*sprite, 20), (std::vector<int>{8, 9, 10, 11, 12, 13, 14, 15}));

    Beat(16);   // the step starts here
    Beat(216);  // halfway: x 28
    uint32_t halfway = 0;
    EXPECT_EQ(RedColumns(*sprite, 20, &halfway), (std::vector<int>{28, 29, 30, 31, 32, 33, 34, 35}));
    EXPECT_NEAR(int((halfway >> 16) & 0xFF), 0xBF, 3);  // alpha 0.75 over black

    Beat(416);  // the end: x 48, alpha 0.5 exactly
    uint32_t end = 0;
    EXPECT_EQ(RedColumns(*sprite, 20, &end), (std::vector<int>{48, 49, 50, 51, 52, 53, 54, 55}));
    EXPECT_NEAR(int((end >> 16) & 0xFF), 0x80, 3);
    EXPECT_TRUE(RedColumns(*sprite, 10).empty());  // above the sprite
    EXPECT_EQ(TransformManager::Instance()->GetTargetCount(), 0u);
}

}  // namespace
}  // namespace zvlib::test
