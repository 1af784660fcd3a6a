// The magic tab's state machine, input and flow, played with clicks on
// known boards: the opening and the pentagram's intro, tile turns, the
// solved board's drain and finale flight, the journal closing, Skip and the
// cheat keys, the for-fun dialog, the appearance's wrong colours and the
// saved board.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/TPlatformEvent.h"
#include "game/magic/JournalMagicColor.h"
#include "game/magic/JournalMagicPentagramGem.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ParticleSystem.h"
#include "tests/game/journal/MagicTabTestSupport.h"

namespace velmora::test {
namespace {

using State = JournalMagicTab::State;

class JournalMagicTabTest : public MagicTabFixture {
protected:
    // The tab open on the three-click board, its intro and appearance over.
    void OpenThreeClickBoard() {
        MakeTab();
        const std::vector<uint8_t> bytes = ThreeClickBoard();
        tab->LoadState(bytes.data());
        OpenAndShow();
        ASSERT_TRUE(PlayUntil([&] { return !tab->pentagramAnimating && tab->state == State::kIdle; }));
        ASSERT_EQ(tab->Board().Columns(), 3);
        ASSERT_EQ(tab->Board().TileCount(), 5);
    }
    // The states the tab goes through until cond holds, each listed once.
    template <class Cond>
    std::vector<int> StatesUntil(Cond cond, uint32_t limitMs = 20000) {
        std::vector<int> seen{tab->state};
        for (uint32_t t = 0; t < limitMs && !cond(); t += 20) {
            Frame(20);
            tab->Update();
            if (tab->state != seen.back()) seen.push_back(tab->state);
        }
        return seen;
    }
};

TEST_F(JournalMagicTabTest, ShowingANewTabMakesItIdleAndAClickTurnsATileWhileBusy) {
    MakeTab();
    EXPECT_EQ(tab->state, State::kNew);
    OpenAndShow();
    EXPECT_EQ(tab->state, State::kIdle);
    EXPECT_TRUE(tab->pentagramAnimating);
    EXPECT_EQ(disable.Count(), 1);
    // Tiles are ignored while the pentagram moves.
    ASSERT_GT(tab->Board().TileCount(), 0);
    // The intro ends, the tiles appear, then the tab is idle again.
    ASSERT_TRUE(PlayUntil([&] { return !tab->pentagramAnimating; }));
    ASSERT_TRUE(PlayUntil([&] { return tab->state == State::kIdle; }));
    EXPECT_GE(enable.Count(), 1);
    for (const JournalTilePtr& tile : tab->Tiles()) EXPECT_EQ(tile->GetScale(), 1.0f);

    // A click on a pipe: busy while it turns, idle after.
    JournalTilePtr pipe;
    for (const JournalTilePtr& tile : tab->Tiles())
        if (!tile->model->flag) pipe = tile;
    ASSERT_TRUE(pipe);
    const int before = pipe->model->rotation;
    ASSERT_TRUE(Click({pipe->model->column, pipe->model->row}));
    EXPECT_EQ(tab->state, State::kBusy);
    EXPECT_TRUE(tab->IsBusy());
    // A second click while it turns does nothing.
    EXPECT_FALSE(Click({pipe->model->column, pipe->model->row}));
    ASSERT_TRUE(PlayUntil([&] { return tab->state == State::kIdle; }));
    EXPECT_EQ(pipe->model->rotation, (before + 1) % 4);

    // A box never turns; a colour button selects but answers false.
    for (const JournalTilePtr& tile : tab->Tiles()) {
        if (!tile->model->flag) continue;
        const int turns = tile->model->rotation;
        EXPECT_FALSE(Click({tile->model->column, tile->model->row}));
        EXPECT_EQ(tile->model->rotation, turns);
        EXPECT_EQ(tab->state, State::kIdle);
    }
}

TEST_F(JournalMagicTabTest, ASolvedBoardDrainsThenFliesHomeAndTheJournalClosesBeforeTheFlightEnds) {
    OpenThreeClickBoard();
    const uint32_t completed = Player().record.boardsCompleted;
    for (const MagicCell cell : {MagicCell{1, 2}, MagicCell{1, 1}}) {
        ASSERT_TRUE(Click(cell));
        ASSERT_TRUE(PlayUntil([&] { return tab->state == State::kIdle; }));
    }
    EXPECT_FALSE(tab->puzzleSolved);
    ASSERT_TRUE(Click({1, 0}));
    ASSERT_TRUE(PlayUntil([&] { return tab->state != State::kBusy; }));
    EXPECT_EQ(tab->state, State::kSolved);
    EXPECT_TRUE(tab->puzzleSolved);
    EXPECT_EQ(Player().record.boardsCompleted, completed + 1);
    EXPECT_GT(tab->PendingSplineCallbacks(), 0);

    // Drain, flight, the journal closing, the flight's end.
    uint32_t now = 0, closedAt = 0, doneAt = 0;
    std::vector<int> states{tab->state};
    while (now < 20000 && done.Count() == 0) {
        Frame(10);
        tab->Update();
        now += 10;
        if (tab->state != states.back()) states.push_back(tab->state);
        if (tab->state == State::kClosing && closedAt == 0) closedAt = now;
    }
    doneAt = now;
    EXPECT_EQ(states, (std::vector<int>{State::kSolved, State::kFinale, State::kClosing, State::kNew}));
    EXPECT_EQ(done.Count(), 1);
    EXPECT_EQ(Calls(), "close;");
    // The journal closes journalclosedelay (200 ms) before the flight ends.
    EXPECT_NEAR(double(doneAt - closedAt), 200.0, 20.0);
    EXPECT_FALSE(tab->Board().present);
}

TEST_F(JournalMagicTabTest, ACloseDelayLongerThanTheFlightClosesTheJournalAsTheFlightStarts) {
    description->SetNumber("journalclosedelay", 5000);
    OpenThreeClickBoard();
    tab->StartFinaleFlight();
    EXPECT_EQ(tab->state, State::kFinale);
    uint32_t now = 0, closedAt = 0;
    while (now < 5000 && done.Count() == 0) {
        Frame(10);
        tab->Update();
        now += 10;
        if (tab->state == State::kClosing && closedAt == 0) closedAt = now;
    }
    // pentagramflydelay (100 ms) after the start, not before it.
    EXPECT_NEAR(double(closedAt), 110.0, 15.0);
    EXPECT_EQ(done.Count(), 1);
    EXPECT_EQ(tab->state, State::kNew);
}

TEST_F(JournalMagicTabTest, TheJournalClosingFliesThePentagramBackAndReportsDoneOnce) {
    OpenThreeClickBoard();
    tab->OnJournalClosing();
    EXPECT_EQ(tab->state, State::kClosing);
    EXPECT_TRUE(tab->pentagramAnimating);
    const std::vector<int> states = StatesUntil([&] { return done.Count() > 0; });
    EXPECT_EQ(states, (std::vector<int>{State::kClosing, State::kNew}));
    EXPECT_EQ(done.Count(), 1);
    EXPECT_FALSE(tab->puzzleSolved);
    EXPECT_NEAR(tab->PentagramX(), 0.0f, 1e-3f);
    EXPECT_NEAR(tab->PentagramY(), 0.0f, 1e-3f);
    // The board stays for the next opening.
    EXPECT_TRUE(tab->Board().present);
    EXPECT_EQ(Calls(), "");
}

TEST_F(JournalMagicTabTest, PageUpSkipsOnlyInCheatModeLikeTheSkipButton) {
    OpenThreeClickBoard();
    const uint32_t completed = Player().record.boardsCompleted;
    VO50::SetSetting("cheatmode", "0");
    EXPECT_FALSE(tab->OnKeyDown(VO50::kKeyPageUp, 0));
    EXPECT_EQ(tab->state, State::kIdle);
    EXPECT_EQ(Player().record.boardsCompleted, completed);

    VO50::SetSetting("cheatmode", "1");
    const int disabled = disable.Count();
    EXPECT_TRUE(tab->OnKeyDown(VO50::kKeyPageUp, 0));
    EXPECT_EQ(tab->state, State::kFinale);
    EXPECT_TRUE(tab->puzzleSolved);
    EXPECT_EQ(Player().record.boardsCompleted, completed + 1);
    EXPECT_EQ(disable.Count(), disabled + 1);
    // Skip marks the first tutorial not yet shown.
    EXPECT_NE(Player().record.tutorialsShown, 0u);
    ASSERT_TRUE(PlayUntil([&] { return done.Count() > 0; }));
    EXPECT_EQ(tab->state, State::kNew);
}

TEST_F(JournalMagicTabTest, SkipOutsideTheIdleStateDoesNotSolve) {
    OpenThreeClickBoard();
    ASSERT_TRUE(Click({1, 2}));
    ASSERT_EQ(tab->state, State::kBusy);
    tab->Skip();
    EXPECT_FALSE(tab->puzzleSolved);
    EXPECT_EQ(tab->state, State::kBusy);
}

TEST_F(JournalMagicTabTest, TheForFunDialogRunsOncePerProfile) {
    MakeTab();
    // Every owned magic charged: this opening is for fun.
    tab->Open({}, {}, 5, false, &done.record);
    tab->OnShown();
    EXPECT_TRUE(tab->forFun);
    EXPECT_EQ(Calls(), "forfun;");
    EXPECT_EQ(Player().record.forFunDialogShown, 1);
    tab->OnJournalClosing();
    ASSERT_TRUE(PlayUntil([&] { return tab->state == State::kNew; }));
    tab->Open({}, {}, 5, false, &done.record);
    tab->OnShown();
    EXPECT_EQ(Calls(), "forfun;");
    // A new profile hears it again.
    Player().record.forFunDialogShown = 0;
    tab->OnJournalClosing();
    ASSERT_TRUE(PlayUntil([&] { return tab->state == State::kNew; }));
    tab->Open({}, {}, 5, false, &done.record);
    tab->OnShown();
    EXPECT_EQ(Calls(), "forfun;forfun;");
}

TEST_F(JournalMagicTabTest, AForFunBoardEndsWithThePlayAgainDialogAndNoFlight) {
    MakeTab();
    const std::vector<uint8_t> bytes = ThreeClickBoard();
    tab->LoadState(bytes.data());
    Player().record.forFunDialogShown = 1;
    tab->Open({}, {}, 5, false, &done.record);
    tab->OnShown();
    ASSERT_TRUE(PlayUntil([&] { return !tab->pentagramAnimating && tab->state == State::kIdle; }));
    for (const MagicCell cell : {MagicCell{1, 2}, MagicCell{1, 1}, MagicCell{1, 0}}) {
        ASSERT_TRUE(Click(cell));
        ASSERT_TRUE(PlayUntil([&] { return tab->state != State::kBusy; }));
    }
    ASSERT_EQ(tab->state, State::kSolved);
    ASSERT_TRUE(PlayUntil([&] { return Calls() == "playagain;"; }));
    Play(2000);
    EXPECT_EQ(tab->state, State::kSolved);
    EXPECT_EQ(done.Count(), 0);
    // The script answers "play again": a new board appears.
    Lua("JournalMagicTabReplay()");
    EXPECT_GT(tab->Board().TileCount(), 0);
    ASSERT_TRUE(PlayUntil([&] { return tab->state == State::kIdle; }));
}

// The play-again dialog's answers out of turn (no for-fun board solved, no
// question asked) are said and ignored: no finale flies to report to a
// journal that did not ask, no board is thrown away.
TEST_F(JournalMagicTabTest, ThePlayAgainAnswersOutOfTurnAreIgnored) {
    MakeTab();
    const std::vector<uint8_t> bytes = ThreeClickBoard();
    tab->LoadState(bytes.data());
    Player().record.forFunDialogShown = 1;
    tab->Open({}, {}, 5, false, &done.record);
    tab->OnShown();
    ASSERT_TRUE(PlayUntil([&] { return !tab->pentagramAnimating && tab->state == State::kIdle; }));
    const int tiles = tab->Board().TileCount();
    Lua("JournalMagicTabClose()");
    Lua("JournalMagicTabReplay()");
    EXPECT_EQ(tab->state, State::kIdle);
    EXPECT_FALSE(tab->pentagramAnimating);
    EXPECT_EQ(tab->Board().TileCount(), tiles);
    Play(3000);
    EXPECT_EQ(done.Count(), 0);
    EXPECT_TRUE(LogHas("JournalMagicTabClose: the magic tab asks nothing now; ignored"));
    EXPECT_TRUE(LogHas("JournalMagicTabReplay: the magic tab asks nothing now; ignored"));
    // Once asked, the answer is taken once.
    for (const MagicCell cell : {MagicCell{1, 2}, MagicCell{1, 1}, MagicCell{1, 0}}) {
        ASSERT_TRUE(Click(cell));
        ASSERT_TRUE(PlayUntil([&] { return tab->state != State::kBusy; }));
    }
    ASSERT_TRUE(PlayUntil([&] { return Calls() == "playagain;"; }));
    Lua("JournalMagicTabClose()");
    EXPECT_EQ(tab->state, State::kFinale);
    ASSERT_TRUE(PlayUntil([&] { return done.Count() == 1; }));
}

// Colours after the appearance: with one unlocked colour every tile keeps
// its own; with several every pipe shows another unlocked one.
TEST_F(JournalMagicTabTest, AppearingTilesTakeAWrongColourOfTheUnlockedOnes) {
    struct Case {
        uint32_t owned;
        bool keeps;
    };
    // Room for five colours' branches.
    description->SetNumber("tilemin", 12);
    description->SetNumber("tilemax", 20);
    for (const Case c : {Case{0b00001u, true}, Case{0b10110u, false}, Case{0b11111u, false}}) {
        SCOPED_TRACE(c.owned);
        Player().record.magicsOwned = c.owned;
        MakeTab(11);
        tab->Open({}, {}, 5, true, &done.record);
        std::vector<int> generated;
        for (const JournalTilePtr& tile : tab->Tiles()) generated.push_back(tile->model->colour);
        tab->OnShown();
        ASSERT_TRUE(PlayUntil([&] { return !tab->pentagramAnimating && tab->state == State::kIdle; }));
        int pipes = 0;
        for (size_t i = 0; i < tab->Tiles().size(); ++i) {
            const MagicTile& tile = *tab->Tiles()[i]->model;
            if (tile.tileType == MagicTile::kBox || c.keeps) {
                EXPECT_EQ(tile.colour, generated[i]) << i;
                continue;
            }
            ++pipes;
            EXPECT_NE(tile.colour, generated[i]) << i;
            ASSERT_LT(tile.colour, 5);
            EXPECT_TRUE(c.owned & (1u << tile.colour)) << int(tile.colour);
        }
        ASSERT_GT(tab->Board().TileCount(), 0);
        if (!c.keeps) {
            EXPECT_GT(pipes, 0);
        }
        tab.reset();
    }
}

TEST_F(JournalMagicTabTest, ABoardSavedMidwayComesBackAsItWasAndPlaysOnToItsFinale) {
    OpenThreeClickBoard();
    ASSERT_TRUE(Click({1, 2}));
    ASSERT_TRUE(PlayUntil([&] { return tab->state == State::kIdle; }));
    std::vector<uint8_t> saved;
    tab->SaveState(saved);
    ASSERT_EQ(int(saved.size()), tab->GetStateSize());
    struct Cell {
        int type, colour, turns;
        bool operator==(const Cell&) const = default;
    };
    const auto cells = [&] {
        std::vector<Cell> out;
        for (const MagicTilePtr& t : tab->Board().Tiles())
            out.push_back({t->tileType, t->colour, t->rotation});
        return out;
    };
    const std::vector<Cell> before = cells();
    tab->OnJournalClosing();
    ASSERT_TRUE(PlayUntil([&] { return done.Count() > 0; }));
    tab.reset();

    // A new tab (a new session) reads the bytes back; the next opening
    // shows that board, not a new one.
    MakeTab(99);
    tab->LoadState(saved.data());
    OpenAndShow();
    EXPECT_EQ(cells(), before);
    ASSERT_TRUE(PlayUntil([&] { return !tab->pentagramAnimating && tab->state == State::kIdle; }));
    EXPECT_EQ(cells(), before);
    for (const MagicCell cell : {MagicCell{1, 1}, MagicCell{1, 0}}) {
        ASSERT_TRUE(Click(cell));
        ASSERT_TRUE(PlayUntil([&] { return tab->state != State::kBusy; }));
    }
    EXPECT_EQ(tab->state, State::kSolved);
    ASSERT_TRUE(PlayUntil([&] { return done.Count() > 0; }));
    EXPECT_TRUE(tab->puzzleSolved);
}

// A board saved once it was solved (the profile written as its magic
// drained, then a kill) is not shown again lit: the next session's opening,
// for fun, plays a new board, which the player still has to solve.
TEST_F(JournalMagicTabTest, ABoardSavedSolvedIsReplacedByANewOneAtTheNextOpening) {
    OpenThreeClickBoard();
    for (const MagicCell cell : {MagicCell{1, 2}, MagicCell{1, 1}, MagicCell{1, 0}}) {
        ASSERT_TRUE(Click(cell));
        ASSERT_TRUE(PlayUntil([&] { return tab->state != State::kBusy; }));
    }
    ASSERT_EQ(tab->state, State::kSolved);
    std::vector<uint8_t> saved;
    tab->SaveState(saved);
    tab.reset();

    MakeTab(99);
    tab->LoadState(saved.data());
    EXPECT_TRUE(LogHas("JournalMagicTab: the saved board was solved; the next opening makes a new one"));
    OpenAndShow(5, false);
    ASSERT_TRUE(PlayUntil(
        [&] { return tab->state != State::kNew && tab->state != State::kBusy && !tab->pentagramAnimating; }));
    Play(2000);
    EXPECT_EQ(tab->state, State::kIdle);
    EXPECT_FALSE(tab->puzzleSolved);
    EXPECT_EQ(Calls().find("playagain"), std::string::npos) << Calls();
    EXPECT_GT(tab->Board().TileCount(), 5);
}

TEST_F(JournalMagicTabTest, ARefusedSavedBoardIsLoggedAndANewOneMade) {
    MakeTab();
    std::vector<uint8_t> bytes = ThreeClickBoard();
    bytes[6 + 5 * (1 * 5 + 2) + 1] = 9;  // a tile type past T
    tab->LoadState(bytes.data());
    EXPECT_EQ(tab->Board().TileCount(), 0);
    EXPECT_FALSE(tab->Board().present);
    OpenAndShow();
    EXPECT_GT(tab->Board().TileCount(), 0);
    EXPECT_GE(tab->Board().Columns(), 3);
}

// A T junction's outward stretch drains only once both stretches into it
// have started draining and one has finished.
TEST_F(JournalMagicTabTest, ATJunctionDrainsOutwardOnlyAfterBothInwardStretches) {
    OpenThreeClickBoard();
    for (const MagicCell cell : {MagicCell{1, 2}, MagicCell{1, 1}, MagicCell{1, 0}}) {
        ASSERT_TRUE(Click(cell));
        ASSERT_TRUE(PlayUntil([&] { return tab->state != State::kBusy; }));
    }
    ASSERT_EQ(tab->state, State::kSolved);
    const MagicTilePtr t = tab->Board().At({1, 1});
    const MagicSplinePtr up = t->SplineOn(kSideTop), down = t->SplineOn(kSideBottom),
                         left = t->SplineOn(kSideLeft);
    ASSERT_TRUE(up && down && left);
    EXPECT_FALSE(up->reversed);
    EXPECT_TRUE(down->reversed);
    EXPECT_TRUE(left->reversed);
    const JournalTilePtr view = tab->TileAt({1, 1});
    int frame = 0, upAt = -1, downAt = -1, leftAt = -1, firstDoneAt = -1;
    while (frame < 1000 && upAt < 0) {
        Frame(10);
        tab->Update();
        ++frame;
        if (!down->active && downAt < 0) downAt = frame;
        if (!left->active && leftAt < 0) leftAt = frame;
        const bool downDone = view->SplineFor(down)->callback == nullptr && !down->active;
        const bool leftDone = view->SplineFor(left)->callback == nullptr && !left->active;
        if ((downDone || leftDone) && firstDoneAt < 0) firstDoneAt = frame;
        if (!up->active) upAt = frame;
    }
    ASSERT_GT(upAt, 0);
    ASSERT_GT(downAt, 0);
    ASSERT_GT(leftAt, 0);
    EXPECT_GE(upAt, std::max(downAt, leftAt));
    EXPECT_GE(upAt, firstDoneAt);
    // The box drains from the start, the bar's stretch only after the entry.
    EXPECT_LT(leftAt, downAt);
}

}  // namespace
}  // namespace velmora::test

