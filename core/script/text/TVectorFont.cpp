/*
 * Turns the bytes of a vector font into sorted glyph tables and answers queries about single
 * glyphs. The constructor copies the bytes, has Parse check and tabulate them, drops the tables
 * again if a check fails, and then derives the line metrics, so a font without glyphs still has
 * usable ones. Callers go from a character code to a table index first and use that index for
 * paths and measures. The paths handed out point into the font's own copy of the bytes, so the
 * font must outlive them.
 */
#include "core/script/text/TVectorFont.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/foundation/Log.h"
#include "core/foundation/PrintableText.h"

namespace VO50 {

namespace {

constexpr size_t kHeaderSize = 12;
// Four bytes of code, five 16-bit measures and a 32-bit path offset: 4 + 10 + 4 = 18.
constexpr size_t kRecordSize = 18;

std::atomic<uint64_t> gNextFontId{1};

// Building the value byte by byte reads little-endian data on any machine and needs no alignment;
// the second record, for instance, starts at 12 + 18 = 30, which is no multiple of 4.
uint16_t ReadU16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
int16_t ReadI16(const uint8_t* p) {
    return int16_t(ReadU16(p));
}
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

int PathOpcodeLength(uint8_t opcode) {
    switch (opcode) {
        case kPathNewLayer:
            return 1;
        case kPathLeftColor:
            return 2;
        case kPathRightColor:
            return 2;
        case kPathMoveTo:
            return 5;
        case kPathLineTo:
            return 5;
        case kPathCurveTo:
            return 9;
        case kPathDefineColor:
            return 4;
        case kPathEnd:
            return 1;
        default:
            return 0;
    }
}

TVectorFont::TVectorFont(const void* data, size_t size, const str& name) : mId(gNextFontId.fetch_add(1)) {
    if (data && size) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        mData.assign(bytes, bytes + size);
    }
    mValid = Parse(name);
    // Parse fills the tables as it goes, so a failure at a late glyph leaves earlier ones behind;
    // they must not stay findable.
    if (!mValid) {
        mCodes.clear();
        mGlyphs.clear();
    }
    ComputeMetrics();
}

bool TVectorFont::Parse(const str& name) {
    const size_t size = mData.size();
    const uint8_t* d = mData.data();
    auto fail = [&](const char* why) {
        WriteLog(str::Format("Font %s is damaged: %s", PrintableText(name, 200).CStr(), why));
        return false;
    };
    if (size < kHeaderSize || std::memcmp(d, "MVC4", 4) != 0) {
        WriteLog(str::Format("Font %s is not a vector font", PrintableText(name, 200).CStr()));
        return false;
    }
    const size_t count = ReadU16(d + 4);
    // The size check above keeps the subtraction from wrapping. A buffer of 100 bytes has room for
    // (100 - 12) / 18 = 4 records, and a larger count is refused before the tables are sized or
    // read.
    if (count > (size - kHeaderSize) / kRecordSize) return fail("the glyph table runs past the end");

    mCodes.resize(count);
    mGlyphs.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = d + kHeaderSize + i * kRecordSize;
        mCodes[i] = ReadU32(r);
        // Strictly ascending order also rules out duplicates; the binary search in FindGlyph
        // depends on it.
        if (i > 0 && mCodes[i] <= mCodes[i - 1]) return fail("glyph codes out of order");
        Glyph& g = mGlyphs[i];
        g.left = ReadI16(r + 4);
        g.right = ReadI16(r + 6);
        g.top = ReadI16(r + 8);
        g.bottom = ReadI16(r + 10);
        g.advance = ReadI16(r + 12);
        g.pathOffset = ReadU32(r + 14);
        if (g.pathOffset >= size) return fail("a glyph path lies outside the file");

        // Walk the byte code once so drawing can trust it: every operand
        // inside the buffer; an unknown byte ends the glyph before it.
        size_t at = g.pathOffset;
        for (;;) {
            if (at >= size) return fail("a glyph path runs past the end");
            const int length = PathOpcodeLength(d[at]);
            if (length == 0) break;
            // Here at is below size, so the subtraction cannot wrap.
            if (size_t(length) > size - at) return fail("a glyph path runs past the end");
            at += size_t(length);
            if (d[at - length] == kPathEnd) break;
        }
        // An end opcode is counted in the size, an unknown byte is not; a path that starts with an
        // unknown byte gets size 0 and is empty.
        g.pathSize = uint32_t(at - g.pathOffset);
    }
    return true;
}

