// The play screen's and the journal's Lua functions called by a script in
// odd orders and with names that name nothing, in the first location as the
// program plays it: every wait a call begins is answered once, the journal
// never keeps the play screen in its state, and a name that names nothing
// is said in the log.

#include <gtest/gtest.h>

#include <string>

#include "core/script/lua/TScript.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalGoalsTab.h"
#include "tests/core/script/LuaTestSupport.h"
#include "tests/game/play/Location01Walk.h"
#include "tests/game/play/Location02Walk.h"

namespace velmora::test {
namespace {

class PlayLuaCalls : public Location01Walk {
protected:
    std::string InLocation(const std::string& code) {
        return VO50::test::ExecLua(gp->GetLocationScript()->GetState(), code);
    }
    // The cavern, its journal tutorial up: the book opens the journal.
    void ToTheJournalTutorial() {
        ASSERT_NE(OpenFirstLocation(), nullptr);
        HearTheWelcome();
        EnterTheCavern();
        ASSERT_TRUE(AwaitConversationEnd("the spirit's call"));
        ASSERT_TRUE(AwaitTutorial("tutorial_openjournal"));
    }
    ::testing::AssertionResult AwaitOpenJournal() {
        return Await("the journal open", [&] {
            return gp->GetStateWord() == 10 && gp->GetJournal()->GetMode() == GameplayJournal::kOpen;
        });
    }
    // The player closes the journal by its button; the play screen is back.
    ::testing::AssertionResult CloseByItsButton() {
        if (!AwaitOpenJournal()) return ::testing::AssertionFailure() << "the journal never opened";
        if (!Await("the close button", [&] { return ButtonPoint("closebutton").has_value(); }))
            return ::testing::AssertionFailure() << "no close button";
        Frames(10);
        if (auto clicked = ClickButton("closebutton"); !clicked) return clicked;
        return Await(
            "the play screen out of the journal", [&] { return gp->GetStateWord() != 10; }, 600);
    }
};

// --- ActivateMagic: one answer for each wait -------------------------------------------

struct ActivateCase {
    const char* name;
    const char* calls;  // in the location's script
};

class ActivateMagicTwice : public PlayLuaCalls, public ::testing::WithParamInterface<ActivateCase> {};

TEST_P(ActivateMagicTwice, EveryWaitBegunIsAnsweredOnceAndTheMagicIsOwned) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_TRUE(AwaitTutorial("tutorial_portal"));
    ASSERT_EQ(InLocation(GetParam().calls), "");
    ASSERT_TRUE(Await(
        "the wait over", [&] { return gp->GetStateWord() != Gameplay::kWaiting; }, 600))
        << NewLog();
    EXPECT_EQ(data->record.magicsOwned & 1u, 1u);
    EXPECT_EQ(NewLog().find("Too many callbacks reported"), std::string::npos) << NewLog();
}

const ActivateCase kActivateCases[] = {
    {"TheSameMagicTwice", "ActivateMagic('magic_earth', 500, 300) ActivateMagic('magic_earth', 200, 100)"},
    {"AMagicThenANumber", "ActivateMagic('magic_earth', 500, 300) ActivateMagic(5, 1, 1)"},
    {"ThreeTimes", "for i = 1, 3 do ActivateMagic('magic_earth', 100 * i, 300) end"},
};
INSTANTIATE_TEST_SUITE_P(Location01, ActivateMagicTwice, ::testing::ValuesIn(kActivateCases),
                         [](const ::testing::TestParamInfo<ActivateCase>& info) { return info.param.name; });

TEST_F(PlayLuaCalls, AHudDestroyedDuringTheRevealStillAnswersTheWait) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_TRUE(AwaitTutorial("tutorial_portal"));
    ASSERT_EQ(InLocation("ActivateMagic('magic_earth', 500, 300)"), "");
    ASSERT_TRUE(Await(
        "the earth gem's reveal", [&] { return Hud()->IsRevealRunning(); }, 600));
    ASSERT_EQ(Exec("DestroyWindow('hud')"), "");
    ASSERT_TRUE(Await(
        "the wait over", [&] { return gp->GetStateWord() != Gameplay::kWaiting; }, 600))
        << NewLog();
}

