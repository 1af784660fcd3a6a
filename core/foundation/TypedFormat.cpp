/*
 * Splits a format text into tokens and renders one typed argument for each of them through printf.
 * NextFormatToken calls ParseFormatToken, copies the literal text in front of the token to the
 * output and settles the argument number; the caller then picks the FormatArgument overload by
 * argument type. The overload chooses a Render function by the token's kind, and that parses the
 * conversion text, rebuilds it with BuildConversion and formats the value. Scanning and rendering
 * share one FormatState and must alternate, because a render reads the conversion and kind that
 * the last scan left there.
 */
#include "core/foundation/TypedFormat.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace VO50 {

namespace {

// The first of these letters after a "%" ends the token, however far away it stands: in "50% done"
// the token is "% d", and "one" is literal text again.
const char kConversionLetters[] = "cdieEfgGosuxXpn";

// The parts of a conversion that we pass on to printf; everything else in
// the text ("*", length modifiers, stray characters) is dropped.
struct ConversionSpec {
    bool minus = false, plus = false, space = false, hash = false, zero = false;
    // -1 means the token gave none, which differs from 0: "%.0f" prints no decimals, "%f" prints
    // six.
    int width = -1;
    int precision = -1;
    char letter = 's';
};

// Appends a decimal digit to a width or precision, reading the unset -1 as 0. It saturates at the
// cap: "99999" goes 9, 99, 999, 4096, 4096, so a long run of digits cannot overflow.
int AddDigit(int value, unsigned digit) {
    if (value < 0) value = 0;
    const long long v = (long long)value * 10 + digit;
    return v > kMaxFormatWidth ? kMaxFormatWidth : int(v);
}

// Reads the bytes between "%" and the last one in a single pass that moves on from flags to width
// to precision. "%-08.3lf" gives minus, zero, width 8, precision 3 and letter "f", with the "l"
// dropped. Text shorter than two bytes yields a plain "%s".
ConversionSpec ParseConversion(const str& conversion) {
    ConversionSpec spec;
    const char* p = conversion.CStr();
    const int n = conversion.ByteLength();
    if (n < 2) return spec;
    spec.letter = p[n - 1];
    enum { kFlags, kWidth, kPrecision } phase = kFlags;
    for (int i = 1; i < n - 1; ++i) {
        const char c = p[i];
        if (phase == kFlags) {
            switch (c) {
                case '-':
                    spec.minus = true;
                    continue;
                case '+':
                    spec.plus = true;
                    continue;
                case ' ':
                    spec.space = true;
                    continue;
                case '#':
                    spec.hash = true;
                    continue;
                // A zero counts as the flag until a width digit has been seen; after that it is a
                // digit. "%010d" is therefore the zero flag with width 10.
                case '0':
                    spec.zero = true;
                    continue;
                default:
                    break;
            }
        }
        if (c >= '0' && c <= '9') {
            if (phase == kPrecision) {
                spec.precision = AddDigit(spec.precision, unsigned(c - '0'));
            } else {
                phase = kWidth;
                spec.width = AddDigit(spec.width, unsigned(c - '0'));
            }
        } else if (c == '.') {
            phase = kPrecision;
            // A bare "." means precision 0, as in printf. A second one keeps the digits read so
            // far.
            if (spec.precision < 0) spec.precision = 0;
        }
        // Anything else is dropped.
    }
    return spec;
}

// A printf conversion built only from the parts that suit the letter, with
// our own length modifier for the value we pass.
void BuildConversion(const ConversionSpec& spec, char letter, const char* modifier, char* out, size_t size) {
    const bool isSigned = letter == 'd' || letter == 'i';
    const bool isUnsigned = letter == 'o' || letter == 'u' || letter == 'x' || letter == 'X';
    const bool isReal = std::strchr("eEfgG", letter) != nullptr;
    const bool numeric = isSigned || isUnsigned || isReal;
    // At most five flags and the terminator are written here.
    char flags[8];
    int nf = 0;
    if (spec.minus) flags[nf++] = '-';
    if (numeric && spec.plus) flags[nf++] = '+';
    if (numeric && spec.space) flags[nf++] = ' ';
    // C leaves "#" undefined for the other conversions, so it is passed on just for these.
    if ((isReal || letter == 'o' || letter == 'x' || letter == 'X') && spec.hash) flags[nf++] = '#';
    if (numeric && spec.zero) flags[nf++] = '0';
    flags[nf] = 0;
    char width[16] = "";
    char precision[16] = "";
    if (spec.width >= 0) std::snprintf(width, sizeof width, "%d", spec.width);
    // Precision means nothing to %p and %c; keep it for numbers and %s.
    if (spec.precision >= 0 && letter != 'p')
        std::snprintf(precision, sizeof precision, ".%d", spec.precision);
    // The longest result has 18 characters (the "%", five flags, four width digits, ".4096", "ll"
    // and the letter), so the callers' 48 bytes are ample.
    std::snprintf(out, size, "%%%s%s%s%s%c", flags, width, precision, modifier, letter);
}

str RenderText(FormatState& state, const char* text) {
    // The state's own copy loses its first "w": "%ws" acts as "%s".
    const int w = state.conversion.FindChar('w');
    if (w >= 0) state.conversion.Erase(w, 1);
    const ConversionSpec spec = ParseConversion(state.conversion);
    char conv[48];
    // For "s" just "-", width and precision survive. printf counts both in bytes, not characters.
    BuildConversion(spec, 's', "", conv, sizeof conv);
    return str::Format(conv, text ? text : "");
}

str RenderText(FormatState& state, const str& text) {
    return RenderText(state, text.CStr());
}

// An integer under an integer conversion: signed letters see sval, unsigned
// letters uval, "%p" the address, "%n" is copied as text.
str RenderInt(FormatState& state, long long sval, unsigned long long uval) {
    // sval and uval carry the same argument, signed and unsigned; the letter decides which one
    // printf sees. The "ll" modifier must match these 64-bit types.
    const ConversionSpec spec = ParseConversion(state.conversion);
    char conv[48];
    switch (spec.letter) {
        case 'n':
            // Never a write through an argument: the token stays as written.
            return state.conversion;
        case 'p':
            BuildConversion(spec, 'p', "", conv, sizeof conv);
            return str::Format(conv, reinterpret_cast<void*>(uintptr_t(uval)));
        case 'd':
        case 'i':
            BuildConversion(spec, spec.letter, "ll", conv, sizeof conv);
            return str::Format(conv, sval);
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            BuildConversion(spec, spec.letter, "ll", conv, sizeof conv);
            return str::Format(conv, uval);
        default:
            // The token's text may not end in the letter its kind came from
            // (malformed UTF-8 before it): never hand printf another letter.
            BuildConversion(spec, 'd', "ll", conv, sizeof conv);
            return str::Format(conv, sval);
    }
}

str RenderReal(FormatState& state, double value) {
    ConversionSpec spec = ParseConversion(state.conversion);
    // strchr also finds the terminator when asked for zero, so letter 0 needs its own test.
    if (spec.letter == 0 || !std::strchr("eEfgG", spec.letter)) spec.letter = 'f';
    char conv[48];
    if (state.kind == kFormatLongReal) {
        BuildConversion(spec, spec.letter, "L", conv, sizeof conv);
        // The "L" modifier makes printf read a long double, so the argument has to be widened to
        // match.
        return str::Format(conv, static_cast<long double>(value));
    }
    BuildConversion(spec, spec.letter, "", conv, sizeof conv);
    return str::Format(conv, value);
}

// Integer forms of a 32-bit value: what printf would have seen for it.
str RenderInt32(FormatState& state, uint32_t bits) {
    // The signed form is sign-extended and the unsigned one zero-extended: 0xFFFFFFFF prints as -1
    // under "%d", 4294967295 under "%u" and ffffffff under "%x".
    return RenderInt(state, static_cast<int32_t>(bits), bits);
}

// Drops the fraction towards zero, so 2.9 gives 2. The range test is negated on purpose:
// comparisons with NaN are false, so NaN takes the early return as well.
int TruncateFloat(float value) {
    // Out of range (and NaN) would be undefined: those read as 0.
    if (!(value > -2147483649.0f && value < 2147483648.0f)) return 0;
    return int(value);
}

int ParseInt(const char* text) {
    const long v = std::strtol(text ? text : "", nullptr, 10);
    // long may be wider than int, so the result is clamped instead of cut. Text without a leading
    // number gives 0.
    return v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : int(v));
}

