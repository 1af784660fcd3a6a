#include "core/host/launcher/xdg/XdgUrlLauncher.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/host/gpu/gl/GlDriverTuning.h"
#include "core/host/launcher/fake/FakeUrlLauncher.h"
#include "tests/core/host/support/TempDir.h"
#include "tests/support/AwaitState.h"
#include "tests/support/ChildProcess.h"

namespace VO50::host {
namespace {

namespace fs = std::filesystem;

// Polls until cond holds; a slow machine never fails a correct launcher.
// Not a timing test: the bound only stops a broken one hanging.
template <typename Cond>
bool Eventually(Cond cond) {
    return VO50::test::AwaitState(cond, std::chrono::milliseconds(5));
}

// A stand-in for xdg-open: writes its pid and its arguments (each ended by a
// NUL byte) into files beside it.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        mScript = mTmp / "fake-open";
        ASSERT_TRUE(
            test::WriteFile(mScript,
                            "#!/bin/sh\n"
                            "dir='" +
                                mTmp.Path() +
                                "'\n"
                                "printf '%s' \"$$\" > \"$dir/pid\"\n"
                                "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$dir/args.tmp\"\n"
                                "mv \"$dir/args.tmp\" \"$dir/args\"\n"));
        chmod(mScript.c_str(), 0700);
    }

    // The arguments the last run received, once it has finished writing.
    std::vector<std::string> ReceivedArgs() {
        const std::string path = mTmp / "args";
        if (!Eventually([&] { return fs::exists(path); })) return {"<never ran>"};
        std::string bytes = test::ReadFile(path);
        fs::remove(path);
        std::vector<std::string> args;
        std::size_t start = 0, end;
        while ((end = bytes.find('\0', start)) != std::string::npos) {
            args.push_back(bytes.substr(start, end - start));
            start = end + 1;
        }
        return args;
    }

    test::TempDir mTmp;
    std::string mScript;
};

TEST_F(LauncherTest, AddressArrivesAsOneArgumentUnchanged) {
    const std::vector<std::string> urls = {
        "http://example.test/",
        "http://example.test/a b/c d?q=\"quoted\"&r='single'",
        "https://x.test/$(touch PWNED)`touch PWNED2`;touch PWNED3|cat&&x",
        "http://x.test/\xC3\xBC\tcontrol\nnewline\\back",
        "http://x.test/%20%22*?[a]~",
    };
    XdgUrlLauncher launcher(mScript);
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        LaunchResult r = launcher.Open(url);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(ReceivedArgs(), std::vector<std::string>{url});
    }
    for (const char* f : {"PWNED", "PWNED2", "PWNED3"}) {
        EXPECT_FALSE(fs::exists(f));
        EXPECT_FALSE(fs::exists(mTmp / f));
    }
}

TEST_F(LauncherTest, ChildIsReapedNotLeftAZombie) {
    XdgUrlLauncher launcher(mScript);
    ASSERT_TRUE(launcher.Open("http://example.test/").ok);
    ASSERT_EQ(ReceivedArgs().size(), 1u);
    const std::string pid = test::ReadFile(mTmp / "pid");
    ASSERT_FALSE(pid.empty());
    // An unreaped child would stay in /proc as a zombie for ever.
    EXPECT_TRUE(Eventually([&] { return !fs::exists("/proc/" + pid); })) << "child " << pid << " not reaped";
}

TEST_F(LauncherTest, RefusesWhatCannotBeOneSafeArgument) {
    XdgUrlLauncher launcher(mScript);
    for (const std::string& url :
         {std::string(""), std::string("-x"), std::string("--help"), std::string("http://a\0b", 10)}) {
        LaunchResult r = launcher.Open(url);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
    }
    EXPECT_FALSE(fs::exists(mTmp / "pid"));
}

TEST_F(LauncherTest, MissingProgramFails) {
    for (const std::string& program : {mTmp / "no-such-program", std::string("zv-no-such-launcher")}) {
        XdgUrlLauncher launcher(program);
        LaunchResult r = launcher.Open("http://example.test/");
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(program), std::string::npos) << r.error;
    }
}

