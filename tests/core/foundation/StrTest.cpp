/*
 * Tests str, a reference-counted UTF-8 text handle, along with the free Utf8 and CodePoint
 * helpers. Copies share a StrBlock until one of them is written, and positions count characters,
 * not bytes. The block remembers its character count and a cursor, the last index read with its
 * byte offset, so many tests edit a text after reading it to prove that no remembered value goes
 * stale. Others feed in malformed sequences, out-of-range positions and handles shared between
 * threads.
 */
#include "core/foundation/str.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>
#include "tests/support/CaseName.h"

using namespace VO50;

namespace {

using F = str::Flags;

// Takes the length from ByteLength instead of stopping at the first zero byte, so embedded zeros
// take part in the comparisons.
std::string Bytes(const str& s) {
    return std::string(s.CStr(), size_t(s.ByteLength()));
}

}  // namespace

TEST(Str, NullAndEmptyHandles) {
    str null;
    str fromNull(static_cast<const char*>(nullptr));
    str fromEmpty("");
    EXPECT_EQ(null.GetBlock(), nullptr);
    ASSERT_NE(fromNull.GetBlock(), nullptr);
    ASSERT_NE(fromEmpty.GetBlock(), nullptr);
    // The three kinds of empty differ only in storage: a default handle has no block, a null
    // pointer yields a block of 16 bytes, and "" needs one byte for its terminator. The loop below
    // requires them to behave alike.
    EXPECT_EQ(fromNull.GetBlock()->capacity, 16);
    EXPECT_EQ(fromEmpty.GetBlock()->capacity, 1);
    for (const str* s : {&null, &fromNull, &fromEmpty}) {
        EXPECT_TRUE(s->IsEmpty());
        EXPECT_STREQ(s->CStr(), "");
        EXPECT_EQ(s->Length(), 0);
        EXPECT_EQ(s->CharAt(0), 0u);
        EXPECT_TRUE(*s == null);
        EXPECT_TRUE(null == *s);
        EXPECT_EQ(s->Compare(null), 0);
    }
    EXPECT_LT(null.Compare("a"), 0);
    EXPECT_GT(str("a").Compare(null), 0);
}

TEST(Str, BlockCountsFollowTheConstructionRules) {
    str one("x"), many("abc");
    EXPECT_EQ(one.GetBlock()->charCount, 1);
    // -1 marks a character count not yet taken; a single-byte text gets its count at construction.
    EXPECT_EQ(many.GetBlock()->charCount, -1);
    EXPECT_EQ(many.GetBlock()->byteLength, 3);
    // Three bytes and the terminator make 4, whereas FromBytes below starts at a capacity of 16
    // for the same length.
    EXPECT_EQ(many.GetBlock()->capacity, 4);
    str bytes = str::FromBytes("abcdef", 3);
    EXPECT_EQ(Bytes(bytes), "abc");
    EXPECT_EQ(bytes.GetBlock()->capacity, 16);
    str kept = str::FromBytes("a\0b", 3);
    EXPECT_EQ(kept.ByteLength(), 3);
    EXPECT_EQ(Bytes(kept), std::string("a\0b", 3));
}

TEST(Str, MultibyteLengthsAndCharAt) {
    str s("a\xC3\xA9");  // a, U+00E9
    EXPECT_EQ(s.Length(), 2);
    EXPECT_EQ(s.ByteLength(), 3);
    EXPECT_EQ(s.CharAt(1), 0xE9u);
    // Negative indexes count from the end, so -1 is the last character. An index equal to the
    // length reads as 0.
    EXPECT_EQ(s.CharAt(-1), 0xE9u);
    EXPECT_EQ(s[0], unsigned('a'));
    EXPECT_EQ(s.CharAt(2), 0u);
    EXPECT_FALSE(s.IsAscii());
    EXPECT_TRUE(str("plain").IsAscii());
    EXPECT_TRUE(str().IsAscii());

    str mixed("x\xE2\x82\xAC\xF0\x9F\x98\x80y");  // x, U+20AC, U+1F600, y
    EXPECT_EQ(mixed.Length(), 4);
    // The characters take 1, 3, 4 and 1 bytes, which makes 9 bytes for 4 characters.
    EXPECT_EQ(mixed.ByteLength(), 9);
    EXPECT_EQ(mixed.CharAt(1), 0x20ACu);
    EXPECT_EQ(mixed.CharAt(2), 0x1F600u);
    EXPECT_EQ(mixed.CharAt(-4), unsigned('x'));
}

