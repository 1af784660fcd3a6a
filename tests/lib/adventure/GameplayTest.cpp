// The play window over the real window script: the stop messages of a
// location description, the start of a location through its states, one
// press per frame and the press swallowed while waiting for callbacks.

#include <gtest/gtest.h>

#include <memory>
#include <cstring>
#include <string>

#include "core/foundation/Settings.h"
#include "core/platform/TGameState.h"
#include "core/script/lua/TMessage.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "lib/adventure/Gameplay.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/frame/TM_Transform.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/LibraryWindowTypes.h"
#include "lib/widgets/Settings.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/adventure/GameplayTestSupport.h"
#include "tests/lib/frame/HeartbeatSupport.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// Builds a location description as Lua text, opens the window from it and checks the window's
// state, its log and the script globals. A test first runs the instructions in the main script and
// then opens the window, because the window looks for the global gameplayinstructions while it
// opens. The later tests use a fixture whose Start also runs the first update and forces the play
// state, so they begin past the loading states. Time moves only when a test sets the shared clock,
// so each delay below is exact. StopCase holds one broken description: the instructions to run,
// the window key to leave out, and the error expected in the log.
struct StopCase {
    const char* name;
    const char* instructions;
    const char* omit;
    const char* message;
};

// Joins the window fixture with the parameter interface, so each row of kStops gets its own
// freshly set up window manager and log.
class GameplayStops : public GameplayWindow, public ::testing::WithParamInterface<StopCase> {};

// The window object still exists after a stop: Open finds it by name, and only its initialised
// flag and empty scene list show that it gave up.
TEST_P(GameplayStops, AMissingTableIsReportedAndTheWindowStaysUnfinished) {
    const StopCase& c = GetParam();
    ASSERT_EQ(Exec(c.instructions), "");
    std::string table = WindowTable(c.omit);
    // WindowTable has no key called "hud", so omitting it drops nothing. The HUD's text is swapped
    // for a plain Window instead, which leaves a child in place but not one of the HUD type.
    if (std::string(c.omit) == "hud") table.replace(table.find(kHud), strlen(kHud), "Window {}");
    TestGameplay* gp = Open(table);
    ASSERT_NE(gp, nullptr);
    // The match ends at "LINE:", so these cases do not depend on where in the source the error is
    // raised.
    EXPECT_NE(Log().find(std::string("ERROR:") + c.message + "   FILE:gameplay LINE:"), std::string::npos)
        << Log();
    EXPECT_FALSE(gp->IsInitialised());
    // A stopped window reads kPlay while a complete one reads kStart, so the state word alone does
    // not tell whether opening succeeded.
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_TRUE(gp->GetScenes().empty());
}

// Each row lacks one thing the window needs. An empty omit matches no key and leaves the window
// table whole, so the fault then lies in the instructions. NoInventoryInfo has to list an
// inventory entry: the other rows also lack 'inventoryinfo', but without inventory it is not asked
// for.
const StopCase kStops[] = {
    {"NoHud", kInstructions, "hud", "Cannot find GameplayHud in Gameplay!"},
    {"NoInstructions", "gameplayinstructions = nil", "", "Cannot find gameplayinstructions global table!"},
    {"NoCharacterInfo", kInstructions, "characterinfo", "Cannot find 'dialoginfo' in Gameplay!"},
    {"NoConversations", "gameplayinstructions = { scenes = {} }", "",
     "Cannot find 'conversations' in location script!"},
    {"NoInventoryInfo", "gameplayinstructions = { conversations = {}, scenes = {}, inventory = { {} } }", "",
     "Cannot find 'inventoryinfo' in Gameplay!"},
    {"NoSceneInfo", kInstructions, "sceneinfo", "Cannot find 'sceneinfo' table for Gameplay!"},
    {"NoPlaylist", kInstructions, "playlist", "Cannot find 'playlist' table for Gameplay!"},
    {"NoEntityInfo", kInstructions, "entityinfo", "Cannot find 'entityinfo' table for Gameplay!"},
    {"NoScenes", "gameplayinstructions = { conversations = {} }", "",
     "Cannot find 'scenes' for current location!"},
    {"NoAnimatedCursorInfo", kInstructions, "animatedcursorinfo",
     "Cannot find 'animatedcursorinfo' in Gameplay!"},
};
// The row's name becomes part of the test's name, so names must be unique and hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Tables, GameplayStops, ::testing::ValuesIn(kStops),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

