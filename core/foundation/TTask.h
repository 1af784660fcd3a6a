#pragma once

#include <list>
#include <memory>

namespace VO50 {

class TClock;

// Phases of a task-list pass.
enum TTaskPhase : int {
    kTaskPhaseUpdate = 0,
    kTaskPhaseDraw = 1,
};

// One unit of per-frame work kept in a TTaskList. Main thread only.
class TTask {
public:
    virtual ~TTask() = default;
    // Whether the task runs in this pass (phase 0 update, 1 draw).
    virtual bool IsDue(int phase) { return true; }
    // The work; true to stay in the list, false when finished (the list then
    // deletes the task).
    virtual bool Run() = 0;
};

// A task with a millisecond schedule against the platform time or against a
// clock of its own (so the tasks of a paused window pause with it).
class TAnimTask : public TTask {
public:
    // An empty clock means platform time. Due at once.
    explicit TAnimTask(std::shared_ptr<TClock> clock = {});

    bool IsDue(int phase) override;
    // Runs Animate once, or until on time with catch-up; a task more than
    // one second late forgets its backlog.
    bool Run() final;
    // The task's work: true to stay in the list.
    virtual bool Animate() = 0;

    // Milliseconds of the task's time base.
    int GetTime() const;
    // mode 0: interval 0; 1: next run counted from each run's time;
    // 2: fixed steps from the schedule; 3: fixed steps with catch-up.
    void SetInterval(int ms, int mode);
    // Never due until scheduled again; also leaves the draw phase.
    void Stop();
    void SetDrawPhase(bool on) { mDrawPhase = on; }
    // -1 when not scheduled, else milliseconds since the run was due.
    int TimeSinceDue() const;
    // Swaps the time base, keeping the time since due.
    void SetClock(std::shared_ptr<TClock> clock);

    int GetNextRunTime() const { return mNextRunTime; }
    int GetInterval() const { return mInterval; }
    bool GetDrawPhase() const { return mDrawPhase; }
    const std::shared_ptr<TClock>& GetClock() const { return mClock; }

private:
    bool mDrawPhase = false;
    int mNextRunTime = -1;
    int mInterval = 0;
    bool mFromNow = false;
    bool mCatchUp = false;
    std::shared_ptr<TClock> mClock;
};

// An ordered list of tasks that it owns. Tasks may add, remove or clear
// during a pass: removals and deletions wait until the pass ends, so no task
// is freed while the pass still holds it. Main thread only.
class TTaskList {
public:
    TTaskList() = default;
    ~TTaskList();
    TTaskList(const TTaskList&) = delete;
    TTaskList& operator=(const TTaskList&) = delete;

    // Appends; a task added during a pass runs in it unless it was added
    // while the last task ran. The list takes ownership.
    void Add(TTask* task);
    // Unlinks without deleting (after the pass when one runs); false when
    // the task is not listed.
    bool Remove(TTask* task);
    // Deletes every task (after the pass when one runs).
    void Clear();
    // Runs each due task once; a nested call during a pass does nothing.
    void Run(int phase);

    bool IsRunning() const { return mRunning; }
    bool Contains(const TTask* task) const;
    bool IsEmpty() const { return mActive.empty(); }
    size_t Size() const { return mActive.size(); }

private:
    bool mRunning = false;
    std::list<TTask*> mActive;
    std::list<TTask*> mToRemove;
    std::list<TTask*> mToDelete;
};

}  // namespace VO50
