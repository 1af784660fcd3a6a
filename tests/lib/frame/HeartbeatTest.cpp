// The library heartbeat on the platform's task list: 16 ms gating, the frame
// clock, the focus freeze, paused updaters, window updates, and the texture
// refresh after a device reset.

#include <gtest/gtest.h>

#include "core/render/TDrawSpec.h"
#include "lib/frame/TM_Transform.h"
#include "tests/lib/frame/HeartbeatSupport.h"

namespace zvlib::test {
namespace {

using Heartbeat = HeartbeatFixture;

TEST_F(Heartbeat, RunsAtMostOnceEvery16MillisecondsAndMeasuresTheWholeGap) {
    CountingUpdater probe;
    heartbeat->AddUpdater(&probe, false);
    const struct {
        uint32_t at;
        int updates;
        uint32_t lastTime;
        int32_t delta;
    } frames[] = {
        {10, 0, 0, 0},    // not due yet
        {16, 1, 16, 0},   // the first run only clears the first-frame flag
        {26, 1, 16, 0},   // 10 ms later: skipped
        {40, 2, 40, 24},  // the whole time since the previous run
        {50, 2, 40, 24}, {56, 3, 56, 16}, {2000, 4, 2000, 1944},
    };
    for (const auto& f : frames) {
        FrameAt(f.at);
        EXPECT_EQ(probe.updates, f.updates) << f.at;
        EXPECT_EQ(Clock().lastTime, f.lastTime) << f.at;
        EXPECT_EQ(Clock().delta, f.delta) << f.at;
    }
    // A finished window resets the clock: the next run measures nothing.
    Clock().Reset();
    EXPECT_EQ(Clock().lastTime, 2000u);
    FrameAt(2100);
    EXPECT_EQ(Clock().delta, 0);
    FrameAt(2130);
    EXPECT_EQ(Clock().delta, 30);
}

TEST_F(Heartbeat, WithoutFocusOnlyTheClockMoves) {
    CountingUpdater probe;
    heartbeat->AddUpdater(&probe, false);
    auto* window = new TextureWindow(&calls, "w");
    screen->AddChild(window);
    VO50::TDrawSpec spec;
    TM_Transform2D target(&spec);
    auto* step = new TM_Step();
    step->Add(new TM_Move(1000, true, VO50::TVec2(0, 0), VO50::TVec2(100, 0), 0, 0));
    TransformManager::Instance()->Add(&target, step);

    FrameAt(16);  // the step starts
    FrameAt(116);
    EXPECT_FLOAT_EQ(target.GetX(), 10.0f);
    calls.clear();

    SetGameFocus(false);
    FrameAt(300);
    FrameAt(500);
    EXPECT_EQ(Clock().lastTime, 500u);
    EXPECT_FLOAT_EQ(target.GetX(), 10.0f);
    EXPECT_EQ(probe.updates, 2);
    EXPECT_TRUE(calls.empty());

    SetGameFocus(true);
    FrameAt(520);
    EXPECT_EQ(Clock().delta, 20);  // only since the previous run
    EXPECT_EQ(probe.updates, 3);
    EXPECT_EQ(calls, std::vector<std::string>{"w update"});
    // Not paused by the game: the step sees the whole gap.
    EXPECT_FLOAT_EQ(target.GetX(), 50.4f);
}

TEST_F(Heartbeat, PausedUpdatersAreSkippedUntilTheyUnpause) {
    CountingUpdater paused;
    heartbeat->AddUpdater(&paused, true);
    FrameAt(16);
    FrameAt(32);
    EXPECT_EQ(paused.updates, 0);
    heartbeat->SetUpdaterPaused(&paused, false);
    FrameAt(48);
    EXPECT_EQ(paused.updates, 1);
    CountingUpdater unknown;
    heartbeat->SetUpdaterPaused(&unknown, false);  // no entry: nothing
    FrameAt(64);
    EXPECT_EQ(unknown.updates, 0);
}

TEST_F(Heartbeat, UpdatesEveryWindowOfTheTopModalOnly) {
    auto* outer = new TextureWindow(&calls, "outer");
    auto* inner = new TextureWindow(&calls, "inner");
    outer->AddChild(inner);
    screen->AddChild(outer);
    FrameAt(16);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer update", "inner update"}));

    auto* modal = new VO50::TModalWindow();
    manager->PushModal(modal);
    modal->AddChild(new TextureWindow(&calls, "dialog"));
    calls.clear();
    FrameAt(32);
    EXPECT_EQ(calls, std::vector<std::string>{"dialog update"});
}

TEST_F(Heartbeat, DeviceResetRecreatesTexturesThenRequestsTheRedraw) {
    auto* window = new TextureWindow(&calls, "game");
    screen->AddChild(window);
    FrameAt(16);
    manager->Draw();
    ASSERT_FALSE(manager->IsRedrawMarked());

    // A reset with a failing window: the pass stays pending, no redraw.
    window->recreateResult = false;
    facade->Platform().GetResetTaskList()->Run(0);
    EXPECT_TRUE(heartbeat->IsRefreshPending());
    calls.clear();
    FrameAt(32);
    EXPECT_EQ(calls, (std::vector<std::string>{"game textures", "game update"}));
    EXPECT_TRUE(heartbeat->IsRefreshPending());
    EXPECT_FALSE(manager->IsRedrawMarked());

    // Retried at the next run; success requests the redraw.
    window->recreateResult = true;
    calls.clear();
    FrameAt(48);
    EXPECT_EQ(calls, (std::vector<std::string>{"game textures", "game update"}));
    EXPECT_FALSE(heartbeat->IsRefreshPending());
    EXPECT_TRUE(manager->IsRedrawMarked());

    // No reset: no texture pass.
    calls.clear();
    FrameAt(64);
    EXPECT_EQ(calls, std::vector<std::string>{"game update"});
}

TEST_F(Heartbeat, HasFocusAnswersTheFocusFlagInLua) {
    EXPECT_EQ(Eval("HasFocus()"), "true");
    SetGameFocus(false);
    EXPECT_EQ(Eval("HasFocus()"), "false");
}

TEST_F(Heartbeat, TheTweenUpdaterSwitchesItselfOnWithWorkAndOffWhenIdle) {
    TransformManager& tweens = *TransformManager::Instance();
    EXPECT_TRUE(heartbeat->IsUpdaterPaused(&tweens));
    VO50::TDrawSpec spec;
    TM_Transform2D target(&spec);
    auto* step = new TM_Step();
    step->Add(new TM_Alpha(20, 0, 0.0f, 1.0f, 0));
    tweens.Add(&target, step);
    EXPECT_FALSE(heartbeat->IsUpdaterPaused(&tweens));
    FrameAt(16);
    FrameAt(40);
    EXPECT_EQ(spec.alpha, 0.0f);
    EXPECT_EQ(tweens.GetTargetCount(), 0u);
    FrameAt(60);
    EXPECT_TRUE(heartbeat->IsUpdaterPaused(&tweens));
}

}  // namespace
}  // namespace zvlib::test
