/*
 * Traces the flow through a board, builds the stretches that belong to no single tile and decides
 * what drains next on a solved board. CheckBoard leaves its result in the tiles' flow marks and
 * stretches, which UpdateGoalSplines and SetupSplines then read, so they come after it. StartDrain
 * returns the first stretches to drain; each finished one is reported to OnSplineDone, which
 * returns the next. A stretch's active flag keeps it from being drained twice, and startSplines
 * and goalSplines are held in the order they drain.
 */
#include "game/magic/MagicFlow.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "game/magic/MagicSides.h"

namespace velmora {

namespace {

void StopFlowEverywhere(const MagicBoard& board) {
    for (const MagicTilePtr& tile : board.Tiles()) tile->StopFlow();
}

MagicCell CellOf(const MagicTile& tile) {
    return {tile.column, tile.row};
}

}  // namespace

MagicFlow::MagicFlow(const Settings& settings)
    : mSettings(settings), mDrainTime(settings.beginTimeToHideSpline) {}

// The unlocked colours are traced first, then the whole network, with the marks wiped before each
// pass because both use the tiles' flowing flag. Bit i of unlockedColours stands for colour i, so
// 5 checks colours 0 and 2. A colour without a box counts as not connected and keeps the board
// unsolved.
MagicFlow::CheckResult MagicFlow::CheckBoard(MagicBoard& board, unsigned unlockedColours) {
    CheckResult result;
    StopFlowEverywhere(board);
    bool ok = true;
    for (int i = 0; i < kMagicColours; ++i) {
        if (!(unlockedColours & (1u << i))) continue;
        const MagicTilePtr first = FindBox(board, i, nullptr);
        if (TraceColour(board, 0, first)) {
            // A burst is due when the colour goes from unconnected to connected; a later check
            // that still finds it joined adds none here.
            if (!colourConnected[size_t(i)]) {
                result.explosions.push_back({first->place, i});
                if (const MagicTilePtr second = FindBox(board, i, first.get()))
                    result.explosions.push_back({second->place, i});
            }
            colourConnected[size_t(i)] = true;
        } else {
            ok = false;
            colourConnected[size_t(i)] = false;
        }
    }
    StopFlowEverywhere(board);

    // The trace stands before the colour test so that it runs in either case: an unsolved board
    // needs its flow marks too.
    if (!TraceNetwork(board, board.startCell, kSideBottom) || !ok) return result;
    for (const MagicTilePtr& tile : board.Tiles())
        if (!tile->flowing) return result;

    result.solved = true;
    result.clearExplosions = true;
    result.explosions.clear();
    for (int i = 0; i < kMagicColours; ++i) {
        if (!(unlockedColours & (1u << i))) continue;
        const MagicTilePtr first = FindBox(board, i, nullptr);
        if (!first) continue;
        result.explosions.push_back({first->place, i});
        if (const MagicTilePtr second = FindBox(board, i, first.get()))
            result.explosions.push_back({second->place, i});
    }
    return result;
}

// An entry of 0 means the trace begins in this tile. A box entered from a side ends the trace with
// true, while the starting box is walked through. The flow marks stay set, so the caller has to
// clear them.
bool MagicFlow::TraceColour(const MagicBoard& board, int entrySide, const MagicTilePtr& start) {
    // Depth first along links of one colour, on a stack of our own; the
    // first branch that ends at another box (or a tile already reached)
    // decides.
    struct Frame {
        MagicTile* tile;
        int entry;
        int next;
    };
    std::vector<Frame> stack;
    // 1: go into the tile; 0 or 2: it ends the branch with false or true.
    const auto enter = [](MagicTile* tile, int entry) {
        if (!tile) return 0;
        if (tile->flowing) return 2;
        if (tile->tileType == MagicTile::kBox && entry != 0) return 2;
        tile->StartFlow(0);
        return 1;
    };
    const int first = enter(start.get(), entrySide);
    if (first != 1) return first == 2;
    stack.push_back({start.get(), entrySide, 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == 4) {
            stack.pop_back();
            continue;
        }
        const int side = kSidesTopFirst[frame.next++];
        if (side == frame.entry || !IsSameColourLink(board, side, *frame.tile)) continue;
        MagicTile* next = board.At(CellOf(*frame.tile).Toward(side)).get();
        const int step = enter(next, OppositeSide(side));
        if (step == 2) return true;
        if (step == 1) stack.push_back({next, OppositeSide(side), 0});
    }
    return false;
}

bool MagicFlow::IsSameColourLink(const MagicBoard& board, int side, const MagicTile& tile) {
    if (!tile.Opens(side)) return false;
    const MagicTilePtr& next = board.At(CellOf(tile).Toward(side));
    return next && next->colour == tile.colour && next->Opens(OppositeSide(side));
}

MagicTilePtr MagicFlow::FindBox(const MagicBoard& board, int colour, const MagicTile* except) {
    for (const MagicTilePtr& tile : board.Tiles())
        if (tile->tileType == MagicTile::kBox && tile->colour == colour && tile.get() != except) return tile;
    return nullptr;
}

// A tile's frame gathers the answers of its branches in ok and passes the outcome to the frame
// below when popped. One leak anywhere thus makes the result false, while the walk still goes on
// to mark the rest.
bool MagicFlow::TraceNetwork(const MagicBoard& board, MagicCell cell, int entrySide) {
    // Every tile reached is marked, even once the answer is false; each
    // tile looks down, up, right, then left, on a stack of our own.
    struct Frame {
        MagicCell cell;
        MagicTile* tile;
        int stage;
        bool ok;
    };
    static constexpr int kOrder[4] = {kSideBottom, kSideTop, kSideRight, kSideLeft};
    std::vector<Frame> stack;
    bool result = false;
    // True when a frame was pushed; otherwise result holds the answer.
    const auto enter = [&](MagicCell at, int entry) {
        MagicTile* tile = board.At(at).get();
        if (!tile) {
            result = false;
            return false;
        }
        // Covers loops and the look back at the tile the walk came from: that tile's own frame
        // reports its leaks, so it counts as true here.
        if (tile->flowing) {
            result = true;
            return false;
        }
        tile->StartFlow(entry);
        // With the bottom of the start tile closed nothing gets in, so its mark is taken back.
        if (at == board.startCell && !tile->Opens(kSideBottom)) {
            tile->StopFlow();
            result = false;
            return false;
        }
        stack.push_back({at, tile, 0, true});
        return true;
    };
    if (!enter(cell, entrySide)) return result;
    for (;;) {
        Frame& frame = stack.back();
        if (frame.stage == 4) {
            result = frame.ok;
            stack.pop_back();
            if (stack.empty()) return result;
            stack.back().ok = stack.back().ok && result;
            continue;
        }
        const int side = kOrder[frame.stage++];
        // Below the start tile and above the goal tile lie the entry and the exit, so these two
        // sides skip the neighbour test; the goal tile must still open its top.
        if (side == kSideBottom && frame.cell == board.startCell) continue;
        if (side == kSideTop && frame.cell == board.goalCell) {
            frame.ok = frame.ok && frame.tile->Opens(kSideTop);
            continue;
        }
        if (!frame.tile->Opens(side)) continue;
        const MagicCell next = frame.cell.Toward(side);
        const MagicTilePtr& neighbour = board.At(next);
        if (!neighbour || !neighbour->Opens(OppositeSide(side))) {
            frame.ok = false;
            continue;
        }
        // A pushed neighbour answers later, when it is popped; otherwise its answer is in result
        // now. The frame is fetched again because enter may have moved the stack's storage.
        if (!enter(next, OppositeSide(side))) stack.back().ok = stack.back().ok && result;
    }
}

void MagicFlow::MakeEntrySplines(const MagicBoard& board) {
    startSplines.clear();
    goalSplines.clear();
    gemSplines.clear();
    const float h = float(mSettings.tileHeight);
    const float entry = mSettings.defaultSplineLength;
    const float exit = mSettings.endSplineLength;
    const VO50::TVec2 p = board.CellPlace(board.startCell);
    // The lower stretch comes first, as the flow rises: with p.y 300, tile height 60 and length 20
    // they are placed at 380 and 360.
    for (const float y : {p.y + h + entry, p.y + h}) {
        auto s = std::make_shared<MagicTileSpline>(VO50::TVec2(p.x, y), kSideTop, entry);
        s->active = true;
        startSplines.push_back(s);
    }
    const VO50::TVec2 g = board.CellPlace(board.goalCell);
    for (const float y : {g.y - h, g.y - h - exit})
        goalSplines.push_back(std::make_shared<MagicTileSpline>(VO50::TVec2(g.x, y), kSideBottom, exit));
}

bool MagicFlow::UpdateGoalSplines(const MagicBoard& board) {
    const MagicTilePtr& goal = board.At(board.goalCell);
    const bool flows = goal && goal->flowing && goal->Opens(kSideTop);
    for (const MagicSplinePtr& s : goalSplines) {
        s->active = flows;
        if (flows) s->reversed = true;
    }
    return flows;
}

void MagicFlow::SetSplineColourRange(const std::vector<MagicSplinePtr>& splines, int highestColour) {
    for (const MagicSplinePtr& s : splines) {
        s->colourCountMin = 0;
        s->colourCountMax = std::uint8_t(highestColour);
    }
}

std::vector<MagicSplinePtr> MagicFlow::SetupSplines(const MagicBoard& board, int highestColour) {
    leakSplines.clear();
    std::vector<MagicSplinePtr> all;
    for (const MagicTilePtr& tile : board.Tiles()) {
        SetSplineColourRange(tile->splines, highestColour);
        all.insert(all.end(), tile->splines.begin(), tile->splines.end());
        const MagicCell cell = CellOf(*tile);
        if (!(cell == board.goalCell)) AddLeakSpline(board, kSideTop, *tile);
        if (!(cell == board.startCell)) AddLeakSpline(board, kSideBottom, *tile);
        AddLeakSpline(board, kSideRight, *tile);
        AddLeakSpline(board, kSideLeft, *tile);
    }
    SetSplineColourRange(startSplines, highestColour);
    SetSplineColourRange(goalSplines, highestColour);
    SetSplineColourRange(leakSplines, highestColour);
    for (const auto* list : {&startSplines, &goalSplines, &leakSplines, &gemSplines})
        all.insert(all.end(), list->begin(), list->end());
    return all;
}

// The tile's own stretch on this side must be active and outward, and the cell beyond must hold no
// tile: a neighbour that doesn't open back gives no leak stretch.
void MagicFlow::AddLeakSpline(const MagicBoard& board, int side, const MagicTile& tile) {
    if (!tile.Opens(side)) return;
    const MagicSplinePtr* from = nullptr;
    for (const MagicSplinePtr& s : tile.splines) {
        if (s->side == side && s->active && !s->reversed) {
            from = &s;
            break;
        }
    }
    if (!from || board.At(CellOf(tile).Toward(side))) return;
    auto leak = std::make_shared<MagicTileSpline>((*from)->pointTwo, side, mSettings.leakingSplineLength,
                                                  mSettings.leakEndOffset, mSettings.leakStartOffset);
    leak->active = true;
    leakSplines.push_back(leak);
}

void MagicFlow::AddSolvedGoalSplines() {
    const float length = mSettings.endSplineLength;
    for (int i = 0; i < 2 && !goalSplines.empty(); ++i) {
        const MagicTileSpline& last = *goalSplines.back();
        // The smaller y is the upper end, whichever point holds it: ends at 10 and 40 with length
        // 30 put the new stretch at -20. The second pass stacks on the one just added.
        const VO50::TVec2 top(last.pointOne.x, std::min(last.pointOne.y, last.pointTwo.y));
        auto s = std::make_shared<MagicTileSpline>(VO50::TVec2(top.x, top.y - length), kSideBottom, length);
        s->active = true;
        s->reversed = true;
        goalSplines.push_back(s);
    }
}

MagicSplinePtr MagicFlow::AddGemSpline(VO50::TVec2 from, VO50::TVec2 to, int colour) {
    // A ray runs at a free angle and not toward a side, so its end and length are set here: from
    // (10, 20) to (13, 24) the length is 5.
    auto s = std::make_shared<MagicTileSpline>(from, 0, 0.0f);
    s->pointTwo = to;
    s->length = float(std::hypot(double(to.x) - from.x, double(to.y) - from.y));
    s->active = true;
    s->colourCountMin = std::uint8_t(colour);
    s->colourCountMax = std::uint8_t(colour);
    gemSplines.push_back(s);
    return s;
}

void MagicFlow::CelebrateTiles(const MagicBoard& board) {
    struct Step {
        MagicCell cell;
        int entry;
    };
    std::vector<std::uint8_t> visited(size_t(board.Columns() * board.Rows()), 0);
    std::vector<Step> stack{{board.goalCell, kSideTop}};
    // Pushed in reverse, so right, left, top, bottom are walked in that
    // order.
    static constexpr int kOrder[4] = {kSideBottom, kSideTop, kSideLeft, kSideRight};
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        const MagicTilePtr& tile = board.At(step.cell);
        // This test also guards the index below, as a cell off the board yields no tile.
        if (!tile) continue;
        std::uint8_t& seen = visited[size_t(step.cell.x * board.Rows() + step.cell.y)];
        if (seen) continue;
        seen = 1;
        tile->SetSplineDirections(step.entry);
        for (const int side : kOrder)
            if (side != step.entry && tile->Opens(side))
                stack.push_back({step.cell.Toward(side), OppositeSide(side)});
    }
}

