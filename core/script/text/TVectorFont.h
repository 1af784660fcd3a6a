#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/foundation/str.h"

namespace VO50 {

// One glyph's path byte code with its length, so the rasteriser never reads
// past it. fontId names the font the bytes live in (unique for the life of
// the process, 0 for paths that are not a font's); together with data it
// keys the glyph cache, so a freed font's address reused by another font
// never replays stale spans.
struct TGlyphPath {
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint64_t fontId = 0;

    bool IsEmpty() const { return data == nullptr || size == 0; }
};

// Path opcodes of the ".mvec" byte code.
enum : uint8_t {
    kPathNewLayer = 1,     // 1 byte
    kPathLeftColor = 2,    // 2 bytes
    kPathRightColor = 3,   // 2 bytes
    kPathMoveTo = 4,       // 5 bytes: x, y
    kPathLineTo = 5,       // 5 bytes: x, y
    kPathCurveTo = 6,      // 9 bytes: cx, cy, x, y
    kPathDefineColor = 7,  // 4 bytes: r, g, b
    kPathEnd = 8,          // 1 byte
};

// Byte length of an opcode with its operands; 0 for a byte that is no opcode.
int PathOpcodeLength(uint8_t opcode);

// A vector font read from an ".mvec" image: glyph records sorted by code,
// each with ink bounds, advance and a path. Font units are 1/128 of the
// stored integers; y grows downwards, so tops are negative.
//
// The constructor copies the bytes and checks every count, offset and path
// against them. A buffer that fails any check (no "MVC4", a table or path
// outside the buffer, codes out of order) leaves the font with no glyphs and
// IsValid() false, with one log line naming the font. A path byte that is no
// opcode ends that glyph there. Main thread only.
class TVectorFont {
public:
    TVectorFont(const void* data, size_t size, const str& name = str());
    TVectorFont(const TVectorFont&) = delete;
    TVectorFont& operator=(const TVectorFont&) = delete;

    bool IsValid() const { return mValid; }
    int GetGlyphCount() const { return int(mCodes.size()); }
    uint64_t GetId() const { return mId; }

    // Index of the glyph for the character code, -1 when the font has none.
    int FindGlyph(uint32_t code) const;
    uint32_t GetCode(int index) const;
    // The glyph's path; empty outside the table.
    TGlyphPath GetPath(int index) const;

    // Font units; 0 outside the table.
    float GetAdvance(int index) const;
    float GetLeft(int index) const;
    float GetRight(int index) const;
    float GetTop(int index) const;
    float GetBottom(int index) const;
    // Vertical squeeze that fits a tall glyph into the line; 1 outside.
    float GetHeightFactor(int index) const;

    // Font units above and below the baseline of the glyph box.
    float GetAscent() const { return mAscent; }
    float GetDescent() const { return mDescent; }
    // Top (true) or bottom margin in font units: the glyph box fills 0.8 of
    // a line, the top margin 0.15 and the bottom margin 0.05.
    float GetMargin(bool top) const;

    bool IsBold() const { return false; }
    float GetBoldFactor() const { return 1.0f; }

    static constexpr float kTopMargin = 0.15f;
    static constexpr float kBottomMargin = 0.05f;

private:
    struct Glyph {
        int16_t left, right, top, bottom, advance;
        uint32_t pathOffset;
        uint32_t pathSize;
    };

    bool Parse(const str& name);
    void ComputeMetrics();

    std::vector<uint8_t> mData;
    std::vector<uint32_t> mCodes;
    std::vector<Glyph> mGlyphs;
    std::vector<float> mHeightFactors;
    float mAscent = 0.0f;
    float mDescent = 0.0f;
    bool mValid = false;
    uint64_t mId = 0;
};

}  // namespace VO50
