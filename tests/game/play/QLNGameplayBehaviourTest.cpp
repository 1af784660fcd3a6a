// The play screen while a location is played (tests/data/play/scripts/
// behaviour.lua): the journal hand-off and its deferred requests, a new
// magic from the dialog to the HUD, picking up a magic, a magic and an
// object taken up over each other by an event, what a missed click
// says, the end of the location, pause with the journal open, the crystal-
// cavern hold, a hint played through and the HUD's hint tooltips.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"
#include "core/foundation/TStringTable.h"
#include "core/platform/TGameState.h"
#include "core/script/lua/TScript.h"
#include "game/base/ConversationLogFile.h"
#include "game/base/MagicType.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/GoalPage.h"
#include "game/journal/JournalGoalsTab.h"
#include "game/play/GameplayHint.h"
#include "game/play/MagicDialog.h"
#include "game/play/QLNConversationController.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayInventory.h"
#include "game/play/QLNMagicInventory.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationBox.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/ToolTip.h"
#include "tests/game/play/PlayTestSupport.h"
#include "tests/game/play/ScriptedPlayer.h"

namespace velmora::test {
namespace {

using namespace VO50;
using zvlib::ConversationController;
using zvlib::Gameplay;
using zvlib::GameplayEntity;

// The play screen with what the tests need to see and to set.
class BehaviourGameplay : public QLNGameplay {
public:
    static TWindow* Create() { return new BehaviourGameplay(); }
    zvlib::ConversationController::ShowInfoParam& Pending() { return pendingInfo; }
    void SetHintTarget(const TVec2& at) { hintTarget = at; }
    bool IsLocationFinishedFlag() const { return locationFinished; }
    void SetPlayTime(int32_t ms) { playTime = ms; }
};

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PlayBehaviourTest : public HudFixture {
protected:
    void SetUp() override {
        HudFixture::SetUp();
        manager->RegisterWindowType("Gameplay", &BehaviourGameplay::Create);
        manager->RegisterWindowType("GameplayJournal", &GameplayJournal::Create);
        SetSetting("encryptionkey", "UGxheUtleQ");
        const std::string strings =
            "<Workbook><Table><Row><Cell><Data>journal_dialog</Data></Cell>"
            "<Cell><Data>user:talk_%%s.log</Data></Cell></Row>"
            "<Row><Cell><Data>tip_hint_notcharged</Data></Cell><Cell><Data>The hint is "
            "charging</Data></Cell></Row>"
            "<Row><Cell><Data>tip_hint_noitem</Data></Cell><Cell><Data>Nothing to hint</Data></Cell></Row>"
            "<Row><Cell><Data>tip_hint_charged</Data></Cell><Cell><Data>Ask for a hint</Data></Cell></Row>"
            "</Table></Workbook>";
        ASSERT_TRUE(
            table.LoadBytes(reinterpret_cast<const uint8_t*>(strings.data()), strings.size(), "test"));
        facade->Data().SetStringTable(&table);
        std::filesystem::create_directories(UserDir());
        SetFileFolders(str(UserDir().c_str()), str(), str());
        new zvlib::Settings(str(prefsFolder.Dir().c_str()));
        ASSERT_EQ(Exec("CreateNewUser('Ann')"), "");
        ASSERT_EQ(Exec(ReadText(std::filesystem::path(ZV_TEST_DATA_DIR) / "play/scripts/behaviour.lua")), "");
    }
    void TearDown() override {
        zvlib::Settings::Destroy();
        SetFileFolders(str(), str(), str());
        facade->Data().SetStringTable(nullptr);
        HudFixture::TearDown();
    }
    std::filesystem::path UserDir() const { return std::filesystem::path(prefsFolder.Dir()) / "user"; }

    // The location opened and in play in the grotto; withJournal adds the
    // "journal" child.
    BehaviourGameplay* Start(uint32_t owned = 0, bool withJournal = true) {
        data->record.magicsOwned = owned;
        const std::string hud = "GameplayHud { " + HudKeys() + ", " + kMagicButtons +
                                ", Button { name = 'pause', x = 10, y = 10, w = 20, h = 20 } }";
        const std::string ok = "Button { name = 'pentagramdialogok', x = 0, y = 0, w = 40, h = 20 }";
        const std::string journal =
            withJournal ? "GameplayJournal { name = 'journal', w = 1024, h = 768 }" : "nil";
        EXPECT_EQ(
            Exec("local t = {} for k, v in pairs(kBehaviourWindow) do t[k] = v end t[1] = " + hud +
                 " t[2] = " + ok + " t[3] = " + journal + " PushModal('play') MakeDialog { Gameplay(t) }"),
            "");
        TModalWindow* top = manager->GetTopModal();
        auto* gp = top ? dynamic_cast<BehaviourGameplay*>(top->FindChild("gp", -1)) : nullptr;
        if (!gp || gp->IsFailed() || !gp->IsInitialised()) {
            ADD_FAILURE() << Log();
            return nullptr;
        }
        for (int i = 0; i < 200 && gp->GetStateWord() != Gameplay::kPlay; ++i) Run(1);
        EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay) << Log();
        return gp;
    }
    static QLNGameplayHud* Hud(Gameplay* gp) { return dynamic_cast<QLNGameplayHud*>(gp->GetHud()); }
    static zvlib::GameplayArea* Area(Gameplay* gp, const char* name) {
        str scene;
        return gp->FindArea(name, scene);
    }
    // Frames until done holds (at most 200 of 20 ms); true when it did.
    template <typename P>
    bool RunUntil(P done) {
        for (int i = 0; i < 200 && !done(); ++i) Run(1);
        return done();
    }
    void Press(Gameplay* gp, int x, int y) {
        zvlib::Settings::Instance()->mouseX = x;
        zvlib::Settings::Instance()->mouseY = y;
        gp->OnMouseDown(TPoint(x, y));
    }

    static void RunInLocation(Gameplay* gp, const std::string& code) {
        gp->GetLocationScript()->DoLuaString(code.c_str());
    }
    // The log written since mark (a length of Log()).
    std::string LogSince(size_t mark) const { return Log().substr(std::min(mark, Log().size())); }

