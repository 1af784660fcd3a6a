/*
 * Exercises the life cycle of TThread with a probe whose Run publishes what it observed in atomics
 * and then loops until told to stop. A test starts the probe, acquires its started semaphore, and
 * only then reads the fields, so the values are known to be written. StopAndWait ends the loop,
 * and the counters runs and returns show how many times Run was entered and left. The priority
 * test compares scheduling values seen inside the probe with those of the calling thread, and the
 * last test checks the identifiers made by CreateGuid.
 */
#include "core/foundation/TThread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <set>
#include <tuple>

#include "core/foundation/TMutex.h"
#include "core/foundation/ThreadIndex.h"

using namespace VO50;

namespace {

// Records what its thread saw, signals when Run begins, then waits for the
// stop flag (or returns at once when told to).
class ProbeThread : public TThread {
public:
    explicit ProbeThread(bool returnAtOnce = false) : mReturnAtOnce(returnAtOnce) {}
    // Stops the thread here because Run uses members of this class, which are already destroyed by
    // the time the base destructor runs.
    ~ProbeThread() override { StopAndWait(); }

    void Run(const std::atomic<bool>* stopFlag) override {
        index = GetThreadIndex();
        policy = sched_getscheduler(0);
        errno = 0;
        // On Linux the nice value belongs to a single thread, so passing gettid() reads that of
        // this thread.
        nice = getpriority(PRIO_PROCESS, gettid());
        ++runs;
        // Comes after the stores above: whoever acquires started may read index, policy, nice and
        // runs.
        started.Release();
        while (!mReturnAtOnce && !*stopFlag) {
            if (wake.TryAcquire(1)) ++wakes;
        }
        sawStop = stopFlag->load();
        ++returns;
    }

    std::atomic<int> index{-1}, policy{-1}, nice{0}, runs{0}, returns{0}, wakes{0};
    std::atomic<bool> sawStop{false};
    TZvSemaphore started, wake;

private:
    bool mReturnAtOnce;
};

}  // namespace

TEST(TThread, StartedThreadsTakeTheNextEngineIndices) {
    ProbeThread a, b;
    a.Start();
    // Waiting for a before starting b fixes their order, so b must get the higher index.
    a.started.Acquire();
    b.Start();
    b.started.Acquire();
    EXPECT_GT(a.index.load(), 0);
    EXPECT_GT(b.index.load(), a.index.load());
    EXPECT_NE(a.index.load(), GetThreadIndex());
}

TEST(TThread, StopAndWaitOnANeverStartedThreadReturnsAtOnce) {
    ProbeThread t;
    EXPECT_FALSE(t.IsStopRequested());
    t.StopAndWait();
    EXPECT_FALSE(t.IsStopRequested());
    EXPECT_EQ(t.runs.load(), 0);
}

TEST(TThread, StopAndWaitWaitsForRunAndAllowsARestart) {
    ProbeThread t;
    for (int round = 1; round <= 2; ++round) {
        t.Start();
        t.started.Acquire();
        EXPECT_FALSE(t.IsStopRequested());
        t.StopAndWait();
        // Run has returned, having seen the flag, and the flag is cleared.
        EXPECT_EQ(t.returns.load(), round);
        EXPECT_TRUE(t.sawStop.load());
        EXPECT_FALSE(t.IsStopRequested());
    }
    EXPECT_EQ(t.runs.load(), 2);
}

TEST(TThread, StartWhileRunningDoesNotStartASecondRun) {
    ProbeThread t;
    t.Start();
    t.started.Acquire();
    t.Start();
    t.StopAndWait();
    EXPECT_EQ(t.runs.load(), 1);
    // The Acquire above consumed the release of the first Run, so a permit here would reveal a
    // second one.
    EXPECT_FALSE(t.started.TryAcquire(0));
}

TEST(TThread, ARunThatEndedOnItsOwnIsReapedAndRestarted) {
    ProbeThread t(true);
    t.Start();
    t.started.Acquire();
    t.Start();  // the first Run may or may not have returned yet
    t.StopAndWait();
    const int runs = t.runs.load();
    EXPECT_TRUE(runs == 1 || runs == 2) << runs;
    t.Start();
    // If two Runs took place above, a permit is left over and this returns early. The count still
    // rises by one, because Run increments runs before it looks at the flag.
    t.started.Acquire();
    t.StopAndWait();
    EXPECT_EQ(t.runs.load(), runs + 1);
    EXPECT_EQ(t.returns.load(), runs + 1);
}

TEST(TThread, DestructionStopsTheThread) {
    auto t = std::make_unique<ProbeThread>();
    t->Start();
    t->started.Acquire();
    t.reset();  // must return: it requests the stop and waits
    SUCCEED();
}

TEST(TThread, LowerPrioritiesApplyToTheThreadOnly) {
    errno = 0;
    const int mainNice = getpriority(PRIO_PROCESS, gettid());
    const int mainPolicy = sched_getscheduler(0);
    struct Case {
        int priority;
        int policy;
        int niceDelta;
    } cases[] = {{0, SCHED_OTHER, 0}, {-1, SCHED_OTHER, 5}, {-2, SCHED_IDLE, 0}};
    for (const Case& c : cases) {
        ProbeThread t;
        t.Start(c.priority);
        t.started.Acquire();
        EXPECT_EQ(t.policy.load(), c.policy) << c.priority;
        if (c.policy == SCHED_OTHER) {
            // Nice stops at 19: a main thread at 0 expects 5 for priority -1, while one at 17
            // expects 19 rather than 22.
            EXPECT_EQ(t.nice.load(), std::min(mainNice + c.niceDelta, 19)) << c.priority;
        }
        t.StopAndWait();
    }
    // Raising is usually refused here; the thread runs all the same.
    ProbeThread high;
    high.Start(1);
    high.started.Acquire();
    EXPECT_LE(high.nice.load(), mainNice);
    high.StopAndWait();
    EXPECT_EQ(sched_getscheduler(0), mainPolicy);
    EXPECT_EQ(getpriority(PRIO_PROCESS, gettid()), mainNice);
}

TEST(CreateGuid, GivesFreshVersion4Identifiers) {
    std::set<std::tuple<unsigned, unsigned, unsigned, unsigned>> seen;
    for (int i = 0; i < 256; ++i) {
        unsigned g[4] = {0, 0, 0, 0};
        CreateGuid(g);
        EXPECT_EQ((g[1] >> 28) & 0xF, 4u);  // version in the top of the third field
        // The two top bits of the low byte must be 10, so that byte lies between 0x80 and 0xBF.
        EXPECT_EQ((g[2] & 0xC0), 0x80u);    // variant in the first byte of the fourth
        EXPECT_TRUE(seen.insert({g[0], g[1], g[2], g[3]}).second);
    }
}
