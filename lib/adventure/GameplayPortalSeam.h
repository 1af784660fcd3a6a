#pragma once

#include "core/foundation/str.h"

namespace VO50 {
class TLuaTable;
}

namespace zvlib {

using VO50::str;

// What the play window asks of the portal cursors (a 3D model played at
// the pointer over a portal area); the model portal controller implements
// it. Main thread only.
class GameplayPortalSeam {
public:
    virtual ~GameplayPortalSeam() = default;
    virtual void AddPortal(const str& name, const VO50::TLuaTable& animatedCursorInfo) = 0;
    virtual void Select(const str& name) = 0;
    virtual void ResetState() = 0;
    virtual void PlayCurrent() = 0;
    virtual void DrawCurrent() = 0;
};

}  // namespace zvlib
