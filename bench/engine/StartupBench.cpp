// The program on our content, as a child process with a fresh home and the
// test harness: from the fork to the first frame drawn and to the first
// frame that shows the whole menu, and the menu's idle frame time. Each run
// starts a new process, so a few iterations suffice.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The harness's "first", "menu" and "idle" figures; empty when the run failed.
std::map<std::string, int64_t> RunOnce(int64_t& started) {
    char pattern[] = "/tmp/zv_startup_XXXXXX";
    std::map<std::string, int64_t> figures;
    if (!mkdtemp(pattern)) return figures;
    const fs::path root = pattern;
    const fs::path report = root / "report.txt";
    started = Now();
    const pid_t child = fork();
    if (child == 0) {
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("ZV_HARNESS", ZV_MENU_HARNESS, 1);
        setenv("ZV_HARNESS_REPORT", report.c_str(), 1);
        setenv("ZV_HARNESS_ACTION", "idle", 1);
        execl(ZV_VELMORA, ZV_VELMORA, "--multiple", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = -1;
    if (child > 0) status = VO50::test::WaitChild(child, std::chrono::minutes(2));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        std::ifstream in(report);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string key;
            int64_t value = 0;
            if (words >> key >> value) figures[key] = value;
        }
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return figures;
}

void BM_ProgramStartToMenu(benchmark::State& state) {
    double first = 0, menu = 0, idle = 0;
    int runs = 0;
    for (auto _ : state) {
        int64_t started = 0;
        auto figures = RunOnce(started);
        if (!figures.count("first") || !figures.count("menu") || !figures.count("idle")) {
            state.SkipWithError("the program did not show its menu and end with 0");
            return;
        }
        state.SetIterationTime(double(figures["first"] - started) / 1e9);
        first += double(figures["first"] - started) / 1e6;
        menu += double(figures["menu"] - started) / 1e6;
        idle += double(figures["idle"]) / 1e3;
        ++runs;
    }
    // The iteration time is process start to the first frame.
    state.counters["first_frame_ms"] = first / runs;
    state.counters["menu_shown_ms"] = menu / runs;
    state.counters["menu_idle_frame_us"] = idle / runs;
}
BENCHMARK(BM_ProgramStartToMenu)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
