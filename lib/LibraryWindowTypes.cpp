/*
 * Registers the library's stock window types under the names scripts use, doing nothing when there
 * is no window manager. The names also appear in RegisterGameWindowTypes, so a rename has to be
 * made in both lists.
 */
#include "lib/LibraryWindowTypes.h"

#include "core/script/windows/TWindowManager.h"
#include "lib/AnimatedBitmapWindow.h"
#include "lib/DialogWindow.h"
#include "lib/GameWindow.h"
#include "lib/KTButton.h"
#include "lib/MenuWindows.h"
#include "lib/ParticleSystemWindow.h"
#include "lib/Slider.h"
#include "lib/SplashScreen.h"
#include "lib/TextEdit.h"

namespace zvlib {

void RegisterLibraryWindowTypes() {
    VO50::TWindowManager* manager = VO50::TWindowManager::Instance();
    if (!manager) return;
    manager->RegisterWindowType("GameWindow", &GameWindow::Create);
    manager->RegisterWindowType("Button", &KTButton::Create);
    manager->RegisterWindowType("Slider", &Slider::Create);
    manager->RegisterWindowType("TextEdit", &TextEdit::Create);
    manager->RegisterWindowType("AnimatedBitmap", &AnimatedBitmapWindow::Create);
    manager->RegisterWindowType("ParticleWindow", &ParticleSystemWindow::Create);
    // RegisterGameWindowTypes gives this name to QLNDialogWindow instead.
    manager->RegisterWindowType("DialogWindow", &DialogWindow::Create);
    // Here too the game's list differs: it binds "MainMenu" to QLNMainMenu.
    manager->RegisterWindowType("MainMenu", &TMainMenu::Create);
    manager->RegisterWindowType("OptionsWindow", &Options::Create);
    manager->RegisterWindowType("SelectPlayerWindow", &TSelectPlayer::Create);
    manager->RegisterWindowType("SplashScreen", &SplashScreen::Create);
}

}  // namespace zvlib
