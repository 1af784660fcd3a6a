// The help screen and the magic help screen: page turns with their fades
// and the page buttons, the page chosen by the owned magics and its picture
// offset, broken descriptions, the Lua names of screens made one after the
// other, the name patterns, and both screens on the GL device.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "game/screens/ScreenSupport.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/TextObject.h"
#include "tests/game/screens/ScreensTestSupport.h"

namespace velmora::test {
namespace {

// Ends with a comma and a space because Help() splices it into the middle of a Lua table. Passing
// "" in its place leaves the window with no text object table.
const char kTextObject[] =
    "textobject = { x = 100, y = 500, w = 800, h = 120, font = { 'fonts/default.mvec', 24 } }, ";

// Builds the Lua source of one help window. Both text and extra go in verbatim, so each must be
// empty or end with its own comma. The result has no trailing comma, which lets a test append a
// second window after it.
std::string Help(int pages, const std::string& extra = "", const std::string& text = kTextObject,
                 const std::string& textFormat = "help_page%d") {
    return "HelpWindow { name = 'help', x = 0, y = 0, w = 1024, h = 768, " + text + "textformat = '" +
           textFormat + "', textureformat = 'images/help%02u.png', numberofpages = " + std::to_string(pages) +
           ", picturex = 300, picturey = 120, fadetime = 200, dialogfadeintime = 300, " + extra +
           " Button { name = 'pageleft', x = 40, y = 600, w = 60, h = 40 }, "
           "Button { name = 'pageright', x = 900, y = 600, w = 60, h = 40 } }";
}

// Loads the strings for both name patterns, "help_page%d" and "magic_help%d", so the same fixture
// serves the ordinary and the magic help screen.
class HelpTest : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        LoadStrings(Row("help_page1", "Walk") + Row("help_page2", "Look") + Row("help_page3", "Use") +
                    Row("magic_help1", "Earth") + Row("magic_help2", "Air") + Row("magic_help3", "Water") +
                    Row("magic_help4", "Fire") + Row("magic_help5", "Aether"));
    }
    HelpScreen* OpenHelp(int pages, const std::string& extra = "", const std::string& text = kTextObject,
                         const std::string& textFormat = "help_page%d") {
        Open("helpmodal", Help(pages, extra, text, textFormat));
        return Find<HelpScreen>("help");
    }
    // A screen without a text object gives "(no text)", so a failed comparison prints that instead
    // of reading through a null pointer.
    std::string Shown(HelpPageScreen* screen) {
        return screen->GetText() ? screen->GetText()->GetText().CStr() : "(no text)";
    }
    // Index 0 is the left button and 1 the right. A button counts as hidden only when it is both
    // invisible and disabled; a missing one gives false.
    bool Hidden(HelpPageScreen* screen, int i) {
        zvlib::KTButton* b = screen->GetPageButton(i);
        return b && b->hidden && b->IsDisabled();
    }
};

