/*
 * Feeds short Lua chunks and script files to a TScript and checks what comes back through four
 * channels: the returned status, globals left behind, the Lua stack depth and the log text. Most
 * cases define or change globals in one DoLuaString call and read them afterwards with String or
 * Number, which give an empty string or 0 for a global that is not set. The later cases write
 * files into the fixture's directory and run them by engine name, through the code cache behind
 * RunScript and LoadScriptCode. Many cases end by checking that the stack is empty, since a
 * leftover value would shift the indexes used by the next call.
 */
#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/script/lua/LuaBinding.h"
#include "core/script/lua/LuaChunk.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TScriptCode.h"
#include "tests/core/script/ScriptFixture.h"
#include "tests/support/CaseName.h"

namespace VO50::test {
namespace {

using ScriptHost = ScriptFixture;

TEST_F(ScriptHost, StateHasTheNamedLibrariesOnly) {
    ASSERT_EQ(script->DoLuaString(
                  "kinds = type(string) .. type(table) .. type(package) .. type(jit) .. type(io) .. "
                  "type(os) .. type(math) .. type(debug) .. type(coroutine)"),
              0);
    // Read in the order of the concatenation: string, table, package and jit are tables, io, os,
    // math and debug are nil, and coroutine is a table.
    EXPECT_EQ(String("kinds"), "tabletabletabletablenilnilnilniltable");
    lua_getglobal(L, "_SCRIPT");
    EXPECT_EQ(lua_touserdata(L, -1), script);
    lua_pop(L, 1);
    EXPECT_EQ(TScript::FromState(L), script);
}

TEST_F(ScriptHost, JitSwitchIsAccepted) {
    ASSERT_EQ(script->DoLuaString("before = jit.status() jit.off() after = jit.status()"), 0);
    lua_getglobal(L, "before");
    lua_getglobal(L, "after");
    // The globals were pushed as before, then after, so -2 is the status before jit.off() and -1
    // the one following it.
    EXPECT_TRUE(lua_toboolean(L, -2));
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_pop(L, 2);
    DisableJit(L);
    // Only the status is checked: a script may still call jit.on() without an error once
    // DisableJit has run.
    EXPECT_EQ(script->DoLuaString("jit.on() again = jit.status()"), 0);
}

TEST_F(ScriptHost, SearchPathIsStoredAsAValue) {
    ASSERT_EQ(script->DoLuaString("p = package.path"), 0);
    EXPECT_EQ(String("p"), kDefaultSearchPath);
    // Quotes and brackets in a path are data, not code.
    const char* odd = "x';evil=1;--]]?.lua";
    script->SetSearchPath(odd);
    ASSERT_EQ(script->DoLuaString("p = package.path"), 0);
    EXPECT_EQ(String("p"), odd);
    // Were the path pasted into a quoted Lua string, its quote would close that string and evil=1
    // would run as a statement.
    EXPECT_EQ(String("evil"), "");
}

TEST_F(ScriptHost, GlobalsOfEveryState) {
    // select('#', ...) counts results, so n = 0 proves that an empty table spreads to no values at
    // all, not to a single nil.
    ASSERT_EQ(script->DoLuaString("a, b, c = toparams({1, 'two', 3}) n = select('#', toparams({}))"), 0);
    EXPECT_EQ(Number("a"), 1);
    EXPECT_EQ(String("b"), "two");
    EXPECT_EQ(Number("c"), 3);
    EXPECT_EQ(Number("n"), 0);

    // The bound values come before the call's own: x = 1, y = 2, z = nil, and 100 arrives as a
    // fourth argument that the function ignores. So s is 3 and t is nil. If the trailing nil were
    // dropped from the bound list, 100 would land in z and t would read "100".
    ASSERT_EQ(script->DoLuaString(
                  "local f = GetClosure(function(x, y, z) return x + y, z end, 1, 2, nil) s, t = f(100)"),
              0);
    EXPECT_EQ(Number("s"), 3);
    EXPECT_EQ(String("t"), "");

    // DumpTable sends its text to DebugOut, which keeps nothing.
    ASSERT_EQ(
        script->DoLuaString("local t = {1, {2, {3}}} t.self = t "
                            "local seen DebugOut = function(x) seen = x end DumpTable(t) dumped = seen"),
        0);
    const std::string dumped = String("dumped");
    // rfind with position 0 can match only at the very start, so this is a prefix test that does
    // not search the rest of the dump.
    EXPECT_EQ(dumped.rfind("Dump Table: \n  1 -> 1\n\n", 0), 0u) << dumped;
    EXPECT_NE(dumped.find("  2 -> {\n    1 -> 2\n\n    2 -> {\n      1 -> 3\n\n    }\n  }\n"),
              std::string::npos)
        << dumped;
    // Each level of nesting adds two spaces, from two at the top, so twelve spaces place the
    // marker at the sixth level of t.self.
    EXPECT_NE(dumped.find("            ...\n"), std::string::npos) << dumped;  // a loop stops at depth
    EXPECT_EQ(script->DoLuaString("Dumptable({}) DebugOut('x')"), 0);
}

TEST_F(ScriptHost, AlertWritesTheLuaError) {
    ASSERT_EQ(script->DoLuaString("_ALERT('something odd')"), 0);
    EXPECT_NE(Log().find(": Lua error: something odd\n"), std::string::npos) << Log();
}

TEST_F(ScriptHost, SyntaxErrorIsLoggedReportedAndTheStackKept) {
    ASSERT_EQ(script->DoLuaString("function LuaErrorMessage(m) reported = m end"), 0);
    // A value already on the stack before the failing call. Finding it alone at index 1 afterwards
    // shows that the failure removed only what it had pushed itself.
    lua_pushnumber(L, 42);
    const int status = script->DoLuaString("x = = 1");
    EXPECT_EQ(status, LUA_ERRSYNTAX);
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tonumber(L, 1), 42);
    // The chunk is named by its own text, hence [string "x = = 1"]. The same message, with its
    // "when parsing" tail, must reach both the log and LuaErrorMessage.
    const std::string message =
        "Lua Error: [string \"x = = 1\"]:1: unexpected symbol near '='\n\twhen parsing";
    EXPECT_NE(Log().find(": DoLuaString x = = 1 " + message + "\n"), std::string::npos) << Log();
    EXPECT_EQ(String("reported"), message);
}

TEST_F(ScriptHost, RunErrorGoesThroughAlert) {
    const int status = script->DoLuaString("error('boom')");
    EXPECT_EQ(status, LUA_ERRRUN);
    EXPECT_EQ(lua_gettop(L), 0);
    // The lowercase "Lua error:" is the prefix _ALERT writes; parse failures reported by
    // DoLuaString say "Lua Error:" instead.
    EXPECT_NE(Log().find("Lua error: [string \"error('boom')\"]:1: boom"), std::string::npos) << Log();
}

TEST_F(ScriptHost, AFailingErrorHandlerDoesNotAbort) {
    ASSERT_EQ(script->DoLuaString("function LuaErrorMessage(m) error('handler broke') end"), 0);
    // The status stays that of the original syntax error; the handler's own failure shows up only
    // in the log.
    EXPECT_EQ(script->DoLuaString("x = = 1"), LUA_ERRSYNTAX);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_NE(Log().find("handler broke"), std::string::npos) << Log();
    ASSERT_EQ(script->DoLuaString("LuaErrorMessage = 12"), 0);  // not even a function
    EXPECT_EQ(script->DoLuaString("("), LUA_ERRSYNTAX);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptHost, ResultsStayWhenAsked) {
    // The -1 takes the whole text, and the 2 is the number of results to leave on the stack, where
    // the caller must clear them.
    EXPECT_EQ(script->DoLuaString("return 1, 'b'", -1, 2), 0);
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_EQ(lua_tonumber(L, 1), 1);
    EXPECT_STREQ(lua_tostring(L, 2), "b");
    lua_settop(L, 0);
    // A length cuts the text; one past its end is clamped.
    EXPECT_EQ(script->DoLuaString("v = 12345", 6), 0);
    // The first six characters of "v = 12345" are "v = 12".
    EXPECT_EQ(Number("v"), 12);
    EXPECT_EQ(script->DoLuaString("w = 9", 1000), 0);
    EXPECT_EQ(Number("w"), 9);
}

TEST_F(ScriptHost, TooManyResultsFailureIsLogged) {
    // Loading only pushes the compiled function, so RunFunction finds it on the stack and calls it
    // with 0 arguments, asking for 3 results.
    ASSERT_EQ(luaL_loadstring(L, "error('x')"), 0);
    EXPECT_EQ(script->RunFunction(0, 3), LUA_ERRRUN);
    // Code 2 is LUA_ERRRUN: the message is written for a failed call that asked for several
    // results, though the real cause here is the script's error.
    EXPECT_NE(Log().find("TScript::RunFunction failure. Too many return results? (3, FAILURE CODE 2)"),
              std::string::npos);
    lua_settop(L, 0);
}

TEST_F(ScriptHost, PopReaders) {
    // Each reader takes the top value, so they must be called in the reverse of the return order:
    // table, string, number.
    ASSERT_EQ(script->DoLuaString("return 2.5, 'txt', {0.1, 0.2, 0.3}", -1, 3), 0);
    const TColor color = script->PopColor();
    EXPECT_FLOAT_EQ(color.r, 0.1f);
    EXPECT_FLOAT_EQ(color.b, 0.3f);
    // The table has three entries, so the missing fourth component reads as 0.
    EXPECT_EQ(color.a, 0.0f);
    EXPECT_STREQ(script->PopString().CStr(), "txt");
    EXPECT_EQ(script->PopNumber(), 2.5);
    EXPECT_EQ(lua_gettop(L), 0);
}

struct BoolCase {
    // A Lua expression, placed after "return " to form the chunk.
    const char* value;
    bool expected;
    const char* logLine;  // empty: none
};

class PopBoolRules : public ScriptFixture, public ::testing::WithParamInterface<BoolCase> {};

TEST_P(PopBoolRules, JudgesByType) {
    // Exactly one result is kept, so a PopBool that removes one value leaves the stack empty.
    ASSERT_EQ(script->DoLuaString((std::string("return ") + GetParam().value).c_str(), -1, 1), 0);
    EXPECT_EQ(script->PopBool(), GetParam().expected);
    EXPECT_EQ(lua_gettop(L), 0);
    // An empty logLine turns the check round: PopBool must then have logged nothing.
    if (*GetParam().logLine)
        EXPECT_NE(Log().find(GetParam().logLine), std::string::npos) << Log();
    else
        EXPECT_EQ(Log().find("PopBool"), std::string::npos);
}

// These rules differ from Lua's own truth, where 0, strings and tables all count as true. Here 0
// is false, -2 is true, and a string or table gives false with a log line; type 5 is LUA_TTABLE.
// Values such as {} or -2 are not valid gtest case names, so CaseName makes one from the value and
// its index.
INSTANTIATE_TEST_SUITE_P(
    Script, PopBoolRules,
    ::testing::Values(BoolCase{"nil", false, ""}, BoolCase{"true", true, ""}, BoolCase{"false", false, ""},
                      BoolCase{"0", false, ""}, BoolCase{"-2", true, ""},
                      BoolCase{"'yes'", false, "PopBool used on lua string yes"},
                      BoolCase{"{}", false,
                               "PopBool used on a type that isn't a number, a boolean, or nil. (type: 5)"}),
    [](const auto& info) { return CaseName(std::string(info.param.value), info.index); });

TEST_F(ScriptHost, GlobalAccessorsKeepTheStack) {
    script->SetGlobalString("name", "value");
    script->SetGlobalNumber("count", 3);
    EXPECT_EQ(String("name"), "value");
    EXPECT_EQ(Number("count"), 3);
    EXPECT_EQ(String("missing"), "");
    // The global exists but holds a string, which counts as no table.
    EXPECT_EQ(script->GetGlobalTable("name"), nullptr);
    ASSERT_EQ(script->DoLuaString("t = {k = 'v'}"), 0);
    TLuaTable* table = script->GetGlobalTable("t");
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->GetString("k", "d").CStr(), "v");
    // The caller owns the wrapper GetGlobalTable returns.
    delete table;
    // A strict globals table raises errors on reads; native code stays safe.
    ASSERT_EQ(
        script->DoLuaString("setmetatable(_G, {__index = function(_, k) error('no global ' .. k) end})"), 0);
    // __index is called only for absent keys, so an unset name is needed to raise the error. The
    // read has to be protected, because a Lua error outside a protected call ends in the panic
    // function.
    EXPECT_EQ(String("undefined"), "");
    EXPECT_NE(Log().find("no global undefined"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
}

// --- script files --------------------------------------------------------

TEST_F(ScriptHost, RunScriptAndTheCodeCache) {
    // Counts its own runs, so the value of ran tells how often this text was executed.
    WriteFile("cached.lua", "ran = (ran or 0) + 1\n");
    const str name = EngineName("cached.lua").c_str();
    EXPECT_TRUE(script->RunScript(name));
    EXPECT_EQ(Number("ran"), 1);

    std::shared_ptr<TScriptCode> first = LoadScriptCode(name, str(), nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetClassName(), "TScriptCode");
    EXPECT_EQ(first->GetState(), TAsset::kLoaded);
    // The cache answers from now on, even when the file changes.
    WriteFile("cached.lua", "ran = 100\n");
    // Comparing the pointers shows that the same object came back, not an equal one compiled
    // again.
    EXPECT_EQ(LoadScriptCode(name, str(), nullptr), first);
    EXPECT_TRUE(script->RunScript(name));
    // The cached text takes ran from 1 to 2; reading the changed file would have given 100.
    EXPECT_EQ(Number("ran"), 2);
    // Options after "?" are not part of the file name.
    EXPECT_NE(LoadScriptCode((EngineName("cached.lua") + "?x").c_str(), str(), nullptr), nullptr);
}

TEST_F(ScriptHost, ACompileFailureIsCachedToo) {
    WriteFile("broken.lua", "x = = 2\n");
    const str name = EngineName("broken.lua").c_str();
    str error;
    EXPECT_EQ(LoadScriptCode(name, str(), &error), nullptr);
    EXPECT_NE(std::string(error.CStr()).find("unexpected symbol"), std::string::npos) << error.CStr();

    WriteFile("broken.lua", "x = 2\n");
    str again;
    // The file is now valid, yet the name still gives no code: the first failure stands for later
    // loads and for RunScript.
    EXPECT_EQ(LoadScriptCode(name, str(), &again), nullptr);
    EXPECT_FALSE(script->RunScript(name));
    EXPECT_EQ(Number("x"), 0);
}

TEST_F(ScriptHost, RunScriptFailures) {
    EXPECT_FALSE(script->RunScript(""));
    EXPECT_FALSE(script->RunScript(EngineName("absent.lua").c_str()));
    EXPECT_EQ(Log(), "");  // a missing file is no error

    WriteFile("bad.lua", "local t = nil\nreturn t.field\n");
    EXPECT_FALSE(script->RunScript(EngineName("bad.lua").c_str()));
    // The 2 after the colon is the status LUA_ERRRUN; the ":2:" in the next check is a line
    // number, as t.field is read on the file's second line.
    EXPECT_NE(Log().find("Failed to run script ::" + mDir + "/bad.lua: 2"), std::string::npos) << Log();
    // The cached code keeps the file's name for its errors, the line and
    // the local's name.
    EXPECT_NE(Log().find("Lua error: ::" + mDir + "/bad.lua:2: attempt to index local 't' (a nil value)"),
              std::string::npos)
        << Log();

    WriteFile("syntax.lua", "if\n");
    EXPECT_FALSE(script->RunScript(EngineName("syntax.lua").c_str()));
    EXPECT_NE(Log().find("Lua error: ::" + mDir + "/syntax.lua:2: unexpected symbol near '<eof>'"),
              std::string::npos)
        << Log();
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptHost, ARunScriptThatReturnsAFunctionStartsACoroutine) {
    WriteFile("window.lua", "return function() built = 1 coroutine.yield() built = 2 end\n");
    EXPECT_TRUE(script->RunScript(EngineName("window.lua").c_str()));
    // RunScript itself runs the returned function up to its first yield, so built is 1 before
    // anything resumes it.
    EXPECT_EQ(Number("built"), 1);
    EXPECT_TRUE(script->IsSuspended());
    // Resumes after the yield and lets the function finish.
    script->Run();
    EXPECT_EQ(Number("built"), 2);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptHost, PrecompiledChunksRun) {
#ifndef ZV_LUAC
    GTEST_SKIP() << "luac5.1 not found";
#else
    const std::string source =
        WriteFile("pre.lua", "local function twice(x) return 2 * x end\nprecompiled = twice(21)\n");
    const std::string output = mDir + "/pre.luac";
    // WriteFile returns the path it wrote, which luac reads here; the quotes keep spaces in either
    // path from splitting the arguments.
    const std::string command = std::string(ZV_LUAC) + " -o '" + output + "' '" + source + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(script->RunScript(EngineName("pre.luac").c_str()));
    EXPECT_EQ(Number("precompiled"), 42);
#endif
}

// The code LoadScriptCode caches, read back: the chunk's functions with
// their constants and the line of each instruction, so that what the
// program says of a script names its line.
TEST_F(ScriptHost, TheCachedCodeKeepsItsLines) {
    WriteFile("lines.lua", "local a = 1\nlocal function f(b)\n  return a + b\nend\nreturn f(41), 'k'\n");
    const std::shared_ptr<TScriptCode> code = LoadScriptCode(EngineName("lines.lua").c_str(), str(), nullptr);
    ASSERT_NE(code, nullptr);
    // The length is passed explicitly because bytecode may contain zero bytes, which would end a C
    // string early.
    const std::string bytes(code->GetCode(), size_t(code->GetByteCount()));
    LuaChunkFunction chunk;
    ASSERT_TRUE(ReadLuaChunk(bytes, &chunk));
    // The leading @ is Lua's mark for a chunk name that is a file name; without it, errors would
    // quote the name as source text.
    EXPECT_EQ(chunk.source, "@::" + mDir + "/lines.lua");
    // One line entry per instruction, so the two arrays share their indexes.
    ASSERT_EQ(chunk.lines.size(), chunk.code.size());
    EXPECT_EQ(chunk.lines.front(), 1);
    EXPECT_EQ(chunk.lines.back(), 5);
    ASSERT_EQ(chunk.functions.size(), 1u);
    EXPECT_EQ(chunk.functions[0].lineDefined, 2);
    // f uses a from the enclosing chunk, its only upvalue.
    EXPECT_EQ(chunk.functions[0].upvalues, 1);
    EXPECT_EQ(chunk.functions[0].lines.front(), 3);
    EXPECT_TRUE(std::any_of(chunk.constants.begin(), chunk.constants.end(), [](const LuaChunkConstant& k) {
        return k.type == LUA_TSTRING && k.text == "k";
    }));
    // Cut or foreign bytes are not a chunk.
    for (size_t cut : {size_t(0), size_t(5), size_t(12), bytes.size() / 2, bytes.size() - 1})
        EXPECT_FALSE(ReadLuaChunk(bytes.substr(0, cut), &chunk)) << cut;
    // A single extra byte is refused too, so the reader must end exactly at the last byte of the
    // chunk.
    EXPECT_FALSE(ReadLuaChunk(bytes + "x", &chunk));
    // And it runs.
    ASSERT_EQ(luaL_loadbuffer(L, bytes.data(), bytes.size(), "lines"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0);
    // f(41) adds the upvalue a = 1 and gives 42, below 'k' on the stack.
    EXPECT_EQ(lua_tonumber(L, -2), 42);
    EXPECT_STREQ(lua_tostring(L, -1), "k");
    lua_settop(L, 0);
}

}  // namespace
}  // namespace VO50::test
