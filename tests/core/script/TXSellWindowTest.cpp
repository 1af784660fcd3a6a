// The cross-sell window: filled from a description of ours, its children
// laid out on their declared centres, its links opened through the platform.
#include "core/script/windows/TXSellWindow.h"

#include <string>

#include "core/foundation/FileNames.h"
#include "TextWindowSupport.h"

namespace VO50::test {
namespace {

// Three games against eight laid-out slots leaves slots to hide. The third colour has three digits
// where the others have six, which exercises the fallback colour.
const std::string kThreeGames = R"(<xsell>
  <gameinfo description="Sail the reef." linktext="Play Reef" color="00ff00" link="https://example.org/reef"/>
  <gameinfo description="Find the key." linktext="Play Key" color="ff0000" link="https://example.org/key"/>
  <gameinfo description="Short colour." linktext="Go" color="f00" link="https://example.org/go"/>
  <sitelink link="https://example.org/"/>
  <centertext text1="More games" text2="from us"/>
</xsell>)";

// Eight slots of text and buttons, a site button and two logos. Buttons are
// 40 x 20 (odd sizes where the halves must be truncated).
std::string Layout(const std::string& more = "") {
    // `more` is spliced in straight after `h = 600`, so text passed here must start with a comma.
    std::string entries = "XSellWindow { name = 'xs', x = 0, y = 0, w = 800, h = 600 " + more;
    for (int n = 1; n <= 8; ++n) {
        const std::string s = std::to_string(n);
        entries += ", Text { name = 'descrip" + s + "', x = 10, y = " + std::to_string(n * 50) +
                   ", w = 300, h = 40, " + kTestFont + ", label = 'old" + s + "' }";
        // The x position grows with n, so each button has its own expected rectangle and a mix-up
        // between slots shows. Slot 8 exists although only seven games are taken, which lets a
        // test check that it stays unused.
        entries += ", Window { name = 'xsellbutton" + s + "', x = " + std::to_string(400 + n) +
                   ", y = " + std::to_string(n * 50) + ", w = 40, h = 20 }";
    }
    entries += ", Window { name = 'gamesite', x = 600, y = 500, w = 61, h = 31 }";
    entries += ", Window { name = 'sitelogo', x = 100, y = 550, w = 80, h = 30 }";
    entries += ", Window { name = 'farrowmintlogo', x = 700, y = 550, w = 81, h = 33 }";
    entries +=
        ", Text { name = 'centertext1', x = 0, y = 0, w = 200, h = 20, " + std::string(kTestFont) + " }";
    entries +=
        ", Text { name = 'centertext2', x = 0, y = 20, w = 200, h = 20, " + std::string(kTestFont) + " }";
    return entries + " }";
}

class XSellWindowTest : public TextWindowFixture {
protected:
    // The memory files are withdrawn here, while mDescription still exists, so neither name is
    // left pointing at a destroyed string.
    void TearDown() override {
        RegisterMemoryFile("xsell/xsell.xml", nullptr, 0);
        RegisterMemoryFile("xsell/other.xml", nullptr, 0);
        TextWindowFixture::TearDown();
    }
    // RegisterMemoryFile gets a bare pointer and size, so the text is kept in a member that
    // outlives this call. There is one buffer: a second call overwrites the text registered by the
    // first, even under another name.
    void Describe(const std::string& xml, const char* name = "xsell/xsell.xml") {
        mDescription = xml;
        RegisterMemoryFile(name, mDescription.data(), mDescription.size());
    }
    // Builds the dialog but does not run SetupXSell; tests call that themselves, so they can look
    // at the window before and after. Returns null when no TXSellWindow named 'xs' is found.
    TXSellWindow* Make(const std::string& more = "") {
        Dialog(Layout(more));
        return Find<TXSellWindow>("xs");
    }
    std::string Label(const char* name) {
        TText* text = Find<TText>(name);
        return text ? text->GetLabel().CStr() : "(none)";
    }
    // A window that does not exist counts as not shown, so a misspelt name would satisfy
    // EXPECT_FALSE.
    bool Shown(const std::string& name) {
        TWindow* w = manager->GetTopModal()->FindChild(name.c_str(), -1);
        return w && w->HasFlags(kWindowVisible);
    }
    // The text is left, top, right, bottom in screen coordinates; right and bottom are position
    // plus size.
    std::string Screen(const char* name) {
        TWindow* w = manager->GetTopModal()->FindChild(name, -1);
        return w ? RectText(w->ScreenRect()) : "(none)";
    }

