// What band-limited resampling costs: one second of one looping stereo
// buffer at another rate mixed into the 44,100 Hz output in 30 ms periods,
// against the same second from a 44,100 Hz buffer, which takes the mixer's
// frame-for-frame path (the linear interpolator that once served every
// rate), timed in the same run. "ms_per_second" is the CPU time of one second
// of sound (10 ms = 1% of a core); "ratio_to_linear" divides it by the
// reference's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/host/audio/null/NullAudioOutput.h"

namespace VO50 {
namespace {

constexpr int kOutputRate = 44100;
constexpr uint32_t kStepFrames = 1323;  // 30 ms
constexpr int kSteps = kOutputRate / kStepFrames + 1;

// A looping stereo buffer of one second of two tones at rate, playing.
std::unique_ptr<audio::AudioBuffer> PlayingBuffer(audio::NullAudioOutput& output, int rate) {
    std::vector<int16_t> samples(size_t(rate) * 2);
    for (int i = 0; i < rate; ++i) {
        samples[2 * size_t(i)] = int16_t(std::lrint(9000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate)));
        samples[2 * size_t(i) + 1] = int16_t(std::lrint(9000.0 * std::sin(2.0 * M_PI * 660.0 * i / rate)));
    }
    std::unique_ptr<audio::AudioBuffer> buffer;
    if (audio::Failed(output.CreateBuffer({2, rate, 16}, uint32_t(samples.size() * 2), buffer)))
        return nullptr;
    void* data = nullptr;
    if (audio::Failed(buffer->Lock(0, buffer->GetSize(), &data))) return nullptr;
    std::memcpy(data, samples.data(), samples.size() * 2);  // little-endian host
    buffer->Unlock(data);
    buffer->Play(true);
    return buffer;
}

void MixOneSecond(audio::NullAudioOutput& output) {
    for (int step = 0; step < kSteps; ++step) benchmark::DoNotOptimize(output.MixFrames(kStepFrames));
}

// Milliseconds that one second of sound from a buffer at rate takes, over
// seconds seconds.
double MillisecondsPerSecond(int rate, int seconds) {
    audio::NullAudioOutput output(true, kOutputRate);
    auto buffer = PlayingBuffer(output, rate);
    MixOneSecond(output);  // warm
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < seconds; ++i) MixOneSecond(output);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
           seconds;
}

void BM_SecondOfResampling(benchmark::State& state) {
    const int rate = int(state.range(0));
    const double linearMs = MillisecondsPerSecond(kOutputRate, 20);

    audio::NullAudioOutput output(true, kOutputRate);
    auto buffer = PlayingBuffer(output, rate);
    if (!buffer) {
        state.SkipWithError("no buffer at this rate");
        return;
    }
    MixOneSecond(output);
    int seconds = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        MixOneSecond(output);
        ++seconds;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        std::max(seconds, 1);
    state.counters["ms_per_second"] = ms;
    state.counters["linear_ms_per_second"] = linearMs;
    state.counters["ratio_to_linear"] = ms / linearMs;
}
BENCHMARK(BM_SecondOfResampling)->Arg(48000)->Arg(22050)->Arg(32000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace VO50
