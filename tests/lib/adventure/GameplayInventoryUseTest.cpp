// Finding items into the HUD and holding, using, putting into hold slots
// and dropping inventory, played on a location over the real window script.

#include <gtest/gtest.h>

#include "lib/adventure/Gameplay.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/adventure/GameplayScene.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// Six tests play inventory handling on a running location, each starting from the inventories
// StartWith is given. A test calls ItemFound, EquipInventory or ClickAreaWithInventory on the
// window, or clicks through the pointer, and checks what has changed before another frame runs.
// Settle then lets the flights and fades finish, and the end state is checked. A script event runs
// only in a frame after the last callback, so a test calls Run once more before it reads a
// location global.
class InventoryUse : public InventoryInPlay {
protected:
    GameplayArea* Area(TestGameplay* gp, const char* name) { return gp->GetCurrentScene()->FindArea(name); }
    // Runs frames until no callback is outstanding (at most two seconds).
    void Settle(TestGameplay* gp) {
        // The bound makes a callback that never comes fail a later check instead of hanging the
        // test. The loop stops at the frame that brings the count to 0, so an event made pending
        // there may not have run yet.
        for (int i = 0; i < 40 && gp->GetOutstandingCallbacks() > 0; ++i) Run(gp, 1);
    }
};

TEST_F(InventoryUse, AnItemFliesToTheHudAndTheEventWaitsForTheLastPart) {
    TestGameplay* gp = StartWith({"vase"});
    ASSERT_NE(gp, nullptr);
    GameplayInventory* vase = gp->FindInventory("vase");
    // With two unfound parts the first shard leaves the vase at 1 of 2, and only the second
    // completes it.
    vase->PartsFound().assign(2, false);  // the parts its picture would give
    GameplayItem* shard1 = Item(gp, "hall", "shard1");
    GameplayItem* shard2 = Item(gp, "hall", "shard2");

    gp->ItemFound(shard1);
    // No frame has run yet: ItemFound itself enters the waiting state, registers the flight's
    // callback and disables the HUD.
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 1);
    EXPECT_EQ(gp->GetItemFlying(), shard1);
    EXPECT_FALSE(hud->IsEnabled());
    Settle(gp);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_EQ(gp->GetItemFlying(), nullptr);
    EXPECT_EQ(vase->GetPartsCounted(), 1);
    EXPECT_TRUE(gp->IsItemArrived());
    EXPECT_TRUE(hud->IsEnabled());
    // These frames give an event made pending too early the time to run, so "nil" below means that
    // none was raised.
    Run(gp, 2);
    EXPECT_EQ(LocationGlobal(gp, "gVase"), "nil");  // one part of two: no event

    gp->ClearItemArrived();
    gp->ItemFound(shard2);
    Settle(gp);
    EXPECT_EQ(vase->GetPartsCounted(), 2);
    EXPECT_EQ(hud->GetProgressCount(), 2);
    Run(gp, 1);  // the event made pending by the last part runs
    EXPECT_EQ(LocationGlobal(gp, "gVase"), "true");
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
}

TEST_F(InventoryUse, FindingAnItemDuringTheHintChoiceBringsTheStripBackFirst) {
    TestGameplay* gp = StartWith({"vase", "purse"});
    ASSERT_NE(gp, nullptr);
    GameplayInventory* vase = gp->FindInventory("vase");
    GameplayInventory* purse = gp->FindInventory("purse");
    vase->PartsFound().assign(2, false);
    // The choice narrows the strip to the purse, so the vase is not in it when its shard is found.
    hud->BeginHintChoice({purse}, nullptr);
    Run(gp, 4);
    ASSERT_TRUE(hud->IsHintMode());
    ASSERT_EQ(hud->GetStrip(), GameplayHud::InventoryList({purse}));

    gp->ItemFound(Item(gp, "hall", "shard1"));
    // Hint mode ends within the call, but the strip is still coming back, which keeps the HUD
    // busy. The part must still be counted once both are over.
    EXPECT_FALSE(hud->IsHintMode());
    EXPECT_TRUE(hud->IsRestoring());
    EXPECT_TRUE(gp->IsHudBusy());
    Settle(gp);
    Run(gp, 4);
    EXPECT_EQ(hud->GetStrip(), GameplayHud::InventoryList({vase, purse}));
    EXPECT_FALSE(hud->IsRestoring());
    EXPECT_FALSE(gp->IsHudBusy());
    EXPECT_EQ(vase->GetPartsCounted(), 1);
}