    zvlib::test::LogFolder prefsFolder;
    TStringTable table;
};

TEST_F(PlayBehaviourTest, TheLocationsInventoryIsTheGamesAndItsMagicsStayMagics) {
    BehaviourGameplay* gp = Start();
    ASSERT_TRUE(gp);
    EXPECT_TRUE(dynamic_cast<QLNGameplayInventory*>(gp->FindInventory("amberspire")));
    EXPECT_TRUE(dynamic_cast<QLNMagicInventory*>(gp->FindInventory("magic_water")));
    EXPECT_FALSE(dynamic_cast<QLNGameplayInventory*>(gp->FindInventory("magic_water")));
}

// --- the journal -----------------------------------------------------------------------

TEST_F(PlayBehaviourTest, AJournalRequestDuringAHintOpensOnceBackInPlay) {
    BehaviourGameplay* gp = Start();
    ASSERT_TRUE(gp);
    GameplayJournal* journal = gp->GetJournal();
    ASSERT_TRUE(journal);
    gp->SetStateWord(Gameplay::kHintShown);
    gp->HudJournalPressed();
    EXPECT_TRUE(gp->IsJournalPending());
    Run(5);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kHintShown);
    EXPECT_EQ(journal->GetMode(), GameplayJournal::kClosed);

    // A second request while the first waits keeps the first.
    gp->OpenJournal(GameplayJournal::kMapTab, 1);
    EXPECT_EQ(gp->GetJournalTab(), GameplayJournal::kGoalsTab);

    gp->SetStateWord(Gameplay::kPlay);
    Run(1);
    EXPECT_EQ(gp->GetStateWord(), 10);
    EXPECT_FALSE(gp->IsJournalPending());
    EXPECT_NE(journal->GetMode(), GameplayJournal::kClosed);
    EXPECT_EQ(journal->GetActiveTab(), GameplayJournal::kGoalsTab);
    EXPECT_EQ(gp->GetJournalSceneName(), str("greengrotto"));
    EXPECT_FALSE(Hud(gp)->IsEnabled());
    EXPECT_TRUE(Hud(gp)->IsPaused());

    // The journal closes through the continuation it was handed: play
    // again, and the request is not served a second time.
    gp->OnJournalClosed();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_TRUE(Hud(gp)->IsEnabled());
    EXPECT_FALSE(Hud(gp)->IsPaused());
    Run(10);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
}

TEST_F(PlayBehaviourTest, TheFirstJournalPressWithTheEarthMagicOpensTheMagicTabOnce) {
    BehaviourGameplay* gp = Start(1u << kMagicEarth);
    ASSERT_TRUE(gp);
    data->record.currentLocation = 0;
    data->record.tutorialsShown = 0;
    GameplayJournal* journal = gp->GetJournal();
    gp->HudJournalPressed();
    EXPECT_EQ(gp->GetStateWord(), 10);
    EXPECT_EQ(journal->GetActiveTab(), GameplayJournal::kMagicTab);
    // No tutorial entry of that name: its bit is 31.
    EXPECT_EQ(data->record.tutorialsShown, 1u << 31);
    gp->OnJournalClosed();
    Run(2);
    gp->HudJournalPressed();
    EXPECT_EQ(gp->GetStateWord(), 10);
    EXPECT_EQ(journal->GetActiveTab(), GameplayJournal::kGoalsTab);
}

TEST_F(PlayBehaviourTest, ASolvedBoardChargesTheMagicAndTheClosedJournalRunsItsEvent) {
    BehaviourGameplay* gp = Start(1u << kMagicEarth);
    ASSERT_TRUE(gp);
    QLNGameplayHud* hud = Hud(gp);
    lua_State* LS = gp->GetLocationScript()->GetState();
    ASSERT_EQ(VO50::test::EvalLua(LS, "(function() OnJournalCloseEvent('mend') return 1 end)()"), "1");
    hud->StartStarPulse();
    gp->HudJournalPressed();
    ASSERT_EQ(gp->GetStateWord(), 10);
    // The magic tab's continuation: the owned magic is charged.
    gp->OnMagicCharged();
    EXPECT_EQ(hud->GetChargedMask(), 1u << kMagicEarth);
    EXPECT_FALSE(hud->IsStarPulsing());
    EXPECT_FALSE(gp->IsActivatingMagic());
    // The journal's: play again, and the event waiting for the close runs once.
    gp->OnJournalClosed();
    EXPECT_EQ(gp->GetJournalCloseEvent(), str(""));
    EXPECT_TRUE(RunUntil([&] { return VO50::test::EvalLua(LS, "gMended") == "true"; })) << Log();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_TRUE(gp->IsMagicCharged());
}

TEST_F(PlayBehaviourTest, ResumingWithTheJournalOpenKeepsTheHudAndConversationsPaused) {
    BehaviourGameplay* gp = Start();
    ASSERT_TRUE(gp);
    gp->HudJournalPressed();
    ASSERT_EQ(gp->GetStateWord(), 10);
    gp->Pause();
    gp->Resume();
    EXPECT_EQ(gp->GetStateWord(), 10);
    EXPECT_FALSE(Hud(gp)->IsEnabled());
    EXPECT_TRUE(Hud(gp)->IsPaused());
    EXPECT_TRUE(Hud(gp)->GetPauseButton()->IsDisabled());
    // Without the journal the library's resume gives the HUD back.
    gp->OnJournalClosed();
    gp->Pause();
    gp->Resume();
    EXPECT_TRUE(Hud(gp)->IsEnabled());
    EXPECT_FALSE(Hud(gp)->IsPaused());
}

// The HUD takes its book with it, not the pause: a box or a gift that
// disables the HUD leaves the pause to be pressed; the journal's opening
// and close disable and enable it.
TEST_F(PlayBehaviourTest, ThePauseGoesWithTheJournalNotWithTheHud) {
    BehaviourGameplay* gp = Start();
    ASSERT_TRUE(gp);
    QLNGameplayHud* hud = Hud(gp);
    zvlib::KTButton* pause = hud->GetPauseButton();
    ASSERT_TRUE(pause && hud->GetJournalButton());
    hud->SetEnabled(false);
    EXPECT_TRUE(hud->GetJournalButton()->IsDisabled());
    EXPECT_FALSE(pause->IsDisabled());
    hud->SetEnabled(true);
    EXPECT_FALSE(hud->GetJournalButton()->IsDisabled());
    EXPECT_FALSE(pause->IsDisabled());

    gp->HudJournalPressed();
    ASSERT_EQ(gp->GetStateWord(), 10);
    EXPECT_TRUE(pause->IsDisabled());
    gp->OnJournalClosed();
    EXPECT_FALSE(pause->IsDisabled());

    RunInLocation(gp, "ShowMagicConversation('ysolde_gift', 'magic_air')");
    ASSERT_EQ(gp->GetStateWord(), Gameplay::kConversation) << Log();
    EXPECT_FALSE(hud->IsEnabled());
    EXPECT_FALSE(pause->IsDisabled());
}