// Clearing active when the drain starts makes a second request for the same stretch do nothing, so
// callers needn't check. Each accepted request adds one pending drain, which OnSplineDone takes
// off again. With a default length of 60 and a drain time of 400, a stretch of 30 lasts 200 ms.
void MagicFlow::DrainSpline(const MagicTilePtr& tile, const MagicSplinePtr& spline, std::vector<Drain>& out) {
    if (!spline || !spline->active) return;
    spline->active = false;
    ++mPendingDrains;
    // A zero default length would divide by zero: such stretches take the
    // whole drain time.
    const float share =
        mSettings.defaultSplineLength > 0.0f ? spline->length / mSettings.defaultSplineLength : 1.0f;
    const float ms = share * float(mDrainTime);
    const int duration = std::isfinite(ms) ? int(std::clamp(ms, 0.0f, float(INT_MAX / 2))) : 0;
    out.push_back({tile, spline, duration});
}

std::vector<MagicFlow::Drain> MagicFlow::StartDrain(const MagicBoard& board) {
    std::vector<Drain> out;
    mDrainTime = mSettings.beginTimeToHideSpline;
    mPendingDrains = 0;
    if (!startSplines.empty()) DrainSpline(nullptr, startSplines.front(), out);
    // Comes before the boxes drain, because OnSplineDone and FlowIntoNeighbour follow the
    // directions set here.
    CelebrateTiles(board);
    for (const MagicTilePtr& tile : board.Tiles()) {
        if (tile->tileType != MagicTile::kBox) continue;
        for (const MagicSplinePtr& s : tile->splines) DrainSpline(tile, s, out);
    }
    return out;
}

