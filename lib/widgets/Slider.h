#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/render/TDrawSpec.h"
#include "core/script/windows/TWindow.h"

namespace VO50 {
class TAnimatedSprite;
class TSprite;
class TTextSprite;
}  // namespace VO50

namespace zvlib {

using VO50::str;
using VO50::TDrawSpec;

// The library's slider window ("Slider"): a rail of three images along one
// axis (vertical when the window is at least as high as it is wide) and a
// draggable thumb with normal, pressed and rollover graphics. Its value is
// a fraction 0..1, shown (optionally) as a whole number 0..99 on the thumb;
// every change posts kSliderValChanged named after the slider to its
// parent, and a tick sound plays once per change of the shown number.
// Main thread only.
class Slider : public VO50::TWindow {
public:
    Slider();
    ~Slider() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &Slider::Create; }
    const char* GetClassName() const override { return "Slider"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || VO50::TWindow::IsKindOf(id);
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void PostChildrenInit(VO50::TWindowStyle* style) override;
    void Draw() override;
    bool Update() override;
    bool OnMouseDown(const VO50::TPoint& point) override;
    bool OnMouseUp(const VO50::TPoint& point) override;
    bool OnMouseMove(const VO50::TPoint& point) override;
    bool OnMouseLeave() override;

    // The thumb's place along its travel, 0..1.
    float GetValue() const;
    // Clamped to 0..1; shows, places and posts it.
    void SetValue(float value);
    void SetThumbPosition(float value);

    bool IsVertical() const { return vertical; }
    int GetCurrentGraphic() const { return currentGraphic; }
    bool IsDragging() const { return dragging; }
    bool IsRolledOver() const { return rolledOver; }
    str GetShownValue() const;
    const TDrawSpec& GetThumbSpec() const { return thumbSpec; }

    bool disabled = false;
    // Multiplies the drawing (a dialog fades its slider with it).
    float alpha = 1.0f;

private:
    bool InThumb(const VO50::TPoint& point) const;
    float Length() const;

    bool showValue = false, vertical = true, rolledOver = false, dragging = false, loopAnimation = true;
    int32_t margin = 0, animateSpeed = 0, animationTime = 0, frame = 0;
    int enterSound = 0, exitSound = 0, clickSound = 0, tickSound = 0;
    TDrawSpec thumbSpec;
    std::vector<std::shared_ptr<VO50::TAnimatedSprite>> graphics;
    int currentGraphic = 0;
    std::shared_ptr<VO50::TSprite> railTop, railMiddle, railBottom;
    std::shared_ptr<VO50::TSprite> shadow;
    std::shared_ptr<VO50::TTextSprite> valueText, valueShadow;
    TDrawSpec railSpec;
    int32_t grabX = 0, grabY = 0;
    int32_t halfWidth = 0, halfHeight = 0;
    float dragTextOffset[2] = {0, 0}, rolloverTextOffset[2] = {0, 0};
};

}  // namespace zvlib
