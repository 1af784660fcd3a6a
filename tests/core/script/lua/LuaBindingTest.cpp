/*
 * Runs short Lua snippets against C++ functions bound through LuaBinding, then checks what reached
 * C++, what came back to Lua and what was logged. The Binding fixture registers the functions in
 * the Lua state before each test. The bound members share one Target, which records what it
 * received, so a refused call shows as a Target left untouched. Snippets leave their results in
 * Lua globals, which the tests read back with Number and String or from the Lua stack.
 */
#include <memory>
#include <stdexcept>
#include <string>

#include "core/script/lua/LuaBinding.h"
#include "tests/core/script/ScriptFixture.h"
#include "tests/support/CaseName.h"

namespace VO50::test {
namespace {

// Keeps what each bound member received.
struct Target {
    std::string name;
    // No case passes -99, so finding it afterwards means the call never arrived, which a default
    // of 0 could not show.
    int x = -99, y = -99;
    double number = -99;
    float real = -99;
    bool flag = false;
    std::string tableKey;
    // Counted only by SetPosition, Select and Twice, the members that take int arguments; a call
    // of FreeAdd or of another member leaves it alone.
    int calls = 0;

    void SetPosition(str n, int a, int b) {
        ++calls;
        name = n.CStr();
        x = a;
        y = b;
    }
    void Select(int i) {
        x = i;
        ++calls;
    }
    int Twice(int i) {
        ++calls;
        return 2 * i;
    }
    void SetNumber(double d) { number = d; }
    void SetReal(float f) { real = f; }
    void SetFlag(bool f) { flag = f; }
    str GetLabel(str s) { return str("label:") + s; }
    int Negative() { return -3; }
    float Half() { return 0.5f; }
    bool IsNamed(str s) { return name == s.CStr(); }
    // Dereferences t unchecked, so the binding has to supply a table object even when the script
    // passes something else. The text is copied during the call, so nothing here reads t later.
    void Fill(TLuaTable* t, str key) { tableKey = t->GetString(key.CStr(), "default").CStr(); }
    // Target keeps no pointer to the new message: it is handed over with the return value.
    TMessage* Close() { return new TMessage(kCloseWindow, "modal"); }
    void Throw() { throw std::runtime_error("native trouble"); }
    // Works on the Lua stack itself. The top is read before the push, so it is the number of
    // arguments: Raw(1, 2, 3) pushes 3. The returned 1 tells Lua how many results were pushed.
    int Raw(lua_State* L) {
        lua_pushnumber(L, lua_gettop(L));
        return 1;
    }
};

int FreeAdd(int a, int b) {
    return a + b;
}

class Binding : public ScriptFixture {
protected:
    // The base set-up goes first because L comes from ScriptFixture. The members are bound to the
    // address of target, which must stay valid while scripts can still call them.
    void SetUp() override {
        ScriptFixture::SetUp();
        LuaBinding::Register(L, "SetPosition", &target, &Target::SetPosition);
        LuaBinding::Register(L, "SetNumber", &target, &Target::SetNumber);
        LuaBinding::Register(L, "Select", &target, &Target::Select);
        LuaBinding::Register(L, "Twice", &target, &Target::Twice);
        LuaBinding::Register(L, "SetReal", &target, &Target::SetReal);
        LuaBinding::Register(L, "SetFlag", &target, &Target::SetFlag);
        LuaBinding::Register(L, "GetLabel", &target, &Target::GetLabel);
        LuaBinding::Register(L, "Negative", &target, &Target::Negative);
        LuaBinding::Register(L, "Half", &target, &Target::Half);
        LuaBinding::Register(L, "IsNamed", &target, &Target::IsNamed);
        LuaBinding::Register(L, "Fill", &target, &Target::Fill);
        LuaBinding::Register(L, "CreateCloseMessage", &target, &Target::Close);
        LuaBinding::Register(L, "Throw", &target, &Target::Throw);
        LuaBinding::RegisterRaw(L, "Raw", &target, &Target::Raw);
        LuaBinding::Register(L, "FreeAdd", &FreeAdd);
    }
    // Expects 0 even for snippets with a refused call, so a refusal must not surface as a Lua
    // error. A failed ASSERT leaves only this helper; the calling test carries on.
    void Run(const char* text) { ASSERT_EQ(script->DoLuaString(text), 0) << text; }

