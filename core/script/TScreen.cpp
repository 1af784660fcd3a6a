/*
 * Paints the whole viewport in the fill colour, but only when this screen is the top modal window
 * or must always fill; the never-fill flag overrides both.
 */
#include "core/script/TScreen.h"

#include "core/script/TWindowManager.h"
#include "core/script/TWindowRenderer.h"

namespace VO50 {

TScreen::TScreen() {
    AddConstructionFlags(kWindowFlag4);
    SetFlags(GetFlags() | kWindowOpaque);
    SetName("_screen_");
}

void TScreen::Draw() {
    TWindowManager* manager = TWindowManager::Instance();
    TWindowRenderer* renderer = manager ? manager->GetRenderer() : nullptr;
    if (!renderer || mNeverFill) return;
    if (mAlwaysFill || manager->GetTopModal() == this) renderer->FillRect(renderer->GetViewport(), mFillColor);
}

}  // namespace VO50
