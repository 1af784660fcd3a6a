#pragma once

#include <atomic>
#include <memory>

#include "core/foundation/str.h"

namespace VO50 {

// A recursive mutex with an owner and a hold count. Lock(ms) waits at most
// ms milliseconds (-1 = for ever, 0 = try once) and answers whether it got
// the lock. Each Lock needs one Unlock, from the holding thread (an Unlock
// from any other thread does nothing). Any thread. The name ("VelmoraMutex.%08x") is kept
// as a label; it is unique among live mutexes.
class TMutex {
public:
    TMutex();
    virtual ~TMutex();
    TMutex(const TMutex&) = delete;
    TMutex& operator=(const TMutex&) = delete;

    bool Lock(int milliseconds = -1);
    void Unlock();

    const str& GetName() const;
    // Holds of the last owner (read by the renderer's hold-release record).
    int GetLockCount() const { return mLockCount.load(); }
    // Engine thread index of the last thread that acquired it.
    int GetOwner() const { return mOwner.load(); }

private:
    struct Block;
    std::unique_ptr<Block> mBlock;
    std::atomic<int> mLockCount{0};
    std::atomic<int> mOwner{0};
};

// Scoped hold of a TMutex; unlocks on destruction only when it got the lock.
class TMutexLock {
public:
    TMutexLock(TMutex* mutex, int milliseconds = -1);
    ~TMutexLock();
    TMutexLock(const TMutexLock&) = delete;
    TMutexLock& operator=(const TMutexLock&) = delete;

    bool IsLocked() const { return mLocked; }
    void Unlock();

private:
    TMutex* mMutex;
    bool mLocked;
};

// Counting semaphore starting at 0 (maximum 10,000,000; a Release past the
// maximum is dropped). Any thread.
class TZvSemaphore {
public:
    TZvSemaphore();
    virtual ~TZvSemaphore();
    TZvSemaphore(const TZvSemaphore&) = delete;
    TZvSemaphore& operator=(const TZvSemaphore&) = delete;

    void Release();
    // Waits for one count; returns 0 when it got one.
    int Acquire();
    // Waits at most ms milliseconds (-1 = for ever, 0 = try once); true when
    // it got one.
    bool TryAcquire(int milliseconds);

private:
    struct Cell;
    std::unique_ptr<Cell> mCell;
};

}  // namespace VO50
