// The first location's magic board as a player meets it, walked to by the
// first location's steps: finished once by the developer's key in cheat
// mode; left for the menu with its tiles half turned or under its first
// tutorial, then found again from the star on return with its turns (the
// earth still uncharged) and solved by clicks; left or shut while a solved
// board drains, when it stays solved and charged once; shut before its first
// turn and opened again, when the board kept for it must still show its
// tiles; and opened on frames a second long, when it stands in its own time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "core/script/windows/TModalWindow.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalMagicTab.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationDialog.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/TextObject.h"
#include "tests/game/play/Location01Walk.h"
#include "tests/lib/adventure/ScreenShotSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;

class Location01BoardGlTest : public Location01Walk {
protected:
    void TearDown() override {
        SetSetting("cheatmode", "");
        Location01Walk::TearDown();
    }
    // The board opened again shows its tiles on the tab's night-blue page;
    // solved by clicks, it charges the earth.
    void ReopenAndSolveTheBoard(const char* shot) {
        ASSERT_NO_FATAL_FAILURE(ReopenTheBoard());
        const std::vector<uint32_t> reopened = Screen();
        Shot(reopened, shot);
        EXPECT_GT(TilePixels(reopened), int(Tab()->Board().Tiles().size()) * 60);
        ASSERT_NO_FATAL_FAILURE(SolveTheBoard());
        ASSERT_TRUE(AwaitPlay("play after the board"));
        EXPECT_TRUE(Hud()->GetChargedMask() & 1u);
    }
    // From the start to the magic tab's first tutorial.
    void WalkToTheBoardTutorial() {
        ASSERT_NO_FATAL_FAILURE(WalkToTheGift());
        ASSERT_NO_FATAL_FAILURE(OpenTheMagicTab());
    }
    // On to the board ready for turns.
    void WalkToTheBoard() {
        ASSERT_NO_FATAL_FAILURE(WalkToTheBoardTutorial());
        ASSERT_NO_FATAL_FAILURE(StartTheBoard());
    }
    // The star pressed again: the tab opens, its pentagram flies in and the
    // tiles show. The tab's colour tutorial, which comes in a second
    // charging opening, asks for a colour other than the one owned: with the
    // earth alone the player shuts the journal (which settles it) and opens
    // it again.
    void ReopenTheBoard() {
        for (int opening = 0; opening < 2; ++opening) {
            ClickPoint(StarPoint());
            ASSERT_TRUE(Await("the journal open on the magic tab",
                              [&] { return gp->GetStateWord() == 10 && Tab() && Tab()->visible; }));
            // A charging opening unlocks the colour, then the tiles appear
            // (busy) or the tutorial comes; a board kept from before is
            // idle at once.
            Await(
                "the tiles appearing",
                [&] {
                    return Tab()->state == JournalMagicTab::kBusy ||
                           Tab()->state == JournalMagicTab::kTutorial;
                },
                400);
            if (Tab()->state != JournalMagicTab::kTutorial) break;
            Frames(40);
            ASSERT_TRUE(ClickButton("closebutton"));
            ASSERT_TRUE(Await("the journal closed", [&] { return gp->GetStateWord() != 10; }));
            ASSERT_TRUE(AwaitPlay("play after the journal"));
            Frames(30);
        }
        ASSERT_TRUE(Await(
            "the board ready",
            [&] { return Tab()->state == JournalMagicTab::kIdle && !Tab()->pentagramAnimating; }, 3000));
        EXPECT_FALSE(Tab()->puzzleSolved);
    }
    // The earth's green pipes over the tab's night-blue page, inside the
    // board's cells.
    int TilePixels(const std::vector<uint32_t>& px) const {
        int x0 = 1024, y0 = 768, x1 = 0, y1 = 0;
        for (const auto& t : Tab()->Board().Tiles()) {
            const TVec2 p = Tab()->CellScreenPoint(MagicCell{t->column, t->row});
            x0 = std::min(x0, int(p.x) - 24), y0 = std::min(y0, int(p.y) - 24);
            x1 = std::max(x1, int(p.x) + 24), y1 = std::max(y1, int(p.y) + 24);
        }
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, 768); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, 1024); ++x) {
                const uint32_t c = px[size_t(y) * 1024 + size_t(x)];
                const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
                n += g > 150 && g > r + 50 && g > b + 50;
            }
        return n;
    }
    static void Shot(const std::vector<uint32_t>& px, const char* name) {
        if (const char* folder = std::getenv("ZV_PLAY_SHOTS"))
            zvlib::test::WriteScreenPng(px, kW, kH, std::string(folder) + "/" + name + ".png");
    }
    JournalMagicTab* Tab() const { return gp->GetJournal() ? gp->GetJournal()->GetMagicTab() : nullptr; }
    // Each tile's turn, by (column, row), in quarter turns 0..3 (a tile's
    // appearance leaves it counted past a whole turn until its next turn).
    std::map<std::pair<int, int>, int> Turns() const {
        std::map<std::pair<int, int>, int> out;
        for (const auto& t : Tab()->Board().Tiles()) out[{t->column, t->row}] = t->rotation & 3;
        return out;
    }
    void PressKey(int key) {
        TPlatformEvent e;
        e.type = kEventKeyDown;
        e.key = key;
        manager->HandleEvent(&e);
        Frames(3);
    }
    // The earth gem on the HUD lit: its green glow brighter than the gem
    // of a magic not owned.
    int GreenAt(const std::vector<uint32_t>& px, Point p) const {
        int n = 0;
        for (int y = p.y - 12; y <= p.y + 12; ++y)
            for (int x = p.x - 12; x <= p.x + 12; ++x) {
                const uint32_t c = px[size_t(y) * 1024 + size_t(x)];
                const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
                n += g > 150 && g > r + 40 && g > b + 40;
            }
        return n;
    }
    // A point of the current scene that no active area, item or the HUD
    // takes.
    std::optional<Point> BarePoint() const {
        for (int y = 120; y < 540; y += 8)
            for (int x = 120; x < 900; x += 8) {
                const TVec2 p{float(x), float(y)};
                bool taken = gp->GetHud()->HitTest(p);
                for (zvlib::GameplayArea* a : gp->GetCurrentScene()->GetAreas())
                    taken = taken || (a->HasFlag(GameplayEntity::kActive) && a->HitTest(p));
                if (!taken) return Point(x, y);
            }
        return std::nullopt;
    }
    std::optional<Point> EarthGem() const {
        if (auto p = ButtonPoint("magic_earth")) return p;
        return std::nullopt;
    }
};

