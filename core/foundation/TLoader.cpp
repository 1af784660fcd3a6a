#include "core/foundation/TLoader.h"

#include "core/foundation/FoundationServices.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/foundation/Log.h"
#include "core/foundation/TAsset.h"
#include "core/foundation/TOutsideWait.h"
#include "core/foundation/ThreadIndex.h"
#include "core/foundation/TypedFormat.h"

namespace VO50 {

namespace {

std::atomic<TLoader*> gInstance{nullptr};

// The urgent wait's poll interval.
constexpr int kUrgentPollMs = 5;

}  // namespace

TMutexHoldRelease::TMutexHoldRelease(TMutex* mutex) : mMutex(mutex), mCount(0) {
    if (!mMutex) return;
    // A try-lock tells safely whether another thread holds it; once we hold
    // it, its count is ours and cannot move under us.
    if (!mMutex->Lock(0)) return;
    mCount = mMutex->GetLockCount() - 1;
    for (int i = 0; i <= mCount; ++i) mMutex->Unlock();
}

void TMutexHoldRelease::Restore() {
    if (!mMutex) return;
    for (; mCount > 0; --mCount) mMutex->Lock();
}

TLoader::TLoader() {
    gInstance.store(this);
    Start(-1);
}

TLoader::~TLoader() {
    // A paused loader thread waits on the step lock; let it see the stop.
    if (mHoldingStepLock) {
        mHoldingStepLock = false;
        mStepLock.Unlock();
    }
    StopAndWait();
    TLoader* self = this;
    gInstance.compare_exchange_strong(self, nullptr);
    // The queue, the slots and the finished list die with the members, on
    // this (the owner's) thread.
}

TLoader* TLoader::Instance() {
    return gInstance.load();
}

bool TLoader::IsLoaderThread() const {
    return GetThreadIndex() == mThreadIndex.load();
}

void TLoader::Run(const std::atomic<bool>* stopFlag) {
    mThreadIndex.store(GetThreadIndex());
    while (!stopFlag->load()) {
        mWake.Acquire();
        if (stopFlag->load()) break;
        TMutexLock step(&mStepLock);
        // The wait for the step lock may have outlasted a pause into a stop.
        if (stopFlag->load()) break;
        Step();
    }
}

void TLoader::RequestStop() {
    TThread::RequestStop();
    mWake.Release();
}

void TLoader::Step() {
    std::shared_ptr<TAsset> asset;
    {
        TMutexLock lock(&mQueueLock);
        if (mCancel.load() || !mRunning.load()) {
            // Processing now would only be thrown away; keep the wake-up for
            // when the loader may finish again instead of spinning through
            // the queue.
            ++mOwedWakes;
            return;
        }
        if (mPriority) {
            asset = std::move(mPriority);
            mPriority.reset();
        } else if (!mQueue.empty()) {
            asset = std::move(mQueue.front());
            mQueue.pop_front();
        } else {
            return;
        }
        mCurrent = asset;
    }

    // A loaded asset is not processed again; a failed one stays failed.
    const int before = asset->GetState();
    int after = before;
    // What the step decodes is the loader's: a script's run on another
    // thread meanwhile does not count it as its own.
    bool processed = false;
    if (before == TAsset::kNotLoaded) {
        const TOutsideWait::Work work;
        processed = asset->Process();
    }
    if (before == TAsset::kNotLoaded && processed)
        after = TAsset::kLoaded;
    else if (before != TAsset::kLoaded)
        after = TAsset::kFailed;

    // The state is written here, under the queue lock and together with the
    // hand-over, so a request that resets it (also under this lock) either
    // sees the asset still current and waits for this write, or sees it gone
    // and queues it afresh: no load is lost or handed over twice.
    {
        TMutexLock lock(&mQueueLock);
        mCurrent.reset();
        if (!mCancel.load() && mRunning.load()) {
            asset->SetState(after);
            mFinished.push_back(std::move(asset));
        } else {
            asset->SetState(TAsset::kNotLoaded);
            mQueue.push_back(std::move(asset));
            // Its own wake-up, so it does not wait for an unrelated request.
            mWake.Release();
        }
    }
    NotifyHandOver();
}

void TLoader::NotifyHandOver() {
    {
        std::lock_guard<std::mutex> lock(mHandOverMutex);
        ++mHandOvers;
    }
    mHandOver.notify_all();
}

void TLoader::ClearCancelLocked() {
    mCancel.store(false);
    if (!mRunning.load()) return;
    for (; mOwedWakes > 0; --mOwedWakes) mWake.Release();
}

void TLoader::Queue(const std::shared_ptr<TAsset>& asset, bool urgent, bool reload) {
    if (!asset) return;
    if (!urgent) {
        TMutexLock lock(&mQueueLock);
        if (!reload && asset->GetState() != TAsset::kNotLoaded) return;
        ClearCancelLocked();
        if (asset != mCurrent) asset->SetState(TAsset::kNotLoaded);
        mQueue.push_back(asset);
        mWake.Release();
        return;
    }
    // The loader cannot wait for itself.
    if (IsLoaderThread()) return;
    {
        TMutexLock lock(&mQueueLock);
        // Loaded (or failed) since the caller looked: used as it is.
        if (!reload && asset->GetState() != TAsset::kNotLoaded) return;
        ClearCancelLocked();
        // The asset being processed is simply waited for: its step writes
        // the state at hand-over.
        if (asset != mCurrent) {
            asset->SetState(TAsset::kNotLoaded);
            const auto queued = std::find(mQueue.begin(), mQueue.end(), asset);
            if (queued != mQueue.end()) mQueue.erase(queued);
            // An earlier urgent request whose caller stopped waiting keeps
            // its place at the front rather than being dropped.
            if (mPriority && mPriority != asset) mQueue.push_front(std::move(mPriority));
            mPriority = asset;
        }
        mWake.Release();
    }
    WaitForUrgent(asset);
}

void TLoader::WaitForUrgent(const std::shared_ptr<TAsset>& asset) {
    // The asset's work is the loader's: a measure of this thread's own work
    // (a script's run) leaves the wait out.
    const TOutsideWait outside;
    // The renderer, as the layers above tell it.
    TFoundationServices* services = FoundationServices();
    // Let the loader use the device while this thread waits.
    TMutexHoldRelease renderer(services ? services->GetRendererLock() : nullptr);
    for (;;) {
        if (asset->GetState() != TAsset::kNotLoaded) break;
        if (services && services->IsNullDevice()) break;
        if (!mRunning.load() || mCancel.load()) {
            // Nothing would finish it until the device is back.
            WriteLog(TypedFormat("TLoader::Queue: loader paused, urgent load of %s left unfinished",
                                 asset->GetClassName()));
            break;
        }
        // Keeps the finished list drained while waiting, as the asset
        // manager's Update would.
        ProcessFinished();
        std::unique_lock<std::mutex> lock(mHandOverMutex);
        if (asset->GetState() != TAsset::kNotLoaded) break;
        // The poll interval, cut short by the next hand-over: a small load
        // costs its own time, not the interval's.
        const uint64_t seen = mHandOvers;
        mHandOver.wait_for(lock, std::chrono::milliseconds(kUrgentPollMs),
                           [&] { return mHandOvers != seen; });
    }
    renderer.Restore();
}

void TLoader::AddFinished(std::shared_ptr<TAsset> asset) {
    if (!asset) return;
    TMutexLock lock(&mQueueLock);
    mFinished.push_back(std::move(asset));
}

void TLoader::ProcessFinished() {
    if (IsLoaderThread()) return;
    std::list<std::shared_ptr<TAsset>> drop;
    {
        TMutexLock lock(&mQueueLock);
        drop.swap(mFinished);
    }
    // Dropped outside the lock: a dying asset may queue or take other locks.
}

void TLoader::Pause() {
    if (!mRunning.load()) return;
    {
        TMutexLock lock(&mQueueLock);
        mRunning.store(false);
        ClearCancelLocked();
    }
    mStepLock.Lock();
    mHoldingStepLock = true;
}

void TLoader::Resume() {
    if (mRunning.load()) return;
    {
        TMutexLock lock(&mQueueLock);
        mRunning.store(true);
        ClearCancelLocked();
        if (mPriority || !mQueue.empty()) mWake.Release();
    }
    if (mHoldingStepLock) {
        mHoldingStepLock = false;
        mStepLock.Unlock();
    }
}

void TLoader::CancelCurrent() {
    TMutexLock lock(&mQueueLock);
    mCancel.store(true);
}

bool TLoader::IsCancelled() const {
    return mCancel.load() && IsLoaderThread();
}

int TLoader::GetQueueLength() {
    TMutexLock lock(&mQueueLock);
    return int(mQueue.size());
}

int TLoader::GetFinishedCount() {
    TMutexLock lock(&mQueueLock);
    return int(mFinished.size());
}

bool TLoader::HasPriority() {
    TMutexLock lock(&mQueueLock);
    return mPriority != nullptr;
}

}  // namespace VO50
