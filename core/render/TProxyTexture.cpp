/*
 * Makes named rectangles of an atlas page and draws them through that page. Create stores the
 * rectangle twice, in page pixels for Draw and the size getters and as fractions of the page for
 * GetSourceRect. Draw moves the caller's source rectangle into page coordinates and hands the call
 * to the page.
 */
#include "core/render/TProxyTexture.h"

#include <algorithm>
#include <utility>

#include "core/foundation/TAssetManager.h"
#include "core/render/TSurfaceTexture.h"

namespace VO50 {

TTypeId TProxyTexture::TypeId() {
    return reinterpret_cast<TTypeId>(&TProxyTexture::TypeId);
}

std::shared_ptr<TProxyTexture> TProxyTexture::Create(const str& name, const std::shared_ptr<TTexture>& page,
                                                     const int32_t rect[4], bool rotated) {
    if (!page) return {};
    auto proxy = std::make_shared<TProxyTexture>();
    const int q = name.FindChar('?');
    // Only text behind the '?' counts: "a.png?norotate" sets the flag, "norotate.png" does not.
    proxy->mNoRotate = q >= 0 && name.Find("norotate", {}, q + 1) >= 0;
    proxy->mPage = page;
    unsigned pw = 0, ph = 0;
    if (std::shared_ptr<TSurfaceTexture> surface = TSurfaceTexture::GetSurfaceTexture(page))
        surface->GetSurfaceSize(&pw, &ph);
    std::copy(rect, rect + 4, proxy->mRect);
    // A page without size gives an empty mapping rather than infinities.
    const float fw = pw ? float(pw) : 0.0f, fh = ph ? float(ph) : 0.0f;
    auto div = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
    // Stored as left, top, width and height, not right and bottom. On a 256x128 page the rectangle
    // (64, 0, 128, 32) gives (0.25, 0, 0.25, 0.25).
    proxy->mUvRect[0] = div(float(rect[0]), fw);
    proxy->mUvRect[1] = div(float(rect[1]), fh);
    proxy->mUvRect[2] = div(float(rect[2] - rect[0]), fw);
    proxy->mUvRect[3] = div(float(rect[3] - rect[1]), fh);
    proxy->mRotated = rotated;
    // Without an asset manager the proxy is still returned, but Find cannot reach it.
    if (TAssetManager* manager = TAssetManager::Instance()) manager->AddAsset(name, proxy, true);
    proxy->mName = name;
    proxy->SetState(kLoaded);
    return proxy;
}

std::shared_ptr<TProxyTexture> TProxyTexture::Find(const str& name) {
    TAssetManager* manager = TAssetManager::Instance();
    std::shared_ptr<TAsset> asset = manager ? manager->FindAsset(name) : nullptr;
    // The class check is what makes the static cast below valid, since another kind of asset may
    // hold this name.
    if (!asset || !asset->IsClass(TypeId())) return {};
    return std::static_pointer_cast<TProxyTexture>(asset);
}

unsigned TProxyTexture::GetWidth() const {
    // Reports the size of the unturned image: a turned rectangle 32 wide and 64 high gives width
    // 64 and height 32.
    return unsigned(mRotated ? mRect[3] - mRect[1] : mRect[2] - mRect[0]);
}

unsigned TProxyTexture::GetHeight() const {
    return unsigned(mRotated ? mRect[2] - mRect[0] : mRect[3] - mRect[1]);
}

bool TProxyTexture::IsSlow() const {
    return mPage && mPage->IsSlow();
}
bool TProxyTexture::IsRenderTarget() const {
    return mPage && mPage->IsRenderTarget();
}
bool TProxyTexture::HasAlpha() const {
    return mPage && mPage->HasAlpha();
}

bool TProxyTexture::GetSourceRect(float rect[4], bool* rotated) const {
    std::copy(mUvRect, mUvRect + 4, rect);
    if (rotated) *rotated = mRotated;
    return true;
}

void TProxyTexture::BuildQuad(const TDrawSpec& spec, TVec2 corners[4], TVec2 texturePoints[2]) const {
    BuildQuadWith(spec, mRotated ? spec.flags | kDrawRotated : spec.flags, spec.sourceRect, corners,
                  texturePoints);
}

void TProxyTexture::Draw(const TDrawSpec& spec) {
    if (!mPage) return;
    // The page draws the caller's record with this rectangle: no copy per sprite.
    int32_t rect[4];
    if (spec.flags & kDrawSourceRect) {
        std::copy(spec.sourceRect, spec.sourceRect + 4, rect);
        // The caller's rectangle is in unturned image coordinates, so x and y change places before
        // the page offset is added. With the page rectangle at (100, 50), a source of (0, 10, 20,
        // 40) becomes (10, 0, 40, 20) and then (110, 50, 140, 70).
        if (mRotated) {
            std::swap(rect[0], rect[1]);
            std::swap(rect[2], rect[3]);
        }
        rect[0] += mRect[0];
        rect[2] += mRect[0];
        rect[1] += mRect[1];
        rect[3] += mRect[1];
    } else {
        std::copy(mRect, mRect + 4, rect);
    }
    // Set even when the caller gave no source rectangle; otherwise the page would not know to use
    // rect.
    uint32_t flags = spec.flags | kDrawSourceRect;
    if (mRotated) flags |= kDrawRotated;
    mPage->DrawWith(spec, flags, rect);
}

}  // namespace VO50
