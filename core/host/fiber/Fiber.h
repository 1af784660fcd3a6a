#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace VO50::host {

// Thrown out of Fiber::Yield inside a fiber that is being cancelled, so that
// its stack unwinds and runs its destructors. The fiber's entry wrapper
// catches it; code inside the fiber that catches everything must not expect
// to be resumed: every later Yield throws it again at once. It is not a
// std::exception on purpose, so handlers for those let it pass.
class FiberCancelled final {};

// A coroutine with a C stack of its own (Boost.Context), so it can yield from
// any depth of native calls.
//
// - The stack holds at least max(stackSize, kMinStackSize) bytes, rounded up
//   to whole pages, with a guard page below it: an overflow faults instead of
//   corrupting memory. Sizes above kMaxStackSize are refused (IsValid false).
//   The stack is only reserved: its pages take memory once touched, so a
//   large stack costs address space, not memory. Code that may recurse
//   without a bound of its own checks StackLeft() first.
// - Resume() runs the fiber on the calling stack's behalf until it yields or
//   its entry returns. It may be called from the main stack or from inside
//   another fiber (nested fibers). An exception that escapes the entry is
//   rethrown from that Resume(), and the fiber is finished.
// - Yield() is static: it suspends the fiber that is running on this thread.
// - A suspended fiber is never dropped: Cancel() and the destructor resume it
//   with the cancel flag set, Yield throws FiberCancelled and the stack
//   unwinds. A fiber that never started is finished without running its
//   entry.
// - Do not Yield from inside a catch block: the exception being handled is
//   kept per thread, not per stack, so another fiber's handlers would see it.
// - A fiber belongs to the thread that first resumes it; it must not be
//   resumed on another thread. Destroying a fiber that is running (it, or a
//   fiber it resumed, is on the stack) is a programming error and terminates.
class Fiber {
public:
    enum class State { kNew, kRunning, kSuspended, kFinished };
    using Entry = std::function<void()>;

    static constexpr std::size_t kMinStackSize = 16 * 1024;
    static constexpr std::size_t kMaxStackSize = 256 * 1024 * 1024;

    Fiber(Entry entry, std::size_t stackSize);
    ~Fiber();
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;

    // False when the stack could not be had; such a fiber is finished.
    bool IsValid() const;

    // Runs the fiber up to its next Yield or its end. False, doing nothing,
    // when it is running or finished.
    bool Resume();

    // Suspends the current fiber and returns when it is resumed. False, doing
    // nothing, outside any fiber. Throws FiberCancelled when cancelled.
    static bool Yield();

    // Unwinds a suspended fiber now (see above); a new fiber just finishes.
    // Called on a running fiber, it marks it: its next Yield throws. An
    // exception that the unwinding fiber throws instead is rethrown here.
    void Cancel();

    State GetState() const;
    bool IsSuspended() const { return GetState() == State::kSuspended; }
    bool IsFinished() const { return GetState() == State::kFinished; }
    bool IsCancelled() const;

    // Usable stack bytes (without the guard page); 0 when invalid.
    std::size_t StackSize() const;

    // The fiber running on this thread, or null on a thread's own stack.
    static Fiber* Current();

    // Bytes of stack left below the caller's frame: on the running fiber's
    // stack, else on the thread's own (as far as its size limit allows).
    static std::size_t StackLeft();

    struct Impl;

private:
    std::unique_ptr<Impl> mImpl;
};

}  // namespace VO50::host
