#include "core/script/windows/TButton.h"
#include "core/script/windows/TWindowManager.h"
#include "game/journal/JournalTabButton.h"
#include "game/start/GameStart.h"
#include "lib/visuals/AnimatedBitmapWindow.h"
#include "lib/visuals/ParticleSystemWindow.h"
#include "lib/widgets/DialogWindow.h"
#include "lib/widgets/GameWindow.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/MenuWindows.h"
#include "lib/widgets/Slider.h"
#include "lib/widgets/SplashScreen.h"
#include "lib/widgets/TextEdit.h"

namespace velmora {

using namespace VO50;

// The game's window types in their fixed order. The game's own windows are
// registered here as their classes come (their places are marked); until
// then "MainMenu" and "DialogWindow" make the library's base windows.
void RegisterGameWindowTypes() {
    TWindowManager* manager = TWindowManager::Instance();
    if (!manager) return;
    manager->RegisterWindowType("FarrowmintButton", TButton::Identity());
    manager->RegisterWindowType("Button", &zvlib::KTButton::Create);
    // "HintButton": the hint button.
    manager->RegisterWindowType("TabButton", &JournalTabButton::Create);
    manager->RegisterWindowType("OptionsWindow", &zvlib::Options::Create);
    // "HelpWindow": the help screen.
    // "MagicHelpWindow": the magic help screen.
    manager->RegisterWindowType("SelectPlayerWindow", &zvlib::TSelectPlayer::Create);
    manager->RegisterWindowType("SplashScreen", &zvlib::SplashScreen::Create);
    manager->RegisterWindowType("GameWindow", &zvlib::GameWindow::Create);
    manager->RegisterWindowType("MainMenu", &zvlib::TMainMenu::Create);
    manager->RegisterWindowType("TextEdit", &zvlib::TextEdit::Create);
    // "Map": the map screen.
    manager->RegisterWindowType("Slider", &zvlib::Slider::Create);
    manager->RegisterWindowType("AnimatedBitmap", &zvlib::AnimatedBitmapWindow::Create);
    manager->RegisterWindowType("DialogWindow", &zvlib::DialogWindow::Create);
    // "Gameplay": the play screen.
    // "GameplayHud": the play screen's HUD.
    // "TextScroll": the text scroll.
    // "GameplayJournal": the journal.
    manager->RegisterWindowType("ParticleWindow", &zvlib::ParticleSystemWindow::Create);
}

}  // namespace velmora