TEST_F(Location01BoardGlTest, TheDevelopersPageUpFinishesTheBoardOnceInCheatModeAndChargesTheEarth) {
    ASSERT_NO_FATAL_FAILURE(WalkToTheBoard());
    JournalMagicTab* tab = Tab();
    ASSERT_NE(tab, nullptr);
    const auto before = Turns();
    // Out of cheat mode the key changes nothing.
    SetSetting("cheatmode", "0");
    PressKey(kKeyPageUp);
    Frames(30);
    EXPECT_FALSE(tab->puzzleSolved);
    EXPECT_EQ(Turns(), before);
    EXPECT_EQ(gp->GetStateWord(), 10);
    EXPECT_FALSE(Hud()->GetChargedMask() & 1u);
    // In it, the board ends as a solved one: the finale, the journal shut,
    // the earth charged.
    SetSetting("cheatmode", "1");
    const uint32_t boards = data->record.boardsCompleted;
    PressKey(kKeyPageUp);
    EXPECT_TRUE(tab->puzzleSolved);
    ASSERT_TRUE(Await(
        "the journal closed after the finale", [&] { return gp->GetStateWord() != 10; }, 6000));
    ASSERT_TRUE(AwaitPlay("play after the board"));
    EXPECT_TRUE(Hud()->GetChargedMask() & 1u);
    EXPECT_EQ(data->record.boardsCompleted, boards + 1);
    // The rest of the location as without the key.
    ASSERT_NO_FATAL_FAILURE(WalkToTheOutcropping());
    ASSERT_NO_FATAL_FAILURE(MendThePathAndFinish());
    EXPECT_EQ(NewLog().find("Missing string"), std::string::npos) << NewLog();
}

