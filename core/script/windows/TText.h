#pragma once

#include <memory>

#include "core/foundation/TRect.h"
#include "core/foundation/str.h"
#include "core/script/text/TTextGraphic.h"
#include "core/script/windows/TWindow.h"

namespace VO50 {

// A window that shows a marked-up text: dialog texts, button labels,
// captions. It owns one text graphic the size of the window, built from
// its description ("label", "font" = {face, size, colour}, "flags",
// "padding", "rotation" and its origin). Labels go through the string table
// while the window script's label translation is on. The link under the
// pointer is highlighted; a click on a link presses the button of the
// link's name in the window's modal window, and a link "http=<address>"
// opens the address through the platform (which accepts http and https
// only).
//
// A window of zero width or height gets no graphic: it logs that once and
// then draws nothing and has the empty label. Main thread only.
class TText : public TWindow {
public:
    // flag4 sets the constructor mark 0x4; the factory passes false.
    explicit TText(bool flag4 = false);
    ~TText() override;

    static TWindow* Create() { return new TText(false); }
    static TWindowClassId Identity() { return &TText::Create; }

    const char* GetClassName() const override { return "TText"; }
    bool IsKindOf(TWindowClassId id) const override { return id == Identity() || TWindow::IsKindOf(id); }
    bool IsA(TWindowClassId id) const override { return IsKindOf(id); }
    void Init(TWindowStyle* style) override;
    void Draw() override;
    // Scrolls to a fraction f of the text: 0 shows the first line, 1 the
    // last page (plus the scroll margin). A position that is not a number
    // is logged and ignored.
    void ScrollTo(float f, int) override;
    bool OnMouseDown(const TPoint& point) override;
    bool OnMouseUp(const TPoint& point) override;
    bool OnMouseMove(const TPoint& point) override;
    bool OnMouseLeave() override;

    // The text shown, laid out with the mark-up; nothing without a graphic.
    virtual void SetLabel(str text);
    // The text shown; empty without a graphic.
    virtual str GetLabel() const;

    void SetAlpha(float alpha) { mAlpha = alpha; }
    float GetAlpha() const { return mAlpha; }
    float GetScale() const { return mScale; }
    // The drawn text's rectangle at scale 1, window pixels; empty without a graphic.
    void GetTextBounds(TRect& out) const;
    // Degrees about (pivotX, pivotY), window pixels.
    void SetRotation(float degrees, int pivotX, int pivotY);

    // Null until Init made one.
    TTextGraphic* GetTextGraphic() const { return mGraphic.get(); }
    // The link under the last left press; empty when none.
    const str& GetPressedLink() const { return mPressedLink; }

private:
    // Presses what a clicked link names.
    void FollowLink(const str& link);

    std::unique_ptr<TTextGraphic> mGraphic;
    float mScale = 1.0f;
    float mAlpha = 1.0f;
    float mScrollMargin = 0.5f;
    str mPressedLink;
};

}  // namespace VO50
