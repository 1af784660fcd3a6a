// The play screen's window: its description keys and their defaults, the
// magics of "magic_%d", the journal lock, a failed description and the
// main-script functions that go with the window.

#include <gtest/gtest.h>

#include <string>

#include "game/play/QLNGameplay.h"
#include "game/play/QLNMagicInventory.h"
#include "lib/frame/LuaGlobals.h"
#include "tests/game/play/PlayTestSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;

// The smallest game the screen can open on: one scene, 'hall', named as the active scene, and an
// initial event with an empty body. The two names must match entries of scenes and events.
const char kGameplayInstructions[] =
    "gameplayinstructions = { conversations = {}, scenes = { hall = { entities = {} } }, "
    "events = { start = '' }, initial_event = 'start', active_scene = 'hall' }";

// Builds an assignment to the global magicinventory, which has to run before the window is made
// because the window looks the global up while it reads its description. The magics go in without
// a trailing comma.
std::string MagicInfo(const std::string& magics) {
    return "magicinventory = { magicinfo = { particles = '', " + magics + " } }";
}

// There is no magic_2 on purpose. The gap test relies on it: magic_0 and magic_1 are read, and
// magic_3 lies beyond the gap.
const char kMagicTables[] =
    "magic_0 = { name = 'magic_earth', x = 100, y = 700 }, magic_1 = { name = 'magic_air', x = 160, y = 700 "
    "}, "
    "magic_3 = { name = 'magic_fire', x = 220, y = 700 }";

// Gives the five flight targets, less the one at index omit; -1 leaves none out. Target i is (10i
// + 1, 20i + 2), so target 3 is (31, 62) and a mixed-up index or axis shows. The text starts with
// a comma because it is appended to other keys.
std::string FlyTo(int omit = -1) {
    std::string t;
    for (int i = 0; i < 5; ++i)
        if (i != omit)
            t += ", flytopositions" + std::to_string(i) + " = { x = " + std::to_string(10 * i + 1) +
                 ", y = " + std::to_string(20 * i + 2) + " }";
    return t;
}

class QLNGameplayTest : public HudFixture {
protected:
    // The base comes first, since the manager and the Lua state are its work. The Settings pointer
    // is dropped here: the tests reach the object through Settings::Instance(), and TearDown ends
    // it with Destroy().
    void SetUp() override {
        HudFixture::SetUp();
        manager->RegisterWindowType("Gameplay", &QLNGameplay::Create);
        SetSetting("encryptionkey", "UGxheUtleQ");
        new zvlib::Settings(str(prefsFolder.Dir().c_str()));
        ASSERT_EQ(Exec(kGameplayInstructions), "");
    }
    void TearDown() override {
        zvlib::Settings::Destroy();
        HudFixture::TearDown();
    }
    // The play screen of the keys given, with a HUD of the game's.
    QLNGameplay* OpenPlay(const std::string& keys, const std::string& magics = kMagicTables) {
        // Set before the dialog is made, and set anew for each window, so that magics from an
        // earlier call cannot carry over.
        EXPECT_EQ(Exec(MagicInfo(magics)), "");
        // The keys sit between two commas, so they must not be empty or end in a comma: either
        // would be a Lua syntax error and no window would open.
        const std::string table =
            "Gameplay { name = 'gp', characterinfo = {}, sceneinfo = {}, entityinfo = {}, "
            "animatedcursorinfo = {}, playlist = { location00 = {}, location01 = {}, location02 = {}, "
            "location04 = {} }, " +
            keys + ", GameplayHud { " + HudKeys() + ", " + kMagicButtons + " } }";
        EXPECT_EQ(Exec("PushModal('play'); MakeDialog { " + table + " }"), "");
        TModalWindow* top = manager->GetTopModal();
        // Null when no modal window is up or it has no child named 'gp', so callers assert the
        // result before using it.
        return top ? WindowCast<QLNGameplay>(top->FindChild("gp", -1)) : nullptr;
    }
    // lua_getfield pushes one value even for a missing name, where it is nil and the answer is
    // false. The pop keeps the stack level across repeated calls.
    bool IsGlobalFunction(const char* name) {
        lua_getfield(L, LUA_GLOBALSINDEX, name);
        const bool is = lua_isfunction(L, -1);
        lua_pop(L, 1);
        return is;
    }
    // A member, so the folder is still there while TearDown destroys the settings that were given
    // its path.
    zvlib::test::LogFolder prefsFolder;
};

