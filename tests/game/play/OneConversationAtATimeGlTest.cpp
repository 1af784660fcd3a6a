// A line, an info box or the magic dialog asked for while another box owns
// the screen, in the first location as the program plays it: the box on
// show stays drawn and its button closes it, what was asked for meanwhile
// comes after it, a gift is given, and the play screen is back in play with
// every box closed by its own button.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/script/lua/TScript.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalGoalsTab.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationBox.h"
#include "lib/adventure/ConversationText.h"
#include "lib/widgets/KTButton.h"
#include "tests/core/script/LuaTestSupport.h"
#include "tests/game/play/Location01Walk.h"

namespace velmora::test {
namespace {

struct TogetherCase {
    const char* name;
    const char* first;   // in the location's script, in play
    const char* second;  // 100 frames later
    // What the player sees, in order: "box", "line" or "dialog" and the
    // conversation's name.
    std::vector<std::string> seen;
    bool gift;  // the earth magic is given
};

class ConversationsTogether : public Location01Walk {
protected:
    void PrepareRecord(PlayerDataRecord& record) override { record.tutorialsShown = 0xFFFFFFFFu; }
    std::string InLocation(const std::string& code) {
        return VO50::test::ExecLua(gp->GetLocationScript()->GetState(), code);
    }
    // What shows now, as "kind:name"; empty when no box nor line shows.
    std::string Shown() const {
        const auto c = gp->GetConversationController();
        if (!c) return "";
        switch (c->GetState()) {
            case ConversationController::kFloating: {
                const auto& shown = c->GetFloatingText().conversation;
                return shown ? "line:" + std::string(shown->GetName().CStr()) : "";
            }
            case ConversationController::kInfoBox: {
                const auto& shown = c->GetBox().conversation;
                return shown ? "box:" + std::string(shown->GetName().CStr()) : "";
            }
            case QLNConversationController::kMagicDialog: {
                const auto& shown = Dialog().GetConversation();
                return shown ? "dialog:" + std::string(shown->GetName().CStr()) : "";
            }
            default:
                return "";
        }
    }
    // The journal's close button shown and taking presses.
    bool CloseButtonLive() const {
        VO50::TModalWindow* top = manager->GetTopModal();
        auto* button = top ? VO50::WindowCast<zvlib::KTButton>(top->FindChild("closebutton", -1)) : nullptr;
        return button && button->IsShownInTree() && !button->IsDisabled();
    }
    void Note(std::vector<std::string>& seen) const {
        const std::string now = Shown();
        if (!now.empty() && (seen.empty() || seen.back() != now)) seen.push_back(now);
    }
    // The box that waits for its button is read and answered by it, as the
    // player does, until the play screen is in play with nothing on show;
    // what showed is noted in seen. A journal that opens on its own is
    // closed by its button.
    ::testing::AssertionResult AnswerEverything(std::vector<std::string>& seen) {
        int quiet = 0;
        for (int i = 0; i < 8000; ++i) {
            Note(seen);
            // What waited for a box comes in the frames after it closed.
            if (gp->GetStateWord() == Gameplay::kPlay &&
                ConversationState() == ConversationController::kIdle && gp->GetOutstandingCallbacks() == 0 &&
                !gp->IsActivatingMagic()) {
                if (++quiet == 50) return ::testing::AssertionSuccess();
            } else {
                quiet = 0;
            }
            const int state = ConversationState();
            if (state == ConversationController::kInfoBox &&
                gp->GetConversationController()->GetBox().GetState() == 2) {
                const auto& box = gp->GetConversationController()->GetBox();
                const auto line = box.conversation ? box.conversation->GetCurrentLine() : nullptr;
                if (!AnswerTheInfoBox() ||
                    (ConversationState() == ConversationController::kInfoBox && box.GetState() == 2 &&
                     box.conversation && box.conversation->GetCurrentLine() == line))
                    return ::testing::AssertionFailure() << "the info box took no press";
                continue;
            }
            if (state == QLNConversationController::kMagicDialog &&
                Dialog().GetState() == MagicDialog::kOpen) {
                Frames(20);
                if (::testing::AssertionResult r = ClickButton("pentagramdialogok"); !r) return r;
                if (!Await("the dialog's button taken",
                           [&] { return Dialog().GetState() != MagicDialog::kOpen; }))
                    return ::testing::AssertionFailure() << "the magic dialog took no press";
                continue;
            }
            if (gp->GetStateWord() == 10 && gp->GetJournal()->GetMode() == GameplayJournal::kOpen &&
                CloseButtonLive()) {
                if (::testing::AssertionResult r = ClickButton("closebutton"); !r) return r;
                if (!Await(
                        "the journal closed", [&] { return gp->GetStateWord() != 10; }, 600))
                    return ::testing::AssertionFailure() << "the journal's button took no press";
                continue;
            }
            Frame();
        }
        return ::testing::AssertionFailure()
               << "never back in play: play state " << gp->GetStateWord() << ", conversation state "
               << ConversationState() << ", shown " << Shown();
    }
};

class OneConversationAtATime : public ConversationsTogether,
                               public ::testing::WithParamInterface<TogetherCase> {};

TEST_P(OneConversationAtATime, WhatIsAskedForMeanwhileComesAfterTheBoxOnShow) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_TRUE(AwaitPlay("play in the grotto"));
    std::vector<std::string> seen;
    ASSERT_EQ(InLocation(GetParam().first), "");
    for (int i = 0; i < 100; ++i) {
        Frame();
        Note(seen);
    }
    const std::string before = Shown();
    ASSERT_EQ(InLocation(GetParam().second), "");
    for (int i = 0; i < 100; ++i) {
        Frame();
        Note(seen);
    }
    // The box on show still is, with its button.
    EXPECT_EQ(Shown(), before);
    EXPECT_TRUE(ButtonPoint("pentagramdialogok").has_value());
    ASSERT_TRUE(AnswerEverything(seen)) << NewLog();
    EXPECT_EQ(seen, GetParam().seen) << NewLog();
    EXPECT_EQ((data->record.magicsOwned & kEarth) != 0, GetParam().gift);
    // A gift asked for later shows its dialog.
    ASSERT_EQ(InLocation("ShowMagicConversation('ysolde_gift_3', 'magic_air')"), "");
    ASSERT_NO_FATAL_FAILURE(AwaitTheMagicDialog());
    std::vector<std::string> after;
    ASSERT_TRUE(AnswerEverything(after)) << NewLog();
    EXPECT_NE(data->record.magicsOwned & kAir, 0u);
}

const TogetherCase kTogether[] = {
    {"ALineWhileAnInfoBoxShows",
     "ShowInfoConversation('brokenpath', 'loc01_path_broken')",
     "ShowConversation('brannoc_welcome_1')",
     {"box:loc01_path_broken", "line:brannoc_welcome_1"},
     false},
    {"ALineWhileTheFirstFireDialogShows",
     "FirstFireDialog('ysolde_gift_1', true)",
     "ShowConversation('brannoc_welcome_1')",
     {"box:ysolde_gift_1", "line:brannoc_welcome_1"},
     false},
    {"ALineWhileTheMagicDialogShows",
     "ShowMagicConversation('ysolde_gift_3', 'magic_earth')",
     "ShowConversation('brannoc_welcome_1')",
     {"dialog:ysolde_gift_3", "line:brannoc_welcome_1"},
     true},
    {"AnInfoBoxWhileTheMagicDialogShows",
     "ShowMagicConversation('ysolde_gift_3', 'magic_earth')",
     "ShowInfoConversation('brokenpath', 'loc01_path_broken')",
     {"dialog:ysolde_gift_3", "box:loc01_path_broken"},
     true},
    {"TheFirstFireDialogWhileTheMagicDialogShows",
     "ShowMagicConversation('ysolde_gift_3', 'magic_earth')",
     "FirstFireDialog('ysolde_gift_1', true)",
     {"dialog:ysolde_gift_3", "box:ysolde_gift_1"},
     true},
    {"TheMagicDialogWhileAnInfoBoxShows",
     "ShowInfoConversation('brokenpath', 'loc01_path_broken')",
     "ShowMagicConversation('ysolde_gift_3', 'magic_earth')",
     {"box:loc01_path_broken", "dialog:ysolde_gift_3"},
     true},
    {"TheMagicDialogWhileTheFirstFireDialogShows",
     "FirstFireDialog('ysolde_gift_1', true)",
     "ShowMagicConversation('ysolde_gift_3', 'magic_earth')",
     {"box:ysolde_gift_1", "dialog:ysolde_gift_3"},
     true},
};
INSTANTIATE_TEST_SUITE_P(Location01, OneConversationAtATime, ::testing::ValuesIn(kTogether),
                         [](const ::testing::TestParamInfo<TogetherCase>& info) { return info.param.name; });

// A box or the gift's dialog waits for its button while the journal or a
// scene change covers the play screen: once they have passed, the screen is
// back in conversation with the box or the dialog, not in play under it;
// with nothing waiting it is back in play.
struct CoveredCase {
    const char* name;
    const char* shown;  // in the location's script, in play ("" for nothing)
    // What covers it, in order, each followed by 60 frames: "main:" runs in
    // the main script (the HUD's book), the rest in the location's.
    std::vector<const char*> covers;
    std::vector<std::string> seen;
    bool gift;
};

class CoveredConversation : public ConversationsTogether,
                            public ::testing::WithParamInterface<CoveredCase> {};

TEST_P(CoveredConversation, WhatWaitedStillAnswersItsButtonAndPlayComesBack) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_TRUE(AwaitPlay("play in the grotto"));
    std::vector<std::string> seen;
    ASSERT_EQ(InLocation(GetParam().shown), "");
    for (int i = 0; i < 60; ++i) {
        Frame();
        Note(seen);
    }
    const std::string before = Shown();
    ASSERT_EQ(before.empty(), std::string(GetParam().shown).empty());
    bool journal = false;
    for (const char* cover : GetParam().covers) {
        const std::string code(cover);
        if (code.rfind("main:", 0) == 0) {
            ASSERT_EQ(Exec(code.substr(5)), "");
            journal = true;
        } else {
            ASSERT_EQ(InLocation(code), "");
        }
        for (int i = 0; i < 60; ++i) {
            Frame();
            Note(seen);
        }
    }
    ASSERT_TRUE(Await("the scene shown", [&] { return Settled(); }));
    if (journal) {
        // The scene changed under the journal: the journal is still the
        // screen's, its button closes it.
        EXPECT_EQ(gp->GetStateWord(), 10);
        ASSERT_TRUE(Await("the journal's close button", [&] { return CloseButtonLive(); }));
        ASSERT_TRUE(ClickButton("closebutton"));
        ASSERT_TRUE(Await(
            "the journal closed", [&] { return gp->GetStateWord() != 10; }, 600));
    }
    Frames(5);
    // What was covered shows again, and the screen is in conversation with
    // it, or in play.
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(gp->GetStateWord(), int(before.empty() ? Gameplay::kPlay : Gameplay::kConversation));
    if (!before.empty()) {
        // The way out of the scene under it promises nothing to the pointer
        // (where the box's button covers it, the pointer is the button's).
        zvlib::GameplayArea* way =
            gp->GetCurrentScene()->FindArea(InScene("greengrotto") ? "cavernenter" : "cavernexit");
        ASSERT_NE(way, nullptr);
        VO50::TWindow* button = gp->FindChild("pentagramdialogok", -1);
        ASSERT_NE(button, nullptr);
        const VO50::TRect face = button->ScreenRect();
        const std::optional<Point> exit = Middle(
            [&](const VO50::TVec2& p) { return way->HitTest(p) && !face.Contains(int(p.x), int(p.y)); });
        ASSERT_TRUE(exit.has_value());
        PointerTo(exit->x, exit->y);
        Frames(3);
        EXPECT_EQ(gp->GetCursorKind(), int(Gameplay::kCursorDefault)) << SceneName();
    }
    ASSERT_TRUE(AnswerEverything(seen)) << NewLog();
    EXPECT_EQ(seen, GetParam().seen) << NewLog();
    EXPECT_EQ((data->record.magicsOwned & kEarth) != 0, GetParam().gift);
}

