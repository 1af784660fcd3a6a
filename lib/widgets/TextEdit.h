#pragma once

#include <cstdint>
#include <vector>

#include "core/foundation/TMersenneTwister.h"
#include "core/script/windows/TTextEdit.h"

namespace zvlib {

using VO50::str;

// The library's text entry field ("TextEdit"): the engine field with an
// initial text that the first click or accepted key clears, forced upper
// or lower case for ASCII letters, a random typing sound per accepted key,
// a named window of its modal window shown only while the text is not
// empty (it follows the text after every change: a key, a click or a refused
// key that clears the initial text, a paste, a script's SetLabel), a font
// that shrinks as the text nears the width, and the keyboard focus kept
// while it exists. The text always fits the field on one line: a character
// that would make it wider is refused like one past the length, and a text
// given whole (a paste, a script) keeps the characters that fit. Main
// thread only.
class TextEdit : public VO50::TTextEdit {
public:
    TextEdit();
    ~TextEdit() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &TextEdit::Create; }
    const char* GetClassName() const override { return "TextEdit"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || TTextEdit::IsKindOf(id);
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void Init(VO50::TWindowStyle* style) override;
    bool Update() override;
    bool OnMouseDown(const VO50::TPoint& point) override;
    bool OnMouseUp(const VO50::TPoint& point) override;
    bool OnChar(str character) override;
    bool OnKeyDown(unsigned char key, int modifiers) override;
    void SetLabel(str text) override;
    bool AcceptEdit(int action, int character) override;

    bool IsCleared() const { return cleared; }
    int GetFontSize() const { return fontSize; }

private:
    // Shows the enable window while the text is not empty, hides it else.
    void UpdateEnableWindow();
    void ShrinkToFit();
    void TakeFocus();
    // Whether text, as the field shows it, fits the field's width on one
    // line with room for the caret (true before the field has a graphic).
    bool FitsWidth(const str& text) const;

    VO50::TMersenneTwister random;
    bool cleared = true;
    bool forceUpper = false, forceLower = false;
    std::vector<int> typingSounds;
    str enableWindow;
    bool textShrink = false;
    int32_t fontSize = 0;
    // The description has been read: the initial text is the description's.
    bool initialised = false;
};

}  // namespace zvlib