TEST_F(QLNGameplayTest, KeysAreReadWithTheirDefaultsAndIntegersTruncated) {
    QLNGameplay* gp = OpenPlay(
        "tooltiphint = {}, particletimemove = 1200.9, particlehintmovetime = -7.8, "
        "particlesarcamount = 2.5, locationnumber = 4, journaltooltip = 'tip_journal', "
        "particlemagictodestinationfire = 'fire.lua'" +
        FlyTo());
    ASSERT_TRUE(gp);
    EXPECT_FALSE(gp->IsFailed()) << Log();
    // Integers lose their fraction toward zero: 1200.9 gives 1200, and -7.8 gives -7 where
    // rounding down would give -8.
    EXPECT_EQ(gp->GetParticleTimeMove(), 1200);
    EXPECT_EQ(gp->GetParticleHintMoveTime(), -7);
    // The arc amount is a float key and keeps its half.
    EXPECT_FLOAT_EQ(gp->GetParticlesArcAmount(), 2.5f);
    // This key was not in the description, so its default shows.
    EXPECT_EQ(gp->GetHudBackgroundOffset(), 0);
    EXPECT_EQ(gp->GetLocationNumber(), 4);
    EXPECT_EQ(gp->GetText(QLNGameplay::kJournalTooltip), str("tip_journal"));
    EXPECT_EQ(gp->GetText(QLNGameplay::kUseMagicOn), str(""));
    // Fire is slot 3, the same number as its magic_3 table; the slots whose keys were not given
    // stay empty.
    EXPECT_EQ(gp->GetMagicParticleScripts()[3], str("fire.lua"));
    EXPECT_EQ(gp->GetMagicParticleScripts()[0], str(""));
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(gp->GetFlyToPositions()[i].x, float(10 * i + 1)) << i;
        EXPECT_FLOAT_EQ(gp->GetFlyToPositions()[i].y, float(20 * i + 2)) << i;
    }
    // An empty tooltiphint table is enough; leaving the key out fails the window, as the
    // description error test shows.
    EXPECT_TRUE(gp->GetHintToolTip());
    EXPECT_EQ(data->record.gameState, 3u);
}

TEST_F(QLNGameplayTest, MagicsAreReadUpToTheFirstGapAndNeverPastTheFifth) {
    QLNGameplay* gp = OpenPlay("tooltiphint = {}" + FlyTo());
    ASSERT_TRUE(gp);
    EXPECT_FALSE(gp->IsFailed()) << Log();
    // An assertion rather than an expectation, because the next lines index both elements.
    ASSERT_EQ(gp->GetMagics().size(), 2u);
    EXPECT_EQ(gp->GetMagics()[0]->GetMagicIndex(), 0);
    EXPECT_EQ(gp->GetMagics()[1]->GetMagicIndex(), 1);
    // The magics are inventories of the location too.
    EXPECT_EQ(gp->FindInventory("magic_air"), gp->GetMagics()[1]);
    // A magic past the gap is not registered as an inventory either, so scripts cannot find it by
    // name.
    EXPECT_EQ(gp->FindInventory("magic_fire"), nullptr);
}

TEST_F(QLNGameplayTest, ASixthMagicIsLeftOutWithALogLine) {
    std::string six;
    // Six tables without a gap, so the limit of five is what ends the reading. The sixth repeats
    // 'earth', a name already accepted, which rules out an unknown name as the reason.
    const char* names[] = {"earth", "air", "water", "fire", "aether", "earth"};
    for (int i = 0; i < 6; ++i)
        six += std::string(i ? ", " : "") + "magic_" + std::to_string(i) + " = { name = 'magic_" + names[i] +
               "', x = " + std::to_string(100 + 60 * i) + ", y = 700 }";
    QLNGameplay* gp = OpenPlay("tooltiphint = {}" + FlyTo(), six);
    ASSERT_TRUE(gp);
    EXPECT_EQ(gp->GetMagics().size(), 5u);
    EXPECT_TRUE(LogHas("'magic_5' and later are ignored")) << Log();
}

