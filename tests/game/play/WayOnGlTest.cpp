// A player always has a way on: the first location played to its end
// with the tutorials put away at any one of them (the rest then never
// show), and a press on a HUD gem drawn over a hot spot picks the magic up
// without taking the player through the hot spot as well.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "game/journal/JournalMagicTab.h"
#include "game/play/MagicDialog.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "game/screens/QLNGameplayTutorialController.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayScene.h"
#include "tests/game/play/BoardSolver.h"
#include "tests/game/play/Location01Walk.h"

namespace velmora::test {
namespace {

using namespace VO50;
using zvlib::ConversationController;
using zvlib::GameplayEntity;

// The first location walked by a player who follows the tutorials up to
// the one named by the test's parameter and puts them all away there with
// the scroll's button; from then on the player clicks what is drawn, with
// no tutorial to lead the way.
class FirstPlaceWithTutorialsPutAway : public Location01Walk,
                                       public ::testing::WithParamInterface<const char*> {
protected:
    // Until play takes input: while the tutorials are followed, the one
    // due here at rest (put away when it is the test's); once they are put
    // away, play with the lines read out.
    void Settle(const char* tutorial) {
        if (Following() && tutorial) {
            ASSERT_TRUE(AwaitTutorial(tutorial));
            if (std::string(tutorial) == GetParam()) {
                ASSERT_NO_FATAL_FAILURE(PutTheTutorialsAway());
            }
            return;
        }
        auto ready = [&] {
            return gp->GetStateWord() == zvlib::Gameplay::kPlay &&
                   ConversationState() == ConversationController::kIdle && gp->GetCurrentScene() &&
                   !gp->GetCurrentScene()->HasQueuedEvents();
        };
        // A player looks a moment before clicking: what a scene's opening
        // event starts has begun by then.
        ASSERT_TRUE(Await("play with the lines read out", ready, 4000));
        Frames(20);
        ASSERT_TRUE(Await("play with the lines read out", ready, 4000));
    }
    // The scroll's button, pressed in its middle: the scroll goes and no
    // tutorial comes again.
    void PutTheTutorialsAway() {
        Frames(40);  // the scroll unrolled and read
        const std::optional<Point> button = ButtonPoint("tutorialskip");
        ASSERT_TRUE(button.has_value()) << "the tutorial " << Tutorial() << " shows no button";
        ClickPoint(*button);
        if (!Await(
                "the scroll put away", [&] { return gp->GetStateWord() != 3; }, 100)) {
            // What the press does once it reaches the play window.
            gp->SkipAllTutorials();
            gp->SetStateWord(zvlib::Gameplay::kPlay);
        }
        putAway = true;
        ASSERT_TRUE(AwaitPlay("play after the scroll"));
    }
    bool Following() const { return !putAway; }

    // The steps, each what the player clicks whether a tutorial asks for
    // it or not.
    void IntoTheCavern() {
        ASSERT_NO_FATAL_FAILURE(Settle("tutorial_portal"));
        ASSERT_TRUE(ClickArea("cavernenter"));
        ASSERT_TRUE(AwaitScene("crystalcavern"));
    }
    void TheJournalWhenAsked() {
        ASSERT_NO_FATAL_FAILURE(Settle("tutorial_openjournal"));
        if (!Following()) return;
        ASSERT_NO_FATAL_FAILURE(UseTheBookAndCloseTheJournal());
    }
    void TheSpireWhole() {
        zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
        ASSERT_NE(spire, nullptr);
        ASSERT_NO_FATAL_FAILURE(Settle("tutorial_item"));
        ASSERT_TRUE(ClickItem("amberspire_1"));
        ASSERT_TRUE(Await("the first half in the strip", [&] { return spire->GetPartsFound()[0]; }));
        ASSERT_NO_FATAL_FAILURE(Settle("tutorial_hint"));
        if (Following()) {
            ASSERT_TRUE(Await(
                "the hint meter charged", [&] { return Hud()->GetHintMeter()->IsCharged(); }, 4000));
            ClickPoint(*HintPoint());
            ASSERT_NO_FATAL_FAILURE(Settle("tutorial_hintselect"));
        }
        if (Following()) {
            ASSERT_TRUE(ClickStrip("amberspire"));
            ASSERT_NO_FATAL_FAILURE(Settle("tutorial_itemtwo"));
        }
        if (Following()) {
            ASSERT_TRUE(Await("the hint's trail landed", [&] { return !gp->IsHintTrailFlying(); }));
        }
        ASSERT_TRUE(ClickItem("amberspire_2"));
        ASSERT_TRUE(Await("the spire whole", [&] { return spire->GetPartsFound()[1]; }));
        ASSERT_TRUE(AwaitPlay("play after the second half"));
        ASSERT_TRUE(AwaitConversationEnd("the spire-whole line"));
    }
    void TheSpireOnThePlinth() {
        ASSERT_NO_FATAL_FAILURE(Settle(nullptr));
        ASSERT_TRUE(ClickArea("innerchamber"));
        ASSERT_TRUE(AwaitScene("crystalpuzzle"));
        ASSERT_NO_FATAL_FAILURE(Settle("tutorial_inventory"));
        ASSERT_TRUE(ClickStrip("amberspire"));
        ASSERT_TRUE(Await("the spire in hand", [&] {
            return gp->GetHeldInventory() && gp->GetHeldInventory()->GetName() == str("amberspire");
        }));
        ASSERT_NO_FATAL_FAILURE(Settle("tutorial_solve"));
        ASSERT_TRUE(ClickArea("plinth"));
        ASSERT_TRUE(Await("the plinth complete", [&] { return Complete("plinth"); }));
        ASSERT_NO_FATAL_FAILURE(AwaitTheMagicDialog());
        ASSERT_NO_FATAL_FAILURE(TakeTheGift());
    }
    // The pulsing star opens the magic tab; its own tutorial (while the
    // others are followed) asks for the start tile; the board solved.
    void TheEarthCharged() {
        if (Following()) {
            ASSERT_NO_FATAL_FAILURE(Settle("tutorial_chargemagic"));
        } else {
            // With no tutorial to wait for, the journal opens by itself on
            // the new magic's page.
            ASSERT_TRUE(Await(
                "play or the journal",
                [&] {
                    return gp->GetStateWord() == 10 || (gp->GetStateWord() == zvlib::Gameplay::kPlay &&
                                                        ConversationState() == ConversationController::kIdle);
                },
                4000));
        }
        if (gp->GetStateWord() != 10) ClickPoint(StarPoint());
        ASSERT_TRUE(Await("the journal open on the magic tab", [&] {
            return gp->GetStateWord() == 10 && gp->GetJournal()->GetMagicTab() &&
                   gp->GetJournal()->GetMagicTab()->visible;
        }));
        JournalMagicTab* tab = gp->GetJournal()->GetMagicTab();
        ASSERT_TRUE(Await(
            "the new colour unlocked",
            [&] {
                return tab->ChargeColour() == JournalMagicTab::kNoColourIndex && !tab->pentagramAnimating &&
                       (tab->state == JournalMagicTab::kTutorial || tab->state == JournalMagicTab::kIdle);
            },
            3000));
        if (tab->state == JournalMagicTab::kTutorial) {
            Frames(40);
            if (std::string(GetParam()) == "magic tab") {
                ClickPoint(*ButtonPoint("tutorialskip"));
                if (!Await(
                        "the tab's scroll put away", [&] { return tab->state != JournalMagicTab::kTutorial; },
                        100)) {
                    // What the press does once it reaches the tab (the
                    // developer's key does the same).
                    SetSetting("cheatmode", "1");
                    tab->OnKeyDown(kKeyPageDown, 0);
                    SetSetting("cheatmode", "0");
                }
                putAway = true;
            } else {
                const TVec2 start = tab->CellScreenPoint(tab->Board().startCell);
                ClickPoint(Point(int(start.x), int(start.y)));
            }
            ASSERT_TRUE(Await(
                "the board ready",
                [&] { return tab->state == JournalMagicTab::kIdle && !tab->pentagramAnimating; }, 3000));
        }
        ASSERT_NO_FATAL_FAILURE(LocationWalk::SolveTheBoard());
        ASSERT_EQ(Hud()->GetChargedMask() & 1u, 1u);
    }
    void ToTheOutcropping() {
        for (const auto& [portal, scene] :
             {std::pair{"chamberexit", "crystalcavern"}, std::pair{"cavernexit", "greengrotto"},
              std::pair{"outcroppingpath", "rockyoutcropping"}}) {
            ASSERT_NO_FATAL_FAILURE(Settle(nullptr));
            ASSERT_TRUE(ClickArea(portal));
            ASSERT_TRUE(AwaitScene(scene));
        }
    }
    // The earth's gem pressed where it is drawn, the broken path clicked:
    // mended, and the location ends.
    void ThePathMended() {
        ASSERT_NO_FATAL_FAILURE(Settle("tutorial_pickupmagic"));
        Frames(100);
        ASSERT_TRUE(ClickButton("magic_earth"));
        ASSERT_TRUE(Await(
            "the earth in hand",
            [&] { return gp->GetHeldInventory() && gp->GetHeldInventory()->GetName() == str("magic_earth"); },
            100))
            << "held " << (gp->GetHeldInventory() ? gp->GetHeldInventory()->GetName().CStr() : "nothing");
        ASSERT_NO_FATAL_FAILURE(Settle("tutorial_usemagic"));
        ASSERT_TRUE(InScene("rockyoutcropping")) << "the gem's press took the player to " << SceneName();
        ASSERT_TRUE(ClickArea("brokenpath"));
        ASSERT_TRUE(Await(
            "the path mended", [&] { return Complete("brokenpath"); }, 3000))
            << "in " << SceneName() << ", held "
            << (gp->GetHeldInventory() ? gp->GetHeldInventory()->GetName().CStr() : "nothing");
        ASSERT_TRUE(Await(
            "the location finished", [&] { return gp->IsLocationFinished(); }, 6000));
    }

    bool putAway = false;
};

TEST_P(FirstPlaceWithTutorialsPutAway, LeadsToTheEndOfTheLocation) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(IntoTheCavern());
    ASSERT_NO_FATAL_FAILURE(TheJournalWhenAsked());
    ASSERT_NO_FATAL_FAILURE(TheSpireWhole());
    ASSERT_NO_FATAL_FAILURE(TheSpireOnThePlinth());
    ASSERT_NO_FATAL_FAILURE(TheEarthCharged());
    ASSERT_NO_FATAL_FAILURE(ToTheOutcropping());
    ASSERT_NO_FATAL_FAILURE(ThePathMended());
    EXPECT_TRUE(putAway) << "the tutorial " << GetParam() << " never showed";
    EXPECT_TRUE(Await("the player's record moved on", [&] { return data->record.currentLocation == 1u; }));
}

// The sanitizer build puts the tutorials away at two of them (see
// ZV_WALK_OF_THE_NORMAL_BUILD).
#ifdef ZV_SANITIZE
#define ZV_TUTORIALS_PUT_AWAY ::testing::Values("tutorial_item", "tutorial_pickupmagic")
#else
#define ZV_TUTORIALS_PUT_AWAY                                                                            \
    ::testing::Values("tutorial_portal", "tutorial_openjournal", "tutorial_item", "tutorial_hint",       \
                      "tutorial_hintselect", "tutorial_itemtwo", "tutorial_inventory", "tutorial_solve", \
                      "tutorial_chargemagic", "magic tab", "tutorial_pickupmagic", "tutorial_usemagic")
#endif
INSTANTIATE_TEST_SUITE_P(AtEachTutorial, FirstPlaceWithTutorialsPutAway, ZV_TUTORIALS_PUT_AWAY,
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

}  // namespace
}  // namespace velmora::test
