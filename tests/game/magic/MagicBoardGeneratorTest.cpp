/*
 * Checks how magic boards are generated, from the tile budget and board size through the walk of
 * the main path to the finished, coloured board. Random draws come from seeded sources, so each
 * run sees the same boards, and MagicFlow serves as an independent judge of whether a board is
 * solved. Most rules are tested over many seeds, with counters at the end that prove the
 * interesting cases really came up. Failure paths are checked by the outcome, the state the board
 * is left in and the exact log line. A generator keeps its for-fun bonus between calls, so tests
 * that need a clean start build a new one.
 */
#include "game/magic/MagicBoardGenerator.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/magic/MagicFlow.h"
#include "game/magic/MagicRandom.h"
#include "tests/game/magic/MagicTestSupport.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace velmora {
namespace {

using Outcome = MagicBoardGenerator::Outcome;
using test::BoardText;
using test::StandardPrototypes;
using test::TestLimits;

// The owned colours are a bit mask, bit 0 for colour 0. A charge makes the generator replace a
// board that is already present, and a for-fun request raises the budget bonus the generator
// remembers.
MagicBoardGenerator::Request Ask(int location, unsigned owned, bool charge = false, bool forFun = false) {
    MagicBoardGenerator::Request r;
    r.location = location;
    r.unlockedColours = owned;
    r.chargeColour = charge;
    r.forFun = forFun;
    return r;
}

TEST(MagicBoardGeneratorTest, BudgetAndSizeFollowTheFormulas) {
    struct BudgetCase {
        int location, bonus, tileMax;
        std::uint32_t budget;
    };
    // (location + 1) x 3 + bonus + 8, at most tileMax as unsigned.
    for (const BudgetCase& c : {BudgetCase{0, 0, 30, 11}, BudgetCase{4, 0, 30, 23}, BudgetCase{9, 0, 30, 30},
                                BudgetCase{0, 2, 30, 13}, BudgetCase{9, 0, -1, 38}}) {
        MagicBoardLimits limits = TestLimits();
        // Location 4 gives 5 x 3 + 8 = 23. Location 9 gives 38, which a maximum of 30 cuts down; a
        // maximum of -1 becomes a huge unsigned number and cuts nothing, so 38 stays.
        limits.tileMax = c.tileMax;
        EXPECT_EQ(MagicBoardGenerator::TileBudget(limits, c.location, c.bonus), c.budget)
            << "location " << c.location << " bonus " << c.bonus << " tileMax " << c.tileMax;
    }

    struct SizeCase {
        int colMin, colMax, rowMin, rowMax;
        std::uint32_t budget;
        int extra, columns, rows;
    };
    // Each side starts at its minimum plus a quarter of the budget, held to its maximum, and then
    // grows until the cells cover budget plus extra. With budget 26 the columns start at 2 + 6 = 8
    // and the rows at 3; 24 cells are too few, so a ninth column makes 27.
    const SizeCase sizes[] = {
        {3, 7, 3, 6, 0, 0, 3, 3},     // no budget: the minimum
        {3, 7, 3, 6, 0, 10, 4, 4},    // grown together for the colours' cells
        {3, 7, 3, 6, 11, 10, 5, 5},   // min + budget / 4, then 25 >= 21
        {2, 9, 2, 3, 20, 0, 7, 3},    // rows at their maximum from the start
        {2, 9, 2, 3, 26, 0, 9, 3},    // only the columns keep growing
        {2, 9, 2, 3, 100, 10, 9, 3},  // both at their maximum: it stops
        {1, 1, 1, 1, 30, 2, 1, 1},
    };
    for (const SizeCase& c : sizes) {
        MagicBoardLimits limits = TestLimits();
        limits.colMin = c.colMin;
        limits.colMax = c.colMax;
        limits.rowMin = c.rowMin;
        limits.rowMax = c.rowMax;
        int columns = 0;
        int rows = 0;
        MagicBoardGenerator::BoardSize(limits, c.budget, c.extra, columns, rows);
        EXPECT_EQ(columns, c.columns) << "budget " << c.budget << " extra " << c.extra;
        EXPECT_EQ(rows, c.rows) << "budget " << c.budget << " extra " << c.extra;
    }
}

TEST(MagicBoardGeneratorTest, EveryBoardIsSolvedAsGeneratedAndUsesEveryOwnedColour) {
    struct Setting {
        MagicBoardLimits limits;
        int location;
        unsigned owned;
    };
    std::vector<Setting> settings;
    MagicBoardLimits wide = TestLimits();
    wide.colMin = 4;
    wide.colMax = 9;
    wide.rowMin = 4;
    wide.rowMax = 8;
    wide.tileMin = 10;
    wide.tileMax = 60;
    wide.incrementValue = 5;
    MagicBoardLimits three = TestLimits();
    three.colourMax = 3;
    // Three sets of limits, four locations and six masks make 72 settings, and six seeds each make
    // 432 boards.
    for (const MagicBoardLimits& limits : {TestLimits(), wide, three})
        for (int location : {0, 2, 5, 9})
            for (unsigned owned : {0x1u, 0x3u, 0x5u, 0x12u, 0xfu, 0x1fu})
                settings.push_back({limits, location, owned});

    const MagicPrototypes prototypes = StandardPrototypes();
    int boards = 0;
    for (const Setting& s : settings) {
        // Colours at or past the maximum do not count even when owned: with a maximum of 3 the
        // mask 0x12 keeps only 0x2.
        const unsigned usable = s.owned & ((1u << s.limits.colourMax) - 1u);
        if (!usable) continue;
        for (std::uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(::testing::Message() << "location " << s.location << " owned " << s.owned
                                              << " colours " << s.limits.colourMax << " seed " << seed);
            // Mixes the setting into the seed so that settings do not all replay one sequence. The
            // limits are left out of the mix, so the same draws are also tried under different
            // limits.
            SeededMagicRandom random(seed * 7919u + std::uint32_t(s.location) * 31u + s.owned);
            MagicBoardGenerator generator(s.limits, prototypes, random);
            MagicBoard board;
            ASSERT_EQ(generator.GenerateBoard(board, Ask(s.location, s.owned)), Outcome::kMade);
            ++boards;
            EXPECT_TRUE(board.present);

            const std::uint32_t budget = MagicBoardGenerator::TileBudget(s.limits, s.location, 0);
            EXPECT_EQ(generator.LastBudget(), budget);
            int columns = 0;
            int rows = 0;
            // Each usable colour asks for two cells beyond the budget, in step with the two boxes
            // per colour expected below.
            MagicBoardGenerator::BoardSize(s.limits, budget, 2 * std::popcount(usable), columns, rows);
            EXPECT_EQ(board.Columns(), columns);
            EXPECT_EQ(board.Rows(), rows);
            // Start and goal share the middle column, bottom and top row. An even width rounds
            // down: 4 columns give column 1.
            EXPECT_EQ(board.startCell, (MagicCell{(columns - 1) / 2, rows - 1}));
            EXPECT_EQ(board.goalCell, (MagicCell{(columns - 1) / 2, 0}));

            std::map<int, int> boxes;
            std::set<int> colours;
            for (const MagicTilePtr& tile : board.Tiles()) {
                colours.insert(tile->colour);
                if (tile->tileType == MagicTile::kBox) ++boxes[tile->colour];
                // Holds only for 0 to 3, so full turns must have been wrapped away.
                EXPECT_EQ(tile->rotation, tile->rotation & 3);
            }
            for (int c = 0; c < kMagicColours; ++c) {
                if (usable & (1u << c)) {
                    // Looking up a colour that has no box yields 0, so a colour missing from the
                    // board fails here with the board printed.
                    EXPECT_GE(boxes[c], 2) << "colour " << c << "\n" << BoardText(board);
                } else {
                    // Looks at tiles of every type, not just boxes, so an unowned colour may not
                    // appear on a path piece either.
                    EXPECT_EQ(colours.count(c), 0u) << "colour " << c << " is not owned\n"
                                                    << BoardText(board);
                }
            }
            // The main path alone leaves a bar or an elbow in this cell, as the test of
            // WalkMainPath shows; in the finished board a branch has turned it into a T.
            EXPECT_EQ(board.At(board.goalCell)->tileType, MagicTile::kT);

            MagicFlow flow({});
            // The board is checked without turning a tile, so the generator hands it over in its
            // solved position.
            EXPECT_TRUE(flow.CheckBoard(board, usable).solved) << BoardText(board);
            // The flow must reach each tile; a piece cut off from the network would fail even on a
            // solved board.
            for (const MagicTilePtr& tile : board.Tiles()) EXPECT_TRUE(tile->flowing);
        }
    }
    // Keeps the test from passing on too few boards should the skip for unusable masks ever
    // swallow a large share of the settings.
    EXPECT_GT(boards, 300);
}

TEST(MagicBoardGeneratorTest, SeedsGiveTheirBoards) {
    struct Pinned {
        std::uint32_t seed;
        int location;
        unsigned owned;
        const char* board;
    };
    // These boards pin the order of the random draws as well as the rules. Adding, dropping or
    // moving a single draw in the generator changes them even when each board it makes is still
    // valid.
    const Pinned pinned[] = {
        {1, 0, 0x1,
         ".. .. e0 30 ..\n"
         ".. .. 80 a0 ..\n"
         ".. .. 60 90 ..\n"
         ".. 60 90 .. ..\n"
         ".. c0 70 10 ..\n"},
        {2, 3, 0x7,
         ".. .. 41 d1 31 .. ..\n"
         ".. .. 41 71 91 .. ..\n"
         ".. .. .. e2 32 .. ..\n"
         ".. .. .. a2 c2 12 ..\n"
         ".. .. 22 e2 70 30 ..\n"
         ".. .. c2 b2 80 c0 10\n"},
        {3, 9, 0x1f,
         ".. .. .. e3 73 71 11\n"
         "60 50 70 b3 83 c1 31\n"
         "80 .. 80 a3 24 24 a1\n"
         ".. .. 22 83 c4 d4 b1\n"
         ".. .. e2 71 51 51 91\n"
         ".. .. 82 e1 11 .. ..\n"},
    };
    for (const Pinned& p : pinned) {
        // Source and generator are made anew for each case, so no draw from one board can shift
        // the next.
        SeededMagicRandom random(p.seed);
        MagicBoardGenerator generator(TestLimits(), StandardPrototypes(), random);
        MagicBoard board;
        ASSERT_EQ(generator.GenerateBoard(board, Ask(p.location, p.owned)), Outcome::kMade);
        EXPECT_EQ(BoardText(board), p.board) << "seed " << p.seed << " attempts " << generator.LastAttempts();
    }
}

TEST(MagicBoardGeneratorTest, TheMainPathEndsInABarFromBelowOrAnElbowFromTheSide) {
    const MagicPrototypes prototypes = StandardPrototypes();
    std::map<int, int> entries;
    for (int columns = 3; columns <= 7; ++columns) {
        for (std::uint32_t seed = 1; seed <= 40; ++seed) {
            MagicBoardLimits limits = TestLimits();
            SeededMagicRandom random(seed);
            MagicBoardGenerator generator(limits, prototypes, random);
            MagicBoard board;
            board.Reset(columns, 5);
            std::uint32_t budget = 12;
            // WalkMainPath is called directly here, without the repeated attempts of
            // GenerateBoard, so a walk that runs into a dead end is normal and is passed over.
            if (!generator.WalkMainPath(board, budget)) continue;
            const MagicTilePtr& goal = board.At(board.goalCell);
            ASSERT_TRUE(goal);
            // The walk takes one from the budget for each tile it lays and stops at 0. A path of 9
            // tiles leaves 3 and one of 14 leaves 0, not a wrapped unsigned value.
            EXPECT_EQ(budget, std::uint32_t(std::max(0, 12 - board.TileCount())));
            // The side the path comes in by: the one neighbour opening back.
            int entry = 0;
            // The top is left out because it is the exit and has no neighbour.
            for (int side : {kSideLeft, kSideBottom, kSideRight}) {
                const MagicTilePtr& next = board.At(board.goalCell.Toward(side));
                // The sides are gathered as bits, so a goal entered from two sides matches no case
                // below and ends in the default failure, just like one entered from none.
                if (next && next->Opens(OppositeSide(side))) entry |= side;
            }
            ++entries[entry];
            SCOPED_TRACE(BoardText(board));
            switch (entry) {
                case kSideBottom:
                    EXPECT_EQ(goal->tileType, MagicTile::kBar);
                    EXPECT_EQ(goal->OpenSides(), kSideTop | kSideBottom);
                    break;
                case kSideLeft:
                    EXPECT_EQ(goal->tileType, MagicTile::kElbow);
                    EXPECT_EQ(goal->OpenSides(), kSideLeft | kSideTop);
                    break;
                case kSideRight:
                    EXPECT_EQ(goal->tileType, MagicTile::kElbow);
                    EXPECT_EQ(goal->OpenSides(), kSideTop | kSideRight);
                    break;
                default:
                    ADD_FAILURE() << "entered by sides " << entry;
            }
            // One chain from the bottom entry to the top exit.
            MagicFlow flow({});
            // Enters the start cell from below and follows the path; with the loop after it this
            // shows that no laid tile lies off the chain.
            EXPECT_TRUE(flow.TraceNetwork(board, board.startCell, kSideBottom));
            for (const MagicTilePtr& tile : board.Tiles()) EXPECT_TRUE(tile->flowing);
        }
    }
    // Makes sure that each branch of the switch was really taken by some seed.
    EXPECT_GT(entries[kSideBottom], 0);
    EXPECT_GT(entries[kSideLeft], 0);
    EXPECT_GT(entries[kSideRight], 0);
}

// The walk toward the goal goes straight up once the budget left is no
// more than the distance to the goal (and the rows differ): with a budget
// equal to the distance every walk that gets through is one straight
// column (an elbow drawn there has no way up and fails the walk); one more
// tile of budget leaves the first steps free to turn.
TEST(MagicBoardGeneratorTest, TheWalkIsForcedUpOnceTheBudgetIsNoMoreThanTheDistance) {
    const MagicPrototypes prototypes = StandardPrototypes();
    int straightWalks = 0, turnedWithOneMore = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        // Both budgets are tried with the same seed, so the spare tile is the only difference
        // between the two walks.
        for (std::uint32_t spare : {0u, 1u}) {
            SeededMagicRandom random(seed);
            MagicBoardGenerator generator(TestLimits(), prototypes, random);
            MagicBoard board;
            board.Reset(7, 5);
            std::uint32_t budget = 4 + spare;  // the start (3, 4) is 4 cells below the goal (3, 0)
            const bool walked = generator.WalkMainPath(board, budget);
            bool straight = walked;
            // A single tile outside column 3, the column of start and goal, is enough to call the
            // walk turned.
            for (const MagicTilePtr& tile : board.Tiles()) straight = straight && tile->column == 3;
            SCOPED_TRACE(BoardText(board));
            if (!walked) continue;
            if (spare == 0) {
                EXPECT_TRUE(straight) << "seed " << seed;
                straightWalks += straight;
            } else if (!straight) {
                // The spare tile permits a turn but does not force one, so turned walks are only
                // counted and one of them is enough.
                ++turnedWithOneMore;
            }
        }
    }
    EXPECT_GT(straightWalks, 0);
    EXPECT_GT(turnedWithOneMore, 0);
}

