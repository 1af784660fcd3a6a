/*
 * Drives a task list that owns its tasks and runs them in passes, and the timed tasks that run
 * when they are due. A task stays listed while its run returns true and is deleted by the list
 * when it returns false; Remove hands it back to the caller instead. Removing or clearing inside a
 * pass takes full effect when the pass ends. Tests set the time by hand before a pass, so due
 * times can be worked out exactly. The probes count runs and deletions, the latter outside the
 * task, where the count survives it.
 */
#include "core/foundation/TTask.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "core/foundation/TClock.h"
#include "tests/core/foundation/support/TestFoundationServices.h"

using namespace VO50;

namespace {

// A task whose run is a test-given function; it counts runs and deletions.
struct ProbeTask : TTask {
    ProbeTask(int* deletions, std::function<bool()> body) : deletions(deletions), body(std::move(body)) {}
    ~ProbeTask() override { ++*deletions; }
    bool Run() override {
        ++runs;
        return body ? body() : true;
    }
    int* deletions;
    std::function<bool()> body;
    int runs = 0;
};

struct ProbeAnimTask : TAnimTask {
    explicit ProbeAnimTask(std::shared_ptr<TClock> clock = {}) : TAnimTask(std::move(clock)) {}
    bool Animate() override {
        ++runs;
        return keep;
    }
    int runs = 0;
    bool keep = true;
};

class TTaskTest : public ::testing::Test {
protected:
    // Declared before list and so destroyed after it: tasks that the list deletes at the end of a
    // test still have the services.
    TestFoundationServices test;
    TTaskList list;
    int deletions = 0;
};

}  // namespace

TEST_F(TTaskTest, TaskThatRemovesItselfIsUnlinkedButNotDeleted) {
    ProbeTask* self = nullptr;
    int laterRuns = 0;
    self = new ProbeTask(&deletions, [&] {
        // Unlinking waits for the end of the pass, so the walk still reaches the second task.
        // Ownership goes back to the test, which deletes the task itself once the pass is over.
        EXPECT_TRUE(list.Remove(self));
        EXPECT_TRUE(list.Contains(self));  // still linked during the pass
        return true;
    });
    list.Add(self);
    list.Add(new ProbeTask(&deletions, [&] { return ++laterRuns, true; }));
    list.Run(kTaskPhaseUpdate);
    EXPECT_FALSE(list.Contains(self));
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(laterRuns, 1);
    EXPECT_EQ(list.Size(), 1u);
    delete self;
}

TEST_F(TTaskTest, FinishedTaskIsDeletedAtOnceAndNeverRunsAgain) {
    auto* done = new ProbeTask(&deletions, [] { return false; });
    list.Add(done);
    list.Run(kTaskPhaseUpdate);
    EXPECT_EQ(deletions, 1);
    EXPECT_TRUE(list.IsEmpty());
    list.Run(kTaskPhaseUpdate);
    EXPECT_EQ(deletions, 1);
}