void AppendLiteral(str& output, const str& literal) {
    if (literal.IsEmpty()) return;
    // Works on a copy, and on literal text alone: a "%%" inside an argument's value stays as it
    // is.
    str text = literal;
    text.Replace("%%", "%", str::Flags::kAll);
    output.Append(text);
}

}  // namespace

bool ParseFormatToken(FormatState& state, const str& format, int start) {
    int i = format.FindChar('%', str::Flags(), start);
    while (i >= 0 && format.CharAt(i + 1) == '%') i = format.FindChar('%', str::Flags(), i + 2);
    if (i < 0) return false;
    // pos is set before the token is known to be complete, so it can point at a lone "%" even when
    // false is returned.
    state.pos = i;
    const unsigned d = format.CharAt(i + 1);
    // "%2%" is a numbered placeholder, while "%2d" falls through and is read as a conversion of
    // width 2.
    if (CodePointIsDigit(d) && format.CharAt(i + 2) == '%') {
        state.tokenEnd = i + 2;
        state.argNumber = int(d - '0');
        state.conversion = "%s";
        state.kind = kFormatString;
        return true;
    }
    const int e = format.FindFirstOf(kConversionLetters, i);
    if (e < 0) return false;
    state.tokenEnd = e;
    state.conversion = format.Substring(i, e - i + 1);
    state.argNumber = -1;
    switch (format.CharAt(e)) {
        case 'c':
            state.kind = kFormatChar;
            break;
        case 's':
            state.kind = kFormatString;
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
            // Just an "L" directly before the letter selects the long form; "%lf" is an ordinary
            // real.
            state.kind = format.CharAt(e - 1) == 'L' ? kFormatLongReal : kFormatReal;
            break;
        default:
            state.kind = kFormatInt;
            break;
    }
    return true;
}

