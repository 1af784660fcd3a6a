#include "core/host/app/sdl/SdlApp.h"

#include <SDL.h>

#include <atomic>
#include <cstring>

#include "core/host/gpu/gl/GlDevice.h"
#include "core/host/input/sdl/SdlInput.h"
#include "core/host/input/sdl/X11Pointer.h"

namespace VO50::host {
namespace {

// Like the system's timer message, at most one timer message waits in the
// queue. One App per process, so one flag.
std::atomic<bool> gTimerPending{false};

Uint32 TimerTick(Uint32 interval, void* param) {
    if (!gTimerPending.exchange(true)) {
        SDL_Event e{};
        e.type = static_cast<Uint32>(reinterpret_cast<uintptr_t>(param));
        if (SDL_PushEvent(&e) != 1) gTimerPending = false;
    }
    return interval;
}

}  // namespace

SdlApp::SdlApp(const SdlAppOptions& options) : mOptions(options) {
    // A closed window is a close request for the game to answer, not a quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The engine catches the signals that ask the program to end itself
    // (core/host/signals), also while a script keeps the loop from running.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
        mStartError = std::string("SDL start failed: ") + SDL_GetError();
        return;
    }
    // Without a display SDL falls back to a driver that draws nowhere: a
    // player would see nothing while the program runs on. Only a run that
    // asks for such a driver by name (tests, tools) gets one.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!asked || !*asked) &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        mStartError =
            "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY leads to one; "
            "SDL_VIDEODRIVER=offscreen runs without a window on purpose)";
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
        return;
    }
    mStarted = true;
    // X11 alone says where its pointer is on the desktop; elsewhere SDL's own
    // idea is all there is.
    mDesktopPointer = driver && std::strcmp(driver, "x11") == 0;
    const Uint32 first = SDL_RegisterEvents(2);
    if (first == static_cast<Uint32>(-1)) {
        mStartError = "no SDL user events left";
        return;
    }
    mTimerEvent = first;
    mWakeEvent = first + 1;
    mClockBase = SDL_GetPerformanceCounter();
}