namespace velmora::test {
namespace {

using State = JournalMagicTab::State;

class JournalMagicTabReturns : public MagicTabFixture {};

TEST_F(JournalMagicTabReturns, ComingBackWithinAnOpeningOrInTheNextKeepsTheBoardAndItsTurns) {
    Player().record.magicsOwned = 0b11;
    MakeTab();
    const std::vector<uint8_t> bytes = ThreeClickBoard();
    tab->LoadState(bytes.data());
    OpenAndShow();
    ASSERT_TRUE(PlayUntil([&] { return !tab->pentagramAnimating && tab->state == State::kIdle; }));
    ASSERT_TRUE(Click({1, 2}));
    ASSERT_TRUE(PlayUntil([&] { return tab->state == State::kIdle; }));
    const MagicTile* bar = tab->Board().At({1, 2}).get();
    ASSERT_EQ(bar->rotation, 2);
    // Air chosen: it stays chosen too.
    const VO50::TVec2 air = tab->Colours()[1]->Centre(tab->ColourSpec());
    EXPECT_FALSE(tab->OnMouseDown(VO50::TPoint(int(air.x), int(air.y))));
    ASSERT_EQ(tab->SelectedColour(), 1);
    // Another tab shown and this one again: a fade in, or a return.
    tab->FadeIn(nullptr);
    Play(200);
    EXPECT_EQ(tab->Board().At({1, 2}).get(), bar);
    EXPECT_EQ(bar->rotation, 2);
    EXPECT_EQ(tab->SelectedColour(), 1);
    EXPECT_TRUE(tab->Colours()[1]->selected);
    tab->OnReturned();
    EXPECT_EQ(tab->state, State::kIdle);
    EXPECT_FALSE(tab->pentagramAnimating);
    EXPECT_EQ(bar->rotation, 2);
    // The journal closed and opened again (not charging): the same board.
    tab->OnJournalClosing();
    ASSERT_TRUE(PlayUntil([&] { return tab->state == State::kNew; }));
    OpenAndShow();
    EXPECT_EQ(tab->Board().At({1, 2}).get(), bar);
    EXPECT_EQ(bar->rotation, 2);
    // At location 4 an opening with reason 5 always makes a new board.
    tab->OnJournalClosing();
    ASSERT_TRUE(PlayUntil([&] { return tab->state == State::kNew; }));
    Player().record.currentLocation = 4;
    OpenAndShow();
    EXPECT_NE(tab->Board().At(tab->Board().startCell).get(), bar);
    EXPECT_NE(tab->Board().TileCount(), 5);
}

// A board made at an opening whose tiles had not all come when the journal
// shut is kept for the next opening, and there it still has to be played:
// its tiles come turned out of place and nothing flows to the star until
// the player turns them.
TEST_F(JournalMagicTabReturns, ABoardShutBeforeItsTilesCameIsPlayedAtTheNextOpening) {
    enum class Shut { kOnAnotherTab, kDuringTheIntro, kAsTheTilesBeginToCome };
    const struct {
        const char* name;
        Shut shut;
    } cases[] = {
        {"the journal shown on another tab", Shut::kOnAnotherTab},
        {"shut while the pentagram flies in", Shut::kDuringTheIntro},
        {"shut as the tiles begin to grow in", Shut::kAsTheTilesBeginToCome},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeTab(31);
        tab->visible = c.shut != Shut::kOnAnotherTab;
        tab->Open({}, {}, 5, true, &done.record);
        // The turns the board was made with: its solution.
        std::map<std::pair<int, int>, int> solution;
        for (const MagicTilePtr& t : tab->Board().Tiles())
            if (t->tileType != MagicTile::kBox) solution[{t->column, t->row}] = t->rotation;
        ASSERT_FALSE(solution.empty());
        const MagicTile* start = tab->Board().At(tab->Board().startCell).get();
        if (c.shut != Shut::kOnAnotherTab) tab->OnShown();
        if (c.shut == Shut::kDuringTheIntro) {
            Play(100);
            ASSERT_TRUE(tab->pentagramAnimating);
        }
        if (c.shut == Shut::kAsTheTilesBeginToCome) {
            ASSERT_TRUE(PlayUntil([&] { return tab->pendingAppear > 0; }));
        }
        tab->OnJournalClosing();
        ASSERT_TRUE(PlayUntil([&] { return tab->state == State::kNew; }));
        const int reports = done.Count();

        // Opened again on the magic tab: the same board, at rest unsolved.
        tab->visible = true;
        OpenAndShow();
        EXPECT_EQ(tab->Board().At(tab->Board().startCell).get(), start);
        ASSERT_TRUE(PlayUntil(
            [&] { return tab->puzzleSolved || (tab->state == State::kIdle && !tab->pentagramAnimating); }));
        Play(1000);
        EXPECT_FALSE(tab->puzzleSolved);
        EXPECT_EQ(tab->state, State::kIdle);
        EXPECT_EQ(done.Count(), reports);
        for (const MagicTilePtr& t : tab->Board().Tiles()) {
            if (t->tileType == MagicTile::kBox) continue;
            const int period = t->tileType == MagicTile::kBar ? 2 : 4;
            const int solved = solution[std::make_pair(t->column, t->row)];
            EXPECT_NE(t->rotation % period, solved % period)
                << "the tile at " << t->column << ", " << t->row << " stands as solved";
        }
        tab.reset();
    }
}

TEST_F(JournalMagicTabReturns, APausedTabHoldsThePentagramUntilResumed) {
    MakeTab();
    OpenAndShow();
    Play(100);
    const float x = tab->PentagramX(), y = tab->PentagramY();
    ASSERT_TRUE(tab->pentagramAnimating);
    tab->Pause();
    Play(500);
    EXPECT_EQ(tab->PentagramX(), x);
    EXPECT_EQ(tab->PentagramY(), y);
    tab->Resume();
    ASSERT_TRUE(PlayUntil([&] { return !tab->pentagramAnimating; }));
}

TEST_F(JournalMagicTabReturns, ADescriptionWithoutATileTableIsReportedAndTheTabStaysEmpty) {
    tables.clear();
    description = &Table(
        "{ colmin = 3, colmax = 5, rowmin = 3, rowmax = 5, tilebox = {}, tilebar = {}, tileelbow = {}, color "
        "= {} }");
    MakeTab();
    OpenAndShow();
    Play(100);
    EXPECT_FALSE(tab->OnMouseDown(VO50::TPoint(40, 40)));
    tab->Skip();
    tab->OnJournalClosing();
    std::vector<uint8_t> saved;
    tab->SaveState(saved);
    EXPECT_EQ(int(saved.size()), tab->GetStateSize());
    EXPECT_EQ(tab->Board().TileCount(), 0);
    bool reported = false;
    for (const std::string& line : LogLines())
        reported = reported || line.find("No tilet table!") != std::string::npos;
    EXPECT_TRUE(reported);
}

}  // namespace
}  // namespace velmora::test

