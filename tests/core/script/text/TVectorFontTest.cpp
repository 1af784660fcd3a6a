/*
 * Checks the vector font parser on images built in memory, then on the built-in font and the
 * default font from the assets. A list of glyph descriptions is turned into bytes, the font parses
 * them in its constructor, and the tests query records, code lookup and line metrics. Damaged
 * copies of a good image must give an empty font and a log message. Each byte buffer is declared
 * before its font and so outlives it.
 */
#include "core/script/text/TVectorFont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/script/text/FontCache.h"
#include "tests/core/script/FontTestSupport.h"

using namespace VO50;
using namespace VO50::fonttest;

namespace {

std::vector<uint8_t> SpacePath() {
    return {8};
}

// Y grows downwards from the baseline: ink above it has negative y, ink below it positive y.
std::vector<uint8_t> BoxPath(double x0, double y0, double x1, double y1) {
    return PathWriter().Rect(x0, y0, x1, y1).End().bytes;
}

// A small font: space, "A", "W", "_" and a tall accented letter.
std::vector<GlyphDesc> SmallFont() {
    // Fields run code, left, right, top, bottom, advance, path. Codes must ascend, because the
    // parser refuses an unsorted table, and the tests below rely on each glyph's place in this
    // list.
    return {
        {32, 0, 0, 0, 0, 20, SpacePath()},
        {'A', 1, 30, -40, 0, 32, BoxPath(1, -40, 30, 0)},
        {'W', 0, 50, -40, 0, 52, BoxPath(0, -40, 50, 0)},
        {'_', 0, 30, 20, 60, 30, BoxPath(0, 20, 30, 60)},  // deep, but not counted in the descent
        {'g', 1, 25, -30, 10, 27, BoxPath(1, -30, 25, 10)},
        {0xC5, 1, 30, -98.75, 0, 32, BoxPath(1, -98.75, 30, 0)},      // twice the ascent with margin
        {0x1E9E, 1, 30, -10, 26.25, 32, BoxPath(1, -10, 30, 26.25)},  // twice the descent with margin
    };
}

}  // namespace

TEST(TVectorFontTest, ReadsRecordsInFontUnits) {
    const auto bytes = BuildMvec(SmallFont());
    TVectorFont font(bytes.data(), bytes.size(), "small");
    ASSERT_TRUE(font.IsValid());
    EXPECT_EQ(font.GetGlyphCount(), 7);

    const int a = font.FindGlyph('A');
    ASSERT_EQ(a, 1);
    EXPECT_FLOAT_EQ(font.GetLeft(a), 1.0f);
    EXPECT_FLOAT_EQ(font.GetRight(a), 30.0f);
    EXPECT_FLOAT_EQ(font.GetTop(a), -40.0f);
    EXPECT_FLOAT_EQ(font.GetAdvance(a), 32.0f);
    EXPECT_EQ(font.GetCode(a), uint32_t('A'));

    // The space is the single end byte.
    const TGlyphPath space = font.GetPath(font.FindGlyph(' '));
    ASSERT_EQ(space.size, 1u);
    EXPECT_EQ(space.data[0], 8);
    // The path carries its font's id, which lets a cache tell apart paths of different fonts that
    // turn up at the same address.
    EXPECT_EQ(space.fontId, font.GetId());

    // Outside the table: neutral answers.
    for (int index : {-1, 7, 1000}) {
        // -1 is what FindGlyph returns for a missing code, so its result can be passed on
        // unchecked. 7 equals the glyph count and is the first index past the end. The neutral
        // height factor is 1, which leaves a size as it is.
        EXPECT_FLOAT_EQ(font.GetAdvance(index), 0.0f);
        EXPECT_FLOAT_EQ(font.GetLeft(index), 0.0f);
        EXPECT_FLOAT_EQ(font.GetRight(index), 0.0f);
        EXPECT_FLOAT_EQ(font.GetHeightFactor(index), 1.0f);
        EXPECT_TRUE(font.GetPath(index).IsEmpty());
    }
}