SdlApp::~SdlApp() {
    Shutdown();
    if (mStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
}

bool SdlApp::GetDesktopSize(uint32_t& width, uint32_t& height) const {
    width = height = 0;
    if (!mStarted) return false;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return false;
    width = static_cast<uint32_t>(mode.w);
    height = static_cast<uint32_t>(mode.h);
    return true;
}

bool SdlApp::PeekCloseRequest() {
    if (!mStarted) return false;
    SDL_PumpEvents();
    SDL_Event events[64];
    if (SDL_PeepEvents(events, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
    // A close lies among the window's events, which pile up while nobody
    // takes them: the first ones are looked at.
    const int n = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; ++i)
        if (events[i].window.event == SDL_WINDOWEVENT_CLOSE) return true;
    return false;
}

bool SdlApp::DoCreate(uint32_t width, uint32_t height, bool fullScreen, const std::string& title,
                      std::unique_ptr<gpu::GpuDevice>& device, std::string& error) {
    if (!mStarted || mTimerEvent == 0) {
        error = mStartError.empty() ? "SDL is not started" : mStartError;
        return false;
    }
    gpu::GlDeviceOptions o;
    o.width = width;
    o.height = height;
    o.visible = mOptions.visible;
    o.title = title;
    if (gpu::Failed(gpu::GlDevice::Create(o, device, &error))) return false;
    mWindow = static_cast<gpu::GlDevice*>(device.get())->WindowHandle();
    if (fullScreen && !DoApplyWindowMode(width, height, true, error)) {
        device.reset();
        mWindow = nullptr;
        return false;
    }
    SDL_StartTextInput();
    return true;
}

bool SdlApp::DoApplyWindowMode(uint32_t width, uint32_t height, bool fullScreen, std::string& error) {
    if (!mWindow) {
        error = "no window";
        return false;
    }
    if (fullScreen) {
        if (!SetWindowFullscreen(SDL_WINDOW_FULLSCREEN_DESKTOP)) {
            error = std::string("full screen failed: ") + SDL_GetError();
            return false;
        }
    } else {
        if (!SetWindowFullscreen(0)) {
            error = std::string("leaving full screen failed: ") + SDL_GetError();
            return false;
        }
        SDL_SetWindowSize(mWindow, static_cast<int>(width), static_cast<int>(height));
    }
    // The pointer stays inside a full-screen game.
    SDL_SetWindowGrab(mWindow, fullScreen ? SDL_TRUE : SDL_FALSE);
    // The window moves under the pointer, and SDL may say nothing of it.
    mPlaceUnsure = true;
    mAskAtBatchEnd = true;
    return true;
}

bool SdlApp::SetWindowFullscreen(uint32_t flags) {
    // SDL puts the pointer back where it was in the window once the window
    // has changed, which the window manager has moved meanwhile: the pointer
    // stays where the player left it on the desktop.
    const X11PointerMark mark = X11MarkPointer(mWindow);
    const bool done = SDL_SetWindowFullscreen(mWindow, flags) == 0;
    X11PutPointerBack(mark);
    return done;
}

void SdlApp::DoSetVsync(bool on) {
    // A driver without control over the swap keeps its own; nothing to report.
    if (mWindow) SDL_GL_SetSwapInterval(on ? 1 : 0);
}

void SdlApp::DoSetTitle(const std::string& title) {
    if (mWindow) SDL_SetWindowTitle(mWindow, title.c_str());
}

void SdlApp::BackBufferScale(float& sx, float& sy) const {
    sx = sy = 1.0f;
    uint32_t bw = 0, bh = 0;
    GetBackBufferSize(bw, bh);
    int ww = 0, wh = 0;
    if (mWindow) SDL_GetWindowSize(mWindow, &ww, &wh);
    if (bw && bh && ww > 0 && wh > 0) {
        sx = static_cast<float>(bw) / static_cast<float>(ww);
        sy = static_cast<float>(bh) / static_cast<float>(wh);
    }
}

bool SdlApp::DoPollMessage(AppMessage& m) {
    if (mMovePending) {
        mMovePending = false;
        m = mPendingMove;
        return true;
    }
    if (mMessageHeld) {
        mMessageHeld = false;
        m = mHeldMessage;
        return true;
    }
    SDL_Event e;
    for (;;) {
        // Pointer positions are in back-buffer pixels.
        float sx = 1.0f, sy = 1.0f;
        BackBufferScale(sx, sy);
        if (SDL_PollEvent(&e) != 1) {
            // A change of the window's mode may come without a window
            // event: the true place is read once after it, at the end of
            // its batch. Not each frame: each reading is a round trip to
            // the server, which a loaded one answers late.
            if (mAskAtBatchEnd) RecheckPointer(sx, sy);
            if (!mMovePending) return false;
            mMovePending = false;
            m = mPendingMove;
            return true;
        }
        m = AppMessage();
        if (e.type == mTimerEvent) {
            gTimerPending = false;
            m.kind = AppMessage::Kind::Timer;
            return true;
        }
        bool recheck = false, moveFirst = false;
        if (e.type == SDL_WINDOWEVENT) switch (e.window.event) {
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    OweFrame();
                    recheck = true;
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    OweFrame();
                    break;
                case SDL_WINDOWEVENT_MOVED:
                case SDL_WINDOWEVENT_ENTER:
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    recheck = true;
                    break;
                default:
                    break;
            }
        if (e.type == SDL_MOUSEMOTION && e.motion.which != SDL_TOUCH_MOUSEID) {
            // A motion is the window system's own word on the place.
            mMotionX = e.motion.x;
            mMotionY = e.motion.y;
            mFixX = mFixY = 0;
            mPlaceUnsure = false;
        } else if ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) &&
                   e.button.which != SDL_TOUCH_MOUSEID) {
            if (mFixX != 0 || mFixY != 0 || mPlaceUnsure) {
                // The press may come with the pointer's return to SDL's
                // spot, in the same batch: the place is read first, and a
                // move there goes before the press.
                RecheckPointer(sx, sy);
                moveFirst = mMovePending;
            }
            e.button.x += mFixX;
            e.button.y += mFixY;
        }
        if (ToInputEvent(e, sx, sy, m.input)) {
            m.kind = AppMessage::Kind::Input;
            if (m.input.kind == InputEvent::Kind::MouseMove || m.input.kind == InputEvent::Kind::ButtonDown ||
                m.input.kind == InputEvent::Kind::ButtonUp) {
                mReported = true;
                mReportedX = m.input.x;
                mReportedY = m.input.y;
            }
        }
        if (recheck) {
            mPlaceUnsure = true;
            RecheckPointer(sx, sy);
        }
        if (moveFirst) {
            mMovePending = false;
            mHeldMessage = m;
            mMessageHeld = true;
            m = mPendingMove;
        }
        return true;
    }
}

