/*
 * Checks the byte form of a magic board: what Save writes, what Load restores and what it refuses.
 * A small hand-made board pins the layout byte by byte, and its saved bytes, changed one at a time
 * by offset, feed the damage cases. Generated, scrambled boards cover the round trip. Load is
 * expected to fill the given board when it reports kRestored and to leave it alone on kRejected
 * and kNoBoard; of those two, only kRejected writes to the log.
 */
#include "game/magic/MagicBoardState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/magic/MagicBoardGenerator.h"
#include "game/magic/MagicRandom.h"
#include "tests/game/magic/MagicTestSupport.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace velmora {
namespace {

using Result = MagicBoardState::LoadResult;
using test::BoardText;
using test::BuildBoard;
using test::StandardPrototypes;

// Both maxima exceed the 4 x 3 board below, so a state also holds cells outside the grid, and a
// column takes 5 cells in it, not the board's 3.
MagicBoardLimits SixByFive() {
    MagicBoardLimits limits = test::TestLimits();
    limits.colMax = 6;
    limits.rowMax = 5;
    return limits;
}

// A 4 x 3 board: start (1, 2), goal (1, 0); boxes marked by the layout.
MagicBoard FourByThree() {
    MagicBoard board;
    // The first digit of a cell is the hex sum of its open sides: left 1, bottom 2, right 4, top
    // 8. So e is top, right and bottom, and b is top, bottom and left. The second is the colour,
    // with "-" for none, which is saved as 5.
    BuildBoard(board, {
                          ".. e0 10 ..",
                          ".. a0 .. ..",
                          "40 b0 .. 8-",
                      });
    board.Layout(40, 40);
    return board;
}

std::vector<std::uint8_t> Saved(const MagicBoard& board, const MagicBoardLimits& limits) {
    std::vector<std::uint8_t> bytes;
    MagicBoardState::Save(board, limits, bytes);
    return bytes;
}

TEST(MagicBoardStateTest, AFourByThreeBoardIn156Bytes) {
    const MagicBoardLimits limits = SixByFive();
    // 6 header bytes and 5 bytes for each of 6 x 5 cells: 6 + 150 = 156, whatever the size of the
    // board itself.
    ASSERT_EQ(limits.StateSize(), 156);
    std::vector<std::uint8_t> expected(156, 0);
    // Columns, rows, start x and y, goal x and y.
    const std::uint8_t header[6] = {4, 3, 1, 2, 1, 0};
    std::copy(header, header + 6, expected.begin());
    // {present, type, flag, colour, turns} of each tile, at 6 + 5 x (x x 5 + y).
    const struct {
        int x, y;
        std::uint8_t cell[5];
    } tiles[] = {
        {0, 2, {1, 0, 1, 0, 1}},  // box open right: one turn from its top
        {1, 0, {1, 3, 0, 0, 1}},  // T top, right, bottom
        {1, 1, {1, 1, 0, 0, 0}},  // bar
        {1, 2, {1, 3, 0, 0, 3}},  // T top, bottom, left
        {2, 0, {1, 0, 1, 0, 3}},  // box open left
        {3, 2, {1, 0, 1, 5, 0}},  // box open top, no colour
    };
    // Cells not listed stay all zero, those outside the grid included. The start tile (1, 2)
    // begins at 6 + 5 x (1 x 5 + 2) = 41.
    for (const auto& t : tiles) std::copy(t.cell, t.cell + 5, expected.begin() + 6 + 5 * (t.x * 5 + t.y));

    EXPECT_EQ(Saved(FourByThree(), limits), expected);

    // Appended to what the stream holds already.
    std::vector<std::uint8_t> stream = {0xAB};
    MagicBoardState::Save(FourByThree(), limits, stream);
    EXPECT_EQ(stream.size(), 157u);
    EXPECT_EQ(stream[0], 0xAB);
}

TEST(MagicBoardStateTest, BoardsComeBackAsTheyWereLeft) {
    const MagicBoardLimits limits = test::TestLimits();
    const MagicPrototypes prototypes = StandardPrototypes();
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SeededMagicRandom random(seed);
        MagicBoardGenerator generator(limits, prototypes, random);
        MagicBoard board;
        MagicBoardGenerator::Request request;
        request.location = int(seed % 8);
        // Shifts by 0 to 4 give the masks 0x1f, 0x0f, 0x07, 0x03 and 0x01, so at least one colour
        // is unlocked for each seed.
        request.unlockedColours = 0x1fu >> (seed % 5);
        ASSERT_EQ(generator.GenerateBoard(board, request), MagicBoardGenerator::Outcome::kMade);
        board.Layout(40, 40);
        // As the player finds it mid-appearance: scrambled up to six turns.
        for (const MagicTilePtr& tile : board.Tiles()) tile->ScrambleForAppear(random);

        const std::vector<std::uint8_t> bytes = Saved(board, limits);
        ASSERT_EQ(int(bytes.size()), limits.StateSize());
        MagicBoard restored;
        ASSERT_EQ(MagicBoardState::Load(bytes.data(), bytes.size(), limits, prototypes, restored),
                  Result::kRestored);
        EXPECT_TRUE(restored.present);
        EXPECT_EQ(BoardText(restored), BoardText(board));
        EXPECT_EQ(restored.startCell, board.startCell);
        EXPECT_EQ(restored.goalCell, board.goalCell);
        const std::vector<MagicTilePtr> before = board.Tiles();
        const std::vector<MagicTilePtr> after = restored.Tiles();
        // Must stop the test on a mismatch, since the loop indexes both lists by the size of the
        // first.
        ASSERT_EQ(before.size(), after.size());
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i]->tileType, before[i]->tileType);
            EXPECT_EQ(after[i]->flag, before[i]->flag);
            // Only the position within a full turn is saved: a tile scrambled to 5 turns comes
            // back with 1.
            EXPECT_EQ(after[i]->rotation, before[i]->rotation % 4);
        }
        // Saving again also compares whatever the bytes hold that the checks above leave out.
        EXPECT_EQ(Saved(restored, limits), bytes);

        // The next opening keeps the restored board.
        EXPECT_EQ(generator.GenerateBoard(restored, request), MagicBoardGenerator::Outcome::kKept);
    }
}