// The journal lists its goals in the order they were given: a place begun
// with the earth owned and spent lists no charge goal; it comes with the
// gift, after the goal given before it and before those given after it.
TEST_F(PlayBehaviourTest, TheChargeGoalComesWithTheGiftInTheOrderOfTheGoals) {
    BehaviourGameplay* gp = Start(1u << kMagicEarth);
    ASSERT_TRUE(gp);
    ASSERT_TRUE(Hud(gp)->HasUnchargedMagic());
    JournalGoalsTab* goals = gp->GetJournal() ? gp->GetJournal()->GetGoalsTab() : nullptr;
    ASSERT_TRUE(goals);
    const auto listed = [&] {
        std::vector<std::string> out;
        for (const str& label : goals->GetMainPage().activeEntries) out.push_back(label.CStr());
        return out;
    };
    EXPECT_EQ(listed(), std::vector<std::string>{});
    RunInLocation(gp, "ActivateJournalEntry('journal_dialog')");
    RunInLocation(gp, "ShowMagicConversation('ysolde_gift', 'magic_air')");
    RunInLocation(gp, "ActivateJournalEntry('goal_after')");
    EXPECT_EQ(listed(), (std::vector<std::string>{"journal_dialog", "info_charge", "goal_after"}));
}

TEST_F(PlayBehaviourTest, PressesReachTheJournalTabsOnlyWhenThereIsAJournal) {
    BehaviourGameplay* gp = Start(0, false);
    ASSERT_TRUE(gp);
    EXPECT_EQ(gp->GetJournal(), nullptr);
    Press(gp, 500, 100);
    Run(2);
    gp->HudJournalPressed();
    Run(2);
    // Nothing to open: the request is dropped, play goes on.
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_FALSE(gp->IsJournalPending());
}

// --- a new magic ------------------------------------------------------------------------

TEST_F(PlayBehaviourTest, AMagicComesFromTheDialogToTheHudInOrder) {
    BehaviourGameplay* gp = Start(1u << kMagicEarth);
    ASSERT_TRUE(gp);
    data->record.currentLocation = 1;
    QLNGameplayHud* hud = Hud(gp);

    RunInLocation(gp, "ShowMagicConversation('ysolde_gift', 'magic_air')");
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kConversation) << Log();
    EXPECT_EQ(gp->GetPendingActivation(), str("magic_air"));
    EXPECT_FALSE(hud->IsEnabled());
    EXPECT_TRUE(hud->IsStarPulsing());
    EXPECT_EQ(hud->GetChargedMask(), 0);
    EXPECT_FALSE(gp->IsActivatingMagic());

    // The dialog's button: the image appears at the activation point and bobs.
    auto* ok = WindowCast<zvlib::KTButton>(gp->FindChild("pentagramdialogok", -1));
    ASSERT_TRUE(ok);
    MagicDialog& dialog = gp->GetMagicConversations()->GetMagicDialog();
    ASSERT_TRUE(RunUntil([&] { return dialog.GetState() == MagicDialog::kOpen; })) << Log();
    ok->OnMouseMove(TPoint(5, 5));
    gp->OnMouseDown(TPoint(ok->GetLeft() + 5, ok->GetTop() + 5));
    gp->Update();
    EXPECT_TRUE(gp->IsActivatingMagic());
    EXPECT_EQ(gp->GetActivationMagic(), kMagicAir);
    EXPECT_EQ(gp->GetActivationImage(), str("images/map/magic_air"));
    zvlib::TM_Transform2D* image = gp->GetActivationTransform();
    EXPECT_FLOAT_EQ(image->GetX(), 512.0f);
    Run(2);
    EXPECT_LT(image->GetY(), 300.0f);
    EXPECT_GT(image->GetAlpha(), 0.0f);

    // Its magic start: the flight to the air magic's place, a wait of the
    // library's.
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == Gameplay::kWaiting; })) << Log();
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 1);
    const float start = image->GetX();
    Run(4);  // part of the 200 ms flight
    EXPECT_GT(image->GetX(), start);
    EXPECT_EQ(data->record.magicsOwned & (1u << kMagicAir), 0u);

    // The reveal on the HUD grants the magic; then the wait is answered and
    // the journal waits to open on the air magic's page.
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == Gameplay::kPlay; })) << Log();
    EXPECT_NEAR(image->GetX(), 850.0f, 0.5f);
    EXPECT_NE(data->record.magicsOwned & (1u << kMagicAir), 0u);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_FALSE(gp->IsActivatingMagic());
    EXPECT_EQ(gp->GetActivationMagic(), QLNGameplay::kNoMagic);
    EXPECT_TRUE(hud->IsEnabled() || gp->GetStateWord() == 10);
    EXPECT_EQ(gp->GetJournalPage(), kMagicAir);
    EXPECT_EQ(gp->GetJournalTab(), GameplayJournal::kMagicTab);
}

TEST_F(PlayBehaviourTest, APauseHoldsTheMagicsFlightWhereItIs) {
    BehaviourGameplay* gp = Start();
    ASSERT_TRUE(gp);
    gp->ActivateMagic("magic_water", 100, 100);
    Run(3);
    zvlib::TM_Transform2D* image = gp->GetActivationTransform();
    const float x = image->GetX(), y = image->GetY();
    EXPECT_GT(x, 100.0f);
    gp->Pause();
    Run(10);
    EXPECT_FLOAT_EQ(image->GetX(), x);
    EXPECT_FLOAT_EQ(image->GetY(), y);
    gp->Resume();
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == Gameplay::kPlay; })) << Log();
    EXPECT_NEAR(image->GetX(), 800.0f, 0.5f);
    EXPECT_NEAR(image->GetY(), 650.0f, 0.5f);
    EXPECT_NE(data->record.magicsOwned & (1u << kMagicWater), 0u);
}