// A player who presses the start rune the moment the scroll comes, while
// the tiles still grow in: the board counts as settled only once they have
// all come and the rune's turn has ended.
TEST_F(Location01BoardGlTest, APressWhileTheTilesStillGrowInLeavesTheBoardBusyUntilTheyAllStandStill) {
    ASSERT_NO_FATAL_FAILURE(WalkToTheGift());
    ASSERT_TRUE(AwaitTutorial("tutorial_chargemagic"));
    ClickPoint(StarPoint());
    ASSERT_TRUE(Await(
        "the board's tutorial", [&] { return Tab() && Tab()->state == JournalMagicTab::kTutorial; }, 3000));
    JournalMagicTab* tab = Tab();
    // Pressed again and again until the rune, grown in, takes the press.
    const VO50::TVec2 start = tab->CellScreenPoint(tab->Board().startCell);
    int growing = 0;
    for (int i = 0; i < 120 && tab->state == JournalMagicTab::kTutorial; ++i) {
        growing = tab->pendingAppear;
        ClickPoint(Point(int(start.x), int(start.y)), 0);
    }
    ASSERT_NE(tab->state, JournalMagicTab::kTutorial);
    ASSERT_GT(growing, 0) << "the tiles had all come before the press";
    // Idle (taking turns, checked as settled) only once every tile has come
    // and stands still.
    int idleTooSoon = 0;
    for (int i = 0; i < 90; ++i) {
        Frames(1);
        if (tab->state != JournalMagicTab::kIdle) continue;
        bool moving = tab->pendingAppear > 0;
        for (const auto& tile : tab->Tiles()) moving = moving || tile->rotating;
        idleTooSoon += moving;
    }
    EXPECT_EQ(idleTooSoon, 0) << "frames idle while tiles still grew or turned";
    ASSERT_TRUE(Await(
        "the board ready", [&] { return tab->state == JournalMagicTab::kIdle && !tab->pentagramAnimating; },
        3000));
    const auto settled = Turns();
    Frames(60);
    EXPECT_EQ(Turns(), settled);
    ASSERT_NO_FATAL_FAILURE(SolveTheBoard());
    ASSERT_TRUE(AwaitPlay("play after the board"));
    EXPECT_TRUE(Hud()->GetChargedMask() & 1u);
}

// The journal shut while the board's tiles still grow in, then opened
// again: the new board comes to rest and is solved by clicks.
TEST_F(Location01BoardGlTest, ABoardShutWhileItsTilesGrowInComesToRestWhenOpenedAgain) {
    ASSERT_NO_FATAL_FAILURE(WalkToTheGift());
    ASSERT_TRUE(AwaitTutorial("tutorial_chargemagic"));
    ClickPoint(StarPoint());
    ASSERT_TRUE(Await(
        "the board's tutorial", [&] { return Tab() && Tab()->state == JournalMagicTab::kTutorial; }, 3000));
    ASSERT_GT(Tab()->pendingAppear, 0) << "the tiles had all come";
    ASSERT_TRUE(ClickButton("closebutton"));
    ASSERT_TRUE(Await("the journal closed", [&] { return gp->GetStateWord() != 10; }));
    ASSERT_TRUE(AwaitPlay("play after the journal"));
    Frames(30);
    ASSERT_NO_FATAL_FAILURE(ReopenAndSolveTheBoard("board-shut-while-growing"));
}

