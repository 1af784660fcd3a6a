// 10,000 running tweens advanced by one heartbeat of the transform manager,
// against a reference loop measured in the same run: the same eased
// position written into 10,000 draw specs by a plain loop. Reports the
// time per heartbeat and the ratio to the reference (the manager's own cost
// per tween: steps, sequences, virtual calls).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "core/render/TDrawSpec.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"

namespace {

using namespace zvlib;
using VO50::TDrawSpec;
using VO50::TVec2;

constexpr int kTweens = 10000;
constexpr uint32_t kDuration = 1u << 30;  // never ends while measured

// Seconds per pass of the plain loop, best of a few rounds.
double ReferenceSeconds(std::vector<TDrawSpec>& specs) {
    double best = 1e9;
    uint32_t elapsed = 0;
    for (int round = 0; round < 20; ++round) {
        elapsed += 16;
        const auto start = std::chrono::steady_clock::now();
        const float p = EaseProgress(3, float(elapsed) / float(kDuration));
        for (int i = 0; i < kTweens; ++i) {
            TDrawSpec& s = specs[size_t(i)];
            s.matrix.m[2][0] = float(i) + 100.0f * p;
            s.matrix.m[2][1] = 50.0f * p;
            s.matrix.m[2][2] = 1.0f;
        }
        benchmark::ClobberMemory();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        if (spent.count() < best) best = spent.count();
    }
    return best;
}

void BM_TenThousandTweensPerHeartbeat(benchmark::State& state) {
    DeltaTime::Create();
    TransformManager* manager = TransformManager::Create();
    DeltaTime::Instance()->lastTime = 1000;

    std::vector<TDrawSpec> specs(kTweens);
    std::vector<std::unique_ptr<TM_Transform2D>> targets;
    targets.reserve(kTweens);
    for (int i = 0; i < kTweens; ++i) {
        targets.push_back(std::make_unique<TM_Transform2D>(&specs[size_t(i)]));
        auto* step = new TM_Step();
        step->Add(new TM_Move(kDuration, true, TVec2(float(i), 0), TVec2(float(i) + 100.0f, 50.0f), 0, 3));
        manager->Add(targets.back().get(), step);
    }
    std::vector<TDrawSpec> reference(kTweens);
    const double referenceSeconds = ReferenceSeconds(reference);

    double total = 0.0;
    for (auto _ : state) {
        DeltaTime::Instance()->lastTime += 16;
        const auto start = std::chrono::steady_clock::now();
        manager->Update();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
        total += spent.count();
    }
    const double perBeat = total / double(state.iterations());
    state.counters["ms_per_heartbeat"] = perBeat * 1000.0;
    state.counters["reference_ms"] = referenceSeconds * 1000.0;
    state.counters["ratio_to_reference"] = perBeat / referenceSeconds;
    if (manager->GetTargetCount() != size_t(kTweens)) state.SkipWithError("tweens ended early");

    targets.clear();  // each target's destruction drops its tween
    TransformManager::Destroy();
    DeltaTime::Destroy();
}
BENCHMARK(BM_TenThousandTweensPerHeartbeat)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
