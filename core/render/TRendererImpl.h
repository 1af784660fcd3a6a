#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/foundation/TColor.h"
#include "core/foundation/TMat.h"
#include "core/foundation/TRect.h"
#include "core/foundation/str.h"
#include "core/host/gpu/GpuDevice.h"
#include "core/render/LightDesc.h"
#include "core/render/TRenderStateBlock.h"
#include "core/render/TTexture.h"
#include "core/render/TVertexSet.h"

namespace VO50 {

class TRendererFrame;

// Device events, numbered as the platform sends them to HandleDeviceEvent.
enum TDeviceEventCode : int {
    kDeviceRestored = 0,  // second step of a reset, after the assets came back
    kDeviceReset = 1,     // first step of a reset
    kDeviceCreated = 2,
    kDeviceDestroyed = 3,
    kDeviceLost = 4,
};

// The loader's pause and resume, as the back end drives them while the
// device is lost (from a loss until the next reset). Either may be empty.
struct TLoaderPauseHooks {
    std::function<void()> pause;
    std::function<void()> resume;
};

// The renderer's back end: the only code that talks to the GPU device.
//
// It keeps its own caches of render, texture-stage and sampler states so that
// unchanged states never reach the device, and two state blocks: the pending
// one that effects and the facade write, and the applied one that mirrors the
// device. Before each draw the pending block is compared member by member with
// the applied one and only the differences are sent.
//
// The device belongs to the platform, which hands it over with SetDevice and
// forwards the device's events to HandleDeviceEvent. "No device" (null) makes
// the device calls do nothing, as the methods say. Matrices and rectangles use
// the engine's conventions (row vectors, translation in the fourth row,
// left-handed, top-left origin); the device layer converts.
//
// Every failing device call logs "DX Error: %s (0x%x), File %s, Line %d"
// (file "rendererimpl"); out of video memory calls the platform's hook first.
// Then the call goes on as if it had succeeded unless a method says otherwise.
//
// Main thread only, while the facade holds the renderer lock.
class TRendererImpl {
public:
    TRendererImpl();
    ~TRendererImpl();
    TRendererImpl(const TRendererImpl&) = delete;
    TRendererImpl& operator=(const TRendererImpl&) = delete;

    // The single back end, or null outside its lifetime.
    static TRendererImpl* Instance();

    // --- wiring -------------------------------------------------------------------
    // Not owned; null for none. The target becomes the device's back buffer size.
    void SetDevice(gpu::GpuDevice* device);
    gpu::GpuDevice* GetDevice() const { return mDevice; }
    // The facade's frame state for the screen fill; not owned; may be null.
    void SetFrame(TRendererFrame* frame) { mFrame = frame; }
    void SetLoaderHooks(TLoaderPauseHooks hooks) { mLoaderHooks = std::move(hooks); }
    // Called before an out-of-video-memory error is logged; by default the
    // platform's ReportOutOfVideoMemory.
    void SetOutOfVideoMemoryHook(std::function<void()> hook) { mOutOfVideoMemoryHook = std::move(hook); }

    // --- queries --------------------------------------------------------------------
    bool IsDeviceReady() const { return !mDeviceLost; }
    bool IsSquareOnly() const;
    bool IsPow2Only() const;
    int GetMaxPrimitiveCount() const;  // 0 without a device
    // Bytes per vertex of a kind: 24 for kinds 1 and 2, 28 for 3, 32 otherwise.
    static int VertexSize(int kind);

