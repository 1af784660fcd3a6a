#include <benchmark/benchmark.h>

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
