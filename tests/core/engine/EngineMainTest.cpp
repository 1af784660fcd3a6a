/*
 * Runs the engine's start and shutdown through EngineMain on a null application, and checks the
 * order of the steps, what the game's init can see and the exit code. The fixture installs an
 * environment whose RecordHooks wraps the platform hooks, so that each notes its name before the
 * real work. The init and exit callbacks write to the same list, which therefore shows the order
 * across hooks and callbacks. The callbacks are plain function pointers, so they take their orders
 * from file-level variables and leave their findings there.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/engine/EngineMain.h"
#include "core/host/app/null/NullApp.h"
#include "core/foundation/Settings.h"
#include "core/platform/TGameState.h"
#include "core/platform/TPlatform.h"
#include "core/platform/TPlatformData.h"
#include "core/platform/TPlatformHooks.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"
#include "tests/core/foundation/support/TestFolder.h"

namespace VO50 {
namespace {

std::vector<std::string> gSteps;
// The hooks as they were before recording. The recording lambdas capture nothing, so they reach
// the real work through this global.
TPlatformHooks gOriginal;
// The answer RecordingInit gives. True also makes it open a screen and post a quit with gQuitCode,
// which ends the main loop.
bool gInitAnswer = false;
int gQuitCode = 0;
// The tests index this by position: 0 memorymax, 1 virtualvram, 2 keep, 3 cheatcode, 4 the command
// line, 5 the window manager, 6 the command line kept in the game state. Entry 7, the screen,
// exists only when gInitAnswer is true.
std::vector<std::string> gSeenInInit;

// Each hook records its name, then does the engine's own work.
#define ZV_RECORD0(field)                       \
    hooks.field = [] {                          \
        gSteps.push_back(#field);               \
        if (gOriginal.field) gOriginal.field(); \
    }
// The same for hooks that receive the platform data. The argument serves both as the member to
// replace and as the text recorded, and an empty original is skipped.
#define ZV_RECORD_DATA(field)                       \
    hooks.field = [](TPlatformData& data) {         \
        gSteps.push_back(#field);                   \
        if (gOriginal.field) gOriginal.field(data); \
    }

void RecordHooks(TPlatformHooks& hooks) {
    // This copy must come first: taken after the replacements, it would hold the recorders, and
    // each would call itself without end.
    gOriginal = hooks;
    ZV_RECORD_DATA(createWindowManager);
    ZV_RECORD0(registerImageFormats);
    ZV_RECORD_DATA(createWindowScript);
    ZV_RECORD0(registerSoundSources);
    ZV_RECORD0(applyRenderOptions);
    ZV_RECORD0(freeScratchArrays);
    ZV_RECORD_DATA(deleteWindowManager);
    ZV_RECORD0(deleteGlyphRasteriser);
    ZV_RECORD0(deleteRenderer);
    ZV_RECORD0(deleteSoundManager);
    ZV_RECORD0(unregisterImageFormats);
}

std::unique_ptr<host::App> MakeNullApp() {
    return std::make_unique<host::NullApp>();
}

bool RecordingInit(const char* commandLine) {
    gSteps.push_back("init");
    // Copied during init, because the singletons and settings are gone once EngineMain returns.
    gSeenInInit = {
        GetSetting("memorymax", "").CStr(),
        GetSetting("virtualvram", "").CStr(),
        GetSetting("keep", "").CStr(),
        GetSetting("cheatcode", "").CStr(),
        commandLine,
        TWindowManager::Instance() && TWindowManager::Instance()->GetScript() ? "manager+script" : "none",
        TGameState::Instance() ? TGameState::Instance()->GetState("cmdline").CStr() : "",
    };
    if (gInitAnswer) {
        TPlatform::Instance()->SetScreenMode(800, 600, false, false, 0);
        gSeenInInit.push_back(TWindowManager::Instance()->GetScreen() ? "screen" : "no screen");
        TPlatform::Instance()->PostQuitMessage(gQuitCode);
    }
    return gInitAnswer;
}

void RecordingExit() {
    gSteps.push_back("exit");
}

class EngineMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the engine starts, so that its log lands in the temporary folder where Log()
        // looks for it.
        setenv("XDG_DATA_HOME", mData.Path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", mRuntime.Path().c_str(), 1);
        gSteps.clear();
        gSeenInInit.clear();
        gInitAnswer = false;
        gQuitCode = 0;
        TEngineEnvironment environment;
        environment.makeFramework = &MakeNullApp;
        environment.adjustHooks = &RecordHooks;
        SetEngineEnvironment(environment);
    }
    void TearDown() override {
        // A default environment takes the null application and the recorders out again for tests
        // that follow in this process.
        SetEngineEnvironment(TEngineEnvironment());
        SetLogFolder(nullptr);
        ClearSettings();
    }
    // Runs the engine to its end and returns its exit code: the posted quit code, 1 when init
    // answers false, or -1 when the embedding window is null.
    int Run(const char* commandLine) {
        return EngineMain(nullptr, nullptr, commandLine, 1, &RecordingInit, nullptr, nullptr, nullptr,
                          &RecordingExit, false);
    }
    std::string Log() const {
        return test::ReadFileBytes(mData.Path() + "/Farrowmint/Velmora Application/logfile.txt");
    }

    test::TestFolder mData;
    test::TestFolder mRuntime;
};

TEST_F(EngineMainTest, InitFalseStillExitsAndShutsDownInOrder) {
    // As if from the settings file: the budgets are replaced, options stay.
    SetSetting("memorymax", "1");
    SetSetting("virtualvram", "2");
    SetSetting("noflipcenter", "1");
    // The budgets set above are 1 and 2. Init sees neither: memorymax has the engine's own figure,
    // and virtualvram has 99, so the options switch has the last word over the budget.
    const int code = Run("game options=virtualvram=99&keep=yes --cheat abc def");
    EXPECT_EQ(code, 1);
    // The whole list is compared, so a hook that runs twice or out of turn fails too. Exit is
    // called although init answered false. Shutdown is not a plain reversal: the image formats are
    // registered second but unregistered last.
    const std::vector<std::string> expected = {
        "createWindowManager",
        "registerImageFormats",
        "createWindowScript",
        "registerSoundSources",
        "applyRenderOptions",
        "init",
        "exit",
        "freeScratchArrays",
        "deleteWindowManager",
        "deleteGlyphRasteriser",
        "deleteRenderer",
        "deleteSoundManager",
        "unregisterImageFormats",
    };
    EXPECT_EQ(gSteps, expected);
    // Stops here if init never ran, since the lines below index the vector.
    ASSERT_EQ(gSeenInInit.size(), 7u);
    EXPECT_EQ(gSeenInInit[0], "536870912");
    EXPECT_EQ(gSeenInInit[1], "99");
    EXPECT_EQ(gSeenInInit[2], "yes");
    EXPECT_EQ(gSeenInInit[3], "abc");
    EXPECT_EQ(gSeenInInit[4], "game options=virtualvram=99&keep=yes --cheat abc def");
    EXPECT_EQ(gSeenInInit[5], "manager+script");
    EXPECT_EQ(gSeenInInit[6], gSeenInInit[4]);

    const std::string log = Log();
    EXPECT_NE(log.find("Velmora Application, version "), std::string::npos) << log;
    EXPECT_NE(log.find("zvInit returned FALSE: going to immediate shutdown."), std::string::npos) << log;
    EXPECT_EQ(TPlatform::Instance(), nullptr);
    EXPECT_EQ(TWindowManager::Instance(), nullptr);
    EXPECT_EQ(TGameState::Instance(), nullptr);
    EXPECT_STREQ(GetSetting("memorymax", "<absent>").CStr(), "<absent>");
}

// The Lua type of each game-state function in the window script, seen from
// the game's init.
std::vector<std::string> gGameStateTypes;

// Looks at the script while it exists, during init, and returns false on both paths so that the
// run goes straight to shutdown. Without a manager or script the list stays empty and the test's
// comparison fails.
bool GameStateTypesInit(const char*) {
    gGameStateTypes.clear();
    TWindowManager* manager = TWindowManager::Instance();
    lua_State* L = manager && manager->GetScript() ? manager->GetScript()->GetOwnState() : nullptr;
    if (!L) return false;
    for (const char* name :
         {"GetState", "_SetState", "QueryMuteGame", "QueryRestartMode", "QueryJumpToMenu"}) {
        // Pushes nil for an unknown name, so there is one value to inspect and one to pop for each
        // name.
        lua_getglobal(L, name);
        gGameStateTypes.push_back(std::string(name) + " " + lua_typename(L, lua_type(L, -1)));
        lua_pop(L, 1);
    }
    // A value stored through one function must come back through the other; the global door
    // carries it out to C++.
    manager->GetScript()->DoLuaString("_SetState('door', 'open') door = GetState('door')");
    gGameStateTypes.push_back(manager->GetScript()->GetGlobalString("door").CStr());
    return false;
}

TEST_F(EngineMainTest, TheWindowScriptHasTheGameStateFunctions) {
    EngineMain(nullptr, nullptr, "game", 1, &GameStateTypesInit, nullptr, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(gGameStateTypes,
              (std::vector<std::string>{"GetState function", "_SetState function", "QueryMuteGame function",
                                        "QueryRestartMode function", "QueryJumpToMenu function", "open"}));
}

TEST_F(EngineMainTest, InitTrueOpensTheScreenAndReturnsTheQuitCode) {
    gInitAnswer = true;
    gQuitCode = 7;
    EXPECT_EQ(Run("game"), 7);
    ASSERT_EQ(gSeenInInit.size(), 8u);
    EXPECT_EQ(gSeenInInit[7], "screen");
    EXPECT_EQ(Log().find("zvInit returned FALSE"), std::string::npos);
    EXPECT_EQ(gSteps.back(), "unregisterImageFormats");
}

TEST_F(EngineMainTest, NullEmbeddingWindowEndsWithMinusOne) {
    // A switch that names window 0 is refused before init, whereas a line without the switch runs
    // normally.
    EXPECT_EQ(Run("game -wnd=0"), -1);
    EXPECT_EQ(std::find(gSteps.begin(), gSteps.end(), "init"), gSteps.end());
    EXPECT_EQ(TPlatform::Instance(), nullptr);
}

TEST_F(EngineMainTest, EmbeddedRunIsMarked) {
    gInitAnswer = true;
    // Any handle but zero would do here. The 0 returned is gQuitCode as SetUp left it.
    EXPECT_EQ(Run("game -wnd=1a2b"), 0);
    EXPECT_NE(std::find(gSteps.begin(), gSteps.end(), "init"), gSteps.end());
}

TEST_F(EngineMainTest, WorkingDirSwitchChangesTheCurrentFolder) {
    test::TestFolder target;
    const std::string folder = target / "with blank";
    std::filesystem::create_directory(folder);
    // The folder's name contains a blank, so the switch needs the quotes.
    const std::string line = "game -wd=\"" + folder + "\" --multiple";
    gInitAnswer = true;
    EXPECT_EQ(Run(line.c_str()), 0);
    EXPECT_EQ(std::filesystem::current_path().string(), folder);
}

}  // namespace
}  // namespace VO50

namespace VO50 {
namespace {

std::string gSystemMode;

bool SystemModeInit(const char*) {
    // Tells a missing game state from one whose mode is empty, which is what a line without a
    // portal switch must give.
    gSystemMode = TGameState::Instance() ? TGameState::Instance()->GetState("systemmode").CStr() : "no store";
    return false;
}

TEST_F(EngineMainTest, PortalSwitchesInstallTheirHandlers) {
    const struct {
        const char* commandLine;
        const char* mode;
    } cases[] = {
        {"game", ""},         {"game -msn", "msn"},  {"game -zylom", "zylom"},
        {"game -aol", "aol"}, {"game -pq=1", "msn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        // No case expects this text, so a run that never reaches init cannot pass on the answer of
        // the case before.
        gSystemMode = "not run";
        EngineMain(nullptr, nullptr, c.commandLine, 1, &SystemModeInit, nullptr, nullptr, nullptr, nullptr,
                   false);
        EXPECT_EQ(gSystemMode, c.mode);
        ClearSettings();
    }
}

}  // namespace
}  // namespace VO50
