#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "core/foundation/TMutex.h"
#include "core/foundation/TThread.h"
#include "core/host/audio/AudioOutput.h"

namespace VO50 {

class TSoundCallBack;
class TSoundInstance;
class TSoundManager;
class TSoundManagerData;

// A callback waiting for delivery.
struct TSoundEvent {
    std::shared_ptr<TSoundInstance> instance;
    TSoundCallBack* callBack = nullptr;  // not owned; null once withdrawn
    // 0: at the next delivery pass; else once the instance's play clock has
    // reached this many milliseconds.
    int time = 0;
};

// Wakes every 30 ms and services the manager's instances.
class TSoundThread : public TThread {
public:
    explicit TSoundThread(TSoundManager* manager) : mManager(manager) {}
    ~TSoundThread() override;
    void Run(const std::atomic<bool>* stopFlag) override;

    static constexpr int kPeriodMs = 30;

private:
    TSoundManager* mManager;
};

// The single owner of everything that sounds: the sound card, the playing
// instances, the master and group volumes, the system pause, the queue of
// callbacks, and the sound thread that keeps every buffer filled.
//
// Volumes are floats in 0..1 and multiply (master x group x own x fade); a
// group never set counts as 1; values outside 0..1 are clamped (NaN is 0).
// Group -1 means "all" where an operation says so.
//
// Threads: everything on the main thread except ServiceInstances (the sound
// thread). The lock is re-entrant and is taken before any instance's lock;
// callbacks run on the main thread from Update, never with the lock held.
class TSoundManager {
public:
    // Takes the sound card from the installed output factory and starts the
    // sound thread.
    TSoundManager();
    // Takes this output (null: no device); without runThread nothing
    // services the instances but explicit ServiceInstances calls (tests).
    TSoundManager(std::unique_ptr<audio::AudioOutput> output, bool runThread);
    virtual ~TSoundManager();
    TSoundManager(const TSoundManager&) = delete;
    TSoundManager& operator=(const TSoundManager&) = delete;

    // Null before construction and after destruction.
    static TSoundManager* Instance();

    bool Init() { return true; }

    // Group -1: the master volume; else master x the group's volume.
    float GetVolume(int group);
    // Master x the group's volume (the master alone for a group never set).
    float GetGroupVolume(int group);
    void SetVolume(float volume);
    void SetGroupVolume(int group, float volume);
    void ApplyVolumes();
    // Holds or releases every instance (window inactive, device lost).
    void PauseAll(bool pause);
    bool IsSystemPaused() const { return mSystemPause; }
    // Kills at once and forgets the instances of group (-1: all).
    void StopAll(int group);
    void AddInstance(const std::shared_ptr<TSoundInstance>& instance);
    void QueueEvent(const TSoundEvent& event);
    void RemoveCallBack(TSoundCallBack* callBack);
    // Delivers the queued callbacks that are due.
    void Update();
    // Once per frame: Update on every second call.
    void Tick();
    // The sound thread's pass: drops finished instances and refills the rest.
    void ServiceInstances();

    TMutex& GetLock() { return *mLock; }
    // The sound card, or null without one.
    audio::AudioOutput* GetDevice() const;
    // Instances kept alive, and events waiting (tests and diagnostics).
    int GetInstanceCount();
    int GetQueuedEventCount();

private:
    void Construct(std::unique_ptr<TSoundManagerData> device, bool runThread);

    std::deque<std::unique_ptr<TSoundEvent>> mEvents;
    std::unique_ptr<TSoundManagerData> mDevice;
    bool mSystemPause = false;
    std::unique_ptr<TSoundThread> mThread;
    // Read by the sound thread while the main thread writes it.
    std::atomic<float> mMasterVolume{1.0f};
    std::map<int, float> mGroupVolumes;
    std::set<std::shared_ptr<TSoundInstance>> mInstances;
    std::unique_ptr<TMutex> mLock;
};

}  // namespace VO50
