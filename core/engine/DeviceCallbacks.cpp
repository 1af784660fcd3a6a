#include "core/engine/DeviceCallbacks.h"

#include "core/host/signals/QuitSignal.h"
#include "core/host/signals/QuitWatchdog.h"

#include <utility>

#include "core/engine/WindowProc.h"
#include "core/foundation/Log.h"
#include "core/foundation/DXErrorTable.h"
#include "core/foundation/TAssetManager.h"
#include "core/foundation/TLoader.h"
#include "core/foundation/TMutex.h"
#include "core/foundation/TTask.h"
#include "core/foundation/Settings.h"
#include "core/foundation/SettingKeys.h"
#include "core/platform/TPlatform.h"
#include "core/platform/TPlatformData.h"
#include "core/render/TDxTextureData.h"
#include "core/render/TRenderer.h"
#include "core/render/TRendererImpl.h"
#include "core/script/text/TRendererGlyphDevice.h"
#include "core/script/windows/TWindowManager.h"

namespace VO50 {

namespace {

constexpr const char* kSourceName = "devicecallbacks";

uint32_t gLastPixelShaderVersion = 0;
bool gSoundFrame = false;  // alternates every frame move
TDeviceHooks gHooks;

// The manager of the process, null once it is gone: the framework's shutdown
// may run after the facade has deleted it.
TAssetManager* AssetManager() {
    return TAssetManager::Instance();
}

TRendererImpl* BackEnd() {
    TRenderer* renderer = TRenderer::Peek();
    return renderer ? renderer->GetImpl() : nullptr;
}

void ReportDeviceError(gpu::Result r, int line) {
    if (r == gpu::Result::OutOfVideoMemory)
        if (TPlatform* platform = TPlatform::Instance()) platform->ReportOutOfVideoMemory();
    LogDXError(static_cast<int>(r), kSourceName, line);
}

// Quit signals (core/host/signals) already turned into the window's close.
unsigned gQuitSignalsAnswered = 0;

// The engine may post quit outside the framework's dispatch (a script, the
// window manager); the loop ends at its next pass.
void ForwardQuit(TPlatformData& data) {
    int code = 0;
    host::App* app = data.GetApp();
    if (app && data.IsQuitPosted(&code)) app->PostQuit(code);
}

}  // namespace

void SetDeviceHooks(TDeviceHooks hooks) {
    gHooks = std::move(hooks);
}

void ResetDeviceCallbackState() {
    gLastPixelShaderVersion = 0;
    gSoundFrame = false;
}

TDeviceCaps ReadDeviceCaps(const gpu::Caps& caps) {
    (void)caps;
    return TDeviceCaps();
}

bool IsDeviceAcceptable(const TDeviceCaps& caps, gpu::Format backBufferFormat, bool windowed) {
    if (!IsSettingTrue(SettingKeys::kDisableAlphaTest) && !caps.alphaCompare) {
        WriteLog("Device failed: No support for alpha test D3DCMP_GREATEREQUAL");
        return false;
    }
    if (!caps.formatsChoosable) return false;
    if (!caps.postPixelShaderBlending) {
        WriteLog("Device failed: No support for alpha blending.");
        return false;
    }
    if (!caps.wrapAndMip) {
        WriteLog("Device failed: No support for texture wrapping and mipmapping.");
        return false;
    }
    if (!caps.renderTargetTextures) {
        WriteLog("Device failed: No support for render target textures.");
        return false;
    }
    if (!caps.dynamicTextures) {
        WriteLog("Device failed: No support for dynamic textures.");
        return false;
    }
    if (caps.pixelShaderVersion != gLastPixelShaderVersion) {
        WriteLog(str::Format("Pixel Shader Version: %x", caps.pixelShaderVersion));
        gLastPixelShaderVersion = caps.pixelShaderVersion;
    }
    if (IsSettingTrue(SettingKeys::kNeedShaders)) {
        if ((caps.pixelShaderVersion & 0xFFFF) < 0x0104) {
            WriteLog("Device failed: No support for pixel shader 1.4.");
            return false;
        }
        if ((caps.vertexShaderVersion & 0xFFFF) < 0x0101) {
            WriteLog("Device failed: No support for vertex shader 1.1.");
            return false;
        }
    }
    return backBufferFormat == gpu::Format::X8R8G8B8;
}

bool ModifyDeviceSettings(host::DeviceSettings& settings) {
    (void)settings;
    return true;
}

void OnDeviceCreated(TPlatformData& data, gpu::GpuDevice& device) {
    (void)data;
    // The program's screens change little from one frame to the next: the
    // window's device draws again only what changed.
    device.SetPartialRedraw(true);
    TDxTextureData::ChooseFormats(device);
    if (TRendererImpl* impl = BackEnd()) {
        impl->SetDevice(&device);
        impl->HandleDeviceEvent(kDeviceCreated);
    }
}

void OnDeviceReset(TPlatformData& data, gpu::GpuDevice& device) {
    // A load in progress is done again once the device is back.
    if (TLoader* loader = TLoader::Instance()) loader->CancelCurrent();
    TRendererImpl* impl = BackEnd();
    if (impl) {
        // A change of mode may have resized the back buffer.
        if (impl->GetDevice() != &device) impl->SetDevice(&device);
        uint32_t w = 0, h = 0;
        device.GetBackBufferSize(w, h);
        impl->SetTargetSize(int(w), int(h));
        impl->HandleDeviceEvent(kDeviceReset);
    }
    TMutex* lock = GetRendererLock();
    if (lock) lock->Lock();
    SetActive(data, true);
    TDxTextureData::ChooseFormats(device);
    if (TAssetManager* assets = AssetManager()) assets->RestoreAll();
    if (TPlatform* platform = TPlatform::Instance())
        if (TTaskList* resetTasks = platform->GetResetTaskList()) resetTasks->Run(0);
    if (impl) impl->HandleDeviceEvent(kDeviceRestored);
    if (TRenderer* renderer = TRenderer::Peek()) {
        renderer->SetOption("initcache", "1");
        // The glyph rasteriser measures the device's lines again.
        InstallRendererGlyphDevice();
    }
    if (gHooks.applyCursorImage) gHooks.applyCursorImage();
    data.SetDeviceReady(true);
    if (lock) lock->Unlock();
}

void OnDeviceLost(TPlatformData& data) {
    // At shutdown the platform data may be going already.
    if (TPlatform::Instance()) data.SetDeviceReady(false);
    ClearDeviceLostSound(data);
    if (TRendererImpl* impl = BackEnd()) impl->HandleDeviceEvent(kDeviceLost);
    // The glyph atlas is made again, and filled again, once the device is back.
    ReleaseRendererGlyphAtlas();
    if (TAssetManager* assets = AssetManager()) assets->ReleaseAll();
}

void OnDeviceDestroyed(TPlatformData& data) {
    if (TRendererImpl* impl = BackEnd()) {
        impl->HandleDeviceEvent(kDeviceDestroyed);
        // The framework deletes the device after this callback.
        impl->SetDevice(nullptr);
    }
    if (TAssetManager* assets = AssetManager()) assets->ReleaseAll();
}

void OnFrameMove(TPlatformData& data, double time, float elapsed) {
    (void)time;
    DeliverQueuedEvents(data);
    if (auto update = data.GetCallbacks().update) update(elapsed);
    gSoundFrame = !gSoundFrame;
    if (!gSoundFrame && gHooks.soundUpdate) gHooks.soundUpdate();
    ForwardQuit(data);
}

void OnFrameRender(TPlatformData& data, gpu::GpuDevice& device, double time, float elapsed) {
    (void)time;
    (void)elapsed;
    const gpu::Viewport saved = device.GetViewport();
    gpu::Viewport whole;
    device.GetBackBufferSize(whole.width, whole.height);
    gpu::Result r = device.SetViewport(whole);
    if (gpu::Failed(r)) ReportDeviceError(r, __LINE__);
    host::App* app = data.GetApp();
    if (app && !app->IsWindowed() && app->GetScreenMode().keepAspect) {
        // Blank the bars around the centred game screen.
        r = device.Clear(gpu::ClearFlag::Target | gpu::ClearFlag::ZBuffer, 0, 1.0f, 0);
        if (gpu::Failed(r)) ReportDeviceError(r, __LINE__);
    }
    r = device.SetViewport(saved);
    if (gpu::Failed(r)) ReportDeviceError(r, __LINE__);
    if (auto draw = data.GetCallbacks().draw) draw();
}

bool FrameWanted(const TPlatformData& data) {
    if (data.IsActive()) return true;
    TWindowManager* manager = TWindowManager::Instance();
    return !manager || manager->IsRedrawMarked();
}

void SetQuitSignalsAnswered(unsigned count) {
    gQuitSignalsAnswered = count;
}

void OnIdle(TPlatformData& data) {
    // The loop turns: every request to quit made so far is taken here.
    host::NoteQuitAnswered();
    TPlatform* platform = TPlatform::Instance();
    // Each signal that asks the program to end closes the window once.
    const unsigned signals = host::QuitSignalCount();
    if (platform && signals != gQuitSignalsAnswered) {
        gQuitSignalsAnswered = signals;
        OnQuitSignal(data, host::LastQuitSignal());
    }
    if (platform && platform->GetPlatformData()) DeliverQueuedEvents(data);
    ForwardQuit(data);
}

void OnShutdown() {
    SetSetting(SettingKeys::kShutdown, "1");
}

}  // namespace VO50
