#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/sound/TSound.h"

namespace VO50 {
class TSoundInstance;
}

namespace zvlib {

class AudioChannel;

// A volume change over time, relative to the channel's start: from -> to over
// length ms, beginning start ms after the start (kAsLateAsFits: ending with
// the sound). Volumes are factors in 0..1. Resolved once against the sound's
// length: cut to the sound, then kept for the life of the channel.
struct VolumeEnvelope {
    static constexpr uint32_t kAsLateAsFits = 999999999u;

    VolumeEnvelope(float from, float to, uint32_t length, uint32_t start);
    // Fits the envelope to a sound of duration ms; a second call does nothing.
    void Resolve(int duration);

    uint32_t length;
    uint32_t start;
    uint32_t end = 0;  // start + length once resolved
    float from;
    float to;
    float delta;
    bool resolved = false;
};

// The base of every library sound callback: an engine sound callback whose
// handler a channel calls a chosen time before its sound ends (or at once
// when the sound could not play: the instance is then empty).
class AM_CallBack : public VO50::TSoundCallBack {
public:
    explicit AM_CallBack(bool soundEffect = false) : isSoundEffect(soundEffect) {}

    // Whether the channel that fired this callback plays on past the end of
    // its sound for one more length (a looping sound effect's pause).
    virtual bool KeepsChannel() const { return false; }
    // The channel goes without having fired this callback (stopped, detached
    // or released). Called once, as the channel's last use of the callback.
    virtual void OnChannelGone(AudioChannel* channel) {}

    const bool isSoundEffect;
};

// One playback of a loaded sound: owns the engine instance, keeps its own
// play clock (ms of the library frame clock) so that it can pause, resume and
// loop, shapes the volume with a fade or its envelopes, and fires its
// callback once, callback lead ms before the sound ends. Made by callers that
// need a loop, a callback or envelopes and handed to the audio manager, which
// owns it from then on. Main thread only.
class AudioChannel {
public:
    enum { kPlaying = 1, kPaused = 2, kStopped = 3 };

    // The callback is not owned; lead is clamped to 0 and above.
    AudioChannel(bool loop, AM_CallBack* callback, int callbackLead);
    // Kills the instance at once (unless never started).
    ~AudioChannel();
    AudioChannel(const AudioChannel&) = delete;
    AudioChannel& operator=(const AudioChannel&) = delete;

    // Appends an envelope (taken; null is ignored).
    void AddEnvelope(VolumeEnvelope* envelope);

    // (Re)starts on an instance (empty when the sound could not play: the
    // channel then ends at its next update and fires its callback there) at
    // the entry's volume.
    void Start(uint32_t now, std::shared_ptr<VO50::TSoundInstance> instance, float volume);
    // False once the channel has ended and is to be deleted.
    bool Update(uint32_t now);
    // Resumes a paused channel, rising from silence over time ms.
    void FadeIn(uint32_t now, int time);
    // Falls to silence over time ms, then pauses.
    void FadeOut(uint32_t now, int time);
    void Pause(uint32_t now);
    void Resume(uint32_t now);
    // Kills the instance and lets go of the callback (telling it); the
    // channel is dead afterwards. The destructor does this.
    void Close();

    int GetState() const { return mState; }
    bool IsLooping() const { return mLoop; }
    int GetDuration() const { return mDuration; }
    float GetCurrentVolume() const { return mCurrentVolume; }
    AM_CallBack* GetCallBack() const { return mCallBack; }
    // ms after the start at which the callback fires.
    int GetCallBackTime() const { return mCallBackTime; }
    uint32_t GetStartTime() const { return mStartTime; }
    const std::shared_ptr<VO50::TSoundInstance>& GetInstance() const { return mInstance; }

    // Set by the audio manager when it took the channel away during its
    // update (the memory goes at the end of that update).
    bool removed = false;

private:
    float MixVolume() const;
    // The fade or envelope volume at e ms of play; false when a fade to
    // silence ended the channel. Never calls back.
    bool ApplyVolume(uint32_t now, uint32_t e);
    void SetInstanceVolume(float volume);

    std::shared_ptr<VO50::TSoundInstance> mInstance;
    int mState = kStopped;
    int mDuration = 0;
    float mVolume = 1.0f;
    float mCurrentVolume = 0.0f;
    std::vector<std::unique_ptr<VolumeEnvelope>> mEnvelopes;
    int mEnvelopeIndex = -1;
    std::unique_ptr<VolumeEnvelope> mFade;
    bool mPauseAtFadeEnd = false;
    AM_CallBack* mCallBack;
    int mCallBackTime;  // the lead until the first start
    bool mFirstStart = true;
    uint32_t mStartTime = 0;
    uint32_t mPauseTime = 0;
    bool mHasPauseTime = false;
    bool mLoop;
    bool mClosed = false;
};

// A node of the library's volume tree (roots 0 sound effects, 1 music): its
// effective volume, its own times its parent's, is the engine's volume for
// the group of the same number.
class VolumeGroup {
public:
    VolumeGroup(uint32_t id, float volume);

    // effective = volume x factor, pushed to the engine, then to the children.
    void Apply(float factor);
    // Clamped to 0..1; applies against the parent's effective volume.
    void SetVolume(float volume);
    // Appends the group (taken) under the group of parentId in this tree,
    // searched depth first; false (nothing taken) without one.
    bool AddChild(uint32_t parentId, std::unique_ptr<VolumeGroup>& group);
    // This group or the first of its tree with that id, depth first.
    VolumeGroup* Find(uint32_t id);

    uint32_t GetId() const { return mId; }
    float GetVolume() const { return mVolume; }
    float GetEffective() const { return mEffective; }
    VolumeGroup* GetParent() const { return mParent; }

private:
    VolumeGroup* mParent = nullptr;
    uint32_t mId;
    float mVolume;
    float mEffective = 1.0f;
    std::vector<std::unique_ptr<VolumeGroup>> mChildren;
};

// 0..1; NaN reads as 0.
float ClampVolume(float volume);

}  // namespace zvlib