TEST_F(PlayBehaviourTest, ActivateMagicWithAnUnknownNameFliesNothingAndEndsItsWait) {
    struct Case {
        const char* name;
        int x, y;
        bool flies;
    };
    const Case cases[] = {
        {"magic_sand", 100, 100, false},
        {"", 100, 100, false},
        {"Magic_Earth", 100, 100, false},
        {"magic_earth", -40, -30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BehaviourGameplay* gp = Start();
        ASSERT_TRUE(gp);
        const size_t mark = Log().size();
        gp->ActivateMagic(c.name, c.x, c.y);
        zvlib::TM_Transform2D* image = gp->GetActivationTransform();
        if (c.flies) {
            // Signed: the flight starts left of and above the screen.
            EXPECT_FLOAT_EQ(image->GetX(), float(c.x));
            EXPECT_FLOAT_EQ(image->GetY(), float(c.y));
            EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
            ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == Gameplay::kPlay; })) << Log();
            EXPECT_NE(data->record.magicsOwned & 1u, 0u);
        } else {
            EXPECT_NE(LogSince(mark).find("is no magic; nothing flies"), std::string::npos) << Log();
            EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
            EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
            EXPECT_EQ(zvlib::TransformManager::Instance()->GetSequenceCount(image), 0u);
            EXPECT_FALSE(gp->IsActivatingMagic());
            EXPECT_EQ(data->record.magicsOwned, 0u);
        }
        ASSERT_EQ(Exec("PopModal()"), "");
        Run(1);
    }
}

// --- magic use and missed clicks --------------------------------------------------------

