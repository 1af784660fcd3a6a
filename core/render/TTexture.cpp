/*
 * Finds or makes textures by name and turns a draw record into the corners and texture coordinates
 * of a quad. Get looks in the asset manager first and leaves the making to TSurfaceTexture, while
 * ResolveImageFile decides which file a name stands for. Drawing goes from DrawSprite or DrawWith
 * into the virtual Draw, whose implementations can call BuildQuad for the geometry. The flip
 * setting and the texels serial are shared by the whole process and atomic, so they can be read
 * without a lock.
 */
#include "core/render/TTexture.h"

#include <atomic>
#include <utility>

#include "core/foundation/AssetNames.h"
#include "core/foundation/Log.h"
#include "core/foundation/PrintableText.h"
#include "core/foundation/TAssetManager.h"
#include "core/foundation/TFile.h"
#include "core/foundation/Settings.h"
#include "core/foundation/SettingKeys.h"
#include "core/render/TDrawSpec.h"
#include "core/render/TRenderer.h"
#include "core/render/TSurfaceTexture.h"

namespace VO50 {

namespace {

// Read once at start-up; quads read it without locking.
std::atomic<bool> gNoFlipCenter{false};
// Counts upwards, so a result remembered together with a serial still holds while the serial is
// the same.
std::atomic<uint64_t> gTexelsSerial{1};

// The order decides when a name comes without extension: with both a.jpg and a.png present, "a"
// means a.jpg.
constexpr const char* kImageExtensions[] = {".pvr", ".jpg", ".png", ".jp2"};

}  // namespace

void TTexture::ReadNoFlipCenter() {
    gNoFlipCenter = IsSettingTrue(SettingKeys::kNoFlipCenter);
}

uint64_t TTexture::GetTexelsSerial() {
    return gTexelsSerial.load(std::memory_order_acquire);
}

void TTexture::NoteTexelsChanged() {
    gTexelsSerial.fetch_add(1, std::memory_order_acq_rel);
}

TTypeId TTexture::TypeId() {
    return reinterpret_cast<TTypeId>(&TTexture::TypeId);
}
TTypeId TNullTexture::TypeId() {
    return reinterpret_cast<TTypeId>(&TNullTexture::TypeId);
}

const std::shared_ptr<TTexture>& TNullTexture::Get() {
    // Lives until the end of the program, like every reference to it.
    static const std::shared_ptr<TTexture>* instance = [] {
        // Marked as loaded straight away, so that nothing tries to load it.
        auto* p = new std::shared_ptr<TTexture>(new TNullTexture());
        (*p)->SetState(kLoaded);
        return p;
    }();
    return *instance;
}

// ------------------------------------------------------------------ names

str ResolveImageFile(const str& name, bool quiet) {
    // Options are set aside for the file tests and put back on the result: "a?noqueue" with a.png
    // on disk gives "a.png?noqueue".
    const int q = name.FindChar('?');
    const str file = q >= 0 ? name.Substring(0, q) : name;
    const str options = q >= 0 ? name.Substring(q) : str();
    if (FileExists(file)) {
        // An existing file counts as an image when its last four characters hold a known
        // extension. Any other existing file gives an empty result without a log line, and no
        // extension is tried on top of it.
        const str tail = file.Substring(file.Length() >= 4 ? file.Length() - 4 : 0);
        for (const char* ext : kImageExtensions)
            if (tail.Find(ext) >= 0) return name;
        return str();
    }
    for (const char* ext : kImageExtensions) {
        const str candidate = file + ext;
        if (FileExists(candidate)) return candidate + options;
    }
    // A quiet lookup stops before IsAssetReported is asked.
    if (!quiet && !IsAssetReported(file))
        WriteLog(str::Format("Image %s not found", PrintableText(file, 200).CStr()));
    return str();
}

// -------------------------------------------------------------- factories

std::shared_ptr<TTexture> TTexture::Find(const str& name) {
    TAssetManager* manager = TAssetManager::Instance();
    if (!manager) return {};
    std::shared_ptr<TAsset> asset = manager->FindAsset(name);
    // An asset of another class counts as not found, since the cast below does not check.
    if (!asset || !asset->IsClass(TTexture::TypeId())) return {};
    return std::static_pointer_cast<TTexture>(asset);
}

std::shared_ptr<TTexture> TTexture::Get(const str& name) {
    // Accepts a cached texture of any class, such as an atlas rectangle, which
    // TSurfaceTexture::Get would turn down.
    if (std::shared_ptr<TTexture> found = Find(name)) return found;
    return TSurfaceTexture::Get(name, false);
}

std::shared_ptr<TTexture> TTexture::GetWithMask(const str& name, const str& maskName) {
    return TSurfaceTexture::GetWithMask(name, maskName, false);
}

std::shared_ptr<TTexture> TTexture::Create(unsigned width, unsigned height, bool alpha, int kind) {
    return TSurfaceTexture::CreateBlank(width, height, alpha, kind, false, true);
}

// These extensions have no dot, unlike kImageExtensions; a new format has to go into both lists.
// Loading through Get means that such files share the cache with textures asked for by name.
void RegisterTextureLoaders() {
    for (const char* ext : {"jpg", "png", "jp2", "pvr"})
        TAssetManager::RegisterLoader(
            ext, [](const str& file) -> std::shared_ptr<TAsset> { return TTexture::Get(file); });
}

// ----------------------------------------------------------------- quads

void TTexture::DrawSprite(float x, float y, float alpha, float scale, float rotation, uint32_t flags) {
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer || !renderer->IsIn2d()) return;
    TDrawSpec spec(TVec2(x, y), alpha, scale, flags);
    if (IsSettingTrue(SettingKeys::kFixDrawSprite)) spec.blendMode = 0;
    spec.matrix.Rotate(rotation);
    Draw(spec);
}

