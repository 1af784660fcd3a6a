// Scenes, render targets, viewport, scissor, fills, cursor, mouse, options
// and resource statistics of the back end.
#include <algorithm>

#include "core/foundation/Log.h"
#include "core/foundation/TypedFormat.h"
#include "core/foundation/Settings.h"
#include "core/foundation/SettingKeys.h"
#include "core/render/RenderServices.h"
#include "core/render/TRendererFrame.h"
#include "core/render/TRendererImpl.h"

namespace VO50 {

using gpu::Result;

// Report answers true for a failure, so `if (ZV_DX(...))` is the error branch and `!ZV_DX(...)`
// means the call worked. It has to be a macro so that __LINE__ names the line of the call.
#define ZV_DX(call) Report((call), __LINE__)

// The distance from the target's corner to the game's screen: added to coordinates on their way to
// the device, subtracted from the cursor position on its way back. It is zero during a pass and
// when there are no render services.
void TRendererImpl::DisplayOffset(int* x, int* y) const {
    *x = *y = 0;
    if (mSavedTargetValid) return;  // a render-target pass is not centred
    if (TRenderServices* data = RenderServices()) {
        TDisplayOffset o = data->GetDisplayOffset();
        *x = o.x;
        *y = o.y;
    }
}

// ------------------------------------------------------------------- scenes

bool TRendererImpl::BeginDraw() {
    if (!mDevice || mDeviceLost) return false;
    Result r = mDevice->BeginScene();
    // A lost device is caught before ZV_DX, so it gets its own log line and sets the mark that
    // makes later calls return early at the top. Other failures are reported but leave the mark
    // alone.
    if (r == Result::DeviceLost) {
        WriteLog("TRenderer::BeginDraw: D3DERR_DEVICELOST on BeginScene");
        mDeviceLost = true;
        return false;
    }
    return !ZV_DX(r);
}

void TRendererImpl::EndDraw() {
    if (mDevice) ZV_DX(mDevice->EndScene());
}

bool TRendererImpl::BeginRenderTarget(const std::shared_ptr<TTexture>& texture) {
    if (!texture || !texture->IsRenderTarget()) return false;
    if (!mDevice) {
        WriteLog("BeginRenderTarget called with no D3D device active.");
        return false;
    }
    gpu::GpuTexture* surface = texture->GetDeviceTexture();
    if (!surface) {
        ZV_DX(Result::InvalidCall);  // no device texture (not made, or lost)
        return false;
    }
    // The screen's state is held in locals until the device accepts the new target, so a refused
    // SetRenderTarget leaves the members as if no pass had been tried. There is one set of saved
    // members, so a pass must end before the next begins.
    gpu::GpuTexture* savedTarget = mDevice->GetRenderTarget();
    const TRect savedRect = mTargetRect;
    const TRect savedViewport = mViewport;
    const int width = static_cast<int>(texture->GetWidth()), height = static_cast<int>(texture->GetHeight());

    // The device gives every render target a depth buffer of its own; the
    // flag records that this pass asked for one (padded texture or a
    // bit-depth class other than 0).
    unsigned surfaceWidth = 0, surfaceHeight = 0;
    texture->GetSurfaceSize(&surfaceWidth, &surfaceHeight);
    int depthClass = 0;
    if (TRenderServices* services = RenderServices())
        services->GetScreenMode(nullptr, nullptr, nullptr, nullptr, &depthClass);
    // A 100 pixel wide texture on a 128 pixel wide surface counts as padded and gives true; 128 on
    // 128, with equal heights and depth class 0, gives false.
    const bool ownDepth =
        static_cast<int>(surfaceWidth) > width || static_cast<int>(surfaceHeight) > height || depthClass != 0;

    if (ZV_DX(mDevice->SetRenderTarget(surface))) return false;
    mSavedRenderTarget = savedTarget;
    mSavedTargetValid = true;
    mSavedTargetRect = savedRect;
    mSavedViewport = savedViewport;
    mTargetRect = TRect(0, 0, width, height);
    mOwnDepthBuffer = ownDepth;
    // Must follow the two assignments to mSavedTargetValid and mTargetRect: the viewport is
    // clamped to the drawing area, which is worked out from both. Earlier, it would be cut to the
    // screen's size and moved by the display offset.
    SetViewport(0, 0, width, height);
    if (BeginDraw()) return true;

    // The facade does not end a pass that did not begin: undo it here so the
    // screen stays the target and its offset applies again.
    ZV_DX(mDevice->SetRenderTarget(mSavedRenderTarget));
    mSavedRenderTarget = nullptr;
    mSavedTargetValid = false;
    mOwnDepthBuffer = false;
    // The flag and the target rectangle go back before SetViewport, which reads both to find the
    // screen's drawing area and offset.
    mTargetRect = mSavedTargetRect;
    SetViewport(savedViewport.left, savedViewport.top, savedViewport.right, savedViewport.bottom);
    return false;
}

void TRendererImpl::EndRenderTarget() {
    if (!mDevice) {
        WriteLog("EndRenderTarget called with no D3D device active.");
        return;
    }
    // The scene begun for the pass is closed while its texture is still the target. No scene is
    // begun again for the screen here. Without an open pass this is all the call does, apart from
    // clearing the depth flag.
    EndDraw();
    mOwnDepthBuffer = false;
    if (mSavedTargetValid) {
        ZV_DX(mDevice->SetRenderTarget(mSavedRenderTarget));
        mSavedRenderTarget = nullptr;
        mSavedTargetValid = false;
        mTargetRect = mSavedTargetRect;
        // The pass set the target's own viewport; the screen's comes back,
        // or the next 2D projection would map the screen onto the target's
        // size.
        SetViewport(mSavedViewport.left, mSavedViewport.top, mSavedViewport.right, mSavedViewport.bottom);
    }
}

// --------------------------------------------------------- viewport, scissor

TRect TRendererImpl::GetDrawingArea() const {
    int ox = 0, oy = 0;
    DisplayOffset(&ox, &oy);
    const int w = mTargetRect.right, h = mTargetRect.bottom;
    // Without an offset the whole target is the drawing area, and the game's screen size is not
    // looked at.
    if (ox == 0 && oy == 0) return TRect(0, 0, w, h);
    // The game's screen from the offset on; an odd bar's extra pixel stays
    // on the right (or bottom) bar.
    int gameW = 0, gameH = 0;
    if (TRenderServices* services = RenderServices())
        services->GetScreenMode(&gameW, &gameH, nullptr, nullptr, nullptr);
    // With a target 1367 wide, an offset of 171 and a game screen 1024 wide, the area is min(1196,
    // 1024) = 1024, leaving 172 on the right. If the game's width is unknown, equal bars are
    // assumed: 1367 - 342 = 1025.
    const int areaW = gameW > 0 ? std::min(w - ox, gameW) : w - 2 * ox;
    const int areaH = gameH > 0 ? std::min(h - oy, gameH) : h - 2 * oy;
    return TRect(0, 0, std::max(areaW, 0), std::max(areaH, 0));
}

// Clamps mViewport in game coordinates first, then adds the offset, then scales, and sends the
// result. mViewport itself is not changed. The device is used unchecked, so the caller must have
// tested it.
void TRendererImpl::ApplyViewport(bool* ok) {
    // A viewport moved by the display offset stays inside the back buffer:
    // it is cut at the game's screen, not at the back buffer's own edge.
    const TRect area = GetDrawingArea();
    const int w = area.right, h = area.bottom;
    int ox = 0, oy = 0;
    DisplayOffset(&ox, &oy);
    // In an area 800 wide, a viewport from 700 to 900 becomes 700 to 800. One from 900 to 1000
    // starts at 799 and keeps a width of 1, while one wholly left of the area gets width 0. The
    // second max below is for an empty area, where w - 1 is -1.
    int left = std::min(std::max(mViewport.left, 0), w - 1);
    int top = std::min(std::max(mViewport.top, 0), h - 1);
    left = std::max(left, 0);
    top = std::max(top, 0);
    const int right = std::min(mViewport.right, w), bottom = std::min(mViewport.bottom, h);
    long long x = left + ox, y = top + oy;
    long long vw = std::max(right, left) - left, vh = std::max(bottom, top) - top;
    TRenderServices* data = RenderServices();
    if (data && data->IsViewportScaling()) {
        const float s = data->GetViewportScale();
        // Adding 0.5 before the cast rounds to the nearest pixel: at scale 1.5, 101 becomes 152.
        auto scale = [s](long long v) { return static_cast<long long>(static_cast<float>(v) * s + 0.5f); };
        x = scale(x);
        y = scale(y);
        vw = scale(vw);
        vh = scale(vh);
        uint32_t clientW = 0, clientH = 0;
        mDevice->GetBackBufferSize(clientW, clientH);
        // Guards the divisions below. The far edge is held to the back buffer size times the
        // scale: with a width of 800, s = 1.5, x = 150 and vw = 1200, the edge 1350 / 1.5 = 900 is
        // too far, so vw becomes 1200 - 150 = 1050.
        if (s != 0.0f) {
            if (static_cast<float>(clientW) < static_cast<float>(x + vw) / s)
                vw = static_cast<long long>(s * static_cast<float>(clientW) + 0.5f) - x;
            if (static_cast<float>(clientH) < static_cast<float>(y + vh) / s)
                vh = static_cast<long long>(s * static_cast<float>(clientH) + 0.5f) - y;
        }
    }
    gpu::Viewport v;
    // Negative values are raised to 0 before the cast, since they would wrap to huge unsigned
    // numbers.
    v.x = static_cast<uint32_t>(std::max(x, 0LL));
    v.y = static_cast<uint32_t>(std::max(y, 0LL));
    v.width = static_cast<uint32_t>(std::max(vw, 0LL));
    v.height = static_cast<uint32_t>(std::max(vh, 0LL));
    v.minZ = 0.0f;
    v.maxZ = 1.0f;
    *ok = !ZV_DX(mDevice->SetViewport(v));
}

void TRendererImpl::SetViewport(int left, int top, int right, int bottom) {
    if (!mDevice) return;
    // mViewport keeps the rectangle as asked for, not as clamped. If the device refuses it, the
    // previous one returns, so that the 2D code and the device still agree.
    const TRect previous = mViewport;
    mViewport = TRect(left, top, right, bottom);
    bool ok = false;
    ApplyViewport(&ok);
    if (!ok) mViewport = previous;
}

void TRendererImpl::SetTargetSize(int width, int height) {
    mTargetRect = TRect(0, 0, width, height);
    // SetViewport returns at once without a device, so the rectangle is stored here directly.
    // mTargetRect is set first because GetDrawingArea depends on it.
    if (!mDevice) mViewport = mTargetRect;
    const TRect area = GetDrawingArea();
    SetViewport(area.left, area.top, area.right, area.bottom);
}

void TRendererImpl::SetClipRect(const TRect& r) {
    // Stored as given, before the offset and the repair of reversed edges, and even without a
    // device.
    mClipRect = r;
    if (!mDevice) return;
    int ox = 0, oy = 0;
    DisplayOffset(&ox, &oy);
    // A clip whose right or bottom ends before its left or top (the overlap
    // of two rectangles that miss, a roll not yet open) clips everything:
    // the device refuses such a rectangle and would keep the last one.
    const int right = std::max(r.right, r.left), bottom = std::max(r.bottom, r.top);
    ZV_DX(mDevice->SetScissorRect(gpu::Rect{r.left + ox, r.top + oy, right + ox, bottom + oy}));
    const TRect& t = mTargetRect;
    // Compared without the offset, against the whole target. On an 800 by 600 target, (0, 0, 800,
    // 600) turns the test off and (0, 0, 799, 600) turns it on. The rectangle is sent to the
    // device in both cases.
    const bool cuts = t.left < r.left || r.right < t.right || t.top < r.top || r.bottom < t.bottom;
    SetRenderState(gpu::RenderState::ScissorTestEnable, cuts ? 1 : 0);
}

void TRendererImpl::ClearZBuffer(float z) {
    if (!mDevice) return;
    // The device clears only inside its viewport, so that is widened to the whole target for the
    // clear. The saved copy comes from the device and already includes offset and scale; mViewport
    // is not touched.
    const gpu::Viewport saved = mDevice->GetViewport();
    gpu::Viewport whole = saved;
    whole.x = whole.y = 0;
    whole.width = static_cast<uint32_t>(std::max(mTargetRect.right, 0));
    whole.height = static_cast<uint32_t>(std::max(mTargetRect.bottom, 0));
    ZV_DX(mDevice->SetViewport(whole));
    ZV_DX(mDevice->Clear(gpu::ClearFlag::ZBuffer, 0, z, 0));
    ZV_DX(mDevice->SetViewport(saved));
}

// -------------------------------------------------------------------- fills

void TRendererImpl::FillRect(const TRect& rect, const TColor& color,
                             const std::shared_ptr<TTexture>& texture) {
    // Empty and reversed rectangles fill nothing.
    if (!(rect.left < rect.right && rect.top < rect.bottom)) return;

    if (texture) {
        const uint32_t packed = TColor32::FromColor(color).value;
        uint32_t* pixels = nullptr;
        int pitch = 0;
        if (!texture->Lock(&pixels, &pitch, 0)) return;
        // Kept inside the texture whatever the caller clamped.
        const int right = std::min<int>(rect.right, static_cast<int>(texture->GetWidth()));
        const int bottom = std::min<int>(rect.bottom, static_cast<int>(texture->GetHeight()));
        // The pitch counts pixels, not bytes, because it indexes a uint32_t pointer: with a pitch
        // of 64, pixel (3, 2) is at 2 * 64 + 3 = 131. Values are overwritten without blending.
        for (int y = std::max(rect.top, 0); y < bottom; ++y)
            for (int x = std::max(rect.left, 0); x < right; ++x)
                pixels[static_cast<size_t>(y) * pitch + x] = packed;
        texture->Unlock();
        return;
    }

    TRect r = rect;
    TRenderServices* data = RenderServices();
    const bool inPass = mSavedTargetValid;
    // The casts drop the fraction, so at scale 1.5 a left edge of 3 becomes 4. Inside a pass the
    // rectangle stays in texture pixels.
    if (data && data->IsViewportScaling() && !inPass) {
        const float s = data->GetViewportScale();
        r = TRect(static_cast<int>(r.left * s), static_cast<int>(r.top * s), static_cast<int>(r.right * s),
                  static_cast<int>(r.bottom * s));
    }
    // The fill borrows the pending block for its own states, so the caller's is copied here and
    // put back on both ways out below. The three flags record which facade steps were taken, so
    // that only those are undone.
    const TRenderStateBlock saved = mPending;
    bool beganFrame = false, left3d = false, began2d = false;
    TMat4 view, world, projection;
    if (mFrame && !mFrame->IsDrawing()) {
        if (!mFrame->BeginDraw()) {
            mPending = saved;
            ++mPendingSerial;
            return;
        }
        beganFrame = true;
    }
    // The matrices are read before End3d, to be set again once the 3D section is reopened after
    // the fill.
    if (mFrame && mFrame->IsIn3d()) {
        view = mFrame->GetViewMatrix();
        world = mFrame->GetWorldMatrix();
        projection = mFrame->GetProjectionMatrix();
        mFrame->End3d();
        left3d = true;
    }
    if (inPass && data) data->SetViewportScale(1.0f);  // the fill inside a texture is not scaled
    if (mFrame && !mFrame->IsIn2d()) began2d = mFrame->Begin2d();

    TVec2 corners[4] = {TVec2(float(r.left), float(r.top)), TVec2(float(r.right), float(r.top)),
                        TVec2(float(r.right), float(r.bottom)), TVec2(float(r.left), float(r.bottom))};
    const TVec2 uv[2] = {TVec2(0.0f, 0.0f), TVec2(1.0f, 1.0f)};
    T2dVertex quad[4];
    // Vertices of the 2D projection count from the viewport's corner, while the rectangle counts
    // from the target's. With the viewport at 100, a left edge of 130 belongs at 30, hence the
    // negated origin.
    BuildQuadVertices(TVec2(-float(mViewport.left), -float(mViewport.top)), quad, corners, uv, TMat3(),
                      color.a, color);
    // Set after Begin2d, so nothing it writes to the pending block can replace them; DrawPrimitive
    // sends them. With depth test and write off, the fill is not hidden by earlier depth values
    // and leaves them unchanged.
    SetTexture(nullptr);
    SetBlend(5);
    SetAlphaRef(0);
    SetDepthWrite(false);
    SetDepthTest(false);
    DrawPrimitive(kPrimTriangleFan, TVertexSet::From2dVertices(quad, 4));

    // Undone in reverse order of the setup. The flags are set only when mFrame exists, so it needs
    // no further check.
    if (began2d) mFrame->End2d();
    if (inPass && data) data->RestoreViewportScale();
    if (left3d) {
        mFrame->Begin3d();
        mFrame->SetViewMatrix(view);
        mFrame->SetWorldMatrix(world);
        mFrame->SetProjectionMatrix(projection);
    }
    if (beganFrame) mFrame->EndDraw();
    // Comes last because the facade calls above may write to the pending block too. The serial is
    // raised by hand since the block is assigned directly; otherwise a later draw could take its
    // effect as still applied.
    mPending = saved;
    ++mPendingSerial;
}

// ------------------------------------------------------------- cursor, mouse

void TRendererImpl::SetCursorTexture(const std::shared_ptr<TTexture>& texture, int hotX, int hotY) {
    if (!mDevice) return;
    if (!texture) {
        mDevice->ResetCursor();
        return;
    }
    gpu::GpuTexture* image = texture->GetDeviceTexture();
    if (!image) {
        WriteLog("ERROR setting cursor: Cursor surface null.");
        return;
    }
    // A negative hot spot is moved to 0, as the device takes unsigned values.
    const uint32_t x = static_cast<uint32_t>(std::max(hotX, 0)), y = static_cast<uint32_t>(std::max(hotY, 0));
    Result r = mDevice->SetCursorProperties(x, y, *image);
    // One retry only. If the lock fails, r still holds TexelsDropped and that is what gets
    // reported.
    if (r == Result::TexelsDropped) {
        // The picture's pixels went once it was uploaded: a lock reads them back.
        uint32_t* pixels = nullptr;
        int pitch = 0;
        if (texture->Lock(&pixels, &pitch, 1)) {
            texture->Unlock();
            r = mDevice->SetCursorProperties(x, y, *image);
        }
    }
    ZV_DX(r);
}

void TRendererImpl::ShowCursor(bool show) {
    if (mDevice) mDevice->ShowCursor(show);
}

// With an offset of 171, client pixel 200 is game pixel 29, and a cursor over the left bar gives a
// negative x. Without a device the result is the negated offset.
void TRendererImpl::GetMousePosition(int* x, int* y) const {
    int32_t cx = 0, cy = 0;
    if (mDevice) mDevice->GetCursorPosition(cx, cy);
    int ox = 0, oy = 0;
    DisplayOffset(&ox, &oy);
    *x = cx - ox;
    *y = cy - oy;
}

void TRendererImpl::SetMousePosition(int x, int y, int* outX, int* outY) {
    // Only x is tested, so a y of -1 with another x is passed on. The position is read back
    // instead of echoing the arguments.
    if (x != -1 && mDevice) mDevice->SetCursorPosition(x, y);
    GetMousePosition(outX, outY);
}

// ------------------------------------------------------ options, statistics

str TRendererImpl::GetOption(const str& key) const {
    // Without a device the answer is "1" and the shutdown setting is not read.
    if (key == str("gfxnull"))
        return (!mDevice || GetSetting(SettingKeys::kShutdown) == str("1")) ? str("1") : str("0");
    return str();
}

void TRendererImpl::HandleMessage(const str& key, const str& value) {
    if (key == str("failure")) WriteLog(TypedFormat("DirectX Failure: %s", value));
}

void TRendererImpl::EnableResourceQuery(bool enable) {
    if (!enable) {
        mResourceQuery = false;
        return;
    }
    // Enabling twice does nothing more. The query below is a trial whose numbers are discarded; if
    // it fails, the flag stays off and ReportResourceStats remains silent.
    if (mResourceQuery || !mDevice) return;
    gpu::ResourceStats stats;
    if (ZV_DX(mDevice->QueryResourceStats(stats))) {
        WriteLog(
            "Error creating D3DQUERYTYPE_RESOURCEMANAGER query: This requires that you're running the debug "
            "DX "
            "libs.");
        return;
    }
    mResourceQuery = true;
}

void TRendererImpl::ReportResourceStats() {
    if (!mResourceQuery || !mDevice) return;
    gpu::ResourceStats s;
    Result r = Result::NotReady;
    // Asks again without pausing while the answer is not ready, at most 1000 times, so a slow
    // query cannot hang the frame. After that the report is skipped, but the flag stays on and the
    // next call tries again.
    for (int tries = 0; tries < 1000 && r == Result::NotReady; ++tries) r = mDevice->QueryResourceStats(s);
    if (ZV_DX(r) || r == Result::NotReady) return;
    // The eleven values must keep the order of the format's fields. The first is text, the others
    // are cast to int to match %9d.
    WriteLog(TypedFormat(
        "This frame:\nThrashing                           %9s\nApprox bytes downloaded by DX       "
        "%9d\nNumber of "
        "objects evicted           %9d\nNumber of objects created in VRAM   %9d\nPriority of last object "
        "evicted     "
        "%9d\nNumber of objects on device         %9d\nNumber of objects on device in VRAM %9d\nPersistent "
        "data:\nNumber of objects in video memory   %9d\nNumber of bytes in video memory     %9d\nTotal "
        "managed "
        "objects               %9d\nTotal bytes of managed objects      %9d\n",
        s.thrashing ? "true" : "false", int(s.approxBytesDownloaded), int(s.numEvicts), int(s.numVidCreates),
        int(s.lastPri), int(s.numUsed), int(s.numUsedInVidMem), int(s.workingSet), int(s.workingSetBytes),
        int(s.totalManaged), int(s.totalBytes)));
}

}  // namespace VO50
