/*
 * A back end that opens no real window: messages come from a queue filled by PushInput and
 * PushTimer, and a wait moves mNow forward instead of sleeping.
 */
#include "core/host/app/null/NullApp.h"

namespace VO50::host {

NullApp::~NullApp() {
    Shutdown();
}

bool NullApp::GetDesktopSize(uint32_t& width, uint32_t& height) const {
    width = mDesktopWidth;
    height = mDesktopHeight;
    return width && height;
}

void NullApp::PushInput(const InputEvent& event) {
    AppMessage m;
    m.kind = AppMessage::Kind::Input;
    m.input = event;
    mQueue.push_back(std::move(m));
}

void NullApp::PushTimer() {
    AppMessage m;
    m.kind = AppMessage::Kind::Timer;
    mQueue.push_back(m);
}

bool NullApp::DoCreate(uint32_t width, uint32_t height, bool fullScreen, const std::string& title,
                       std::unique_ptr<gpu::GpuDevice>& device, std::string& error) {
    if (mFailNext) {
        mFailNext = false;
        error = "window creation failed";
        return false;
    }
    device = std::make_unique<gpu::NullDevice>(width, height);
    mWindow = true;
    mFullScreen = fullScreen;
    return true;
}

bool NullApp::DoApplyWindowMode(uint32_t width, uint32_t height, bool fullScreen, std::string& error) {
    if (mFailNext) {
        // Cleared at once, so when SetScreenMode calls this hook again to restore the old mode,
        // that second call succeeds.
        mFailNext = false;
        error = "mode change failed";
        return false;
    }
    mFullScreen = fullScreen;
    return true;
}

bool NullApp::DoWaitMessage(double seconds) {
    // False makes MainLoop render immediately, so without pacing there is no frame cap.
    if (!mPacing) return false;
    // Keeps the length AppBase asked for, such as one refresh period less the time since the last
    // frame's start.
    mWaits.push_back(seconds);
    mNow += seconds;
    return true;
}

bool NullApp::DoPollMessage(AppMessage& message) {
    if (mQueue.empty()) return false;
    message = std::move(mQueue.front());
    mQueue.pop_front();
    return true;
}

}  // namespace VO50::host
