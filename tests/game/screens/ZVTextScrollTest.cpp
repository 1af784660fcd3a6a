// The text scroll: the distance and time of a roll, the header mark-up, a
// long line and the line ends, the completion command, pause, resume and
// restart, the deactivation press, broken descriptions, and the rolling
// text on the GL device.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "game/base/GameMessages.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/frame/TransformManager.h"
#include "lib/widgets/TextObject.h"
#include "tests/game/screens/ScreensTestSupport.h"

namespace velmora::test {
namespace {

class TextScrollTest : public ScreensFixture {
protected:
    // A scroll 400 pixels high over the file, with a 20-point font.
    ZVTextScroll* OpenScroll(const std::string& file, const std::string& extra = "scrollspeed = 100,") {
        Open("credits",
             "TextScroll { name = 'scroll', x = 0, y = 0, w = 1024, h = 400, file = '" + file +
                 "', headerfont = '<font color=\"#e0b040\">', "
                 "completestring = 'gDone = (gDone or 0) + 1', " +
                 extra +
                 " text = { x = 0, y = 0, w = 1024, h = 2000, font = { 'fonts/default.mvec', 20 } }, "
                 "Button { name = 'menu', x = 10, y = 10, w = 80, h = 30 } }");
        return Find<ZVTextScroll>("scroll");
    }
    std::string File(const std::string& text) { return prefsFolder.WriteFile("credits.txt", text); }
};

TEST_F(TextScrollTest, FiveLinesRollTheirHeightAndTheWindowsAtTheSpeedThenTheCommandRunsOnce) {
    ZVTextScroll* scroll = OpenScroll(File("one\ntwo\nthree\nfour\nfive\n"));
    ASSERT_NE(scroll, nullptr);
    // 5 x (20 + 1) + 400 pixels at 100 a second: 5050 ms.
    EXPECT_EQ(scroll->GetTotalHeight(), 505u);
    RunTo(32);
    EXPECT_NEAR(scroll->GetScrollY(), 400.0f, 5.0f);
    RunTo(2541);
    EXPECT_NEAR(scroll->GetScrollY(), 400.0f - 252.5f, 3.0f);
    RunTo(5040);
    EXPECT_EQ(Eval("gDone"), "nil");
    RunTo(5120);
    EXPECT_FLOAT_EQ(scroll->GetScrollY(), -105.0f);
    EXPECT_EQ(Eval("gDone"), "1");
    RunTo(8000);
    EXPECT_EQ(Eval("gDone"), "1");

    // Again from below: once more when it has run.
    ASSERT_EQ(Exec("RestartTextScroll()"), "");
    RunFor(48);
    EXPECT_NEAR(scroll->GetScrollY(), 400.0f, 8.0f);
    RunFor(5100);
    EXPECT_EQ(Eval("gDone"), "2");
}

// A restart while the text still rolls starts it again from below at once,
// in place of the move under way: the command runs once, when the new move
// has run its whole time, not when the first would have ended.
TEST_F(TextScrollTest, ARestartWhileRollingStartsAgainAndTheCommandWaitsForTheNewRoll) {
    ZVTextScroll* scroll = OpenScroll(File("one\ntwo\nthree\nfour\nfive\n"));
    ASSERT_NE(scroll, nullptr);
    // 505 pixels at 100 a second: 5050 ms a roll.
    RunTo(2541);
    ASSERT_LT(scroll->GetScrollY(), 200.0f);
    ASSERT_EQ(Exec("RestartTextScroll()"), "");
    RunFor(48);
    EXPECT_NEAR(scroll->GetScrollY(), 400.0f, 8.0f);
    RunTo(5120);  // the first roll is over
    EXPECT_EQ(Eval("gDone"), "nil");
    EXPECT_GT(scroll->GetScrollY(), 100.0f);
    RunTo(2541 + 5050 - 80);
    EXPECT_EQ(Eval("gDone"), "nil");
    RunTo(2541 + 5050 + 80);
    EXPECT_EQ(Eval("gDone"), "1");
    EXPECT_FLOAT_EQ(scroll->GetScrollY(), -105.0f);
    RunFor(2000);
    EXPECT_EQ(Eval("gDone"), "1");
}

// A script that restarts the roll in a loop leaves one roll: the frames
// after move the text once, and the command runs once, at that roll's end.
TEST_F(TextScrollTest, RestartsInALoopLeaveOneRoll) {
    ZVTextScroll* scroll = OpenScroll(File("one\ntwo\nthree\nfour\nfive\n"));
    ASSERT_NE(scroll, nullptr);
    zvlib::TransformManager* tweens = zvlib::TransformManager::Instance();
    RunTo(1000);
    ASSERT_EQ(Exec("for i = 1, 100000 do RestartTextScroll() end"), "");
    EXPECT_EQ(tweens->GetSequenceCount(scroll->GetScrollTransform()), 1u);
    size_t most = 0;
    for (int frame = 0; frame < 30; ++frame) {
        RunFor(16);
        most = std::max(most, tweens->GetSequenceCount(scroll->GetScrollTransform()));
    }
    EXPECT_EQ(most, 1u);
    RunTo(1000 + 5050 + 80);
    EXPECT_EQ(Eval("gDone"), "1");
    EXPECT_EQ(tweens->GetSequenceCount(scroll->GetScrollTransform()), 0u);
}

TEST_F(TextScrollTest, HeadersTakeTheHeaderFontAndEveryBracketIsReplaced) {
    struct Case {
        const char* line;
        const char* shown;
    } cases[] = {
        {"[Music] by us", "<font color=\"#e0b040\">Music</font> by us"},
        {"no header", "no header"},
        {"]odd[", "</font>odd<font color=\"#e0b040\">"},
        {"[[two]]", "<font color=\"#e0b040\"><font color=\"#e0b040\">two</font></font>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZVTextScroll::ConvertMarkup(c.line, "<font color=\"#e0b040\">"), str(c.shown)) << c.line;
    ZVTextScroll* scroll = OpenScroll(File("[Made by]\nthe team\n"));
    EXPECT_EQ(scroll->GetWholeText(), str("<font color=\"#e0b040\">Made by</font>\nthe team\n"));
}

// Only the line end goes: a line past the reader's 1023 bytes stays whole,
// "\r\n", "\n" and a lone "\r" each end a line, and a last line without
// its end keeps its last letter.
TEST_F(TextScrollTest, LinesArriveWholeAndLoseOnlyTheirEnd) {
    const std::string longLine(3000, 'a');
    const std::string exact(1023, 'b');
    ZVTextScroll* scroll = OpenScroll(File(longLine + "\n" + exact + "\nshort\r\ncr\r\r\nlast"));
    EXPECT_EQ(scroll->GetWholeText(), str((longLine + "\n" + exact + "\nshort\ncr\n\nlast\n").c_str()));
    EXPECT_EQ(scroll->GetTotalHeight(), 6u * 21u + 400u);
}

// A file written with lone "\r" line ends (as old Mac editors do) rolls
// line by line like any other.
TEST_F(TextScrollTest, LinesEndingInALoneReturnRollAsSeparateLines) {
    ZVTextScroll* scroll = OpenScroll(File("[Credits]\rone\rtwo\rthree\r"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->GetWholeText(), str("<font color=\"#e0b040\">Credits</font>\none\ntwo\nthree\n"));
    EXPECT_EQ(scroll->GetTotalHeight(), 4u * 21u + 400u);
}

// The application going away presses "menu"; while the script has paused
// the roll nothing is pressed and the pause outlasts the return.
TEST_F(TextScrollTest, DeactivationPressesMenuUnlessThePauseHolds) {
    ZVTextScroll* scroll = OpenScroll(File("a\nb\n"));
    // The script hears the presses.
    ASSERT_EQ(Start("while true do local msg = WaitForMessage() "
                    "if msg ~= nil and msg.type == kButtonPress and msg.name == 'menu' then "
                    "gMenu = (gMenu or 0) + 1 end end"),
              0);
    RunTo(500);
    Post(kMessageDeactivated);
    RunFor(32);
    EXPECT_EQ(Eval("gMenu"), "1");

    ASSERT_EQ(Exec("PauseTextScroll()"), "");
    EXPECT_TRUE(scroll->IsPaused());
    const float y = scroll->GetScrollY();
    zvlib::TransformManager::Instance()->PauseAll();
    Post(kMessageDeactivated);
    RunFor(300);
    EXPECT_EQ(Eval("gMenu"), "1");
    zvlib::TransformManager::Instance()->ResumeAll();
    Post(kMessageActivated);
    RunFor(300);
    EXPECT_FLOAT_EQ(scroll->GetScrollY(), y);
    ASSERT_EQ(Exec("ResumeTextScroll()"), "");
    RunFor(300);
    EXPECT_LT(scroll->GetScrollY(), y - 20.0f);
}

TEST_F(TextScrollTest, ThePauseHoldsTheCommandBack) {
    ZVTextScroll* scroll = OpenScroll(File("a\n"), "scrollspeed = 1000,");
    // The frame that ends the roll; the command would run at the next.
    while (!scroll->IsFinished() && now < 2000) RunFor(1);
    ASSERT_TRUE(scroll->IsFinished());
    ASSERT_EQ(Exec("PauseTextScroll()"), "");
    EXPECT_EQ(Eval("gDone"), "nil");
    RunFor(200);
    EXPECT_EQ(Eval("gDone"), "nil");
    ASSERT_EQ(Exec("ResumeTextScroll()"), "");
    RunFor(32);
    EXPECT_EQ(Eval("gDone"), "1");
}

TEST_F(TextScrollTest, BrokenDescriptionsAreSaidAndNothingRolls) {
    struct Case {
        const char* name;
        std::string file;
        const char* extra;
        const char* said;
        const char* done;  // the command's runs after six seconds
    } cases[] = {
        {"no speed", File("a\n"), "scrollspeed = 0,",
         "TextScroll scroll: \"scrollspeed\" 0 is not above 0; the text does not roll", "nil"},
        {"backwards", File("a\n"), "scrollspeed = -5,",
         "TextScroll scroll: \"scrollspeed\" -5 is not above 0; the text does not roll", "nil"},
        // No text: the empty window's height rolls by, and the screen ends.
        {"no file", "::/nonexistent/credits.txt", "scrollspeed = 100,",
         "TextScroll scroll: the text file \"::/nonexistent/credits.txt\" cannot be read; nothing rolls",
         "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZVTextScroll* scroll = OpenScroll(c.file, c.extra);
        ASSERT_NE(scroll, nullptr);
        EXPECT_NE(Log().find(c.said), std::string::npos) << Log();
        RunFor(6000);
        EXPECT_TRUE(manager->Draw());
        EXPECT_EQ(Eval("gDone"), c.done);
        ASSERT_EQ(Exec("gDone = nil RestartTextScroll() PopModal('credits')"), "");
        RunFor(32);
    }
    EXPECT_EQ(Eval("PauseTextScroll"), "nil");
}

// A script that restarts a roll that cannot roll, in a loop: its line is
// said once, not once a call.
TEST_F(TextScrollTest, ARestartInALoopIsSaidABoundedNumberOfTimes) {
    ZVTextScroll* scroll = OpenScroll(File("a\n"), "scrollspeed = 0,");
    ASSERT_NE(scroll, nullptr);
    const std::string line = "TextScroll scroll: \"scrollspeed\" 0 is not above 0; the text does not roll";
    ASSERT_EQ(Exec("for i = 1, 1000 do RestartTextScroll() end"), "");
    const std::string log = Log();
    size_t lines = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++lines;
    EXPECT_EQ(lines, 1u);
}

TEST_F(TextScrollTest, WithoutItsTextTableTheScrollAsksToQuit) {
    Open("credits", "TextScroll { name = 'scroll', w = 1024, h = 400, file = 'x', scrollspeed = 10 }");
    EXPECT_NE(Log().find("ERROR:No text table!   FILE:zvtextscroll LINE:"), std::string::npos) << Log();
    RunFor(64);
    EXPECT_TRUE(manager->Draw());
}

// --- on the GL device ------------------------------------------------------------

class TextScrollGl : public ScreensGl {
protected:
    void SetUp() override {
        ScreensGl::SetUp();
        const std::string font = std::string(ZV_SOURCE_DIR) + "/assets/fonts/default.mvec";
        std::ifstream in(font, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        world->files.Add("fonts/default.mvec", VO50::test::Bytes(bytes.begin(), bytes.end()));
    }
    // Pixels of a colour family in a band of rows.
    int Count(const std::vector<uint32_t>& px, int top, int bottom, bool gold) {
        int n = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, kH); ++y)
            for (int x = 0; x < kW; ++x) {
                const uint32_t c = At(px, x, y);
                const bool isGold = Red(c) > 150 && Blue(c) < 100;
                const bool isWhite = Red(c) > 150 && Blue(c) > 150;
                if (gold ? isGold : isWhite) ++n;
            }
        return n;
    }
};

// The header line in gold above the white line, both rising.
TEST_F(TextScrollGl, TheHeaderRollsUpInItsFontAboveThePlainLine) {
    const std::string file = prefsFolder.WriteFile("credits.txt", "[Credits]\nplain words\n");
    Open("credits", "TextScroll { name = 'scroll', x = 0, y = 0, w = 1024, h = 768, file = '" + file +
                        "', headerfont = '<font color=\"#e0b040\">', scrollspeed = 200, "
                        "text = { x = 0, y = 0, w = 1024, h = 200, flags = 1, "
                        "font = { 'fonts/default.mvec', 40, { 1, 1, 1, 1 } } } }");
    RunTo(1200);  // about 230 pixels up from the bottom
    std::vector<uint32_t> px = Screen();
    auto* scroll = Find<ZVTextScroll>("scroll");
    ASSERT_NE(scroll, nullptr);
    const int top = int(scroll->GetScrollY());
    ASSERT_GT(top, 400);
    ASSERT_LT(top, 700);
    EXPECT_GT(Count(px, top, top + 41, true), 100);
    EXPECT_EQ(Count(px, top, top + 41, false), 0);
    EXPECT_GT(Count(px, top + 41, top + 82, false), 100);
    EXPECT_EQ(Count(px, top + 41, top + 82, true), 0);
    EXPECT_EQ(Count(px, 0, top - 2, true) + Count(px, 0, top - 2, false), 0);
}

}  // namespace
}  // namespace velmora::test
