#include "core/host/signals/QuitWatchdog.h"

#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace VO50::host {

namespace {

// Requests made and the last one the main thread answered: counts, so that
// a request that comes after an answer is watched from its own start.
std::atomic<unsigned> gWatchRequests{0};
std::atomic<unsigned> gWatchAnswered{0};
std::atomic<bool> gWatchRunning{false};
std::atomic<bool> gWatchStopping{false};
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler touches them");

// Wakes the thread: sem_post is async-signal-safe.
sem_t gWatchWake;
bool gWatchWakeMade = false;

// Start and stop, from the main thread. The thread is held by pointer: a
// process that exits while it runs must not meet its destructor.
std::mutex gWatchLock;
std::thread* gWatchThread = nullptr;

timespec MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

timespec After(timespec t, double seconds) {
    const long long ns = t.tv_nsec + static_cast<long long>(seconds * 1e9);
    t.tv_sec += static_cast<time_t>(ns / 1000000000);
    t.tv_nsec = static_cast<long>(ns % 1000000000);
    return t;
}

bool Reached(const timespec& now, const timespec& deadline) {
    return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

void Watch(double seconds, void (*callback)(), int exitCode) {
    bool pending = false;
    unsigned pendingAnswered = 0;
    timespec deadline{};
    while (!gWatchStopping.load(std::memory_order_acquire)) {
        if (pending)
            sem_clockwait(&gWatchWake, CLOCK_MONOTONIC, &deadline);
        else
            sem_wait(&gWatchWake);
        if (gWatchStopping.load(std::memory_order_acquire)) return;
        const unsigned answered = gWatchAnswered.load(std::memory_order_acquire);
        const unsigned requests = gWatchRequests.load(std::memory_order_acquire);
        const timespec now = MonotonicNow();
        if (requests == answered) {
            pending = false;
        } else if (!pending || answered != pendingAnswered) {
            // A request not yet answered: its time starts now.
            pending = true;
            pendingAnswered = answered;
            deadline = After(now, seconds);
        } else if (Reached(now, deadline)) {
            if (callback) callback();
            _exit(exitCode);
        }
    }
}

}  // namespace

bool StartQuitWatchdog(double seconds, void (*onUnanswered)(), int exitCode, std::string* error) {
    std::lock_guard<std::mutex> hold(gWatchLock);
    if (gWatchRunning.load()) return true;
    if (!gWatchWakeMade) {
        if (sem_init(&gWatchWake, 0, 0) != 0) {
            if (error) *error = std::string("semaphore: ") + std::strerror(errno);
            return false;
        }
        gWatchWakeMade = true;
    }
    // Requests from before the start are not this watch's to answer.
    gWatchAnswered.store(gWatchRequests.load());
    gWatchStopping.store(false);
    // Running first: a request from now on wakes the thread, even one that
    // comes before it waits.
    gWatchRunning.store(true, std::memory_order_release);
    try {
        gWatchThread = new std::thread(&Watch, seconds > 0 ? seconds : 1.0, onUnanswered, exitCode);
    } catch (const std::system_error& e) {
        gWatchRunning.store(false, std::memory_order_release);
        if (error) *error = e.what();
        return false;
    }
    return true;
}

void StopQuitWatchdog() {
    std::lock_guard<std::mutex> hold(gWatchLock);
    if (!gWatchRunning.load()) return;
    gWatchRunning.store(false, std::memory_order_release);
    gWatchStopping.store(true, std::memory_order_release);
    sem_post(&gWatchWake);
    gWatchThread->join();
    delete gWatchThread;
    gWatchThread = nullptr;
}

void NoteQuitRequest() {
    gWatchRequests.fetch_add(1, std::memory_order_acq_rel);
    if (gWatchRunning.load(std::memory_order_acquire)) sem_post(&gWatchWake);
}

void NoteQuitAnswered() {
    gWatchAnswered.store(gWatchRequests.load(std::memory_order_acquire), std::memory_order_release);
}

}  // namespace VO50::host
