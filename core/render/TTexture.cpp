#include "core/render/TTexture.h"

#include <atomic>
#include <utility>

#include "core/foundation/TAssetManager.h"
#include "core/foundation/TFile.h"
#include "core/platform/Settings.h"
#include "core/render/TSurfaceTexture.h"
#include "core/render/TTextureRenderer.h"

namespace VO50 {

namespace {
std::atomic<bool> gNoFlipCenter{false};

constexpr const char* kImageExtensions[] = {".pvr", ".jpg", ".png", ".jp2"};
}  // namespace

TTypeId TTexture::TypeId() { return reinterpret_cast<TTypeId>(&TTexture::TypeId); }
TTypeId TNullTexture::TypeId() { return reinterpret_cast<TTypeId>(&TNullTexture::TypeId); }

const std::shared_ptr<TTexture>& TNullTexture::Get() {
    // Lives until the end of the program, like every reference to it.
    static const std::shared_ptr<TTexture>* instance = new std::shared_ptr<TTexture>(new TNullTexture());
    return *instance;
}

std::shared_ptr<TTexture> GetNullTexture() { return TNullTexture::Get(); }

void TTexture::ReadNoFlipCenter() { gNoFlipCenter = IsSettingTrue("noflipcenter"); }

// ------------------------------------------------------------------ names

str ResolveImageFile(const str& name) {
    const int q = name.FindChar('?');
    const str file = q >= 0 ? name.Substring(0, q) : name;
    const str options = q >= 0 ? name.Substring(q) : str();
    if (FileExists(file)) {
        const str tail = file.Substring(file.Length() >= 4 ? file.Length() - 4 : 0);
        for (const char* ext : kImageExtensions)
            if (tail.Find(ext) >= 0) return name;
        return str();
    }
    for (const char* ext : kImageExtensions) {
        const str candidate = file + ext;
        if (FileExists(candidate)) return candidate + options;
    }
    return str();
}

// -------------------------------------------------------------- factories

std::shared_ptr<TTexture> TTexture::Find(const str& name) {
    TAssetManager* manager = TAssetManager::Instance();
    if (!manager) return {};
    std::shared_ptr<TAsset> asset = manager->FindAsset(name);
    if (!asset || !asset->IsClass(TTexture::TypeId())) return {};
    return std::static_pointer_cast<TTexture>(asset);
}

std::shared_ptr<TTexture> TTexture::Get(const str& name) {
    if (std::shared_ptr<TTexture> found = Find(name)) return found;
    return TSurfaceTexture::Get(name, false);
}

std::shared_ptr<TTexture> TTexture::GetWithMask(const str& name, const str& maskName) {
    return TSurfaceTexture::GetWithMask(name, maskName, false);
}

std::shared_ptr<TTexture> TTexture::Create(unsigned width, unsigned height, bool alpha, int kind) {
    return TSurfaceTexture::CreateBlank(width, height, alpha, kind, false, true);
}

void RegisterTextureLoaders() {
    for (const char* ext : {"jpg", "png", "jp2", "pvr"})
        TAssetManager::RegisterLoader(ext, [](const str& file) -> std::shared_ptr<TAsset> { return TTexture::Get(file); });
}

// ----------------------------------------------------------------- quads

void TTexture::BuildQuad(const TDrawSpec& spec, TVec2 c[4], TVec2 texturePoints[2]) const {
    const bool hasRect = (spec.flags & kDrawSourceRect) != 0;
    const bool rotated = (spec.flags & kDrawRotated) != 0;
    const unsigned texW = GetWidth(), texH = GetHeight();
    const int32_t r[4] = {hasRect ? spec.sourceRect[0] : 0, hasRect ? spec.sourceRect[1] : 0,
                          hasRect ? spec.sourceRect[2] : int32_t(texW), hasRect ? spec.sourceRect[3] : int32_t(texH)};
    float w = float(r[2] - r[0]);
    float h = float(r[3] - r[1]);
    if (hasRect && rotated) std::swap(w, h);

    const TVec2 o = (spec.flags & kDrawOrigin) ? TVec2(-spec.origin.x, -spec.origin.y) : TVec2(-w * 0.5f, -h * 0.5f);
    if (rotated) {
        c[0] = TVec2(o.x + w, o.y);
        c[1] = TVec2(o.x + w, o.y + h);
        c[2] = TVec2(o.x, o.y + h);
        c[3] = o;
    } else {
        c[0] = o;
        c[1] = TVec2(o.x + w, o.y);
        c[2] = TVec2(o.x + w, o.y + h);
        c[3] = TVec2(o.x, o.y + h);
    }

    if ((spec.flags & kDrawMirrorInQuad) || gNoFlipCenter.load()) {
        if (spec.flags & kDrawMirrorY) {
            std::swap(c[0].y, c[2].y);
            std::swap(c[1].y, c[3].y);
        }
        if (spec.flags & kDrawMirrorX) {
            std::swap(c[0].x, c[2].x);
            std::swap(c[1].x, c[3].x);
        }
    } else {
        for (int i = 0; i < 4; ++i) {
            if (spec.flags & kDrawMirrorY) c[i].y = -c[i].y;
            if (spec.flags & kDrawMirrorX) c[i].x = -c[i].x;
        }
    }

    for (int i = 0; i < 4; ++i) c[i] = spec.matrix.TransformPoint(c[i]);

    if (texturePoints) {
        const float fw = float(texW), fh = float(texH);
        // A texture without size (not loaded, failed) maps to 0 rather than
        // to infinities.
        auto div = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
        texturePoints[0] = TVec2(div(float(r[0]), fw), div(float(r[1]), fh));
        texturePoints[1] = TVec2(div(float(r[2]), fw), div(float(r[3]), fh));
    }
}

void TTexture::DrawSprite(float x, float y, float alpha, float scale, float rotation, uint32_t flags) {
    TTextureRenderer* renderer = TTextureRenderer::Get();
    if (!renderer || !renderer->IsIn2d()) return;
    TDrawSpec spec(TVec2(x, y), alpha, scale, flags);
    if (IsSettingTrue("fixdrawsprite")) spec.blendMode = 0;
    spec.matrix.Rotate(rotation);
    Draw(spec);
}

}  // namespace VO50