TEST_F(PlayBehaviourTest, AMagicIsPickedUpOnlyInPlayOverItsButton) {
    struct Case {
        int state;
        bool hovered;
        bool held;
        bool pickupPending;
    };
    const Case cases[] = {
        {Gameplay::kPlay, true, true, false},
        {Gameplay::kPlay, false, false, false},
        {Gameplay::kConversation, true, false, false},
        {Gameplay::kHintShown, true, false, false},
        {3, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        BehaviourGameplay* gp = Start(1u << kMagicEarth);
        ASSERT_TRUE(gp);
        Hud(gp)->ChargeOwnedMagic();
        Run(1);
        gp->SetStateWord(c.state);
        if (c.hovered) Hud(gp)->GetMagicButton(kMagicEarth)->SetButtonState(TButton::kRollover);
        gp->CreateMagic("magic_earth");
        EXPECT_EQ(gp->GetHeldInventory() == gp->GetMagics()[0], c.held);
        EXPECT_EQ(gp->IsFirstMagicPickupPending(), c.pickupPending);
        if (c.held) {
            EXPECT_EQ(gp->GetCursorKind(), Gameplay::kCursorPickup);
        }
        ASSERT_EQ(Exec("PopModal()"), "");
        Run(1);
    }
}

TEST_F(PlayBehaviourTest, AnAreaThatAnswersAMagicQueuesItAndTheUseFliesFromItsButton) {
    BehaviourGameplay* gp = Start(1u << kMagicEarth);
    ASSERT_TRUE(gp);
    QLNGameplayHud* hud = Hud(gp);
    // The start event activated the broken path, which answers the earth magic.
    const auto& queue = hud->GetMagicQueue();
    EXPECT_NE(std::find(queue.begin(), queue.end(), uint8_t(kMagicEarth)), queue.end());
    hud->ChargeOwnedMagic();
    Run(2);
    EXPECT_FALSE(hud->GetMagicButton(kMagicEarth)->IsDisabled());
    hud->GetMagicButton(kMagicEarth)->SetButtonState(TButton::kRollover);
    gp->CreateMagic("magic_earth");
    QLNMagicInventory* earth = gp->GetMagics()[0];
    ASSERT_EQ(gp->GetHeldInventory(), earth);

    gp->ClickAreaWithInventory(Area(gp, "brokenpath"));
    const TPoint button = hud->GetMagicButtonPosition("magic_earth");
    EXPECT_FLOAT_EQ(earth->GetStripPosition().x, float(button.x));
    EXPECT_FLOAT_EQ(earth->GetStripPosition().y, float(button.y));
    lua_State* LS = gp->GetLocationScript()->GetState();
    EXPECT_TRUE(RunUntil([&] { return VO50::test::EvalLua(LS, "gMended") == "true"; })) << Log();
}

TEST_F(PlayBehaviourTest, ADroppedMagicLeavesThePointerAndGivesTheHudBack) {
    BehaviourGameplay* gp = Start(1u << kMagicEarth);
    ASSERT_TRUE(gp);
    QLNGameplayHud* hud = Hud(gp);
    hud->ChargeOwnedMagic();
    Run(2);
    hud->GetMagicButton(kMagicEarth)->SetButtonState(TButton::kRollover);
    gp->CreateMagic("magic_earth");
    QLNMagicInventory* earth = gp->GetMagics()[0];
    ASSERT_EQ(gp->GetHeldInventory(), earth);
    EXPECT_FALSE(hud->IsEnabled());
    gp->DropHeldInventory(true);
    EXPECT_EQ(gp->GetHeldInventory(), nullptr);
    EXPECT_EQ(earth->GetFlags(), 128);
    EXPECT_TRUE(hud->IsEnabled());
}

// An event takes up a magic while the amber spire is held, or the spire
// while the player holds the earth magic: what was held leaves the pointer
// as a drop sends it (the spire to its slot in the strip, the magic back to
// its button, its particles stopped) and the new one follows the pointer.
struct EquipOverCase {
    const char* name;
    bool playerTakesTheMagic;  // the earth magic taken at its button first; else the spire by an event
    const char* then;          // the event that takes up the other
    const char* held;          // on the pointer after
};

void PrintTo(const EquipOverCase& c, std::ostream* os) {
    *os << c.name;
}

class EquipOver : public PlayBehaviourTest, public ::testing::WithParamInterface<EquipOverCase> {};

TEST_P(EquipOver, WhatWasHeldLeavesThePointerAsADropSendsIt) {
    const EquipOverCase& c = GetParam();
    ASSERT_EQ(Exec("local e = gameplayinstructions.events "
                   "e.found = \"ActivateInventory('amberspire')\" "
                   "e.spire = \"EquipInventory('amberspire')\" "
                   "e.earth = \"EquipInventory('magic_earth')\""),
              "");
    BehaviourGameplay* gp = Start(1u << kMagicEarth);
    ASSERT_TRUE(gp);
    QLNGameplayHud* hud = Hud(gp);
    hud->ChargeOwnedMagic();
    ASSERT_EQ(Exec("GameplayActivateEvent('found')"), "");
    Run(10);
    ASSERT_TRUE(hud->ContainsInventory("amberspire"));
    zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
    QLNMagicInventory* earth = gp->GetMagics()[0];
    zvlib::Settings::Instance()->mouseX = 512;
    zvlib::Settings::Instance()->mouseY = 300;
    if (c.playerTakesTheMagic) {
        hud->GetMagicButton(kMagicEarth)->SetButtonState(TButton::kRollover);
        gp->CreateMagic("magic_earth");
        ASSERT_EQ(gp->GetHeldInventory(), earth);
    } else {
        ASSERT_EQ(Exec("GameplayActivateEvent('spire')"), "");
        Run(2);
        ASSERT_EQ(gp->GetHeldInventory(), spire);
    }
    ASSERT_EQ(Exec(std::string("GameplayActivateEvent('") + c.then + "')"), "");
    Run(5);
    zvlib::GameplayInventory* held = gp->FindInventory(c.held);
    ASSERT_EQ(gp->GetHeldInventory(), held) << "'" << c.held << "' is not on the pointer";
    EXPECT_TRUE(held->GetFlags() & zvlib::GameplayInventory::kHeld);
    EXPECT_FALSE(hud->IsEnabled()) << "the HUD takes presses while something is held";
    if (held == earth) {
        EXPECT_FALSE(spire->GetFlags() & zvlib::GameplayInventory::kHeld) << "the spire is still held";
        EXPECT_TRUE(hud->ContainsInventory("amberspire"));
        EXPECT_FLOAT_EQ(spire->GetTransform().GetX(), spire->GetStripPosition().x);
        EXPECT_FLOAT_EQ(spire->GetTransform().GetY(), spire->GetStripPosition().y);
    } else {
        EXPECT_EQ(earth->GetFlags(), 128) << "the earth magic is still held";
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(earth->GetHeldParticles(i)->GetScriptNumber("gActive"), 0.0)
                << "the earth magic's particles still stream at the pointer";
    }
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    // Let go, the new one goes as ever and the HUD takes presses again.
    gp->DropHeldInventory(true);
    Run(5);
    EXPECT_EQ(gp->GetHeldInventory(), nullptr);
    EXPECT_TRUE(hud->IsEnabled());
}

INSTANTIATE_TEST_SUITE_P(Play, EquipOver,
                         ::testing::Values(EquipOverCase{"AMagicOverTheSpire", false, "earth", "magic_earth"},
                                           EquipOverCase{"TheSpireOverAMagic", true, "spire", "amberspire"}),
                         [](const ::testing::TestParamInfo<EquipOverCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(PlayBehaviourTest, AMissedClickSaysWhatTheMagicNeeds) {
    // Owned but not charged (the star pulses): charge it. Charged, with an
    // area elsewhere that answers it: use it there.
    struct Case {
        bool charged;
        const char* conversation;
    };
    for (const Case& c : {Case{false, "info_charge"}, Case{true, "info_usemagic"}}) {
        SCOPED_TRACE(c.conversation);
        BehaviourGameplay* gp = Start(1u << kMagicEarth);
        ASSERT_TRUE(gp);
        QLNGameplayHud* hud = Hud(gp);
        if (c.charged)
            hud->ChargeOwnedMagic();
        else
            hud->StartStarPulse();
        Run(2);
        Press(gp, 500, 100);
        EXPECT_TRUE(gp->IsMissedClick());
        Run(1);
        auto conversation = gp->GetConversationController();
        ASSERT_TRUE(conversation);
        EXPECT_EQ(conversation->GetState(), ConversationController::kInfoBox) << Log();
        EXPECT_EQ(gp->GetStateWord(), Gameplay::kConversation);
        ASSERT_TRUE(conversation->GetBox().conversation);
        EXPECT_EQ(conversation->GetBox().conversation->GetName(), str(c.conversation));
        // The box grows from the press.
        EXPECT_EQ(conversation->GetBox().originX, 500);
        EXPECT_EQ(conversation->GetBox().originY, 100);
        ASSERT_EQ(Exec("PopModal()"), "");
        Run(1);
    }
}

// --- the end of the location -------------------------------------------------------------

TEST_F(PlayBehaviourTest, FinishingTheLocationKeepsItsTalkAndTimeAndMovesOn) {
    BehaviourGameplay* gp = Start();
    ASSERT_TRUE(gp);
    data->record.currentLocation = 2;
    data->record.playTime = 1000;
    const uint8_t saved[3] = {1, 2, 3};
    data->WriteGameData(saved, 3);
    ASSERT_EQ(Eval("HasPlayerData('gamedata')"), "true");
    const str file = data->GetCurrentUserDialogText();
    ASSERT_TRUE(ConversationLogFile::AppendBlock(file, {{7, str("earlier")}}));
    gp->SetPlayTime(2500);
    gp->GetConversationController()->AddToLog("hello");

    gp->FinishLocation();
    EXPECT_EQ(data->record.currentLocation, 3u);
    EXPECT_EQ(data->record.playTime, 3500u);
    EXPECT_EQ(Eval("HasPlayerData('gamedata')"), "false");
    const auto blocks = ConversationLogFile::Read(file);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0][0].text, str("earlier"));
    ASSERT_EQ(blocks[1].size(), 1u);
    EXPECT_EQ(blocks[1][0].text, str("Welcome to the grotto"));
    // The profile carries it.
    data->record = PlayerDataRecord();
    data->LoadProfile();
    EXPECT_EQ(data->record.currentLocation, 3u);
    EXPECT_EQ(data->record.playTime, 3500u);
    // No longer in a place: "Continue" shows the way to the next one on the
    // map first, even when the player left before the map had opened.
    EXPECT_EQ(data->record.gameState, 1u);
    EXPECT_TRUE(gp->IsLocationFinishedFlag());
    // A second finish changes nothing more.
    gp->FinishLocation();
    EXPECT_EQ(data->record.currentLocation, 3u);
}

TEST_F(PlayBehaviourTest, TheFirstLocationsLogStartsAfresh) {
    BehaviourGameplay* gp = Start();
    ASSERT_TRUE(gp);
    data->record.currentLocation = 0;
    const str file = data->GetCurrentUserDialogText();
    ASSERT_TRUE(ConversationLogFile::AppendBlock(file, {{7, str("an old game")}}));
    gp->FinishLocation();
    const auto blocks = ConversationLogFile::Read(file);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(blocks[0].empty());
}

// --- developer keys -------------------------------------------------------------------------

TEST_F(PlayBehaviourTest, DeveloperKeysActOnlyInCheatMode) {
    constexpr unsigned char kEnter = 13, kPageDown = 0x86, kH = 'H';
    for (const bool cheat : {false, true}) {
        SCOPED_TRACE(cheat ? "cheat mode" : "play");
        SetSetting(SettingKeys::kCheatMode, cheat ? "1" : "0");
        BehaviourGameplay* gp = Start();
        ASSERT_TRUE(gp);
        QLNGameplayHud* hud = Hud(gp);
        hud->journalLocked = true;
        hud->GetHintMeter()->SetCharged(false);
        data->record.boardsCompleted = 4294967294u;
        data->record.tutorialsShown = 0;
        data->record.currentLocation = 1;

        gp->OnKeyDown(kH, 0);
        EXPECT_EQ(hud->GetHintMeter()->IsCharged(), cheat);
        gp->OnKeyDown(kPageDown, 0);
        EXPECT_EQ(data->record.tutorialsShown, cheat ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(hud->journalLocked, !cheat);
        hud->journalLocked = true;
        gp->OnKeyDown(kEnter, 0);
        EXPECT_EQ(hud->journalLocked, !cheat);
        // Enter counts a board, and the count stops at its top.
        EXPECT_EQ(data->record.boardsCompleted, cheat ? 4294967295u : 4294967294u);
        gp->OnKeyDown(kEnter, 0);
        EXPECT_EQ(data->record.boardsCompleted, cheat ? 4294967295u : 4294967294u);
        // Enter also finishes the location, granting its magic (location 2:
        // the air magic).
        EXPECT_EQ(data->record.currentLocation, cheat ? 2u : 1u);
        EXPECT_EQ(data->record.magicsOwned, cheat ? 1u << kMagicAir : 0u);
        ASSERT_EQ(Exec("PopModal()"), "");
        Run(1);
    }
    SetSetting(SettingKeys::kCheatMode, "0");
}

// --- the crystal cavern's hold --------------------------------------------------------------

TEST_F(PlayBehaviourTest, TheCrystalCavernHoldsWhileItsConversationShows) {
    BehaviourGameplay* gp = Start();
    ASSERT_TRUE(gp);
    // Not in the cavern: nothing.
    gp->ShowConversation("hello");
    ASSERT_TRUE(RunUntil([&] {
        return gp->GetConversationController()->GetState() == ConversationController::kFloating;
    })) << Log();
    gp->SetStateWord(Gameplay::kPlay);
    gp->UpdateCrystalCavernHold();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_TRUE(gp->IsCrystalCavernHold());

    gp->SetCurrentScene(gp->FindScene("crystalcavern"));
    gp->UpdateCrystalCavernHold();
    EXPECT_EQ(gp->GetStateWord(), 11);
    // Held while the conversation shows and the tutorials are not all shown.
    data->record.tutorialsShown = 254;
    gp->UpdateCrystalCavernHold();
    EXPECT_EQ(gp->GetStateWord(), 11);
    data->record.tutorialsShown = 255;
    gp->UpdateCrystalCavernHold();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_FALSE(gp->IsCrystalCavernHold());
    // Over for good.
    gp->UpdateCrystalCavernHold();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
}

TEST_F(PlayBehaviourTest, TheCrystalCavernHoldEndsWhenNoConversationShows) {
    BehaviourGameplay* gp = Start();
    ASSERT_TRUE(gp);
    gp->SetCurrentScene(gp->FindScene("crystalcavern"));
    gp->SetStateWord(11);
    gp->UpdateCrystalCavernHold();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_FALSE(gp->IsCrystalCavernHold());
}

// --- hints ---------------------------------------------------------------------------------

TEST_F(PlayBehaviourTest, AHintIsPlayedThroughAndLeftThroughTheGamesWindow) {
    BehaviourGameplay* gp = Start();
    ASSERT_TRUE(gp);
    zvlib::GameplayItem* item = gp->FindScene("greengrotto")->FindItem("amberspire_1");
    ASSERT_TRUE(item);
    item->SetFlags(uint8_t(item->GetFlags() | GameplayEntity::kActive | GameplayEntity::kHighlighted));
    gp->SetHintTarget(TVec2(300, 700));
    gp->HintItem(item);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kHintShown);
    EXPECT_TRUE(gp->IsHintTrailFlying());
    EXPECT_EQ(gp->GetHintTrailStage(), 0);
    EXPECT_EQ(TGameState::Instance()->GetState("HintClicks").ToInt(), 1);
    // Presses are refused while the hint particle flies.
    EXPECT_FALSE(gp->OnMouseDown(TPoint(500, 100)));
    ASSERT_TRUE(RunUntil([&] { return gp->GetHintTrailStage() == 1; }));
    ASSERT_TRUE(RunUntil([&] { return !gp->IsHintTrailFlying(); }));
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kHintShown);
    Run(5);
    // The library alone would stay in state 4: the game's window ends it
    // with the next press.
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kHintShown);
    Press(gp, 500, 100);
    EXPECT_TRUE(gp->IsHintEndPending());
    Run(2);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(gp->GetHintedItem(), nullptr);
    EXPECT_FALSE(item->HasFlag(GameplayEntity::kHighlighted));
    EXPECT_TRUE(Hud(gp)->IsEnabled());
}

