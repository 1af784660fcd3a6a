#include "lib/frame/KeptPress.h"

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
