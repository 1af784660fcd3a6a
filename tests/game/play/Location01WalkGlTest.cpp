// The first location played from its start to its finish by clicks alone,
// as a new player meets it: the welcome, the tutorials as they come, both
// halves of the amber spire, the spire set on its plinth, Ysolde's gift in
// the magic dialog, the earth magic charged on the journal's magic tab, the
// broken path mended with it, the farewell and the location's end. Half
// way the player leaves for the menu (the location is saved on exit) and a
// new play window carries on from the saved state.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "game/journal/JournalMagicTab.h"
#include "game/play/MagicDialog.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"
#include "tests/game/play/Location01Walk.h"
#include "tests/lib/adventure/ScreenShotSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;
using zvlib::ConversationController;
using zvlib::GameplayEntity;

int Channel(uint32_t p, int shift) {
    return int((p >> shift) & 0xFF);
}

// Pixels of the rectangle that pass the test.
int Count(const std::vector<uint32_t>& px, int x0, int y0, int x1, int y1,
          const std::function<bool(uint32_t)>& test) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (test(px[size_t(y) * 1024 + size_t(x)] & 0xFFFFFFu)) ++n;
    return n;
}

// Pixels of the rectangle drawn otherwise in a than in b.
int Differ(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const size_t i = size_t(y) * 1024 + size_t(x);
            if ((a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu)) ++n;
        }
    return n;
}

// The tutorial scrolls' brown ink.
bool Ink(uint32_t p) {
    const int r = Channel(p, 16), g = Channel(p, 8), b = Channel(p, 0);
    return r < 110 && r >= g && g >= b && r > b + 20;
}

bool Amber(uint32_t p) {
    return Channel(p, 16) > 180 && Channel(p, 8) > 90 && Channel(p, 0) < 90;
}

// The tutorials' bits: their order in the location's list.
enum TutorialBit : int {
    kPortal,
    kOpenJournal,
    kItem,
    kHint,
    kHintSelect,
    kItemTwo,
    kInventory,
    kSolve,
    kChargeMagic,
    kPickupMagic,
    kUseMagic
};

// The walk's steps with what the player sees checked between them.
class Location01WalkGlTest : public Location01Walk {
protected:
    static void Shot(const std::vector<uint32_t>& px, const char* name) {
        if (const char* folder = std::getenv("ZV_PLAY_SHOTS"))
            zvlib::test::WriteScreenPng(px, kW, kH, std::string(folder) + "/" + name + ".png");
    }
    bool Shown(int bit) const { return (data->record.tutorialsShown >> bit) & 1u; }
};

