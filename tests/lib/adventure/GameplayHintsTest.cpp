// Hints: which inventory can be hinted, the choice in the HUD, the scene
// jump to a hinted item, the cancel, and the report when no item is left.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "lib/adventure/Gameplay.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayScene.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// Drives a play window's hint flow from the button press to the hinted item. The fixture starts a
// game with one inventory in the strip and sets whether the scene and its item are active, since
// both decide if there is anything to hint. The tests then open the choice, run frames until the
// HUD is no longer busy and pick an inventory, which shows the hint at once or changes the scene
// first. The state word tells which stage was reached, and the waits are bounded so that a stuck
// stage fails a check.
class Hints : public InventoryInPlay {
protected:
    // The purse in the strip; its only item, the coin, lies in the attic.
    TestGameplay* StartWithPurse(bool atticActive, bool coinActive) {
        TestGameplay* gp = StartWith({"purse"});
        if (!gp) return nullptr;
        gp->FindScene("attic")->SetActive(atticActive);
        if (coinActive) Item(gp, "attic", "coin");
        return gp;
    }
    // BeginHint, then frames until the choices have slid in.
    void ChoicesShown(TestGameplay* gp) {
        // The ASSERT macros below need a function that returns void. A failed one leaves only this
        // helper, so the calling test still runs on after it.
        gp->BeginHint();
        for (int i = 0; i < 20 && gp->IsHudBusy(); ++i) Run(gp, 1);
        ASSERT_FALSE(gp->IsHudBusy());
        ASSERT_TRUE(hud->IsHintMode());
    }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        // The search resumes one character after each match, so overlapping matches count too:
        // "aa" is found twice in "aaa".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

struct HintableCase {
    const char* name;
    bool atticActive;
    bool coinActive;
    bool hintable;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the raw bytes of the struct.
void PrintTo(const HintableCase& c, std::ostream* os) {
    *os << c.name;
}

class HintableInventory : public Hints, public ::testing::WithParamInterface<HintableCase> {};

TEST_P(HintableInventory, OnlyAnActiveItemInAnActiveSceneMakesInventoryHintable) {
    const HintableCase& c = GetParam();
    TestGameplay* gp = StartWithPurse(c.atticActive, c.coinActive);
    ASSERT_NE(gp, nullptr);
    GameplayInventory* purse = gp->FindInventory("purse");
    EXPECT_EQ(gp->IsInventoryHintable(purse), c.hintable);
    EXPECT_EQ(gp->HasHintableInventory(), c.hintable);
    std::vector<GameplayInventory*> list;
    gp->GetHintableInventory(list);
    EXPECT_EQ(list.size(), c.hintable ? 1u : 0u);
    str tooltip;
    gp->GetHintTooltip(tooltip);
    EXPECT_EQ(tooltip, str(c.hintable ? "hint_ok" : "hint_none"));

    // The hint button starts the choice only with something to hint.
    PointAt(950, 720);
    Click(gp, 16);
    EXPECT_EQ(hud->presses, c.hintable ? 1 : 0);
    // With nothing to hint the click must leave the window in play, not in a choice with no
    // entries.
    EXPECT_EQ(gp->GetStateWord(), c.hintable ? Gameplay::kHintSelect : Gameplay::kPlay);
    EXPECT_EQ(hud->IsHintMode(), c.hintable);
    EXPECT_EQ(gp->IsHintChoice(), c.hintable);
}

// Each refused row switches off just one condition, so a check that ignored either the scene or
// the item would fail here.
const HintableCase kHintable[] = {
    {"ActiveItemInActiveScene", true, true, true},
    {"ActiveItemInInactiveScene", false, true, false},
    {"InactiveItemInActiveScene", true, false, false},
};
INSTANTIATE_TEST_SUITE_P(Scenes, HintableInventory, ::testing::ValuesIn(kHintable),
                         [](const ::testing::TestParamInfo<HintableCase>& info) { return info.param.name; });

TEST_F(Hints, AChoiceInAnotherSceneChangesTheSceneAndHintsAfterTheFadeIn) {
    TestGameplay* gp = StartWithPurse(true, true);
    ASSERT_NE(gp, nullptr);
    GameplayInventory* purse = gp->FindInventory("purse");
    GameplayItem* coin = gp->FindScene("attic")->FindItem("coin");
    ChoicesShown(gp);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kHintSelect);

    gp->HintInventory(purse, true);  // what a click on the purse's choice does
    // The coin lies in another scene, so the choice only stores the request and starts the
    // transition. The hinted item stays null until the attic is the current scene.
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kTransition);
    EXPECT_EQ(gp->GetNextScene(), str("attic"));
    EXPECT_TRUE(gp->IsHintInventoryRequested());
    EXPECT_EQ(gp->GetInventoryToHint(), purse);
    EXPECT_FALSE(hud->IsEnabled());
    EXPECT_EQ(gp->GetHintedItem(), nullptr);