namespace velmora::test {
namespace {

class JournalMagicTabClosing : public MagicTabFixture {};

// The journal closed while a solved board drains: the closing flight
// reports once and the drain's end starts no second flight.
TEST_F(JournalMagicTabClosing, ClosingMidDrainEndsWithTheClosingFlightOnly) {
    // A slow closing flight over a quick drain: the drain ends first.
    description->SetNumber("pentagrammovetimenoncelebration", 3000);
    description->SetNumber("begintimetohidespline", 40);
    description->SetNumber("endtimetohidespline", 20);
    MakeTab();
    const std::vector<uint8_t> bytes = ThreeClickBoard();
    tab->LoadState(bytes.data());
    OpenAndShow();
    ASSERT_TRUE(PlayUntil([&] { return !tab->pentagramAnimating && tab->state == JournalMagicTab::kIdle; }));
    for (const MagicCell cell : {MagicCell{1, 2}, MagicCell{1, 1}, MagicCell{1, 0}}) {
        ASSERT_TRUE(Click(cell));
        ASSERT_TRUE(PlayUntil([&] { return tab->state != JournalMagicTab::kBusy; }));
    }
    ASSERT_EQ(tab->state, JournalMagicTab::kSolved);
    tab->OnJournalClosing();
    ASSERT_EQ(tab->state, JournalMagicTab::kClosing);
    ASSERT_TRUE(PlayUntil([&] { return tab->PendingSplineCallbacks() == 0; }, 2500));
    EXPECT_EQ(tab->state, JournalMagicTab::kClosing);
    ASSERT_TRUE(PlayUntil([&] { return done.Count() > 0; }));
    Play(2000);
    EXPECT_EQ(tab->state, JournalMagicTab::kNew);
    EXPECT_EQ(done.Count(), 1);
    EXPECT_EQ(Calls(), "");
}

}  // namespace
}  // namespace velmora::test