TEST(Str, WalkUpAndDownGivesTheSameCodePoints) {
    str s("h\xC3\xA9llo w\xE2\x82\xACrld \xF0\x9F\x98\x80!");
    std::vector<unsigned> up, down;
    for (int i = 0; i < s.Length(); ++i) up.push_back(s.CharAt(i));
    // Reading from the last index down makes the cursor step backwards over multibyte characters;
    // inserting at the front restores the order for the comparison.
    for (int i = s.Length() - 1; i >= 0; --i) down.insert(down.begin(), s.CharAt(i));
    EXPECT_EQ(up, down);
    EXPECT_EQ(up[1], 0xE9u);
    EXPECT_EQ(up[7], 0x20ACu);
    EXPECT_EQ(up[12], 0x1F600u);
}

// Each character decoded from the bytes, the reference for walks by index.
std::vector<unsigned> DecodeAll(const str& s) {
    std::vector<unsigned> out;
    // Steps by the byte span of one character, without using the handle's index or cursor, and
    // stops at the first zero byte.
    for (const char* p = s.CStr(); *p; p += Utf8ByteSpan(p, 1)) out.push_back(Utf8Decode(p));
    return out;
}

std::vector<unsigned> WalkByIndex(const str& s) {
    std::vector<unsigned> out;
    for (int i = 0; i < s.Length(); ++i) out.push_back(s[i]);
    return out;
}

// A long walk over bytes that are not clean UTF-8 (sequences cut by the next
// lead byte and by the end) reads what a walk through the cursor reads, and
// nothing past the text (the sanitizer build checks the bytes).
TEST(Str, LongWalksOverCutSequencesReadWhatTheCursorReads) {
    std::string bytes;
    for (int i = 0; i < 400; ++i)
        bytes += (i % 3 == 0) ? "\xE2\x82" : (i % 3 == 1 ? "a" : "\xF0\x9F\x98\x80");
    // Two bytes of a three-byte sequence end the text, so the last decode runs into the
    // terminator.
    bytes += "\xEF\xBE";
    const str text = str::FromBytes(bytes.data(), int(bytes.size()));
    // The variable text stays alive, so this block keeps two holders, while walked below gets a
    // block of its own and may be read another way. Both must give the same characters.
    str shared = text;  // a shared block reads through the cursor only
    std::vector<unsigned> expected;
    for (int i = 0; i < shared.Length(); ++i) expected.push_back(shared[i]);
    str walked = str::FromBytes(bytes.data(), int(bytes.size()));
    EXPECT_EQ(WalkByIndex(walked), expected);
}

// A long walk by index keeps a decoded copy of the text: every change must
// drop it, and a copy of the handle must not see it change.
TEST(Str, LongWalksByIndexFollowEveryChange) {
    struct Change {
        const char* name;
        void (*apply)(str&);
    };
    // Most rows change the byte length or shift later characters, so an outdated decoded copy
    // would show up as wrong characters or a wrong length.
    const Change changes[] = {
        {"SetCharAt", [](str& s) { s.SetCharAt(10, 0x20AC); }},
        {"Append", [](str& s) { s.Append(str("\xC3\xA9nd")); }},
        {"AppendChar", [](str& s) { s.AppendChar(0x1F600); }},
        {"Insert", [](str& s) { s.Insert(3, str("\xE2\x82\xAC")); }},
        {"Erase", [](str& s) { s.Erase(0, 5); }},
        {"Replace", [](str& s) { s.Replace(str("na"), str("\xC3\xAF"), F(F::kAll)); }},
        {"ToLower", [](str& s) { s.ToLower(); }},
        {"Assign", [](str& s) { s = "short"; }},
    };
    std::string text;
    // Mixed lengths and a lone continuation byte, which decodes to 0.
    while (text.size() < 8000) text += "Caf\xC3\xA9 na\xC3\xAFve \xE2\x82\xAC \x80 42 ";
    for (const Change& c : changes) {
        // Without a second holder the change may work on the block in place; with one, it must
        // first separate from the shared block.
        for (const bool held : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (held ? ", copy held" : ", private"));
            str s(text.c_str());
            ASSERT_EQ(WalkByIndex(s), DecodeAll(s));
            ASSERT_EQ(WalkByIndex(s), DecodeAll(s));  // the second walk reads the decoded copy
            str before;
            if (held) before = s;
            // Taken before the change, so the held copy can be compared with what it read at that
            // time.
            const std::vector<unsigned> beforeChars = DecodeAll(s);
            c.apply(s);
            EXPECT_EQ(WalkByIndex(s), DecodeAll(s));
            EXPECT_EQ(s.CharAt(s.Length() - 1), DecodeAll(s).back());
            if (held) {
                EXPECT_EQ(WalkByIndex(before), beforeChars);
            }
        }
    }
}

