/*
 * A sprite that shows marked-up text, with an optional texture behind it and child sprites around
 * it. The text settings are handed to a TTextGraphic, which does the layout and the drawing.
 * Drawing and measuring first combine the sprite's own spec with the parent's, then reduce the
 * matrix to the position, single scale and angle that the graphic understands. SetAlignment works
 * out the text origin, which Draw uses both as pivot and as offset, so the two must stay in step.
 */
#include "core/script/text/TTextSprite.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/TZvList.h"
#include "core/render/TTexture.h"

namespace VO50 {

namespace {

// Truncation toward zero, kept inside int32.
int32_t ToInt(float v) {
    // Only NaN differs from itself. Without this test fmin would drop the NaN and the result would
    // be 2000000000.
    if (!(v == v)) return 0;
    return int32_t(std::fmax(std::fmin(v, 2.0e9f), -2.0e9f));
}

}  // namespace

// The function's own address serves as the id, so no list of numbers is needed. It can differ
// between runs and is no value to store.
TTypeId TTextSprite::TypeId() {
    return reinterpret_cast<TTypeId>(&TTextSprite::TypeId);
}

// The settings are applied while the text is still empty, so the layouts they trigger have no
// characters to go through. Alignment 0 and an empty font name are skipped because the constructor
// has already set up the graphic that way.
std::shared_ptr<TTextSprite> TTextSprite::Create(int32_t width, int32_t height, uint32_t alignment,
                                                 const str& fontName, int32_t fontSize, const TColor& color,
                                                 int layer) {
    auto sprite = std::make_shared<TTextSprite>(width, height, layer);
    sprite->SetColor(color);
    if (alignment != 0) sprite->SetAlignment(alignment);
    if (fontName.IsNotEmpty()) sprite->SetFont(fontName);
    sprite->SetFontSize(fontSize);
    return sprite;
}

TTextSprite::TTextSprite(int32_t width, int32_t height, int layer)
    : TSprite(layer),
      mWidth(width),
      mHeight(height),
      mGraphic(TTextGraphic::Create(str(), width, height, 0, str(), 10, TColor(0, 0, 0, 1))) {}

TTextSprite::~TTextSprite() = default;

// The origin is the point of the box that the alignment holds on to. For a box of 200 by 100, bits
// 5 give (100, 50) and bits 10 give (200, 100). If both bits of a pair are set, the centre wins.
void TTextSprite::SetAlignment(uint32_t bits) {
    mAlignment = bits;
    mGraphic->SetLayoutFlags(int32_t(bits));
    mTextOrigin.x = (bits & 1) ? float(mWidth) * 0.5f : (bits & 2) ? float(mWidth) : 0.0f;
    mTextOrigin.y = (bits & 4) ? float(mHeight) * 0.5f : (bits & 8) ? float(mHeight) : 0.0f;
}

void TTextSprite::SetSize(int32_t width, int32_t height) {
    mWidth = width;
    mHeight = height;
    mGraphic->SetSize(width, height);
    // The origin depends on the size and has to be worked out again; the flags are unchanged, so
    // this causes no further layout.
    SetAlignment(mAlignment);
}

// The length of the matrix's first row, which a rotation leaves alone: a row of (0, 2) still gives
// 2. A different vertical scale has no influence.
float TTextSprite::ComposedScale(const TDrawSpec& parentSpec) const {
    TDrawSpec s;
    spec.Compose(s, parentSpec);
    return std::hypot(s.matrix.m[0][0], s.matrix.m[0][1]);
}

int32_t TTextSprite::GetMaxScrollLine(const TDrawSpec& parentSpec) const {
    return mGraphic->GetFirstLineForEnd(ComposedScale(parentSpec));
}

void TTextSprite::GetTextBounds(TRect& out, const TDrawSpec& parentSpec) const {
    out = TRect();
    out = mGraphic->GetBounds(ComposedScale(parentSpec));
}

void TTextSprite::Draw(const TDrawSpec& parentSpec, int depth) {
    if (!IsVisible()) return;
    TDrawSpec s;
    spec.Compose(s, parentSpec);
    // Keep this sprite alive while its children draw: a draw may change the tree.
    const std::shared_ptr<TSprite> self = shared_from_this();
    // One iterator serves both child loops. The first stops at the first child whose layer is not
    // negative and the second goes on from there, so the order of the list decides what lies
    // behind the text. With depth 0 no children are drawn.
    IteratorHolder<std::shared_ptr<TSprite>> it, end;
    GetChildren().Begin(it.Out());
    GetChildren().End(end.Out());
    if (depth != 0 && it && end) {
        for (; !it->Equals(*end) && (*it->Get())->GetLayer() < 0; it->Next()) {
            // A copy of the pointer, so the child outlives its own Draw even if that takes it out
            // of the list.
            std::shared_ptr<TSprite> child = *it->Get();
            child->Draw(s, depth - 1);
        }
    }

    if (const std::shared_ptr<TTexture> texture = GetTexture()) texture->Draw(s);
    const float tx = s.matrix.m[2][0], ty = s.matrix.m[2][1];
    const float scale = std::hypot(s.matrix.m[0][0], s.matrix.m[0][1]);
    const float degrees =
        float(std::atan2(double(s.matrix.m[0][1]), double(s.matrix.m[0][0])) / 6.283185307179586 * 360.0);
    // The rotation has to be set before the graphic draws. Subtracting the origin puts the pivot
    // on the sprite's position: at scale 1, a centred 200 by 100 box at (300, 200) is drawn from
    // (200, 150). A negative height becomes 0, since the unsigned cast would make it huge.
    mGraphic->SetRotation(degrees, ToInt(mTextOrigin.x), ToInt(mTextOrigin.y));
    mGraphic->Draw(TVec2(tx - mTextOrigin.x, ty - mTextOrigin.y), uint32_t(std::max(mHeight, 0)), scale,
                   s.alpha, std::shared_ptr<TTexture>());

    if (depth != 0 && it && end) {
        for (; !it->Equals(*end); it->Next()) {
            std::shared_ptr<TSprite> child = *it->Get();
            child->Draw(s, depth - 1);
        }
    }
}

// Covers the texture and, down to the given depth, the children; the text's own rectangle comes
// from GetTextBounds.
void TTextSprite::GetBoundingRect(TRect& out, const TDrawSpec& parentSpec, int depth) {
    TDrawSpec s;
    spec.Compose(s, parentSpec);
    out = TRect();
    const std::shared_ptr<TTexture> texture = GetTexture();
    if (!texture) {
        // Inside out on purpose: with left greater than right, HitTest can't find a point in it.
        out = TRect(10000000, 10000000, -10000000, -10000000);
    } else {
        int32_t r[4] = {0, 0, int32_t(texture->GetWidth()), int32_t(texture->GetHeight())};
        if (s.flags & kDrawSourceRect) std::copy(s.sourceRect, s.sourceRect + 4, r);
        const float w = float(r[2] - r[0]), h = float(r[3] - r[1]);
        // Without an origin of its own the texture is centred on the position, so one of 64 by 32
        // starts at (-32, -16).
        const TVec2 offset =
            (spec.flags & kDrawOrigin) ? TVec2(-spec.origin.x, -spec.origin.y) : TVec2(-w * 0.5f, -h * 0.5f);
        const TVec2 corners[4] = {TVec2(0, 0), TVec2(w, 0), TVec2(w, h), TVec2(0, h)};
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        // All four corners are needed because a rotation can make any of them the outermost; the
        // first one seeds the limits.
        for (int i = 0; i < 4; ++i) {
            const TVec2 p = s.matrix.TransformPoint(TVec2(corners[i].x + offset.x, corners[i].y + offset.y));
            minX = i ? std::min(minX, p.x) : p.x;
            minY = i ? std::min(minY, p.y) : p.y;
            maxX = i ? std::max(maxX, p.x) : p.x;
            maxY = i ? std::max(maxY, p.y) : p.y;
        }
        out = TRect(ToInt(minX), ToInt(minY), ToInt(maxX), ToInt(maxY));
    }
    if (depth == 0) return;
    IteratorHolder<std::shared_ptr<TSprite>> it, end;
    GetChildren().Begin(it.Out());
    GetChildren().End(end.Out());
    if (!it || !end) return;
    for (; !it->Equals(*end); it->Next()) {
        TRect r;
        (*it->Get())->GetBoundingRect(r, s, depth - 1);
        out.Union(out, r);
    }
}

bool TTextSprite::HitTest(int x, int y, const TDrawSpec& parentSpec, int alphaThreshold, int depth) {
    TRect r;
    GetBoundingRect(r, parentSpec, depth);
    // The right and bottom edges are outside, so a rectangle from 0 to 10 is hit at 0 to 9 and
    // neighbours don't share a pixel.
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

}  // namespace VO50
