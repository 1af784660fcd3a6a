#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/Settings.h"
#include "core/foundation/TPrefsDB.h"

namespace {

using namespace VO50;

constexpr double kFrameMs = 1000.0 / 60.0;
// The saved state of a whole place, and the player's record: what each step
// of play commits together.
constexpr size_t kPlaceStateBytes = 16 * 1024;
constexpr size_t kRecordBytes = 28;
constexpr int kFrames = 600;

double WallMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

// A folder beside the tests' own (the same disk), removed with its files.
class BenchFolder {
public:
    BenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zvprefsbench-XXXXXX").string();
        if (mkdtemp(pattern.data())) mPath = pattern;
    }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

// Other work that keeps the disk busy: 8 MB written and synced, over and
// over, into a 128 MB file on the same disk.
class BusyDisk {
public:
    explicit BusyDisk(const std::string& path) {
        mThread = std::thread([this, path] {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0) return;
            std::vector<char> chunk(4 << 20, 'x');
            off_t at = 0;
            while (!mStop) {
                for (int i = 0; i < 2 && !mStop; ++i) {
                    if (pwrite(fd, chunk.data(), chunk.size(), at) < 0) break;
                    at = (at + off_t(chunk.size())) % (off_t(128) << 20);
                    chunk[0]++;
                }
                fdatasync(fd);
            }
            close(fd);
        });
    }
    ~BusyDisk() {
        mStop = true;
        mThread.join();
    }

private:
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

// The frame's own work, the same in every frame: about a millisecond.
uint64_t FrameWork(std::vector<uint64_t>& scratch) {
    uint64_t h = 1469598103934665603ull;
    for (int pass = 0; pass < 48; ++pass)
        for (uint64_t& v : scratch) {
            v = v * 6364136223846793005ull + 1442695040888963407ull;
            h = (h ^ v) * 1099511628211ull;
        }
    return h;
}

// Frames at 60 Hz on the main thread, every other one with a step of play
// committed (the game commits about one step every 3 s: this is far
// denser), the disk quiet or kept busy by other work. The frames without a
// commit are the reference, measured in the same stretch. Counters: each
// kind's wall and CPU time per frame (median, 99th percentile, largest) in
// ms, and its time off the CPU (wall less CPU: waits, and other programs
// running on a busy machine); the commit frames' wall time as a ratio to
// the reference's; and whether the commit frames stay within one 60 Hz
// frame at the median and the 99th percentile (1) or not (0).
void BM_FrameWithPrefsCommit(benchmark::State& state) {
    const bool busy = state.range(0) != 0;
    BenchFolder folder;
    SetSetting("encryptionkey", "QmVuY2hLZXk");
    std::vector<double> commitWall, commitCpu, commitOff, plainWall, plainCpu, plainOff;
    for (auto _ : state) {
        TPrefsDB prefs(true, str(folder.Path().c_str()));
        prefs.SetValue("name", "Ann", 0, true);
        prefs.SetInt("curuser", 0, -1, true);
        std::unique_ptr<BusyDisk> disk;
        if (busy) disk = std::make_unique<BusyDisk>(folder.Path() + "/other-work.bin");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));

        std::vector<uint64_t> scratch(16 * 1024, 1);
        std::vector<uint8_t> place(kPlaceStateBytes), record(kRecordBytes);
        double next = WallMs();
        for (int frame = 0; frame < kFrames; ++frame) {
            const bool commit = frame % 2 == 0;
            for (size_t i = 0; i < place.size(); i += 64) place[i] = uint8_t(frame + int(i));
            record[0] = uint8_t(frame);
            const double wall0 = WallMs();
            const double cpu0 = ThreadCpuMs();
            benchmark::DoNotOptimize(FrameWork(scratch));
            if (commit) {
                prefs.SetData("gamedata", place.data(), int(place.size()), -2, false);
                prefs.SetData("playerdata", record.data(), int(record.size()), -2, true);
            }
            const double cpu = ThreadCpuMs() - cpu0;
            const double wall = WallMs() - wall0;
            (commit ? commitWall : plainWall).push_back(wall);
            (commit ? commitCpu : plainCpu).push_back(cpu);
            (commit ? commitOff : plainOff).push_back(std::max(0.0, wall - cpu));
            next += kFrameMs;
            const double rest = next - WallMs();
            if (rest > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(int64_t(rest * 1000.0)));
            else
                next = WallMs();
        }
    }
    const double commitMedian = Quantile(commitWall, 0.5);
    const double commitP99 = Quantile(commitWall, 0.99);
    const double plainMedian = Quantile(plainWall, 0.5);
    const double plainP99 = Quantile(plainWall, 0.99);
    state.counters["commit_wall_med_ms"] = commitMedian;
    state.counters["commit_wall_p99_ms"] = commitP99;
    state.counters["commit_wall_max_ms"] = Quantile(commitWall, 1.0);
    state.counters["commit_cpu_med_ms"] = Quantile(commitCpu, 0.5);
    state.counters["commit_cpu_p99_ms"] = Quantile(commitCpu, 0.99);
    state.counters["commit_off_cpu_p99_ms"] = Quantile(commitOff, 0.99);
    state.counters["ref_wall_med_ms"] = plainMedian;
    state.counters["ref_wall_p99_ms"] = plainP99;
    state.counters["ref_wall_max_ms"] = Quantile(plainWall, 1.0);
    state.counters["ref_cpu_med_ms"] = Quantile(plainCpu, 0.5);
    state.counters["ref_cpu_p99_ms"] = Quantile(plainCpu, 0.99);
    state.counters["ref_off_cpu_p99_ms"] = Quantile(plainOff, 0.99);
    state.counters["wall_med_ratio"] = plainMedian > 0 ? commitMedian / plainMedian : 0.0;
    state.counters["wall_p99_ratio"] = plainP99 > 0 ? commitP99 / plainP99 : 0.0;
    state.counters["within_60hz"] = commitMedian <= kFrameMs && commitP99 <= kFrameMs ? 1.0 : 0.0;
    ClearSettings();
}
BENCHMARK(BM_FrameWithPrefsCommit)
    ->ArgName("busy_disk")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
