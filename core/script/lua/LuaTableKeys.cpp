#include "core/script/lua/LuaTableKeys.h"

#include <cctype>
#include <map>

namespace VO50 {

namespace {

struct Token {
    enum Kind { kName, kString, kNumber, kSymbol } kind;
    std::string text;  // a string's value, a symbol's characters
    int line;
};

bool IsNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool IsKeyword(const std::string& name) {
    static const char* const kKeywords[] = {"and", "break",    "do",     "else", "elseif", "end",   "false",
                                            "for", "function", "if",     "in",   "local",  "nil",   "not",
                                            "or",  "repeat",   "return", "then", "true",   "until", "while"};
    for (const char* keyword : kKeywords)
        if (name == keyword) return true;
    return false;
}

class Lexer {
public:
    explicit Lexer(const std::string& s) : mS(s) {}

    std::vector<Token> Run() {
        std::vector<Token> tokens;
        // A first line "#..." is not Lua (luaL_loadfile skips it).
        if (!mS.empty() && mS[0] == '#')
            while (mAt < mS.size() && mS[mAt] != '\n') ++mAt;
        while (mAt < mS.size()) {
            const char c = mS[mAt];
            if (c == '\n') {
                ++mLine;
                ++mAt;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++mAt;
            } else if (c == '-' && Next(1) == '-') {
                mAt += 2;
                size_t level = 0;
                if (LongBracket(&level))
                    LongText(level, nullptr);
                else
                    while (mAt < mS.size() && mS[mAt] != '\n') ++mAt;
            } else if (IsNameStart(c)) {
                const size_t from = mAt;
                while (mAt < mS.size() && IsNameChar(mS[mAt])) ++mAt;
                tokens.push_back({Token::kName, mS.substr(from, mAt - from), mLine});
            } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                       (c == '.' && std::isdigit(static_cast<unsigned char>(Next(1))))) {
                const size_t from = mAt;
                while (mAt < mS.size()) {
                    const char d = mS[mAt];
                    if (IsNameChar(d) || d == '.')
                        ++mAt;
                    else if ((d == '+' || d == '-') && (mS[mAt - 1] == 'e' || mS[mAt - 1] == 'E'))
                        ++mAt;
                    else
                        break;
                }
                tokens.push_back({Token::kNumber, mS.substr(from, mAt - from), mLine});
            } else if (c == '"' || c == '\'') {
                const int line = mLine;
                std::string text;
                Quoted(c, &text);
                tokens.push_back({Token::kString, text, line});
            } else if (c == '[') {
                size_t level = 0;
                const size_t from = mAt;
                if (LongBracket(&level)) {
                    const int line = mLine;
                    std::string text;
                    LongText(level, &text);
                    tokens.push_back({Token::kString, text, line});
                } else {
                    mAt = from + 1;
                    tokens.push_back({Token::kSymbol, "[", mLine});
                }
            } else {
                // Two- and three-character symbols that hold "=" or ".".
                static const char* const kLong[] = {"...", "==", "~=", "<=", ">=", ".."};
                std::string symbol(1, c);
                for (const char* s : kLong)
                    if (mS.compare(mAt, std::char_traits<char>::length(s), s) == 0) {
                        symbol = s;
                        break;
                    }
                mAt += symbol.size();
                tokens.push_back({Token::kSymbol, symbol, mLine});
            }
        }
        return tokens;
    }

private:
    char Next(size_t n) const { return mAt + n < mS.size() ? mS[mAt + n] : '\0'; }

    // At "[", "[=[", ...: steps past it and gives its level.
    bool LongBracket(size_t* level) {
        if (mAt >= mS.size() || mS[mAt] != '[') return false;
        size_t i = mAt + 1;
        while (i < mS.size() && mS[i] == '=') ++i;
        if (i >= mS.size() || mS[i] != '[') return false;
        *level = i - mAt - 1;
        mAt = i + 1;
        return true;
    }

    // The text up to the closing bracket of level (or the end); a newline
    // right after the opening one is not part of it.
    void LongText(size_t level, std::string* text) {
        if (mAt < mS.size() && mS[mAt] == '\r') ++mAt;
        if (mAt < mS.size() && mS[mAt] == '\n') {
            ++mLine;
            ++mAt;
        }
        const std::string close = "]" + std::string(level, '=') + "]";
        const size_t end = mS.find(close, mAt);
        const size_t stop = end == std::string::npos ? mS.size() : end;
        for (size_t i = mAt; i < stop; ++i) mLine += mS[i] == '\n';
        if (text) text->assign(mS, mAt, stop - mAt);
        mAt = end == std::string::npos ? mS.size() : end + close.size();
    }

