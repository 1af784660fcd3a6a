#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TVec.h"
#include "game/magic/MagicTileSpline.h"

namespace velmora {

class MagicRandom;

// One tile of the magic puzzle as the rules see it: its type, open sides,
// quarter turns, colour, cell, flow mark and stretches. No drawing and no
// tweens: the view turns and fades a tile by calling the steps below at the
// moments its animation reaches them (TurnSplines when a turn starts,
// OnRotated when it ends).
class MagicTile {
public:
    enum Type { kBox = 0, kBar = 1, kElbow = 2, kT = 3 };
    static constexpr int kTypes = 4;

    // A prototype. The open sides are (connections >> rotation) & 15, so
    // connections must hold its four side bits repeated up to bit 9 (turns
    // reach 6 during an appearance); a mask that does not is logged and
    // taken as its low four bits repeated.
    MagicTile(int tileType, int connections, float splineLength);
    // A board tile copied from a prototype: colour, connections, type and
    // stretch length; no turns, no stretches.
    static std::shared_ptr<MagicTile> CopyOf(const MagicTile& prototype);

    int OpenSides() const { return (connections >> rotation) & 15; }
    bool Opens(int side) const { return (OpenSides() & side) != 0; }

    // Every stretch's side turns a quarter turn with the tile.
    void TurnSplines();
    // A quarter turn has ended: rotation + 1, brought back into 0..3. True
    // when it wrapped (the view then resets its shown angle to rotation x
    // -0.25 turn).
    bool OnRotated();
    // A quarter turn with no animation: OnRotated, then TurnSplines.
    void RotateInstant();

    // The scramble of an appearance: no turn for a box, one for a bar, one
    // to three (one draw) for the others; rotation grows without wrapping
    // (up to 6) and the stretches turn along. Returns the quarter turns.
    int ScrambleForAppear(MagicRandom& random);
    // The spin at the end of an appearance's scaling, in whole turns: one to
    // three, either way (two draws); it leaves the look unchanged.
    static int AppearSpin(MagicRandom& random);

    // One stretch from place toward each side open now, in side order 1, 2,
    // 4, 8, each splineLength long.
    void CreateSplines();
    // Marks the tile reached; every stretch carries the flow, inward on the
    // given sides.
    void StartFlow(int entrySides);
    // Every stretch runs outward on the given sides and inward elsewhere.
    void SetSplineDirections(int exitSides);
    void StopFlow();
    bool HasActiveSpline() const;
    // The first stretch on that side, or null.
    MagicSplinePtr SplineOn(int side) const;

    // Restores a saved cell {present, type, flag, colour, turns}: the flag,
    // the colour and that many instant quarter turns.
    void LoadCellState(const std::uint8_t* cell);

    // Box tiles are marked at layout: clicks leave them alone.
    bool flag = false;
    // Reached by the last trace (the traces' visit mark).
    bool flowing = false;
    int column = 0;
    int row = 0;
    std::uint8_t colour = 5;
    // The colour the tile takes when its appearance ends (5: keep it).
    std::uint8_t pendingColour = 5;
    int connections = 0;
    int rotation = 0;
    float splineLength = 0.0f;
    int tileType = 0;
    // The tile's centre relative to the grid, set at layout.
    VO50::TVec2 place;
    std::vector<MagicSplinePtr> splines;
};

using MagicTilePtr = std::shared_ptr<MagicTile>;

}  // namespace velmora
