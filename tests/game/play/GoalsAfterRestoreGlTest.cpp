// The journal's goals page ("What is left to do") after the player leaves a
// place for the menu and comes back to it: the goals the place gave are
// listed again, each once, in the order they had, and the place's events
// that close them later find them there.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/journal/GameplayJournal.h"
#include "game/journal/GoalPage.h"
#include "game/journal/JournalGoalsTab.h"
#include "lib/widgets/TextObject.h"
#include "lib/widgets/KTButton.h"
#include "tests/game/play/Location01Walk.h"
#include "tests/game/play/Location02Walk.h"

namespace velmora::test {
namespace {

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The steps every place's test shares, over that place's walk.
template <class Walk>
class GoalsWalk : public Walk {
protected:
    // The list the goals page shows, as the journal filled it at its last
    // open.
    std::string GoalsList() const {
        GameplayJournal* journal = this->gp ? this->gp->GetJournal() : nullptr;
        JournalGoalsTab* tab = journal ? journal->GetGoalsTab() : nullptr;
        return tab && tab->GetMainPage().rightText ? tab->GetMainPage().rightText->GetText().CStr() : "";
    }
    // The book on the HUD opens the journal on its goals page; its close
    // button shuts it again.
    std::string ReadTheGoalsPage() {
        std::string shown;
        [&] {
            // The book takes a press once nothing holds the place (a wait, a
            // line the spirit holds it for).
            ASSERT_TRUE(this->Await(
                "play before the book",
                [&] {
                    zvlib::KTButton* book = this->Hud()->GetJournalButton();
                    return this->gp->GetStateWord() == zvlib::Gameplay::kPlay &&
                           this->ConversationState() == zvlib::ConversationController::kIdle && book &&
                           book->Answers() && !book->IsDisabled();
                },
                4000));
            ASSERT_TRUE(this->ClickButton("book"));
            ASSERT_TRUE(this->Await("the journal open", [&] { return this->gp->GetStateWord() == 10; }));
            ASSERT_TRUE(this->Await("the journal's close button",
                                    [&] { return this->ButtonPoint("closebutton").has_value(); }));
            this->Frames(30);
            ASSERT_TRUE(this->gp->GetJournal()->GetGoalsTab()->visible);
            shown = GoalsList();
            ASSERT_TRUE(this->ClickButton("closebutton"));
            ASSERT_TRUE(this->Await("the journal closed", [&] { return this->gp->GetStateWord() != 10; }));
        }();
        return shown;
    }
    // Each goal listed once, in this order, and no other goal of the place.
    static void ExpectGoals(const std::string& list, const std::vector<const char*>& open,
                            const std::vector<const char*>& all) {
        size_t last = 0;
        for (const char* label : all) {
            const std::string line = std::string(JournalText(label).CStr()) + "<br>";
            const bool wanted = std::find_if(open.begin(), open.end(), [&](const char* l) {
                                    return std::string(l) == label;
                                }) != open.end();
            EXPECT_EQ(Occurrences(list, line), wanted ? 1u : 0u) << label << " in: " << list;
        }
        for (const char* label : open) {
            const size_t at = list.find(std::string(JournalText(label).CStr()) + "<br>");
            if (at == std::string::npos) continue;
            EXPECT_GE(at, last) << label << " out of order in: " << list;
            last = at;
        }
    }
    // Left for the menu and continued: the saved place restored in a new
    // play window.
    void LeaveAndComeBack(int place) {
        ASSERT_NO_FATAL_FAILURE(this->LeaveToMenu());
        ASSERT_NE(this->OpenLocation(place), nullptr);
    }
};

const std::vector<const char*> kFirstPlaceGoals = {"loc01_journal_spire", "loc01_journal_setspire",
                                                   "loc01_journal_path", "play_chargeyourmagic"};
const std::vector<const char*> kSecondPlaceGoals = {
    "loc02_journal_key",       "loc02_journal_horns",      "loc02_journal_airstone",
    "loc02_journal_cloud",     "loc02_journal_waterstone", "loc02_journal_grotto",
    "loc02_journal_firealtar", "loc02_journal_brazier",    "play_chargeyourmagic"};

// The first place with its tutorials seen: nothing stands between the
// player and the book.
class FirstPlaceGoals : public GoalsWalk<Location01Walk> {
protected:
    void PrepareRecord(PlayerDataRecord& record) override { record.tutorialsShown = 0xFFFFFFFFu; }
};
using SecondPlaceGoals = GoalsWalk<Location02Walk>;
// The second place as a player reaches it from the first: the earth was
// spent on the first place's broken path and is still spent.
class SecondPlaceSpentEarthGoals : public SecondPlaceGoals {
protected:
    void Opened() override { opened = true; }
};

TEST_F(FirstPlaceGoals, ThePlaceLeftAndContinuedListsItsGoalsAgainEachOnce) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
    ASSERT_TRUE(AwaitConversationEnd("the spirit's call"));
    const std::string before = ReadTheGoalsPage();
    ExpectGoals(before, {"loc01_journal_spire"}, kFirstPlaceGoals);

