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
    if (i >= t.size()) return false;
    ++i;
    return true;
}

}  // namespace

std::vector<std::string> LiteralArguments(const std::string& t, const char* function, int index) {
    std::vector<std::string> out;
    const size_t length = std::strlen(function);
    if (length == 0 || index < 0) return out;
    for (size_t at = t.find(function); at != std::string::npos; at = t.find(function, at + length)) {
        if ((at > 0 && IsNameChar(t[at - 1])) || (at + length < t.size() && IsNameChar(t[at + length])))
            continue;
        size_t i = at + length;
        SkipBlanks(t, i);
        if (i >= t.size() || t[i] != '(') continue;
        ++i;
        // The arguments one by one, up to the one asked for.
        for (int argument = 0; i < t.size(); ++argument) {
            SkipBlanks(t, i);
            const size_t start = i;
            bool literal = i < t.size() && (t[i] == '\'' || t[i] == '"');
            if (literal) {
                if (!SkipQuoted(t, i)) break;
                const size_t after = i;
                SkipBlanks(t, i);
                literal = i < t.size() && (t[i] == ',' || t[i] == ')');
                if (literal && argument == index) {
                    const std::string name = t.substr(start + 1, after - start - 2);
                    if (name.find('\\') == std::string::npos) out.push_back(name);
                    break;
                }
            }
            if (argument == index) break;
            // The rest of this argument: to its comma or the call's end.
            int depth = 0;
            while (i < t.size()) {
                const char c = t[i];
                if (c == '\'' || c == '"') {
                    if (!SkipQuoted(t, i)) i = t.size();
                    continue;
                }
                if (c == '(' || c == '{' || c == '[') ++depth;
                if ((c == ')' || c == '}' || c == ']') && depth > 0) {
                    --depth;
                } else if (depth == 0 && (c == ',' || c == ')')) {
                    break;
                }
                ++i;
            }
            if (i >= t.size() || t[i] == ')') break;
            ++i;  // the comma
        }
    }
    return out;
}

}  // namespace zvlib
