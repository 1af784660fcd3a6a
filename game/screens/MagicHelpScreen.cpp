/*
 * Shows a single help page chosen by the magics the player owns. PostChildrenInit turns the owned
 * bits into one magic, makes its page, adjusts the picture's height and starts the base class's
 * fade-in. With no page to turn to, its fade needs no callback.
 */
#include "game/screens/MagicHelpScreen.h"

#include "core/script/windows/TWindowStyle.h"
#include "game/base/MagicType.h"
#include "game/base/QLNPlayerData.h"
#include "game/screens/ScreenSupport.h"
#include "lib/frame/Numbers.h"
#include "lib/widgets/KTButton.h"

namespace velmora {

using namespace VO50;

namespace {
constexpr const char* kMagicHelpSource = "magichelpscreen";
// The pictures of the first two magics stand taller.
constexpr float kEarthRaise = 40.0f;
constexpr float kAirRaise = 20.0f;
}  // namespace

MagicHelpScreen::MagicHelpScreen() {
    RegisterMagicHelpFunctions(this);
}

MagicHelpScreen::~MagicHelpScreen() {
    ClearMagicHelpFunctions(this);
}

TWindow* MagicHelpScreen::Create() {
    return new MagicHelpScreen();
}

int MagicHelpScreen::HighestMagic(uint32_t magicsOwned) {
    // Bit k stands for magic k and the scan runs from the top, so owned bits 0b0011 give 1, not 0.
    for (int k = kMagicCount - 1; k >= 0; --k)
        if (magicsOwned & (1u << k)) return k;
    return kMagicEarth;
}

void MagicHelpScreen::PostChildrenInit(TWindowStyle* style) {
    zvlib::GameWindow::PostChildrenInit(style);
    if (!style || !ReadTextObject(style, kMagicHelpSource)) return;
    const QLNPlayerData* player = QLNPlayerData::Instance();
    // Without player data the mask is 0, which leads to earth's page.
    const int k = HighestMagic(player ? player->record.magicsOwned : 0u);
    pages.push_back(MakePage(style, unsigned(k + 1)));
    // Smaller y is higher on the screen: with "picturey" 300, earth's picture is placed at 260 and
    // air's at 280.
    float y = float(style->GetNumber("picturey", 0.0));
    if (k == kMagicEarth)
        y -= kEarthRaise;
    else if (k == kMagicAir)
        y -= kAirRaise;
    PrepareFade(float(style->GetNumber("picturex", 0.0)), y);
    fadeTime = zvlib::TruncateWithin2e9(style->GetNumber("fadetime", 0.0));
    current = 0;
    ShowPageButton(0, false);
    ShowCurrentText();
    FadePage(fadeTime, 1.0f, false, zvlib::TruncateWithin2e9(style->GetNumber("dialogfadeintime", 0.0)));
}

}  // namespace velmora