void TVectorFont::ComputeMetrics() {
    const int count = GetGlyphCount();
    // The ascent is the height of "W"; a font without one takes the tallest
    // ink among the codes below 128, else among all glyphs.
    const int w = FindGlyph('W');
    if (w >= 0) {
        mAscent = -mGlyphs[w].top / 128.0f;
    } else {
        int tallest = 0;
        bool any = false;
        // The second pass, over all glyphs, runs only when the first found no code below 128.
        for (int pass = 0; pass < 2 && !any; ++pass)
            for (int i = 0; i < count; ++i)
                if (pass == 1 || mCodes[i] < 128) {
                    tallest = std::max(tallest, -int(mGlyphs[i].top));
                    any = true;
                }
        mAscent = tallest / 128.0f;
    }
    // Starting at 0 keeps the descent from going negative when all ink ends above the baseline.
    // The underscore does not count towards it.
    int deepest = 0;
    for (int i = 0; i < count; ++i)
        if (mCodes[i] < 128 && mCodes[i] != '_') deepest = std::max(deepest, int(mGlyphs[i].bottom));
    mDescent = deepest / 128.0f;
    mAscent = std::max(mAscent, 0.0f);
    // A font with no ink above or below the baseline would give text an
    // endless scale; treat its box as one unit high.
    if (mAscent + mDescent <= 0.0f) {
        mAscent = 0.8f;
        mDescent = 0.2f;
    }

    // GetMargin reads the ascent and descent, so both must be final here. Their sum is positive by
    // now, which makes both divisors below positive too.
    const float a = mAscent + GetMargin(true);
    const float b = mDescent + GetMargin(false);
    mHeightFactors.assign(size_t(count), 1.0f);
    for (int i = 0; i < count; ++i) {
        // With ascent 0.8 and descent 0.2, a is 0.8 + 0.1875 = 0.9875. A top of -158 is 1.234
        // units high, t is 1.25 and the glyph is squeezed to 1 / 1.25 = 0.8.
        const float t = (-mGlyphs[i].top / 128.0f) / a;
        const float u = (mGlyphs[i].bottom / 128.0f) / b;
        if (t > 1.0f || u > 1.0f) mHeightFactors[i] = 1.0f / std::max(t, u);
    }
}

int TVectorFont::FindGlyph(uint32_t code) const {
    const auto it = std::lower_bound(mCodes.begin(), mCodes.end(), code);
    if (it == mCodes.end() || *it != code) return -1;
    return int(it - mCodes.begin());
}

uint32_t TVectorFont::GetCode(int index) const {
    return (index >= 0 && index < GetGlyphCount()) ? mCodes[index] : 0;
}

TGlyphPath TVectorFont::GetPath(int index) const {
    if (index < 0 || index >= GetGlyphCount()) return TGlyphPath{};
    const Glyph& g = mGlyphs[index];
    return TGlyphPath{mData.data() + g.pathOffset, g.pathSize, mId};
}

float TVectorFont::GetAdvance(int index) const {
    return (index >= 0 && index < GetGlyphCount()) ? mGlyphs[index].advance / 128.0f : 0.0f;
}

float TVectorFont::GetLeft(int index) const {
    return (index >= 0 && index < GetGlyphCount()) ? mGlyphs[index].left / 128.0f : 0.0f;
}

float TVectorFont::GetRight(int index) const {
    return (index >= 0 && index < GetGlyphCount()) ? mGlyphs[index].right / 128.0f : 0.0f;
}

float TVectorFont::GetTop(int index) const {
    return (index >= 0 && index < GetGlyphCount()) ? mGlyphs[index].top / 128.0f : 0.0f;
}

float TVectorFont::GetBottom(int index) const {
    return (index >= 0 && index < GetGlyphCount()) ? mGlyphs[index].bottom / 128.0f : 0.0f;
}

float TVectorFont::GetHeightFactor(int index) const {
    return (index >= 0 && index < GetGlyphCount()) ? mHeightFactors[index] : 1.0f;
}

float TVectorFont::GetMargin(bool top) const {
    return (top ? kTopMargin : kBottomMargin) * (mAscent + mDescent) / 0.8f;
}

}  // namespace VO50
