#include "core/host/app/AppBase.h"

#include "core/host/app/ScreenLayout.h"

namespace VO50::host {

AppBase::~AppBase() = default;

void AppBase::SetWindowTitle(const std::string& title) {
    title_ = title;
    if (device_) DoSetTitle(title_);
}

void AppBase::GetBackBufferSize(uint32_t& width, uint32_t& height) const {
    width = height = 0;
    if (device_) device_->GetBackBufferSize(width, height);
}

bool AppBase::SetScreenMode(const ScreenMode& request, std::string* error) {
    std::string why;
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    if (shutDown_) return fail("the application has shut down");
    if (request.width == 0 || request.height == 0 || request.width > 16384 || request.height > 16384)
        return fail("bad screen size");

    uint32_t desktopW = 0, desktopH = 0;
    if (!GetDesktopSize(desktopW, desktopH)) desktopW = desktopH = 0;
    const ScreenLayout layout = ComputeScreenLayout(request.width, request.height, request.fullScreen,
                                                    request.keepAspect, desktopW, desktopH);
    DeviceSettings settings;
    settings.backBufferWidth = layout.backBufferWidth;
    settings.backBufferHeight = layout.backBufferHeight;
    settings.windowed = !layout.fullScreen;
    settings.vsync = layout.fullScreen || request.vsync;
    // Levels other than 0, 2, 4 and 6 never reach a device.
    settings.multisample = (request.multisample == 2 || request.multisample == 4 || request.multisample == 6)
                               ? request.multisample
                               : 0;
    if (cb_.modifyDeviceSettings && !cb_.modifyDeviceSettings(settings))
        return fail("the device settings were refused");
    if (settings.backBufferWidth == 0 || settings.backBufferHeight == 0 || settings.backBufferWidth > 16384 ||
        settings.backBufferHeight > 16384)
        return fail("bad back buffer size");

    ScreenMode applied = request;
    applied.fullScreen = !settings.windowed;
    applied.multisample = settings.multisample;

    if (!device_) {
        std::unique_ptr<gpu::GpuDevice> device;
        if (!DoCreate(settings.backBufferWidth, settings.backBufferHeight, applied.fullScreen, title_, device,
                      why))
            return fail(why);
        if (cb_.deviceAcceptable &&
            !cb_.deviceAcceptable(device->GetCaps(), gpu::Format::X8R8G8B8, settings.windowed)) {
            device.reset();
            DoDestroyWindow();
            return fail("no acceptable device");
        }
        device_ = std::move(device);
        mode_ = applied;
        lostSeen_ = false;
        DoSetVsync(settings.vsync);
        DoStartTimer();
        if (cb_.deviceCreated) cb_.deviceCreated(*device_);
        if (cb_.deviceReset) cb_.deviceReset(*device_);
        return true;
    }

    // A change of mode runs inside the reset sequence.
    device_->SimulateDeviceLoss();
    if (!lostSeen_) {
        lostSeen_ = true;
        if (cb_.deviceLost) cb_.deviceLost();
    }
    if (!DoApplyWindowMode(settings.backBufferWidth, settings.backBufferHeight, applied.fullScreen, why)) {
        // Back to the mode in force; the next frame resets the device.
        uint32_t w = 0, h = 0;
        device_->GetBackBufferSize(w, h);
        DoApplyWindowMode(w, h, mode_.fullScreen, why);
        EnsureReset();
        return fail(why);
    }
    gpu::Result r = device_->ResizeBackBuffer(settings.backBufferWidth, settings.backBufferHeight);
    if (gpu::Failed(r)) {
        EnsureReset();
        return fail("the back buffer cannot take the new size");
    }
    mode_ = applied;
    DoSetVsync(settings.vsync);
    // A refusal (resources still alive) is tried again by the next frame.
    EnsureReset();
    return true;
}

bool AppBase::EnsureReset() {
    if (!device_ || !device_->IsLost()) return true;
    if (gpu::Failed(device_->Reset())) return false;
    lostSeen_ = false;
    if (cb_.deviceReset) cb_.deviceReset(*device_);
    return true;
}

void AppBase::SimulateDeviceLoss() {
    if (device_) device_->SimulateDeviceLoss();
}

void AppBase::PostQuit(int exitCode) {
    quit_ = true;
    exitCode_ = exitCode;
    DoWake();
}

void AppBase::Deliver(const HostEvent& event) {
    if (cb_.msgProc) cb_.msgProc(event);
}

void AppBase::HandleActions() {
    // Callbacks may post more input; take the list first.
    std::vector<InputAction> actions;
    actions.swap(actions_);
    for (const InputAction& a : actions) {
        switch (a.kind) {
            case InputAction::Kind::Event:
                Deliver(a.event);
                break;
            case InputAction::Kind::ToggleFullScreen: {
                if (cb_.toggleFullScreen) {
                    cb_.toggleFullScreen();
                } else {
                    ScreenMode m = mode_;
                    m.fullScreen = !m.fullScreen;
                    SetScreenMode(m, nullptr);
                }
                Deliver(translator_.FullScreenToggled(mode_.fullScreen));
                break;
            }
            case InputAction::Kind::ToggleTimePause:
                timePaused_ = !timePaused_;
                break;
            case InputAction::Kind::ToggleStatistics:
                if (cb_.toggleStatistics) cb_.toggleStatistics();
                break;
            case InputAction::Kind::CaptureMouse:
                DoCapture(true);
                break;
            case InputAction::Kind::ReleaseMouse:
                DoCapture(false);
                break;
        }
    }
    actions.clear();
    if (actions_.empty()) actions_.swap(actions);  // keep the capacity
}

void AppBase::Idle() {
    if (cb_.idle) cb_.idle();
}

void AppBase::Dispatch(const AppMessage& m) {
    if (m.kind != AppMessage::Kind::Input) return;
    translator_.Translate(m.input, NowMs(), actions_);
    HandleActions();
}

void AppBase::RenderFrame() {
    if (!device_) return;
    if (device_->IsLost()) {
        if (!lostSeen_) {
            lostSeen_ = true;
            if (cb_.deviceLostNotice) cb_.deviceLostNotice();
            if (cb_.deviceLost) cb_.deviceLost();
        }
        if (!EnsureReset()) {
            DoBackOff();
            return;
        }
    }
    const double now = DoNow();
    if (!timing_) {
        timing_ = true;
        appTime_ = 0;
        lastTime_ = now;
    }
    const double step = timePaused_ ? 0.0 : now - lastTime_;
    lastTime_ = now;
    appTime_ += step;
    const double time = appTime_;
    const float elapsed = static_cast<float>(step);
    if (cb_.frameMove) cb_.frameMove(time, elapsed);
    if (quit_ || !device_ || device_->IsLost()) return;
    if (cb_.frameRender) cb_.frameRender(*device_, time, elapsed);
    if (device_ && !device_->IsLost()) device_->Present();
}

int AppBase::MainLoop() {
    if (inLoop_ || shutDown_) return -1;
    if (!device_ && !SetScreenMode(ScreenMode(), nullptr)) {
        exitCode_ = -1;
        return exitCode_;
    }
    inLoop_ = true;
    while (!quit_) {
        int handled = 0;
        for (;;) {
            Idle();
            if (quit_) break;
            // A pointer at rest reports its hover like a queued message.
            translator_.Tick(NowMs(), actions_);
            if (!actions_.empty()) {
                HandleActions();
                break;
            }
            AppMessage m;
            if (!DoPollMessage(m)) {
                RenderFrame();
                break;
            }
            Dispatch(m);
            ++handled;
            if (m.kind != AppMessage::Kind::Timer || quit_) break;
            if (handled > 1) {
                RenderFrame();
                break;
            }
        }
    }
    inLoop_ = false;
    return exitCode_;
}

void AppBase::Shutdown() {
    if (shutDown_) return;
    if (cb_.shuttingDown) cb_.shuttingDown();
    shutDown_ = true;
    DoStopTimer();
    if (device_) {
        if (!lostSeen_ && cb_.deviceLost) cb_.deviceLost();
        if (cb_.deviceDestroyed) cb_.deviceDestroyed();
        device_.reset();
        DoDestroyWindow();
    }
}

}  // namespace VO50::host