// Works for any texture class by way of a changed copy, so the caller's record stays as it was. A
// class that draws often can override it to save the copy.
void TTexture::DrawWith(const TDrawSpec& spec, uint32_t flags, const int32_t sourceRect[4]) {
    TDrawSpec copy = spec;
    copy.flags = flags;
    std::copy(sourceRect, sourceRect + 4, copy.sourceRect);
    Draw(copy);
}

void TTexture::BuildQuad(const TDrawSpec& spec, TVec2 corners[4], TVec2 texture[2]) const {
    BuildQuadWith(spec, spec.flags, spec.sourceRect, corners, texture);
}

void TTexture::BuildQuadWith(const TDrawSpec& spec, uint32_t flags, const int32_t sourceRect[4],
                             TVec2 corners[4], TVec2 texture[2]) const {
    const unsigned width = GetWidth(), height = GetHeight();
    int r[4] = {0, 0, static_cast<int>(width), static_cast<int>(height)};
    if (flags & kDrawSourceRect)
        for (int i = 0; i < 4; ++i) r[i] = sourceRect[i];

    float w = static_cast<float>(r[2] - r[0]), h = static_cast<float>(r[3] - r[1]);
    // The source rectangle of a rotated picture lies on its side, so a 30x50 piece makes a quad 50
    // wide and 30 high.
    const bool rotated = (flags & kDrawSourceRect) && (flags & kDrawRotated);
    if (rotated) std::swap(w, h);

    // The origin becomes the local zero point that the matrix turns and scales about. Without one
    // it is the middle: a width of 50 runs from -25 to 25.
    const TVec2 o =
        (flags & kDrawOrigin) ? TVec2(-spec.origin.x, -spec.origin.y) : TVec2(-w * 0.5f, -h * 0.5f);
    // The same four points, but starting at the top right, which turns the picture by a quarter
    // while the texture coordinates stay in their order.
    if (flags & kDrawRotated) {
        corners[0] = TVec2(o.x + w, o.y);
        corners[1] = TVec2(o.x + w, o.y + h);
        corners[2] = TVec2(o.x, o.y + h);
        corners[3] = o;
    } else {
        corners[0] = o;
        corners[1] = TVec2(o.x + w, o.y);
        corners[2] = TVec2(o.x + w, o.y + h);
        corners[3] = TVec2(o.x, o.y + h);
    }

    // Swapping flips the picture inside an unmoved quad, negating mirrors the quad about the local
    // zero point. With origin 10 and width 50 the quad spans -10 to 40; the swap keeps that, the
    // negation gives -40 to 10. For a centred quad both cover the same area.
    if ((flags & kDrawMirrorInQuad) || gNoFlipCenter.load()) {
        if (flags & kDrawMirrorY) {
            std::swap(corners[0].y, corners[2].y);
            std::swap(corners[1].y, corners[3].y);
        }
        if (flags & kDrawMirrorX) {
            std::swap(corners[0].x, corners[2].x);
            std::swap(corners[1].x, corners[3].x);
        }
    } else {
        for (int i = 0; i < 4; ++i) {
            if (flags & kDrawMirrorY) corners[i].y = -corners[i].y;
            if (flags & kDrawMirrorX) corners[i].x = -corners[i].x;
        }
    }
    // Comes after the mirroring, so a flip follows the sprite's own axes even when it is turned.
    for (int i = 0; i < 4; ++i) corners[i] = spec.matrix.TransformPoint(corners[i]);

    if (texture) {
        // A texture of size 0 maps nowhere rather than dividing by zero.
        const float fw = width ? static_cast<float>(width) : 1.0f,
                    fh = height ? static_cast<float>(height) : 1.0f;
        // Fractions of the whole picture: columns 32 to 64 of 128 give 0.25 and 0.5. They are not
        // clamped, so a rectangle beyond the edge leaves 0..1.
        texture[0] = TVec2(static_cast<float>(r[0]) / fw, static_cast<float>(r[1]) / fh);
        texture[1] = TVec2(static_cast<float>(r[2]) / fw, static_cast<float>(r[3]) / fh);
    }
}

}  // namespace VO50