// --- the journal's close, skip and tab calls ---------------------------------------------

struct JournalCase {
    const char* name;
    int framesAfterBook;  // after the press on the book
    const char* call;     // in the main script
};

class JournalCall : public PlayLuaCalls, public ::testing::WithParamInterface<JournalCase> {};

TEST_P(JournalCall, TheJournalOpensAndItsButtonBringsThePlayScreenBack) {
    const JournalCase& c = GetParam();
    ToTheJournalTutorial();
    if (c.framesAfterBook < 0) {
        ASSERT_EQ(Exec(c.call), "");  // while it is closed
        Frames(5);
    }
    ASSERT_TRUE(ClickButton("book"));
    if (c.framesAfterBook >= 0) {
        Frames(c.framesAfterBook);
        ASSERT_EQ(Exec(c.call), "");
    }
    ASSERT_TRUE(CloseByItsButton()) << NewLog();
    // The next tutorial comes: the location goes on.
    ASSERT_TRUE(AwaitTutorial("tutorial_item"));
}

const JournalCase kJournalCases[] = {
    {"CloseWhileClosed", -1, "JournalCloseButtonPressed()"},
    {"CloseWhileOpening", 2, "JournalCloseButtonPressed()"},
    {"CloseNilWhileOpening", 5, "JournalCloseButtonPressed(nil)"},
    {"CloseTrueWhileOpening", 5, "JournalCloseButtonPressed(true)"},
    {"SkipOnTheGoalsTab", 60, "JournalSkipButtonPressed()"},
    {"MagicTabWithoutAMagic", 60, "TabMagicButtonPressed()"},
};
INSTANTIATE_TEST_SUITE_P(Location01, JournalCall, ::testing::ValuesIn(kJournalCases),
                         [](const ::testing::TestParamInfo<JournalCase>& info) { return info.param.name; });

// A close from a script that leaves the end of the journal to the magic
// tab, with no flight of the tab under way to end it: the journal closes
// all the same with one line, and the play screen goes on. A close by the
// journal's own call ends it through the tab's flight, with no line.
struct LeftOpenCase {
    const char* name;
    bool magicTab;     // opened by the star on the magic tab, else by the book on the goals
    const char* call;  // in the main script, the journal open
    const char* line;  // said once; empty for none
};

class JournalLeftOpen : public PlayLuaCalls, public ::testing::WithParamInterface<LeftOpenCase> {
protected:
    // Every tutorial seen and the earth owned, uncharged: the star opens
    // the magic tab.
    void PrepareRecord(PlayerDataRecord& record) override {
        record.tutorialsShown = 0xFFFFFFFFu;
        record.magicsOwned = kEarth;
    }
};

TEST_P(JournalLeftOpen, TheJournalStillClosesAndThePlayScreenGoesOn) {
    const LeftOpenCase& c = GetParam();
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_TRUE(AwaitPlay("play in the grotto"));
    if (c.magicTab) {
        ClickPoint(StarPoint());
        ASSERT_TRUE(Await("the board at rest on the magic tab", [&] {
            JournalMagicTab* tab = gp->GetJournal()->GetMagicTab();
            return gp->GetStateWord() == 10 && tab && tab->visible && tab->state == JournalMagicTab::kIdle &&
                   !tab->pentagramAnimating;
        }));
    } else {
        ASSERT_TRUE(ClickButton("book"));
    }
    ASSERT_TRUE(AwaitOpenJournal());
    Frames(30);
    const size_t mark = Log().size();
    ASSERT_EQ(Exec(c.call), "");
    ASSERT_TRUE(Await(
        "the play screen out of the journal", [&] { return gp->GetStateWord() != 10; }, 600))
        << NewLog();
    EXPECT_FALSE(gp->GetJournal()->IsShownInTree());
    ASSERT_TRUE(AwaitPlay("play after the journal"));
    const std::string log = Log().substr(mark);
    if (*c.line) {
        const size_t at = log.find(c.line);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(c.line, at + 1), std::string::npos) << log;
    } else {
        EXPECT_EQ(log.find("to end the journal"), std::string::npos) << log;
    }
    // The book opens it again, and its button closes it.
    ASSERT_TRUE(ClickButton("book"));
    ASSERT_TRUE(CloseByItsButton()) << NewLog();
}

