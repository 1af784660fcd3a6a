// What the HUD of the first place promises, played as a player meets it
// under the front end's scripts (their MousePointer sets the arrow as the
// pointer leaves a button): the pointing hand over the hint's vial, under
// its tutorial exactly while a press there gives a hint, and the journal's
// book drawn lit exactly while a press on it opens the journal.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "game/screens/QLNDialogWindow.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/ToolTip.h"
#include "tests/game/play/Location01Walk.h"

namespace velmora::test {
namespace {

class HudPromises : public Location01Walk {
protected:
    void StartMainLoop() override { RunFrontEndLoop(); }
    void RegisterLoaders() override { manager->RegisterWindowType("DialogWindow", &QLNDialogWindow::Create); }

    // The game's pointer drawn now.
    static std::string Cursor() {
        zvlib::Settings* settings = zvlib::Settings::Instance();
        zvlib::CursorOverlayController* c = settings ? settings->GetCursorOverlay() : nullptr;
        if (!c || !c->active || !c->GetCurrent()) return "(none)";
        return c->GetCurrent()->GetName().CStr();
    }
    void RestOn(Point at, int frames = 3) {
        PointerTo(at.x, at.y);
        Frames(frames);
    }
    // How bright the book is drawn: the mean of its window's pixels.
    double BookBrightness() {
        const VO50::TRect r = Hud()->GetJournalButton()->ScreenRect();
        const std::vector<uint32_t> px = Screen();
        double sum = 0;
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x, ++n) {
                const uint32_t c = At(px, x, y);
                sum += (Channel(c, 16) + Channel(c, 8) + Channel(c, 0)) / 3.0;
            }
        return n ? sum / n : 0.0;
    }
    std::string HintText() const {
        const zvlib::ToolTip* tip = gp->GetHintToolTip();
        return tip && tip->state != zvlib::ToolTip::kHidden ? tip->currentText.CStr() : "";
    }
};

// "The hint meter is charged": the hand over the vial, whether the pointer
// comes from bare scenery or from the pop-up's "Skip tutorials" (whose
// leaving sets the arrow), the arrow once it leaves the vial again, and a
// press on the vial gives the hint.
TEST_F(HudPromises, UnderTheHintsTutorialTheVialShowsTheHandThatItsPressKeeps) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(HearTheWelcome());
    ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
    ASSERT_NO_FATAL_FAILURE(OpenAndCloseTheJournal());
    ASSERT_NO_FATAL_FAILURE(TakeTheFirstHalf());
    ASSERT_TRUE(Await(
        "the hint meter charged", [&] { return Hud()->GetHintMeter()->IsCharged(); }, 4000));
    const std::optional<Point> vial = HintPoint();
    ASSERT_TRUE(vial);
    const Point bare(512, 300);
    struct From {
        const char* what;
        const char* button;  // or bare scenery
        const char* cursor;
    };
    for (const From& from :
         {From{"bare scenery", nullptr, "default"}, From{"Skip tutorials", "tutorialskip", "pointer"}}) {
        SCOPED_TRACE(from.what);
        // The pop-up's button moves with its scroll: where it is now.
        const std::optional<Point> at = from.button ? ButtonPoint(from.button) : std::optional<Point>(bare);
        ASSERT_TRUE(at);
        RestOn(*at, 1);
        ASSERT_EQ(Cursor(), from.cursor);
        RestOn(*vial);
        EXPECT_EQ(Cursor(), "pointer") << "over the charged vial";
        RestOn(bare);
        EXPECT_EQ(Cursor(), "default") << "off the vial again";
    }
    ASSERT_EQ(gp->GetStateWord(), 3);
    ClickPoint(*vial);
    EXPECT_TRUE(Await(
        "the hint's choice", [&] { return gp->GetStateWord() == Gameplay::kHintSelect; }, 200));
}

