#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

// The rules of the fire altar's wands: a wand rests on one of the frames of
// its animation listed in the frame goals, in turning order, and a click
// turns it to the next one (the last back to the first). A plain rule set:
// the scene plays the frames and asks here.
class FireAltarRules {
public:
    // The frame after the first goal equal to frame; the first goal when
    // that is the last. A wand resting on no goal turns to the first one.
    // False (goal untouched) when there are no goals.
    static bool NextGoal(const std::vector<int>& goals, int frame, int& goal);
    // The ms per frame of a turn from frame to goal that lasts about
    // turnTime ms: turnTime / (goal - frame), rounded toward zero; negative
    // when the wand plays backwards. 0 when the goal is the frame itself or
    // the turn time is shorter than the distance: the wand is then set on
    // its goal at once.
    static int32_t FrameTime(int32_t turnTime, int frame, int goal);
    // Whether a turn playing with the frame time's sign has reached its
    // goal: past it going forwards, on it, or past it going backwards.
    static bool IsGoalReached(int frame, int goal, int sign);
    // The 0-based position of the first goal equal to frame; the number of
    // goals when none is.
    static size_t GoalIndex(const std::vector<int>& goals, int frame);
};

}  // namespace velmora
