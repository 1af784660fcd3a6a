#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TColor.h"
#include "core/foundation/TMat.h"
#include "core/foundation/TMutex.h"
#include "core/foundation/TRect.h"
#include "core/foundation/str.h"
#include "core/render/TEffect.h"
#include "core/render/TRenderStateBlock.h"
#include "core/render/TRendererFrame.h"
#include "core/render/TTexture.h"
#include "core/render/TVertexSet.h"

namespace VO50 {

class TDebugPanelText;
class TDrawCache;
class TRendererImpl;

// The renderer's state. Reachable through Instance() while it exists (the
// loader, the device-reset handling and texture locking take its lock).
struct TRendererData {
    static constexpr int kRing = 60;

    TRendererData();
    ~TRendererData();
    TRendererData(const TRendererData&) = delete;
    TRendererData& operator=(const TRendererData&) = delete;

    // Null outside the renderer's lifetime.
    static TRendererData* Instance();

    // Resolves a texture for drawing (loads it first when needed; a slow one
    // draws untextured), flushes the draw cache when the device texture
    // changes, and answers the texture the draw uses. Rectangles of one
    // atlas page keep one batch. The answer is `currentTexture`.
    const std::shared_ptr<TTexture>& BindTexture(const std::shared_ptr<TTexture>& texture);

    int thrashRing[kRing] = {};  // bytes that entered the virtual VRAM, per frame
    int ringIndex = 0;           // slot the next frame writes
    float fps = 0.0f;
    float averageThrash = 0.0f;  // bytes per frame over the ring
    int maximumThrash = 0;
    uint64_t scenesEnded = 0;            // frames and target passes ended
    int lastFrameTime = 0;               // ms between the last two frame ends
    uint32_t frameTimeRing[kRing] = {};  // platform ms of the last 60 frame ends
    uint32_t lastStatisticsTime = 0;     // platform ms of the last statistics update
    bool debugPanelOn = false;
    std::unique_ptr<TDebugPanelText> debugPanelText;  // made on the panel's first frame
    std::shared_ptr<TTexture> currentTexture;
    std::shared_ptr<TTexture> currentDeviceTexture;  // the page of an atlas rectangle
    std::vector<TRect> clipStack;
    std::vector<TRect> viewportStack;
    int virtualWidth = 0;
    int virtualHeight = 0;
    bool in2d = false;
    bool in3d = false;
    bool drawing = false;
    bool inRenderTarget = false;
    bool targetTracked = false;  // the target is a picture: its end moves the texels serial
    bool statisticsLog = true;
    bool viewIsIdentity = false;
    bool worldIsIdentity = false;
    bool projection2dValid = false;
    bool states2dSet = false;
    TRenderStateBlock globalStateBlock;  // scene defaults for the 3D effects
    std::unique_ptr<TDrawCache> drawCache;
    TMutex lock;  // the renderer lock: held for a frame, a target pass, a texture lock
    std::shared_ptr<TEffect> currentEffect;
    // The effect DrawChain last drew with, held so that its Apply may replace
    // the current one; released when a 2D or 3D block ends.
    std::shared_ptr<TEffect> drawingEffect;
    std::shared_ptr<T2dEffect> default2dEffect;
    // The effect whose Apply the last draw ran and let the cache draw, and
    // the back end's pending serial just after; while both hold, a quad of
    // the bound texture joins the batch without running the chain again.
    const TEffect* quadEffect = nullptr;
    uint32_t quadSerial = 0;
};

// The engine's single drawing facade: the frame state machine (a frame or a
// render-target pass, with 2D or 3D blocks inside), the clip and viewport
// stacks, the current effect, transforms, statistics and the debug panel.
// Device work goes to TRendererImpl; small draws go through TDrawCache.
//
// Misuse of the state machine is never fatal: it is logged and the call
// returns false or does nothing. Rectangles are target pixels (right and
// bottom exclusive); matrices are row-major with the translation in row 3.
//
// Main thread only. The renderer lock is held from a successful BeginDraw to
// EndDraw and from a successful BeginRenderTarget to EndRenderTarget.
class TRenderer : public TRendererFrame {
public:
    // Builds the facade on first use: state, back end, draw cache, default
    // 2D effect; hands the loader the renderer's lock and its "gfxnull" answer.
    static TRenderer* Instance();
    // Null when the facade does not exist.
    static TRenderer* Peek();
    // Deletes the facade (platform shutdown).
    static void DestroyInstance();

    // The back end, for the platform's device wiring.
    TRendererImpl* GetImpl() const { return mImpl.get(); }
    TRendererData* GetData() const { return mData.get(); }

