/*
 * Checks a formatter that takes typed arguments and printf-like tokens, from the finished text
 * down to single steps of its scanner. The scanner copies literal text to its output, picks an
 * argument number and rebuilds a conversion; the argument is then rendered to suit its own type,
 * whatever the token asks for. Tokens take arguments in order or by position, as in %2%, and a
 * number outside the range falls back to the first argument. Further tests cover malformed and
 * oversized tokens and the small text helpers.
 */
#include "core/foundation/TypedFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include "tests/support/CaseName.h"

using namespace VO50;

namespace {

// Copies by byte length and not up to the first zero byte, so the whole text is compared.
std::string S(const str& s) {
    return std::string(s.CStr(), size_t(s.ByteLength()));
}

}  // namespace

TEST(TypedFormat, TokensTakeTheirArguments) {
    EXPECT_EQ(S(TypedFormat("%s and %s", "x")), "x and x");
    EXPECT_EQ(S(TypedFormat("%2% of %1%", 3u, str("ten"))), "ten of 3");
    EXPECT_EQ(S(TypedFormat("%d/%d", str("7"), 9)), "7/9");
    // A positional token does not advance the running count, so %d still takes argument 1 and %s
    // argument 2.
    EXPECT_EQ(S(TypedFormat("%2% %d %s", 5u, str("b"))), "b 5 b");
    EXPECT_EQ(S(TypedFormat("100%% done, %u", 7u)), "100% done, 7");
    EXPECT_EQ(S(TypedFormat("%5s|", 42)), "   42|");
    // The %c yields one whole UTF-8 character, here two bytes. The literal is split because a is a
    // hex digit and would otherwise be read as part of the \xA9 escape.
    EXPECT_EQ(S(TypedFormat("%c", str("\xC3\xA9"
                                      "a"))),
              "\xC3\xA9");
    EXPECT_EQ(S(TypedFormat("50%", 1)), "50%");
    EXPECT_EQ(S(TypedFormat("%s %s %s", "a", "b")), "a b a");  // past the count: argument 1
    EXPECT_EQ(S(TypedFormat("%0%%9%", "a", "b")), "aa");
    EXPECT_EQ(S(TypedFormat("%s-%s-%s-%s-%s", "1", "2", "3", "4", "5")), "1-2-3-4-5");
    EXPECT_EQ(S(TypedFormat("DX Error: %s (0x%x), File %s, Line %d", "bad", 0x8876086C, "a.cpp", 12)),
              "DX Error: bad (0x8876086c), File a.cpp, Line 12");
    EXPECT_EQ(S(TypedFormat("%s?group=%d", str("snd.ogg"), 3)), "snd.ogg?group=3");
    EXPECT_EQ(S(TypedFormat("Acquire error # %d: %s", 5u, str("busy"))), "Acquire error # 5: busy");
}

struct RenderCase {
    const char* format;
    std::string expected;
};

// GoogleTest finds this overload by name and prints the format instead of a dump of the object's
// bytes.
void PrintTo(const RenderCase& c, std::ostream* os) {
    *os << c.format;
}

class TypedFormatInt : public testing::TestWithParam<RenderCase> {};
TEST_P(TypedFormatInt, RendersMinusFive) {
    EXPECT_EQ(S(TypedFormat(GetParam().format, -5)), GetParam().expected);
}
// With %x and %u the int is read as 32 unsigned bits: 4294967296 - 5 = 4294967291, or fffffffb.
INSTANTIATE_TEST_SUITE_P(
    Conversions, TypedFormatInt,
    testing::Values(RenderCase{"%d", "-5"}, RenderCase{"%04d", "-005"}, RenderCase{"%-4d|", "-5  |"},
                    RenderCase{"%+d", "-5"}, RenderCase{"%x", "fffffffb"}, RenderCase{"%u", "4294967291"},
                    RenderCase{"%.2f", "-5.00"}, RenderCase{"%s", "-5"}, RenderCase{"%3s", " -5"},
                    RenderCase{"%c", ""}, RenderCase{"%ws", "-5"}, RenderCase{"%Lf", "-5.000000"}),
    [](const auto& info) { return VO50::test::CaseName(std::string(info.param.format), info.index); });