TEST_F(TTaskTest, ClearDuringAPassDeletesEachTaskOnceAfterThePass) {
    int runsAfterClear = 0;
    list.Add(new ProbeTask(&deletions, [&] {
        // Deleting at once would destroy this task together with the function that is running, so
        // the deletion has to wait.
        list.Clear();
        list.Clear();  // twice: still one deletion each
        EXPECT_EQ(deletions, 0);
        return true;
    }));
    list.Add(new ProbeTask(&deletions, [&] { return ++runsAfterClear, true; }));
    list.Add(new ProbeTask(&deletions, [&] { return ++runsAfterClear, false; }));
    list.Run(kTaskPhaseUpdate);
    EXPECT_EQ(runsAfterClear, 0);  // cleared tasks are skipped for the rest of the pass
    EXPECT_EQ(deletions, 3);
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(TTaskTest, ClearingTaskThatAlsoFinishesIsDeletedOnce) {
    list.Add(new ProbeTask(&deletions, [&] {
        // The Clear and the false result are two reasons to delete the same task; the final count
        // of 2 is one deletion for each task, not 3.
        list.Clear();
        return false;
    }));
    list.Add(new ProbeTask(&deletions, nullptr));
    list.Run(kTaskPhaseUpdate);
    EXPECT_EQ(deletions, 2);
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(TTaskTest, TaskAddedDuringAPassRunsUnlessAddedByTheLast) {
    // The first of two tasks adds another, which runs in the same pass; being
    // last, that one adds a fourth, which waits for the next pass.
    ProbeTask* second = nullptr;
    ProbeTask* third = nullptr;
    list.Add(new ProbeTask(&deletions, [&] {
        if (!second)
            list.Add(second = new ProbeTask(&deletions, [&] {
                         if (!third) list.Add(third = new ProbeTask(&deletions, nullptr));
                         return true;
                     }));
        return true;
    }));
    list.Add(new ProbeTask(&deletions, nullptr));
    list.Run(kTaskPhaseUpdate);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(second->runs, 1);
    EXPECT_EQ(third->runs, 0);
    list.Run(kTaskPhaseUpdate);
    EXPECT_EQ(third->runs, 1);
}

TEST_F(TTaskTest, RemoveOfAnUnlistedTaskAnswersFalse) {
    // Lives on the stack, so it must leave the list before the list is destroyed, which would
    // delete it.
    ProbeTask loose(&deletions, nullptr);
    EXPECT_FALSE(list.Remove(&loose));
    list.Add(&loose);
    EXPECT_TRUE(list.Remove(&loose));
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(TTaskTest, ListDeletesItsTasksWhenDestroyed) {
    {
        TTaskList local;
        local.Add(new ProbeTask(&deletions, nullptr));
        local.Add(new ProbeTask(&deletions, nullptr));
    }
    EXPECT_EQ(deletions, 2);
}

TEST_F(TTaskTest, IntervalModesAtTheExampleTimes) {
    struct Case {
        int mode;
        int runs;
        int nextRunTime;
    };
    const Case cases[] = {
        {2, 1, 200},  // fixed steps: one run, still due next pass
        {3, 3, 400},  // catch-up: runs until on time
        {1, 1, 450},  // from now
        {0, 1, 100},  // interval 0: stays due on every pass
    };
    for (const Case& c : cases) {
        test.SetTime(0);
        auto* task = new ProbeAnimTask();
        // Due at 100, run at 350. Mode 2 moves on one step, 100 + 100 = 200. Mode 3 runs for 100,
        // 200 and 300 and stops at 400. Mode 1 counts from now, 350 + 100 = 450. Mode 0 leaves 100
        // in place.
        task->SetInterval(100, c.mode);
        EXPECT_EQ(task->GetNextRunTime(), 100) << c.mode;
        list.Add(task);
        test.SetTime(350);
        list.Run(kTaskPhaseUpdate);
        EXPECT_EQ(task->runs, c.runs) << "mode " << c.mode;
        EXPECT_EQ(task->GetNextRunTime(), c.nextRunTime) << "mode " << c.mode;
        list.Clear();
    }
}

TEST_F(TTaskTest, NotDueBeforeItsTime) {
    auto* task = new ProbeAnimTask();
    task->SetInterval(100, 2);
    list.Add(task);
    test.SetTime(99);
    list.Run(kTaskPhaseUpdate);
    EXPECT_EQ(task->runs, 0);
    test.SetTime(100);
    list.Run(kTaskPhaseUpdate);
    EXPECT_EQ(task->runs, 1);
}

TEST_F(TTaskTest, LongLateTaskForgetsItsBacklog) {
    auto* task = new ProbeAnimTask();
    task->SetInterval(100, 3);
    list.Add(task);
    // Plain catch-up would give 16 runs, for 100 to 1600. This late, the task runs once and counts
    // from now, 1600 + 100 = 1700.
    test.SetTime(1600);  // 1,500 ms late
    list.Run(kTaskPhaseUpdate);
    EXPECT_EQ(task->runs, 1);
    EXPECT_EQ(task->GetNextRunTime(), 1700);
}

TEST_F(TTaskTest, AnimTaskThatFinishesIsDeleted) {
    auto* task = new ProbeAnimTask();
    task->keep = false;
    list.Add(task);
    list.Run(kTaskPhaseUpdate);
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(TTaskTest, DrawPhaseOnlyTaskNeverRunsInTheUpdatePass) {
    auto* task = new ProbeAnimTask();
    // Stop parks the task: its next run time becomes -1 and no update pass finds it due. The draw
    // phase does not go by that time, so each of the four draw passes runs it.
    task->Stop();
    task->SetDrawPhase(true);
    list.Add(task);
    for (uint32_t t : {0u, 500u, 2000u, 5000u}) {
        test.SetTime(t);
        list.Run(kTaskPhaseUpdate);
        list.Run(kTaskPhaseDraw);
    }
    EXPECT_EQ(task->runs, 4);
    EXPECT_EQ(task->GetNextRunTime(), -1);
    EXPECT_EQ(task->TimeSinceDue(), -1);
}

TEST_F(TTaskTest, TaskOnAPausedClockIsNeverDue) {
    // A new clock stands still until Start. Started at test time 60000, it reads 100 at 60100,
    // just the due time; what passed before Start does not count.
    auto clock = TClock::Create();
    auto* task = new ProbeAnimTask(clock);
    task->SetInterval(100, 2);
    list.Add(task);
    for (uint32_t t : {100u, 1000u, 60000u}) {
        test.SetTime(t);
        list.Run(kTaskPhaseUpdate);
    }
    EXPECT_EQ(task->runs, 0);
    clock->Start();
    test.SetTime(60100);
    list.Run(kTaskPhaseUpdate);
    EXPECT_EQ(task->runs, 1);
}

TEST_F(TTaskTest, SetClockKeepsTimeSinceDue) {
    test.SetTime(1000);
    auto* task = new ProbeAnimTask();
    task->SetInterval(100, 2);  // due at 1100
    list.Add(task);
    test.SetTime(1030);
    EXPECT_EQ(task->TimeSinceDue(), -70);

    auto clock = TClock::Create();
    clock->Start();
    clock->SetTime(5000);
    task->SetClock(clock);
    EXPECT_EQ(task->TimeSinceDue(), -70);
    // The task has 70 ms to go, so it is due at 5000 + 70 on the new clock, which gets there when
    // the test time reaches 1100.
    EXPECT_EQ(task->GetNextRunTime(), 5070);
    EXPECT_FALSE(task->IsDue(kTaskPhaseUpdate));

    test.SetTime(1099);
    list.Run(kTaskPhaseUpdate);
    EXPECT_EQ(task->runs, 0);
    test.SetTime(1100);
    list.Run(kTaskPhaseUpdate);
    EXPECT_EQ(task->runs, 1);

    // A parked task stays parked under a new time base.
    task->Stop();
    task->SetClock(nullptr);
    EXPECT_EQ(task->GetNextRunTime(), -1);
}

TEST_F(TTaskTest, NestedRunDuringAPassDoesNothing) {
    int inner = 0;
    list.Add(new ProbeTask(&deletions, [&] {
        // If this call began a second pass, it would run the first task again from inside itself,
        // without end.
        list.Run(kTaskPhaseUpdate);
        return true;
    }));
    list.Add(new ProbeTask(&deletions, [&] { return ++inner, false; }));
    list.Run(kTaskPhaseUpdate);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(deletions, 1);
}
