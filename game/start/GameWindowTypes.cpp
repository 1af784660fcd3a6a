/*
 * Ties the window type names used by scripts to the functions that create the windows. GameInit
 * runs it before the main script, because a script can only create a type by name once the name is
 * known. The table mixes the engine's button, the library's widgets and the game's own screens.
 * The names are a contract with the Lua files: changing one here means changing each script that
 * uses it.
 */
#include "core/script/windows/TButton.h"
#include "core/script/windows/TWindowManager.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalTabButton.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "game/play/QLNHintButton.h"
#include "game/screens/HelpScreen.h"
#include "game/screens/MagicHelpScreen.h"
#include "game/screens/QLNDialogWindow.h"
#include "game/screens/QLNMainMenu.h"
#include "game/screens/QLNMap.h"
#include "game/screens/ZVTextScroll.h"
#include "game/start/GameStart.h"
#include "lib/visuals/AnimatedBitmapWindow.h"
#include "lib/visuals/ParticleSystemWindow.h"
#include "lib/widgets/GameWindow.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/MenuWindows.h"
#include "lib/widgets/Slider.h"
#include "lib/widgets/SplashScreen.h"
#include "lib/widgets/TextEdit.h"

namespace velmora {

using namespace VO50;

// The game's window types in their fixed order. The game's own windows are
// registered here as their classes come (the places still marked).
void RegisterGameWindowTypes() {
    // Without a manager nothing is registered and nothing is reported; GameInit then stops by
    // itself, as it finds no window script either.
    TWindowManager* manager = TWindowManager::Instance();
    if (!manager) return;
    // The engine's own button is registered through its Identity, unlike the entries below, which
    // give a Create function.
    manager->RegisterWindowType("FarrowmintButton", TButton::Identity());
    // A script asking for a plain "Button" gets the library's KTButton, not the engine's TButton.
    manager->RegisterWindowType("Button", &zvlib::KTButton::Create);
    manager->RegisterWindowType("HintButton", &QLNHintButton::Create);
    manager->RegisterWindowType("TabButton", &JournalTabButton::Create);
    manager->RegisterWindowType("OptionsWindow", &zvlib::Options::Create);
    manager->RegisterWindowType("HelpWindow", &HelpScreen::Create);
    manager->RegisterWindowType("MagicHelpWindow", &MagicHelpScreen::Create);
    manager->RegisterWindowType("SelectPlayerWindow", &zvlib::TSelectPlayer::Create);
    manager->RegisterWindowType("SplashScreen", &zvlib::SplashScreen::Create);
    manager->RegisterWindowType("GameWindow", &zvlib::GameWindow::Create);
    // The game's menu takes the name that RegisterLibraryWindowTypes gives to TMainMenu.
    manager->RegisterWindowType("MainMenu", &QLNMainMenu::Create);
    manager->RegisterWindowType("TextEdit", &zvlib::TextEdit::Create);
    manager->RegisterWindowType("Map", &QLNMap::Create);
    manager->RegisterWindowType("Slider", &zvlib::Slider::Create);
    manager->RegisterWindowType("AnimatedBitmap", &zvlib::AnimatedBitmapWindow::Create);
    // Likewise the game's dialog, where the library's list has its own DialogWindow.
    manager->RegisterWindowType("DialogWindow", &QLNDialogWindow::Create);
    manager->RegisterWindowType("Gameplay", &QLNGameplay::Create);
    manager->RegisterWindowType("GameplayHud", &QLNGameplayHud::Create);
    manager->RegisterWindowType("TextScroll", &ZVTextScroll::Create);
    manager->RegisterWindowType("GameplayJournal", &GameplayJournal::Create);
    manager->RegisterWindowType("ParticleWindow", &zvlib::ParticleSystemWindow::Create);
}

}  // namespace velmora