TEST(Str, EraseResetsTheCursor) {
    str s("\xC3\xA9\xC3\xA9xyz");
    EXPECT_EQ(s.CharAt(3), unsigned('y'));
    // The cursor now stands at index 3, byte 5. Erasing the first character removes two bytes,
    // after which byte 5 is the terminator and index 3 is at byte 4, so a kept cursor would
    // misread.
    EXPECT_EQ(s.GetBlock()->cursorIndex, 3);
    s.Erase(0, 1);
    EXPECT_EQ(s.GetBlock()->cursorIndex, 0);
    EXPECT_EQ(s.GetBlock()->cursorByte, 0);
    EXPECT_EQ(s.CharAt(2), unsigned('y'));
    EXPECT_EQ(Bytes(s), "\xC3\xA9xyz");
    EXPECT_EQ(s.Length(), 4);
}

TEST(Str, Utf8Coding) {
    char buf[4];
    struct Case {
        unsigned cp;
        const char* bytes;
    } cases[] = {{0x41, "A"},
                 {0xE9, "\xC3\xA9"},
                 {0x20AC, "\xE2\x82\xAC"},
                 {0x1F600, "\xF0\x9F\x98\x80"},
                 {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
    for (const auto& c : cases) {
        const int n = Utf8Encode(c.cp, buf);
        // Utf8Encode writes no terminator, so the returned length bounds the text. The rows cover
        // lengths one to four and the highest code point.
        EXPECT_EQ(std::string(buf, size_t(n)), c.bytes) << c.cp;
        EXPECT_EQ(Utf8EncodedLength(c.cp), n);
        EXPECT_EQ(Utf8Decode(c.bytes), c.cp);
    }
    for (unsigned refused : {0xFEFFu, 0xFFFEu, 0xFFFFu, 0x110000u}) EXPECT_EQ(Utf8Encode(refused, buf), 0);
    // A code point that encodes to 0 bytes yields a handle without a block, not an empty one.
    EXPECT_EQ(str::FromCodePoint(0xFFFE).GetBlock(), nullptr);
    EXPECT_EQ(Utf8Decode("\x80"), 0u);  // lone continuation
    // The literal is split because the A would otherwise be read as another digit of the hex
    // escape.
    EXPECT_EQ(Utf8Decode("\xC3"
                         "A"),
              0u);                          // continuation missing
    EXPECT_EQ(Utf8Decode("\xE2\x82"), 0u);  // cut by the terminator
    EXPECT_EQ(Utf8Decode(""), 0u);
    EXPECT_EQ(Utf8CharCount("a\xC3\xA9"), 2);
    EXPECT_EQ(Utf8ByteSpan("a\xC3\xA9z", 2), 3);
    // The span stops at the terminator when fewer characters exist than were asked for.
    EXPECT_EQ(Utf8ByteSpan("ab", 10), 2);
    EXPECT_EQ(CodePointToLower('Q'), unsigned('q'));
    // 0 means no lower-case form was found; only ASCII letters fold, so a caller that wants the
    // character unchanged has to keep it.
    EXPECT_EQ(CodePointToLower(0xC9), 0u);
    EXPECT_TRUE(CodePointIsDigit('7'));
    EXPECT_FALSE(CodePointIsDigit(0x663));  // Arabic-Indic digit: not ASCII
}

TEST(Str, CutSequencesNeverReadPastTheTerminator) {
    // Exact-size heap copies so that the sanitizer sees any overread.
    for (const char* text : {"\xF0", "a\xE2\x82", "\xF0\x9F", "\xC3"}) {
        str s(text);
        const int len = s.Length();
        EXPECT_GE(len, 1);
        // Goes one index beyond the valid range at both ends, where a bounds mistake would leave
        // the block.
        for (int i = -len - 1; i <= len + 1; ++i) (void)s.CharAt(i);
        EXPECT_EQ(s.Find("x"), -1);
        s.SetCharAt(0, 0x20AC);
        s.Insert(1, "\xE2\x82");
        s.Erase(1, 1);
        // Edits around cut sequences may leave the stored length beyond the first zero byte; the
        // check allows at most four bytes.
        EXPECT_LE(size_t(s.ByteLength()), std::string(s.CStr()).size() + 4);
    }
}

TEST(Str, ReplaceOnMalformedTextStaysInsideTheBlock) {
    // Backward walks over stray continuation bytes can disagree with forward
    // ones; a replacement must use the offset where its match was found.
    str raw = str::FromBytes("\xff\xff\x04/\xed\x01\xac\x8a\x04\xa4\xa4\xfe", 12);
    const str text("\xff\xff\x04/\xed\x01\xac\x8a");
    raw.Replace("\x04\xa4\xa4\xfe", text, F(F::kAll, F::kReverse, F::kAfterMatch));
    // The one match is the last 4 of 12 bytes, and its replacement has 8, so 12 - 4 + 8 = 16.
    EXPECT_EQ(raw.ByteLength(), 16);
    EXPECT_EQ(Bytes(raw), std::string("\xff\xff\x04/\xed\x01\xac\x8a") + Bytes(text));
}

struct FindCase {
    const char* text;
    const char* needle;
    str::Flags flags;
    int start;
    int expected;
};

// GoogleTest finds this overload by argument lookup and prints the texts instead of the raw bytes
// of the struct.
void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.text << " / " << c.needle;
}

class StrFind : public testing::TestWithParam<FindCase> {};

TEST_P(StrFind, GivesTheIndex) {
    const FindCase& c = GetParam();
    EXPECT_EQ(str(c.text).Find(c.needle, c.flags, c.start), c.expected)
        << c.text << " / " << c.needle << " flags " << c.flags.Bits() << " from " << c.start;
}

// Start and result are character indexes. kAfterMatch returns the index behind the match: "B" in
// "abc" is at 1, so 2. kAnchored accepts a match only at the start itself. In "aba", a reverse
// search from 1 cannot see the last "a" and gives 0, and from 9 it begins at the end and gives 2,
// while a forward search from 3 finds nothing. A start of -1 is the last character. An empty
// needle matches at the start.
INSTANTIATE_TEST_SUITE_P(
    Flags, StrFind,
    testing::Values(FindCase{"abc", "B", F::kIgnoreCase, str::kStartIndex, 1},
                    FindCase{"abc", "B", F(F::kIgnoreCase, F::kAfterMatch), str::kStartIndex, 2},
                    FindCase{"abc", "B", F(), str::kStartIndex, -1},
                    FindCase{"abc", "c", F::kAnchored, 0, -1}, FindCase{"abc", "c", F::kAnchored, 2, 2},
                    FindCase{"aba", "a", F::kReverse, str::kStartIndex, 2},
                    FindCase{"aba", "a", F::kReverse, 1, 0}, FindCase{"aba", "a", F(), 1, 2},
                    FindCase{"aba", "a", F(), -1, 2}, FindCase{"aba", "a", F(), 3, -1},
                    FindCase{"aba", "a", F::kReverse, 9, 2},
                    FindCase{"x\xC3\xA9y\xC3\xA9", "\xC3\xA9y", F::kAfterMatch, str::kStartIndex, 3},
                    FindCase{"x\xC3\xA9y\xC3\xA9", "\xC3\xA9", F::kReverse, str::kStartIndex, 3},
                    FindCase{"\xC3\x89T\xC3\x89", "\xC3\xA9t", F::kIgnoreCase, str::kStartIndex, -1},
                    FindCase{"HELLO world", "lo W", F::kIgnoreCase, str::kStartIndex, 3},
                    FindCase{"abc", "abcd", F(), str::kStartIndex, -1}, FindCase{"abc", "", F(), 1, 1},
                    FindCase{"", "a", F(), str::kStartIndex, -1}),
    [](const auto& info) {
        // Several rows share text and needle, and GoogleTest requires distinct names, so the row
        // index is passed along.
        return VO50::test::CaseName(std::string(info.param.text) + "_" + info.param.needle, info.index);
    });

TEST(Str, FindChar) {
    str s(
        "a\xC3\xA9"
        "bA");
    // The characters are a, U+00E9, b and A at indexes 0 to 3, although A is at byte 4.
    EXPECT_EQ(s.FindChar('A'), 3);
    EXPECT_EQ(s.FindChar('A', F::kIgnoreCase), 0);
    EXPECT_EQ(s.FindChar('a', F(F::kIgnoreCase, F::kReverse)), 3);
    EXPECT_EQ(s.FindChar(0xE9, F::kAfterMatch), 2);
    EXPECT_EQ(s.FindChar(0xC9, F::kIgnoreCase), -1);  // only ASCII folds
    EXPECT_EQ(s.FindChar('b', F::kAnchored, 1), -1);
    EXPECT_EQ(s.FindChar('b', F::kAnchored, 2), 2);
    // The terminator is not part of the text, so searching for 0 finds nothing.
    EXPECT_EQ(s.FindChar(0), -1);
    EXPECT_EQ(s.FindChar('a', F(), 10), -1);
    // A start beyond the end is pulled back for a reverse search, but leaves a forward one nothing
    // to search.
    EXPECT_EQ(s.FindChar('a', F::kReverse, 10), 0);
}

TEST(Str, FindFirstOfAndNotOf) {
    EXPECT_EQ(str("ab c").FindFirstOf(" \t", 0), 2);
    EXPECT_EQ(str("ab\tc").FindFirstOf(" \t", 0), 2);
    EXPECT_EQ(str("  x").FindFirstNotOf(" ", 0), 2);
    // With an empty set every character is outside it, so the start index itself is the answer;
    // FindFirstOf can then never succeed.
    EXPECT_EQ(str("abcd").FindFirstNotOf("", 3), 3);
    EXPECT_EQ(str("abcd").FindFirstOf("", 0), -1);
    EXPECT_EQ(str("abcd").FindFirstOf("a", 4), -1);
    EXPECT_EQ(str("x\xE2\x82\xAC"
                  "y")
                  .FindFirstOf("y\xE2\x82\xAC", 0),
              1);
    EXPECT_EQ(str("aaa").FindFirstNotOf("a", 0), -1);
    EXPECT_EQ(str().FindFirstNotOf("", 0), -1);
}

TEST(Str, SubstringBounds) {
    str s("abc");
    EXPECT_EQ(Bytes(s.Substring(1, 100)), "bc");
    // A start at the end, or a count of zero or less, gives a handle without a block.
    EXPECT_EQ(s.Substring(3, 1).GetBlock(), nullptr);
    EXPECT_EQ(s.Substring(0, 0).GetBlock(), nullptr);
    EXPECT_EQ(s.Substring(1, -2).GetBlock(), nullptr);
    EXPECT_EQ(Bytes(s.Substring(-2)), "bc");
    // A negative start that reaches before the text is moved to 0; the count still applies from
    // there.
    EXPECT_EQ(Bytes(s.Substring(-10, 1)), "a");
    EXPECT_EQ(Bytes(str("x\xC3\xA9y").Substring(1, 1)), "\xC3\xA9");
}

TEST(Str, NumberConversions) {
    // The first argument is the character index where parsing begins, not a default value or a
    // base.
    EXPECT_EQ(str("x42").ToInt(1), 42);
    EXPECT_EQ(str("-17").ToInt(), -17);
    // A number too large for int stops at INT_MAX instead of wrapping.
    EXPECT_EQ(str("99999999999").ToInt(), INT_MAX);
    EXPECT_EQ(str("ff").ToUInt(0, 16), 255u);
    // -3 counts from the end of four characters, so parsing begins at index 1, after the "a".
    EXPECT_FLOAT_EQ(str("a2.5").ToFloat(-3), 2.5f);
    EXPECT_EQ(str("12").ToInt(2), 0);
    EXPECT_EQ(str().ToInt(), 0);
    EXPECT_TRUE(std::isinf(str("1e300").ToFloat()));
}

struct ReplaceCase {
    const char* text;
    const char* find;
    const char* replacement;
    str::Flags flags;
    const char* expected;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << c.text << " / " << c.find;
}

class StrReplace : public testing::TestWithParam<ReplaceCase> {};

TEST_P(StrReplace, GivesTheText) {
    const ReplaceCase& c = GetParam();
    str s(c.text);
    s.Replace(c.find, c.replacement, c.flags);
    EXPECT_EQ(Bytes(s), c.expected);
    // Compares the length the handle reports with a fresh count of the expected text, so an error
    // in adjusting it would show.
    EXPECT_EQ(s.Length(), Utf8CharCount(c.expected));
    s.GetBlock();
}

// Inserted text is not searched again: "a%b%" becomes "a%%b%%" although the replacement contains
// the needle, and "aaa" in reverse becomes exactly six letters. Without kAll only the first match
// changes. An empty needle leaves the text as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrReplace,
    testing::Values(ReplaceCase{"50%% off %%", "%%", "%", F::kAll, "50% off %"},
                    ReplaceCase{"a%b%", "%", "%%", F::kAll, "a%%b%%"},
                    ReplaceCase{"a%b%", "%", "%%", F(), "a%%b%"},
                    ReplaceCase{"aaa", "a", "aa", F(F::kAll, F::kReverse), "aaaaaa"},
                    ReplaceCase{"abcabc", "B", "\xE2\x82\xAC", F(F::kAll, F::kIgnoreCase),
                                "a\xE2\x82\xAC"
                                "ca\xE2\x82\xAC"
                                "c"},
                    ReplaceCase{"x\xC3\xA9x\xC3\xA9", "\xC3\xA9", "", F::kAll, "xx"},
                    ReplaceCase{"abc", "", "x", F::kAll, "abc"}, ReplaceCase{"", "a", "b", F::kAll, ""},
                    ReplaceCase{"abab", "ab", "ab", F::kAll, "abab"}),
    [](const auto& info) { return VO50::test::CaseName(std::string(info.param.text), info.index); });

