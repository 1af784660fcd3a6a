#include "core/script/windows/TImage.h"

#include <climits>
#include <cmath>
#include <utility>

#include "core/foundation/Log.h"
#include "core/render/RenderServices.h"
#include "core/render/TDrawSpec.h"
#include "core/render/TTexture.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowRenderer.h"
#include "core/script/windows/TWindowStyle.h"

namespace VO50 {

namespace {

constexpr float kQuarterTurn = 1.5707964f;
constexpr uint32_t kHFlip = 0x11;  // mirror in x, inside the quad
constexpr uint32_t kVFlip = 0x12;  // mirror in y, inside the quad

void RequestRedraw() {
    if (TWindowManager* manager = TWindowManager::Instance()) manager->MarkRedraw();
}

// n pixels times the scale, rounded; kept inside what a window rectangle
// can hold.
int ScaledLength(unsigned n, float scale) {
    const double v = double(n) * double(scale) + 0.5;
    if (!(v >= 0.0)) return 0;
    return v >= double(INT_MAX / 4) ? INT_MAX / 4 : int(v);
}

// Appends one texture option and a comma to a name: after "?" when it has
// no options yet, after "," when its options do not end in one.
void AppendOption(str& name, const char* option) {
    const unsigned last = name.IsEmpty() ? 0 : name.CharAt(-1);
    if (name.FindChar('?') < 0)
        name += "?";
    else if (last != ',' && last != '?')
        name += ",";
    name += option;
    name += ",";
}

}  // namespace

TImage::TImage(bool setFlag4) {
    if (setFlag4) AddConstructionFlags(kWindowFlag4);
    SetFlags(GetFlags() | kWindowOpaque);
}

TImage::~TImage() = default;

TWindow* TImage::Create() {
    return new TImage(true);
}

void TImage::Init(TWindowStyle* style) {
    if (!style) {
        TWindow::Init(style);
        return;
    }
    str image = style->GetString("image", str());
    const str mask = style->GetString("mask", str());
    float scale = float(style->GetNumber("scale", 1.0));
    const bool alpha = style->GetBool("alpha", false);
    const bool mipmap = style->GetBool("mipmap", false);
    if (style->GetBool("hflip", false)) mDrawFlags |= int(kHFlip);
    if (style->GetBool("vflip", false)) mDrawFlags |= int(kVFlip);
    if (style->GetBool("rotate", false)) mRotated = true;

    if (alpha) {
        AppendOption(image, "alpha");
        SetFlags(GetFlags() & ~uint32_t(kWindowOpaque));
    }
    if (mipmap) AppendOption(image, "mipmap");

    std::shared_ptr<TTexture> texture;
    if (mask.IsNotEmpty() && image.IsNotEmpty()) {
        texture = TTexture::GetWithMask(image, mask);
    } else if (image.IsNotEmpty()) {
        texture = TTexture::Get(image);
        if (texture && texture->HasAlpha()) SetFlags(GetFlags() & ~uint32_t(kWindowOpaque));
    }

    // Fills the screen's height when the image is shorter, else its width.
    if (texture && scale == 1.0f && style->GetBool("autoscale", false)) {
        int screenW = 0, screenH = 0;
        if (TRenderServices* services = RenderServices())
            services->GetScreenMode(&screenW, &screenH, nullptr, nullptr, nullptr);
        const unsigned w = texture->GetWidth(), h = texture->GetHeight();
        const float sx = w ? float(screenW) / float(w) : 1.0f;
        const float sy = h ? float(screenH) / float(h) : 1.0f;
        scale = sy > 1.0f ? sy : sx;
    }

    SetImage(texture, scale);
    TWindow::Init(style);
}

void TImage::Draw() {
    if (!mTexture) return;
    TWindowManager* manager = TWindowManager::Instance();
    TWindowRenderer* renderer = manager ? manager->GetRenderer() : nullptr;
    if (!renderer || !renderer->Begin2d()) return;
    TDrawSpec spec(TVec2(0.0f, 0.0f), mAlpha, mScale, uint32_t(mDrawFlags) | kDrawOrigin);
    if (mRotated) {
        // A quarter turn clockwise swings the image to the left of its
        // corner; moving it right by its turned width puts it back in the
        // window.
        spec.matrix.m[2][0] = mScale * float(mTexture->GetHeight());
        spec.matrix.m[2][1] = 0.0f;
        spec.matrix.Rotate(kQuarterTurn);
    }
    mTexture->Draw(spec);
    renderer->End2d();
}

void TImage::SetImage(const std::shared_ptr<TTexture>& texture, float scale) {
    if (!std::isfinite(scale) || scale < 0.0f) {
        WriteLog(
            str::Format("TImage::SetImage: bad scale %g for %s, 1 used", double(scale), GetName().CStr()));
        scale = 1.0f;
    }
    mTexture = texture;
    mScale = scale;
    Resize();
    RequestRedraw();
}

void TImage::SetRotated(bool rotated) {
    if (rotated == mRotated) return;
    mRotated = rotated;
    Resize();
    RequestRedraw();
}

void TImage::SetAlpha(float alpha) {
    // The quad's alpha is clamped when it is drawn; a value that is no
    // number would not be.
    mAlpha = std::isnan(alpha) ? 1.0f : alpha;
    const bool opaque = mAlpha == 1.0f && mTexture && !mTexture->HasAlpha();
    SetFlags(opaque ? GetFlags() | kWindowOpaque : GetFlags() & ~uint32_t(kWindowOpaque));
    RequestRedraw();
}

void TImage::SetDrawFlags(int flags) {
    mDrawFlags = flags;
    RequestRedraw();
}

void TImage::Resize() {
    if (!mTexture) return;
    int w = ScaledLength(mTexture->GetWidth(), mScale);
    int h = ScaledLength(mTexture->GetHeight(), mScale);
    if (mRotated) std::swap(w, h);
    SetSize(w, h);
}

}  // namespace VO50
