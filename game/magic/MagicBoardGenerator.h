#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/foundation/str.h"
#include "game/magic/MagicBoard.h"
#include "game/magic/MagicBoardLimits.h"
#include "game/magic/MagicTile.h"

namespace velmora {

class MagicRandom;

// The four tile prototypes by type: box, bar, elbow, T. Unturned, the bar
// must open top and bottom, the elbow top and right, the T three sides and
// the box one side: the generator's turns rely on it.
using MagicPrototypes = std::array<MagicTilePtr, MagicTile::kTypes>;

// Makes solvable boards: sizes the grid from the player's progress and the
// unlocked colours, walks a main path of bars and elbows from the
// bottom-centre cell to the top-centre cell, grows coloured branches off it
// with T junctions and caps every open end with a box. The generated
// orientation of every tile is the solution. The random draws come in a
// fixed order, so a random source in a given state always gives the same
// board.
class MagicBoardGenerator {
public:
    struct Request {
        // The player's location index.
        int location = 0;
        // Bits 0..4: the colours that are not locked (bits from colourMax
        // on are ignored).
        unsigned unlockedColours = 0;
        // This opening charges a colour: a present board is not kept.
        bool chargeColour = false;
        // A board that cannot charge a magic: each one has a bigger budget.
        bool forFun = false;
    };

    enum class Outcome {
        kKept,    // the present board stays
        kMade,    // a new board is on the grid
        kFailed,  // no board could be made: the grid is empty (logged)
    };

    // Attempts before the generator gives up. A board whose branches can
    // never use up the colours (a single cell, say) never succeeds; tight
    // boards (five colours on 5 x 5 cells) take about a hundred attempts on
    // average, so this bound leaves them a failure chance far below one in
    // a million.
    static constexpr int kDefaultMaxAttempts = 2000;

    // limits are used as given (see MagicBoardLimits::Checked).
    MagicBoardGenerator(const MagicBoardLimits& limits, const MagicPrototypes& prototypes,
                        MagicRandom& random);

    Outcome GenerateBoard(MagicBoard& board, const Request& request);

    // The tile budget: (location + 1) x incrementValue + forFunBonus +
    // tileMin, at most tileMax, in unsigned arithmetic.
    static std::uint32_t TileBudget(const MagicBoardLimits& limits, int location, int forFunBonus);
    // The grid for a budget and the colours' extra cells: min + budget / 4 on
    // each side, then both sides grow by one until the grid holds budget +
    // extra cells or both reach their maximum.
    static void BoardSize(const MagicBoardLimits& limits, std::uint32_t budget, int extra, int& columns,
                          int& rows);

    // The first step of each attempt: empties the board's grid and walks
    // the main path of bars and elbows from the start cell to the goal cell,
    // where it places a bar (entered from below) or an elbow. budget goes
    // down by one per tile. False when the walk gets stuck.
    bool WalkMainPath(MagicBoard& board, std::uint32_t& budget);

    void SetMaxAttempts(int attempts) { mMaxAttempts = attempts; }
    int ForFunBonus() const { return mForFunBonus; }
    // Attempts the last GenerateBoard made (0 when it kept the board).
    int LastAttempts() const { return mLastAttempts; }
    std::uint32_t LastBudget() const { return mLastBudget; }

    // Whether the prototypes face the way the generator turns them; the
    // first misfit is described in why.
    static bool PrototypesFit(const MagicPrototypes& prototypes, VO50::str* why);

private:
    using Counts = std::array<int, kMagicColours>;

    bool Attempt(std::uint32_t budget, const Counts& colourCounts);
    bool StepPath(MagicCell pos, int& dir, bool towardsGoal, std::uint32_t budget, const MagicCell* goal);
    bool ColourBranches(std::uint32_t& budget, Counts& counts);
    // One tile of the branch walk: its neighbours still to walk, in order.
    struct BranchFrame {
        MagicCell pos;
        std::array<int, 4> sides;
        int count = 0;
        int next = 0;
    };
    bool EnterBranch(MagicCell from, std::uint32_t& budget, Counts& counts, BranchFrame& frame);
    bool MakeTJunction(MagicCell pos, int usable, int sel, Counts& counts);

    int FreeExits(MagicCell pos, int dir) const;
    bool IsPointedAt(int cell) const;
    bool TouchesPointedCell(int cell, int exclude) const;
    static bool CanGoStraight(int dir, int mask);
    int TJunctionSides(MagicCell pos) const;
    bool CapWithBox(MagicCell pos, int side, std::uint32_t& budget);
    bool IsConnectedNeighbour(MagicCell pos, int side, MagicCell from) const;
    int PickColour(int colour, const Counts& counts, int wanted);
    MagicTilePtr Place(int type, MagicCell pos);

    // What the walks ask of a cell most, kept beside the grid with a border
    // of off-board cells: 0 empty, kOff off the board, else kTile and the
    // tile's open sides. Settle records a tile once its turns are done.
    static constexpr std::uint8_t kTile = 0x10;
    static constexpr std::uint8_t kOff = 0x80;
    void ResetSides();
    void Settle(const MagicTile& tile);
    int Index(MagicCell cell) const { return (cell.x + 1) * mStride + cell.y + 1; }
    int Step(int side) const;

    MagicBoardLimits mLimits;
    MagicPrototypes mPrototypes;
    MagicRandom& mRandom;
    MagicBoard* mBoard = nullptr;
    int mMaxAttempts = kDefaultMaxAttempts;
    int mForFunBonus = 0;
    int mLastAttempts = 0;
    std::uint32_t mLastBudget = 0;
    // Set when an attempt cannot go on at all (no T turn fits).
    bool mAttemptBroken = false;
    // Visit marks of one branching sweep, by cell, and its walk.
    std::vector<std::uint8_t> mVisited;
    std::vector<BranchFrame> mWalk;
    std::vector<std::uint8_t> mSides;
    int mStride = 0;
};

}  // namespace velmora
