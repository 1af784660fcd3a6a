#pragma once

#include <cstdint>
#include <functional>

#include "core/host/app/App.h"
#include "core/host/gpu/GpuDevice.h"

namespace VO50 {

class TPlatformData;

// The engine's device and frame callbacks as the application framework calls
// them (FrameworkCallbacks.cpp installs them). Main thread only.

// What device acceptance checks, in the terms the engine was written for.
// Shader versions are packed as major << 8 | minor, with the 0xFFFF0000
// (pixel) and 0xFFFE0000 (vertex) tags in the upper half.
struct TDeviceCaps {
    bool alphaCompare = true;  // never, less and equal comparisons for the alpha test
    bool formatsChoosable = true;
    bool postPixelShaderBlending = true;
    bool wrapAndMip = true;
    bool renderTargetTextures = true;
    bool dynamicTextures = true;
    uint32_t pixelShaderVersion = 0xFFFF0300;
    uint32_t vertexShaderVersion = 0xFFFE0300;
};

// The GL device (3.3 core) runs the fixed pipeline, the alpha test included,
// in shaders of its own and always has blending, wrapping, mipmapping,
// render-target and dynamic textures; its shaders exceed model 3.0. The
// texture formats are chosen when the device is created (the framework asks
// for acceptance with the caps alone).
TDeviceCaps ReadDeviceCaps(const gpu::Caps& caps);

// The device checks, each failure logged; the last pixel shader version
// logged is remembered so it is logged once per version.
bool IsDeviceAcceptable(const TDeviceCaps& caps, gpu::Format backBufferFormat, bool windowed);
// Forgets the last pixel shader version logged.
void ResetDeviceCallbackState();

// The framework's settings for a new device or mode. GL needs neither the
// multithreaded flag (only the main thread touches the device) nor a
// lockable back buffer (read-back always works): true, unchanged.
bool ModifyDeviceSettings(host::DeviceSettings& settings);

void OnDeviceCreated(TPlatformData& data, gpu::GpuDevice& device);
void OnDeviceReset(TPlatformData& data, gpu::GpuDevice& device);
void OnDeviceLost(TPlatformData& data);
void OnDeviceDestroyed(TPlatformData& data);
void OnFrameMove(TPlatformData& data, double time, float elapsed);
void OnFrameRender(TPlatformData& data, gpu::GpuDevice& device, double time, float elapsed);
// Whether the next frame would differ from the one shown: always while the
// window is active; without the focus the game stands still (the library's
// heartbeat stops), and only a window that changed asks for a frame.
bool FrameWanted(const TPlatformData& data);
// Before each message the loop takes: the queued events, and a quit that
// the engine posted through the platform data reaches the loop.
void OnIdle(TPlatformData& data);
// The count of quit signals (host::QuitSignalCount) that OnIdle takes as
// answered: a new signal after it closes the window.
void SetQuitSignalsAnswered(unsigned count);
// The framework's shutdown begins: the renderer treats the device as gone.
void OnShutdown();

// Services of subsystems that are not built into this layer; each may be
// empty. The sound manager's update runs on every second frame move; the
// cursor image is applied again after each reset.
struct TDeviceHooks {
    std::function<void()> soundUpdate;
    std::function<void()> applyCursorImage;
};
void SetDeviceHooks(TDeviceHooks hooks);

}  // namespace VO50