TEST_F(PlayBehaviourTest, TheHudAnswersTheHintMeterWithItsTooltips) {
    struct Case {
        bool charged;
        bool hintable;
        const char* text;
    };
    // The meter covers (40, 700) to (120, 800).
    const Case cases[] = {
        {false, false, "The hint is charging"},
        {true, false, "Nothing to hint"},
        {true, true, "Ask for a hint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BehaviourGameplay* gp = Start();
        ASSERT_TRUE(gp);
        QLNGameplayHud* hud = Hud(gp);
        hud->GetHintMeter()->SetCharged(c.charged);
        if (c.hintable) {
            zvlib::GameplayItem* item = gp->FindScene("greengrotto")->FindItem("amberspire_1");
            item->SetFlags(uint8_t(item->GetFlags() | GameplayEntity::kActive));
            hud->GetStrip().push_back(gp->FindInventory("amberspire"));
        }
        str tooltip, cursor;
        bool force = false;
        EXPECT_TRUE(gp->UpdateHudHover(false, TVec2(60, 720), tooltip, cursor, force));
        EXPECT_EQ(std::string(gp->GetHintToolTip()->currentText.CStr()), c.text);
        EXPECT_EQ(hud->hintableInventory, c.hintable);
        // Off the meter the tip goes.
        gp->UpdateHudHover(false, TVec2(500, 100), tooltip, cursor, force);
        EXPECT_EQ(std::string(gp->GetHintToolTip()->currentText.CStr()), "");
        ASSERT_EQ(Exec("PopModal()"), "");
        Run(1);
    }
}

// --- info boxes ----------------------------------------------------------------------------

TEST_F(PlayBehaviourTest, AnInfoBoxNeedsAnAreaOfTheLocation) {
    BehaviourGameplay* gp = Start();
    ASSERT_TRUE(gp);
    for (const char* name : {"nowhere", "amberspire_1", ""}) {
        SCOPED_TRACE(name);
        const size_t mark = Log().size();
        gp->ShowInfoConversation("info_path", name);
        EXPECT_NE(LogSince(mark).find("is no area of this location"), std::string::npos) << Log();
        EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
        EXPECT_EQ(gp->GetConversationController()->GetState(), ConversationController::kIdle);
        EXPECT_FALSE(gp->Pending().IsSet());
    }
    // Through the location script, as a script calls it: the area first,
    // then the text; a first argument that names no area is logged.
    const size_t mark = Log().size();
    ASSERT_EQ(
        VO50::test::EvalLua(gp->GetLocationScript()->GetState(),
                            "(function() ShowInfoConversation('info_path', 'brokenpath') return 1 end)()"),
        "1");
    EXPECT_NE(LogSince(mark).find("'info_path' is no area of this location"), std::string::npos) << Log();
    EXPECT_EQ(gp->GetConversationController()->GetState(), ConversationController::kIdle);
    ASSERT_EQ(
        VO50::test::EvalLua(gp->GetLocationScript()->GetState(),
                            "(function() ShowInfoConversation('brokenpath', 'info_path') return 1 end)()"),
        "1");
    EXPECT_EQ(gp->GetConversationController()->GetState(), ConversationController::kInfoBox) << Log();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kConversation);
}

