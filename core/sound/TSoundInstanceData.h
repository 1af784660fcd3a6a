#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "core/foundation/TMutex.h"
#include "core/host/audio/AudioOutput.h"

namespace VO50 {

class TClock;
class TSound;
class TSoundCallBack;
class TSoundDataSource;
class TSoundInstance;

// The data one instance plays, its read position, and who hears that it ran
// out. Refill runs on the sound thread under the instance's lock.
class TSoundSpooler {
public:
    struct Entry {
        std::shared_ptr<TSound> sound;
        std::shared_ptr<TSoundDataSource> source;
    };

    TSoundSpooler(std::shared_ptr<TSound> sound, std::shared_ptr<TSoundDataSource> source);
    virtual ~TSoundSpooler();

    // Seconds of all queued entries.
    float GetTotalDuration() const;
    // Fills target with the next bytes of PCM (zeros past the data) and
    // answers false once the data has run out. With loop the data restarts
    // within the same refill; a source that gives nothing right after a
    // restart ends instead of looping for ever.
    bool Refill(uint32_t bytes, uint8_t* target, uint32_t* written, bool loop);

    bool HasData() const { return !mQueue.empty(); }

protected:
    // The front entry has been read to its end: drop it and tell the
    // callback, timed at the sound's duration when it was the last.
    void EndFrontEntry();

    std::deque<std::unique_ptr<Entry>> mQueue;
    uint32_t mPosition = 0;
    TSoundCallBack* mCallBack = nullptr;
    std::weak_ptr<TSoundInstance> mOwner;
};

// A running volume ramp.
struct TSoundFader {
    std::shared_ptr<TClock> clock;  // started at creation
    float duration = 0.0f;          // seconds
    float from = 0.0f;
    float to = 0.0f;
    bool stopAtEnd = false;
    bool pauseAtEnd = false;
};

// One instance's sound card buffer: 524,288 looping bytes (whole frames in
// each half) that the sound thread refills half by half from the spooler, with the instance's volumes,
// fade, pause and stop. Every operation holds the instance's (re-entrant)
// lock; the sound thread calls ApplyVolume and Service with the manager's
// lock taken first.
class TSoundInstanceData : public TSoundSpooler {
public:
    TSoundInstanceData(std::shared_ptr<TClock> clock, std::shared_ptr<TSoundDataSource> source,
                       std::shared_ptr<TSound> sound, bool loop);
    ~TSoundInstanceData() override;

    // The master x group volume, clamped to 0..1; also advances a running
    // fade.
    void ApplyVolume(float mix);
    // The instance's own volume, clamped to 0..1.
    void SetVolume(float own);
    void Play(bool fromStart, float fadeIn);
    void SetPaused(bool pause, float fade);
    void Stop(float fade);
    // The sound thread's step: refills the half that is due. False once the
    // instance has ended (or while it is stopped).
    bool Service(bool force);
    // Caller holds the lock (the manager's first).
    void SetCallBack(TSoundCallBack* callBack) { mCallBack = callBack; }
    TSoundCallBack* GetCallBack() const { return mCallBack; }
    void SetOwner(std::weak_ptr<TSoundInstance> owner) { mOwner = std::move(owner); }

    bool IsDone();
    // The volume last given to the buffer, hundredths of a decibel.
    int32_t GetDeviceVolume();
    TMutex& GetLock() { return mLock; }
    bool HasBuffer() const { return mBuffer != nullptr; }

    // A volume as the sound uses it: 0..1, and 0 for NaN. The buffer refuses
    // a level above its own, and below 0 the level would be a cut, not silence.
    static float ClampVolume(float volume);

    // The product of the volumes as the buffer takes it: -10,000 for exactly
    // 0, else -(1 - v) x 5,000 truncated toward zero.
    static int32_t ToDeviceVolume(float volume);

private:
    void StartFader(float duration, float from, float to, bool stopAtEnd, bool pauseAtEnd);
    void StopBuffer();
    void StartBuffer();

    float mMixVolume = 1.0f;
    float mOwnVolume = 1.0f;
    std::unique_ptr<TSoundFader> mFader;
    int mLastHalf = 2;
    int mSilentHalf = 0;
    std::unique_ptr<audio::AudioBuffer> mBuffer;
    uint32_t mBufferBytes;
    float mBufferSeconds = 0.0f;
    bool mRestart = false;
    bool mPlaying = false;
    bool mDone = false;
    bool mLoop = false;
    bool mExhausted = false;
    int32_t mDeviceVolume = 0;
    TMutex mLock;
    std::shared_ptr<TClock> mClock;
};

}  // namespace VO50