TEST_F(Location01WalkGlTest, ANewPlayerWalksTheFirstLocationToItsEndWithASaveAndRestoreOnTheWay) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(HearTheWelcome());
    const std::vector<uint32_t> portalShot = Screen();
    Shot(portalShot, "walk00_tutorial");
    // The portal tutorial's text in brown ink on the scroll (340 x 130
    // round (300, 200)), none of it spilling beside the scroll.
    const int onScroll = Count(portalShot, 145, 150, 455, 250, Ink);
    EXPECT_GT(onScroll, 300);
    EXPECT_LT(Count(portalShot, 0, 130, 135, 260, Ink) + Count(portalShot, 465, 130, 620, 260, Ink),
              onScroll / 20);
    ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
    EXPECT_TRUE(Shown(kPortal));

    ASSERT_NO_FATAL_FAILURE(OpenAndCloseTheJournal());
    EXPECT_TRUE(Shown(kOpenJournal));
    ASSERT_NO_FATAL_FAILURE(TakeTheFirstHalf());
    EXPECT_TRUE(Shown(kItem));

    // --- leave for the menu and come back ---
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
    ASSERT_NE(OpenFirstLocation(), nullptr);
    zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
    ASSERT_NE(spire, nullptr);
    // Where the player was: the cavern, one half found and gone from its
    // floor, the other still there; the first three tutorials done.
    EXPECT_TRUE(InScene("crystalcavern")) << SceneName() << NewLog();
    ASSERT_EQ(spire->GetPartsFound().size(), 2u);
    EXPECT_TRUE(spire->GetPartsFound()[0]);
    EXPECT_FALSE(spire->GetPartsFound()[1]);
    str scene;
    ASSERT_NE(gp->FindItem("amberspire_1", scene), nullptr);
    EXPECT_TRUE(gp->FindItem("amberspire_1", scene)->HasFlag(GameplayEntity::kComplete));
    EXPECT_FALSE(gp->FindItem("amberspire_2", scene)->HasFlag(GameplayEntity::kComplete));
    EXPECT_TRUE(Shown(kPortal) && Shown(kOpenJournal) && Shown(kItem));
    EXPECT_FALSE(Shown(kHint));
    // The half shows in the strip, amber on the band.
    Frames(60);
    const std::vector<uint32_t> restored = Screen();
    Shot(restored, "walk01_restored");
    EXPECT_GT(Count(restored, 230, 660, 760, 760, Amber), 150);

    ASSERT_NO_FATAL_FAILURE(FindTheSecondHalfByHint());
    EXPECT_TRUE(Shown(kHint) && Shown(kHintSelect) && Shown(kItemTwo));
    ASSERT_NO_FATAL_FAILURE(SetTheSpireOnThePlinth());

    ASSERT_NO_FATAL_FAILURE(AwaitTheMagicDialog());
    const std::vector<uint32_t> dialogShot = Screen();
    Shot(dialogShot, "walk02_magicdialog");
    // The dialog's dark panel inside its gilded frame, the scene darkened
    // round it, the spirit's line in cream on the panel.
    auto panel = [](uint32_t p) {
        return Channel(p, 16) < 70 && Channel(p, 16) >= Channel(p, 8) && Channel(p, 8) >= Channel(p, 0);
    };
    EXPECT_GT(Count(dialogShot, 560, 400, 790, 420, panel), 230 * 20 * 8 / 10);
    auto cream = [](uint32_t p) {
        return Channel(p, 16) > 200 && Channel(p, 8) > 190 && Channel(p, 0) > 150;
    };
    EXPECT_GT(Count(dialogShot, 572, 212, 772, 402, cream), 200);
    ASSERT_NO_FATAL_FAILURE(TakeTheGift());

    ASSERT_NO_FATAL_FAILURE(OpenTheMagicTab());
    JournalMagicTab* tab = gp->GetJournal()->GetMagicTab();
    const std::vector<uint32_t> tabTutorial = Screen();
    Shot(tabTutorial, "walk03_tabtutorial");
    // Its scroll round (512, 600) once unrolled: the text on it, none above
    // it over the board.
    const int onTabScroll = Count(tabTutorial, 362, 565, 662, 635, Ink);
    EXPECT_GT(onTabScroll, 600);
    EXPECT_LT(Count(tabTutorial, 220, 515, 500, 545, Ink), onTabScroll / 10);
    ASSERT_NO_FATAL_FAILURE(StartTheBoard());
    const std::vector<uint32_t> boardShot = Screen();
    Shot(boardShot, "walk03_journal");
    // The open book's cream page, and the board's tiles: earth's green
    // pipes over the night-blue page of the tab.
    EXPECT_GT(Count(boardShot, 60, 300, 200, 600, cream), 140 * 300 * 9 / 10);
    {
        int x0 = 1024, y0 = 768, x1 = 0, y1 = 0;
        for (const auto& t : tab->Board().Tiles()) {
            const TVec2 p = tab->CellScreenPoint(MagicCell{t->column, t->row});
            x0 = std::min(x0, int(p.x) - 24), y0 = std::min(y0, int(p.y) - 24);
            x1 = std::max(x1, int(p.x) + 24), y1 = std::max(y1, int(p.y) + 24);
        }
        ASSERT_LT(x0, x1);
        auto green = [](uint32_t p) {
            return Channel(p, 8) > 150 && Channel(p, 8) > Channel(p, 16) + 50 &&
                   Channel(p, 8) > Channel(p, 0) + 50;
        };
        EXPECT_GT(
            Count(boardShot, std::max(x0, 0), std::max(y0, 0), std::min(x1, 1024), std::min(y1, 768), green),
            int(tab->Board().Tiles().size()) * 60);
    }
    ASSERT_NO_FATAL_FAILURE(SolveTheBoard());
    EXPECT_TRUE(Hud()->GetChargedMask() & 1u);
    EXPECT_TRUE(Shown(kChargeMagic));
    // The board's finale closed the journal and its flight ended it.
    EXPECT_EQ(NewLog().find("to end the journal"), std::string::npos) << NewLog();

    ASSERT_NO_FATAL_FAILURE(WalkToTheOutcropping());
    ASSERT_NO_FATAL_FAILURE(MendThePathAndFinish());
    // The record says the first location is done and the play window
    // asked the front end to move on.
    EXPECT_EQ(data->record.currentLocation, 1u);
    EXPECT_EQ(Exec("assert(gMoveOn == 1, tostring(gMoveOn))"), "");
    EXPECT_TRUE(Shown(kPickupMagic) && Shown(kUseMagic));
}

