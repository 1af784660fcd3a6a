#pragma once

#include <string>
#include <vector>

namespace VO50 {

// A key written twice in the braces of one table constructor of a Lua
// source (`{ seal = "a", seal = "b" }`, or `["seal"] =`): Lua keeps the
// value given last. line: where it is given again; firstLine: where first;
// table: the name the table is given to (`events = {`), or empty.
struct LuaKeyGivenTwice {
    std::string key;
    int line = 0;
    int firstLine = 0;
    std::string table;
};

// Every key written again in one table's braces, in the order of the
// source (from line 1). Only keys written as names or quoted strings count;
// a key a table gets from code (`t.seal = ...`, `[k] =`) is not seen. Any
// bytes are taken: a text that is not Lua gives what it gives, and ends.
std::vector<LuaKeyGivenTwice> KeysGivenTwice(const std::string& source);

// A value given in a table's braces, as far as the source alone tells it:
// a string, a number, true, false or nil written on its own, the braces of
// another table, or anything else (a name, a call, a sum...).
struct LuaWrittenValue {
    enum Kind { kOther, kString, kNumber, kBoolean, kNil, kTable } kind = kOther;
    std::string text;   // kString: its value
    double number = 0;  // kNumber: its value; kBoolean: 1 for true
    int table = -1;     // kTable: its braces, an index of the source's tables
};

// A field written in a table's braces: a key written as a name or a quoted
// string (`seal = ...`, `["seal"] = ...`), or a value of its list (index:
// its place from 1). A key in brackets made by code (`[k] =`, `[1] =`) is
// not one.
struct LuaWrittenField {
    std::string key;  // empty for a value of the list
    int index = 0;
    int line = 0;  // where the key, or the value of the list, is written
    LuaWrittenValue value;
};

// The braces of one table constructor, with its fields in the order written.
struct LuaWrittenTable {
    int line = 0;      // where they open
    std::string name;  // the name they are given to (`events = {`), or empty
    int parent = -1;   // the table constructor they stand in, or -1
    std::vector<LuaWrittenField> fields;
};

// Every table constructor of a source, in the order their braces open. As
// KeysGivenTwice, any bytes are taken; what follows a text that is not Lua
// is left out.
std::vector<LuaWrittenTable> TablesWritten(const std::string& source);

}  // namespace VO50