    void Quoted(char quote, std::string* text) {
        ++mAt;
        while (mAt < mS.size()) {
            const char c = mS[mAt++];
            if (c == quote) return;
            if (c == '\n') {  // an unfinished string: Lua's parse fails
                ++mLine;
                return;
            }
            if (c != '\\' || mAt >= mS.size()) {
                text->push_back(c);
                continue;
            }
            const char e = mS[mAt++];
            switch (e) {
                case 'a':
                    text->push_back('\a');
                    break;
                case 'b':
                    text->push_back('\b');
                    break;
                case 'f':
                    text->push_back('\f');
                    break;
                case 'n':
                    text->push_back('\n');
                    break;
                case 'r':
                    text->push_back('\r');
                    break;
                case 't':
                    text->push_back('\t');
                    break;
                case 'v':
                    text->push_back('\v');
                    break;
                case '\n':
                    ++mLine;
                    text->push_back('\n');
                    break;
                default:
                    if (std::isdigit(static_cast<unsigned char>(e))) {
                        int value = e - '0';
                        for (int n = 1;
                             n < 3 && mAt < mS.size() && std::isdigit(static_cast<unsigned char>(mS[mAt]));
                             ++n)
                            value = value * 10 + (mS[mAt++] - '0');
                        text->push_back(char(value & 0xFF));
                    } else {
                        text->push_back(e);
                    }
            }
        }
    }

    const std::string& mS;
    size_t mAt = 0;
    int mLine = 1;
};

// What a bracket, a parenthesis, a brace or a block opened.
struct Frame {
    enum Kind { kTable, kParen, kBracket, kBlock } kind;
    std::string name;
    std::map<std::string, int> keys;
};

bool Is(const std::vector<Token>& t, size_t i, Token::Kind kind, const char* text = nullptr) {
    return i < t.size() && t[i].kind == kind && (!text || t[i].text == text);
}

}  // namespace

std::vector<LuaKeyGivenTwice> KeysGivenTwice(const std::string& source) {
    const std::vector<Token> t = Lexer(source).Run();
    std::vector<LuaKeyGivenTwice> twice;
    std::vector<Frame> open;
    // Closes the innermost frame of kind; false when another stands before
    // it (the source does not parse: nothing more is said).
    const auto close = [&](Frame::Kind kind) {
        if (open.empty() || open.back().kind != kind) return false;
        open.pop_back();
        return true;
    };
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& token = t[i];
        // A field of the table whose braces are innermost: a name or a
        // quoted string in brackets, then "=", after "{", "," or ";".
        if (!open.empty() && open.back().kind == Frame::kTable && i > 0 &&
            (Is(t, i - 1, Token::kSymbol, "{") || Is(t, i - 1, Token::kSymbol, ",") ||
             Is(t, i - 1, Token::kSymbol, ";"))) {
            const Token* key = nullptr;
            if (token.kind == Token::kName && !IsKeyword(token.text) && Is(t, i + 1, Token::kSymbol, "="))
                key = &token;
            else if (Is(t, i, Token::kSymbol, "[") && Is(t, i + 1, Token::kString) &&
                     Is(t, i + 2, Token::kSymbol, "]") && Is(t, i + 3, Token::kSymbol, "="))
                key = &t[i + 1];
            if (key) {
                Frame& table = open.back();
                const auto [at, added] = table.keys.emplace(key->text, key->line);
                if (!added) twice.push_back({key->text, key->line, at->second, table.name});
            }
        }
        if (token.kind == Token::kSymbol) {
            const std::string& s = token.text;
            if (s == "{") {
                // The name it is given to: `name = {` or `["name"] = {`.
                std::string name;
                if (i >= 2 && Is(t, i - 1, Token::kSymbol, "=")) {
                    if (Is(t, i - 2, Token::kName))
                        name = t[i - 2].text;
                    else if (i >= 4 && Is(t, i - 2, Token::kSymbol, "]") && Is(t, i - 3, Token::kString) &&
                             Is(t, i - 4, Token::kSymbol, "["))
                        name = t[i - 3].text;
                }
                open.push_back({Frame::kTable, name, {}});
            } else if (s == "(") {
                open.push_back({Frame::kParen, {}, {}});
            } else if (s == "[") {
                open.push_back({Frame::kBracket, {}, {}});
            } else if ((s == "}" && !close(Frame::kTable)) || (s == ")" && !close(Frame::kParen)) ||
                       (s == "]" && !close(Frame::kBracket))) {
                break;
            }
        } else if (token.kind == Token::kName) {
            // A function's body holds statements: its "a = 1; b = 2" are
            // no fields. "while" and "for" open with their "do".
            const std::string& s = token.text;
            if (s == "function" || s == "if" || s == "do" || s == "repeat") {
                open.push_back({Frame::kBlock, {}, {}});
            } else if ((s == "end" || s == "until") && !close(Frame::kBlock)) {
                break;
            }
        }
    }
    return twice;
}

}  // namespace VO50
