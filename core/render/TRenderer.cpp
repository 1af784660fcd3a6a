/*
 * Runs the frame on top of the back end in mImpl: drawing or render target blocks on the outside,
 * 2D or 3D blocks inside them, and vertex draws within those. Draws pass through the current
 * effect chain into the draw cache, which gathers vertices until a flush. Any change of texture
 * page, effect, matrix, clip or viewport therefore flushes first, so that queued vertices are
 * drawn with the states they were queued under. The renderer lock is held from a successful begin
 * of a drawing or render target block to its end.
 */
#include "core/render/TRenderer.h"

#include <algorithm>
#include <cstdlib>

#include "core/foundation/Log.h"
#include "core/foundation/TLoader.h"
#include "core/foundation/TypedFormat.h"
#include "core/foundation/Settings.h"
#include "core/foundation/FoundationServices.h"
#include "core/foundation/SettingKeys.h"
#include "core/render/RenderServices.h"
#include "core/render/TDebugPanelText.h"
#include "core/render/TDrawCache.h"
#include "core/render/TRendererImpl.h"
#include "core/render/TTextureTracker.h"

// The engine's version, from the build; the debug panel shows it.
#ifndef ZV_ENGINE_VERSION_TEXT
#define ZV_ENGINE_VERSION_TEXT ""
#endif

