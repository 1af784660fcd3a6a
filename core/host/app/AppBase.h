#pragma once

#include <memory>
#include <vector>

#include "core/host/app/App.h"
#include "core/host/input/InputTranslator.h"

namespace VO50::host {

// One message of a back end's queue.
struct AppMessage {
    enum class Kind {
        Input,  // `input`
        Timer,  // the 250 ms timer
        Other,  // anything the loop only counts (a wake-up, a window change)
    };
    Kind kind = Kind::Other;
    InputEvent input;
};

// What every App shares: the loop's shape, the mode changes and their reset
// sequence, the translation of input and the callbacks. A back end supplies
// the window, the device, its messages and its clock.
//
// Derived destructors call Shutdown() first: the hooks are gone by the time
// this destructor runs.
class AppBase : public App {
public:
    static constexpr uint32_t kTimerIntervalMs = 250;

    ~AppBase() override;

    void SetCallbacks(AppCallbacks callbacks) override { mCb = std::move(callbacks); }
    void SetWindowTitle(const std::string& title) override;
    void SetFullScreenToggleAllowed(bool allowed) override {
        mTranslator.SetFullScreenToggleAllowed(allowed);
    }
    void SetTimePauseToggleAllowed(bool allowed) override { mTranslator.SetTimePauseToggleAllowed(allowed); }
    bool IsTimePaused() const override { return mTimePaused; }
    void SetTimePaused(bool paused) override { mTimePaused = paused; }
    void SetFrameCap(bool on) override { mFrameCap = on; }
    // Frames a second the cap holds to when the display does not say.
    static constexpr double kDefaultRefreshRate = 60.0;
    bool SetScreenMode(const ScreenMode& mode, std::string* error) override;
    ScreenMode GetScreenMode() const override { return mMode; }
    bool IsWindowed() const override { return !mMode.fullScreen; }
    void GetBackBufferSize(uint32_t& width, uint32_t& height) const override;
    gpu::GpuDevice* GetDevice() const override { return mDevice.get(); }
    int MainLoop() override;
    void PostQuit(int exitCode) override;
    int GetExitCode() const override { return mExitCode; }
    void SimulateDeviceLoss() override;
    void BringToFront() override { DoRaise(); }
    void Shutdown() override;

    const std::string& WindowTitle() const { return mTitle; }

protected:
    // Back end hooks (main thread).
    // A window of the client size with its device; the device's back buffer
    // is width x height.
    virtual bool DoCreate(uint32_t width, uint32_t height, bool fullScreen, const std::string& title,
                          std::unique_ptr<gpu::GpuDevice>& device, std::string& error) = 0;
    // Puts the existing window in the mode (the device is lost meanwhile).
    virtual bool DoApplyWindowMode(uint32_t width, uint32_t height, bool fullScreen, std::string& error) = 0;
    virtual void DoSetVsync(bool on) {}
    virtual void DoSetTitle(const std::string& title) {}
    // The next message, false when the queue is empty.
    virtual bool DoPollMessage(AppMessage& message) = 0;
    // Makes a waiting DoPollMessage return (after PostQuit).
    virtual void DoWake() {}
    virtual void DoStartTimer() {}
    virtual void DoStopTimer() {}
    virtual void DoCapture(bool on) {}
    virtual void DoRaise() {}
    // Called before the device, and the window with it, goes.
    virtual void DoWindowClosing() {}
    // Called after the device is gone.
    virtual void DoDestroyWindow() {}
    // Seconds on a monotonic clock.
    virtual double DoNow() = 0;
    // A refused reset waits this long before the next try.
    virtual void DoBackOff() {}
    // The display's refresh rate in Hz; 0 when unknown.
    virtual double DoRefreshRate() { return 0.0; }
    // Waits until a message is queued or the seconds have passed (DoNow
    // then reads at least that much later, unless a message came first).
    // False when the back end cannot wait: then there is no frame cap.
    virtual bool DoWaitMessage(double seconds) { return false; }
    // The window's pixels need a frame whatever frameWanted says (shown,
    // exposed, resized).
    void OweFrame() { mFrameOwed = true; }

private:
    void Idle();
    void Dispatch(const AppMessage& message);
    void HandleActions();
    void Deliver(const HostEvent& event);
    void RenderFrame();
    // Seconds until the next frame may start (0 or less: now).
    double TimeToNextFrame();
    bool EnsureReset();
    uint32_t NowMs() { return static_cast<uint32_t>(static_cast<uint64_t>(DoNow() * 1000.0)); }

    AppCallbacks mCb;
    InputTranslator mTranslator;
    std::vector<InputAction> mActions;  // reused
    std::unique_ptr<gpu::GpuDevice> mDevice;
    ScreenMode mMode;
    std::string mTitle;
    bool mLostSeen = false;  // deviceLost ran for the current loss
    bool mQuit = false;
    int mExitCode = 0;
    bool mInLoop = false;
    bool mShutDown = false;
    bool mTiming = false;
    bool mTimePaused = false;
    double mAppTime = 0, mLastTime = 0;  // mAppTime: seconds run, less the paused time
    bool mFrameCap = true;
    bool mFrameStarted = false;
    double mFrameStart = 0;  // DoNow at the last frame's start
    bool mFrameOwed = true;  // rendered and presented whatever frameWanted says
};

}  // namespace VO50::host