    // Twice away and back: the same page, the goal once.
    for (int time = 1; time <= 2; ++time) {
        ASSERT_NO_FATAL_FAILURE(LeaveAndComeBack(1));
        ASSERT_TRUE(InScene("crystalcavern")) << SceneName();
        EXPECT_EQ(ReadTheGoalsPage(), before) << "after coming back " << time << " time(s)";
    }

    // Both halves found and the spire set: its event closes the goal given
    // before leaving and opens the path's.
    zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
    ASSERT_NE(spire, nullptr);
    for (size_t half = 0; half < 2; ++half) {
        ASSERT_TRUE(AwaitPlay("play before the half"));
        ASSERT_TRUE(ClickItem(half == 0 ? "amberspire_1" : "amberspire_2"));
        ASSERT_TRUE(Await("the half in the strip", [&] { return bool(spire->GetPartsFound()[half]); }));
        Frames(100);
    }
    ASSERT_TRUE(AwaitConversationEnd("the spire-whole line"));
    // Whole, the spire is no longer to be found: the page asks for the
    // plinth, after coming back too.
    const std::string whole = ReadTheGoalsPage();
    ExpectGoals(whole, {"loc01_journal_setspire"}, kFirstPlaceGoals);
    ASSERT_NO_FATAL_FAILURE(LeaveAndComeBack(1));
    EXPECT_EQ(ReadTheGoalsPage(), whole);
    ASSERT_NO_FATAL_FAILURE(EnterTheChamber());
    ASSERT_TRUE(AwaitPlay("play in the chamber"));
    ASSERT_TRUE(ClickStrip("amberspire"));
    ASSERT_TRUE(ClickArea("plinth"));
    ASSERT_TRUE(Await("the plinth complete", [&] { return Complete("plinth"); }));
    ASSERT_NO_FATAL_FAILURE(AwaitTheMagicDialog());
    ASSERT_NO_FATAL_FAILURE(TakeTheGift());
    // The magic owned and spent: away and back, its goal and the path's are
    // listed as before (the star opens the journal on the board).
    ASSERT_NO_FATAL_FAILURE(LeaveAndComeBack(1));
    ASSERT_NO_FATAL_FAILURE(LocationWalk::OpenTheMagicTab());
    ExpectGoals(GoalsList(), {"loc01_journal_path", "play_chargeyourmagic"}, kFirstPlaceGoals);
    EXPECT_EQ(NewLog().find("no journal entry"), std::string::npos) << NewLog();
}

// Every goal the journal can list says what to do, as a sentence.
TEST_F(FirstPlaceGoals, EachGoalOfBothPlacesIsASentenceThatEndsWithAFullStop) {
    std::vector<const char*> all = kFirstPlaceGoals;
    all.insert(all.end(), kSecondPlaceGoals.begin(), kSecondPlaceGoals.end());
    for (const char* label : all) {
        const std::string text = JournalText(label).CStr();
        ASSERT_FALSE(text.empty()) << label;
        EXPECT_EQ(text.back(), '.') << label << ": " << text;
    }
}

TEST_F(SecondPlaceGoals, ThePlaceLeftAndContinuedListsItsGoalsAgainEachOnce) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    ExpectGoals(ReadTheGoalsPage(), {"loc02_journal_key", "loc02_journal_horns"}, kSecondPlaceGoals);
    ASSERT_NO_FATAL_FAILURE(LeaveAndComeBack(2));
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    ExpectGoals(ReadTheGoalsPage(), {"loc02_journal_key", "loc02_journal_horns"}, kSecondPlaceGoals);

    ASSERT_NO_FATAL_FAILURE(TakeTheCrescent());
    ASSERT_NO_FATAL_FAILURE(TakeTheShaftOnTheRidge());
    ASSERT_NO_FATAL_FAILURE(PlayTheHorns());
    const std::string before = ReadTheGoalsPage();
    ExpectGoals(before, {"loc02_journal_key", "loc02_journal_airstone"}, kSecondPlaceGoals);
    for (int time = 1; time <= 2; ++time) {
        ASSERT_NO_FATAL_FAILURE(LeaveAndComeBack(2));
        ASSERT_TRUE(AwaitOn("windridge"));
        EXPECT_EQ(ReadTheGoalsPage(), before) << "after coming back " << time << " time(s)";
    }

