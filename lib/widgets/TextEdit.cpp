#include "lib/widgets/TextEdit.h"

#include <algorithm>
#include <memory>

#include "core/foundation/TRect.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/text/TTextGraphic.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/audio/LibraryAudio.h"
#include "lib/frame/DeltaTime.h"

namespace zvlib {

using namespace VO50;

TextEdit::TextEdit() {
    if (DeltaTime* clock = DeltaTime::Instance()) random.Seed(clock->lastTime);
    cleared = true;
    TakeFocus();
}

TextEdit::~TextEdit() {
    for (int& handle : typingSounds) AudioRelease(handle);
    typingSounds.clear();
}

TWindow* TextEdit::Create() {
    return new TextEdit();
}

void TextEdit::TakeFocus() {
    if (TWindowManager* manager = TWindowManager::Instance())
        if (manager->GetFocus() != this) manager->SetFocus(this);
}

void TextEdit::Init(TWindowStyle* style) {
    if (!style) {
        TTextEdit::Init(style);
        return;
    }
    cleared = !style->GetBool("clearinitial", false);
    enableWindow = style->GetString("enablewindow", str());
    forceUpper = style->GetBool("forceupper", false);
    forceLower = style->GetBool("forcelower", false);
    if (std::unique_ptr<TLuaTable> sounds{style->GetTable("sounds")}) {
        for (int i = 1;; ++i) {
            const str name = sounds->GetStringAt(i, str());
            if (name.IsEmpty()) break;
            typingSounds.push_back(AudioLoad(name));
        }
    }
    TTextEdit::Init(style);
    textShrink = style->GetBool("enabletextshrink", false);
    if (textShrink)
        if (std::unique_ptr<TLuaTable> font{style->GetTable("font")}) fontSize = font->GetIntAt(2, 0);
    initialised = true;
}

namespace {

// Room kept at the right of the text for the caret.
constexpr int kCaretRoom = 6;

// The text as the field's graphic reads it: the mark-up's "<" and
// backslash escaped, as the engine field shows typed text.
str ShownAsTyped(const str& text) {
    str out;
    const int length = text.Length();
    for (int i = 0; i < length; ++i) {
        const unsigned c = text.CharAt(i);
        if (c == '<' || c == '\\') out.AppendChar('\\');
        out.AppendChar(c);
    }
    return out;
}

}  // namespace

bool TextEdit::FitsWidth(const str& text) const {
    const TTextGraphic* graphic = GetTextGraphic();
    if (!graphic || text.IsEmpty()) return true;
    str shown;
    if (IsPassword())
        for (int i = 0; i < text.Length(); ++i) shown.AppendChar('*');
    else
        shown = ShownAsTyped(text);
    // Measured on one line in a box wider than any field.
    const std::unique_ptr<TTextGraphic> line =
        TTextGraphic::Create(shown, 1 << 16, std::max(GetHeight(), 1), TTextGraphic::kNoWrap,
                             graphic->GetFontName(), graphic->GetFontSize(), graphic->GetColor());
    const TRect bounds = line->GetBounds(1.0f);
    return bounds.right - bounds.left <= GetWidth() - kCaretRoom;
}

void TextEdit::SetLabel(str text) {
    // A text given whole keeps what fits: the field shows all it holds.
    while (initialised && !FitsWidth(text)) text.Erase(text.Length() - 1, 1);
    TTextEdit::SetLabel(text);
    if (initialised) UpdateEnableWindow();
}

bool TextEdit::OnKeyDown(unsigned char key, int modifiers) {
    const bool handled = TTextEdit::OnKeyDown(key, modifiers);
    UpdateEnableWindow();
    return handled;
}

bool TextEdit::OnChar(str character) {
    const unsigned c = character.CharAt(0);
    if (forceUpper && c >= 'a' && c <= 'z') {
        str changed;
        changed.AppendChar(c - 32);
        character = changed;
    } else if (!forceUpper && forceLower && c >= 'A' && c <= 'Z') {
        str changed;
        changed.AppendChar(c + 32);
        character = changed;
    }
    const bool handled = TTextEdit::OnChar(character);
    UpdateEnableWindow();
    return handled;
}

bool TextEdit::AcceptEdit(int action, int character) {
    if (action == 5) return TTextEdit::AcceptEdit(action, character);
    if (!cleared) {
        cleared = true;
        SetLabel(str());
    }
    if (!TTextEdit::AcceptEdit(action, character)) return false;
    // A character that would take the text past the field's width is
    // refused as one past the length is: the field stops taking them
    // rather than wrapping or hiding what was typed.
    if (action == 0) {
        str longer = GetLabel();
        longer.AppendChar(unsigned(character));
        if (!FitsWidth(longer)) {
            AcceptEdit(5, character);
            return false;
        }
    }
    if (!typingSounds.empty()) {
        const size_t index = size_t(random.NextDouble() * double(typingSounds.size()));
        AudioPlay(typingSounds[index < typingSounds.size() ? index : 0]);
    }
    // The enable window follows the text once the edit is made (OnChar,
    // OnKeyDown): a character the text then refuses changes nothing.
    if (action == 0) ShrinkToFit();
    return true;
}

void TextEdit::UpdateEnableWindow() {
    if (enableWindow.IsEmpty()) return;
    TModalWindow* modal = GetParentModal();
    TWindow* window = modal ? modal->FindChild(enableWindow, -1) : nullptr;
    if (!window) return;
    const uint32_t flags = window->GetFlags();
    const uint32_t wanted =
        GetLabel().IsEmpty() ? flags & ~uint32_t(kWindowVisible) : flags | uint32_t(kWindowVisible);
    if (wanted != flags) window->SetFlags(wanted);
}

void TextEdit::ShrinkToFit() {
    TTextGraphic* graphic = GetTextGraphic();
    if (!textShrink || !graphic) return;
    TRect bounds;
    GetTextBounds(bounds);
    if (bounds.right - bounds.left >= GetWidth() - 10 && fontSize > 1) {
        --fontSize;
        graphic->SetFontSize(fontSize);
        SetPosition(GetLeft(), GetTop() + 1);
    }
}

bool TextEdit::OnMouseUp(const TPoint& point) {
    if (!cleared) {
        cleared = true;
        SetLabel(str());
        return true;
    }
    return TTextEdit::OnMouseUp(point);
}

bool TextEdit::OnMouseDown(const TPoint& point) {
    TakeFocus();
    return TTextEdit::OnMouseDown(point);
}

bool TextEdit::Update() {
    TakeFocus();
    return TTextEdit::Update();
}

}  // namespace zvlib
