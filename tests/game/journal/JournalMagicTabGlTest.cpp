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
        // Pressed a frame after the board came to rest; its turn counts
        // from that frame, so the balls sent meanwhile stand off the rows
        // read below when the last turn ends.
        Frame(20);
        tab->Update();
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

// Halfway through its appearance a tile shows its old colour and the new
// one it fades to, mixed by the fade: the pipe at the start tile's centre
// (earth green 00FF00, air cyan 00FFFF, no colour white in the test sheet).
TEST_F(MagicTabGl, ATileHalfwayThroughItsAppearanceShowsItsNewColourFadingIn) {
    Player().record.magicsOwned = 3;  // earth and air: every tile changes colour
    MakeTab();
    OpenAndShow();
    const auto variant = [](int colour) -> uint32_t {
        static const uint32_t rgb[] = {0x00FF00u, 0x00FFFFu, 0x0000FFu, 0xFF0000u, 0xFF00FFu, 0xFFFFFFu};
        return rgb[colour >= 0 && colour <= 5 ? colour : 5];
    };
    const MagicCell startCell = tab->Board().startCell;
    JournalTilePtr start;
    ASSERT_TRUE(PlayUntil(
        [&] {
            start = tab->TileAt(startCell);
            return start && start->GetOverlayAlpha() > 0.35f;
        },
        10000, 5));
    const float a = start->GetOverlayAlpha();
    ASSERT_LT(a, 0.65f);
    const int from = start->model->colour, to = start->model->pendingColour;
    ASSERT_NE(variant(from), variant(to));
    const VO50::TVec2 centre = tab->CellScreenPoint(startCell);
    const auto px = RenderTab();
    const uint32_t seen = px[size_t(centre.y) * kW + size_t(centre.x)];
    // Each channel the two colours differ in has gone about a of the way.
    int differing = 0;
    for (int shift : {16, 8, 0}) {
        const float was = float((variant(from) >> shift) & 0xFF), will = float((variant(to) >> shift) & 0xFF);
        if (was == will) continue;
        ++differing;
        const float way = (float((seen >> shift) & 0xFF) - was) / (will - was);
        EXPECT_NEAR(way, a, 0.2f) << "channel " << shift << " of " << std::hex << seen << " from " << from
                                  << " to " << to;
    }
    EXPECT_GT(differing, 0);
    // And at its end the tile shows the new colour alone.
    ASSERT_TRUE(PlayUntil([&] { return start->GetOverlayAlpha() == 0.0f; }));
    EXPECT_EQ(int(start->model->colour), to);
}

}  // namespace
}  // namespace velmora::test
