/*
 * Gives key-framed animations their type identity and timing rule; GetKeyFrameDuration sorts out
 * the actions that take no time and leaves the rest to GetKeyFrameTime.
 */
#include "core/render/T2dAnimation.h"

namespace VO50 {

T2dAnimation::T2dAnimation(const str& name) : TAnimation(name) {}

T2dAnimation::~T2dAnimation() = default;

TTypeId T2dAnimation::TypeId() { return reinterpret_cast<TTypeId>(&T2dAnimation::TypeId); }

bool T2dAnimation::IsClass(TTypeId id) const { return id == TypeId() || TAnimation::IsClass(id); }

int T2dAnimation::GetKeyFrameTime(int time, int defaultTime) const {
    // Must come before the next test, which would return -1 as a duration.
    if (time == kTimePause) return 0;
    if (time != kTimeDefault) return time;
    // With time -2, a defaultTime of 40 gives 40.
    return defaultTime != kTimeDefault ? defaultTime : GetFrameTime();
}

int T2dAnimation::GetKeyFrameDuration(const T2dKeyFrame& keyFrame, int defaultTime) const {
    switch (keyFrame.action) {
        case T2dKeyFrame::kJumpTo:
        case T2dKeyFrame::kSwitchTimeline:
        case T2dKeyFrame::kLua:
            return 0;
        default:
            return GetKeyFrameTime(keyFrame.time, defaultTime);
    }
}

}  // namespace VO50
