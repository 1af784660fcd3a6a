/*
 * Checks how marked-up text is split into lines and runs, where these are placed, and what the hit
 * tests, bounds and scrolling make of them. Most tests lay out a short text in a size 10 test
 * font, whose letters are 6 pixels wide and spaces 4, then read the lines and runs back and
 * compare them with sums done by hand. Run edges are whole pixels, while scale, baseline and tab
 * positions count quarter pixels. A run's first and last are indices into the source characters,
 * tags included. The markup tests call the parser directly and need no fonts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script/text/TTextGraphic.h"
#include "tests/core/script/TextTestSupport.h"

using namespace VO50;
using namespace VO50::texttest;

namespace {

const TColor kBlack(0, 0, 0, 1);

// Fixture that lays out text without drawing it. The box is 100 x 100 with no flags unless a test
// says otherwise, and the colour is black, which the setter test relies on when it sets the same
// values again.
class TextLayoutTest : public ::testing::Test {
protected:
    std::unique_ptr<TTextGraphic> Make(const char* text, int width = 100, int height = 100, int flags = 0) {
        return TTextGraphic::Create(text, width, height, flags, "fonts/test.mvec", 10, kBlack);
    }
    // The text of each line: the characters of its runs.
    static std::vector<std::string> LineTexts(const TTextGraphic& g, const char* text) {
        std::vector<uint32_t> chars;
        // Splits the source into characters, not bytes, because runs count that way: a soft hyphen
        // takes two bytes but one index.
        for (const char* p = text; *p;) {
            chars.push_back(Utf8Decode(p));
            p += Utf8ByteSpan(p, 1);
        }
        std::vector<std::string> out;
        for (const auto& line : g.GetLines()) {
            std::string s;
            // Both ends are inclusive, so a run with last below first adds nothing. Characters
            // that no run holds, such as tags, hidden soft hyphens or the space at a break, are
            // missing from the result.
            for (const TTextRun& run : line->runs)
                for (int i = run.first; i <= run.last; ++i) {
                    // Four bytes are the longest UTF-8 form of one character.
                    char bytes[4];
                    s.append(bytes, size_t(Utf8Encode(chars[size_t(i)], bytes)));
                }
            out.push_back(s);
        }
        return out;
    }

    // Declared before the fonts, so it is built first and destroyed last and covers their whole
    // lifetime.
    fonttest::LogCapture log;
    TestFonts fonts;
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(TextLayoutTest, BoldTagsSplitALineIntoThreeRuns) {
    auto g = Make("a <b>b</b> c");
    ASSERT_EQ(g->GetLineCount(), 1);
    const auto& runs = g->GetLines()[0]->runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_FALSE(runs[0].bold);
    EXPECT_TRUE(runs[1].bold);
    EXPECT_FALSE(runs[2].bold);
    // "a " then "b" then " c"; pen: 1-pixel start shift, 6 per letter, 4 per space.
    EXPECT_EQ(runs[0].first, 0);
    // The tags use up indices too: "<b>" takes 2 to 4 and "</b>" 6 to 9, which is why the next
    // runs start at 5 and 10.
    EXPECT_EQ(runs[0].last, 1);
    EXPECT_EQ(runs[1].first, 5);
    EXPECT_EQ(runs[1].last, 5);
    EXPECT_EQ(runs[2].first, 10);
    EXPECT_EQ(runs[2].last, 11);
    // The first run's edge stays at 0 although its pen starts at 1; its end includes that pixel: 1
    // + 6 + 4 = 11.
    EXPECT_EQ(runs[0].x, 0);
    EXPECT_EQ(runs[0].xEnd, 11);
    EXPECT_EQ(runs[1].x, 11);
    EXPECT_EQ(runs[1].xEnd, 17);
    EXPECT_EQ(runs[2].xEnd, 27);
    // Size 10 in an 8-unit font: 4 quarter pixels per unit, baseline at
    // (ascent 6 + top margin 1.5) x 4.
    EXPECT_FLOAT_EQ(runs[0].scale, 4.0f);
    EXPECT_EQ(runs[0].baseline, 30);
    EXPECT_EQ(g->GetLines()[0]->height, 10);
    EXPECT_EQ(g->GetLines()[0]->baseline, 30);
    EXPECT_EQ(g->GetTotalHeight(), 10);
}

struct WrapCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* text;
    int width;
    int flags;
    Lines lines;
};

// Adds a parameter to the layout fixture, so that the cases share one test body and the fixture's
// helpers.
class TextWrapTest : public TextLayoutTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(TextWrapTest, LinesHoldTheExpectedCharacters) {
    const WrapCase& c = GetParam();
    // For example, "aaaa bbbb cc" in 50 pixels reaches 1 + 24 + 4 + 24 = 53 with its second word,
    // so the line ends at the first space. That space belongs to neither line, and "bbbb cc" needs
    // only 1 + 24 + 4 + 12 = 41.
    auto g = Make(c.text, c.width, 100, c.flags);
    EXPECT_EQ(LineTexts(*g, c.text), c.lines);
}

// Eight letters fit a 50-pixel box: 1 + 8 x 6 = 49, and the check keeps one
// more pixel free.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextWrapTest,
    ::testing::Values(
        WrapCase{"BreakAtTheLastSpace", "aaaa bbbb cc", 50, 0, {"aaaa", "bbbb cc"}},
        WrapCase{"LongWordBreaksBeforeTheOverflowingLetter", "aaaaaaaaaaa", 50, 0, {"aaaaaaaa", "aaa"}},
        WrapCase{"LetterWiderThanTheBoxStaysAlone", "ab", 5, 0, {"a", "b"}},
        WrapCase{"SoftHyphenAtTheBreakIsShown",
                 "aaaaa\xC2\xAD"
                 "bbbbb",
                 50,
                 0,
                 {"aaaaa\xC2\xAD", "bbbbb"}},
        WrapCase{"SoftHyphenElsewhereIsLeftOut",
                 "aa\xC2\xAD"
                 "bb",
                 100,
                 0,
                 {"aabb"}},
        WrapCase{"SpaceAfterAHyphenWins",
                 "aa\xC2\xAD"
                 "aa bbbbbbb",
                 50,
                 0,
                 {"aaaa", "bbbbbbb"}},
        WrapCase{
            "NoWrapKeepsOneLine", "aaaa bbbb cccc dddd", 20, TTextGraphic::kNoWrap, {"aaaa bbbb cccc dddd"}},
        WrapCase{"NoWrapStillBreaksAtNewlines",
                 "aaaa\nbbbb<br>cc",
                 20,
                 TTextGraphic::kNoWrap,
                 {"aaaa", "bbbb", "cc"}},
        WrapCase{"NewlineEndsTheLine", "ab\ncd", 100, 0, {"ab", "cd"}},
        WrapCase{"EscapedTagIsText", "\\<b>", 100, 0, {"\\<b>"}},
        WrapCase{"TrailingBackslashIsDrawn", "a\\", 100, 0, {"a\\"}},
        WrapCase{"OpenBracketWithoutCloseIsText", "a<b", 100, 0, {"a<b"}},
        WrapCase{"UnknownTagIsDropped", "a<p>b", 100, 0, {"ab"}},
        WrapCase{"ParagraphEndEndsTheLine", "a</p>b", 100, 0, {"a", "b"}}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

// A byte that cannot start a character is skipped on its own; the characters
// after it are kept.
TEST_F(TextLayoutTest, InvalidLeadByteIsSkippedAndTheNextCharactersKept) {
    // The inputs are a byte that is never valid, a two-byte and a three-byte sequence cut short,
    // and a lone continuation byte. The literals are split because a hex escape would otherwise
    // swallow the letters B to E as further digits.
    for (const char* text : {"A\xFF"
                             "BCDE",
                             "A\xC3"
                             "BCDE",
                             "A\xE2\x82"
                             "BCDE",
                             "A\x80"
                             "BCDE"}) {
        auto g = Make(text);
        ASSERT_EQ(g->GetLineCount(), 1) << text;
        const auto& runs = g->GetLines()[0]->runs;
        ASSERT_EQ(runs.size(), 1u) << text;
        // The bad bytes take no index of their own, otherwise the run would count six or more
        // characters.
        EXPECT_EQ(runs[0].last - runs[0].first + 1, 5) << text;  // A, B, C, D, E
        const auto plain = Make("ABCDE");
        const TTextRun& same = plain->GetLines()[0]->runs[0];
        EXPECT_EQ(runs[0].xEnd - runs[0].x, same.xEnd - same.x) << text;
    }
}

TEST_F(TextLayoutTest, SoftHyphenRunEndsAfterTheHyphenWithItsWidth) {
    auto g = Make(
        "aaaaa\xC2\xAD"
        "bbbbb",
        50);
    ASSERT_EQ(g->GetLineCount(), 2);
    const TTextRun& run = g->GetLines()[0]->runs.back();
    // Index 5 is the soft hyphen itself; the run keeps it because the line breaks there.
    EXPECT_EQ(run.last, 5);
    EXPECT_EQ(run.xEnd, 35);  // 1 + 5 x 6 + 4
}

TEST_F(TextLayoutTest, HiddenSoftHyphenTakesNoRoom) {
    auto g = Make(
        "aa\xC2\xAD"
        "bb");
    const auto& runs = g->GetLines()[0]->runs;
    // The unused hyphen still splits the text into two runs, since its index belongs to neither,
    // but the second starts exactly where the first ends.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].xEnd, 13);
    EXPECT_EQ(runs[1].x, 13);
    EXPECT_EQ(runs[1].xEnd, 25);
}

TEST_F(TextLayoutTest, StylesAfterTheBreakPointDoNotLeakBack) {
    // The overflow happens inside the bold part; the next line starts at the
    // plain "bb" before it.
    auto g = Make("aaaa bb<b>bbb", 50);
    // The plain "bb" ends at 1 + 24 + 4 + 12 = 41 and the first bold letter at 47; the second
    // would reach 53. Layout then goes back to the space, and the style must go back with it.
    ASSERT_EQ(g->GetLineCount(), 2);
    const auto& runs = g->GetLines()[1]->runs;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_FALSE(runs[0].bold);
    EXPECT_TRUE(runs[1].bold);

    // A font tag after the break point is pushed once only.
    auto f = Make("aaaa bb<font size=\"12\">bbb</font>c", 50);
    ASSERT_EQ(f->GetLineCount(), 2);
    // One closing tag must bring back size 10. Had the font tag been pushed again when its text
    // was laid out on the second line, size 12 would still be on top of the stack.
    EXPECT_EQ(f->GetLines()[1]->runs.back().size, 10);
}

TEST_F(TextLayoutTest, CenterTagEndsTheLineAndAlignsTheFollowingLines) {
    auto g = Make("ab<center>cd</center>ef", 100);
    ASSERT_EQ(g->GetLineCount(), 3);
    const auto& lines = g->GetLines();
    // A line's x is the point it is aligned to: 0 for left, half the width for centred, width - 1
    // for right. The shift then moves the line from there by its own width.
    EXPECT_EQ(lines[0]->x, 0);
    EXPECT_FLOAT_EQ(lines[0]->xShift, 1.5f);  // first-glyph shift 4/4 + 0.5
    EXPECT_EQ(lines[1]->x, 50);
    EXPECT_FLOAT_EQ(lines[1]->xShift, -6.5f + 1.5f);  // -13 / 2, then the shift
    EXPECT_EQ(lines[2]->x, 0);

    auto r = Make("<right>ab", 100);
    // The tag ends the line even when nothing stands before it, so the text is on the second line.
    ASSERT_EQ(r->GetLineCount(), 2);
    EXPECT_EQ(r->GetLines()[1]->x, 99);
    EXPECT_FLOAT_EQ(r->GetLines()[1]->xShift, -13.0f + 1.5f);

    auto flagged = Make("ab", 100, 100, TTextGraphic::kHAlignCenter);
    EXPECT_EQ(flagged->GetLines()[0]->x, 50);
    // "left" overrides the graphic's own centring from the next line on.
    auto left = Make("ab<left>cd</left>ef", 100, 100, TTextGraphic::kHAlignCenter);
    ASSERT_EQ(left->GetLineCount(), 3);
    // The line before the tag and the one after its end keep the centring that the flag asked for.
    EXPECT_EQ(left->GetLines()[0]->x, 50);
    EXPECT_EQ(left->GetLines()[1]->x, 0);
    EXPECT_EQ(left->GetLines()[2]->x, 50);
}

TEST(TextMarkupTest, ColourValues) {
    struct Case {
        const char* value;
        bool allowAlpha;
        int r, g, b, a;
    } cases[] = {
        {"80FF0000", true, 0x80, 0xFF, 0x00, 0x00},
        {"#FF0000", true, 0xFF, 0x00, 0x00, 0xFF},
        {"#80FF0000", true, 0xFF, 0x00, 0x00, 0xFF},
        {"00ff80", true, 0x00, 0xFF, 0x80, 0xFF},
        {"80FF0000", false, 0xFF, 0x00, 0x00, 0xFF},
        {"", true, 0, 0, 0, 0xFF},
        {"zz", true, 0, 0, 0, 0xFF},
    };
    for (const Case& c : cases) {
        // Six digits are red, green, blue. Eight are read with alpha last, but only when alpha is
        // allowed and there is no leading "#"; otherwise the last six count and the colour is
        // opaque. Values without usable digits give opaque black.
        const TColor color = TTextMarkup::ParseColor(c.value, c.allowAlpha);
        const TColor32 packed = TColor32::FromColor(color);
        EXPECT_EQ(packed.GetRed(), c.r) << c.value;
        EXPECT_EQ(packed.GetGreen(), c.g) << c.value;
        EXPECT_EQ(packed.GetBlue(), c.b) << c.value;
        EXPECT_EQ(packed.GetAlpha(), c.a) << c.value;
    }
}

TEST(TextMarkupTest, TagsAreReadAndMatchedInTableOrder) {
    auto read = [](const char* text, TMarkupTag& tag) {
        std::vector<uint32_t> chars;
        for (const char* p = text; *p; ++p) chars.push_back(uint8_t(*p));
        // The index of the last ">" in the whole text bounds the search; it stays -1 when there is
        // none, and a "<" without a close is then no tag.
        int last = -1;
        for (size_t i = 0; i < chars.size(); ++i)
            if (chars[i] == '>') last = int(i);
        return TTextMarkup::ReadTag(chars, 0, last, tag);
    };
    TMarkupTag tag;
    ASSERT_TRUE(read("<Font Face=\"My Fonts/X.mvec\" SIZE = '12'>rest", tag));
    // Spaces outside quotes go, case stays from "=" to the next space.
    EXPECT_EQ(tag.text, "fontface=\"My fonts/x.mvec\"size='12'");
    EXPECT_EQ(tag.kind, kTagFont);
    // The end is the index just past the tag: ">" is character 40, so 41 is the "r" of "rest".
    EXPECT_EQ(tag.end, 41);

    // A name matches by its beginning, so "bold" counts as b and "image" as i. "br" begins with b
    // as well, so it has to be tried before b; keep that in mind when adding a tag.
    struct Case {
        const char* text;
        TTagKind kind;
    } cases[] = {{"bold", kTagB},
                 {"br", kTagBr},
                 {"image", kTagI},
                 {"/center", kTagEndCenter},
                 {"/b", kTagEndB},
                 {"cursor", kTagCursor},
                 {"tab", kTagTab},
                 {"p", kTagUnknown},
                 {"/outline", kTagEndOutline},
                 {"a", kTagA},
                 {"/font", kTagEndFont},
                 {"", kTagUnknown}};
    for (const Case& c : cases) EXPECT_EQ(TTextMarkup::MatchTag(c.text), c.kind) << c.text;

    // Past 128 collected characters the tag ends.
    std::string longTag = "<" + std::string(200, 'x') + ">";
    ASSERT_TRUE(read(longTag.c_str(), tag));
    EXPECT_EQ(tag.text.size(), 128u);
    // The "<" is character 0 and the 128 collected ones are 1 to 128, so the tag ends well before
    // its ">".
    EXPECT_EQ(tag.end, 129);
    EXPECT_FALSE(read("<b", tag));

    std::string value;
    // The reader has already removed the spaces, so the attribute's name is found in the middle of
    // "fontsize" rather than as a separate word.
    EXPECT_TRUE(TTextMarkup::FindAttribute("fontsize=\"14\"", "size", value));
    EXPECT_EQ(value, "14");
    // Without quotes there is no value to find.
    EXPECT_FALSE(TTextMarkup::FindAttribute("fontsize=14", "size", value));
    // Reading stops at the first character that is no digit, and a number too large for an int is
    // held at the largest one.
    EXPECT_EQ(TTextMarkup::ParseInt("-12x"), -12);
    EXPECT_EQ(TTextMarkup::ParseInt("99999999999"), 2147483647);
}

TEST_F(TextLayoutTest, FontTagSetsSizeColourAndFace) {
    auto g = Make("<font size=\"20\" color=\"80FF0000\">a</font>b");
    const auto& runs = g->GetLines()[0]->runs;
    // The first run is the empty one closed by the font tag at the start of the text, so "a" is
    // run 1.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].size, 20);
    // 0.8 x 20 x 4 / 8 = 8 quarter pixels per font unit.
    EXPECT_FLOAT_EQ(runs[1].scale, 8.0f);
    const TColor32 c = TColor32::FromColor(runs[1].color);
    EXPECT_EQ(c.value, 0x0080FF00u);  // alpha 00, red 80, green FF, blue 00
    EXPECT_EQ(runs[1].fontDepth, 1);
    EXPECT_EQ(runs[2].size, 10);
    // The tallest run sets the height of the line, here the size 20 letter beside one of size 10.
    EXPECT_EQ(g->GetLines()[0]->height, 20);

    // Unquoted: unchanged, or the value of a later quoted attribute.
    auto unquoted = Make("<font size=20>a");
    EXPECT_EQ(unquoted->GetLines()[0]->runs.back().size, 10);
    auto later = Make("<font size=20 x=\"14\">a");
    EXPECT_EQ(later->GetLines()[0]->runs.back().size, 14);

    // A face the cache cannot read falls back to the default font file.
    auto face = Make("<font face=\"fonts/missing.mvec\">W");
    const TTextRun& run = face->GetLines()[0]->runs.back();
    ASSERT_TRUE(run.font);
    // The test font has no star, so finding one shows that the run uses the default font.
    EXPECT_EQ(run.font->FindGlyph(kStar) >= 0, true);
}

TEST_F(TextLayoutTest, FontStackHoldsThirtyTwoEntriesAndCountsDeeper) {
    std::string text;
    // Entry 0 holds the graphic's own font, so sizes 1 to 31 fill the other entries. Tags 32 to 40
    // store nothing and only raise the depth, which lets the 40 closing tags pair up with them and
    // end at size 10 again.
    for (int i = 1; i <= 40; ++i) text += "<font size=\"" + std::to_string(i) + "\">";
    text += "a";
    for (int i = 0; i < 40; ++i) text += "</font>";
    text += "b";
    auto g = Make(text.c_str(), 1000);
    const auto& runs = g->GetLines()[0]->runs;
    const TTextRun* a = nullptr;
    // Each tag closes a run, and those without characters have last below first; the first run
    // that holds a character is the "a".
    for (const TTextRun& r : runs)
        if (r.last >= r.first) a = a ? a : &r;
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size, 31);  // entry 31 is the top stored one
    EXPECT_EQ(a->fontDepth, 40);
    EXPECT_EQ(runs.back().size, 10);
    EXPECT_EQ(runs.back().fontDepth, 0);
}

TEST_F(TextLayoutTest, BreakPadAndEmptyLines) {
    auto g = Make("ab<br pad=\"10\">cd");
    ASSERT_EQ(g->GetLineCount(), 2);
    // The pad is added to the line that the break ends: 10 + 10. The next line keeps its plain
    // height.
    EXPECT_EQ(g->GetLines()[0]->height, 20);
    EXPECT_EQ(g->GetLines()[1]->height, 10);
    EXPECT_EQ(g->GetTotalHeight(), 30);

    auto only = Make("<br>");
    // The break closes the empty line but opens no second one after it; the empty line still takes
    // the height of the font.
    ASSERT_EQ(only->GetLineCount(), 1);
    EXPECT_EQ(only->GetLines()[0]->height, 10);

    // A run without visible items has no size.
    auto tags = Make("<b><i>a");
    const auto& runs = tags->GetLines()[0]->runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].size, 0);
    EXPECT_EQ(runs[1].size, 0);
    EXPECT_EQ(runs[2].size, 10);
}

TEST_F(TextLayoutTest, WideOutlineWidensGlyphsAndLines) {
    auto g = Make("<outline size=\"3\" track=\"wide\" color=\"ff0000\">a</outline>");
    const auto& line = *g->GetLines()[0];
    EXPECT_FLOAT_EQ(line.outline, 3.0f);
    EXPECT_EQ(line.height, 16);  // 10 + 2 x 3
    // 8 x outline / scale more units per glyph: 6 more pixels.
    EXPECT_EQ(line.runs[1].xEnd, 13);
    EXPECT_EQ(line.runs[1].outlineTrack, 1);
    // A colour of six digits is opaque.
    EXPECT_EQ(TColor32::FromColor(line.runs[1].outlineColor).value, 0xFFFF0000u);

    auto narrow = Make("<outline>a");
    EXPECT_FLOAT_EQ(narrow->GetLines()[0]->runs[1].outlineSize, 2.0f);
    EXPECT_EQ(narrow->GetLines()[0]->runs[1].outlineTrack, 0);
    // The default outline of 2 leaves the height alone; it is the wide track that adds room around
    // the glyphs.
    EXPECT_EQ(narrow->GetLines()[0]->height, 10);
}

TEST_F(TextLayoutTest, CharactersMissingFromTheFontComeFromTheDefaultFont) {
    auto g = Make(
        "a\xE2\x98\x85"
        "b");
    const auto& runs = g->GetLines()[0]->runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_FALSE(runs[0].ownFont);
    // A run with a substitute font holds that font itself, while its neighbours go on using the
    // one from the font stack. This is why a single missing character splits the text into three
    // runs.
    ASSERT_TRUE(runs[1].ownFont);
    EXPECT_GE(runs[1].font->FindGlyph(kStar), 0);
    EXPECT_EQ(runs[1].first, 1);
    EXPECT_EQ(runs[1].last, 1);
    EXPECT_FALSE(runs[2].ownFont);
    EXPECT_EQ(runs[2].first, 2);
    // The default font's star is 10 units at its own scale (0.8 x 10 x 4 / 8).
    EXPECT_EQ(runs[1].xEnd - runs[1].x, 10);

    // A character no font has takes no room.
    auto none = Make(
        "a\xE2\x98\x86"
        "b");
    // Only the two letters count: 1 + 6 + 6 = 13.
    EXPECT_EQ(none->GetLines()[0]->runs.back().xEnd, 13);
}

TEST_F(TextLayoutTest, VerticalAlignmentPlacesTheFirstLine) {
    auto centre = Make("a\nb", 100, 100, TTextGraphic::kVAlignCenter);
    // The top is the point to align to and the offset moves the block from it. Two lines are 20
    // high, so centring starts them at 50 - 10 = 40 and bottom alignment at 100 - 20 = 80.
    EXPECT_EQ(centre->GetTop(), 50);
    EXPECT_FLOAT_EQ(centre->GetVerticalOffset(), -10.0f);
    auto bottom = Make("a\nb", 100, 100, TTextGraphic::kVAlignBottom);
    EXPECT_EQ(bottom->GetTop(), 100);
    EXPECT_FLOAT_EQ(bottom->GetVerticalOffset(), -20.0f);
    auto top = Make("a\nb");
    EXPECT_EQ(top->GetTop(), 0);
    EXPECT_FLOAT_EQ(top->GetVerticalOffset(), 0.0f);
}

TEST_F(TextLayoutTest, ItalicRunsMoveThePen) {
    // Into italic: scale / 3 x descent = 4/3 x 2 quarter pixels; out of it:
    // 4/3 x ascent 6 = 8.
    auto g = Make("a<i>a</i>a");
    const auto& runs = g->GetLines()[0]->runs;
    // The pen keeps its fraction from run to run and only the stored edges are rounded, so the
    // third run goes on from 54.67 and not from 55.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].x, 7);      // 28 / 4
    EXPECT_EQ(runs[1].xEnd, 13);  // 28 + 2.67 + 24 = 54.67 -> 55 / 4
    EXPECT_EQ(runs[2].xEnd, 21);  // 54.67 + 8 + 24 = 86.67 -> 87 / 4
}

TEST_F(TextLayoutTest, SettersLayOutOnlyOnChange) {
    auto g = Make("ab");
    // Creating the graphic may lay it out already, so only the layouts after this point are
    // compared.
    const uint64_t n = g->GetLayoutCount();
    g->SetText("ab");
    g->SetSize(100, 100);
    g->SetFontSize(10);
    g->SetFont("fonts/test.mvec");
    g->SetColor(kBlack);
    g->SetLayoutFlags(0);
    // An angle this close to the present one counts as no change.
    g->SetRotation(0.00001f, 0, 0);
    g->SetLineSpacing(4);
    EXPECT_EQ(g->GetLayoutCount(), n);
    g->SetText("abc");
    EXPECT_EQ(g->GetLayoutCount(), n + 1);
    g->SetRotation(90.0f, 5, 5);
    EXPECT_EQ(g->GetLayoutCount(), n + 2);
    // The angle is in degrees. The cosine of 90 is not exactly zero in floating point, hence the
    // tolerance.
    EXPECT_NEAR(g->GetRotationCos(), 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(g->GetRotationSin(), 1.0f);
    g->SetFont("");
    EXPECT_EQ(g->GetFontName(), str("__DEFAULT"));
}

TEST_F(TextLayoutTest, LinkHitTests) {
    // "ab " is pixels 0..17 (x from 0 to 17), the link "cd" 17..29.
    auto g = Make("ab <a id=\"go\">cd</a> ef");
    const auto& line = *g->GetLines()[0];
    ASSERT_EQ(line.runs.size(), 3u);
    EXPECT_EQ(line.runs[1].x, 17);
    EXPECT_EQ(line.runs[1].xEnd, 29);
    // Run edges are moved by the line's shift of 1.5 pixels.
    struct Case {
        float x, y;
        const char* link;
    } cases[] = {{18.5f, 5, "go"}, {30.4f, 0, "go"}, {30.5f, 5, ""},  {18.4f, 5, ""},
                 {20, 9.9f, "go"}, {20, 10, ""},     {20, -0.1f, ""}, {5, 5, ""}};
    // The link's edges are 17 + 1.5 = 18.5 and 29 + 1.5 = 30.5. Left and top belong to it, right
    // and bottom do not: x 30.4 hits and 30.5 misses, y 0 hits and 10 misses.
    for (const Case& c : cases)
        EXPECT_EQ(std::string(g->HitTestLink(TVec2(c.x, c.y)).CStr()), c.link) << c.x << "," << c.y;

    // The hover link changes only when another link is under the point.
    EXPECT_TRUE(g->SetHoverLink(TVec2(20, 5)));
    EXPECT_EQ(g->GetHoverLink(), str("go"));
    EXPECT_FALSE(g->SetHoverLink(TVec2(22, 5)));
    // No point at all clears the hover link, which counts as a change too.
    EXPECT_TRUE(g->SetHoverLink(std::nullopt));
    EXPECT_EQ(g->GetHoverLink(), str());

    // The link colour: given, or the font colour.
    auto coloured = Make("<font color=\"00ff00\"><a id=\"x\" color=\"0000ff\">a</a><a id=\"y\">b");
    const auto& runs = coloured->GetLines()[0]->runs;
    // The font tag and the link tag each close an empty run first, so the first link's text is run
    // 2.
    EXPECT_EQ(TColor32::FromColor(runs[2].linkColor).value, 0xFF0000FFu);
    EXPECT_EQ(TColor32::FromColor(runs.back().linkColor).value, 0xFF00FF00u);

    // Scrolled by one line, the second line is hit at the top.
    auto scrolled = Make("ab\n<a id=\"two\">cd</a>");
    // Set straight on the graphic, with no new layout; the hit test itself must take the scroll
    // into account.
    scrolled->firstLine = 1.0f;
    EXPECT_EQ(scrolled->HitTestLink(TVec2(5, 5)), str("two"));
}

TEST_F(TextLayoutTest, BoundsOfTheVisibleLines) {
    auto g = Make("aaaa\naa", 100);
    // Lines: x 0, shift 1.5; first runs start at 0, ends 25 and 13.
    TRect r = g->GetBounds(1.0f);
    // The edges are cut to whole pixels: 0 + 1.5 gives 1 and 25 + 1.5 gives 26.
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.right, 26);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 20);
    r = g->GetBounds(2.0f);
    EXPECT_EQ(r.left, 3);
    // The scale is applied before the cut: 26.5 x 2 = 53, where doubling the finished edge would
    // give 52.
    EXPECT_EQ(r.right, 53);
    EXPECT_EQ(r.bottom, 40);

    auto centre = Make("aa", 100, 100, TTextGraphic::kHAlignCenter | TTextGraphic::kVAlignCenter);
    r = centre->GetBounds(1.0f);
    EXPECT_EQ(r.left, 45);   // 50 + (0 - 6.5 + 1.5)
    EXPECT_EQ(r.right, 58);  // 50 + (13 - 5)
    // One line of 10 centred on 50 runs from 45 to 55.
    EXPECT_EQ(r.top, 45);
    EXPECT_EQ(r.bottom, 55);

    auto empty = Make("");
    r = empty->GetBounds(1.0f);
    // Without lines there are no runs to measure, and the box has no width.
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(empty->GetLineCount(), 0);
}

TEST_F(TextLayoutTest, FirstLineForTheEnd) {
    auto g = Make("a\nb\nc\nd\ne", 100, 25);
    ASSERT_EQ(g->GetLineCount(), 5);
    EXPECT_EQ(g->GetFirstLineForEnd(1.0f), 3);  // 10 + 10 fit, the third does not
    EXPECT_EQ(g->GetFirstLineForEnd(0.6f), 1);  // 5 x 6 = 30: the first line is one too many
    EXPECT_EQ(g->GetFirstLineForEnd(0.5f), 0);  // exactly 25 fits
    g->SetLineSpacing(3);
    // With this spacing two lines no longer fit into 25 pixels, which leaves only the last one.
    EXPECT_EQ(g->GetFirstLineForEnd(1.0f), 4);
    auto none = Make("");
    EXPECT_EQ(none->GetFirstLineForEnd(1.0f), 0);
}

TEST_F(TextLayoutTest, TabMovesThePenForWhatFollows) {
    auto g = Make("a<tab pos=\"40\">b");
    const auto& runs = g->GetLines()[0]->runs;
    ASSERT_EQ(runs.size(), 2u);
    // The run before the tab stores the target in quarter pixels, 40 x 4, and the next run starts
    // there whatever the width of the text before it.
    EXPECT_EQ(runs[0].tabPos, 160);
    EXPECT_EQ(runs[1].x, 40);
    EXPECT_EQ(runs[1].xEnd, 46);
}

TEST_F(TextLayoutTest, CursorTagMarksItsRun) {
    auto g = Make("ab<cursor>c");
    const auto& runs = g->GetLines()[0]->runs;
    ASSERT_EQ(runs.size(), 2u);
    // The mark goes on the run that the tag closes, so the cursor stands after "ab" and not before
    // "c".
    EXPECT_TRUE(runs[0].cursor);
    EXPECT_FALSE(runs[1].cursor);
}