TEST(TVectorFontTest, FindGlyphHalvesOverSortedCodes) {
    const auto bytes = BuildMvec(SmallFont());
    TVectorFont font(bytes.data(), bytes.size());
    // The misses lie before the first code (0, 31), in a gap ('B') and after the last one (0x1E9F
    // and the largest 32-bit value), so the search has to stop at both ends.
    const struct {
        uint32_t code;
        int index;
    } cases[] = {{32, 0},     {'A', 1}, {'W', 2}, {'_', 3},  {'g', 4},     {0xC5, 5},
                 {0x1E9E, 6}, {0, -1},  {31, -1}, {'B', -1}, {0x1E9F, -1}, {0xFFFFFFFFu, -1}};
    for (const auto& c : cases) EXPECT_EQ(font.FindGlyph(c.code), c.index) << "code " << c.code;
}

TEST(TVectorFontTest, AscentDescentMarginsAndHeightFactors) {
    const auto bytes = BuildMvec(SmallFont());
    TVectorFont font(bytes.data(), bytes.size());
    // Ascent from "W"; descent the deepest of codes below 128 except "_".
    EXPECT_FLOAT_EQ(font.GetAscent(), 40.0f);
    // This is the depth of 'g'. '_' reaches 60 but is excluded, and 0x1E9E reaches 26.25 but lies
    // above 127.
    EXPECT_FLOAT_EQ(font.GetDescent(), 10.0f);
    // Ascent plus descent, 50, is 0.8 of the line, so the line is 62.5 high; 0.15 of it, 9.375,
    // goes above and 0.05, 3.125, below.
    EXPECT_FLOAT_EQ(font.GetMargin(true), 0.15f * 50.0f / 0.8f);
    EXPECT_FLOAT_EQ(font.GetMargin(false), 0.05f * 50.0f / 0.8f);
    // A = 40 + 9.375, D = 10 + 3.125: a glyph twice as tall or deep is halved.
    EXPECT_FLOAT_EQ(font.GetHeightFactor(font.FindGlyph('A')), 1.0f);
    EXPECT_FLOAT_EQ(font.GetHeightFactor(font.FindGlyph('g')), 1.0f);
    // 49.375 / 98.75 = 0.5. A glyph that fits is not enlarged: 'A' needs 40 of 49.375 and keeps
    // factor 1.
    EXPECT_FLOAT_EQ(font.GetHeightFactor(font.FindGlyph(0xC5)), 0.5f);
    EXPECT_FLOAT_EQ(font.GetHeightFactor(font.FindGlyph(0x1E9E)), 0.5f);
}

TEST(TVectorFontTest, FontWithoutWTakesTallestLowCode) {
    auto glyphs = SmallFont();
    glyphs.erase(glyphs.begin() + 2);  // "W"
    const auto bytes = BuildMvec(glyphs);
    TVectorFont font(bytes.data(), bytes.size());
    ASSERT_TRUE(font.IsValid());
    // "A" is the tallest below 128; the tall glyph 0xC5 is not counted.
    EXPECT_FLOAT_EQ(font.GetAscent(), 40.0f);

    // Only high codes: the tallest of all.
    const auto high = BuildMvec({{0x400, 0, 10, -33, 0, 12, BoxPath(0, -33, 10, 0)}});
    TVectorFont highFont(high.data(), high.size());
    EXPECT_FLOAT_EQ(highFont.GetAscent(), 33.0f);

    // No ink at all: a box of one unit, never a zero-height line.
    const auto blank = BuildMvec({{32, 0, 0, 0, 0, 20, SpacePath()}});
    TVectorFont blankFont(blank.data(), blank.size());
    // Only the sum is checked, so how the height is split between ascent and descent is left open.
    EXPECT_GT(blankFont.GetAscent() + blankFont.GetDescent(), 0.0f);
}

TEST(TVectorFontTest, UnknownOpcodeEndsTheGlyph) {
    std::vector<uint8_t> path = PathWriter().Move(0, 0).LeftColor(1).Line(10, 0).bytes;
    // The path has no end byte yet; this length marks where the unknown opcode goes.
    const size_t kept = path.size();
    path.push_back(0x63);  // not an opcode
    const auto more = PathWriter().Line(10, 10).End().bytes;
    // Valid commands and an end byte follow the bad one, so a parser that skipped it would report
    // a longer path. The font stays valid and the glyph keeps just the commands before it.
    path.insert(path.end(), more.begin(), more.end());
    const auto bytes = BuildMvec({{'A', 0, 10, -10, 0, 12, path}});
    TVectorFont font(bytes.data(), bytes.size());
    ASSERT_TRUE(font.IsValid());
    EXPECT_EQ(font.GetPath(0).size, kept);
}