constexpr const char* kLauncherChildFolder = "ZV_LAUNCHER_CHILD_FOLDER";

// LP_NUM_THREADS in an environment as `env` prints it; nullopt when absent.
std::optional<std::string> RasteriserThreadsIn(const std::string& printed) {
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("LP_NUM_THREADS=", 0) == 0) return line.substr(15);
    return std::nullopt;
}

// Run in a process of its own by the case below, with the environment a
// user gave it: the process tunes itself for the GL driver, as the game does
// before its window, then opens an address with a handler that writes the
// environment it was given and the process's own beside it.
TEST(LauncherEnvironment, ChildOpensAnAddress) {
    const char* folder = std::getenv(kLauncherChildFolder);
    if (!folder) GTEST_SKIP() << "started by LauncherEnvironment.TheHandlerGetsTheUserEnvironment";
    const std::string dir = folder;
    gpu::TuneProcessForGl();
    const char* own = std::getenv("LP_NUM_THREADS");
    ASSERT_TRUE(test::WriteFile(dir + "/own", own ? "LP_NUM_THREADS=" + std::string(own) + "\n" : ""));
    const std::string opener = dir + "/env-open";
    ASSERT_TRUE(test::WriteFile(
        opener, "#!/bin/sh\nenv > '" + dir + "/env.tmp'\nmv '" + dir + "/env.tmp' '" + dir + "/env'\n"));
    chmod(opener.c_str(), 0700);
    XdgUrlLauncher launcher(opener);
    const LaunchResult r = launcher.Open("http://example.test/");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(VO50::test::AwaitState([&] { return fs::exists(dir + "/env"); }));
}

// The process draws with the driver on one thread (LP_NUM_THREADS=0) when
// the user said nothing that the driver reads as a count; a browser that a
// link opens is no part of that and draws as the user's own setting says.
TEST(LauncherEnvironment, TheHandlerGetsTheUserEnvironment) {
    struct Case {
        const char* given;  // the user's LP_NUM_THREADS, null when none
        const char* own;    // the process's own, null when none
    } cases[] = {{nullptr, "0"}, {"", "0"}, {"abc", "0"}, {"3", "3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given ? "[" + std::string(c.given) + "]" : std::string("none"));
        test::TempDir dir;
        std::vector<std::string> variables;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            // ctest's shard settings stay out too: the child runs the one case it names.
            if (entry.rfind("LP_NUM_THREADS=", 0) != 0 && entry.rfind(kLauncherChildFolder, 0) != 0 &&
                entry.rfind("GTEST_", 0) != 0)
                variables.push_back(entry);
        }
        if (c.given) variables.push_back(std::string("LP_NUM_THREADS=") + c.given);
        variables.push_back(std::string(kLauncherChildFolder) + "=" + dir.Path());
        std::vector<char*> envp;
        for (std::string& v : variables) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string self = fs::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=LauncherEnvironment.ChildOpensAnAddress";
        char* argv[] = {self.data(), filter.data(), nullptr};
        pid_t child = -1;
        ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        // Minutes: only a hang ends here.
        const int status = VO50::test::WaitChild(child, std::chrono::minutes(3));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(RasteriserThreadsIn(test::ReadFile(dir / "own")), std::optional<std::string>(c.own));
        const std::string seen = test::ReadFile(dir / "env");
        ASSERT_NE(seen.find(kLauncherChildFolder), std::string::npos) << "no environment reached the handler";
        EXPECT_EQ(RasteriserThreadsIn(seen),
                  c.given ? std::optional<std::string>(c.given) : std::optional<std::string>());
    }
}

TEST(FakeUrlLauncher, RecordsCallsAndFailsOnRequest) {
    FakeUrlLauncher launcher;
    EXPECT_TRUE(launcher.Open("http://a.test/").ok);
    EXPECT_FALSE(launcher.Open("-bad").ok);
    launcher.SetFailing(true);
    EXPECT_FALSE(launcher.Open("http://b.test/").ok);
    EXPECT_EQ(launcher.Opened(), (std::vector<std::string>{"http://a.test/", "-bad", "http://b.test/"}));
}

}  // namespace
}  // namespace VO50::host
