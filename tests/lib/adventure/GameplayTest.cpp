// The play window over the real window script: the stop messages of a
// location description, the start of a location through its states, one
// press per frame and the press swallowed while waiting for callbacks.

#include <gtest/gtest.h>

#include <memory>
#include <cstring>
#include <string>

#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "lib/LibraryWindowTypes.h"
#include "lib/adventure/Gameplay.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayScene.h"
#include "tests/lib/HeartbeatSupport.h"
#include "tests/lib/adventure/AdventureTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

std::vector<std::string> gEntityLog;

class TestGameplay : public Gameplay {
public:
    static TWindow* Create() { return new TestGameplay(); }
    bool RestoreLocationState() override { return false; }
    std::shared_ptr<GameplayFactory> CreateFactory() override {
        return std::make_shared<RecordingFactory>(&gEntityLog);
    }
};

const char* const kInstructions =
    "gameplayinstructions = { conversations = {}, scenes = { hall = { entities = {} } }, "
    "events = { start = 'gStarted = true' }, initial_event = 'start', active_scene = 'hall' }";

const char* const kHud =
    "GameplayHud { name = 'hud', background = { image = 'hud_bg.png' }, foreground = { image = 'hud_fg.png' "
    "}, "
    "progressbar = { image = 'hud_bar.png' }, inventorybounds = { x = 0, y = 700, w = 1024, h = 68 } }";

std::string WindowTable(const std::string& omit) {
    const char* keys[][2] = {{"characterinfo", "{}"},
                             {"sceneinfo", "{}"},
                             {"playlist", "{ location03 = {} }"},
                             {"entityinfo", "{}"},
                             {"animatedcursorinfo", "{}"}};
    std::string t = "TestGameplay { name = 'gp', locationnumber = 3, " + std::string(kHud);
    for (auto& kv : keys)
        if (omit != kv[0]) t += std::string(", ") + kv[0] + " = " + kv[1];
    return t + " }";
}

class GameplayWindow : public HeartbeatFixture {
protected:
    void SetUp() override {
        HeartbeatFixture::SetUp();
        RegisterLibraryWindowTypes();
        manager->RegisterWindowType("TestGameplay", &TestGameplay::Create);
        manager->RegisterWindowType("GameplayHud", &GameplayHud::Create);
    }
    TestGameplay* Open(const std::string& table) {
        EXPECT_EQ(Exec("PushModal('play'); MakeDialog { " + table + " }"), "");
        TModalWindow* top = manager->GetTopModal();
        return top ? WindowCast<TestGameplay>(top->FindChild("gp", -1)) : nullptr;
    }
    uint32_t now = 16;
};

struct StopCase {
    const char* name;
    const char* instructions;
    const char* omit;
    const char* message;
};

class GameplayStops : public GameplayWindow, public ::testing::WithParamInterface<StopCase> {};

TEST_P(GameplayStops, AMissingTableIsReportedAndTheWindowStaysUnfinished) {
    const StopCase& c = GetParam();
    ASSERT_EQ(Exec(c.instructions), "");
    std::string table = WindowTable(c.omit);
    if (std::string(c.omit) == "hud") table.replace(table.find(kHud), strlen(kHud), "Window {}");
    TestGameplay* gp = Open(table);
    ASSERT_NE(gp, nullptr);
    EXPECT_NE(Log().find(std::string("ERROR:") + c.message + "   FILE:gameplay LINE:"), std::string::npos)
        << Log();
    EXPECT_FALSE(gp->IsInitialised());
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_TRUE(gp->GetScenes().empty());
}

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
INSTANTIATE_TEST_SUITE_P(Tables, GameplayStops, ::testing::ValuesIn(kStops),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

TEST_F(GameplayWindow, AWrongLocationNumberFindsNoPlaylist) {
    ASSERT_EQ(Exec(kInstructions), "");
    std::string table = WindowTable("");
    table.replace(table.find("locationnumber = 3"), 18, "locationnumber = 12");
    Open(table);
    EXPECT_NE(Log().find("ERROR:Cannot find playlist for current location!   FILE:gameplay LINE:512"),
              std::string::npos);
}

TEST_F(GameplayWindow, StartsThroughTheTransitionStatesAndRunsTheInitialEvent) {
    ASSERT_EQ(Exec(kInstructions), "");
    TestGameplay* gp = Open(WindowTable(""));
    ASSERT_NE(gp, nullptr);
    ASSERT_TRUE(gp->IsInitialised()) << Log();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kStart);
    EXPECT_EQ(gp->GetPendingEvent(), str("start"));
    gp->Update();
    // Without a current scene the first one shows at once: loading.
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kLoading);
    ASSERT_NE(gp->GetCurrentScene(), nullptr);
    EXPECT_EQ(gp->GetCurrentScene()->GetName(), str("hall"));
    EXPECT_EQ(gp->GetPendingEvent(), str(""));
    lua_State* LS = gp->GetLocationScript()->GetState();
    lua_getglobal(LS, "gStarted");
    EXPECT_TRUE(lua_toboolean(LS, -1));
    lua_pop(LS, 1);
    gp->Update();  // nothing to load: progress 1
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kFadingIn);
    gp->Update();  // ready: the fade-in starts
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kTransition);
}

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
    EXPECT_FALSE(gp->IsInputAllowed());
    EXPECT_FALSE(gp->OnMouseUp(TPoint(5, 5)));
}

TEST_F(GameplayWindow, MainScriptFunctionsSurviveAnOlderWindowDestroyedLate) {
    ASSERT_EQ(Exec(kInstructions), "");
    auto* older = new TestGameplay();
    auto* newer = new TestGameplay();
    delete older;
    EXPECT_EQ(Eval("type(HudLeftClick)"), "function");
    delete newer;
    EXPECT_EQ(Eval("type(HudLeftClick)"), "nil");
}

}  // namespace
}  // namespace zvlib::test