// --- a hint played by clicks on the offscreen GL device ---------------------------------------

// The play test location (tests/data/play) played by the game's window.
class PlayBehaviourGl : public PlayLocationGl {
protected:
    void SetUp() override {
        PlayLocationGl::SetUp();
        manager->RegisterWindowType("Gameplay", &BehaviourGameplay::Create);
        ASSERT_EQ(
            Exec("magicinventory = { magicinfo = { magic_0 = { name = 'magic_earth' } } } "
                 "function GamePlayWindow(t) t.tooltiphint = {} t.particlehintmovetime = 200 "
                 "t.particlesarcamount = 30 t.pentagram_tooltip_charge_magic = 'star_charge' "
                 "t.pentagram_tooltip_use_magic = 'star_use' t.pentagram_tooltip_not_usable = 'star_none' "
                 "for i = 0, 4 do t['flytopositions' .. i] = { x = 900, y = 700 } "
                 "end return Gameplay(t) end"),
            "");
    }
    BehaviourGameplay* OpenGamePlay() {
        EXPECT_EQ(Exec("PushModal('play'); MakeDialog { PlayWindow(GamePlayWindow) }"), "");
        TModalWindow* top = manager->GetTopModal();
        auto* gp = top ? dynamic_cast<BehaviourGameplay*>(top->FindChild("gp", -1)) : nullptr;
        if (!gp || gp->IsFailed() || !gp->IsInitialised()) {
            ADD_FAILURE() << Log();
            return nullptr;
        }
        if (!RunUntil(gp, zvlib::Gameplay::kPlay)) ADD_FAILURE() << "never in play: " << Log();
        return gp;
    }
};

