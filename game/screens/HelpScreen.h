#pragma once

#include "game/screens/HelpPageScreen.h"

namespace velmora {

// The paged help ("HelpWindow"): "numberofpages" pages, turned one at a
// time with the buttons or the Lua functions "MoveLeft" and "MoveRight": the
// page fades out, the next one is shown and fades in. "pageleft" is hidden
// on the first page and "pageright" on the last; a turn that is under way
// ignores further turns. The constructor binds "MoveLeft", "MoveRight" and
// "FadeOutHelpScreen" to the new window. Main thread only.
class HelpScreen : public HelpPageScreen {
public:
    HelpScreen();
    ~HelpScreen() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &HelpScreen::Create; }
    const char* GetClassName() const override { return "HelpScreen"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || zvlib::GameWindow::IsKindOf(id);
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void PostChildrenInit(VO50::TWindowStyle* style) override;

    void MoveLeft();
    void MoveRight();

private:
    void StartPageTurn(int towards, int stopAt, int otherEnd);
    void OnPageFadedOut() override;
};

// The Lua names of the help screen, in registration order.
extern const char* const kHelpScreenFunctions[3];
void RegisterHelpScreenFunctions(HelpScreen* screen);
void ClearHelpScreenFunctions(HelpScreen* screen);

}  // namespace velmora
