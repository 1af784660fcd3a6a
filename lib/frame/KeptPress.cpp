#include "lib/frame/KeptPress.h"

#include "core/foundation/Log.h"
#include "core/foundation/str.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/TM_Instruction.h"

namespace zvlib {

bool KeptPress::Keep(const VO50::TPoint& at) {
    if (mKept) return false;
    mKept = true;
    mReleased = false;
    mAt = at;
    mUpdates = 0;
    return true;
}

bool KeptPress::Age() {
    if (!mKept) return false;
    if (++mUpdates <= kMostUpdates) return true;
    // The backstop: its owner's answer never came to rest.
    VO50::WriteLog(
        str::Format("A press at (%d, %d) kept for %d updates while an answer ran that never ended "
                    "is dropped",
                    int(mAt.x), int(mAt.y), int(mUpdates - 1)));
    Drop();
    return false;
}

bool KeptPress::Take(VO50::TPoint& at, bool& released) {
    if (!mKept) return false;
    at = mAt;
    released = mReleased;
    Drop();
    return true;
}

void KeptPress::Drop() {
    mKept = false;
    mReleased = false;
    mUpdates = 0;
}

TM_Step* FromTheFrameShown(TM_Step* step) {
    // The tweens' clock is the heartbeat's: its last time is the frame shown.
    const DeltaTime* clock = DeltaTime::Instance();
    if (step && clock && clock->lastTime != 0) step->BeginAt(clock->lastTime);
    return step;
}

}  // namespace zvlib
