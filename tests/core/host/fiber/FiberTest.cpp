/*
 * Exercises fibers, functions that run on stacks of their own and hand control back and forth
 * through Resume and Yield. The entry first runs at the first Resume, each Yield returns to
 * whoever resumed the fiber, and Resume gives false once nothing is left to run. Cancelling or
 * destroying a suspended fiber makes its pending Yield throw FiberCancelled, so the frames on its
 * stack unwind normally. Most tests watch this through counters and logs captured by reference,
 * which must outlive the fiber.
 */
#include "core/host/fiber/Fiber.h"

#include <gtest/gtest.h>

#ifdef ZV_SANITIZE
#include <sanitizer/asan_interface.h>
#endif

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace VO50::host {
namespace {

// Values travel through members: the creator writes before Resume, the fiber
// writes before Yield.
struct Generator {
    int in = 0;
    int out = 0;
    // Declared last so that it is destroyed first, while in and out still exist. The entry holds
    // this, so a Generator must stay where it was built.
    Fiber fiber{[this] { Body(); }, 64 * 1024};

    // Keeps a running sum of the inputs on the fiber's own stack: 1, 2, 3, 10 give 1, 3, 6, 16.
    // The sum surviving each Yield is the point; a negative input ends the loop and with it the
    // fiber.
    void Body() {
        int sum = 0;
        while (in >= 0) {
            sum += in;
            out = sum;
            Fiber::Yield();
        }
        out = -1;
    }
};

TEST(Fiber, PassesValuesBothWays) {
    Generator g;
    EXPECT_EQ(g.fiber.GetState(), Fiber::State::kNew);
    std::vector<int> outs;
    for (int v : {1, 2, 3, 10}) {
        g.in = v;
        ASSERT_TRUE(g.fiber.Resume());
        EXPECT_TRUE(g.fiber.IsSuspended());
        outs.push_back(g.out);
    }
    EXPECT_EQ(outs, (std::vector<int>{1, 3, 6, 16}));
    g.in = -1;
    // The resume that runs the entry to its end still counts as a success; only the one after it
    // is refused.
    ASSERT_TRUE(g.fiber.Resume());
    EXPECT_TRUE(g.fiber.IsFinished());
    EXPECT_EQ(g.out, -1);
    EXPECT_FALSE(g.fiber.Resume());  // nothing left to run
}

TEST(Fiber, StackIsAtLeastTheSizeAskedFor) {
    struct Case {
        std::size_t asked, atLeast;
    };
    // A request for 1 byte is raised to the minimum size. The others may be rounded up, but by
    // less than 128 KiB.
    for (Case c : {Case{1, Fiber::kMinStackSize}, Case{50000, 50000}, Case{100001, 100001}}) {
        Fiber f([] {}, c.asked);
        EXPECT_TRUE(f.IsValid());
        EXPECT_GE(f.StackSize(), c.atLeast);
        EXPECT_LT(f.StackSize(), c.atLeast + 2 * 65536);
    }
    // Too large a request does not throw: the fiber is built invalid, reports itself finished and
    // refuses to run.
    Fiber huge([] {}, Fiber::kMaxStackSize + 1);
    EXPECT_FALSE(huge.IsValid());
    EXPECT_TRUE(huge.IsFinished());
    EXPECT_FALSE(huge.Resume());
}

// Recurses to depth 0, yields there, then adds 1 per level on the way back, so a start at 500
// returns 500. The trail gets 0 before the yield, -1 after it, and each multiple of 100 as its
// frame returns, which shows that the frames survived the switch in order.
int Descend(int depth, std::vector<int>* trail) {
    volatile char pad[64] = {};  // keep real frames on the fiber's stack
    pad[0] = static_cast<char>(depth);
    if (depth == 0) {
        trail->push_back(0);
        Fiber::Yield();
        trail->push_back(-1);
        return pad[0];
    }
    int r = Descend(depth - 1, trail) + 1;
    if (depth % 100 == 0) trail->push_back(depth);
    return r;
}

TEST(Fiber, YieldsFromDeepRecursionAndReturnsThere) {
    std::vector<int> trail;
    int result = 0;
    Fiber f([&] { result = Descend(500, &trail); }, 1024 * 1024);
    ASSERT_TRUE(f.Resume());
    EXPECT_EQ(trail, std::vector<int>{0});
    EXPECT_TRUE(f.IsSuspended());
    ASSERT_TRUE(f.Resume());
    EXPECT_TRUE(f.IsFinished());
    EXPECT_EQ(result, 500);
    EXPECT_EQ(trail, (std::vector<int>{0, -1, 100, 200, 300, 400, 500}));
}

// Adds one to a counter outside the fiber when destroyed, which makes unwinding visible. A copy
// would count as well, so guards are built in place.
struct Counted {
    int* count;
    explicit Counted(int* c) : count(c) {}
    ~Counted() { ++*count; }
};

// Puts depth + 1 guards on the stack, one per frame, and then waits at the bottom. The way out
// under test is the exception thrown by Yield, which passes through every frame; depth 9 gives 10
// destructions.
void NestAndYield(int depth, int* destroyed) {
    Counted guard(destroyed);
    if (depth == 0) {
        while (Fiber::Yield()) {
        }
    } else {
        NestAndYield(depth - 1, destroyed);
    }
}

TEST(Fiber, CancellingASuspendedFiberRunsItsDestructors) {
    enum class How { kCancel, kDestroy };
    for (How how : {How::kCancel, How::kDestroy}) {
        int destroyed = 0;
        bool reachedEnd = false;
        auto f = std::make_unique<Fiber>(
            [&] {
                NestAndYield(9, &destroyed);
                reachedEnd = true;
            },
            256 * 1024);
        ASSERT_TRUE(f->Resume());
        ASSERT_TRUE(f->IsSuspended());
        EXPECT_EQ(destroyed, 0);
        if (how == How::kCancel) {
            f->Cancel();
            EXPECT_TRUE(f->IsFinished());
            EXPECT_TRUE(f->IsCancelled());
        }
        // Runs in both cases. After an explicit Cancel the destructor must find nothing left to
        // unwind, so the count stays 10.
        f.reset();
        EXPECT_EQ(destroyed, 10);
        EXPECT_FALSE(reachedEnd);
    }
}

// The fiber is suspended in its first Yield when the scope ends. That Yield throws, and since the
// entry swallows the exception and loops, the next two throw at once instead of suspending. The
// destructor therefore gets the entry to its end, with 3 throws counted.
TEST(Fiber, CancelledFiberThatSwallowsTheCancelCannotYieldAgain) {
    int yieldsThrown = 0;
    bool finished = false;
    {
        Fiber f(
            [&] {
                for (int i = 0; i < 3; ++i) {
                    try {
                        Fiber::Yield();
                    } catch (const FiberCancelled&) {
                        ++yieldsThrown;  // swallowed on purpose
                    }
                }
                finished = true;
            },
            64 * 1024);
        f.Resume();
    }
    EXPECT_EQ(yieldsThrown, 3);
    EXPECT_TRUE(finished);
}

TEST(Fiber, NewFiberCancelledNeverRuns) {
    bool ran = false;
    int destroyed = 0;
    {
        auto token = std::make_shared<Counted>(&destroyed);
        Fiber f([&ran, token] { ran = true; }, 64 * 1024);
        // Leaves the copy captured by the entry as the only owner, so the count can reach 1 only
        // when Cancel drops the entry itself, before the fiber's destructor runs.
        token.reset();
        f.Cancel();
        EXPECT_TRUE(f.IsFinished());
        EXPECT_EQ(destroyed, 1);  // the entry and what it captured are gone
    }
    EXPECT_FALSE(ran);
}

TEST(Fiber, EscapingExceptionIsRethrownFromResume) {
    int destroyed = 0;
    Fiber f(
        [&] {
            Counted guard(&destroyed);
            Fiber::Yield();
            throw std::runtime_error("bad script");
        },
        64 * 1024);
    ASSERT_TRUE(f.Resume());
    try {
        // The exception leaves the entry on the fiber's stack, unwinding the guard there, and
        // comes out of this call on the test's stack. The fiber is then finished and cannot be
        // resumed.
        f.Resume();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "bad script");
    }
    EXPECT_TRUE(f.IsFinished());
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(f.Resume());
}

TEST(Fiber, ExceptionCaughtInsideStaysInside) {
    std::string seen;
    Fiber f(
        [&] {
            try {
                throw std::logic_error("inner");
            } catch (const std::exception& e) {
                seen = e.what();
            }
            // Yields after the handler is done, so switching stacks is also tried once an
            // exception has been thrown and handled on this one.
            Fiber::Yield();
        },
        64 * 1024);
    EXPECT_NO_THROW(f.Resume());
    EXPECT_EQ(seen, "inner");
    EXPECT_NO_THROW(f.Resume());
    EXPECT_TRUE(f.IsFinished());
}

TEST(Fiber, YieldOutsideAnyFiberDoesNothing) {
    EXPECT_EQ(Fiber::Current(), nullptr);
    EXPECT_FALSE(Fiber::Yield());
}

TEST(Fiber, ManyFibersInterleave) {
    constexpr int kFibers = 500;
    constexpr int kSteps = 5;
    std::vector<int> counters(kFibers, 0);
    std::vector<std::unique_ptr<Fiber>> fibers;
    for (int i = 0; i < kFibers; ++i) {
        fibers.push_back(std::make_unique<Fiber>(
            [&counters, i] {
                for (int s = 0; s < kSteps; ++s) {
                    counters[i] += i;
                    Fiber::Yield();
                }
            },
            32 * 1024));
    }
    // One round more than there are steps: five resumes each stop at a Yield, the sixth lets the
    // entry return. Fiber 7, for example, ends with 7 * 5 = 35.
    for (int round = 0; round <= kSteps; ++round) {
        for (auto& f : fibers) ASSERT_TRUE(f->Resume());
    }
    for (int i = 0; i < kFibers; ++i) {
        EXPECT_EQ(counters[i], i * kSteps);
        EXPECT_TRUE(fibers[i]->IsFinished());
    }
    // Half of a fresh set left suspended: the destructors must unwind them.
    int destroyed = 0;
    std::vector<std::unique_ptr<Fiber>> more;
    for (int i = 0; i < 100; ++i) {
        more.push_back(std::make_unique<Fiber>(
            [&destroyed] {
                Counted guard(&destroyed);
                Fiber::Yield();
            },
            32 * 1024));
        if (i % 2 == 0) more.back()->Resume();
    }
    more.clear();
    // Only the 50 even-numbered fibers were started and built a guard; the other 50 never ran
    // their entry, so they add nothing.
    EXPECT_EQ(destroyed, 50);
}

TEST(Fiber, FiberResumesAnotherAndYieldsReturnToTheRightStack) {
    std::vector<std::string> log;
    // Filled in after outer is built, since the entry cannot name its own fiber earlier. This
    // works because the entry waits for the first Resume.
    Fiber* outerPtr = nullptr;
    Fiber outer(
        [&] {
            Fiber inner(
                [&] {
                    EXPECT_NE(Fiber::Current(), outerPtr);
                    log.push_back("inner 1");
                    Fiber::Yield();  // back to outer
                    log.push_back("inner 2");
                },
                64 * 1024);
            EXPECT_EQ(Fiber::Current(), outerPtr);
            inner.Resume();
            EXPECT_EQ(Fiber::Current(), outerPtr);
            log.push_back("outer 1");
            Fiber::Yield();  // back to the test
            // The second resume comes after control went out to the test and back, so inner must
            // return to outer again and not to the test.
            inner.Resume();
            log.push_back("outer 2");
        },
        128 * 1024);
    outerPtr = &outer;
    outer.Resume();
    EXPECT_EQ(Fiber::Current(), nullptr);
    log.push_back("main");
    outer.Resume();
    EXPECT_TRUE(outer.IsFinished());
    EXPECT_EQ(log, (std::vector<std::string>{"inner 1", "outer 1", "main", "inner 2", "outer 2"}));
}

// Leaving the scope makes outer's Yield throw. Unwinding outer then destroys inner, itself
// suspended, whose own cancel runs while the first is still in progress. Both guards must go,
// giving 2.
TEST(Fiber, OuterCancelUnwindsAnInnerFiberItOwns) {
    int destroyed = 0;
    {
        Fiber outer(
            [&] {
                Counted outerGuard(&destroyed);
                Fiber inner(
                    [&] {
                        Counted innerGuard(&destroyed);
                        Fiber::Yield();
                    },
                    64 * 1024);
                inner.Resume();
                Fiber::Yield();
            },
            128 * 1024);
        outer.Resume();
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 2);
}

TEST(Fiber, ResumeFromInsideItselfIsRefused) {
    bool refused = false;
    Fiber* self = nullptr;
    // The entry runs only from f.Resume below, when self is already set. A running fiber has no
    // suspended state to switch to, so the inner call returns false.
    Fiber f([&] { refused = !self->Resume(); }, 64 * 1024);
    self = &f;
    f.Resume();
    EXPECT_TRUE(refused);
}

// Under AddressSanitizer: the frames left on a fiber's stack (those of the
// switch that never return, of a cancelled fiber) leave no marks once the
// stack is given back; memory mapped there later would be reported as a
// stack fault.
TEST(Fiber, AStackGivenBackLeavesNoSanitizerMarks) {
#ifdef ZV_SANITIZE
    // Both ways a stack can end are tried: the entry returning, and a cancel. The address and size
    // are kept outside the fiber's scope because the check comes after the stack is given back.
    for (bool cancel : {false, true}) {
        char* low = nullptr;
        std::size_t size = 0;
        {
            Fiber f(
                [&] {
                    // StackLeft counts from its own frame, a little below
                    // this one: low lies that little above the bottom.
                    low = static_cast<char*>(__builtin_frame_address(0)) - Fiber::StackLeft();
                    Fiber::Yield();
                },
                64 * 1024);
            ASSERT_TRUE(f.Resume());
            size = f.StackSize();
            if (cancel)
                f.Cancel();
            else
                ASSERT_TRUE(f.Resume());
        }
        ASSERT_NE(low, nullptr);
        // Short of the top by more than that little: what lies beyond is
        // another mapping.
        EXPECT_EQ(__asan_region_is_poisoned(low, size - 256), nullptr) << (cancel ? "cancelled" : "finished");
    }
#else
    GTEST_SKIP() << "only the sanitizer keeps marks";
#endif
}

}  // namespace
}  // namespace VO50::host
