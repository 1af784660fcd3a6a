#pragma once

#include <deque>
#include <vector>

#include "core/host/app/AppBase.h"
#include "core/host/gpu/null/NullDevice.h"

namespace VO50::host {

// An App without a window: a NullDevice, messages that tests queue, a
// settable clock and desktop. It runs the same loop, mode changes and input
// translation as the real one, so engine code above can be tested headless
// and deterministically.
class NullApp final : public AppBase {
public:
    NullApp() = default;
    ~NullApp() override;

    bool GetDesktopSize(uint32_t& width, uint32_t& height) const override;
    void SetDesktopSize(uint32_t width, uint32_t height) {
        mDesktopWidth = width;
        mDesktopHeight = height;
    }
    void SetTime(double seconds) { mNow = seconds; }
    void AdvanceTime(double seconds) { mNow += seconds; }
    // Off by default: the loop renders at once, whatever the clock says.
    // On, the frame cap's waits move the clock on by the time waited (a
    // message queued meanwhile ends nothing: the queue is the test's) and
    // are kept in Waits(); the display reports the rate given (0 unknown).
    void SetPacing(bool on, double refreshRate = 0.0) {
        mPacing = on;
        mRefreshRate = refreshRate;
    }
    const std::vector<double>& Waits() const { return mWaits; }

    void PushInput(const InputEvent& event);
    void PushTimer();
    size_t PendingMessages() const { return mQueue.size(); }

    gpu::NullDevice* Device() const { return static_cast<gpu::NullDevice*>(GetDevice()); }
    bool WindowExists() const { return mWindow; }
    bool WindowFullScreen() const { return mFullScreen; }
    bool Captured() const { return mCaptured; }
    bool Vsync() const { return mVsync; }
    int RaiseCount() const { return mRaised; }
    // Makes the next window or mode change fail (once).
    void FailNextWindowChange() { mFailNext = true; }

protected:
    bool DoCreate(uint32_t width, uint32_t height, bool fullScreen, const std::string& title,
                  std::unique_ptr<gpu::GpuDevice>& device, std::string& error) override;
    bool DoApplyWindowMode(uint32_t width, uint32_t height, bool fullScreen, std::string& error) override;
    void DoSetVsync(bool on) override { mVsync = on; }
    bool DoPollMessage(AppMessage& message) override;
    void DoCapture(bool on) override { mCaptured = on; }
    void DoRaise() override { ++mRaised; }
    void DoDestroyWindow() override { mWindow = false; }
    double DoNow() override { return mNow; }
    double DoRefreshRate() override { return mRefreshRate; }
    bool DoWaitMessage(double seconds) override;

private:
    std::deque<AppMessage> mQueue;
    uint32_t mDesktopWidth = 1920, mDesktopHeight = 1080;
    double mNow = 0;
    bool mPacing = false;
    double mRefreshRate = 0;
    std::vector<double> mWaits;
    bool mWindow = false;
    bool mFullScreen = false;
    bool mCaptured = false;
    bool mVsync = false;
    bool mFailNext = false;
    int mRaised = 0;
};

}  // namespace VO50::host