// RunTo() goes to a time since the window opened, RunFor() goes on from the present. The waits are
// chosen around a 300 ms dialog fade followed by a 200 ms page fade: at 288 ms the page has not
// started, at 560 it is past 300 + 200 = 500.
TEST_F(HelpTest, PagesTurnWithAFadeAndTheButtonsHideAtTheEnds) {
    HelpScreen* help = OpenHelp(3);
    ASSERT_NE(help, nullptr);
    ASSERT_EQ(help->GetPageCount(), 3u);
    EXPECT_EQ(help->GetCurrentPage(), 0);
    EXPECT_EQ(Shown(help), "Walk");
    EXPECT_TRUE(Hidden(help, 0));
    EXPECT_FALSE(Hidden(help, 1));
    // The first page waits for the dialog's own fade-in.
    RunTo(288);
    EXPECT_FLOAT_EQ(help->GetPageAlpha(), 0.0f);
    RunTo(560);
    EXPECT_FLOAT_EQ(help->GetPageAlpha(), 1.0f);

    ASSERT_EQ(Exec("MoveLeft()"), "");  // already on the first page
    EXPECT_FALSE(help->IsTurning());
    ASSERT_EQ(Exec("MoveRight()"), "");
    EXPECT_TRUE(help->IsTurning());
    EXPECT_FALSE(Hidden(help, 0));       // shown again at once
    ASSERT_EQ(Exec("MoveRight()"), "");  // ignored while turning
    RunFor(160);
    EXPECT_EQ(Shown(help), "Walk");
    EXPECT_LT(help->GetPageAlpha(), 0.2f);
    // 160 + 64 = 224 ms since the turn began, just past the 200 ms fade-out. The page index and
    // text change only here, and IsTurning() is already false although the new page is still
    // fading in.
    RunFor(64);  // faded out: the next page, fading in
    EXPECT_EQ(help->GetCurrentPage(), 1);
    EXPECT_EQ(Shown(help), "Look");
    EXPECT_FALSE(help->IsTurning());
    RunFor(240);
    EXPECT_FLOAT_EQ(help->GetPageAlpha(), 1.0f);

    ASSERT_EQ(Exec("MoveRight()"), "");
    RunFor(160);
    EXPECT_FALSE(Hidden(help, 1));  // hidden only as the last page comes
    RunFor(64);
    EXPECT_EQ(Shown(help), "Use");
    EXPECT_TRUE(Hidden(help, 1));
    ASSERT_EQ(Exec("MoveRight()"), "");  // the last page
    EXPECT_FALSE(help->IsTurning());

    ASSERT_EQ(Exec("MoveLeft()"), "");
    EXPECT_FALSE(Hidden(help, 1));
    // A whole turn is 200 ms out and 200 ms in, so 464 ms leaves the screen settled before the
    // next move, which would be ignored during a turn.
    RunFor(464);
    ASSERT_EQ(Exec("MoveLeft()"), "");
    RunFor(464);
    EXPECT_EQ(Shown(help), "Walk");
    EXPECT_TRUE(Hidden(help, 0));

    ASSERT_EQ(Exec("FadeOutHelpScreen()"), "");
    RunFor(224);
    EXPECT_FLOAT_EQ(help->GetPageAlpha(), 0.0f);
}

// Page 0 is the first and the last page at once. The left button is hidden, but the right one
// stays visible even though there is no page for it to turn to.
TEST_F(HelpTest, WithOnePageOnlyPageRightShowsAndNothingTurns) {
    HelpScreen* help = OpenHelp(1);
    EXPECT_TRUE(Hidden(help, 0));
    EXPECT_FALSE(Hidden(help, 1));
    ASSERT_EQ(Exec("MoveRight() MoveLeft()"), "");
    EXPECT_FALSE(help->IsTurning());
    EXPECT_EQ(help->GetCurrentPage(), 0);
}

