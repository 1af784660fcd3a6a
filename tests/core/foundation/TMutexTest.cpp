/*
 * Exercises a recursive mutex that tracks its owner, the scoped lock over it, and a counting
 * semaphore. The mutex tests call from the test thread and from short-lived helper threads that
 * are joined before the next step, so counts and owners are read at settled moments. Attempts
 * expected to fail pass a zero or short timeout, so they return false where an unbounded wait
 * would hang. The semaphore tests instead let two threads run at once.
 */
#include "core/foundation/TMutex.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "core/foundation/ThreadIndex.h"

using namespace VO50;

namespace {

// Runs f on a fresh thread and answers its result.
template <typename F>
auto OnOtherThread(F f) {
    // The result is created before the thread runs, so f must return a default-constructible value
    // and not void; callers with nothing to report return 0.
    decltype(f()) result{};
    // The join keeps the captured references alive for the thread's whole run and makes its write
    // to result visible here.
    std::thread([&] { result = f(); }).join();
    return result;
}

}  // namespace

TEST(TMutex, LockFromAnotherThreadFailsWhileHeld) {
    TMutex m;
    ASSERT_TRUE(m.Lock(0));
    EXPECT_FALSE(OnOtherThread([&] { return m.Lock(0); }));
    EXPECT_FALSE(OnOtherThread([&] { return m.Lock(20); }));  // a bounded wait gives up too
    m.Unlock();
    const int other = OnOtherThread([&] {
        const bool got = m.Lock(0);
        const int index = GetThreadIndex();
        if (got) m.Unlock();
        // -1 marks a lock that was not obtained, which the check for a positive index then
        // rejects.
        return got ? index : -1;
    });
    EXPECT_GT(other, 0);
    EXPECT_EQ(m.GetOwner(), other);  // the owner is not cleared by Unlock
    EXPECT_EQ(m.GetLockCount(), 0);
}

TEST(TMutex, RecursionNeedsOneUnlockPerLock) {
    TMutex m;
    ASSERT_TRUE(m.Lock());
    ASSERT_TRUE(m.Lock(0));
    EXPECT_EQ(m.GetLockCount(), 2);
    EXPECT_EQ(m.GetOwner(), GetThreadIndex());
    m.Unlock();
    EXPECT_EQ(m.GetLockCount(), 1);
    // One of two holds is released, so other threads must still be kept out.
    EXPECT_FALSE(OnOtherThread([&] { return m.Lock(0); }));
    m.Unlock();
    EXPECT_EQ(m.GetLockCount(), 0);
    EXPECT_TRUE(OnOtherThread([&] {
        const bool got = m.Lock(0);
        // Released on the same thread that took it, because an Unlock from any other thread is
        // refused.
        if (got) m.Unlock();
        return got;
    }));
}

TEST(TMutex, UnlockFromAThreadThatDoesNotHoldItIsRefused) {
    TMutex m;
    ASSERT_TRUE(m.Lock());
    OnOtherThread([&] {
        m.Unlock();
        return 0;
    });
    // The foreign Unlock must leave both the count and the hold as they were.
    EXPECT_EQ(m.GetLockCount(), 1);
    EXPECT_FALSE(OnOtherThread([&] { return m.Lock(0); }));
    m.Unlock();
    m.Unlock();  // one too many: nothing happens
    EXPECT_EQ(m.GetLockCount(), 0);
}

TEST(TMutex, LiveMutexesHaveDistinctNames) {
    std::vector<std::unique_ptr<TMutex>> mutexes;
    std::set<std::string> names;
    const std::regex form("VelmoraMutex\\.[0-9a-f]{8}");
    for (int i = 0; i < 64; ++i) {
        // The vector keeps all 64 alive together, since names are compared only among mutexes that
        // exist at the same time.
        mutexes.push_back(std::make_unique<TMutex>());
        const std::string name = mutexes.back()->GetName().CStr();
        EXPECT_TRUE(std::regex_match(name, form)) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), mutexes.size());
}

TEST(TMutexLock, UnlocksOnlyWhatItLocked) {
    TMutex m;
    {
        TMutexLock hold(&m);
        EXPECT_TRUE(hold.IsLocked());
        EXPECT_EQ(m.GetLockCount(), 1);
        // After an early Unlock the destructor must not release a second time.
        hold.Unlock();
        EXPECT_FALSE(hold.IsLocked());
        EXPECT_EQ(m.GetLockCount(), 0);
    }
    EXPECT_EQ(m.GetLockCount(), 0);

    ASSERT_TRUE(m.Lock());
    OnOtherThread([&] {
        TMutexLock failed(&m, 0);
        EXPECT_FALSE(failed.IsLocked());
        return 0;  // its destructor must not release the main thread's hold
    });
    EXPECT_EQ(m.GetLockCount(), 1);
    EXPECT_FALSE(OnOtherThread([&] { return m.Lock(0); }));
    m.Unlock();

    // A null mutex is accepted and counts as not locked.
    TMutexLock none(nullptr);
    EXPECT_FALSE(none.IsLocked());
}

TEST(TZvSemaphore, CountsReleasesAcrossThreads) {
    TZvSemaphore sem;
    EXPECT_FALSE(sem.TryAcquire(0));
    EXPECT_FALSE(sem.TryAcquire(10));
    sem.Release();
    sem.Release();
    EXPECT_TRUE(sem.TryAcquire(0));
    EXPECT_TRUE(sem.TryAcquire(0));
    // Two releases allow exactly two acquisitions; the count starts at zero.
    EXPECT_FALSE(sem.TryAcquire(0));

    // A producer and a consumer hand counts both ways.
    constexpr int kRounds = 500;
    TZvSemaphore ping, pong;
    // A plain int is enough because the semaphores alternate the threads: the consumer writes only
    // after ping, and this thread reads only after pong.
    int shared = 0;
    std::thread consumer([&] {
        for (int i = 0; i < kRounds; ++i) {
            EXPECT_EQ(ping.Acquire(), 0);
            ++shared;
            pong.Release();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        ping.Release();
        // Must succeed however late the consumer answers.
        EXPECT_TRUE(pong.TryAcquire(-1));
        EXPECT_EQ(shared, i + 1);
    }
    consumer.join();
    // Each release was matched by one acquisition, so no count may be left over.
    EXPECT_FALSE(ping.TryAcquire(0));
    EXPECT_FALSE(pong.TryAcquire(0));
}

TEST(TZvSemaphore, AcquireWaitsForARelease) {
    TZvSemaphore sem;
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        // Set before the release, so once Acquire returns the flag must be visible as true,
        // whichever thread ran first.
        released = true;
        sem.Release();
    });
    EXPECT_EQ(sem.Acquire(), 0);
    EXPECT_TRUE(released.load());
    releaser.join();
}
