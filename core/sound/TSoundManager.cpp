/*
 * Keeps the playing instances alive in a set and works on them from two sides. The sound thread
 * wakes at a fixed period, drops finished instances and refills the others; Update, reached
 * through Tick, takes queued end-of-sound events and calls their callbacks. mLock guards the set,
 * the group volumes and the event queue, and comes before an instance's own lock. It is taken
 * again by methods called under it, so it must be re-entrant.
 */
#include "core/sound/TSoundManager.h"

#include <chrono>
#include <thread>

#include "core/sound/TSound.h"
#include "core/sound/TSoundInstance.h"
#include "core/sound/TSoundInstanceData.h"
#include "core/sound/TSoundManagerData.h"

namespace VO50 {

namespace {

std::atomic<TSoundManager*> gInstance{nullptr};
// Frames counted by Tick, process-wide.
int gTickCount = 0;

}  // namespace

// --- thread -----------------------------------------------------------------------------------

TSoundThread::~TSoundThread() {
    // Run uses the manager pointer: stop before it goes.
    StopAndWait();
}

void TSoundThread::Run(const std::atomic<bool>* stopFlag) {
    // The flag is read once per round, so a stop may have to wait for one sleep and one service
    // pass.
    while (!stopFlag->load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPeriodMs));
        mManager->ServiceInstances();
    }
}

// --- manager ----------------------------------------------------------------------------------

TSoundManager::TSoundManager() {
    Construct(nullptr, true);
}

TSoundManager::TSoundManager(std::unique_ptr<audio::AudioOutput> output, bool runThread) {
    Construct(std::make_unique<TSoundManagerData>(std::move(output)), runThread);
}

void TSoundManager::Construct(std::unique_ptr<TSoundManagerData> device, bool runThread) {
    gInstance.store(this);
    mLock = std::make_unique<TMutex>();
    mDevice = device ? std::move(device) : std::make_unique<TSoundManagerData>();
    mThread = std::make_unique<TSoundThread>(this);
    // Started last: the thread's first pass already needs mLock, and ending an entry looks the
    // manager up through gInstance.
    if (runThread) mThread->Start(0);
}

TSoundManager::~TSoundManager() {
    // The order matters. The thread has to end first, as it uses all that follows; events and
    // instances go before the device whose buffers they may hold; the lock goes after StopAll,
    // which takes it.
    mThread.reset();
    StopAll(-1);
    mEvents.clear();
    mInstances.clear();
    mDevice.reset();
    mLock.reset();
    TSoundManager* self = this;
    // Clears the pointer only if it still names this manager, so a manager made later stays
    // registered.
    gInstance.compare_exchange_strong(self, nullptr);
}

TSoundManager* TSoundManager::Instance() {
    return gInstance.load();
}

audio::AudioOutput* TSoundManager::GetDevice() const {
    return mDevice ? mDevice->GetDevice() : nullptr;
}

float TSoundManager::GetVolume(int group) {
    const float master = mMasterVolume.load();
    if (group == -1) return master;
    auto it = mGroupVolumes.find(group);
    // A group without a volume of its own plays at the master's; a master of 0.5 and a group of
    // 0.5 give 0.25.
    return it == mGroupVolumes.end() ? master : master * it->second;
}

float TSoundManager::GetGroupVolume(int group) {
    TMutexLock hold(mLock.get());
    const float master = mMasterVolume.load();
    auto it = mGroupVolumes.find(group);
    return it == mGroupVolumes.end() ? master : master * it->second;
}

void TSoundManager::SetVolume(float volume) {
    mMasterVolume.store(TSoundInstanceData::ClampVolume(volume));
    ApplyVolumes();
}

void TSoundManager::SetGroupVolume(int group, float volume) {
    {
        TMutexLock hold(mLock.get());
        mGroupVolumes[group] = TSoundInstanceData::ClampVolume(volume);
    }
    ApplyVolumes();
}

void TSoundManager::ApplyVolumes() {
    TMutexLock hold(mLock.get());
    for (const auto& instance : mInstances)
        if (instance) instance->SetMixVolume(GetGroupVolume(instance->GetGroup()));
}