const CoveredCase kCovered[] = {
    {"TheJournalOverAnInfoBox",
     "ShowInfoConversation('brokenpath', 'loc01_path_broken')",
     {"main:HudJournalPressed()"},
     {"box:loc01_path_broken"},
     false},
    {"TheJournalThenTheCavernOverAnInfoBox",
     "ShowInfoConversation('brokenpath', 'loc01_path_broken')",
     {"main:HudJournalPressed()", "ShowScene('crystalcavern')"},
     {"box:loc01_path_broken", "line:ysolde_call_1"},
     false},
    {"TheJournalThenTheCavernOverTheFirstFireDialog",
     "FirstFireDialog('ysolde_gift_1', true)",
     {"main:HudJournalPressed()", "ShowScene('crystalcavern')"},
     {"box:ysolde_gift_1", "line:ysolde_call_1"},
     false},
    {"TheCavernOverTheMagicDialog",
     "ShowMagicConversation('ysolde_gift_3', 'magic_earth')",
     {"ShowScene('crystalcavern')"},
     {"dialog:ysolde_gift_3", "line:ysolde_call_1"},
     true},
    {"TheJournalOverTheMagicDialog",
     "ShowMagicConversation('ysolde_gift_3', 'magic_earth')",
     {"main:HudJournalPressed()"},
     {"dialog:ysolde_gift_3"},
     true},
    {"TheJournalOverNothing", "", {"main:HudJournalPressed()"}, {}, false},
    {"TheGrottoAgainOverNothing", "", {"ShowScene('greengrotto')"}, {}, false},
};
INSTANTIATE_TEST_SUITE_P(Location01, CoveredConversation, ::testing::ValuesIn(kCovered),
                         [](const ::testing::TestParamInfo<CoveredCase>& info) { return info.param.name; });

