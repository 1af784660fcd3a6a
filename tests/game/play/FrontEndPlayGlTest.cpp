// The first location under the front end's own answers to the play screen
// (the pause), as the program plays it.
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
    void StartMainLoop() override {
        ASSERT_EQ(Start("dofile('scripts/mainloop.lua') "
                        "while true do gPlayResult = AnswerPlayScreen() end"),
                  0);
    }
    std::string TopModal() const {
        VO50::TModalWindow* top = manager->GetTopModal();
        return top ? std::string(top->GetName().CStr()) : std::string();
    }
    bool BoxShown() const { return ConversationState() == ConversationController::kInfoBox; }
    // Up to the outcropping, its scroll about taking a magic up unrolled.
    void WalkToTheBrokenPath() {
        ASSERT_NE(OpenFirstLocation(), nullptr);
        ASSERT_NO_FATAL_FAILURE(HearTheWelcome());
        ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
        ASSERT_NO_FATAL_FAILURE(OpenAndCloseTheJournal());
        ASSERT_NO_FATAL_FAILURE(TakeTheFirstHalf());
        ASSERT_NO_FATAL_FAILURE(FindTheSecondHalfByHint());
        ASSERT_NO_FATAL_FAILURE(SetTheSpireOnThePlinth());
        ASSERT_NO_FATAL_FAILURE(AwaitTheMagicDialog());
        ASSERT_NO_FATAL_FAILURE(TakeTheGift());
        ASSERT_NO_FATAL_FAILURE(OpenTheMagicTab());
        ASSERT_NO_FATAL_FAILURE(StartTheBoard());
        ASSERT_NO_FATAL_FAILURE(SolveTheBoard());
        ASSERT_NO_FATAL_FAILURE(WalkToTheOutcropping());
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
    ASSERT_TRUE(ClickButton("book"));
    ASSERT_TRUE(Await("the journal open", [&] { return gp->GetStateWord() == 10; }));
    ASSERT_TRUE(Await("the journal's close button", [&] { return ButtonPoint("closebutton").has_value(); }));
    Frames(30);
    ASSERT_TRUE(ClickButton("closebutton"));
    ASSERT_TRUE(Await("the journal closed", [&] { return gp->GetStateWord() != 10; }));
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

}  // namespace
}  // namespace velmora::test
