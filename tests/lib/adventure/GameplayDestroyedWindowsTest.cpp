// Windows of the location's description that the play window, its HUD or
// the conversation controller keep without owning them, destroyed by a
// script: each is done without, with a log line, and the location still
// answers the player's clicks.

#include <gtest/gtest.h>

#include <string>

#include "lib/adventure/GameplayInventory.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// Where the test location puts the key in the hall.
constexpr int kKeyItemX = 624, kKeyItemY = 512;

struct DestroyCase {
    const char* name;
    const char* destroy;  // run in the main script
    const char* then;     // run a few frames later ("" for nothing)
    const char* line;     // the log line that says what went
    int x, y;             // a click where the window was
};

class GameplayDestroyedWindow : public GameplayLocationGl, public ::testing::WithParamInterface<DestroyCase> {
protected:
    void SetUp() override {
        GameplayLocationGl::SetUp();
        ASSERT_EQ(Exec("function MousePointer(over) end"), "");
    }
};

TEST_P(GameplayDestroyedWindow, IsDoneWithoutAndTheLocationStillAnswersAClick) {
    const DestroyCase& c = GetParam();
    TestGameplay* gp = OpenLocation();
    ASSERT_NE(gp, nullptr);
    ASSERT_TRUE(RunUntil(gp, Gameplay::kPlay)) << Log();
    ASSERT_EQ(Exec(c.destroy), "");
    for (int i = 0; i < 5; ++i) Frame();
    if (*c.then) {
        ASSERT_EQ(Exec(c.then), "");
    }
    ClickAt(c.x, c.y);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_NE(Log().find(c.line), std::string::npos) << Log();

    // The key in the hall is still found by a click.
    ASSERT_TRUE(RunUntil(gp, Gameplay::kPlay)) << Log();
    ClickAt(kKeyItemX, kKeyItemY);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    EXPECT_TRUE(RunUntil(gp, Gameplay::kPlay)) << Log();
    EXPECT_EQ(gp->FindInventory("key")->GetPartsCounted(), 1);
}

const DestroyCase kDestroyCases[] = {
    {"Hud", "DestroyWindow('hud')", "", "The play window's HUD was destroyed", 40, 728},
    {"LogButton", "DestroyWindow('conversationlog')", "",
     "Conversation log: its button was destroyed; the log can no longer be opened", 40, 728},
    {"LeftButton", "DestroyWindow('inventoryleft')", "HudLeftClick()",
     "HUD: its button 'inventoryleft' was destroyed", 82, 728},
    {"RightButton", "DestroyWindow('inventoryright')", "HudRightClick()",
     "HUD: its button 'inventoryright' was destroyed", 802, 728},
    {"PauseButton", "DestroyWindow('pause')", "", "HUD: its button 'pause' was destroyed", 984, 728},
};
INSTANTIATE_TEST_SUITE_P(Location, GameplayDestroyedWindow, ::testing::ValuesIn(kDestroyCases),
                         [](const ::testing::TestParamInfo<DestroyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace zvlib::test
