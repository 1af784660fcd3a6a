/*
 * Keeps the end point of a straight stretch in step with its start, side and length. Code that
 * changes one of these directly must call UpdateEndPoint afterwards, as Turn does.
 */
#include "game/magic/MagicTileSpline.h"

#include "game/magic/MagicSides.h"

namespace velmora {

MagicTileSpline::MagicTileSpline(VO50::TVec2 pointOne_, int side_, float length_, VO50::TVec2 offsetOne_,
                                 VO50::TVec2 offsetTwo_)
    : side(side_), pointOne(pointOne_), offsetOne(offsetOne_), offsetTwo(offsetTwo_), length(length_) {
    UpdateEndPoint();
}

void MagicTileSpline::UpdateEndPoint() {
    // Starting again from pointOne keeps repeated calls from adding up lengths.
    pointTwo = pointOne;
    switch (side) {
        case kSideLeft:
            pointTwo.x -= length;
            break;
        case kSideBottom:
            pointTwo.y += length;
            break;
        case kSideRight:
            pointTwo.x += length;
            break;
        case kSideTop:
            pointTwo.y -= length;
            break;
        default:
            break;
    }
}

void MagicTileSpline::Turn() {
    side = TurnedSide(side);
    UpdateEndPoint();
}

}  // namespace velmora
