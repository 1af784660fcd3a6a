#include <gtest/gtest.h>

#include <string>

#include "core/script/lua/LuaTableKeys.h"

namespace VO50::test {
namespace {

std::string KeysSaid(const std::string& source) {
    std::string out;
    for (const LuaKeyGivenTwice& k : KeysGivenTwice(source))
        out += k.table + "." + k.key + ":" + std::to_string(k.firstLine) + "," + std::to_string(k.line) + " ";
    return out;
}

struct KeysCase {
    const char* what;
    const char* source;
    const char* said;
};

// A key written twice in one table's braces, by name or quoted, with the
// name the table is given to and both lines; what is not one is not said.
const KeysCase kKeys[] = {
    {"AnEventCopiedBelowItself",
     "gameplayinstructions = {\n  events = {\n    place_seal = \"CompleteArea('gate')\",\n"
     "    start = \"\",\n    place_seal = \"\",\n  },\n}\n",
     "events.place_seal:3,5 "},
    {"QuotedAndNamed", "t = { [\"a\"] = 1,\n a = 2 }", "t.a:1,2 "},
    {"ThreeTimes", "t = { a = 1; a = 2; a = 3 }", "t.a:1,1 t.a:1,1 "},
    {"ATableWithoutAName", "f { a = 1,\n a = 2 }", ".a:1,2 "},
    {"ATableNamedByAString", "t = { [\"x y\"] = {\n b = 1, b = 2 } }", "x y.b:2,2 "},
    {"NestedTablesAreTheirOwn", "t = { a = { b = 1 }, b = { a = 1 } }", ""},
    {"TwoTablesOfOneName", "x = { a = 1 }\nx = { a = 2 }", ""},
    {"StoresByCode", "t = {}\nt.a = 1\nt.a = 2\nt['a'] = 3", ""},
    {"AFunctionsStatements",
     "t = { f = function() a = 1; a = 2 end, g = function() if x then b = 1 else b = 2 end end }", ""},
    {"ArgumentsOfACall", "t = { a = f(a, a), b = g{ c = 1 }, c = 2 }", ""},
    {"Comparisons", "t = { a = x == y, b = 1 }\nu = { a = 1, b = a == 1 }", ""},
    {"ComputedKeys", "t = { [k] = 1, [k] = 2, [1] = 3, [1] = 4 }", ""},
    {"InComments", "t = { a = 1, -- a = 2\n --[[ a = 3 ]] b = 4 }\n--[==[ { c = 1, c = 2 } ]==]", ""},
    {"InStrings", "t = { a = 'a = 1, a = 2', b = [[ { c = 1, c = 2 } ]], c = \"\\\"a\\\" = 1\" }", ""},
    {"LinesAfterALongString", "t = { a = [[\n\n]],\n b = 1,\n a = 2 }", "t.a:1,5 "},
    {"LoopsAndBlocks",
     "t = { f = function() for i = 1, 2 do x = 1 end while y do z = 1 end repeat w = 1 until w end,\n"
     "  f = 2 }",
     "t.f:1,2 "},
    {"AFirstLineForTheShell", "#!/usr/bin/lua { a = 1, a = 2 }\nt = { b = 1 }", ""},
};

class TableKeys : public ::testing::TestWithParam<KeysCase> {};

TEST_P(TableKeys, GivenTwiceAreFoundWithTheirLines) {
    EXPECT_EQ(KeysSaid(GetParam().source), GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(Source, TableKeys, ::testing::ValuesIn(kKeys),
                         [](const ::testing::TestParamInfo<KeysCase>& info) { return info.param.what; });

// Text that is not Lua ends, whatever it holds.
TEST(TableKeysOfAnyText, EndWithoutFault) {
    for (const std::string& text :
         {std::string("{{{{ a = 1, a = 2"), std::string("}}} a = { b = 1"), std::string("[==[ unclosed"),
          std::string("'unclosed\n{ a = 1, a = 2 }"), std::string("--[[ unclosed"), std::string("\"\\"),
          std::string(1000, '{'), std::string("t = { a = 1, a\0 = 2, a = 3 }", 28)}) {
        SCOPED_TRACE(text.substr(0, 40));
        KeysGivenTwice(text);
    }
    EXPECT_EQ(KeysSaid("}}} t = { a = 1, a = 2 }"), "");
    EXPECT_EQ(KeysSaid("t = { a = 1, a = 2 } }}} u = { b = 1, b = 2 }"), "t.a:1,1 ");
}

}  // namespace
}  // namespace VO50::test
