/*
 * Tests how GetFont and HasGlyph find, cache and replace vector fonts. The fixture swaps in a
 * reader that serves files from a map and counts requests, so a test fills `files`, asks for
 * fonts, then checks identity, glyph counts, read counts and log text. Lookup goes from the
 * requested file to fonts/default.mvec and then to the built-in font. The last test uses no such
 * reader and goes through a registered memory file and the asset folder instead.
 */
#include "core/script/text/FontCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/FileNames.h"
#include "tests/core/script/TestScriptServices.h"
#include "tests/core/script/FontTestSupport.h"

using namespace VO50;
using namespace VO50::fonttest;

namespace {

// Glyphs differ only in their code, so tests tell fonts apart by glyph count and by which codes
// FindGlyph returns an index of 0 or more for.
std::vector<uint8_t> FontWith(std::vector<uint32_t> codes) {
    std::vector<GlyphDesc> glyphs;
    for (uint32_t code : codes)
        glyphs.push_back({code, 0, 10, -10, 0, 12, PathWriter().Rect(0, -10, 10, 0).End().bytes});
    return BuildMvec(glyphs);
}

// A platform whose font files come from a map; counts the reads.
class FontCacheTest : public ::testing::Test {
protected:
    FontCacheTest() {
        SetFontFileReader([this](const str& name, std::vector<uint8_t>& bytes) {
            // Counted before the lookup, so failed requests show up in `reads` too.
            ++reads[name.CStr()];
            const auto it = files.find(name.CStr());
            if (it == files.end()) return false;
            bytes = it->second;
            return true;
        });
    }
    // The body runs before the members are destroyed, so the fonts are freed while `platform`
    // still exists, and the reader, which captures `this`, is gone before the maps are.
    ~FontCacheTest() override {
        FreeFonts();
        SetFontFileReader(nullptr);
    }

    LogCapture log;
    TestScriptServices platform;
    std::map<std::string, std::vector<uint8_t>> files;
    std::map<std::string, int> reads;
};

}  // namespace

TEST_F(FontCacheTest, FileFontIsReadOnceAndCached) {
    files["fonts/title.mvec"] = FontWith({'A', 'B'});
    const auto font = GetFont("fonts/title.mvec");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetGlyphCount(), 2);
    // Compares pointers, so an equal font loaded a second time would fail here.
    EXPECT_EQ(GetFont("fonts/title.mvec"), font);
    EXPECT_EQ(reads["fonts/title.mvec"], 1);
    EXPECT_EQ(platform.fonts.count("fonts/title.mvec"), 1u);
}

TEST_F(FontCacheTest, MissingFileGivesTheDefaultFontWithOneLogLine) {
    files["fonts/default.mvec"] = FontWith({'D'});
    const auto font = GetFont("fonts/missing.mvec");
    ASSERT_TRUE(font);
    EXPECT_GE(font->FindGlyph('D'), 0);
    EXPECT_EQ(font->GetGlyphCount(), 1);
    // Stored under the requested name.
    EXPECT_EQ(GetFont("fonts/missing.mvec"), font);
    EXPECT_EQ(reads["fonts/missing.mvec"], 1);
    const std::string line = "Font fonts/missing.mvec not found; the default font stands in";
    const std::string text = log.Text();
    const size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << text;
    // Searching again from at + 1 proves the line occurs once. If the first search failed, at + 1
    // wraps to 0 and this check passes, leaving only the one above to fail.
    EXPECT_EQ(text.find(line, at + 1), std::string::npos) << text;

    // Once the default font is cached, later fallbacks share it.
    const auto def = GetFont("fonts/default.mvec");
    EXPECT_EQ(GetFont("fonts/other.mvec"), def);
    // The first read served the fallback for missing.mvec, which was stored under that name only.
    // The direct request made the second, and other.mvec reused that cached font without a third.
    EXPECT_EQ(reads["fonts/default.mvec"], 2);
}

