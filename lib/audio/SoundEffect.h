#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/foundation/TMersenneTwister.h"
#include "core/foundation/str.h"
#include "lib/audio/AudioChannel.h"

namespace VO50 {
class TLuaTable;
}

namespace zvlib {

using VO50::str;

// A sound described in Lua that plays one of several sounds of the sound
// list, at random or in turn, once or again and again with a pause between,
// in a chosen volume group, and tells its owner when it has finished. Keys:
// "sounds" (list of sound texts, required), "loop", "name", "delay" and
// "initialdelay" (ms), "groupid", "playorder" ("random" or "linear").
//
// The random order draws from a generator with the fixed default key, so an
// effect chooses the same sequence on every run. Owners pass the elapsed
// time to Update. Main thread only.
class SoundEffect {
public:
    // The end callback of one playback.
    class SoundCallBack : public AM_CallBack {
    public:
        explicit SoundCallBack(SoundEffect* owner) : AM_CallBack(true), mOwner(owner) {}
        void OnSoundEvent(std::shared_ptr<VO50::TSoundInstance> instance, bool timed) override;
        bool KeepsChannel() const override;
        void OnChannelGone(AudioChannel* channel) override;
        SoundEffect* GetOwner() const { return mOwner; }

    private:
        SoundEffect* mOwner;
    };

    enum Order { kRandom = 0, kLinear = 1 };

    // Without "sounds" the error is reported and the game quits; the effect
    // then has no sounds.
    explicit SoundEffect(const VO50::TLuaTable& description);
    ~SoundEffect();
    SoundEffect(const SoundEffect&) = delete;
    SoundEffect& operator=(const SoundEffect&) = delete;

    // Arms the countdown (initial delay + delay); done (not owned; null:
    // none) hears once when a non-looping effect has finished.
    void Start(VO50::TSoundCallBack* done);
    // Counts an armed countdown down; plays when it runs out.
    void Update(int elapsedMs);
    // Plays the next sound now.
    void Play();
    // Every playback of the current sound.
    void Pause();
    void Resume();
    // Stops the current sound; a pending countdown goes on.
    void Stop();
    // Loads the handles once (the first Play does it).
    void Load();
    // Ends this effect's playbacks and releases its handles.
    void Unload();

    bool IsLooping() const { return mLoop; }
    const str& GetName() const { return mName; }
    const std::vector<str>& GetSounds() const { return mSounds; }
    const std::vector<int>& GetHandles() const { return mHandles; }
    // The handle last played, 0 without one.
    int GetCurrent() const;
    int GetCountdown() const { return mCountdown; }
    int GetOrder() const { return mOrder; }
    size_t GetPlaybackCount() const { return mCallBacks.size(); }

private:
    void SoundEnded(SoundCallBack* callback, std::shared_ptr<VO50::TSoundInstance> instance, bool timed);
    void ChannelGone(SoundCallBack* callback);
    // Removes the callback from the list and hands it over (null when absent).
    std::shared_ptr<SoundCallBack> TakeCallBack(SoundCallBack* callback);

    std::vector<str> mSounds;
    std::vector<int> mHandles;
    size_t mCurrent = 0;  // == size: none
    std::map<SoundCallBack*, AudioChannel*> mChannels;
    std::vector<std::shared_ptr<SoundCallBack>> mCallBacks;
    bool mLoop = false;
    str mName;
    int mDelay = 0;
    int mCountdown = -1;
    int mInitialDelay = 0;
    int mOrder = kRandom;
    uint32_t mNextIndex = 0;
    VO50::TMersenneTwister mGenerator;
    VO50::TSoundCallBack* mDone = nullptr;
};

// Lets animated bitmaps play their track sounds as sound effects.
void InstallSoundEffectBitmapSounds();

}  // namespace zvlib