namespace VO50 {

namespace {

// Set and cleared by TRendererData itself, whereas gRenderer is managed by Instance and
// DestroyInstance.
TRendererData* gRendererData = nullptr;
TRenderer* gRenderer = nullptr;

uint32_t Now() {
    // Time reads as 0 while the foundation services do not exist.
    TFoundationServices* services = FoundationServices();
    return services ? services->GetTime() : 0;
}

}  // namespace

// ------------------------------------------------------------------ state

TRendererData::TRendererData() {
    gRendererData = this;
}

TRendererData::~TRendererData() {
    // Clears the pointer only if it still refers to this object, so destroying an older instance
    // leaves a newer one registered.
    if (gRendererData == this) gRendererData = nullptr;
}

TRendererData* TRendererData::Instance() {
    return gRendererData;
}

const std::shared_ptr<TTexture>& TRendererData::BindTexture(const std::shared_ptr<TTexture>& wanted) {
    // Loading starts on first use, so a texture need not be loaded before it is drawn.
    if (wanted && wanted->GetState() == TAsset::kNotLoaded) wanted->LoadIfNotLoaded();
    // A slow texture is bound as no texture. The empty pointer is static because the code below
    // holds a reference to it.
    static const std::shared_ptr<TTexture> kNone;
    const std::shared_ptr<TTexture>& texture = wanted && wanted->IsSlow() ? kNone : wanted;
    // The usual case, a sprite on the bound page: no reference counts taken.
    if (texture == currentTexture) return currentTexture;

    // For an atlas rectangle the device texture is its page; for other textures it is the texture
    // itself.
    std::shared_ptr<TTexture> device = texture;
    if (texture) {
        if (std::shared_ptr<TTexture> page = texture->GetAtlasPage()) device = std::move(page);
    }
    // Another rectangle of the bound page continues the batch.
    if (!texture || !texture->GetAtlasPage() || device != currentDeviceTexture) drawCache->Flush();
    // Switched only after the flush above, so vertices queued for the old page go out before the
    // new one becomes current.
    currentDeviceTexture = std::move(device);
    currentTexture = texture;
    return currentTexture;
}

// -------------------------------------------------------------- lifecycle

TMutex* GetRendererLock() {
    // Null while no renderer data exists, so callers must test the result before locking.
    TRendererData* data = TRendererData::Instance();
    return data ? &data->lock : nullptr;
}

TRenderer::TRenderer() : mData(new TRendererData()), mImpl(new TRendererImpl()) {
    // The draw cache takes raw pointers to the data and the back end, so both have to be
    // constructed before it.
    mData->drawCache.reset(new TDrawCache(mData.get(), mImpl.get()));
    mData->default2dEffect = CreateT2dEffect();
    mImpl->SetFrame(this);
    TLoaderPauseHooks hooks;
    // The hooks look the loader up on each call instead of capturing it, so they still work if it
    // is created later or is already gone.
    hooks.pause = [] {
        if (TLoader* loader = TLoader::Instance()) loader->Pause();
    };
    hooks.resume = [] {
        if (TLoader* loader = TLoader::Instance()) loader->Resume();
    };
    mImpl->SetLoaderHooks(std::move(hooks));
}

TRenderer::~TRenderer() {
    TTextureTracker::Instance()->Reset();
    mImpl->SetFrame(nullptr);
    // The back end goes before the data, so TRendererData::Instance still answers while the back
    // end is torn down.
    mImpl.reset();
    mData.reset();
}

TRenderer* TRenderer::Instance() {
    // Created on the first call; Peek returns null instead of creating it.
    if (!gRenderer) {
        gRenderer = new TRenderer();
    }
    return gRenderer;
}

TRenderer* TRenderer::Peek() {
    return gRenderer;
}

void TRenderer::DestroyInstance() {
    if (!gRenderer) return;
    // The global is cleared after the delete, so code run by the destructor that calls Instance
    // gets this object and does not create a second one.
    delete gRenderer;
    gRenderer = nullptr;
}

void TRenderer::Flush() {
    mData->drawCache->Flush();
}

// ------------------------------------------------------------ frame states

bool TRenderer::BeginDraw() {
    TRendererData& d = *mData;
    if (d.drawing || d.inRenderTarget) {
        // A second hold would never be given back by the one EndDraw.
        WriteLog("BeginDraw called when already drawing");
        return false;
    }
    TTextureTracker::Instance()->FrameStart();
    // Held until EndDraw when the back end starts the scene. If it refuses, the lock is given back
    // at once, because EndDraw then returns early without unlocking.
    d.lock.Lock();
    d.drawing = mImpl->BeginDraw();
    if (!d.drawing) d.lock.Unlock();
    return d.drawing;
}

void TRenderer::UpdateStatistics() {
    TRendererData& d = *mData;
    const uint32_t now = Now();
    // ringIndex is the slot to write now, so the previous frame's time is one slot back. Adding
    // kRing - 1 before the modulo keeps the index from going negative: slot 0 looks at slot kRing
    // - 1.
    const int i = d.ringIndex;
    d.lastFrameTime =
        static_cast<int>(now - d.frameTimeRing[(i + TRendererData::kRing - 1) % TRendererData::kRing]);
    d.frameTimeRing[i] = now;
    // Clamped to the largest int before the 64-bit byte count is narrowed.
    d.thrashRing[i] =
        static_cast<int>(std::min<int64_t>(TTextureTracker::Instance()->ThrashBytes(), 0x7FFFFFFF));
    d.ringIndex = (i + 1) % TRendererData::kRing;
    // The rest runs once per full turn of the ring, when slot 0 holds the oldest time and now the
    // newest.
    if (d.ringIndex != 0) return;

    const uint32_t span = now - d.frameTimeRing[0];
    // A span of 1000 ms gives 60 fps; a span of 0 gives 0 instead of a division by zero.
    d.fps = span > 0 ? 60000.0f / static_cast<float>(span) : 0.0f;
    // The thrash figures and the log line are renewed only when more than a second has passed
    // since the last time.
    if (now - d.lastStatisticsTime <= 1000) return;
    // Summed in 64 bits because a single entry can already be as large as an int holds.
    int64_t sum = 0;
    int maximum = 0;
    for (int t : d.thrashRing) {
        sum += t;
        maximum = std::max(maximum, t);
    }
    d.averageThrash = static_cast<float>(sum) / TRendererData::kRing;
    d.maximumThrash = maximum;
    const long long vram = std::atoll(GetSetting(SettingKeys::kVirtualVram).CStr());
    if (d.statisticsLog) {
        WriteLog(TypedFormat(
            "fps: %5.2f | avg thrash: %9.1fkB  max thrash: %dkB @ virtual VRAM capacity %dMb", d.fps,
            d.averageThrash / 1024.0f, d.maximumThrash / 1024, static_cast<int>(vram / 1048576)));
    }
    d.lastStatisticsTime = now;
}

void TRenderer::EndDraw() {
    TRendererData& d = *mData;
    if (!d.drawing || d.inRenderTarget) {
        WriteLog("EndDraw called when not in BeginDraw state");
        return;
    }
    Flush();
    // Comes before the panel so that the panel shows this frame's figures. The panel in turn is
    // drawn while the drawing flag is still set, since Begin2d refuses to start outside a drawing
    // block.
    UpdateStatistics();
    if (d.debugPanelOn) DrawDebugPanel();
    mImpl->EndDraw();
    ++d.scenesEnded;
    d.drawing = false;
    d.lock.Unlock();
}

bool TRenderer::BeginRenderTarget(const std::shared_ptr<TTexture>& texture) {
    TRendererData& d = *mData;
    Flush();
    // Render targets do not nest and cannot start inside a BeginDraw block; the caller gets false
    // and no lock is taken.
    if (d.drawing || d.inRenderTarget) return false;
    d.lock.Lock();
    d.inRenderTarget = true;
    d.inRenderTarget = mImpl->BeginRenderTarget(texture);
    // Remembered for EndRenderTarget, which reports the changed texels again once drawing is done.
    // Scratch targets are not reported.
    d.targetTracked = d.inRenderTarget && texture && !texture->IsScratchTarget();
    if (d.targetTracked) TTexture::NoteTexelsChanged();
    // Drawing is set along with inRenderTarget, so BeginDraw and EndDraw both refuse while a
    // target is active.
    d.drawing = d.inRenderTarget;
    // The target has a viewport of its own: the 2D projection is made again
    // for it, and again for the screen once the target ends.
    d.projection2dValid = false;
    if (!d.inRenderTarget) d.lock.Unlock();
    ClearZBuffer(1.0f);
    return d.inRenderTarget;
}

void TRenderer::EndRenderTarget() {
    TRendererData& d = *mData;
    if (!d.inRenderTarget) {
        WriteLog("EndRenderTarget called when not in BeginRenderTarget state");
        return;
    }
    Flush();
    mImpl->EndRenderTarget();
    ++d.scenesEnded;
    if (d.targetTracked) TTexture::NoteTexelsChanged();
    d.targetTracked = false;
    d.projection2dValid = false;
    d.inRenderTarget = false;
    d.drawing = false;
    d.lock.Unlock();
}

void TRenderer::ResetViewAndWorld() {
    TRendererData& d = *mData;
    // The flags spare a flush when the matrix is already identity. When it is not, the queued
    // vertices must go out before it changes.
    if (!d.viewIsIdentity) {
        Flush();
        mImpl->SetView(TMat4());
        d.viewIsIdentity = true;
    }
    if (!d.worldIsIdentity) {
        Flush();
        mImpl->SetWorld(TMat4());
        d.worldIsIdentity = true;
    }
}

bool TRenderer::Begin2d() {
    TRendererData& d = *mData;
    if (d.in2d) {
        WriteLog("Begin2d called when already in Begin2d state");
        return false;
    }
    if (d.in3d) {
        WriteLog("Begin2d called when already in Begin3d state");
        return false;
    }
    if (!IsDrawingOrTarget()) {
        WriteLog("ERROR: Calling Begin2d outside of a BeginDraw or BeginRenderTarget block!");
        return false;
    }
    // Has to come before in2d is set, because SetEffect ignores calls inside a 2D block.
    SetEffect(d.default2dEffect);
    T2dEffect& e = *d.default2dEffect;
    // The default effect is shared by all 2D blocks, so its states are set anew each time to undo
    // what an earlier block changed.
    e.SetColorWrite(true);
    e.SetAlphaWrite(true);
    e.SetWrapU(0);
    e.SetWrapV(0);
    e.SetBlendMode(0);
    e.SetFilter(1);
    e.SetZTest(false);
    e.SetZWrite(false);
    e.SetCullMode(1);
    ResetViewAndWorld();
    // Survives End2d, so consecutive 2D blocks set these states once; Begin3d clears the flag.
    if (!d.states2dSet) {
        mImpl->Set2dStates();
        d.states2dSet = true;
    }
    d.in2d = d.states2dSet;
    if (!d.projection2dValid) {
        SetOrtho2d(0.0f, 1.0f);
        // Set after the call because SetOrtho2d clears the flag itself.
        d.projection2dValid = true;
    }
    return d.in2d;
}

void TRenderer::End2d() {
    TRendererData& d = *mData;
    if (!d.in2d) {
        WriteLog("End2d called when not in Begin2d state");
        return;
    }
    if (!IsDrawingOrTarget()) WriteLog("ERROR: Calling End2d after EndDraw or EndRenderTarget!");
    // Leaves identity matrices behind, whatever the block set.
    ResetViewAndWorld();
    d.in2d = false;
    // Drops the reference that DrawChain kept on the effect it last drew with.
    d.drawingEffect.reset();
}

bool TRenderer::Begin3d() {
    TRendererData& d = *mData;
    if (d.in2d) {
        WriteLog("Begin3d called when already in Begin2d state");
        return false;
    }
    if (d.in3d) {
        WriteLog("Begin3d called when already in Begin3d state");
        return false;
    }
    if (!IsDrawingOrTarget()) {
        WriteLog("ERROR: Calling Begin3d outside of a BeginDraw or BeginRenderTarget block!");
        return false;
    }
    // The next Begin2d has to send its states again. Its projection is made again too, because
    // SetProjectionMatrix below clears projection2dValid.
    d.states2dSet = false;
    SetViewMatrix(TMat4());
    SetWorldMatrix(TMat4());
    SetProjectionMatrix(TMat4());
    // The current effect is left alone: after a 2D block it is still the default 2D effect until
    // SetEffect is called.
    d.in3d = mImpl->Set3dStates();
    return d.in3d;
}

void TRenderer::End3d() {
    TRendererData& d = *mData;
    if (!d.in3d) {
        WriteLog("End3d called when not in Begin3d state");
        return;
    }
    if (!IsDrawingOrTarget()) WriteLog("Calling End3d after EndDraw or EndRenderTarget!");
    SetWorldMatrix(TMat4());
    SetViewMatrix(TMat4());
    d.in3d = false;
    d.drawingEffect.reset();
}

// ------------------------------------------------------------------ drawing

void TRenderer::DrawChain(int type, const TVertexSet& set, const uint16_t* indices, int count, bool indexed) {
    TRendererData& d = *mData;
    // Vertices already queued belong to the effect's old settings and must be drawn before Apply
    // sends the new ones.
    if (d.currentEffect && d.currentEffect->IsDirty()) Flush();
    TEffect* single = d.currentEffect.get();
    if (single && !single->GetNext()) {
        // One effect, the usual case. Held while drawing (its Apply may change
        // the current effect), but a reference is taken only when it changes.
        if (d.drawingEffect != d.currentEffect) d.drawingEffect = d.currentEffect;
        // The texture is bound before Apply, and BindTexture may flush the batch of the previous
        // page.
        mImpl->SetTexture(d.BindTexture(single->GetTexture()));
        if (single->Apply(*mImpl, d)) {
            if (indexed)
                d.drawCache->DrawIndexed(type, set, indices, count);
            else
                d.drawCache->Draw(type, set);
            // Remembers which effect was applied and the serial of the pending states after it.
            // AppendQuad2d compares both to learn whether anything has changed since.
            d.quadEffect = single;
            d.quadSerial = mImpl->GetPendingSerial();
        } else {
            // Apply returning false means that the effect draws by itself, so quads may not skip
            // this path.
            d.quadEffect = nullptr;
            single->Draw(d, type, set, indexed ? indices : nullptr, indexed ? count : 0);
        }
        return;
    }
    // With several effects each quad needs a pass per effect, so the AppendQuad2d shortcut is off.
    // With no current effect the loop below draws nothing.
    d.quadEffect = nullptr;
    // Held while drawing: an effect's Apply may change the current effect.
    std::shared_ptr<TEffect> effect = d.currentEffect;
    while (effect) {
        mImpl->SetTexture(d.BindTexture(effect->GetTexture()));
        if (effect->Apply(*mImpl, d)) {
            if (indexed)
                d.drawCache->DrawIndexed(type, set, indices, count);
            else
                d.drawCache->Draw(type, set);
        } else {
            effect->Draw(d, type, set, indexed ? indices : nullptr, indexed ? count : 0);
        }
        effect = effect->GetNext();
        // Separates the passes so that each is drawn with its own states. After the last effect
        // there is no flush, which lets the next draw join its batch.
        if (effect) Flush();
    }
}

T2dVertex* TRenderer::AppendQuad2d(const TTexture* texture) {
    // A null result means the shortcut does not apply and the caller has to draw the quad through
    // DrawVertices.
    TRendererData& d = *mData;
    const TEffect* effect = d.quadEffect;
    // Everything DrawChain would do but the append is known to be a no-op:
    // the effect is unchanged and applied, the texture bound and pending.
    if (!d.in2d || !effect || effect != d.currentEffect.get() || effect != d.drawingEffect.get() ||
        effect->PeekDirty() || effect->GetNext() || d.quadSerial != mImpl->GetPendingSerial() ||
        d.currentTexture.get() != texture || mImpl->GetTexture().get() != texture ||
        effect->GetTexture().get() != texture)
        return nullptr;
    return d.drawCache->AppendQuad2d();
}

void TRenderer::DrawVertices(int type, const TVertexSet& set) {
    if (!mData->in2d && !mData->in3d) {
        WriteLog("DrawVertices called when not in Begin2d or Begin3d state");
        return;
    }
    DrawChain(type, set, nullptr, 0, false);
}

void TRenderer::DrawIndexedVertices(int type, const TVertexSet& set, const uint16_t* indices, int count) {
    if (!mData->in2d && !mData->in3d) {
        WriteLog("DrawIndexedVertices called when not in Begin2d or Begin3d state");
        return;
    }
    DrawChain(type, set, indices, count, true);
}

void TRenderer::FillRect(const TRect& rect, const TColor& color, const std::shared_ptr<TTexture>& texture) {
    TRendererData& d = *mData;
    // A fill goes straight to the back end, so queued vertices must be drawn first to stay beneath
    // it.
    Flush();
    if (texture && texture->IsRenderTarget()) {
        const TRect whole(0, 0, static_cast<int>(texture->GetWidth()),
                          static_cast<int>(texture->GetHeight()));
        // The render target gets a viewport and clip of its full size, and the nested call without
        // a texture fills the active target. Inside a BeginDraw block BeginRenderTarget returns
        // false, so nothing is filled and the line below is logged.
        PushViewport(whole);
        PushClipRect(whole);
        if (BeginRenderTarget(texture)) {
            FillRect(rect, color, nullptr);
            EndRenderTarget();
        } else {
            WriteLog(
                "Attempt to draw to a render target texture with FillRect, and BeginRenderTarget() failed");
        }
        PopClipRect();
        PopViewport();
        return;
    }
    if (texture) {
        const int w = static_cast<int>(texture->GetWidth()), h = static_cast<int>(texture->GetHeight());
        // A rectangle wholly outside the texture is ignored; the rest is clipped to its edges.
        if (rect.left > w || rect.top > h || rect.right < 0 || rect.bottom < 0) return;
        const TRect r(std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, w),
                      std::min(rect.bottom, h));
        mImpl->FillRect(r, color, texture);
        return;
    }
    const TRect v = mImpl->GetViewport();
    TRect r;
    // The rectangle is relative to the viewport. With a viewport of (100, 50, 300, 250), (0, 0,
    // 320, 64) moves to (100, 50, 420, 114) and is cut to (100, 50, 300, 114).
    r.Intersect(TRect(rect.left + v.left, rect.top + v.top, rect.right + v.left, rect.bottom + v.top), v);
    if (r.left > d.virtualWidth || r.top > d.virtualHeight || r.right < 0 || r.bottom < 0) return;
    r = TRect(std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, d.virtualWidth),
              std::min(r.bottom, d.virtualHeight));
    mImpl->FillRect(r, color, nullptr);
    d.projection2dValid = false;
}