TEST(MagicBoardGeneratorTest, BoardsThatCannotBeMadeEndInALoggedFailure) {
    struct Case {
        const char* name;
        int cells;
        unsigned owned;
        int colourMax;
        int barConnections;
        const char* line;
    };
    // A single cell has no room for a T junction, so its colours never
    // branch; without an unlocked colour the first colour draw would never
    // end; a bar facing sideways would give boards that are not solved.
    const Case cases[] = {
        {"single cell", 1, 0x1, 5, 2730,
         "No magic board made (1 x 1 cells, 1 tiles, 1 colours): 2000 attempts failed."},
        {"no colour", 5, 0x0, 5, 2730,
         "No magic board made (5 x 5 cells, 11 tiles, 0 colours): no colour is unlocked."},
        {"colours past colormax", 5, 0x18, 3, 2730,
         "No magic board made (5 x 5 cells, 11 tiles, 0 colours): no colour is unlocked."},
        {"bar sideways", 5, 0x1, 5, 1365,
         "No magic board made (5 x 5 cells, 11 tiles, 1 colours): the bar tile opens sides 5 unturned."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zvlib::test::LogFolder log;
        MagicBoardLimits limits = TestLimits();
        // With a maximum of 3 the owned mask 0x18 has no usable bit left, which is why its log
        // line speaks of 0 colours.
        limits.colourMax = c.colourMax;
        if (c.cells == 1) {
            limits.colMin = limits.colMax = limits.rowMin = limits.rowMax = 1;
            limits.tileMin = 1;
            // The formula would give 11 tiles at location 0; this maximum cuts it to the 1 tile
            // named in the log line.
            limits.tileMax = 1;
        } else {
            limits.colMin = limits.colMax = limits.rowMin = limits.rowMax = 5;
        }
        MagicPrototypes prototypes = StandardPrototypes();
        // 1365 is the bit pattern 0101 repeated, so its lowest four bits are the sides 5 of the
        // log line. 2730 repeats 1010 and is the bar the generator accepts.
        prototypes[MagicTile::kBar] = std::make_shared<MagicTile>(MagicTile::kBar, c.barConnections, 30.0f);
        SeededMagicRandom random(7);
        MagicBoardGenerator generator(limits, prototypes, random);
        MagicBoard board;
        // The board starts as present and the request charges a colour, so the generator may not
        // simply keep it, and the check below shows that a failure clears the flag.
        board.present = true;
        EXPECT_EQ(generator.GenerateBoard(board, Ask(0, c.owned, true)), Outcome::kFailed);
        EXPECT_FALSE(board.present);
        // Failed attempts leave no tiles behind, yet the board keeps the size that was worked out
        // for it.
        EXPECT_EQ(board.TileCount(), 0);
        EXPECT_EQ(board.Columns(), c.cells);
        EXPECT_TRUE(log.Has(c.line)) << ::testing::PrintToString(log.Lines());
    }
}

TEST(MagicBoardGeneratorTest, APresentBoardStaysUnlessAColourIsCharged) {
    SeededMagicRandom random(11);
    MagicBoardGenerator generator(TestLimits(), StandardPrototypes(), random);
    MagicBoard board;
    ASSERT_EQ(generator.GenerateBoard(board, Ask(2, 0x3)), Outcome::kMade);
    // This copy holds the tiles themselves, not duplicates. It also keeps them alive after the
    // board is made again, so a new tile cannot turn up at an old one's address and spoil the
    // comparison below.
    const std::vector<MagicTilePtr> first = board.Tiles();
    first.front()->RotateInstant();

    EXPECT_EQ(generator.GenerateBoard(board, Ask(2, 0x3)), Outcome::kKept);
    // Zero attempts show that the present board was accepted before generation began.
    EXPECT_EQ(generator.LastAttempts(), 0);
    EXPECT_EQ(board.Tiles(), first) << "the same tiles, the player's turn kept";

    ASSERT_EQ(generator.GenerateBoard(board, Ask(2, 0x7, true)), Outcome::kMade);
    EXPECT_NE(board.Tiles().front(), first.front());

    // Clearing the flag is the other way to get a new board: no charge is needed then.
    board.present = false;
    EXPECT_EQ(generator.GenerateBoard(board, Ask(2, 0x7)), Outcome::kMade);
}

TEST(MagicBoardGeneratorTest, ForFunBoardsGrowTheBudgetForTheTabsLife) {
    SeededMagicRandom random(5);
    MagicBoardLimits limits = TestLimits();
    // Lifts the maximum well above the budgets in this test, so that the growth is not cut off.
    limits.tileMax = 100;
    MagicBoardGenerator generator(limits, StandardPrototypes(), random);
    MagicBoard board;
    std::vector<std::uint32_t> budgets;
    std::vector<int> bonuses;
    for (bool forFun : {true, true, false}) {
        // Without this the second and third requests would just keep the first board and leave the
        // budget as it was.
        board.present = false;
        ASSERT_EQ(generator.GenerateBoard(board, Ask(0, 0x1, false, forFun)), Outcome::kMade);
        budgets.push_back(generator.LastBudget());
        bonuses.push_back(generator.ForFunBonus());
    }
    // The base at location 0 is 3 + 8 = 11. Each for-fun board adds 2 to the bonus before its
    // budget is worked out, giving 13 and 15; the ordinary board adds nothing but still gets the 4
    // gathered so far.
    EXPECT_EQ(budgets, (std::vector<std::uint32_t>{13, 15, 15}));
    EXPECT_EQ(bonuses, (std::vector<int>{2, 4, 4}));
}

TEST(MagicBoardGeneratorTest, LimitsThatCannotMakeABoardAreFixedAndLogged) {
    struct Case {
        int colMin, colMax, rowMin, rowMax, colourMax;
        int fixedColMin, fixedColMax, fixedRowMin, fixedRowMax, fixedColours;
        std::vector<std::string> lines;
    };
    // The minimum is mended first and the maximum is then held against the mended value: rows -2
    // to -5 become 1 to 1, with a line for each step. When the two cross, the maximum is raised
    // and the minimum stays.
    const Case cases[] = {
        {3, 7, 3, 6, 5, 3, 7, 3, 6, 5, {}},
        {0,
         7,
         0,
         6,
         5,
         1,
         7,
         1,
         6,
         5,
         {"Magic board: \"colmin\" 0 is below 1; taken as 1.",
          "Magic board: \"rowmin\" 0 is below 1; taken as 1."}},
        {4, 2, 3, 3, 5, 4, 4, 3, 3, 5, {"Magic board: \"colmax\" 2 is below colmin; taken as 4."}},
        {3,
         400,
         3,
         6,
         7,
         3,
         255,
         3,
         6,
         5,
         {"Magic board: \"colmax\" 400 is above 255; taken as 255.",
          "Magic board: \"colormax\" 7 is above 5; taken as 5."}},
        {3,
         7,
         -2,
         -5,
         5,
         3,
         7,
         1,
         1,
         5,
         {"Magic board: \"rowmin\" -2 is below 1; taken as 1.",
          "Magic board: \"rowmax\" -5 is below rowmin; taken as 1."}},
    };
    for (const Case& c : cases) {
        // A new log for each case, so the lines compared at the end belong to this case alone.
        zvlib::test::LogFolder log;
        MagicBoardLimits limits = TestLimits();
        limits.colMin = c.colMin;
        limits.colMax = c.colMax;
        limits.rowMin = c.rowMin;
        limits.rowMax = c.rowMax;
        limits.colourMax = c.colourMax;
        const MagicBoardLimits fixed = limits.Checked();
        SCOPED_TRACE(::testing::Message()
                     << c.colMin << ".." << c.colMax << " x " << c.rowMin << ".." << c.rowMax);
        EXPECT_EQ(fixed.colMin, c.fixedColMin);
        EXPECT_EQ(fixed.colMax, c.fixedColMax);
        EXPECT_EQ(fixed.rowMin, c.fixedRowMin);
        EXPECT_EQ(fixed.rowMax, c.fixedRowMax);
        EXPECT_EQ(fixed.colourMax, c.fixedColours);
        // Compares the whole log, so the order of the lines counts too, and the first case, whose
        // limits are all in range, must log nothing.
        EXPECT_EQ(log.Lines(), c.lines);
    }
}

}  // namespace
}  // namespace velmora