    // --- pending block setters (stored only; sent at the next draw) ---------------
    void SetShadeMode(int mode) {
        mPending.shadeMode = mode;
        ++mPendingSerial;
    }
    void SetBlend(int mode) {
        mPending.blendMode = mode;
        ++mPendingSerial;
    }
    void SetFilter(int filter) {
        mPending.filter = filter;
        ++mPendingSerial;
    }
    // Ignored for samplers outside 0..7.
    void SetAddressing(int u, int v, int sampler);
    void SetCull(int mode) {
        mPending.cullMode = mode;
        ++mPendingSerial;
    }
    void SetDepthWrite(bool on) {
        mPending.depthWrite = on ? 1 : 0;
        ++mPendingSerial;
    }
    void SetDepthTest(bool on) {
        mPending.depthTest = on ? 1 : 0;
        ++mPendingSerial;
    }
    void SetColorWrite(bool on) {
        mPending.colorWrite = on ? 1 : 0;
        ++mPendingSerial;
    }
    void SetAlphaWrite(bool on) {
        mPending.alphaWrite = on ? 1 : 0;
        ++mPendingSerial;
    }
    void SetAlphaRef(int ref) {
        mPending.alphaRef = ref & 0xFF;
        ++mPendingSerial;
    }
    // Empty means none (the null texture).
    void SetTexture(const std::shared_ptr<TTexture>& texture);
    const std::shared_ptr<TTexture>& GetTexture() const { return mPending.texture; }
    void SetRampTexture(const std::shared_ptr<TTexture>& texture);
    void SetAmbient(const TColor& color) {
        mPending.ambient = color;
        ++mPendingSerial;
    }
    void SetMaterial(const MaterialDesc& material) {
        mPending.material = material;
        ++mPendingSerial;
    }
    // The array grows with default lights when index is past its end; negative
    // indices are ignored.
    void SetLight(int index, const LightDesc& light);
    // Switches off the pending lights from slot first on (an effect that
    // hands over fewer lights than the one before).
    void DisableLightsFrom(int first);
    const TRenderStateBlock& GetPendingBlock() const { return mPending; }
    TRenderStateBlock& GetPendingBlock() {
        ++mPendingSerial;  // the caller may write through it
        return mPending;
    }
    // Moves on whenever the pending block may have changed: a draw that finds
    // it where it left it need not apply its effect again.
    uint32_t GetPendingSerial() const { return mPendingSerial; }
    const TRenderStateBlock& GetAppliedBlock() const { return mApplied; }

    // --- drawing ----------------------------------------------------------------------
    // Applies the pending block, sets lighting and the vertex format for the
    // kind; returns the primitive count for type and n elements.
    int PrepareDraw(int kind, int type, int elements);
    // Both do nothing while the device is lost.
    void DrawPrimitive(int type, const TVertexSet& set);
    void DrawIndexedPrimitive(int type, const TVertexSet& set, const uint16_t* indices, int indexCount);
    // Brings the device up to the pending block (only differences are sent).
    // Does nothing while the device is lost.
    void ApplyStates();

    // --- transforms (nothing without a device; identity read back) ----------------
    void SetWorld(const TMat4& m);
    void SetView(const TMat4& m);
    void SetProjection(const TMat4& m);
    TMat4 GetWorld() const;
    TMat4 GetView() const;
    TMat4 GetProjection() const;
    // The 2D projection: viewport pixel (x, y) at vertex (x, y), texel centres on
    // pixel centres, depth near..far to 0..1.
    void SetOrthoProjection(float zNear, float zFar);

    bool Set2dStates();
    bool Set3dStates();
    void End2d() {}
    void End3d() {}
    void AfterEndDraw() {}

    // --- device events and cached state setters --------------------------------------
    void HandleDeviceEvent(int code);
    int GetLastDeviceEvent() const { return mLastDeviceEvent; }
    // The toon path's normalisation cube map: made at the first restore after
    // a reset, released when the device is lost or destroyed. Null otherwise.
    gpu::GpuTexture* GetNormalizationCubeMap() const { return mCubeMap.get(); }
    void SetRenderState(gpu::RenderState state, uint32_t value);
    void SetTextureStageState(int stage, gpu::TextureStageState type, uint32_t value);
    void SetSamplerState(int sampler, gpu::SamplerState type, uint32_t value);
    void ResetStateCaches();

    // --- scenes and render targets -----------------------------------------------------
    // False without a device, while lost, or when the scene cannot begin (a
    // lost device marks the back end lost until the next reset).
    bool BeginDraw();
    void EndDraw();
    // Only a render-target texture; false otherwise.
    bool BeginRenderTarget(const std::shared_ptr<TTexture>& texture);
    void EndRenderTarget();
    bool IsRenderTargetOpen() const { return mSavedTargetValid; }
    // Whether the open render-target pass asked for a depth buffer of its own.
    bool HasOwnDepthBuffer() const { return mOwnDepthBuffer; }

