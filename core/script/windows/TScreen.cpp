/*
 * Paints the background of the window stack: first the fill colour over the viewport, then the
 * screen overlay on top of it. Without a window manager or renderer it draws nothing.
 */
#include "core/script/windows/TScreen.h"

#include "core/render/TDrawSpec.h"
#include "core/render/TTexture.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowRenderer.h"

namespace VO50 {

TScreen::TScreen() {
    AddConstructionFlags(kWindowFlag4);
    SetFlags(GetFlags() | kWindowOpaque);
    SetName("_screen_");
}

void TScreen::Draw() {
    TWindowManager* manager = TWindowManager::Instance();
    TWindowRenderer* renderer = manager ? manager->GetRenderer() : nullptr;
    if (!renderer) return;
    // mNeverFill overrides the other conditions; being the top modal window matters only while
    // mAlwaysFill is off.
    if (!mNeverFill && (mAlwaysFill || manager->GetTopModal() == this))
        renderer->FillRect(renderer->GetViewport(), mFillColor);
    if (const std::shared_ptr<TTexture> overlay = manager->GetScreenOverlay()) {
        // At (0, 0), unscaled and opaque.
        const bool began = renderer->Begin2d();
        overlay->Draw(TDrawSpec(TVec2(0.0f, 0.0f), 1.0f, 1.0f, kDrawOrigin));
        // End2d is called only to match a Begin2d that returned true.
        if (began) renderer->End2d();
    }
}

}  // namespace VO50