    // Left while the spirit's dialog is up: the place comes back as it was
    // saved before the stone was taken, with the stone's goal; taken again,
    // its event closes that goal and opens the altar's.
    ASSERT_TRUE(ClickItem("airstone_1"));
    ASSERT_NO_FATAL_FAILURE(AwaitTheMagicDialogWithin(6000));
    ASSERT_NO_FATAL_FAILURE(LeaveAndComeBack(2));
    ASSERT_TRUE(AwaitOn("windridge"));
    EXPECT_EQ(ReadTheGoalsPage(), before);
    ASSERT_TRUE(ClickItem("airstone_1"));
    ASSERT_NO_FATAL_FAILURE(GainMagic(kAir));
    ASSERT_NO_FATAL_FAILURE(OpenTheMagicTab());
    ExpectGoals(GoalsList(), {"loc02_journal_key", "loc02_journal_cloud", "play_chargeyourmagic"},
                kSecondPlaceGoals);
    ASSERT_NO_FATAL_FAILURE(SolveTheBoard());

    // Away and back once more with the magic charged.
    ASSERT_NO_FATAL_FAILURE(LeaveAndComeBack(2));
    ASSERT_TRUE(AwaitOn("windridge"));
    ExpectGoals(ReadTheGoalsPage(), {"loc02_journal_key", "loc02_journal_cloud"}, kSecondPlaceGoals);
    EXPECT_EQ(NewLog().find("no journal entry"), std::string::npos) << NewLog();
}

// The charge goal comes with the place's first gift, not with the earth
// spent on arrival: a new place and a continued one list the same goals in
// the order they were given, before the gift and after it; one charge on
// the board, which charges both magics, takes it away.
TEST_F(SecondPlaceSpentEarthGoals, TheChargeGoalComesWithTheFirstGiftNewOrContinued) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    ASSERT_TRUE(Hud()->HasUnchargedMagic());
    // Arrived with the earth spent: the place's goals only; continued, the
    // same page.
    const std::string arrived = ReadTheGoalsPage();
    ExpectGoals(arrived, {"loc02_journal_key", "loc02_journal_horns"}, kSecondPlaceGoals);
    ASSERT_NO_FATAL_FAILURE(LeaveAndComeBack(2));
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    EXPECT_EQ(ReadTheGoalsPage(), arrived);

    ASSERT_NO_FATAL_FAILURE(TakeTheCrescent());
    ASSERT_NO_FATAL_FAILURE(TakeTheShaftOnTheRidge());
    ASSERT_NO_FATAL_FAILURE(PlayTheHorns());
    const std::string played = ReadTheGoalsPage();
    ExpectGoals(played, {"loc02_journal_key", "loc02_journal_airstone"}, kSecondPlaceGoals);
    ASSERT_NO_FATAL_FAILURE(LeaveAndComeBack(2));
    ASSERT_TRUE(AwaitOn("windridge"));
    EXPECT_EQ(ReadTheGoalsPage(), played);

    // The air's gift while the earth is still spent: the goal comes after
    // the clouds' goal, which the gift's event gives first, and is listed
    // so once continued.
    const std::vector<const char*> given = {"loc02_journal_key", "loc02_journal_cloud",
                                            "play_chargeyourmagic"};
    ASSERT_TRUE(ClickItem("airstone_1"));
    ASSERT_NO_FATAL_FAILURE(GainMagic(kAir));
    ASSERT_NO_FATAL_FAILURE(OpenTheMagicTab());
    ExpectGoals(GoalsList(), given, kSecondPlaceGoals);
    ASSERT_TRUE(ClickButton("closebutton"));
    ASSERT_TRUE(Await("the journal closed", [&] { return gp->GetStateWord() != 10; }));
    ASSERT_NO_FATAL_FAILURE(LeaveAndComeBack(2));
    ASSERT_TRUE(AwaitOn("windridge"));
    ExpectGoals(ReadTheGoalsPage(), given, kSecondPlaceGoals);

    ASSERT_NO_FATAL_FAILURE(OpenTheMagicTab());
    ASSERT_NO_FATAL_FAILURE(SolveTheBoard());
    ASSERT_TRUE(Await("the magic charged", [&] { return !Hud()->HasUnchargedMagic(); }));
    const std::string charged = ReadTheGoalsPage();
    ExpectGoals(charged, {"loc02_journal_key", "loc02_journal_cloud"}, kSecondPlaceGoals);
    ASSERT_NO_FATAL_FAILURE(LeaveAndComeBack(2));
    ASSERT_TRUE(AwaitOn("windridge"));
    EXPECT_EQ(ReadTheGoalsPage(), charged);
    EXPECT_EQ(NewLog().find("no journal entry"), std::string::npos) << NewLog();
}

}  // namespace
}  // namespace velmora::test
