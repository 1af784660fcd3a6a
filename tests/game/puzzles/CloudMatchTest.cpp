// The cloud gathering's match around the turn that completes it, at 60
// frames a second and on slow frames: the cloud is solved as that turn
// ends, whatever another stone pressed since does then, and is gathered;
// but a press kept for the completing stone (pressed again before a frame
// drew its turn) turns it on past its symbol, and the cloud stays.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/puzzles/PuzzlePresses.h"

namespace velmora::test::slow_presses {
namespace {

// Frame lengths that make 60 frames a second.
const std::vector<uint32_t> kSixty = {17, 17, 16};

struct MatchCase {
    const char* name;
    std::vector<uint32_t> pace;
    // The stones pressed in turn, each after so many frames of the pace
    // (0: between the same two frames as the press before it).
    std::vector<std::pair<int, int>> presses;
    // The cloud is solved in the first update that finds the last stone at
    // rest on its symbol; else it is never solved.
    bool solved;
    // Where the stones rest at last.
    std::vector<int> rotations;
};

void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.name;
}

// The first cloud's symbols are 1, 0, 3, 2; every stone shows its own but
// the last, which shows 1: one press completes the cloud.
const MatchCase kCases[] = {
    // Another stone, already right, pressed 200 ms into the completing turn
    // (or once a frame has drawn it): it turns on as the cloud is gathered.
    {"SixtyAnotherStoneAfterTheCompletingOne", kSixty, {{3, 0}, {0, 12}}, true, {2, 0, 3, 2}},
    {"QuarterSecondAnotherStoneAfterTheCompletingOne", {250}, {{3, 0}, {0, 1}}, true, {2, 0, 3, 2}},
    // The completing stone pressed twice before a frame drew its turn.
    {"SixtyTheCompletingStoneTwiceInOneFrame", kSixty, {{3, 0}, {3, 0}}, false, {1, 0, 3, 3}},
    {"OneSecondTheCompletingStoneTwice", {1000}, {{3, 0}, {3, 0}}, false, {1, 0, 3, 3}},
    {"QuarterSecondTheCompletingStoneTwice", {250}, {{3, 0}, {3, 0}}, false, {1, 0, 3, 3}},
    {"OneSecondTheCompletingStoneTwiceThenAnother", {1000}, {{3, 0}, {3, 0}, {0, 0}}, false, {2, 0, 3, 3}},
};

class CloudMatch : public Presses, public ::testing::WithParamInterface<MatchCase> {
protected:
    static TVec2 Centre(const CloudStone& stone) {
        const VO50::TSprite& image = stone.GetImage();
        return TVec2(image.spec.matrix.m[2][0], image.spec.matrix.m[2][1]);
    }
};

TEST_P(CloudMatch, IsSolvedAsTheCompletingTurnEndsUnlessAKeptPressTurnsOn) {
    const MatchCase& c = GetParam();
    Aimed aimed;
    clouds = Clouds(aimed, 0);
    ASSERT_TRUE(clouds) << Log();
    const auto& stones = clouds->GetStones();
    ASSERT_EQ(stones.size(), 4u);
    ASSERT_EQ(clouds->GetRules().CurrentSolution(), (std::vector<int>{1, 0, 3, 2}));
    const int start[] = {1, 0, 3, 1};
    for (size_t i = 0; i < 4; ++i)
        while (stones[i]->GetRotation() != start[i]) {
            const TVec2 at = Centre(*stones[i]);
            Click(int(at.x), int(at.y));
            ASSERT_TRUE(Until([&] { return !stones[i]->IsBusy(); })) << "stone " << i;
        }
    Rest();
    ASSERT_FALSE(clouds->GetRules().IsSolving());

    frameMs = c.pace;
    next = 0;
    // The frame, counted from the first press, after which the last stone
    // first rests on its symbol (its turn ends as the tweens move, after the
    // scene's update), and the one in whose update the solving has begun
    // (the wind flies, the pointer is busy).
    int frame = 0, completed = -1, solving = -1;
    const CloudStone& last = *stones[3];
    const auto step = [&] {
        Frame();
        ++frame;
        if (completed < 0 && !last.IsBusy() && last.GetRotation() == 2) completed = frame;
        if (solving < 0 && clouds->IsFlying() && clouds->GetCursorName() == clouds->GetBusyCursor())
            solving = frame;
    };
    for (const auto& [stone, after] : c.presses) {
        for (int f = 0; f < after; ++f) step();
        PressBetweenFrames(Centre(*stones[size_t(stone)]));
    }
    for (int f = 0;
         f < 200 && (clouds->GetKeptPressCount() > 0 || clouds->GetRules().IsSolving() ||
                     std::any_of(stones.begin(), stones.end(), [](const auto& s) { return s->IsBusy(); }));
         ++f)
        step();
    Frames(3);
    frameMs.clear();

    if (c.solved) {
        EXPECT_GE(completed, 0) << "the last stone never rests on its symbol";
        EXPECT_EQ(solving, completed + 1)
            << "the cloud not solved in the first update after the turn that completes it (frame "
            << completed << ")";
        EXPECT_EQ(Fired(), "cloudgathered1;");
        EXPECT_TRUE(clouds->GetClouds()[0]->IsGathered());
    } else {
        EXPECT_EQ(solving, -1) << "the cloud solved on frame " << solving
                               << ", the stone rested on its symbol on " << completed;
        EXPECT_EQ(Fired(), "nil");
        EXPECT_FALSE(clouds->GetClouds()[0]->IsGathered());
    }
    std::vector<int> rotations;
    for (const auto& s : stones) rotations.push_back(s->GetRotation());
    EXPECT_EQ(rotations, c.rotations);
    Exec("PopModal('play')");
}

INSTANTIATE_TEST_SUITE_P(Presses, CloudMatch, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MatchCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velmora::test::slow_presses