// One magic dialog waits for the box on show; a second asked for meanwhile
// is said once and never shows.
TEST_F(ConversationsTogether, ASecondGiftAskedForWhileOneWaitsIsSaidAndLeftOut) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_TRUE(AwaitPlay("play in the grotto"));
    std::vector<std::string> seen;
    ASSERT_EQ(InLocation("ShowInfoConversation('brokenpath', 'loc01_path_broken')"), "");
    Frames(100);
    const size_t mark = Log().size();
    ASSERT_EQ(InLocation("ShowMagicConversation('ysolde_gift_3', 'magic_earth')"), "");
    ASSERT_EQ(InLocation("ShowMagicConversation('ysolde_gift_1', 'magic_air')"), "");
    ASSERT_TRUE(AnswerEverything(seen)) << NewLog();
    EXPECT_EQ(seen, (std::vector<std::string>{"box:loc01_path_broken", "dialog:ysolde_gift_3"})) << NewLog();
    EXPECT_EQ(data->record.magicsOwned, unsigned(kEarth));
    const std::string log = Log().substr(mark);
    const char* line =
        "ShowMagicConversation('ysolde_gift_1'): the dialog of 'ysolde_gift_3' already waits for the box on "
        "show; not shown";
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("ShowMagicConversation", at + 1), std::string::npos) << log;
}