TEST_F(HelpTest, BrokenDescriptionsAreSaidAndNothingTurns) {
    // The last two members have defaults, so a row names them only when it departs from the usual
    // text object or pattern.
    struct Case {
        const char* name;
        int pages;
        const char* extra;
        const char* said;
        size_t pageCount;
        bool text = true;
        const char* textFormat = "help_page%d";
    } cases[] = {
        {"no pages", 0, "", "HelpScreen help has no pages (\"numberofpages\" is 0)", 0},
        {"negative pages", -4, "", "HelpScreen help has no pages (\"numberofpages\" is -4)", 0},
        {"no text object", 3, "",
         "ERROR:The helpscreen doesn't have a text object table   FILE:helpscreen LINE:", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HelpScreen* help = OpenHelp(c.pages, c.extra, c.text ? kTextObject : "", c.textFormat);
        ASSERT_NE(help, nullptr);
        // The expected text is only a part of the log. The missing text object message stops at
        // "LINE:", so the case does not depend on the number that follows.
        EXPECT_NE(Log().find(c.said), std::string::npos) << Log();
        EXPECT_EQ(help->GetPageCount(), c.pageCount);
        // The Lua functions must exist and run without an error even when there are no pages; the
        // empty result of Exec() checks that.
        ASSERT_EQ(Exec("MoveRight() MoveRight() MoveLeft() FadeOutHelpScreen()"), "");
        RunFor(600);
        EXPECT_TRUE(manager->Draw());
        // The modal is popped and a few frames run before the next case opens another one under
        // the same name.
        ASSERT_EQ(Exec("PopModal('helpmodal')"), "");
        RunFor(32);
    }
}

// A name pattern with more than one number takes the page's number in each.
TEST_F(HelpTest, APatternWithTwoNumbersTakesThePageInBoth) {
    // With one number filling both places, page 1 asks for "help1_1" and page 2 for "help2_2".
    LoadStrings(Row("help1_1", "One") + Row("help2_2", "Two"));
    HelpScreen* help = OpenHelp(2, "", kTextObject, "help%d_%d");
    ASSERT_NE(help, nullptr);
    ASSERT_EQ(help->GetPageCount(), 2u);
    EXPECT_EQ(Shown(help), "One");
    ASSERT_EQ(Exec("MoveRight()"), "");
    RunFor(464);
    EXPECT_EQ(Shown(help), "Two");
}

// Each screen takes the names as it is made; one that goes leaves them to
// a newer one, and the last one takes them with it.
TEST_F(HelpTest, TheLuaNamesStayWithTheNewestScreen) {
    // The second window follows the first in the same modal, so it is the later one to take the
    // Lua names. Its empty textobject table is enough to give it pages, and it has two so that
    // MoveRight() has somewhere to go.
    Open("helpmodal", Help(3) +
                          ", HelpWindow { name = 'newer', textobject = {}, textformat = 'help_page%d', "
                          "numberofpages = 2 }");
    auto* older = Find<HelpScreen>("help");
    auto* newer = Find<HelpScreen>("newer");
    ASSERT_NE(older, nullptr);
    ASSERT_NE(newer, nullptr);
    for (const char* name : kHelpScreenFunctions) EXPECT_TRUE(zvlib::IsBoundTo(L, name, newer)) << name;

    // The older one goes first.
    older->GetParent()->RemoveChild(older);
    // The older screen is detached from its parent first, then destroyed. The frames after it let
    // its clean-up run before the bindings are checked again.
    manager->SafeDestroyWindow(older);
    RunFor(32);
    for (const char* name : kHelpScreenFunctions) EXPECT_TRUE(zvlib::IsBoundTo(L, name, newer)) << name;
    ASSERT_EQ(Exec("MoveRight()"), "");
    EXPECT_TRUE(newer->IsTurning());

    ASSERT_EQ(Exec("PopModal('helpmodal')"), "");
    RunFor(32);
    EXPECT_EQ(Eval("MoveRight == nil and MoveLeft == nil and FadeOutHelpScreen == nil"), "true");
}

// In owned, bit 0 is Earth, bit 1 Air, bit 2 Water, bit 3 Fire and bit 4 Aether. The page is the
// highest set bit plus one, and 0 falls back to page 1: 9 is 8 + 1, Fire and Earth, so page 4.
struct MagicCase {
    const char* name;
    uint32_t owned;
    int page;     // the page number
    float raise;  // pixels above "picturey"
};

class MagicHelp : public HelpTest, public ::testing::WithParamInterface<MagicCase> {};

TEST_P(MagicHelp, ShowsTheHighestOwnedMagic) {
    const MagicCase& c = GetParam();
    // Set before the window opens, because the screen chooses its single page from the owned
    // magics. The description below gives no "numberofpages", yet the count is 1.
    Record().magicsOwned = c.owned;
    Open("magichelp",
         "MagicHelpWindow { name = 'mh', textobject = { w = 400, h = 100 }, textformat = 'magic_help%d', "
         "textureformat = 'images/magichelp%d.png', picturex = 200, picturey = 300, fadetime = 100, "
         "dialogfadeintime = 250, Button { name = 'pageleft' }, Button { name = 'pageright' } }");
    auto* help = Find<MagicHelpScreen>("mh");
    ASSERT_NE(help, nullptr);
    ASSERT_EQ(help->GetPageCount(), 1u);
    const char* const texts[] = {"Earth", "Air", "Water", "Fire", "Aether"};
    // Page numbers start at 1 and the array at 0, hence the minus one.
    EXPECT_EQ(Shown(help), texts[c.page - 1]);
    EXPECT_FLOAT_EQ(help->GetPictureX(), 200.0f);
    // Screen y grows downwards, so raising the picture subtracts: page 1 stands at 300 - 40 = 260,
    // page 2 at 280 and the later pages at 300 itself.
    EXPECT_FLOAT_EQ(help->GetPictureY(), 300.0f - c.raise);
    EXPECT_TRUE(Hidden(help, 0));
    EXPECT_FALSE(Hidden(help, 1));
    RunTo(240);
    EXPECT_FLOAT_EQ(help->GetPageAlpha(), 0.0f);
    // The dialog's 250 ms and the page's 100 ms end at 350, so by 400 the page is fully shown,
    // while at 240 it had not begun.
    RunTo(400);
    EXPECT_FLOAT_EQ(help->GetPageAlpha(), 1.0f);
    EXPECT_TRUE(zvlib::IsBoundTo(L, "FadeOutHelpScreen", help));
    // This screen binds the fade-out function but not MoveRight, since it has no other page to
    // turn to.
    EXPECT_EQ(Eval("MoveRight"), "nil");
}

TEST_F(HelpTest, AMagicHelpWithoutItsTextObjectIsReportedUnderItsOwnName) {
    // Only the text object is left out on purpose; the message must name "magichelpscreen" as its
    // file, where the ordinary help screen says "helpscreen".
    Open("magichelp", "MagicHelpWindow { name = 'mh', textformat = 'magic_help%d', picturex = 200 }");
    auto* help = Find<MagicHelpScreen>("mh");
    ASSERT_NE(help, nullptr);
    EXPECT_NE(
        Log().find("ERROR:The helpscreen doesn't have a text object table   FILE:magichelpscreen LINE:"),
        std::string::npos)
        << Log();
    EXPECT_EQ(help->GetPageCount(), 0u);
    RunFor(64);
    EXPECT_TRUE(manager->Draw());
}

// WaterAlone shows that lower magics need not be owned for a higher page to be chosen. The names
// become part of the test names, so they must be unique and made only of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Owned, MagicHelp,
                         ::testing::Values(MagicCase{"None", 0u, 1, 40.0f}, MagicCase{"Earth", 1u, 1, 40.0f},
                                           MagicCase{"EarthAndAir", 3u, 2, 20.0f},
                                           MagicCase{"WaterAlone", 4u, 3, 0.0f},
                                           MagicCase{"AllFive", 31u, 5, 0.0f},
                                           MagicCase{"FireAndEarth", 9u, 4, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every token of a name pattern takes the page's number, rendered by its
// own conversion; the pattern itself never reaches printf.
TEST(FormatNumberedTest, FillsEveryTokenWithTheNumber) {
    // The rows cover width as a minimum (123 keeps all its digits under %02u), left alignment with
    // padding, and "%%" as one percent sign. "%s" still prints the number, while "%n" and a lone
    // percent at the end come through unchanged.
    struct Case {
        const char* pattern;
        unsigned n;
        const char* made;
    } cases[] = {
        {"help_page%d", 3, "help_page3"},
        {"images/help%02u.png", 3, "images/help03.png"},
        {"images/help%02u.png", 123, "images/help123.png"},
        {"%i%%", 7, "7%"},
        {"page%-3d|", 5, "page5  |"},
        {"plain", 1, "plain"},
        {"help%d_%d", 2, "help2_2"},
        {"%d and %03d", 1, "1 and 001"},
        {"%s", 4, "4"},
        {"%n", 1, "%n"},
        {"ends with %", 1, "ends with %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(FormatNumbered(c.pattern, c.n).CStr()), c.made) << c.pattern;
}

// --- on the GL device ------------------------------------------------------------

class HelpGl : public ScreensGl {
protected:
    void SetUp() override {
        ScreensGl::SetUp();
        // Only the first page gets a picture, which makes the second page the case without one.
        AddPicture("images/help01.png", 200, 100, 0xFF30A050u);
        LoadStrings(Row("help_page1", "Walk") + Row("help_page2", "Look"));
        // The real font is read from the source tree in binary mode and put among the test's files
        // under the path the window description uses.
        const std::string font = std::string(ZV_SOURCE_DIR) + "/assets/fonts/default.mvec";
        std::ifstream in(font, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        world->files.Add("fonts/default.mvec", VO50::test::Bytes(bytes.begin(), bytes.end()));
    }
    // Light pixels of the text's box.
    int TextPixels(const std::vector<uint32_t>& px) {
        // The loops cover exactly the text object's box, x 100 to 899 and y 500 to 619. Needing
        // both red and green above 128 counts light text but not the picture's green, whose red is
        // only 0x30.
        int n = 0;
        for (int y = 500; y < 620; ++y)
            for (int x = 100; x < 900; ++x)
                if (Red(At(px, x, y)) > 128 && Green(At(px, x, y)) > 128) ++n;
        return n;
    }
};

// The page's picture centred on ("picturex", "picturey") and its text
// below, both fading in; a page without a picture shows its text alone.
TEST_F(HelpGl, APageShowsItsPictureAndTextAndAPageWithoutAPictureItsText) {
    Open("helpmodal", Help(2, "",
                           "textobject = { x = 100, y = 500, w = 800, h = 120, "
                           "font = { 'fonts/default.mvec', 40, { 1, 1, 1, 1 } } }, "));
    auto* help = Find<HelpScreen>("help");
    ASSERT_NE(help, nullptr);
    RunTo(100);
    std::vector<uint32_t> px = Screen();
    EXPECT_EQ(At(px, 300, 120), 0u);  // not yet faded in
    EXPECT_EQ(TextPixels(px), 0);
    RunTo(600);
    px = Screen();
    // 200 x 100 about (300, 120).
    EXPECT_EQ(At(px, 300, 120), 0x30A050u);
    // The picture covers x 200 to 400 and y 70 to 170. This point and the next lie just inside two
    // opposite corners, and the four after them just outside each edge, so a shift or a scaling of
    // a few pixels fails.
    EXPECT_EQ(At(px, 201, 71), 0x30A050u);
    EXPECT_EQ(At(px, 398, 168), 0x30A050u);
    EXPECT_EQ(At(px, 197, 120), 0u);
    EXPECT_EQ(At(px, 402, 120), 0u);
    EXPECT_EQ(At(px, 300, 67), 0u);
    EXPECT_EQ(At(px, 300, 172), 0u);
    EXPECT_GT(TextPixels(px), 100);

    ASSERT_EQ(Exec("MoveRight()"), "");
    // Longer than the 400 ms of both fades, so the second page's text is at full strength when its
    // pixels are counted.
    RunFor(700);
    px = Screen();
    EXPECT_EQ(help->GetCurrentPage(), 1);
    EXPECT_EQ(At(px, 300, 120), 0u);  // "images/help02.png" is not there
    EXPECT_GT(TextPixels(px), 100);
}

}  // namespace
}  // namespace velmora::test
