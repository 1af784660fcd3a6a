/*
 * Measures, per thread, the processor time, steady time and memory growth between the start and
 * end of its outermost wait scope. The constructor takes the start readings and the destructor
 * adds the differences to thread-local totals, so the getters leave out a wait still under way.
 * Growth during Work scopes goes to one process-wide record behind a mutex. A wait scope must end
 * on the thread that began it, since its depth and totals live there.
 */
#include "core/foundation/TOutsideWait.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_ASAN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZV_ASAN_ALLOCATOR 1
#endif
#ifdef ZV_ASAN_ALLOCATOR
#include <sanitizer/allocator_interface.h>
#endif

namespace VO50 {

namespace {

struct Totals {
    int depth = 0;
    double cpu = 0;
    double steady = 0;
    int64_t heap = 0;
    int64_t work = 0;
};
thread_local Totals t_waits;

// Outside work's growth: that of the ended work, and the memory at the
// start of each work under way, summed.
struct WorkTotals {
    std::mutex lock;
    int64_t ended = 0;
    int64_t running = 0;
    int64_t startSum = 0;
};
WorkTotals& Works() {
    static WorkTotals works;
    return works;
}

double SteadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TOutsideWait::TOutsideWait() {
    // Only the scope that finds depth 0 takes readings; a nested one would add the same stretch
    // twice.
    if (t_waits.depth++ > 0) return;
    mOuter = true;
    mCpu = ThreadCpuSeconds();
    mSteady = SteadyNow();
    mHeap = ProgramMemoryBytes();
    mWork = WorkMemoryBytes();
}

TOutsideWait::~TOutsideWait() {
    --t_waits.depth;
    if (!mOuter) return;
    t_waits.cpu += ThreadCpuSeconds() - mCpu;
    t_waits.steady += SteadyNow() - mSteady;
    t_waits.heap += int64_t(ProgramMemoryBytes()) - int64_t(mHeap);
    t_waits.work += WorkMemoryBytes() - mWork;
}

int64_t TOutsideWait::WorkMemoryBytesInWaits() {
    return t_waits.work;
}

TOutsideWait::Work::Work() {
    WorkTotals& works = Works();
    const std::lock_guard<std::mutex> hold(works.lock);
    mHeap = ProgramMemoryBytes();
    ++works.running;
    works.startSum += int64_t(mHeap);
}

TOutsideWait::Work::~Work() {
    WorkTotals& works = Works();
    const std::lock_guard<std::mutex> hold(works.lock);
    --works.running;
    // The start leaves the sum and the final growth enters ended under one lock, so a reader sees
    // this work exactly once.
    works.startSum -= int64_t(mHeap);
    works.ended += int64_t(ProgramMemoryBytes()) - int64_t(mHeap);
}

int64_t TOutsideWait::WorkMemoryBytes() {
    WorkTotals& works = Works();
    const std::lock_guard<std::mutex> hold(works.lock);
    if (works.running == 0) return works.ended;
    // Each running work contributes the present memory less its own start. With ended 10, one work
    // begun at 100 and memory now 130, this gives 10 + 130 - 100 = 40.
    return works.ended + works.running * int64_t(ProgramMemoryBytes()) - works.startSum;
}

double TOutsideWait::CpuSeconds() {
    return t_waits.cpu;
}

double TOutsideWait::SteadySeconds() {
    return t_waits.steady;
}

int64_t TOutsideWait::MemoryBytes() {
    return t_waits.heap;
}

size_t TOutsideWait::ProgramMemoryBytes() {
#ifdef ZV_ASAN_ALLOCATOR
    // The sanitizer's shadow and the freed blocks it keeps would count in
    // the resident memory: what its allocator holds in use instead.
    return __sanitizer_get_current_allocated_bytes();
#else
    // The resident pages, from the second field of statm: one read of a
    // file kept open (about 3 microseconds).
    static const int statm = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    static const long page = sysconf(_SC_PAGESIZE);
    char text[128];
    // Reading at offset 0 leaves the file position alone, so threads can share the descriptor; one
    // byte stays free for the terminator.
    const ssize_t got = statm >= 0 ? pread(statm, text, sizeof text - 1, 0) : -1;
    if (got <= 0) return 0;
    text[got] = '\0';
    unsigned long size = 0, resident = 0;
    if (std::sscanf(text, "%lu %lu", &size, &resident) != 2) return 0;
    return size_t(resident) * size_t(page > 0 ? page : 4096);
#endif
}

double TOutsideWait::ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace VO50