TEST_F(QLNGameplayTest, AMissingFlightTargetIsReportedAndAimsAtTheCorner) {
    // Unlike a gap in the magics, a missing target does not end the reading: target 2 falls back
    // to (0, 0) while target 3 still gets x = 31.
    QLNGameplay* gp = OpenPlay("tooltiphint = {}" + FlyTo(2));
    ASSERT_TRUE(gp);
    EXPECT_FALSE(gp->IsFailed()) << Log();
    EXPECT_TRUE(LogHas("no 'flytopositions2' table, the target is (0, 0)")) << Log();
    EXPECT_FLOAT_EQ(gp->GetFlyToPositions()[2].x, 0.0f);
    EXPECT_FLOAT_EQ(gp->GetFlyToPositions()[3].x, 31.0f);
}

TEST_F(QLNGameplayTest, ADescriptionErrorLeavesTheWindowFailedAndStill) {
    struct Case {
        const char* keys;
        const char* magicGlobal;  // null: the usual one
        const char* message;
    };
    const Case cases[] = {
        {"locationnumber = 1", nullptr, "No tooltiphint table!"},
        {"tooltiphint = {}", "magicinventory = nil", "Cannot find 'magicinventory' in QLNGameplay!"},
        {"tooltiphint = {}", "magicinventory = {}", "Cannot find 'magicinfo' in Gameplay!"},
    };
    for (const Case& c : cases) {
        // The log grows over the cases, so the search starts from its length now and cannot find
        // an earlier case's message.
        const size_t mark = Log().size();
        // The good table is put back first, because the case before may have left the global nil
        // or empty.
        EXPECT_EQ(Exec(MagicInfo(kMagicTables)), "");
        if (c.magicGlobal) {
            EXPECT_EQ(Exec(c.magicGlobal), "");
        }
        // Written out instead of calling OpenPlay, which would set a good magicinventory again and
        // undo the case.
        const std::string table = std::string("Gameplay { name = 'gp', characterinfo = {}, ") + c.keys +
                                  FlyTo() + ", GameplayHud { " + HudKeys() + ", " + kMagicButtons + " } }";
        EXPECT_EQ(Exec("PushModal('play'); MakeDialog { " + table + " }"), "");
        TModalWindow* top = manager->GetTopModal();
        auto* gp = top ? WindowCast<QLNGameplay>(top->FindChild("gp", -1)) : nullptr;
        ASSERT_TRUE(gp) << c.message;
        EXPECT_TRUE(gp->IsFailed()) << c.message;
        EXPECT_NE(Log().find(c.message, mark), std::string::npos) << c.message << "\n" << Log();
        EXPECT_TRUE(gp->GetMagics().empty()) << c.message;
        EXPECT_FALSE(gp->IsInitialised()) << c.message;
        // Input and updates are ignored rather than running on a half-built window.
        EXPECT_FALSE(gp->OnMouseDown(TPoint(10, 10))) << c.message;
        EXPECT_TRUE(gp->Update()) << c.message;
        EXPECT_EQ(Exec("PopModal()"), "");
        // The window is popped and two frames run before the next case, which looks for its own
        // window as the top modal one.
        Run(2);
    }
}

TEST_F(QLNGameplayTest, TheJournalIsLockedInTheFirstLocationOnNormalDifficultyUntilItsTutorial) {
    // The journal tutorial has index 6 here, so its mark is bit 6 of tutorialsShown, or 64. The
    // bit comes from this table and not from the name.
    const std::string tutorials =
        ", tutorials = { info = { dialog = 'dialog.png' }, { name = 'tutorial_openjournal', index = 6 } }";
    struct Case {
        int location;
        int difficulty;
        bool shown;
        bool locked;
    };
    // The first row is the locked one: location 1, difficulty 1, tutorial not shown. The others
    // each change one of these three and unlock it.
    const Case cases[] = {{1, 1, false, true},
                          {1, 1, true, false},
                          {2, 1, false, false},
                          {1, 0, false, false},
                          {1, 2, false, false}};
    for (const Case& c : cases) {
        // The difficulty and the record go in before the window opens, since the lock is read
        // straight after opening, with no frame run between.
        zvlib::Settings::Instance()->SetDifficulty(c.difficulty);
        data->record.tutorialsShown = c.shown ? (1u << 6) : 0u;
        QLNGameplay* gp = OpenPlay("tooltiphint = {}, locationnumber = " + std::to_string(c.location) +
                                   tutorials + FlyTo());
        ASSERT_TRUE(gp);
        auto* hud = dynamic_cast<QLNGameplayHud*>(gp->GetHud());
        ASSERT_TRUE(hud);
        const std::string what =
            std::to_string(c.location) + "/" + std::to_string(c.difficulty) + "/" + std::to_string(c.shown);
        EXPECT_EQ(hud->journalLocked, c.locked) << what;
        ASSERT_TRUE(hud->GetJournalButton()) << what;
        EXPECT_EQ(hud->GetJournalButton()->IsDisabled(), c.locked) << what;
        EXPECT_EQ(Exec("PopModal()"), "");
        Run(2);
    }
}

