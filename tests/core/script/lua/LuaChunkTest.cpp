#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/script/lua/LuaChunk.h"

namespace VO50::test {
namespace {

// The code compiled (not run) and read.
LuaChunkFunction Compiled(lua_State* L, const std::string& code) {
    LuaChunkFunction chunk;
    EXPECT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "=case"), 0) << lua_tostring(L, -1);
    EXPECT_TRUE(ReadLuaFunction(L, &chunk));
    lua_settop(L, 0);
    return chunk;
}

std::string UsesSaid(const std::vector<LuaGlobalUse>& uses) {
    std::string out;
    for (const LuaGlobalUse& use : uses)
        out += use.name + (use.called ? "()" : "") + ":" + std::to_string(use.line) + " ";
    return out;
}

struct UsesCase {
    const char* what;
    const char* code;
    const char* reads;
    const char* sets;
    bool madeUnseen;
};

// What a function and the functions it makes read and set, by their
// instructions, with their lines: a global by its name, or through _G; a
// read the code calls is marked "()".
const UsesCase kUses[] = {
    {"ReadAndSet", "Loc03 = Loc03 or {}", "Loc03:1 ", "Loc03:1 ", false},
    {"ThroughG", "_G.Data = _G.Data or { visits = 0 }", "_G:1 _G:1 Data:1 ", "Data:1 ", false},
    {"ThroughGByString", "_G['Data'] = 1", "_G:1 ", "Data:1 ", false},
    {"ThroughALocalG", "local G = _G\nlocal x = 1\nG.kept = x", "_G:1 ", "kept:3 ", false},
    {"LocalsAreNoGlobals", "local a = 1\nlocal function f(b) return a + b end\nreturn f(2)", "", "", false},
    {"InAFunctionItMakes", "function Go()\n  ShowScene(sigilvault)\n  seen = true\nend",
     "ShowScene():2 sigilvault:2 ", "Go:1 seen:3 ", false},
    {"AFieldOfAnotherTable", "local t = {}\nt.x = y", "y:2 ", "", false},
    {"AfterTheGIsGone", "local t = _G\nt = {}\nt.x = 1", "_G:1 ", "", false},
    {"AKeyNotWrittenOut", "local k = 'a'\n_G[k] = 1", "_G:2 ", "", true},
    {"RawSet", "rawset(_G, 'x', 1)", "rawset():1 _G:1 ", "", true},
    {"LoadString", "loadstring('x = 1')()", "loadstring():1 ", "", true},
    // What the code calls: a global, or a local that holds one; a method
    // is the table's.
    {"ACallThroughALocal", "local f = Foo\nf(1)\nreturn G(2)", "Foo():1 G():3 ", "", false},
    {"AMethod", "obj:go(x)", "obj:1 x:1 ", "", false},
    // A closure's upvalues follow it as pseudo-instructions: no code.
    {"AClosureOverLocals", "local a, b = 1, 2\nlocal f = function() return a + b end\nz = f()", "", "z:3 ",
     false},
    // A table of more than 50 items is set in batches.
    {"ALongList",
     "t = "
     "{1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,"
     "37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55}\nu = v",
     "v:2 ", "t:1 u:2 ", false},
};

class GlobalUses : public ::testing::TestWithParam<UsesCase> {};

TEST_P(GlobalUses, AreReadFromTheCodeWithTheirLines) {
    lua_State* L = luaL_newstate();
    const UsesCase& c = GetParam();
    const LuaGlobalUses uses = GlobalUsesOf(Compiled(L, c.code));
    EXPECT_EQ(UsesSaid(uses.reads), c.reads);
    EXPECT_EQ(UsesSaid(uses.sets), c.sets);
    EXPECT_EQ(uses.madeUnseen, c.madeUnseen);
    lua_close(L);
}

INSTANTIATE_TEST_SUITE_P(Code, GlobalUses, ::testing::ValuesIn(kUses),
                         [](const ::testing::TestParamInfo<UsesCase>& info) { return info.param.what; });

struct TestedCase {
    const char* what;
    const char* code;
    const char* reads;  // each read in order, "?" after one only tested
};