TEST_F(InventoryUse, UsingOnAnInactiveSceneLayerShowsItWithAFadeAndWaitsForTwoCallbacks) {
    TestGameplay* gp = StartWith({"key"});
    ASSERT_NE(gp, nullptr);
    GameplayInventory* key = gp->FindInventory("key");
    GameplayLayer* door = gp->GetCurrentScene()->FindLayer("door");
    GameplayArea* lock = Area(gp, "lock");
    // The layer has to start inactive, or there would be no fade and no second callback to wait
    // for.
    ASSERT_FALSE(door->HasFlag(GameplayEntity::kActive));
    gp->EquipInventory("key");
    ASSERT_EQ(gp->GetHeldInventory(), key);

    gp->ClickAreaWithInventory(lock);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 2);  // the flight and the layer
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    EXPECT_TRUE(gp->IsInventoryUseRunning());
    EXPECT_EQ(gp->GetLastClickedArea(), lock);
    EXPECT_TRUE(door->HasFlag(GameplayEntity::kActive));
    EXPECT_FALSE(hud->ContainsInventory("key"));
    // At the 40 frames in two seconds that Settle allows, two frames are about 100 ms, which must
    // fall inside the fade for the alpha to lie strictly between 0 and 1.
    Run(gp, 2);
    const float midFade = door->GetTransform()->GetAlpha();
    EXPECT_GT(midFade, 0.0f);
    EXPECT_LT(midFade, 1.0f);

    Settle(gp);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_EQ(door->GetTransform()->GetAlpha(), 1.0f);
    EXPECT_EQ(gp->GetHeldInventory(), nullptr);
    EXPECT_FALSE(gp->IsInventoryUseRunning());
    EXPECT_TRUE(lock->IsEventUsed("key"));
    Run(gp, 1);
    EXPECT_EQ(LocationGlobal(gp, "gOpened"), "true");
}

TEST_F(InventoryUse, AnAreaThatHoldsTheInventoryTakesItBackOntoItsHoldPointWithoutUsingIt) {
    TestGameplay* gp = StartWith({"cup"});
    ASSERT_NE(gp, nullptr);
    GameplayInventory* cup = gp->FindInventory("cup");
    GameplayArea* shelf = Area(gp, "shelf");
    gp->EquipInventory("cup");
    gp->ClickAreaWithInventory(shelf);  // into the hold slot
    // The slot takes the cup at the click, before its flight to the hold point has ended.
    EXPECT_EQ(shelf->GetHeldInventory(), cup);
    EXPECT_EQ(gp->GetHeldInventory(), nullptr);
    // The strip no longer lists the cup, yet kInHud is expected to be set below, so that flag
    // alone does not tell whether the strip contains an inventory.
    EXPECT_FALSE(hud->ContainsInventory("cup"));
    Settle(gp);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(cup->GetTransform().GetX(), 100.0f);
    EXPECT_EQ(cup->GetTransform().GetY(), 200.0f);
    // Still an object of the scene: it is found under the pointer and saved as placed.
    EXPECT_EQ(cup->GetFlags() & (GameplayInventory::kInHud | GameplayInventory::kPlacedInScene),
              GameplayInventory::kInHud | GameplayInventory::kPlacedInScene);

    gp->EquipInventory("cup");
    // Moved away from (100, 200), the cup has to travel back for the position checks below to
    // pass.
    cup->GetTransform().SetX(600.0f);
    cup->GetTransform().SetY(400.0f);
    gp->ClickAreaWithInventory(shelf);
    // One callback, the flight alone, and no use running: this is what sets putting back apart
    // from using.
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 1);
    EXPECT_FALSE(gp->IsInventoryUseRunning());
    Settle(gp);
    Run(gp, 1);
    EXPECT_EQ(cup->GetTransform().GetX(), 100.0f);
    EXPECT_EQ(cup->GetTransform().GetY(), 200.0f);
    EXPECT_EQ(gp->GetHeldInventory(), nullptr);
    EXPECT_EQ(shelf->GetHeldInventory(), cup);
    EXPECT_FALSE(shelf->IsEventUsed("cup"));
    EXPECT_EQ(LocationGlobal(gp, "gCup"), "nil");
}