// With the tutorials skipped: the vial shows the hand, and its tooltip
// says what a press there does: while the strip holds something still to
// find, the hint, which a press gives; while the meter fills, to wait for
// it; once nothing is left to find, so, and a press there gives nothing.
TEST_F(HudPromises, TheVialShowsTheHandAndItsTooltipSaysWhatAPressThereDoes) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(HearTheWelcome());
    ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
    ASSERT_NO_FATAL_FAILURE(OpenAndCloseTheJournal());
    ASSERT_NO_FATAL_FAILURE(TakeTheFirstHalf());
    // The pop-up's button moves with its scroll: pressed where it is.
    const std::optional<Point> skip = ButtonPoint("tutorialskip");
    ASSERT_TRUE(skip);
    ClickPoint(*skip, 0);
    ASSERT_TRUE(AwaitOn("crystalcavern"));
    const std::optional<Point> vial = HintPoint();
    ASSERT_TRUE(vial);
    const Point bare(512, 300);

    // The second half is still to find.
    RestOn(bare);
    RestOn(*vial, 20);
    EXPECT_EQ(Cursor(), "pointer");
    EXPECT_EQ(HintText(), "Hint: click to be shown the way.");
    ClickPoint(*vial);
    ASSERT_TRUE(Await(
        "the hint's choice", [&] { return gp->GetStateWord() == Gameplay::kHintSelect; }, 200));
    ASSERT_TRUE(Await(
        "the strip at rest", [&] { return !gp->IsHudBusy(); }, 200));
    ASSERT_TRUE(ClickStrip("amberspire"));
    ASSERT_TRUE(Await("the hint's trail landed", [&] {
        return gp->GetStateWord() == Gameplay::kHintShown && !gp->IsHintTrailFlying();
    }));
    ASSERT_TRUE(ClickItem("amberspire_2"));
    zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
    ASSERT_NE(spire, nullptr);
    ASSERT_TRUE(Await("the spire whole", [&] { return spire->GetPartsCounted() == 2; }));
    ASSERT_TRUE(AwaitOn("crystalcavern"));

    // Nothing left to find, the meter filling again and then charged.
    RestOn(bare);
    RestOn(*vial, 20);
    ASSERT_FALSE(Hud()->GetHintMeter()->IsCharged());
    EXPECT_EQ(HintText(), "Wait for the hint's meter to fill.");
    EXPECT_EQ(Cursor(), "pointer") << "over the filling vial";
    ASSERT_TRUE(Await(
        "the hint meter charged", [&] { return Hud()->GetHintMeter()->IsCharged(); }, 4000));
    RestOn(bare);
    RestOn(*vial, 20);
    EXPECT_EQ(HintText(), "There is nothing left to find here.");
    EXPECT_EQ(Cursor(), "pointer") << "over the charged vial with nothing to find";
    ClickPoint(*vial);
    Frames(20);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay) << "the press gave something";
    EXPECT_TRUE(Hud()->GetHintMeter()->IsCharged());
}

// The book answers a press under "Click the book" and in play, and is
// drawn lit then; under "Click the star" a press on it does nothing, and
// it is drawn as the HUD draws a book that takes no press (as under the
// first pop-ups, where it is locked).
TEST_F(HudPromises, TheBookIsDrawnLitOnlyWhileAPressOpensTheJournal) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(HearTheWelcome());
    RestOn(Point(512, 300));
    const double locked = BookBrightness();
    ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
    ASSERT_TRUE(AwaitConversationEnd("the spirit's call"));
    ASSERT_TRUE(AwaitTutorial("tutorial_openjournal"));
    RestOn(Point(512, 300), 30);
    const double lit = BookBrightness();
    EXPECT_GT(lit, locked * 1.3) << "the book is not drawn lit where it answers";
    ASSERT_NO_FATAL_FAILURE(UseTheBookAndCloseTheJournal());
    ASSERT_NO_FATAL_FAILURE(TakeTheFirstHalf());
    ASSERT_NO_FATAL_FAILURE(FindTheSecondHalfByHint());
    ASSERT_NO_FATAL_FAILURE(SetTheSpireOnThePlinth());
    ASSERT_NO_FATAL_FAILURE(AwaitTheMagicDialog());
    ASSERT_NO_FATAL_FAILURE(TakeTheGift());
    ASSERT_TRUE(AwaitTutorial("tutorial_chargemagic"));
    Frames(30);
    RestOn(Point(512, 300), 10);
    const double underStar = BookBrightness();
    EXPECT_LT(underStar, lit * 0.8) << "the book is drawn lit under \"Click the star\" (" << underStar
                                    << " against " << lit << " where it answers)";
    const std::optional<Point> book = ButtonPoint("book");
    ASSERT_TRUE(book);
    RestOn(*book, 10);
    EXPECT_EQ(Cursor(), "default");
    ClickPoint(*book);
    Frames(30);
    EXPECT_NE(gp->GetStateWord(), 10) << "the press opened the journal";
    EXPECT_EQ(Tutorial(), "tutorial_chargemagic");
}

}  // namespace
}  // namespace velmora::test
