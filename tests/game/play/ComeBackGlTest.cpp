// A player may leave for the menu at any point and come back: the second
// location, left after one of its later steps and opened again, is played
// to its end by clicks alone, every magic taken from its gem on the HUD
// (the frames of the walk are not drawn, so a gem takes a press only when
// its state is kept by the HUD's update, as the player's first press after
// a restore needs it).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "game/base/QLNPlayerData.h"
#include "game/puzzles/WayofMagicScene.h"
#include "tests/game/play/Location02Walk.h"

namespace velmora::test {
namespace {

class SecondPlaceLeftAndOpenedAgain : public Location02Walk,
                                      public ::testing::WithParamInterface<const char*> {
protected:
    // The walk's steps after the earth's, by name, in order.
    void Walk() {
        const std::vector<std::pair<const char*, std::function<void()>>> steps = {
            {"TakeTheCrescent", [&] { TakeTheCrescent(); }},
            {"TakeTheShaftOnTheRidge", [&] { TakeTheShaftOnTheRidge(); }},
            {"PlayTheHorns", [&] { PlayTheHorns(); }},
            {"TakeTheAirStone", [&] { TakeTheAirStone(); }},
            {"ChargeTheAir", [&] { ChargeTheNewMagic(); }},
            {"GatherTheClouds", [&] { GatherTheClouds(); }},
            {"TakeTheKeyBitAndTheWaterStone", [&] { TakeTheKeyBitAndTheWaterStone(); }},
            {"ChargeTheWater", [&] { ChargeTheNewMagic(); }},
            {"OpenTheTowerDoor", [&] { OpenTheTowerDoor(); }},
            {"WakeTheCrystals", [&] { WakeTheCrystals(); }},
            {"LightTheFireAltar", [&] { LightTheFireAltar(); }},
            {"ChargeTheFire", [&] { ChargeTheNewMagic(); }},
            {"TurnTheOrrery", [&] { TurnTheOrrery(); }},
            {"OpenTheGrimoire", [&] { OpenTheGrimoire(); }},
            {"HealTheGlade", [&] { HealTheGlade(); }},
            {"ChargeTheAether", [&] { ChargeTheNewMagic(); }},
            {"WalkTheWayOfMagic", [&] { WalkTheWayOfMagic(); }},
        };
        for (const auto& [name, step] : steps) {
            SCOPED_TRACE(name);
            ASSERT_NO_FATAL_FAILURE(step());
            if (std::string(name) != GetParam()) continue;
            ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
            ASSERT_NE(OpenSecondLocation(), nullptr);
            ASSERT_TRUE(Await(
                "play after the restore", [&] { return gp->GetStateWord() == zvlib::Gameplay::kPlay; },
                4000));
        }
    }
};

TEST_P(SecondPlaceLeftAndOpenedAgain, IsPlayedToItsEndWithEveryMagicTakenFromItsGem) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(Walk());
    EXPECT_TRUE(gp->IsLocationFinished());
    const std::string log = NewLog();
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
}

// The star lit, Brannoc's farewell still on screen: the player leaves for
// the menu, and the location is done all the same; the journey goes on to
// the next one (it came back at its start, its progress lost and its end
// never reached).
class SecondPlaceLeftDuringTheFarewell : public Location02Walk {};

TEST_F(SecondPlaceLeftDuringTheFarewell, IsDoneAndTheJourneyGoesOn) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NE(OpenSecondLocation(), nullptr);
    for (const auto& step : std::vector<std::function<void()>>{
             [&] { TakeTheCrescent(); }, [&] { TakeTheShaftOnTheRidge(); }, [&] { PlayTheHorns(); },
             [&] { TakeTheAirStone(); }, [&] { ChargeTheNewMagic(); }, [&] { GatherTheClouds(); },
             [&] { TakeTheKeyBitAndTheWaterStone(); }, [&] { ChargeTheNewMagic(); },
             [&] { OpenTheTowerDoor(); }, [&] { WakeTheCrystals(); }, [&] { LightTheFireAltar(); },
             [&] { ChargeTheNewMagic(); }, [&] { TurnTheOrrery(); }, [&] { OpenTheGrimoire(); },
             [&] { HealTheGlade(); }, [&] { ChargeTheNewMagic(); }})
        ASSERT_NO_FATAL_FAILURE(step());
    // The way of magic: the four stones, then the earth.
    ASSERT_NO_FATAL_FAILURE(GoTo("keepertower"));
    auto* way = EnterPuzzle<WayofMagicScene>(AreaPointOr("wayenter", Point(310, 575)), "wayofmagic");
    ASSERT_NE(way, nullptr) << SceneName();
    for (const char* el : {"air", "water", "fire", "aether"}) ASSERT_NO_FATAL_FAILURE(SetTheStone(el));
    ASSERT_TRUE(AwaitOn("wayofmagic"));
    ASSERT_TRUE(CastOn("magic_earth", "waysocket_earth"));
    ASSERT_TRUE(Await(
        "the star lit", [&] { return LayerOn("waylit"); }, 3000));
    ASSERT_TRUE(Await(
        "the location complete, its farewell showing", [&] { return gp->IsLocationComplete(); }, 600));
    ASSERT_FALSE(gp->IsLocationFinished());

    ASSERT_EQ(data->record.currentLocation, 1u);
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
    // The player's record, as "Play" reads it: the next place is the one
    // to go to.
    EXPECT_EQ(data->record.currentLocation, 2u);
}

INSTANTIATE_TEST_SUITE_P(After, SecondPlaceLeftAndOpenedAgain,
                         ::testing::Values("ChargeTheFire", "TurnTheOrrery", "OpenTheGrimoire",
                                           "HealTheGlade"));

}  // namespace
}  // namespace velmora::test
