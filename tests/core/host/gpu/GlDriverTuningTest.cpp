#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/host/gpu/gl/GlDevice.h"
#include "core/host/gpu/gl/GlDriverTuning.h"
#include "tests/support/ChildProcess.h"

extern char** environ;

namespace VO50::gpu::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChildReport = "ZV_TUNING_CHILD_REPORT";
constexpr int kChildFrames = 8;

// The names of the process's threads that the software driver started.
std::vector<std::string> RasteriserThreads() {
    std::vector<std::string> names;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name.rfind("llvmpipe", 0) == 0) names.push_back(name);
    }
    return names;
}

// Run in a process of its own by the case below (the driver reads its
// settings once, as it loads): a device presents frames drawn through a
// render target, then the process's driver threads are reported.
TEST(GlDriverTuning, ChildPresentsFrames) {
    const char* report = std::getenv(kChildReport);
    if (!report) GTEST_SKIP() << "started by GlDriverTuning.TheDriverDrawsOnTheThreadThatFlushes";
    std::unique_ptr<GpuDevice> device;
    GlDeviceOptions options;
    options.width = 800;
    options.height = 600;
    std::string error;
    ASSERT_EQ(GlDevice::Create(options, device, &error), Result::Ok) << error;
    std::unique_ptr<GpuTexture> target;
    ASSERT_EQ(device->CreateTexture(64, 64, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, target),
              Result::Ok);
    int presented = 0;
    for (int frame = 0; frame < kChildFrames; ++frame) {
        ASSERT_EQ(device->SetRenderTarget(target.get()), Result::Ok);
        ASSERT_EQ(device->BeginScene(), Result::Ok);
        device->Clear(ClearFlag::Target, 0xFF102030u, 1.0f, 0);
        ASSERT_EQ(device->EndScene(), Result::Ok);
        ASSERT_EQ(device->SetRenderTarget(nullptr), Result::Ok);
        ASSERT_EQ(device->BeginScene(), Result::Ok);
        device->Clear(ClearFlag::Target, 0xFF000000u | uint32_t(frame), 1.0f, 0);
        ASSERT_EQ(device->EndScene(), Result::Ok);
        if (device->Present() == Result::Ok) ++presented;
    }
    std::ofstream out(report);
    out << "presented " << presented << "\n";
    const char* kept = std::getenv("LP_NUM_THREADS");
    out << "kept " << (kept ? "[" + std::string(kept) + "]" : std::string("unset")) << "\n";
    for (const std::string& name : RasteriserThreads()) out << "thread " << name << "\n";
}

// The software driver signs a finished frame's fence after it reads as
// signalled; a rasteriser thread can then be waking its waiters through a
// fence that the drawing thread has already freed with the frame's
// storage. Unless the environment says otherwise, the program's driver
// starts no such thread: the frames are drawn on the thread that flushes
// them, and every fence is signed and freed on that one thread. A value the
// driver does not read as a count (empty, blank, no number) is no setting:
// the driver would start a thread per core for it.
TEST(GlDriverTuning, TheDriverDrawsOnTheThreadThatFlushes) {
    // The driver's own most threads, for a count past it: at least one.
    constexpr size_t kSome = ~size_t(0);
    struct Case {
        const char* given;  // LP_NUM_THREADS in the environment, null when unset
        size_t threads;     // driver threads the frames are drawn with
        const char* kept;   // LP_NUM_THREADS as the process has it
    } cases[] = {
        {nullptr, 0, "[0]"},
        {"", 0, "[0]"},
        {" ", 0, "[0]"},
        {"abc", 0, "[0]"},
        {"-", 0, "[0]"},
        {"2", 2, "[2]"},
        {"0", 0, "[0]"},
        {"-1", kSome, "[-1]"},
        {"2x", 2, "[2x]"},
        {"+3", 3, "[+3]"},
        {" 4", 4, "[ 4]"},
        {"0x3", 3, "[0x3]"},
        {"99999", kSome, "[99999]"},
    };
    char folder[] = "/tmp/zv_tuning_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given ? "[" + std::string(c.given) + "]" : std::string("unset"));
        const std::string report = std::string(folder) + "/report.txt";
        fs::remove(report);
        std::vector<std::string> variables;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            // ctest's shard settings stay out too: the child runs the one case it names.
            if (entry.rfind("LP_NUM_THREADS=", 0) != 0 && entry.rfind(kChildReport, 0) != 0 &&
                entry.rfind("GTEST_", 0) != 0)
                variables.push_back(entry);
        }
        if (c.given) variables.push_back(std::string("LP_NUM_THREADS=") + c.given);
        variables.push_back(std::string(kChildReport) + "=" + report);
        std::vector<char*> envp;
        for (std::string& v : variables) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string self = fs::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=GlDriverTuning.ChildPresentsFrames";
        char* argv[] = {self.data(), filter.data(), nullptr};
        pid_t child = -1;
        ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        // Minutes: only a hang ends here.
        const int status = VO50::test::WaitChild(child, std::chrono::minutes(3));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::ifstream in(report);
        std::string presented, kept;
        std::vector<std::string> threads;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("presented ", 0) == 0) presented = line;
            if (line.rfind("kept ", 0) == 0) kept = line.substr(5);
            if (line.rfind("thread ", 0) == 0) threads.push_back(line);
        }
        EXPECT_EQ(presented, "presented " + std::to_string(kChildFrames));
        EXPECT_EQ(kept, c.kept);
        if (c.threads == kSome)
            EXPECT_GE(threads.size(), 1u);
        else
            EXPECT_EQ(threads.size(), c.threads);
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace VO50::gpu::test
