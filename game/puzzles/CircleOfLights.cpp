#include "game/puzzles/CircleOfLights.h"

namespace velmora {

void CircleOfLights::SetStart(int index, bool moveTo) {
    mStart = index >= 0 && index < kStones ? index : 0;
    if (moveTo) mPosition = mStart;
}

CircleOfLights::Step CircleOfLights::Advance(uint32_t ms) {
    if (!mRunning) return kNothing;
    if (mStarting) {
        // This update's time went by before the start was drawn; a long
        // frame would otherwise flash the next stone with the first.
        mStarting = false;
        return kNothing;
    }
    mTimer += ms;
    if (mBetween > 0 && mTimer < uint32_t(mBetween)) return kNothing;
    mPosition = (mPosition + 1) % kStones;
    if (mCount >= mRounds) {
        mTimer = 0;
        mCount = 0;
        mPosition = mStart;
        mRunning = false;
        return kFinished;
    }
    if (mPosition == mStart) ++mCount;
    mTimer = 0;
    return kFlash;
}

}  // namespace velmora
