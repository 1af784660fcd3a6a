/*
 * Builds a text graphic from a window description and passes drawing, scrolling and pointer events
 * on to it. Init settles font and label, runs the window layout, and makes the graphic only if
 * that layout gave a width and a height; the methods that use the graphic therefore test for it
 * first. A link is remembered on the press and followed on the release if the same link is still
 * under the pointer. What changes the picture asks the window manager for a redraw.
 */
#include "core/script/windows/TText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/foundation/Log.h"
#include "core/foundation/TStringTable.h"
#include "core/script/ScriptServices.h"
#include "core/script/windows/TButton.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/text/TTextMarkup.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowRenderer.h"
#include "core/script/windows/TWindowScript.h"
#include "core/script/windows/TWindowStyle.h"

namespace VO50 {

namespace {

// Plain numbers ("3", "0.5") are shown as they are, never looked up.
bool IsNumberLabel(const str& label) {
    // The test looks at characters alone, so "1.2.3" passes as a number too.
    static const str kDigits("0123456789.");
    return label.FindFirstNotOf(kDigits) < 0;
}

// A leading '#' marks a literal label: "#Play" is shown as "Play" with no lookup. Without a string
// table the label comes back unchanged.
str TranslateLabel(const str& label) {
    if (label.CharAt(0) == '#') return label.Substring(1);
    if (IsNumberLabel(label)) return label;
    TScriptServices* services = ScriptServices();
    TStringTable* table = services ? services->GetStringTable() : nullptr;
    return table ? table->GetString(label, str(), str(), str(), str(), str()) : label;
}

bool LabelTranslationOn() {
    TWindowManager* manager = TWindowManager::Instance();
    TWindowScript* script = manager ? manager->GetScript() : nullptr;
    return script && script->IsLabelTranslation();
}

// One axis of the rotation origin, placed as a window position is: an
// absolute or far-edge value moved back by the alignment, then resolved in
// the parent's extent.
int ResolveOrigin(int value, int align, int centreBit, int endBit, int size, const TWindow* parent,
                  bool horizontal) {
    // Values below 40000 are absolute, those from 120000 count from the far edge, those between
    // from the centre. The centre band skips the alignment shift because the last line already
    // takes the size into account. Absolute 100 with the centre bit and size 40 gives 80; 5 past
    // kCenter with extent 300 and size 100 gives 105.
    int pos = value;
    if (pos < 40000 || pos >= 120000) {
        if (align & centreBit)
            pos -= size / 2;
        else if (align & endBit)
            pos -= size;
    }
    // Without a parent there is no extent to resolve against, so a relative value is returned
    // still in its band.
    if (!parent) return pos;
    const int extent = horizontal ? parent->GetWidth() : parent->GetHeight();
    if (pos < 40000) return pos;
    if (pos >= 120000) return pos - kMax + extent;
    return (extent - size) / 2 + (pos - kCenter);
}

void RequestRedraw() {
    if (TWindowManager* manager = TWindowManager::Instance()) manager->MarkRedraw();
}

}  // namespace

TText::TText(bool flag4) {
    if (flag4) AddConstructionFlags(kWindowFlag4);
}

TText::~TText() = default;

void TText::Init(TWindowStyle* style) {
    if (!style) {
        TWindow::Init(style);
        return;
    }
    const str name = style->GetString("name", str());
    str label = style->GetString("label", str());

    str face("__DEFAULT");
    int size = 16;
    TColor colour(0.0f, 1.0f, 0.0f, 1.0f);
    // The table is owned here and freed at the end of the block. Each read passes the current
    // value as its default, so a short font table keeps the remaining defaults.
    if (std::unique_ptr<TLuaTable> font{style->GetTable("font")}) {
        face = font->GetStringAt(1, face);
        size = font->GetIntAt(2, size);
        colour = font->GetColorAt(3, colour);
    }
    // Zero is replaced by 12 without a log line; the range check below would let it through, as it
    // refuses only negative and too large sizes.
    if (size == 0) size = 12;
    if (size < 0 || size > TTextMarkup::kMaxFontSize) {
        WriteLog(str::Format("ERROR: Text window '%s' has font size %d; using 16", name.CStr(), size));
        size = 16;
    }

    if (LabelTranslationOn() && label.IsNotEmpty()) label = TranslateLabel(label);

    const int defflags = style->GetInt("defflags", 0);
    const int flags = style->GetInt("flags", defflags);
    const int padding = style->GetInt("padding", 0);
    double rotation = style->GetNumber("rotation", 0);
    if (!std::isfinite(rotation)) rotation = 0;
    const int originX = style->GetInt("rotationOriginX", 0);
    const int originY = style->GetInt("rotationOriginY", 0);
    const int originAlign = style->GetInt("rotationAlign", 0);

    // The graphic takes its size from the window, so the layout has to run before the width and
    // height are read.
    TWindow::Init(style);

    const int width = GetWidth();
    const int height = GetHeight();
    if (width == 0 || height == 0) {
        WriteLog(str::Format("ERROR: Attempting to create text window of size(0,0): named '%s', label '%s'",
                             name.CStr(), label.CStr()));
        return;
    }
    // The graphic starts with an empty text and must exist before SetLabel, which ignores the text
    // without one. SetLabel is virtual, so a derived field receives its starting text through this
    // call.
    mGraphic = TTextGraphic::Create(str(), width, height, flags, face, size, colour);
    SetSize(width, height);
    SetLabel(label);
    mGraphic->SetLineSpacing(padding);

    if (rotation != 0) {
        const int x =
            ResolveOrigin(originX, originAlign, kHAlignCenter, kHAlignRight, width, GetParent(), true);
        const int y =
            ResolveOrigin(originY, originAlign, kVAlignCenter, kVAlignBottom, height, GetParent(), false);
        SetRotation(float(rotation), -x, -y);
    }
}

void TText::Draw() {
    if (!mGraphic) return;
    TWindowManager* manager = TWindowManager::Instance();
    TWindowRenderer* renderer = manager ? manager->GetRenderer() : nullptr;
    // Begin2d and End2d form a pair: when Begin2d refuses, the draw ends without End2d.
    if (!renderer || !renderer->Begin2d()) return;
    // The viewport is the window's rectangle while its subtree draws.
    mGraphic->Draw(TVec2(0.0f, 0.0f), uint32_t(std::max(0, GetHeight())), mScale, mAlpha, nullptr);
    renderer->End2d();
}

void TText::ScrollTo(float f, int) {
    if (!mGraphic) return;
    if (!std::isfinite(f)) {
        WriteLog(str::Format("ERROR: Text window '%s' asked to scroll to a position that is not a number",
                             GetName().CStr()));
        return;
    }
    const float first = (mScrollMargin + float(mGraphic->GetFirstLineForEnd(mScale))) * f;
    // An unchanged position needs neither a store nor a redraw.
    if (first == mGraphic->firstLine) return;
    mGraphic->firstLine = first;
    RequestRedraw();
}

bool TText::OnMouseDown(const TPoint& point) {
    if (!mGraphic) return false;
    // Off any link this stores the empty string, and the false result lets Dispatch offer the
    // press to the windows beneath.
    mPressedLink = mGraphic->HitTestLink(TVec2(float(point.x), float(point.y)));
    return mPressedLink.IsNotEmpty();
}

bool TText::OnMouseUp(const TPoint& point) {
    if (mPressedLink.IsEmpty()) return false;
    // Copied and cleared before the link is followed, so the press is over whatever the button
    // does, and also when the release misses the link.
    const str pressed = mPressedLink;
    mPressedLink = str();
    if (mGraphic && mGraphic->HitTestLink(TVec2(float(point.x), float(point.y))) == pressed)
        FollowLink(pressed);
    return true;
}

void TText::FollowLink(const str& link) {
    // Web links go to the platform, which opens http and https addresses only.
    if (std::strncmp(link.CStr(), "http=", 5) == 0) {
        // A bare "http=" has nothing after the prefix and is dropped without a log line.
        if (link.Length() > 5)
            if (TScriptServices* services = ScriptServices()) services->OpenURL(link.Substring(5));
        return;
    }
    TModalWindow* modal = GetParentModal();
    // Depth -1 never counts down to 0, so the search covers the whole tree of the modal window.
    // The modal window's own name is tested first.
    TWindow* target = modal ? modal->FindChild(link, -1) : nullptr;
    if (!target) {
        WriteLog(str::Format("ERROR: Command window %s not found", link.CStr()));
        return;
    }
    TButton* button = WindowCast<TButton>(target);
    if (!button) {
        WriteLog(str::Format("ERROR: Command window %s not a derived class of TButton", link.CStr()));
        return;
    }
    button->Press();
}

bool TText::OnMouseMove(const TPoint& point) {
    if (!mGraphic) return false;
    const bool changed = mGraphic->SetHoverLink(TVec2(float(point.x), float(point.y)));
    RequestRedraw();
    // Leave tracking stays on while a link is lit, so leaving the window
    // always unlights it.
    TrackMouseLeave(mGraphic->GetHoverLink().IsNotEmpty());
    return changed;
}

bool TText::OnMouseLeave() {
    if (mGraphic) mGraphic->SetHoverLink(std::nullopt);
    RequestRedraw();
    TrackMouseLeave(false);
    return true;
}

void TText::SetLabel(str text) {
    if (!mGraphic || text == mGraphic->GetText()) return;
    if (mGraphic->GetText().IsNotEmpty()) RequestRedraw();
    mGraphic->SetText(text);
}

str TText::GetLabel() const {
    return mGraphic ? mGraphic->GetText() : str();
}

void TText::GetTextBounds(TRect& out) const {
    out = mGraphic ? mGraphic->GetBounds(1.0f) : TRect();
}

void TText::SetRotation(float degrees, int pivotX, int pivotY) {
    if (mGraphic) mGraphic->SetRotation(degrees, pivotX, pivotY);
}

}  // namespace VO50
