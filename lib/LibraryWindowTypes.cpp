#include "lib/LibraryWindowTypes.h"

#include "core/script/windows/TWindowManager.h"
#include "lib/AnimatedBitmapWindow.h"
#include "lib/ParticleSystemWindow.h"

namespace zvlib {

void RegisterLibraryWindowTypes() {
    VO50::TWindowManager* manager = VO50::TWindowManager::Instance();
    if (!manager) return;
    manager->RegisterWindowType("AnimatedBitmap", &AnimatedBitmapWindow::Create);
    manager->RegisterWindowType("ParticleWindow", &ParticleSystemWindow::Create);
}

}  // namespace zvlib