TEST_F(FontCacheTest, DamagedFileIsLoggedAndTheChainGoesOn) {
    auto bad = FontWith({'A'});
    bad[4] = 0xFF;  // glyph count far past the end
    files["fonts/bad.mvec"] = bad;
    files["fonts/default.mvec"] = FontWith({'D'});
    const auto font = GetFont("fonts/bad.mvec");
    ASSERT_TRUE(font);
    EXPECT_GE(font->FindGlyph('D'), 0);
    EXPECT_TRUE(log.Has("Font fonts/bad.mvec is damaged"));
    EXPECT_FALSE(log.Has("Font not found"));
}

TEST_F(FontCacheTest, NothingOnDiskGivesTheBuiltinFont) {
    const auto font = GetFont("fonts/missing.mvec");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetGlyphCount(), TVectorFont(GetBuiltinFontData(), GetBuiltinFontSize()).GetGlyphCount());
    EXPECT_GE(font->FindGlyph(0x2026), 0);

    const auto builtin = GetFont("__DEFAULT");
    ASSERT_TRUE(builtin);
    // Uses count because reads[...] would insert an entry. The name __DEFAULT must reach the
    // built-in font without asking the reader.
    EXPECT_EQ(reads.count("__DEFAULT"), 0u);
    EXPECT_GE(builtin->FindGlyph('W'), 0);
}

TEST_F(FontCacheTest, HasGlyphFallsBackToTheDefaultFontOnlyWhenAsked) {
    files["fonts/small.mvec"] = FontWith({'A'});
    files["fonts/default.mvec"] = FontWith({'A', 'Z'});
    const struct {
        uint32_t code;
        bool useDefault;
        bool expected;
    } cases[] = {{'A', false, true}, {'Z', false, false}, {'Z', true, true}, {'Q', true, false}};
    for (const auto& c : cases)
        EXPECT_EQ(HasGlyph("fonts/small.mvec", c.code, c.useDefault), c.expected)
            << char(c.code) << c.useDefault;
}

TEST_F(FontCacheTest, FreeFontsEmptiesTheCache) {
    files["fonts/title.mvec"] = FontWith({'A'});
    // A weak pointer keeps no font alive, so it expires only if FreeFonts drops the last owner.
    std::weak_ptr<TVectorFont> first = GetFont("fonts/title.mvec");
    FreeFonts();
    EXPECT_TRUE(first.expired());
    std::weak_ptr<TVectorFont> second = GetFont("fonts/title.mvec");
    EXPECT_FALSE(second.expired());
    EXPECT_EQ(reads["fonts/title.mvec"], 2);
}

// Without a test reader the fonts come through the file layer.
TEST(FontFileTest, FontsAreReadThroughTheFileLayer) {
    LogCapture log;
    TestScriptServices platform;
    const auto bytes = FontWith({'M', 'N'});
    RegisterMemoryFile("fonts/memory.mvec", bytes.data(), bytes.size());
    // Keys are relative to "assets" below the current folder.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(ZV_SOURCE_DIR);
    ScanAssetFolder(str("assets"), str());

    const auto memory = GetFont("fonts/memory.mvec");
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->GetGlyphCount(), 2);

    // A missing file gives our content's default font, not the built-in one.
    const auto fallback = GetFont("fonts/nothere.mvec");
    ASSERT_TRUE(fallback);
    EXPECT_GE(fallback->FindGlyph(0x416), 0);
    EXPECT_TRUE(log.Has("Font fonts/nothere.mvec not found; the default font stands in"));
    // Silence about the default font shows that it was itself found and undamaged.
    EXPECT_FALSE(log.Has("Font fonts/default.mvec"));

    FreeFonts();
    RegisterMemoryFile("fonts/memory.mvec", nullptr, 0);
    ClearFileMap();
    // The current folder belongs to the whole process, so it is put back for tests that run later.
    std::filesystem::current_path(cwd);
}
