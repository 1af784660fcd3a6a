/*
 * Carries the glyph rasteriser's drawing to the renderer in two ways: span lines, and textured
 * quads from atlas pages held in mAtlas. It also runs the calibration pass, whose calls go in the
 * order begin, fill or draw, end, read, release, with mTarget holding the texture from begin to
 * release. The renderer is looked up again in the calls that need it, so it may come and go
 * between them. InstallRendererGlyphDevice ties the one device to the rasteriser.
 */
#include "core/script/text/TRendererGlyphDevice.h"

#include "core/foundation/TColor.h"
#include "core/foundation/TRect.h"
#include "core/host/gpu/GpuTexture.h"
#include "core/render/TEffect.h"
#include "core/render/TRenderer.h"
#include "core/render/TTexture.h"
#include "core/render/TVertexSet.h"
#include "core/script/text/TZvMiniVecDraw.h"

namespace VO50 {

// Compares sizes only, so the vertices are still copied field by field below.
static_assert(sizeof(TSpanVertex) == sizeof(TTransformedLitVertex), "span vertices are kind-3 vertices");

namespace {

constexpr int kRenderTargetKind = 1;

}  // namespace

TRendererGlyphDevice::TRendererGlyphDevice(TargetFactory factory) : mFactory(std::move(factory)) {
    // Calling an empty std::function throws, so the default is filled in here and
    // BeginCalibrationTarget can call mFactory without a test.
    if (!mFactory)
        mFactory = [](int width, int height) {
            return TTexture::Create(unsigned(width), unsigned(height), true, kRenderTargetKind);
        };
}

TRendererGlyphDevice::~TRendererGlyphDevice() {
    // Without a renderer this does nothing, as there is no pass left to close.
    if (mInPass) EndCalibrationTarget();
}

void TRendererGlyphDevice::DrawLines(const TSpanVertex* vertices, int count) {
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer || !vertices || count < 2) return;
    // Reused: the rasteriser sends a batch per few dozen spans, every frame.
    mCopy.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const TSpanVertex& s = vertices[i];
        mCopy[size_t(i)] = TTransformedLitVertex{s.x, s.y, s.z, s.rhw, s.color, s.u, s.v};
    }
    renderer->DrawVertices(kPrimLineList, TVertexSet::FromTransformedVertices(mCopy.data(), count));
}

void TRendererGlyphDevice::UseUntextured() {
    if (TRenderer* renderer = TRenderer::Peek())
        if (const auto effect = renderer->Get2dEffect()) effect->SetTexture(nullptr);
}

bool TRendererGlyphDevice::BeginCalibrationTarget(int width, int height) {
    TRenderer* renderer = TRenderer::Peek();
    // Passes do not nest: a second begin is refused and leaves the running pass and its target
    // alone.
    if (!renderer || mInPass) return false;
    mTarget = mFactory(width, height);
    if (!mTarget || !renderer->BeginRenderTarget(mTarget)) {
        // Dropped on failure, so a later read finds no target and there is no pass to end.
        mTarget.reset();
        return false;
    }
    mInPass = true;
    // Remembered so that End2d is called only for a Begin2d that succeeded; the pass goes on
    // either way.
    mBegan2d = renderer->Begin2d();
    UseUntextured();
    return true;
}

void TRendererGlyphDevice::FillRect(int left, int top, int right, int bottom, uint32_t argb) {
    if (TRenderer* renderer = TRenderer::Peek())
        renderer->FillRect(TRect(left, top, right, bottom), TColor::FromColor32(TColor32(argb)), nullptr);
}

void TRendererGlyphDevice::EndCalibrationTarget() {
    TRenderer* renderer = TRenderer::Peek();
    if (!mInPass || !renderer) return;
    // Closed in the reverse order of opening. mTarget is kept, because the pixels are read after
    // the pass.
    if (mBegan2d) renderer->End2d();
    mBegan2d = false;
    renderer->EndRenderTarget();
    mInPass = false;
}

bool TRendererGlyphDevice::ReadCalibrationTarget(std::vector<uint32_t>& pixels, int& width, int& height,
                                                 int& pitch) {
    if (!mTarget) return false;
    uint32_t* data = nullptr;
    int rowPitch = 0;
    if (!mTarget->Lock(&data, &rowPitch, 1)) return false;
    width = int(mTarget->GetWidth());
    height = int(mTarget->GetHeight());
    pitch = rowPitch;
    const bool ok = data && width > 0 && height > 0 && pitch >= width;
    // The last row is copied only up to width, since the locked memory need not go on to a full
    // pitch there. For 64 x 32 with pitch 80 that is 80 * 31 + 64 = 2544 pixels, and the resize
    // below fills up to 2560 with zeros. The test on height above keeps height - 1 from wrapping.
    if (ok) pixels.assign(data, data + size_t(pitch) * size_t(height - 1) + size_t(width));
    if (ok) pixels.resize(size_t(pitch) * size_t(height), 0u);
    mTarget->Unlock();
    return ok;
}

