#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/TColor.h"
#include "core/foundation/str.h"

namespace VO50 {

// The tags of the text mark-up, in the order they are matched: a tag's text
// is the first of these names it begins with ("bold" is a "b", "image" an
// "i"). kTagUnknown changes nothing and is dropped from the text.
enum TTagKind : int {
    kTagBr,
    kTagEndP,
    kTagA,
    kTagEndA,
    kTagB,
    kTagEndB,
    kTagI,
    kTagEndI,
    kTagU,
    kTagEndU,
    kTagCursor,
    kTagCenter,
    kTagLeft,
    kTagRight,
    kTagEndCenter,
    kTagEndLeft,
    kTagEndRight,
    kTagFont,
    kTagEndFont,
    kTagOutline,
    kTagEndOutline,
    kTagTab,
    kTagUnknown,
};

// One tag read from the text. `text` is what was collected between "<" and
// ">": spaces outside quotes dropped, lower case except from an "=" up to
// the next space, at most kMaxTagChars characters. `end` is the index of the
// first character after the tag.
struct TMarkupTag {
    TTagKind kind = kTagUnknown;
    std::string text;
    int end = 0;
};

// What a tag means to the layout once it has been applied to the state.
struct TTagEffect {
    bool endsLine = false;   // "br", "/p" and the alignment tags
    bool alignment = false;  // an alignment tag: the next line takes the new alignment
    bool cursor = false;
    bool tab = false;
    int pad = 0;     // "br": extra pixels of the ended line
    int tabPos = 0;  // "tab": pixels from the line start
};

// One entry of the font stack.
struct TFontEntry {
    str face;
    int32_t size = 0;
    TColor color;
};

// The mark-up parser state that a layout walks the text with: the font
// stack, the styles, the alignment stack, the link and the outline. A plain
// value (copied to go back to the start of a line). Main thread.
class TTextMarkup {
public:
    static constexpr int kStackSize = 32;
    static constexpr int kMaxTagChars = 128;
    // Sizes and distances from tags are kept within these bounds so that no
    // text can push the layout's integers out of range.
    static constexpr int kMaxFontSize = 4096;
    static constexpr int kMaxPad = 4096;
    static constexpr int kMaxTabPos = 65535;
    static constexpr float kMaxOutline = 64.0f;

    // Zeroes the styles, link, outline and stacks; entry 0 of the font stack
    // becomes the base font and entry 0 of the alignment stack -1 (the
    // graphic's own flags).
    void Reset(const str& face, int32_t size, const TColor& color);

    // Reads the tag that starts at chars[index] (a "<"). False when that "<"
    // is ordinary text: lastClose is the index of the last ">" of the text
    // (-1 when none), and a "<" after it opens no tag.
    static bool ReadTag(const std::vector<uint32_t>& chars, int index, int lastClose, TMarkupTag& out);
    static TTagKind MatchTag(std::string_view text);
    // The value between the first two quotes (double or single) after the
    // first occurrence of name in the tag text; false when there is none.
    static bool FindAttribute(std::string_view tag, std::string_view name, std::string& value);
    // Decimal integer: optional sign, then digits up to the first other
    // character; 0 when none. Saturates at the int range.
    static int ParseInt(std::string_view value);
    // Hexadecimal RRGGBB, with or without a leading "#"; with allowAlpha a
    // value of exactly 8 characters is RRGGBBAA. Otherwise the low three
    // bytes of the number are the colour and alpha is 1.
    static TColor ParseColor(std::string_view value, bool allowAlpha);

    // Applies a tag to the state.
    TTagEffect Apply(const TMarkupTag& tag);

    // The current font entry: the top stored one.
    const TFontEntry& TopFont() const {
        return mFonts[size_t(mDepth < kStackSize ? mDepth : kStackSize - 1)];
    }
    int GetDepth() const { return mDepth; }
    // The current alignment: -1 for the graphic's own flags, else 0, 1, 2.
    int GetAlignment() const {
        return mAlignments[size_t(mAlignIndex < kStackSize ? mAlignIndex : kStackSize - 1)];
    }

    bool bold = false;
    bool italic = false;
    bool underline = false;
    str linkId;
    TColor linkColor;
    float outlineSize = 0.0f;
    TColor outlineColor;
    int32_t outlineTrack = 0;  // 1 wide, 0 narrow

private:
    TFontEntry mFonts[kStackSize];
    int mDepth = 0;
    int32_t mAlignments[kStackSize] = {};
    int mAlignIndex = 0;
};

}  // namespace VO50
