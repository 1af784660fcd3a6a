/*
 * Drives the game-state script functions by running Lua text and reading the globals it leaves
 * behind. The fixture registers the functions on its own Lua state, and the store is made on
 * demand while the platform member is alive. Teardown deletes the store, and with it the handlers
 * a test added, before the script goes away. The last test has no platform, so it shows the same
 * calls running with no store behind them.
 */
#include "core/platform/GameStateFunctions.h"

#include <gtest/gtest.h>

#include "core/platform/TGameState.h"
#include "tests/core/platform/TestPlatform.h"
#include "tests/core/script/ScriptFixture.h"

namespace VO50 {
namespace {

// Answers the host questions as told.
class AnsweringHandler : public TGameStateHandler {
public:
    bool SetState(const char*, const char*) override { return false; }
    bool QueryRestartMode() override { return restart; }
    bool QueryJumpToMenu() override { return menu; }
    bool restart = false;
    bool menu = false;
};

class GameStateFunctionsTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        RegisterGameStateFunctions(L);
    }
    void TearDown() override {
        TGameState::DeleteInstance();
        ScriptFixture::TearDown();
    }
    void Run(const char* lua) { ASSERT_EQ(script->DoLuaString(lua), 0) << lua << "\n" << Log(); }

    TestPlatform platform;
};

TEST_F(GameStateFunctionsTest, ScriptsWriteAndReadTheStore) {
    // Three counting writes give 3, as the 'x' is ignored. The table value reads back as empty
    // text, and so does a key that was not written, whose type is string rather than nil.
    Run("for i = 1, 3 do _SetState('++HintClicks', 'x') end\n"
        "_SetState('level', 4)\n"
        "_SetState(7, {})\n"
        "clicks = GetState('HintClicks'); level = GetState('level'); seven = GetState(7)\n"
        "kind = type(GetState('never')) .. ':' .. GetState('never')");
    EXPECT_EQ(String("clicks"), "3");
    EXPECT_EQ(String("level"), "4");
    EXPECT_EQ(String("seven"), "");
    EXPECT_EQ(String("kind"), "string:");
    EXPECT_STREQ(TGameState::Instance()->GetState("level").CStr(), "4");
}

TEST_F(GameStateFunctionsTest, QueriesAnswerBooleans) {
    // The store deletes this handler at teardown, so the raw pointer stays usable for the whole
    // test.
    auto* handler = new AnsweringHandler;
    TGameState::AddHandler(handler);
    Run("a = tostring(QueryMuteGame()) .. tostring(QueryRestartMode()) .. tostring(QueryJumpToMenu())");
    EXPECT_EQ(String("a"), "falsefalsefalse");
    handler->restart = true;
    handler->menu = true;
    // The handler does not override the mute query, so that yes comes from the stored value.
    Run("_SetState('mute', 1)\n"
        "a = tostring(QueryMuteGame()) .. tostring(QueryRestartMode()) .. tostring(QueryJumpToMenu())");
    EXPECT_EQ(String("a"), "truetruetrue");
}

TEST_F(GameStateFunctionsTest, RegistrarPutsTheFunctionsInTheScript) {
    static lua_State* target = nullptr;
    target = L;
    // With GetState removed, the last script can succeed just when the registrar has put it back.
    Run("GetState = nil");
    TGameState::SetScriptRegistrar([](TGameState*) { RegisterGameStateFunctions(target); });
    TGameState::Instance();
    TGameState::SetScriptRegistrar(nullptr);
    Run("_SetState('k', 'v'); k = GetState('k')");
    EXPECT_EQ(String("k"), "v");
}

TEST(GameStateFunctionsNoFacadeTest, WithoutAStoreReadsAreEmpty) {
    TScript script;
    RegisterGameStateFunctions(script.GetOwnState());
    ASSERT_EQ(script.DoLuaString("_SetState('k', 'v'); k = GetState('k'); m = QueryMuteGame()"), 0);
    EXPECT_STREQ(script.GetGlobalString("k").CStr(), "");
    EXPECT_EQ(TGameState::Instance(), nullptr);
}

}  // namespace
}  // namespace VO50
