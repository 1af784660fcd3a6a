#pragma once

// What the walks' benchmarks measure, frame by frame: the CPU time this
// thread spends on each part of a frame and the frame's wall time, their
// quantiles as shares of a 60 Hz frame, and the process's peak memory.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace velmora::bench {

constexpr double kFrameMs = 1000.0 / 60.0;

inline double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Every thread's CPU time of the process.
inline double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline double WallMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The kB of a "Name:" line of /proc/self/status; 0 when it is missing.
inline long StatusKb(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(name) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
    return 0;
}

// The process's peak resident memory in MB.
inline double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The value at fraction q of the sorted times.
inline double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5));
    return v[i];
}

// The frames of a stretch of play, each split into its parts.
struct FrameTimes {
    std::vector<double> updateCpu;  // the window system's update
    std::vector<double> frameCpu;   // update, draw submission and present
    std::vector<double> frameWall;  // the same, and the driver's finish

    void Add(double update, double frame, double wall) {
        updateCpu.push_back(update);
        frameCpu.push_back(frame);
        frameWall.push_back(wall);
    }
    size_t Count() const { return frameCpu.size(); }
};

// The frames' median and 99th percentile as shares of a 60 Hz frame, under
// prefix; the wall time's only where the frames were drawn.
inline void ReportShares(benchmark::State& state, const std::string& prefix, const FrameTimes& t,
                         bool drawn) {
    state.counters[prefix + "frames"] = double(t.Count());
    auto shares = [&](const std::string& name, const std::vector<double>& v) {
        state.counters[prefix + name + "_median_share"] = Quantile(v, 0.5) / kFrameMs;
        state.counters[prefix + name + "_p99_share"] = Quantile(v, 0.99) / kFrameMs;
    };
    shares("update_cpu", t.updateCpu);
    if (!drawn) return;
    shares("frame_cpu", t.frameCpu);
    shares("frame_wall", t.frameWall);
}

}  // namespace velmora::bench
