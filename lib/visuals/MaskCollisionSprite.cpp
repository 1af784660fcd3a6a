/*
 * Finds pixel-exact collisions between sprites by means of byte masks, one byte per pixel, nonzero
 * where the picture covers. A mask is made by drawing a texture into a render target and reading
 * the pixels back; a glow texture for highlighting can be made in the same way. Collides first
 * compares bounding rectangles, then has each sprite bring its mask to its current angle and
 * scale, and walks the overlap. The turned mask is cached in the sprite, so a collision test
 * changes both sprites, and a mask must be created before a sprite can collide.
 */
#include "lib/visuals/MaskCollisionSprite.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/foundation/TRect.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TRenderer.h"
#include "core/render/TTexture.h"
#include "lib/frame/LibraryFrame.h"

namespace zvlib {

using namespace VO50;

namespace {

constexpr int kPlainKind = 0;
constexpr int kRenderTargetKind = 1;
constexpr int kCopyBlend = 5;  // pixels land unchanged, transparent ones included
const char kSource[] = "maskcollisionsprite";

// The two failures are kept apart because the callers report them with different messages.
enum class RenderResult { kOk, kTargetRefused, kLockFailed };

// Draws into a new w x h render target cleared to transparent black and
// reads its pixels back, row by row without padding.
RenderResult RenderPixels(int w, int h, const std::function<void(const TDrawSpec&)>& draw,
                          std::vector<uint32_t>& pixels) {
    // The pixels are written only when the result is kOk. The target lives no longer than this
    // call, so callers get a copy.
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer || w <= 0 || h <= 0) return RenderResult::kTargetRefused;
    const std::shared_ptr<TTexture> target =
        TTexture::Create(unsigned(w), unsigned(h), true, kRenderTargetKind);
    if (!target) return RenderResult::kTargetRefused;
    const TRect whole(0, 0, w, h);
    renderer->PushViewport(whole);
    renderer->PushClipRect(whole);
    const bool began = renderer->BeginRenderTarget(target);
    if (began) {
        renderer->FillRect(whole, TColor(0.0f, 0.0f, 0.0f, 0.0f), nullptr);
        {
            // The inner scope ends the 2D drawing before EndRenderTarget is called.
            Begin2dGuard guard(renderer->Begin2d());
            // Point sampling: a copied texel must not pick up a trace of its
            // neighbour, which would turn an empty pixel into a covered one.
            const std::shared_ptr<T2dEffect> effect = renderer->Get2dEffect();
            const int filter = effect ? effect->GetFilter() : 1;
            if (effect) effect->SetFilter(0);
            TDrawSpec spec(TVec2(0.0f, 0.0f), 1.0f, 1.0f, kDrawOrigin);
            spec.origin = TVec2(0.0f, 0.0f);
            spec.blendMode = kCopyBlend;
            draw(spec);
            if (effect) effect->SetFilter(filter);
        }
        renderer->EndRenderTarget();
    }
    // Popped in the reverse order of the pushes, also when the target was refused.
    renderer->PopClipRect();
    renderer->PopViewport();
    if (!began) return RenderResult::kTargetRefused;

    uint32_t* data = nullptr;
    int pitch = 0;
    if (!target->Lock(&data, &pitch, 1)) return RenderResult::kLockFailed;
    // The pitch counts pixels, not bytes, as it steps a uint32_t pointer. One below w would make
    // the rows overlap, so it is refused, and the lock is given back first.
    if (!data || pitch < w) {
        target->Unlock();
        return RenderResult::kLockFailed;
    }
    pixels.resize(size_t(w) * size_t(h));
    if (pitch == w) {
        std::copy(data, data + pixels.size(), pixels.begin());
    } else {
        for (int y = 0; y < h; ++y)
            std::copy(data + size_t(y) * size_t(pitch), data + size_t(y) * size_t(pitch) + size_t(w),
                      pixels.begin() + ptrdiff_t(y) * w);
    }
    target->Unlock();
    return RenderResult::kOk;
}

}  // namespace

TTypeId MaskCollisionSprite::TypeId() {
    // The function's own address serves as the id, which makes it distinct without a central list.
    return reinterpret_cast<TTypeId>(&MaskCollisionSprite::TypeId);
}

std::shared_ptr<MaskCollisionSprite> MaskCollisionSprite::Create() {
    return std::make_shared<MaskCollisionSprite>();
}

MaskCollisionSprite::MaskCollisionSprite() : TSprite(0) {}

MaskCollisionSprite::~MaskCollisionSprite() {
    FreeMasks();
    mHilite.reset();
}

