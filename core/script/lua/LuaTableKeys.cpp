#include "core/script/lua/LuaTableKeys.h"

#include <cctype>
#include <cstdlib>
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

// What a bracket, a parenthesis, a brace or a block opened. A table's
// braces: their index among the tables written, the keys given so far (with
// the line each is first given at) and the values of its list so far.
struct Frame {
    enum Kind { kTable, kParen, kBracket, kBlock } kind;
    int table = -1;
    std::map<std::string, int> keys;
    int listed = 0;
    // The field whose value these braces are (table, field), or -1.
    int valueOf = -1;
    int valueField = -1;
};

bool Is(const std::vector<Token>& t, size_t i, Token::Kind kind, const char* text = nullptr) {
    return i < t.size() && t[i].kind == kind && (!text || t[i].text == text);
}

// What ends a field: the next one, or the braces' end.
bool EndsField(const std::vector<Token>& t, size_t i) {
    return Is(t, i, Token::kSymbol, ",") || Is(t, i, Token::kSymbol, ";") || Is(t, i, Token::kSymbol, "}");
}

bool ReadNumber(const std::string& text, double* number) {
    if (text.empty()) return false;
    char* end = nullptr;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    *number = hex ? double(std::strtoul(text.c_str(), &end, 16)) : std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// The value that starts at token i of a field, as the source writes it;
// braces are kTable with no index yet (given as they open).
LuaWrittenValue ValueAt(const std::vector<Token>& t, size_t i) {
    LuaWrittenValue value;
    if (Is(t, i, Token::kSymbol, "{")) {
        value.kind = LuaWrittenValue::kTable;
    } else if (Is(t, i, Token::kString) && EndsField(t, i + 1)) {
        value.kind = LuaWrittenValue::kString;
        value.text = t[i].text;
    } else if (Is(t, i, Token::kNumber) && EndsField(t, i + 1) && ReadNumber(t[i].text, &value.number)) {
        value.kind = LuaWrittenValue::kNumber;
    } else if (Is(t, i, Token::kSymbol, "-") && Is(t, i + 1, Token::kNumber) && EndsField(t, i + 2) &&
               ReadNumber(t[i + 1].text, &value.number)) {
        value.kind = LuaWrittenValue::kNumber;
        value.number = -value.number;
    } else if (Is(t, i, Token::kName) && EndsField(t, i + 1) &&
               (t[i].text == "true" || t[i].text == "false" || t[i].text == "nil")) {
        value.kind = t[i].text == "nil" ? LuaWrittenValue::kNil : LuaWrittenValue::kBoolean;
        value.number = t[i].text == "true" ? 1 : 0;
    }
    return value;
}

// The most table constructors read from one source.
constexpr size_t kMostTables = size_t(1) << 20;

// One pass over the source for both readers.
void Read(const std::string& source, std::vector<LuaWrittenTable>* tables,
          std::vector<LuaKeyGivenTwice>* twice) {
    const std::vector<Token> t = Lexer(source).Run();
    std::vector<Frame> open;
    // The braces at this token are the value of this field.
    size_t valueToken = t.size();
    int valueTable = -1, valueField = -1;
    // Closes the innermost frame of kind; false when another stands before
    // it (the source does not parse: nothing more is read).
    const auto close = [&](Frame::Kind kind, size_t at) {
        if (open.empty() || open.back().kind != kind) return false;
        const Frame& frame = open.back();
        // Braces followed by more than the field's end are part of a sum, a
        // call...: the field's value is not they alone.
        if (kind == Frame::kTable && frame.valueOf >= 0 && !EndsField(t, at + 1))
            (*tables)[size_t(frame.valueOf)].fields[size_t(frame.valueField)].value = LuaWrittenValue();
        open.pop_back();
        return true;
    };
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& token = t[i];
        // A field of the table whose braces are innermost: a name or a
        // quoted string in brackets, then "=", or a value of its list,
        // after "{", "," or ";".
        if (!open.empty() && open.back().kind == Frame::kTable && i > 0 && !Is(t, i, Token::kSymbol, "}") &&
            (Is(t, i - 1, Token::kSymbol, "{") || Is(t, i - 1, Token::kSymbol, ",") ||
             Is(t, i - 1, Token::kSymbol, ";"))) {
            Frame& table = open.back();
            LuaWrittenField field;
            size_t value = t.size();
            bool keyed = false;
            if (token.kind == Token::kName && !IsKeyword(token.text) && Is(t, i + 1, Token::kSymbol, "=")) {
                keyed = true;
                field.key = token.text;
                field.line = token.line;
                value = i + 2;
            } else if (Is(t, i, Token::kSymbol, "[") && Is(t, i + 1, Token::kString) &&
                       Is(t, i + 2, Token::kSymbol, "]") && Is(t, i + 3, Token::kSymbol, "=")) {
                keyed = true;
                field.key = t[i + 1].text;
                field.line = t[i + 1].line;
                value = i + 4;
            } else if (!Is(t, i, Token::kSymbol, "[")) {
                field.index = ++table.listed;
                field.line = token.line;
                value = i;
            }
            if (keyed) {
                const auto [at, added] = table.keys.emplace(field.key, field.line);
                if (!added && twice)
                    twice->push_back(
                        {field.key, field.line, at->second, (*tables)[size_t(table.table)].name});
            }
            if (value < t.size()) {
                field.value = ValueAt(t, value);
                std::vector<LuaWrittenField>& fields = (*tables)[size_t(table.table)].fields;
                if (field.value.kind == LuaWrittenValue::kTable) {
                    valueToken = value;
                    valueTable = table.table;
                    valueField = int(fields.size());
                }
                fields.push_back(std::move(field));
            }
        }
        if (token.kind == Token::kSymbol) {
            const std::string& s = token.text;
            if (s == "{") {
                // More braces than any script has: a text made to fill memory.
                if (tables->size() >= kMostTables) break;
                // The name it is given to: `name = {` or `["name"] = {`.
                LuaWrittenTable written;
                written.line = token.line;
                if (i >= 2 && Is(t, i - 1, Token::kSymbol, "=")) {
                    if (Is(t, i - 2, Token::kName))
                        written.name = t[i - 2].text;
                    else if (i >= 4 && Is(t, i - 2, Token::kSymbol, "]") && Is(t, i - 3, Token::kString) &&
                             Is(t, i - 4, Token::kSymbol, "["))
                        written.name = t[i - 3].text;
                }
                for (auto f = open.rbegin(); f != open.rend(); ++f)
                    if (f->kind == Frame::kTable) {
                        written.parent = f->table;
                        break;
                    }
                Frame frame{Frame::kTable, int(tables->size()), {}, 0, -1, -1};
                if (i == valueToken) {
                    frame.valueOf = valueTable;
                    frame.valueField = valueField;
                    (*tables)[size_t(valueTable)].fields[size_t(valueField)].value.table = frame.table;
                    valueToken = t.size();
                }
                tables->push_back(std::move(written));
                open.push_back(std::move(frame));
            } else if (s == "(") {
                open.push_back(Frame{Frame::kParen, -1, {}, 0, -1, -1});
            } else if (s == "[") {
                open.push_back(Frame{Frame::kBracket, -1, {}, 0, -1, -1});
            } else if ((s == "}" && !close(Frame::kTable, i)) || (s == ")" && !close(Frame::kParen, i)) ||
                       (s == "]" && !close(Frame::kBracket, i))) {
                break;
            }
        } else if (token.kind == Token::kName) {
            // A function's body holds statements: its "a = 1; b = 2" are
            // no fields. "while" and "for" open with their "do".
            const std::string& s = token.text;
            if (s == "function" || s == "if" || s == "do" || s == "repeat") {
                open.push_back(Frame{Frame::kBlock, -1, {}, 0, -1, -1});
            } else if ((s == "end" || s == "until") && !close(Frame::kBlock, i)) {
                break;
            }
        }
    }
    // Braces left open (a text that is not Lua): their values stand as read.
}

}  // namespace

std::vector<LuaKeyGivenTwice> KeysGivenTwice(const std::string& source) {
    std::vector<LuaWrittenTable> tables;
    std::vector<LuaKeyGivenTwice> twice;
    Read(source, &tables, &twice);
    return twice;
}

std::vector<LuaWrittenTable> TablesWritten(const std::string& source) {
    std::vector<LuaWrittenTable> tables;
    Read(source, &tables, nullptr);
    return tables;
}

}  // namespace VO50
