/*
 * Binds the framework's callback slots to the engine's device, frame and window functions, and
 * later hands control to the framework's loop. Installing first resets the window procedure's and
 * the device callbacks' state, so a new run does not start with values left by an earlier one.
 * RunMainLoop installs nothing itself, so the callbacks have to be set before it is called.
 */
#include "core/engine/FrameworkCallbacks.h"

#include "core/engine/DeviceCallbacks.h"
#include "core/engine/WindowProc.h"
#include "core/host/app/App.h"
#include "core/platform/TPlatformData.h"

namespace VO50 {

// The check for a framework comes before the resets, so without one the old state is left as it
// was.
void InstallFrameworkCallbacks(TPlatformData& data) {
    host::App* app = data.GetApp();
    if (!app) return;
    ResetWindowProcState();
    ResetDeviceCallbackState();
    // An embedded run keeps the host page's mode, unless the portal's own
    // wrapper hosts it.
    app->SetFullScreenToggleAllowed(!(data.IsEmbedded() && !data.HasSwitch("-pq=")));
    // The renderer's framework hot keys: Pause toggles the time pause.
    app->SetTimePauseToggleAllowed(true);

    // The lambdas copy this raw pointer and own nothing: the platform data must live for as long
    // as the framework can still call them.
    TPlatformData* d = &data;
    host::AppCallbacks cb;
    cb.deviceAcceptable = [](const gpu::Caps& caps, gpu::Format backBuffer, bool windowed) {
        return IsDeviceAcceptable(ReadDeviceCaps(caps), backBuffer, windowed);
    };
    cb.modifyDeviceSettings = [](host::DeviceSettings& settings) { return ModifyDeviceSettings(settings); };
    cb.deviceCreated = [d](gpu::GpuDevice& device) { OnDeviceCreated(*d, device); };
    cb.deviceReset = [d](gpu::GpuDevice& device) { OnDeviceReset(*d, device); };
    cb.deviceLost = [d]() { OnDeviceLost(*d); };
    cb.deviceDestroyed = [d]() { OnDeviceDestroyed(*d); };
    cb.deviceLostNotice = [d]() { OnDeviceLostNotice(*d); };
    cb.frameMove = [d](double time, float elapsed) { OnFrameMove(*d, time, elapsed); };
    cb.frameRender = [d](gpu::GpuDevice& device, double time, float elapsed) {
        OnFrameRender(*d, device, time, elapsed);
    };
    cb.frameWanted = [d]() { return FrameWanted(*d); };
    cb.msgProc = [d](const host::HostEvent& event) { WindowProc(*d, event); };
    cb.idle = [d]() { OnIdle(*d); };
    cb.toggleFullScreen = [d]() { ToggleFullScreen(*d); };
    cb.toggleStatistics = []() { ToggleStatistics(); };
    cb.shuttingDown = []() { OnShutdown(); };
    app->SetCallbacks(std::move(cb));
}

int RunMainLoop(TPlatformData& data) {
    host::App* app = data.GetApp();
    return app ? app->MainLoop() : -1;
}

}  // namespace VO50