// ------------------------------------------------------------------ effects

void TRenderer::SetEffect(const std::shared_ptr<TEffect>& effect) {
    // Inside a 2D block the call is silently ignored, so 2D drawing stays on the default effect.
    if (mData->in2d) return;
    if (effect != mData->currentEffect) Flush();
    mData->currentEffect = effect;
}

// --------------------------------------------------------------- transforms

void TRenderer::SetWorldMatrix(const TMat4& m) {
    Flush();
    mImpl->SetWorld(m);
    // Cleared even when m is the identity; the cost is at most one needless reset in
    // ResetViewAndWorld.
    mData->worldIsIdentity = false;
}

void TRenderer::SetViewMatrix(const TMat4& m) {
    Flush();
    mImpl->SetView(m);
    mData->viewIsIdentity = false;
}

void TRenderer::SetProjectionMatrix(const TMat4& m) {
    Flush();
    mImpl->SetProjection(m);
    // The 2D projection has been replaced, so the next Begin2d must make it again.
    mData->projection2dValid = false;
}

TMat4 TRenderer::GetWorldMatrix() const {
    return mImpl->GetWorld();
}
TMat4 TRenderer::GetViewMatrix() const {
    return mImpl->GetView();
}
TMat4 TRenderer::GetProjectionMatrix() const {
    return mImpl->GetProjection();
}

