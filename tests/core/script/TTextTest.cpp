// Text windows: labels through the string table, font descriptions, links
// and their press, hovering, scrolling and rotation.
#include <cmath>
#include <memory>
#include <string>

#include "core/foundation/TStringTable.h"
#include "TextWindowSupport.h"

namespace VO50::test {
namespace {

class TextWindowTest : public TextWindowFixture {
protected:
    // Loads one row whose first cell is the key and whose second is the text shown for it. A
    // failed assertion here leaves this helper but does not stop the test that called it.
    void UseStringTable() {
        const std::string xml = "<Row><Cell><Data>START</Data></Cell><Cell><Data>Begin</Data></Cell></Row>";
        ASSERT_TRUE(table.LoadBytes(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), "strings.xml"));
        platform->SetStringTable(&table);
    }
    // The platform points at the table member, so it is detached while both still exist, before
    // the base fixture is torn down.
    void TearDown() override {
        platform->SetStringTable(nullptr);
        TextWindowFixture::TearDown();
    }
    // A text window named "t" of 100 x 40 with the test font and the label.
    TText* MakeText(const std::string& label, const std::string& more = "") {
        // The label goes into Lua long brackets, so quotes and backslashes in it need no escaping,
        // but it must not contain two closing square brackets. The extra keys must bring their own
        // leading comma.
        Dialog("Text { name = 't', x = 10, y = 10, w = 100, h = 40, " + std::string(kTestFont) +
               ", label = [[" + label + "]] " + more + " }");
        return Find<TText>("t");
    }

