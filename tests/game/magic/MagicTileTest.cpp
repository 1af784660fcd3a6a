/*
 * Checks that a tile's open sides, its turn count and its stretches stay in step. The connections
 * hold the four side bits three times over, so OpenSides can be read for rotations 0 to 6 without
 * wrapping. A tile turns either in one call, RotateInstant, or in two: TurnSplines as the turn
 * starts and OnRotated as it ends, so between those two the stretches are one turn ahead of
 * rotation. The other tests cover the scramble before a tile appears, flow directions, loading a
 * cell's state and the constructor's handling of connections that do not repeat.
 */
#include "game/magic/MagicTile.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "game/magic/MagicRandom.h"
#include "game/magic/MagicSides.h"
#include "tests/game/magic/MagicTestSupport.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace velmora {
namespace {

using test::Repeated;

TEST(MagicTileTest, OpenSidesFollowTheTurnsUpToSix) {
    // A bar given as left and right, repeated three times (1365).
    const MagicTile bar(MagicTile::kBar, 1365, 0.0f);
    // 1365 is 0x555: each hex digit is 5, left (1) plus right (4), so the constructor keeps it
    // unchanged.
    ASSERT_EQ(bar.connections, 1365);
    const int leftRight = kSideLeft | kSideRight;
    const int topBottom = kSideTop | kSideBottom;
    const int expected[7] = {leftRight, topBottom, leftRight, topBottom, leftRight, topBottom, leftRight};
    for (int turns = 0; turns <= 6; ++turns) {
        MagicTile tile = bar;
        tile.rotation = turns;
        EXPECT_EQ(tile.OpenSides(), expected[turns]) << turns << " turns";
    }

    // Each quarter turn moves every opening clockwise: the elbow's top and
    // right become right and bottom, then bottom and left, then left and top.
    MagicTilePtr elbow = MagicTile::CopyOf(MagicTile(MagicTile::kElbow, Repeated(12), 0.0f));
    std::vector<int> seen;
    // Five reads span four turns, since each read comes before its turn. A turn halves each side
    // bit and left (1) goes round to top (8), so 12 gives 6, 3, 9 and 12 again.
    for (int i = 0; i < 5; ++i) {
        seen.push_back(elbow->OpenSides());
        elbow->RotateInstant();
    }
    EXPECT_EQ(seen, (std::vector<int>{12, 6, 3, 9, 12}));
}

TEST(MagicTileTest, FourTurnsWrapOnceAndTurnTheStretches) {
    MagicTilePtr bar = MagicTile::CopyOf(MagicTile(MagicTile::kBar, Repeated(10), 20.0f));
    bar->place = {100.0f, 50.0f};
    bar->CreateSplines();
    ASSERT_EQ(bar->splines.size(), 2u);
    // Stretches come in rising bit order, bottom (2) before top (8). y grows downward: from (100,
    // 50) a length of 20 ends at y 70 below and y 30 above.
    EXPECT_EQ(bar->splines[0]->side, kSideBottom);
    EXPECT_EQ(bar->splines[0]->pointTwo, VO50::TVec2(100.0f, 70.0f));
    EXPECT_EQ(bar->splines[1]->side, kSideTop);
    EXPECT_EQ(bar->splines[1]->pointTwo, VO50::TVec2(100.0f, 30.0f));

    // The view turns the stretches when its turn starts and reports the end.
    bar->TurnSplines();
    EXPECT_EQ(bar->rotation, 0);
    EXPECT_EQ(bar->splines[0]->side, kSideLeft);
    EXPECT_EQ(bar->splines[0]->pointTwo, VO50::TVec2(80.0f, 50.0f));
    EXPECT_EQ(bar->splines[1]->side, kSideRight);
    EXPECT_EQ(bar->splines[1]->pointTwo, VO50::TVec2(120.0f, 50.0f));
    // The first entry ends the turn started above. OnRotated adds the finished turn to rotation;
    // the fourth call takes it from 3 back to 0 and is the one that returns true.
    std::vector<bool> wrapped{bar->OnRotated()};
    for (int i = 0; i < 3; ++i) {
        bar->TurnSplines();
        wrapped.push_back(bar->OnRotated());
    }
    EXPECT_EQ(wrapped, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(bar->rotation, 0);
    EXPECT_EQ(bar->splines[0]->side, kSideBottom);
    EXPECT_EQ(bar->splines[0]->pointTwo, VO50::TVec2(100.0f, 70.0f));
}

TEST(MagicTileTest, AppearScramblesByTheTypesTurns) {
    const MagicPrototypes prototypes = test::StandardPrototypes();
    for (int type = 0; type < MagicTile::kTypes; ++type) {
        std::set<int> turnsSeen;
        for (std::uint32_t seed = 1; seed <= 60; ++seed) {
            SeededMagicRandom random(seed);
            // A twin generator with the same seed that the scramble never gets: if both give the
            // same next number, the scramble drew nothing.
            SeededMagicRandom untouched(seed);
            MagicTilePtr tile = MagicTile::CopyOf(*prototypes[size_t(type)]);
            tile->rotation = 3;
            tile->CreateSplines();
            const int sidesBefore = tile->OpenSides();
            const int turns = tile->ScrambleForAppear(random);
            turnsSeen.insert(turns);
            // No wrap: up to six turns until the next turn ends.
            EXPECT_EQ(tile->rotation, 3 + turns);
            MagicTile turned = *tile;
            turned.rotation = (3 + turns) % 4;
            EXPECT_EQ(tile->OpenSides(), turned.OpenSides());
            std::vector<int> splineSides;
            for (const MagicSplinePtr& s : tile->splines) splineSides.push_back(s->side);
            // Worked out with TurnedSide alone, independent of the connections. An elbow at
            // rotation 3 has sides 9 (left and top); two turns make 12, then 6, which is what
            // rotation 5 and rotation 1 both read.
            int expectedSides = sidesBefore;
            for (int i = 0; i < turns; ++i) {
                int next = 0;
                for (int side : {1, 2, 4, 8})
                    if (expectedSides & side) next |= TurnedSide(side);
                expectedSides = next;
            }
            int fromSplines = 0;
            for (int side : splineSides) fromSplines |= side;
            EXPECT_EQ(fromSplines, expectedSides);
            EXPECT_EQ(tile->OpenSides(), expectedSides);
            // A box and a bar draw nothing.
            if (type <= MagicTile::kBar) {
                EXPECT_EQ(random.NextDouble(), untouched.NextDouble());
            }
        }
        // Equality also demands that each allowed count turns up at least once within the 60
        // seeds.
        const std::set<int> expected = type == MagicTile::kBox   ? std::set<int>{0}
                                       : type == MagicTile::kBar ? std::set<int>{1}
                                                                 : std::set<int>{1, 2, 3};
        EXPECT_EQ(turnsSeen, expected) << "type " << type;
    }

    std::set<int> spins;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        SeededMagicRandom random(seed);
        spins.insert(MagicTile::AppearSpin(random));
    }
    EXPECT_EQ(spins, (std::set<int>{-3, -2, -1, 1, 2, 3}));
}

TEST(MagicTileTest, FlowMarksSetTheStretchDirections) {
    MagicTilePtr bar = MagicTile::CopyOf(MagicTile(MagicTile::kBar, Repeated(10), 10.0f));
    bar->CreateSplines();
    bar->StartFlow(kSideBottom);
    EXPECT_TRUE(bar->flowing);
    ASSERT_EQ(bar->splines.size(), 2u);
    EXPECT_TRUE(bar->splines[0]->active && bar->splines[1]->active);
    EXPECT_TRUE(bar->splines[0]->reversed) << "the bottom stretch flows in";
    EXPECT_FALSE(bar->splines[1]->reversed) << "the top stretch flows out";
    EXPECT_EQ(bar->splines[0]->FlowStart(), bar->splines[0]->pointTwo);

    // Here the named side is the way out, the reverse of StartFlow: the same bottom side now flows
    // outward and the top inward.
    bar->SetSplineDirections(kSideBottom);
    EXPECT_FALSE(bar->splines[0]->reversed);
    EXPECT_TRUE(bar->splines[1]->reversed);

    bar->StopFlow();
    EXPECT_FALSE(bar->flowing);
    EXPECT_FALSE(bar->HasActiveSpline());
}

TEST(MagicTileTest, CellStateRestoresFlagColourAndTurns) {
    MagicTilePtr elbow = MagicTile::CopyOf(MagicTile(MagicTile::kElbow, Repeated(12), 0.0f));
    const std::uint8_t cell[5] = {1, 2, 1, 3, 2};
    elbow->LoadCellState(cell);
    EXPECT_TRUE(elbow->flag);
    // The colour comes from the fourth byte, the only 3 in the cell. Two turns take the elbow's 12
    // over 6 to 3, bottom and left.
    EXPECT_EQ(elbow->colour, 3);
    EXPECT_EQ(elbow->rotation, 2);
    EXPECT_EQ(elbow->OpenSides(), kSideBottom | kSideLeft);
}

TEST(MagicTileTest, ConnectionsThatDoNotRepeatAreLoggedAndRepeated) {
    // Has to exist before the tile is built, because the constructor itself writes the line.
    zvlib::test::LogFolder log;
    // Only the low four bits: two turns would leave the bar open at the
    // bottom alone.
    const MagicTile bar(MagicTile::kBar, 10, 0.0f);
    EXPECT_EQ(bar.connections, 2730);
    EXPECT_TRUE(log.Has("Magic tile type 1: connections 10 do not repeat its four sides; taken as 2730."))
        << ::testing::PrintToString(log.Lines());
    MagicTile turned = bar;
    turned.rotation = 2;
    EXPECT_EQ(turned.OpenSides(), kSideTop | kSideBottom);

    const MagicTile repeated(MagicTile::kBar, Repeated(10), 0.0f);
    EXPECT_EQ(repeated.connections, 2730);
    // Still one line: neither copying the corrected bar nor building from 2730 (0xAAA, 10 in each
    // digit) logs again.
    EXPECT_EQ(log.Lines().size(), 1u);
}

}  // namespace
}  // namespace velmora
