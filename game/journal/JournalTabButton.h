#pragma once

#include <memory>

#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"
#include "lib/widgets/KTButton.h"

namespace VO50 {
class TSprite;
}

namespace zvlib {
class TM_Transform2D;
}

namespace velmora {

using VO50::str;

// The button that picks a journal tab (window type "TabButton"): a library
// button whose label can be turned and shifted, with an overlay picture
// ("activegraphics", "activegraphicsover" while the pointer is over it)
// that fades in while its tab is the selected one. Presses on the selected
// tab's button are ignored. The label shows only through the overlay pass
// (it is drawn there and left at alpha 0 for the button's own pass).
// Main thread only.
class JournalTabButton : public zvlib::KTButton {
public:
    // The first SetActive after construction applies at once.
    static constexpr int kOverlayFadeTime = 500;

    JournalTabButton();
    ~JournalTabButton() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &JournalTabButton::Create; }
    const char* GetClassName() const override { return "JournalTabButton"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || KTButton::IsKindOf(id);
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    // The button's keys, then "textrotation" (turns), "activegraphics",
    // "activegraphicsover", "textxoffset"/"textyoffset" (the label's place)
    // and "textclickxoffset"/"textclickyoffset" (its extra offset while
    // pressed).
    void Init(VO50::TWindowStyle* style) override;
    void PostChildrenInit(VO50::TWindowStyle* style) override;
    bool OnMouseDown(const VO50::TPoint& point) override;
    // The overlay, then the label.
    void DrawExtra(const VO50::TDrawSpec& spec) override;

    // Selects or deselects: with animate the overlay fades over 500 ms
    // (nothing when already in that state); else it is set at once.
    void SetActive(bool active, bool animate);
    // The overlay textures by name (an empty name gives none).
    void LoadActiveGraphics();
    void ReleaseActiveGraphics();

    float GetOverlayAlpha() const;
    zvlib::TM_Transform2D* GetOverlayTransform() const { return overlayTransform.get(); }
    const VO50::TDrawSpec& GetTextDrawState() const { return textDrawState; }

    bool immediateNext = true;
    bool active = true;
    std::shared_ptr<VO50::TSprite> activeSprite;
    std::shared_ptr<VO50::TSprite> activeOverSprite;
    float textRotation = 0.0f;
    VO50::TDrawSpec textDrawState;
    std::unique_ptr<zvlib::TM_Transform2D> textTransform;
    VO50::TDrawSpec overlayDrawState;
    std::unique_ptr<zvlib::TM_Transform2D> overlayTransform;
    int overlayFadeTime = kOverlayFadeTime;
    VO50::TDrawSpec clickDrawState;
    str activeGraphicsName;
    str activeGraphicsOverName;
};

}  // namespace velmora
