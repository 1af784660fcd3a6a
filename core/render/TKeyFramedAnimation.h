#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TZvVectorList.h"
#include "core/foundation/str.h"
#include "core/render/T2dAnimation.h"

namespace VO50 {

// A named time line of an animated texture: key frames in file order, the
// default frame time and the total running time. Built and resolved by the
// animation description readers; stepping through it is the players' job.
//
// Main thread once built (the readers fill it on the loader thread). The
// owner link is weak: a time line never keeps its texture alive.
class TKeyFramedAnimation : public T2dAnimation {
public:
    TKeyFramedAnimation(const str& name, int frameTime);
    ~TKeyFramedAnimation() override;

    static TTypeId TypeId();

    const char* GetClassName() const override { return "TKeyFramedAnimation"; }
    bool IsClass(TTypeId id) const override;
    bool IsKindOf(TTypeId id) const override { return IsClass(id); }

    // Seconds: the sum of the Frame and None key frames' durations.
    float GetDuration() const override { return mDuration; }

    TZvVectorList<T2dKeyFrame>& GetKeyFrames() override { return mKeyFrames; }
    int FindKeyFrame(const str& name) override;
    int GetFrameTime() const override { return mFrameTime; }
    // Stores the time and recomputes the duration.
    void SetFrameTime(int milliseconds) override;
    std::shared_ptr<TTexture> GetOwner() const override { return mOwner.lock(); }

    void SetOwner(const std::shared_ptr<TTexture>& owner) { mOwner = owner; }

    // The readers' last step: every JumpTo whose target does not start with a
    // digit becomes "index;name" (index 0 with the log line "Frame name not
    // found: %s" when no key frame has that name); then the duration.
    void ResolveKeyFrames();
    void RecomputeDuration();

private:
    TZvVectorList<T2dKeyFrame> mKeyFrames;
    float mDuration = 0.0f;
    int32_t mFrameTime;
    std::weak_ptr<TTexture> mOwner;
};

}  // namespace VO50