TEST(Str, ReplaceKeepsTheCountsExact) {
    str s("\xC3\xA9-\xC3\xA9-\xC3\xA9");
    EXPECT_EQ(s.Length(), 5);
    s.Replace("-", "--", F::kAll);
    // Read straight from the block, before Length could count again. Two dashes are added to 5
    // characters and 8 bytes, giving 7 and 10.
    EXPECT_EQ(s.GetBlock()->charCount, 7);
    EXPECT_EQ(s.GetBlock()->byteLength, 10);
    EXPECT_EQ(s.CharAt(6), 0xE9u);
}

TEST(Str, SetCharAt) {
    str s("abc");
    // One byte becomes three, so the tail has to move: 3 bytes grow to 5 while the length stays 3.
    s.SetCharAt(0, 0x20AC);
    EXPECT_EQ(Bytes(s),
              "\xE2\x82\xAC"
              "bc");
    EXPECT_EQ(s.ByteLength(), 5);
    EXPECT_EQ(s.Length(), 3);
    s.SetCharAt(-1, 'z');
    EXPECT_EQ(Bytes(s),
              "\xE2\x82\xAC"
              "bz");
    s.SetCharAt(0, 'a');
    EXPECT_EQ(Bytes(s), "abz");
    // An index equal to the length appends; one further out, such as 9 below, changes nothing.
    s.SetCharAt(3, 0xE9);
    EXPECT_EQ(Bytes(s), "abz\xC3\xA9");
    s.SetCharAt(9, 'q');
    EXPECT_EQ(Bytes(s), "abz\xC3\xA9");
    // Writing 0 ends the text at that index, so everything after the "a" is dropped.
    s.SetCharAt(1, 0);
    EXPECT_EQ(Bytes(s), "a");
    EXPECT_EQ(s.Length(), 1);
}