void TRenderer::SetOrtho2d(float zNear, float zFar) {
    Flush();
    mData->projection2dValid = false;
    mImpl->SetOrthoProjection(zNear, zFar);
}

void TRenderer::SetPerspective(float zNear, float zFar, float fov, float aspect) {
    Flush();
    mData->projection2dValid = false;
    const TRect v = mImpl->GetViewport();
    const int w = v.right - v.left, h = v.bottom - v.top;
    // An aspect of 0 means that of the viewport: 800x600 gives about 1.33. A viewport without
    // height falls back to 1.
    if (aspect == 0.0f) aspect = h != 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
    const int vw = mData->virtualWidth, vh = mData->virtualHeight;
    TMat4 m;
    // Used when the viewport lies within the virtual screen; an empty viewport also comes here,
    // which keeps the divisions below from dividing by zero.
    if (TRect(0, 0, vw, vh).ContainsRect(v) || w == 0 || h == 0) {
        m.PerspectiveFov(zNear, zFar, fov, aspect);
    } else {
        // The shift is the part that hangs over the screen edge, as a fraction of the viewport. On
        // an 800 wide screen a viewport from -100 to 300 gives -0.25, and one from 600 to 1000
        // gives 0.5. If both sides hang over, the right or bottom value replaces the other.
        float shift[2] = {0.0f, 0.0f};
        if (v.left < 0) shift[0] = static_cast<float>(v.left) / static_cast<float>(w);
        if (v.right > vw) shift[0] = static_cast<float>(v.right - vw) / static_cast<float>(w);
        if (v.top < 0) shift[1] = static_cast<float>(v.top) / static_cast<float>(h);
        if (v.bottom > vh) shift[1] = static_cast<float>(v.bottom - vh) / static_cast<float>(h);
        m.PerspectiveFovOffset(zNear, zFar, fov, aspect, shift);
    }
    mImpl->SetProjection(m);
}

