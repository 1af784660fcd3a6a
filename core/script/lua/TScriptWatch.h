#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/foundation/str.h"
#include "core/script/lua/Lua.h"

namespace VO50 {

// Keeps a script that never gives control back from taking the program
// with it (`while true do end` in a place's event), and a script that
// builds without end from taking the machine's memory.
//
// Every state a TScript makes carries a count hook (its coroutines inherit
// it) that looks at the run going on every few instructions (at most
// kHookInstructions, and kFirstLook to the first look; fewer when they are
// slow, so that a look comes about every kLookPeriod of the run's own time,
// and sooner after kLookBytes allocated). A run is native code entering
// Lua on the thread's own stack: a TScript call or resume, from its start
// until it returns. A coroutine's yield returns to its resumer and so ends
// the run: time spent waiting in a yield, or between frames, never counts.
//
// - A run is measured by its work, two ways, and is stopped when either
//   passes the run limit (set in seconds): its Lua instructions,
//   kInstructionsPerSecond to a second, which stops a plain loop after the
//   same count on any machine; and the processor time of its thread, the
//   engine's native calls it makes included (a scene changed, a screen
//   drawn, a long string copied, the collector's work), less the waits for
//   outside work (TOutsideWait: a picture or a sound that the loader reads
//   and decodes for it), so that neither the machine's load nor a disk
//   counts. The processor clock, a system call, is read as the run starts,
//   then only once the run's time on the steady clock (less its waits),
//   never less, has passed the limit. A stopped run gets a Lua error
//   "script stopped: ..." and every later look until the run has returned
//   raises again, so a pcall in the script cannot keep it up.
// - What a run makes the program keep is bounded too: the program's memory
//   (read as the run starts) is looked at every kClockInterval of the run,
//   and when it has grown by more than twice the memory limit
//   (the state's own heap, bounded below, and as much again for what the
//   run's native calls build and queue), less its waits, the run is
//   stopped.
// - A stop belongs to the run: it is raised at once in the states of the
//   script whose run it is (the universe of its first protected entry:
//   the event, whatever coroutine of it was running), and in a guest
//   (another script that a native call of the run runs, a particle
//   effect's update) only once the guest has gone on kQuitGrace past it.
//   It is said in one line (ClaimStopLine), as first raised (NameTheStop).
//   A stop ends the run, or the nearest boundary it leaves
//   (CallAtBoundary: a window script's command), after which the run is
//   measured afresh.
// - The Lua heap of a state made by NewState may grow past the memory limit
//   only outside a run (native code loading content: a memory error there
//   could reach no protected call). In a run, an allocation that takes it
//   past the limit stops the run at the next look; one that would take it
//   past twice the limit is refused where the script's Lua code runs
//   (inside a Protected entry, outside any NativeCall), which raises Lua's
//   memory error there; the run is stopped all the same, and ExplainStop
//   turns that error into the stop's once it reaches the entry. Frees and
//   shrinks are never refused. Once a run stopped for memory has returned,
//   its state is collected in full: its garbage would stop the next run.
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
    // Instructions to the first look of a run.
    static constexpr int kFirstLook = 100;
    static constexpr double kLookPeriod = 0.01;
    // A second of the run limit: about what a machine of today runs of a
    // plain loop in a second. The longest run of the real program on its
    // walks through both places was 56,000 instructions.
    static constexpr double kInstructionsPerSecond = 100e6;
    // How often the processor clock and the program's heap are read at
    // most, once they are.
    static constexpr double kClockInterval = 0.01;
    // Bytes allocated since the last look that bring the next look forward.
    static constexpr size_t kLookBytes = size_t(64) << 20;
    // Bytes of a state's Lua heap, and of what a run makes the program
    // keep besides; the game's states hold under 1 MB, and its longest
    // runs (a place built) grow the program's heap by about 11 MB.
    static constexpr size_t kDefaultMemoryLimit = size_t(64) << 20;
    // Seconds; the setting "scriptrunlimit" replaces it in the program.
    static constexpr double kDefaultRunLimit = 10.0;
    static constexpr double kQuitGrace = 0.2;
    static constexpr double kProbeInterval = 0.05;
    // How the error of a stopped run begins.
    static constexpr const char* kStoppedText = "script stopped";

    // A state whose Lua heap is counted (lua_newstate with the watch's
    // allocator), or null. Closed by CloseState.
    static lua_State* NewState();
    static void CloseState(lua_State* L);
    // The most bytes the heap of a state of NewState has held; 0 for any
    // other state.
    static size_t PeakHeap(lua_State* L);