const char* const kNothingEndsIt =
    "JournalCloseButtonPressed(false) with no flight of the magic tab to end the journal; it closes and "
    "the play screen goes on";
const LeftOpenCase kLeftOpenCases[] = {
    {"NoArgumentOnTheGoalsTab", false, "JournalCloseButtonPressed()", kNothingEndsIt},
    {"FalseOnTheGoalsTab", false, "JournalCloseButtonPressed(false)", kNothingEndsIt},
    {"NoArgumentOnTheMagicTab", true, "JournalCloseButtonPressed()", kNothingEndsIt},
    {"TrueOnTheMagicTab", true, "JournalCloseButtonPressed(true)", ""},
    {"TrueOnTheGoalsTab", false, "JournalCloseButtonPressed(true)", ""},
};
INSTANTIATE_TEST_SUITE_P(Location01, JournalLeftOpen, ::testing::ValuesIn(kLeftOpenCases),
                         [](const ::testing::TestParamInfo<LeftOpenCase>& info) { return info.param.name; });

// --- names that name nothing -------------------------------------------------------------

TEST_F(PlayLuaCalls, NamesThatNameNothingAreSaidOnceEachAndTheCallStillDoesItsPart) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    const struct {
        const char* call;
        bool inLocation;
        const char* line;
    } cases[] = {
        {"CreateMagic('magic_nothing')", false, "CreateMagic: no magic 'magic_nothing'"},
        {"DeactivateJournalEntry('no_such_entry')", true,
         "DeactivateJournalEntry: no journal entry 'no_such_entry'"},
        {"ActivateJournalEntry('no_such_entry')", true, "ActivateJournalEntry: no text 'no_such_entry'"},
        {"ShowJournalMagicPage('magic_nothing')", true, "ShowJournalMagicPage: no magic 'magic_nothing'"},
        {"OnJournalCloseEvent('no_such_event')", true, "OnJournalCloseEvent: no event 'no_such_event'"},
        {"DeleteUser(99)", false, "DeleteUser: no user 99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const size_t mark = Log().size();
        for (int twice = 0; twice < 2; ++twice)
            ASSERT_EQ(c.inLocation ? InLocation(c.call) : Exec(c.call), "");
        Frames(3);
        const std::string log = Log().substr(mark);
        const size_t at = log.find(c.line);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(c.line, at + 1), std::string::npos) << "said once\n" << log;
    }
    // The entry is on the goals page all the same (under the string
    // table's missing-text form); the next opening is the magic tab on no
    // magic's page; nothing is held and the player stays.
    EXPECT_TRUE(gp->GetJournal()->HasJournalEntry("no_such_entry"));
    EXPECT_FALSE(gp->IsJournalPending());
    EXPECT_EQ(gp->GetJournalTab(), GameplayJournal::kMagicTab);
    EXPECT_EQ(gp->GetJournalPage(), 5);
    EXPECT_EQ(gp->GetHeldInventory(), nullptr);
    EXPECT_NE(gp->GetStateWord(), Gameplay::kConversation);
    EXPECT_EQ(Eval("GetNumUsers()"), "1");

    // A loop over ever new names (an event stopped after millions) says
    // and keeps a hundred names at most, and the goals page a hundred
    // entries; each bound is said once.
    const size_t mark = Log().size();
    const size_t entries = gp->GetJournal()->GetGoalsTab()->GetMainPage().activeEntries.size();
    ASSERT_EQ(InLocation("for i = 1, 3000 do ActivateJournalEntry('gone' .. i) end"), "");
    const std::string log = Log().substr(mark);
    auto count = [&](const std::string& part) {
        size_t n = 0;
        for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
        return n;
    };
    // The five names above were said already.
    EXPECT_EQ(count("ActivateJournalEntry: no text 'gone"), 100u - 5u) << log;
    EXPECT_EQ(count("100 names that name nothing have been said; later ones are not"), 1u) << log;
    EXPECT_EQ(count("ActivateJournalEntry: the goals page holds 100 entries; later ones are not added"), 1u)
        << log;
    EXPECT_EQ(gp->GetJournal()->GetGoalsTab()->GetMainPage().activeEntries.size(), 100u);
    const std::string last = "gone" + std::to_string(100 - entries);
    EXPECT_TRUE(gp->GetJournal()->HasJournalEntry(last.c_str())) << last;
    EXPECT_FALSE(gp->GetJournal()->HasJournalEntry(("gone" + std::to_string(101 - entries)).c_str()));
}

