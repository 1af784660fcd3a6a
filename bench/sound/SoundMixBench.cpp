// What one second of sound costs: 32 looping streams from memory sources,
// serviced every 30 ms and mixed by the output, against a reference that
// only sums the same 32 streams (the least any mixer does) in the same run.
// "core" is the CPU time one second of playing takes (10 ms = 1% of a core). Ogg
// Vorbis decoding, which streaming sounds add on the sound thread, is
// measured apart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/host/audio/null/NullAudioOutput.h"
#include "tests/core/foundation/support/TestFoundationServices.h"
#include "core/sound/TOggDataSource.h"
#include "core/sound/TSound.h"
#include "core/sound/TSoundDataSource.h"
#include "core/sound/TSoundInstance.h"
#include "core/sound/TSoundManager.h"
#include "tests/core/sound/support/SoundFixtures.h"

namespace VO50 {
namespace {

constexpr int kRate = 44100;
constexpr int kStreams = 32;
constexpr int kStepMs = 30;
constexpr uint32_t kStepFrames = 1323;
constexpr int kSteps = 1000 / kStepMs + 1;  // a little over one second

// Two seconds of decoded stereo PCM, held in memory.
class MemorySource : public TSoundDataSource {
public:
    explicit MemorySource(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}
    uint32_t Read(uint8_t* buffer, uint32_t position, uint32_t bytes) override {
        if (position >= mBytes.size()) return 0;
        const uint32_t n = std::min<uint32_t>(bytes, uint32_t(mBytes.size()) - position);
        std::memcpy(buffer, mBytes.data() + position, n);
        return n;
    }
    int64_t GetLength() override { return int64_t(mBytes.size()); }
    int GetRate() override { return kRate; }
    int GetChannels() override { return 2; }
    double GetDuration() override { return double(mBytes.size()) / 4.0 / kRate; }

private:
    std::vector<uint8_t> mBytes;
};

class MemoryBuilder : public TSoundDataSourceBuilder {
public:
    std::shared_ptr<TSoundDataSource> Create(const str&, bool) override {
        return std::make_shared<MemorySource>(
            soundtest::PcmBytes(soundtest::Tone(kRate, 2, 2 * kRate, 330.0f, 900.0f)));
    }
};

void SecondOfMixing(benchmark::State& state) {
    TestFoundationServices platform;
    MemoryBuilder builder;
    RegisterSoundDataSource(str("mem"), &builder);
    const uint8_t marker = 0;
    std::vector<std::shared_ptr<TSoundInstance>> playing;
    {
        auto output = std::make_unique<audio::NullAudioOutput>();
        audio::NullAudioOutput* out = output.get();
        TSoundManager manager(std::move(output), false);
        for (int i = 0; i < kStreams; ++i) {
            const str name = str::Format("stream%d.mem", i);
            RegisterMemoryFile(name, &marker, 1);
            auto sound = std::make_shared<TSound>(name, 0, true);
            sound->LoadNow();
            playing.push_back(sound->Play(true, 0.0f));
        }
        for (auto _ : state) {
            for (int step = 0; step < kSteps; ++step) {
                manager.ServiceInstances();
                benchmark::DoNotOptimize(out->MixFrames(kStepFrames));
                platform.Advance(kStepMs);
            }
        }
        playing.clear();
    }
    for (int i = 0; i < kStreams; ++i) RegisterMemoryFile(str::Format("stream%d.mem", i), nullptr, 0);
    RegisterSoundDataSource(str("mem"), nullptr);
    state.counters["core"] = benchmark::Counter(double(state.iterations()) * 1.0 * kSteps * kStepMs / 1000.0,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SecondOfMixing)->Unit(benchmark::kMillisecond);

// The reference: the same second of 32 streams summed and clamped, nothing
// else.
void SecondOfPlainSum(benchmark::State& state) {
    const std::vector<int16_t> tone = soundtest::Tone(kRate, 2, 2 * kRate, 330.0f, 900.0f);
    std::vector<int32_t> acc(kStepFrames * 2);
    std::vector<int16_t> out(kStepFrames * 2);
    for (auto _ : state) {
        size_t position = 0;
        for (int step = 0; step < kSteps; ++step) {
            std::fill(acc.begin(), acc.end(), 0);
            for (int s = 0; s < kStreams; ++s)
                for (size_t i = 0; i < acc.size(); ++i) acc[i] += tone[(position + i) % tone.size()];
            for (size_t i = 0; i < acc.size(); ++i)
                out[i] = int16_t(std::clamp<int32_t>(acc[i], INT16_MIN, INT16_MAX));
            position += acc.size();
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["core"] = benchmark::Counter(double(state.iterations()) * 1.0 * kSteps * kStepMs / 1000.0,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SecondOfPlainSum)->Unit(benchmark::kMillisecond);

// Decoding one second of 44.1 kHz stereo Ogg Vorbis, as one streaming sound
// adds on the sound thread.
void SecondOfOggDecoding(benchmark::State& state) {
    const std::vector<uint8_t> file =
        soundtest::EncodeVorbis(soundtest::Tone(kRate, 2, 3 * kRate, 440.0f, 9000.0f), kRate, 2);
    RegisterMemoryFile("bench.ogg", file.data(), file.size());
    TOggDataSource source;
    if (!source.Open("bench.ogg", true)) {
        state.SkipWithError("the Ogg file does not open");
        return;
    }
    std::vector<uint8_t> pcm(kRate * 4);
    for (auto _ : state) benchmark::DoNotOptimize(source.Read(pcm.data(), 0, uint32_t(pcm.size())));
    RegisterMemoryFile("bench.ogg", nullptr, 0);
    state.counters["core"] = benchmark::Counter(double(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SecondOfOggDecoding)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace VO50