    std::string mDescription;
};

TEST_F(XSellWindowTest, IsMadeByItsKindName) {
    TXSellWindow* xs = Make();
    ASSERT_NE(xs, nullptr);
    EXPECT_STREQ(xs->GetClassName(), "TXSellWindow");
    EXPECT_EQ(script->FindWindowKind("XSellWindow"), &TXSellWindow::Create);
}

TEST_F(XSellWindowTest, TheDescriptionFillsTextsLinksAndSlots) {
    Describe(kThreeGames);
    TXSellWindow* xs = Make();
    ASSERT_NE(xs, nullptr);
    EXPECT_EQ(Exec("SetupXSell()"), "");

    // The link's id is the name of the button in the same slot, which ties the text link to that
    // button.
    EXPECT_EQ(Label("descrip1"),
              "Sail the reef. <u><font color=\"00ff00\"><a id='xsellbutton1'>Play Reef</a></font></u>");
    EXPECT_EQ(Label("descrip2"),
              "Find the key. <u><font color=\"ff0000\"><a id='xsellbutton2'>Play Key</a></font></u>");
    // The colour "f00" is not passed on; the link gets 003cff instead.
    EXPECT_EQ(Label("descrip3"),
              "Short colour. <u><font color=\"003cff\"><a id='xsellbutton3'>Go</a></font></u>");
    EXPECT_EQ(Label("centertext1"), "More games");
    EXPECT_EQ(Label("centertext2"), "from us");
    // Looks at the laid-out runs rather than the label, so it proves the markup was understood as
    // a link and not just stored as text.
    EXPECT_TRUE(HasLink(*Find<TText>("descrip2")->GetTextGraphic()));

    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Shown("descrip" + std::to_string(n)), n <= 3);
        EXPECT_EQ(Shown("xsellbutton" + std::to_string(n)), n <= 3);
    }
    // An unused slot is only hidden; its label keeps the declared text.
    EXPECT_EQ(Label("descrip4"), "old4");
    EXPECT_TRUE(Shown("gamesite"));
    // Index 0 is the site link and games count from 1, so the second game is link 2. An unused
    // slot gives an empty string.
    EXPECT_EQ(xs->GetLink(0), str("https://example.org/"));
    EXPECT_EQ(xs->GetLink(2), str("https://example.org/key"));
    EXPECT_EQ(xs->GetLink(4), str());
}

TEST_F(XSellWindowTest, DeclaredPositionsBecomeCentresOnce) {
    Describe(kThreeGames);
    Make();
    // With the window at the origin, declared child positions equal screen positions, so the
    // rectangles below need no offset.
    ASSERT_EQ(Screen("xs"), "0,0,800,600");
    EXPECT_EQ(Exec("SetupXSell()"), "");
    // xsellbutton1 is declared at (401, 50) with size 40 x 20, so its left top becomes (381, 40).
    // For gamesite, 61 x 31 at (600, 500), the halves truncate to 30 and 15, giving (570, 485).
    const struct {
        const char* name;
        const char* rect;
    } cases[] = {
        {"xsellbutton1", "381,40,421,60"},   {"xsellbutton3", "383,140,423,160"},
        {"xsellbutton7", "387,340,427,360"}, {"gamesite", "570,485,631,516"},
        {"sitelogo", "60,535,140,565"},      {"farrowmintlogo", "660,534,741,567"},
        {"descrip1", "10,50,310,90"},  // texts stay where they were declared
    };
    for (const auto& c : cases) EXPECT_EQ(Screen(c.name), c.rect) << c.name;
    // Centring again from the moved position would shift xsellbutton1 to (361, 30); the second
    // call must leave it alone.
    EXPECT_EQ(Exec("SetupXSell()"), "");
    for (const auto& c : cases) EXPECT_EQ(Screen(c.name), c.rect) << c.name << " after a second call";
}

