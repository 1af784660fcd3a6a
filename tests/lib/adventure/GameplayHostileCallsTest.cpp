// Every native function of a running play window's two Lua states (the
// window script's and the location's own), called with hostile arguments
// between frames: nil, NaN, infinities, numbers no int holds, huge and
// broken strings, tables whose metamethods fail, functions, coroutines and
// userdata of another kind. A call may fail, as a Lua error or with a log
// line; it may not crash, let a C++ exception through, or leave the window
// unable to answer a click. Run it in the AddressSanitizer build as well.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/script/lua/TScript.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowScript.h"
#include "lib/adventure/GameplayInventory.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// Where the test location puts the key in the hall.
constexpr int kKeyItemX = 624, kKeyItemY = 512;

// The values, made in the state they are passed in (index 1 is nil).
const char* const kHostileValues = R"(
gHostile = { n = 19 }
gHostile[2] = 0/0
gHostile[3] = 1/0
gHostile[4] = -1/0
gHostile[5] = 2^31
gHostile[6] = -2^31 - 1
gHostile[7] = 2^53
gHostile[8] = -0.5
gHostile[9] = ''
gHostile[10] = string.rep('x', 1048576)
gHostile[11] = '\255\254\192\128\237\160\128'
gHostile[12] = 'a\0b'
gHostile[13] = {}
gHostile[14] = setmetatable({}, { __index = function() error('no index') end,
                                  __newindex = function() error('no newindex') end,
                                  __tostring = function() error('no tostring') end,
                                  __len = function() error('no len') end })
gHostile[15] = function() error('called') end
gHostile[16] = coroutine.create(function() end)
gHostile[17] = newproxy(true)
gHostile[18] = true
gHostile[19] = { 1, 2, 3, x = 1/0, y = 0/0, name = 'hud' }
)";

// The global names a plain Lua state has: what the engine adds is the rest.
std::set<std::string> StandardNames() {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::set<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING) names.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    lua_close(L);
    return names;
}

// The native functions the engine registered as globals of L.
std::vector<std::string> NativeFunctions(lua_State* L) {
    static const std::set<std::string> standard = StandardNames();
    std::vector<std::string> out;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1) && !standard.count(lua_tostring(L, -2)))
            out.push_back(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    return out;
}

class GameplayHostileCalls : public GameplayLocationGl {
protected:
    void SetUp() override {
        GameplayLocationGl::SetUp();
        ASSERT_EQ(Exec("function MousePointer(over) end"), "");
    }
    // The location shown and in play, in a fresh window when the last one
    // went (a function whose work is to close it was called).
    TestGameplay* Playing() {
        while (manager->GetModalCount() > 1 && !PlayWindow()) {
            manager->PopModal();
            Frame();
        }
        TestGameplay* gp = PlayWindow();
        if (!gp) gp = OpenLocation();
        if (!gp) return nullptr;
        // Dialogs that calls pushed over it go.
        while (manager->GetTopModal() != gp->GetParentModal() && manager->GetModalCount() > 2) {
            manager->PopModal();
            Frame();
        }
        RunUntil(gp, Gameplay::kPlay);
        return gp;
    }
    TestGameplay* PlayWindow() {
        for (TModalWindow* modal = manager->GetTopModal(); modal; modal = modal->GetParentModal())
            if (auto* gp = WindowCast<TestGameplay>(modal->FindChild("gp", -1)))
                if (!manager->IsPendingDestruction(gp) && !gp->IsLocationComplete()) return gp;
        return nullptr;
    }
    // Calls name in L with each argument pattern and each hostile value.
    // The answer of every call is a Lua status: never an exception's.
    void CallWithHostileArguments(lua_State* L, const std::string& name) {
        lua_getglobal(L, "gHostile");
        const bool haveValues = lua_istable(L, -1);
        lua_pop(L, 1);
        if (!haveValues) {
            ASSERT_EQ(luaL_dostring(L, kHostileValues), 0) << lua_tostring(L, -1);
        }
        for (int pattern = 0; pattern < 4; ++pattern)
            for (int v = 1; v <= 19; ++v) {
                const int top = lua_gettop(L);
                lua_getglobal(L, name.c_str());
                if (!lua_isfunction(L, -1)) {
                    lua_settop(L, top);
                    return;  // a call before took it away
                }
                lua_getglobal(L, "gHostile");
                const int values = lua_gettop(L);
                auto push = [&] { lua_rawgeti(L, values, v); };
                int n = 0;
                switch (pattern) {
                    case 0:
                        push();
                        n = 1;
                        break;
                    case 1:
                        for (n = 0; n < 4; ++n) push();
                        break;
                    case 2:
                        lua_pushstring(L, "gp");
                        push();
                        push();
                        n = 3;
                        break;
                    default:
                        lua_pushnumber(L, 1);
                        push();
                        push();
                        n = 3;
                        break;
                }
                lua_remove(L, values);
                const int status = lua_pcall(L, n, LUA_MULTRET, 0);
                EXPECT_TRUE(status == 0 || status == LUA_ERRRUN || status == LUA_ERRMEM ||
                            status == LUA_ERRERR)
                    << name << " pattern " << pattern << " value " << v << ": status " << status;
                lua_settop(L, top);
            }
    }
};

TEST_F(GameplayHostileCalls, EveryNativeFunctionTakesHostileArgumentsAndTheWindowStillAnswersAClick) {
    TestGameplay* gp = Playing();
    ASSERT_NE(gp, nullptr);
    const std::vector<std::string> mainFunctions = NativeFunctions(manager->GetScript()->GetState());
    const std::vector<std::string> locationFunctions = NativeFunctions(gp->GetLocationScript()->GetState());
    ASSERT_GT(mainFunctions.size(), 40u);
    ASSERT_GT(locationFunctions.size(), 40u);

    std::vector<std::string> closers;
    for (int state = 0; state < 2; ++state)
        for (const std::string& name : state == 0 ? mainFunctions : locationFunctions) {
            gp = Playing();
            ASSERT_NE(gp, nullptr) << "before " << name << "\n" << Log();
            lua_State* L =
                state == 0 ? manager->GetScript()->GetState() : gp->GetLocationScript()->GetState();
            ASSERT_NO_FATAL_FAILURE(CallWithHostileArguments(L, name)) << name;
            for (int i = 0; i < 3; ++i) Frame();
            if (!PlayWindow()) closers.push_back(name);
        }

    // The location, in play, still finds the key by a click.
    gp = Playing();
    ASSERT_NE(gp, nullptr) << Log();
    ClickAt(kKeyItemX, kKeyItemY);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    EXPECT_TRUE(RunUntil(gp, Gameplay::kPlay)) << Log();
    EXPECT_EQ(gp->FindInventory("key")->GetPartsCounted(), 1);
    std::string closed;
    for (const auto& c : closers) closed += c + " ";
    RecordProperty("closers", closed);
}

}  // namespace
}  // namespace zvlib::test