// A gem pressed under a tutorial counts as the awaited pick-up whatever its
// name: the press is read from the pointer when the tutorial asks for it.
TEST_F(PlayLuaCalls, AMagicPickedUpUnderATutorialWaitsForItWhateverItsName) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_TRUE(AwaitTutorial("tutorial_portal"));
    ASSERT_EQ(gp->GetStateWord(), 3);  // the tutorial shown
    ASSERT_EQ(Exec("CreateMagic('magic_nothing')"), "");
    EXPECT_TRUE(gp->IsFirstMagicPickupPending());
    EXPECT_NE(NewLog().find("CreateMagic: no magic 'magic_nothing'"), std::string::npos) << NewLog();
}

// A gift of a name that is no magic shows its dialog; its button starts a
// gain that flies nothing, reveals nothing and ends, and the location plays
// on.
TEST_F(PlayLuaCalls, AGiftOfNoMagicShowsItsDialogAndItsGainEnds) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_TRUE(AwaitTutorial("tutorial_portal"));
    const size_t mark = Log().size();
    ASSERT_EQ(InLocation("ShowMagicConversation('ysolde_gift_3', 'magic_nothing')"), "");
    ASSERT_NO_FATAL_FAILURE(AwaitTheMagicDialog());
    ASSERT_TRUE(ClickButton("pentagramdialogok"));
    ASSERT_TRUE(Await(
        "the dialog closed and the gain over",
        [&] {
            return Dialog().GetState() == MagicDialog::kHidden && gp->GetOutstandingCallbacks() == 0 &&
                   gp->GetStateWord() != Gameplay::kConversation && gp->GetStateWord() != Gameplay::kWaiting;
        },
        4000))
        << NewLog();
    EXPECT_EQ(data->record.magicsOwned, 0u);
    EXPECT_FALSE(gp->IsActivatingMagic());
    // Its journal page is no magic's; in the first place the board's
    // tutorial still waits, so the journal does not open by itself.
    EXPECT_EQ(gp->GetJournalTab(), GameplayJournal::kMagicTab);
    EXPECT_EQ(gp->GetJournalPage(), 5);
    const std::string log = Log().substr(mark);
    const size_t at = log.find(
        "ShowMagicConversation: no magic 'magic_nothing'; asked for by the location of "
        "scripts/locations/location01.lua");
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("ShowMagicConversation: no magic", at + 1), std::string::npos) << log;
    EXPECT_EQ(log.find("not shown"), std::string::npos) << log;
}

// --- lines a loop repeats ----------------------------------------------------------------