TEST_F(GameplayWindow, AWrongLocationNumberFindsNoPlaylist) {
    ASSERT_EQ(Exec(kInstructions), "");
    std::string table = WindowTable("");
    // 18 is the length of "locationnumber = 3". The table's playlist holds only location03, so
    // location 12 has no entry in it.
    table.replace(table.find("locationnumber = 3"), 18, "locationnumber = 12");
    Open(table);
    // Here the line number is part of the text searched for, unlike in the stop cases, so code
    // moved in the window's source can fail this test.
    EXPECT_NE(Log().find("ERROR:Cannot find playlist for current location!   FILE:gameplay LINE:512"),
              std::string::npos);
}

// The description's whole numbers go through the checked conversion: NaN
// and infinities never reach an int as they stand, and each is logged.
TEST_F(GameplayWindow, DescriptionNumbersNoIntHoldsAreRefusedOrHeldWithALogLine) {
    ASSERT_EQ(Exec(kInstructions), "");
    std::string table = WindowTable("");
    // The table ends in " }", so size() - 2 is the place just before the closing brace.
    // locationnumber now appears twice, and the test counts on the later value, which is NaN,
    // replacing the 3.
    table.insert(table.size() - 2,
                 ", portalscaletime = 0/0, timescenetransition = 1/0, boxdialogpositionx = -1/0, "
                 "locationnumber = 3 + 0/0 * 0");
    TestGameplay* gp = Open(table);
    ASSERT_NE(gp, nullptr);
    const std::string log = Log();
    for (const char* line : {"Script number for 'portalscaletime' is not a number; 0 is used",
                             "Script number inf for 'timescenetransition' is out of range",
                             "Script number -inf for 'boxdialogpositionx' is out of range",
                             "Script number for 'locationnumber' is not a number; 0 is used"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// The expected path is kStart, kLoading, kFadingIn, kTransition, with one update for each step.
TEST_F(GameplayWindow, StartsThroughTheTransitionStatesAndRunsTheInitialEvent) {
    ASSERT_EQ(Exec(kInstructions), "");
    TestGameplay* gp = Open(WindowTable(""));
    ASSERT_NE(gp, nullptr);
    ASSERT_TRUE(gp->IsInitialised()) << Log();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kStart);
    // Opening only queues the initial event. It runs in the first update, after which the pending
    // name is empty again.
    EXPECT_EQ(gp->GetPendingEvent(), str("start"));
    gp->Update();
    // Without a current scene the first one shows at once: loading.
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kLoading);
    ASSERT_NE(gp->GetCurrentScene(), nullptr);
    EXPECT_EQ(gp->GetCurrentScene()->GetName(), str("hall"));
    EXPECT_EQ(gp->GetPendingEvent(), str(""));
    // The event's code ran in the location script, which is reached through the window, so
    // gStarted is read from that state and not with Eval.
    lua_State* LS = gp->GetLocationScript()->GetState();
    lua_getglobal(LS, "gStarted");
    EXPECT_TRUE(lua_toboolean(LS, -1));
    // Takes the value pushed by lua_getglobal off again, leaving the script's stack as it was.
    lua_pop(LS, 1);
    gp->Update();  // nothing to load: progress 1
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kFadingIn);
    gp->Update();  // ready: the fade-in starts
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kTransition);
}

