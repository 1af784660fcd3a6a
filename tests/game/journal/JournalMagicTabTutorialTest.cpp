// The magic tab's two tutorials: shown only at difficulty 1, only in an
// opening that charges a magic, the no-colour one first; closed by the
// click they teach (which sets their bit), by Page Down in cheat mode, by
// Skip and by the journal closing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/foundation/TPlatformEvent.h"
#include "game/magic/JournalMagicColor.h"
#include "tests/game/journal/MagicTabTestSupport.h"

namespace velmora::test {
namespace {

using State = JournalMagicTab::State;

constexpr uint32_t kNoColourBit = 1u << 6, kColourBit = 1u << 7;

class MagicTabTutorials : public MagicTabFixture {
protected:
    // Opens charging colour 0 and plays until the unlock show has ended.
    void OpenCharging() {
        MakeTab();
        const std::vector<uint8_t> bytes = ThreeClickBoard();
        tab->LoadState(bytes.data());
        OpenAndShow(0);
        ASSERT_EQ(tab->ChargeColour(), 0);
        ASSERT_TRUE(PlayUntil([&] { return tab->ChargeColour() == JournalMagicTab::kNoColourIndex; }));
        // The new board's tiles appear under the tutorial.
        Play(400);
    }
};

TEST_F(MagicTabTutorials, OnlyAtDifficultyOneAndTheNoColourOneFirst) {
    struct Case {
        int difficulty;
        bool shows;
    };
    for (const Case c : {Case{1, true}, Case{2, false}, Case{0, false}}) {
        SCOPED_TRACE(c.difficulty);
        zvlib::Settings::Instance()->SetDifficulty(c.difficulty);
        Player().record.tutorialsShown = 0;
        Player().record.magicsOwned = 0b11;
        OpenCharging();
        if (!c.shows) {
            EXPECT_NE(tab->state, State::kTutorial);
            EXPECT_EQ(tab->Tutorials().GetCurrentName(), "");
            EXPECT_EQ(Player().record.tutorialsShown, 0u);
            tab.reset();
            continue;
        }
        EXPECT_EQ(tab->state, State::kTutorial);
        EXPECT_TRUE(tab->tutorialPending);
        EXPECT_EQ(tab->Tutorials().GetCurrentName(), "tutorial_magicnocolor");
        // Charging makes a new board. While the tutorial shows the other
        // tiles wait: a click on one does nothing.
        const MagicCell start = tab->Board().startCell;
        for (const MagicTilePtr& t : tab->Board().Tiles()) {
            if (MagicCell{t->column, t->row} == start) continue;
            const int turns = t->rotation;
            EXPECT_FALSE(Click({t->column, t->row}));
            EXPECT_EQ(t->rotation, turns);
        }
        EXPECT_EQ(tab->state, State::kTutorial);
        // A click on the start tile closes it, sets its bit and turns it.
        ASSERT_TRUE(Click(start));
        EXPECT_EQ(Player().record.tutorialsShown, kNoColourBit);
        EXPECT_EQ(tab->state, State::kBusy);
        ASSERT_TRUE(PlayUntil([&] { return tab->state == State::kIdle; }));
        tab->OnJournalClosing();
        ASSERT_TRUE(PlayUntil([&] { return tab->state == State::kNew; }));
        tab.reset();

        // The next charging opening shows the colour tutorial; a click on
        // the other unlocked colour closes it and selects that colour.
        OpenCharging();
        ASSERT_EQ(tab->state, State::kTutorial);
        EXPECT_EQ(tab->Tutorials().GetCurrentName(), "tutorial_magiccolor");
        const VO50::TVec2 other = tab->Colours()[1]->Centre(tab->ColourSpec());
        EXPECT_FALSE(tab->OnMouseDown(VO50::TPoint(int(other.x), int(other.y))));
        EXPECT_EQ(Player().record.tutorialsShown, kNoColourBit | kColourBit);
        EXPECT_EQ(tab->SelectedColour(), 1);
        EXPECT_EQ(tab->state, State::kIdle);
        tab->OnJournalClosing();
        ASSERT_TRUE(PlayUntil([&] { return tab->state == State::kNew; }));
        tab.reset();

        // Both shown: no more tutorials.
        OpenCharging();
        EXPECT_NE(tab->state, State::kTutorial);
        tab.reset();
    }
}

TEST_F(MagicTabTutorials, PageDownInCheatModeMarksEveryTutorialShown) {
    OpenCharging();
    ASSERT_EQ(tab->state, State::kTutorial);
    VO50::SetSetting("cheatmode", "0");
    EXPECT_FALSE(tab->OnKeyDown(VO50::kKeyPageDown, 0));
    EXPECT_EQ(Player().record.tutorialsShown, 0u);
    VO50::SetSetting("cheatmode", "1");
    EXPECT_TRUE(tab->OnKeyDown(VO50::kKeyPageDown, 0));
    EXPECT_EQ(Player().record.tutorialsShown, 0xFFFFFFFFu);
    ASSERT_TRUE(PlayUntil([&] { return tab->state == State::kIdle; }));
}

TEST_F(MagicTabTutorials, SkipAndTheJournalClosingEndATutorialAndSetItsBit) {
    OpenCharging();
    ASSERT_EQ(tab->state, State::kTutorial);
    // Skip with a tutorial up: the bit, no solved board.
    tab->Skip();
    EXPECT_EQ(Player().record.tutorialsShown, kNoColourBit);
    EXPECT_FALSE(tab->puzzleSolved);
    EXPECT_EQ(tab->state, State::kIdle);
    tab.reset();

    // The colour tutorial needs a second colour to click.
    Player().record.magicsOwned = 0b11;
    OpenCharging();
    ASSERT_EQ(tab->state, State::kTutorial);
    ASSERT_EQ(tab->Tutorials().GetCurrentName(), "tutorial_magiccolor");
    tab->OnJournalClosing();
    EXPECT_EQ(Player().record.tutorialsShown, kNoColourBit | kColourBit);
    EXPECT_EQ(tab->state, State::kClosing);
    EXPECT_FALSE(tab->tutorialPending);
}

TEST_F(MagicTabTutorials, HidingTheTabClosesATutorialWithoutItsBit) {
    OpenCharging();
    ASSERT_EQ(tab->state, State::kTutorial);
    tab->visible = false;
    tab->Update();
    EXPECT_EQ(tab->state, State::kIdle);
    EXPECT_FALSE(tab->tutorialPending);
    EXPECT_EQ(Player().record.tutorialsShown, 0u);
}

// The colour tutorial asks for a click on another unlocked colour: an
// opening that charges the only magic owned shows none, the board takes
// clicks at once, and the tutorial waits for an opening with two colours.
TEST_F(MagicTabTutorials, TheColourTutorialWaitsForASecondColour) {
    Player().record.tutorialsShown = kNoColourBit;
    Player().record.magicsOwned = 0b1;
    OpenCharging();
    EXPECT_NE(tab->state, State::kTutorial);
    EXPECT_FALSE(tab->tutorialPending);
    EXPECT_EQ(tab->Tutorials().GetCurrentName(), "");
    ASSERT_TRUE(PlayUntil([&] { return tab->state == State::kIdle; }));
    // A pipe turns under a click.
    const MagicCell start = tab->Board().startCell;
    const MagicTilePtr startTile = tab->Board().At(start);
    ASSERT_TRUE(startTile);
    const int turns = startTile->rotation;
    ASSERT_TRUE(Click(start));
    EXPECT_EQ(tab->state, State::kBusy);
    ASSERT_TRUE(PlayUntil([&] { return tab->state != State::kBusy; }));
    EXPECT_EQ(startTile->rotation, (turns + 1) % 4);
    EXPECT_EQ(Player().record.tutorialsShown, kNoColourBit);
    tab->OnJournalClosing();
    ASSERT_TRUE(PlayUntil([&] { return tab->state == State::kNew; }));
    tab.reset();

    Player().record.magicsOwned = 0b11;
    OpenCharging();
    EXPECT_EQ(tab->state, State::kTutorial);
    EXPECT_EQ(tab->Tutorials().GetCurrentName(), "tutorial_magiccolor");
}

}  // namespace
}  // namespace velmora::test
