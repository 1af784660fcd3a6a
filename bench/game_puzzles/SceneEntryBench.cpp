// A puzzle scene entered again, as a player comes back to it from another
// scene: the fire altar, whose wands and their shadows are animations
// (two sheets of 2000 x 320 pixels) besides its pictures, and as the
// reference in the same run the orrery, a scene of pictures only. Each
// entry is timed on this thread's wall clock, frames back to back (updates
// only; the frame clock moves 20 ms a frame as in the tests): the longest
// single frame from the call until the scene plays (a frame that stopped to
// load a picture at once shows here) and the whole way. Reported as the
// altar's figures over the orrery's.
//
//   env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
//     build/bench_game_puzzles

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/game/puzzles/PuzzleTestSupport.h"

namespace velmora::bench {
namespace {

class EntryWorld : public test::PuzzleLocationGl {
public:
    struct Entry {
        double longestMs = 0;
        double wholeMs = 0;
    };

    void TestBody() override {}
    bool Start() {
        UseModels();
        UseAnimationLoaders();
        SetUp();
        gp = OpenOn("shore");
        return gp != nullptr;
    }
    void Stop() {
        Exec("PopModal('play')");
        TearDown();
    }
    // From the shore into scene, until it plays; false when it never does.
    bool Enter(const char* scene, Entry& entry) {
        RunInLocation(gp, "ShowScene('shore')");
        if (!Until([&] { return InPlayOn("shore"); })) return false;
        using Clock = std::chrono::steady_clock;
        RunInLocation(gp, std::string("ShowScene('") + scene + "')");
        const Clock::time_point start = Clock::now();
        entry = Entry();
        for (int i = 0; i < 2000 && !InPlayOn(scene); ++i) {
            const Clock::time_point before = Clock::now();
            Frame();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
            if (ms > entry.longestMs) entry.longestMs = ms;
        }
        entry.wholeMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return InPlayOn(scene);
    }

private:
    bool InPlayOn(const char* scene) {
        zvlib::GameplayScene* current = gp->GetCurrentScene();
        return current && current->GetName() == str(scene) && gp->GetStateWord() == zvlib::Gameplay::kPlay;
    }

    test::PuzzleGameplay* gp = nullptr;
};

void BM_FireAltarEnteredAgain(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    EntryWorld world;
    if (!world.Start()) {
        state.SkipWithError("the puzzles' test location did not open");
        return;
    }
    EntryWorld::Entry altar, orrery, sumAltar, sumOrrery;
    int n = 0;
    for (auto _ : state) {
        if (!world.Enter("firealtar", altar) || !world.Enter("planetary", orrery)) {
            state.SkipWithError("a scene was never in play");
            break;
        }
        sumAltar.longestMs += altar.longestMs;
        sumAltar.wholeMs += altar.wholeMs;
        sumOrrery.longestMs += orrery.longestMs;
        sumOrrery.wholeMs += orrery.wholeMs;
        ++n;
    }
    world.Stop();
    if (n == 0) return;
    state.counters["altar_longest_frame_ms"] = sumAltar.longestMs / n;
    state.counters["orrery_longest_frame_ms"] = sumOrrery.longestMs / n;
    state.counters["longest_frame_ratio"] = sumAltar.longestMs / sumOrrery.longestMs;
    state.counters["altar_whole_ms"] = sumAltar.wholeMs / n;
    state.counters["orrery_whole_ms"] = sumOrrery.wholeMs / n;
    state.counters["whole_ratio"] = sumAltar.wholeMs / sumOrrery.wholeMs;
}
BENCHMARK(BM_FireAltarEnteredAgain)->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::bench
