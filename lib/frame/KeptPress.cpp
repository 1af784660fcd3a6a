#include "lib/frame/KeptPress.h"

#include <algorithm>

#include "core/foundation/Log.h"
#include "core/foundation/str.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/TM_Instruction.h"

namespace zvlib {

bool KeptPress::KeepAt(size_t index, const VO50::TPoint& at, bool released) {
    if (mPresses.size() >= kMostPresses) {
        VO50::WriteLog(
            str::Format("A press at (%d, %d) is dropped: %d kept presses already wait for "
                        "answers no frame has drawn",
                        int(at.x), int(at.y), int(mPresses.size())));
        return false;
    }
    index = std::min(index, mPresses.size());
    // A new first press waits from now.
    if (index == 0) mUpdates = 0;
    mPresses.insert(mPresses.begin() + std::ptrdiff_t(index), Press{at, released});
    return true;
}

bool KeptPress::Age() {
    if (mPresses.empty()) return false;
    if (++mUpdates <= kMostUpdates) return true;
    // The backstop: its owner's answer never came to rest.
    const VO50::TPoint& at = mPresses.front().at;
    VO50::WriteLog(
        str::Format("A press at (%d, %d) kept for %d updates while an answer ran that never ended "
                    "is dropped",
                    int(at.x), int(at.y), int(mUpdates - 1)));
    if (const int behind = int(mPresses.size()) - 1; behind > 0)
        VO50::WriteLog(
            str::Format("Dropped with it: %d more kept %s", behind, behind == 1 ? "press" : "presses"));
    Drop();
    return false;
}

bool KeptPress::Take(VO50::TPoint& at, bool& released) {
    if (mPresses.empty()) return false;
    at = mPresses.front().at;
    released = mPresses.front().released;
    mPresses.pop_front();
    // The next press waits from now, behind the answer this one begins.
    mUpdates = 0;
    return true;
}

void KeptPress::Drop() {
    mPresses.clear();
    mUpdates = 0;
}

TM_Step* FromTheFrameShown(TM_Step* step) {
    // The tweens' clock is the heartbeat's: its last time is the frame shown.
    const DeltaTime* clock = DeltaTime::Instance();
    if (step && clock && clock->lastTime != 0) step->BeginAt(clock->lastTime);
    return step;
}

}  // namespace zvlib
