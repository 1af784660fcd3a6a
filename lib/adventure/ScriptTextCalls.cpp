/*
 * Picks the calls of one function out of script text without running it. CallsIn finds the name as
 * a whole word and hands the text after the "(" to ReadCall, which splits the arguments at
 * top-level commas; LiteralArguments then keeps one argument position from each call. One index
 * moves forward through the helpers, which take it by reference.
 */
#include "lib/adventure/ScriptTextCalls.h"

#include <cstring>

namespace zvlib {

namespace {

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

void SkipBlanks(const std::string& t, size_t& i) {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
}

// Past a quoted string that starts at i; false when it never closes.
bool SkipQuoted(const std::string& t, size_t& i) {
    const char quote = t[i++];
    while (i < t.size() && t[i] != quote) i += t[i] == '\\' ? 2 : 1;
    // A backslash as the last character moves i one past the end, hence >= rather than ==.
    if (i >= t.size()) return false;
    ++i;
    return true;
}

// The call's arguments from just after its "(".
ScriptTextCall ReadCall(const std::string& t, size_t i) {
    ScriptTextCall call;
    SkipBlanks(t, i);
    if (i < t.size() && t[i] == ')') {
        call.closed = true;
        return call;
    }
    while (i < t.size()) {
        SkipBlanks(t, i);
        const size_t start = i;
        std::string name;
        bool literal = false;
        if (i < t.size() && (t[i] == '\'' || t[i] == '"')) {
            if (!SkipQuoted(t, i)) return call;
            const size_t after = i;
            SkipBlanks(t, i);
            if (i < t.size() && (t[i] == ',' || t[i] == ')')) {
                // start is at the opening quote and after is just past the closing one: for 'ab'
                // at 5, after is 9 and the length is 9 - 5 - 2 = 2.
                name = t.substr(start + 1, after - start - 2);
                // Escapes are not decoded, so a name holding one is reported as no literal.
                literal = name.find('\\') == std::string::npos;
                if (!literal) name.clear();
            }
        }
        // The rest of this argument: to its comma or the call's end.
        int depth = 0;
        while (i < t.size()) {
            const char c = t[i];
            if (c == '\'' || c == '"') {
                if (!SkipQuoted(t, i)) return call;
                literal = false;
                continue;
            }
            if (c == '(' || c == '{' || c == '[') ++depth;
            // Commas inside brackets do not split: f(g(1, 2), 'a') has two arguments. A stray } or
            // ] at depth 0 is passed over as plain text.
            if ((c == ')' || c == '}' || c == ']') && depth > 0) {
                --depth;
            } else if (depth == 0 && (c == ',' || c == ')')) {
                break;
            }
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') literal = false;
            ++i;
        }
        // The text ended inside this argument, so it is dropped and closed stays false.
        if (i >= t.size()) return call;
        call.arguments.push_back(literal ? name : std::string());
        call.literal.push_back(literal);
        if (t[i] == ')') {
            call.closed = true;
            return call;
        }
        ++i;  // the comma
    }
    return call;
}

}  // namespace

std::vector<ScriptTextCall> CallsIn(const std::string& t, const char* function) {
    std::vector<ScriptTextCall> out;
    const size_t length = std::strlen(function);
    if (length == 0) return out;
    // The search goes on just after the name, not after the call, so f(f('x')) yields both the
    // outer and the inner call.
    for (size_t at = t.find(function); at != std::string::npos; at = t.find(function, at + length)) {
        if ((at > 0 && IsNameChar(t[at - 1])) || (at + length < t.size() && IsNameChar(t[at + length])))
            continue;
        size_t i = at + length;
        SkipBlanks(t, i);
        if (i >= t.size() || t[i] != '(') continue;
        out.push_back(ReadCall(t, i + 1));
    }
    return out;
}

std::vector<std::string> LiteralArguments(const std::string& t, const char* function, int index) {
    std::vector<std::string> out;
    if (index < 0) return out;
    for (const ScriptTextCall& call : CallsIn(t, function))
        if (size_t(index) < call.literal.size() && call.literal[size_t(index)])
            out.push_back(call.arguments[size_t(index)]);
    return out;
}

}  // namespace zvlib
