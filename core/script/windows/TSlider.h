#pragma once

#include <memory>

#include "core/script/windows/TWindow.h"

namespace VO50 {

class TImage;
class TTexture;

// The script kind "Slider": a rail drawn from three images (top, middle,
// bottom; the middle one stretched) with a draggable thumb, a TImage child.
//
// The value runs from 0 to 1 along the rail: left to right for a horizontal
// slider, top to bottom for a vertical one. The slider's extent across the
// rail (its thickness) follows the widest rail image and the thumb. The
// parent is told through messages named with the slider's name:
// kSliderValChanged on every set value that is not quiet (also an unchanged
// one), kSliderMouseUp when a drag ends, kSliderPageUp / kSliderPageDown on
// a click on the rail before / after the thumb (the value stays).
//
// Main thread only.
class TSlider : public TWindow {
public:
    TSlider();
    ~TSlider() override;

    // The factory of sliders, and the class identity.
    static TWindow* Create();
    static TWindowClassId Identity() { return &TSlider::Create; }

    const char* GetClassName() const override { return "TSlider"; }
    bool IsKindOf(TWindowClassId id) const override { return id == Identity() || TWindow::IsKindOf(id); }
    bool IsA(TWindowClassId id) const override { return IsKindOf(id); }

    // The window part first; the description's slider keys are read once.
    void Init(TWindowStyle* style) override;
    void Draw() override;
    bool OnMouseDown(const TPoint& point) override;
    bool OnMouseUp(const TPoint& point) override;
    bool OnMouseMove(const TPoint& point) override;
    bool OnMouseLeave() override;

    // Clamped to 0..1 (a value that is no number gives 0); moves the thumb;
    // unless quiet, tells the parent.
    void SetValue(float value, bool quiet);
    void SetRailImages(const std::shared_ptr<TTexture>& top, const std::shared_ptr<TTexture>& middle,
                       const std::shared_ptr<TTexture>& bottom);
    // Shows the normal image on the thumb and attaches the thumb. Without a
    // roll-over image the thumb keeps the normal one under the pointer.
    void SetThumbImages(const std::shared_ptr<TTexture>& normal, const std::shared_ptr<TTexture>& rollOver);

    float GetValue() const { return mValue; }
    bool IsHorizontal() const { return mHorizontal; }
    bool IsDragging() const { return mDragging; }
    int GetThickness() const { return mThickness; }
    TImage* GetThumb() const { return mThumb; }

private:
    void UpdateThickness();
    void PositionThumb();
    // How far the thumb can move along the rail.
    int Travel() const;
    bool InThumb(const TPoint& point) const;
    bool InSlider(const TPoint& point) const;
    void ShowThumb(bool rollOver);
    void Notify(int type);

    bool mDragging = false;
    bool mInitialised = false;
    TImage* mThumb;  // a child once attached; owned here until then
    std::shared_ptr<TTexture> mThumbImage;
    std::shared_ptr<TTexture> mThumbRollImage;
    std::shared_ptr<TTexture> mRail[3];  // top, middle, bottom
    float mValue = 0.0f;
    float mScale = 1.0f;
    float mRailAlpha = 1.0f;
    int mOffset = 0;
    int mThickness = 0;
    TPoint mGrab;
    bool mHorizontal = false;
};

}  // namespace VO50
