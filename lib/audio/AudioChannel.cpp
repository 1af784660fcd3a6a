/*
 * Plays one sound against a millisecond clock passed in by the caller, and multiplies volumes down
 * a tree of groups. Start sets the time origin; each Update measures the time since then, fires
 * the callback, ends or restarts the sound and lets ApplyVolume set the volume. A fade takes
 * precedence over the envelopes, and both count from the start time, which is moved forward after
 * a pause so that paused time does not count. Close is final: the other control methods then do
 * nothing.
 */
#include "lib/audio/AudioChannel.h"

#include <algorithm>
#include <cmath>

#include "core/sound/TSoundInstance.h"
#include "core/sound/TSoundManager.h"

namespace zvlib {

using namespace VO50;

float ClampVolume(float volume) {
    // NaN fails both comparisons in std::clamp and would come out unchanged, so it is caught
    // first.
    if (std::isnan(volume)) return 0.0f;
    return std::clamp(volume, 0.0f, 1.0f);
}

// Members are initialised in declaration order; delta must stay declared after from and to.
VolumeEnvelope::VolumeEnvelope(float f, float t, uint32_t l, uint32_t s)
    : length(l), start(s), from(ClampVolume(f)), to(ClampVolume(t)), delta(to - from) {}

void VolumeEnvelope::Resolve(int duration) {
    if (resolved) return;
    resolved = true;
    const int64_t d = std::max(duration, 0);
    // With a sound of 2000 ms and a length of 500, kAsLateAsFits gives 1500 to 2000. A start of
    // 1800 cuts the length to 200, and a start of 2500 leaves length 0. The target volume is kept,
    // so a shortened envelope changes faster.
    int64_t l = std::min<int64_t>(length, d);
    int64_t s = start;
    if (start == kAsLateAsFits)
        s = d - l;
    else if (s + l > d)
        l = s >= d ? 0 : d - s;
    length = uint32_t(l);
    start = uint32_t(s);
    end = uint32_t(s + l);
}

AudioChannel::AudioChannel(bool loop, AM_CallBack* callback, int callbackLead)
    : mCallBack(callback), mCallBackTime(std::max(callbackLead, 0)), mLoop(loop) {}

AudioChannel::~AudioChannel() {
    Close();
}

void AudioChannel::AddEnvelope(VolumeEnvelope* envelope) {
    if (envelope) mEnvelopes.emplace_back(envelope);
}

float AudioChannel::MixVolume() const {
    TSoundManager* manager = TSoundManager::Instance();
    const int group = mInstance ? mInstance->GetGroup() : 0;
    return (manager ? manager->GetVolume(group) : 1.0f) * mVolume;
}

void AudioChannel::SetInstanceVolume(float volume) {
    mCurrentVolume = volume;
    if (mInstance) mInstance->SetVolume(volume);
}

void AudioChannel::Start(uint32_t now, std::shared_ptr<TSoundInstance> instance, float volume) {
    if (mClosed) return;
    const bool first = mFirstStart;
    mFirstStart = false;
    mState = kPlaying;
    mInstance = std::move(instance);
    std::shared_ptr<TSound> sound = mInstance ? mInstance->GetSound() : nullptr;
    mDuration = sound ? DurationToMilliseconds(sound->GetDuration()) : 0;
    mVolume = volume;
    mStartTime = now;
    mPauseTime = 0;
    mHasPauseTime = false;
    // The lead becomes a time after the start: 3000 ms with a lead of 500 gives 2500, and a lead
    // longer than the sound gives 0. Only the first start may convert, because afterwards the
    // field holds a time.
    if (first && mCallBack) mCallBackTime = mDuration - std::min(mCallBackTime, mDuration);
    if (mFade) mFade->Resolve(mDuration);
    mCurrentVolume = MixVolume();
    if (!mEnvelopes.empty() || mFade) {
        if (!mEnvelopes.empty()) {
            // Each pass of a loop runs the envelopes again from the first one.
            mEnvelopeIndex = 0;
            for (const std::unique_ptr<VolumeEnvelope>& envelope : mEnvelopes) envelope->Resolve(mDuration);
        }
        ApplyVolume(now, 0);
    } else {
        SetInstanceVolume(mCurrentVolume);
    }
}

bool AudioChannel::Update(uint32_t now) {
    if (mClosed) return false;
    if (mState != kPlaying) return true;
    // Unsigned subtraction stays right when the 32-bit clock wraps between the start and now.
    const uint32_t e = now - mStartTime;

    bool keep = false;
    if (mCallBack && int64_t(e) >= mCallBackTime) {
        // Cleared first: the handler may end this channel or its owner.
        AM_CallBack* callback = mCallBack;
        mCallBack = nullptr;
        // Asked before the handler runs, so the callback is not touched after OnSoundEvent. The
        // answer lasts for this update only: it extends the sound when the callback fires in the
        // same update in which the sound ends, as with a lead of 0.
        keep = callback->KeepsChannel();
        const bool hasSound = mInstance && mInstance->GetSound();
        callback->OnSoundEvent(mInstance, hasSound);
        if (mClosed) return false;
    }

    if (int64_t(e) >= mDuration) {
        // A sound that never played (or has no length) cannot loop: it ends.
        if ((!mLoop && !keep) || mDuration <= 0 || !mInstance) return false;
        // The new pass counts from this update's time, not from the exact moment the sound ended.
        Start(now, mInstance, mVolume);
        if (mClosed) return false;
        // The rest of this pass runs on the time measured before the restart,
        // so a fade or the first envelope of the pass just ended completes.
    }
    return ApplyVolume(now, e);
}

bool AudioChannel::ApplyVolume(uint32_t now, uint32_t e) {
    float volume;
    if (mFade) {
        if (e >= mFade->end) {
            // Copied out because the reset destroys the fade.
            const float to = mFade->to;
            mFade.reset();
            SetInstanceVolume(MixVolume() * to);
            if (to != 0.0f) return true;
            if (!mPauseAtFadeEnd) return false;
            Pause(now);
            return true;
        }
        const VolumeEnvelope& f = *mFade;
        // A fall starting at 1000 ms over 400 ms has k = 0.25 at 1100 ms, so the factor is 0.75.
        // The length cannot be 0 here, since e lies between start and end.
        const float k = e > f.start ? float(e - f.start) / float(f.length) : 0.0f;
        volume = MixVolume() * (f.from + f.delta * k);
    } else {
        if (mEnvelopeIndex < 0 || size_t(mEnvelopeIndex) >= mEnvelopes.size()) return true;
        const VolumeEnvelope& env = *mEnvelopes[size_t(mEnvelopeIndex)];
        if (e < env.start) return true;
        if (e < env.end) {
            volume = MixVolume() * (env.from + env.delta * float(e - env.start) / float(env.length));
        } else {
            volume = MixVolume() * env.to;
            // At most one envelope is finished per update; after the last, -1 switches them off
            // until the next Start.
            ++mEnvelopeIndex;
            if (size_t(mEnvelopeIndex) >= mEnvelopes.size()) mEnvelopeIndex = -1;
        }
    }
    SetInstanceVolume(volume);
    return true;
}

void AudioChannel::FadeIn(uint32_t now, int time) {
    if (mClosed || mState != kPaused) return;
    mFade.reset();
    if (mInstance) {
        // Silenced before it is let go, so that nothing is heard at the old volume.
        mInstance->SetVolume(0.0f);
        mInstance->Pause(false, 0.0f);
    }
    if (mHasPauseTime) {
        // Started at 1000, paused at 3000 and resumed at 8000, the start becomes 6000 and the
        // elapsed time is again 2000. The fade below takes its start from this corrected value, so
        // the order matters.
        mStartTime += now - mPauseTime;
        mPauseTime = 0;
        mHasPauseTime = false;
    }
    mState = kPlaying;
    mFade = std::make_unique<VolumeEnvelope>(0.0f, 1.0f, uint32_t(std::max(time, 0)), now - mStartTime);
    mFade->Resolve(mDuration);
}

// Replaces a fade still under way. The channel stays in the playing state while it falls;
// ApplyVolume pauses it at the end.
void AudioChannel::FadeOut(uint32_t now, int time) {
    if (mClosed || mState != kPlaying) return;
    mFade = std::make_unique<VolumeEnvelope>(1.0f, 0.0f, uint32_t(std::max(time, 0)), now - mStartTime);
    mFade->Resolve(mDuration);
    mPauseAtFadeEnd = true;
}

void AudioChannel::Pause(uint32_t now) {
    if (mClosed || mState != kPlaying) return;
    if (mInstance) mInstance->Pause(true, 0.0f);
    mState = kPaused;
    mPauseTime = now;
    mHasPauseTime = true;
}

void AudioChannel::Resume(uint32_t now) {
    if (mClosed || mState != kPaused) return;
    if (mInstance) mInstance->Pause(false, 0.0f);
    mState = kPlaying;
    if (mHasPauseTime) {
        // Moving the start also keeps an unfinished fade and the envelopes in step, as their times
        // are relative to it.
        mStartTime += now - mPauseTime;
        mPauseTime = 0;
        mHasPauseTime = false;
    }
}

void AudioChannel::Close() {
    if (mClosed) return;
    // Set before the instance and the callback are told, so a nested Close returns at once and
    // OnChannelGone is called no more than once.
    mClosed = true;
    if (mState != kStopped && mInstance) mInstance->Kill(0.0f);
    mState = kStopped;
    AM_CallBack* callback = mCallBack;
    mCallBack = nullptr;
    if (callback) callback->OnChannelGone(this);
}

VolumeGroup::VolumeGroup(uint32_t id, float volume) : mId(id), mVolume(ClampVolume(volume)) {}

void VolumeGroup::Apply(float factor) {
    // A volume of 0.8 under a factor of 0.5 gives 0.4, which is then the factor for the children.
    mEffective = mVolume * factor;
    if (TSoundManager* manager = TSoundManager::Instance()) manager->SetGroupVolume(int(mId), mEffective);
    for (const std::unique_ptr<VolumeGroup>& child : mChildren) child->Apply(mEffective);
}

void VolumeGroup::SetVolume(float volume) {
    mVolume = ClampVolume(volume);
    Apply(mParent ? mParent->mEffective : 1.0f);
}

VolumeGroup* VolumeGroup::Find(uint32_t id) {
    if (mId == id) return this;
    for (const std::unique_ptr<VolumeGroup>& child : mChildren)
        if (VolumeGroup* found = child->Find(id)) return found;
    return nullptr;
}

bool VolumeGroup::AddChild(uint32_t parentId, std::unique_ptr<VolumeGroup>& group) {
    VolumeGroup* parent = Find(parentId);
    if (!parent || !group) return false;
    group->mParent = parent;
    // Kept as a raw pointer because group is empty after the move. On failure group is left with
    // the caller, who can offer it to another tree.
    VolumeGroup* child = group.get();
    parent->mChildren.push_back(std::move(group));
    child->Apply(parent->mEffective);
    return true;
}

}  // namespace zvlib
