// The whole game's cost as a player meets it: the scripted walk of the
// first location (the walk test's own steps), frames back to back with no
// frame cap. Each frame's CPU time (this thread's clock: the update of the
// whole window system) as a share of a 60 Hz frame, median and 99th
// percentile; the time each opening of the location takes to reach play;
// the process's peak resident memory. The reference, measured in the same
// run, is an empty frame of the same window system (the main script
// waiting, no location open).
//
// It plays on the offscreen GL device, not the null device: an area takes
// clicks through a mask that the GPU draws and reads back, and the null
// device draws nothing, so no area of a scene could ever be clicked there.
// The rasteriser's own threads stay out of the frame times.
//
// Run one walk per process, so that the peak memory is the walk's own:
//   env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 build/bench_game_play

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/game/play/Location01Walk.h"

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double WallMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The kB of a "Name:" line of /proc/self/status; 0 when it is missing.
long StatusKb(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(name) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
    return 0;
}

// The value at fraction q of the sorted times.
double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5));
    return v[i];
}

// The walk, every frame timed.
class TimedWalk : public velmora::test::Location01Walk {
public:
    struct Figures {
        std::vector<double> frames;       // thread CPU ms of each frame of play
        std::vector<double> emptyFrames;  // the same for the empty reference frames
        std::vector<double> loadsMs;      // wall ms of each opening until play
        std::vector<double> loadsCpuMs;   // thread CPU ms of the same
        double walkMs = 0;
        std::string failure;
    };

    Figures Run() {
        SetUp();
        if (!HasFatalFailure()) {
            ReferenceFrames();
            Walk();
        }
        if (HasFatalFailure() || HasNonfatalFailure()) figures.failure = Log();
        TearDown();
        return std::move(figures);
    }

private:
    void TestBody() override {}

    // The walk test's frame: the update of the whole window system. The
    // draw stays out: on the software rasteriser a draw after every update
    // stretches the walk to minutes, and the process grew past 2 GB doing
    // so, which wants a look of its own before draws are timed here.
    void Frame() override {
        const double t0 = ThreadCpuMs();
        GameplayLocationGl::Frame();
        (into ? *into : figures.frames).push_back(ThreadCpuMs() - t0);
    }
    void ReferenceFrames() {
        into = &figures.emptyFrames;
        Frames(600);
        into = nullptr;
    }
    bool Open() {
        const double w0 = WallMs(), c0 = ThreadCpuMs();
        const bool opened = OpenFirstLocation() != nullptr && !HasFatalFailure() && !HasNonfatalFailure();
        figures.loadsMs.push_back(WallMs() - w0);
        figures.loadsCpuMs.push_back(ThreadCpuMs() - c0);
        return opened;
    }
    // The walk test's steps, in its order, with the save and restore half
    // way.
    void Walk() {
        const double w0 = WallMs();
        auto steps = [&](std::initializer_list<void (TimedWalk::*)()> list) {
            for (auto step : list) {
                (this->*step)();
                if (HasFatalFailure()) return false;
            }
            return true;
        };
        const bool firstHalf = Open() && steps({&TimedWalk::HearTheWelcome, &TimedWalk::EnterTheCavern,
                                                &TimedWalk::OpenAndCloseTheJournal,
                                                &TimedWalk::TakeTheFirstHalf, &TimedWalk::LeaveToMenu});
        if (!firstHalf || !Open()) return;
        Frames(60);  // as the walk test looks at the restored strip
        steps({&TimedWalk::FindTheSecondHalfByHint, &TimedWalk::SetTheSpireOnThePlinth,
               &TimedWalk::AwaitTheMagicDialog, &TimedWalk::TakeTheGift, &TimedWalk::OpenTheMagicTab,
               &TimedWalk::StartTheBoard, &TimedWalk::SolveTheBoard, &TimedWalk::WalkToTheOutcropping,
               &TimedWalk::MendThePathAndFinish});
        figures.walkMs = WallMs() - w0;
        // The second location's walk joins here, from its own steps'
        // header, once that location is in the game.
    }

    Figures figures;
    std::vector<double>* into = nullptr;
};

void BM_GameWalkOffscreenGl(benchmark::State& state) {
    TimedWalk::Figures f;
    for (auto _ : state) {
        TimedWalk walk;
        f = walk.Run();
    }
    if (!f.failure.empty() || f.loadsMs.size() < 2) {
        std::fprintf(stderr, "walk failed after %zu frames and %zu openings; the log's end:\n%s\n",
                     f.frames.size(), f.loadsMs.size(),
                     f.failure.substr(f.failure.size() > 4000 ? f.failure.size() - 4000 : 0).c_str());
        state.SkipWithError("the walk did not reach the location's end");
        return;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double frameMedian = Quantile(f.frames, 0.5), frameP99 = Quantile(f.frames, 0.99);
    const double emptyMedian = Quantile(f.emptyFrames, 0.5);
    state.counters["frames"] = double(f.frames.size());
    // Shares of a 60 Hz frame (goals: median 0.10, p99 0.50).
    state.counters["frame_median_share"] = frameMedian / kFrameMs;
    state.counters["frame_p99_share"] = frameP99 / kFrameMs;
    state.counters["frame_max_share"] = Quantile(f.frames, 1.0) / kFrameMs;
    state.counters["empty_frame_median_share"] = emptyMedian / kFrameMs;
    state.counters["frame_median_over_empty"] = emptyMedian > 0 ? frameMedian / emptyMedian : 0.0;
    // Each opening of the location until play (goal under 1 s): the new
    // game's, then the restore of the saved one.
    state.counters["load_new_s"] = f.loadsMs[0] / 1e3;
    state.counters["load_restore_s"] = f.loadsMs[1] / 1e3;
    state.counters["load_new_cpu_s"] = f.loadsCpuMs[0] / 1e3;
    state.counters["walk_s"] = f.walkMs / 1e3;
    // Peak resident memory (goal under 300 MB).
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["vm_hwm_MB"] = double(StatusKb("VmHWM")) / 1024.0;
}
BENCHMARK(BM_GameWalkOffscreenGl)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