namespace velmora::test {
namespace {

class JournalMagicTabPointer : public MagicTabFixture {};

// The play screen shows its hand cursor while the tab is hot: over a pipe
// or an unlocked colour when idle, never over a box, and not while busy.
TEST_F(JournalMagicTabPointer, ThePointerIsHotOverWhatTakesAClick) {
    Player().record.magicsOwned = 0b11;
    MakeTab();
    const std::vector<uint8_t> bytes = ThreeClickBoard();
    tab->LoadState(bytes.data());
    OpenAndShow();
    ASSERT_TRUE(PlayUntil([&] { return !tab->pentagramAnimating && tab->state == JournalMagicTab::kIdle; }));
    const VO50::TVec2 air = tab->Colours()[1]->Centre(tab->ColourSpec());
    const VO50::TVec2 fire = tab->Colours()[3]->Centre(tab->ColourSpec());
    struct Case {
        const char* what;
        VO50::TVec2 at;
        bool hot;
    };
    const Case cases[] = {
        {"pipe", tab->CellScreenPoint({1, 1}), true},
        {"box", tab->CellScreenPoint({0, 1}), false},
        {"empty cell", tab->CellScreenPoint({0, 0}), false},
        {"unlocked colour", air, true},
        {"locked colour", fire, true},
        {"nothing", VO50::TVec2(150, 150), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PointAt(int(c.at.x), int(c.at.y));
        tab->Update();
        RenderTab();
        EXPECT_EQ(tab->hot, c.hot);
    }
    // An unlocked colour under the pointer shows its hover look.
    PointAt(int(air.x), int(air.y));
    tab->Update();
    EXPECT_TRUE(tab->Colours()[1]->hover);
    // Busy: a turning tile makes nothing hot.
    ASSERT_TRUE(Click({1, 1}));
    const VO50::TVec2 pipe = tab->CellScreenPoint({1, 2});
    PointAt(int(pipe.x), int(pipe.y));
    tab->Update();
    RenderTab();
    EXPECT_FALSE(tab->hot);
}

// The description's name patterns are formatted printf-style with the
// colour's number (or 1 to 5 for the particle scripts): every token takes it.
TEST_F(JournalMagicTabPointer, NamePatternsTakeTheNumberInEveryToken) {
    Player().record.magicsOwned = 0b11;
    {
        std::unique_ptr<VO50::TLuaTable> colour(description->GetTable("color"));
        ASSERT_TRUE(colour);
        colour->SetString("tooltiplockedcolor", "locked_%02d");
        colour->SetString("tooltipunlockedcolor", "unlocked_%d_of_%u");
    }
    description->SetString("finaleparticles", "fx/finale%02d.lua");
    description->SetString("manapotparticles", "fx/pot%d/%d.lua");
    MakeTab();
    ASSERT_EQ(tab->FinaleSystems().size(), 5u);
    ASSERT_EQ(tab->ManaPotSystems().size(), 5u);
    EXPECT_EQ(std::string(tab->FinaleSystems()[0]->GetScript().CStr()), "fx/finale01.lua");
    EXPECT_EQ(std::string(tab->FinaleSystems()[4]->GetScript().CStr()), "fx/finale05.lua");
    EXPECT_EQ(std::string(tab->ManaPotSystems()[2]->GetScript().CStr()), "fx/pot3/3.lua");
    const std::vector<uint8_t> bytes = ThreeClickBoard();
    tab->LoadState(bytes.data());
    OpenAndShow();
    ASSERT_TRUE(PlayUntil([&] { return !tab->pentagramAnimating && tab->state == JournalMagicTab::kIdle; }));
    struct Case {
        int colour;
        const char* text;
    };
    for (const Case& c : {Case{3, "locked_03"}, Case{1, "unlocked_1_of_1"}}) {
        const VO50::TVec2 at = tab->Colours()[size_t(c.colour)]->Centre(tab->ColourSpec());
        PointAt(int(at.x), int(at.y));
        tab->Update();
        EXPECT_EQ(std::string(tab->TooltipText().CStr()), c.text);
    }
}

// "tooltipbackgroundcolor" is a colour text; the table form earlier
// content gives is read too, and anything else is said in the log and
// leaves the tooltip without a background. The locked colour's tooltip is
// drawn over black and searched for its background.
TEST_F(JournalMagicTabPointer, TheTooltipBackgroundIsAColourText) {
    struct Case {
        const char* value;  // Lua
        uint32_t drawn;     // the background over black, 0: none
        const char* said;
    };
    const Case cases[] = {
        {"'#E01020'", 0xE01020u, nullptr},
        {"'20E010FF'", 0x20E010u, nullptr},
        {"{ 0.125, 0.25, 0.875, 1 }", 0x2040DFu, nullptr},
        {"'blue'", 0u,
         "JournalMagicTab: \"tooltipbackgroundcolor\" \"blue\" is not a colour (\"#RRGGBB\" or "
         "\"#RRGGBBAA\"); "
         "the tooltip has no background"},
        {"12", 0u,
         "JournalMagicTab: \"tooltipbackgroundcolor\" holds a number where a colour text was expected; the "
         "tooltip has no background"},
        {"nil", 0u, nullptr},
    };
    const auto SetField = [&](const char* key, const std::string& value) {
        lua_State* s = description->GetState();
        description->Push();
        lua_pushstring(s, key);
        ASSERT_EQ(luaL_dostring(s, ("return " + value).c_str()), 0);
        lua_settable(s, -3);
        lua_pop(s, 1);
    };
    Player().record.magicsOwned = 0b11;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SetField("tooltipbackgroundcolor", c.value);
        SetField("tooltip",
                 "{ w = 60, h = 16, borderwidth = 4, borderheight = 4, maxx = 160, maxy = 160, "
                 "font = { 'fonts/test.mvec', 8, { 1, 1, 1, 1 } } }");
        MakeTab();
        const std::vector<uint8_t> bytes = ThreeClickBoard();
        tab->LoadState(bytes.data());
        OpenAndShow();
        ASSERT_TRUE(
            PlayUntil([&] { return !tab->pentagramAnimating && tab->state == JournalMagicTab::kIdle; }));
        const VO50::TVec2 fire = tab->Colours()[3]->Centre(tab->ColourSpec());
        PointAt(int(fire.x), int(fire.y));
        Play(600);
        ASSERT_EQ(std::string(tab->TooltipText().CStr()), "locked_3");
        EXPECT_TRUE(world.renderer->BeginDraw());
        EXPECT_EQ(world.device->Clear(VO50::gpu::ClearFlag::Target, 0xFF000000u, 1.0f, 0),
                  VO50::gpu::Result::Ok);
        tab->PostDraw();
        world.renderer->EndDraw();
        const std::vector<uint32_t> px = world.ReadScreen(kW, kH);
        if (c.drawn != 0) {
            int background = 0;
            for (uint32_t p : px)
                if (VO50::test::Near(p & 0xFFFFFFu, c.drawn, 3)) ++background;
            EXPECT_GT(background, 200);
        } else {
            EXPECT_EQ(tab->tooltipBackgroundColour.a, 0.0f);
        }
        EXPECT_EQ(c.said != nullptr, LogHas(c.said ? c.said : "")) << world.files.Log();
        tab.reset();
    }
}

// Every opening lights the owned gems of the pentagram again: each keeps
// one glow pulse however often the journal opens, and it still pulses.
TEST_F(JournalMagicTabPointer, EachOwnedGemKeepsOneGlowPulseOverManyOpenings) {
    Player().record.magicsOwned = 0b101;
    {
        std::unique_ptr<VO50::TLuaTable> gem(description->GetTable("bottomgem"));
        ASSERT_TRUE(gem);
        gem->SetNumber("alphamin", 0.5);
    }
    MakeTab();
    zvlib::TransformManager* tweens = zvlib::TransformManager::Instance();
    ASSERT_TRUE(tweens);
    for (int opening = 0; opening < 20; ++opening) {
        OpenAndShow();
        Play(200);
        tab->OnJournalClosing();
        ASSERT_TRUE(PlayUntil([&] { return tab->state == JournalMagicTab::kNew; }));
    }
    OpenAndShow();
    ASSERT_EQ(tab->PentagramGems().size(), 5u);
    for (const auto& gem : tab->PentagramGems()) {
        SCOPED_TRACE(gem->index);
        const bool owned = (0b101 >> gem->index) & 1;
        EXPECT_EQ(tweens->GetSequenceCount(gem->glowTransform.get()), owned ? 1u : 0u);
    }
    // The owned gem's glow still rises and falls.
    const auto& earth = tab->PentagramGems()[0];
    float low = 1.0f, high = 0.0f;
    for (int i = 0; i < 40; ++i) {
        Play(20);
        low = std::min(low, earth->glowTransform->GetAlpha());
        high = std::max(high, earth->glowTransform->GetAlpha());
    }
    EXPECT_LT(low, high);
}

}  // namespace
}  // namespace velmora::test