TEST_F(Location01BoardGlTest,
       ABoardLeftHalfTurnedForTheMenuComesBackWithItsTurnsAndIsSolvedByClicksOnReturn) {
    ASSERT_NO_FATAL_FAILURE(WalkToTheBoard());
    JournalMagicTab* tab = Tab();
    ASSERT_NE(tab, nullptr);
    // Half of the turns the board needs, clicked.
    auto turns = BoardSolver::Turns(*tab);
    ASSERT_FALSE(turns.empty());
    int needed = 0;
    for (const auto& [cell, n] : turns) needed += n;
    ASSERT_GE(needed, 2);
    int given = 0;
    for (const auto& [cell, n] : turns) {
        if (n == 0 || given >= needed / 2) continue;
        const TVec2 p = tab->CellScreenPoint(MagicCell{cell.first, cell.second});
        ClickPoint(Point(int(p.x), int(p.y)), 1);
        ASSERT_TRUE(Await("the tile turned", [&] { return tab->state != JournalMagicTab::kBusy; }));
        ++given;
    }
    ASSERT_FALSE(tab->puzzleSolved);

    // --- leave for the menu with the journal open, and come back ---
    const auto left = Turns();
    const uint32_t boards = data->record.boardsCompleted;
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
    ASSERT_NE(OpenFirstLocation(), nullptr);
    EXPECT_TRUE(InScene("crystalpuzzle")) << SceneName() << NewLog();
    EXPECT_FALSE(Hud()->GetChargedMask() & 1u);
    // Kept as closing the journal keeps it: the star asked already, so it
    // only pulses; the tab opens on the same board, its turns as they were
    // left, with no tutorial asking for the start tile again.
    Frames(60);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    ClickPoint(StarPoint());
    ASSERT_TRUE(Await("the journal open on the magic tab",
                      [&] { return gp->GetStateWord() == 10 && Tab() && Tab()->visible; }));
    ASSERT_TRUE(Await(
        "the board ready",
        [&] { return Tab()->state == JournalMagicTab::kIdle && !Tab()->pentagramAnimating; }, 3000))
        << Tab()->state;
    EXPECT_EQ(Turns(), left);
    EXPECT_GT(TilePixels(Screen()), int(Tab()->Board().Tiles().size()) * 60);
    ASSERT_NO_FATAL_FAILURE(SolveTheBoard());
    ASSERT_TRUE(AwaitPlay("play after the board"));
    EXPECT_TRUE(Hud()->GetChargedMask() & 1u);
    EXPECT_EQ(data->record.boardsCompleted, boards + 1);
    // The earth's gem lit green on the HUD.
    Frames(60);
    const std::optional<Point> gem = EarthGem();
    ASSERT_TRUE(gem);
    const std::vector<uint32_t> px = Screen();
    EXPECT_GT(GreenAt(px, *gem), 60);

    // A press on bare rock with the earth charged: the info box says where
    // a magic answers, with the location's own line for it.
    const std::optional<Point> bare = BarePoint();
    ASSERT_TRUE(bare);
    ClickPoint(*bare);
    EXPECT_TRUE(
        Await("the info box", [&] { return ConversationState() == ConversationController::kInfoBox; }));
    EXPECT_EQ(NewLog().find("no conversation named"), std::string::npos) << NewLog();
}

// Left for the menu while the board's first tutorial still asks for the
// start tile: kept as closing the journal keeps it, that tutorial done
// with. On return the star opens the same board, ready for turns, with no
// scroll asking for a press the player already gave or can no longer give.
TEST_F(Location01BoardGlTest, ABoardLeftUnderItsFirstTutorialComesBackReadyForTurns) {
    ASSERT_NO_FATAL_FAILURE(WalkToTheBoardTutorial());
    ASSERT_TRUE(Await(
        "the tiles all come", [&] { return Tab()->pendingAppear == 0; }, 3000));
    ASSERT_EQ(Tab()->state, JournalMagicTab::kTutorial);
    const auto left = Turns();
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
    ASSERT_NE(OpenFirstLocation(), nullptr);
    EXPECT_TRUE(InScene("crystalpuzzle")) << SceneName() << NewLog();
    Frames(60);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    ClickPoint(StarPoint());
    ASSERT_TRUE(Await("the journal open on the magic tab",
                      [&] { return gp->GetStateWord() == 10 && Tab() && Tab()->visible; }));
    int tutorialFrames = 0;
    ASSERT_TRUE(Await(
        "the board ready",
        [&] {
            tutorialFrames += Tab()->state == JournalMagicTab::kTutorial;
            return Tab()->state == JournalMagicTab::kIdle && !Tab()->pentagramAnimating;
        },
        3000));
    EXPECT_EQ(tutorialFrames, 0);
    EXPECT_EQ(Turns(), left);
    ASSERT_NO_FATAL_FAILURE(SolveTheBoard());
    ASSERT_TRUE(AwaitPlay("play after the board"));
    EXPECT_TRUE(Hud()->GetChargedMask() & 1u);
}

