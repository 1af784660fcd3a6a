#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TVec.h"

namespace velmora {

// One straight stretch the magic flows along: from a tile's centre to the
// middle of one of its open sides, or one of the board's own stretches
// (entry, exit, leaks, gem rays). Only the flow state and the geometry live
// here; the fade and the callback of a draining stretch belong to the view.
// Screen coordinates: y grows downward.
class MagicTileSpline {
public:
    MagicTileSpline() = default;
    // pointTwo follows from pointOne, side and length (UpdateEndPoint).
    MagicTileSpline(VO50::TVec2 pointOne, int side, float length, VO50::TVec2 offsetOne = {},
                    VO50::TVec2 offsetTwo = {});

    // pointTwo = pointOne moved by length toward side; any other side value
    // leaves it at pointOne.
    void UpdateEndPoint();
    // The side turns with its tile (a quarter turn clockwise) and the end
    // point follows.
    void Turn();

    // Where the flow starts and ends: reversed runs pointTwo to pointOne.
    VO50::TVec2 FlowStart() const { return reversed ? pointTwo : pointOne; }
    VO50::TVec2 FlowEnd() const { return reversed ? pointOne : pointTwo; }

    // Carries the flow; only active stretches get particles and balls.
    bool active = false;
    // The flow runs from the side into the centre.
    bool reversed = false;
    int side = 0;
    std::uint8_t colourCountMin = 0;
    std::uint8_t colourCountMax = 1;
    VO50::TVec2 pointOne;
    VO50::TVec2 pointTwo;
    VO50::TVec2 offsetOne;
    VO50::TVec2 offsetTwo;
    float length = 0.0f;
};

using MagicSplinePtr = std::shared_ptr<MagicTileSpline>;

}  // namespace velmora
