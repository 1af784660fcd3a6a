#include "lib/LibraryWindowTypes.h"

#include "core/script/windows/TWindowManager.h"
#include "lib/AnimatedBitmapWindow.h"
#include "lib/GameWindow.h"
#include "lib/KTButton.h"
#include "lib/ParticleSystemWindow.h"
#include "lib/Slider.h"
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
}

}  // namespace zvlib
