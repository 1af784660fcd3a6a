#include "core/host/signals/QuitSignal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <string>

namespace VO50::host {
namespace {

std::atomic<int> gHooked{0};

void CountHook() {
    gHooked.fetch_add(1);
}

// The signals that ask the program to end are counted and passed to the
// hook instead of ending the process.
TEST(QuitSignal, EachSignalThatAsksToEndIsCountedAndHooked) {
    std::string error;
    ASSERT_TRUE(InstallQuitSignalHandlers(&error)) << error;
    SetQuitSignalHook(&CountHook);
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned before = QuitSignalCount();
        const int hooked = gHooked.load();
        // raise() returns after the handler has run on this thread.
        ASSERT_EQ(raise(c.signal), 0);
        EXPECT_EQ(QuitSignalCount(), before + 1);
        EXPECT_EQ(LastQuitSignal(), c.signal);
        EXPECT_EQ(gHooked.load(), hooked + 1);
        EXPECT_EQ(QuitSignalName(c.signal), c.name);
    }
    SetQuitSignalHook(nullptr);
    const int hooked = gHooked.load();
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_EQ(gHooked.load(), hooked);
    EXPECT_EQ(QuitSignalName(SIGUSR1), "signal " + std::to_string(SIGUSR1));
}

}  // namespace
}  // namespace VO50::host
