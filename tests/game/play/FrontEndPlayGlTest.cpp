// The first location under the front end's own answers to the play screen
// (the pause, the magic tab's questions), as the program plays it.
//
// A press that a box over the play screen answers is that box's alone: a
// press on the tutorial scroll's button, on the pause (its "Go on" lies over
// the outcropping's broken path), on the journal's close button or on an
// info box's button never reaches the scene under it, whose broken path
// would open its info box.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TText.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalMagicTab.h"
#include "game/play/QLNGameplay.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayScene.h"
#include "tests/game/play/Location01Walk.h"

namespace velmora::test {
namespace {

using zvlib::ConversationController;

// The first location under the front end's own answers to the play
// screen: Escape opens the pause, its buttons answer.
class FirstPlaceOnTheFrontEnd : public Location01Walk {
protected:
    void StartMainLoop() override { RunFrontEndLoop(); }
    // What the top modal's named text window says, its label looked up in
    // the game's strings.
    std::string TextOf(const char* name) {
        VO50::TModalWindow* top = manager->GetTopModal();
        auto* text = top ? VO50::WindowCast<VO50::TText>(top->FindChild(name, -1)) : nullptr;
        return text ? std::string(strings.GetString(text->GetLabel()).CStr()) : std::string();
    }
    // The for-fun board turned tile by tile until the light reaches the
    // star.
    void SolveForFun() {
        JournalMagicTab* tab = gp->GetJournal()->GetMagicTab();
        ASSERT_TRUE(Await("the board at rest",
                          [&] { return tab->state == JournalMagicTab::kIdle && !tab->pentagramAnimating; }));
        for (int guard = 0; guard < 64 && tab->state != JournalMagicTab::kSolved; ++guard) {
            const auto turns = BoardSolver::Turns(*tab);
            ASSERT_FALSE(turns.empty()) << "the board has no solution";
            bool clicked = false;
            for (const auto& [cell, n] : turns) {
                if (n == 0) continue;
                const VO50::TVec2 p = tab->CellScreenPoint(MagicCell{cell.first, cell.second});
                ClickPoint(Point(int(p.x), int(p.y)), 1);
                ASSERT_TRUE(Await("the tile turned", [&] { return tab->state != JournalMagicTab::kBusy; }));
                clicked = true;
                break;
            }
            if (!clicked) break;
        }
        ASSERT_EQ(tab->state, JournalMagicTab::kSolved);
    }
    bool BoxShown() const { return ConversationState() == ConversationController::kInfoBox; }
    // Up to the outcropping, its scroll about taking a magic up unrolled.
    void WalkToTheBrokenPath() {
        ASSERT_NO_FATAL_FAILURE(WalkToTheGift());
        ASSERT_NO_FATAL_FAILURE(ChargeTheEarthAndWalkToTheOutcropping());
        ASSERT_TRUE(AwaitTutorial("tutorial_pickupmagic"));
        Frames(40);
    }
    // In play on the outcropping, nothing open.
    void PutTheScrollAway() {
        ASSERT_TRUE(ClickButton("tutorialskip"));
        ASSERT_TRUE(AwaitOn("rockyoutcropping"));
        ASSERT_FALSE(BoxShown());
    }
    // The point of the named button of the top modal nearest its middle
    // under which the path takes a click.
    std::optional<Point> PointOverThePath(const char* button) const {
        VO50::TModalWindow* top = manager->GetTopModal();
        VO50::TWindow* w = top ? top->FindChild(button, -1) : nullptr;
        if (!w || !w->IsShownInTree()) return std::nullopt;
        const VO50::TRect r = w->ScreenRect();
        const Point mid((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        std::optional<Point> best;
        for (int y = r.top + 4; y < r.bottom - 4; y += 2)
            for (int x = r.left + 8; x < r.right - 8; x += 2)
                if (OverThePath(Point(x, y)) &&
                    (!best || std::abs(x - mid.x) + std::abs(y - mid.y) <
                                  std::abs(best->x - mid.x) + std::abs(best->y - mid.y)))
                    best = Point(x, y);
        return best;
    }
    bool OverThePath(const Point& p) const {
        zvlib::GameplayArea* path = gp->GetCurrentScene()->FindArea("brokenpath");
        return path && path->HasFlag(GameplayEntity::kActive) &&
               path->HitTest(VO50::TVec2(float(p.x), float(p.y)));
    }
    // The pause opened by Escape and at rest.
    void OpenThePause() {
        Key(27);
        ASSERT_TRUE(Await("the pause", [&] { return TopModal() == "playpause"; }));
        Frames(60);
    }
    // Two seconds after a press: the path's box never opened.
    void ExpectThePathUntouched() {
        for (int i = 0; i < 100; ++i) {
            Frame();
            ASSERT_FALSE(BoxShown()) << "the broken path's box opened " << i * 20 << " ms after the press";
        }
        EXPECT_EQ(TopModal(), "location");
        EXPECT_TRUE(InScene("rockyoutcropping"));
        EXPECT_EQ(gp->GetStateWord(), zvlib::Gameplay::kPlay);
        EXPECT_TRUE(Active("brokenpath"));
    }
};

TEST_F(FirstPlaceOnTheFrontEnd, APressOnTheButtonOfABoxOverThePathNeverReachesThePath) {
    ASSERT_NO_FATAL_FAILURE(WalkToTheBrokenPath());

    // The scroll's button: pressed, the scroll goes and nothing else
    // happens.
    ASSERT_NO_FATAL_FAILURE(PutTheScrollAway());
    ASSERT_NO_FATAL_FAILURE(ExpectThePathUntouched());

    // The pause's "Go on", over the path.
    ASSERT_NO_FATAL_FAILURE(OpenThePause());
    const std::optional<Point> goOn = PointOverThePath("resume");
    ASSERT_TRUE(goOn.has_value()) << "the pause's \"Go on\" lies over the path";
    ClickPoint(*goOn);
    ASSERT_NO_FATAL_FAILURE(ExpectThePathUntouched());

    // Presses on the pause's scroll beside its buttons, over the path too;
    // then Escape goes on.
    ASSERT_NO_FATAL_FAILURE(OpenThePause());
    for (const Point& p : {Point(512, 300), Point(700, 400), Point(goOn->x + 120, goOn->y)}) {
        Press(p.x, p.y);
        Frame();
        Release(p.x, p.y);
        Frames(5);
    }
    Frames(60);
    Key(27);
    ASSERT_NO_FATAL_FAILURE(ExpectThePathUntouched());

    // The journal's close button.
    ASSERT_NO_FATAL_FAILURE(UseTheBookAndCloseTheJournal());
    ASSERT_NO_FATAL_FAILURE(ExpectThePathUntouched());

    // The path's own box: its button closes it and opens it no more.
    ASSERT_TRUE(ClickArea("brokenpath"));
    ASSERT_TRUE(Await("the path's box", [&] { return BoxShown(); }));
    Frames(40);
    const std::optional<Point> ok = ButtonPoint("pentagramdialogok");
    ASSERT_TRUE(ok.has_value());
    ClickPoint(*ok);
    ASSERT_TRUE(Await(
        "the box closed", [&] { return !BoxShown(); }, 200));
    ASSERT_NO_FATAL_FAILURE(ExpectThePathUntouched());
}

// Every magic charged, the magic tab plays for fun: the first time it says
// so, and a board solved asks whether to play another or close the
// journal; each answer is taken, and the journal closes.
TEST_F(FirstPlaceOnTheFrontEnd, TheMagicTabForFunAsksAndEachAnswerIsTaken) {
    ASSERT_NO_FATAL_FAILURE(WalkToTheGift());
    ASSERT_NO_FATAL_FAILURE(OpenTheMagicTab());
    ASSERT_NO_FATAL_FAILURE(StartTheBoard());
    ASSERT_NO_FATAL_FAILURE(SolveTheBoard());
    ASSERT_TRUE(AwaitPlay("play after the journal"));
    ASSERT_EQ(Hud()->GetChargedMask(), kEarth);

    // The book, then the magic tab's button.
    ASSERT_TRUE(ClickButton("book"));
    ASSERT_TRUE(Await("the journal open", [&] { return gp->GetStateWord() == 10; }));
    Frames(30);
    ASSERT_TRUE(ClickButton("magictab"));
    ASSERT_TRUE(Await("the scroll about a board for fun", [&] { return TopModal() == "magicforfun"; }))
        << NewLog();
    Frames(60);
    EXPECT_EQ(TextOf("title"), "A board for the joy of it");
    ASSERT_TRUE(ClickButton("forfunok"));
    ASSERT_TRUE(Await("the scroll gone", [&] { return TopModal() == "location"; }));
    JournalMagicTab* tab = gp->GetJournal()->GetMagicTab();
    ASSERT_TRUE(tab && tab->visible);

    // Solved once: "Play again" gives a new board.
    ASSERT_NO_FATAL_FAILURE(SolveForFun());
    ASSERT_TRUE(Await(
        "the question", [&] { return TopModal() == "magicplayagain"; }, 2000))
        << NewLog();
    Frames(60);
    ASSERT_TRUE(ClickButton("playagain"));
    ASSERT_TRUE(Await("a new board", [&] {
        return TopModal() == "location" && tab->state == JournalMagicTab::kIdle && !tab->pentagramAnimating;
    }));
    EXPECT_EQ(gp->GetStateWord(), 10);

    // Solved again: "Close" ends the board and closes the journal.
    ASSERT_NO_FATAL_FAILURE(SolveForFun());
    ASSERT_TRUE(Await(
        "the question", [&] { return TopModal() == "magicplayagain"; }, 2000));
    Frames(60);
    ASSERT_TRUE(ClickButton("closejournal"));
    ASSERT_TRUE(Await(
        "the journal closed", [&] { return gp->GetStateWord() != 10; }, 6000));
    ASSERT_TRUE(AwaitPlay("play after the journal"));
    EXPECT_EQ(Hud()->GetChargedMask(), kEarth);
    const std::string log = NewLog();
    EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
}

}  // namespace
}  // namespace velmora::test
