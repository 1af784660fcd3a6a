// Windows of the first location's play screen that the screen, its HUD,
// the journal, the goals tab and the tutorial controllers keep without
// owning them, destroyed by a script: each is done without, with one log
// line, no frame or draw uses it again, and the location still answers the
// player's click on the cave mouth. Run it in the AddressSanitizer build as
// well.

#include <gtest/gtest.h>

#include <string>

#include "game/journal/GameplayJournal.h"
#include "tests/game/play/Location01Walk.h"

namespace velmora::test {
namespace {

struct DestroyCase {
    const char* name;
    bool journalOpen;    // in the cavern with the journal open on its goals tab, else in the grotto
    bool taught;         // every tutorial seen: the grotto in play, the pointer over the HUD taken
    const char* window;  // destroyed by the main script
    const char* more;    // run with it ("" for nothing)
    const char* then;    // run a few frames later ("" for nothing)
    const char* line;    // the log line that says what went
};

class PlayDestroyedWindow : public Location01Walk, public ::testing::WithParamInterface<DestroyCase> {
protected:
    void PrepareRecord(PlayerDataRecord& record) override {
        if (GetParam().taught) record.tutorialsShown = 0xFFFFFFFFu;
    }
    // Frames drawn as the program draws them, so that drawing meets what
    // went too.
    void DrawnFrames(int n) {
        for (int i = 0; i < n; ++i) {
            Frame();
            ASSERT_TRUE(manager->Draw());
        }
    }
};

TEST_P(PlayDestroyedWindow, IsDoneWithoutAndTheLocationStillAnswersAClick) {
    const DestroyCase& c = GetParam();
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_TRUE(c.taught ? AwaitPlay("play in the grotto") : AwaitTutorial("tutorial_portal"));
    if (c.journalOpen) {
        // The journal tutorial in the cavern: the book opens the goals page.
        EnterTheCavern();
        ASSERT_TRUE(AwaitConversationEnd("the spirit's call"));
        ASSERT_TRUE(AwaitTutorial("tutorial_openjournal"));
        ASSERT_TRUE(ClickButton("book"));
        ASSERT_TRUE(Await("the journal open", [&] {
            return gp->GetStateWord() == 10 && gp->GetJournal()->GetMode() == GameplayJournal::kOpen;
        }));
    }
    // The pointer rests where the window was: what hovers over it meets
    // it gone.
    if (const auto where = ButtonPoint(c.window)) PointerTo(where->x, where->y);
    ASSERT_EQ(Exec(std::string("DestroyWindow('") + c.window + "')" + c.more), "");
    DrawnFrames(5);
    if (*c.then) {
        ASSERT_EQ(Exec(c.then), "");
    }
    DrawnFrames(60);
    const std::string log = NewLog();
    const size_t at = log.find(c.line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(c.line, at + 1), std::string::npos) << "said more than once\n" << log;

    if (!c.journalOpen) {
        // The cave mouth still takes the player in.
        ASSERT_TRUE(ClickArea("cavernenter"));
        ASSERT_TRUE(AwaitScene("crystalcavern"));
    } else {
        // The journal closes by its button, or went by itself; the first
        // half of the spire is still taken by a click.
        if (gp->GetStateWord() == 10 && ButtonPoint("closebutton")) {
            ASSERT_TRUE(ClickButton("closebutton"));
        }
        ASSERT_TRUE(Await("the journal closed", [&] { return gp->GetStateWord() != 10; }));
        ASSERT_TRUE(AwaitTutorial("tutorial_item"));
        ASSERT_TRUE(ClickItem("amberspire_1"));
        zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
        ASSERT_NE(spire, nullptr);
        ASSERT_TRUE(Await("the first half in the strip", [&] { return spire->GetPartsFound()[0]; }));
    }
    DrawnFrames(5);
}

const DestroyCase kDestroyCases[] = {
    {"Journal", false, false, "journal", "", "HudJournalPressed()",
     "QLNGameplay: the journal was destroyed; the location plays on without it"},
    {"OpenJournal", true, false, "journal", "", "",
     "QLNGameplay: the journal was destroyed; the location plays on without it"},
    {"JournalClose", true, false, "closebutton", "", "JournalCloseButtonPressed(true); HudJournalPressed()",
     "GameplayJournal: its button 'closebutton' was destroyed; the journal closes and opens no more"},
    {"JournalMapTab", true, false, "maptab", "", "TabMapButtonPressed()",
     "GameplayJournal: its button 'maptab' was destroyed; the journal goes on without it"},
    {"JournalGoalsTab", true, false, "goalstab", "; TabMapButtonPressed()", "TabGoalsButtonPressed()",
     "GameplayJournal: its button 'goalstab' was destroyed; the journal goes on without it"},
    {"JournalMagicTab", true, false, "magictab", "", "TabMagicButtonPressed()",
     "GameplayJournal: its button 'magictab' was destroyed; the journal goes on without it"},
    {"JournalHelp", true, false, "helpbutton", "", "JournalHelpButtonPressed()",
     "GameplayJournal: its button 'helpbutton' was destroyed; the journal goes on without it"},
    {"JournalSkip", true, false, "puzzleskip", "", "JournalSkipButtonPressed()",
     "GameplayJournal: its button 'puzzleskip' was destroyed; the journal goes on without it"},
    {"GoalsArrow", true, false, "leftbutton", "; DestroyWindow('rightbutton')",
     "GoalsTabLeftArrow(); GoalsTabRightArrow()",
     "Goals tab: its arrow 'rightbutton' was destroyed; the pages turn without it"},
    {"MagicGem", false, false, "magic_earth", "", "",
     "HUD: its button 'magic_earth' was destroyed; the HUD goes on without it"},
    {"Book", false, true, "book", "", "", "HUD: its button 'book' was destroyed; the HUD goes on without it"},
    {"TutorialSkip", false, false, "tutorialskip", "", "",
     "Tutorials: their dialog button was destroyed; the pop-ups go on without it"},
};
INSTANTIATE_TEST_SUITE_P(Location01, PlayDestroyedWindow, ::testing::ValuesIn(kDestroyCases),
                         [](const ::testing::TestParamInfo<DestroyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace velmora::test