TEST_F(XSellWindowTest, AutoExpandCentresInTheParentsCoordinates) {
    Describe(kThreeGames);
    // The window itself is placed at (50, 40) in its dialog.
    const std::string offset = ", x = 50, y = 40";
    for (bool autoExpand : {false, true}) {
        SCOPED_TRACE(autoExpand);
        // The child's declared (100, 200) is (150, 240) on screen, and half its size is (20, 10).
        // With autoexpand its local position becomes (80, 190), on screen (130, 230). Without it
        // the screen position is used as the local centre, giving (130, 230) locally and (180,
        // 270) on screen.
        Dialog("XSellWindow { name = 'xs', x = 50, y = 40, w = 700, h = 500, autoexpand = " +
               std::string(autoExpand ? "true" : "false") +
               ", Window { name = 'xsellbutton1', x = 100, y = 200, w = 41, h = 21 } }");
        ASSERT_EQ(Screen("xs"), "50,40,750,540");
        EXPECT_EQ(Exec("SetupXSell()"), "");
        // In the parent's coordinates the centre is where it was declared;
        // without auto-expand the screen position is taken as it is.
        EXPECT_EQ(Screen("xsellbutton1"), autoExpand ? "130,230,171,251" : "180,270,221,291");
        // The dialog is popped and destroyed so that the next pass builds 'dlg' and 'xs' afresh.
        EXPECT_EQ(Exec("DoPopModal('dlg')"), "");
        manager->DestroyPendingWindows();
    }
}

TEST_F(XSellWindowTest, LinksOpenThroughThePlatformAndOnlyForRealSlots) {
    Describe(kThreeGames);
    Make();
    EXPECT_EQ(Exec("SetupXSell()"), "");
    // Fractions are cut toward zero: 3.9 opens link 3, and -0.5 opens link 0, where rounding down
    // would give -1.
    EXPECT_EQ(Exec("LaunchGameLink(0); LaunchGameLink(2); LaunchGameLink(3.9); LaunchGameLink(-0.5)"), "");
    EXPECT_EQ(platform->opened, (std::vector<std::string>{"https://example.org/", "https://example.org/key",
                                                          "https://example.org/go", "https://example.org/"}));
    platform->opened.clear();
    // Covers an empty slot, a negative number, one too large for an int, not-a-number, a string
    // and no argument. Exec still returns an empty string, so a bad argument ends in the log and
    // does not stop the script.
    EXPECT_EQ(Exec("LaunchGameLink(4); LaunchGameLink(8); LaunchGameLink(-1); LaunchGameLink(1e300); "
                   "LaunchGameLink(0/0); LaunchGameLink('x'); LaunchGameLink()"),
              "");
    EXPECT_TRUE(platform->opened.empty());
    EXPECT_NE(Log().find("LaunchGameLink: link 4 is empty"), std::string::npos);
    EXPECT_NE(Log().find("LaunchGameLink: there is no link with that number"), std::string::npos);
}

TEST_F(XSellWindowTest, WithoutASiteLinkTheSiteButtonIsHiddenAndLinkZeroOpensNothing) {
    Describe("<xsell><gameinfo description='Only' link='https://example.org/1'/></xsell>");
    Make();
    // Link 0 is empty here, yet the script runs on and link 1 opens.
    EXPECT_EQ(Exec("SetupXSell(); LaunchGameLink(0); LaunchGameLink(1)"), "");
    EXPECT_FALSE(Shown("gamesite"));
    EXPECT_EQ(Label("descrip1"), "Only");  // no link text: no link
    EXPECT_EQ(platform->opened, (std::vector<std::string>{"https://example.org/1"}));
}

