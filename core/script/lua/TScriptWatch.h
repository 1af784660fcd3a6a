#pragma once

#include <cstdint>
#include <functional>

#include "core/foundation/str.h"
#include "core/script/lua/Lua.h"

namespace VO50 {

// Keeps a script that never gives control back from taking the program
// with it (`while true do end` in a place's event).
//
// Every state a TScript makes carries a count hook (its coroutines inherit
// it) that runs every kHookInstructions instructions while a run goes on. A
// run is native code entering Lua on the thread's own stack: a TScript call
// or resume, from its start until it returns. A coroutine's yield returns
// to its resumer and so ends the run: time spent waiting in a yield, or
// between frames, never counts.
//
// - A run is measured by the script's own work, its Lua instructions, so
//   that neither the machine's load nor the native calls it makes (a
//   picture loaded, a screen built) count. The run limit is set in seconds
//   and taken as kInstructionsPerSecond instructions each. A run that goes
//   past it is stopped: a Lua error "script stopped: ..." unwinds it, and
//   every later look until the run has returned raises again, so a pcall in
//   the script cannot keep it up.
// - Once the program is asked to quit (RequestQuit, or the quit probe, asked
//   every kProbeInterval of a run that lasts), a run is stopped when it goes
//   on kQuitGrace past the later of its start and the request, so that the
//   program can take its quit path (and save) in time.
// - Lua calls an error handler inside the hook that raised the stop, where
//   no hook runs: a handler of the script's own (xpcall's, or an "_ALERT"
//   written in Lua) is passed by while its run is stopped (WrapErrorHandler).
// - Lua run outside a run (a bare lua_pcall of native code) is not watched,
//   nor a userdata's __gc, which Lua runs without hooks.
//
// Main thread; RequestQuit from anywhere, a signal handler included.
class TScriptWatch {
public:
    static constexpr int kHookInstructions = 1000;
    // A second of the run limit: about what a machine of today runs of a
    // loop in a second (a loop that makes strings and tables runs a tenth
    // as many). The longest run of the real program on its walks through
    // both places was 56,000 instructions.
    static constexpr double kInstructionsPerSecond = 100e6;
    // Seconds; the setting "scriptrunlimit" replaces it in the program.
    static constexpr double kDefaultRunLimit = 10.0;
    static constexpr double kQuitGrace = 0.2;
    static constexpr double kProbeInterval = 0.05;
    // How the error of a stopped run begins.
    static constexpr const char* kStoppedText = "script stopped";

    // Puts the hook on a state (lua_sethook; threads made from it later
    // inherit it).
    static void Attach(lua_State* L);

    // 0 or less: runs are not limited (a quit still stops them).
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

    // The value on top of the stack, an error handler about to be given to
    // lua_pcall: a Lua function is replaced by a native one that calls it,
    // except while the run is stopped, when the error goes on as it is.
    // Native handlers and other values stay.
    static void WrapErrorHandler(lua_State* L);
    // The base library's xpcall, its handler wrapped so (after luaopen_base).
    static void OpenWatchedXpcall(lua_State* L);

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
