// A hand that presses a puzzle's target many times between two frames:
// the presses kept for it are bounded. The table over every pressable
// thing pressed on slow frames is tests/game/play/PressOnEveryTargetGlTest.cpp.

#include <gtest/gtest.h>

#include <string>

#include "tests/game/puzzles/PuzzlePresses.h"

namespace velmora::test::slow_presses {

// A hand that presses a stone of the cloud gathering ten times between two
// frames of a second: the first press turns it, at most eight wait behind
// it and turn it in turn, and the tenth is said to be dropped, in one line
// for however many more come; the puzzle then answers the next press as
// before.
TEST_F(Presses, AtMostEightPressesWaitForTheirTargetAndOneMoreIsSaidToGo) {
    Aimed aimed;
    clouds = Clouds(aimed, 10);
    ASSERT_TRUE(clouds) << Log();
    const CloudStone& stone = *clouds->GetStones()[0];
    for (const TVec2& p : aimed.presses) PressBetweenFrames(p);
    for (int i = 0; i < 20; ++i) PressBetweenFrames(aimed.presses[0]);
    frameMs = {1000};
    Until([&] { return clouds->GetKeptPressCount() == 0 && !stone.IsBusy(); }, 40);
    frameMs.clear();
    // Nine quarter turns: a quarter turn round from where it stood.
    EXPECT_EQ(stone.GetRotation(), 1);
    const std::string run =
        "Puzzle scene summit: presses made while 8 kept presses wait for their targets are dropped until one "
        "of those goes, from the one at";
    const size_t said = Log().find(run);
    EXPECT_NE(said, std::string::npos) << Log();
    EXPECT_EQ(Log().find(run, said + 1), std::string::npos) << "a line for each: " << Log();
    Rest();
    PressBetweenFrames(aimed.presses[0]);
    ASSERT_TRUE(Until([&] { return !stone.IsBusy(); }));
    EXPECT_EQ(stone.GetRotation(), 2);
    Exec("PopModal('play')");
}

}  // namespace velmora::test::slow_presses