// The ways out of a solved board while it drains (or, the drain over,
// while its pentagram flies home).
enum class DrainExit {
    kMenu,             // Escape brings the front end's pause scroll, then its "Main menu"
    kWindowClosed,     // the window closed or SIGTERM: the play window ends at once
    kClosedInFinale,   // the same, the drain over and the finale flying
    kScriptClose,      // the script's JournalCloseButtonPressed(true): the journal closes
                       // while the board drains
    kCloseButtonPress  // the journal's close button pressed where it is drawn: drawn faded
                       // from the solve on, it takes no press and the finale closes the book
};
struct DrainExitCase {
    const char* name;
    DrainExit exit;
};
void PrintTo(const DrainExitCase& c, std::ostream* os) {
    *os << c.name;
}

class BoardLeftWhileItDrains : public Location01BoardGlTest,
                               public ::testing::WithParamInterface<DrainExitCase> {
protected:
    // The front end's own answers to the play screen: Escape brings its
    // pause scroll, whose "Main menu" leaves the place.
    void StartMainLoop() override { RunFrontEndLoop(); }
};

// However the player leaves a solved board while its charge is still to
// come, the board stays solved and the earth charged, counted once: after
// Continue the earth is charged, the star asks for nothing, the board saved
// is the solved one and the count of boards solved went up by one.
TEST_P(BoardLeftWhileItDrains, KeepsTheBoardSolvedAndTheEarthChargedOnce) {
    ASSERT_NO_FATAL_FAILURE(WalkToTheBoard());
    JournalMagicTab* tab = Tab();
    ASSERT_NE(tab, nullptr);
    const uint32_t boards = data->record.boardsCompleted;
    for (int guard = 0; guard < 64 && tab->state != JournalMagicTab::kSolved; ++guard) {
        const auto turns = BoardSolver::Turns(*tab);
        const auto next =
            std::find_if(turns.begin(), turns.end(), [](const auto& t) { return t.second != 0; });
        ASSERT_NE(next, turns.end()) << "the board has no solution";
        const TVec2 p = tab->CellScreenPoint(MagicCell{next->first.first, next->first.second});
        ClickPoint(Point(int(p.x), int(p.y)), 1);
        ASSERT_TRUE(Await("the tile turned", [&] { return tab->state != JournalMagicTab::kBusy; }));
    }
    ASSERT_EQ(tab->state, JournalMagicTab::kSolved);
    EXPECT_EQ(data->record.boardsCompleted, boards + 1);
    EXPECT_FALSE(Hud()->GetChargedMask() & 1u);

    switch (GetParam().exit) {
        case DrainExit::kMenu:
            // The pause covers the place: the drain holds until "Main menu"
            // ends the play window, whose clean end gives the charge.
            Key(27);
            ASSERT_TRUE(Await("the pause", [&] { return TopModal() == "playpause"; }));
            Frames(60);
            ASSERT_EQ(tab->state, JournalMagicTab::kSolved);
            ASSERT_FALSE(Hud()->GetChargedMask() & 1u);
            ASSERT_TRUE(ClickButton("tomenu"));
            ASSERT_TRUE(Await("the place left for the menu",
                              [&] { return Exec("assert(gPlayResult == 'menu')").empty(); }));
            ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
            break;
        case DrainExit::kWindowClosed:
            ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
            break;
        case DrainExit::kClosedInFinale:
            ASSERT_TRUE(Await(
                "the finale flying", [&] { return tab->state == JournalMagicTab::kFinale; }, 3000));
            ASSERT_FALSE(Hud()->GetChargedMask() & 1u);
            ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
            break;
        case DrainExit::kScriptClose:
        case DrainExit::kCloseButtonPress:
            if (GetParam().exit == DrainExit::kScriptClose) {
                ASSERT_EQ(Exec("JournalCloseButtonPressed(true)"), "");
                // The journal closes at once, the drain cut short.
                EXPECT_EQ(tab->state, JournalMagicTab::kClosing);
            } else {
                const auto* close =
                    VO50::WindowCast<zvlib::KTButton>(manager->GetTopModal()->FindChild("closebutton", -1));
                ASSERT_NE(close, nullptr);
                EXPECT_TRUE(close->IsDisabled());
                ASSERT_TRUE(ClickButton("closebutton"));
                // Refused: the board drains on, the book open.
                EXPECT_EQ(tab->state, JournalMagicTab::kSolved);
                EXPECT_EQ(gp->GetJournal()->GetMode(), GameplayJournal::kOpen);
            }
            ASSERT_TRUE(AwaitPlay("play after the journal"));
            EXPECT_TRUE(Hud()->GetChargedMask() & 1u);
            EXPECT_EQ(data->record.boardsCompleted, boards + 1);
            Frames(30);
            ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
            break;
    }

    ASSERT_NE(OpenFirstLocation(), nullptr);
    EXPECT_TRUE(InScene("crystalpuzzle")) << SceneName() << NewLog();
    EXPECT_TRUE(Hud()->GetChargedMask() & 1u);
    EXPECT_EQ(data->record.boardsCompleted, boards + 1);
    EXPECT_NE(NewLog().find("the saved board was solved"), std::string::npos) << NewLog();
    Frames(60);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_NE(Tutorial(), "tutorial_chargemagic");
    EXPECT_FALSE(Hud()->IsStarPulsing());
    EXPECT_FALSE(gp->GetJournal()->HasJournalEntry("play_chargeyourmagic"));
}