    Target target;
};

struct PositionCase {
    const char* call;
    const char* name;
    int x, y;
};

// Uses WithParamInterface, not TestWithParam, since Binding already brings in the gtest Test base
// and a second one would clash.
class BindingPositions : public Binding, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(BindingPositions, ConvertsOrRefusesTheCall) {
    Run(GetParam().call);
    EXPECT_EQ(target.name, GetParam().name);
    EXPECT_EQ(target.x, GetParam().x);
    EXPECT_EQ(target.y, GetParam().y);
}

// The two kinds of parameter differ: a table given for the text arrives as "" and the call goes
// on, while an int that cannot be converted stops the whole call, so the name stays empty although
// 12 would have been good text. Numbers beyond int end at the nearest limit: 1e300 gives
// 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Script, BindingPositions,
    ::testing::Values(PositionCase{"SetPosition('w', '10', 20.9)", "w", 10, 20},  // numeric text, truncation
                      PositionCase{"SetPosition('w', -1.7, -2.2)", "w", -1, -2},  // toward zero
                      PositionCase{"SetPosition({}, 1, 2)", "", 1, 2},            // a table is no text
                      PositionCase{"SetPosition(12, 3, 4)", "12", 3, 4},          // number as text
                      PositionCase{"SetPosition(12, 'x', nil)", "", -99, -99},    // junk: not called
                      PositionCase{"SetPosition()", "", -99, -99},                // missing: not called
                      PositionCase{"SetPosition('w', 1, 2, 'extra')", "w", 1, 2},
                      PositionCase{"SetPosition('w', 1e300, -1e300)", "w", 2147483647, -2147483647 - 1},
                      PositionCase{"SetPosition('w', 0/0, 1)", "", -99, -99}),  // NaN: not called
    [](const auto& info) { return CaseName(std::string(info.param.call), info.index); });

// A whole-number argument that is no number refuses the call: one line
// names the function and the argument, and the function is not called.
struct RefusedCase {
    const char* call;
    const char* line;  // the log line; empty when the call goes through
    int calls;         // the target's calls counted after it
};

class BindingWholeNumbers : public Binding, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(BindingWholeNumbers, RefuseWhatIsNoNumber) {
    Run(GetParam().call);
    const std::string log = Log();
    if (*GetParam().line) {
        EXPECT_NE(log.find(GetParam().line), std::string::npos) << log;
        // The first and the last match being at the same place proves that the word was logged
        // exactly once.
        EXPECT_EQ(log.find("refused"), log.rfind("refused")) << "one line\n" << log;
    } else {
        EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    }
    EXPECT_EQ(target.calls, GetParam().calls);
}

// Arguments count from 1 and include the text one, so SetPosition('w', 1) lacks argument 3. The
// line quotes text values, puts other types in angle brackets and tells a missing argument from an
// explicit nil. Both signs of NaN read as plain nan. Infinity is not refused.
INSTANTIATE_TEST_SUITE_P(
    Script, BindingWholeNumbers,
    ::testing::Values(
        RefusedCase{"Select(3)", "", 1}, RefusedCase{"Select('4')", "", 1},
        RefusedCase{"Select(' 0x10 ')", "", 1}, RefusedCase{"Select(-2.5)", "", 1},
        RefusedCase{"r = Twice(2)", "", 1}, RefusedCase{"SetPosition('w', '1', 2)", "", 1},
        RefusedCase{"Select('Ann')", "argument 1 of Select is not a number ('Ann'): the call is refused", 0},
        RefusedCase{"Select()", "argument 1 of Select is missing: the call is refused", 0},
        RefusedCase{"Select(nil)", "argument 1 of Select is not a number (<nil>): the call is refused", 0},
        RefusedCase{"Select(true)", "argument 1 of Select is not a number (<boolean>): the call is refused",
                    0},
        RefusedCase{"Select({})", "argument 1 of Select is not a number (<table>): the call is refused", 0},
        RefusedCase{"r = Twice('')", "argument 1 of Twice is not a number (''): the call is refused", 0},
        RefusedCase{"SetPosition('w', 1)", "argument 3 of SetPosition is missing: the call is refused", 0},
        RefusedCase{"SetPosition('w', 'x', 2)",
                    "argument 2 of SetPosition is not a number ('x'): the call is refused", 0},
        RefusedCase{"s = FreeAdd(1, '2x')",
                    "argument 2 of FreeAdd is not a number ('2x'): the call is refused", 0},
        RefusedCase{"Select(0/0)", "argument 1 of Select is not a number (nan): the call is refused", 0},
        RefusedCase{"Select(-(0/0))", "argument 1 of Select is not a number (nan): the call is refused", 0},
        RefusedCase{"Select('nan')", "argument 1 of Select is not a number ('nan'): the call is refused", 0},
        RefusedCase{"SetPosition('w', 1, 0/0)",
                    "argument 3 of SetPosition is not a number (nan): the call is refused", 0},
        RefusedCase{"Select(1/0)", "", 1}, RefusedCase{"Select('-inf')", "", 1}),
    [](const auto& info) { return CaseName(std::string(info.param.call), info.index); });

TEST_F(Binding, ARefusedCallGivesNoResult) {
    // Assigning from a call without results gives nil, which looks the same as a returned nil;
    // select('#', ...) tells them apart by counting 0 values. FreeAdd still runs, as the refusals
    // before it do not stop the chunk.
    Run("r = Twice('Ann') n = select('#', Twice()) s = FreeAdd(1, 2)");
    lua_getglobal(L, "r");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(Number("n"), 0);
    EXPECT_EQ(Number("s"), 3);
    EXPECT_EQ(target.calls, 0);
}

TEST_F(Binding, AnIntegerArgumentNoIntHoldsIsLoggedWithItsFunction) {
    Run("SetPosition('w', 1/0, -1/0)");
    EXPECT_EQ(target.x, 2147483647);
    EXPECT_EQ(target.y, -2147483647 - 1);
    const std::string log = Log();
    EXPECT_NE(log.find("Script number inf for argument 2 of SetPosition is out of range"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Script number -inf for argument 3 of SetPosition is out of range"), std::string::npos)
        << log;
    // The log still holds the two lines from above, so only the text added after this point is
    // searched.
    const size_t before = Log().size();
    // In Lua ^ binds tighter than the minus, so -2^31 is -2147483648, the lowest int. Both limits
    // are themselves in range.
    Run("SetPosition('w', -2^31, 2^31 - 1)");
    EXPECT_EQ(target.x, -2147483647 - 1);
    EXPECT_EQ(target.y, 2147483647);
    EXPECT_EQ(Log().substr(before).find("Script number"), std::string::npos) << "both fit";
}

TEST_F(Binding, SimpleValues) {
    Run("SetNumber('2.25') SetReal(0.1) SetFlag(0)");
    EXPECT_EQ(target.number, 2.25);
    EXPECT_FLOAT_EQ(target.real, 0.1f);
    EXPECT_TRUE(target.flag);  // 0 is true in Lua
    // The flag is true by now, so false can only come from this call and not from the default.
    Run("SetFlag(nil)");
    EXPECT_FALSE(target.flag);
}

TEST_F(Binding, Results) {
    // IsNamed('') holds because no SetPosition has run and the name is still empty. A void
    // function gives no value at all, hence n is 0.
    Run("label = GetLabel('a') neg = Negative() half = Half() named = IsNamed('') sum = FreeAdd(2, 3) "
        "n = select('#', SetFlag(true)) raw = Raw(1, 2, 3)");
    EXPECT_EQ(String("label"), "label:a");
    EXPECT_EQ(Number("neg"), -3);
    EXPECT_EQ(Number("half"), 0.5);
    lua_getglobal(L, "named");
    // The type is checked too, since lua_toboolean alone would accept any value but nil and false.
    EXPECT_TRUE(lua_isboolean(L, -1) && lua_toboolean(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(Number("sum"), 5);
    EXPECT_EQ(Number("n"), 0);
    EXPECT_EQ(Number("raw"), 3);
}

TEST_F(Binding, TableArgumentsLiveUntilTheNextCall) {
    Run("Fill({k = 'value'}, 'k')");
    EXPECT_EQ(target.tableKey, "value");
    // "default" replacing "value" shows that the call went through with an empty table; a refused
    // call would have left "value".
    Run("Fill(5, 'k')");  // a non-table reads as empty
    EXPECT_EQ(target.tableKey, "default");
}

TEST_F(Binding, MessageResults) {
    Run("m = CreateCloseMessage() t, n, w, o = m.type, m.name, m.window, m.other");
    EXPECT_EQ(Number("t"), kCloseWindow);
    EXPECT_EQ(String("n"), "modal");
    lua_getglobal(L, "w");
    lua_getglobal(L, "o");
    EXPECT_TRUE(lua_isnil(L, -1) && lua_isnil(L, -2));
    lua_pop(L, 2);
}

TEST_F(Binding, ExceptionsBecomeLuaErrors) {
    Run("ok, msg = pcall(Throw)");
    lua_getglobal(L, "ok");
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    // Searched for within the message, not compared whole, so Lua may add text around it.
    EXPECT_NE(String("msg").find("native call failed: native trouble"), std::string::npos) << String("msg");
}

}  // namespace
}  // namespace VO50::test
