#pragma once

#include "game/screens/HelpPageScreen.h"

namespace velmora {

// The magic tab's help ("MagicHelpWindow"): one page, for the highest magic
// the player owns (earth when none): number k + 1 of the name patterns for
// magic k. Earth's picture sits 40 pixels and air's 20 pixels above
// "picturey". "pageleft" is hidden; "pageright" is left as described. The
// constructor binds "FadeOutHelpScreen" to the new window. Main thread only.
class MagicHelpScreen : public HelpPageScreen {
public:
    MagicHelpScreen();
    ~MagicHelpScreen() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &MagicHelpScreen::Create; }
    const char* GetClassName() const override { return "MagicHelpScreen"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || zvlib::GameWindow::IsKindOf(id);
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void PostChildrenInit(VO50::TWindowStyle* style) override;

    // The highest magic (MagicType) set in the owned bits; earth without one.
    static int HighestMagic(uint32_t magicsOwned);
};

void RegisterMagicHelpFunctions(MagicHelpScreen* screen);
void ClearMagicHelpFunctions(MagicHelpScreen* screen);

}  // namespace velmora
