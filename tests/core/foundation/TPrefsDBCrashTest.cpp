#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "core/foundation/TPrefsDB.h"
#include "core/foundation/Settings.h"
#include "tests/core/foundation/support/TestFolder.h"

namespace VO50 {
namespace {

// Each write round: three values, the last one committing. (key index,
// user) repeats only every 120 rounds, so each recent round leaves a value
// of its own to check.
str KeyOf(int i) {
    return str::Format("k%d", i % 40);
}
str ValueOf(int i) {
    return str::Format("v%d", i);
}

[[noreturn]] void WriteUntilKilled(const str& folder, int first, int reportFd) {
    TPrefsDB db(true, folder);
    for (int i = first;; ++i) {
        const bool ok = db.SetInt("counter", i, -1, false) &&
                        db.SetValue(KeyOf(i), ValueOf(i), i % 3, false) && db.SetInt("counter", i, 1, true);
        if (!ok) _exit(3);
        // Reported only once committed.
        if (write(reportFd, &i, sizeof i) != sizeof i) _exit(4);
    }
}

TEST(TPrefsDBCrash, KillAtAnyMomentKeepsEveryCommittedValue) {
    ClearSettings();
    SetSetting("encryptionkey", "Q3Jhc2hLZXk");
    test::TestFolder dir;
    const str folder = dir.Path().c_str();
    std::mt19937 rng(20240611);
    int lastCommitted = -1;

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            WriteUntilKilled(folder, lastCommitted + 1, fds[1]);
        }
        close(fds[1]);
        const int waitFor = 1 + int(rng() % 25);
        int value = 0;
        for (int n = 0; n < waitFor && read(fds[0], &value, sizeof value) == sizeof value; ++n)
            lastCommitted = value;
        usleep(useconds_t(rng() % 4000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own, status " << status;
        // Reports written before the kill are committed values too.
        while (read(fds[0], &value, sizeof value) == sizeof value) lastCommitted = value;
        close(fds[0]);

        TPrefsDB db(true, folder);
        ASSERT_TRUE(db.IsOpen());
        const int counter = db.GetInt("counter", -1, -1);
        // The kill may land after a commit and before its report.
        EXPECT_GE(counter, lastCommitted);
        EXPECT_LE(counter, lastCommitted + 1);
        // All three writes of a round commit together.
        EXPECT_EQ(db.GetInt("counter", -1, 1), counter);
        for (int i = std::max(0, counter - 100); i <= counter; ++i) {
            EXPECT_EQ(db.GetValue(KeyOf(i), "", i % 3), ValueOf(i)) << "round value " << i;
        }
        lastCommitted = counter;
    }
    EXPECT_GT(lastCommitted, 20);
    ClearSettings();
}

}  // namespace
}  // namespace VO50