TEST(Str, InsertAndErase) {
    str s("ace");
    s.Insert(1, str::FromBytes("b", 1));  // count not taken yet
    EXPECT_EQ(Bytes(s), "abce");
    // The inserted piece had no count, so the sum is unknown and the block goes back to -1 until
    // Length counts it.
    EXPECT_EQ(s.GetBlock()->charCount, -1);
    EXPECT_EQ(s.Length(), 4);
    s.Insert(0, ">");
    s.Insert(99, "<");
    // -1 inserts before the last character, here the "<", while 99 above was moved to the end.
    s.Insert(-1, "\xC3\xA9");
    EXPECT_EQ(Bytes(s), ">abce\xC3\xA9<");
    s.Erase(1, 2);
    EXPECT_EQ(Bytes(s), ">ce\xC3\xA9<");
    // Without a count, Erase removes everything from the start position on, here the last two
    // characters.
    s.Erase(-2);
    EXPECT_EQ(Bytes(s), ">ce");
    s.Erase(5);
    EXPECT_EQ(Bytes(s), ">ce");
    s.Erase(1, 100);
    EXPECT_EQ(Bytes(s), ">");
    EXPECT_EQ(s.Length(), 1);
}

TEST(Str, AppendConcatAndCopyOnWrite) {
    str a("ab");
    str b = a;
    EXPECT_EQ(a.GetBlock(), b.GetBlock());
    EXPECT_EQ(a.GetBlock()->refcount, 2);
    // The first write to a shared block separates b, leaving a with the old text.
    b.Append("\xC3\xA9");
    EXPECT_EQ(Bytes(a), "ab");
    EXPECT_EQ(Bytes(b), "ab\xC3\xA9");
    EXPECT_NE(a.GetBlock(), b.GetBlock());
    b.AppendChar('!');
    // Neither 0 nor 0xFFFF can be appended, so these two calls leave the text alone.
    b.AppendChar(0);
    b.AppendChar(0xFFFF);
    b.AppendBytes("xyz", 2);
    EXPECT_EQ(Bytes(b), "ab\xC3\xA9!xy");
    // The source is the very text being extended, so growing the block must not lose it before it
    // is copied. The same holds for the pointer into b passed below.
    b.Append(b);
    EXPECT_EQ(Bytes(b), "ab\xC3\xA9!xyab\xC3\xA9!xy");
    b.AppendBytes(b.CStr(), 2);
    // Six characters doubled make 12, and the two appended bytes make 14.
    EXPECT_EQ(b.Length(), 14);
    EXPECT_EQ(Bytes(a + "c"), "abc");
    EXPECT_EQ(Bytes(a.ConcatChar(0x20AC)), "ab\xE2\x82\xAC");
    EXPECT_EQ(Bytes(a), "ab");
    str n;
    n.Append("x");
    n += "y";
    EXPECT_EQ(Bytes(n), "xy");
    str lower("MiXeD\xC3\x89");
    str keep = lower;
    lower.ToLower();
    EXPECT_EQ(Bytes(lower), "mixed\xC3\x89");
    EXPECT_EQ(Bytes(keep), "MiXeD\xC3\x89");
}