void TRenderer::ClearZBuffer(float depth) {
    Flush();
    mImpl->ClearZBuffer(depth);
}

// ------------------------------------------------------------------- stacks

void TRenderer::PushClipRect(const TRect& r) {
    Flush();
    mData->clipStack.push_back(r);
    mImpl->SetClipRect(r);
}

void TRenderer::PopClipRect() {
    std::vector<TRect>& s = mData->clipStack;
    // The bottom rectangle is not popped, so the first one pushed remains as the base clip.
    if (s.size() < 2) return;
    Flush();
    s.pop_back();
    mImpl->SetClipRect(s.back());
}

TRect TRenderer::GetClipRect() const {
    return mData->clipStack.empty() ? TRect() : mData->clipStack.back();
}

void TRenderer::SetViewport(const TRect& r) {
    std::vector<TRect>& s = mData->viewportStack;
    // Replaces the top of the stack instead of adding to it. An unchanged rectangle costs no flush
    // but is still passed to the back end.
    if (s.empty() || s.back() != r) {
        if (s.empty())
            s.push_back(r);
        else
            s.back() = r;
        mData->projection2dValid = false;
        Flush();
    }
    mImpl->SetViewport(r.left, r.top, r.right, r.bottom);
}

void TRenderer::PushViewport(const TRect& r) {
    // The copy pushed here is a placeholder that SetViewport overwrites: with A current, [A]
    // becomes [A, A] and then [A, r].
    mData->viewportStack.push_back(mImpl->GetViewport());
    SetViewport(r);
}