// A call a script makes a thousand times over (i counts the turns), in play
// at rest: of the lines it says, the first 100 different ones at most, then
// one closing line; the first is said, and the log keeps what came before.
struct RepeatedCase {
    const char* name;
    bool inLocation;      // the location's script, else the main script
    const char* call;     // in the loop
    const char* line;     // what each of its lines holds
    const char* closing;  // what the closing line says of its kind
};

class RepeatedCalls : public PlayLuaCalls, public ::testing::WithParamInterface<RepeatedCase> {
protected:
    void PrepareRecord(PlayerDataRecord& record) override { record.tutorialsShown = 0xFFFFFFFFu; }
};

size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST_P(RepeatedCalls, AreSaidABoundedNumberOfTimes) {
    const RepeatedCase& c = GetParam();
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_TRUE(AwaitPlay("play in the grotto"));
    const std::string marker = "The line before the loop, which the loop must leave in the log";
    VO50::WriteLog(str(marker.c_str()));
    const size_t before = Log().size();
    const std::string loop = std::string("for i = 1, 1000 do ") + c.call + " end";
    ASSERT_EQ(c.inLocation ? InLocation(loop) : Exec(loop), "");
    const std::string log = Log();
    ASSERT_NE(log.find(marker), std::string::npos) << log.substr(0, 2000);
    const std::string said = log.substr(before);
    const size_t lines = CountOf(said, c.line);
    const size_t closing = CountOf(said, std::string(c.closing) + " have been said; later ones are not");
    EXPECT_GE(lines, 1u) << said.substr(0, 3000);
    EXPECT_LE(lines, 100u) << said.substr(0, 3000);
    EXPECT_LE(closing, 1u) << said.substr(0, 3000);
    EXPECT_LE(lines + closing, 101u);
}

const RepeatedCase kRepeatedCases[] = {
    {"MagicTabReplay", false, "JournalMagicTabReplay()",
     "JournalMagicTabReplay: the magic tab asks nothing now; ignored", "calls out of turn"},
    {"MagicTabClose", false, "JournalMagicTabClose()",
     "JournalMagicTabClose: the magic tab asks nothing now; ignored", "calls out of turn"},
    {"JournalClose", false, "JournalCloseButtonPressed(i % 2 == 0)", "while the journal is not open; ignored",
     "calls out of turn"},
    {"EndAnimation", false, "GameplayEndAnimation()",
     "GameplayEndAnimation: no wait begun by GameplayStartAnimation is open; nothing ends",
     "calls out of turn"},
    {"ActivateMagic", true, "ActivateMagic('magic_none' .. i, 10, 10)",
     "QLNGameplay: ActivateMagic: 'magic_none", "names that name nothing"},
    {"SetCurrentCursor", false, "SetCurrent('c_none' .. i)", "Cannot find cursor 'c_none",
     "names that name nothing"},
    {"SetCurrentLocation", false, "SetCurrentLocation(-i)", "SetCurrentLocation: -",
     "names that name nothing"},
    {"DeleteUser", false, "DeleteUser(1000 + i)", "DeleteUser: no user ", "names that name nothing"},
};
INSTANTIATE_TEST_SUITE_P(Location01, RepeatedCalls, ::testing::ValuesIn(kRepeatedCases),
                         [](const ::testing::TestParamInfo<RepeatedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace velmora::test

namespace velmora::test {
namespace {

// The shipped locations' info boxes name the area, then the text (the
// game's order): a press on the standing stones of the second location
// shows their line in the box.
class ShippedInfoBox : public Location02Walk {};

TEST_F(ShippedInfoBox, TheStandingStonesShowTheirLine) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    ASSERT_TRUE(ClickArea("standingstones"));
    ASSERT_TRUE(Await("the stones' info box", [&] {
        return ConversationState() == ConversationController::kInfoBox;
    })) << NewLog();
    EXPECT_EQ(NewLog().find("is no area of this location"), std::string::npos) << NewLog();
}

}  // namespace
}  // namespace velmora::test