TEST_F(QLNGameplayTest, TheMainScriptFunctionsGoWithTheWindowThatStillOwnsThem) {
    QLNGameplay* gp = OpenPlay("tooltiphint = {}" + FlyTo());
    ASSERT_TRUE(gp);
    for (const char* name : kQLNGameplayMainFunctions) EXPECT_TRUE(IsGlobalFunction(name)) << name;
    // Called through Lua to show that the global reaches this window's own pending flag.
    EXPECT_EQ(Exec("HudJournalPressed()"), "");
    EXPECT_TRUE(gp->IsJournalPending());
    EXPECT_EQ(Exec("PopModal()"), "");
    Run(3);

    // A window destroyed after a newer one was made leaves the newer one's.
    auto older = std::unique_ptr<QLNGameplay>(new QLNGameplay());
    // Both windows are made without a dialog; the constructor alone sets the functions, so the
    // newer window now owns them.
    auto newer = std::unique_ptr<QLNGameplay>(new QLNGameplay());
    older.reset();
    for (const char* name : kQLNGameplayMainFunctions) EXPECT_TRUE(IsGlobalFunction(name)) << name;
    newer.reset();
    for (const char* name : kQLNGameplayMainFunctions) EXPECT_FALSE(IsGlobalFunction(name)) << name;
}

TEST_F(QLNGameplayTest, TheJournalRequestIsSavedAfterTheLibraryPartAndRestored) {
    QLNGameplay* gp = OpenPlay("tooltiphint = {}" + FlyTo());
    ASSERT_TRUE(gp);
    // The part begins with this event name behind its length: 3, 'e', 'v', 'e'. Then come the
    // pending flag 1, the tab 3 and the page 3 that 'magic_fire' selects.
    gp->OnJournalCloseEvent("eve");
    gp->ShowJournalMagicPage("magic_fire");
    // Not in play yet: the opening waits.
    gp->OpenJournal(gp->GetJournalTab(), gp->GetJournalPage());
    std::vector<uint8_t> part;
    gp->SaveGameState(part);
    // No journal child: its tabs add nothing.
    EXPECT_EQ(part, (std::vector<uint8_t>{3, 'e', 'v', 'e', 1, 3, 3}));
    EXPECT_TRUE(gp->CheckGameState(part.data(), part.size()));
    // The length has to match exactly: the seven bytes pass, while the prefixes of 0 to 6 bytes
    // and the part with one byte added are refused.
    for (size_t cut = 0; cut < part.size(); ++cut) EXPECT_FALSE(gp->CheckGameState(part.data(), cut)) << cut;
    std::vector<uint8_t> longer = part;
    longer.push_back(0);
    EXPECT_FALSE(gp->CheckGameState(longer.data(), longer.size()));

    QLNGameplay fresh;
    fresh.LoadGameState(part.data(), part.size());
    EXPECT_EQ(fresh.GetJournalCloseEvent(), str("eve"));
    EXPECT_TRUE(fresh.IsJournalPending());
    EXPECT_EQ(fresh.GetJournalTab(), 3);
    EXPECT_EQ(fresh.GetJournalPage(), 3);

    // A damaged part leaves the request as it was, with a log line.
    const std::vector<uint8_t> badTab = {0, 1, 7, 0};
    QLNGameplay other;
    // The bytes are an empty event, pending 1, tab 7 and page 0. The layout is complete, so the
    // tab is what gets them refused, and the pending flag read before it must not stick.
    other.LoadGameState(badTab.data(), badTab.size());
    EXPECT_FALSE(other.IsJournalPending());
    EXPECT_EQ(other.GetJournalTab(), 0);
    EXPECT_TRUE(LogHas("the saved journal state is damaged")) << Log();
}

}  // namespace
}  // namespace velmora::test
