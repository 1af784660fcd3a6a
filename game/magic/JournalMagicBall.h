#pragma once

#include <memory>
#include <vector>

#include "core/foundation/TColor.h"
#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"
#include "game/base/JournalCallback.h"
#include "game/magic/MagicTile.h"
#include "game/magic/MagicTileSpline.h"

namespace VO50 {
class TLuaTable;
}

namespace zvlib {
class ParticleSystem;
class TM_Transform2D;
}  // namespace zvlib

namespace velmora {

// A ball of particles that runs along the flow's stretches while the board
// is tested and bursts in the colour of the tile it reaches. Its script
// (key "particle") reads "gActive" (1 emits), "dLocus" (the ball's place),
// "dAlpha", and, once "gExplode" is 1, "dColor" (red, green, blue). The
// "color" table gives "color_0", "color_1", ... until an entry reads (0, 0,
// 0, 0): 0 to 4 are the magics' colours, 5 the neutral colour; a table
// with fewer than six leaves the rest neutral white (logged). Held by a
// shared pointer; balls in flight are copies of the tab's prototype.
// Main thread only.
class JournalMagicBall {
public:
    // The colour of an entry the table does not give.
    static inline const VO50::TColor kNeutral{1.0f, 1.0f, 1.0f, 1.0f};

    // The prototype, from the tab's "ball" table.
    explicit JournalMagicBall(const VO50::TLuaTable& table);
    // A ball in flight: the prototype's script, times, colours, tile and
    // stretch; not finished, no callback, at (0, 0).
    static std::shared_ptr<JournalMagicBall> CopyOf(const JournalMagicBall& prototype);
    ~JournalMagicBall();
    JournalMagicBall(const JournalMagicBall&) = delete;
    JournalMagicBall& operator=(const JournalMagicBall&) = delete;

    // Its particles start afresh, emitting, at the point.
    void Start(VO50::TVec2 point);
    // Runs along the stretch as the flow does (from its side end to the
    // centre when reversed) at a steady pace over splinemovetime; the
    // record is called with 0 once when it arrives.
    void FollowSpline(JournalCallback* callback, MagicTilePtr tile, MagicSplinePtr spline);
    // Feeds and advances the particles; finished once they stopped
    // emitting ("gActive" 0) and the last one died.
    void Update(int elapsedMs, const VO50::TDrawSpec& parent);
    void StopEmitting();
    // A burst in the colour of the tile it reached.
    void Explode();

    // The colour of an index; neutral for one the table did not give.
    VO50::TColor ColourAt(int index) const;
    VO50::TVec2 GetPosition() const;

    bool finished = false;
    int splineMoveTime = 0;
    int side = 0;
    VO50::TDrawSpec spec;
    std::unique_ptr<zvlib::TM_Transform2D> transform;
    std::shared_ptr<zvlib::ParticleSystem> particles;
    std::vector<VO50::TColor> colours;
    MagicTilePtr tile;
    MagicSplinePtr spline;
    JournalCallback* callback = nullptr;

private:
    JournalMagicBall();
    void MakeParticles(const VO50::str& script);
    void OnMoveDone();
};

using JournalBallPtr = std::shared_ptr<JournalMagicBall>;

}  // namespace velmora
