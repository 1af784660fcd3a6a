/*
 * Builds a puzzle board by repeated random attempts, each starting from an empty grid. An attempt
 * first lays an uncoloured path from start to goal, then sweeps over the connected tiles again and
 * again, turning some into T junctions, extending or adding boxes and handing out colours, until
 * the tile budget is spent and every colour count is 0. The sweeps share the counts, the budget
 * and mSides, a bordered copy of each cell's open sides that must be settled after a tile is
 * placed or turned. A dead end on the path, a long stall or an impossible junction drops the
 * attempt.
 */
#include "game/magic/MagicBoardGenerator.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <utility>

#include "core/foundation/Log.h"
#include "game/magic/MagicRandom.h"
#include "lib/frame/LibraryFrame.h"

namespace velmora {

namespace {

constexpr int kSides[4] = {kSideLeft, kSideBottom, kSideRight, kSideTop};

// Stops at 0 because the budget is unsigned: tiles may still be placed once it is spent, and a
// wrap would make it huge.
std::uint32_t LessOne(std::uint32_t budget) {
    return budget > 0 ? budget - 1 : 0;
}

// The open sides of a tile's connections at a number of quarter turns.
int OpenAt(int connections, int turns) {
    // Bits 4 to 6 supply the sides shifted in, so this is a rotation only if connections repeats
    // its low side bits there.
    return (connections >> turns) & 15;
}

}  // namespace

// The limits are copied, but random is held by reference and must outlive the generator.
MagicBoardGenerator::MagicBoardGenerator(const MagicBoardLimits& limits, const MagicPrototypes& prototypes,
                                         MagicRandom& random)
    : mLimits(limits), mPrototypes(prototypes), mRandom(random) {}

std::uint32_t MagicBoardGenerator::TileBudget(const MagicBoardLimits& limits, int location, int forFunBonus) {
    const std::uint32_t n = (std::uint32_t(location) + 1u) * std::uint32_t(limits.incrementValue) +
                            std::uint32_t(forFunBonus) + std::uint32_t(limits.tileMin);
    // Location 2, an increment of 3, no bonus and a minimum of 5 give 3 x 3 + 5 = 14, unless
    // tileMax is lower.
    return std::min(n, std::uint32_t(limits.tileMax));
}

void MagicBoardGenerator::BoardSize(const MagicBoardLimits& limits, std::uint32_t budget, int extra,
                                    int& columns, int& rows) {
    // In 64 bits: a budget near the top of the unsigned range stays exact.
    const std::int64_t quarter = std::int64_t(budget / 4u);
    rows = int(std::min<std::int64_t>(limits.rowMax, limits.rowMin + quarter));
    columns = int(std::min<std::int64_t>(limits.colMax, limits.colMin + quarter));
    const std::int64_t wanted = std::int64_t(budget) + extra;
    // With minimum 2, maximum 7, budget 8 and extra 10, the first grid of 4 x 4 has 16 of the 18
    // cells wanted, so it becomes 5 x 5. A side at its maximum stays there while the other goes on
    // growing.
    while (std::int64_t(rows) * columns < wanted && !(rows == limits.rowMax && columns == limits.colMax)) {
        rows = std::min(limits.rowMax, rows + 1);
        columns = std::min(limits.colMax, columns + 1);
    }
}

bool MagicBoardGenerator::PrototypesFit(const MagicPrototypes& prototypes, VO50::str* why) {
    static const char* const kNames[MagicTile::kTypes] = {"box", "bar", "elbow", "T"};
    for (int type = 0; type < MagicTile::kTypes; ++type) {
        if (prototypes[size_t(type)]) continue;
        if (why) *why = VO50::str::Format("there is no %s tile", kNames[type]);
        return false;
    }
    const int box = prototypes[MagicTile::kBox]->connections & 15;
    const int bar = prototypes[MagicTile::kBar]->connections & 15;
    const int elbow = prototypes[MagicTile::kElbow]->connections & 15;
    const int t = prototypes[MagicTile::kT]->connections & 15;
    // Bar and elbow must match exactly because they are given fixed numbers of turns. Box and T
    // are turned until their open sides suit the cell, so for them the number of open sides is
    // enough.
    const struct {
        bool fits;
        const char* name;
        int sides;
    } checks[] = {{std::popcount(unsigned(box)) == 1, "box", box},
                  {bar == (kSideTop | kSideBottom), "bar", bar},
                  {elbow == (kSideTop | kSideRight), "elbow", elbow},
                  {std::popcount(unsigned(t)) == 3, "T", t}};
    for (const auto& check : checks) {
        if (check.fits) continue;
        if (why) *why = VO50::str::Format("the %s tile opens sides %d unturned", check.name, check.sides);
        return false;
    }
    return true;
}

MagicBoardGenerator::Outcome MagicBoardGenerator::GenerateBoard(MagicBoard& board, const Request& request) {
    mLastAttempts = 0;
    // Leaving here keeps the bonus and the last budget as they were; only the attempt count has
    // been cleared.
    if (!request.chargeColour && board.present) return Outcome::kKept;
    // The bonus adds up over the generator's lifetime and is kept even if no board can be made.
    if (request.forFun) mForFunBonus += mLimits.forFunIncrement;

    const std::uint32_t n = TileBudget(mLimits, request.location, mForFunBonus);
    mLastBudget = n;

    Counts colourCounts{};
    int extra = 0;
    const int colours = std::clamp(mLimits.colourMax, 0, kMagicColours);
    for (int i = 0; i < colours; ++i) {
        if (!(request.unlockedColours & (1u << i))) continue;
        // Two cells are reserved per colour, which is why the log line halves extra. A count of 3
        // means the colour is not on the board yet, 2 that it has started, and each box given the
        // colour then takes off one until 0.
        extra += 2;
        colourCounts[size_t(i)] = 3;
    }

    int columns = 0;
    int rows = 0;
    BoardSize(mLimits, n, extra, columns, rows);
    board.present = false;
    // A negative size must not reach Reset, where the cast to size_t would ask for an enormous
    // grid.
    board.Reset(std::max(columns, 0), std::max(rows, 0));

    // Each of these would keep the attempts below from ever ending.
    VO50::str why;
    if (columns < 1 || rows < 1)
        why = VO50::str::Format("the grid is %d x %d cells", columns, rows);
    else if (extra == 0)
        why = "no colour is unlocked";
    else if (PrototypesFit(mPrototypes, &why))
        why = VO50::str();

    if (why.IsEmpty()) {
        mBoard = &board;
        // A failed attempt needs no undoing: the next one empties the grid and copies the counts
        // afresh, while the random source has moved on and gives other draws.
        for (int attempt = 1; attempt <= mMaxAttempts; ++attempt) {
            mLastAttempts = attempt;
            if (Attempt(n, colourCounts)) {
                board.present = true;
                return Outcome::kMade;
            }
        }
        // The last attempt leaves a partly built grid behind, so it is emptied. As present stays
        // false, a later call tries again.
        board.Reset(columns, rows);
        why = VO50::str::Format("%d attempts failed", mMaxAttempts);
    }
    VO50::WriteLog(VO50::str::Format("No magic board made (%d x %d cells, %u tiles, %d colours): %s.",
                                     columns, rows, n, extra / 2, why.CStr()));
    return Outcome::kFailed;
}

bool MagicBoardGenerator::Attempt(std::uint32_t n, const Counts& colourCounts) {
    MagicBoard& board = *mBoard;
    mAttemptBroken = false;

    // The colour of the first T on the main path; callers make sure one
    // entry is 3.
    Counts counts = colourCounts;
    int k = 0;
    do {
        k = mRandom.Pick(kMagicColours);
    } while (counts[size_t(k)] != 3);
    // This is now the only count of 2, so the uncoloured start tile can take no other colour when
    // the first sweep enters it.
    counts[size_t(k)] = 2;

    std::uint32_t budget = n;
    if (!WalkMainPath(board, budget)) return false;

    // A sweep that leaves the budget unchanged costs one and a sweep that uses some earns one
    // back, so the attempt ends once barren sweeps outnumber the others by 100.
    int stall = 100;
    bool done = false;
    while (budget > 0 || !done) {
        const std::uint32_t before = budget;
        // The result is ignored on purpose of the loop: a sweep that stops early keeps what it
        // built, and the next one starts again from the start cell. Only mAttemptBroken ends the
        // attempt at once.
        ColourBranches(budget, counts);
        if (mAttemptBroken) return false;
        if (budget == before) {
            if (--stall <= 0) return false;
        } else {
            ++stall;
        }
        done = std::all_of(counts.begin(), counts.end(), [](int c) { return c == 0; });
    }
    return true;
}

bool MagicBoardGenerator::WalkMainPath(MagicBoard& board, std::uint32_t& budget) {
    // Set here as well because this method can be called without GenerateBoard, and ResetSides and
    // Place work on mBoard.
    mBoard = &board;
    board.Reset(board.Columns(), board.Rows());
    ResetSides();
    MagicCell pos = board.startCell;
    // The start tile counts as entered from below, which keeps its bottom side open as the way
    // into the board.
    int dir = kSideBottom;
    while (!(pos == board.goalCell)) {
        if (!StepPath(pos, dir, true, budget, &board.goalCell)) return false;
        // dir is the side the next cell is entered by: the move is away
        // from it.
        pos = pos.Toward(OppositeSide(dir));
        budget = LessOne(budget);
    }
    // The top must stay open as the exit. Entered from the right, the unturned elbow already fits;
    // entered from the left, three turns make it open left and top.
    const MagicTilePtr goal = Place(dir == kSideBottom ? MagicTile::kBar : MagicTile::kElbow, pos);
    if (dir == kSideLeft)
        for (int i = 0; i < 3; ++i) goal->RotateInstant();
    Settle(*goal);
    budget = LessOne(budget);
    return true;
}

// The border lets a neighbour be looked up without a bounds test. On 5 x 5 cells the stride is 7
// and there are 49 entries; cell (0, 0) is entry 8, and one step left reaches entry 1, which is
// kOff.
void MagicBoardGenerator::ResetSides() {
    const int columns = mBoard->Columns();
    const int rows = mBoard->Rows();
    mStride = rows + 2;
    mSides.assign(size_t((columns + 2) * mStride), kOff);
    for (int x = 0; x < columns; ++x)
        for (int y = 0; y < rows; ++y) mSides[size_t(Index({x, y}))] = 0;
}

void MagicBoardGenerator::Settle(const MagicTile& tile) {
    mSides[size_t(Index({tile.column, tile.row}))] = std::uint8_t(kTile | tile.OpenSides());
}

int MagicBoardGenerator::Step(int side) const {
    switch (side) {
        case kSideLeft:
            return -mStride;
        case kSideRight:
            return mStride;
        case kSideTop:
            return -1;
        default:
            return 1;
    }
}

// Replaces whatever the cell held. mSides still describes the old content until the caller runs
// Settle.
MagicTilePtr MagicBoardGenerator::Place(int type, MagicCell pos) {
    MagicTilePtr tile = MagicTile::CopyOf(*mPrototypes[size_t(type)]);
    mBoard->Put(pos, tile);
    return tile;
}

// On success dir has become the side by which the next cell is entered. It is unchanged after a
// bar, since going straight enters the next cell by the same side.
bool MagicBoardGenerator::StepPath(MagicCell pos, int& dir, bool towardsGoal, std::uint32_t budget,
                                   const MagicCell* goal) {
    if (towardsGoal && !goal) {
        zvlib::ReportError("Need endLocation if going towards goal!", "journalmagictab", __LINE__, false);
        return false;
    }
    int free = FreeExits(pos, dir);
    if (free == 0) return false;

    const bool vertical = dir == kSideBottom || dir == kSideTop;
    const bool horizontal = dir == kSideLeft || dir == kSideRight;
    const bool turn = vertical ? (free & (kSideLeft | kSideRight)) != 0
                               : horizontal && (free & (kSideBottom | kSideTop)) != 0;
    // Both turn and straight are taken from the exits before they are narrowed below, so the
    // narrowing affects only the way out of an elbow.
    const bool straight = CanGoStraight(dir, free);

    if (towardsGoal) {
        free &= ~kSideBottom;
        const std::int64_t distance = std::abs(pos.y - goal->y) + std::abs(pos.x - goal->x);
        // From (2, 4) to a goal at (2, 0) the distance is 4, so a budget of 1 to 4 leaves an elbow
        // only the top exit. A spent budget lifts this limit.
        if (budget != 0 && distance >= std::int64_t(budget) && pos.y != goal->y) free = kSideTop;
    }

    // The coin is tossed only when both shapes are possible. An extra draw here would shift all
    // later ones and change the board a given random state produces.
    const bool bar = !turn || (straight && mRandom.Pick(2) == 1);
    if (bar) {
        if (!straight) return false;
        const MagicTilePtr tile = Place(MagicTile::kBar, pos);
        if (horizontal) tile->RotateInstant();
        Settle(*tile);
        return true;
    }

    // Placed before the way out is known: a dead end leaves it unturned.
    const MagicTilePtr tile = Place(MagicTile::kElbow, pos);
    Settle(*tile);
    // The entry side is ruled out again because free may have been set to the top above, whatever
    // side the cell was entered by.
    const bool up = dir != kSideBottom && (free & kSideTop);
    const bool down = dir != kSideTop && (free & kSideBottom);
    const bool right = dir != kSideLeft && (free & kSideRight);
    const bool left = dir != kSideRight && (free & kSideLeft);
    int go = 0;
    if (up) {
        go = down && mRandom.NextInt(0, 1) == 0 ? kSideBottom : kSideTop;
    } else if (down) {
        go = kSideBottom;
    } else if (right) {
        if (left) {
            // Sideways moves head for the goal's column; on that column, or without a goal, a coin
            // decides.
            if (towardsGoal && pos.x != goal->x)
                go = pos.x > goal->x ? kSideLeft : kSideRight;
            else
                go = mRandom.NextInt(0, 1) != 0 ? kSideRight : kSideLeft;
        } else {
            go = kSideRight;
        }
    } else if (left) {
        go = kSideLeft;
    } else {
        return false;
    }

    // Unturned the elbow opens top and right; each case turns it to open
    // the entry side and the way out.
    int turns = 0;
    // One turn opens right and bottom, two bottom and left, three left and top. Each case reads
    // the old dir for its turns before replacing it with the side opposite the way out.
    switch (go) {
        case kSideTop:
            turns = dir == kSideLeft ? 3 : 0;
            dir = kSideBottom;
            break;
        case kSideBottom:
            turns = dir == kSideLeft ? 2 : 1;
            dir = kSideTop;
            break;
        case kSideRight:
            turns = dir == kSideBottom ? 1 : 0;
            dir = kSideLeft;
            break;
        default:
            turns = dir == kSideTop ? 3 : 2;
            dir = kSideRight;
            break;
    }
    for (int i = 0; i < turns; ++i) tile->RotateInstant();
    Settle(*tile);
    return true;
}

bool MagicBoardGenerator::ColourBranches(std::uint32_t& budget, Counts& counts) {
    const MagicBoard& board = *mBoard;
    // A depth-first walk over the connected tiles from the start cell, each
    // tile's work done on entry and its neighbours taken in the order its
    // entry gave; kept on a stack of our own so that a large board cannot
    // exhaust the thread's. The visit marks keep a cycle from looping.
    const int rows = board.Rows();
    // These marks are indexed like the board's cells, without the border that Index allows for.
    mVisited.assign(size_t(board.Columns() * rows), 0);
    mWalk.clear();
    BranchFrame root;
    root.pos = board.startCell;
    mVisited[size_t(root.pos.x * rows + root.pos.y)] = 1;
    // No cell adjoins (-1, -1), so none of the start tile's neighbours is left out as the one it
    // was reached from.
    if (!EnterBranch({-1, -1}, budget, counts, root)) return false;
    mWalk.push_back(root);
    while (!mWalk.empty()) {
        // This reference points into mWalk, so all that is needed from it, including the step of
        // next, is taken before push_back can move the frames.
        BranchFrame& top = mWalk.back();
        if (top.next == top.count) {
            mWalk.pop_back();
            continue;
        }
        const MagicCell from = top.pos;
        BranchFrame frame;
        frame.pos = from.Toward(top.sides[size_t(top.next++)]);
        std::uint8_t& seen = mVisited[size_t(frame.pos.x * rows + frame.pos.y)];
        if (seen) continue;
        seen = 1;
        if (!EnterBranch(from, budget, counts, frame)) return false;
        mWalk.push_back(frame);
    }
    return true;
}

bool MagicBoardGenerator::EnterBranch(MagicCell from, std::uint32_t& budget, Counts& counts,
                                      BranchFrame& frame) {
    const MagicBoard& board = *mBoard;
    const MagicCell pos = frame.pos;
    // The tile is replaced below when it becomes a T or is extended; it is
    // not looked at through this pointer after that.
    const MagicTile* tile = board.At(pos).get();
    if (!tile) return false;
    const int c = tile->colour;
    int sel = c;
    bool branch = false;
    int t = 1;
    // Worked out once, when first needed: the board does not change before
    // a T is made.
    int junctionSides = -1;
    const auto usable = [&] {
        if (junctionSides < 0) junctionSides = TJunctionSides(pos);
        return junctionSides;
    };
    // An uncoloured tile, or one whose colour has just started, has to become a T here. If it
    // cannot, the sweep stops.
    if (c == kNoColour || counts[size_t(c)] == 2) {
        if (usable() == 0) return false;
        sel = PickColour(c, counts, 2);
        if (sel == kNoColour) return false;
        branch = true;
        t = 2;
    } else if (PickColour(kNoColour, counts, 3) != kNoColour) {
        // The PickColour call in the condition makes its own draw although only its success
        // matters, so it is part of the fixed order of draws.
        branch = mRandom.Pick(3) == 0;
    }

    bool junction = false;
    if (pos == board.goalCell && tile->tileType != MagicTile::kT) {
        // The goal tile has to become a T too, whatever its colour, and the sweep stops while it
        // cannot.
        if (usable() == 0) return false;
        junction = true;
    } else {
        junction = branch && usable() != 0;
    }

    if (junction) {
        if (!MakeTJunction(pos, usable(), sel, counts)) return false;
    } else if (tile->tileType == MagicTile::kBox && budget > 0 && mRandom.NextInt(0, 1) == 0) {
        // The side the box is entered by, from the tile it caps.
        int d = 0;
        // A box at (2, 3) reached from (2, 4) has the smaller row, so it is entered by its bottom
        // side.
        if (pos.x == from.x)
            d = pos.y >= from.y ? kSideTop : kSideBottom;
        else
            d = pos.x >= from.x ? kSideLeft : kSideRight;
        // Without a goal, StepPath fails only when no exit is free and before it places anything,
        // so the box and its count then stay as they were.
        if (StepPath(pos, d, false, 0, nullptr)) {
            board.At(pos)->colour = std::uint8_t(sel);
            // The box has become a bar or elbow, so the one taken off when the box was coloured is
            // given back; the box that later ends this branch takes it off again.
            ++counts[size_t(sel)];
        }
    }

    // This has to come before the neighbours are gathered: the boxes that close the new open ends
    // are among the tiles to colour and walk.
    for (const int side : kSidesTopFirst) CapWithBox(pos, side, budget);

    std::array<int, 4>& sides = frame.sides;
    frame.count = 0;
    frame.next = 0;
    for (const int side : kSidesTopFirst)
        if (IsConnectedNeighbour(pos, side, from)) sides[size_t(frame.count++)] = side;
    // The shuffled order decides both which neighbours get this tile's colour and which branch is
    // walked first.
    for (int i = 1; i < frame.count; ++i)
        std::swap(sides[size_t(i)], sides[size_t(mRandom.Rand() % (i + 1))]);
    // With one box left to give, a new T passes its colour to one neighbour instead of two; at 0
    // it passes it to none.
    t = std::min(counts[size_t(sel)], t);

    for (int i = 0; i < frame.count; ++i) {
        MagicTile& next = *board.At(pos.Toward(sides[size_t(i)]));
        // A neighbour coloured in an earlier sweep keeps its colour and uses up none of t.
        if (next.colour != kNoColour) continue;
        if (t > 0) {
            next.colour = std::uint8_t(sel);
            --t;
            // Only a box ends a branch, so a bar, elbow or T takes the colour without lowering the
            // count. Two new boxes beside a T at count 2 bring it to 0.
            if (next.tileType == MagicTile::kBox) --counts[size_t(sel)];
        } else {
            // Beyond t, a neighbour must start a colour still at 3, which goes to 2. With none
            // left the sweep ends and the neighbour stays uncoloured.
            const int c2 = PickColour(kNoColour, counts, 3);
            if (c2 == kNoColour) return false;
            next.colour = std::uint8_t(c2);
            --counts[size_t(c2)];
        }
    }
    return true;
}

bool MagicBoardGenerator::MakeTJunction(MagicCell pos, int usable, int sel, Counts& counts) {
    const MagicTile& old = *mBoard->At(pos);
    // Taken before Place drops the old tile from the board. The T has to keep these sides open so
    // that no existing connection is cut.
    const int keep = old.OpenSides();
    // At 2 no box has been taken off the colour, so there is nothing to give back.
    if (old.tileType == MagicTile::kBox && counts[size_t(sel)] != 2) ++counts[size_t(sel)];

    const auto fits = [&](int open) { return (open & keep) == keep && (open & ~usable) == 0; };
    // The turns are drawn until one fits; when none of the four can, the
    // draws would never end and the attempt is given up instead.
    const int connections = mPrototypes[MagicTile::kT]->connections;
    bool any = false;
    // If top and bottom must stay open and the left side is the only other usable one, just the
    // turn that opens these three fits.
    for (int turns = 0; turns < 4; ++turns) any = any || fits(OpenAt(connections, turns));
    if (!any) {
        mAttemptBroken = true;
        return false;
    }

    const MagicTilePtr junction = Place(MagicTile::kT, pos);
    junction->colour = std::uint8_t(sel);
    do {
        // One to four turns reach every orientation, as the fourth brings the T back to where it
        // was.
        const int k = mRandom.Pick(4) + 1;
        for (int i = 0; i < k; ++i) junction->RotateInstant();
    } while (!fits(junction->OpenSides()));
    Settle(*junction);
    return true;
}

// An exit counts as free if the cell beyond is empty and does not lie beside another empty cell
// that some tile already opens into. The border is not 0, so the edge of the board is refused by
// the same test.
int MagicBoardGenerator::FreeExits(MagicCell pos, int dir) const {
    const int at = Index(pos);
    int mask = 0;
    for (const int side : kSides) {
        if (side == dir) continue;
        const int next = at + Step(side);
        if (mSides[size_t(next)] == 0 && !TouchesPointedCell(next, OppositeSide(side))) mask |= side;
    }
    return mask;
}

bool MagicBoardGenerator::IsPointedAt(int cell) const {
    // Stepping on from a border cell could leave mSides altogether.
    if (mSides[size_t(cell)] == kOff) return false;
    // Empty and off-board entries carry no side bits, so only a tile that opens towards the cell
    // can match.
    for (const int side : kSides)
        if (mSides[size_t(cell + Step(side))] & OppositeSide(side)) return true;
    return false;
}

bool MagicBoardGenerator::TouchesPointedCell(int cell, int exclude) const {
    for (const int side : kSides) {
        if (side == exclude) continue;
        const int next = cell + Step(side);
        if (mSides[size_t(next)] == 0 && IsPointedAt(next)) return true;
    }
    return false;
}

bool MagicBoardGenerator::CanGoStraight(int dir, int mask) {
    return (mask & OppositeSide(dir)) != 0;
}

// Returns all usable sides, which may be four, or 0 when there are fewer than three and no T can
// stand here. Beyond the grid, only the exit above the goal and the entry below the start count.
int MagicBoardGenerator::TJunctionSides(MagicCell pos) const {
    const MagicBoard& board = *mBoard;
    const int at = Index(pos);
    int mask = 0;
    int count = 0;
    for (const int side : kSides) {
        const int next = at + Step(side);
        const std::uint8_t v = mSides[size_t(next)];
        bool usable = false;
        if (v == kOff) {
            usable = (side == kSideTop && pos == board.goalCell) ||
                     (side == kSideBottom && pos == board.startCell);
        } else if (v & kTile) {
            // A neighbouring tile can be joined only if it already opens this way, since it is not
            // turned to suit the T.
            usable = (v & OppositeSide(side)) != 0;
        } else {
            usable = !TouchesPointedCell(next, OppositeSide(side));
        }
        if (usable) {
            mask |= side;
            ++count;
        }
    }
    return count >= 3 ? mask : 0;
}

bool MagicBoardGenerator::CapWithBox(MagicCell pos, int side, std::uint32_t& budget) {
    const int at = Index(pos);
    // The openings at the start and the goal lead to kOff entries, which are not 0, so the entry
    // and the exit are never capped.
    if (!(mSides[size_t(at)] & side) || mSides[size_t(at + Step(side))] != 0) return false;
    const MagicTilePtr box = Place(MagicTile::kBox, pos.Toward(side));
    box->colour = kNoColour;
    budget = LessOne(budget);
    // A box opens one side (PrototypesFit), so at most three turns.
    for (int i = 0; i < 4 && !box->Opens(OppositeSide(side)); ++i) box->RotateInstant();
    Settle(*box);
    return true;
}

bool MagicBoardGenerator::IsConnectedNeighbour(MagicCell pos, int side, MagicCell from) const {
    const int at = Index(pos);
    const std::uint8_t next = mSides[size_t(at + Step(side))];
    // Both tiles must open towards each other, and the cell the walk came from is left out so that
    // it does not turn back.
    return (next & kTile) && (next & OppositeSide(side)) && (mSides[size_t(at)] & side) &&
           !(pos.Toward(side) == from);
}

// A given colour is returned while its count is above 0, with no draw and without regard to
// wanted. For kNoColour, counts of 2, 0, 3, 3, 0 and wanted 3 give a draw between colours 2 and 3;
// locked colours stay at 0 and are not found.
int MagicBoardGenerator::PickColour(int colour, const Counts& counts, int wanted) {
    if (colour != kNoColour) return counts[size_t(colour)] > 0 ? colour : kNoColour;
    int candidates[kMagicColours];
    int n = 0;
    for (int i = 0; i < kMagicColours; ++i)
        if (counts[size_t(i)] == wanted) candidates[n++] = i;
    if (n == 0) return kNoColour;
    return candidates[mRandom.Pick(n)];
}

}  // namespace velmora
