/*
 * Checks how host events become game events, and what the window procedure changes on the way.
 * Events go in either straight through WindowProc or as raw input pushed to the null application
 * and pumped by RunFrames. Input reaches the game's callback inside the dispatch, while close,
 * activation and full-screen events wait in the platform data's queue until OnIdle or the frame
 * delivers them. The tests read the results from the recorded game events, the call and sound
 * lists, the posted quit and the window procedure's own state.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/platform/TPlatformHooks.h"
#include "tests/core/engine/WindowProcTestSupport.h"

namespace VO50::test {
namespace {

using ::testing::ElementsAre;
using Kind = host::InputEvent::Kind;

// Fills in only the platform event and leaves the rest of the host event at its defaults. Position
// and modifiers are zero unless a test cares about them.
host::HostEvent HostEvent(int32_t type, int32_t code, int32_t x = 0, int32_t y = 0, int32_t modifiers = 0) {
    host::HostEvent e;
    e.event.type = type;
    e.event.code = code;
    e.event.x = x;
    e.event.y = y;
    e.event.modifiers = modifiers;
    return e;
}

class WindowProcTest : public EngineFixture {};

// Input reaches the game from inside the dispatch; window events wait in the
// queue for the idle pass or the frame move.
TEST_F(WindowProcTest, InputIsDeliveredAtOnceWindowEventsAreQueued) {
    struct Case {
        int32_t type;
        int32_t code;
        bool immediate;
    };
    // The character 0x1F600 does not fit in 16 bits, so it also shows that a code point reaches
    // the game whole, in one event.
    const Case cases[] = {
        {kEventKeyDown, 'A', true},         {kEventKeyUp, 'A', true},
        {kEventChar, 0x1F600, true},        {kEventMouseDown, 0, true},
        {kEventMouseUp, 0, true},           {kEventMouseButton, kButtonRightDown, true},
        {kEventMouseMove, 0, true},         {kEventMouseHover, 0, true},
        {kEventMouseLeave, 0, true},        {kEventClose, 0, false},
        {kEventFullScreenToggle, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        game.events.clear();
        // The two coordinates differ, so a swap of x and y would show in the checks below.
        WindowProc(Data(), HostEvent(c.type, c.code, 11, 22, kModShift));
        if (c.immediate) {
            ASSERT_EQ(game.events.size(), 1u);
            EXPECT_TRUE(Data().GetEventQueue().empty());
        } else {
            EXPECT_TRUE(game.events.empty());
            ASSERT_EQ(Data().GetEventQueue().size(), 1u);
            // One idle pass must both deliver the waiting event and leave the queue empty.
            OnIdle(Data());
            ASSERT_EQ(game.events.size(), 1u);
            EXPECT_TRUE(Data().GetEventQueue().empty());
        }
        EXPECT_EQ(game.events[0].type, c.type);
        EXPECT_EQ(game.events[0].key, c.code);
        EXPECT_EQ(game.events[0].x, 11);
        EXPECT_EQ(game.events[0].y, 22);
        EXPECT_EQ(game.events[0].modifiers, kModShift);
        EXPECT_EQ(game.events[0].reserved, 0);
        EXPECT_FALSE(game.events[0].payload);
    }
    int code = -5;
    EXPECT_FALSE(Data().IsQuitPosted(&code));
}

// The route decides what a false answer means. The close goes through the queue, where the answer
// is ignored; the key goes directly, and its false answer posts quit.
TEST_F(WindowProcTest, FalseFromADirectEventPostsQuitButNotFromAQueuedOne) {
    game.eventAnswer = false;
    WindowProc(Data(), HostEvent(kEventClose, 0));
    OnIdle(Data());
    ASSERT_EQ(game.events.size(), 1u);
    EXPECT_FALSE(Data().IsQuitPosted(nullptr));

    WindowProc(Data(), HostEvent(kEventKeyDown, 'Q'));
    // Starts at a value that is not the expected one, so the 0 checked below must have been
    // written by IsQuitPosted.
    int code = -5;
    EXPECT_TRUE(Data().IsQuitPosted(&code));
    EXPECT_EQ(code, 0);
    // The framework's loop ends at once with that code.
    EXPECT_EQ(RunMainLoop(Data()), 0);
    // Quit was posted before the loop began, so not even one frame may be drawn.
    EXPECT_THAT(game.calls, ::testing::Not(::testing::Contains("draw")));
}

// A missing callback counts as a false answer to a direct event: the error is logged once and quit
// is posted.
TEST_F(WindowProcTest, WithoutAnEventCallbackTheEventIsDroppedAndQuitPosted) {
    LogCapture log;
    Data().GetCallbacks().event = nullptr;
    WindowProc(Data(), HostEvent(kEventMouseDown, 0));
    EXPECT_EQ(log.Count("No event function registered! ERROR! Abort!"), 1);
    EXPECT_TRUE(Data().IsQuitPosted(nullptr));
}

TEST_F(WindowProcTest, EventsBeforeTheWindowManagerExistsAreDropped) {
    Data().SetWindowManager(nullptr);
    WindowProc(Data(), HostEvent(kEventKeyDown, 'A'));
    EXPECT_TRUE(game.events.empty());
    // Dropped counts as a false answer.
    EXPECT_TRUE(Data().IsQuitPosted(nullptr));
}

// Delivery has to look at the queue again after each event. A pass over only the events present at
// its start would leave the activation behind for a later call.
TEST_F(WindowProcTest, QueuedEventsDeliveredDuringDeliveryGoOutInTheSameCall) {
    game.eventAnswer = true;
    WindowProc(Data(), HostEvent(kEventClose, 0));
    // The game queues an event of its own while the close is delivered.
    Data().GetCallbacks().event = [](TPlatformEvent* e) {
        // Only the close adds an event. Adding one for every event would keep the queue from ever
        // running empty.
        if (e->type == kEventClose) {
            TPlatformEvent more;
            more.type = kEventActivate;
            more.key = 1;
            // The lambda captures nothing, so it reaches the queue through the platform singleton.
            TPlatform::Instance()->GetPlatformData()->GetEventQueue().push_back(more);
        }
        // Still records the event, so both deliveries show up in game.events.
        return RecordEvent(e);
    };
    OnIdle(Data());
    ASSERT_EQ(game.events.size(), 2u);
    EXPECT_EQ(game.events[0].type, kEventClose);
    EXPECT_EQ(game.events[1].type, kEventActivate);
    EXPECT_TRUE(Data().GetEventQueue().empty());
}

// The active flag and the sound change inside the call, while the game hears of it only from the
// idle pass. Three calls give two events and two sound entries, because the repeated 0 is ignored.
TEST_F(WindowProcTest, ActivationQueuesAnEventAndPausesSound) {
    WindowProc(Data(), HostEvent(kEventActivate, 0));
    EXPECT_FALSE(Data().IsActive());
    // The same state again changes nothing.
    WindowProc(Data(), HostEvent(kEventActivate, 0));
    WindowProc(Data(), HostEvent(kEventActivate, 1));
    EXPECT_TRUE(Data().IsActive());
    EXPECT_THAT(sound, ElementsAre("pause", "resume"));
    EXPECT_TRUE(game.events.empty());
    OnIdle(Data());
    ASSERT_EQ(game.events.size(), 2u);
    EXPECT_EQ(game.events[0].type, kEventActivate);
    EXPECT_EQ(game.events[0].key, 0);
    EXPECT_EQ(game.events[1].key, 1);
}

// While the device-lost flag is set, any update of the sound state ends in a pause, even on
// activation. Only OnDeviceLost clears the flag and lets the sound resume.
TEST_F(WindowProcTest, ALostDeviceKeepsSoundPausedUntilTheLostCallback) {
    // Lost while active: sound pauses until the device-lost callback.
    OnDeviceLostNotice(Data());
    EXPECT_TRUE(GetWindowProcState().deviceLostSound);
    WindowProc(Data(), HostEvent(kEventActivate, 0));
    WindowProc(Data(), HostEvent(kEventActivate, 1));
    OnDeviceLost(Data());
    EXPECT_FALSE(GetWindowProcState().deviceLostSound);
    // In order: the notice, the deactivation, the activation that is still held back by the flag,
    // and then the resume from OnDeviceLost.
    EXPECT_THAT(sound, ElementsAre("pause", "pause", "pause", "resume"));

    // Lost while inactive: no flag; sound stays paused by the inactivity.
    sound.clear();
    WindowProc(Data(), HostEvent(kEventActivate, 0));
    // The window is already inactive, so the notice neither sets the flag nor adds a second pause.
    OnDeviceLostNotice(Data());
    EXPECT_FALSE(GetWindowProcState().deviceLostSound);
    EXPECT_THAT(sound, ElementsAre("pause"));
}

TEST_F(WindowProcTest, MouseIsMappedIntoTheCentredGameScreen) {
    // 1024 x 768 full screen with keep aspect on a 1920 x 1080 desktop: a
    // 1365 x 768 back buffer, the game 170 pixels from its left edge.
    OpenScreen(1024, 768, true, true);
    // The back buffer is 768 * 1920 / 1080 = 1365 wide, and (1365 - 1024) / 2 gives 170. Pointer x
    // loses this offset, so 200 becomes 30 and 170 becomes 0; y stays as it is.
    ASSERT_EQ(Data().GetDisplayOffset().x, 170);
    nullApp->PushInput(Pointer(Kind::MouseMove, 200, 50));
    // The first column and the last row of the game screen, to check its edges.
    nullApp->PushInput(Pointer(Kind::ButtonDown, 170, 767, host::MouseButtonId::Left));
    RunFrames(1);
    ASSERT_GE(game.events.size(), 2u);
    EXPECT_EQ(game.events[0].type, kEventMouseMove);
    EXPECT_EQ(game.events[0].x, 30);
    EXPECT_EQ(game.events[0].y, 50);
    EXPECT_EQ(game.events[1].type, kEventMouseDown);
    EXPECT_EQ(game.events[1].x, 0);
    EXPECT_EQ(game.events[1].y, 767);
}

// While the game draws its own pointer the system's is hidden over the game
// screen; over the bars of a letterboxed screen, where the game draws
// nothing, it shows.
TEST_F(WindowProcTest, TheSystemsPointerShowsOverTheBarsOfALetterboxedScreen) {
    // Static so that the hook can reach it without a capture. It outlives the test, hence the
    // clear that follows.
    static std::vector<bool> shown;
    shown.clear();
    TPlatformHooks hooks;
    hooks.showCursor = [](bool show) { shown.push_back(show); };
    SetPlatformHooks(hooks);
    OpenScreen(1024, 768, true, true);  // the game 170 pixels from the left
    platform->ShowCursor(false);
    // Drops whatever opening the screen and hiding the pointer reported, so only the moves below
    // are counted.
    shown.clear();
    WindowProc(Data(), HostEvent(kEventMouseMove, 0, 200, 50));
    WindowProc(Data(), HostEvent(kEventMouseMove, 0, 100, 50));
    WindowProc(Data(), HostEvent(kEventMouseMove, 0, 1100, 700));
    WindowProc(Data(), HostEvent(kEventMouseMove, 0, 1300, 700));
    // The game covers x from 170 up to but not including 1194. So 200 and 1100 hide the pointer,
    // while 100 on the left bar and 1300 on the right bar show it.
    EXPECT_THAT(shown, ElementsAre(false, true, false, true));
    EXPECT_TRUE(GetWindowProcState().cursorOverBars);
    // With the system's pointer in use, the procedure leaves it alone.
    platform->ShowCursor(true);
    shown.clear();
    WindowProc(Data(), HostEvent(kEventMouseMove, 0, 200, 50));
    WindowProc(Data(), HostEvent(kEventMouseMove, 0, 100, 50));
    EXPECT_TRUE(shown.empty());
    // Puts empty hooks back, so that later tests do not report into this list.
    SetPlatformHooks({});
}

// Only the sign of the wheel value picks the button code. The size does not multiply events: -2
// still gives a single backward event.
TEST_F(WindowProcTest, WheelDirection) {
    OpenScreen();
    host::InputEvent away = Simple(Kind::Wheel);
    away.wheel = 1;
    host::InputEvent towards = Simple(Kind::Wheel);
    towards.wheel = -2;
    nullApp->PushInput(away);
    nullApp->PushInput(towards);
    RunFrames(1);
    ASSERT_EQ(game.events.size(), 2u);
    EXPECT_EQ(game.events[0].type, kEventMouseButton);
    EXPECT_EQ(game.events[0].key, kButtonWheelForward);
    EXPECT_EQ(game.events[1].key, kButtonWheelBackward);
}

// Of the five inputs only the move comes through, so the game can still follow the pointer while
// the block is on.
TEST_F(WindowProcTest, BlockedMouseDropsButtonsAndWheelButNotMoves) {
    OpenScreen();
    manager->SetMouseBlock(true);
    host::InputEvent wheel = Simple(Kind::Wheel);
    wheel.wheel = 1;
    nullApp->PushInput(Pointer(Kind::ButtonDown, 5, 5, host::MouseButtonId::Left));
    nullApp->PushInput(Pointer(Kind::ButtonUp, 5, 5, host::MouseButtonId::Left));
    nullApp->PushInput(Pointer(Kind::ButtonDown, 5, 5, host::MouseButtonId::Right));
    nullApp->PushInput(wheel);
    nullApp->PushInput(Pointer(Kind::MouseMove, 6, 6));
    RunFrames(1);
    ASSERT_EQ(game.events.size(), 1u);
    EXPECT_EQ(game.events[0].type, kEventMouseMove);
}

TEST_F(WindowProcTest, HoverAndLeaveTracking) {
    // A reference to the live state, so each check sees the effect of the call just before it.
    const TWindowProcState& s = GetWindowProcState();
    EXPECT_FALSE(s.hoverTracking);
    EXPECT_FALSE(s.leaveTracking);
    WindowProc(Data(), HostEvent(kEventMouseMove, 0, 3, 4));
    EXPECT_TRUE(s.hoverTracking);
    EXPECT_TRUE(s.leaveTracking);
    WindowProc(Data(), HostEvent(kEventMouseLeave, 0, 3, 4));
    EXPECT_FALSE(s.hoverTracking);
    EXPECT_FALSE(s.leaveTracking);
    // A hover turns on hover tracking alone; it takes a move to turn on both.
    WindowProc(Data(), HostEvent(kEventMouseHover, 0, 3, 4));
    EXPECT_TRUE(s.hoverTracking);
    EXPECT_FALSE(s.leaveTracking);
    // The move and the leave were delivered as well: tracking does not swallow events.
    ASSERT_EQ(game.events.size(), 3u);
    EXPECT_EQ(game.events[2].type, kEventMouseHover);
}

TEST_F(WindowProcTest, AltEnterSwitchesModeAndQueuesTheToggleWithTheNewMode) {
    OpenScreen(800, 600);
    nullApp->PushInput(Key(kUsageReturn, true, host::KeyState::Alt));
    nullApp->PushInput(Key(kUsageReturn, false, host::KeyState::Alt));
    RunFrames(1);
    EXPECT_FALSE(nullApp->IsWindowed());
    EXPECT_TRUE(Data().IsFullScreen());
    // No key event for Enter with Alt; the toggle reaches the game from the
    // queue, before the frame's update.
    ASSERT_EQ(game.events.size(), 1u);
    EXPECT_EQ(game.events[0].type, kEventFullScreenToggle);
    // The key holds the mode after the switch, 1 for full screen.
    EXPECT_EQ(game.events[0].key, 1);
    EXPECT_THAT(game.calls, ElementsAre(::testing::StartsWith("event 13 1"), "update", "draw"));
}

// The hook is asked for the wanted mode and its refusal is final. The toggle event is still sent,
// with 0 because the screen is still windowed.
TEST_F(WindowProcTest, AltEnterGoesThroughTheFullScreenHookWhenSet) {
    OpenScreen(800, 600);
    std::vector<bool> asked;
    SetFullScreenHook([&](bool full) {
        asked.push_back(full);
        return false;  // refused: the mode stays
    });
    nullApp->PushInput(Key(kUsageReturn, true, host::KeyState::Alt));
    RunFrames(1);
    EXPECT_THAT(asked, ElementsAre(true));
    EXPECT_TRUE(nullApp->IsWindowed());
    ASSERT_EQ(game.events.size(), 1u);
    EXPECT_EQ(game.events[0].key, 0);
}

// Both the press and the release are swallowed, so the game does not see a release without its
// press.
TEST_F(WindowProcTest, AltF1TogglesTheStatisticsPanelWithoutKeyEvents) {
    OpenScreen();
    TRenderer* renderer = TRenderer::Instance();
    ASSERT_FALSE(renderer->GetData()->debugPanelOn);
    nullApp->PushInput(Key(kUsageF1, true, host::KeyState::Alt));
    nullApp->PushInput(Key(kUsageF1, false, host::KeyState::Alt));
    RunFrames(1);
    EXPECT_TRUE(renderer->GetData()->debugPanelOn);
    EXPECT_TRUE(game.events.empty());
}

TEST_F(WindowProcTest, KeysArriveAtOnceFromTheDispatch) {
    OpenScreen();
    nullApp->PushInput(Key(kUsageA, true, host::KeyState::Shift));
    nullApp->PushInput(Key(kUsageA, false));
    RunFrames(1);
    // The numbers are type, key, x, y and modifiers: 65 is 'A', and the last one falls from 1 to 0
    // because the release comes without Shift. Both keys arrive before the frame's update.
    EXPECT_THAT(game.calls, ElementsAre("event 7 65 0 0 1", "event 8 65 0 0 0", "update", "draw"));
}

// The engine fixture with the embedded flag set, for checking what the framework must leave alone
// in such a run.
class EmbeddedWindowProcTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Embedded is known before the callbacks are installed.
        Data().SetEmbedded(true);
        InstallFrameworkCallbacks(Data());
    }
};

TEST_F(EmbeddedWindowProcTest, AltEnterDoesNothingInAnEmbeddedRun) {
    OpenScreen(800, 600);
    nullApp->PushInput(Key(kUsageReturn, true, host::KeyState::Alt));
    // The same key press as in the windowed test. Here it changes no mode and sends nothing,
    // neither a toggle nor a key event.
    RunFrames(1);
    EXPECT_TRUE(nullApp->IsWindowed());
    EXPECT_TRUE(game.events.empty());
}

}  // namespace
}  // namespace VO50::test
