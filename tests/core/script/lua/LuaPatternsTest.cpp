// The string library's pattern functions are ours (they look at the script
// watch as they work): each case gives what Lua 5.1's own library gives,
// results and errors alike, in a script's state; the library's own
// functions, in a bare state, are asked too.
#include <sys/resource.h>

#include <string>

#include "core/script/lua/Lua.h"
#include "tests/core/script/ScriptFixture.h"
#include "tests/core/script/lua/DeepPatternSupport.h"
#include "tests/support/CaseName.h"

namespace VO50::test {
namespace {

// What a call gives, as text: "ok" or "error", then each value.
constexpr const char* kShow =
    "function show(...) local t = {} for i = 1, select('#', ...) do "
    "local v = select(i, ...) t[#t + 1] = type(v) == 'string' and ('%q'):format(v) or tostring(v) end "
    "return table.concat(t, ' ') end";

// One call and the text it must give. The expression is pasted into a Lua chunk after the word
// return, and the expected text is what the script function show makes of pcall's results.
struct PatternCase {
    // Becomes the end of the test's name, so it has to be unique in the list and made of
    // characters GoogleTest accepts there, such as letters and digits.
    const char* name;
    // Lua source. It may be a list, as in MatchLazyAndGreedy, where two calls with a comma between
    // them give two values after the status.
    const char* expression;
    // Starts with pcall's status, true or false. Strings stand in the quotes of %q and numbers
    // stand bare, so a capture "2024" and a position 3 cannot be mistaken for each other.
    const char* expected;
};

// ScriptFixture brings the script and its state L. The bare state is made inside the test, so
// every case starts with a fresh one.
class LuaPatterns : public ScriptFixture, public ::testing::WithParamInterface<PatternCase> {};

// Runs the expression in the given state and returns what show wrote, by way of the global named
// shown. The function show must already be defined in that state. The pcall is inside the Lua
// text, so an error of the expression becomes part of the result. The chunk name "=case" makes Lua
// write positions as "case:1:", which the expected error texts rely on, as does the chunk being
// one line long.
std::string Shown(lua_State* state, const std::string& expression) {
    const std::string text = "shown = show(pcall(function() return " + expression + " end))";
    // The call runs only if the text compiled. An error raised by the expression does not end up
    // here, since the inner pcall has it. A syntax error in a case does, and so does a state
    // without show.
    if (luaL_loadbuffer(state, text.data(), text.size(), "=case") != 0 || lua_pcall(state, 0, 0, 0) != 0)
        return std::string("failed: ") + lua_tostring(state, -1);
    lua_getglobal(state, "shown");
    size_t length = 0;
    // Lua gives the length, so a zero byte in the text would not cut it short as a plain C string
    // would be.
    const char* got = lua_tolstring(state, -1, &length);
    // The pointer is null when shown is neither a string nor a number, and the result is then
    // empty instead of a crash.
    std::string result(got ? got : "", length);
    // Popped after the copy above, because Lua promises the pointer only while the value is still
    // on the stack.
    lua_pop(state, 1);
    return result;
}

// Runs one expression in two states that each have their own show. The script's state is compared
// with the written text, and Lua's own library with the script's state. If just the first
// comparison fails, the two libraries agree and the written text is what differs; if just the
// second fails, the two libraries differ.
TEST_P(LuaPatterns, GiveLua51sResults) {
    ASSERT_EQ(script->DoLuaString(kShow), 0);
    // A plain state with the standard libraries opened, without the script's own functions. It
    // belongs to this test, which closes it at the end.
    lua_State* bare = luaL_newstate();
    luaL_openlibs(bare);
    ASSERT_EQ(luaL_dostring(bare, kShow), 0);
    const std::string ours = Shown(L, GetParam().expression);
    EXPECT_EQ(ours, GetParam().expected);
    EXPECT_EQ(Shown(bare, GetParam().expression), ours);
    lua_close(bare);
}

// C++ takes one level of backslashes, so 'a\\0b' reaches Lua as 'a\0b'. Some results to know: a
// start of 10 in 'abc' is held to just past the end, so an empty pattern is found from 4 to 3; -2
// in 'abcb' means position 3, and the next b is at 4; '%1' without captures stands for the whole
// match; a replacement ending in a lone '%' takes the closing zero byte after it, so 'x%' gives
// length 2; gmatch reads '^' as a plain character.
INSTANTIATE_TEST_SUITE_P(
    Script, LuaPatterns,
    ::testing::Values(
        PatternCase{"FindText", "string.find('hello world', 'o w')", "true 5 7"},
        PatternCase{"FindRepeat", "string.find('hello', 'l+')", "true 3 4"},
        PatternCase{"FindNothing", "string.find('hello', 'x%d')", "true nil"},
        PatternCase{"FindPlain", "string.find('a.b+', '.', 1, true)", "true 2 2"},
        PatternCase{"FindPlainSpecials", "string.find('a+b', '+')", "true 2 2"},
        PatternCase{"FindEmptyPastTheEnd", "string.find('abc', '', 10)", "true 4 3"},
        PatternCase{"FindFromTheEnd", "string.find('abcb', 'b', -2)", "true 4 4"},
        PatternCase{"FindFromBeforeTheStart", "string.find('abc', 'a', -10)", "true 1 1"},
        PatternCase{"FindWithCaptures", "string.find('key = value', '(%w+)%s*=%s*(%w+)')",
                    "true 1 11 \"key\" \"value\""},
        PatternCase{"FindPositions", "string.find('abc', '()b()')", "true 2 2 2 3"},
        PatternCase{"FindNul", "string.find('a\\0b', '%z')", "true 2 2"},
        PatternCase{"MatchAnchored", "string.match('  trim me  ', '^%s*(.-)%s*$')", "true \"trim me\""},
        PatternCase{"MatchAnchorMisses", "string.match('xab', '^ab')", "true nil"},
        PatternCase{"MatchDollarInside", "string.match('a$b', 'a$b')", "true \"a$b\""},
        PatternCase{"MatchPositionOnly", "string.match('  x', '()x')", "true 3"},
        PatternCase{"MatchDate", "string.match('2024-01-05', '(%d+)-(%d+)-(%d+)')",
                    "true \"2024\" \"01\" \"05\""},
        PatternCase{"MatchBalanced", "string.match('f(a(b)c)d', '%b()')", "true \"(a(b)c)\""},
        PatternCase{"MatchBalancedInside", "string.match('[[x]]', '%[(%b[])%]')", "true \"[x]\""},
        PatternCase{"MatchUnbalanced", "string.match('f(a(b', '%b()')", "true nil"},
        PatternCase{"MatchFrontier", "string.match('THE (quick) fox', '%f[%a]%a+%f[%A]')", "true \"THE\""},
        PatternCase{"MatchFrontierAtTheEnd", "string.match('ab', 'b%f[%z]')", "true \"b\""},
        PatternCase{"MatchBackReference", "string.match('say \"hi\" ok', '([\"\\'])(.-)%1')",
                    "true \"\\\"\" \"hi\""},
        PatternCase{"MatchSets", "string.match('x-y_z9!', '[%a_%-]+')", "true \"x-y_z\""},
        PatternCase{"MatchCloseBracketFirst", "string.find('a]b', '[]]')", "true 2 2"},
        PatternCase{"MatchNegatedSet", "string.match('abc123', '[^%a]+')", "true \"123\""},
        PatternCase{"MatchRange", "string.match('hello42', '[0-9]+')", "true \"42\""},
        PatternCase{"MatchUpperClasses", "string.match('ab  12', '%S+%s+(%D*)')", "true \"\""},
        PatternCase{"MatchOptional", "string.match('colour color', 'colou?r$')", "true \"color\""},
        PatternCase{"MatchLazyAndGreedy",
                    "string.match('<a><b>', '<(.-)>'), string.match('<a><b>', '<(.*)>')",
                    "true \"a\" \"a><b\""},
        PatternCase{"MatchAsMethod", "('hello'):match('^(h)(e)')", "true \"h\" \"e\""},
        PatternCase{"MatchFrom", "string.match('abcabc', 'a.', 2)", "true \"ab\""},
        PatternCase{"GsubText", "string.gsub('hello world', '(%w+)', '<%1>')", "true \"<hello> <world>\" 2"},
        PatternCase{"GsubWhole", "string.gsub('abc', '%w', '%0%0')", "true \"aabbcc\" 3"},
        PatternCase{"GsubWholeAsFirst", "string.gsub('abc', '%w', '%1')", "true \"abc\" 3"},
        PatternCase{"GsubEmptyPattern", "string.gsub('abc', '', '-')", "true \"-a-b-c-\" 4"},
        PatternCase{"GsubPercent", "string.gsub('hello', 'l', '%%')", "true \"he%%o\" 2"},
        PatternCase{"GsubPercentAtTheEnd", "#(string.gsub('a', 'a', 'x%'))", "true 2"},
        PatternCase{"GsubNumber", "string.gsub('a1', '%a', 7)", "true \"71\" 1"},
        PatternCase{"GsubFunction", "string.gsub('hello world', '%w+', function(w) return w:upper() end)",
                    "true \"HELLO WORLD\" 2"},
        PatternCase{"GsubFunctionNil", "string.gsub('a b', '%w', function() return nil end)",
                    "true \"a b\" 2"},
        PatternCase{"GsubFunctionCaptures",
                    "string.gsub('k=v', '(%w)=(%w)', function(a, b) return b .. a end)", "true \"vk\" 1"},
        PatternCase{"GsubTable", "string.gsub('$name is $age', '%$(%w+)', {name = 'Ann', age = 7})",
                    "true \"Ann is 7\" 2"},
        PatternCase{"GsubTableMissing", "string.gsub('$x', '%$(%w+)', {})", "true \"$x\" 1"},
        PatternCase{"GsubMost", "string.gsub('aaa', 'a', 'b', 2)", "true \"bba\" 2"},
        PatternCase{"GsubAnchored", "string.gsub('aaa', '^a', 'b')", "true \"baa\" 1"},
        PatternCase{"GsubPositions", "string.gsub('abc', '()', '%1')", "true \"1a2b3c4\" 4"},
        PatternCase{"Gmatch",
                    "(function() local t = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do "
                    "t[#t + 1] = k .. v end return table.concat(t, ' ') end)()",
                    "true \"a1 b2\""},
        PatternCase{
            "GmatchEmptyMatches",
            "(function() local n = 0 for w in string.gmatch('abc', 'x*') do n = n + 1 end return n end)()",
            "true 4"},
        PatternCase{
            "GmatchCaretIsACharacter",
            "(function() local n = 0 for w in string.gmatch('^a^a', '^a') do n = n + 1 end return n end)()",
            "true 2"},
        PatternCase{"GmatchWords",
                    "(function() local t = {} for w in ('one two  three'):gmatch('%a+') do t[#t + 1] = w end "
                    "return table.concat(t, ',') end)()",
                    "true \"one,two,three\""},
        PatternCase{"ErrorEndsWithPercent", "string.find('a', '%')",
                    "false \"case:1: malformed pattern (ends with '%')\""},
        PatternCase{"ErrorMissingBracket", "string.find('a', '[a')",
                    "false \"case:1: malformed pattern (missing ']')\""},
        PatternCase{"ErrorUnfinishedCapture", "string.match('a', '(a')",
                    "false \"case:1: unfinished capture\""},
        PatternCase{"ErrorInvalidCapture", "string.match('a', 'a)')",
                    "false \"case:1: invalid pattern capture\""},
        PatternCase{"ErrorCaptureIndex", "string.gsub('a', 'a', '%2')",
                    "false \"case:1: invalid capture index\""},
        PatternCase{"ErrorBackReference", "string.match('aa', '%1')",
                    "false \"case:1: invalid capture index\""},
        PatternCase{"ErrorFrontier", "string.match('a', '%fa')",
                    "false \"case:1: missing '[' after '%f' in pattern\""},
        PatternCase{"ErrorUnbalanced", "string.match('a', '%b')", "false \"case:1: unbalanced pattern\""},
        PatternCase{"ErrorReplacementValue", "string.gsub('abc', '.', {a = 1, b = true})",
                    "false \"case:1: invalid replacement value (a boolean)\""},
        PatternCase{"ErrorReplacementKind", "string.gsub('a', 'a', true)",
                    "false \"case:1: bad argument #3 to 'gsub' (string/function/table expected)\""},
        // Found 300 items deep, where the rest of the pattern is read.
        PatternCase{"ErrorDeepInThePattern",
                    "string.match(string.rep('a', 300), string.rep('a?', 300) .. '%')",
                    "false \"case:1: malformed pattern (ends with '%')\""},
        PatternCase{"ErrorDeepInACapture",
                    "string.match(string.rep('a', 300), '(' .. string.rep('a?', 300) .. '%1')",
                    "false \"case:1: invalid capture index\""},
        PatternCase{"Rep", "string.rep('ab', 3)", "true \"ababab\""},
        PatternCase{"RepEmpty", "string.rep('', 1e6)", "true \"\""},
        PatternCase{"RepNone", "string.rep('ab', 0), string.rep('ab', -5)", "true \"\" \"\""},
        PatternCase{"RepFraction", "string.rep('ab', 2.9)", "true \"abab\""},
        PatternCase{"RepNumber", "string.rep(12, 2)", "true \"1212\""},
        PatternCase{"ErrorRepCount", "string.rep('ab')",
                    "false \"case:1: bad argument #2 to 'rep' (number expected, got no value)\""},
        PatternCase{"ErrorRepText", "string.rep({}, 2)",
                    "false \"case:1: bad argument #1 to 'rep' (string expected, got table)\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Each 'a?' of a pattern calls the rest of it, so a match nests as deep as
// its pattern is long. Ours nests as deep as the stack of the thread it
// runs on lets it, on the program's own stack and on a script coroutine's,
// and a pattern deeper than the stack is an error, never a crash.
struct DeepCase {
    const char* name;
    // The number of letters in the subject and also of 'a?' items in the pattern, so every item
    // has one letter to take and the match is the whole subject.
    int items;
    // What Lua 5.1 gives; "" for a pattern deeper than any stack here.
    const char* expected;
};

// Has the same "case:1:" position as the other errors, so both ways of running a case must name
// their chunk case and keep the call on its first line.
constexpr const char* kTooDeep = "false \"case:1: pattern too complex\"";

// Only the script's state is asked here. Both tests build their Lua text from the same two
// helpers, so they differ just in the stack the match runs on.
class DeepPatterns : public ScriptFixture, public ::testing::WithParamInterface<DeepCase> {
protected:
    // The first character of the expected text decides: a case with a text of its own uses it, and
    // one without takes the error for too deep a pattern.
    std::string Expected() const { return *GetParam().expected ? GetParam().expected : kTooDeep; }
    // Lua: the case's match, shown as its length and whether it is the
    // whole subject.
    std::string Expression() const {
        // With 200 items the subject is 200 letters and the pattern 'a?' 200 times. The result is
        // shown as "true 200 true": pcall's status, the length, and whether the match equals the
        // subject. Giving the length and a comparison keeps a failure readable where the match
        // itself would be thousands of letters.
        const std::string n = std::to_string(GetParam().items);
        return "(function() local r = string.match(string.rep('a', " + n + "), string.rep('a?', " + n +
               ")) return #r, r == string.rep('a', " + n + ") end)()";
    }
};

// Shown calls straight from the test, so the match nests on the stack the test program itself runs
// on, whose size the system sets.
TEST_P(DeepPatterns, MatchOnTheProgramsOwnStack) {
    rlimit stack{};
    // Matters just for the case that has to fail. With a limit of 64 MiB, 2000000 items have about
    // 33 bytes each; with more, or with no limit, the pattern might fit and the expected error
    // would not come. If the limit cannot be read, the case runs.
    if (!*GetParam().expected && getrlimit(RLIMIT_STACK, &stack) == 0 &&
        (stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur > 64u << 20))
        GTEST_SKIP() << "the program's stack may hold this one";
    ASSERT_EQ(script->DoLuaString(kShow), 0);
    EXPECT_EQ(Shown(L, Expression()), Expected());
}

TEST_P(DeepPatterns, MatchOnAScriptCoroutinesStack) {
    ASSERT_EQ(script->DoLuaString(kShow), 0);
    // The chunk returns a function, which the script runs as a coroutine. The function returns
    // nothing, so its result goes out through the global shown, and done is set after it to tell
    // that the function reached its end.
    const std::string chunk =
        "return function() shown = show(pcall(function() return " + Expression() + " end)) done = true end";
    str error;
    // The chunk is named case here as well, so an error text has the same "case:1:" in front as in
    // the other test.
    ASSERT_EQ(script->DoLuaString(chunk.c_str(), "case", &error), 0) << error.CStr();
    // It ran inside the coroutine, which has ended.
    EXPECT_FALSE(script->IsSuspended());
    // The comma runs lua_getglobal first, which pushes done, and then passes -1, the top of the
    // stack, to lua_toboolean. A global that was not set is nil and counts as false.
    EXPECT_TRUE(lua_toboolean(L, (lua_getglobal(L, "done"), -1))) << Log();
    lua_pop(L, 1);
    EXPECT_EQ(String("shown"), Expected());
}

// A fixed limit of 200 levels would pass the first case and fail the second. The larger counts
// need a depth that follows the stack's size.
INSTANTIATE_TEST_SUITE_P(Script, DeepPatterns,
                         ::testing::Values(DeepCase{"Items200", 200, "true 200 true"},
                                           DeepCase{"Items201", 201, "true 201 true"},
                                           DeepCase{"Items5000", 5000, "true 5000 true"},
                                           DeepCase{"Items50000", 50000, "true 50000 true"},
                                           DeepCase{"DeeperThanTheStack", 2000000, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// An error found deep in a pattern is raised once the match has unwound: the
// script's handler has the stack the call began with, here for a match as
// deep again, as deep as the stack holds, on the program's own stack and on
// a script coroutine's.
constexpr const char* kHandledDeep =
    "local n = deepest() - 100 local s, deep = string.rep('a', n), string.rep('a?', n) "
    "shown = show(xpcall(function() return string.match(s, deep .. '%') end, "
    "function(e) return e .. ' / ' .. (string.match(s, deep) == s and 'matched again' or 'not') end))";
// Both halves come from the handler: the message it was given, then the outcome of its own match.
// Lua calls an xpcall handler at the point of the error, before the stack is given back, so a
// second match of n items fits only if the first one had unwound before raising. The depth n is
// 100 less than deepest() gives.
constexpr const char* kHandled = "false \"case:1: malformed pattern (ends with '%') / matched again\"";

using DeepPatternErrors = ScriptFixture;

// Runs the same Lua text twice, first directly and then as the body of a coroutine's function.
// Since the text calls deepest() itself, n is measured anew on whichever stack it runs.
TEST_F(DeepPatternErrors, AreHandledWithTheWholeStack) {
    ASSERT_EQ(script->DoLuaString(kShow), 0);
    // Must come before kHandledDeep, which calls deepest(). Both runs below use this one
    // definition.
    ASSERT_EQ(script->DoLuaString(kDeepest), 0);
    str error;
    ASSERT_EQ(script->DoLuaString(kHandledDeep, "case", &error), 0) << error.CStr();
    EXPECT_EQ(String("shown"), kHandled);

    // Clears the first run's result. Without this, a coroutine that did nothing would still find
    // the expected text in shown.
    lua_pushnil(L);
    lua_setglobal(L, "shown");
    const std::string chunk = std::string("return function() ") + kHandledDeep + " end";
    ASSERT_EQ(script->DoLuaString(chunk.c_str(), "case", &error), 0) << error.CStr();
    EXPECT_FALSE(script->IsSuspended());
    EXPECT_EQ(String("shown"), kHandled);
}

}  // namespace
}  // namespace VO50::test