TEST_F(PlayBehaviourGl, TheStarSaysWhatTheMagicsNeed) {
    const std::string rows =
        "<Workbook><Table><Row><Cell><Data>star_charge</Data></Cell><Cell><Data>Charge your magic in the "
        "journal</Data></Cell></Row><Row><Cell><Data>star_use</Data></Cell><Cell><Data>Pick up a magic "
        "and use it</Data></Cell></Row><Row><Cell><Data>star_none</Data></Cell><Cell><Data>No magic to "
        "use</Data></Cell></Row></Table></Workbook>";
    ASSERT_TRUE(strings.LoadBytes(reinterpret_cast<const uint8_t*>(rows.data()), rows.size(), "star"));
    struct Case {
        bool pulsing;
        bool charged;
        const char* text;
    };
    const Case cases[] = {
        {true, false, "Charge your magic in the journal"},
        {false, true, "Pick up a magic and use it"},
        {false, false, "No magic to use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        data->record.magicsOwned = c.pulsing || c.charged ? 1u : 0u;
        BehaviourGameplay* gp = OpenGamePlay();
        ASSERT_TRUE(gp);
        QLNGameplayHud* hud = HudOf(gp);
        if (c.pulsing) hud->StartStarPulse();
        if (c.charged) hud->ChargeOwnedMagic();
        hud->SetEnabledFlag(false);
        Frames(2);
        // The star's middle, away from its magic buttons.
        TPoint star(-1, -1);
        for (const TPoint p : {TPoint(906, 660), TPoint(796, 550), TPoint(860, 640)}) {
            PointAt(p.x, p.y);
            if (hud->IsMouseOverStar()) {
                star = p;
                break;
            }
        }
        ASSERT_NE(star.x, -1) << "no point on the star";
        str tooltip, cursor;
        bool force = false;
        EXPECT_TRUE(gp->UpdateHudHover(false, TVec2(float(star.x), float(star.y)), tooltip, cursor, force));
        EXPECT_EQ(std::string(gp->GetHintToolTip()->currentText.CStr()), c.text);
        // Only over the pulsing star does a press count.
        EXPECT_EQ(hud->IsEnabledFlag(), c.pulsing);
        ASSERT_EQ(Exec("PopModal()"), "");
        Frames(2);
    }
}

// The HUD's tooltip is drawn after the location's own post-draw pass has
// ended: the play window opens a 2D pass of its own for it, so its box and
// its words are not refused.
TEST_F(PlayBehaviourGl, TheHudsTooltipIsDrawnInAPassOfItsOwn) {
    const std::string rows =
        "<Workbook><Table><Row><Cell><Data>star_none</Data></Cell><Cell><Data>No magic to "
        "use</Data></Cell></Row></Table></Workbook>";
    ASSERT_TRUE(strings.LoadBytes(reinterpret_cast<const uint8_t*>(rows.data()), rows.size(), "star"));
    data->record.magicsOwned = 0u;
    BehaviourGameplay* gp = OpenGamePlay();
    ASSERT_TRUE(gp);
    Frames(30);
    const size_t logBefore = Log().size();
    const TPoint star(906, 660);
    for (int i = 0; i < 60; ++i) {
        PointAt(star.x, star.y);
        str tooltip, cursor;
        bool force = false;
        gp->UpdateHudHover(false, TVec2(float(star.x), float(star.y)), tooltip, cursor, force);
        Frame();
    }
    ASSERT_EQ(std::string(gp->GetHintToolTip()->currentText.CStr()), "No magic to use");
    Screen();
    // A draw outside a pass is refused and said in the log.
    EXPECT_EQ(Log().find("when not in Begin2d", logBefore), std::string::npos) << Log().substr(logBefore);
}

TEST_F(PlayBehaviourGl, AHintIsAskedForChosenShownAndEndedByClicksOnlyInTheGamesWindow) {
    // The library's window (with the game's HUD) shows the hint too, but
    // nothing of its own ever ends it.
    for (const bool game : {true, false}) {
        SCOPED_TRACE(game ? "the game's window" : "the library's window");
        zvlib::Gameplay* gp = game ? static_cast<zvlib::Gameplay*>(OpenGamePlay()) : OpenPlay();
        ASSERT_TRUE(gp);
        QLNGameplayHud* hud = HudOf(gp);
        ASSERT_TRUE(hud && hud->GetHintMeter());
        // The key's stone is still to be found; the key waits in the strip.
        zvlib::GameplayItem* stone = gp->FindScene("hall")->FindItem("firestone_1");
        ASSERT_TRUE(stone);
        stone->SetFlags(uint8_t(stone->GetFlags() | GameplayEntity::kActive));
        gp->FindScene("hall")->SetActive(true);
        hud->GetWaitingList().push_back(gp->FindInventory("key"));
        hud->AddNewInventory(false, nullptr);
        hud->GetHintMeter()->SetCharged(true);
        Frames(5);

        // The charged meter: the HUD answers with the choice of inventory.
        const TPoint meter = hud->GetHintMeter()->GetCentre();
        ClickAt(meter.x, meter.y);
        ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == zvlib::Gameplay::kHintSelect; })) << Log();
        EXPECT_FALSE(hud->IsEnabled());
        ASSERT_TRUE(RunUntil([&] { return !gp->IsHudBusy(); })) << Log();

        // The key: the hint goes to the stone and stays shown.
        const TVec2 key = gp->FindInventory("key")->GetStripPosition();
        ClickAt(int(key.x), int(key.y));
        ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == zvlib::Gameplay::kHintShown; })) << Log();
        EXPECT_EQ(gp->GetHintedItem(), stone);
        auto* ours = dynamic_cast<BehaviourGameplay*>(gp);
        const zvlib::ParticleSystem* shown =
            ours ? ours->GetPlayParticles(QLNGameplay::kHintShowParticles) : nullptr;
        if (ours) {
            // The hint particle flies there first.
            EXPECT_TRUE(ours->IsHintTrailFlying());
            ASSERT_TRUE(RunUntil([&] { return !ours->IsHintTrailFlying(); })) << Log();
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->GetScriptNumber("gActive"), 1.0);
        }
        Frames(20);
        EXPECT_EQ(gp->GetStateWord(), zvlib::Gameplay::kHintShown);

        // A click elsewhere: the game's window plays again, the stone still
        // to be found; the library's stays in the hint.
        ClickAt(500, 100);
        Frames(20);
        if (ours) {
            EXPECT_EQ(gp->GetStateWord(), zvlib::Gameplay::kPlay);
            EXPECT_EQ(gp->GetHintedItem(), nullptr);
            EXPECT_FALSE(stone->HasFlag(GameplayEntity::kComplete));
            EXPECT_EQ(shown->GetScriptNumber("gActive"), 0.0);
        } else {
            EXPECT_EQ(gp->GetStateWord(), zvlib::Gameplay::kHintShown);
        }
        ASSERT_EQ(Exec("PopModal()"), "");
        Frames(2);
    }
}

// --- a press on a HUD gem drawn over a hot spot -------------------------------------------

class PlayBehaviourPlayer : public ScriptedPlayer<PlayBehaviourGl> {};

// A way out lies under the HUD's star, where the earth's gem is drawn: a
// press on the gem picks the magic up and takes nobody through the way
// out.
TEST_F(PlayBehaviourPlayer, APressOnAGemIsNoClickOnTheHotSpotDrawnUnderIt) {
    ASSERT_EQ(Exec("local hall = gameplayinstructions.scenes.hall "
                   "hall.areas[1].events = { magic_earth = 'burn', default = 'look' } "
                   "hall.areas[2] = { name = 'wayout', image = 'images/door', x = 860, y = 540, xcenter = 0, "
                   "ycenter = 0, depth = 10, startactive = true, isportal = true, "
                   "events = { default = 'leave' } } "
                   "gameplayinstructions.events.leave = 'gLeft = true' "
                   // The gems pick their magic up, as the game's HUD has them do.
                   "for _, b in ipairs(kPlayHudButtons) do "
                   "  if b.name:find('^magic_') then b.command = function() CreateMagic(b.name) end end "
                   "end"),
              "");
    data->record.magicsOwned = 1u << kMagicEarth;
    RunMainLoop();
    BehaviourGameplay* gp = OpenGamePlay();
    ASSERT_TRUE(gp);
    play = gp;
    QLNGameplayHud* hud = HudOf(gp);
    hud->ChargeOwnedMagic();
    ASSERT_TRUE(
        Await("the earth's gem enabled", [&] { return !hud->GetMagicButton(kMagicEarth)->IsDisabled(); }));
    const std::optional<Point> gem = ButtonPoint("magic_earth");
    ASSERT_TRUE(gem.has_value());
    str scene;
    zvlib::GameplayArea* wayout = gp->FindArea("wayout", scene);
    ASSERT_TRUE(wayout && wayout->HitTest(TVec2(float(gem->x), float(gem->y))))
        << "the way out lies under the gem";
    auto said = [&](const char* global) {
        return VO50::test::EvalLua(gp->GetLocationScript()->GetState(),
                                   std::string("tostring(") + global + ")");
    };

    ClickPoint(*gem);
    ASSERT_TRUE(Await("the earth in hand", [&] {
        return gp->GetHeldInventory() && gp->GetHeldInventory()->GetName() == str("magic_earth");
    }));
    Frames(20);
    EXPECT_EQ(said("gLeft"), "nil");
    EXPECT_EQ(gp->GetStateWord(), zvlib::Gameplay::kPlay);
    EXPECT_EQ(gp->GetHeldInventory(), gp->FindInventory("magic_earth"));
}

}  // namespace
}  // namespace velmora::test