void MaskCollisionSprite::FreeMasks() {
    mMask.clear();
    mMask.shrink_to_fit();
    mTransformed.clear();
    mTransformed.shrink_to_fit();
    mTransformedIsBase = true;
    mMaskWidth = mMaskHeight = 0;
    mTransformedWidth = mTransformedHeight = 0;
}

// Lets the base mask stand in for the turned one without copying it. The sizes must follow, since
// Collides reads only the transformed ones.
void MaskCollisionSprite::UseBaseMask() {
    mTransformed.clear();
    mTransformed.shrink_to_fit();
    mTransformedIsBase = true;
    mTransformedWidth = mMaskWidth;
    mTransformedHeight = mMaskHeight;
    mCachedScale = 1.0f;
    mCachedAngle = 0.0f;
}

const uint8_t* MaskCollisionSprite::GetTransformedMask() const {
    if (mTransformedIsBase) return GetMask();
    // Null when UpdateTransformedMask gave the mask up; Collides then reports no hit.
    return mTransformed.empty() ? nullptr : mTransformed.data();
}

// The hilite texture is not touched here, only the texture and the masks.
void MaskCollisionSprite::ReleaseCollisionMask() {
    SetTexture(nullptr);
    FreeMasks();
}

bool MaskCollisionSprite::CreateCollisionMask(const std::shared_ptr<TTexture>& texture) {
    if (!texture) {
        ReportError("Invalid param", kSource, __LINE__, false);
        return false;
    }
    // The texture is set and the old masks are freed before anything can fail, so after a failure
    // the sprite shows the new texture but has no mask.
    SetTexture(texture);
    FreeMasks();
    const int w = int(texture->GetWidth()), h = int(texture->GetHeight());
    std::vector<uint32_t> pixels;
    const RenderResult result = RenderPixels(
        w, h, [&texture](const TDrawSpec& spec) { texture->Draw(spec); }, pixels);
    if (result == RenderResult::kTargetRefused) {
        ReportError("BeginRenderTarget", kSource, __LINE__, false);
        return false;
    }
    if (result == RenderResult::kLockFailed) {
        ReportError("Failed to lock texture", kSource, __LINE__, false);
        return false;
    }
    mMaskHeight = h;
    mMaskWidth = w;
    mMask.resize(pixels.size());
    // The whole pixel is tested, not just its alpha: a colour with zero alpha still counts as
    // covered. That is why the target starts at zero and the copy blend leaves the pixels
    // unchanged.
    std::transform(pixels.begin(), pixels.end(), mMask.begin(), [](uint32_t p) { return uint8_t(p != 0); });
    UseBaseMask();
    return true;
}

bool MaskCollisionSprite::CreateCollisionMaskScaled(const std::shared_ptr<TTexture>& texture, int width,
                                                    int height) {
    const int tw = texture ? int(texture->GetWidth()) : 0, th = texture ? int(texture->GetHeight()) : 0;
    if (tw <= 0 || th <= 0 || width <= 0 || height <= 0) {
        ReportError("Invalid param", kSource, __LINE__, false);
        return false;
    }
    // Each axis has its own factor: 50 x 50 made 100 x 25 gives 2 and 0.5.
    const float sx = float(width) / float(tw), sy = float(height) / float(th);
    std::vector<uint32_t> pixels;
    const RenderResult result = RenderPixels(
        width, height,
        [&](const TDrawSpec& spec) {
            TDrawSpec stretched = spec;
            stretched.matrix.m[0][0] = sx;
            stretched.matrix.m[1][1] = sy;
            texture->Draw(stretched);
        },
        pixels);
    if (result != RenderResult::kOk) {
        ReportError(result == RenderResult::kTargetRefused ? "BeginRenderTarget" : "Failed to lock texture",
                    kSource, __LINE__, false);
        return false;
    }
    // The stretched pixels go into a plain texture, which then becomes the sprite's own through
    // CreateCollisionMask.
    const std::shared_ptr<TTexture> scaled =
        TTexture::Create(unsigned(width), unsigned(height), true, kPlainKind);
    uint32_t* out = nullptr;
    int pitch = 0;
    if (!scaled || !scaled->Lock(&out, &pitch, 2) || !out || pitch < width) {
        if (out && scaled) scaled->Unlock();
        ReportError("Failed to lock texture", kSource, __LINE__, false);
        return false;
    }
    // Copied row by row, because the texture's rows may be longer than the picture's.
    for (int y = 0; y < height; ++y)
        std::copy(pixels.begin() + ptrdiff_t(y) * width, pixels.begin() + ptrdiff_t(y + 1) * width,
                  out + size_t(y) * size_t(pitch));
    scaled->Unlock();
    return CreateCollisionMask(scaled);
}