INSTANTIATE_TEST_SUITE_P(WaysOut, BoardLeftWhileItDrains,
                         ::testing::Values(DrainExitCase{"Menu", DrainExit::kMenu},
                                           DrainExitCase{"WindowClosed", DrainExit::kWindowClosed},
                                           DrainExitCase{"ClosedInFinale", DrainExit::kClosedInFinale},
                                           DrainExitCase{"ScriptClose", DrainExit::kScriptClose},
                                           DrainExitCase{"CloseButtonPress", DrainExit::kCloseButtonPress}),
                         [](const ::testing::TestParamInfo<DrainExitCase>& info) {
                             return std::string(info.param.name);
                         });

// A machine too busy to draw more than a frame or two a second: the star
// pressed once the earth is given, the board must stand as soon as its own
// times have passed (the book's opening, the pentagram's flight, the lock
// falling from the earth's colour, the tiles growing in: a little over 4 s
// in all), not a frame later for each of those steps. By 6 s of such frames
// its tiles are drawn on the page and the pointer resting on the start tile
// is the game's pointing hand.
struct LongFramesCase {
    const char* name;
    std::vector<uint32_t> frames;  // in ms, repeated
};
void PrintTo(const LongFramesCase& c, std::ostream* os) {
    *os << c.name;
}

class BoardOnLongFrames : public Location01BoardGlTest, public ::testing::WithParamInterface<LongFramesCase> {
protected:
    // A frame of ms, drawn as the program's loop draws each one.
    void LongFrame(uint32_t ms) {
        FrameAt(now += ms);
        world->manager.Update();
        ASSERT_TRUE(manager->Draw());
    }
    static std::string Cursor() {
        zvlib::Settings* settings = zvlib::Settings::Instance();
        zvlib::CursorOverlayController* c = settings ? settings->GetCursorOverlay() : nullptr;
        if (!c || !c->active || !c->GetCurrent()) return "(none)";
        return c->GetCurrent()->GetName().CStr();
    }
};

