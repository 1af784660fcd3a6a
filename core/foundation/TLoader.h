#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include "core/foundation/TMutex.h"
#include "core/foundation/TThread.h"

namespace VO50 {

class TAsset;

// Releases every hold that the calling thread has on a mutex (none when
// another thread owns it) and, on Restore or destruction, takes it again as
// many times.
class TMutexHoldRelease {
public:
    explicit TMutexHoldRelease(TMutex* mutex);
    ~TMutexHoldRelease() { Restore(); }
    TMutexHoldRelease(const TMutexHoldRelease&) = delete;
    TMutexHoldRelease& operator=(const TMutexHoldRelease&) = delete;

    void Restore();
    int GetCount() const { return mCount; }

private:
    TMutex* mMutex;
    int mCount;
};

// The background loader: one thread, below normal priority, that runs
// TAsset::Process for queued assets. Ordinary requests are served first in
// first out; an urgent one takes the single priority slot while its caller
// waits. Processed assets wait on a finished list until a thread other than
// the loader's empties it (TAssetManager::Update on the main thread), so the
// loader never drops the last reference to an asset.
//
// Lock order: the step lock, then the queue lock. TAsset::Process runs with
// only the step lock held. The renderer pauses the loader around device loss
// (Pause/Resume, main thread) and the platform cancels the step in progress
// (CancelCurrent) so that its asset is processed again later.
//
// One loader at a time: the constructor registers Instance and starts the
// thread; the destructor stops and joins it, then drops whatever is still
// queued or finished on the calling thread.
class TLoader : public TThread {
public:
    TLoader();
    ~TLoader() override;

    static TLoader* Instance();

    void Run(const std::atomic<bool>* stopFlag) override;
    void RequestStop() override;

    // Queues a request. Urgent from the loader thread: returns at once,
    // queues nothing. Urgent from another thread: the asset takes the
    // priority slot (unless it is being processed), the caller's holds on the
    // renderer's lock are released and it polls every 5 ms, emptying the
    // finished list, until the asset's state leaves 0; each hand-over of a
    // processed asset ends the poll's sleep early. It stops waiting early
    // when the renderer has no device, or (with one log line) when the loader
    // is paused or cancelled and so would not finish it. Without reload, an
    // asset whose state is not 0 (tested under the queue lock, where the
    // steps write it) is neither queued nor waited for.
    void Queue(const std::shared_ptr<TAsset>& asset, bool urgent, bool reload = true);
    // Appends to the finished list. Any thread.
    void AddFinished(std::shared_ptr<TAsset> asset);
    // Drops the finished list's references; does nothing on the loader thread.
    void ProcessFinished();

    // Main thread (the renderer). Pause waits for a step in progress and
    // keeps new ones from starting until Resume.
    void Pause();
    void Resume();
    // The step in progress puts its asset back for a later step; no step
    // takes a new asset until a request, Pause or Resume clears the flag.
    void CancelCurrent();
    // True on the loader thread while cancelled: long work gives up early.
    bool IsCancelled() const;

    bool IsLoaderThread() const;
    bool IsRunning() const { return mRunning.load(); }

    // For tests and diagnostics: counts under the queue lock.
    int GetQueueLength();
    int GetFinishedCount();
    bool HasPriority();

private:
    void Step();
    // Wakes the urgent waiters: an asset has been handed over.
    void NotifyHandOver();
    void WaitForUrgent(const std::shared_ptr<TAsset>& asset);
    // Under the queue lock: clears the cancel flag and, when running, hands
    // back the wake-ups that steps swallowed while cancelled or paused.
    void ClearCancelLocked();

    TMutex mStepLock;
    TMutex mQueueLock;
    TZvSemaphore mWake;
    std::atomic<int> mThreadIndex{-1};
    std::atomic<bool> mRunning{true};
    std::atomic<bool> mCancel{false};
    std::shared_ptr<TAsset> mCurrent;
    std::shared_ptr<TAsset> mPriority;
    std::deque<std::shared_ptr<TAsset>> mQueue;
    std::list<std::shared_ptr<TAsset>> mFinished;
    // Wake-ups taken by steps that found the loader cancelled or paused;
    // given back when it runs again, so no queued asset is left without one.
    int mOwedWakes = 0;
    // Pause holds the step lock until Resume.
    bool mHoldingStepLock = false;
    // Counts hand-overs, so that an urgent waiter sleeps until the next one
    // (or its poll interval) rather than a whole interval after its asset
    // is done.
    std::mutex mHandOverMutex;
    std::condition_variable mHandOver;
    uint64_t mHandOvers = 0;
};

}  // namespace VO50