    // --- viewport, scissor, depth clear ----------------------------------------------
    // Target pixels; clamped to the drawing area (below); moved by the display
    // offset outside render-target passes and scaled by the platform's
    // viewport scale.
    void SetViewport(int left, int top, int right, int bottom);
    const TRect& GetViewport() const { return mViewport; }
    // The target, and a viewport over its drawing area.
    void SetTargetSize(int width, int height);
    // Where the game draws on the target, from (0, 0): the whole target in a
    // render-target pass; on the screen, the game's screen that the display
    // offset centres in a larger (letterboxed) back buffer.
    TRect GetDrawingArea() const;
    const TRect& GetTargetRect() const { return mTargetRect; }
    // The scissor test is on only when r cuts into the target.
    void SetClipRect(const TRect& r);
    const TRect& GetClipRect() const { return mClipRect; }
    void ClearZBuffer(float z);

    // --- fills, cursor, mouse -------------------------------------------------------
    // With a texture its pixels are set; without, a quad replaces the colour
    // and alpha of the rectangle on the current target.
    void FillRect(const TRect& rect, const TColor& color, const std::shared_ptr<TTexture>& texture);
    // Empty: the system's own arrow.
    void SetCursorTexture(const std::shared_ptr<TTexture>& texture, int hotX, int hotY);
    // Shows or hides the device cursor; nothing without a device.
    void ShowCursor(bool show);
    // In game-screen pixels (window client pixels less the display offset).
    void GetMousePosition(int* x, int* y) const;
    // x of -1 leaves the cursor where it is; returns the position afterwards.
    void SetMousePosition(int x, int y, int* outX, int* outY);

    // --- options and statistics ---------------------------------------------------------
    // "gfxnull": "1" without a device or while shutting down, else "0"; any
    // other key: empty.
    str GetOption(const str& key) const;
    // "failure": logs "DirectX Failure: %s"; other keys are ignored.
    void HandleMessage(const str& key, const str& value);
    void EnableResourceQuery(bool enable);
    void ReportResourceStats();

    // Reports a failed device call (the error line, the hook first when out of
    // video memory). Answers whether r was a failure.
    bool Report(gpu::Result r, int line) const;

private:
    struct Caches;

    bool IsAdapter(int& answer, const char* text);
    bool SetBlendMode(int mode);
    void SetupTextureStages();
    void ApplyShadeMode();
    void SetVertexFormat(int kind);
    void SetupToonShader();
    void CreateNormalizationCubeMap();
    void SetFillMode(bool wireframe);
    void AfterDraw();
    void ApplyViewport(bool* ok);
    void DisplayOffset(int* x, int* y) const;
    void PauseLoader();
    void ResumeLoader();

    gpu::GpuDevice* mDevice = nullptr;
    TRendererFrame* mFrame = nullptr;
    TLoaderPauseHooks mLoaderHooks;
    std::function<void()> mOutOfVideoMemoryHook;

    int mMirageAdapter = 2;  // 2 not asked yet, 1 no, 0 yes
    int mRadeonAdapter = 2;
    bool mDeviceLost = false;
    TRenderStateBlock mPending;
    uint32_t mPendingSerial = 0;
    TRenderStateBlock mApplied;
    TRect mTargetRect;
    TRect mSavedTargetRect;
    TRect mSavedViewport;  // the screen's viewport during a pass
    TRect mViewport;
    TRect mClipRect;
    bool mLoaderPaused = false;
    int mLastDeviceEvent = -1;
    gpu::GpuTexture* mSavedRenderTarget = nullptr;  // the screen's target during a pass (not owned)
    bool mSavedTargetValid = false;
    bool mOwnDepthBuffer = false;
    bool mResourceQuery = false;
    std::unique_ptr<gpu::GpuTexture> mCubeMap;
    std::unique_ptr<Caches> mCaches;
};

}  // namespace VO50