    for (int i = 0; i < 20 && gp->GetStateWord() != Gameplay::kHintShown; ++i) Run(gp, 1);
    EXPECT_EQ(gp->GetCurrentScene()->GetName(), str("attic"));
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kHintShown);
    EXPECT_EQ(gp->GetHintedItem(), coin);
    EXPECT_FALSE(gp->IsHintInventoryRequested());
    // Comparing the whole vector proves that the HUD was told once, with true for a completed
    // choice. A cancel sends false instead.
    EXPECT_EQ(hud->endNotices, std::vector<bool>({true}));
}

TEST_F(Hints, AChoiceInTheCurrentSceneHintsAtOnce) {
    TestGameplay* gp = StartWith({"vase"});
    ASSERT_NE(gp, nullptr);
    gp->FindScene("hall")->SetActive(true);
    Item(gp, "hall", "shard2");
    ChoicesShown(gp);
    gp->HintInventory(gp->FindInventory("vase"), true);
    // No frame runs between the choice and this check, so a hint in the current scene may not wait
    // for an update.
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kHintShown);
    EXPECT_EQ(gp->GetHintedItem(), gp->FindScene("hall")->FindItem("shard2"));
}

struct ChoiceClick {
    const char* name;
    int x, y;
    bool cancels;
};
void PrintTo(const ChoiceClick& c, std::ostream* os) {
    *os << c.name;
}

class HintChoiceClick : public Hints, public ::testing::WithParamInterface<ChoiceClick> {};

TEST_P(HintChoiceClick, OutsideTheHudCancelsAndOnItsBackgroundNothingHappens) {
    const ChoiceClick& c = GetParam();
    TestGameplay* gp = StartWithPurse(true, true);
    ASSERT_NE(gp, nullptr);
    ChoicesShown(gp);
    PointAt(c.x, c.y);
    Click(gp, 16);
    if (!c.cancels) {
        EXPECT_EQ(gp->GetStateWord(), Gameplay::kHintSelect);
        EXPECT_TRUE(hud->IsHintMode());
        EXPECT_TRUE(hud->endNotices.empty());
        EXPECT_EQ(gp->GetCursorKind(), Gameplay::kCursorHint);
        return;
    }
    // Hint mode ends with the click itself, but the HUD stays busy while the strip slides back.
    // The state word is therefore checked only after the loop.
    EXPECT_TRUE(gp->IsHudBusy());
    EXPECT_FALSE(hud->IsHintMode());
    EXPECT_EQ(hud->endNotices, std::vector<bool>({false}));
    EXPECT_EQ(gp->GetCursorKind(), Gameplay::kCursorDefault);
    for (int i = 0; i < 20 && gp->IsHudBusy(); ++i) Run(gp, 1);
    EXPECT_FALSE(gp->IsHudBusy());
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_TRUE(hud->IsEnabled());
    // The whole list is compared, so a choice left behind in the strip or a purse restored twice
    // would fail.
    EXPECT_EQ(hud->GetStrip(), GameplayHud::InventoryList({gp->FindInventory("purse")}));
}

const ChoiceClick kChoiceClicks[] = {
    {"OutsideTheHud", 500, 300, true},
    {"OnTheHudBackground", 500, 720, false},
};
INSTANTIATE_TEST_SUITE_P(Clicks, HintChoiceClick, ::testing::ValuesIn(kChoiceClicks),
                         [](const ::testing::TestParamInfo<ChoiceClick>& info) { return info.param.name; });

TEST_F(Hints, NoItemLeftToHintIsReportedOnceAndTheRequestIsDropped) {
    TestGameplay* gp = StartWithPurse(true, false);
    ASSERT_NE(gp, nullptr);
    const std::string line = "ERROR:Cannot find item to hint for inventory 'purse'   FILE:gameplay LINE:1890";
    // The state is set by hand because the hint button would not start a choice here: the purse
    // has no active item.
    gp->SetStateWord(Gameplay::kHintSelect);
    gp->HintInventory(gp->FindInventory("purse"), true);
    EXPECT_EQ(Count(Log(), line), 1u);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kHintSelect);

    // The item goes while the scene changes to it: the request fails once.
    GameplayItem* coin = Item(gp, "attic", "coin");
    gp->SetStateWord(Gameplay::kPlay);
    gp->HintInventory(gp->FindInventory("purse"), true);
    ASSERT_TRUE(gp->IsHintInventoryRequested());
    // Only the active bit is cleared. The cast is needed because ~ promotes its operand to int.
    coin->SetFlags(coin->GetFlags() & uint8_t(~GameplayEntity::kActive));
    Run(gp, 20);
    EXPECT_EQ(gp->GetCurrentScene()->GetName(), str("attic"));
    EXPECT_FALSE(gp->IsHintInventoryRequested());
    // The log is read from its start each time, so the total of 2 is the earlier line plus exactly
    // one for this request, although 20 frames ran.
    EXPECT_EQ(Count(Log(), line), 2u);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
}

}  // namespace
}  // namespace zvlib::test
