#pragma once

#include <cstdint>
#include <functional>

#include "core/host/app/AppBase.h"
#include "core/host/input/sdl/X11Pointer.h"

struct SDL_Window;

namespace VO50::host {

struct SdlAppOptions {
    bool visible = true;                                   // tests use hidden windows
    uint32_t timerIntervalMs = AppBase::kTimerIntervalMs;  // 0: no timer (tests post their own)
    // Where the pointer truly is, in window units; false when unknown or
    // when the pointer is not over this window. Empty: the desktop's pointer
    // less the window's place, under X11 (other drivers know no pointer but
    // SDL's own). Tests put their own here.
    std::function<bool(int& x, int& y)> pointerInWindow;
};

// The application framework on SDL2 and the OpenGL device. Full screen is the
// desktop's own mode; the device scales its back buffer (of the desktop's
// aspect when letterboxed) to fill it, and pointer positions are given in
// back-buffer pixels.
//
// SDL learns where the pointer is from its motion alone: a window shown,
// moved or resized under a resting pointer (the window manager places and
// frames it after it is mapped) leaves SDL's idea, and the place its button
// events carry, where the pointer was over the window before. So when the
// window is shown, moved, resized or restored, gains the focus or the
// pointer enters it, the pointer's true place is read again: a move there
// follows when it differs from the last place reported, and button events
// carry the true place until the next motion. While SDL's idea is off, SDL
// drops a motion back to the spot it believes in as no motion at all, and
// a change of the window's mode may come without a window event: a change
// of the mode has the true place read once at the end of the batch of
// events after it (unless a window event in it had it read), and while
// SDL's idea is known to be off the true place is read before each button
// event. A resting pointer is never asked for frame after frame: each
// question is a round trip to the server, which a loaded one answers late.
//
// The program moves the system's pointer only when asked to: SDL's own
// move of the pointer as the window leaves or enters full screen (where it
// was in the window, after the window manager has moved the window) is
// undone.
class SdlApp final : public AppBase {
public:
    // Starts SDL's video and timer subsystems; the window comes with the first
    // SetScreenMode. Started() false, with the reason in error, when SDL fails.
    explicit SdlApp(const SdlAppOptions& options = {});
    ~SdlApp() override;

    bool Started() const { return mStarted; }
    const std::string& StartError() const { return mStartError; }

    bool GetDesktopSize(uint32_t& width, uint32_t& height) const override;
    bool PeekCloseRequest() override;

    // Tests: queues a timer message as the 250 ms timer does.
    void PostTimerMessage();
    SDL_Window* Window() const { return mWindow; }

protected:
    bool DoCreate(uint32_t width, uint32_t height, bool fullScreen, const std::string& title,
                  std::unique_ptr<gpu::GpuDevice>& device, std::string& error) override;
    bool DoApplyWindowMode(uint32_t width, uint32_t height, bool fullScreen, std::string& error) override;
    void DoSetVsync(bool on) override;
    void DoSetTitle(const std::string& title) override;
    bool DoPollMessage(AppMessage& message) override;
    void DoWake() override;
    void DoStartTimer() override;
    void DoStopTimer() override;
    void DoCapture(bool on) override;
    void DoRaise() override;
    void DoWindowClosing() override;
    void DoDestroyWindow() override;
    double DoNow() override;
    void DoBackOff() override;
    double DoRefreshRate() override;
    bool DoWaitMessage(double seconds) override;

private:
    // The pointer's true place is read again; a move is queued when it
    // differs from what was reported last.
    void RecheckPointer(float scaleX, float scaleY);
    bool PointerInWindow(int& x, int& y) const;
    void BackBufferScale(float& scaleX, float& scaleY) const;
    // SDL_SetWindowFullscreen with the pointer left where it is; false when
    // SDL refused.
    bool SetWindowFullscreen(uint32_t flags);

    SdlAppOptions mOptions;
    bool mDesktopPointer = false;  // the driver knows the pointer's desktop place
    // What SDL's button events carry (its last motion), what they lack of
    // the true place, and the last place reported, in back-buffer pixels.
    int mMotionX = 0, mMotionY = 0;
    int mFixX = 0, mFixY = 0;
    // The window changed since SDL's last motion: its idea may be off.
    bool mPlaceUnsure = false;
    // The window's mode changed: the true place is read at the end of the
    // batch (unless a window event has had it read already).
    bool mAskAtBatchEnd = false;
    bool mReported = false;
    int32_t mReportedX = 0, mReportedY = 0;
    bool mMovePending = false;
    AppMessage mPendingMove;
    // A button event that waits for the move read before it.
    bool mMessageHeld = false;
    AppMessage mHeldMessage;
    X11PointerMark mClosingMark;
    bool mStarted = false;
    std::string mStartError;
    SDL_Window* mWindow = nullptr;
    uint32_t mTimerEvent = 0;  // registered SDL event types
    uint32_t mWakeEvent = 0;
    int mTimer = 0;
    uint64_t mClockBase = 0;
};

}  // namespace VO50::host