void TRendererGlyphDevice::ReleaseCalibrationTarget() {
    mTarget.reset();
}

bool TRendererGlyphDevice::CanDrawAtlas() {
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer || !renderer->IsIn2d()) return false;
    const std::shared_ptr<T2dEffect>& effect = renderer->Get2dEffect();
    // Alpha blending, and the alpha test that drops the atlas's empty texels
    // as it drops spans at alpha 0.
    return effect && renderer->GetEffect() == effect && !effect->GetNext() && effect->GetBlendMode() == 0 &&
           effect->GetAlphaRef() >= 1;
}

bool TRendererGlyphDevice::MakeAtlasPage(int page, int size) {
    if (page < 0 || size <= 0 || !TRenderer::Peek()) return false;
    // Pages may be made in any order; the ones skipped stay null and the other calls refuse them.
    if (size_t(page) >= mAtlas.size()) mAtlas.resize(size_t(page) + 1);
    // A new texture, not a cleared one: draws still batched keep the old.
    mAtlas[size_t(page)].reset();
    std::shared_ptr<TTexture> atlas = TTexture::Create(unsigned(size), unsigned(size), true, 0);
    // A texture of another size than asked is refused, and the page then stays empty because its
    // old texture was let go above.
    if (!atlas || atlas->GetWidth() != unsigned(size) || atlas->GetHeight() != unsigned(size)) return false;
    // Texels of fewer bits would round the spans' colours.
    gpu::GpuTexture* texture = atlas->GetDeviceTexture();
    if (!texture || texture->GetFormat() != gpu::Format::A8R8G8B8 || texture->GetWidth() != unsigned(size) ||
        texture->GetHeight() != unsigned(size))
        return false;
    mAtlas[size_t(page)] = std::move(atlas);
    return true;
}

bool TRendererGlyphDevice::LockAtlasPage(int page, uint32_t*& pixels, int& pitch) {
    if (page < 0 || size_t(page) >= mAtlas.size() || !mAtlas[size_t(page)]) return false;
    return mAtlas[size_t(page)]->Lock(&pixels, &pitch, 0);
}

void TRendererGlyphDevice::UnlockAtlasPage(int page) {
    if (page >= 0 && size_t(page) < mAtlas.size() && mAtlas[size_t(page)]) mAtlas[size_t(page)]->Unlock();
}

void TRendererGlyphDevice::DrawAtlasQuads(int page, const TSpanVertex* vertices, int count) {
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer || page < 0 || size_t(page) >= mAtlas.size() || !mAtlas[size_t(page)] || !vertices ||
        count < 3)
        return;
    const std::shared_ptr<T2dEffect>& effect = renderer->Get2dEffect();
    if (!effect) return;
    mCopy.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const TSpanVertex& s = vertices[i];
        mCopy[size_t(i)] = TTransformedLitVertex{s.x, s.y, s.z, s.rhw, s.color, s.u, s.v};
    }
    // The 2D effect is shared with other drawing, so its texture and filter are put back after the
    // draw. This copy of the pointer keeps the old texture alive while the atlas page stands in
    // for it.
    const std::shared_ptr<TTexture> texture = effect->GetTexture();
    const int filter = effect->GetFilter();
    effect->SetTexture(mAtlas[size_t(page)]);
    effect->SetFilter(0);
    renderer->DrawVertices(kPrimTriangleList, TVertexSet::FromTransformedVertices(mCopy.data(), count));
    effect->SetFilter(filter);
    effect->SetTexture(texture);
}

void TRendererGlyphDevice::ReleaseAtlas() {
    mAtlas.clear();
}

uint64_t TRendererGlyphDevice::GetFrameSerial() {
    const TRenderer* renderer = TRenderer::Peek();
    return renderer ? renderer->GetData()->scenesEnded : 0;
}

int TRendererGlyphDevice::GetAtlasPageCount() const {
    int n = 0;
    // Null entries are pages skipped over or not made.
    for (const auto& page : mAtlas) n += page ? 1 : 0;
    return n;
}

void ReleaseRendererGlyphAtlas() {
    // Peek may give null, and then there is no atlas to drop.
    if (TZvMiniVecDraw* raster = TZvMiniVecDraw::Peek()) raster->ReleaseAtlas();
}

void InstallRendererGlyphDevice() {
    // Made on the first call and kept to the end of the process, so the address given to the
    // rasteriser stays valid. Later calls hand over the same device and calibrate again.
    static TRendererGlyphDevice device;
    TZvMiniVecDraw* raster = TZvMiniVecDraw::Instance();
    raster->SetDevice(&device);
    raster->Calibrate();
}

}  // namespace VO50
