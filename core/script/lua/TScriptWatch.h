#pragma once

#include <functional>

#include "core/foundation/str.h"
#include "core/script/lua/Lua.h"

namespace VO50 {

// Keeps a script that never gives control back from taking the program
// with it (`while true do end` in a place's event).
//
// Every state a TScript makes carries a count hook (its coroutines inherit
// it) that looks at a steady clock every kHookInstructions instructions
// while a run goes on. A run is native code entering Lua on the thread's own
// stack: a TScript call or resume, from its start until it returns. A
// coroutine's yield returns to its resumer and so ends the run: time spent
// waiting in a yield, or between frames, never counts.
//
// - A run that goes on longer than the run limit is stopped: a Lua error
//   "script stopped: ..." unwinds it, and every later look until the run
//   has returned raises again, so a pcall in the script cannot keep it up.
// - Once the program is asked to quit (RequestQuit, or the quit probe, asked
//   every kProbeInterval of a run that lasts), a run is stopped when it goes
//   on kQuitGrace past the later of its start and the request, so that the
//   program can take its quit path (and save) in time.
// - Lua run outside a run (a bare lua_pcall of native code) is not watched.
//
// Main thread; RequestQuit from anywhere, a signal handler included.
class TScriptWatch {
public:
    static constexpr int kHookInstructions = 1000;
    // Seconds; the setting "scriptrunlimit" replaces it in the program.
    static constexpr double kDefaultRunLimit = 10.0;
    static constexpr double kQuitGrace = 0.2;
    static constexpr double kProbeInterval = 0.05;
    // How the error of a stopped run begins.
    static constexpr const char* kStoppedText = "script stopped";

    // Puts the hook on a state (lua_sethook; threads made from it later
    // inherit it).
    static void Attach(lua_State* L);

    // 0 or less: runs are not timed (a quit still stops them).
    static void SetRunLimit(double seconds);
    static double GetRunLimit();

    // Asked whether the program has been asked to quit meanwhile (the
    // window's close): true counts as RequestQuit. Only runs on the thread
    // that installs it ask it. Empty: none.
    static void SetQuitProbe(std::function<bool()> probe);

    // Async-signal-safe: only an atomic flag is set.
    static void RequestQuit();
    static bool IsQuitRequested();
    // For tests: forgets the request.
    static void ClearQuitRequest();

    // The run in progress on this thread has been stopped.
    static bool IsStopping();

    // A native entry into Lua (see above). Nested ones and those made on a
    // coroutine's own stack belong to the run that is already going on.
    class Run {
    public:
        Run();
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

    private:
        bool mCounted = false;
    };

private:
    static void Hook(lua_State* L, lua_Debug* ar);
};

}  // namespace VO50
