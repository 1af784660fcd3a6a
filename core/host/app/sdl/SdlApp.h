#pragma once

#include <cstdint>

#include "core/host/app/AppBase.h"

struct SDL_Window;

namespace VO50::host {

struct SdlAppOptions {
    bool visible = true;                                   // tests use hidden windows
    uint32_t timerIntervalMs = AppBase::kTimerIntervalMs;  // 0: no timer (tests post their own)
};

// The application framework on SDL2 and the OpenGL device. Full screen is the
// desktop's own mode; the device scales its back buffer (of the desktop's
// aspect when letterboxed) to fill it, and pointer positions are given in
// back-buffer pixels.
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
    void DoDestroyWindow() override;
    double DoNow() override;
    void DoBackOff() override;
    double DoRefreshRate() override;
    bool DoWaitMessage(double seconds) override;

private:
    SdlAppOptions mOptions;
    bool mStarted = false;
    std::string mStartError;
    SDL_Window* mWindow = nullptr;
    uint32_t mTimerEvent = 0;  // registered SDL event types
    uint32_t mWakeEvent = 0;
    int mTimer = 0;
    uint64_t mClockBase = 0;
};

}  // namespace VO50::host
