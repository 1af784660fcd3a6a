#pragma once

// Fonts with round metrics for the layout tests. In "fonts/test.mvec" the
// glyph box is 8 font units (ascent 6, descent 2), so at font size 10 a font
// unit is one pixel (scale 4 quarter pixels per unit): letters are 6 pixels
// wide with their ink from x = 0, a space 4, a soft hyphen 4, and every line
// starts with a 1-pixel shift. "fonts/default.mvec" adds a star (U+2605) that
// the test font lacks, 10 units wide.

#include <map>
#include <string>
#include <vector>

#include "core/script/text/FontCache.h"
#include "tests/core/script/FontTestSupport.h"

namespace VO50::texttest {

using fonttest::BuildMvec;
using fonttest::GlyphDesc;
using fonttest::PathWriter;

constexpr uint32_t kStar = 0x2605;

inline std::vector<uint8_t> TestFont() {
    std::vector<GlyphDesc> glyphs;
    auto box = [](double l, double t, double r, double b) {
        return PathWriter().Rect(l, t, r, b).End().bytes;
    };
    glyphs.push_back({' ', 0, 0, 0, 0, 4, {8}});
    for (uint32_t c : {'<', '>', 'W', '\\'}) glyphs.push_back({c, 0, 6, -6, 0, 6, box(0, -6, 6, 0)});
    glyphs.push_back({'_', 0, 6, 0, 3, 6, box(0, 0, 6, 3)});  // not counted in the descent
    for (uint32_t c = 'a'; c <= 'z'; ++c) {
        const double bottom = c == 'g' ? 2 : 0;
        glyphs.push_back({c, 0, 6, -4, bottom, 6, box(0, -4, 6, bottom)});
    }
    glyphs.push_back({173, 0, 4, -3, -2, 4, box(0, -3, 4, -2)});
    return BuildMvec(glyphs);
}

inline std::vector<uint8_t> DefaultFont() {
    std::vector<GlyphDesc> glyphs;
    glyphs.push_back({'W', 0, 10, -6, 0, 10, PathWriter().Rect(0, -6, 10, 0).End().bytes});
    glyphs.push_back({'g', 0, 10, -4, 2, 10, PathWriter().Rect(0, -4, 10, 2).End().bytes});
    glyphs.push_back({kStar, 0, 10, -6, 0, 10, PathWriter().Rect(0, -6, 10, 0).End().bytes});
    return BuildMvec(glyphs);
}

// Serves the two fonts through the font cache for the life of the object.
class TestFonts {
public:
    TestFonts() {
        files["fonts/test.mvec"] = TestFont();
        files["fonts/default.mvec"] = DefaultFont();
        FreeFonts();
        SetFontFileReader([this](const str& name, std::vector<uint8_t>& bytes) {
            const auto it = files.find(name.CStr());
            if (it == files.end()) return false;
            bytes = it->second;
            return true;
        });
    }
    ~TestFonts() {
        FreeFonts();
        SetFontFileReader(nullptr);
    }
    TestFonts(const TestFonts&) = delete;
    TestFonts& operator=(const TestFonts&) = delete;

    std::map<std::string, std::vector<uint8_t>> files;
};

}  // namespace VO50::texttest