// The first fire's box answered on its first line and pressed twice as it
// goes, the journal opened over it, its map then its goals, the cavern shown
// under it, the goals' arrow as they come back, an event of no name: the
// journal's close button still takes its press, and play comes back.
TEST_F(ConversationsTogether, TheJournalsCloseAnswersAfterAnArrowAsTheGoalsComeBack) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_TRUE(AwaitPlay("play in the grotto"));
    std::vector<std::string> seen;
    ASSERT_EQ(InLocation("FirstFireDialog('ysolde_gift_1', true)"), "");
    Frames(60);
    ASSERT_TRUE(AnswerTheInfoBox());
    const std::optional<Point> ok = ButtonPoint("pentagramdialogok");
    ASSERT_TRUE(ok.has_value());
    ClickPoint(*ok, 1);
    ClickPoint(*ok, 0);
    ASSERT_EQ(Exec("HudJournalPressed()"), "");
    ASSERT_TRUE(
        Await("the journal open", [&] { return gp->GetJournal()->GetMode() == GameplayJournal::kOpen; }));
    ASSERT_EQ(Exec("TabMapButtonPressed()"), "");
    Frames(30);
    ASSERT_EQ(Exec("TabGoalsButtonPressed()"), "");
    JournalGoalsTab* goals = gp->GetJournal()->GetGoalsTab();
    ASSERT_TRUE(Await(
        "the goals on their way in", [&] { return goals->visible; }, 60));
    ASSERT_EQ(InLocation("ShowSceneZoom('crystalcavern')"), "");
    ASSERT_TRUE(gp->GetJournal()->IsSwitching());
    ASSERT_EQ(Exec("GoalsTabRightArrow()"), "");
    ASSERT_EQ(InLocation("NextEvent('5')"), "");
    ASSERT_TRUE(Await("the cavern under the journal", [&] { return InScene("crystalcavern") && Settled(); }));
    EXPECT_EQ(gp->GetStateWord(), 10);
    ASSERT_TRUE(Await(
        "the journal's close button", [&] { return CloseButtonLive(); }, 100));
    ASSERT_TRUE(ClickButton("closebutton"));
    ASSERT_TRUE(Await(
        "the journal closed", [&] { return gp->GetStateWord() != 10; }, 600));
    ASSERT_TRUE(AnswerEverything(seen)) << NewLog();
}

