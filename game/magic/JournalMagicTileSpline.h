#pragma once

#include <memory>

#include "core/render/TDrawSpec.h"
#include "game/base/JournalCallback.h"
#include "game/magic/MagicTileSpline.h"

namespace zvlib {
class TM_Transform2D;
}

namespace velmora {

// The drawn side of a flow stretch (its rules are the MagicTileSpline it
// wraps): an alpha of its own that FadeIn takes from 0 to 1, the time a
// draining stretch takes, and the record called when that fade ends.
// Held by a shared pointer. Main thread only.
class JournalMagicTileSpline {
public:
    // Over the stretch (a new empty one for null).
    explicit JournalMagicTileSpline(MagicSplinePtr stretch);
    // Over a new stretch from pointOne toward side.
    JournalMagicTileSpline(VO50::TVec2 pointOne, int side, float length, VO50::TVec2 offsetOne = {},
                           VO50::TVec2 offsetTwo = {});
    ~JournalMagicTileSpline();
    JournalMagicTileSpline(const JournalMagicTileSpline&) = delete;
    JournalMagicTileSpline& operator=(const JournalMagicTileSpline&) = delete;

    // Alpha 0, its tweens removed, then to 1 over durationMs (easing in and
    // out); OnFadedIn at the end.
    void FadeIn(int durationMs);
    // Calls the record with 0 once and forgets it.
    void OnFadedIn();

    zvlib::TM_Transform2D* GetTransform() const { return transform.get(); }

    MagicSplinePtr model;
    JournalCallback* callback = nullptr;
    VO50::TDrawSpec spec;
    std::unique_ptr<zvlib::TM_Transform2D> transform;
};

using JournalSplinePtr = std::shared_ptr<JournalMagicTileSpline>;

}  // namespace velmora
