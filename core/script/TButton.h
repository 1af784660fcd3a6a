#pragma once

#include "core/script/TLayeredWindow.h"
#include "core/script/TMessage.h"
#include "core/script/TWindowManager.h"

namespace VO50 {

// The engine's button: a layered window with four layers, one per state
// image. This is the part the modal windows rely on (its class and its
// press); the button's own behaviour builds on it.
class TButton : public TLayeredWindow {
public:
    TButton() : TLayeredWindow(4) {}

    // The factory of buttons, and the class identity.
    static TWindow* Create() { return new TButton(); }
    static TWindowClassId Identity() { return &TButton::Create; }

    const char* GetClassName() const override { return "TButton"; }
    bool IsKindOf(TWindowClassId id) const override {
        return id == Identity() || TLayeredWindow::IsKindOf(id);
    }
    bool IsA(TWindowClassId id) const override { return IsKindOf(id); }

    // A complete press; true when the button acted.
    virtual bool DoPress() { return false; }

    // Posts kButtonPress named after the button to its parent (text links
    // press buttons this way); true when posted.
    bool Press() {
        TWindowManager* manager = TWindowManager::Instance();
        if (!manager) return false;
        manager->PostMessage(new TMessage(kButtonPress, GetName(), GetParent()));
        return true;
    }
};

}  // namespace VO50