bool MaskCollisionSprite::CreateCollisionMaskWithHilite(int frame, MaskCollisionSprite& sprite,
                                                        std::shared_ptr<TTexture>& hiliteOut, TColor32 colour,
                                                        const std::shared_ptr<TTexture>& maskTexture,
                                                        const std::shared_ptr<TAnimatedTexture>& animation) {
    // The mask comes first and stays in place if a later step fails. hiliteOut is assigned only at
    // the very end, so a failure leaves it as it was.
    if (!sprite.CreateCollisionMask(maskTexture)) return false;
    if (!animation) {
        ReportError("Invalid param", kSource, __LINE__, false);
        return false;
    }
    const TRect source = animation->GetFrameSourceRect(frame);
    const int w = source.right - source.left, h = source.bottom - source.top;
    std::vector<uint32_t> image;
    const RenderResult result = RenderPixels(
        w, h,
        [&](const TDrawSpec& spec) {
            animation->SetFrame(frame);
            animation->Draw(spec);
        },
        image);
    if (result == RenderResult::kTargetRefused) {
        ReportError("BeginRenderTarget", kSource, __LINE__, false);
        return false;
    }
    if (result == RenderResult::kLockFailed) {
        ReportError("Failed to lock tempTexture", kSource, __LINE__, false);
        return false;
    }

    // The border must be at least 8 wide: the glow loop below runs to h + 11 and looks 4 further,
    // to h + 15, which has to lie inside h + 2 * b. The same holds for the width.
    const int b = kHiliteBorder;
    const int hw = w + 2 * b, hh = h + 2 * b;
    sprite.mHilite = TTexture::Create(unsigned(hw), unsigned(hh), true, kPlainKind);
    uint32_t* out = nullptr;
    int pitch = 0;
    if (!sprite.mHilite || !sprite.mHilite->Lock(&out, &pitch, 2) || !out || pitch < hw) {
        if (out && sprite.mHilite) sprite.mHilite->Unlock();
        ReportError("Failed to lock hilite texture", kSource, __LINE__, false);
        return false;
    }

    // The frame with its margin; only pixels with some alpha come over.
    std::vector<uint32_t> padded(size_t(hw) * size_t(hh), 0u);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = image[size_t(y) * size_t(w) + size_t(x)];
            if (p >> 24) padded[size_t(y + b) * size_t(hw) + size_t(x + b)] = p;
        }
    // The glow: a 9 x 9 average of alpha, in place (pixels above and to the
    // left already hold their averages), in the hilite colour.
    const uint32_t rgb = colour.value & 0x00FFFFFFu;
    for (int y = 4; y < h + 12; ++y)
        for (int x = 4; x < w + 12; ++x) {
            int sum = 0;
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx)
                    sum += int(padded[size_t(y + dy) * size_t(hw) + size_t(x + dx)] >> 24);
            // The average is cut, not rounded: 9 of the 81 pixels at alpha 255 sum to 2295, which
            // gives 28. It cannot pass 255, so the shift below keeps it in the alpha byte.
            const uint32_t alpha = uint32_t(double(sum) / 81.0);
            padded[size_t(y) * size_t(hw) + size_t(x)] = (alpha << 24) | rgb;
        }
    // The cut-out: nothing over the frame's solid interior.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((image[size_t(y) * size_t(w) + size_t(x)] >> 24) == 255)
                padded[size_t(y + b) * size_t(hw) + size_t(x + b)] = 0;

    for (int y = 0; y < hh; ++y)
        std::copy(padded.begin() + ptrdiff_t(y) * hw, padded.begin() + ptrdiff_t(y + 1) * hw,
                  out + size_t(y) * size_t(pitch));
    sprite.mHilite->Unlock();
    hiliteOut = sprite.mHilite;
    return true;
}

