#include "core/foundation/TTask.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/foundation/TClock.h"
#include "core/foundation/FoundationServices.h"

namespace VO50 {

namespace {

bool Holds(const std::list<TTask*>& list, const TTask* task) {
    return std::find(list.begin(), list.end(), task) != list.end();
}

// Task times are milliseconds that wrap around: sums and differences are
// taken modulo 2^32, so any wait shorter than 2^31 ms compares right at
// any clock value (and a long wait never overflows an int).
int WrapAdd(int time, int ms) {
    return static_cast<int>(static_cast<uint32_t>(time) + static_cast<uint32_t>(ms));
}
int WrapSince(int now, int then) {
    return static_cast<int>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then));
}

}  // namespace

// --- TAnimTask ------------------------------------------------------------

TAnimTask::TAnimTask(std::shared_ptr<TClock> clock) : mClock(std::move(clock)) {
    mNextRunTime = GetTime();
}

int TAnimTask::GetTime() const {
    if (mClock) return mClock->GetTime();
    TFoundationServices* services = FoundationServices();
    return services ? static_cast<int>(services->GetTime()) : 0;
}

bool TAnimTask::IsDue(int phase) {
    if (phase == kTaskPhaseDraw) return mDrawPhase;
    return mNextRunTime != -1 && WrapSince(GetTime(), mNextRunTime) >= 0;
}

bool TAnimTask::Run() {
    // A parked task runs only through the draw phase; scheduling it here
    // would make it due in the update pass as well.
    if (mNextRunTime == -1) return Animate();

    const int now = GetTime();
    if (WrapSince(now, mNextRunTime) > 1000) mNextRunTime = GetTime();
    bool keep;
    do {
        mNextRunTime = WrapAdd(mFromNow ? now : mNextRunTime, mInterval);
        keep = Animate();
    } while (keep && mCatchUp && static_cast<unsigned>(mNextRunTime) < static_cast<unsigned>(now));
    return keep;
}

void TAnimTask::SetInterval(int ms, int mode) {
    mInterval = ms;
    mFromNow = false;
    mCatchUp = false;
    switch (mode) {
        case 0:
            mInterval = 0;
            break;
        case 1:
            mFromNow = true;
            break;
        case 3:
            mCatchUp = true;
            break;
        default:
            break;
    }
    if (!mFromNow && mNextRunTime != -1)
        mNextRunTime = WrapAdd(mNextRunTime, ms);
    else
        mNextRunTime = WrapAdd(GetTime(), ms);
}

void TAnimTask::Stop() {
    mNextRunTime = -1;
    mDrawPhase = false;
}

int TAnimTask::TimeSinceDue() const {
    return mNextRunTime == -1 ? -1 : WrapSince(GetTime(), mNextRunTime);
}

void TAnimTask::SetClock(std::shared_ptr<TClock> clock) {
    const int sinceDue = TimeSinceDue();
    mClock = std::move(clock);
    // now - next stays the same: a task due in 70 ms is still due in 70 ms.
    if (sinceDue != -1) mNextRunTime = WrapSince(GetTime(), sinceDue);
}

// --- TTaskList ------------------------------------------------------------

TTaskList::~TTaskList() {
    Clear();
}

void TTaskList::Add(TTask* task) {
    if (task) mActive.push_back(task);
}

bool TTaskList::Remove(TTask* task) {
    auto it = std::find(mActive.begin(), mActive.end(), task);
    if (it == mActive.end()) return false;
    if (mRunning) {
        if (!Holds(mToRemove, task)) mToRemove.push_back(task);
    } else {
        mActive.erase(it);
    }
    return true;
}

void TTaskList::Clear() {
    if (mRunning) {
        // Each task is queued once, so clearing twice in a pass frees it once.
        for (TTask* task : mActive) {
            if (!Holds(mToRemove, task)) mToRemove.push_back(task);
            if (!Holds(mToDelete, task)) mToDelete.push_back(task);
        }
        return;
    }
    std::list<TTask*> active;
    std::list<TTask*> toRemove;
    std::list<TTask*> toDelete;
    active.swap(mActive);
    toRemove.swap(mToRemove);
    toDelete.swap(mToDelete);
    // A destructor may touch the list again; it is already empty by now.
    for (TTask* task : active)
        if (!Holds(toRemove, task) && !Holds(toDelete, task)) delete task;
    for (TTask* task : toDelete) delete task;
}

bool TTaskList::Contains(const TTask* task) const {
    return Holds(mActive, task);
}

void TTaskList::Run(int phase) {
    if (mRunning) return;
    mRunning = true;
    for (auto it = mActive.begin(); it != mActive.end();) {
        auto next = std::next(it);
        TTask* task = *it;
        if (!(!mToRemove.empty() && Holds(mToRemove, task)) && task->IsDue(phase) && !task->Run()) {
            mActive.erase(it);
            mToDelete.remove(task);
            // Also forget a pending removal: the pointer is about to dangle.
            mToRemove.remove(task);
            delete task;
        }
        it = next;
    }
    mRunning = false;

    if (!mToRemove.empty()) {
        std::list<TTask*> toRemove;
        toRemove.swap(mToRemove);
        for (TTask* task : toRemove) Remove(task);
    }
    if (!mToDelete.empty()) {
        std::list<TTask*> toDelete;
        toDelete.swap(mToDelete);
        for (TTask* task : toDelete) delete task;
    }
}

}  // namespace VO50
