/*
 * Turns termination signals into state that ordinary code can poll. One handler serves the three
 * signals: it records which one came, raises a count, runs an optional hook and tells the quit
 * watchdog. Handler and readers share only the atomics below, so a caller detects a new request by
 * comparing QuitSignalCount with the value it saw before.
 */
#include "core/host/signals/QuitSignal.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/host/signals/QuitWatchdog.h"

namespace VO50::host {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<unsigned> gCount{0};
std::atomic<int> gLast{0};
std::atomic<void (*)()> gHook{nullptr};
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<void (*)()>::is_always_lock_free,
              "a signal handler touches them");

void OnQuitSignal(int signal) {
    // Only lock-free atomics here: the handler may interrupt anything.
    const int saved = errno;
    // Stored before the count is raised with release order, so a reader that sees the new count
    // through its acquire load also sees this signal or a later one.
    gLast.store(signal, std::memory_order_relaxed);
    gCount.fetch_add(1, std::memory_order_release);
    // The hook runs inside the signal handler, so it may only do async-signal-safe work.
    if (void (*hook)() = gHook.load(std::memory_order_acquire)) hook();
    NoteQuitRequest();
    errno = saved;
}

}  // namespace

bool InstallQuitSignalHandlers(std::string* error) {
    bool ok = true;
    for (int signal : kSignals) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = &OnQuitSignal;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls go on: the signal is handled between frames.
        action.sa_flags = SA_RESTART;
        if (sigaction(signal, &action, nullptr) != 0) {
            // Only the first failure is reported, but the loop goes on and still installs the
            // remaining handlers.
            if (error && ok) *error = QuitSignalName(signal) + ": " + std::strerror(errno);
            ok = false;
        }
    }
    return ok;
}

unsigned QuitSignalCount() {
    return gCount.load(std::memory_order_acquire);
}

int LastQuitSignal() {
    return gLast.load(std::memory_order_relaxed);
}

std::string QuitSignalName(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "signal " + std::to_string(signal);
    }
}

void SetQuitSignalHook(void (*hook)()) {
    gHook.store(hook, std::memory_order_release);
}

}  // namespace VO50::host
