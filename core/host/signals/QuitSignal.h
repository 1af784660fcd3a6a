#pragma once

#include <string>

namespace VO50::host {

// The signals with which the system asks the program to end: SIGTERM (a
// kill, a desktop's log-out), SIGINT (Ctrl+C at a terminal) and SIGHUP (the
// terminal or the session went away). Once the handlers are installed such
// a signal no longer ends the process at once: the handler only counts it,
// calls the hook and tells the quit watchdog (QuitWatchdog.h), and the
// program ends through its own quit path (the engine turns a new count into
// the window's close between frames).
//
// Install from the main thread before other threads start; the counts are
// read from any thread.

// From now on; false with the reason when a handler cannot be set (the
// others stay). Installing again changes nothing.
bool InstallQuitSignalHandlers(std::string* error);

// Signals caught since the start; it never goes down.
unsigned QuitSignalCount();
// The number of the last signal caught, 0 before the first.
int LastQuitSignal();
// "SIGTERM", "SIGINT", "SIGHUP", or "signal N".
std::string QuitSignalName(int signal);

// Called inside the signal handler after the count went up: it must be
// async-signal-safe (set a lock-free atomic flag, nothing else). Null: none.
void SetQuitSignalHook(void (*hook)());

}  // namespace VO50::host
