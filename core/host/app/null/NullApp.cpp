#include "core/host/app/null/NullApp.h"

namespace VO50::host {

NullApp::~NullApp() {
    Shutdown();
}

bool NullApp::GetDesktopSize(uint32_t& width, uint32_t& height) const {
    width = desktopWidth_;
    height = desktopHeight_;
    return width && height;
}

void NullApp::PushInput(const InputEvent& event) {
    AppMessage m;
    m.kind = AppMessage::Kind::Input;
    m.input = event;
    queue_.push_back(std::move(m));
}

void NullApp::PushTimer() {
    AppMessage m;
    m.kind = AppMessage::Kind::Timer;
    queue_.push_back(m);
}

bool NullApp::DoCreate(uint32_t width, uint32_t height, bool fullScreen, const std::string& title,
                       std::unique_ptr<gpu::GpuDevice>& device, std::string& error) {
    if (failNext_) {
        failNext_ = false;
        error = "window creation failed";
        return false;
    }
    device = std::make_unique<gpu::NullDevice>(width, height);
    window_ = true;
    fullScreen_ = fullScreen;
    return true;
}

bool NullApp::DoApplyWindowMode(uint32_t width, uint32_t height, bool fullScreen, std::string& error) {
    if (failNext_) {
        failNext_ = false;
        error = "mode change failed";
        return false;
    }
    fullScreen_ = fullScreen;
    return true;
}

bool NullApp::DoPollMessage(AppMessage& message) {
    if (queue_.empty()) return false;
    message = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

}  // namespace VO50::host