    // Puts the hook on a state (lua_sethook; threads made from it later
    // inherit it).
    static void Attach(lua_State* L);

    // 0 or less: runs are not limited (a quit still stops them).
    static void SetRunLimit(double seconds);
    static double GetRunLimit();
    // Bytes; 0: none.
    static void SetMemoryLimit(size_t bytes);
    static size_t GetMemoryLimit();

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
    // The run in progress on this thread, or else the last one that ended
    // on it, was stopped: for a caller that got an error back.
    static bool WasStopped();
    // One stop, one line: true for the first handler or caller that asks
    // about a stopped run (it says the stop), false for every later one and
    // when no run was stopped. Once the run is over, the last one's stop is
    // asked about once.
    static bool ClaimStopLine();
    // lua_pcall (no handler) of the function under its nArgs arguments, as
    // a boundary inside the run (a window script's command): a stop raised
    // inside ends here, and from here the run is measured afresh. The stop
    // comes back as the call's error, named (NameTheStop). A stop decided
    // before the call goes on out.
    static int CallAtBoundary(lua_State* L, int nArgs, int nResults);

    // The value on top of the stack, an error handler about to be given to
    // lua_pcall: a Lua function is replaced by a native one that calls it,
    // except while the run is stopped, when the error goes on as it is
    // (NameTheStop). Native handlers and other values stay.
    static void WrapErrorHandler(lua_State* L);
    // While the run is stopped, every error that comes out of it is the
    // stop's: the value at index, unless a text that says so, is replaced
    // by "script stopped: <why>" (a refused allocation's memory error, or
    // what the script made of it); the engine's own handlers and the
    // wrapped ones call it. True when it was replaced.
    static bool NameTheStop(lua_State* L, int index);
    // The base library's xpcall, its handler wrapped so, its
    // coroutine.resume, after which a stop that ended the coroutine goes on
    // in the resumer, and its coroutine.create and coroutine.wrap, whose
    // threads are kept track of (after luaopen_base).
    static void OpenWatchedXpcall(lua_State* L);
    // The thread at index (any other value is passed by) is known to the
    // watch, weakly: once a run of its universe is stopped, it is looked at
    // before its next instruction, so that none of the run's coroutines
    // goes on after the stop, whatever caught it.
    static void KeepTrackOf(lua_State* L, int index);

    // What a protected entry (Protected) gives back, its error on top: once
    // the run is stopped, an error is the stop's (NameTheStop) and
    // LUA_ERRRUN is answered. Lua gives no handler a memory error (nor one
    // that failed in a handler): the handler at index handler (0: none) is
    // then given the stop's error. Other statuses stay.
    static int ExplainStop(lua_State* L, int status, int handler = 0);

    // A native entry into Lua (see above). Nested ones and those made on a
    // coroutine's own stack belong to the run that is already going on.
    class Run {
    public:
        Run();
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

    private:
        bool mWasProtected;
        bool mCounted = false;
    };

    // Around the engine's lua_pcall or lua_resume of a run's code on L: a
    // memory error raised inside unwinds to it, so an allocation may be
    // refused; and once the run is stopped, or has allocated much since the
    // last look, L is looked at before its next instruction.
    class Protected {
    public:
        explicit Protected(lua_State* L);
        ~Protected();
        Protected(const Protected&) = delete;
        Protected& operator=(const Protected&) = delete;

    private:
        bool mWas;
        lua_State* mWasState;
    };

    // Around an engine's native function called from a run's Lua code: no
    // allocation is refused inside it (it may touch a state outside any
    // protected call).
    class NativeCall {
    public:
        NativeCall();
        ~NativeCall();
        NativeCall(const NativeCall&) = delete;
        NativeCall& operator=(const NativeCall&) = delete;

    private:
        uint64_t mRun = 0;
        bool mWasProtected = false;
    };

    // A look at the run from native code that works long for a run's Lua
    // code on L without running Lua (the string library's pattern
    // matching): work counts as that many instructions. Raises the stop in
    // L as the hook does, when the run is stopped. Nothing on a state
    // without the watch's hook.
    static void Look(lua_State* L, uint64_t work);

    // The count hook that Attach puts on.
    static void Hook(lua_State* L, lua_Debug* ar);
};

}  // namespace VO50