std::vector<MagicFlow::Drain> MagicFlow::OnSplineDone(const MagicBoard& board, const MagicTilePtr& tile,
                                                      const MagicSplinePtr& spline) {
    std::vector<Drain> out;
    if (mPendingDrains > 0) --mPendingDrains;
    if (tile) {
        if (tile->HasActiveSpline()) {
            // While an inward stretch has yet to start draining, the tile waits; a later report
            // finds none left and releases the outward ones.
            for (const MagicSplinePtr& s : tile->splines)
                if (s->active && s->reversed) return out;
            const std::vector<MagicSplinePtr> splines = tile->splines;
            for (const MagicSplinePtr& s : splines)
                if (!s->reversed) DrainSpline(tile, s, out);
        } else if (CellOf(*tile) == board.goalCell) {
            if (!goalSplines.empty()) DrainSpline(nullptr, goalSplines.front(), out);
        } else {
            // Nothing is left active, as with a box, whose stretches start together in StartDrain:
            // the flow passes on through the outward sides.
            for (const int side : kSidesTopFirst) FlowIntoNeighbour(board, *tile, side, out);
        }
        return out;
    }
    // Gives the index after this stretch, or -1 if the list lacks it. For the second of two entry
    // stretches that is 2, past the end, and the start tile takes over.
    const auto next = [&](const std::vector<MagicSplinePtr>& list) -> int {
        const auto at = std::find(list.begin(), list.end(), spline);
        return at == list.end() ? -1 : int(at - list.begin()) + 1;
    };
    if (const int i = next(startSplines); i >= 0) {
        if (size_t(i) < startSplines.size()) {
            DrainSpline(nullptr, startSplines[size_t(i)], out);
        } else if (const MagicTilePtr& start = board.At(board.startCell)) {
            DrainSpline(start, start->SplineOn(kSideBottom), out);
        }
    } else if (const int j = next(goalSplines); j >= 0 && size_t(j) < goalSplines.size()) {
        DrainSpline(nullptr, goalSplines[size_t(j)], out);
    } else {
        // Reached after the last exit stretch and again after each ray; by then the rays are
        // inactive, so the repeat adds nothing.
        DrainGemSplines(out);
    }
    return out;
}

