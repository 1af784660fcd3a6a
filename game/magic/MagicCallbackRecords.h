#pragma once

#include "game/base/JournalCallback.h"
#include "game/magic/JournalMagicBall.h"
#include "game/magic/MagicTile.h"
#include "game/magic/MagicTileSpline.h"

namespace velmora {

// The records through which a ball's move and a draining stretch tell the
// magic tab that they have ended. Each embeds the JournalCallback handed to
// the ball or the stretch (its owner is the record itself), calls the
// tab's handler, then marks itself done so that the tab can drop it. The
// tab keeps them by shared pointer in its lists; a record must stay at its
// address while its callback may run. Tab is the magic tab (it provides
// OnBallMoveDone(JournalMagicBall*) and OnSplineDone(MagicTilePtr,
// MagicSplinePtr)). Main thread only.
template <class Tab>
struct MagicBallCallback {
    MagicBallCallback(Tab* owner, JournalMagicBall* movingBall) : tab(owner), ball(movingBall) {
        callback.owner = this;
        callback.function = &Invoke;
    }
    MagicBallCallback(const MagicBallCallback&) = delete;
    MagicBallCallback& operator=(const MagicBallCallback&) = delete;

    static void Invoke(void* owner, int) {
        auto* self = static_cast<MagicBallCallback*>(owner);
        self->tab->OnBallMoveDone(self->ball);
        self->done = true;
    }

    bool done = false;
    Tab* tab;
    JournalMagicBall* ball;
    JournalCallback callback;
};

template <class Tab>
struct MagicSplineCallback {
    MagicSplineCallback(Tab* owner, MagicTilePtr onTile, MagicSplinePtr stretch)
        : tab(owner), tile(std::move(onTile)), spline(std::move(stretch)) {
        callback.owner = this;
        callback.function = &Invoke;
    }
    MagicSplineCallback(const MagicSplineCallback&) = delete;
    MagicSplineCallback& operator=(const MagicSplineCallback&) = delete;

    static void Invoke(void* owner, int) {
        auto* self = static_cast<MagicSplineCallback*>(owner);
        self->tab->OnSplineDone(self->tile, self->spline);
        self->done = true;
    }

    bool done = false;
    Tab* tab;
    // Null for the board's own stretches.
    MagicTilePtr tile;
    MagicSplinePtr spline;
    JournalCallback callback;
};

}  // namespace velmora
