#pragma once

#include <cstdint>

#include "core/foundation/str.h"

namespace VO50 {
class TGameState;
}

namespace velmora {

// The play screen's usage metrics: the keys it keeps current in the
// game-state store and the two blocks ("ProgressingClick", "GoalExit") that
// the metrics handler turns into lines. It only writes; where the keys end
// up is the store's handlers' business, and a handler that cannot write
// drops its line without stopping play. Without a store nothing is
// written. Main thread only.
class QLNPlayMetrics {
public:
    // The two kinds of progressing click.
    static constexpr const char* kItemFound = "item found";
    static constexpr const char* kInventoryUsed = "inventory used";

    explicit QLNPlayMetrics(VO50::TGameState* store) : mStore(store) {}

    // "TimeSinceLast" and "PlayTime" in whole seconds of the counters (ms).
    void WriteTimes(uint32_t sinceLastMs, uint32_t screenMs);
    // A scene became current: "LatestScreen" takes the old "ScreenName",
    // which becomes "Location <location + 1> Scene <name>" ("-1" for no
    // scene, sceneName null); "HintClicks" starts again at 0.
    void WriteSceneChange(uint32_t location, const VO50::str* sceneName);
    // A hint was given: one more "HintClicks".
    void WriteHint();
    // "ProgressClickName" and a progressing-click block.
    void WriteProgressingClick(const char* clickName);
    // An area was completed: "GoalName", "AdventureEndState" 0 and a
    // goal-exit block.
    void WriteAreaCompleted(const VO50::str& areaName, int activeItems);
    // The play screen goes: "AdventureEndState" 1 and a goal-exit block,
    // with the last goal name written.
    void WritePlayEnded(int activeItems);

private:
    void WriteGoalExit(int activeItems);

    VO50::TGameState* mStore;
};

}  // namespace velmora
