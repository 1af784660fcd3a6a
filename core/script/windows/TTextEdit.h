#pragma once

#include <memory>
#include <vector>

#include "core/foundation/TClock.h"
#include "core/script/windows/TText.h"

namespace VO50 {

class TTextEdit;

// The text fields of one modal window, in the order they joined; shared by
// every member.
using TTextEditGroup = std::vector<TTextEdit*>;

// A one-line text entry field (player names, codes). It keeps its own text
// and a caret, shows a blinking caret while it has the focus, masks the
// text with "*" for passwords, limits its length, drops the characters of
// its ignore list, pastes from the clipboard and moves the focus to the
// next shown field of its modal window on Tab. Every change posts
// kTextEditChanged named after the field.
//
// What the player types or pastes is plain text: it is shown literally,
// never read as mark-up, and a paste drops control characters.
//
// AcceptEdit is the hook derived fields refine. Actions: 0 insert the
// character, 1 move the caret or delete, 2 Enter, 3 Tab, 4 paste, 5 notice
// of a refused key (its answer counts only for Backspace at the start).
// Main thread only.
class TTextEdit : public TText {
public:
    TTextEdit();
    ~TTextEdit() override;

    static TWindow* Create() { return new TTextEdit(); }
    static TWindowClassId Identity() { return &TTextEdit::Create; }

    const char* GetClassName() const override { return "TTextEdit"; }
    bool IsKindOf(TWindowClassId id) const override { return id == Identity() || TText::IsKindOf(id); }
    bool IsA(TWindowClassId id) const override { return IsKindOf(id); }
    // Joins the group of its modal window; true.
    bool OnAttach() override;
    // "password", "length", "ignore", "utf8"; the label is never translated.
    void Init(TWindowStyle* style) override;
    void Draw() override;
    // The caret blink; true.
    bool Update() override;
    bool OnChar(str character) override;
    bool OnKeyDown(unsigned char key, int modifiers) override;
    // Replaces the text; the caret goes to its end.
    void SetLabel(str text) override;
    // The text, without mask or caret.
    str GetLabel() const override { return mText; }
    virtual bool AcceptEdit(int action, int character);

    // Negative counts as 0.
    void SetMaxLength(int length) { mMaxLength = length < 0 ? 0 : length; }
    int GetMaxLength() const { return mMaxLength; }
    void SetIgnore(const str& characters) { mIgnore = characters; }
    const str& GetIgnore() const { return mIgnore; }
    // Allows characters above 127.
    void SetUtf8(bool on) { mUtf8 = on; }
    bool IsUtf8() const { return mUtf8; }
    void SetPassword(bool on);
    bool IsPassword() const { return mPassword; }
    int GetCaret() const { return mCaret; }
    bool IsCaretShown() const { return mCaretShown; }
    const std::shared_ptr<TTextEditGroup>& GetGroup() const { return mGroup; }

    // Takes the group of the first field of the modal window that has one,
    // or starts one; nothing when already in a group or without a modal window.
    void JoinGroup();
    void LeaveGroup();
    // Shows the text (masked, caret in its blink phase) through the text window.
    void RefreshText();
    // Removes the character before the caret.
    void DeleteBack();

private:
    // kTextEditChanged named after the field; true.
    bool PostChanged();
    bool Paste();

    int mMaxLength = 10;
    std::shared_ptr<TTextEditGroup> mGroup;
    str mText;
    int mCaret = 0;
    bool mUtf8 = false;
    bool mPassword = false;
    bool mCaretShown = false;
    str mIgnore;
    std::shared_ptr<TClock> mClock;
};

}  // namespace VO50
