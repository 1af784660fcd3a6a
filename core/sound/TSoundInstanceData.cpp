/*
 * Streams PCM into a looping card buffer treated as two halves: while one plays, the other is
 * filled. On each pass of the sound thread ApplyVolume moves the fade on and may stop or pause the
 * sound, then Service picks a half from the cursors, has Refill read into a staging block and
 * copies that over. Play, SetPaused and Stop mostly set flags and faders that those two act on
 * later. The methods call each other with mLock held, which is why the lock must be re-entrant.
 */
#include "core/sound/TSoundInstanceData.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/foundation/Log.h"
#include "core/foundation/TClock.h"
#include "core/foundation/TypedFormat.h"
#include "core/sound/SoundStatics.h"
#include "core/sound/TSound.h"
#include "core/sound/TSoundDataSource.h"
#include "core/sound/TSoundInstance.h"
#include "core/sound/TSoundManager.h"
#include "core/sound/TSoundManagerData.h"

namespace VO50 {

namespace {

const char kSource[] = "soundinstancedata";

void Check(audio::Result result, int line) {
    if (audio::Failed(result)) LogSoundError(result, kSource, line);
}

}  // namespace

// --- spooler ----------------------------------------------------------------------------------

TSoundSpooler::TSoundSpooler(std::shared_ptr<TSound> sound, std::shared_ptr<TSoundDataSource> source) {
    auto entry = std::make_unique<Entry>();
    entry->sound = std::move(sound);
    entry->source = std::move(source);
    mQueue.push_back(std::move(entry));
}

TSoundSpooler::~TSoundSpooler() = default;

float TSoundSpooler::GetTotalDuration() const {
    double total = 0.0;
    for (const auto& entry : mQueue)
        if (entry->source) total += entry->source->GetDuration();
    return static_cast<float>(total);
}

// Reads until the block is full or the queue is empty, so a short loop may restart several times
// in one call. With 100,000 bytes of data and a block of 262,144, looping, it reads 100,000 twice
// and then 62,144, where mPosition stays for the next call.
bool TSoundSpooler::Refill(uint32_t bytes, uint8_t* target, uint32_t* written, bool loop) {
    std::memset(target, 0, bytes);
    *written = 0;
    bool finished = mQueue.empty();
    uint32_t remaining = bytes;
    // Bytes read since the data last restarted from 0 (looping).
    bool rewound = false;
    uint32_t sinceRewind = 0;
    while (remaining > 0 && !finished) {
        TSoundDataSource* source = mQueue.front()->source.get();
        uint32_t wanted = remaining;
        const int64_t length = source ? source->GetLength() : 0;
        // A length that is negative or beyond 32 bits cannot be compared with mPosition; the end
        // is then found by the short read below. A null source counts as length 0 and ends at
        // once.
        if (length >= 0 && length <= int64_t(std::numeric_limits<uint32_t>::max()) &&
            int64_t(mPosition) + remaining >= length) {
            wanted = length > int64_t(mPosition) ? uint32_t(length - int64_t(mPosition)) : 0;
            finished = true;
        }
        const uint32_t got = wanted > 0 && source ? source->Read(target + *written, mPosition, wanted) : 0;
        if (got < wanted) {
            wanted = got;
            finished = true;
        }
        mPosition += wanted;
        *written += wanted;
        remaining -= wanted;
        sinceRewind += wanted;
        if (!finished) continue;
        if (loop && !(rewound && sinceRewind == 0)) {
            finished = false;
            mPosition = 0;
            rewound = true;
            sinceRewind = 0;
        } else {
            // Without loop, or a looping source that has nothing to give from
            // its start: the data has run out.
            EndFrontEntry();
            finished = mQueue.empty();
            rewound = false;
            sinceRewind = 0;
        }
    }
    return !finished;
}

void TSoundSpooler::EndFrontEntry() {
    if (mQueue.empty()) return;
    // The entry is kept until return: it may be the last holder of the sound whose duration is
    // read below.
    std::unique_ptr<Entry> ended = std::move(mQueue.front());
    mQueue.pop_front();
    mPosition = 0;
    if (!mCallBack) return;
    std::shared_ptr<TSoundInstance> owner = mOwner.lock();
    TSoundManager* manager = TSoundManager::Instance();
    if (!owner || !manager) return;
    int time = 0;
    if (mQueue.empty())
        if (std::shared_ptr<TSound> sound = owner->GetSound())
            time = DurationToMilliseconds(sound->GetDuration());
    // Refill reads ahead of what is heard, so the last entry's event carries the duration and
    // waits in Update; with more entries queued the time is 0 and it goes out without waiting.
    // This takes the manager's lock while the instance's is held, so the caller must already hold
    // the manager's.
    manager->QueueEvent(TSoundEvent{owner, mCallBack, time});
}

// --- instance data ----------------------------------------------------------------------------

TSoundInstanceData::TSoundInstanceData(std::shared_ptr<TClock> clock,
                                       std::shared_ptr<TSoundDataSource> source,
                                       std::shared_ptr<TSound> sound, bool loop)
    : TSoundSpooler(std::move(sound), source),
      mBufferBytes(kSoundBufferBytes),
      mLoop(loop),
      mClock(std::move(clock)) {
    audio::BufferFormat format;
    format.channels = source ? source->GetChannels() : 2;
    format.rate = source ? source->GetRate() : 44100;
    format.bitsPerSample = 16;
    // Each half holds whole frames: of 3, 5, 6 or 7 channels a few bytes
    // fewer than its 262,144.
    const uint32_t halfBlock = 2 * static_cast<uint32_t>(std::max(format.BlockAlign(), 1));
    // Rounds down to a multiple of two frames. Six channels of 16 bits make a frame of 12 bytes
    // and a halfBlock of 24, so 524,288 becomes 524,280 and each half 262,140.
    mBufferBytes = kSoundBufferBytes / halfBlock * halfBlock;
    if (format.BytesPerSecond() > 0) mBufferSeconds = float(mBufferBytes) / float(format.BytesPerSecond());

    audio::AudioOutput* device = GetSoundDevice();
    // Without a buffer, here or after a failed CreateBuffer, the instance still lives: Service
    // then times it by the play clock.
    if (!device) {
        WriteLog(EscapePercent("Warning: No DirectSound handle found. No sound device on system?"));
        return;
    }
    std::unique_ptr<audio::AudioBuffer> buffer;
    const audio::Result made = device->CreateBuffer(format, mBufferBytes, buffer);
    if (audio::Failed(made)) {
        LogSoundError(made, kSource, __LINE__);
        return;
    }
    mBuffer = std::move(buffer);
    mRestart = true;
}

TSoundInstanceData::~TSoundInstanceData() {
    TMutexLock hold(&mLock);
    Stop(0.0f);
    mBuffer.reset();
}

float TSoundInstanceData::ClampVolume(float volume) {
    // The test is negated for NaN: volume <= 0 would be false for it, and it would come out below
    // as full volume.
    if (!(volume > 0.0f)) return 0.0f;
    return volume < 1.0f ? volume : 1.0f;
}

int32_t TSoundInstanceData::ToDeviceVolume(float volume) {
    // The line below comes no lower than about -5,000 near 0, so silence needs its own case. A
    // volume of 0.5 gives -2,500 and 1 gives 0.
    if (volume == 0.0f) return audio::kVolumeMin;
    return static_cast<int32_t>(-(1.0f - volume) * 5000.0f);
}

void TSoundInstanceData::StartFader(float duration, float from, float to, bool stopAtEnd, bool pauseAtEnd) {
    auto fader = std::make_unique<TSoundFader>();
    fader->clock = TClock::Create();
    fader->clock->Start();
    fader->duration = duration;
    fader->from = from;
    fader->to = to;
    fader->stopAtEnd = stopAtEnd;
    fader->pauseAtEnd = pauseAtEnd;
    mFader = std::move(fader);
}

void TSoundInstanceData::StopBuffer() {
    if (mBuffer) Check(mBuffer->Stop(), __LINE__);
}

void TSoundInstanceData::StartBuffer() {
    if (mBuffer) Check(mBuffer->Play(true), __LINE__);
}

void TSoundInstanceData::ApplyVolume(float mix) {
    TMutexLock hold(&mLock);
    mMixVolume = ClampVolume(mix);
    float fade = 1.0f;
    if (mFader) {
        const float t = float(mFader->clock->GetTime()) / 1000.0f;
        if (mFader->duration < t) {
            fade = mFader->to;
            const bool stop = mFader->stopAtEnd, pause = mFader->pauseAtEnd;
            mFader.reset();
            if (stop) Stop(0.0f);
            if (pause) SetPaused(true, 0.0f);
        } else {
            // The duration is above 0 here, since the callers start a fader only for a positive
            // fade. Half a second into a two-second fade-out, k is 0.25 and fade 0.75; with a mix
            // volume of 0.5 and an own volume of 1 the buffer gets 0.375, or -3,125.
            const float k = t / mFader->duration;
            fade = mFader->from * (1.0f - k) + k * mFader->to;
        }
    }
    mDeviceVolume = ToDeviceVolume(mMixVolume * fade * mOwnVolume);
    if (!mBuffer) return;
    uint32_t status = 0;
    const audio::Result read = mBuffer->GetStatus(&status);
    Check(read, __LINE__);
    if (audio::Succeeded(read) && status == audio::kStatusBufferLost) Check(mBuffer->Restore(), __LINE__);
    Check(mBuffer->SetVolume(mDeviceVolume), __LINE__);
}

void TSoundInstanceData::SetVolume(float own) {
    TMutexLock hold(&mLock);
    mOwnVolume = ClampVolume(own);
    ApplyVolume(mMixVolume);
}

void TSoundInstanceData::Play(bool fromStart, float fadeIn) {
    TMutexLock hold(&mLock);
    mFader.reset();
    if (fadeIn > 0.0f) StartFader(fadeIn, 0.0f, 1.0f, false, false);
    // Applied before the buffer starts, so that a fade-in begins near silence and not at the
    // previous level.
    ApplyVolume(mMixVolume);
    if (fromStart) {
        if (mBuffer) {
            StopBuffer();
            Check(mBuffer->SetCurrentPosition(0), __LINE__);
        }
        mPosition = 0;
        mExhausted = GetTotalDuration() <= 0.0f;
    }
    if (mBuffer && !mPlaying) {
        mRestart = true;
        mPlaying = true;
    }
}

void TSoundInstanceData::SetPaused(bool pause, float fade) {
    TMutexLock hold(&mLock);
    mFader.reset();
    if (!pause) {
        // An instance that has ended stays silent: its buffer holds old data.
        if (!mBuffer || mDone) return;
        // Not filled yet: the service step fills the first half and starts it.
        if (!mRestart) StartBuffer();
        mPlaying = true;
        return;
    }
    // The sound plays on during the fade; once its time is over, ApplyVolume calls back here with
    // a fade of 0, which stops the buffer.
    if (fade > 0.0f) {
        StartFader(fade, 1.0f, 0.0f, false, true);
        return;
    }
    if (mBuffer && mPlaying) {
        StopBuffer();
        mPlaying = false;
    }
}

void TSoundInstanceData::Stop(float fade) {
    TMutexLock hold(&mLock);
    mFader.reset();
    if (mBuffer && mPlaying && fade > 0.0f) {
        // The buffer plays on while it fades: a restart would refill the
        // half that is playing with later data.
        StartFader(fade, 1.0f, 0.0f, true, false);
        return;
    }
    if (mBuffer && mPlaying) {
        StopBuffer();
        mPlaying = false;
    }
    // IsDone reports this, and the manager then drops the instance. While a stopping fade runs it
    // stays unset, so that the sound thread keeps servicing the fade.
    mDone = true;
    mRestart = true;
}

bool TSoundInstanceData::IsDone() {
    TMutexLock hold(&mLock);
    return mDone;
}

int32_t TSoundInstanceData::GetDeviceVolume() {
    TMutexLock hold(&mLock);
    return mDeviceVolume;
}

bool TSoundInstanceData::Service(bool force) {
    TMutexLock hold(&mLock);
    if (!mBuffer) {
        // Nothing plays: the instance lasts as long as its data would.
        const float total = GetTotalDuration();
        const bool running = mClock && double(mClock->GetTime()) <= double(total) * 1000.0;
        if (!running && !mDone) {
            // Its callback hears the end as it would with a sound card.
            if (!mLoop)
                while (!mQueue.empty()) EndFrontEntry();
            mDone = true;
        }
        return running;
    }
    if (!mPlaying) return false;

    uint32_t play = 0, write = 0;
    const audio::Result cursors = mBuffer->GetCurrentPosition(&play, &write);
    if (audio::Failed(cursors)) {
        LogSoundError(cursors, kSource, __LINE__);
        // Both values lie past the middle, so the choice below falls on the first half.
        play = write = 0xFFFFFFFFu;
    }
    const uint32_t half = mBufferBytes / 2;
    int chosen = 1;
    // Picks the half that neither cursor is in. With halves of 262,144, play 290,000 and write
    // 300,000 free half 1, and play 10,000 and write 20,000 free half 2. With play 262,000 and
    // write 262,200 the first half is still being heard, so the step waits. A restart begins with
    // half 1, since playback starts at the front.
    if (mRestart || force) {
        chosen = 1;
    } else if (write < half) {
        // A write cursor that has wrapped while the second half still plays
        // its last frames leaves that half busy until the play cursor follows.
        if (play >= half) return true;
        chosen = 2;
    } else if (play <= half) {
        return true;
    } else {
        chosen = 1;
    }

    // This half was filled on an earlier step; filling it again would overwrite data not yet heard
    // with later data. mLastHalf starts at 2 so that the first fill of half 1 gets through.
    if (chosen == mLastHalf) {
        if (mRestart) {
            mRestart = false;
            StartBuffer();
        }
        return true;
    }
    // Ends one half after the data did, so the tail is heard. With 300,000 bytes and no loop, half
    // 1 takes 262,144 and half 2 the other 37,856 plus zeros, which sets mExhausted. Half 1 is
    // then filled with zeros alone and becomes mSilentHalf. When half 2 comes up again, the play
    // cursor is in that silence and the instance is done.
    if (mExhausted && mSilentHalf != 0 && chosen != mSilentHalf) {
        // The last real data has played.
        mDone = true;
        StopBuffer();
        mPlaying = false;
        return false;
    }

    mLastHalf = chosen;
    uint8_t* staging = GetSoundStagingBlock();
    uint32_t written = 0;
    mExhausted = !Refill(half, staging, &written, mLoop);
    if (written == 0) mSilentHalf = chosen;

    void* region = nullptr;
    const audio::Result locked = mBuffer->Lock(chosen == 1 ? 0 : half, half, &region);
    if (audio::Failed(locked)) {
        LogSoundError(locked, kSource, __LINE__);
        return false;
    }
    // Refill zeroed what it did not write.
    std::memcpy(region, staging, half);
    Check(mBuffer->Unlock(region), __LINE__);

    // The start waits until the half holds new data; started earlier, the buffer would play what
    // was in it before.
    if (mRestart) {
        mRestart = false;
        StartBuffer();
    }
    return true;
}

}  // namespace VO50
