#include "core/foundation/str.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <new>
#include <string>

using namespace VO50;

namespace {

// A copy is one atomic increment (and the matching decrement when it dies).
void BM_StrCopy(benchmark::State& state) {
    const str source("a texture name of ordinary length.png");
    for (auto _ : state) {
        str copy(source);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_StrCopy);

// The copy alone: a batch of copies into raw slots, destroyed off the clock.
void BM_StrCopyOnly(benchmark::State& state) {
    constexpr int kBatch = 1024;
    const str source("a texture name of ordinary length.png");
    alignas(str) unsigned char slots[kBatch * sizeof(str)];
    auto* copies = reinterpret_cast<str*>(slots);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) new (&copies[i]) str(source);
        benchmark::ClobberMemory();
        state.PauseTiming();
        for (int i = 0; i < kBatch; ++i) copies[i].~str();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}
BENCHMARK(BM_StrCopyOnly);

// The floor under a copy: one interlocked increment on its own.
void BM_AtomicIncrement(benchmark::State& state) {
    std::atomic<int32_t> count{1};
    for (auto _ : state) {
        count.fetch_add(1, std::memory_order_relaxed);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AtomicIncrement);

std::string MakeText() {
    // About 100 kB of mixed one-, two- and three-byte characters.
    std::string text;
    while (text.size() < 100 * 1024) text += "Caf\xC3\xA9 na\xC3\xAFve \xE2\x82\xAC 42 ";
    return text;
}

void BM_WalkByIndex(benchmark::State& state) {
    const str text(MakeText().c_str());
    const int len = text.Length();
    for (auto _ : state) {
        unsigned sum = 0;
        for (int i = 0; i < len; ++i) sum += text[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.ByteLength());
}
BENCHMARK(BM_WalkByIndex);

// Byte by byte through the C string, one byte per step (kept scalar so that
// it compares a walk with a walk, not with a vectorised sum).
void BM_WalkByByte(benchmark::State& state) {
    const str text(MakeText().c_str());
    const int n = text.ByteLength();
    const char* p = text.CStr();
    for (auto _ : state) {
        unsigned sum = 0;
        for (int i = 0; i < n; ++i) {
            sum += static_cast<unsigned char>(p[i]);
            benchmark::DoNotOptimize(sum);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_WalkByByte);

// The same walk decoding each character while stepping through the bytes.
void BM_WalkByDecode(benchmark::State& state) {
    const str text(MakeText().c_str());
    for (auto _ : state) {
        unsigned sum = 0;
        for (const char* p = text.CStr(); *p;) {
            sum += Utf8Decode(p);
            p += Utf8ByteSpan(p, 1);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.ByteLength());
}
BENCHMARK(BM_WalkByDecode);

}  // namespace