TEST(TypedFormat, EachArgumentTypeUnderEachKind) {
    // The four tokens share the single argument and give A, 65, 65.0 and 65 without separators.
    EXPECT_EQ(S(TypedFormat("%c%d%.1f%s", 65u)), "A6565.065");
    EXPECT_EQ(S(TypedFormat("%c|%d|%.1f|%s", (unsigned char)66)), "B|66|66.0|66");
    EXPECT_EQ(S(TypedFormat("%c|%d|%.1f|%s", 67.5f)), "C|67|67.5|67.500000");
    // Text is parsed for numeric tokens, so %d stops at the point and gives 12, while %c takes the
    // first character.
    EXPECT_EQ(S(TypedFormat("%c|%d|%.1f|%s", str("12.5"))), "1|12|12.5|12.5");
    EXPECT_EQ(S(TypedFormat("%c|%d|%.1f|%s", "12.5")), "1|12|12.5|12.5");
    EXPECT_EQ(S(TypedFormat("[%s]", static_cast<const char*>(nullptr))), "[]");
    int x = 0;
    const void* p = &x;
    // The address differs from run to run, so the expected text is built from the pointer itself.
    const std::string hex = S(str::Format("%llx", (unsigned long long)reinterpret_cast<uintptr_t>(p)));
    EXPECT_EQ(S(TypedFormat("%c %s %x", p)), "# [" + hex + "] " + hex);
    EXPECT_EQ(S(TypedFormat("%s", static_cast<const void*>(nullptr))), "[null]");
    EXPECT_EQ(S(TypedFormat("&%lu,%lu", p, 42u)),
              "&" + std::to_string(reinterpret_cast<uintptr_t>(p)) + ",42");
    EXPECT_EQ(S(TypedFormat("%d", 3e10f)), "0");  // out of int range reads as 0
}

TEST(TypedFormat, HostileFormatsAreRebuiltNotPassedOn) {
    // In printf a star would fetch the width from another argument; here it is dropped.
    EXPECT_EQ(S(TypedFormat("%*d", 7)), "7");
    EXPECT_EQ(S(TypedFormat("%.*f", 1.5f)), "2");  // precision given, no digits: 0
    // The length modifiers are dropped as well: a real %hhd would cut 300 down to 300 - 256 = 44.
    EXPECT_EQ(S(TypedFormat("%ls|%hhd|%lld|%zu|%jd", 300)), "300|300|300|300|300");
    // In printf %n writes through a pointer argument; here it stays in the text and takes no
    // argument.
    EXPECT_EQ(S(TypedFormat("a%nb%5hnc", 1)), "a%nb%5hnc");
    EXPECT_EQ(S(TypedFormat("%Lf", 1.5f)), "1.500000");
    EXPECT_EQ(S(TypedFormat("%", 1)), "%");
    EXPECT_EQ(S(TypedFormat("x %", 1)), "x %");
    EXPECT_EQ(S(TypedFormat("%#s|%+s|%0s", "a")), "a|a|a");
    EXPECT_EQ(S(TypedFormat("%-#08p", static_cast<const void*>(nullptr))).size(), 8u);
    const std::string huge = S(TypedFormat("%99999999999999d", 1));
    // The width is capped, and padding goes on the left, so the digit comes last.
    EXPECT_EQ(huge.size(), size_t(kMaxFormatWidth));
    EXPECT_EQ(huge.back(), '1');
    // The precision is capped too; the 2 counts the leading digit and the point.
    EXPECT_EQ(S(TypedFormat("%.99999999f", 1.0f)).size(), size_t(kMaxFormatWidth) + 2);
    EXPECT_EQ(S(TypedFormat("%5 ", 1)), "%5 ");   // no letter follows: literal
    EXPECT_EQ(S(TypedFormat("%JJ d", 4)), " 4");  // stray characters dropped, the space flag kept
    // Malformed UTF-8 before a token: the conversion printf sees must still
    // suit the value passed, whatever letter the text seems to end in.
    const void* address = reinterpret_cast<const void*>(uintptr_t(0x1234));
    const str broken("Nlat fi: \x9fntry%%%\x93\x93\x93\x93  6%");
    for (const str& out : {TypedFormat(broken, 2.5f), TypedFormat(broken, address), TypedFormat(broken, "x"),
                           TypedFormat(str("\x9f\x9f%\x93"
                                           "f %s"),
                                       address)})
        EXPECT_LT(out.ByteLength(), 200);
}

