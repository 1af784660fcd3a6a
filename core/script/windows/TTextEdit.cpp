/*
 * Keeps the plain text and a caret position and rebuilds the marked-up string for the text window
 * from them after an edit and on each Update. A typed character passes the filters and AcceptEdit,
 * changes the text and caret, is shown by RefreshText and is then reported to the window manager.
 * The fields of one modal window share a list of raw pointers, which Tab walks. Joining that list
 * needs a modal window above the field, so it is tried again from several calls until it succeeds.
 */
#include "core/script/windows/TTextEdit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "core/script/ScriptServices.h"
#include "core/foundation/TPlatformEvent.h"
#include "core/script/text/FontCache.h"
#include "core/script/lua/TMessage.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"
#include "core/script/windows/TWindowSpider.h"
#include "core/script/windows/TWindowStyle.h"

namespace VO50 {

namespace {

constexpr int kBlinkPeriod = 800;  // ms; the caret shows in the second half
// The interval given to StartAnim in JoinGroup: four steps make one blink period.
constexpr int kBlinkInterval = 200;

// The characters [from, to) of s.
str Slice(const str& s, int from, int to) {
    str out;
    for (int i = from; i < to; ++i) out.AppendChar(s.CharAt(i));
    return out;
}

// Typed text is shown literally: the two characters that the mark-up reads
// ("<" opens a tag, "\" escapes) get an escape of their own.
str Literal(const str& s) {
    str out;
    const int length = s.Length();
    for (int i = 0; i < length; ++i) {
        const unsigned c = s.CharAt(i);
        // The text a<b becomes a\<b, so the mark-up shows the bracket instead of opening a tag.
        if (c == '<' || c == '\\') out.AppendChar('\\');
        out.AppendChar(c);
    }
    return out;
}

bool IsControl(unsigned c) {
    return c < 32 || c == 127 || (c >= 0x80 && c < 0xA0);
}

void RedrawTextEdit() {
    if (TWindowManager* manager = TWindowManager::Instance()) manager->MarkRedraw();
}

// Finds the group of the first text field (other than the one joining) that
// has one; text fields are not searched inside, other windows are.
class TextSpider : public TWindowSpider {
public:
    explicit TextSpider(TTextEdit* self) : mSelf(self) {}
    bool Process(TWindow* child) override {
        if (TTextEdit* edit = WindowCast<TTextEdit>(child)) {
            if (edit != mSelf && edit->GetGroup()) {
                found = edit->GetGroup();
                return false;
            }
            return true;
        }
        // Stopping the inner walk does not stop the outer one, so the result below passes the stop
        // on once a group is found.
        child->ApplySpider(*this, false);
        return !found;
    }

