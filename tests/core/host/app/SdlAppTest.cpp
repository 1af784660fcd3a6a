#include "core/host/app/sdl/SdlApp.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace VO50::host {
namespace {

// A left-button press or release, a motion to (x, y), or a window event of
// the given kind, queued for the window.
void PushPointerEvent(Uint32 window, Uint32 type, int x, int y, Uint8 windowEvent = SDL_WINDOWEVENT_MOVED) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = window;
        e.motion.x = x;
        e.motion.y = y;
    } else if (type == SDL_WINDOWEVENT) {
        e.window.windowID = window;
        e.window.event = windowEvent;
    } else {
        e.button.windowID = window;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

class SdlAppFixture : public ::testing::Test {
protected:
    // A new application, with nothing heard yet and no true place known.
    void Afresh() {
        TearDown();
        log.clear();
        events.clear();
        truthKnown = false;
        asked = 0;
        SetUp();
    }
    // The pointer's events heard, in order: "move x,y", "down x,y", "up x,y".
    std::string PointerHeard() const {
        std::string heard;
        for (const HostEvent& h : events) {
            const char* kind = h.event.type == EventType::MouseMove   ? "move"
                               : h.event.type == EventType::MouseDown ? "down"
                               : h.event.type == EventType::MouseUp   ? "up"
                                                                      : nullptr;
            if (!kind) continue;
            heard += std::string(heard.empty() ? "" : " ") + kind + " " + std::to_string(h.event.x) + "," +
                     std::to_string(h.event.y);
        }
        return heard;
    }
    void SetUp() override {
        SdlAppOptions o;
        o.visible = false;
        o.timerIntervalMs = 0;  // the tests post their own timer messages
        // Where the window system would say the pointer is, when a test says.
        o.pointerInWindow = [this](int& x, int& y) {
            ++asked;
            x = truth[0];
            y = truth[1];
            return truthKnown;
        };
        app = std::make_unique<SdlApp>(o);
        ASSERT_TRUE(app->Started()) << app->StartError();
        cb.deviceCreated = [this](gpu::GpuDevice&) { log.push_back("created"); };
        cb.deviceReset = [this](gpu::GpuDevice&) { log.push_back("reset"); };
        cb.deviceLost = [this] { log.push_back("lost"); };
        cb.deviceDestroyed = [this] { log.push_back("destroyed"); };
        cb.frameMove = [this](double, float) { log.push_back("move"); };
        cb.frameRender = [this](gpu::GpuDevice& d, double, float) {
            log.push_back("render");
            d.BeginScene();
            d.Clear(gpu::ClearFlag::Target, 0xFF3366CCu, 1.0f, 0);
            d.EndScene();
            if (--framesLeft <= 0) app->PostQuit(exitCode);
        };
        cb.msgProc = [this](const HostEvent& e) { events.push_back(e); };
        cb.shuttingDown = [this] { log.push_back("shutdown"); };
        app->SetCallbacks(cb);
    }
    void TearDown() override { app.reset(); }

    std::string Log() const {
        std::string s;
        for (const std::string& w : log) s += (s.empty() ? "" : " ") + w;
        return s;
    }

    bool Open(uint32_t w, uint32_t h) {
        ScreenMode m;
        m.width = w;
        m.height = h;
        std::string error;
        bool ok = app->SetScreenMode(m, &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }

    std::unique_ptr<SdlApp> app;
    AppCallbacks cb;
    std::vector<std::string> log;
    std::vector<HostEvent> events;
    int framesLeft = 1;
    int exitCode = 0;
    bool truthKnown = false;
    int truth[2] = {0, 0};
    // How often the application asked where the pointer is.
    int asked = 0;
};

TEST_F(SdlAppFixture, RunsFramesUntilQuitWithItsExitCode) {
    app->SetWindowTitle("Title Before");
    ASSERT_TRUE(Open(320, 240));
    EXPECT_STREQ(SDL_GetWindowTitle(app->Window()), "Title Before");
    app->SetWindowTitle("Title After");
    EXPECT_STREQ(SDL_GetWindowTitle(app->Window()), "Title After");
    framesLeft = 2;
    exitCode = 5;
    EXPECT_EQ(app->MainLoop(), 5);
    EXPECT_EQ(Log(), "created reset move render move render");

    std::vector<uint32_t> pixels;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(app->GetDevice()->ReadBackBuffer(pixels, w, h), gpu::Result::Ok);
    ASSERT_EQ(w, 320u);
    EXPECT_EQ(pixels[0], 0xFF3366CCu);

    log.clear();
    app->Shutdown();
    EXPECT_EQ(Log(), "shutdown lost destroyed");
    EXPECT_EQ(app->GetDevice(), nullptr);
}

// The offscreen driver's swap does not wait for a display: the loop holds
// the frames to the display's refresh rate (60 Hz when it says none), so
// ten frames span at least nine periods. (A lower bound only: a loaded
// machine makes frames slower, never faster.)
TEST_F(SdlAppFixture, FramesAreHeldToTheRefreshRate) {
    ASSERT_TRUE(Open(64, 48));
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0) << SDL_GetError();
    const double rate = mode.refresh_rate > 0 ? mode.refresh_rate : 60.0;
    framesLeft = 10;
    const Uint64 start = SDL_GetPerformanceCounter();
    app->MainLoop();
    const double seconds =
        double(SDL_GetPerformanceCounter() - start) / double(SDL_GetPerformanceFrequency());
    EXPECT_GE(seconds, 9.0 / rate - 0.002);
}

TEST_F(SdlAppFixture, ModeChangeResizesWindowAndBackBufferInsideTheResetSequence) {
    ASSERT_TRUE(Open(320, 240));
    log.clear();
    ASSERT_TRUE(Open(400, 300));
    EXPECT_EQ(Log(), "lost reset");
    int ww = 0, wh = 0;
    SDL_GetWindowSize(app->Window(), &ww, &wh);
    EXPECT_EQ(ww, 400);
    EXPECT_EQ(wh, 300);
    uint32_t w = 0, h = 0;
    app->GetBackBufferSize(w, h);
    EXPECT_EQ(w, 400u);
    EXPECT_EQ(h, 300u);

    // The device draws at the new size.
    framesLeft = 1;
    app->MainLoop();
    std::vector<uint32_t> pixels;
    ASSERT_EQ(app->GetDevice()->ReadBackBuffer(pixels, w, h), gpu::Result::Ok);
    ASSERT_EQ(pixels.size(), 400u * 300u);
    EXPECT_EQ(pixels.back(), 0xFF3366CCu);
}

TEST_F(SdlAppFixture, FullScreenTakesTheDesktopsAspect) {
    uint32_t dw = 0, dh = 0;
    ASSERT_TRUE(app->GetDesktopSize(dw, dh));
    ASSERT_TRUE(Open(320, 240));
    // A game twice as wide as it is tall gets bars above and below.
    ScreenMode m;
    m.width = 640;
    m.height = 320;
    m.fullScreen = true;
    m.keepAspect = true;
    std::string error;
    ASSERT_TRUE(app->SetScreenMode(m, &error)) << error;
    EXPECT_FALSE(app->IsWindowed());
    EXPECT_NE(SDL_GetWindowFlags(app->Window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    uint32_t w = 0, h = 0;
    app->GetBackBufferSize(w, h);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, dh * 640u / dw);

    // Back to a window.
    m.fullScreen = false;
    ASSERT_TRUE(app->SetScreenMode(m, &error)) << error;
    EXPECT_TRUE(app->IsWindowed());
    EXPECT_EQ(SDL_GetWindowFlags(app->Window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    app->GetBackBufferSize(w, h);
    EXPECT_EQ(h, 320u);
}

TEST_F(SdlAppFixture, WindowAsLargeAsTheDesktopGoesFullScreen) {
    uint32_t dw = 0, dh = 0;
    ASSERT_TRUE(app->GetDesktopSize(dw, dh));
    ASSERT_TRUE(Open(dw, dh));
    EXPECT_FALSE(app->IsWindowed());
    EXPECT_TRUE(app->GetScreenMode().fullScreen);
}

TEST_F(SdlAppFixture, TestHookResetsBeforeTheNextFrame) {
    ASSERT_TRUE(Open(160, 120));
    log.clear();
    app->SimulateDeviceLoss();
    app->MainLoop();
    EXPECT_EQ(Log(), "lost reset move render");
}

TEST_F(SdlAppFixture, SdlEventsReachTheMessageProcedure) {
    ASSERT_TRUE(Open(320, 240));
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(app->Window());
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    e.key.keysym.mod = KMOD_NONE;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SDL_GetWindowID(app->Window());
    e.wheel.y = -1;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    e = SDL_Event{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(app->Window());
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    app->MainLoop();

    // Only our own events count: SDL may add window events of its own.
    std::vector<PlatformEvent> got;
    for (const HostEvent& h : events)
        if (h.event.type != EventType::Activate && h.event.type != EventType::MouseLeave)
            got.push_back(h.event);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].type, EventType::KeyDown);
    EXPECT_EQ(got[0].code, KeyCode::Escape);
    EXPECT_EQ(got[1].type, EventType::Character);
    EXPECT_EQ(got[1].code, 27);
    EXPECT_EQ(got[2].type, EventType::MouseButton);
    EXPECT_EQ(got[2].code, ButtonCode::WheelBackward);
    EXPECT_EQ(got[3].type, EventType::Close);
    EXPECT_TRUE(events.back().queued);
}

// Code that keeps the loop from running can see the window's close (or a
// quit) waiting in the queue; the loop still takes it as before.
TEST_F(SdlAppFixture, AWaitingCloseIsSeenWithoutTakingIt) {
    ASSERT_TRUE(app->SetScreenMode(ScreenMode(), nullptr));
    EXPECT_FALSE(app->PeekCloseRequest());
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(app->Window());
    e.window.event = SDL_WINDOWEVENT_MOVED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    EXPECT_FALSE(app->PeekCloseRequest());
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    EXPECT_TRUE(app->PeekCloseRequest());
    EXPECT_TRUE(app->PeekCloseRequest()) << "nothing was taken";
    framesLeft = 1;
    EXPECT_EQ(app->MainLoop(), exitCode);
    int closes = 0;
    for (const HostEvent& got : events) closes += got.event.type == EventType::Close;
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(app->PeekCloseRequest());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_TRUE(app->PeekCloseRequest());
}

TEST_F(SdlAppFixture, TwoTimerMessagesRenderAFrameBeforeLaterInput) {
    ASSERT_TRUE(Open(160, 120));
    app->PostTimerMessage();
    app->PostTimerMessage();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_B;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    log.clear();
    cb.msgProc = [this](const HostEvent& h) {
        if (h.event.type == EventType::KeyDown) log.push_back("key");
    };
    app->SetCallbacks(cb);
    framesLeft = 2;
    app->MainLoop();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "move");
    EXPECT_EQ(log[1], "render");
    EXPECT_EQ(log[2], "key");
}

// SDL knows the pointer from its motion alone: a window that the window
// manager moves (or shows, resizes, focuses, or the pointer enters) under a
// resting pointer keeps SDL's idea, and the place its button events carry,
// where the pointer was over the window before. The true place is read at
// such a change: a move there when it differs from what was reported, and
// presses there until the next motion.
TEST_F(SdlAppFixture, AChangeOfTheWindowUnderARestingPointerReportsItsTruePlace) {
    struct Case {
        const char* what;
        Uint8 change;
        int truthX, truthY;
        const char* expected;  // the pointer events the engine hears
    };
    const Case cases[] = {
        {"moved away under the pointer", SDL_WINDOWEVENT_MOVED, 127, 117,
         "move 100,80 move 127,117 down 127,117 up 127,117 move 50,60 down 50,60 up 50,60"},
        {"shown under it", SDL_WINDOWEVENT_SHOWN, 127, 117,
         "move 100,80 move 127,117 down 127,117 up 127,117 move 50,60 down 50,60 up 50,60"},
        {"resized under it", SDL_WINDOWEVENT_SIZE_CHANGED, 10, 200,
         "move 100,80 move 10,200 down 10,200 up 10,200 move 50,60 down 50,60 up 50,60"},
        {"focused under it", SDL_WINDOWEVENT_FOCUS_GAINED, 127, 117,
         "move 100,80 move 127,117 down 127,117 up 127,117 move 50,60 down 50,60 up 50,60"},
        {"entered", SDL_WINDOWEVENT_ENTER, 127, 117,
         "move 100,80 move 127,117 down 127,117 up 127,117 move 50,60 down 50,60 up 50,60"},
        // Where SDL saw it last: nothing moved, nothing to report.
        {"moved with the pointer", SDL_WINDOWEVENT_MOVED, 100, 80,
         "move 100,80 down 100,80 up 100,80 move 50,60 down 50,60 up 50,60"},
        // Off the window the window system reports the pointer itself.
        {"moved from under it", SDL_WINDOWEVENT_MOVED, 400, 80,
         "move 100,80 down 100,80 up 100,80 move 50,60 down 50,60 up 50,60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh();
        ASSERT_TRUE(Open(320, 240));
        // The window's own first events are not this test's.
        SDL_PumpEvents();
        SDL_FlushEvent(SDL_WINDOWEVENT);
        const Uint32 window = SDL_GetWindowID(app->Window());
        auto push = [&](Uint32 type, int x, int y) { PushPointerEvent(window, type, x, y); };
        auto change = [&] { PushPointerEvent(window, SDL_WINDOWEVENT, 0, 0, c.change); };
        truthKnown = true;
        truth[0] = c.truthX;
        truth[1] = c.truthY;
        // The pointer came at (100, 80), then rests; the change comes twice
        // (the second finds nothing new), and SDL's press carries its idea.
        push(SDL_MOUSEMOTION, 100, 80);
        change();
        change();
        push(SDL_MOUSEBUTTONDOWN, 100, 80);
        push(SDL_MOUSEBUTTONUP, 100, 80);
        // A motion is the window system's word again.
        push(SDL_MOUSEMOTION, 50, 60);
        push(SDL_MOUSEBUTTONDOWN, 50, 60);
        push(SDL_MOUSEBUTTONUP, 50, 60);
        app->MainLoop();

        const std::string heard = PointerHeard();
        EXPECT_EQ(heard, c.expected);
    }
}

// After such a change SDL still believes the pointer is where it saw it
// last, and drops a motion back to that spot as no motion at all: no event
// comes. The pointer is where the window system says it is all the same: a
// move there, and presses there, whether they come in a later batch of
// events or in the batch of that silent return. Once SDL has a motion to
// report again, its word is taken and the true place no longer asked for.
TEST_F(SdlAppFixture, APointerBackWhereSdlLastSawItIsThere) {
    struct Case {
        const char* what;
        bool pressInTheSameBatch;
    };
    for (const Case& c : {Case{"pressed a batch later", false}, Case{"pressed in the same batch", true}}) {
        SCOPED_TRACE(c.what);
        Afresh();
        ASSERT_TRUE(Open(320, 240));
        SDL_PumpEvents();
        SDL_FlushEvent(SDL_WINDOWEVENT);
        const Uint32 window = SDL_GetWindowID(app->Window());
        auto push = [&](Uint32 type, int x, int y) { PushPointerEvent(window, type, x, y); };
        // SDL saw the pointer at (100, 80); the window moved under it, which
        // rests at (127, 117) of the window now.
        truthKnown = true;
        truth[0] = 127;
        truth[1] = 117;
        push(SDL_MOUSEMOTION, 100, 80);
        push(SDL_WINDOWEVENT, 0, 0);
        int frame = 0, askedOnceAgreed = -1;
        // SDL's next motion, to (90, 70), is the window system's word again.
        cb.frameRender = [&](gpu::GpuDevice&, double, float) {
            switch (++frame) {
                case 2:
                    // The pointer goes back to (100, 80): SDL sends nothing.
                    truth[0] = 100;
                    truth[1] = 80;
                    if (c.pressInTheSameBatch) {
                        push(SDL_MOUSEBUTTONDOWN, 100, 80);
                        push(SDL_MOUSEBUTTONUP, 100, 80);
                    }
                    break;
                case 4:
                    if (!c.pressInTheSameBatch) {
                        push(SDL_MOUSEBUTTONDOWN, 100, 80);
                        push(SDL_MOUSEBUTTONUP, 100, 80);
                    }
                    break;
                case 6:
                    push(SDL_MOUSEMOTION, 90, 70);
                    break;
                case 7:
                    askedOnceAgreed = asked;
                    break;
                case 12:
                    app->PostQuit(0);
                    break;
                default:
                    break;
            }
        };
        app->SetCallbacks(cb);
        app->MainLoop();

        const std::string heard = PointerHeard();
        EXPECT_EQ(heard, "move 100,80 move 127,117 move 100,80 down 100,80 up 100,80 move 90,70");
        EXPECT_GT(askedOnceAgreed, 0);
        EXPECT_EQ(asked, askedOnceAgreed) << "the true place asked for after SDL's motion";
    }
}

// Each question of the true place is a round trip to the window system,
// which a loaded server answers late: a resting pointer is asked for once
// after a change of the window (its start, a focus, an entry, a change of
// mode), not at every frame until the next motion, and its place is heard
// all the same.
TEST_F(SdlAppFixture, ARestingPointerIsAskedForOncePerChangeOfTheWindow) {
    struct Case {
        const char* what;
        bool sawAMotion;  // SDL saw the pointer at (100, 80) before the change
        std::function<void(Uint32 window)> change;
        const char* expected;  // the pointer events the engine hears
    };
    auto windowEvent = [](Uint8 kind) {
        return [kind](Uint32 window) { PushPointerEvent(window, SDL_WINDOWEVENT, 0, 0, kind); };
    };
    const Case cases[] = {
        {"the start", false, windowEvent(SDL_WINDOWEVENT_SHOWN), "move 127,117"},
        {"a focus", true, windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), "move 100,80 move 127,117"},
        {"an entry", true, windowEvent(SDL_WINDOWEVENT_ENTER), "move 100,80 move 127,117"},
        {"a change of mode", true, [this](Uint32) { ASSERT_TRUE(Open(400, 300)); },
         "move 100,80 move 127,117"},
    };
    constexpr int kRestingFrames = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh();
        ASSERT_TRUE(Open(320, 240));
        SDL_PumpEvents();
        SDL_FlushEvent(SDL_WINDOWEVENT);
        const Uint32 window = SDL_GetWindowID(app->Window());
        truthKnown = true;
        truth[0] = 100;
        truth[1] = 80;
        if (c.sawAMotion) PushPointerEvent(window, SDL_MOUSEMOTION, 100, 80);
        int frame = 0, askedBefore = -1;
        cb.frameRender = [&](gpu::GpuDevice&, double, float) {
            if (++frame == 2 + kRestingFrames) app->PostQuit(0);
        };
        // Between frames, as the game changes its mode.
        cb.idle = [&] {
            if (frame != 2 || askedBefore >= 0) return;
            askedBefore = asked;
            // The window changes under the pointer, which then rests.
            truth[0] = 127;
            truth[1] = 117;
            c.change(window);
        };
        app->SetCallbacks(cb);
        app->MainLoop();

        EXPECT_EQ(PointerHeard(), c.expected);
        EXPECT_EQ(askedBefore, 0);
        EXPECT_EQ(asked - askedBefore, 1) << "over " << kRestingFrames << " frames";
    }
}

TEST_F(SdlAppFixture, MainLoopCannotBeReentered) {
    ASSERT_TRUE(Open(160, 120));
    int inner = 0;
    cb.frameMove = [&](double, float) {
        inner = app->MainLoop();
        app->PostQuit(0);
    };
    app->SetCallbacks(cb);
    app->MainLoop();
    EXPECT_EQ(inner, -1);
}

}  // namespace
}  // namespace VO50::host
