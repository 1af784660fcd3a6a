#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TVec.h"
#include "core/script/windows/TWindowRef.h"
#include "lib/widgets/MenuWindows.h"

namespace zvlib {
class AnimatedBitmap;
class KTButton;
class ParticleSystemWindow;
}  // namespace zvlib

namespace velmora {

// One button of the menu's row: where the row put it.
struct MenuButtonSlot {
    VO50::TWindowHandle<zvlib::KTButton> button;  // a child of the menu, not owned
    VO50::str name;
    int x = 0;
    int top = 0;
    int width = 0;
};

// A character's particle effect that follows its picture on the ring.
struct CharacterEffect {
    std::shared_ptr<zvlib::AnimatedBitmap> ringImage;
    VO50::TWindowHandle<zvlib::ParticleSystemWindow> effectWindow;  // a descendant of the menu
    VO50::str name;
};

// The game's title window ("MainMenu"), over the library's main menu (its
// greeting and its loose button hit test). It adds:
//   - the child "overlay" (an animated bitmap, stretched across the 1024
//     pixels) tinted by a cross-fade through "overlaycolor1".."4", one pair
//     every ten seconds, for ever;
//   - six character effects: the particle window named after a character
//     ("greenman", "whitelady", "bluelord", "redlady", "goldenlord",
//     "silverlady") emits at that character's picture "menu_<name>" on the
//     child "middle_ring" (an animated bitmap) as the ring turns; its
//     particle window needs a "dLocus" data vector;
//   - the buttons "options", "helpscreen", "changeplayer", "exit" and
//     "moregames" side by side, centred across the menu; "moregames" only
//     when "xsell/xsell.xml" is installed, "changeplayer" only while a
//     player profile exists (the row is laid out again when it comes or
//     goes).
// Without "overlay" or "middle_ring" (or not as animated bitmaps) the menu
// says so in the log and goes without that touch; a row button or an
// effect that a script destroys is logged once and done without (the row
// is laid out again without it). Main thread only.
class QLNMainMenu : public zvlib::TMainMenu {
public:
    static constexpr uint32_t kColourPeriod = 10000;
    static const char* const kCharacters[6];

    QLNMainMenu();
    ~QLNMainMenu() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &QLNMainMenu::Create; }
    const char* GetClassName() const override { return "QLNMainMenu"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || zvlib::TMainMenu::IsKindOf(id);
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void PostChildrenInit(VO50::TWindowStyle* style) override;
    void Draw() override;
    bool Update() override;

    // The visible buttons side by side, centred across the menu's width.
    void LayoutButtons();

    // --- state, for tests -------------------------------------------------------
    const std::vector<MenuButtonSlot>& GetSlots() const { return buttonSlots; }
    const std::vector<CharacterEffect>& GetEffects() const { return characterEffects; }
    // The overlay's colour now (r, g, b, a); black without colours.
    VO50::TColor GetOverlayColour() const;
    uint32_t GetClock() const { return clock; }

private:
    void UpdateColour();
    void UpdateEffects();
    // The change-player button shown only while there are players; fade:
    // the change is animated (false at set-up, before the first frame).
    void UpdateChangePlayer(bool fade);
    // Drops the slots and effects whose windows are gone, saying so.
    void ForgetLostWindows();

    std::shared_ptr<zvlib::AnimatedBitmap> overlay;
    std::vector<VO50::TColor> overlayColours;
    size_t currentColour = 0;
    size_t nextColour = 1;
    uint32_t colourPeriod = kColourPeriod;
    uint32_t clock = 0;
    uint32_t nextSwitch = 0;
    std::shared_ptr<zvlib::AnimatedBitmap> middleRing;
    std::vector<CharacterEffect> characterEffects;
    std::vector<MenuButtonSlot> buttonSlots;
    VO50::TWindowHandle<zvlib::KTButton> changePlayerButton;
};

}  // namespace velmora