    TStringTable table;
};

// With translation on, a leading # marks a text to be shown as it stands, without the #; a number
// is kept and an unknown key becomes five # signs. With translation off even the # stays.
TEST_F(TextWindowTest, LabelsAreTranslatedOnlyWhileTranslationIsOn) {
    UseStringTable();
    struct Case {
        bool translation;
        const char* label;
        const char* shown;
    } cases[] = {
        {true, "START", "Begin"},   {true, "#Start", "Start"}, {true, "3.5", "3.5"},
        {true, "MISSING", "#####"}, {false, "START", "START"}, {false, "#Start", "#Start"},
    };
    for (const Case& c : cases) {
        script->SetLabelTranslation(c.translation);
        TText* text = MakeText(c.label);
        ASSERT_NE(text, nullptr) << c.label;
        EXPECT_EQ(std::string(text->GetLabel().CStr()), c.shown) << c.label << " " << c.translation;
        EXPECT_EQ(Exec("DoPopModal('dlg')"), "");
        manager->DestroyPendingWindows();
    }
}

// Without a table an unknown key is not turned into # signs, even though translation is on.
TEST_F(TextWindowTest, WithoutAStringTableLabelsStayAsTheyAre) {
    script->SetLabelTranslation(true);
    EXPECT_EQ(std::string(MakeText("START")->GetLabel().CStr()), "START");
}

// A missing size gives 16 but a size of 0 gives 12, and 20.7 is cut to 20, not rounded. The colour
// parts can be compared exactly because 0.5 and 0.25 have exact float values.
TEST_F(TextWindowTest, FontDescriptionDefaults) {
    struct Case {
        const char* font;
        const char* face;
        int size;
        TColor colour;
    } cases[] = {
        {"", "__DEFAULT", 16, TColor(0, 1, 0, 1)},
        {"font = { 'fonts/test.mvec' }", "fonts/test.mvec", 16, TColor(0, 1, 0, 1)},
        {"font = { 'fonts/test.mvec', 0 }", "fonts/test.mvec", 12, TColor(0, 1, 0, 1)},
        {"font = { 'fonts/test.mvec', 20.7, { 1, 0.5, 0, 0.25 } }", "fonts/test.mvec", 20,
         TColor(1, 0.5f, 0, 0.25f)},
    };
    for (const Case& c : cases) {
        Dialog(std::string("Text { name = 't', w = 50, h = 20, label = 'x', ") + c.font + " }");
        TText* text = Find<TText>("t");
        ASSERT_NE(text, nullptr) << c.font;
        const TTextGraphic* g = text->GetTextGraphic();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(std::string(g->GetFontName().CStr()), c.face) << c.font;
        EXPECT_EQ(g->GetFontSize(), c.size) << c.font;
        EXPECT_EQ(g->GetColor().r, c.colour.r) << c.font;
        EXPECT_EQ(g->GetColor().g, c.colour.g) << c.font;
        EXPECT_EQ(g->GetColor().a, c.colour.a) << c.font;
        EXPECT_EQ(g->GetWidth(), 50);
        EXPECT_EQ(g->GetHeight(), 20);
        EXPECT_EQ(Exec("DoPopModal('dlg')"), "");
        manager->DestroyPendingWindows();
    }
}

TEST_F(TextWindowTest, LayoutFlagsAndPaddingReachTheGraphic) {
    TText* text = MakeText("a", ", flags = 1 + 16, padding = 3");
    EXPECT_EQ(text->GetTextGraphic()->GetFlags(), 17);
    EXPECT_EQ(text->GetTextGraphic()->GetLineSpacing(), 3);
    Dialog("Text { name = 'd', w = 50, h = 20, defflags = 2, label = 'a' }");
    EXPECT_EQ(Find<TText>("d")->GetTextGraphic()->GetFlags(), 2);
}

TEST_F(TextWindowTest, ZeroSizedTextWindowLogsAndShowsNothing) {
    Dialog("Text { name = 'flat', w = 100, h = 0, label = 'Caption' }");
    TText* text = Find<TText>("flat");
    ASSERT_NE(text, nullptr);
    // One side of 0 is enough for the window to get no graphic. The calls below check that setting
    // a label, a mouse press and drawing all cope with the null pointer.
    EXPECT_EQ(text->GetTextGraphic(), nullptr);
    EXPECT_NE(
        Log().find("ERROR: Attempting to create text window of size(0,0): named 'flat', label 'Caption'"),
        std::string::npos);
    text->SetLabel("other");
    EXPECT_TRUE(text->GetLabel().IsEmpty());
    EXPECT_FALSE(text->OnMouseDown(TPoint(1, 1)));
    calls.clear();
    text->Draw();
    EXPECT_TRUE(calls.empty());
}

TEST_F(TextWindowTest, DrawsInsideA2dBlock) {
    TText* text = MakeText("abc");
    calls.clear();
    text->Draw();
    EXPECT_EQ(calls, (CallLog{"Begin2d", "End2d"}));
}

// A dialog with a text whose links name a button (inside a probe that hears
// the button's press), a plain window, nothing, and two web addresses.
class TextLinkTest : public TextWindowTest {
protected:
    void SetUp() override {
        TextWindowTest::SetUp();
        TModalWindow* dialog =
            Dialog("Text { name = 't', x = 10, y = 10, w = 300, h = 40, " + std::string(kTestFont) +
                   ", label = [[<a id='ok'>go</a> <a id='plain'>pp</a> <a id='nope'>nn</a> "
                   "<a id='http=https://example.com/help'>ww</a> <a id='http=file:///etc/passwd'>ff</a>]] }");
        // A press of the button is heard by its parent, so the tests look for holder's message.
        // The plain window has a name a link can find but is not a button.
        auto* holder = new ProbeWindow(&calls, "holder", TRect(0, 100, 50, 150));
        holder->AddChild(new ProbeButton(&calls, "ok"), true);
        dialog->AddChild(holder, true);
        dialog->AddChild(new ProbeWindow(&calls, "plain", TRect(0, 200, 10, 210)), true);
        text = Find<TText>("t");
        ASSERT_NE(text, nullptr);
    }
    // Inside the n-th two-letter word (each word 2 x 6 pixels + a 4-pixel space).
    TPoint Word(int n) const { return ScreenPoint(text, 1 + 16 * n + 6, 5); }