// A call that begins a wait, a fade or the journal while a box, a line or
// the gift's dialog waits, in the cavern as it first shows (the screen holds
// there while its lines are read) and in the plain chamber: once what the
// call began has ended, a box or the dialog still has the screen in
// conversation, its button answers, play comes back, and the place goes on
// by its way out.
struct WayBackScene {
    const char* name;
    const char* scene;
    const char* wayOut;
    const char* wayTo;
};
struct WayBackBox {
    const char* name;
    const char* code;
    bool waitsForItsButton;  // a line goes by itself
};
struct WayBackCall {
    const char* name;
    // The calls in each scene, each followed by 30 frames: "main:" runs in
    // the main script (the HUD's book, a puzzle's wait); empty in the
    // cavern: the box comes as the cavern's opening event has just asked
    // for the spire, whose way into the strip is then waited for under it.
    std::vector<const char*> inCavern, inChamber;
};
const WayBackScene kWayBackScenes[] = {
    {"InTheCavernsHold", "crystalcavern", "cavernexit", "greengrotto"},
    {"InTheChamber", "crystalpuzzle", "chamberexit", "crystalcavern"},
};
const WayBackBox kWayBackBoxes[] = {
    {"UnderAnInfoBox", "ShowInfoConversation('brokenpath', 'loc01_path_broken')", true},
    {"UnderALine", "ShowConversation('brannoc_welcome_1')", false},
    {"UnderTheMagicDialog", "ShowMagicConversation('ysolde_gift_3', 'magic_earth')", true},
    {"UnderTheFirstFiresBox", "FirstFireDialog('ysolde_gift_1', true)", true},
};
const WayBackCall kWayBackCalls[] = {
    {"ShowCompleteArea", {"ShowCompleteArea('innerchamber')"}, {"ShowCompleteArea('plinth')"}},
    {"CompleteArea", {"CompleteArea('innerchamber')"}, {"CompleteArea('plinth')"}},
    {"ActivateLayer", {"ActivateLayer('crystalcavern_bg')"}, {"ActivateLayer('spireplaced')"}},
    {"FirstActivateInventory", {}, {"ActivateInventory('amberspire')"}},
    {"ShowScene", {"ShowScene('crystalcavern')"}, {"ShowScene('crystalpuzzle')"}},
    {"ShowSceneZoom", {"ShowSceneZoom('crystalcavern')"}, {"ShowSceneZoom('crystalpuzzle')"}},
    {"TheJournal", {"main:HudJournalPressed()"}, {"main:HudJournalPressed()"}},
    {"APuzzlesWait",
     {"main:GameplayStartAnimation()", "main:GameplayEndAnimation()"},
     {"main:GameplayStartAnimation()", "main:GameplayEndAnimation()"}},
};

class WayBackToPlay
    : public ConversationsTogether,
      public ::testing::WithParamInterface<std::tuple<WayBackScene, WayBackBox, WayBackCall>> {
protected:
    void Run(const std::string& code) {
        const bool main = code.rfind("main:", 0) == 0;
        ASSERT_EQ(main ? Exec(code.substr(5)) : InLocation(code), "") << code;
    }
};

