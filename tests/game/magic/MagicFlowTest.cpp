#include "game/magic/MagicFlow.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "game/magic/MagicSides.h"
#include "tests/game/magic/MagicTestSupport.h"

namespace velmora {
namespace {

using test::BuildBoard;

// 3 x 3, start (1, 2), goal (1, 0): the main path straight up, an earth box
// on each side; the earth path runs box, start T, bar, goal T, box.
const std::vector<std::string> kSolved = {
    ".. e0 10",
    ".. a0 ..",
    "40 b0 ..",
};

MagicFlow::Settings FlowSettings() {
    MagicFlow::Settings s;
    s.tileWidth = 40;
    s.tileHeight = 40;
    s.defaultSplineLength = 20.0f;
    s.endSplineLength = 25.0f;
    s.leakingSplineLength = 15.0f;
    s.leakStartOffset = {1.0f, 2.0f};
    s.leakEndOffset = {3.0f, 4.0f};
    s.beginTimeToHideSpline = 1000;
    s.endTimeToHideSpline = 200;
    return s;
}

void Lay(MagicBoard& board, const std::vector<std::string>& rows) {
    BuildBoard(board, rows, test::StandardPrototypes(20.0f));
    board.Layout(40, 40);
}

std::vector<int> FlowingColumnsAndRows(const MagicBoard& board) {
    std::vector<int> cells;
    for (const MagicTilePtr& tile : board.Tiles())
        if (tile->flowing) cells.push_back(tile->column * 10 + tile->row);
    return cells;
}

TEST(MagicFlowTest, TheTracesDecideTheBoard) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        unsigned unlocked;
        bool solved;
        // Tiles reached from the entry (column x 10 + row) and leaks.
        std::vector<int> flowing;
        int leaks;
    };
    const Case cases[] = {
        {"solved", kSolved, 0x1, true, {2, 10, 11, 12, 20}, 0},
        // Every tile turned right, the bar painted water: the network flows
        // everywhere and nothing leaks, but earth does not join its boxes.
        {"wrong colour", {".. e0 10", ".. a2 ..", "40 b0 .."}, 0x1, false, {2, 10, 11, 12, 20}, 0},
        // A colour that has no box on the board never joins.
        {"colour without boxes", kSolved, 0x3, false, {2, 10, 11, 12, 20}, 0},
        // The goal T turned away from its box: the box is not reached.
        {"unreached box", {".. e0 80", ".. a0 ..", "40 b0 .."}, 0x1, false, {2, 10, 11, 12}, 0},
        {"a tile apart", {".. e0 10", ".. a0 ..", "40 b0 8-"}, 0x1, false, {2, 10, 11, 12, 20}, 0},
        // The start tile must open down, the goal tile up.
        {"start shut", {".. e0 10", ".. a0 ..", "40 d0 .."}, 0x1, false, {}, 0},
        {"goal shut", {".. 70 10", ".. a0 ..", "40 b0 .."}, 0x1, false, {2, 10, 11, 12, 20}, 1},
        // Open into an empty cell and off the board: both leak.
        {"leaks", {".. e- 5-", ".. b- ..", ".. a- 10"}, 0x0, false, {10, 11, 12, 20}, 2},
        // A ring of four tiles: the traces end.
        {"cycle", {".. e- 3-", ".. e- 9-", ".. a- .."}, 0x0, true, {10, 11, 12, 20, 21}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MagicBoard board;
        Lay(board, c.rows);
        MagicFlow flow(FlowSettings());
        flow.MakeEntrySplines(board);
        const MagicFlow::CheckResult check = flow.CheckBoard(board, c.unlocked);
        EXPECT_EQ(check.solved, c.solved);
        EXPECT_EQ(FlowingColumnsAndRows(board), c.flowing);
        flow.SetupSplines(board, 0);
        EXPECT_EQ(int(flow.leakSplines.size()), c.leaks);
    }
}

TEST(MagicFlowTest, LeaksStartAtTheOpenSidesEndInTheirDirection) {
    MagicBoard board;
    Lay(board, {".. e- 5-", ".. b- ..", ".. a- 10"});
    MagicFlow flow(FlowSettings());
    flow.MakeEntrySplines(board);
    flow.CheckBoard(board, 0);
    const std::vector<MagicSplinePtr> all = flow.SetupSplines(board, 3);

    // Tile (1, 1) sits at (0, -20) and opens left into an empty cell; tile
    // (2, 0) at (40, -60) opens right off the board. Nothing leaks from the
    // start tile's bottom or the goal tile's top.
    ASSERT_EQ(flow.leakSplines.size(), 2u);
    const MagicTileSpline& left = *flow.leakSplines[0];
    EXPECT_EQ(left.side, kSideLeft);
    EXPECT_EQ(left.pointOne, VO50::TVec2(-20.0f, -20.0f));
    EXPECT_EQ(left.pointTwo, VO50::TVec2(-35.0f, -20.0f));
    EXPECT_EQ(left.offsetOne, VO50::TVec2(3.0f, 4.0f));
    EXPECT_EQ(left.offsetTwo, VO50::TVec2(1.0f, 2.0f));
    EXPECT_TRUE(left.active);
    EXPECT_FALSE(left.reversed);
    const MagicTileSpline& right = *flow.leakSplines[1];
    EXPECT_EQ(right.side, kSideRight);
    EXPECT_EQ(right.pointOne, VO50::TVec2(60.0f, -60.0f));
    EXPECT_EQ(right.pointTwo, VO50::TVec2(75.0f, -60.0f));

    // Every tile's stretches, then entry, exit, leaks; all in colours 0..3.
    size_t tileSplines = 0;
    for (const MagicTilePtr& tile : board.Tiles()) tileSplines += tile->splines.size();
    ASSERT_EQ(all.size(), tileSplines + 2 + 2 + 2);
    EXPECT_EQ(all[tileSplines], flow.startSplines[0]);
    EXPECT_EQ(all[tileSplines + 2], flow.goalSplines[0]);
    EXPECT_EQ(all.back(), flow.leakSplines[1]);
    for (const MagicSplinePtr& s : all) {
        EXPECT_EQ(s->colourCountMin, 0);
        EXPECT_EQ(s->colourCountMax, 3);
    }
}

TEST(MagicFlowTest, EntryAndExitStretchesSitBelowTheStartAndAboveTheGoal) {
    MagicBoard board;
    Lay(board, kSolved);
    // Layout: x from the start column, y from half the grid's height.
    EXPECT_EQ(board.At({1, 2})->place, VO50::TVec2(0.0f, 20.0f));
    EXPECT_EQ(board.At({0, 2})->place, VO50::TVec2(-40.0f, 20.0f));
    EXPECT_EQ(board.At({1, 0})->place, VO50::TVec2(0.0f, -60.0f));
    EXPECT_TRUE(board.At({0, 2})->flag) << "boxes take no clicks";
    EXPECT_FALSE(board.At({1, 1})->flag);

    MagicFlow flow(FlowSettings());
    flow.MakeEntrySplines(board);
    ASSERT_EQ(flow.startSplines.size(), 2u);
    EXPECT_EQ(flow.startSplines[0]->pointOne, VO50::TVec2(0.0f, 80.0f));
    EXPECT_EQ(flow.startSplines[0]->pointTwo, VO50::TVec2(0.0f, 60.0f));
    EXPECT_EQ(flow.startSplines[1]->pointTwo, VO50::TVec2(0.0f, 40.0f));
    EXPECT_TRUE(flow.startSplines[0]->active && flow.startSplines[1]->active);
    ASSERT_EQ(flow.goalSplines.size(), 2u);
    EXPECT_EQ(flow.goalSplines[0]->pointOne, VO50::TVec2(0.0f, -100.0f));
    EXPECT_EQ(flow.goalSplines[0]->pointTwo, VO50::TVec2(0.0f, -75.0f));
    EXPECT_EQ(flow.goalSplines[1]->pointOne, VO50::TVec2(0.0f, -125.0f));
    EXPECT_FALSE(flow.goalSplines[0]->active);

    // The exit flows, upward, once the goal tile is reached and opens up.
    EXPECT_FALSE(flow.UpdateGoalSplines(board));
    flow.CheckBoard(board, 0x1);
    EXPECT_TRUE(flow.UpdateGoalSplines(board));
    EXPECT_TRUE(flow.goalSplines[1]->active && flow.goalSplines[1]->reversed);
    EXPECT_EQ(flow.goalSplines[1]->FlowEnd(), VO50::TVec2(0.0f, -125.0f));

    flow.AddSolvedGoalSplines();
    ASSERT_EQ(flow.goalSplines.size(), 4u);
    EXPECT_EQ(flow.goalSplines[2]->pointOne, VO50::TVec2(0.0f, -150.0f));
    EXPECT_EQ(flow.goalSplines[3]->pointOne, VO50::TVec2(0.0f, -175.0f));
    EXPECT_TRUE(flow.goalSplines[3]->active && flow.goalSplines[3]->reversed);
}

TEST(MagicFlowTest, AColourBurstsOnceWhenItJoinsAndAllBurstOnTheSolvedBoard) {
    MagicBoard board;
    // The bar painted water first: earth is not joined.
    Lay(board, {".. e0 10", ".. a2 ..", "40 b0 .."});
    MagicFlow flow(FlowSettings());
    MagicFlow::CheckResult check = flow.CheckBoard(board, 0x1);
    EXPECT_TRUE(check.explosions.empty());
    EXPECT_FALSE(flow.colourConnected[0]);

    // Painted earth, with water also unlocked (and without boxes): earth
    // joins and bursts at both its boxes, the board stays unsolved.
    board.At({1, 1})->colour = 0;
    check = flow.CheckBoard(board, 0x5);
    EXPECT_FALSE(check.solved);
    ASSERT_EQ(check.explosions.size(), 2u);
    EXPECT_EQ(check.explosions[0].place, VO50::TVec2(-40.0f, 20.0f));
    EXPECT_EQ(check.explosions[1].place, VO50::TVec2(40.0f, -60.0f));
    EXPECT_EQ(check.explosions[1].colour, 0);
    EXPECT_TRUE(flow.colourConnected[0]);
    EXPECT_TRUE(flow.CheckBoard(board, 0x5).explosions.empty()) << "only once";

    check = flow.CheckBoard(board, 0x1);
    EXPECT_TRUE(check.solved);
    EXPECT_TRUE(check.clearExplosions);
    EXPECT_EQ(check.explosions.size(), 2u);
}

// Drains the board in first-in, first-out order and names each stretch.
std::vector<std::string> DrainAll(MagicFlow& flow, const MagicBoard& board, std::vector<int>* durations) {
    const auto name = [&](const MagicFlow::Drain& d) {
        if (d.tile)
            return std::to_string(d.tile->column) + std::to_string(d.tile->row) +
                   "LB.R...T"[d.spline->side - 1];
        for (size_t i = 0; i < flow.startSplines.size(); ++i)
            if (flow.startSplines[i] == d.spline) return "start" + std::to_string(i);
        for (size_t i = 0; i < flow.goalSplines.size(); ++i)
            if (flow.goalSplines[i] == d.spline) return "goal" + std::to_string(i);
        return std::string("gem");
    };
    std::deque<MagicFlow::Drain> queue;
    for (const MagicFlow::Drain& d : flow.StartDrain(board)) queue.push_back(d);
    std::vector<std::string> order;
    while (!queue.empty() && order.size() < 100) {
        const MagicFlow::Drain d = queue.front();
        queue.pop_front();
        order.push_back(name(d));
        if (durations) durations->push_back(d.durationMs);
        flow.TickDrainTime(50);
        for (const MagicFlow::Drain& next : flow.OnSplineDone(board, d.tile, d.spline)) queue.push_back(next);
    }
    return order;
}

TEST(MagicFlowTest, TheSolvedBoardDrainsFromTheEntryAndTheBoxesIntoTheExit) {
    MagicBoard board;
    Lay(board, kSolved);
    MagicFlow flow(FlowSettings());
    flow.MakeEntrySplines(board);
    ASSERT_TRUE(flow.CheckBoard(board, 0x1).solved);
    flow.AddSolvedGoalSplines();
    const MagicSplinePtr gem = flow.AddGemSpline({0.0f, -300.0f}, {30.0f, -340.0f}, 2);
    EXPECT_EQ(gem->length, 50.0f);
    EXPECT_EQ(gem->colourCountMin, 2);
    EXPECT_EQ(gem->colourCountMax, 2);
    flow.UpdateGoalSplines(board);

    std::vector<int> durations;
    const std::vector<std::string> order = DrainAll(flow, board, &durations);
    // A T drains outward only after both its inward stretches are done: the
    // start T (12) after its left and bottom, the goal T (10) after its
    // right and bottom.
    const std::vector<std::string> expected = {"start0", "02R",   "20L",   "start1", "12L", "10R",
                                               "12B",    "12T",   "11B",   "11T",    "10B", "10T",
                                               "goal0",  "goal1", "goal2", "goal3",  "gem"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(flow.PendingDrains(), 0);
    for (const MagicTilePtr& tile : board.Tiles()) EXPECT_FALSE(tile->HasActiveSpline());

    // length / default length x the drain time, which falls by the 50 ms
    // ticked after each stretch: 1000 for the first three, then less.
    ASSERT_EQ(durations.size(), expected.size());
    EXPECT_EQ(durations[0], 1000);
    EXPECT_EQ(durations[1], 1000);
    EXPECT_EQ(durations[3], 950) << "start1 was drained after one tick";
    EXPECT_EQ(durations[12], 500) << "goal0, 25 long, drained after twelve ticks";
}

TEST(MagicFlowTest, TheCelebrationWalkEndsOnACycle) {
    MagicBoard board;
    Lay(board, {".. e- 3-", ".. e- 9-", ".. a- .."});
    MagicFlow flow(FlowSettings());
    flow.MakeEntrySplines(board);
    ASSERT_TRUE(flow.CheckBoard(board, 0).solved);
    flow.CelebrateTiles(board);
    // From the goal: right into (2, 0), down into (2, 1), left into (1, 1),
    // down into the start. Each tile flows out only where it was entered.
    const struct {
        MagicCell cell;
        int out;
    } expected[] = {{{1, 0}, kSideTop},
                    {{2, 0}, kSideLeft},
                    {{2, 1}, kSideTop},
                    {{1, 1}, kSideRight},
                    {{1, 2}, kSideTop}};
    for (const auto& e : expected) {
        int out = 0;
        for (const MagicSplinePtr& s : board.At(e.cell)->splines) out |= s->reversed ? 0 : s->side;
        EXPECT_EQ(out, e.out) << e.cell.x << ", " << e.cell.y;
    }
    EXPECT_FALSE(DrainAll(flow, board, nullptr).empty());
}

TEST(MagicFlowTest, TheDrainTimeFallsToItsEnd) {
    struct Case {
        int elapsed;
        int after;
    };
    MagicFlow flow(FlowSettings());
    EXPECT_EQ(flow.DrainTime(), 1000);
    for (const Case& c : {Case{300, 700}, Case{300, 400}, Case{300, 200}, Case{300, 200}, Case{0, 200}}) {
        flow.TickDrainTime(c.elapsed);
        EXPECT_EQ(flow.DrainTime(), c.after);
    }
    MagicFlow::Settings s = FlowSettings();
    s.beginTimeToHideSpline = 250;
    MagicFlow late(s);
    late.TickDrainTime(300);
    EXPECT_EQ(late.DrainTime(), 200) << "an elapsed time past the drain time gives 0, then the end";
}

}  // namespace
}  // namespace velmora