TEST(Str, Comparison) {
    EXPECT_EQ(str("ABC").Compare("abc", F::kIgnoreCase), 0);
    EXPECT_LT(str("ABC").Compare("abc"), 0);
    EXPECT_GT(str("\xC3\xA9").Compare("z"), 0);  // bytes compare unsigned
    EXPECT_TRUE(str("abc") == str("abc"));
    EXPECT_TRUE(str("abc") != str("abd"));
    EXPECT_FALSE(str::FromBytes("a\0b", 3) == str("a"));  // byte lengths differ
    EXPECT_TRUE(str("a") < str("b"));

    std::map<str, int> m{{"b", 2}, {"a", 1}, {"\xC3\xA9", 3}};
    std::vector<std::string> keys;
    for (const auto& kv : m) keys.push_back(Bytes(kv.first));
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "\xC3\xA9"}));
    std::set<str> s{str(), str("")};
    // Neither a null handle nor an empty one sorts before the other, so the set treats them as one
    // key.
    EXPECT_EQ(s.size(), 1u);
    std::unordered_map<str, int> u;
    u[str("k")] = 1;
    // This "k" has another capacity than the first but must hash alike, since equal texts have to
    // land on the same entry: 1 + 1 = 2.
    u[str::FromBytes("k", 1)] += 1;
    u[str()] = 5;
    EXPECT_EQ(u.at(str("k")), 2);
    EXPECT_EQ(u.at(str("")), 5);
}