void TSoundManager::PauseAll(bool pause) {
    if (pause == mSystemPause) return;
    // Set before the loop, since an instance started later reads it in Start and so begins paused.
    mSystemPause = pause;
    TMutexLock hold(mLock.get());
    for (const auto& instance : mInstances)
        if (instance) instance->SetSystemPause(pause);
}

void TSoundManager::StopAll(int group) {
    TMutexLock hold(mLock.get());
    for (auto it = mInstances.begin(); it != mInstances.end();) {
        const std::shared_ptr<TSoundInstance>& instance = *it;
        if (instance && (group == -1 || instance->GetGroup() == group)) {
            // A kill leaves the spooler's entry in place, so it queues no end-of-sound event by
            // itself.
            instance->Kill(0.0f);
            it = mInstances.erase(it);
        } else {
            ++it;
        }
    }
}

void TSoundManager::AddInstance(const std::shared_ptr<TSoundInstance>& instance) {
    TMutexLock hold(mLock.get());
    mInstances.insert(instance);
}

void TSoundManager::QueueEvent(const TSoundEvent& event) {
    TMutexLock hold(mLock.get());
    mEvents.push_back(std::make_unique<TSoundEvent>(event));
}

void TSoundManager::RemoveCallBack(TSoundCallBack* callBack) {
    TMutexLock hold(mLock.get());
    for (const auto& instance : mInstances) {
        if (!instance) continue;
        TSoundInstanceData* data = instance->GetData();
        // Refill reads the callback under this lock when an entry ends.
        TMutexLock inner(&data->GetLock());
        if (data->GetCallBack() == callBack) data->SetCallBack(nullptr);
    }
    for (const auto& event : mEvents)
        if (event->callBack == callBack) event->callBack = nullptr;
}

void TSoundManager::Update() {
    mLock->Lock();
    // Each event present now is looked at once; later ones wait for the next
    // pass.
    size_t n = mEvents.size();
    // The count is fixed beforehand because waiting events go back to the end of the queue;
    // looping until it is empty would spin on them. An event timed at 2,500 with the play clock at
    // 2,400 is put back, and a later pass delivers it once the clock reads 2,500 or more. A paused
    // clock keeps it waiting.
    while (n > 0 && !mEvents.empty()) {
        --n;
        std::unique_ptr<TSoundEvent> event = std::move(mEvents.front());
        mEvents.pop_front();
        mLock->Unlock();

        // Callbacks run without the lock: they may play, stop or re-arm sounds.
        std::shared_ptr<TSoundInstance> instance = event->instance;
        bool waits = false;
        // An event whose sound is gone or whose callback was withdrawn is dropped without a call.
        if (instance && instance->GetSound() && event->callBack) {
            if (event->time == 0)
                event->callBack->Notify(instance);
            else if (instance->GetPlayTime() < event->time)
                waits = true;
            else
                event->callBack->NotifyTimed(instance);
        }

        mLock->Lock();
        if (waits) mEvents.push_back(std::move(event));
        event.reset();
        // Released under the lock: this may be the last reference, and the instance's buffer then
        // goes while the sound thread is kept out.
        instance.reset();
    }
    mLock->Unlock();
}

void TSoundManager::Tick() {
    // Every second call gets through to Update; the one before it just counts.
    if (++gTickCount < 2) return;
    gTickCount = 0;
    Update();
}

void TSoundManager::ServiceInstances() {
    TMutexLock hold(mLock.get());
    for (auto it = mInstances.begin(); it != mInstances.end();) {
        const std::shared_ptr<TSoundInstance>& instance = *it;
        if (!instance) {
            ++it;
            continue;
        }
        if (instance->IsDonePlaying()) {
            it = mInstances.erase(it);
            continue;
        }
        // Set on each pass even when no volume has changed, because this call also moves a running
        // fade on. It comes before Service, so a fade that has just ended stops the sound before
        // more data is read; the next pass then finds the instance done and erases it.
        instance->SetMixVolume(GetGroupVolume(instance->GetGroup()));
        instance->Service();
        ++it;
    }
}

int TSoundManager::GetInstanceCount() {
    TMutexLock hold(mLock.get());
    return static_cast<int>(mInstances.size());
}

int TSoundManager::GetQueuedEventCount() {
    TMutexLock hold(mLock.get());
    return static_cast<int>(mEvents.size());
}

}  // namespace VO50
