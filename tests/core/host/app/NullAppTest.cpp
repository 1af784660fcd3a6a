/*
 * Drives a NullApp through its device, message and frame paths and checks the order in which the
 * callbacks run. The fixture's callbacks add words to a log, which tests clear after the first
 * mode so that the comparison covers one step. Tests that need other behaviour install their own
 * AppCallbacks in place of the fixture's. MainLoop runs until PostQuit, so a test that enters it
 * has to arrange a quit beforehand or from a callback. Time comes from the app's own clock, moved
 * by AdvanceTime and by the waits between frames.
 */
#include "core/host/app/null/NullApp.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace VO50::host {
namespace {

// Records the callbacks in order as short words.
class NullAppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        base.deviceCreated = [this](gpu::GpuDevice&) { log.push_back("created"); };
        base.deviceReset = [this](gpu::GpuDevice&) { log.push_back("reset"); };
        base.deviceLost = [this] {
            log.push_back("lost");
            texture.reset();  // default-pool resources go, as the engine's asset manager does
        };
        base.deviceDestroyed = [this] { log.push_back("destroyed"); };
        base.deviceLostNotice = [this] { log.push_back("notice"); };
        base.frameMove = [this](double time, float elapsed) {
            log.push_back("move");
            times.push_back(time);
        };
        base.frameRender = [this](gpu::GpuDevice&, double, float) {
            log.push_back("render");
            // framesLeft counts drawn frames: at 1 the first render posts the quit, and MainLoop
            // returns exitCode.
            if (--framesLeft <= 0) app.PostQuit(exitCode);
        };
        base.msgProc = [this](const HostEvent& e) { events.push_back(e); };
        base.shuttingDown = [this] { log.push_back("shutdown"); };
        app.SetCallbacks(base);
    }

    // The callbacks reach into the fixture: end the app while it exists.
    void TearDown() override { app.Shutdown(); }

    std::string Log() const {
        std::string s;
        for (const std::string& w : log) s += (s.empty() ? "" : " ") + w;
        return s;
    }

    NullApp app;
    AppCallbacks base;
    std::vector<std::string> log;
    std::vector<HostEvent> events;
    std::vector<double> times;
    std::unique_ptr<gpu::GpuTexture> texture;
    int framesLeft = 1;
    int exitCode = 0;
};

TEST_F(NullAppFixture, FirstModeCreatesThenResets) {
    ScreenMode m;
    m.width = 800;
    m.height = 600;
    std::string error;
    ASSERT_TRUE(app.SetScreenMode(m, &error)) << error;
    EXPECT_EQ(Log(), "created reset");
    uint32_t w = 0, h = 0;
    app.GetBackBufferSize(w, h);
    EXPECT_EQ(w, 800u);
    EXPECT_EQ(h, 600u);
    EXPECT_TRUE(app.IsWindowed());
}

TEST_F(NullAppFixture, ModeChangeRunsTheResetSequenceAndResizes) {
    app.SetDesktopSize(1920, 1080);
    ScreenMode m;
    m.width = 1024;
    m.height = 768;
    ASSERT_TRUE(app.SetScreenMode(m, nullptr));
    log.clear();
    m.fullScreen = true;
    m.keepAspect = true;
    ASSERT_TRUE(app.SetScreenMode(m, nullptr));
    EXPECT_EQ(Log(), "lost reset");
    EXPECT_TRUE(app.WindowFullScreen());
    EXPECT_FALSE(app.IsWindowed());
    uint32_t w = 0, h = 0;
    app.GetBackBufferSize(w, h);
    // keepAspect keeps the height and takes the width from the desktop's shape: 768 * 1920 / 1080
    // = 1365.33, cut to 1365.
    EXPECT_EQ(w, 1365u);
    EXPECT_EQ(h, 768u);
    EXPECT_FALSE(app.GetDevice()->IsLost());
    EXPECT_TRUE(app.Vsync()) << "full screen waits for the display";
}