bool NextFormatToken(FormatState& state, const str& format) {
    // The scan overwrites pos with the token's index, so the start of the literal text is saved
    // first.
    const int start = state.pos;
    if (ParseFormatToken(state, format, start)) {
        AppendLiteral(state.output, format.Substring(start, state.pos - start));
        // In "%d %1% %s" the tokens get the numbers 1, 1 and 2.
        if (state.argNumber < 0) state.argNumber = state.nextNumber++;
        state.pos = state.tokenEnd + 1;
        return true;
    }
    // The tail is measured from the last token's end, not from pos, which may have moved on to a
    // lone "%". The caller must stop after false, since another call would append the tail again.
    AppendLiteral(state.output, format.Substring(state.tokenEnd + 1));
    return false;
}

str FormatArgument(FormatState& state, const char* value) {
    if (!value) value = "";
    switch (state.kind) {
        case kFormatChar:
            return str::FromCodePoint(Utf8Decode(value));
        case kFormatInt:
            return RenderInt32(state, uint32_t(ParseInt(value)));
        case kFormatReal:
        case kFormatLongReal:
            return RenderReal(state, std::atof(value));
        default:
            return RenderText(state, CStrToStr(value));
    }
}

str FormatArgument(FormatState& state, const str& value) {
    switch (state.kind) {
        case kFormatChar:
            return str::FromCodePoint(value.CharAt(0));
        case kFormatInt:
            return RenderInt32(state, uint32_t(value.ToInt(0)));
        case kFormatReal:
        case kFormatLongReal:
            // This text passes through float, unlike the const char* overload: "0.1" under "%.10f"
            // gives 0.1000000015 here and 0.1000000000 there.
            return RenderReal(state, CStrToDouble(value.CStr()));
        default:
            return RenderText(state, value);
    }
}

str FormatArgument(FormatState& state, int value) {
    switch (state.kind) {
        case kFormatChar:
            // A negative value becomes a huge code point, which FromCodePoint turns into an empty
            // text.
            return str::FromCodePoint(unsigned(value));
        case kFormatInt:
            return RenderInt32(state, uint32_t(value));
        case kFormatReal:
        case kFormatLongReal:
            return RenderReal(state, double(value));
        default:
            return RenderText(state, str::Format("%d", value));
    }
}

str FormatArgument(FormatState& state, unsigned int value) {
    switch (state.kind) {
        case kFormatChar:
            return str::FromCodePoint(value);
        case kFormatInt:
            // The bits are kept, so 4294967295 prints as -1 under "%d".
            return RenderInt32(state, value);
        case kFormatReal:
        case kFormatLongReal:
            return RenderReal(state, double(value));
        default:
            return RenderText(state, str::Format("%u", value));
    }
}

str FormatArgument(FormatState& state, unsigned char value) {
    switch (state.kind) {
        case kFormatChar:
            return str::FromCodePoint(value);
        case kFormatInt:
            return RenderInt32(state, value);
        case kFormatReal:
        case kFormatLongReal:
            return RenderReal(state, double(value));
        default:
            // The value is printed as a number, not as a character: 65 gives "65" under "%s" and
            // "A" under "%c".
            return RenderText(state, str::Format("%u", unsigned(value)));
    }
}

str FormatArgument(FormatState& state, float value) {
    switch (state.kind) {
        case kFormatChar:
            return str::FromCodePoint(unsigned(TruncateFloat(value)));
        case kFormatInt:
            return RenderInt32(state, uint32_t(TruncateFloat(value)));
        case kFormatReal:
        case kFormatLongReal:
            return RenderReal(state, double(value));
        default:
            // The text has six decimals before the token's precision cuts it: 1.5 becomes
            // "1.500000", and "%.3s" leaves "1.5".
            return RenderText(state, FloatToStr(value));
    }
}

str FormatArgument(FormatState& state, const void* value) {
    const auto address = reinterpret_cast<uintptr_t>(value);
    switch (state.kind) {
        case kFormatChar:
            return str("#");
        case kFormatInt:
            // Calls RenderInt directly, because RenderInt32 would cut a 64-bit address.
            return RenderInt(state, static_cast<long long>(address), address);
        case kFormatReal:
        case kFormatLongReal:
            return RenderReal(state, double(address));
        default:
            return RenderText(state,
                              value ? str::Format("[%llx]", (unsigned long long)address) : str("[null]"));
    }
}

double CStrToDouble(const char* text) {
    return double(str(text).ToFloat(0));
}

str FloatToStr(float value) {
    return str::Format("%f", double(value));
}

str CStrToStr(const char* text) {
    return str(text ? text : "");
}

str EscapePercent(const str& text) {
    str copy = text;
    // The search resumes behind each inserted pair, so the new signs are not doubled again: "5%"
    // becomes "5%%".
    copy.Replace("%", "%%", str::Flags::kAll);
    return copy;
}

}  // namespace VO50
