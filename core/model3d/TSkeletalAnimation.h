#pragma once

#include <memory>
#include <vector>

#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/TAnimation.h"

namespace VxProtoBuf {
class SkeletalAnimation;
}

namespace VO50 {

// An animation that poses the bones of a skeleton, sampled by bone.
class T3dAnimation : public TAnimation {
public:
    using TAnimation::TAnimation;

    static TTypeId TypeId();
    const char* GetClassName() const override { return "T3dAnimation"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TAnimation::IsClass(id); }
    bool IsKindOf(TTypeId id) const override { return IsClass(id); }

    // The rotation (quaternion x, y, z, w), translation and scale of the bone
    // with that node identifier at a time in seconds; false, outputs left
    // alone, when the animation does not move that bone.
    virtual bool Sample(const str& nodeId, float time, TVec4& rotation, TVec3& translation,
                        TVec3& scale) const = 0;
    // Keys per second; 0 when there is no run of keys.
    virtual float GetKeyRate() const = 0;
};

// One animation playing on a model instance, as the skeleton's blending
// sees it. Implemented by whoever plays animations; main thread.
class T3dAnimationInstance {
public:
    virtual ~T3dAnimationInstance() = default;
    // Advances the instance; called once per draw before any bone is posed.
    virtual void Update() = 0;
    // Seconds into the animation.
    virtual float GetTime() const = 0;
    virtual std::shared_ptr<TAnimation> GetAnimation() const = 0;
    // 0 takes no part in the blend.
    virtual float GetWeight() const = 0;
};

// Rotation, translation and scale keys per bone, evenly spaced over the
// length: with n rotation keys in the first channel that has two or more,
// key i stands at i * length / n and the last key holds to the end. Complete
// from construction (state 1) and never changed, so any number of instances
// may sample it.
class TSkeletalAnimation : public T3dAnimation {
public:
    struct TChannel {
        str bone;  // the node identifier of the bone driven
        std::vector<TVec4> rotations;
        std::vector<TVec3> translations;
        std::vector<TVec3> scales;
    };

    TSkeletalAnimation(const str& name, std::vector<TChannel> channels, float length);

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TSkeletalAnimation"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || T3dAnimation::IsClass(id); }
    bool IsKindOf(TTypeId id) const override { return IsClass(id); }

    bool Process() override { return GetState() == kLoaded; }
    float GetDuration() const override { return mLength; }
    // Into a VxProtoBuf.SkeletalAnimation; any other message is left alone.
    void ToMessage(google::protobuf::MessageLite* message) override;

    // The time is clamped to 0..length. A channel reads only as many keys as
    // its shortest list holds; one without keys does not move its bone.
    bool Sample(const str& nodeId, float time, TVec4& rotation, TVec3& translation,
                TVec3& scale) const override;
    float GetKeyRate() const override;

    const std::vector<TChannel>& GetChannels() const { return mChannels; }

private:
    std::vector<TChannel> mChannels;
    float mLength;
};

// Spherical interpolation along the shorter arc; nearly parallel
// quaternions are blended linearly and normalised.
TVec4 QuatSlerp(const TVec4& q0, const TVec4& q1, float t);
// w * q, component-wise.
TVec4 QuatScale(float w, const TVec4& q);

// An animation from its message, registered as base "<" name ">". A channel
// with fewer translation or scale keys than rotation keys is cut to its
// shortest list (logged). An animation whose keys run over a length that is
// not above 0 has no key rate and is refused (logged, empty result).
std::shared_ptr<TSkeletalAnimation> AnimationFromMessage(const str& baseName,
                                                         const VxProtoBuf::SkeletalAnimation& message);

}  // namespace VO50