TEST_F(InventoryUse, HoldingInAnotherAreaEmptiesTheFirstSlot) {
    TestGameplay* gp = StartWith({"cup"});
    ASSERT_NE(gp, nullptr);
    GameplayInventory* cup = gp->FindInventory("cup");
    GameplayArea* shelf = Area(gp, "shelf");
    GameplayArea* hook = Area(gp, "hook");
    gp->EquipInventory("cup");
    gp->ClickAreaWithInventory(shelf);
    Settle(gp);
    gp->EquipInventory("cup");
    gp->ClickAreaWithInventory(hook);
    Settle(gp);
    // Both the slot's pointer and its name must be cleared, and the scene must list the cup once,
    // not once for each area.
    EXPECT_EQ(shelf->GetHeldInventory(), nullptr);
    EXPECT_EQ(shelf->GetHeldInventoryName(), str(""));
    EXPECT_EQ(hook->GetHeldInventory(), cup);
    EXPECT_EQ(gp->GetCurrentScene()->GetPlacedInventory(), std::vector<GameplayInventory*>({cup}));
    EXPECT_EQ(cup->GetTransform().GetX(), 300.0f);
    EXPECT_EQ(cup->GetTransform().GetY(), 50.0f);
}

TEST_F(InventoryUse, DroppedOutsideItsHomeSceneAnInventoryNotForTheHudLeavesPlay) {
    TestGameplay* gp = StartWith({"cup"});
    ASSERT_NE(gp, nullptr);
    GameplayInventory* ladder = gp->FindInventory("ladder");
    gp->EquipInventory("ladder");
    PointAt(500, 300);
    Click(gp, 16);
    EXPECT_EQ(gp->GetHeldInventory(), nullptr);
    // The whole flag word is compared, so kInHud and kPlacedInScene must both be gone.
    EXPECT_EQ(ladder->GetFlags(), GameplayInventory::kVisible);
    // The drop uses up the click, so it is not recorded as a missed one, and no flight is started.
    EXPECT_TRUE(gp->GetMissedClicks().empty());
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);

    // One that may go to the HUD returns to its place in the strip instead.
    GameplayInventory* cup = gp->FindInventory("cup");
    // Read before the cup is equipped and moved, as the place it must return to.
    const TVec2 slot = cup->GetStripPosition();
    gp->EquipInventory("cup");
    cup->GetTransform().SetX(600.0f);
    // The pointer is still at (500, 300) from the first drop.
    Click(gp, 16);
    EXPECT_EQ(gp->GetInventoryReturning(), cup);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    Settle(gp);
    EXPECT_EQ(gp->GetHeldInventory(), nullptr);
    EXPECT_EQ(gp->GetInventoryReturning(), nullptr);
    EXPECT_EQ(cup->GetTransform().GetX(), slot.x);
    EXPECT_TRUE(hud->ContainsInventory("cup"));
    EXPECT_TRUE(hud->IsEnabled());
}

}  // namespace
}  // namespace zvlib::test