// Each damaged image yields an empty, invalid font and one log line.
TEST(TVectorFontTest, HostileImagesAreRefused) {
    const auto good = BuildMvec(SmallFont());
    // Writes little-endian. The offsets used below follow the layout: a 12-byte header, then
    // 18-byte records with the code at 0 and the path offset at 14. So 12 + 18 + 14 = 44 is the
    // path offset of 'A'.
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    const struct {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* logged;
    } cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, "is not a vector font"},
        {"wrong magic", [](std::vector<uint8_t>& b) { b[3] = '3'; }, "is not a vector font"},
        {"cut header", [](std::vector<uint8_t>& b) { b.resize(8); }, "is not a vector font"},
        {"count past the end",
         [](std::vector<uint8_t>& b) {
             // The record count now claims at least 65535 records of 18 bytes, over a million
             // bytes, far more than this image holds.
             b[4] = 0xFF;
             b[5] = 0xFF;
         },
         "glyph table"},
        {"table cut", [](std::vector<uint8_t>& b) { b.resize(12 + 18 * 3); }, "glyph table"},
        {"path offset past the end",
         [&](std::vector<uint8_t>& b) { put32(b, 12 + 18 + 14, uint32_t(b.size())); }, "outside the file"},
        {"path offset huge", [&](std::vector<uint8_t>& b) { put32(b, 12 + 14, 0xFFFFFFF0u); },
         "outside the file"},
        {"path cut mid-operand", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); },
         "runs past the end"},
        {"path without end", [](std::vector<uint8_t>& b) { b.pop_back(); }, "runs past the end"},
        {"codes out of order", [&](std::vector<uint8_t>& b) { put32(b, 12 + 18, 0x7F); }, "out of order"},
        {"duplicate code", [&](std::vector<uint8_t>& b) { put32(b, 12 + 18 * 2, 'A'); }, "out of order"},
    };
    for (const auto& c : cases) {
        // A fresh capture per case keeps a message from an earlier case from satisfying this one.
        LogCapture log;
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        TVectorFont font(bytes.data(), bytes.size(), "fonts/bad.mvec");
        EXPECT_FALSE(font.IsValid()) << c.name;
        EXPECT_EQ(font.GetGlyphCount(), 0) << c.name;
        EXPECT_EQ(font.FindGlyph('A'), -1) << c.name;
        EXPECT_TRUE(log.Has("fonts/bad.mvec")) << c.name;
        EXPECT_TRUE(log.Has(c.logged)) << c.name << ": " << log.Text();
    }
}

TEST(TVectorFontTest, BuiltinFontCoversPrintableAsciiAndPunctuation) {
    TVectorFont font(GetBuiltinFontData(), GetBuiltinFontSize(), "__DEFAULT");
    ASSERT_TRUE(font.IsValid());
    for (uint32_t code = 32; code <= 126; ++code) {
        const int index = font.FindGlyph(code);
        ASSERT_GE(index, 0) << "code " << code;
        EXPECT_GT(font.GetAdvance(index), 0.0f) << "code " << code;
        // A space needs just its end byte, so more than 0 is enough; a glyph with ink must have
        // more than 10 bytes of commands.
        EXPECT_GT(font.GetPath(index).size, code == 32 ? 0u : 10u) << "code " << code;
    }
    for (uint32_t code :
         {0xE9u, 0xFCu, 0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2026u, 0x20ACu})
        EXPECT_GE(font.FindGlyph(code), 0) << "code " << code;
    // One em is 64 units: capitals about 47 high, descenders about 15 deep.
    EXPECT_NEAR(font.GetAscent(), 46.7f, 1.0f);
    EXPECT_NEAR(font.GetDescent(), 15.0f, 3.0f);
}

TEST(TVectorFontTest, ContentDefaultFontParses) {
    std::ifstream in(std::string(ZV_SOURCE_DIR) + "/assets/fonts/default.mvec", std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as no bytes, so the test stops here rather than failing
    // later as a bad font.
    ASSERT_FALSE(bytes.empty());
    TVectorFont font(bytes.data(), bytes.size(), "fonts/default.mvec");
    ASSERT_TRUE(font.IsValid());
    for (uint32_t code = 32; code <= 126; ++code) EXPECT_GE(font.FindGlyph(code), 0) << "code " << code;
    EXPECT_GE(font.FindGlyph(0x416), 0);  // Cyrillic Zhe
    EXPECT_GE(font.FindGlyph(0x3A9), 0);  // Greek Omega
}
