// Text fields: typing, the length limit, the ignore list, password display,
// the caret, Tab groups, paste, and typed or pasted mark-up shown as text.
#include <string>
#include <vector>

#include "core/foundation/TStringTable.h"
#include "TextWindowSupport.h"

namespace VO50::test {
namespace {

// Records every call of the acceptance hook and answers as the base does.
class RecordingEdit : public TTextEdit {
public:
    static TWindow* Create() { return new RecordingEdit(); }
    // The entry is made before the base answers, so refused edits are recorded too. It holds the
    // action and the character as decimal numbers: typing 'a' gives 0:97.
    bool AcceptEdit(int action, int character) override {
        accepts.push_back(std::to_string(action) + ":" + std::to_string(character));
        return TTextEdit::AcceptEdit(action, character);
    }
    std::vector<std::string> accepts;
};

class TextEditTest : public TextWindowFixture {
protected:
    // The kind must be registered before MakeField names it in a description, and the listener
    // must be in place before the first edit, or Changes would miss messages.
    void SetUp() override {
        TextWindowFixture::SetUp();
        manager->RegisterWindowType("RecEdit", &RecordingEdit::Create);
        Listen();
    }
    // A field named "f" (with the test font) plus the extra description keys.
    RecordingEdit* MakeField(const std::string& keys = "") {
        Dialog("RecEdit { name = 'f', x = 10, y = 10, w = 200, h = 20, " + std::string(kTestFont) +
               (keys.empty() ? "" : ", " + keys) + " }");
        // The cast down is unchecked. It holds because the description asks for RecEdit, which
        // Create answers with a RecordingEdit.
        return static_cast<RecordingEdit*>(Find<TTextEdit>("f"));
    }
    // Hands the text straight to OnChar one byte at a time, so no focus is needed. The cast keeps
    // bytes above 127 from turning negative. A byte becomes a code point of its own, so this suits
    // ASCII and would split a longer UTF-8 character.
    static void Type(TTextEdit* edit, const std::string& text) {
        for (char c : text) edit->OnChar(str::FromCodePoint(static_cast<unsigned char>(c)));
    }
    // The change messages heard so far.
    size_t Changes() { return CallsStartingWith("listener 7 f").size(); }
    void Deliver() { manager->ProcessMessages(); }
    // Reads the string held by the graphic, not the label: stars, escapes and the caret tag appear
    // here while GetLabel still gives the plain text.
    std::string Shown(const TTextEdit* edit) { return edit->GetTextGraphic()->GetText().CStr(); }
};

// The hook is asked with action 0 for the fourth letter too (d is 100) and then hears 5:100. The
// refused letter leaves the text, the caret and the count of changes as they were.
TEST_F(TextEditTest, LengthLimitRefusesTheFourthCharacter) {
    RecordingEdit* edit = MakeField("length = 3");
    ASSERT_NE(edit, nullptr);
    Type(edit, "abcd");
    Deliver();
    EXPECT_EQ(std::string(edit->GetLabel().CStr()), "abc");
    EXPECT_EQ(edit->GetCaret(), 3);
    EXPECT_EQ(Changes(), 3u);
    EXPECT_EQ(edit->accepts, (std::vector<std::string>{"0:97", "0:98", "0:99", "0:100", "5:100"}));
}

// The field's own font or the default font must have a glyph for a typed character. The refused
// question mark posts nothing, so the a and the star make two changes.
TEST_F(TextEditTest, CharactersWithoutAGlyphAreRefused) {
    RecordingEdit* edit = MakeField();
    Type(edit, "a?");                                                // the test fonts have no "?"
    EXPECT_TRUE(edit->OnChar(str::FromCodePoint(texttest::kStar)));  // only the default font has it
    Deliver();
    EXPECT_EQ(edit->GetLabel(), str("a").ConcatChar(texttest::kStar));
    EXPECT_EQ(Changes(), 2u);
}

// Three letters give three messages though two are stored: the dropped x is still reported.
TEST_F(TextEditTest, IgnoredCharacterPostsAChangeWithoutChangingTheText) {
    RecordingEdit* edit = MakeField("ignore = 'x'");
    Type(edit, "axb");
    Deliver();
    EXPECT_EQ(std::string(edit->GetLabel().CStr()), "ab");
    EXPECT_EQ(Changes(), 3u);
}

// A field takes UTF-8 by default, as the empty keys show. With utf8 = false the star is refused,
// but password = true lets it in again.
TEST_F(TextEditTest, NonAsciiNeedsUtf8OrPassword) {
    struct Case {
        const char* keys;
        bool taken;
    } cases[] = {{"utf8 = false", false}, {"", true}, {"utf8 = false, password = true", true}};
    for (const Case& c : cases) {
        RecordingEdit* edit = MakeField(c.keys);
        EXPECT_EQ(edit->OnChar(str::FromCodePoint(texttest::kStar)), c.taken) << c.keys;
        EXPECT_EQ(edit->GetLabel().Length(), c.taken ? 1 : 0) << c.keys;
        // The dialog is popped and its destruction carried out so that the next round's search for
        // f meets the new field.
        EXPECT_EQ(Exec("DoPopModal('dlg')"), "");
        manager->DestroyPendingWindows();
    }
}

TEST_F(TextEditTest, PasswordShowsStarsAndKeepsTheText) {
    RecordingEdit* edit = MakeField("password = true, label = 'abc'");
    EXPECT_EQ(std::string(edit->GetLabel().CStr()), "abc");
    EXPECT_EQ(Shown(edit), "***");
}

// The times fit a blink of 800: at 400 the caret is still hidden, from 401 to 799 it shows, and
// 1000 is 200 into the next round. At 600 it would show, but the field lacks the focus.
TEST_F(TextEditTest, CaretShowsOnlyForTheFocusInTheSecondHalfOfTheBlink) {
    RecordingEdit* edit = MakeField("label = 'abc'");
    struct Case {
        bool focus;
        uint32_t time;
        const char* shown;
    } cases[] = {
        {false, 600, "abc"},        {true, 100, "abc"},         {true, 400, "abc"},
        {true, 401, "abc<cursor>"}, {true, 799, "abc<cursor>"}, {true, 1000, "abc"},
    };
    for (const Case& c : cases) {
        manager->SetFocus(c.focus ? edit : nullptr);
        platform->SetTime(c.time);
        edit->RefreshText();
        EXPECT_EQ(Shown(edit), c.shown) << c.focus << " " << c.time;
        EXPECT_EQ(edit->IsCaretShown(), std::string(c.shown).find("<cursor>") != std::string::npos);
    }
    // The caret moves with Left and Right.
    manager->SetFocus(edit);
    // At 500 the caret shows, so its place can be read from the text. No refresh is called from
    // here on: the key itself must bring the shown text up to date.
    platform->SetTime(500);
    EXPECT_TRUE(edit->OnKeyDown(static_cast<unsigned char>(kKeyLeft), kModExtended));
    EXPECT_EQ(Shown(edit), "ab<cursor>c");
    EXPECT_TRUE(edit->OnKeyDown(static_cast<unsigned char>(kKeyRight), kModExtended));
    EXPECT_TRUE(edit->OnKeyDown(static_cast<unsigned char>(kKeyRight), kModExtended));
    EXPECT_EQ(Shown(edit), "abc<cursor>");
    // The hook gets the key in signed form: -125 is the byte 131 read as a signed number.
    EXPECT_EQ(edit->accepts.back(), "5:-125");
}

TEST_F(TextEditTest, TheBlinkRunsOnTheFieldsAnimation) {
    RecordingEdit* edit = MakeField("label = 'ab'");
    manager->SetFocus(edit);
    // The clock and Update alone drive the caret here, with no refresh by hand. The bound of 1600
    // ends the loop if the caret fails to appear.
    for (uint32_t t = 0; t <= 1600 && !edit->IsCaretShown(); t += 100) {
        platform->SetTime(t);
        manager->Update();
    }
    EXPECT_EQ(Shown(edit), "ab<cursor>");
}

TEST_F(TextEditTest, BackspaceAndDelete) {
    // A label from the description leaves the caret behind its last character, so abc needs three
    // Lefts to reach 0.
    RecordingEdit* edit = MakeField("label = 'abc'");
    // At the start, Backspace changes nothing and posts nothing.
    edit->OnKeyDown(static_cast<unsigned char>(kKeyLeft), 0);
    edit->OnKeyDown(static_cast<unsigned char>(kKeyLeft), 0);
    edit->OnKeyDown(static_cast<unsigned char>(kKeyLeft), 0);
    EXPECT_FALSE(edit->OnChar(str::FromCodePoint(8)));
    Deliver();
    EXPECT_EQ(Changes(), 0u);
    EXPECT_EQ(std::string(edit->GetLabel().CStr()), "abc");
    // Delete removes the character at the caret and is a change too.
    EXPECT_TRUE(edit->OnKeyDown(static_cast<unsigned char>(kKeyDelete), kModExtended));
    EXPECT_EQ(std::string(edit->GetLabel().CStr()), "bc");
    edit->OnKeyDown(static_cast<unsigned char>(kKeyRight), 0);
    // Delete left bc with the caret at 0 and Right moved it to 1, so this Backspace takes the b
    // and ends at 0.
    EXPECT_TRUE(edit->OnChar(str::FromCodePoint(8)));
    EXPECT_EQ(std::string(edit->GetLabel().CStr()), "c");
    EXPECT_EQ(edit->GetCaret(), 0);
    Deliver();
    EXPECT_EQ(Changes(), 2u);
}

// True means the field keeps the key, false lets it travel on. A plain A or F1 is kept; with ctrl
// or alt the same A passes.
TEST_F(TextEditTest, KeysWithModifiersGoOnToTheHotKeys) {
    RecordingEdit* edit = MakeField();
    struct Case {
        int key;
        int modifiers;
        bool taken;
    } cases[] = {
        {'A', 0, true},    {'A', kModCtrl, false}, {'A', kModAlt, false}, {kKeyUp, kModExtended, false},
        {kKeyF1, 0, true}, {'a', 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(edit->OnKeyDown(static_cast<unsigned char>(int8_t(c.key)), c.modifiers), c.taken)
            << c.key << " " << c.modifiers;
    EXPECT_FALSE(edit->OnChar(str::FromCodePoint(27)));
    EXPECT_FALSE(edit->OnChar(str::FromCodePoint(13)));
}

TEST_F(TextEditTest, TabMovesTheFocusAroundTheShownFieldsOfTheDialog) {
    Dialog(
        "TextEdit { name = 'a', y = 0, w = 100, h = 20 }, "
        "Window { name = 'box', y = 30, w = 100, h = 100, "
        "  TextEdit { name = 'b', w = 100, h = 20 }, TextEdit { name = 'c', y = 30, w = 100, h = 20 } }, "
        "TextEdit { name = 'd', y = 140, w = 100, h = 20 }");
    TTextEdit* a = Find<TTextEdit>("a");
    TTextEdit* b = Find<TTextEdit>("b");
    TTextEdit* c = Find<TTextEdit>("c");
    TTextEdit* d = Find<TTextEdit>("d");
    ASSERT_TRUE(a && b && c && d);
    ASSERT_NE(a->GetGroup(), nullptr);
    // The group follows the order of the description and reaches into nested windows: b and c sit
    // inside box, yet stand between a and d.
    EXPECT_EQ(*a->GetGroup(), (TTextEditGroup{a, b, c, d}));
    EXPECT_EQ(Eval("SetWindowVisible('c', false)"), "true");

    // The events' point (0, 0) lies on "a": a Tab must move the focus once,
    // not fall through to the field under the pointer as well.
    manager->SetFocus(a);
    std::vector<std::string> order;
    for (int i = 0; i < 4; ++i) {
        Send(kEventChar, 0, 0, 9);
        order.push_back(manager->GetFocus()->GetName().CStr());
    }
    // From a the focus goes to b, passes the hidden c to d, wraps round to a and reaches b again.
    // Hiding a field does not take it out of the group.
    EXPECT_EQ(order, (std::vector<std::string>{"b", "d", "a", "b"}));

    // A field that leaves takes itself out of the group.
    EXPECT_EQ(Exec("DestroyWindow('d')"), "");
    manager->DestroyPendingWindows();
    EXPECT_EQ(*a->GetGroup(), (TTextEditGroup{a, b, c}));
}

TEST_F(TextEditTest, TabWithEveryOtherFieldHiddenStaysPut) {
    Dialog("TextEdit { name = 'a', w = 100, h = 20 }, TextEdit { name = 'b', y = 30, w = 100, h = 20 }");
    EXPECT_EQ(Eval("SetWindowVisible('b', false)"), "true");
    TTextEdit* a = Find<TTextEdit>("a");
    manager->SetFocus(a);
    // The search passes the hidden b and comes back round to a, where it must end without dropping
    // the focus.
    Send(kEventChar, 0, 0, 9);
    EXPECT_EQ(manager->GetFocus(), a);
}

TEST_F(TextEditTest, PasteReplacesTheTextCleanedAndCut) {
    // The limit counts the raw clipboard: four letters parted by line breaks are 7 characters, the
    // first 5 hold three letters and two breaks, and abc is left. The hex escapes stand in string
    // pieces of their own because a following b or c would be read as a further hex digit.
    struct Case {
        const char* keys;
        std::string clip;
        const char* text;
    } cases[] = {
        {"length = 20", "one\r\ntwo\tthree", "onetwothree"},
        {"length = 5", "abcdefgh", "abcde"},
        {"length = 5", "a\nb\nc\nd", "abc"},  // cut first, then cleaned
        {"length = 20, ignore = 'b'", "abcb", "ac"},
        {"length = 20",
         "a\x7f"
         "b\xc2\x85"
         "c",
         "abc"},
        {"length = 20, utf8 = false, label = 'old'", "caf\xc3\xa9", "old"},  // not ASCII: no paste
        {"length = 20, label = 'old'", "", "old"},
        {"length = 20, label = 'old'", "\n\n", ""},
    };
    for (const Case& c : cases) {
        RecordingEdit* edit = MakeField(c.keys);
        platform->clipboard = c.clip;
        // An empty clipboard leaves the old label alone, while one of nothing but line breaks is
        // cleaned to an empty text that does replace it.
        edit->OnKeyDown('V', kModCtrl);
        EXPECT_EQ(std::string(edit->GetLabel().CStr()), c.text) << c.keys << " [" << c.clip << "]";
        EXPECT_EQ(edit->GetCaret(), edit->GetLabel().Length());
        EXPECT_EQ(Exec("DoPopModal('dlg')"), "");
        manager->DestroyPendingWindows();
    }
}

TEST_F(TextEditTest, PasteKeysAndTheirAnswers) {
    RecordingEdit* edit = MakeField();
    platform->clipboard = "abc";
    EXPECT_TRUE(edit->OnKeyDown(static_cast<unsigned char>(kKeyPaste), kModExtended));
    EXPECT_EQ(std::string(edit->GetLabel().CStr()), "abc");
    Deliver();
    EXPECT_EQ(Changes(), 1u);
    // One paste of three letters asks the hook twice, 4:0 and then 0:32, not once per letter, and
    // posts a single change.
    EXPECT_EQ(edit->accepts, (std::vector<std::string>{"4:0", "0:32"}));
    // Nothing to paste: ctrl+V goes on to the hot keys.
    platform->clipboard.clear();
    EXPECT_FALSE(edit->OnKeyDown('V', kModCtrl));
}

// Every printable ASCII character 6 pixels wide at size 10, a space 4.
std::vector<uint8_t> AsciiFont() {
    std::vector<texttest::GlyphDesc> glyphs;
    glyphs.push_back({' ', 0, 0, 0, 0, 4, {8}});
    for (uint32_t c = 33; c < 127; ++c) {
        const double bottom = c == 'g' ? 2 : 0;  // the descent: 8 units per 10 pixels
        glyphs.push_back({c, 0, 6, -6, bottom, 6, texttest::PathWriter().Rect(0, -6, 6, bottom).End().bytes});
    }
    return texttest::BuildMvec(glyphs);
}

// Mark-up typed or pasted into a field is shown as its characters: no link
// is made and a click on it presses nothing.
TEST_F(TextEditTest, TypedOrPastedMarkupIsShownLiterally) {
    fonts.files["fonts/ascii.mvec"] = AsciiFont();
    const std::string markup = "<a id=x>";
    // The mark-up has eight characters, one of them a space, so 1 + 42 + 4 = 47. Read as a tag, it
    // would not take up this width.
    const int width = 1 + 7 * 6 + 4;  // the line's shift, seven glyphs and a space
    for (bool paste : {false, true}) {
        TModalWindow* dialog =
            Dialog("RecEdit { name = 'f', w = 200, h = 20, length = 20, font = { 'fonts/ascii.mvec', 10 } }");
        // A button named x exists, so a link made by mistake would have something to press, and
        // holder would log the message.
        auto* holder = new ProbeWindow(&calls, "holder", TRect(0, 40, 20, 60));
        holder->AddChild(new ProbeButton(&calls, "x"), true);
        dialog->AddChild(holder, true);
        RecordingEdit* edit = static_cast<RecordingEdit*>(Find<TTextEdit>("f"));
        ASSERT_NE(edit, nullptr);
        if (paste) {
            platform->clipboard = markup;
            EXPECT_TRUE(edit->OnKeyDown('V', kModCtrl));
        } else {
            Type(edit, markup);
        }
        EXPECT_EQ(std::string(edit->GetLabel().CStr()), markup) << paste;
        const TTextGraphic* g = edit->GetTextGraphic();
        EXPECT_FALSE(HasLink(*g)) << paste;
        EXPECT_EQ(LineWidth(*g), width) << paste;
        // Earlier calls are dropped so that what is checked comes from the click. Its x of 10 lies
        // in the second glyph, which spans 7 to 13.
        calls.clear();
        Click(ScreenPoint(edit, 10, 5));
        EXPECT_TRUE(edit->GetPressedLink().IsEmpty());
        EXPECT_TRUE(CallsStartingWith("holder message").empty()) << paste;
        EXPECT_EQ(Log().find("Command window"), std::string::npos);
        EXPECT_EQ(Exec("DoPopModal('dlg')"), "");
        manager->DestroyPendingWindows();
    }
}

TEST_F(TextEditTest, BackslashesAndCaretStayLiteral) {
    RecordingEdit* edit = MakeField("length = 20");
    Type(edit, "\\<cursor>");
    manager->SetFocus(edit);
    platform->SetTime(500);
    edit->RefreshText();
    // The typed backslash is doubled and the typed opening bracket gets one in front, which makes
    // three backslashes. The caret's own tag follows without an escape.
    EXPECT_EQ(Shown(edit), "\\\\\\<cursor><cursor>");
    // Only the real caret is a tag: the typed one shows as characters.
    int cursors = 0;
    for (const auto& line : edit->GetTextGraphic()->GetLines())
        for (const TTextRun& run : line->runs) cursors += run.cursor ? 1 : 0;
    EXPECT_EQ(cursors, 1);
}

TEST_F(TextEditTest, FieldLabelsAreNeverTranslated) {
    // The platform is given a pointer to this local table, so it is taken away again before the
    // test ends.
    TStringTable table;
    const std::string xml = "<Row><Data>NAME</Data><Data>Translated</Data></Row>";
    ASSERT_TRUE(table.LoadBytes(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), "strings.xml"));
    platform->SetStringTable(&table);
    script->SetLabelTranslation(true);
    RecordingEdit* edit = MakeField("label = 'NAME'");
    EXPECT_EQ(std::string(edit->GetLabel().CStr()), "NAME");
    // Making the field must not leave translation switched off. The Text made next is translated,
    // which also proves that the table has the entry.
    EXPECT_TRUE(script->IsLabelTranslation());
    Dialog("Text { name = 't', w = 100, h = 20, label = 'NAME' }");
    EXPECT_EQ(std::string(Find<TText>("t")->GetLabel().CStr()), "Translated");
    platform->SetStringTable(nullptr);
}

TEST_F(TextEditTest, ScriptBuildsATextAndAFieldThroughTheKinds) {
    EXPECT_EQ(Exec("PushModal('dlg'); MakeDialog { "
                   "Text { name = 'caption', w = 120, h = 20, label = 'Name:' }, "
                   "TextEdit { name = 'name', y = 30, w = 120, h = 20, length = 8, label = 'Bob', "
                   "           ignore = '#', password = true } }"),
              "");
    TText* caption = Find<TText>("caption");
    TTextEdit* field = Find<TTextEdit>("name");
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(caption->GetClassName(), "TText");
    // A TTextEdit is a kind of TText but not the other way round, so the checked cast of the plain
    // text gives null.
    EXPECT_EQ(WindowCast<TTextEdit>(caption), nullptr);
    EXPECT_STREQ(field->GetClassName(), "TTextEdit");
    EXPECT_TRUE(field->IsKindOf(TText::Identity()));
    EXPECT_EQ(std::string(caption->GetLabel().CStr()), "Name:");
    EXPECT_EQ(std::string(field->GetLabel().CStr()), "Bob");
    EXPECT_EQ(field->GetMaxLength(), 8);
    EXPECT_EQ(std::string(field->GetIgnore().CStr()), "#");
    EXPECT_TRUE(field->IsPassword());
    EXPECT_TRUE(field->IsUtf8());
    EXPECT_TRUE(field->HasFlags(kWindowFocusOnClick));
    // A click gives the field the focus.
    Click(ScreenPoint(field, 5, 5));
    EXPECT_EQ(manager->GetFocus(), field);
}

}  // namespace
}  // namespace VO50::test
