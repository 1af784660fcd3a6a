#pragma once

#include "core/foundation/TVec.h"

namespace zvlib {

using VO50::TVec2;

// What the play window asks of the conversation controller that its HUD
// holds; the controller class implements it. Main thread only.
class GameplayConversationSeam {
public:
    enum State : int { kIdle = 0, kAnimating = 1, kInfoBox = 4 };

    virtual ~GameplayConversationSeam() = default;

    // True when the controller takes the press.
    virtual bool OnMouseDown(const TVec2& point) = 0;
    // The open box covers the location (scene and HUD pause under it).
    virtual bool IsBlocking() const = 0;
    virtual int GetState() const = 0;
    virtual bool HitTestInfoProgressBar(const TVec2& point) = 0;
    virtual bool IsInLogArea(const TVec2& point) = 0;
    virtual bool IsOverSlider(const TVec2& point) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Update(bool inputOn) = 0;
};

}  // namespace zvlib