// The outward stretch may have drained already, so its direction is tested and not its active
// flag.
void MagicFlow::FlowIntoNeighbour(const MagicBoard& board, const MagicTile& tile, int side,
                                  std::vector<Drain>& out) {
    if (!tile.Opens(side)) return;
    bool outward = false;
    for (const MagicSplinePtr& s : tile.splines) outward = outward || (s->side == side && !s->reversed);
    if (!outward) return;
    const MagicTilePtr& next = board.At(CellOf(tile).Toward(side));
    if (next && next->HasActiveSpline()) DrainSpline(next, next->SplineOn(OppositeSide(side)), out);
}

void MagicFlow::DrainGemSplines(std::vector<Drain>& out) {
    for (const MagicSplinePtr& s : gemSplines) DrainSpline(nullptr, s, out);
}

// With an end time of 300, 310 less 16 gives 294 and is raised to 300. An elapsed time past the
// remainder gives 0 first, so the subtraction can't go below zero. Stretches already handed out
// keep their duration.
void MagicFlow::TickDrainTime(int elapsedMs) {
    if (mDrainTime > mSettings.endTimeToHideSpline)
        mDrainTime = elapsedMs < mDrainTime ? mDrainTime - elapsedMs : 0;
    if (mDrainTime < mSettings.endTimeToHideSpline) mDrainTime = mSettings.endTimeToHideSpline;
}

}  // namespace velmora
