/*
 * Steps a wand round its list of goal frames and works out the pace and the end of a turn; it
 * keeps no state, so each answer depends on the arguments alone.
 */
#include "game/puzzles/FireAltarRules.h"

#include <algorithm>

namespace velmora {

bool FireAltarRules::NextGoal(const std::vector<int>& goals, int frame, int& goal) {
    if (goals.empty()) return false;
    const size_t at = GoalIndex(goals, frame);
    goal = at + 1 < goals.size() ? goals[at + 1] : goals.front();
    return true;
}

int32_t FireAltarRules::FrameTime(int32_t turnTime, int frame, int goal) {
    const int64_t distance = int64_t(goal) - int64_t(frame);
    if (distance == 0) return 0;
    // With turnTime 1000, a turn from frame 20 back to goal 0 gives 1000 / -20 = -50.
    return int32_t(int64_t(turnTime) / distance);
}

bool FireAltarRules::IsGoalReached(int frame, int goal, int sign) {
    return (frame > goal && sign > 0) || (frame == goal && sign != 0) || (frame < goal && sign < 0);
}

size_t FireAltarRules::GoalIndex(const std::vector<int>& goals, int frame) {
    return size_t(std::find(goals.begin(), goals.end(), frame) - goals.begin());
}

}  // namespace velmora
