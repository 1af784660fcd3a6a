#pragma once

#include <cstdint>
#include <vector>

#include "lib/frame/RepeatedLines.h"
#include "lib/widgets/GameWindow.h"

namespace zvlib {

class KTButton;

// The native side of the front-end screens whose layout and flow are
// written in Lua. Each registers its Lua functions in its constructor,
// bound to the window being built, so the most recently built window of
// each class answers them; its destructor clears them while they are still
// its own. All keep the GameWindow behaviour and keys. Main thread only.

// The main menu ("MainMenu"): "SetWelcomeName" greets the current player in
// the child "welcome" with the string "welcome" (the name as its argument,
// put in literally) or, for a player without a name, "welcomeempty" when
// the string table has it. Buttons hit-test their rectangle while any main
// menu lives.
class TMainMenu : public GameWindow {
public:
    TMainMenu();
    ~TMainMenu() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &TMainMenu::Create; }
    const char* GetClassName() const override { return "TMainMenu"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || GameWindow::IsKindOf(id);
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void SetWelcomeName();
};

// The options screen ("OptionsWindow"): the children "sfxlevelslider" and
// "musiclevelslider" show the stored levels and set the volume groups 0 and
// 1 live as they move ("SaveVolumes" stores them); "fullscreentoggle" reads
// the style's "window" label while full screen, "fullscreen" otherwise.
// While full screen on a desktop too small for a window of the game's size
// (TPlatform::IsWindowedAllowed false) a window cannot be had: the toggle is
// disabled (greyed, with a disabled face) for as long as that holds, so it
// never sits there doing nothing when pressed.
class Options : public GameWindow {
public:
    Options();
    ~Options() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &Options::Create; }
    const char* GetClassName() const override { return "Options"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || GameWindow::IsKindOf(id);
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void PostChildrenInit(VO50::TWindowStyle* style) override;
    bool OnMessage(VO50::TMessage* message) override;
    bool RecreateTextures() override;
    // Keeps the toggle disabled while a window is refused (the screen's own
    // enabling runs over every button when it opens or a dialog leaves).
    bool Update() override;

    void SaveVolumes();
    void SetFullScreenToggleText();
    bool IsWindowRefused() const { return windowRefused; }

    int GetIgnoredSliderMessages() const { return ignoreSliderMessages; }
    KTButton* GetToggle() const { return toggle; }

private:
    str fullScreenLabel;
    str windowLabel;
    // The changes that this window's own initial slider values post.
    int ignoreSliderMessages = 2;
    KTButton* toggle = nullptr;
    // The toggle is disabled because a window cannot be had.
    bool windowRefused = false;

    void RefreshToggle();
};

// The player selection screen ("SelectPlayerWindow"): "kMaxProfileButtons"
// name buttons "button0".. page through the profiles, with "slider",
// "playerup" and "playerdown" to scroll and "delete" and "select" shown
// while there are players. A stored current user that no longer exists is
// no current user: nothing is selected and the list starts at the top.
class TSelectPlayer : public GameWindow {
public:
    // No user selected.
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // More name buttons than any screen holds are not looked for.
    static constexpr uint32_t kMaxButtons = 64;

    TSelectPlayer();
    ~TSelectPlayer() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &TSelectPlayer::Create; }
    const char* GetClassName() const override { return "TSelectPlayer"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || GameWindow::IsKindOf(id);
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void PostChildrenInit(VO50::TWindowStyle* style) override;
    bool OnMessage(VO50::TMessage* message) override;
    // Follows what another copy of the game did to the list meanwhile.
    bool Update() override;

    void SetPlayerChoices();
    // -1 when no user is selected.
    int GetCurrentSelectedUser();
    str GetSelectedPlayerName();
    void MoveTopPlayerUp();
    void MoveTopPlayerDown();
    void SetSelectedPlayer();

    uint32_t GetMaxButtons() const { return maxButtons; }
    uint32_t GetTop() const { return top; }
    uint32_t GetSelected() const { return selected; }

private:
    void UpdateSlider();
    uint32_t UserCount() const;
    KTButton* NameButton(uint32_t i);
    void Show(const char* name, bool shown);
    // Another copy of the game (--multiple) may add and remove players while
    // the list is shown: the selection is the player by its name, and the
    // buttons show the list as it is now.
    // True when the list had changed.
    bool FollowTheList();
    uint32_t IndexOfName(const str& name);

    uint32_t maxButtons = 0;
    uint32_t top = 0;
    uint32_t selected = 0;
    str selectedName;
    std::vector<str> shownNames;  // on the name buttons, from the top one
    uint64_t listVersion = 0;     // of the list the buttons show
    bool ready = false;           // children initialised
    // The list's functions, called in a loop, meet the same missing window
    // at every call.
    RepeatedLines repeatedLines{"SelectPlayerWindow"};
};

}  // namespace zvlib