// The strip's arrow pressed by its command (as a key would, the arrow being
// disabled) over the empty strip at the start, on a difficulty without the
// first place's tutorials and so without the hint's lesson: the halves are
// found, and the whole spire is still taken up from the strip and set on
// its plinth.
TEST_F(Location01WalkGlTest, TheArrowsCommandOverTheEmptyStripStillLetsTheSpireBeTakenUpAndSet) {
    zvlib::Settings::Instance()->SetDifficulty(2);
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(gp->GetHud()->GetStrip().empty());
    VO50::TModalWindow* top = manager->GetTopModal();
    auto* arrow = top ? VO50::WindowCast<zvlib::KTButton>(top->FindChild("inventoryleft", -1)) : nullptr;
    ASSERT_NE(arrow, nullptr);
    EXPECT_TRUE(arrow->IsDisabled());
    arrow->DoPress();
    Frames(2);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
    ASSERT_TRUE(Await("the spirit's call", [&] { return !gp->GetHud()->GetStrip().empty(); }));
    ASSERT_TRUE(AwaitConversationEnd("the spirit's call"));
    ASSERT_TRUE(AwaitPlay("play in the cavern"));
    zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
    ASSERT_NE(spire, nullptr);
    ASSERT_TRUE(ClickItem("amberspire_1"));
    ASSERT_TRUE(Await("the first half in the strip", [&] { return spire->GetPartsFound()[0]; }));
    ASSERT_TRUE(AwaitPlay("play after the first half"));
    ASSERT_TRUE(ClickItem("amberspire_2"));
    ASSERT_TRUE(Await("the spire whole", [&] { return spire->GetPartsFound()[1]; }));
    ASSERT_TRUE(AwaitPlay("play after the second half"));
    ASSERT_TRUE(AwaitConversationEnd("the spire-whole line"));
    ASSERT_TRUE(AwaitPlay("play after the spire-whole line"));
    ASSERT_NO_FATAL_FAILURE(EnterTheChamber());
    ASSERT_TRUE(AwaitPlay("play in the chamber"));
    ASSERT_TRUE(ClickStrip("amberspire"));
    ASSERT_TRUE(Await("the spire on the pointer", [&] { return gp->GetHeldInventory() == spire; }));
    ASSERT_TRUE(ClickArea("plinth"));
    VO50::str scene;
    zvlib::GameplayArea* plinth = gp->FindArea("plinth", scene);
    ASSERT_NE(plinth, nullptr);
    ASSERT_TRUE(Await("the plinth complete", [&] { return plinth->HasFlag(GameplayEntity::kComplete); }));
}

// The hint asked for on frames of a second, as a loaded machine draws
// them: the spire slides out of the strip within a frame and rests beside
// it, where the journal's button is, until the choice comes in from the
// other side, where it rested a frame too. Those frames draw beside the
// strip what the frame with the choice in place draws there: the HUD and
// its buttons, nothing of the spire.
TEST_F(Location01WalkGlTest, OnLongFramesTheHintsSlidesDrawNothingBesideTheStrip) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(HearTheWelcome());
    ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
    ASSERT_NO_FATAL_FAILURE(OpenAndCloseTheJournal());
    ASSERT_NO_FATAL_FAILURE(TakeTheFirstHalf());
    ASSERT_TRUE(Await(
        "the hint meter charged", [&] { return Hud()->GetHintMeter()->IsCharged(); }, 4000));
    const auto hint = HintPoint();
    ASSERT_TRUE(hint.has_value());
    zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
    ASSERT_NE(spire, nullptr);
    Send(kEventMouseMove, hint->x, hint->y);
    Send(kEventMouseDown, hint->x, hint->y);
    std::vector<std::vector<uint32_t>> drawn;
    std::vector<float> at;
    for (int i = 0; i < 4; ++i) {
        FrameAt(now += 1000);
        world->manager.Update();
        if (i == 0) Send(kEventMouseUp, hint->x, hint->y);
        drawn.push_back(Screen());
        at.push_back(spire->GetTransform().GetX());
        Shot(drawn.back(), ("long_hint_" + std::to_string(i)).c_str());
    }
    // The strip's bounds run from x 226 to 758.
    ASSERT_EQ(gp->GetStateWord(), Gameplay::kHintSelect);
    ASSERT_FALSE(gp->IsHudBusy()) << "the choice is not in by the fourth frame";
    ASSERT_LT(at[1], 226.0f) << "the spire is not beside the strip in the second frame";
    ASSERT_GT(at[2], 758.0f) << "the choice is not beside the strip in the third frame";
    EXPECT_EQ(Differ(drawn[1], drawn[3], 116, 660, 226, 752), 0)
        << "the spire drawn over the journal's button";
    EXPECT_EQ(Differ(drawn[2], drawn[3], 758, 660, 900, 752), 0) << "the choice drawn beside the strip's end";
}

}  // namespace
}  // namespace velmora::test
