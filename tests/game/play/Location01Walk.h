#pragma once

// The first location played from its start to its finish by clicks alone,
// as a new player meets it, in steps: each step waits for what the player
// sees, clicks what the player would, and fails naming what never came.
// The walk test checks the screen and the record between the steps; the
// game benchmark times the same steps' frames.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/foundation/FileNames.h"
#include "game/base/QLNPlayerData.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalMagicTab.h"
#include "game/journal/JournalTabButton.h"
#include "game/play/GameplayHint.h"
#include "game/play/MagicDialog.h"
#include "game/play/QLNConversationController.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "game/play/QLNHintButton.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/adventure/GameplayTutorialController.h"
#include "tests/game/play/BoardSolver.h"
#include "tests/game/play/LocationWalk.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace velmora::test {

class Location01Walk : public LocationWalk {
protected:
    static std::filesystem::path Assets() { return std::filesystem::path(ZV_SOURCE_DIR) / "assets"; }

    // The first location, as the front end opens it.
    QLNGameplay* OpenFirstLocation() { return OpenLocation(1); }

    // --- the walk's steps, in order ---

    // The elder's welcome floats over the grotto and goes by itself; then
    // the portal tutorial asks for the cave mouth.
    void HearTheWelcome() {
        ASSERT_TRUE(InScene("greengrotto"));
        ASSERT_EQ(ConversationState(), ConversationController::kFloating);
        ASSERT_TRUE(AwaitConversationEnd("the welcome"));
        ASSERT_TRUE(AwaitTutorial("tutorial_portal"));
        Frames(40);  // the scroll unrolled and read
    }
    // "Click the cave mouth".
    void EnterTheCavern() {
        ASSERT_TRUE(ClickArea("cavernenter"));
        ASSERT_TRUE(AwaitScene("crystalcavern"));
    }
    // The spirit calls from the cavern; the journal tutorial: the book
    // opens the goals page, its close button shuts it.
    void OpenAndCloseTheJournal() {
        ASSERT_TRUE(AwaitConversationEnd("the spirit's call"));
        ASSERT_TRUE(AwaitTutorial("tutorial_openjournal"));
        ASSERT_NO_FATAL_FAILURE(UseTheBookAndCloseTheJournal());
    }
    // The book opens the journal; its close button, once it shows, shuts it.
    void UseTheBookAndCloseTheJournal() {
        ASSERT_TRUE(ClickButton("book"));
        ASSERT_TRUE(Await("the journal open", [&] { return gp->GetStateWord() == 10; }));
        ASSERT_TRUE(
            Await("the journal's close button", [&] { return ButtonPoint("closebutton").has_value(); }));
        Frames(30);
        ASSERT_TRUE(ClickButton("closebutton"));
        ASSERT_TRUE(Await("the journal closed", [&] { return gp->GetStateWord() != 10; }));
    }
    // The first half of the spire; the hint tutorial comes once it has
    // landed in the strip.
    void TakeTheFirstHalf() {
        ASSERT_TRUE(AwaitTutorial("tutorial_item"));
        ASSERT_TRUE(ClickItem("amberspire_1"));
        zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
        ASSERT_NE(spire, nullptr);
        ASSERT_TRUE(Await("the first half in the strip", [&] { return spire->GetPartsFound()[0]; }));
        ASSERT_TRUE(AwaitTutorial("tutorial_hint"));
    }
    // The hint: the meter is charged for the lesson; a click on it, then on
    // the spire in the strip, shows where the other half lies; the half
    // taken and the spire-whole line read out.
    void FindTheSecondHalfByHint() {
        ASSERT_TRUE(AwaitTutorial("tutorial_hint"));
        ASSERT_TRUE(Await(
            "the hint meter charged", [&] { return Hud()->GetHintMeter()->IsCharged(); }, 4000));
        const auto hint = HintPoint();
        ASSERT_TRUE(hint.has_value());
        ClickPoint(*hint);
        ASSERT_TRUE(AwaitTutorial("tutorial_hintselect"));
        ASSERT_TRUE(ClickStrip("amberspire"));
        ASSERT_TRUE(AwaitTutorial("tutorial_itemtwo"));
        // Presses wait for the hint's trail to land on the half.
        ASSERT_TRUE(Await("the hint's trail landed", [&] { return !gp->IsHintTrailFlying(); }));
        ASSERT_TRUE(ClickItem("amberspire_2"));
        zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
        ASSERT_NE(spire, nullptr);
        ASSERT_TRUE(Await("the spire whole", [&] { return spire->GetPartsFound()[1]; }));
        // "The spire is whole again!"
        ASSERT_TRUE(AwaitPlay("play after the second half"));
        ASSERT_TRUE(AwaitConversationEnd("the spire-whole line"));
        ASSERT_TRUE(AwaitPlay("play after the spire-whole line"));
    }
    // Into the inner chamber; the spire from the strip onto the plinth.
    void SetTheSpireOnThePlinth() {
        ASSERT_NO_FATAL_FAILURE(EnterTheChamber());
        ASSERT_NO_FATAL_FAILURE(PutTheSpireOnThePlinth());
    }
    void EnterTheChamber() {
        ASSERT_TRUE(ClickArea("innerchamber"));
        ASSERT_TRUE(AwaitScene("crystalpuzzle"));
    }
    void PutTheSpireOnThePlinth() {
        ASSERT_TRUE(AwaitTutorial("tutorial_inventory"));
        ASSERT_TRUE(ClickStrip("amberspire"));
        ASSERT_TRUE(AwaitTutorial("tutorial_solve"));
        ASSERT_TRUE(ClickArea("plinth"));
        VO50::str scene;
        zvlib::GameplayArea* plinth = gp->FindArea("plinth", scene);
        ASSERT_NE(plinth, nullptr);
        ASSERT_TRUE(Await("the plinth complete", [&] { return plinth->HasFlag(GameplayEntity::kComplete); }));
    }
    // The emblem bobs, flies to its gem, and the gem is revealed: owned.
    void TakeTheGift() {
        ASSERT_TRUE(ClickButton("pentagramdialogok"));
        ASSERT_TRUE(Await(
            "the earth magic owned", [&] { return (data->record.magicsOwned & 1u) != 0; }, 4000));
        ASSERT_TRUE(Await(
            "the dialog closed", [&] { return Dialog().GetState() == MagicDialog::kHidden; }, 4000));
    }
    // From the start to the earth taken from the spirit's dialog, by the
    // steps above.
    void WalkToTheGift() {
        ASSERT_NE(OpenFirstLocation(), nullptr);
        ASSERT_NO_FATAL_FAILURE(HearTheWelcome());
        ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
        ASSERT_NO_FATAL_FAILURE(OpenAndCloseTheJournal());
        ASSERT_NO_FATAL_FAILURE(TakeTheFirstHalf());
        ASSERT_NO_FATAL_FAILURE(FindTheSecondHalfByHint());
        ASSERT_NO_FATAL_FAILURE(SetTheSpireOnThePlinth());
        ASSERT_NO_FATAL_FAILURE(AwaitTheMagicDialog());
        ASSERT_NO_FATAL_FAILURE(TakeTheGift());
    }
    // The star pulses; its tutorial asks to charge the magic in the
    // journal, which opens on the magic tab and its own tutorial.
    void OpenTheMagicTab() {
        ASSERT_TRUE(AwaitTutorial("tutorial_chargemagic"));
        ClickPoint(StarPoint());
        ASSERT_TRUE(Await("the journal open on the magic tab", [&] {
            return gp->GetStateWord() == 10 && gp->GetJournal()->GetMagicTab() &&
                   gp->GetJournal()->GetMagicTab()->visible;
        }));
        JournalMagicTab* tab = gp->GetJournal()->GetMagicTab();
        ASSERT_TRUE(Await(
            "the board's tutorial", [&] { return tab->state == JournalMagicTab::kTutorial; }, 3000));
        Frames(40);  // its scroll unrolled and read
        SeeTheBoardTutorial();
    }
    // The tab's tutorial asks for a click on the start tile.
    void StartTheBoard() {
        JournalMagicTab* tab = gp->GetJournal()->GetMagicTab();
        const VO50::TVec2 start = tab->CellScreenPoint(tab->Board().startCell);
        ClickPoint(Point(int(start.x), int(start.y)));
        ASSERT_TRUE(Await(
            "the board ready",
            [&] { return tab->state == JournalMagicTab::kIdle && !tab->pentagramAnimating; }, 3000));
    }
    // Turn by turn, each computed afresh from the tab's model, until the
    // board is solved and the journal closes after the finale.
    void SolveTheBoard() {
        JournalMagicTab* tab = gp->GetJournal()->GetMagicTab();
        for (int guard = 0; guard < 64 && tab->state != JournalMagicTab::kSolved && !tab->puzzleSolved;
             ++guard) {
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
        EXPECT_TRUE(tab->puzzleSolved || tab->state == JournalMagicTab::kSolved)
            << "not solved: state " << tab->state;
        ASSERT_TRUE(Await(
            "the journal closed after the finale", [&] { return gp->GetStateWord() != 10; }, 6000));
    }
    // Out to the grotto, up to the outcropping.
    void WalkToTheOutcropping() {
        ASSERT_TRUE(AwaitPlay("play after the journal"));
        ASSERT_TRUE(ClickArea("chamberexit"));
        ASSERT_TRUE(AwaitScene("crystalcavern"));
        ASSERT_TRUE(AwaitPlay("play in the cavern"));
        ASSERT_TRUE(ClickArea("cavernexit"));
        ASSERT_TRUE(AwaitScene("greengrotto"));
        ASSERT_TRUE(AwaitPlay("play in the grotto"));
        ASSERT_TRUE(ClickArea("outcroppingpath"));
        ASSERT_TRUE(AwaitScene("rockyoutcropping"));
    }
    // The earth charged on the board, then out to the outcropping.
    void ChargeTheEarthAndWalkToTheOutcropping() {
        ASSERT_NO_FATAL_FAILURE(OpenTheMagicTab());
        ASSERT_NO_FATAL_FAILURE(StartTheBoard());
        ASSERT_NO_FATAL_FAILURE(SolveTheBoard());
        ASSERT_NO_FATAL_FAILURE(WalkToTheOutcropping());
    }
    // The charged magic taken from its gem and cast on the broken path;
    // the farewell, then the location's end.
    void MendThePathAndFinish() {
        ASSERT_TRUE(AwaitTutorial("tutorial_pickupmagic"));
        ASSERT_TRUE(ClickButton("magic_earth"));
        ASSERT_TRUE(AwaitTutorial("tutorial_usemagic"));
        ASSERT_TRUE(ClickArea("brokenpath"));
        VO50::str scene;
        zvlib::GameplayArea* path = gp->FindArea("brokenpath", scene);
        ASSERT_NE(path, nullptr);
        ASSERT_TRUE(Await(
            "the path mended", [&] { return path->HasFlag(GameplayEntity::kComplete); }, 3000));
        ASSERT_TRUE(Await(
            "the location finished", [&] { return gp->IsLocationFinished(); }, 6000));
        Frames(5);
    }

    // --- what the steps read ---
    std::string Tutorial() const {
        auto* t = gp ? gp->GetTutorialController() : nullptr;
        return t ? t->GetCurrentName().CStr() : "";
    }
    // A tutorial pop-up is up and has come to rest.
    ::testing::AssertionResult AwaitTutorial(const char* name) {
        ::testing::AssertionResult up = Await(std::string("the tutorial ") + name, [&] {
            auto* t = gp->GetTutorialController();
            // Its input waits while a line floats: the player reads it out.
            return gp->GetStateWord() == 3 && Tutorial() == name && t && !t->IsBusy() &&
                   ConversationState() == ConversationController::kIdle;
        });
        if (up) SeeTheTutorial(name);
        return up;
    }
    // Where a test looks at a tutorial pop-up that has come to rest, and at
    // the magic tab's board with its tutorial up (the walk does not).
    virtual void SeeTheTutorial(const char*) {}
    virtual void SeeTheBoardTutorial() {}
    // The lines of a conversation read out to their end (they float and go
    // by themselves).
    ::testing::AssertionResult AwaitConversationEnd(const char* what) {
        return Await(
            std::string("the end of ") + what,
            [&] { return ConversationState() == ConversationController::kIdle; }, 4000);
    }
    ::testing::AssertionResult AwaitPlay(const char* what) {
        return Await(
            what, [&] { return gp->GetStateWord() == Gameplay::kPlay; }, 4000);
    }
    ::testing::AssertionResult AwaitScene(const char* scene) {
        return Await(std::string("the scene ") + scene + " in play", [&] {
            return InScene(scene) && gp->GetStateWord() != Gameplay::kTransition &&
                   gp->GetStateWord() != Gameplay::kLoading && gp->GetStateWord() != Gameplay::kFadingIn;
        });
    }
    // The hint meter's middle, as its hit test takes it.
    std::optional<Point> HintPoint() {
        QLNGameplayHud* hud = Hud();
        for (int y = 700; y < 768; y += 2)
            for (int x = 60; x < 160; x += 2)
                if (hud->HintButtonHitTest(VO50::TVec2(float(x + 8), float(y + 8)), false))
                    return Point(x + 8, y + 8);
        return std::nullopt;
    }
};

}  // namespace velmora::test