// Which reads the code only tests, from what its instructions do with the
// value on every way on: tested first, nothing else done with it before.
const TestedCase kTested[] = {
    {"OrADefault", "local D = Loc03ImageFolder or 'images/loc03/'\nreturn D", "Loc03ImageFolder? "},
    {"AndItsField", "local a = Y and Y.z\nreturn a", "Y? Y! "},
    {"IfThen", "if X then X.go() end", "X? X! "},
    {"Not", "local first = not seenBefore\nreturn first", "seenBefore? "},
    {"EqualToNil", "if count == nil then count = 0 end", "count? "},
    {"NotEqualToNil", "if V ~= nil then V.x = 1 end", "V? V! "},
    {"ALocalTestedLater", "local x = X\nlocal n = 1\nif x then print(x) end", "X? print "},
    {"ThroughG", "_G.Data = _G.Data or {}", "_G _G Data? "},
    {"InALoop", "for i = 1, 3 do if not seen then seen = true end end", "seen? "},
    {"AnArgumentTested", "print(Z or 1, W and 2)", "print Z? W? "},
    // What uses the value.
    {"AnArgument", "ShowScene(sigilvault)", "ShowScene sigilvault "},
    {"Called", "Foo()", "Foo "},
    {"Joined", "local s = 'a' .. Name\nreturn s", "Name "},
    {"Added", "n = Count + 1", "Count "},
    {"Indexed", "local v = T.x or 1\nreturn v", "T "},
    {"StoredInATable", "t = { a = X or 1, b = Y }", "X? Y "},
    {"SetAsAGlobal", "Copy = Original", "Original "},
    {"Returned", "return X", "X "},
    {"ComparedWithAString", "if Mode == 'night' then end", "Mode "},
    {"UsedBeforeItsTest", "local x = X\nprint(x)\nif x then end", "X print "},
    {"UsedOnOneWay", "local x = X\nif c then print(x) elseif x then end", "X c? print "},
    {"KeptByAClosure", "local x = X\nf = function() return x end\nif x then end", "X "},
    {"DroppedUntested", "local x = nothing_here\nerror('broken')", "nothing_here error "},
    // A way that reaches the function's end with the value unused drops it.
    {"DroppedAtTheEndOnOneWay", "local x = X\nif c and x then end", "X? c? "},
    // A value passed in a tail call is used, as in any call.
    {"PassedInATailCall", "local x = X\nif c then return print(x) end\nif x then end", "X c? print "},
    // A read only made once a test of the same global found it set (!):
    // after a return that an unset value takes, too; not after a default
    // nor in the block an unset value enters.
    {"GuardedToTheEndByAReturn", "if not X then return end\nX()\nX.y = 1", "X? X! X! "},
    {"EqualToNilThenReturn", "if V == nil then return end\nV.x = 1", "V? V! "},
    {"NotGuardedAfterADefault", "local d = X or 1\nX()", "X? X "},
    {"NotGuardedInTheElse", "if X then else X() end", "X? X "},
    {"NotGuardedByAnotherGlobal", "if Y then X() end", "Y? X "},
};

class TestedReads : public ::testing::TestWithParam<TestedCase> {};

TEST_P(TestedReads, AreToldFromWhatTheCodeDoesWithTheValue) {
    lua_State* L = luaL_newstate();
    const TestedCase& c = GetParam();
    std::string said;
    for (const LuaGlobalUse& use : GlobalUsesOf(Compiled(L, c.code)).reads)
        said += use.name + (use.onlyTested ? "? " : use.guarded ? "! " : " ");
    EXPECT_EQ(said, c.reads);
    lua_close(L);
}

INSTANTIATE_TEST_SUITE_P(Code, TestedReads, ::testing::ValuesIn(kTested),
                         [](const ::testing::TestParamInfo<TestedCase>& info) { return info.param.what; });

// An event's text written in a place's table is found with the line it
// stands on, in the function that writes it; a text made by code is not.
TEST(LuaChunk, AStringIsFoundWhereTheCodeWritesIt) {
    lua_State* L = luaL_newstate();
    const LuaChunkFunction chunk = Compiled(L,
                                            "local function made()\n"
                                            "  return { go = \"ShowScene('vault')\" }\n"
                                            "end\n"
                                            "gameplayinstructions = {\n"
                                            "  events = {\n"
                                            "    open = \"ActivateArea('gate')\",\n"
                                            "    late = [[\n"
                                            "A()\n"
                                            "B()]],\n"
                                            "    built = 'Show' .. 'Scene()',\n"
                                            "  },\n"
                                            "}\n");
    int line = 0;
    std::string source;
    for (const auto& [text, at] : {std::pair<std::string, int>{"ActivateArea('gate')", 6},
                                   {"A()\nB()", 9},
                                   {"ShowScene('vault')", 2}}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(FindStringConstant(chunk, text, &line, &source));
        EXPECT_EQ(line, at);
        EXPECT_EQ(source, "=case");
    }
    EXPECT_FALSE(FindStringConstant(chunk, "ShowScene()", &line, &source));
    // A global's name is no value written.
    EXPECT_FALSE(FindStringConstant(chunk, "gameplayinstructions", &line, &source));
    lua_close(L);
}

}  // namespace
}  // namespace VO50::test
