// The player's data through a kill at any moment: a child process plays
// steps in a loop (the record and the location's saved state saved
// together, now and then a location finished, which empties the saved
// state) and is killed after a random number of steps and a random pause.
// The parent then opens the data as the next session would: the record and
// the saved state are each whole, belong to the same step, and that step
// is the last one reported or the one after it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/foundation/Settings.h"
#include "game/base/QLNPlayerData.h"
#include "lib/widgets/Settings.h"
#include "tests/lib/frame/HeartbeatSupport.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;

// Every fourth step finishes a location; the others save progress in it.
bool IsFinish(uint32_t step) {
    return step % 4 == 3;
}
uint32_t LocationAt(uint32_t step) {
    return (step + 1) / 4;
}
uint32_t Mix(uint32_t step) {
    return step * 2654435761u ^ 0x5A5A5A5Au;
}

// The saved state of a step: its step and location, then a pattern, of a
// size that changes from step to step (up to a few pages).
std::vector<uint8_t> GameDataOf(uint32_t step) {
    std::vector<uint8_t> out(200 + (step * 7919u) % 9000u);
    const uint32_t head[2] = {step, LocationAt(step)};
    for (size_t i = 0; i < 8; ++i) out[i] = uint8_t(head[i / 4] >> (8 * (i % 4)));
    for (size_t i = 8; i < out.size(); ++i) out[i] = uint8_t(step * 31u + i * 17u);
    return out;
}

void PlayStep(QLNPlayerData& player, uint32_t step) {
    player.record.playTime = step;
    player.record.tutorialsShown = Mix(step);
    player.record.magicsOwned = step & 31u;
    player.record.currentLocation = LocationAt(step);
    if (IsFinish(step)) {
        player.SaveProfileAndGameData(nullptr, 0);
    } else {
        const std::vector<uint8_t> state = GameDataOf(step);
        player.SaveProfileAndGameData(state.data(), int(state.size()));
    }
}

class PlayerDataCrashTest : public zvlib::test::HeartbeatFixture {
protected:
    void SetUp() override {
        HeartbeatFixture::SetUp();
        SetSetting("encryptionkey", "S2lsbEtleQ");
        new zvlib::Settings(str(folder.Dir().c_str()));
        ASSERT_EQ(Exec("CreateNewUser('Ann')"), "");
        QLNPlayerData::Create();
        QLNPlayerData::Instance()->NewGame();
        Close();
    }
    void TearDown() override {
        Close();
        HeartbeatFixture::TearDown();
    }
    void Open() {
        new zvlib::Settings(str(folder.Dir().c_str()));
        QLNPlayerData::Create();
    }
    void Close() {
        QLNPlayerData::Destroy();
        zvlib::Settings::Destroy();
    }
    // The child's loop: each step reported once saved.
    [[noreturn]] void PlayUntilKilled(uint32_t first, int reportFd) {
        Open();
        QLNPlayerData& player = *QLNPlayerData::Instance();
        for (uint32_t step = first; step < first + 100000; ++step) {
            PlayStep(player, step);
            if (write(reportFd, &step, sizeof step) != sizeof step) _exit(4);
        }
        _exit(0);
    }

    zvlib::test::LogFolder folder;
};

TEST_F(PlayerDataCrashTest, AKillAtAnyMomentLeavesTheRecordAndTheSavedStateOfOneWholeStep) {
    std::mt19937 rng(20261213);
    int64_t lastReported = -1;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            PlayUntilKilled(uint32_t(lastReported + 1), fds[1]);
        }
        close(fds[1]);
        // A few steps, then a kill at some moment inside the next ones.
        const int waitFor = 1 + int(rng() % 12);
        uint32_t step = 0;
        for (int n = 0; n < waitFor && read(fds[0], &step, sizeof step) == sizeof step; ++n)
            lastReported = step;
        usleep(useconds_t(rng() % 6000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the player stopped on its own, status " << status;
        while (read(fds[0], &step, sizeof step) == sizeof step) lastReported = step;
        close(fds[0]);

        Open();
        QLNPlayerData& player = *QLNPlayerData::Instance();
        const PlayerDataRecord& r = player.record;
        // The step is in the record; the kill may land after a save and
        // before its report.
        const int64_t saved = r.playTime;
        ASSERT_GE(saved, lastReported);
        ASSERT_LE(saved, lastReported + 1);
        const uint32_t s = uint32_t(saved);
        EXPECT_EQ(r.tutorialsShown, Mix(s));
        EXPECT_EQ(r.magicsOwned, s & 31u);
        EXPECT_EQ(r.currentLocation, LocationAt(s));
        const int length = player.ReadGameData(nullptr, 0);
        std::vector<uint8_t> state(size_t(std::max(length, 0)));
        if (length > 0) {
            EXPECT_EQ(player.ReadGameData(state.data(), length), 0);
        }
        if (IsFinish(s)) {
            EXPECT_EQ(state, std::vector<uint8_t>{0})
                << "a finished location keeps no saved state, step " << s;
        } else {
            EXPECT_EQ(state, GameDataOf(s))
                << "the saved state is not that of step " << s << " (" << state.size() << " bytes)";
        }
        EXPECT_EQ(Log().find("mismatch"), std::string::npos) << Log();
        lastReported = saved;
        Close();
    }
    // The kills landed among many steps, finishes among them.
    EXPECT_GT(lastReported, 40);
}

}  // namespace
}  // namespace velmora::test