// The return value and the pending click are separate answers: a press while waiting returns true
// and leaves no click, a press in play returns false and leaves one.
TEST_F(GameplayWindow, OnePressAFrameAndNoneWhileWaiting) {
    ASSERT_EQ(Exec(kInstructions), "");
    TestGameplay* gp = Open(WindowTable(""));
    ASSERT_NE(gp, nullptr);
    gp->SetStateWord(Gameplay::kWaiting);
    EXPECT_TRUE(gp->OnMouseDown(TPoint(5, 5)));
    EXPECT_FALSE(gp->IsClickPending());
    gp->SetStateWord(Gameplay::kPlay);
    EXPECT_FALSE(gp->OnMouseDown(TPoint(5, 5)));
    EXPECT_TRUE(gp->IsClickPending());
    // The pending click itself blocks further input in this frame; no update has run yet to use it
    // up.
    EXPECT_FALSE(gp->IsInputAllowed());
    EXPECT_FALSE(gp->OnMouseUp(TPoint(5, 5)));
}

// Both windows provide the same main script functions. Deleting the older one must leave
// HudLeftClick alone, since the newer still needs it, and deleting the newer must then clear it.
TEST_F(GameplayWindow, MainScriptFunctionsSurviveAnOlderWindowDestroyedLate) {
    ASSERT_EQ(Exec(kInstructions), "");
    auto* older = new TestGameplay();
    auto* newer = new TestGameplay();
    delete older;
    EXPECT_EQ(Eval("type(HudLeftClick)"), "function");
    delete newer;
    EXPECT_EQ(Eval("type(HudLeftClick)"), "nil");
}

// Three misses within 1000 ms set off the crazy click. Start adds this text inside the window
// table after a comma of its own, so it has no comma at either end.
const char* const kCrazyClick =
    "crazyclick = { name = 'crazy' }, crazyclickcounttoactivate = 3, crazyclicktimetoremoveclick = 1000, "
    "crazyclickpathduration = 400, fadeintime = 100, fadeinalpha = 1, delayout = 200, fadeouttime = 100";

TEST_F(GameplayInPlay, AClickOnNothingIsAMissedClickAndThreeInTimeAreACrazyClick) {
    TestGameplay* gp = Start(kCrazyClick);
    ASSERT_NE(gp, nullptr);
    ASSERT_NE(TGameState::Instance(), nullptr);
    // The count lives in the game-state store and not in the window, so the test compares
    // differences and not absolute values.
    const int before = InvalidClicks();
    PointAt(500, 300);
    Click(gp, 16);
    EXPECT_EQ(gp->GetMissedClicks().size(), 1u);
    EXPECT_EQ(gp->GetMissedClicks().front()->position.x, 500.0f);
    EXPECT_EQ(InvalidClicks(), before + 1);
    // A click ages out of the count once it is older than the window.
    Click(gp, 1200);
    // The first miss is 1200 ms old, past the 1000 ms limit, so only the new one counts. Two more
    // at 100 ms each make three within 200 ms.
    EXPECT_EQ(gp->GetRecentMissedClicks().size(), 1u);
    EXPECT_FALSE(gp->IsCrazyClickMode());
    Click(gp, 100);
    EXPECT_FALSE(gp->IsCrazyClickMode());
    Click(gp, 100);
    EXPECT_TRUE(gp->IsCrazyClickMode());
    EXPECT_TRUE(gp->GetRecentMissedClicks().empty());
    // Reaching the mode empties the recent list but not the list of marks, which holds all four
    // misses: one aged out and three that counted.
    EXPECT_EQ(gp->GetMissedClicks().size(), 4u);  // the marks still fade
    EXPECT_EQ(InvalidClicks(), before + 4);
    EXPECT_FALSE(gp->GetHud()->IsEnabled());
    // While the mark runs every press is taken and ignored.
    gp->Update();
    EXPECT_TRUE(gp->OnMouseDown(TPoint(500, 300)));
    EXPECT_FALSE(gp->IsClickPending());
    // Called by hand in place of the mark's own end; it must also enable the HUD again.
    gp->OnCrazyClickEnded();
    EXPECT_FALSE(gp->IsCrazyClickMode());
    EXPECT_TRUE(gp->GetHud()->IsEnabled());
}

