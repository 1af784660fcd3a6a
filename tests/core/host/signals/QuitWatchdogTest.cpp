// A request to quit that the main thread does not answer ends the process
// after the watch's seconds; an answered one leaves it alone. Each case
// runs in a child process, as the watch ends the process it runs in.
#include "core/host/signals/QuitWatchdog.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/host/signals/QuitSignal.h"

namespace VO50::host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSeconds = 1.0;
constexpr int kExitCode = 7;

// The request whose time the watch should measure from.
Clock::time_point gAskedAt;

// Says whether the watch waited its seconds after that request.
void SayUnanswered() {
    const double waited = std::chrono::duration<double>(Clock::now() - gAskedAt).count();
    std::fprintf(stderr, waited >= kSeconds ? "unanswered, after its seconds\n" : "unanswered, too early\n");
}

void Start() {
    std::string error;
    if (!StartQuitWatchdog(kSeconds, &SayUnanswered, kExitCode, &error)) {
        std::fprintf(stderr, "cannot start: %s\n", error.c_str());
        std::exit(2);
    }
}

// The main thread held, as by a script that never gives control back.
[[noreturn]] void Held(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    std::fprintf(stderr, "still running\n");
    std::exit(0);
}

class QuitWatchdog : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(QuitWatchdog, ARequestNotAnsweredEndsTheProcessAfterItsSeconds) {
    EXPECT_EXIT(
        {
            Start();
            gAskedAt = Clock::now();
            NoteQuitRequest();
            Held(120);
        },
        ::testing::ExitedWithCode(kExitCode), "unanswered, after its seconds");
}

// A signal that asks the program to end is such a request by itself.
TEST_F(QuitWatchdog, AQuitSignalIsARequest) {
    EXPECT_EXIT(
        {
            std::string error;
            if (!InstallQuitSignalHandlers(&error)) std::exit(2);
            Start();
            gAskedAt = Clock::now();
            raise(SIGTERM);
            Held(120);
        },
        ::testing::ExitedWithCode(kExitCode), "unanswered, after its seconds");
}

// The main thread answers: the process goes on, for all the seconds the
// watch would wait, and for a request made after the watch stopped.
TEST_F(QuitWatchdog, AnAnsweredRequestLeavesTheProcessAlone) {
    EXPECT_EXIT(
        {
            Start();
            NoteQuitRequest();
            NoteQuitAnswered();
            std::this_thread::sleep_for(std::chrono::duration<double>(2 * kSeconds));
            StopQuitWatchdog();
            NoteQuitRequest();
            Held(kSeconds);
        },
        ::testing::ExitedWithCode(0), "still running");
}

// A request after an answer is given its own seconds, not what was left of
// the first one's.
TEST_F(QuitWatchdog, ARequestAfterAnAnswerHasItsOwnSeconds) {
    EXPECT_EXIT(
        {
            Start();
            NoteQuitRequest();
            // Answered once the watch has seen the request, then asked again
            // while the first one's seconds are not over yet.
            std::this_thread::sleep_for(std::chrono::duration<double>(0.3 * kSeconds));
            NoteQuitAnswered();
            std::this_thread::sleep_for(std::chrono::duration<double>(0.3 * kSeconds));
            gAskedAt = Clock::now();
            NoteQuitRequest();
            Held(120);
        },
        ::testing::ExitedWithCode(kExitCode), "unanswered, after its seconds");
}

}  // namespace
}  // namespace VO50::host