TEST_P(WayBackToPlay, WhatWaitsAnswersItsButtonPlayComesBackAndThePlaceGoesOn) {
    // Named apart: a lambda may not take a structured binding with every
    // compiler the project builds with.
    const WayBackScene& where = std::get<0>(GetParam());
    const WayBackBox& box = std::get<1>(GetParam());
    const WayBackCall& call = std::get<2>(GetParam());
    const bool cavern = std::string(where.scene) == "crystalcavern";
    const std::vector<const char*>& calls = cavern ? call.inCavern : call.inChamber;
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_TRUE(AwaitPlay("play in the grotto"));
    ASSERT_NO_FATAL_FAILURE(Run(std::string("ShowScene('") + where.scene + "')"));
    if (!cavern) {
        ASSERT_TRUE(AwaitOn(where.scene));
    } else if (calls.empty()) {
        // The frame the cavern's opening event ran in: the spire is on its
        // way to the strip, its wait not yet begun.
        ASSERT_TRUE(Await("the cavern's opening event",
                          [&] { return InScene(where.scene) && !gp->GetHud()->GetWaitingList().empty(); }));
    } else {
        // The spirit's call read out in the hold.
        ASSERT_TRUE(Await("the cavern's hold", [&] { return gp->GetStateWord() == 11; }));
    }
    std::vector<std::string> seen;
    ASSERT_NO_FATAL_FAILURE(Run(box.code));
    Frames(30);
    for (const char* c : calls) {
        ASSERT_NO_FATAL_FAILURE(Run(c));
        Frames(30);
    }
    // What the call began has ended.
    ASSERT_TRUE(Await("the call's wait or fade ended", [&] {
        return Settled() && gp->GetOutstandingCallbacks() == 0 &&
               (gp->GetJournal()->GetMode() == GameplayJournal::kClosed ||
                gp->GetJournal()->GetMode() == GameplayJournal::kOpen);
    }));
    if (gp->GetJournal()->GetMode() == GameplayJournal::kOpen) {
        // The journal over the box has the screen; its button closes it.
        EXPECT_EQ(gp->GetStateWord(), 10);
        ASSERT_TRUE(Await("the journal's close button", [&] { return CloseButtonLive(); }));
        ASSERT_TRUE(ClickButton("closebutton"));
        ASSERT_TRUE(Await(
            "the journal closed",
            [&] {
                return gp->GetJournal()->GetMode() == GameplayJournal::kClosed && gp->GetStateWord() != 10;
            },
            600));
        Frames(5);
    }
    // A box or the dialog has the screen, not play under it nor a hold that
    // no press ends.
    if (box.waitsForItsButton && !Shown().empty()) {
        EXPECT_EQ(gp->GetStateWord(), int(Gameplay::kConversation)) << Shown();
    }
    ASSERT_TRUE(AnswerEverything(seen)) << NewLog();
    EXPECT_TRUE(InScene(where.scene)) << SceneName();
    // A new magic is charged on the journal's board before a way out opens
    // (the walks play the board): here it is charged as the board's end does.
    if (Hud()->HasUnchargedMagic()) gp->OnMagicCharged();
    ASSERT_TRUE(ClickArea(where.wayOut));
    EXPECT_TRUE(AwaitScene(where.wayTo));
}

INSTANTIATE_TEST_SUITE_P(Location01, WayBackToPlay,
                         ::testing::Combine(::testing::ValuesIn(kWayBackScenes),
                                            ::testing::ValuesIn(kWayBackBoxes),
                                            ::testing::ValuesIn(kWayBackCalls)),
                         [](const ::testing::TestParamInfo<WayBackToPlay::ParamType>& info) {
                             return std::string(std::get<2>(info.param).name) + std::get<1>(info.param).name +
                                    std::get<0>(info.param).name;
                         });

// A wait begun and ended while the journal is open (a puzzle's, as the
// main script's calls make it), over nothing and over a box: the screen is
// the journal's again when it ends, its button closes it, and the box or
// play has the screen after it.
class WaitUnderTheJournal : public ConversationsTogether,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(WaitUnderTheJournal, EndsInTheJournalWhoseButtonGivesBackWhatItCovered) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_TRUE(AwaitPlay("play in the grotto"));
    ASSERT_EQ(InLocation(GetParam()), "");
    Frames(30);
    const std::string before = Shown();
    ASSERT_EQ(Exec("HudJournalPressed()"), "");
    ASSERT_TRUE(Await("the journal's close button", [&] { return CloseButtonLive(); }));
    ASSERT_EQ(Exec("GameplayStartAnimation()"), "");
    Frames(30);
    ASSERT_EQ(Exec("GameplayEndAnimation()"), "");
    Frames(5);
    EXPECT_EQ(gp->GetStateWord(), 10);
    ASSERT_TRUE(ClickButton("closebutton"));
    ASSERT_TRUE(Await(
        "the journal closed", [&] { return gp->GetJournal()->GetMode() == GameplayJournal::kClosed; }, 600));
    Frames(5);
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(gp->GetStateWord(), int(before.empty() ? Gameplay::kPlay : Gameplay::kConversation));
    std::vector<std::string> seen;
    ASSERT_TRUE(AnswerEverything(seen)) << NewLog();
}

INSTANTIATE_TEST_SUITE_P(Location01, WaitUnderTheJournal,
                         ::testing::Values("", "ShowInfoConversation('brokenpath', 'loc01_path_broken')"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param ? "OverAnInfoBox" : "OverNothing");
                         });

}  // namespace
}  // namespace velmora::test
