/*
 * Relays each animation run to the bound window's Update, answering false once none is bound.
 */
#include "core/script/windows/TWindowAnim.h"

#include "core/foundation/TClock.h"
#include "core/script/windows/TWindow.h"

namespace VO50 {

TWindowAnim::TWindowAnim(TWindow* window, std::shared_ptr<TClock> clock)
    : TAnimTask(std::move(clock)), mWindow(window) {}

TWindowAnim::~TWindowAnim() {
    // A window that already points to another task keeps that link.
    if (mWindow && mWindow->mAnim == this) mWindow->mAnim = nullptr;
}

bool TWindowAnim::Animate() {
    return mWindow ? mWindow->Update() : false;
}

}  // namespace VO50
