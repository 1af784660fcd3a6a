// Findable items' flight and the inventory
// object's flag life cycle, on the settable frame clock.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "lib/widgets/Settings.h"

#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/visuals/BitmapTestSupport.h"

namespace zvlib::test {
namespace {

class EntityClockTest : public BitmapFixture {
protected:
    void Tick(uint32_t ms, std::initializer_list<GameplayEntity*> entities = {}) {
        now += ms;
        DeltaTime::Instance()->lastTime = now;
        for (GameplayEntity* e : entities) e->Update(ms);
        TransformManager::Instance()->Update();
    }
    RecordingAudio audio;
};

TEST_F(EntityClockTest, AFoundItemTurnsFadesThenFliesInAnArcAndAnswersOnce) {
    GameplayItem item(*Table("{name='coin', inventory='purse', inventoryparts={1, 2}, x=100, y=300}"),
                      *Table("{timefound=200, timetoinventory=1001, timefadeaway=100, rotatefound=0.5,"
                             " distancearc=50, foundscale=0.5, foundalpha=0.25}"));
    EXPECT_EQ(item.GetFlags(), GameplayEntity::kPlaced);
    EXPECT_EQ(item.GetInventoryParts(), (std::vector<int32_t>{1, 2}));
    GameplayInventory purse("purse");
    purse.SetStripPosition(TVec2(600, 100));
    item.Activate(false, nullptr);
    CountingCallback arrived;
    item.Found(&arrived.record, &purse);
    EXPECT_TRUE(item.HasFlag(GameplayEntity::kCollecting) && item.HasFlag(GameplayEntity::kHighlighted));
    Tick(0, {&item});
    Tick(200, {&item});  // the turn and fade end; the flight starts
    EXPECT_NEAR(item.GetTransform().GetRotationZ(), 0.5f, 1e-4f);
    EXPECT_FALSE(item.HasFlag(GameplayEntity::kPlaced));
    EXPECT_EQ(item.GetTransform().GetAlpha(), 1.0f);
    Tick(0, {&item});
    Tick(500, {&item});  // x moves evenly; alpha and scale wait for 501 ms
    EXPECT_NEAR(item.GetTransform().GetX(), 100 + 500.0f * 500 / 1001, 1.0f);
    EXPECT_EQ(item.GetTransform().GetAlpha(), 1.0f);
    EXPECT_EQ(item.GetTransform().GetScaleX(), 1.0f);
    Tick(2, {&item});
    EXPECT_LT(item.GetTransform().GetAlpha(), 1.0f);
    EXPECT_EQ(arrived.calls, 0);
    Tick(499, {&item});
    EXPECT_NEAR(item.GetTransform().GetX(), 600.0f, 0.5f);
    EXPECT_NEAR(item.GetTransform().GetY(), 100.0f, 0.5f);
    EXPECT_NEAR(item.GetTransform().GetAlpha(), 0.25f, 1e-3f);
    EXPECT_NEAR(item.GetTransform().GetScaleX(), 0.5f, 1e-3f);
    EXPECT_EQ(arrived.calls, 1);  // FadeAway answers at once
    EXPECT_TRUE(item.HasFlag(GameplayEntity::kComplete));
    Tick(0, {&item});
    Tick(100, {&item});
    EXPECT_FALSE(item.HasFlag(GameplayEntity::kActive) || item.HasFlag(GameplayEntity::kEnabled));
    Tick(16, {&item});
    EXPECT_EQ(arrived.calls, 1);
}

TEST_F(EntityClockTest, AnItemWithoutInventoryPartsIsReportedAndNotPlaced) {
    GameplayItem item(*Table("{name='rock', x=5}"), *Table("{}"));
    EXPECT_EQ(item.GetFlags(), 0);
    EXPECT_EQ(item.GetTransform().GetX(), 0.0f);
    EXPECT_TRUE(LogHas("ERROR:No inventoryparts table for item rock."));
}

TEST_F(EntityClockTest, TheInventoryFlagLifeCycle) {
    AddFrames("img/key", 1);
    GameplayInventory key(
        *Table("{name='key', partcount=2, timevisible=100, timetomove=50, timeequip=10,"
               " timeunequip=10, scaleequip=1.5, timefadepart=40}"));
    EXPECT_EQ(key.GetFlags(), 0x10);
    CountingCallback shown;
    key.ShowInHud(&shown.record, true);
    EXPECT_EQ(key.GetFlags(), 0x91);
    // Two parts before the first fade ends share it, and complete it.
    key.AddPart(1, true);
    key.AddPart(2, false);
    EXPECT_EQ(key.GetFadingParts(), (std::vector<int>{0, 1}));
    EXPECT_EQ(key.GetPartsCounted(), 1);
    key.AddPart(3, true);  // no such part: refused
    EXPECT_EQ(key.GetPartsCounted(), 1);
    Tick(0);
    Tick(100);
    EXPECT_EQ(shown.calls, 1);
    EXPECT_TRUE(key.GetFadingParts().empty());
    EXPECT_EQ(key.GetFlags(), 0x99);
    key.Equip();
    EXPECT_EQ(key.GetFlags(), 0x9D);
    CountingCallback back;
    key.Unequip(&back.record, false);
    Tick(0);
    Tick(10);
    EXPECT_EQ(back.calls, 1);
    EXPECT_EQ(key.GetFlags(), 0x99);
    key.Unequip(&back.record, true);  // not held: nothing, not even the callback
    EXPECT_EQ(back.calls, 1);
    key.Equip();
    key.PlaceInScene(false, TVec2(-9999, -9999), nullptr);
    EXPECT_EQ(key.GetFlags(), 0xD9);

    GameplayInventory fresh(*Table("{name='map'}"));
    fresh.PlaceInScene(false, TVec2(10, 20), nullptr);
    EXPECT_EQ(fresh.GetFlags(), 0xD1);
    EXPECT_EQ(fresh.GetStripPosition().x, 10.0f);
}

// The game's event callback keeps the mouse position in Settings; a held
// object follows it on each update, one put back does not.
TEST_F(EntityClockTest, AHeldInventoryFollowsTheMouseThatSettingsKeeps) {
    char folder[] = "/tmp/zvinvXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    GameplayInventory key(*Table("{name='key', x=5, y=6}"));
    key.ShowInHud(nullptr, false);
    key.Equip();
    key.Update(16);  // no Settings yet: the object stays where it is
    EXPECT_EQ(key.GetTransform().GetX(), 5.0f);
    new Settings(str(folder));
    Settings::Instance()->mouseX = 300;
    Settings::Instance()->mouseY = 200;
    key.Update(16);
    EXPECT_EQ(key.GetTransform().GetX(), 300.0f);
    EXPECT_EQ(key.GetTransform().GetY(), 200.0f);
    key.Unequip(nullptr, true);
    Settings::Instance()->mouseX = 400;
    key.Update(16);
    EXPECT_EQ(key.GetTransform().GetX(), 5.0f);
    Settings::Destroy();
    std::filesystem::remove_all(folder);
}

TEST_F(EntityClockTest, AMoveDuringTheFadeInKeepsItsCallbackAsTheSecondOne) {
    GameplayInventory key(*Table("{name='key', timevisible=100, timetomove=20}"));
    CountingCallback shown, moved;
    key.ShowInHud(&shown.record, true);
    key.MoveTo(&moved.record, TVec2(50, 60), 0);
    EXPECT_EQ(key.GetSecondaryCallback(), &moved.record);
    Tick(0);
    Tick(20);  // the end callback is the transform's: it waits for the fade too
    EXPECT_EQ(moved.calls, 0);
    Tick(80);  // then both answer together, each once
    EXPECT_EQ(moved.calls, 1);
    EXPECT_EQ(shown.calls, 1);
    Tick(16);
    EXPECT_EQ(shown.calls, 1);
    EXPECT_EQ(key.GetFlags() & GameplayInventory::kMoving, 0);
}

}  // namespace
}  // namespace zvlib::test
