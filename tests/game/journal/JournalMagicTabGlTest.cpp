// The magic tab played headlessly with clicks to its finale and read back
// from the offscreen GL device: the scrambled pipes, then the solved
// board's pipes joined from the entry to the exit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/render/support/BackendTestSupport.h"
#include "tests/game/journal/MagicTabTestSupport.h"

namespace velmora::test {
namespace {

using State = JournalMagicTab::State;

class MagicTabGl : public MagicTabFixture {};

TEST_F(MagicTabGl, ABoardPlayedWithClicksShowsItsJoinedPipesAndFliesToItsFinale) {
    MakeTab();
    const std::vector<uint8_t> bytes = ThreeClickBoard();
    tab->LoadState(bytes.data());
    OpenAndShow();
    ASSERT_TRUE(PlayUntil([&] { return !tab->pentagramAnimating && tab->state == State::kIdle; }));
    // The grid's origin is at (40, 40): the middle column's centres are at
    // x 40, the rows' at y 16, 32 and 48.
    auto px = RenderTab();
    // Scrambled: the start bar lies across its cell, the T under the goal
    // opens left, right and down, the goal T left, up and right.
    EXPECT_EQ(Row(px, 48, 33, 48), "GGGGGGGGGGGGGGG");
    EXPECT_EQ(Column(px, 40, 41, 56), "gggggGGGGgggggg");  // only the bar's own width
    EXPECT_EQ(Row(px, 16, 33, 48), "GGGGGGGGGGGGGGG");
    // Boxes stay as they were made: the left one opens right, the right one
    // left, both in earth's green.
    EXPECT_EQ(Row(px, 32, 28, 32), "GGGG");
    EXPECT_EQ(Row(px, 16, 48, 52), "GGGG");

    for (const MagicCell cell : {MagicCell{1, 2}, MagicCell{1, 1}, MagicCell{1, 0}}) {
        ASSERT_TRUE(Click(cell));
        ASSERT_TRUE(PlayUntil([&] { return tab->state != State::kBusy; }));
    }
    ASSERT_EQ(tab->state, State::kSolved);
    px = RenderTab();
    // Solved: one green line from the entry up through the three pipes to
    // the exit (the symbols' corners aside), branches left at the middle T
    // and right at the goal.
    EXPECT_EQ(Column(px, 40, 9, 56), std::string(47, 'G'));
    EXPECT_EQ(Row(px, 48, 33, 38), "ggggg");
    EXPECT_EQ(Row(px, 32, 24, 40), std::string(16, 'G'));
    EXPECT_EQ(Row(px, 32, 43, 48), "ggggg");
    EXPECT_EQ(Row(px, 16, 41, 56), std::string(15, 'G'));
    EXPECT_EQ(Row(px, 16, 33, 38), "ggggg");

    ASSERT_TRUE(PlayUntil([&] { return done.Count() > 0; }));
    EXPECT_EQ(tab->state, State::kNew);
    EXPECT_TRUE(tab->puzzleSolved);
    EXPECT_EQ(Calls(), "close;");
}

}  // namespace
}  // namespace velmora::test
