#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TAssetManager.h"

namespace {

using namespace VO50;

class BenchAsset : public TAsset {};

constexpr int kCached = 10000;

struct CachedSet {
    TAssetManager manager;
    std::vector<std::shared_ptr<TAsset>> assets;
    std::vector<str> names;

    CachedSet() {
        for (int i = 0; i < kCached; ++i) {
            names.push_back(str::Format("levels/scene%02d/item%05d.png", i % 40, i));
            assets.push_back(std::make_shared<BenchAsset>());
            manager.AddAsset(names.back(), assets.back(), true);
        }
    }
};

CachedSet& Set() {
    static CachedSet set;
    return set;
}

// A cache hit by full name with 10,000 assets cached (three names each).
void BM_LoadAssetCacheHit(benchmark::State& state) {
    CachedSet& set = Set();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(set.manager.LoadAsset(set.names[i]));
        i = (i + 7919) % kCached;
    }
}
BENCHMARK(BM_LoadAssetCacheHit);

void BM_FindAsset(benchmark::State& state) {
    CachedSet& set = Set();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(set.manager.FindAsset(set.names[i]));
        i = (i + 7919) % kCached;
    }
}
BENCHMARK(BM_FindAsset);

}  // namespace

namespace {

// An asset whose load step is a little work of its own.
class SmallAsset : public TAsset {
public:
    bool Process() override {
        uint64_t h = 1469598103934665603ull;
        for (int i = 0; i < 20000; ++i) h = (h ^ uint64_t(i)) * 1099511628211ull;
        benchmark::DoNotOptimize(h);
        return true;
    }
};

// An urgent load (TAsset::Load) of a small asset through the loader thread,
// against the reference: the same load step run on this thread. The ratio
// is what the hand-over between the threads costs.
void BM_UrgentLoad(benchmark::State& state) {
    TAssetManager manager;
    manager.Update();  // the loader thread
    double waited = 0, direct = 0;
    for (auto _ : state) {
        auto asset = std::make_shared<SmallAsset>();
        const auto t0 = std::chrono::steady_clock::now();
        asset->Load();
        const auto t1 = std::chrono::steady_clock::now();
        SmallAsset reference;
        reference.Process();
        const auto t2 = std::chrono::steady_clock::now();
        if (asset->GetState() != TAsset::kLoaded) state.SkipWithError("the urgent load did not finish");
        waited += std::chrono::duration<double, std::micro>(t1 - t0).count();
        direct += std::chrono::duration<double, std::micro>(t2 - t1).count();
        manager.Update();
    }
    const double n = double(state.iterations());
    state.counters["urgent_us"] = waited / n;
    state.counters["direct_us"] = direct / n;
    state.counters["urgent_x"] = waited / direct;
}
BENCHMARK(BM_UrgentLoad)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
