#include "core/foundation/TMutex.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/foundation/ThreadIndex.h"
#include "core/foundation/TypedFormat.h"

namespace VO50 {

namespace {

// Numbers the mutexes of this run, so that live names never repeat (an
// address cut to 32 bits could).
std::atomic<unsigned> gMutexSerial{0};

}  // namespace

struct TMutex::Block {
    str name;
    std::recursive_timed_mutex mutex;
    // The holding thread and its depth, so that an Unlock from a thread that
    // does not hold the mutex is refused instead of corrupting it.
    std::atomic<std::thread::id> holder{};
    int depth = 0;  // touched by the holder only
};

TMutex::TMutex() : mBlock(std::make_unique<Block>()) {
    mBlock->name = TypedFormat("VelmoraMutex.%08x", gMutexSerial.fetch_add(1) + 1);
}

TMutex::~TMutex() = default;

bool TMutex::Lock(int milliseconds) {
    bool got;
    if (milliseconds < 0)
        got = (mBlock->mutex.lock(), true);
    else if (milliseconds == 0)
        got = mBlock->mutex.try_lock();
    else
        got = mBlock->mutex.try_lock_for(std::chrono::milliseconds(milliseconds));
    if (!got) return false;
    mBlock->holder.store(std::this_thread::get_id());
    ++mBlock->depth;
    mOwner.exchange(GetThreadIndex());
    mLockCount.fetch_add(1);
    return true;
}

void TMutex::Unlock() {
    if (mBlock->holder.load() != std::this_thread::get_id()) return;
    mLockCount.fetch_sub(1);
    if (--mBlock->depth == 0) mBlock->holder.store(std::thread::id());
    mBlock->mutex.unlock();
}

const str& TMutex::GetName() const {
    return mBlock->name;
}

TMutexLock::TMutexLock(TMutex* mutex, int milliseconds)
    : mMutex(mutex), mLocked(mutex && mutex->Lock(milliseconds)) {}

TMutexLock::~TMutexLock() {
    Unlock();
}

void TMutexLock::Unlock() {
    if (!mLocked) return;
    mMutex->Unlock();
    mLocked = false;
}

struct TZvSemaphore::Cell {
    static constexpr long kMaximum = 10000000;
    std::mutex lock;
    std::condition_variable ready;
    long count = 0;
};

TZvSemaphore::TZvSemaphore() : mCell(std::make_unique<Cell>()) {}

TZvSemaphore::~TZvSemaphore() = default;

void TZvSemaphore::Release() {
    {
        std::lock_guard<std::mutex> hold(mCell->lock);
        // Past the maximum the release is refused, as the count cannot grow.
        if (mCell->count >= Cell::kMaximum) return;
        ++mCell->count;
    }
    mCell->ready.notify_one();
}

int TZvSemaphore::Acquire() {
    std::unique_lock<std::mutex> hold(mCell->lock);
    mCell->ready.wait(hold, [this] { return mCell->count > 0; });
    --mCell->count;
    return 0;
}

bool TZvSemaphore::TryAcquire(int milliseconds) {
    if (milliseconds < 0) return Acquire() == 0;
    std::unique_lock<std::mutex> hold(mCell->lock);
    const auto wait = std::chrono::milliseconds(milliseconds);
    if (!mCell->ready.wait_for(hold, wait, [this] { return mCell->count > 0; })) return false;
    --mCell->count;
    return true;
}

}  // namespace VO50
