#pragma once

#include <string>

namespace VO50::host {

// The last resort when the main thread cannot answer a request to quit:
// work that never gives control back holds it (a script that nothing can
// stop, a native call that never returns), so the program's own quit path
// never runs. A thread of its own waits for requests; one that the main
// thread has not answered within the set seconds ends the process at once:
// the callback is called (on the watchdog's thread), then _exit(exitCode).
// What the program has committed stays as it was; nothing else runs, no
// destructor, no handler at exit.
//
// The callback runs while the main thread may be anywhere: it must touch
// nothing that thread may hold or change (no script state, no GPU, no
// window system) and should return within a second or two.

// Starts the thread; false with the reason when it cannot be made. Started
// already: changes nothing. seconds > 0.
bool StartQuitWatchdog(double seconds, void (*onUnanswered)(), int exitCode, std::string* error);
// Ends the thread and waits for it; requests are no longer watched.
void StopQuitWatchdog();

// The program was asked to quit. Async-signal-safe (an atomic and a
// semaphore): the quit signal handlers call it themselves.
void NoteQuitRequest();
// The main thread has taken every request made until now (its loop turns,
// and answers them there). Main thread, cheap: once a frame.
void NoteQuitAnswered();

}  // namespace VO50::host