TEST(MagicBoardStateTest, DamagedBytesAreRejectedAndLogged) {
    const MagicBoardLimits limits = SixByFive();
    const std::vector<std::uint8_t> good = Saved(FourByThree(), limits);
    // Offset of a cell's first byte, present; the type follows at + 1 and the colour at + 3. For
    // (1, 1) that is 6 + 5 x 6 = 36, with the type at 37 and the colour at 39.
    const auto at = [](int x, int y) { return size_t(6 + 5 * (x * 5 + y)); };
    struct Case {
        const char* name;
        std::vector<std::pair<size_t, std::uint8_t>> changes;
        // The length told to Load; the buffer itself keeps all 156 bytes in the short cases too.
        size_t size;
        const char* why;
    };
    // Values sit just past what is allowed: colour 5 means none and loads, 6 does not; column 4 is
    // the first outside a 4-column grid, though the state has room for it.
    const Case cases[] = {
        {"short", {}, 155, "155 of 156 bytes"},
        {"empty", {}, 0, "0 of 156 bytes"},
        {"tile type", {{at(1, 1) + 1, 4}}, 156, "tile type 4 at (1, 1)"},
        {"colour", {{at(1, 1) + 3, 6}}, 156, "colour 6 at (1, 1)"},
        {"no columns", {{0, 0}}, 156, "0 x 3 cells, at most 6 x 5"},
        {"columns past the maximum", {{0, 7}}, 156, "7 x 3 cells, at most 6 x 5"},
        {"rows past the maximum", {{1, 6}}, 156, "4 x 6 cells, at most 6 x 5"},
        {"start off the grid", {{2, 4}}, 156, "start (4, 2) or goal (1, 0) off the 4 x 3 grid"},
        {"goal off the grid", {{5, 3}}, 156, "start (1, 2) or goal (1, 3) off the 4 x 3 grid"},
        {"tile past the columns", {{at(4, 0), 1}}, 156, "a tile at (4, 0) outside the grid"},
        {"tile past the rows", {{at(1, 3), 1}}, 156, "a tile at (1, 3) outside the grid"},
        {"no start tile", {{at(1, 2), 0}}, 156, "no tile in the start or goal cell"},
    };
    const MagicPrototypes prototypes = StandardPrototypes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zvlib::test::LogFolder log;
        std::vector<std::uint8_t> bytes = good;
        for (const auto& [offset, value] : c.changes) bytes[offset] = value;
        // Load gets a board already in use, so a rejected state that had changed part of it would
        // show in the text or in present.
        MagicBoard board = FourByThree();
        board.present = true;
        const std::string before = BoardText(board);
        EXPECT_EQ(MagicBoardState::Load(bytes.data(), c.size, limits, prototypes, board), Result::kRejected);
        EXPECT_EQ(BoardText(board), before);
        EXPECT_TRUE(board.present);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"The saved magic board is damaged (" +
                                                        std::string(c.why) + "): a new board is made."});
    }
}

TEST(MagicBoardStateTest, AStateWithoutABoardLeavesTheGridAlone) {
    const MagicBoardLimits limits = SixByFive();
    zvlib::test::LogFolder log;
    // What a tab that never made a board saves.
    MagicBoard never;
    const std::vector<std::uint8_t> bytes = Saved(never, limits);
    // Differs from the "no columns" case above, where only the column count is zero and the state
    // counts as damaged.
    ASSERT_EQ(bytes, std::vector<std::uint8_t>(156, 0));
    MagicBoard board = FourByThree();
    EXPECT_EQ(MagicBoardState::Load(bytes.data(), bytes.size(), limits, StandardPrototypes(), board),
              Result::kNoBoard);
    EXPECT_EQ(board.TileCount(), 6);
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
}  // namespace velmora