// Brings the mask to the angle and scale that the sprite has under parentSpec. Position plays no
// part, so a sprite that only moves keeps its cached mask.
void MaskCollisionSprite::UpdateTransformedMask(const TDrawSpec& parentSpec) {
    TDrawSpec m;
    spec.Compose(m, parentSpec);
    // Angle and scale are read from the first matrix row alone, so both axes are taken to share
    // one scale.
    const float dx = m.matrix.m[0][0], dy = m.matrix.m[0][1];
    const float a = std::atan2(dy, dx);
    const float c = std::cos(a), sn = std::sin(a);
    // This is the length of the row: for (3, 4) it gives 3 * 0.6 + 4 * 0.8 = 5.
    const float s = dx * c + dy * sn;  // the x scale with the rotation taken out
    if (a == 0.0f && s == 1.0f) {
        UseBaseMask();
        return;
    }
    // The base flag is tested too, because the cached values describe a turned mask only while
    // that flag is off.
    if (!mTransformedIsBase && a == mCachedAngle && s == mCachedScale) return;

    mTransformed.clear();
    mTransformedIsBase = false;
    TRect bounds;
    GetBoundingRect(bounds, parentSpec, -1);
    const int64_t tw = std::max<int64_t>(int64_t(bounds.right) - bounds.left, 0);
    const int64_t th = std::max<int64_t>(int64_t(bounds.bottom) - bounds.top, 0);
    // Noted before the checks below, so a mask that was given up is not tried again until angle or
    // scale changes.
    mCachedScale = s;
    mCachedAngle = a;
    // Written as a negated comparison so that a NaN scale is refused as well. The size is limited
    // before the allocation.
    if (mMask.empty() || tw * th > kMaxTransformedBytes || !(s > 0.0f) || !std::isfinite(s)) {
        mTransformedWidth = mTransformedHeight = 0;
        mTransformed.shrink_to_fit();
        return;
    }
    mTransformedWidth = int32_t(tw);
    mTransformedHeight = int32_t(th);
    mTransformed.assign(size_t(tw) * size_t(th), 0);

    const double C = c, S = sn, scale = s;
    const double bw = mMaskWidth, bh = mMaskHeight;
    // The smallest coordinates among the four turned corners, before scaling. A 10 x 4 mask turned
    // by 90 degrees reaches from about -4 to 0 in x, so column 0 starts at X -4.
    const double minX = std::min({0.0, C * bw, C * bw - S * bh, -S * bh});
    const double minY = std::min({0.0, S * bw, S * bw + C * bh, C * bh});
    const double offX = scale * minX, offY = scale * minY;
    for (int64_t row = 0; row < th; ++row)
        for (int64_t col = 0; col < tw; ++col) {
            const double X = double(col) + offX, Y = double(row) + offY;
            // Goes back from each target pixel to its source, so an enlarged mask gets no holes.
            // In the 90 degree example, column 1 of row 0 has X -3 and reads source column 0, row
            // 3. Truncation goes toward zero, so -0.5 still counts as 0.
            const double u = std::trunc((C * X + S * Y) / scale), v = std::trunc((C * Y - S * X) / scale);
            if (u >= 0.0 && u < bw && v >= 0.0 && v < bh)
                mTransformed[size_t(row * tw + col)] = mMask[size_t(v) * size_t(mMaskWidth) + size_t(u)];
        }
}

bool MaskCollisionSprite::Collides(const TDrawSpec& specA, MaskCollisionSprite& a, const TDrawSpec& specB,
                                   MaskCollisionSprite& b) {
    if (a.mMask.empty() || b.mMask.empty()) return false;
    TRect ra, rb;
    a.GetBoundingRect(ra, specA, -1);
    b.GetBoundingRect(rb, specB, -1);
    // The cheap test comes first and spares most of the work for sprites far apart. Rectangles
    // that merely touch pass it, and the walk below then finds no rows or columns.
    if (ra.left > rb.right || ra.top > rb.bottom || rb.left > ra.right || rb.top > ra.bottom) return false;
    TRect overlap;
    overlap.Intersect(ra, rb);
    a.UpdateTransformedMask(specA);
    b.UpdateTransformedMask(specB);
    const uint8_t* maskA = a.GetTransformedMask();
    const uint8_t* maskB = b.GetTransformedMask();
    if (!maskA || !maskB) return false;

    // How far the overlap starts inside each mask. With a's left edge at 10 and b's at 25, colA is
    // 15 and colB is 0.
    const int64_t rowA = std::max<int64_t>(int64_t(rb.top) - ra.top, 0);
    const int64_t colA = std::max<int64_t>(int64_t(rb.left) - ra.left, 0);
    const int64_t rowB = std::max<int64_t>(int64_t(ra.top) - rb.top, 0);
    const int64_t colB = std::max<int64_t>(int64_t(ra.left) - rb.left, 0);
    // The walk stays inside both masks: a rectangle that includes children,
    // or one rounded a pixel wider, is larger than the mask it aligns with.
    const int64_t rows = std::min(
        {int64_t(overlap.bottom) - overlap.top, a.mTransformedHeight - rowA, b.mTransformedHeight - rowB});
    const int64_t cols = std::min(
        {int64_t(overlap.right) - overlap.left, a.mTransformedWidth - colA, b.mTransformedWidth - colB});
    // If either count came out zero or negative, the loops do not run and the answer is no
    // collision.
    for (int64_t y = 0; y < rows; ++y) {
        // Each mask is stepped by its own width, as the two rarely have rows of equal length.
        const uint8_t* pa = maskA + (rowA + y) * a.mTransformedWidth + colA;
        const uint8_t* pb = maskB + (rowB + y) * b.mTransformedWidth + colB;
        for (int64_t x = 0; x < cols; ++x)
            if (pa[x] && pb[x]) return true;
    }
    return false;
}

}  // namespace zvlib
