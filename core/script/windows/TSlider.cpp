/*
 * Maps a value from 0 to 1 onto the position of a thumb image along a rail, and back again while
 * the thumb is dragged. The thumb is a child window, and the rail is drawn here from up to three
 * textures. SetValue is the common path: it clamps, moves the thumb and, unless quiet, tells the
 * parent. Thumb and window sizes depend on the scale and the images, so these must be in place
 * before the thumb is positioned.
 */
#include "core/script/windows/TSlider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/foundation/Log.h"
#include "core/render/TEffect.h"
#include "core/render/TRenderer.h"
#include "core/render/TTexture.h"
#include "core/render/TVertexSet.h"
#include "core/script/windows/TImage.h"
#include "core/script/lua/TMessage.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowRenderer.h"
#include "core/script/windows/TWindowStyle.h"

namespace VO50 {

namespace {

std::shared_ptr<TTexture> TextureOf(const str& name) {
    return name.IsNotEmpty() ? TTexture::Get(name) : nullptr;
}

}  // namespace

// The thumb exists from the start, so the setters can use it before it is attached as a child.
TSlider::TSlider() : mThumb(new TImage(true)) {}

TSlider::~TSlider() {
    // An attached thumb goes with the other children.
    if (mThumb->GetParent() != this) delete mThumb;
}

TWindow* TSlider::Create() {
    return new TSlider();
}

void TSlider::Init(TWindowStyle* style) {
    TWindow::Init(style);
    // The slider's own style is read once. A call with a null style does not use up that one time.
    if (mInitialised || !style) return;
    mInitialised = true;

    const int w = style->GetInt("w", 0, -kLayoutLimit, kLayoutLimit);
    const int h = style->GetInt("h", 0, -kLayoutLimit, kLayoutLimit);
    // The default of -1 serves to detect a missing entry. Without "hslider" the longer side
    // decides: 200 by 20 is horizontal, and equal sides give a vertical slider.
    if (style->GetNumber("hslider", -1) >= 0)
        mHorizontal = style->GetBool("hslider", false);
    else
        mHorizontal = w > h;

    const str railTop = style->GetString("railtop", str());
    const str railMid = style->GetString("railmid", str());
    const str railBot = style->GetString("railbot", str());
    const str thumb = style->GetString("sliderimage", str());
    const str thumbRoll = style->GetString("sliderrollimage", str());
    const str name = style->GetString("name", str());
    float scale = float(style->GetNumber("scale", 1.0));
    if (!std::isfinite(scale) || scale < 0.0f) {
        WriteLog(str::Format("TSlider::Init: bad scale %g for %s, 1 used", double(scale), name.CStr()));
        scale = 1.0f;
    }
    mOffset = style->GetInt("yoffset", 0, -kLayoutLimit, kLayoutLimit);
    // Quiet, so that setting up sends no message. The thumb has no image yet, which is why
    // PositionThumb runs again below.
    SetValue(float(style->GetNumber("value", 0)), true);

    std::shared_ptr<TTexture> thumbImage = TextureOf(thumb);
    std::shared_ptr<TTexture> thumbRollImage = TextureOf(thumbRoll);
    SetName(name);
    // The scale is stored before the images are set, because UpdateThickness and the thumb's
    // SetImage both use it.
    mScale = scale;

    SetRailImages(TextureOf(railTop), TextureOf(railMid), TextureOf(railBot));
    SetThumbImages(thumbImage, thumbRollImage);
    PositionThumb();
    if (!mThumb->GetParent()) {
        AddChild(mThumb, true);
        UpdateThickness();
    }
}

void TSlider::SetValue(float value, bool quiet) {
    // Clamping does not remove a NaN, so it is replaced first. Infinite values end at 0 or 1.
    if (std::isnan(value)) value = 0.0f;
    mValue = std::clamp(value, 0.0f, 1.0f);
    PositionThumb();
    if (!quiet) Notify(kSliderValChanged);
}

void TSlider::SetRailImages(const std::shared_ptr<TTexture>& top, const std::shared_ptr<TTexture>& middle,
                            const std::shared_ptr<TTexture>& bottom) {
    mRail[0] = top;
    mRail[1] = middle;
    mRail[2] = bottom;
    UpdateThickness();
}

void TSlider::SetThumbImages(const std::shared_ptr<TTexture>& normal,
                             const std::shared_ptr<TTexture>& rollOver) {
    mThumbImage = normal;
    mThumbRollImage = rollOver;
    mThumb->SetImage(normal, mScale);
    if (!mThumb->GetParent()) AddChild(mThumb, true);
    UpdateThickness();
}

// The window becomes as thick as its widest scaled rail image or as the thumb with its offset,
// whichever is larger; its length is kept. A rail 10 wide at scale 2 needs 20, a thumb 16 across
// with offset -6 needs 22, so the thickness is 22.
void TSlider::UpdateThickness() {
    int thickness = 0;
    for (const auto& rail : mRail)
        if (rail) thickness = std::max(thickness, int(mScale * float(rail->GetWidth())));
    const int thumbAcross = mHorizontal ? mThumb->GetHeight() : mThumb->GetWidth();
    thickness = std::max(thickness, std::abs(mOffset) + thumbAcross);
    mThickness = thickness;
    if (mHorizontal)
        SetSize(GetWidth(), thickness);
    else
        SetSize(thickness, GetHeight());
}

// The distance the thumb's leading edge can move. It is zero when thumb and slider are equally
// long, which OnMouseMove must handle before dividing.
int TSlider::Travel() const {
    return mHorizontal ? GetWidth() - mThumb->GetWidth() : GetHeight() - mThumb->GetHeight();
}

void TSlider::PositionThumb() {
    // The fraction is cut off: a length of 200 and a thumb of 20 leave 180 to travel, so the value
    // 0.25 puts the thumb at 45.
    const int along = int(mValue * float(Travel()));
    if (mHorizontal)
        mThumb->SetPosition(along, mOffset);
    else
        mThumb->SetPosition(mOffset, along);
}

bool TSlider::InThumb(const TPoint& point) const {
    return mThumb->GetRect().Contains(point.x, point.y);
}

bool TSlider::InSlider(const TPoint& point) const {
    return point.x >= 0 && point.y >= 0 && point.x < GetWidth() && point.y < GetHeight();
}

void TSlider::ShowThumb(bool rollOver) {
    // A slider described without a roll-over image keeps its thumb visible.
    const std::shared_ptr<TTexture>& image = rollOver && mThumbRollImage ? mThumbRollImage : mThumbImage;
    // OnMouseMove calls this for each move, so the image is set, and the thumb resized, only when
    // the texture differs.
    if (mThumb->GetTexture() != image) mThumb->SetImage(image, mScale);
}

void TSlider::Notify(int type) {
    if (TWindow* parent = GetParent()) parent->DeliverMessage(new TMessage(type, GetName(), this));
}

bool TSlider::OnMouseDown(const TPoint& point) {
    if (InThumb(point)) {
        // The grab point is kept relative to the thumb's corner, so the thumb does not jump under
        // the pointer when a drag begins.
        mGrab = TPoint(point.x - mThumb->GetLeft(), point.y - mThumb->GetTop());
        mDragging = true;
        TrackMouseLeave(true);
        return true;
    }
    // A press on the rail leaves the value alone and only tells the parent which side of the thumb
    // was hit.
    const bool before = mHorizontal ? point.x < mThumb->GetLeft() : point.y < mThumb->GetTop();
    Notify(before ? kSliderPageUp : kSliderPageDown);
    return true;
}

bool TSlider::OnMouseMove(const TPoint& point) {
    // During a drag the roll-over image stays and tracking goes on, even with the pointer outside
    // the slider.
    ShowThumb(InThumb(point) || mDragging);
    if (!InSlider(point) && !mDragging) {
        TrackMouseLeave(false);
        ShowThumb(false);
    } else {
        TrackMouseLeave(true);
    }
    // Mere hovering is reported as unhandled.
    if (!mDragging) return false;

    const int travel = Travel();
    // With the thumb grabbed 7 from its left edge and 180 to travel, a pointer at 115 gives 108,
    // and so the value 0.6. SetValue clamps positions beyond the ends, and the parent hears of
    // each step.
    const int moved = mHorizontal ? point.x - mGrab.x : point.y - mGrab.y;
    // A thumb as long as the rail has nowhere to go: the value follows the
    // side the pointer went to.
    const float f = travel != 0 ? float(moved) / float(travel) : (moved > 0 ? 1.0f : 0.0f);
    SetValue(f, false);
    return true;
}

bool TSlider::OnMouseUp(const TPoint& point) {
    // Only a drag begun on the thumb ends in kSliderMouseUp; releasing after a press on the rail
    // sends nothing.
    if (!mDragging) return false;
    mDragging = false;
    ShowThumb(InThumb(point));
    if (!InSlider(point)) {
        TrackMouseLeave(false);
        ShowThumb(false);
    }
    Notify(kSliderMouseUp);
    mGrab = TPoint(0, 0);
    return true;
}

bool TSlider::OnMouseLeave() {
    // A drag outlives the pointer leaving the window. OnMouseUp then restores the image and stops
    // the tracking.
    if (mDragging) return false;
    ShowThumb(false);
    TrackMouseLeave(false);
    return true;
}

void TSlider::Draw() {
    TWindowManager* manager = TWindowManager::Instance();
    TWindowRenderer* windows = manager ? manager->GetRenderer() : nullptr;
    TRenderer* renderer = TRenderer::Peek();
    if (!windows || !renderer) return;
    if (!mRail[0] && !mRail[1] && !mRail[2]) return;
    const std::shared_ptr<T2dEffect> effect = renderer->Get2dEffect();
    // Begin2d is tested last, so that a missing effect returns without leaving a 2D pass open.
    if (!effect || !windows->Begin2d()) return;

    const int length = mHorizontal ? GetWidth() : GetHeight();
    // A missing end image takes no room.
    const int topLength = mRail[0] ? int(mRail[0]->GetHeight()) : 0;
    const int bottomLength = mRail[2] ? int(mRail[2]->GetHeight()) : 0;
    // The end images keep their own lengths and the middle one is stretched over the rest: a
    // length of 200 with ends of 12 and 8 leaves 180. If the ends use up the whole length, the
    // middle is skipped.
    const int spans[3] = {topLength, length - topLength - bottomLength, bottomLength};
    // White with the rail's opacity in the top byte: 0.5 gives 127, and so 0x7FFFFFFF.
    const uint32_t color = (uint32_t(std::clamp(int(mRailAlpha * 255.0f), 0, 255)) << 24) | 0x00FFFFFFu;

    int along = 0;
    for (int i = 0; i < 3; ++i) {
        const std::shared_ptr<TTexture>& texture = mRail[i];
        if (!texture || spans[i] <= 0) continue;
        const float width = float(texture->GetWidth());
        // Centres the image across the slider, rounding down: a thickness of 22 and a width of 15
        // give 3.
        const float across = float((mThickness - int(texture->GetWidth())) / 2);
        const float start = float(along), span = float(spans[i]);
        along += spans[i];

        // Texture x runs across the slider, texture y along it.
        static const float kCorners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
        T2dVertex v[6];
        for (int k = 0; k < 6; ++k) {
            const float u = kCorners[k][0], t = kCorners[k][1];
            const float x = across + u * width, y = start + t * span;
            // Corners are worked out as for a vertical slider, and x and y change places for a
            // horizontal one, so the same images serve both.
            v[k].x = mHorizontal ? y : x;
            v[k].y = mHorizontal ? x : y;
            v[k].z = 0.1f;
            v[k].color = color;
            v[k].u = u;
            v[k].v = t;
        }
        effect->SetBlendMode(0);
        effect->SetTexture(texture);
        renderer->DrawVertices(kPrimTriangleList, TVertexSet::From2dVertices(v, 6));
    }
    windows->End2d();
}

}  // namespace VO50
