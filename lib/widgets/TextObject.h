#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TColor.h"
#include "core/foundation/TRect.h"
#include "core/foundation/str.h"

namespace VO50 {
class TLuaTable;
class TSprite;
class TTextSprite;
struct TDrawSpec;
}  // namespace VO50

namespace zvlib {

using VO50::str;
using VO50::TColor;

class TM_Transform2D;

// One piece of text laid out in a fixed box: the font shrinks until the text
// fits, an optional drop shadow follows it, its lines may be balanced to
// even lengths, and it may be rendered once into a texture that is drawn
// instead of the live text. The transform moves and fades it through the
// transform manager. Held through a shared pointer. Main thread only.
class TextObject {
public:
    // Layout flags of the box (the window library's alignment bits).
    static constexpr int32_t kHAlignLeft = 0;
    static constexpr int32_t kHAlignCenter = 1;
    static constexpr int32_t kHAlignRight = 2;
    static constexpr int32_t kVAlignTop = 0;
    static constexpr int32_t kVAlignCenter = 4;
    static constexpr int32_t kVAlignBottom = 8;
    static constexpr int32_t kNoWrap = 16;
    // The smallest font size fitting goes down to.
    static constexpr int32_t kMinFontSize = 4;
    // Font steps tried one by one before fitting searches by halves.
    static constexpr int32_t kMaxFitSteps = 64;
    // Balancing leaves the plain wrapping alone beyond these.
    static constexpr int32_t kMaxBalanceSpaces = 256;
    static constexpr uint64_t kMaxBalanceChoices = 20000;

    TextObject();
    ~TextObject();
    TextObject(const TextObject&) = delete;
    TextObject& operator=(const TextObject&) = delete;

    void Init(bool allowLineBreaks, const str& fontName, int32_t width, int32_t height, int32_t layoutFlags,
              int32_t fontSize, const str& text, uint32_t dropShadowOffset, bool drawToTexture,
              float maxTextureScale, bool evenLineLength, const TColor& color, const TColor& shadowColor);
    // Reads a description table (null: an empty object) and initialises.
    void LoadFromTable(const VO50::TLuaTable* table);
    // Reads {name, size, colour} from a font array (null: empty name, size
    // 0, colour 0) and calls Init with it and the other values.
    void InitFromFontTable(const VO50::TLuaTable* fontTable, bool allowLineBreaks, int32_t width,
                           int32_t height, int32_t layoutFlags, const str& text, uint32_t dropShadowOffset,
                           bool drawToTexture, float maxTextureScale, bool evenLineLength,
                           const TColor& shadowColor);

    // Nothing when the box already shows exactly this text.
    void SetText(const str& text);
    // The box's text (after balancing, with its inserted "<br />" breaks).
    str GetText() const;
    void Draw(const VO50::TDrawSpec& drawSpec);
    void SetAlpha(float alpha);
    void SetSize(int32_t width, int32_t height);
    // True when done, or when the object does not draw to a texture.
    bool RenderToTexture();
    std::shared_ptr<VO50::TTextSprite> GetTextSprite() const { return mTextSprite; }
    // Null without a drop shadow.
    std::shared_ptr<VO50::TTextSprite> GetShadowSprite() const { return mShadowSprite; }
    std::shared_ptr<VO50::TSprite> GetTextureSprite() const { return mTextureSprite; }
    // Evens out the line lengths of the laid-out text (see the source).
    void BalanceLines();

    // The shadow's text: every tag that starts with "<font" removed; the
    // whole text when nothing else is left.
    static str ShadowText(const str& text);

    bool allowLineBreaks = false;
    bool evenLineLength = false;
    bool drawToTexture = false;
    int32_t initialFontSize = 0;
    int32_t fittedFontSize = 0;
    int32_t layoutFlags = 0;
    float maxTextureScale = 0.0f;
    VO50::TRect box;
    // Bound to the text sprite's draw spec; null before Init.
    std::unique_ptr<TM_Transform2D> transform;

private:
    // Shrinks the font until the text fits (see SetText).
    void FitFont();
    // Whether the text fits at this size; sets the size.
    bool FitsAt(int32_t size);
    // The width of a text laid out alone in the box, at scale 1.
    int32_t MeasureWidth(const str& text);

    std::shared_ptr<VO50::TTextSprite> mTextSprite;
    std::shared_ptr<VO50::TTextSprite> mShadowSprite;
    std::shared_ptr<VO50::TSprite> mTextureSprite;
};

// A new text object from a description table (null: an empty one).
std::shared_ptr<TextObject> CreateTextObject(const VO50::TLuaTable* table);

}  // namespace zvlib
