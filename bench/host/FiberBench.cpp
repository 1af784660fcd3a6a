/*
 * Times two costs of fibers: switching into one and back, and creating, running and destroying
 * one.
 */
#include <benchmark/benchmark.h>

#include "core/host/fiber/Fiber.h"

namespace {

using VO50::host::Fiber;

// One iteration: resume a fiber that yields straight back.
void BM_FiberYieldResume(benchmark::State& state) {
    bool stop = false;
    Fiber f(
        [&stop] {
            while (!stop) Fiber::Yield();
        },
        64 * 1024);
    for (auto _ : state) f.Resume();
    // Ends the fiber's loop, so that the last Resume lets its function return before f is
    // destroyed.
    stop = true;
    f.Resume();
}
BENCHMARK(BM_FiberYieldResume);

void BM_FiberCreateRunDestroy(benchmark::State& state) {
    for (auto _ : state) {
        Fiber f([] {}, 64 * 1024);
        f.Resume();
    }
}
BENCHMARK(BM_FiberCreateRunDestroy);

}  // namespace
