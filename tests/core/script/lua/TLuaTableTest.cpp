/*
 * Checks how C++ code reads and writes script values through TLuaTable and TWindowStyle. Most
 * tests write a table as Lua text, wrap it in a handle and ask for values by key; a missing or
 * unfit value must give the caller's default, and a value of the wrong kind leaves a line in the
 * log. A style looks in its description first, then in the global gCurrentDefaultStyle and that
 * table's parents, so those globals have to be set before the lookup. Many tests end by checking
 * that the Lua stack is empty again.
 */
#include <climits>
#include <memory>
#include <string>

#include "core/script/lua/TLuaTable.h"
#include "core/script/windows/TWindowStyle.h"
#include "tests/core/script/ScriptFixture.h"

namespace VO50::test {
namespace {

class LuaValues : public ScriptFixture {
protected:
    // Runs the text as "return ..." and asks for one result, which stays on the stack until the
    // TLuaTable constructor takes it off; the checks for an empty stack depend on that. The caller
    // owns the handle. EXPECT is used because GoogleTest's ASSERT macros need a function that
    // returns nothing.
    std::unique_ptr<TLuaTable> Table(const char* text) {
        EXPECT_EQ(script->DoLuaString((std::string("return ") + text).c_str(), -1, 1), 0);
        return std::make_unique<TLuaTable>(L);
    }
};

// Strings and numbers convert both ways, as in Lua: 5 is read as "5" and '2.5' as 2.5. A missing
// key gives the default without converting anything.
TEST_F(LuaValues, TypedGettersAndDefaults) {
    auto t = Table("{s = 'text', n = 5, ns = '2.5', b = false, sub = {1}, [3] = 'three', c = {1, 0.5}}");
    EXPECT_STREQ(t->GetString("s", "d").CStr(), "text");
    EXPECT_STREQ(t->GetString("n", "d").CStr(), "5");
    EXPECT_STREQ(t->GetString("absent", "d").CStr(), "d");
    EXPECT_STREQ(t->GetStringAt(3, "d").CStr(), "three");
    EXPECT_EQ(t->GetNumber("n", 1), 5);
    EXPECT_EQ(t->GetNumber("ns", 1), 2.5);
    EXPECT_EQ(t->GetNumber("absent", 7), 7);
    EXPECT_FALSE(t->GetBool("b", true));
    EXPECT_TRUE(t->GetBool("absent", true));
    // GetTable hands over a new handle that the caller must delete, or null when the key is
    // missing.
    std::unique_ptr<TLuaTable> sub(t->GetTable("sub"));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetNumberAt(1, 0), 1);
    EXPECT_EQ(t->GetTable("absent"), nullptr);
    // The table {1, 0.5} has two of four entries, so the other two come from the default, 0.3 and
    // 0.4. A colour read through a style fills them with 0 instead.
    const TColor c = t->GetColor("c", TColor(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(c, TColor(1, 0.5f, 0.3f, 0.4f));
    EXPECT_EQ(t->GetColor("absent", TColor(0.1f, 0.2f, 0.3f, 0.4f)), TColor(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(lua_gettop(L), 0);
}

struct WrongKind {
    const char* key;
    const char* expectedLog;
};

TEST_F(LuaValues, WrongKindGivesTheDefaultAndIsLoggedOnce) {
    auto t = Table("{tbl = {}, word = 'abc', num = 1, fn = print}");
    EXPECT_STREQ(t->GetString("tbl", "d").CStr(), "d");
    // The same wrong read again, so that the log can be checked for having its line once.
    EXPECT_STREQ(t->GetString("tbl", "d").CStr(), "d");
    EXPECT_EQ(t->GetNumber("word", 3), 3);
    // Asked with both defaults, so a fixed answer could not pass: the number 1 is refused here,
    // not taken as true.
    EXPECT_TRUE(t->GetBool("num", true));
    EXPECT_FALSE(t->GetBool("num", false));
    EXPECT_EQ(t->GetTable("word"), nullptr);
    EXPECT_EQ(t->GetColor("fn", TColor(1, 1, 1, 1)), TColor(1, 1, 1, 1));
    const std::string log = Log();
    const std::string line =
        "TLuaTable: 'tbl' holds a table where a string was expected; the default is used";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // The first and the last place of the line are the same exactly when it occurs once.
    EXPECT_EQ(log.find(line), log.rfind(line));  // once
    EXPECT_NE(log.find("'word' holds a string where a number was expected"), std::string::npos);
    EXPECT_NE(log.find("'num' holds a number where a boolean was expected"), std::string::npos);
    EXPECT_NE(log.find("'word' holds a string where a table was expected"), std::string::npos);
    EXPECT_NE(log.find("'fn' holds a function where a table was expected"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
}

// These calls come straight from C++ with no lua_pcall around them. An error that got out would
// reach Lua's panic function, and the program would end.
TEST_F(LuaValues, NoLuaErrorLeavesNativeCode) {
    // Neither a handle over a non-table nor a failing __index raises.
    lua_pushnumber(L, 12);
    // The handle takes the number 12 off the stack just as it would a table. Reads through it give
    // defaults, and the store below has to do nothing.
    TLuaTable notATable(L);
    EXPECT_STREQ(notATable.GetString("k", "d").CStr(), "d");
    EXPECT_EQ(notATable.GetNumberAt(1, 4), 4);
    notATable.SetNumber("k", 1);

    auto t = Table(
        "setmetatable({}, {__index = function() error('index broke') end, "
        "__newindex = function() error('store broke') end})");
    // The error raised by __index is caught and logged, and the default is returned. The store in
    // the next line goes through __newindex in the same way.
    EXPECT_EQ(t->GetNumber("k", 9), 9);
    t->SetString("k", "v");
    EXPECT_NE(Log().find("index broke"), std::string::npos);
    EXPECT_NE(Log().find("store broke"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
}

// Getters look keys up as a script would, with metatables, so a value found through __index counts
// as present.
TEST_F(LuaValues, IndexMetamethodsTakePart) {
    auto t = Table("setmetatable({}, {__index = {inherited = 'yes'}})");
    EXPECT_STREQ(t->GetString("inherited", "no").CStr(), "yes");
}

TEST_F(LuaValues, SettersAndIteration) {
    auto t = Table("{}");
    t->SetNumber("n", 4);
    t->SetString("s", "x");
    // Another chunk runs between the stores and the reads and leaves one value, popped below. The
    // handle's table must not depend on what is on the stack.
    ASSERT_EQ(script->DoLuaString("return 0", -1, 1), 0);
    lua_pop(L, 1);
    EXPECT_EQ(t->GetNumber("n", 0), 4);
    int pairs = 0;
    TLuaObjectWrapper* key = nullptr;
    // Next goes on from the key it gave before, starting at null, and puts the new key in its
    // place. The loop deletes the values but leaves the key to Next, which sets it back to null at
    // the end.
    while (TLuaObjectWrapper* value = t->Next(&key)) {
        ++pairs;
        key->Push();
        value->Push();
        const std::string k = lua_tostring(L, -2);
        // Lua does not promise an order for pairs, so the check goes by key and the count is
        // compared afterwards.
        if (k == "n") {
            EXPECT_EQ(lua_tonumber(L, -1), 4);
        } else {
            EXPECT_EQ(k, "s");
            EXPECT_STREQ(lua_tostring(L, -1), "x");
        }
        lua_pop(L, 2);
        delete value;
    }
    EXPECT_EQ(pairs, 2);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaValues, HandlesPinTheirValueIndependently) {
    // With mode 'v' the table weak does not keep its values alive, so weak[1] turns nil as soon as
    // nothing else holds the inner table.
    ASSERT_EQ(script->DoLuaString("weak = setmetatable({}, {__mode = 'v'}) weak[1] = {}"), 0);
    ASSERT_EQ(script->DoLuaString("return weak[1]", -1, 1), 0);
    auto first = std::make_unique<TLuaTable>(L);
    // The copy must hold the table by itself, so deleting the first handle may not release it.
    auto second = std::make_unique<TLuaTable>(*first);
    auto collected = [&] {
        // A full collection has to come before the question, since a weak entry is cleared when
        // the collector runs and not when the last handle goes.
        lua_gc(L, LUA_GCCOLLECT, 0);
        script->DoLuaString("gone = weak[1] == nil");
        lua_getglobal(L, "gone");
        const bool gone = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return gone;
    };
    EXPECT_FALSE(collected());
    first.reset();
    EXPECT_FALSE(collected());
    second.reset();
    EXPECT_TRUE(collected());
}

// A returned function runs as a coroutine, and after the yield GetState gives the coroutine's
// state instead of L. The handle is made from that state and used after it is gone, so it must
// reach its table through one that lives on.
TEST_F(LuaValues, HandlesOutliveTheCoroutineTheyWereMadeOn) {
    ASSERT_EQ(script->DoLuaString("return function() coroutine.yield({k = 'kept'}) end"), 0);
    lua_State* T = script->GetState();
    ASSERT_NE(T, L);
    auto t = std::make_unique<TLuaTable>(T);
    // Takes the yielded table off the coroutine's stack, so that the stack cannot be what keeps it
    // alive.
    lua_settop(T, 0);
    script->Resume(0);  // ends and drops the coroutine
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_STREQ(t->GetString("k", "").CStr(), "kept");
}

// --- window styles ---------------------------------------------------------

class WindowStyles : public LuaValues {
protected:
    // Sets up the default style with base as its parent. Both have a size, 12 and 10, so a lookup
    // shows which was asked first; font, colour, flag, word and fn are in base alone.
    void SetUp() override {
        LuaValues::SetUp();
        ASSERT_EQ(script->DoLuaString("base = {font = 'serif', size = 10, colour = {1, 0.5}, flag = 1, "
                                      "word = 'x', fn = function() return 5 end} "
                                      "gCurrentDefaultStyle = {size = 12, parent = base}"),
                  0);
    }
};

TEST_F(WindowStyles, ChainLookup) {
    auto desc = Table("{size = 14, parent = {only = 'parent'}}");
    // The style gets a plain pointer while desc keeps ownership, and desc outlives the style here.
    TWindowStyle style(desc.get());
    EXPECT_EQ(style.GetNumber("size", 0), 14);
    EXPECT_STREQ(style.GetString("font", "none").CStr(), "serif");  // from the default's parent
    EXPECT_STREQ(style.GetString("only", "none").CStr(), "none");   // the description's parent is not read
    EXPECT_EQ(style.GetNumber("absent", 3), 3);

    auto bare = Table("{}");
    TWindowStyle fromDefault(bare.get());
    // An empty description falls through to the default style, whose 12 comes before its parent's
    // 10.
    EXPECT_EQ(fromDefault.GetNumber("size", 0), 12);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(WindowStyles, ColourAndBoolRules) {
    auto desc = Table("{}");
    TWindowStyle style(desc.get());
    // A colour found through the style has 0 for its missing entries.
    EXPECT_EQ(style.GetColor("colour", TColor(0.1f, 0.2f, 0.3f, 0.4f)), TColor(1, 0.5f, 0, 0));
    // A font name is no colour, so the default comes back whole, with nothing filled in by 0.
    EXPECT_EQ(style.GetColor("font", TColor(0.1f, 0.2f, 0.3f, 0.4f)), TColor(0.1f, 0.2f, 0.3f, 0.4f));
    // A style takes the number 1 as true, whereas a table's own GetBool refuses numbers. The
    // string below counts as false even with a default of true, and is logged.
    EXPECT_TRUE(style.GetBool("flag", false));
    EXPECT_FALSE(style.GetBool("word", true));
    EXPECT_NE(Log().find("PopBool used on lua string x"), std::string::npos);
    EXPECT_TRUE(style.GetBool("absent", true));
}

TEST_F(WindowStyles, TablesAndFunctions) {
    auto desc = Table("{}");
    TWindowStyle style(desc.get());
    // The caller owns the function's handle. Push puts the function on the stack, and lua_pcall
    // then takes it off and leaves the one result.
    std::unique_ptr<TLuaFunction> fn(style.GetFunction("fn"));
    ASSERT_NE(fn, nullptr);
    fn->Push();
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(lua_tonumber(L, -1), 5);
    lua_pop(L, 1);
    std::unique_ptr<TLuaTable> colour(style.GetTable("colour"));
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->GetNumberAt(1, 0), 1);
    EXPECT_EQ(style.GetTable("absent"), nullptr);
    EXPECT_EQ(style.GetFunction("absent"), nullptr);
}

// Tables a and b are each other's parent and neither has a size, so following parents would go on
// forever. The lookup has to give up after some length, log the key and return the default of 8.
TEST_F(WindowStyles, ALoopOfParentsEnds) {
    ASSERT_EQ(script->DoLuaString("local a, b = {}, {} a.parent = b b.parent = a gCurrentDefaultStyle = a"),
              0);
    auto desc = Table("{}");
    TWindowStyle style(desc.get());
    EXPECT_EQ(style.GetNumber("size", 8), 8);
    EXPECT_NE(Log().find("TWindowStyle: the style chain for 'size' is too long"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
}

// Every script number that becomes an integer goes through one checked
// conversion: cut toward zero; NaN refused for the default; infinities and
// values out of range held to the nearer end; each refusal or hold logged
// with the key. The table, its array part and a window description alike.
TEST_F(LuaValues, IntegersAreCutTowardZeroAndWhatNoneHoldsIsRefusedOrHeldWithALogLine) {
    // The value 2^31 is 2147483648, one more than an int holds, while -2^31 is exactly INT_MIN and
    // so passes without a log line. The two values without a key become [1] and [2].
    auto t = Table(
        "{ a = 3.9, b = -3.9, nan = 0/0, inf = 1/0, ninf = -1/0, big = 2^31, low = -2^31, w = 150, s = '7',"
        "  3.5, 0/0 }");
    // Built on the same table, so both ways of reading meet the same values.
    TWindowStyle style(t.get());
    struct Case {
        const char* key;
        // Passed on to GetInt as they are. A missing value or NaN gives def, and a number outside
        // low to high gives the nearer of the two: 150 with a range of 0 to 100 gives 100.
        int def, low, high;
        int want;
        const char* line;  // "" when nothing is logged
    } cases[] = {
        {"a", 0, INT_MIN, INT_MAX, 3, ""},
        {"b", 0, INT_MIN, INT_MAX, -3, ""},
        {"s", 0, INT_MIN, INT_MAX, 7, ""},
        {"absent", 42, INT_MIN, INT_MAX, 42, ""},
        {"low", 0, INT_MIN, INT_MAX, INT_MIN, ""},
        {"nan", 5, INT_MIN, INT_MAX, 5, "Script number for 'nan' is not a number; 5 is used"},
        {"inf", 0, INT_MIN, INT_MAX, INT_MAX,
         "Script number inf for 'inf' is out of range (-2147483648 to 2147483647); 2147483647 is used"},
        {"ninf", 0, INT_MIN, INT_MAX, INT_MIN,
         "Script number -inf for 'ninf' is out of range (-2147483648 to 2147483647); -2147483648 is used"},
        {"big", 0, INT_MIN, INT_MAX, INT_MAX,
         "Script number 2147483648 for 'big' is out of range (-2147483648 to 2147483647); 2147483647 is "
         "used"},
        {"w", 0, 0, 100, 100, "Script number 150 for 'w' is out of range (0 to 100); 100 is used"},
    };
    for (const Case& c : cases) {
        for (int via = 0; via < 2; ++via) {
            // Remembers where the log ends, so that just the lines of this one read are looked at.
            // The second way of reading a key therefore has to log for itself.
            const size_t before = Log().size();
            const int got =
                via == 0 ? t->GetInt(c.key, c.def, c.low, c.high) : style.GetInt(c.key, c.def, c.low, c.high);
            EXPECT_EQ(got, c.want) << c.key << " via " << via;
            const std::string added = Log().substr(before);
            if (*c.line) {
                EXPECT_NE(added.find(c.line), std::string::npos) << c.key << " via " << via << ": " << added;
            } else {
                // Other lines may appear in the log; what must be absent is a complaint about the
                // number.
                EXPECT_EQ(added.find("Script number"), std::string::npos) << c.key << ": " << added;
            }
        }
    }
    // The list part follows the same rules: 3.5 is cut to 3, and the NaN at [2] gives the default,
    // with its position in the log line instead of a key.
    EXPECT_EQ(t->GetIntAt(1, 0), 3);
    EXPECT_EQ(t->GetIntAt(2, -1), -1);
    EXPECT_NE(Log().find("Script number for [2] is not a number; -1 is used"), std::string::npos) << Log();
    EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace
}  // namespace VO50::test