bool SdlApp::PointerInWindow(int& x, int& y) const {
    if (mOptions.pointerInWindow) return mOptions.pointerInWindow(x, y);
    // Over another window that covers this one the pointer is not ours.
    if (!mDesktopPointer || !mWindow || SDL_GetMouseFocus() != mWindow) return false;
    // Asked of the X server: SDL's desktop place of the pointer lags behind
    // a warp, and its window position behind the window manager.
    int desktopX = 0, desktopY = 0;
    return X11QueryPointer(mWindow, x, y, desktopX, desktopY);
}

void SdlApp::RecheckPointer(float sx, float sy) {
    // The reading a change asked for is this one.
    mAskAtBatchEnd = false;
    int x = 0, y = 0, ww = 0, wh = 0;
    if (!mWindow || !PointerInWindow(x, y)) return;
    SDL_GetWindowSize(mWindow, &ww, &wh);
    // Away from the window the pointer is the window system's to report.
    if (x < 0 || y < 0 || x >= ww || y >= wh) return;
    mFixX = x - mMotionX;
    mFixY = y - mMotionY;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = x;
    motion.motion.y = y;
    AppMessage move;
    if (!ToInputEvent(motion, sx, sy, move.input)) return;
    if (mReported && move.input.x == mReportedX && move.input.y == mReportedY) return;
    move.kind = AppMessage::Kind::Input;
    mReported = true;
    mReportedX = move.input.x;
    mReportedY = move.input.y;
    mPendingMove = move;
    mMovePending = true;
}

void SdlApp::DoWake() {
    if (mWakeEvent == 0) return;
    SDL_Event e{};
    e.type = mWakeEvent;
    SDL_PushEvent(&e);
}

void SdlApp::PostTimerMessage() {
    if (mTimerEvent == 0) return;
    SDL_Event e{};
    e.type = mTimerEvent;
    SDL_PushEvent(&e);
}

void SdlApp::DoStartTimer() {
    if (mTimer || mOptions.timerIntervalMs == 0 || mTimerEvent == 0) return;
    gTimerPending = false;
    mTimer = SDL_AddTimer(mOptions.timerIntervalMs, TimerTick,
                          reinterpret_cast<void*>(static_cast<uintptr_t>(mTimerEvent)));
}

void SdlApp::DoStopTimer() {
    if (mTimer) SDL_RemoveTimer(mTimer);
    mTimer = 0;
}

void SdlApp::DoCapture(bool on) {
    SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

void SdlApp::DoRaise() {
    if (!mWindow) return;
    if (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(mWindow);
    SDL_ShowWindow(mWindow);
    SDL_RaiseWindow(mWindow);
}

void SdlApp::DoWindowClosing() {
    mClosingMark = X11MarkPointer(mWindow);
}

void SdlApp::DoDestroyWindow() {
    // The window went with the device. Leaving full screen on its way, SDL
    // put the pointer where it was in the window, moved by the window
    // manager: it goes back where the player left it.
    X11PutPointerBack(mClosingMark);
    mClosingMark = X11PointerMark();
    mWindow = nullptr;
    mMessageHeld = false;
    SDL_StopTextInput();
}

double SdlApp::DoNow() {
    return static_cast<double>(SDL_GetPerformanceCounter() - mClockBase) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

void SdlApp::DoBackOff() {
    SDL_Delay(10);
}

double SdlApp::DoRefreshRate() {
    SDL_DisplayMode mode;
    const int display = mWindow ? SDL_GetWindowDisplayIndex(mWindow) : 0;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0.0;
    return mode.refresh_rate > 0 ? double(mode.refresh_rate) : 0.0;
}

bool SdlApp::DoWaitMessage(double seconds) {
    // Whole milliseconds, rounded down: the last fraction is spent polling
    // rather than risk starting the frame late.
    const int ms = static_cast<int>(seconds * 1000.0);
    if (ms > 0) SDL_WaitEventTimeout(nullptr, ms);
    return true;
}

}  // namespace VO50::host
