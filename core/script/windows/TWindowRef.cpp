/*
 * Moves a reference between windows, telling the old one to forget it and the new one to keep it.
 */
#include "core/script/windows/TWindowRef.h"

#include "core/script/windows/TWindow.h"

namespace VO50 {

void TWindowRef::Reset(TWindow* window) {
    if (mWindow == window) {
        mLost = false;
        return;
    }
    if (mWindow) mWindow->ForgetRef(this);
    mWindow = window;
    mLost = false;
    if (mWindow) mWindow->KeepRef(this);
}

}  // namespace VO50
