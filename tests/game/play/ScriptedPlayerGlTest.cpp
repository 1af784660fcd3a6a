// The walks' scripted player on what a script can do to the windows it
// finds: a button a script moved to the edge of the int range is still
// aimed at its middle.

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

#include "tests/game/play/Location01Walk.h"

namespace velmora::test {
namespace {

class ScriptedPlayerGlTest : public Location01Walk {};

TEST_F(ScriptedPlayerGlTest, AButtonMovedToTheEdgeOfTheIntRangeIsAimedAtItsMiddle) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    for (const char* at : {"2147483647, 2147483647", "-2147483647, -2147483647"}) {
        ASSERT_EQ(Exec(std::string("SetPosition('book', ") + at + ")"), "");
        VO50::TWindow* book = manager->GetTopModal()->FindChild("book", -1);
        ASSERT_NE(book, nullptr);
        const VO50::TRect r = book->ScreenRect();
        const std::optional<Point> p = ButtonPoint("book");
        ASSERT_TRUE(p) << at;
        EXPECT_EQ(int64_t(p->x), (int64_t(r.left) + r.right) / 2) << at;
        EXPECT_EQ(int64_t(p->y), (int64_t(r.top) + r.bottom) / 2) << at;
        EXPECT_GE(p->x, std::min(r.left, r.right)) << at;
        EXPECT_GE(p->y, std::min(r.top, r.bottom)) << at;
    }
}

// A window script that moves the play window past the layout's range (to
// -2^63 or -2^31, as the int holds it, or past the far end) leaves it where
// the player sees it, at the default place, with a line in the log for
// each axis; the first time, the journal then opens over it and its close
// button shuts it, each by a click where it is drawn. The script then puts
// the window back.
TEST_F(ScriptedPlayerGlTest, APlayWindowMovedPastTheLayoutsRangeStaysWhereThePlayerSeesIt) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(HearTheWelcome());
    ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
    const VO50::TRect placed = gp->GetRect();
    ASSERT_EQ(placed.left, 0);
    ASSERT_EQ(placed.top, 0);
    bool first = true;
    for (const char* at : {"-2^63, -2^31", "-2^31, -2^63", "2^31 - 1, 2^63"}) {
        SCOPED_TRACE(at);
        const size_t before = NewLog().size();
        ASSERT_EQ(Exec(std::string("SetPosition('gp', ") + at + ")"), "");
        EXPECT_EQ(gp->GetRect(), placed);
        const std::string said = NewLog().substr(before);
        for (const char* axis : {"x", "y"}) {
            const std::regex line(std::string("Window 'gp': place -?\\d+ for '") + axis +
                                  "' is out of range \\(-16777216 to 16777216\\); 0 is used");
            EXPECT_TRUE(std::regex_search(said, line)) << axis << "\n" << said;
        }
        if (first) {
            ASSERT_NO_FATAL_FAILURE(OpenAndCloseTheJournal());
            first = false;
        } else {
            Frames(3);
        }
        EXPECT_EQ(gp->GetRect(), placed);
        ASSERT_EQ(Exec("SetPosition('gp', 0, 0)"), "");
    }
}

}  // namespace
}  // namespace velmora::test
