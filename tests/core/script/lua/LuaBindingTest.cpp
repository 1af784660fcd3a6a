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
    int x = -99, y = -99;
    double number = -99;
    float real = -99;
    bool flag = false;
    std::string tableKey;

    void SetPosition(str n, int a, int b) {
        name = n.CStr();
        x = a;
        y = b;
    }
    void SetNumber(double d) { number = d; }
    void SetReal(float f) { real = f; }
    void SetFlag(bool f) { flag = f; }
    str GetLabel(str s) { return str("label:") + s; }
    int Negative() { return -3; }
    float Half() { return 0.5f; }
    bool IsNamed(str s) { return name == s.CStr(); }
    void Fill(TLuaTable* t, str key) { tableKey = t->GetString(key.CStr(), "default").CStr(); }
    TMessage* Close() { return new TMessage(kCloseWindow, "modal"); }
    void Throw() { throw std::runtime_error("native trouble"); }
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
    void SetUp() override {
        ScriptFixture::SetUp();
        LuaBinding::Register(L, "SetPosition", &target, &Target::SetPosition);
        LuaBinding::Register(L, "SetNumber", &target, &Target::SetNumber);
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
    void Run(const char* text) { ASSERT_EQ(script->DoLuaString(text), 0) << text; }

    Target target;
};

struct PositionCase {
    const char* call;
    const char* name;
    int x, y;
};

class BindingPositions : public Binding, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(BindingPositions, ConvertsWithoutChecking) {
    Run(GetParam().call);
    EXPECT_EQ(target.name, GetParam().name);
    EXPECT_EQ(target.x, GetParam().x);
    EXPECT_EQ(target.y, GetParam().y);
}

INSTANTIATE_TEST_SUITE_P(
    Script, BindingPositions,
    ::testing::Values(PositionCase{"SetPosition('w', '10', 20.9)", "w", 10, 20},  // numeric text, truncation
                      PositionCase{"SetPosition('w', -1.7, -2.2)", "w", -1, -2},  // toward zero
                      PositionCase{"SetPosition({}, 1, 2)", "", 1, 2},            // a table is no text
                      PositionCase{"SetPosition(12, 'x', nil)", "12", 0, 0},      // number as text, junk as 0
                      PositionCase{"SetPosition()", "", 0, 0},                    // missing arguments
                      PositionCase{"SetPosition('w', 1, 2, 'extra')", "w", 1, 2},
                      PositionCase{"SetPosition('w', 1e300, -1e300)", "w", 2147483647, -2147483647 - 1},
                      PositionCase{"SetPosition('w', 0/0, 1)", "w", 0, 1}),
    [](const auto& info) { return CaseName(std::string(info.param.call), info.index); });

TEST_F(Binding, AnIntegerArgumentNoIntHoldsIsLoggedWithItsFunction) {
    Run("SetPosition('w', 1/0, 0/0)");
    EXPECT_EQ(target.x, 2147483647);
    EXPECT_EQ(target.y, 0);
    const std::string log = Log();
    EXPECT_NE(log.find("Script number inf for argument 2 of SetPosition is out of range"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Script number for argument 3 of SetPosition is not a number; 0 is used"),
              std::string::npos)
        << log;
    const size_t before = Log().size();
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
    Run("SetFlag(nil)");
    EXPECT_FALSE(target.flag);
}

TEST_F(Binding, Results) {
    Run("label = GetLabel('a') neg = Negative() half = Half() named = IsNamed('') sum = FreeAdd(2, 3) "
        "n = select('#', SetFlag(true)) raw = Raw(1, 2, 3)");
    EXPECT_EQ(String("label"), "label:a");
    EXPECT_EQ(Number("neg"), -3);
    EXPECT_EQ(Number("half"), 0.5);
    lua_getglobal(L, "named");
    EXPECT_TRUE(lua_isboolean(L, -1) && lua_toboolean(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(Number("sum"), 5);
    EXPECT_EQ(Number("n"), 0);
    EXPECT_EQ(Number("raw"), 3);
}

TEST_F(Binding, TableArgumentsLiveUntilTheNextCall) {
    Run("Fill({k = 'value'}, 'k')");
    EXPECT_EQ(target.tableKey, "value");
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
    EXPECT_NE(String("msg").find("native call failed: native trouble"), std::string::npos) << String("msg");
}

}  // namespace
}  // namespace VO50::test
