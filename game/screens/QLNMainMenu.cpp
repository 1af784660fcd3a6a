/*
 * Dresses the title menu with a cycling overlay tint, particle effects that follow pictures on a
 * turning ring, and a centred row of buttons. PostChildrenInit looks the children up once and
 * fills the lists and handles that the other methods share. Each Update then drops lost windows,
 * advances the colour, moves the effects and shows or hides the change-player button, before the
 * library's own update runs. Steps here that change the row end in LayoutButtons, which stores
 * every visible button's place in its slot, and Draw puts the buttons back at those places.
 */
#include "game/screens/QLNMainMenu.h"

#include "core/foundation/Log.h"
#include "core/foundation/TFile.h"
#include "core/render/TAnimatedSprite.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/frame/DeltaTime.h"
#include "lib/visuals/AnimatedBitmap.h"
#include "lib/visuals/AnimatedBitmapWindow.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/visuals/ParticleSystemWindow.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"

namespace velmora {

using namespace VO50;

namespace {

constexpr const char* kCrossSell = "xsell/xsell.xml";
constexpr int kOverlayColours = 4;
// The overlay's picture is one column wide: stretched, it spans the screen.
constexpr float kOverlayWidth = 1024.0f;
const char* const kRowButtons[] = {"options", "helpscreen", "changeplayer", "exit", "moregames"};

// Null when the child is missing, is another kind of window or holds no bitmap; callers test the
// result and skip the feature. The returned pointer shares ownership of the bitmap with the
// window.
std::shared_ptr<zvlib::AnimatedBitmap> ChildBitmap(TWindow* menu, const char* name) {
    auto* window = WindowCast<zvlib::AnimatedBitmapWindow>(menu->FindChild(name, -1));
    std::shared_ptr<zvlib::AnimatedBitmap> bitmap = window ? window->GetSharedBitmap() : nullptr;
    if (!bitmap)
        WriteLog(str::Format("MainMenu %s: no animated bitmap \"%s\"; the menu goes without it",
                             menu->GetName().CStr(), name));
    return bitmap;
}

// Only seeds the menu's clock. From then on UpdateColour adds frame deltas to it, so the two
// clocks need not agree later.
uint32_t ClockNow() {
    const zvlib::DeltaTime* clock = zvlib::DeltaTime::Instance();
    return clock ? clock->lastTime : 0;
}

}  // namespace

// Each name serves twice: as the particle window's name and, after "menu_", as the picture's name
// on the ring, so "greenman" pairs with "menu_greenman".
const char* const QLNMainMenu::kCharacters[6] = {"greenman", "whitelady",  "bluelord",
                                                 "redlady",  "goldenlord", "silverlady"};

QLNMainMenu::QLNMainMenu() = default;

// The effects share ownership of pictures found on the ring, so they are let go before the ring
// itself.
QLNMainMenu::~QLNMainMenu() {
    characterEffects.clear();
    buttonSlots.clear();
    overlayColours.clear();
    overlay.reset();
    middleRing.reset();
}

TWindow* QLNMainMenu::Create() {
    return new QLNMainMenu();
}

void QLNMainMenu::PostChildrenInit(TWindowStyle* style) {
    zvlib::GameWindow::PostChildrenInit(style);
    // Four entries are pushed whatever the style holds, opaque black standing in for a missing
    // one. UpdateColour takes its indices modulo this size, so the list must not be empty.
    for (int i = 1; i <= kOverlayColours; ++i)
        overlayColours.push_back(style ? style->GetColor(str::Format("overlaycolor%d", i), TColor(0, 0, 0, 1))
                                       : TColor(0, 0, 0, 1));
    clock = ClockNow();
    nextSwitch = clock + colourPeriod;
    currentColour = 0;
    nextColour = 1;

    overlay = ChildBitmap(this, "overlay");
    if (overlay) overlay->GetTransform().SetScaleX(kOverlayWidth);
    middleRing = ChildBitmap(this, "middle_ring");

    // Runs from the last character to the first, so characterEffects is in reverse order of
    // kCharacters. Without a ring the body never runs and the list stays empty.
    for (int i = 5; i >= 0 && middleRing; --i) {
        const str name = kCharacters[i];
        std::shared_ptr<zvlib::AnimatedBitmap> image = middleRing->FindChild(str("menu_") + name);
        auto* window = WindowCast<zvlib::ParticleSystemWindow>(FindChild(name, -1));
        if (!image || !window) continue;
        zvlib::ParticleSystem* system = window->GetParticleSystem();
        if (!system || !system->GetVector("dLocus")) {
            WriteLog(
                str::Format("MainMenu %s: the effect \"%s\" has no \"dLocus\" to follow its picture with",
                            GetName().CStr(), name.CStr()));
            continue;
        }
        characterEffects.push_back(CharacterEffect{image, window, name});
    }

    for (const char* name : kRowButtons) {
        TWindow* child = FindChild(name, -1);
        auto* button = WindowCast<zvlib::KTButton>(child);
        // Kept even when null: UpdateChangePlayer then returns at once.
        if (str(name) == "changeplayer") changePlayerButton = button;
        if (!button) continue;
        // The button is hidden and gets no slot, so LayoutButtons reserves no width for it.
        if (str(name) == "moregames" && !FileExists(kCrossSell)) {
            button->Enable(false, true);
            button->hidden = true;
            continue;
        }
        buttonSlots.push_back(
            MenuButtonSlot{button, str(name), button->GetLeft(), button->GetTop(), button->GetWidth()});
    }
    // Without players the button is left out of the row from the first
    // frame drawn, not shown for a frame and taken away by the first update.
    UpdateChangePlayer(false);
    // UpdateChangePlayer lays the row out only when it changes the button, so the first layout is
    // made here in any case.
    LayoutButtons();
}

// Runs first in Update so that the later steps work on lists without dead windows. The row is laid
// out once at the end, however many buttons were lost.
void QLNMainMenu::ForgetLostWindows() {
    bool rowChanged = false;
    for (auto it = buttonSlots.begin(); it != buttonSlots.end();) {
        if (it->button.Get()) {
            ++it;
            continue;
        }
        WriteLog(str::Format("MainMenu %s: its button '%s' was destroyed; the row goes on without it",
                             GetName().CStr(), it->name.CStr()));
        it = buttonSlots.erase(it);
        rowChanged = true;
    }
    // A change-player button outside the row is logged by its slot or not
    // at all; the handle just reads null from now on.
    changePlayerButton.TakeLost();
    for (auto it = characterEffects.begin(); it != characterEffects.end();) {
        if (it->effectWindow.Get()) {
            ++it;
            continue;
        }
        WriteLog(str::Format("MainMenu %s: the effect '%s' was destroyed; the menu goes on without it",
                             GetName().CStr(), it->name.CStr()));
        it = characterEffects.erase(it);
    }
    if (rowChanged) LayoutButtons();
}

// Takes the visible widths from the menu's width and starts at half the rest. In a menu 1024 wide
// with buttons of 200 and 300, 524 is left, so they go to x 262 and 462. Hidden buttons keep their
// old slot.x.
void QLNMainMenu::LayoutButtons() {
    int free = GetWidth();
    for (const MenuButtonSlot& slot : buttonSlots)
        if (slot.button && !slot.button->hidden) free -= slot.width;
    int x = free / 2;
    for (MenuButtonSlot& slot : buttonSlots) {
        if (!slot.button || slot.button->hidden) continue;
        slot.x = x;
        x += slot.width;
        // The button's own updates keep it where the row puts it.
        slot.button->SetHomePosition(slot.x, slot.top);
    }
}

void QLNMainMenu::Draw() {
    // A button destroyed since the last update is not placed.
    for (const MenuButtonSlot& slot : buttonSlots)
        if (zvlib::KTButton* button = slot.button.Get()) button->SetPosition(slot.x, slot.top);
}

// The blend runs from 0 just after a switch to 1 at nextSwitch. With a period of 10000 and 2500
// still to go, t is 0.75, three quarters of the way to the next colour.
TColor QLNMainMenu::GetOverlayColour() const {
    if (overlayColours.size() < 2) return TColor(0, 0, 0, 1);
    const TColor& from = overlayColours[currentColour];
    const TColor& to = overlayColours[nextColour];
    const float t = 1.0f - float(nextSwitch - clock) / float(colourPeriod);
    return TColor(from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
                  from.a + (to.a - from.a) * t);
}

void QLNMainMenu::UpdateColour() {
    const zvlib::DeltaTime* frame = zvlib::DeltaTime::Instance();
    clock += uint32_t(frame && frame->delta > 0 ? frame->delta : 0);
    // Strictly greater, so nextSwitch - clock, an unsigned difference, never wraps below zero in
    // GetOverlayColour. Both indices step together, which keeps the pair adjacent: 0 and 1, then 1
    // and 2, up to 3 and 0.
    if (clock > nextSwitch) {
        nextSwitch = clock + colourPeriod;
        currentColour = (currentColour + 1) % overlayColours.size();
        nextColour = (nextColour + 1) % overlayColours.size();
    }
    if (!overlay) return;
    const TColor colour = GetOverlayColour();
    TDrawSpec& spec = overlay->GetSprite().spec;
    spec.color = colour;
    // The renderer takes a quad's opacity from the spec's alpha.
    spec.alpha = colour.a;
}

void QLNMainMenu::UpdateEffects() {
    if (!middleRing) return;
    const TDrawSpec& ring = middleRing->GetSprite().spec;
    for (const CharacterEffect& effect : characterEffects) {
        TDrawSpec placed;
        // The picture's spec is relative to the ring, so it is combined with the ring's current
        // spec; the translation in matrix row 2 is then where the effect has to emit.
        effect.ringImage->GetSprite().spec.Compose(placed, ring);
        zvlib::ParticleSystemWindow* window = effect.effectWindow.Get();
        zvlib::ParticleSystem* system = window ? window->GetParticleSystem() : nullptr;
        if (!system) continue;
        system->SetVectorComponent("dLocus", 0, placed.matrix.m[2][0]);
        system->SetVectorComponent("dLocus", 1, placed.matrix.m[2][1]);
    }
}

// Acts only when the hidden flag disagrees with the player count, so calling it every frame costs
// no new layout. The flag is changed before LayoutButtons, which reads it to choose the buttons.
void QLNMainMenu::UpdateChangePlayer(bool fade) {
    zvlib::KTButton* changePlayerButton = this->changePlayerButton.Get();
    if (!changePlayerButton) return;
    zvlib::Settings* settings = zvlib::Settings::Instance();
    const bool players = settings && settings->GetNumUsers() > 0;
    // Read from the hidden flag: while the menu fades in, or a dialog is
    // over it, every button is disabled and that says nothing of players.
    if (!players && !changePlayerButton->hidden) {
        changePlayerButton->Enable(false, fade);
        changePlayerButton->hidden = true;
        LayoutButtons();
    } else if (players && changePlayerButton->hidden) {
        changePlayerButton->hidden = false;
        // Enabled with the rest of the menu's controls when they come back.
        if (GetState() == kOpen) changePlayerButton->Enable(true, fade);
        LayoutButtons();
    }
}

// Lost windows go first and the library's update last, so the latter sees the row as it stands
// this frame.
bool QLNMainMenu::Update() {
    ForgetLostWindows();
    UpdateColour();
    UpdateEffects();
    UpdateChangePlayer(true);
    return zvlib::TMainMenu::Update();
}

}  // namespace velmora
