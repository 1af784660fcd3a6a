#pragma once

#include <cstdint>

#include "game/base/MagicType.h"

namespace velmora {

// The side bits of the magic tile puzzle, used for open sides, directions and
// entry sides alike: 1 left (toward x - 1), 2 bottom (toward y + 1), 4 right
// (toward x + 1), 8 top (toward y - 1). Row 0 is the top row.
enum MagicSide : int {
    kSideLeft = 1,
    kSideBottom = 2,
    kSideRight = 4,
    kSideTop = 8,
};

// The four sides in the order the board's walks take them.
inline constexpr int kSidesTopFirst[4] = {kSideTop, kSideBottom, kSideRight, kSideLeft};

// Colour indices 0 to 4 are the five magics (MagicType); 5 is no colour.
inline constexpr int kMagicColours = kMagicCount;
inline constexpr std::uint8_t kNoColour = kMagicNone;

constexpr int OppositeSide(int side) {
    switch (side) {
        case kSideLeft:
            return kSideRight;
        case kSideRight:
            return kSideLeft;
        case kSideTop:
            return kSideBottom;
        case kSideBottom:
            return kSideTop;
        default:
            return 0;
    }
}

// Where a quarter turn takes a side: top to right, right to bottom, bottom to
// left, left to top.
constexpr int TurnedSide(int side) {
    switch (side) {
        case kSideTop:
            return kSideRight;
        case kSideRight:
            return kSideBottom;
        case kSideBottom:
            return kSideLeft;
        case kSideLeft:
            return kSideTop;
        default:
            return side;
    }
}

constexpr int SideDx(int side) {
    return side == kSideLeft ? -1 : side == kSideRight ? 1 : 0;
}
constexpr int SideDy(int side) {
    return side == kSideTop ? -1 : side == kSideBottom ? 1 : 0;
}

// A board cell: column x, row y.
struct MagicCell {
    int x = 0;
    int y = 0;

    bool operator==(const MagicCell&) const = default;
    MagicCell Toward(int side) const { return {x + SideDx(side), y + SideDy(side)}; }
};

}  // namespace velmora
