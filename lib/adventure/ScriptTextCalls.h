#pragma once

#include <string>
#include <vector>

namespace zvlib {

// One call of a function written in an event's text, as far as the text
// shows it: for each argument, its name when it is a quoted name without
// escapes standing as the whole argument, and whether it is one.
struct ScriptTextCall {
    std::vector<std::string> arguments;
    std::vector<bool> literal;
    // False when the text ends before the call's ")": its count of
    // arguments is not known.
    bool closed = false;
};

// Every call of function in text (the name as a whole word, then "(").
// An argument built as the text runs ('no' .. 'where', a variable) is not
// a literal; nor is a call inside a comment told apart.
std::vector<ScriptTextCall> CallsIn(const std::string& text, const char* function);

// The names an event's text writes as literals: for every call of function
// in text, argument number index (0 for the first) when it is a literal.
std::vector<std::string> LiteralArguments(const std::string& text, const char* function, int index);

}  // namespace zvlib
