#include "core/foundation/TClock.h"

#include "core/foundation/FoundationServices.h"

namespace VO50 {

namespace {

// Platform milliseconds as the clock counts them; 0 before the facade exists
// so that a clock made early never reads a dangling facade.
int PlatformTime() {
    TFoundationServices* services = FoundationServices();
    return services ? static_cast<int>(services->GetTime()) : 0;
}

}  // namespace

std::shared_ptr<TClock> TClock::Create() {
    return std::shared_ptr<TClock>(new TClock());
}

const void* TClock::ClassId() {
    return reinterpret_cast<const void*>(&TClock::ClassId);
}

void TClock::Start() {
    if (!mPaused) return;
    mPaused = false;
    if (!mStarted) {
        mStarted = true;
        SetTime(0);
    } else {
        // Read with mPaused already false: the difference is the pause's length.
        mPausedTotal += GetTime() - mPausedValue;
    }
}

bool TClock::Pause() {
    if (mPaused) return true;
    mPausedValue = GetTime();
    mPaused = true;
    return false;
}

void TClock::Reset() {
    SetTime(0);
    mPaused = true;
}

int TClock::GetTime() const {
    if (mPaused) return mPausedValue;
    return mStartValue + PlatformTime() - mPausedTotal - mStartPlatformTime;
}

void TClock::SetTime(int ms) {
    mStartPlatformTime = PlatformTime();
    mStartValue = ms;
    mPausedValue = ms;
    mPausedTotal = 0;
}

}  // namespace VO50
