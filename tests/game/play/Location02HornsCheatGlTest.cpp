// The second location's first puzzle, the five horns, reached by a short
// walk of clicks (the crescent of the moon key, up to the wind ridge, the
// key's shaft, the horns' portal) and finished once by the developer's key:
// out of cheat mode the key does nothing; in it the puzzle ends as a solved
// one does, the story moves on and the plaque leads back to the ridge.

#include <gtest/gtest.h>

#include <string>

#include "game/puzzles/FiveHornsScene.h"
#include "tests/game/play/Location02Walk.h"

namespace velmora::test {
namespace {

using namespace VO50;

class Location02HornsCheatGlTest : public Location02Walk {
protected:
    void TearDown() override {
        SetSetting("cheatmode", "");
        Location02Walk::TearDown();
    }
    void PageUp() {
        TPlatformEvent e;
        e.type = kEventKeyDown;
        e.key = kKeyPageUp;
        manager->HandleEvent(&e);
        Frames(3);
    }
};

TEST_F(Location02HornsCheatGlTest, TheDevelopersPageUpFinishesTheHornsOnceAndTheStoryMovesOn) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    // The crescent in the clearing, up to the ridge, the key's shaft.
    ASSERT_NO_FATAL_FAILURE(TakeTheCrescent());
    ASSERT_NO_FATAL_FAILURE(TakeTheShaftOnTheRidge());
    // Into the horns by their portal; the old horn wakes the stones.
    auto* horns = EnterPuzzle<FiveHornsScene>(Point(720, 495), "horns");
    ASSERT_NE(horns, nullptr);
    // The old horn's box says how the stones are played; they wake once it
    // is closed.
    ASSERT_TRUE(WakeTheHorns(*horns));
    EXPECT_TRUE(Active("hornaltar"));
    EXPECT_FALSE(LayerOn("hornsawake"));

    // Out of cheat mode the key never reaches the puzzle.
    SetSetting("cheatmode", "0");
    PageUp();
    Frames(30);
    EXPECT_FALSE(horns->IsComplete());
    EXPECT_EQ(horns->GetRound(), 0);
    EXPECT_TRUE(Active("hornaltar"));
    // In it, once: the puzzle complete with its rounds never played, its
    // event run (the horns awake, the altar spent), the plaque back out.
    SetSetting("cheatmode", "1");
    PageUp();
    SetSetting("cheatmode", "0");
    EXPECT_TRUE(horns->IsComplete());
    EXPECT_LT(horns->GetRound(), FiveHornsScene::kRounds);
    ASSERT_TRUE(Await("the horns' event", [&] { return LayerOn("hornsawake"); }));
    EXPECT_FALSE(Active("hornaltar"));
    ASSERT_TRUE(Await("play in the solved puzzle", [&] { return gp->GetStateWord() == Gameplay::kPlay; }));
    Frames(60);
    ClickPoint(Point(71, 61), 10);
    ASSERT_TRUE(AwaitOn("windridge"));
    EXPECT_TRUE(LayerOn("hornsawake"));
}

}  // namespace
}  // namespace velmora::test