TEST(Str, ReserveAndAssign) {
    str s("abc");
    s.Reserve(100);
    EXPECT_EQ(s.GetBlock()->capacity, 100);
    EXPECT_EQ(Bytes(s), "abc");
    s.Reserve(1);
    // A small request shrinks the block from 100, but not below 16.
    EXPECT_EQ(s.GetBlock()->capacity, 16);
    s.AssignBytes("xy", 2);
    EXPECT_EQ(Bytes(s), "xy");
    const str& same = s;  // assigned to itself
    s = same;
    s.AssignChars(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    // Assigning a null pointer empties the text yet leaves a block, unlike a default handle.
    EXPECT_NE(s.GetBlock(), nullptr);
}

TEST(Str, ReadingASharedBlockOnAnotherThreadTakesAPrivateCopy) {
    str mine("h\xC3\xA9llo world");
    (void)mine.CharAt(5);
    const StrBlock* block = mine.GetBlock();
    str theirs = mine;
    const StrBlock* seen = nullptr;
    unsigned ch = 0;
    std::thread t([&] {
        // Reading moves the cursor, which is a write to the block, so this thread must work on its
        // own copy and leave the other's cursor at 5.
        ch = theirs.CharAt(8);
        seen = theirs.GetBlock();
    });
    // The join makes ch and seen readable here without a lock.
    t.join();
    EXPECT_EQ(ch, unsigned('r'));
    EXPECT_NE(seen, block);
    EXPECT_EQ(mine.GetBlock(), block);
    EXPECT_EQ(block->cursorIndex, 5);
}

TEST(Str, TwoThreadsCopyAndWriteOneText) {
    const str shared("start \xE2\x82\xAC text");
    auto worker = [&shared](char tag, std::string* out) {
        str local;
        for (int i = 0; i < 2000; ++i) {
            // Both threads take and drop references to the same block here, so the count must be
            // kept atomically; the write that follows separates the copy.
            str copy = shared;
            copy.SetCharAt(0, unsigned(tag));
            copy.Append("x");
            (void)copy.CharAt(7);
            (void)shared.Length();
            local = copy;
        }
        *out = Bytes(local);
    };
    std::string a, b;
    std::thread t1(worker, 'A', &a), t2(worker, 'B', &b);
    t1.join();
    t2.join();
    EXPECT_EQ(a, "Atart \xE2\x82\xAC textx");
    EXPECT_EQ(b, "Btart \xE2\x82\xAC textx");
    EXPECT_EQ(Bytes(shared), "start \xE2\x82\xAC text");
    // Every copy has let go of the block by now; a higher count would mean a lost release.
    EXPECT_EQ(shared.GetBlock()->refcount, 1);
}

TEST(Str, FormatLongAndShort) {
    EXPECT_EQ(Bytes(str::Format("%d-%s", 7, "x")), "7-x");
    const std::string big(4096, 'q');
    // Long results must come out whole, here 4096 bytes and below 10002 with the two brackets.
    str s = str::Format("%s", big.c_str());
    EXPECT_EQ(s.ByteLength(), 4096);
    EXPECT_EQ(Bytes(s), big);
    const std::string bigger(10000, 'r');
    EXPECT_EQ(Bytes(str::Format("<%s>", bigger.c_str())), "<" + bigger + ">");
}
