/*
 * Stores keyframes per bone and samples them at any time. AnimationFromMessage evens out the key
 * lists, refuses an unusable length and registers the result in the asset cache; Sample then finds
 * a bone's channel, turns the time into a key position through GetKeyRate and blends the two
 * neighbouring keys, using QuatSlerp for rotations. The skeleton calls Sample for each bone it
 * poses, and ToMessage writes the keys back.
 */
#include "core/model3d/TSkeletalAnimation.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/Log.h"
#include "core/foundation/TAssetManager.h"
#include "core/model3d/P3dMessages.h"
#include "core/model3d/TSkeleton.h"
#include "p3d/skeletalanimation.pb.h"

namespace VO50 {

namespace {

str AnimationText(const std::string& bytes) {
    return str::FromBytes(bytes.data(), int(bytes.size()));
}

// Keys that every list of the channel holds.
size_t KeyCount(const TSkeletalAnimation::TChannel& c) {
    return std::min({c.rotations.size(), c.translations.size(), c.scales.size()});
}

}  // namespace

TTypeId T3dAnimation::TypeId() {
    return reinterpret_cast<TTypeId>(&T3dAnimation::TypeId);
}

TTypeId TSkeletalAnimation::TypeId() {
    return reinterpret_cast<TTypeId>(&TSkeletalAnimation::TypeId);
}

TSkeletalAnimation::TSkeletalAnimation(const str& name, std::vector<TChannel> channels, float length)
    : T3dAnimation(name), mChannels(std::move(channels)), mLength(length) {
    SetState(kLoaded);
}

// One rate serves all channels, taken from the first with at least two rotation keys: 30 keys over
// 2 seconds give 15 per second. A length of 0 is not caught here; Sample checks the result
// instead.
float TSkeletalAnimation::GetKeyRate() const {
    for (const TChannel& c : mChannels)
        if (c.rotations.size() >= 2) return float(c.rotations.size()) / mLength;
    return 0.0f;
}

bool TSkeletalAnimation::Sample(const str& nodeId, float time, TVec4& q, TVec3& t, TVec3& s) const {
    // A NaN time fails the comparison and becomes the length. The negated test below turns
    // negative times, and a NaN length, into 0.
    float at = time < mLength ? time : mLength;
    if (!(at > 0.0f)) at = 0.0f;

    const TChannel* channel = nullptr;
    // The first channel naming the bone wins; a later one with the same identifier is not looked
    // at.
    for (const TChannel& c : mChannels)
        if (c.bone.Equals(nodeId)) {
            channel = &c;
            break;
        }
    if (!channel) return false;
    const size_t n = KeyCount(*channel);
    if (n == 0) return false;

    size_t i0 = 0;
    float f = 0.0f;
    const float rate = GetKeyRate();
    // A rate that is not finite and positive (a length of 0 built in code)
    // holds the first key.
    if (n > 1 && rate > 0.0f && std::isfinite(rate)) {
        // With 4 keys over 2 seconds the rate is 2: time 0.75 gives x = 1.5, so i0 = 1 and f =
        // 0.5, halfway between keys 1 and 2. Time 1.75 gives x = 3.5, so i0 = 3, the last key.
        const float x = rate * at;
        i0 = std::min(size_t(x), n - 1);
        f = x - float(i0);
    }
    const size_t i1 = std::min(i0 + 1, n - 1);
    // On the last key both indices meet and the key is held. This return also matters because f
    // can exceed 1 once i0 has been limited to n - 1.
    if (i0 == i1) {
        q = channel->rotations[i0];
        t = channel->translations[i0];
        s = channel->scales[i0];
        return true;
    }
    q = QuatSlerp(channel->rotations[i0], channel->rotations[i1], f);
    t = f * channel->translations[i1] + (1.0f - f) * channel->translations[i0];
    s = f * channel->scales[i1] + (1.0f - f) * channel->scales[i0];
    return true;
}

void TSkeletalAnimation::ToMessage(google::protobuf::MessageLite* message) {
    // The static_cast below is unchecked, so the type name must match first.
    if (!message || message->GetTypeName() != "VxProtoBuf.SkeletalAnimation") return;
    auto* out = static_cast<VxProtoBuf::SkeletalAnimation*>(message);
    out->set_name(GetName().CStr(), size_t(GetName().ByteLength()));
    out->set_length(mLength);
    for (const TChannel& c : mChannels) {
        VxProtoBuf::SkeletalAnimation_AnimationChannel* channel = out->add_channels();
        channel->set_bone(c.bone.CStr(), size_t(c.bone.ByteLength()));
        for (size_t i = 0, n = KeyCount(c); i < n; ++i) {
            Vec4ToMessage(c.rotations[i], channel->add_rotations()->mutable_value());
            Vec3ToMessage(c.translations[i], channel->add_translations());
            Vec3ToMessage(c.scales[i], channel->add_scales());
        }
    }
}

TVec4 QuatSlerp(const TVec4& q0, const TVec4& q1, float t) {
    float c = q0.y * q1.y + q0.x * q1.x + q0.z * q1.z + q0.w * q1.w;
    c = std::clamp(c, -1.0f, 1.0f);
    // q and -q are the same rotation, so a negative dot product means the shorter way leads to
    // -q1. With c = -0.5 the angle is 60 degrees, and at t = 0.5 the weights are 0.577 for q0 and
    // -0.577 for q1.
    const float sign = c < 0.0f ? -1.0f : 1.0f;
    const float a = std::fabs(c);
    // Near-parallel inputs bring sinTheta close to 0, and dividing by it would lose precision or
    // fail. Below 0.99 the angle is above about 8 degrees, which keeps the divisor well away from
    // 0.
    if (a < 0.99f) {
        const float theta = std::acos(a);
        const float sinTheta = std::sin(theta);
        return q0 * (std::sin((1.0f - t) * theta) / sinTheta) + q1 * (sign * std::sin(t * theta) / sinTheta);
    }
    TVec4 r = q0 * (1.0f - t) + q1 * (t * sign);
    r.Normalize();
    return r;
}

TVec4 QuatScale(float w, const TVec4& q) {
    return TVec4(w * q.x, w * q.y, w * q.z, w * q.w);
}

std::shared_ptr<TSkeletalAnimation> AnimationFromMessage(const str& baseName,
                                                         const VxProtoBuf::SkeletalAnimation& message) {
    const str name = AnimationText(message.name());
    const float length = message.length();
    std::vector<TSkeletalAnimation::TChannel> channels(size_t(message.channels_size()));
    bool keyRun = false;
    for (int i = 0; i < message.channels_size(); ++i) {
        const VxProtoBuf::SkeletalAnimation_AnimationChannel& in = message.channels(i);
        TSkeletalAnimation::TChannel& c = channels[size_t(i)];
        c.bone = AnimationText(in.bone());
        const int r = in.rotations_size();
        // With 10 rotations, 10 translations and 8 scales, 8 keys are kept. Only surplus rotations
        // are logged; surplus translations or scales alone pass quietly, since Sample and
        // ToMessage stop at KeyCount.
        const int keys = std::min({r, in.translations_size(), in.scales_size()});
        if (keys < r)
            WriteLog(
                str::Format("TSkeletalAnimation : Animation %s, channel %s: %d rotation keys but %d "
                            "translations and %d scales; cut to %d keys",
                            name.CStr(), c.bone.CStr(), r, in.translations_size(), in.scales_size(), keys));
        // Extra translations and scales stay as zero vectors, as in the file.
        c.rotations.resize(size_t(keys));
        c.translations.resize(size_t(std::max(keys, in.translations_size())));
        c.scales.resize(size_t(std::max(keys, in.scales_size())));
        for (int k = 0; k < keys; ++k) {
            c.rotations[size_t(k)] = Vec4FromMessage(in.rotations(k).value());
            c.translations[size_t(k)] = Vec3FromMessage(in.translations(k));
            c.scales[size_t(k)] = Vec3FromMessage(in.scales(k));
        }
        // The rotation list has just been cut to keys, so GetKeyRate finds a run of keys exactly
        // when this flag ends up set.
        keyRun = keyRun || keys >= 2;
    }
    // Written as a negation so that a NaN length is refused too. Animations with at most one key
    // per channel are accepted with any length, because Sample then holds that key without needing
    // a rate.
    if (keyRun && !(length > 0.0f && std::isfinite(length))) {
        WriteLog(
            str::Format("TSkeletalAnimation : Animation %s refused: its keys run over a length of %g seconds",
                        name.CStr(), double(length)));
        return nullptr;
    }

    auto animation = std::make_shared<TSkeletalAnimation>(name, std::move(channels), length);
    if (TAssetManager* manager = TAssetManager::Instance())
        manager->AddAsset(baseName + "<" + name + ">", animation, false);
    return animation;
}

}  // namespace VO50