void TRenderer::PopViewport() {
    std::vector<TRect>& s = mData->viewportStack;
    if (s.size() < 2) return;
    // SetViewport writes over the top entry, so [A, B] becomes [A, A] before the pop leaves [A].
    SetViewport(s[s.size() - 2]);
    s.pop_back();
}

TRect TRenderer::GetViewport() const {
    return mImpl->GetViewport();
}

// ---------------------------------------------------------- options, panel

void TRenderer::SetOption(const str& key, const str& value) {
    TRendererData& d = *mData;
    // Handled here alone; the other keys are also passed on to the back end, even those stored
    // below.
    if (key == str("initcache")) {
        d.drawCache->InitCache();
        return;
    }
    if (key == str("fps")) d.statisticsLog = std::atoi(value.CStr()) != 0;
    // Text that is not a number gives 0, as atoi does.
    if (key == str("width")) d.virtualWidth = std::atoi(value.CStr());
    if (key == str("height")) d.virtualHeight = std::atoi(value.CStr());
    mImpl->HandleMessage(key, value);
}

str TRenderer::GetOption(const str& key) const {
    return mImpl->GetOption(key);
}

bool TRenderer::ToggleDebugPanel() {
    mData->debugPanelOn = !mData->debugPanelOn;
    // Returns the state before the toggle: false when this call has turned the panel on.
    return !mData->debugPanelOn;
}