TEST_F(GameplayInPlay, AClickOnNothingWithInventoryHeldDropsItAndIsNoMiss) {
    // Must run before Start, since the window makes its inventory on opening. With inventory
    // listed, 'inventoryinfo' becomes required, hence the extra key below.
    ASSERT_EQ(Exec("gameplayinstructions.inventory = { { name = 'key' } }"), "");
    TestGameplay* gp = Start("inventoryinfo = {}");
    ASSERT_NE(gp, nullptr);
    ASSERT_NE(gp->FindInventory("key"), nullptr);
    gp->SetHeldInventory(gp->FindInventory("key"));
    const int before = InvalidClicks();
    PointAt(500, 300);
    Click(gp, 16);
    EXPECT_EQ(gp->GetHeldInventory(), nullptr);
    EXPECT_TRUE(gp->GetMissedClicks().empty());
    EXPECT_EQ(InvalidClicks(), before);
}

TEST_F(GameplayInPlay, PauseMessagesAskForTheDialogOnlyWhenRunningAndPauseAgainOnlyWhenPaused) {
    ASSERT_EQ(Exec("gameplayinstructions.inventory = { { name = 'key' } }"), "");
    TestGameplay* gp = Start("inventoryinfo = {}");
    ASSERT_NE(gp, nullptr);
    GameplayInventory* key = gp->FindInventory("key");
    ASSERT_NE(key, nullptr);
    // 1001 asks for the pause dialog and 1002 pauses again. OnMessage returns true even when it
    // does nothing, so the checks look at the dialog count and the held item.
    TMessage ask(1001), again(1002);
    gp->SetHeldInventory(key);
    EXPECT_TRUE(gp->OnMessage(&again));  // not paused: nothing
    EXPECT_EQ(gp->GetHeldInventory(), key);
    EXPECT_TRUE(gp->OnMessage(&ask));
    EXPECT_EQ(Eval("gPauseDialogs"), "1");
    gp->Pause();
    EXPECT_TRUE(gp->IsPaused());
    EXPECT_EQ(gp->GetHeldInventory(), nullptr);
    EXPECT_TRUE(gp->OnMessage(&ask));  // paused: no second dialog
    EXPECT_EQ(Eval("gPauseDialogs"), "1");
    // The window is already paused, so IsPaused cannot show a second pause. An item is put back in
    // hand because pausing drops it, which makes the repeat visible.
    gp->SetHeldInventory(key);
    EXPECT_TRUE(gp->OnMessage(&again));  // paused: everything pauses once more
    EXPECT_EQ(gp->GetHeldInventory(), nullptr);
    EXPECT_TRUE(gp->IsPaused());
    gp->Resume();
    EXPECT_FALSE(gp->IsPaused());
}

TEST_F(GameplayInPlay, CursorKindsAndTheLoadingCursorShownOnlyAfterItsDelay) {
    TestGameplay* gp = Start(
        "loadingcursortimetoshow = 300, cursordefault = 'c_def', cursorpickup = 'c_pick', cursorhint = "
        "'c_hint', "
        "cursorpointer = 'c_point', cursordefaultbusy = 'c_busy', cursorloading = 'c_load'");
    ASSERT_NE(gp, nullptr);
    // The kinds are written as plain numbers, which pins their values. The default comes last so
    // that the loop leaves the cursor ready for the delay check.
    const struct {
        void (Gameplay::*setter)();
        int kind;
    } kinds[] = {{&Gameplay::SetCursorPickup, 2},
                 {&Gameplay::SetCursorHint, 5},
                 {&Gameplay::SetCursorPointer, 8},
                 {&Gameplay::SetCursorDefaultBusy, 9},
                 {&Gameplay::SetCursorDefault, 0}};
    for (const auto& k : kinds) {
        (gp->*k.setter)();
        EXPECT_EQ(gp->GetCursorKind(), k.kind);
    }
    // Each call adds 100 ms to the wait. Two calls reach 200 of the 300 ms and change nothing;
    // after the restart below, the third call reaches 300 and shows the loading cursor.
    Clock().delta = 100;
    gp->UpdateLoadingCursor();
    gp->UpdateLoadingCursor();
    EXPECT_EQ(gp->GetCursorKind(), Gameplay::kCursorDefault);
    gp->SetCursorPointer();  // any change restarts the wait
    gp->UpdateLoadingCursor();
    gp->UpdateLoadingCursor();
    EXPECT_EQ(gp->GetCursorKind(), Gameplay::kCursorPointer);
    gp->UpdateLoadingCursor();
    EXPECT_EQ(gp->GetCursorKind(), Gameplay::kCursorLoading);
    EXPECT_EQ(gp->GetLoadingWait(), 0);
    gp->SetCursorPointer();
    EXPECT_EQ(gp->GetCursorKind(), Gameplay::kCursorPointer);
}

