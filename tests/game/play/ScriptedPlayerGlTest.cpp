// The walks' scripted player on what a script can do to the windows it
// finds: a button a script moved to the edge of the int range is still
// aimed at its middle.

#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
}  // namespace velmora::test
