#pragma once

#include "core/foundation/str.h"

namespace VO50 {

// The typed formatter: fills the tokens of a format text one by one from a
// fixed list of typed arguments, each rendered by its own type, so a format
// can never read an argument as the wrong type.
//
// A token is a numbered placeholder ("%1%" .. "%9%", rendered like "%s") or
// a printf conversion ending in one of "cdieEfgGosuxXpn". Unnumbered tokens
// take the running numbers 1, 2, ...; numbered ones do not advance it. With
// one argument every token takes it; with k arguments a token numbered 2..k
// takes that argument and any other number takes the first. "%%" is a literal
// "%"; a "%" that starts no token ends the scan and is copied as text.
//
// Format texts come from string tables and scripts, so they are outside
// input: a conversion is never handed to printf as written. It is rebuilt
// from its flags, width, precision and letter; "*", length modifiers and
// anything else between "%" and the letter are dropped; width and precision
// are capped at kMaxFormatWidth; a "%n" token is copied as text.
//
// Thread: any; each call has its own state.

constexpr int kMaxFormatWidth = 4096;

// How the current token renders its argument.
enum FormatKind : int {
    kFormatString = 0,
    kFormatChar = 1,
    kFormatInt = 2,
    kFormatReal = 3,
    kFormatLongReal = 4,
};

// The scanner of one TypedFormat call.
struct FormatState {
    int pos = 0;               // character index where the next scan starts
    int tokenEnd = -1;         // index of the current token's last character; -1 before the first
    int argNumber = 0;         // argument number of the current token (-1: unnumbered, set by the caller)
    int nextNumber = 1;        // number given to the next unnumbered token
    str conversion;            // the token's conversion text as written ("%s" for a numbered placeholder)
    str output;                // the text produced so far
    int kind = kFormatString;  // a FormatKind
};

// Finds the next token at or after start. On success sets pos, tokenEnd,
// conversion, kind and argNumber (-1 for a printf conversion) and returns
// true; false when no token remains (tokenEnd then keeps its value).
bool ParseFormatToken(FormatState& state, const str& format, int start);

// Appends the literal text before the next token to output (with "%%" made
// "%"), numbers the token and moves pos past it. Without a token appends the
// rest of the format and returns false.
bool NextFormatToken(FormatState& state, const str& format);

// Renders one value under the current token. Kind 0 renders the value's
// text through the conversion's flags, width and precision; kind 1 one
// character; kinds 2 to 4 the value as an integer or a real number.
str FormatArgument(FormatState& state, const char* value);  // null reads as ""
str FormatArgument(FormatState& state, const str& value);
str FormatArgument(FormatState& state, int value);
str FormatArgument(FormatState& state, unsigned int value);
str FormatArgument(FormatState& state, unsigned char value);
str FormatArgument(FormatState& state, float value);
str FormatArgument(FormatState& state, const void* value);

// A copy of text with every "%" doubled, so it reads back as itself.
str EscapePercent(const str& text);

// The number the text begins with (str::ToFloat from index 0); 0 when it
// begins with none.
double CStrToDouble(const char* text);
// The value printed by "%f" (six decimals).
str FloatToStr(float value);
// A new str holding a copy of the text (null reads as "").
str CStrToStr(const char* text);

// Zero-based index of the argument that a token numbered argNumber takes
// when there are count arguments.
constexpr int TypedFormatArgIndex(int argNumber, int count) {
    return (count > 1 && argNumber >= 2 && argNumber <= count) ? argNumber - 1 : 0;
}

// The filled text. Arguments: const char*, str, int, unsigned int, unsigned
// char, float, or any object pointer (rendered as an address).
template <typename... Args>
str TypedFormat(const str& format, const Args&... args) {
    static_assert(sizeof...(Args) >= 1, "TypedFormat needs at least one argument");
    constexpr int count = int(sizeof...(Args));
    FormatState state;
    while (NextFormatToken(state, format)) {
        const int wanted = TypedFormatArgIndex(state.argNumber, count);
        int index = 0;
        str piece;
        ((index++ == wanted ? (void)(piece = FormatArgument(state, args)) : (void)0), ...);
        state.output.Append(piece);
    }
    return state.output;
}

// The format with its tokens filled from one text argument ("imageframe_%s");
// the format may come from content: it is never handed to printf as written.
inline str FormatStr(const str& format, const str& value) {
    return TypedFormat(format, value);
}

}  // namespace VO50
