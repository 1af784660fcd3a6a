#pragma once

#include <deque>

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
        desktopWidth_ = width;
        desktopHeight_ = height;
    }
    void SetTime(double seconds) { now_ = seconds; }
    void AdvanceTime(double seconds) { now_ += seconds; }

    void PushInput(const InputEvent& event);
    void PushTimer();
    size_t PendingMessages() const { return queue_.size(); }

    gpu::NullDevice* Device() const { return static_cast<gpu::NullDevice*>(GetDevice()); }
    bool WindowExists() const { return window_; }
    bool WindowFullScreen() const { return fullScreen_; }
    bool Captured() const { return captured_; }
    bool Vsync() const { return vsync_; }
    int RaiseCount() const { return raised_; }
    // Makes the next window or mode change fail (once).
    void FailNextWindowChange() { failNext_ = true; }

protected:
    bool DoCreate(uint32_t width, uint32_t height, bool fullScreen, const std::string& title,
                  std::unique_ptr<gpu::GpuDevice>& device, std::string& error) override;
    bool DoApplyWindowMode(uint32_t width, uint32_t height, bool fullScreen, std::string& error) override;
    void DoSetVsync(bool on) override { vsync_ = on; }
    bool DoPollMessage(AppMessage& message) override;
    void DoCapture(bool on) override { captured_ = on; }
    void DoRaise() override { ++raised_; }
    void DoDestroyWindow() override { window_ = false; }
    double DoNow() override { return now_; }

private:
    std::deque<AppMessage> queue_;
    uint32_t desktopWidth_ = 1920, desktopHeight_ = 1080;
    double now_ = 0;
    bool window_ = false;
    bool fullScreen_ = false;
    bool captured_ = false;
    bool vsync_ = false;
    bool failNext_ = false;
    int raised_ = 0;
};

}  // namespace VO50::host