TEST_F(NullAppFixture, ResetWaitsUntilDefaultPoolResourcesAreGone) {
    ASSERT_TRUE(app.SetScreenMode(ScreenMode(), nullptr));
    // A resource that the lost callback does not know about keeps the device lost.
    std::unique_ptr<gpu::GpuTexture> stray;
    // The fixture's lost callback frees just its own texture, so this default-pool texture
    // survives it and blocks the reset.
    ASSERT_EQ(app.GetDevice()->CreateTexture(4, 4, 1, gpu::Usage::RenderTarget, gpu::Format::A8R8G8B8,
                                             gpu::Pool::Default, stray),
              gpu::Result::Ok);
    log.clear();
    ScreenMode m;
    m.width = 320;
    m.height = 240;
    // The call succeeds although the reset is still owed: the new size is taken, and "reset" is
    // missing from the log until the texture goes.
    ASSERT_TRUE(app.SetScreenMode(m, nullptr));
    EXPECT_EQ(Log(), "lost");
    EXPECT_TRUE(app.GetDevice()->IsLost());

    // Frames neither move nor draw until the reset succeeds.
    int idles = 0;
    // The third idle call frees the texture; the loop then resets, moves and draws in the same
    // pass, which is why idles ends at exactly 3.
    base.idle = [&] {
        if (++idles == 3) stray.reset();
    };
    app.SetCallbacks(base);
    framesLeft = 1;
    EXPECT_EQ(app.MainLoop(), 0);
    EXPECT_EQ(Log(), "lost reset move render");
    EXPECT_EQ(idles, 3);
    uint32_t w = 0, h = 0;
    app.GetBackBufferSize(w, h);
    EXPECT_EQ(w, 320u);
}

