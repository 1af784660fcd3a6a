/*
 * Carries out the rules of one puzzle tile: turning, scrambling and marking the flow through it.
 * The rotation count, which OpenSides reads, and the side kept in each stretch turn separately, so
 * a complete quarter turn needs both OnRotated and TurnSplines. CreateSplines reads place and the
 * current rotation, so both must be set before it runs. The flow methods then work on whatever
 * stretches exist.
 */
#include "game/magic/MagicTile.h"

#include "core/foundation/Log.h"
#include "game/magic/MagicRandom.h"
#include "game/magic/MagicSides.h"

namespace velmora {

MagicTile::MagicTile(int tileType_, int connections_, float splineLength_)
    : connections(connections_), splineLength(splineLength_), tileType(tileType_) {
    // Bits 4..9 must repeat bits 0..5, so that shifting by up to six turns
    // still gives the turned sides.
    if (((connections >> 4) & 0x3F) != (connections & 0x3F)) {
        // Copies the low four bits into bits 4 to 7 and 8 to 11: 5 (left and right) becomes 0x555,
        // which is 1365.
        const int repeated = (connections & 15) * 0x111;
        VO50::WriteLog(
            VO50::str::Format("Magic tile type %d: connections %d do not repeat its four sides; taken as %d.",
                              tileType, connections, repeated));
        connections = repeated;
    }
}

std::shared_ptr<MagicTile> MagicTile::CopyOf(const MagicTile& prototype) {
    auto tile = std::make_shared<MagicTile>(prototype);
    tile->flag = false;
    tile->flowing = false;
    tile->column = 0;
    tile->row = 0;
    tile->pendingColour = kNoColour;
    tile->rotation = 0;
    tile->place = {};
    // The copy starts out sharing the prototype's stretch pointers; if they stayed, turning one
    // tile would turn the other's stretches.
    tile->splines.clear();
    return tile;
}

void MagicTile::TurnSplines() {
    for (const MagicSplinePtr& s : splines) s->Turn();
}

bool MagicTile::OnRotated() {
    ++rotation;
    bool wrapped = false;
    while (rotation > 3) {
        rotation -= 4;
        wrapped = true;
    }
    return wrapped;
}

void MagicTile::RotateInstant() {
    OnRotated();
    TurnSplines();
}

int MagicTile::ScrambleForAppear(MagicRandom& random) {
    if (tileType == kBox) return 0;
    const int turns = tileType == kBar ? 1 : random.NextInt(1, 3);
    for (int i = 0; i < turns; ++i) {
        TurnSplines();
        ++rotation;
    }
    return turns;
}

int MagicTile::AppearSpin(MagicRandom& random) {
    const int turns = random.NextInt(1, 3);
    return random.NextInt(0, 1) == 1 ? turns : -turns;
}

void MagicTile::CreateSplines() {
    splines.clear();
    for (const int side : {kSideLeft, kSideBottom, kSideRight, kSideTop})
        if (Opens(side)) splines.push_back(std::make_shared<MagicTileSpline>(place, side, splineLength));
}

void MagicTile::StartFlow(int entrySides) {
    flowing = true;
    for (const MagicSplinePtr& s : splines) {
        s->active = true;
        s->reversed = (entrySides & s->side) != 0;
    }
}

void MagicTile::SetSplineDirections(int exitSides) {
    // The mask has the opposite sense to StartFlow's: on a left-right tile, StartFlow(1) and
    // SetSplineDirections(4) both reverse only the left stretch.
    for (const MagicSplinePtr& s : splines) s->reversed = (exitSides & s->side) == 0;
}

void MagicTile::StopFlow() {
    flowing = false;
    for (const MagicSplinePtr& s : splines) s->active = false;
}

bool MagicTile::HasActiveSpline() const {
    for (const MagicSplinePtr& s : splines)
        if (s->active) return true;
    return false;
}

MagicSplinePtr MagicTile::SplineOn(int side) const {
    for (const MagicSplinePtr& s : splines)
        if (s->side == side) return s;
    return nullptr;
}

void MagicTile::LoadCellState(const std::uint8_t* cell) {
    flag = cell[2] != 0;
    colour = cell[3];
    // These turns add to the present rotation, so the saved count is right only for a tile still
    // at rotation 0.
    for (int i = 0; i < cell[4]; ++i) RotateInstant();
}

}  // namespace velmora