TEST_F(XSellWindowTest, NoMoreThanSevenGamesAreTaken) {
    std::string xml = "<xsell>";
    // Nine games are two more than are taken; the surplus is dropped with a log line while the
    // first seven keep working.
    for (int n = 1; n <= 9; ++n)
        xml += "<gameinfo description='g" + std::to_string(n) + "' link='https://example.org/" +
               std::to_string(n) + "'/>";
    Describe(xml + "</xsell>");
    TXSellWindow* xs = Make();
    EXPECT_EQ(Exec("SetupXSell(); LaunchGameLink(7); LaunchGameLink(8)"), "");
    EXPECT_EQ(platform->opened, (std::vector<std::string>{"https://example.org/7"}));
    EXPECT_EQ(Label("descrip7"), "g7");
    EXPECT_EQ(Label("descrip8"), "old8");
    EXPECT_FALSE(Shown("descrip8"));
    EXPECT_EQ(xs->GetLink(8), str());
    EXPECT_NE(Log().find("lists more than 7 games"), std::string::npos);
}

TEST_F(XSellWindowTest, ADescriptionThatIsMissingOrNoCrossSellStillHidesAndCentres) {
    const struct {
        const char* name;
        std::string xml;  // empty: no file
    } cases[] = {
        {"missing", ""},
        {"other root", "<games><gameinfo description='x' link='https://example.org/'/></games>"},
        {"broken", "<xsell><gameinfo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case registers nothing, so SetupXSell finds no description at all.
        if (!c.xml.empty()) Describe(c.xml);
        Make();
        EXPECT_EQ(Exec("SetupXSell()"), "");
        for (int n = 1; n <= 8; ++n) EXPECT_FALSE(Shown("descrip" + std::to_string(n))) << n;
        EXPECT_EQ(Label("descrip1"), "old1");
        EXPECT_TRUE(Shown("gamesite"));  // only a description without a site link hides it
        // Centring does not depend on a readable description: the button lands where it does with
        // a valid one.
        EXPECT_EQ(Screen("xsellbutton1"), "381,40,421,60");
        EXPECT_EQ(Exec("DoPopModal('dlg')"), "");
        manager->DestroyPendingWindows();
        // Withdrawing the text keeps each case independent of the one before, whatever their
        // order.
        RegisterMemoryFile("xsell/xsell.xml", nullptr, 0);
    }
}

TEST_F(XSellWindowTest, TheConfigKeyNamesTheDescriptionAndADescripThatIsNoTextKeepsItsLink) {
    Describe("<xsell><gameinfo description='d' linktext='l' link='https://example.org/a'/></xsell>",
             "xsell/other.xml");
    // descrip1 is a plain Window that cannot take a label, and the other slots, buttons and logos
    // are absent. Setup must pass over them and still store the link. The description is
    // registered only under the configured name, so the opened address shows that config was
    // followed.
    Dialog(
        "XSellWindow { name = 'xs', w = 800, h = 600, config = 'xsell/other.xml', "
        "Window { name = 'descrip1', w = 10, h = 10 } }");
    EXPECT_EQ(Exec("SetupXSell(); LaunchGameLink(1)"), "");
    EXPECT_EQ(platform->opened, (std::vector<std::string>{"https://example.org/a"}));
}

TEST_F(XSellWindowTest, TheNewestWindowOwnsTheFunctionsAndAGoneWindowIsNeverCalled) {
    Describe(kThreeGames);
    Make();
    EXPECT_EQ(Exec("DoPopModal('dlg')"), "");
    // Popping alone is not enough for this test: the window must really be destroyed before the
    // script functions are called again.
    manager->DestroyPendingWindows();
    EXPECT_EQ(Exec("SetupXSell(); LaunchGameLink(0)"), "");
    EXPECT_TRUE(platform->opened.empty());
    EXPECT_NE(Log().find("SetupXSell: there is no cross-sell window"), std::string::npos);

    // A new window takes the functions over, and the single opened address shows that the earlier
    // call left nothing behind.
    Make();
    EXPECT_EQ(Exec("SetupXSell(); LaunchGameLink(0)"), "");
    EXPECT_EQ(platform->opened, (std::vector<std::string>{"https://example.org/"}));
}

}  // namespace
}  // namespace VO50::test
