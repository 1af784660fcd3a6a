#pragma once

#include "core/foundation/TColor.h"
#include "core/script/windows/TModalWindow.h"

namespace VO50 {

// The screen window: the modal window at the bottom of the stack, named
// "_screen_". It fills the viewport with its fill colour every frame and
// draws the window manager's screen overlay image when there is one.
class TScreen : public TModalWindow {
public:
    TScreen();

    static TWindow* ClassIdentity() { return nullptr; }
    static TWindowClassId Identity() { return &TScreen::ClassIdentity; }

    const char* GetClassName() const override { return "TScreen"; }
    bool IsKindOf(TWindowClassId id) const override { return id == Identity() || TModalWindow::IsKindOf(id); }
    bool IsA(TWindowClassId id) const override { return IsKindOf(id); }
    void Draw() override;

private:
    bool mAlwaysFill = true;
    bool mNeverFill = false;
    TColor mFillColor{0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace VO50
