/*
 * Runs the event loop and the device's life for a back end that supplies window, messages and
 * clock through the Do hooks. MainLoop polls messages; input goes through Dispatch and the
 * translator into mActions, which HandleActions works off, while an empty queue leads through
 * TimeToNextFrame to RenderFrame. SetScreenMode, RenderFrame and Shutdown share mLostSeen, so that
 * deviceLost runs once for a loss, until EnsureReset gets the device back. mFrameOwed carries the
 * need to draw from input or a reset over to the next frame.
 */
#include "core/host/app/AppBase.h"

#include "core/host/app/ScreenLayout.h"

namespace VO50::host {

namespace {

// Waits shorter than this are not worth a wait: the frame starts now.
constexpr double kFrameWaitMin = 0.0001;

}  // namespace

AppBase::~AppBase() = default;

void AppBase::SetWindowTitle(const std::string& title) {
    mTitle = title;
    if (mDevice) DoSetTitle(mTitle);
}

void AppBase::GetBackBufferSize(uint32_t& width, uint32_t& height) const {
    width = height = 0;
    if (mDevice) mDevice->GetBackBufferSize(width, height);
}

bool AppBase::SetScreenMode(const ScreenMode& request, std::string* error) {
    std::string why;
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    if (mShutDown) return fail("the application has shut down");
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
    // The callback may change the size and windowed state, so the size is checked again below and
    // the applied mode is taken from what it left.
    if (mCb.modifyDeviceSettings && !mCb.modifyDeviceSettings(settings))
        return fail("the device settings were refused");
    if (settings.backBufferWidth == 0 || settings.backBufferHeight == 0 || settings.backBufferWidth > 16384 ||
        settings.backBufferHeight > 16384)
        return fail("bad back buffer size");

    // The mode keeps the game's own size, not the back buffer's. A 640 x 480 game letterboxed to
    // 853 x 480 stays 640 wide here, so a later toggle computes its layout from the true aspect.
    ScreenMode applied = request;
    applied.fullScreen = !settings.windowed;
    applied.multisample = settings.multisample;

    if (!mDevice) {
        std::unique_ptr<gpu::GpuDevice> device;
        if (!DoCreate(settings.backBufferWidth, settings.backBufferHeight, applied.fullScreen, mTitle, device,
                      why))
            return fail(why);
        if (mCb.deviceAcceptable &&
            !mCb.deviceAcceptable(device->GetCaps(), gpu::Format::X8R8G8B8, settings.windowed)) {
            // The device goes before its window. mDevice is still null, so a later call starts
            // again with a fresh creation.
            device.reset();
            DoDestroyWindow();
            return fail("no acceptable device");
        }
        // The members are set before the callbacks run, so GetDevice and GetScreenMode already
        // answer correctly inside deviceCreated and deviceReset.
        mDevice = std::move(device);
        mMode = applied;
        mLostSeen = false;
        mFrameOwed = true;
        DoSetVsync(settings.vsync);
        DoStartTimer();
        if (mCb.deviceCreated) mCb.deviceCreated(*mDevice);
        if (mCb.deviceReset) mCb.deviceReset(*mDevice);
        return true;
    }

    // A change of mode runs inside the reset sequence.
    mDevice->SimulateDeviceLoss();
    // If an earlier loss is still waiting for its reset, deviceLost has already run and must not
    // run twice.
    if (!mLostSeen) {
        mLostSeen = true;
        if (mCb.deviceLost) mCb.deviceLost();
    }
    if (!DoApplyWindowMode(settings.backBufferWidth, settings.backBufferHeight, applied.fullScreen, why)) {
        // Back to the mode in force; the next frame resets the device.
        uint32_t w = 0, h = 0;
        mDevice->GetBackBufferSize(w, h);
        DoApplyWindowMode(w, h, mMode.fullScreen, why);
        EnsureReset();
        return fail(why);
    }
    gpu::Result r = mDevice->ResizeBackBuffer(settings.backBufferWidth, settings.backBufferHeight);
    if (gpu::Failed(r)) {
        EnsureReset();
        return fail("the back buffer cannot take the new size");
    }
    mMode = applied;
    DoSetVsync(settings.vsync);
    // A refusal (resources still alive) is tried again by the next frame.
    EnsureReset();
    return true;
}

// True when the device is usable, including when there was nothing to reset. On a refusal
// mLostSeen stays set, so the next try does not run deviceLost again.
bool AppBase::EnsureReset() {
    if (!mDevice || !mDevice->IsLost()) return true;
    if (gpu::Failed(mDevice->Reset())) return false;
    mLostSeen = false;
    mFrameOwed = true;
    if (mCb.deviceReset) mCb.deviceReset(*mDevice);
    return true;
}

void AppBase::SimulateDeviceLoss() {
    if (mDevice) mDevice->SimulateDeviceLoss();
}

void AppBase::PostQuit(int exitCode) {
    mQuit = true;
    mExitCode = exitCode;
    DoWake();
}

void AppBase::Deliver(const HostEvent& event) {
    if (mCb.msgProc) mCb.msgProc(event);
}

void AppBase::HandleActions() {
    // Callbacks may post more input; take the list first.
    std::vector<InputAction> actions;
    actions.swap(mActions);
    for (const InputAction& a : actions) {
        switch (a.kind) {
            case InputAction::Kind::Event:
                Deliver(a.event);
                break;
            case InputAction::Kind::ToggleFullScreen: {
                if (mCb.toggleFullScreen) {
                    mCb.toggleFullScreen();
                } else {
                    ScreenMode m = mMode;
                    m.fullScreen = !m.fullScreen;
                    SetScreenMode(m, nullptr);
                }
                // Reads mMode after the switch was tried: if the switch failed, the event reports
                // the state still in force.
                Deliver(mTranslator.FullScreenToggled(mMode.fullScreen));
                break;
            }
            case InputAction::Kind::ToggleTimePause:
                mTimePaused = !mTimePaused;
                break;
            case InputAction::Kind::ToggleStatistics:
                if (mCb.toggleStatistics) mCb.toggleStatistics();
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
    if (mActions.empty()) mActions.swap(actions);  // keep the capacity
}

void AppBase::Idle() {
    if (mCb.idle) mCb.idle();
}

void AppBase::Dispatch(const AppMessage& m) {
    // Timer and Other messages carry nothing to deliver; MainLoop just counts them.
    if (m.kind != AppMessage::Kind::Input) return;
    // What the input changes (a pointer drawn by the game among it) shows.
    mFrameOwed = true;
    mTranslator.Translate(m.input, NowMs(), mActions);
    HandleActions();
}

// At 60 Hz the period is 16.7 ms: 10 ms after the last frame's start this gives about 6.7 ms. Zero
// or less, as before the first frame or with the cap off, means start now.
double AppBase::TimeToNextFrame() {
    if (!mFrameCap || !mFrameStarted) return 0.0;
    const double rate = DoRefreshRate();
    const double period = 1.0 / (rate > 0.0 ? rate : kDefaultRefreshRate);
    return mFrameStart + period - DoNow();
}

void AppBase::RenderFrame() {
    if (!mDevice) return;
    // Taken before the early returns below, so a refused reset or an unwanted frame is paced by
    // the cap like a drawn one.
    mFrameStart = DoNow();
    mFrameStarted = true;
    if (mDevice->IsLost()) {
        // A loss made by SetScreenMode has set mLostSeen already and skips the notice, which is
        // for losses found here.
        if (!mLostSeen) {
            mLostSeen = true;
            if (mCb.deviceLostNotice) mCb.deviceLostNotice();
            if (mCb.deviceLost) mCb.deviceLost();
        }
        if (!EnsureReset()) {
            DoBackOff();
            return;
        }
    }
    const double now = DoNow();
    // The first frame starts the clock and so gets time 0 and elapsed 0, however long start-up
    // took.
    if (!mTiming) {
        mTiming = true;
        mAppTime = 0;
        mLastTime = now;
    }
    const double step = mTimePaused ? 0.0 : now - mLastTime;
    // Moves on during a pause too; otherwise the first step after the pause would contain its
    // whole length. With frames at 10.0, 10.5 and, paused, 12.0, the steps are 0, 0.5 and 0.
    mLastTime = now;
    mAppTime += step;
    const double time = mAppTime;
    const float elapsed = static_cast<float>(step);
    if (mCb.frameMove) mCb.frameMove(time, elapsed);
    // frameMove may have quit, shut down or lost the device. An owed frame stays owed, since the
    // flag is cleared further down.
    if (mQuit || !mDevice || mDevice->IsLost()) return;
    if (!mFrameOwed && mCb.frameWanted && !mCb.frameWanted()) return;
    // Cleared before rendering, so that an OweFrame call made while frameRender runs still counts
    // for the next frame.
    mFrameOwed = false;
    if (mCb.frameRender) mCb.frameRender(*mDevice, time, elapsed);
    if (mDevice && !mDevice->IsLost()) mDevice->Present();
}

// mQuit is not cleared here, so a PostQuit made beforehand ends the loop before its first pass,
// though a missing device is still created first.
int AppBase::MainLoop() {
    if (mInLoop || mShutDown) return -1;
    if (!mDevice && !SetScreenMode(ScreenMode(), nullptr)) {
        mExitCode = -1;
        return mExitCode;
    }
    mInLoop = true;
    while (!mQuit) {
        int handled = 0;
        for (;;) {
            Idle();
            if (mQuit) break;
            // A pointer at rest reports its hover like a queued message.
            mTranslator.Tick(NowMs(), mActions);
            if (!mActions.empty()) {
                HandleActions();
                break;
            }
            AppMessage m;
            if (!DoPollMessage(m)) {
                // Too early for the next frame: wait for it, or for a
                // message, and look again.
                const double wait = TimeToNextFrame();
                // After a wait the pass ends without rendering, and the next one runs idle and
                // polls again, so a message that cut the wait short is handled before the frame. A
                // false return falls through to RenderFrame at once.
                if (wait > kFrameWaitMin && DoWaitMessage(wait)) break;
                RenderFrame();
                break;
            }
            Dispatch(m);
            ++handled;
            // A first timer message keeps the pass going. If the next message is a timer too, a
            // frame is rendered without asking TimeToNextFrame; if it is input, the pass ends and
            // the count starts over.
            if (m.kind != AppMessage::Kind::Timer || mQuit) break;
            if (handled > 1) {
                RenderFrame();
                break;
            }
        }
    }
    mInLoop = false;
    return mExitCode;
}

void AppBase::Shutdown() {
    if (mShutDown) return;
    if (mCb.shuttingDown) mCb.shuttingDown();
    // Set after shuttingDown, so that callback still finds a working App; from here on
    // SetScreenMode and MainLoop fail.
    mShutDown = true;
    DoStopTimer();
    if (mDevice) {
        if (!mLostSeen && mCb.deviceLost) mCb.deviceLost();
        if (mCb.deviceDestroyed) mCb.deviceDestroyed();
        DoWindowClosing();
        // The device must go while its window still exists, hence this order.
        mDevice.reset();
        DoDestroyWindow();
    }
}

}  // namespace VO50::host