// Frames start at the display's refresh rate (60 Hz when unknown) when the
// swap does not wait: the loop waits out the rest of each period. A frame
// that takes the whole period itself (a swap that waits) is not held back,
// and a cap switched off renders at once.
TEST_F(NullAppFixture, FramesStartAtTheRefreshRateUnlessTheyTakeThatLong) {
    struct Case {
        const char* name;
        double refresh;      // what the display says, 0 unknown
        double renderTakes;  // seconds a frame's drawing and swap take
        bool cap;
        double expectedWait;  // each wait between frames; 0 for none
    };
    // The wait is the period less the time the frame took: at 60 Hz a frame drawing for 0.25 / 60
    // s waits 0.75 / 60 s, or 12.5 ms. A frame of 0.05 s is already past 1 / 60 s and gets no
    // wait. An unknown rate of 0 gives the same wait as 60 Hz.
    const std::vector<Case> cases = {
        {"unknown display", 0.0, 0.0, true, 1.0 / 60.0},
        {"75 Hz display", 75.0, 0.0, true, 1.0 / 75.0},
        {"a quarter of the period drawing", 60.0, 0.25 / 60.0, true, 0.75 / 60.0},
        {"a swap that waits for the display", 60.0, 1.0 / 60.0, true, 0.0},
        {"a slow frame", 60.0, 0.05, true, 0.0},
        {"cap off", 60.0, 0.0, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NullApp paced;
        paced.SetPacing(true, c.refresh);
        paced.SetFrameCap(c.cap);
        int frames = 0;
        std::vector<double> starts;
        AppCallbacks cb;
        cb.frameMove = [&](double time, float) { starts.push_back(time); };
        cb.frameRender = [&](gpu::GpuDevice&, double, float) {
            paced.AdvanceTime(c.renderTakes);
            if (++frames == 5) paced.PostQuit(0);
        };
        paced.SetCallbacks(cb);
        ASSERT_TRUE(paced.SetScreenMode(ScreenMode(), nullptr));
        EXPECT_EQ(paced.MainLoop(), 0);
        ASSERT_EQ(starts.size(), 5u);
        if (c.expectedWait == 0.0) {
            EXPECT_TRUE(paced.Waits().empty());
        } else {
            // Five frames have four gaps; the quit in the fifth leaves no wait after it.
            ASSERT_EQ(paced.Waits().size(), 4u);
            for (double w : paced.Waits()) EXPECT_NEAR(w, c.expectedWait, 1e-9);
        }
        const double period = std::max(c.renderTakes + c.expectedWait, c.renderTakes);
        for (size_t i = 1; i < starts.size(); ++i) EXPECT_NEAR(starts[i] - starts[i - 1], period, 1e-9) << i;
        // The app is declared before the variables its callbacks refer to and would outlive them,
        // so it is ended here.
        paced.Shutdown();
    }
}

TEST_F(NullAppFixture, EmptyQueueRendersAtOnce) {
    ASSERT_TRUE(app.SetScreenMode(ScreenMode(), nullptr));
    log.clear();
    framesLeft = 1;
    exitCode = 7;
    EXPECT_EQ(app.MainLoop(), 7);
    EXPECT_EQ(Log(), "move render");
    EXPECT_EQ(app.GetExitCode(), 7);
}

TEST_F(NullAppFixture, SecondTimerMessageInARowRendersAFrame) {
    ASSERT_TRUE(app.SetScreenMode(ScreenMode(), nullptr));
    log.clear();
    // Timer, timer, then input that keeps the queue busy: one frame comes
    // after the second timer, before the input is taken.
    InputEvent move;
    move.kind = InputEvent::Kind::MouseMove;
    app.PushTimer();
    app.PushTimer();
    app.PushInput(move);
    AppCallbacks cb;
    // -1 means no input seen yet; msgProc stores the render count just at the first message.
    int rendersBeforeInput = -1;
    int renders = 0;
    cb.frameRender = [&](gpu::GpuDevice&, double, float) {
        ++renders;
        // The second frame comes from the empty queue after the input, so quitting there lets the
        // input be handled first.
        if (renders == 2) app.PostQuit(0);
    };
    cb.msgProc = [&](const HostEvent&) {
        if (rendersBeforeInput < 0) rendersBeforeInput = renders;
    };
    app.SetCallbacks(cb);
    app.MainLoop();
    EXPECT_EQ(rendersBeforeInput, 1);
    EXPECT_EQ(app.PendingMessages(), 0u);
}

TEST_F(NullAppFixture, OneTimerMessageAloneDoesNotRender) {
    ASSERT_TRUE(app.SetScreenMode(ScreenMode(), nullptr));
    InputEvent move;
    move.kind = InputEvent::Kind::MouseMove;
    app.PushTimer();
    app.PushInput(move);
    int renders = 0, rendersBeforeInput = -1;
    AppCallbacks cb;
    cb.frameRender = [&](gpu::GpuDevice&, double, float) {
        ++renders;
        app.PostQuit(0);
    };
    cb.msgProc = [&](const HostEvent&) {
        if (rendersBeforeInput < 0) rendersBeforeInput = renders;
    };
    app.SetCallbacks(cb);
    app.MainLoop();
    // 0 means the input was taken before the first frame, so a lone timer message does not force
    // one.
    EXPECT_EQ(rendersBeforeInput, 0);
}

// A frame the engine does not want (nothing changed) is neither rendered
// nor presented; one is owed after the device is made, after input and
// after a reset, whatever the engine says.
TEST_F(NullAppFixture, AFrameNobodyWantsIsSkippedUnlessOwed) {
    ASSERT_TRUE(app.SetScreenMode(ScreenMode(), nullptr));
    bool wanted = false;
    std::string frames;  // per frame: r rendered, - not
    AppCallbacks cb;
    cb.frameWanted = [&] { return wanted; };
    cb.frameMove = [&](double, float) {
        // The mark is added before the switch, so frames.size() is the number of the current
        // frame, from 1; a render then turns the last mark into r.
        frames += "-";
        switch (frames.size()) {
            case 3: {  // taken before frame 4
                InputEvent move;
                move.kind = InputEvent::Kind::MouseMove;
                app.PushInput(move);
                break;
            }
            case 6:  // lost in frame 6, reset for frame 7
                app.SimulateDeviceLoss();
                break;
            case 10:
                // Set during the move of frame 10 and already honoured in that frame, so
                // frameWanted is asked after frameMove.
                wanted = true;
                break;
            case 13:  // a frame that quits is not drawn
                app.PostQuit(0);
                break;
        }
    };
    cb.frameRender = [&](gpu::GpuDevice&, double, float) { frames.back() = 'r'; };
    app.SetCallbacks(cb);
    app.MainLoop();
    // Frame 1 is owed for the new device, 4 for the input, 7 for the reset; 10 to 12 are wanted;
    // 13 is wanted too but quits before it is drawn.
    EXPECT_EQ(frames, "r--r--r--rrr-");
}

TEST_F(NullAppFixture, IdleRunsBeforeEveryMessage) {
    ASSERT_TRUE(app.SetScreenMode(ScreenMode(), nullptr));
    InputEvent e;
    e.kind = InputEvent::Kind::FocusLost;
    app.PushInput(e);
    app.PushInput(e);
    std::string order;
    AppCallbacks cb;
    cb.idle = [&] { order += "i"; };
    cb.msgProc = [&](const HostEvent&) { order += "m"; };
    cb.frameRender = [&](gpu::GpuDevice&, double, float) {
        order += "r";
        app.PostQuit(0);
    };
    app.SetCallbacks(cb);
    app.MainLoop();
    // Idle also runs before the frame: i m for each of the two messages, then i r once the queue
    // is empty.
    EXPECT_EQ(order, "imimir");
}

TEST_F(NullAppFixture, QuitBeforeTheLoopEndsItAtOnce) {
    ASSERT_TRUE(app.SetScreenMode(ScreenMode(), nullptr));
    log.clear();
    app.PostQuit(3);
    EXPECT_EQ(app.MainLoop(), 3);
    EXPECT_EQ(Log(), "");
}

TEST_F(NullAppFixture, LoopMakesADefaultWindowedDevice) {
    framesLeft = 1;
    EXPECT_EQ(app.MainLoop(), 0);
    EXPECT_EQ(Log(), "created reset move render");
    uint32_t w = 0, h = 0;
    app.GetBackBufferSize(w, h);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
}

TEST_F(NullAppFixture, TestHookRunsNoticeLostAndResetBeforeTheNextFrame) {
    ASSERT_TRUE(app.SetScreenMode(ScreenMode(), nullptr));
    log.clear();
    app.SimulateDeviceLoss();
    // The device counts as lost as soon as the call returns; the loop has to bring it back before
    // it draws.
    EXPECT_TRUE(app.GetDevice()->IsLost());
    framesLeft = 1;
    app.MainLoop();
    EXPECT_EQ(Log(), "notice lost reset move render");
}

TEST_F(NullAppFixture, AltEnterTogglesAndQueuesTheNewState) {
    app.SetDesktopSize(1920, 1080);
    ASSERT_TRUE(app.SetScreenMode(ScreenMode(), nullptr));
    log.clear();
    InputEvent e;
    e.kind = InputEvent::Kind::KeyDown;
    e.scancode = SDL_SCANCODE_RETURN;
    e.keys = KeyState::Alt;
    app.PushInput(e);
    e.kind = InputEvent::Kind::KeyUp;
    app.PushInput(e);
    framesLeft = 1;
    app.MainLoop();
    EXPECT_TRUE(app.WindowFullScreen());
    EXPECT_EQ(Log(), "lost reset move render");
    // Neither the press nor the release of Return reaches msgProc; just the toggle event does,
    // with code 1 for the full screen now in force.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event.type, EventType::FullScreenToggle);
    EXPECT_EQ(events[0].event.code, 1);
    EXPECT_TRUE(events[0].queued);
}

TEST_F(NullAppFixture, AltEnterThroughTheEnginesToggle) {
    ASSERT_TRUE(app.SetScreenMode(ScreenMode(), nullptr));
    int toggles = 0;
    AppCallbacks cb;
    // With this callback set the app leaves the mode change to it, so SetScreenMode is called from
    // inside the loop. The toggle event still follows and reports the state the callback made.
    cb.toggleFullScreen = [&] {
        ++toggles;
        ScreenMode m = app.GetScreenMode();
        m.fullScreen = true;
        app.SetScreenMode(m, nullptr);
    };
    cb.msgProc = [&](const HostEvent& e) {
        events.push_back(e);
        app.PostQuit(0);
    };
    app.SetCallbacks(cb);
    InputEvent e;
    e.kind = InputEvent::Kind::KeyDown;
    e.scancode = SDL_SCANCODE_RETURN;
    e.keys = KeyState::Alt;
    app.PushInput(e);
    app.MainLoop();
    EXPECT_EQ(toggles, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event.code, 1);
}

TEST_F(NullAppFixture, ButtonsCaptureThePointer) {
    ASSERT_TRUE(app.SetScreenMode(ScreenMode(), nullptr));
    InputEvent e;
    e.kind = InputEvent::Kind::ButtonDown;
    e.button = MouseButtonId::Left;
    app.PushInput(e);
    bool capturedAtDown = false;
    AppCallbacks cb;
    cb.msgProc = [&](const HostEvent&) {};
    cb.frameRender = [&](gpu::GpuDevice&, double, float) {
        // Read inside the frame, after the queued press has been handled and with no release sent.
        capturedAtDown = app.Captured();
        app.PostQuit(0);
    };
    app.SetCallbacks(cb);
    app.MainLoop();
    EXPECT_TRUE(capturedAtDown);
}

TEST_F(NullAppFixture, FrameTimesAdvanceWithTheClock) {
    ASSERT_TRUE(app.SetScreenMode(ScreenMode(), nullptr));
    std::vector<float> elapsed;
    AppCallbacks cb;
    cb.frameMove = [&](double, float e) {
        elapsed.push_back(e);
        // The clock moves after the elapsed time is stored, so each step shows up in the next
        // frame.
        app.AdvanceTime(0.25);
        if (elapsed.size() == 3) app.PostQuit(0);
    };
    app.SetCallbacks(cb);
    app.SetTime(10.0);
    app.MainLoop();
    ASSERT_EQ(elapsed.size(), 3u);
    // The jump to 10.0 came before the first frame and does not count as elapsed time.
    EXPECT_FLOAT_EQ(elapsed[0], 0.0f);
    EXPECT_FLOAT_EQ(elapsed[1], 0.25f);
    EXPECT_FLOAT_EQ(elapsed[2], 0.25f);
}

TEST_F(NullAppFixture, PauseKeyStopsFrameTimeUntilPressedAgain) {
    ASSERT_TRUE(app.SetScreenMode(ScreenMode(), nullptr));
    app.SetTimePauseToggleAllowed(true);
    InputEvent pause;
    pause.kind = InputEvent::Kind::KeyDown;
    pause.scancode = SDL_SCANCODE_PAUSE;
    std::vector<double> times;
    std::vector<float> elapsed;
    AppCallbacks cb;
    cb.frameMove = [&](double time, float e) {
        times.push_back(time);
        elapsed.push_back(e);
        app.AdvanceTime(0.25);
        // Paused after the second frame, running again after the fourth.
        if (times.size() == 2 || times.size() == 4) app.PushInput(pause);
        if (times.size() == 6) app.PostQuit(0);
    };
    app.SetCallbacks(cb);
    app.MainLoop();
    // The key is queued in frame 2 and handled before frame 3, so frames 3 and 4 repeat 0.25 with
    // no elapsed time. Frame 5 goes on at 0.5: the time paused is not made up. Quarters are exact
    // in binary, so the vectors can be compared for equality.
    const std::vector<double> expectTimes = {0.0, 0.25, 0.25, 0.25, 0.5, 0.75};
    const std::vector<float> expectElapsed = {0.0f, 0.25f, 0.0f, 0.0f, 0.25f, 0.25f};
    EXPECT_EQ(times, expectTimes);
    EXPECT_EQ(elapsed, expectElapsed);
    EXPECT_FALSE(app.IsTimePaused());
}

TEST_F(NullAppFixture, FailedModeChangeKeepsTheOldMode) {
    ASSERT_TRUE(app.SetScreenMode(ScreenMode(), nullptr));
    log.clear();
    app.FailNextWindowChange();
    ScreenMode m;
    m.width = 320;
    m.height = 200;
    std::string error;
    EXPECT_FALSE(app.SetScreenMode(m, &error));
    EXPECT_EQ(error, "mode change failed");
    // The device goes through lost and reset although the change failed, so resources have to be
    // rebuilt even when the answer is false.
    EXPECT_EQ(Log(), "lost reset");
    EXPECT_EQ(app.GetScreenMode().width, 640u);
    uint32_t w = 0, h = 0;
    app.GetBackBufferSize(w, h);
    EXPECT_EQ(w, 640u);
}

TEST_F(NullAppFixture, RejectedDeviceFailsTheFirstMode) {
    AppCallbacks cb;
    // Accepts R5G6B5 alone; the test relies on the default mode not leading to that format.
    cb.deviceAcceptable = [](const gpu::Caps&, gpu::Format format, bool) {
        return format == gpu::Format::R5G6B5;
    };
    app.SetCallbacks(cb);
    std::string error;
    EXPECT_FALSE(app.SetScreenMode(ScreenMode(), &error));
    EXPECT_EQ(error, "no acceptable device");
    EXPECT_EQ(app.GetDevice(), nullptr);
    EXPECT_FALSE(app.WindowExists());
}

TEST_F(NullAppFixture, ShutdownOrder) {
    ASSERT_TRUE(app.SetScreenMode(ScreenMode(), nullptr));
    log.clear();
    app.Shutdown();
    // The second call adds nothing to the log, so shutting down twice is allowed; TearDown relies
    // on this when it calls Shutdown again.
    app.Shutdown();
    EXPECT_EQ(Log(), "shutdown lost destroyed");
    EXPECT_EQ(app.GetDevice(), nullptr);
    // Shutdown is final: no new mode can be set after it.
    EXPECT_FALSE(app.SetScreenMode(ScreenMode(), nullptr));
}

}  // namespace
}  // namespace VO50::host
