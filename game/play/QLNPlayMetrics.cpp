/*
 * Writes play statistics into the game-state store as plain key and value pairs. The public
 * methods return at once without a store; otherwise they set their values first and only then,
 * where a block is needed, name the keys between "begin-status" and "end-status". The two goal
 * exits share one private block writer and differ in the end state they set before it.
 */
#include "game/play/QLNPlayMetrics.h"

#include "core/platform/TGameState.h"

namespace velmora {

using VO50::str;

void QLNPlayMetrics::WriteTimes(uint32_t sinceLastMs, uint32_t screenMs) {
    if (!mStore) return;
    // Integer division drops the part second: 59999 ms is written as 59.
    mStore->SetStateInt("TimeSinceLast", int(sinceLastMs / 1000));
    mStore->SetStateInt("PlayTime", int(screenMs / 1000));
}

void QLNPlayMetrics::WriteSceneChange(uint32_t location, const str* sceneName) {
    if (!mStore) return;
    // Must come before "ScreenName" is overwritten, or both keys would hold the new scene.
    // Location 0 is written as "Location 1".
    mStore->SetState("LatestScreen", mStore->GetState("ScreenName"));
    mStore->SetState("ScreenName", str::Format("Location %d Scene %s", int(location + 1),
                                               sceneName ? sceneName->CStr() : "-1"));
    mStore->SetStateInt("HintClicks", 0);
}

void QLNPlayMetrics::WriteHint() {
    // The "++" makes the store count; the value is not read.
    if (mStore) mStore->SetStateInt("++HintClicks", 0);
}

void QLNPlayMetrics::WriteProgressingClick(const char* clickName) {
    if (!mStore) return;
    mStore->SetState("ProgressClickName", clickName);
    mStore->SetStateInt("++NumProgClicks", 0);
    mStore->SetState("begin-status", "ProgressingClick");
    for (const char* key : {"ScreenName", "TimeSinceLast", "HintClicks", "ProgressClickName"})
        mStore->SetState("add-state", key);
    mStore->SetState("end-status", "ProgressingClick");
}

void QLNPlayMetrics::WriteAreaCompleted(const str& areaName, int activeItems) {
    if (!mStore) return;
    mStore->SetState("GoalName", areaName);
    mStore->SetStateInt("AdventureEndState", 0);
    WriteGoalExit(activeItems);
}

void QLNPlayMetrics::WritePlayEnded(int activeItems) {
    if (!mStore) return;
    mStore->SetStateInt("AdventureEndState", 1);
    WriteGoalExit(activeItems);
}

// Uses mStore without a test, so a caller must have checked it. The item count goes in directly as
// a value, not under a key of its own.
void QLNPlayMetrics::WriteGoalExit(int activeItems) {
    mStore->SetState("begin-status", "GoalExit");
    mStore->SetState("add-state", "GoalName");
    mStore->SetState("add-state", "PlayTime");
    mStore->SetState("add-state", "AdventureEndState");
    mStore->SetStateInt("add-value", activeItems);
    mStore->SetState("add-state", "HintClicks");
    mStore->SetState("add-state", "NumProgClicks");
    mStore->SetState("end-status", "GoalExit");
}

}  // namespace velmora
