#pragma once

#include <memory>

#include "core/foundation/TTask.h"

namespace VO50 {

class TClock;
class TWindow;

// A window's animation task: runs the window's Update while it answers
// true. It lives in its modal window's task list (which owns it) on the
// modal's clock, so it pauses with that modal window. The window is not
// owned; the two unbind each other when either goes.
class TWindowAnim : public TAnimTask {
public:
    TWindowAnim(TWindow* window, std::shared_ptr<TClock> clock);
    ~TWindowAnim() override;

    // The window's Update; false once the window is gone.
    bool Animate() override;

    TWindow* GetWindow() const { return mWindow; }
    void SetWindow(TWindow* window) { mWindow = window; }

private:
    TWindow* mWindow;
};

}  // namespace VO50
