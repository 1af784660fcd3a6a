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

}  // namespace VO50