    std::shared_ptr<TTextEditGroup> found;

private:
    TTextEdit* mSelf;
};

}  // namespace

TTextEdit::TTextEdit() {
    // With this flag Dispatch gives the field the focus on a click.
    AddConstructionFlags(kWindowFocusOnClick);
    mClock = TClock::Create();
    mClock->Reset();
    mClock->Start();
}

TTextEdit::~TTextEdit() {
    // The group holds raw pointers, so a field that stayed in it would be met, already destroyed,
    // by the next Tab of another member.
    LeaveGroup();
    DetachAnim();
    mClock.reset();
}

bool TTextEdit::OnAttach() {
    JoinGroup();
    return true;
}

void TTextEdit::Init(TWindowStyle* style) {
    JoinGroup();
    if (!style) {
        TText::Init(style);
        return;
    }
    const bool password = style->GetBool("password", false);
    const int length = style->GetInt("length", 10);
    const str ignore = style->GetString("ignore", str());
    SetUtf8(style->GetBool("utf8", true));

    // A field's label is its starting text, never a string-table label.
    TWindowManager* manager = TWindowManager::Instance();
    TWindowScript* script = manager ? manager->GetScript() : nullptr;
    const bool translation = script && script->IsLabelTranslation();
    if (script) script->SetLabelTranslation(false);
    // Set before the base Init, which passes the starting text to SetLabel, so that text is masked
    // from the first refresh.
    if (password) SetPassword(true);
    TText::Init(style);
    if (script) script->SetLabelTranslation(translation);

    // The limit and the ignore list come after the starting text and leave it alone: a label
    // longer than the limit stays whole, and AcceptEdit then refuses further characters.
    SetMaxLength(length);
    SetIgnore(ignore);
}

void TTextEdit::Draw() {
    // Returns at once for a field already in a group; it catches one that had no modal window
    // above it earlier.
    JoinGroup();
    TText::Draw();
}

bool TTextEdit::Update() {
    RefreshText();
    return true;
}

void TTextEdit::SetPassword(bool on) {
    mPassword = on;
    RefreshText();
}

void TTextEdit::SetLabel(str text) {
    mText = text;
    mCaret = mText.Length();
    RefreshText();
}

void TTextEdit::JoinGroup() {
    if (mGroup) return;
    TModalWindow* modal = GetParentModal();
    if (!modal) return;
    // The animation belongs to the modal window's tasks, so it can start only once that window is
    // known.
    StartAnim(kBlinkInterval, 1);
    TextSpider spider(this);
    modal->ApplySpider(spider, false);
    if (spider.found) {
        mGroup = spider.found;
        // A field listed twice would be visited twice by Tab.
        if (std::find(mGroup->begin(), mGroup->end(), this) == mGroup->end()) mGroup->push_back(this);
    } else {
        // Makes a vector of one element, this field.
        mGroup = std::make_shared<TTextEditGroup>(1, this);
    }
}

void TTextEdit::LeaveGroup() {
    if (!mGroup) return;
    mGroup->erase(std::remove(mGroup->begin(), mGroup->end(), this), mGroup->end());
    mGroup.reset();
}

void TTextEdit::RefreshText() {
    const int length = mText.Length();
    // The text may have become shorter since the caret was set; clamping first keeps both slices
    // below within the text.
    mCaret = std::clamp(mCaret, 0, length);
    str shown;
    if (mPassword)
        for (int i = 0; i < length; ++i) shown.AppendChar('*');
    else
        shown = mText;

    TWindowManager* manager = TWindowManager::Instance();
    bool caret = false;
    if (manager && manager->GetFocus() == this) {
        // The second modulo keeps the phase in 0..799 for a negative time as well: -100 gives 700.
        // The caret shows from 401 to 799.
        const int t = ((mClock->GetTime() % kBlinkPeriod) + kBlinkPeriod) % kBlinkPeriod;
        caret = t > kBlinkPeriod / 2;
    }
    if (caret != mCaretShown) {
        mCaretShown = caret;
        RedrawTextEdit();
    }
    if (!caret) {
        TText::SetLabel(Literal(shown));
        return;
    }
    str display = Literal(Slice(shown, 0, mCaret));
    // The tag is added after the text parts were escaped, so it alone is read as mark-up. "ab"
    // with the caret at 1 becomes a<cursor>b.
    display += "<cursor>";
    display += Literal(Slice(shown, mCaret, length));
    TText::SetLabel(display);
}

void TTextEdit::DeleteBack() {
    // Neither AcceptEdit nor the change message is involved here; the caller asks first and posts
    // afterwards, as OnChar does.
    if (mCaret <= 0) return;
    mText.Erase(mCaret - 1, 1);
    --mCaret;
    RefreshText();
}

bool TTextEdit::PostChanged() {
    if (TWindowManager* manager = TWindowManager::Instance())
        manager->PostMessage(new TMessage(kTextEditChanged, GetName(), nullptr));
    return true;
}

bool TTextEdit::AcceptEdit(int action, int character) {
    switch (action) {
        case 0: {
            const TTextGraphic* graphic = GetTextGraphic();
            const str font = graphic ? graphic->GetFontName() : str("__DEFAULT");
            if (mText.Length() < mMaxLength && character > 0 && HasGlyph(font, uint32_t(character), true))
                return true;
            // Goes through the virtual call, so a derived field hears of the refused character as
            // action 5.
            AcceptEdit(5, character);
            return false;
        }
        case 1:
        case 4:
            return true;
        // Enter and Tab are refused by default: Enter then stays unhandled, and Tab moves the
        // focus in OnChar.
        default:
            return false;
    }
}

bool TTextEdit::OnChar(str character) {
    const unsigned c = character.CharAt(0);
    if (c == 27) return false;
    if (c == 13) return AcceptEdit(2, 13) ? PostChanged() : false;
    if (c == 9) {
        if (AcceptEdit(3, 9)) return PostChanged();
        if (!mGroup) return false;
        const TTextEditGroup& group = *mGroup;
        const auto self = std::find(group.begin(), group.end(), this);
        if (self == group.end()) return false;
        const size_t n = group.size();
        const size_t start = size_t(self - group.begin());
        TTextEdit* next = this;
        // The last step comes back to this field, so it keeps the focus when no other one is
        // shown. With three fields and start 2 the order is 0, 1, 2.
        for (size_t step = 1; step <= n; ++step) {
            next = group[(start + step) % n];
            if (next->IsShownInTree()) break;
        }
        if (TWindowManager* manager = TWindowManager::Instance()) manager->SetFocus(next);
        // Taken: an unhandled key falls through to the window under the
        // pointer, and another field there would move the focus again.
        return true;
    }
    if (c == 8) {
        if (mCaret > 0) {
            // At the start of the text there is nothing to delete, and the answer to action 5
            // below decides whether the key counts as taken.
            if (!AcceptEdit(1, 8)) return false;
            DeleteBack();
            return PostChanged();
        }
        return AcceptEdit(5, 8) ? PostChanged() : false;
    }
    if (c > 31) {
        // A password field takes characters above 127 even without UTF-8.
        if (c > 127 && !mUtf8 && !mPassword) return false;
        if (mIgnore.FindChar(c) < 0) {
            if (!AcceptEdit(0, int(c))) return false;
            const int length = mText.Length();
            str text = Slice(mText, 0, mCaret);
            text.AppendChar(c);
            text += Slice(mText, mCaret, length);
            // A code point the string refuses (a surrogate) inserts nothing.
            if (text.Length() == length + 1) {
                mText = text;
                ++mCaret;
            }
            RefreshText();
        }
    }
    return PostChanged();
}

bool TTextEdit::Paste() {
    if (!AcceptEdit(4, 0)) return false;
    TScriptServices* services = ScriptServices();
    if (!services) return false;
    const str clip = services->GetClipboardText();
    // Without UTF-8 a single non-ASCII character refuses the whole clipboard text.
    if (clip.IsEmpty() || !(mUtf8 || clip.IsAscii())) return false;

    // The limit cuts the clipboard text before the filter runs, so dropped characters use up room:
    // with limit 5, "a", a line break and "bcdef" give "abcd".
    const int cut = std::min(clip.Length(), mMaxLength);
    str pasted;
    for (int i = 0; i < cut; ++i) {
        const unsigned c = clip.CharAt(i);
        if (IsControl(c) || mIgnore.FindChar(c) >= 0) continue;
        pasted.AppendChar(c);
    }
    const str before = mText;
    // A paste replaces the whole text rather than inserting at the caret.
    SetLabel(str());
    if (pasted.IsNotEmpty()) {
        AcceptEdit(0, 32);
        SetLabel(pasted);
    }
    if (mText != before) PostChanged();
    return true;
}

bool TTextEdit::OnKeyDown(unsigned char key, int modifiers) {
    JoinGroup();
    // Codes from 128 up turn negative here, so the test against 'Z' further down does not catch
    // them.
    const int k = int(int8_t(key));
    const int length = mText.Length();
    if (k == kKeyLeft) {
        if (mCaret <= 0) {
            // A move past the end is reported as refused, yet the key stays with the field.
            AcceptEdit(5, k);
            return true;
        }
        if (AcceptEdit(1, k)) {
            --mCaret;
            RefreshText();
            return true;
        }
    } else if (k == kKeyRight) {
        if (mCaret >= length) {
            AcceptEdit(5, k);
            return true;
        }
        if (AcceptEdit(1, k)) {
            ++mCaret;
            RefreshText();
            return true;
        }
    } else if (k == kKeyDelete) {
        if (mCaret >= length) {
            AcceptEdit(5, k);
            return true;
        }
        // The caret stays where it is, as the character after it moves up to it.
        mText.Erase(mCaret, 1);
        RefreshText();
        PostChanged();
        return true;
    } else if (k > 'Z') {
        return false;
    } else if ((k == 'V' && (modifiers & kModCtrl)) || k == kKeyPaste) {
        if (Paste()) return true;
    }
    // Plain keys stay here (their characters come through OnChar); keys
    // with ctrl or alt and the extended keys go on to the hot keys.
    return (modifiers & (kModCtrl | kModAlt | kModExtended)) == 0;
}

}  // namespace VO50
