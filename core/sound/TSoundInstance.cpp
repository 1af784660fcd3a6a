/*
 * Runs one playback by keeping a play clock and the card buffer's data in step: a start, pause or
 * resume goes to both, the clock under the data's lock. Two pause flags, the instance's own and
 * the system's, overlap, and sound runs only while neither is set. Where the manager's lock and
 * the data's lock are both needed, the manager's is taken first, as on the sound thread.
 */
#include "core/sound/TSoundInstance.h"

#include "core/foundation/Log.h"
#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"
#include "core/foundation/TClock.h"
#include "core/sound/TSound.h"
#include "core/sound/TSoundInstanceData.h"
#include "core/sound/TSoundManager.h"

namespace VO50 {

TSoundInstance::TSoundInstance(const std::shared_ptr<TSound>& sound, bool loop)
    : mLoop(loop), mClock(TClock::Create()) {
    // Under this setting the instance itself refers to the sound weakly, so that IsDonePlaying can
    // notice a lost owner; the file name is copied because the log line is written when the sound
    // is gone.
    if (IsSettingTrue(SettingKeys::kWarnOnDeadSound)) {
        mOwner = sound;
        if (sound) mName = sound->GetFile();
    } else {
        mSound = sound;
    }
    mData =
        std::make_unique<TSoundInstanceData>(mClock, sound ? sound->GetDataSource() : nullptr, sound, loop);
    mGroup = sound ? sound->GetGroup() : 0;
}

TSoundInstance::~TSoundInstance() {
    mData.reset();
}

void TSoundInstance::PauseClock(bool pause) {
    TMutexLock hold(&mData->GetLock());
    if (pause)
        mClock->Pause();
    else
        mClock->Start();
}

void TSoundInstance::Start(float fadeIn) {
    TSoundManager* manager = TSoundManager::Instance();
    SetSystemPause(manager && manager->IsSystemPaused());
    if (!mSystemPaused) mData->Play(true, fadeIn);
    mPaused = false;
    TMutexLock hold(&mData->GetLock());
    mClock->Reset();
    // Held by the system pause, the clock waits for its end with the sound.
    if (!mSystemPaused) mClock->Start();
}

void TSoundInstance::Pause(bool pause, float fade) {
    if (mKilled) {
        if (pause) Kill(0.0f);
        return;
    }
    if (pause == mPaused) return;
    mPaused = pause;
    // During a system pause the new state is just noted. SetSystemPause reads mPaused when that
    // pause ends, so a sound resumed meanwhile starts then and one paused meanwhile stays silent.
    if (mSystemPaused) return;
    mData->SetPaused(pause, fade);
    PauseClock(pause);
}

void TSoundInstance::SetSystemPause(bool pause) {
    if (mKilled) {
        if (pause) Kill(0.0f);
        return;
    }
    if (pause == mSystemPaused) return;
    mSystemPaused = pause;
    if (mPaused) return;
    mData->SetPaused(pause, 0.0f);
    PauseClock(pause);
}

void TSoundInstance::Kill(float fade) {
    mKilled = true;
    mData->Stop(fade);
}

void TSoundInstance::SetVolume(float volume) {
    mData->SetVolume(volume);
}

void TSoundInstance::SetMixVolume(float volume) {
    mData->ApplyVolume(volume);
}

int TSoundInstance::GetGroup() const {
    if (std::shared_ptr<TSound> sound = GetSound()) return sound->GetGroup();
    return mGroup;
}

std::shared_ptr<TSound> TSoundInstance::GetSound() const {
    if (std::shared_ptr<TSound> owner = mOwner.lock()) return owner;
    return mSound;
}

bool TSoundInstance::IsDonePlaying() {
    if (GetGroup() == 0 && !mLoop) return mData->IsDone();
    if (IsSettingTrue(SettingKeys::kWarnOnDeadSound) && mOwner.expired()) {
        WriteLog(str::Format("TSoundInstance[%p:%s]::IsDonePlaying() notices no owner - calls Kill.",
                             static_cast<void*>(this), mName.CStr()));
        Kill(0.0f);
        return true;
    }
    return mData->IsDone();
}

void TSoundInstance::SetCallBack(TSoundCallBack* callBack) {
    TSoundManager* manager = TSoundManager::Instance();
    TMutex* managerLock = manager ? &manager->GetLock() : nullptr;
    TMutexLock outer(managerLock);
    TMutexLock inner(&mData->GetLock());
    // The data ran out before this callback was set, so EndFrontEntry can no longer report to it.
    // The event is queued here instead: a sound of 2.5 seconds gives 2500, and Update holds it
    // until the play clock gets there.
    if (!mData->HasData() && manager && callBack) {
        const std::shared_ptr<TSound> sound = GetSound();
        const int time = sound ? DurationToMilliseconds(sound->GetDuration()) : 0;
        manager->QueueEvent(TSoundEvent{shared_from_this(), callBack, time});
    }
    mData->SetCallBack(callBack);
}

void TSoundInstance::AttachSpooler() {
    // weak_from_this is still empty inside the constructor, so this has to be called once a shared
    // pointer owns the instance; until then EndFrontEntry finds no owner and queues nothing.
    mData->SetOwner(weak_from_this());
}

bool TSoundInstance::Service() {
    return mData->Service(false);
}

int TSoundInstance::GetPlayTime() const {
    TMutexLock hold(&mData->GetLock());
    return mClock->GetTime();
}

}  // namespace VO50
