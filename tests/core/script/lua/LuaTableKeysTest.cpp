/*
 * Checks two readers of Lua source text, one that reports keys written twice in a table and one
 * that lists the tables with their fields. Both take a plain string and no Lua state. KeysSaid and
 * TablesSaid flatten what the readers return into one line of text, so a case is just a source and
 * the text it must give. Further tests feed in text that is not Lua, where the reader has to
 * return and the table indexes have to stay within the list.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/script/lua/LuaTableKeys.h"

namespace VO50::test {
namespace {

// Writes an entry as "table.key:first,second " with both line numbers and a closing space, which
// the expected texts must have too. Entries keep the order they were returned in. A key written
// three times gives two entries, and a table without a name leaves nothing before the dot.
std::string KeysSaid(const std::string& source) {
    std::string out;
    for (const LuaKeyGivenTwice& k : KeysGivenTwice(source))
        out += k.table + "." + k.key + ":" + std::to_string(k.firstLine) + "," + std::to_string(k.line) + " ";
    return out;
}

// Shared by both lists of cases. The field said holds KeysSaid's text in one and TablesSaid's in
// the other, while what becomes the test's name and so must be unique within its list.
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
    // The last text has a zero byte after its second a, so its length of 28 is given; without it
    // the string would end at that byte.
    for (const std::string& text :
         {std::string("{{{{ a = 1, a = 2"), std::string("}}} a = { b = 1"), std::string("[==[ unclosed"),
          std::string("'unclosed\n{ a = 1, a = 2 }"), std::string("--[[ unclosed"), std::string("\"\\"),
          std::string(1000, '{'), std::string("t = { a = 1, a\0 = 2, a = 3 }", 28)}) {
        // Cut to 40 characters so that the thousand braces do not fill a failure's message.
        SCOPED_TRACE(text.substr(0, 40));
        // The result is dropped, since returning at all is what is checked.
        KeysGivenTwice(text);
    }
    // A closing brace with nothing open ends the reading: the table after it is not reported,
    // while in the next line what came before the stray braces still is.
    EXPECT_EQ(KeysSaid("}}} t = { a = 1, a = 2 }"), "");
    EXPECT_EQ(KeysSaid("t = { a = 1, a = 2 } }}} u = { b = 1, b = 2 }"), "t.a:1,1 ");
}

// The tables of a source as a text: per table "name@line<parent:" and its
// fields, each "key@line=value" ("[n]" for the list's values; a value s:
// string, n: number, b: boolean, nil, t<index> braces, ? anything else).
std::string TablesSaid(const std::string& source) {
    std::string out;
    // A parent is a position in this same list, and -1 marks a table that lies in no other.
    for (const LuaWrittenTable& t : TablesWritten(source)) {
        out += t.name + "@" + std::to_string(t.line) + "<" + std::to_string(t.parent) + ":";
        for (const LuaWrittenField& f : t.fields) {
            // A list value has an index from 1 and no key of its own. List values are counted
            // apart from named fields, so in NestedAndListed 'first' is [1] although scenes stands
            // before it.
            out += " " + (f.index > 0 ? "[" + std::to_string(f.index) + "]" : f.key) + "@" +
                   std::to_string(f.line) + "=";
            const LuaWrittenValue& v = f.value;
            switch (v.kind) {
                case LuaWrittenValue::kString:
                    out += "s:" + v.text;
                    break;
                case LuaWrittenValue::kNumber: {
                    char n[32];
                    // The format %g writes whole numbers without a fraction, so 0x10 comes out as
                    // n:16 and -2.5 stays as it is. Its longest output is well under 32
                    // characters.
                    std::snprintf(n, sizeof n, "n:%g", v.number);
                    out += n;
                    break;
                }
                case LuaWrittenValue::kBoolean:
                    // A boolean is carried in the number field, where anything but 0 is true.
                    out += v.number != 0 ? "b:true" : "b:false";
                    break;
                case LuaWrittenValue::kNil:
                    out += "nil";
                    break;
                case LuaWrittenValue::kTable:
                    // The value names its table by position in the list, counted from 0, so t5 is
                    // the sixth table printed.
                    out += "t" + std::to_string(v.table);
                    break;
                default:
                    // Values made by code, such as a call, a variable or a sum, land here.
                    out += "?";
            }
        }
        out += " | ";
    }
    return out;
}

// Every table's braces, with what each field writes alone and the line of
// its key; what code makes of it is not seen.
const KeysCase kTables[] = {
    {"ValuesWrittenAlone", "t = { a = 'x', b = 0x10, c = true, d = nil, e = -2.5, [\"f g\"] = false }",
     "t@1<-1: a@1=s:x b@1=n:16 c@1=b:true d@1=nil e@1=n:-2.5 f g@1=b:false | "},
    {"ValuesMadeByCode", "t = { a = 'x' .. y, b = f(), c = x, d = 1 + 2, e = -x, g = {} .. z }",
     "t@1<-1: a@1=? b@1=? c@1=? d@1=? e@1=? g@1=? | g@1<0: | "},
    {"NestedAndListed",
     "gameplayinstructions = {\n  scenes = {\n    hall = { items = { { name = 'key' },\n"
     "      item('b') } },\n  },\n  'first', { 2 },\n}\n",
     "gameplayinstructions@1<-1: scenes@2=t1 [1]@6=s:first [2]@6=t5 | scenes@2<0: hall@3=t2 | "
     "hall@3<1: items@3=t3 | items@3<2: [1]@3=t4 [2]@4=? | @3<3: name@3=s:key | @6<0: [1]@6=n:2 | "},
    {"KeysMadeByCodeAreNoFields", "t = { [k] = 1, [1] = 2, 3, ['x'] = 4 }", "t@1<-1: [1]@1=n:3 x@1=n:4 | "},
    {"GivenTwiceBothStand", "t = { a = 1,\n a = 2 }", "t@1<-1: a@1=n:1 a@2=n:2 | "},
    {"AHelpersBraces", "local function item(n)\n  return { name = n,\n    depth = 30 }\nend\n",
     "@2<-1: name@2=? depth@3=n:30 | "},
    {"InAFunctionsBody", "t = { f = function() local u = { a = 1 } end, b = 2 }",
     "t@1<-1: f@1=? b@1=n:2 | u@1<0: a@1=n:1 | "},
    {"StringsAndComments", "t = { a = [[\n{ b = 1 }]], -- c = { }\n d = '{' }",
     "t@1<-1: a@1=s:{ b = 1 } d@3=s:{ | "},
};

class TablesOfASource : public ::testing::TestWithParam<KeysCase> {};

TEST_P(TablesOfASource, AreReadWithTheirFieldsAndLines) {
    EXPECT_EQ(TablesSaid(GetParam().source), GetParam().said);
}

// In ValuesMadeByCode the field g is "?" because its braces are joined to something else, yet the
// braces are still listed as a table named g. In KeysMadeByCodeAreNoFields the entries [k] and [1]
// are left out, so the bare 3 counts as [1].
INSTANTIATE_TEST_SUITE_P(Source, TablesOfASource, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<KeysCase>& info) { return info.param.what; });

// Text that is not Lua gives what it gives, each index among the tables.
TEST(TablesOfAnyText, EndWithoutFaultAndPointAmongThemselves) {
    for (const std::string& text :
         {std::string("{{{{ a = {"), std::string("}}} a = { b = {"), std::string("t = { a = { b = 1 } .. }"),
          std::string(100000, '{'), std::string("t = { a = { ) }")}) {
        SCOPED_TRACE(text.substr(0, 40));
        const std::vector<LuaWrittenTable> tables = TablesWritten(text);
        for (const LuaWrittenTable& t : tables) {
            // The size is made an int because a parent can be -1; compared with an unsigned size,
            // that would turn into a huge number and fail.
            EXPECT_LT(t.parent, int(tables.size()));
            // Asked of every field, whatever its kind, so a value that is not a table must hold an
            // index below the count as well.
            for (const LuaWrittenField& f : t.fields) EXPECT_LT(f.value.table, int(tables.size()));
        }
    }
}

}  // namespace
}  // namespace VO50::test
