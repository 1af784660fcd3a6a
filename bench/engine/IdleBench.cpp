// What the program costs a player's machine while nobody plays: the program
// on our content, run with the test harness and its frame cap on (as a
// player runs it), idles on the menu, then on the menu without the focus
// (the player turned to another window), then on the pause over the first
// place, then on the menu again after "To the menu". For each stretch: the
// CPU time of all its threads as a share of one core (goal: at most 0.25
// under software GL) and its resident memory at the stretch's end; and how
// much more the menu holds after the place than before it (goal: at most
// 30 MB). The reference, measured in the same run after the program has
// ended: a bare SDL + GL window of the game's size that clears and presents
// at the same 60 frames a second for ZV_IDLE_REFERENCE_SECONDS (10).
//
// The stretches last ZV_IDLE_SECONDS (60) each. The rasteriser's threads
// are the program's own choice unless LP_NUM_THREADS is set. Offscreen:
//   env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy build/bench_engine --benchmark_filter=BM_Idle
// and under X the same with SDL_VIDEODRIVER=x11 and DISPLAY set.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "bench/host/GlSpriteReference.h"
#include "tests/support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;

struct Stretch {
    double cpuShare = 0;  // CPU seconds per wall second
    double rssMb = 0;
    double fps = 0;
};

double EnvSeconds(const char* name, double fallback) {
    const char* v = std::getenv(name);
    return v && std::atof(v) > 0 ? std::atof(v) : fallback;
}

// The program's run; the stretches it reported by name, empty when it failed.
std::map<std::string, Stretch> RunProgram(double seconds, std::string& failure) {
    char pattern[] = "/tmp/zv_idle_XXXXXX";
    std::map<std::string, Stretch> stretches;
    if (!mkdtemp(pattern)) return stretches;
    const fs::path root = pattern;
    const fs::path report = root / "report.txt";
    const std::string program = std::getenv("ZV_IDLE_PROGRAM") ? std::getenv("ZV_IDLE_PROGRAM") : ZV_VELMORA;
    const pid_t child = fork();
    if (child == 0) {
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("ZV_HARNESS", ZV_MENU_HARNESS, 1);
        setenv("ZV_HARNESS_REPORT", report.c_str(), 1);
        setenv("ZV_HARNESS_ACTION", "idlecpu", 1);
        setenv("ZV_HARNESS_IDLE_SECONDS", std::to_string(seconds).c_str(), 1);
        execl(program.c_str(), program.c_str(), "--multiple", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = -1;
    if (child > 0) status = VO50::test::WaitChild(child, std::chrono::seconds(int(seconds * 3) + 300));
    std::ifstream in(report);
    std::string all;
    for (std::string line; std::getline(in, line);) {
        all += line + "\n";
        std::istringstream words(line);
        std::string kind, name;
        int64_t cpu = 0, wall = 0, kb = 0, frames = 0;
        if (words >> kind >> name >> cpu >> wall >> kb >> frames && kind == "idlecpu" && wall > 0)
            stretches[name] = Stretch{double(cpu) / double(wall), double(kb) / 1024.0, frames * 1e9 / wall};
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        failure = "the program ended badly; its report:\n" + all;
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return stretches;
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The bare window: cleared and presented at 60 Hz; CPU seconds per second.
double ReferenceShare(double seconds, std::string& error) {
    VO50::bench::GlSpriteReference ref;
    if (!VO50::bench::StartReferenceVideo(error) || !ref.Create(1024, 768, nullptr, error)) return -1;
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
    const double c0 = ProcessCpuSeconds();
    const Clock::time_point t0 = Clock::now();
    Clock::time_point next = t0;
    while (Clock::now() - t0 < std::chrono::duration<double>(seconds)) {
        ref.DrawFrame(nullptr, 0);
        ref.Present();
        next += period;
        std::this_thread::sleep_until(next);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    return (ProcessCpuSeconds() - c0) / wall;
}

void BM_IdleMenuAndPause(benchmark::State& state) {
    const double seconds = EnvSeconds("ZV_IDLE_SECONDS", 60);
    std::map<std::string, Stretch> s;
    for (auto _ : state) {
        std::string failure;
        s = RunProgram(seconds, failure);
        if (!failure.empty() || !s.count("menu") || !s.count("menuunfocused") || !s.count("pause") ||
            !s.count("menuafter")) {
            std::fprintf(stderr, "%s\n", failure.c_str());
            state.SkipWithError("the program did not idle through the menu, the pause and the menu");
            return;
        }
    }
    std::string error;
    const double reference = ReferenceShare(EnvSeconds("ZV_IDLE_REFERENCE_SECONDS", 10), error);
    for (const char* name : {"menu", "menuunfocused", "pause", "menuafter"}) {
        const std::string n = name;
        state.counters[n + "_cpu_share"] = s[n].cpuShare;
        state.counters[n + "_rss_MB"] = s[n].rssMb;
        state.counters[n + "_fps"] = s[n].fps;
        if (reference > 0) state.counters[n + "_over_ref"] = s[n].cpuShare / reference;
    }
    state.counters["ref_cpu_share"] = reference;
    state.counters["menu_after_minus_before_MB"] = s["menuafter"].rssMb - s["menu"].rssMb;
}
BENCHMARK(BM_IdleMenuAndPause)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
