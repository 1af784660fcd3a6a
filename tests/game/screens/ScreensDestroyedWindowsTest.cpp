// Windows of a screen's description that the screen keeps without owning
// them, destroyed by a script: the main menu's row buttons and character
// effects, the help screens' page buttons. Each is done without, with one
// log line, and the screen goes on: the row is laid out again, the pages
// still turn. Run it in the AddressSanitizer build as well.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/widgets/KTButton.h"
#include "lib/widgets/TextObject.h"
#include "tests/game/screens/ScreensTestSupport.h"

namespace velmora::test {
namespace {

// The row's buttons 120, 100, 160, 80 and 140 pixels wide, two character
// effects.
std::string RowMenu() {
    return "MainMenu { name = 'menu', x = 0, y = 0, w = 1024, h = 768, "
           "AnimatedBitmap { name = 'middle_ring', x = 512, y = 400, children = { action = 'showall', "
           "list = { { name = 'menu_greenman', x = 200, y = 0 }, { name = 'menu_redlady', x = 0, y = -200 } "
           "} "
           "} }, "
           "ParticleWindow { name = 'greenman', x = 0, y = 0, w = 1024, h = 768, script = gSilent, "
           "data = { dLocus = { 0, 0 } } }, "
           "ParticleWindow { name = 'redlady', x = 0, y = 0, w = 1024, h = 768, script = gSilent, "
           "data = { dLocus = { 0, 0 } } }, "
           "Button { name = 'options', x = 0, y = 680, w = 120, h = 40 }, "
           "Button { name = 'helpscreen', x = 0, y = 680, w = 100, h = 40 }, "
           "Button { name = 'changeplayer', x = 0, y = 680, w = 160, h = 40 }, "
           "Button { name = 'exit', x = 0, y = 680, w = 80, h = 40 }, "
           "Button { name = 'moregames', x = 0, y = 680, w = 140, h = 40 } }";
}

struct MenuCase {
    const char* name;
    const char* destroyed;
    const char* line;
    std::vector<int> row;  // the shown row buttons' left edges afterwards
};

class MenuDestroyed : public ScreensFixture, public ::testing::WithParamInterface<MenuCase> {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        ASSERT_EQ(Exec("gSilent = 'SetNumParticles(10)'"), "");
        // A player: "changeplayer" is in the row.
        ASSERT_EQ(Exec("CreateNewUser('Ann')"), "");
    }
    // Frames with the menu drawn after each, as the program's loop does.
    void DrawnFrames(int n) {
        for (int i = 0; i < n; ++i) {
            RunFor(16);
            EXPECT_TRUE(manager->Draw());
        }
    }
    std::vector<int> Row() {
        std::vector<int> lefts;
        for (const char* name : {"options", "helpscreen", "changeplayer", "exit", "moregames"}) {
            auto* b = Find<zvlib::KTButton>(name);
            if (b && !b->hidden) lefts.push_back(b->GetLeft());
        }
        return lefts;
    }
};

TEST_P(MenuDestroyed, IsDoneWithoutAndTheRowIsLaidOutAgain) {
    const MenuCase& c = GetParam();
    Open("mainmenu", RowMenu());
    ASSERT_NE(Find<QLNMainMenu>("menu"), nullptr);
    DrawnFrames(2);
    ASSERT_EQ(Row(), std::vector<int>({282, 402, 502, 662}));

    ASSERT_EQ(Exec(std::string("DestroyWindow('") + c.destroyed + "')"), "");
    DrawnFrames(4);
    // The player count changes: the row follows it without the lost button.
    ASSERT_EQ(Exec("CreateNewUser('Bo')"), "");
    DrawnFrames(2);
    const std::string log = Log();
    const size_t at = log.find(c.line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(c.line, at + 1), std::string::npos) << "said more than once\n" << log;
    EXPECT_EQ(Row(), c.row);
}

const MenuCase kMenuCases[] = {
    {"ChangePlayer",
     "changeplayer",
     "MainMenu menu: its button 'changeplayer' was destroyed; the row goes on "
     "without it",
     {362, 482, 582}},
    {"Options",
     "options",
     "MainMenu menu: its button 'options' was destroyed; the row goes on without it",
     {342, 442, 602}},
    {"Effect",
     "greenman",
     "MainMenu menu: the effect 'greenman' was destroyed; the menu goes on without it",
     {282, 402, 502, 662}},
};
INSTANTIATE_TEST_SUITE_P(Menu, MenuDestroyed, ::testing::ValuesIn(kMenuCases),
                         [](const ::testing::TestParamInfo<MenuCase>& info) { return info.param.name; });

// --- the help screens ----------------------------------------------------------

class HelpDestroyed : public ScreensFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        LoadStrings(Row("help_page1", "Walk") + Row("help_page2", "Look") + Row("help_page3", "Use"));
    }
    std::string Shown(HelpPageScreen* screen) {
        return screen->GetText() ? screen->GetText()->GetText().CStr() : "(no text)";
    }
};

TEST_P(HelpDestroyed, ThePagesStillTurnWithoutThePageButton) {
    const std::string button = GetParam();
    Open("helpmodal",
         "HelpWindow { name = 'help', x = 0, y = 0, w = 1024, h = 768, textobject = { x = 100, y = 500, w = "
         "800, h = 120 }, textformat = 'help_page%d', numberofpages = 3, fadetime = 100, "
         "Button { name = 'pageleft', x = 40, y = 600, w = 60, h = 40 }, "
         "Button { name = 'pageright', x = 900, y = 600, w = 60, h = 40 } }");
    auto* help = Find<HelpScreen>("help");
    ASSERT_NE(help, nullptr);
    RunFor(200);
    ASSERT_EQ(Exec("DestroyWindow('" + button + "')"), "");
    RunFor(32);
    // Right to the last page and back to the first: each end hides and
    // shows the page buttons that are left.
    for (const char* turn : {"MoveRight()", "MoveRight()", "MoveLeft()", "MoveLeft()"}) {
        ASSERT_EQ(Exec(turn), "");
        RunFor(300);
    }
    EXPECT_EQ(help->GetCurrentPage(), 0);
    EXPECT_EQ(Shown(help), "Walk");
    ASSERT_EQ(Exec("MoveRight()"), "");
    RunFor(300);
    EXPECT_EQ(Shown(help), "Look");
    const std::string line =
        "HelpScreen help: its button '" + button + "' was destroyed; the pages turn without it";
    const std::string log = Log();
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "said more than once\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Help, HelpDestroyed, ::testing::Values("pageleft", "pageright"));

TEST_F(HelpDestroyed, TheMagicHelpOpensWithoutItsPageButtons) {
    Record().magicsOwned = 1;
    Open("magichelp",
         "MagicHelpWindow { name = 'mh', textobject = { w = 400, h = 100 }, textformat = 'help_page%d', "
         "fadetime = 100, Button { name = 'pageleft' }, Button { name = 'pageright' } }");
    auto* help = Find<MagicHelpScreen>("mh");
    ASSERT_NE(help, nullptr);
    ASSERT_EQ(Exec("DestroyWindow('pageleft'); DestroyWindow('pageright')"), "");
    RunFor(200);
    ASSERT_EQ(Exec("FadeOutHelpScreen()"), "");
    RunFor(200);
    EXPECT_FLOAT_EQ(help->GetPageAlpha(), 0.0f);
    EXPECT_EQ(help->GetPageButton(0), nullptr);
    EXPECT_NE(
        Log().find("MagicHelpScreen mh: its button 'pageright' was destroyed; the pages turn without it"),
        std::string::npos)
        << Log();
}

}  // namespace
}  // namespace velmora::test