// A button's pointer hook may put another picture up behind the play
// window's back: the kind asked for next shows its own again, even when it
// is the kind asked for last. A kind whose picture the overlay lacks is
// said once in the log, not each time it is asked for.
TEST_F(GameplayInPlay, AKindAskedForShowsItsPictureAgainAfterAHookChangedIt) {
    TestGameplay* gp = Start(
        "cursordefault = 'c_def', cursorpointer = 'c_point', cursorpickup = 'c_pick', "
        "cursors = { { main = { name = 'c_def' } }, { main = { name = 'c_point' } } }");
    ASSERT_NE(gp, nullptr);
    CursorOverlayController* overlay = Settings::Instance()->GetCursorOverlay();
    ASSERT_NE(overlay, nullptr);
    gp->SetCursorPointer();
    EXPECT_TRUE(overlay->IsCurrent("c_point"));
    // Changes the overlay straight from the script, so the window still holds kCursorPointer as
    // its kind. Skipping the next request as unchanged would leave the wrong picture up.
    ASSERT_EQ(Eval("SetCurrent('c_def')"), "true");  // a hook, as the pointer leaves its button
    gp->SetCursorPointer();
    EXPECT_TRUE(overlay->IsCurrent("c_point"));
    EXPECT_EQ(gp->GetCursorKind(), Gameplay::kCursorPointer);
    const std::string said = "ERROR:Cannot find cursor 'c_pick'";
    // Remembers the log's length so that only lines written by the three requests are searched.
    const size_t before = Log().size();
    for (int i = 0; i < 3; ++i) gp->SetCursorPickup();
    const std::string log = Log().substr(before);
    const size_t first = log.find(said);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(said, first + 1), std::string::npos) << log;
    // The kind is kept even though the overlay has no picture for it.
    EXPECT_EQ(gp->GetCursorKind(), Gameplay::kCursorPickup);
}

TEST_F(GameplayInPlay, AZoomTransitionWithoutClickedAreaScalesAndFadesAboutThePointer) {
    TestGameplay* gp = Start("portalscaletime = 200, portalstartscale = 1, portalendscale = 3");
    ASSERT_NE(gp, nullptr);
    // The pointer is placed first because the zoom takes its centre from it when no area was
    // clicked.
    PointAt(300, 200);
    gp->ShowSceneZoom("hall");
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kTransition);
    TM_Transform2D& t = gp->GetTransitionTransform();
    EXPECT_EQ(t.GetX(), 300.0f);
    EXPECT_EQ(t.GetY(), 200.0f);
    EXPECT_EQ(t.GetAlpha(), 1.0f);
    EXPECT_EQ(t.GetScaleX(), 1.0f);
    // Without this flag, a jump straight from scale 1 to 3 would pass, because scale and alpha
    // also agree at both ends.
    bool between = false;  // scale and fade move together
    // Five steps of 100 ms run well past the 200 ms zoom, so the end values must also hold once it
    // is over.
    for (int i = 0; i < 5; ++i) {
        Clock().delta = 100;
        Clock().lastTime += 100;
        TransformManager::Instance()->Update();
        // Scale runs from 1 to 3, so scale 2 gives (2 - 1) / 2 = 0.5, and alpha must then be 0.5
        // as well.
        const float progress = (t.GetScaleX() - 1.0f) / 2.0f;
        EXPECT_NEAR(t.GetAlpha(), 1.0f - progress, 1e-3);
        between |= progress > 0.1f && progress < 0.9f;
    }
    EXPECT_TRUE(between);
    EXPECT_NEAR(t.GetScaleX(), 3.0f, 1e-4);
    EXPECT_NEAR(t.GetAlpha(), 0.0f, 1e-4);
}

}  // namespace
}  // namespace zvlib::test
