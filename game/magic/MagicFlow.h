#pragma once

#include <array>
#include <vector>

#include "core/foundation/TVec.h"
#include "game/magic/MagicBoard.h"
#include "game/magic/MagicTile.h"
#include "game/magic/MagicTileSpline.h"

namespace velmora {

// How the magic flows through a board: the traces that decide whether it is
// solved and which tiles carry the flow, the board's own stretches (entry,
// exit, leaks, gem rays), and the order in which a solved board drains into
// the exit. It never reads a clock: the tab hands it the elapsed time, and
// the view fades each stretch it is told to drain, then reports it done.
class MagicFlow {
public:
    struct Settings {
        int tileWidth = 0;
        int tileHeight = 0;
        float defaultSplineLength = 0.0f;
        float endSplineLength = 0.0f;
        float leakingSplineLength = 0.0f;
        VO50::TVec2 leakStartOffset;
        VO50::TVec2 leakEndOffset;
        // Drain time range (ms): the first stretches take the longest.
        int beginTimeToHideSpline = 0;
        int endTimeToHideSpline = 0;
    };

    // A colour that has just joined its boxes bursts at a box.
    struct Explosion {
        VO50::TVec2 place;
        int colour = 0;
    };
    struct CheckResult {
        bool solved = false;
        // A solved board first clears the bursts in flight, then shows these.
        bool clearExplosions = false;
        std::vector<Explosion> explosions;
    };

    // A stretch to fade in (drain) over durationMs; tile is null for the
    // board's own stretches.
    struct Drain {
        MagicTilePtr tile;
        MagicSplinePtr spline;
        int durationMs = 0;
    };

    explicit MagicFlow(const Settings& settings);

    // The traces, after every change of the board. Solved when every
    // unlocked colour's first box reaches another box through tiles of its
    // colour, every open side of every tile reached from the entry meets a
    // tile that opens back (the start tile opens down, the goal tile up),
    // and every tile is reached. Afterwards the tiles reached from the
    // entry are flowing, their stretches active, inward on their entry side.
    CheckResult CheckBoard(MagicBoard& board, unsigned unlockedColours);
    bool TraceColour(const MagicBoard& board, int entrySide, const MagicTilePtr& tile);
    bool TraceNetwork(const MagicBoard& board, MagicCell cell, int entrySide);
    static MagicTilePtr FindBox(const MagicBoard& board, int colour, const MagicTile* except);
    static bool IsSameColourLink(const MagicBoard& board, int side, const MagicTile& tile);

    // Whether each colour joined its boxes at the last check (its burst
    // plays once).
    std::array<bool, 5> colourConnected{};

    // The two entry stretches under the start tile (active, flowing up) and
    // the two exit stretches above the goal tile (inactive), after a layout.
    void MakeEntrySplines(const MagicBoard& board);
    // The exit carries the flow when the goal tile is reached and opens its
    // top. Returns whether it does.
    bool UpdateGoalSplines(const MagicBoard& board);
    // Remakes the leaks (an active outward stretch whose side leads off the
    // board or into an empty cell), gives every stretch the colour range
    // 0..highestColour (the gem rays keep theirs) and returns every
    // stretch for the particles: each tile's in column order, then entry,
    // exit, leaks and gem rays.
    std::vector<MagicSplinePtr> SetupSplines(const MagicBoard& board, int highestColour);
    static void SetSplineColourRange(const std::vector<MagicSplinePtr>& splines, int highestColour);

    // A solved board: two more exit stretches above the last one, and a ray
    // from the pentagram to each of its active gems.
    void AddSolvedGoalSplines();
    MagicSplinePtr AddGemSpline(VO50::TVec2 from, VO50::TVec2 to, int colour);

    // Points every stretch of the network toward the exit, walking from the
    // goal tile; each tile is turned once, so a cycle ends.
    void CelebrateTiles(const MagicBoard& board);

    // The start of the drain of a solved board: the first entry stretch,
    // then every box's stretches; the network is pointed at the exit first.
    std::vector<Drain> StartDrain(const MagicBoard& board);
    // A drained stretch is done: the next ones to drain. A tile drains
    // outward once all its inward stretches are done, then feeds its
    // neighbours; the entry feeds the start tile, the goal tile the exit,
    // the exit the gem rays.
    std::vector<Drain> OnSplineDone(const MagicBoard& board, const MagicTilePtr& tile,
                                    const MagicSplinePtr& spline);
    // Stretches draining and not yet reported done: the finale starts at 0.
    int PendingDrains() const { return mPendingDrains; }

    // The drain time counts down from begin to end while the flow drains,
    // so later stretches drain faster.
    void TickDrainTime(int elapsedMs);
    int DrainTime() const { return mDrainTime; }

    std::vector<MagicSplinePtr> startSplines;
    std::vector<MagicSplinePtr> goalSplines;
    std::vector<MagicSplinePtr> leakSplines;
    std::vector<MagicSplinePtr> gemSplines;

private:
    void AddLeakSpline(const MagicBoard& board, int side, const MagicTile& tile);
    void DrainSpline(const MagicTilePtr& tile, const MagicSplinePtr& spline, std::vector<Drain>& out);
    void FlowIntoNeighbour(const MagicBoard& board, const MagicTile& tile, int side, std::vector<Drain>& out);
    void DrainGemSplines(std::vector<Drain>& out);

    Settings mSettings;
    int mDrainTime = 0;
    int mPendingDrains = 0;
};

}  // namespace velmora
