#pragma once

#include <atomic>
#include <memory>

#include "core/foundation/str.h"

namespace VO50 {

class TClock;
class TSound;
class TSoundCallBack;
class TSoundInstanceData;

// One playback of a sound with its own sound card buffer, play clock, pause,
// kill and volume. Made and started by TSound::Play and kept alive by the
// sound manager until it has finished; always held by a shared pointer.
//
// Main thread, except IsDonePlaying, SetMixVolume and Service, which the
// sound thread calls under the manager's lock.
class TSoundInstance : public std::enable_shared_from_this<TSoundInstance> {
public:
    TSoundInstance(const std::shared_ptr<TSound>& sound, bool loop);
    virtual ~TSoundInstance();
    TSoundInstance(const TSoundInstance&) = delete;
    TSoundInstance& operator=(const TSoundInstance&) = delete;

    // Starts from the beginning, fading in over fadeIn seconds (0: none).
    // During the manager's system pause it stays silent until that ends.
    void Start(float fadeIn);
    // Pauses or resumes, fading out over fade seconds when pausing. On a
    // killed instance a pause kills it again at once and a resume does
    // nothing.
    void Pause(bool pause, float fade);
    void SetSystemPause(bool pause);
    // Stops, fading out over fade seconds first (0: at once).
    void Kill(float fade);
    // Own volume, 0..1 (clamped).
    void SetVolume(float volume);
    // Master x group volume, from the manager.
    void SetMixVolume(float volume);
    int GetGroup() const;
    // The sound, or empty once nobody holds it (with "warnondeadsound").
    std::shared_ptr<TSound> GetSound() const;
    bool IsDonePlaying();
    // Receiver of the end-of-sound event (not owned; null: none). Set after
    // the data ran out, it still hears the end, timed at the duration.
    void SetCallBack(TSoundCallBack* callBack);
    void AttachSpooler();
    // The sound thread's step: refills the buffer half that is due.
    bool Service();

    bool IsPaused() const { return mPaused; }
    bool IsSystemPaused() const { return mSystemPaused; }
    bool IsKilled() const { return mKilled; }
    // Milliseconds of playing time.
    int GetPlayTime() const;
    TSoundInstanceData* GetData() const { return mData.get(); }

private:
    // Pauses or resumes the play clock, under the data's lock (the sound
    // thread reads the clock).
    void PauseClock(bool pause);

    bool mPaused = false;
    bool mSystemPaused = false;
    std::atomic<bool> mKilled{false};  // also set by the sound thread
    bool mLoop = false;
    int mGroup = 0;
    std::shared_ptr<TClock> mClock;
    std::weak_ptr<TSound> mOwner;
    str mName;
    std::shared_ptr<TSound> mSound;
    std::unique_ptr<TSoundInstanceData> mData;
};

}  // namespace VO50