TColor TRenderer::GetGlobalAmbient() const {
    return mData->globalStateBlock.ambient;
}

str TRenderer::GetDebugPanelText() const {
    const TRendererData& d = *mData;
    // The engine keeps no memory counters: Mem and MaxMem stay 0.
    const int memory = 0, peakMemory = 0;
    return TypedFormat(
        "%s Version %s %s<br>%4.1f FPS<tab pos='75'>%dms<tab pos='140'>Sprites: %d<br>Mem: "
        "%dkB<tab pos='140'>AvgTexThrash: %dkB<br>MaxMem: %dkB<tab pos='140'>MaxTexThrash: %dkB<br>",
        GetSetting(SettingKeys::kGameName, SettingDefaults::kGameName), ZV_ENGINE_VERSION_TEXT,
        IsSettingTrue(SettingKeys::kCheatMode) ? "CHEAT" : "", d.fps, d.lastFrameTime,
        std::atoi(GetSetting(SettingKeys::kCurrentSpriteCount).CStr()), memory / 1024,
        static_cast<int>(d.averageThrash / 1024.0f), peakMemory / 1024, d.maximumThrash / 1024);
}

void TRenderer::DrawDebugPanelText() {
    TRendererData& d = *mData;
    // Made on first use and then kept. While the render services are missing, each draw tries
    // again and shows no text.
    if (!d.debugPanelText)
        if (TRenderServices* services = RenderServices()) d.debugPanelText = services->MakeDebugPanelText();
    if (!d.debugPanelText) return;
    d.debugPanelText->SetText(GetDebugPanelText());
    d.debugPanelText->Draw();
}

void TRenderer::DrawDebugPanel() {
    // If Begin2d fails because a block is already open, began is false and that block is left for
    // its owner to end.
    const bool began = Begin2d();
    FillRect(TRect(0, 0, 320, 64), TColor(0.0f, 0.0f, 0.0f, 0.0f), nullptr);
    DrawDebugPanelText();
    if (began) End2d();
}

}  // namespace VO50