TEST(TypedFormat, ScannerSteps) {
    FormatState state;
    const str format("a%%b%2%c%-5.2fz");
    ASSERT_TRUE(NextFormatToken(state, format));
    EXPECT_EQ(S(state.output), "a%b");
    EXPECT_EQ(state.argNumber, 2);
    // Still 1, because the token named its argument by position.
    EXPECT_EQ(state.nextNumber, 1);
    EXPECT_EQ(state.kind, kFormatString);
    EXPECT_EQ(S(state.conversion), "%s");
    // The token %2% fills indices 4 to 6, so scanning goes on at 7.
    EXPECT_EQ(state.pos, 7);
    ASSERT_TRUE(NextFormatToken(state, format));
    EXPECT_EQ(S(state.conversion), "%-5.2f");
    EXPECT_EQ(state.kind, kFormatReal);
    EXPECT_EQ(state.argNumber, 1);
    EXPECT_EQ(state.nextNumber, 2);
    // This is the index of the closing f itself, not the one after it.
    EXPECT_EQ(state.tokenEnd, 13);
    EXPECT_FALSE(NextFormatToken(state, format));
    // A false return still adds the trailing text. The scanner puts no values in the output; that
    // is left to its caller, so only the literals a%b, c and z appear.
    EXPECT_EQ(S(state.output), "a%bcz");

    FormatState lone;
    EXPECT_FALSE(ParseFormatToken(lone, str("no tokens %"), 0));
    EXPECT_EQ(lone.tokenEnd, -1);
    FormatState longReal;
    ASSERT_TRUE(ParseFormatToken(longReal, str("%Lg"), 0));
    EXPECT_EQ(longReal.kind, kFormatLongReal);
}

TEST(TypedFormat, EscapePercent) {
    EXPECT_EQ(S(EscapePercent("50% off %")), "50%% off %%");
    EXPECT_EQ(S(EscapePercent(str())), "");
    // Formatting turns each doubled sign back into one, so the text returns unchanged and the 3 is
    // not used.
    EXPECT_EQ(S(TypedFormat(EscapePercent("100%d"), 3)), "100%d");
}

TEST(TypedFormat, FormatStrFillsEveryTokenWithItsOneTextAndNeverReadsAnotherArgument) {
    EXPECT_EQ(S(FormatStr("imageframe_%s", "gold")), "imageframe_gold");
    EXPECT_EQ(S(FormatStr("%s%s_60x60", "ann")), "annann_60x60");
    EXPECT_EQ(S(FormatStr("<font color='%s'>", "#ff0000")), "<font color='#ff0000'>");
    // Conversions from content render the one text by their own type.
    EXPECT_EQ(S(FormatStr("%d items, %n %s", "12")), "12 items, %n 12");
    // The number is read up to the letters; 2.25 is an exact tie in binary and rounds to the even
    // digit, giving 2.2.
    EXPECT_EQ(S(FormatStr("%.1f", "2.25abc")), "2.2");
}

TEST(TypedFormat, TextAndFloatHelpers) {
    EXPECT_DOUBLE_EQ(CStrToDouble("2.5 apples"), 2.5);
    // Text without a leading number reads as zero, as does a null pointer.
    EXPECT_DOUBLE_EQ(CStrToDouble("apples"), 0.0);
    EXPECT_DOUBLE_EQ(CStrToDouble(nullptr), 0.0);
    EXPECT_EQ(S(FloatToStr(1.5f)), "1.500000");
    EXPECT_EQ(S(FloatToStr(-0.25f)), "-0.250000");
    EXPECT_EQ(S(CStrToStr("copy")), "copy");
    EXPECT_EQ(S(CStrToStr(nullptr)), "");
    EXPECT_EQ(S(TypedFormat("%s", 0.5f)), "0.500000");
}
