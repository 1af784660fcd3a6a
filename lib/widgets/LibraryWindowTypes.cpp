/*
 * Ties the type names used in window scripts to the static Create functions of the C++ window
 * classes, so that the window manager can build a window from its name alone.
 */
#include "lib/widgets/LibraryWindowTypes.h"

#include "core/script/windows/TWindowManager.h"
#include "lib/visuals/AnimatedBitmapWindow.h"
#include "lib/visuals/ParticleSystemWindow.h"
#include "lib/widgets/DialogWindow.h"
#include "lib/widgets/GameWindow.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/MenuWindows.h"
#include "lib/widgets/Slider.h"
#include "lib/widgets/SplashScreen.h"
#include "lib/widgets/TextEdit.h"

namespace zvlib {

void RegisterLibraryWindowTypes() {
    VO50::TWindowManager* manager = VO50::TWindowManager::Instance();
    // Without a window manager nothing is registered and nothing is reported, so the manager has
    // to exist before this call.
    if (!manager) return;
    manager->RegisterWindowType("GameWindow", &GameWindow::Create);
    // The script's name need not be the class name: "Button" makes a KTButton here, and
    // "OptionsWindow" below makes an Options.
    manager->RegisterWindowType("Button", &KTButton::Create);
    manager->RegisterWindowType("Slider", &Slider::Create);
    manager->RegisterWindowType("TextEdit", &TextEdit::Create);
    manager->RegisterWindowType("AnimatedBitmap", &AnimatedBitmapWindow::Create);
    manager->RegisterWindowType("ParticleWindow", &ParticleSystemWindow::Create);
    manager->RegisterWindowType("DialogWindow", &DialogWindow::Create);
    manager->RegisterWindowType("MainMenu", &TMainMenu::Create);
    manager->RegisterWindowType("OptionsWindow", &Options::Create);
    manager->RegisterWindowType("SelectPlayerWindow", &TSelectPlayer::Create);
    manager->RegisterWindowType("SplashScreen", &SplashScreen::Create);
}

}  // namespace zvlib
