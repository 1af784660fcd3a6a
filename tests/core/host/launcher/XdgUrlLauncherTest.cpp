#include "core/host/launcher/xdg/XdgUrlLauncher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/host/launcher/fake/FakeUrlLauncher.h"
#include "tests/core/host/support/TempDir.h"
#include "tests/support/AwaitState.h"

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
