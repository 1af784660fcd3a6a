#pragma once

#include <string>
#include <vector>

namespace zvlib {

// The names an event's text writes as literals: for every call of function
// in text (the name as a whole word, then "("), argument number index
// (0 for the first) when it is a quoted name without escapes standing as
// the whole argument. An argument built as the text runs ('no' .. 'where',
// a variable) is not seen; nor is a call inside a comment told apart.
std::vector<std::string> LiteralArguments(const std::string& text, const char* function, int index);

}  // namespace zvlib
