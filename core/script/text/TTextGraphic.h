#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/foundation/TColor.h"
#include "core/foundation/TRect.h"
#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/script/text/TGlyphDevice.h"
#include "core/script/text/TTextMarkup.h"
#include "core/script/text/TVectorFont.h"

namespace VO50 {

class TTexture;

// One stretch of a line drawn with one mark-up state. Positions: x and xEnd
// in whole pixels from the line start, baseline and tabPos in quarter pixels.
struct TTextRun {
    std::shared_ptr<TVectorFont> font;     // null: nothing of the run is drawn
    float scale = 0.0f;                    // quarter pixels per font unit
    int32_t size = 0;                      // font size; 0 for a run without visible items
    int32_t baseline = 0;                  // below the line top; 0 without visible items
    std::shared_ptr<TVectorFont> ownFont;  // set when the run draws with the default font instead
    TColor color;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool cursor = false;
    int32_t first = 0;  // character indices, inclusive; last < first for an empty run
    int32_t last = -1;
    int32_t x = 0;
    int32_t xEnd = 0;
    str linkId;
    TColor linkColor;
    float outlineSize = 0.0f;
    TColor outlineColor;
    int32_t outlineTrack = 0;  // 1 wide, 0 narrow
    int32_t tabPos = 0;        // 0 = none
    int32_t fontDepth = 0;
};

struct TTextLine {
    int32_t height = 0;    // pixels
    float outline = 0.0f;  // largest outline of the "wide" runs
    int32_t baseline = 0;  // quarter pixels: the largest run baseline
    int32_t x = 0;         // 0, width / 2 or width - 1 by the alignment
    float xShift = 0.0f;   // pixels
    std::vector<TTextRun> runs;
};

// A string with a small HTML-like mark-up laid out into lines and runs
// inside a box, and drawn with the vector fonts and the glyph rasteriser to
// the screen or into a texture. Every setter that changes something lays the
// whole text out again at once; drawing never lays out.
//
// Units: the box, line heights and run x positions are pixels; the layout
// pen is quarter pixels. Malformed mark-up never fails: unknown tags are
// dropped, values out of range are clamped (see TTextMarkup).
// Main thread only.
class TTextGraphic {
public:
    // Layout flags (the same bits as the windows' alignment).
    static constexpr int32_t kHAlignLeft = 0;
    static constexpr int32_t kHAlignCenter = 1;
    static constexpr int32_t kHAlignRight = 2;
    static constexpr int32_t kVAlignTop = 0;
    static constexpr int32_t kVAlignCenter = 4;
    static constexpr int32_t kVAlignBottom = 8;
    static constexpr int32_t kNoWrap = 16;

    static std::unique_ptr<TTextGraphic> Create(const str& text, int32_t width, int32_t height, int32_t flags,
                                                const str& fontName, int32_t fontSize, const TColor& color);
    TTextGraphic(const str& text, int32_t width, int32_t height, int32_t flags, const str& fontName,
                 int32_t fontSize, const TColor& color);
    virtual ~TTextGraphic();
    TTextGraphic(const TTextGraphic&) = delete;
    TTextGraphic& operator=(const TTextGraphic&) = delete;

    // Draws the lines from firstLine on at position (pixels of the target)
    // with a uniform scale and an alpha factor; lines whose bottom falls
    // outside 0..maxHeight (scaled) are left out. Without a target it draws
    // to the renderer's current target; with one it writes into the
    // texture's pixels (which must lock for reading and writing). A scale
    // that is not above 0 draws nothing.
    virtual void Draw(const TVec2& position, uint32_t maxHeight, float scale, float alpha,
                      const std::shared_ptr<TTexture>& target);

    // Each lays out again only when the value changes.
    void SetText(const str& text);
    void SetSize(int32_t width, int32_t height);
    void SetFontSize(int32_t size);
    void SetLayoutFlags(int32_t flags);
    void SetFont(const str& name);  // empty: "__DEFAULT"
    void SetColor(const TColor& color);
    // Degrees, about (pivotX, pivotY) in box pixels.
    void SetRotation(float degrees, int32_t pivotX, int32_t pivotY);
    // Extra pixels between lines; no new layout.
    void SetLineSpacing(int32_t spacing) { mLineSpacing = spacing; }

    // Lays the text out; answers the total height.
    int32_t Relayout();

    int32_t GetLineCount() const { return int32_t(mLines.size()); }
    // Index of the first line from which all lines to the end fit the box
    // height at this scale; 0 when everything fits.
    int32_t GetFirstLineForEnd(float scale) const;
    // The drawn text's rectangle at this scale, box pixels.
    TRect GetBounds(float scale) const;
    // The link id of the run under the point (box pixels); empty when none.
    str HitTestLink(const TVec2& point) const;
    // True when the hovered link changed.
    bool SetHoverLink(const std::optional<TVec2>& point);

    const str& GetText() const { return mText; }
    const str& GetFontName() const { return mFontName; }
    int32_t GetFontSize() const { return mFontSize; }
    const TColor& GetColor() const { return mColor; }
    int32_t GetFlags() const { return mFlags; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t GetLeft() const { return mLeft; }
    int32_t GetTop() const { return mTop; }
    int32_t GetTotalHeight() const { return mTotalHeight; }
    float GetVerticalOffset() const { return mVerticalOffset; }
    float GetRotationCos() const { return mRotationCos; }
    float GetRotationSin() const { return mRotationSin; }
    int32_t GetPivotX() const { return mPivotX; }
    int32_t GetPivotY() const { return mPivotY; }
    int32_t GetLineSpacing() const { return mLineSpacing; }
    const str& GetHoverLink() const { return mHoverLink; }
    const std::vector<std::shared_ptr<TTextLine>>& GetLines() const { return mLines; }
    // Layouts run so far (for checking that a setter did not lay out).
    uint64_t GetLayoutCount() const { return mLayoutCount; }

    // First line drawn; the fraction scrolls smoothly. Written by the owners.
    float firstLine = 0.0f;

private:
    struct LineState;
    void LayOutLine(int& index, LineState& state);
    // One pass of a run: 0 the outline, 1 the fill. glyphScale is the draw
    // scale times the display factor; y the line's top in layout pixels.
    void DrawRun(const TTextLine& line, const TTextRun& run, int pass, TVec2& pen, bool& italic, float y,
                 const TVec2& position, float glyphScale, float factor, float alpha, TPixelTarget* target);

    str mText;
    std::vector<uint32_t> mChars;  // the text's code points
    int mLastClose = -1;           // index of the last ">"
    TTextMarkup mMarkup;
    int32_t mLeft = 0;
    int32_t mTop = 0;
    int32_t mTotalHeight = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    float mRotationCos = 1.0f;
    float mRotationSin = 0.0f;
    int32_t mPivotX = 0;
    int32_t mPivotY = 0;
    int32_t mLineSpacing = 0;
    std::vector<std::shared_ptr<TTextLine>> mLines;
    str mFontName;
    int32_t mFontSize = 0;
    TColor mColor;
    float mVerticalOffset = 0.0f;
    str mHoverLink;
    int32_t mFlags = 0;
    std::shared_ptr<TVectorFont> mDefaultFont;
    bool mUseDefaultFont = false;
    int32_t mAlignOverride = -1;
    uint64_t mLayoutCount = 0;
};

}  // namespace VO50