    TText* text = nullptr;
};

TEST_F(TextLinkTest, ClickOnALinkPressesTheButtonOfThatName) {
    // Word(0) is x = 1 + 6 = 7, the middle of "go", which fills 1 to 13. Word(1) is 16 further on,
    // at 23.
    Click(Word(0));
    EXPECT_EQ(CallsStartingWith("holder message"), (CallLog{"holder message 3 ok"}));
    EXPECT_TRUE(text->GetPressedLink().IsEmpty());
}

TEST_F(TextLinkTest, ReleaseOutsideTheLinkPressesNothing) {
    Send(kEventMouseDown, Word(0).x, Word(0).y);
    EXPECT_EQ(std::string(text->GetPressedLink().CStr()), "ok");
    // The press remembered ok, but the release falls on the link plain: neither is followed, and
    // the memory is cleared for the next press.
    Send(kEventMouseUp, Word(1).x, Word(1).y);
    EXPECT_TRUE(CallsStartingWith("holder message").empty());
    EXPECT_TRUE(text->GetPressedLink().IsEmpty());
}

// The two failures are told apart in the log: plain is found but is no button, nope is not found
// at all.
TEST_F(TextLinkTest, LinksNamingNoButtonAreLogged) {
    Click(Word(1));
    Click(Word(2));
    const std::string log = Log();
    EXPECT_NE(log.find("ERROR: Command window plain not a derived class of TButton"), std::string::npos);
    EXPECT_NE(log.find("ERROR: Command window nope not found"), std::string::npos);
    EXPECT_TRUE(CallsStartingWith("holder message").empty());
}

// The part of the link after "http=" is what the platform is asked to open, in the order of the
// clicks. No button is looked for.
TEST_F(TextLinkTest, WebLinksGoThroughThePlatformOnly) {
    Click(Word(3));
    Click(Word(4));
    // Both addresses go to the facade unchanged; the facade refuses the file
    // address (its own test).
    EXPECT_EQ(platform->opened, (std::vector<std::string>{"https://example.com/help", "file:///etc/passwd"}));
    EXPECT_TRUE(CallsStartingWith("holder message").empty());
}

TEST_F(TextLinkTest, HoverLightsTheLinkUntilThePointerLeaves) {
    TPoint p = Word(0);
    // Word gives a screen point while OnMouseMove takes window coordinates, so the point is
    // converted in place first.
    text->FromScreen(p);
    EXPECT_TRUE(text->OnMouseMove(p));
    EXPECT_EQ(std::string(text->GetTextGraphic()->GetHoverLink().CStr()), "ok");
    // A second move on the same link changes nothing, and leaving still unlights it.
    EXPECT_FALSE(text->OnMouseMove(TPoint(p.x + 1, p.y)));
    // The modal tracks the text while a link is lit; leaving puts out the link and ends the
    // tracking together.
    EXPECT_TRUE(manager->GetTopModal()->IsTracking(text));
    EXPECT_TRUE(text->OnMouseLeave());
    EXPECT_TRUE(text->GetTextGraphic()->GetHoverLink().IsEmpty());
    EXPECT_FALSE(manager->GetTopModal()->IsTracking(text));
}

TEST_F(TextWindowTest, ScrollingMovesTheFirstLine) {
    // Ten lines of 10 pixels in a 40-pixel box: the last page starts at line 6.
    TText* text = MakeText("a\nb\nc\nd\ne\nf\ng\nh\ni\nj");
    TTextGraphic* g = text->GetTextGraphic();
    ASSERT_EQ(g->GetLineCount(), 10);
    ASSERT_EQ(g->GetFirstLineForEnd(1.0f), 6);
    struct Case {
        // The first line is the fraction times 6.5, half a line more than the last page's start:
        // 0.5 gives 3.25. NaN and infinity keep the position from the case before them, so the
        // order of the cases matters.
        float f;
        float first;
    } cases[] = {{1.0f, 6.5f}, {0.0f, 0.0f}, {0.5f, 3.25f}, {NAN, 3.25f}, {INFINITY, 3.25f}};
    for (const Case& c : cases) {
        text->ScrollTo(c.f, 0);
        EXPECT_EQ(g->firstLine, c.first) << c.f;
    }
    EXPECT_NE(Log().find("ERROR: Text window 't' asked to scroll to a position that is not a number"),
              std::string::npos);
}

TEST_F(TextWindowTest, ScrolledTextDrawsFromItsFirstLine) {
    fonttest::SoftwareGlyphDevice device(0.5, 0.5, 120, 80);
    TZvMiniVecDraw* raster = TZvMiniVecDraw::Instance();
    raster->SetDevice(&device);
    raster->Calibrate();
    // Box at the screen's origin: a "W" fills rows 2..6, an "a" rows 4..6.
    Dialog("Text { name = 't', w = 100, h = 40, " + std::string(kTestFont) +
           ", label = 'W\\na\\na\\na\\na\\na' }");
    TText* text = Find<TText>("t");
    // The cleared screen is opaque black, so the alpha byte is masked off before a pixel counts as
    // lit.
    auto lit = [&](int x, int y) { return (device.screen.At(x, y) & 0xFFFFFF) != 0; };
    auto clear = [&] { device.screen = fonttest::PixelBuffer(120, 80, 0xFF000000u, 0); };
    clear();
    text->Draw();
    EXPECT_TRUE(lit(3, 2));
    EXPECT_TRUE(lit(3, 5));
    text->ScrollTo(1.0f / 2.5f, 0);  // first line 1.0
    ASSERT_EQ(text->GetTextGraphic()->firstLine, 1.0f);
    // The screen is wiped between the two drawings, or the W from the first would still be lit at
    // row 2.
    clear();
    text->Draw();
    EXPECT_FALSE(lit(3, 2));  // the "W" line is scrolled away
    EXPECT_TRUE(lit(3, 5));
    // The rasterizer is a shared instance and the device a local, so it is detached before the
    // test returns.
    raster->SetDevice(nullptr);
}

// A given origin is negated: 5, 7 becomes -5, -7. In the 300 x 200 parent, kCenter gives (300 -
// 100) / 2 = 100 and kMax gives 200 without taking off the text's height. The alignment bits give
// half (1 and 4) or the full size (2 and 8) of the 100 x 40 text.
TEST_F(TextWindowTest, RotationOriginIsPlacedLikeAWindowPosition) {
    struct Case {
        const char* keys;
        int pivotX, pivotY;
    } cases[] = {
        {"rotation = 90, rotationOriginX = 5, rotationOriginY = 7", -5, -7},
        {"rotation = 90, rotationAlign = 1 + 4", 50, 20},
        {"rotation = 90, rotationAlign = 2 + 8", 100, 40},
        {"rotation = 90, rotationOriginX = kCenter, rotationOriginY = kMax", -100, -200},
    };
    for (const Case& c : cases) {
        Dialog("Window { name = 'p', w = 300, h = 200, Text { name = 't', w = 100, h = 40, label = 'a', " +
               std::string(c.keys) + " } }");
        const TTextGraphic* g = Find<TText>("t")->GetTextGraphic();
        EXPECT_EQ(g->GetPivotX(), c.pivotX) << c.keys;
        EXPECT_EQ(g->GetPivotY(), c.pivotY) << c.keys;
        // The rotation is given in degrees: the sine of 90 is 1, up to rounding.
        EXPECT_NEAR(g->GetRotationSin(), 1.0f, 1e-6f) << c.keys;
        EXPECT_EQ(Exec("DoPopModal('dlg')"), "");
        manager->DestroyPendingWindows();
    }
    Dialog("Text { name = 't', w = 100, h = 40, label = 'a' }");
    EXPECT_EQ(Find<TText>("t")->GetTextGraphic()->GetRotationSin(), 0.0f);
}

}  // namespace
}  // namespace VO50::test
