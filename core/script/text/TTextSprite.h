#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TColor.h"
#include "core/foundation/TRect.h"
#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/TSprite.h"
#include "core/script/text/TTextGraphic.h"

namespace VO50 {

// A sprite that shows a block of laid-out text: it owns a text graphic sized
// to a box and draws it with the position, rotation, uniform scale and alpha
// it inherits through the sprite tree. The alignment bits (1 centre, 2 right,
// 4 middle, 8 bottom, 16 no wrap) are also the graphic's layout flags and
// decide which point of the box (textOrigin) hangs on the sprite's position.
// An ordinary texture, when set, is drawn under the text.
//
// Box sizes are pixels. Main thread only.
class TTextSprite : public TSprite {
public:
    // A text sprite with an empty text.
    static std::shared_ptr<TTextSprite> Create(int32_t width, int32_t height, uint32_t alignment,
                                               const str& fontName, int32_t fontSize, const TColor& color,
                                               int layer);
    // Default font "__DEFAULT", size 10, opaque black, no alignment.
    TTextSprite(int32_t width, int32_t height, int layer);
    ~TTextSprite() override;

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TTextSprite"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TSprite::IsClass(id); }
    bool IsKindOf(TTypeId id) const override { return IsClass(id); }

    void Draw(const TDrawSpec& parentSpec, int depth) override;
    // The texture's quad (not the text box) and the children's; the inverted
    // box without a texture.
    void GetBoundingRect(TRect& out, const TDrawSpec& parentSpec, int depth) override;
    // Rectangle test only: the threshold and the visibility are not consulted.
    bool HitTest(int x, int y, const TDrawSpec& parentSpec, int alphaThreshold, int depth) override;

    void SetText(const str& text) { mGraphic->SetText(text); }
    const str& GetText() const { return mGraphic->GetText(); }
    void SetFont(const str& name) { mGraphic->SetFont(name); }
    void SetFontSize(int32_t size) { mGraphic->SetFontSize(size); }
    void SetColor(const TColor& color) { mGraphic->SetColor(color); }
    void SetAlignment(uint32_t bits);
    uint32_t GetAlignment() const { return mAlignment; }
    void SetSize(int32_t width, int32_t height);
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t GetLineCount() const { return mGraphic->GetLineCount(); }
    const TVec2& GetTextOrigin() const { return mTextOrigin; }

    // The largest useful scroll position in lines at the scale the parent
    // record gives; 0 when every line fits.
    int32_t GetMaxScrollLine(const TDrawSpec& parentSpec) const;
    // The graphic's rectangle of its visible lines at that scale.
    void GetTextBounds(TRect& out, const TDrawSpec& parentSpec) const;

    TTextGraphic& GetGraphic() { return *mGraphic; }

private:
    float ComposedScale(const TDrawSpec& parentSpec) const;

    int32_t mWidth;
    int32_t mHeight;
    uint32_t mAlignment = 0;
    TVec2 mTextOrigin;
    std::unique_ptr<TTextGraphic> mGraphic;
};

}  // namespace VO50