TEST_P(BoardOnLongFrames, ShowsItsTilesAndThePointerOnceItsOwnTimeHasPassed) {
    ASSERT_NO_FATAL_FAILURE(WalkToTheGift());
    ASSERT_TRUE(AwaitTutorial("tutorial_chargemagic"));
    Frames(30);
    const std::vector<uint32_t>& lengths = GetParam().frames;
    size_t frames = 0;
    const auto next = [&] { LongFrame(lengths[frames++ % lengths.size()]); };
    // The press, taken by the frame that follows it; the time counts from
    // that frame on.
    const Point star = StarPoint();
    PointerTo(star.x, star.y);
    Frames(3);
    Press(star.x, star.y);
    next();
    Release(star.x, star.y);
    ASSERT_EQ(gp->GetStateWord(), 10) << "the journal did not open";
    JournalMagicTab* tab = Tab();
    ASSERT_NE(tab, nullptr);
    // The pointer rests where the board's start tile will stand.
    const TVec2 start = tab->CellScreenPoint(tab->Board().startCell);
    PointerTo(int(start.x), int(start.y));
    const uint32_t pressed = now;
    while (now - pressed < 6000) next();

    SCOPED_TRACE(std::to_string(frames) + " frames after the press, " + std::to_string(now - pressed) +
                 " ms");
    EXPECT_EQ(tab->pendingAppear, 0);
    EXPECT_EQ(tab->state, JournalMagicTab::kTutorial);
    const std::vector<uint32_t> px = Screen();
    Shot(px, (std::string("board_long_frames_") + GetParam().name).c_str());
    EXPECT_GT(TilePixels(px), int(tab->Board().Tiles().size()) * 60) << "the tiles are not drawn";
    EXPECT_EQ(Cursor(), "pointer");
}

INSTANTIATE_TEST_SUITE_P(Frames, BoardOnLongFrames,
                         ::testing::Values(LongFramesCase{"Uneven", {700, 1300, 400, 1100, 900}},
                                           LongFramesCase{"TwoAndAHalfSeconds", {2500}},
                                           LongFramesCase{"Quarter", {250}}),
                         [](const ::testing::TestParamInfo<LongFramesCase>& info) {
                             return std::string(info.param.name);
                         });

// The journal shut while the board's first tutorial is up, before a tile
// is turned: opened again from the star, the same board shows its tiles
// and is solved by clicks.
TEST_F(Location01BoardGlTest, ABoardLeftBeforeItsFirstTurnShowsItsTilesWhenTheJournalOpensAgain) {
    ASSERT_NO_FATAL_FAILURE(WalkToTheBoardTutorial());
    Frames(40);
    ASSERT_TRUE(ClickButton("closebutton"));
    ASSERT_TRUE(Await("the journal closed", [&] { return gp->GetStateWord() != 10; }));
    ASSERT_TRUE(AwaitPlay("play after the journal"));
    Frames(30);
    ASSERT_NO_FATAL_FAILURE(ReopenAndSolveTheBoard("board_reopened_early"));
}

// The journal shut before the board is charged: a press on bare rock
// while the star asks for the charge brings the info box, which says so in
// words.
TEST_F(Location01BoardGlTest, APressOnBareRockBeforeTheChargeSaysInWordsToChargeTheMagic) {
    ASSERT_NO_FATAL_FAILURE(WalkToTheBoardTutorial());
    Frames(40);
    ASSERT_TRUE(ClickButton("closebutton"));
    ASSERT_TRUE(Await("the journal closed", [&] { return gp->GetStateWord() != 10; }));
    ASSERT_TRUE(AwaitPlay("play after the journal"));
    Frames(30);
    const std::optional<Point> bare = BarePoint();
    ASSERT_TRUE(bare);
    ClickPoint(*bare);
    ASSERT_TRUE(
        Await("the info box", [&] { return ConversationState() == ConversationController::kInfoBox; }));
    {
        const auto info = gp->GetConversationController()->FindConversation("play_chargeyourmagic");
        ASSERT_TRUE(info);
        ASSERT_TRUE(info->GetDialog(0) && info->GetDialog(0)->text);
        EXPECT_EQ(std::string(info->GetDialog(0)->text->GetText().CStr()),
                  "Not yet: the pentagram's star glows because the magic you were last given is not charged. "
                  "Open the journal (the book at the bottom left), charge that magic on its magic page, and "
                  "the way is open again.");
    }
    EXPECT_EQ(NewLog().find("no conversation named"), std::string::npos) << NewLog();
}

}  // namespace
}  // namespace velmora::test