    // --- frame states ---------------------------------------------------------------
    bool BeginDraw() override;
    void EndDraw() override;
    // The texture must be a render target; refused (false, no log) inside a
    // frame or another pass.
    bool BeginRenderTarget(const std::shared_ptr<TTexture>& texture);
    void EndRenderTarget();
    bool Begin2d() override;
    void End2d() override;
    bool Begin3d() override;
    void End3d() override;
    bool IsIn2d() const override { return mData->in2d; }
    bool IsIn3d() const override { return mData->in3d; }
    bool IsDrawing() const override { return mData->drawing || mData->inRenderTarget; }
    bool IsScreenTarget() const { return !mData->inRenderTarget; }

    // --- drawing ----------------------------------------------------------------------
    // Through the current effect chain; only inside a 2D or 3D block.
    void DrawVertices(int type, const TVertexSet& set);
    void DrawIndexedVertices(int type, const TVertexSet& set, const uint16_t* indices, int count);
    // Room for one 2D quad of `texture` in the open batch, when drawing it
    // through the chain would only append it there: inside a 2D block, one
    // clean effect that drew last with nothing changed since, `texture` bound
    // already. The caller writes all four vertices with final texture
    // coordinates. Null otherwise: then draw through DrawVertices.
    T2dVertex* AppendQuad2d(const TTexture* texture);
    // Replaces the pixels of the rectangle (colour and alpha): on the current
    // target without a texture (moved by the viewport's corner), into the
    // pixels of a plain texture, or through a pass into a render target.
    void FillRect(const TRect& rect, const TColor& color, const std::shared_ptr<TTexture>& texture);

    // --- effects ------------------------------------------------------------------------
    // Ignored inside a 2D block.
    void SetEffect(const std::shared_ptr<TEffect>& effect);
    std::shared_ptr<TEffect> GetEffect() const { return mData->currentEffect; }
    const std::shared_ptr<T2dEffect>& Get2dEffect() const { return mData->default2dEffect; }

    // --- transforms -------------------------------------------------------------------
    void SetWorldMatrix(const TMat4& m) override;
    void SetViewMatrix(const TMat4& m) override;
    void SetProjectionMatrix(const TMat4& m) override;
    TMat4 GetWorldMatrix() const override;
    TMat4 GetViewMatrix() const override;
    TMat4 GetProjectionMatrix() const override;
    // Viewport pixel (x, y) at vertex (x, y), depth near..far to 0..1.
    void SetOrtho2d(float zNear, float zFar);
    // Left-handed; fov in radians; aspect 0 = the viewport's width / height.
    // A viewport reaching past the virtual screen keeps the uncut view.
    void SetPerspective(float zNear, float zFar, float fov, float aspect);
    void ClearZBuffer(float depth);

    // --- clip and viewport stacks ---------------------------------------------------
    // A pushed rectangle replaces the scissor (no intersection). Popping the
    // last entry does nothing; an empty clip stack reads (0, 0, 0, 0).
    void PushClipRect(const TRect& r);
    void PopClipRect();
    TRect GetClipRect() const;
    void SetViewport(const TRect& r);
    void PushViewport(const TRect& r);
    void PopViewport();
    TRect GetViewport() const;

    // --- options, statistics ----------------------------------------------------------
    // "fps" (statistics line on/off), "initcache" (draw cache buffers),
    // "width" and "height" (virtual screen); all but "initcache" also go to
    // the back end.
    void SetOption(const str& key, const str& value);
    str GetOption(const str& key) const;
    // True when the panel is now off.
    bool ToggleDebugPanel();
    // The panel's text for the current statistics.
    str GetDebugPanelText() const;
    TColor GetGlobalAmbient() const;

private:
    TRenderer();
    ~TRenderer() override;
    TRenderer(const TRenderer&) = delete;
    TRenderer& operator=(const TRenderer&) = delete;

    void Flush();
    void UpdateStatistics();
    void DrawDebugPanel();
    // Draws the panel's text over its box (nothing without a text factory).
    void DrawDebugPanelText();
    bool IsDrawingOrTarget() const { return mData->drawing || mData->inRenderTarget; }
    // Identity view and world at the device (after a flush) unless they are already.
    void ResetViewAndWorld();
    void DrawChain(int type, const TVertexSet& set, const uint16_t* indices, int count, bool indexed);

    std::unique_ptr<TRendererData> mData;
    std::unique_ptr<TRendererImpl> mImpl;
};

// The loader's side of the renderer: its lock and its "gfxnull" answer.
void InstallLoaderRendererHook();

// The renderer lock while the renderer exists, else null: the device lock
// that texture locks, copies and saves hold against the loader and the next
// frame. Any thread.
TMutex* GetRendererLock();

}  // namespace VO50
