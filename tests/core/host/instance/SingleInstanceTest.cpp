/*
 * Checks that only one copy of a program counts as the first, and that a later copy can ask it to
 * come to the front. In the POSIX tests the first copy lives in the test process, while forked
 * children act as the second copy or as a raw socket client. The parent waits for the child to end
 * before it polls, so a request has already been sent by then and no sleeps are needed. The last
 * test runs the same sequence on the in-memory fake.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/host/instance/fake/FakeSingleInstance.h"
#include "core/host/instance/posix/PosixSingleInstance.h"
#include "tests/core/host/support/TempDir.h"

namespace VO50::host {
namespace {

using Status = InstanceResult::Status;

const std::string kProgram = "/opt/Velmora/Game/bin/Game.BIN";

// The colon and both kinds of slash vanish, letters become lower case and the dot stays, so
// Windows and POSIX paths follow one rule.
TEST(InstanceNames, FollowTheProgramPath) {
    EXPECT_EQ(InstanceMutexName("C:\\GAMES\\MYGAME\\GAME.EXE"), "cgamesmygamegame.exe_MUTEX");
    EXPECT_EQ(InstanceChannelName("C:\\GAMES\\MYGAME\\GAME.EXE"), "cgamesmygamegame.exe_WNDCLASS");
    EXPECT_EQ(InstanceMutexName(kProgram), "optvelmoragamebingame.bin_MUTEX");
}

class PosixInstance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.Path().empty());
        // Every test starts from a folder that only its owner can enter; one test below widens
        // this on purpose.
        ASSERT_EQ(chmod(dir.Path().c_str(), 0700), 0);
    }

    // Runs a second copy in a child process; its exit code tells what it
    // found (0: another copy runs, 1: it became the first, 2: failure).
    int SecondCopy(const std::string& program) {
        pid_t pid = fork();
        if (pid == 0) {
            PosixSingleInstance second(dir.Path());
            const InstanceResult r = second.Acquire(program);
            // _exit skips the destructors and the exit handlers inherited from the test process,
            // which must not run a second time in the child.
            _exit(r.status == Status::AnotherRunning ? 0 : r.status == Status::First ? 1 : 2);
        }
        int status = 0;
        // A failed fork or a child killed by a signal gives -1, which matches none of the expected
        // codes.
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    // Sends bytes to the socket as a raw client, from a child that first
    // takes the given user id (-1: keep ours). Returns the child's exit code.
    int RawClient(const std::string& socketPath, const std::string& bytes, int uid) {
        pid_t pid = fork();
        if (pid == 0) {
            // The group has to change first: once setuid has given up root, setgid would be
            // refused.
            if (uid >= 0 && (setgid(static_cast<gid_t>(uid)) != 0 || setuid(static_cast<uid_t>(uid)) != 0))
                _exit(3);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // One byte less than the array, so the zeroed structure keeps its terminator.
            std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
            int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(4);
            if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
                _exit(5);
            close(fd);
            _exit(0);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    test::TempDir dir;
};

TEST_F(PosixInstance, SecondCopyFindsTheLockAndBringsTheFirstToFront) {
    PosixSingleInstance first(dir.Path());
    InstanceResult r = first.Acquire(kProgram);
    ASSERT_EQ(r.status, Status::First) << r.error;
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_FALSE(first.PollBringToFront());

    // The child's Acquire both finds the lock taken and sends the request.
    EXPECT_EQ(SecondCopy(kProgram), 0);
    // The child has sent and closed; the request is waiting.
    EXPECT_TRUE(first.PollBringToFront());
    EXPECT_FALSE(first.PollBringToFront()) << "one request, one answer";

    // Another program is another lock.
    EXPECT_EQ(SecondCopy("/opt/Other/game"), 1);
}

TEST_F(PosixInstance, FilesArePrivate) {
    PosixSingleInstance first(dir.Path());
    ASSERT_EQ(first.Acquire(kProgram).status, Status::First);
    struct stat st;
    // lstat does not follow links, so the type and mode are those of the entry itself.
    ASSERT_EQ(lstat(first.SocketPath(kProgram).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(lstat(first.LockPath(kProgram).c_str(), &st), 0);
    // Only the group and other bits matter here; the owner's bits are left open.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_EQ(first.LockPath(kProgram), dir.Path() + "/optvelmoragamebingame.bin_MUTEX");
}

TEST_F(PosixInstance, ReleaseLetsTheNextCopyBeFirst) {
    {
        PosixSingleInstance first(dir.Path());
        ASSERT_EQ(first.Acquire(kProgram).status, Status::First);
    }
    EXPECT_EQ(SecondCopy(kProgram), 1);
}

TEST_F(PosixInstance, LeftoverSocketOfAnEndedCopyIsReplaced) {
    // The probe only works out the path and never calls Acquire, so it holds no lock. A plain file
    // then takes the socket's place, where a bind would fail unless the file is removed first.
    PosixSingleInstance probe(dir.Path());
    const std::string socketPath = probe.SocketPath(kProgram);
    ASSERT_TRUE(test::WriteFile(socketPath, "stale"));
    PosixSingleInstance first(dir.Path());
    ASSERT_EQ(first.Acquire(kProgram).status, Status::First);
    EXPECT_EQ(SecondCopy(kProgram), 0);
    EXPECT_TRUE(first.PollBringToFront());
}

TEST_F(PosixInstance, LongPathsAreHashedToAUsableName) {
    const std::string longProgram = "/" + std::string(300, 'x') + "/game";
    PosixSingleInstance first(dir.Path());
    const std::string lock = first.LockPath(longProgram);
    EXPECT_LT(first.SocketPath(longProgram).size(), sizeof(sockaddr_un{}.sun_path));
    // "_MUTEX" has six characters, so the suffix still ends the shortened name.
    EXPECT_EQ(lock.rfind("_MUTEX"), lock.size() - 6);
    // One more character at the end gives another name, so long paths with the same beginning do
    // not share a lock.
    EXPECT_NE(first.LockPath(longProgram + "2"), lock);
    ASSERT_EQ(first.Acquire(longProgram).status, Status::First);
    EXPECT_EQ(SecondCopy(longProgram), 0);
    EXPECT_TRUE(first.PollBringToFront());
}

TEST_F(PosixInstance, OnlyTheExactMessageCounts) {
    PosixSingleInstance first(dir.Path());
    ASSERT_EQ(first.Acquire(kProgram).status, Status::First);
    const std::string socketPath = first.SocketPath(kProgram);
    const std::string request = PosixSingleInstance::kRequest;
    // Covers a message with one byte too many and one far too long. The good request after the
    // loop shows that refused ones do not block the socket.
    for (const std::string& bytes :
         {std::string("bring-to-front"), request + "x", std::string("hello\n"), std::string(4096, 'a')}) {
        ASSERT_EQ(RawClient(socketPath, bytes, -1), 0);
        EXPECT_FALSE(first.PollBringToFront()) << bytes.substr(0, 20);
    }
    ASSERT_EQ(RawClient(socketPath, request, -1), 0);
    EXPECT_TRUE(first.PollBringToFront());
}

TEST_F(PosixInstance, RequestsOfAnotherAccountAreIgnored) {
    PosixSingleInstance first(dir.Path());
    ASSERT_EQ(first.Acquire(kProgram).status, Status::First);
    // The peer check itself: our own requests count only for our account.
    first.SetExpectedPeerUid(geteuid() + 1);
    // The second copy still gets its normal answer, because the refusal happens only on the
    // receiving side.
    EXPECT_EQ(SecondCopy(kProgram), 0);
    EXPECT_FALSE(first.PollBringToFront());
}

TEST_F(PosixInstance, ARealOtherUserCannotFakeARequest) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    PosixSingleInstance first(dir.Path());
    ASSERT_EQ(first.Acquire(kProgram).status, Status::First);
    const std::string socketPath = first.SocketPath(kProgram);
    // Open the way on purpose, so that only the peer check stands.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(socketPath.c_str(), 0666), 0);
    // Exit code 0 proves that the client could connect and send, so the file modes are not what
    // stops it.
    ASSERT_EQ(RawClient(socketPath, PosixSingleInstance::kRequest, 65534), 0);
    EXPECT_FALSE(first.PollBringToFront());
    // The same bytes from our own account are taken.
    ASSERT_EQ(RawClient(socketPath, PosixSingleInstance::kRequest, -1), 0);
    EXPECT_TRUE(first.PollBringToFront());
}

TEST_F(PosixInstance, AnUnusableFolderFailsWithAReason) {
    PosixSingleInstance first(dir.Path() + "/missing");
    InstanceResult r = first.Acquire(kProgram);
    EXPECT_EQ(r.status, Status::Failed);
    EXPECT_NE(r.error.find("cannot open"), std::string::npos) << r.error;
    // Polling after a failed Acquire must simply report no request.
    EXPECT_FALSE(first.PollBringToFront());
}

TEST(FakeSingleInstance, SecondCopyAsksTheFirst) {
    FakeInstanceRegistry registry;
    FakeSingleInstance first(registry);
    ASSERT_EQ(first.Acquire(kProgram).status, Status::First);
    {
        FakeSingleInstance second(registry);
        EXPECT_EQ(second.Acquire(kProgram).status, Status::AnotherRunning);
    }
    EXPECT_TRUE(first.PollBringToFront());
    EXPECT_FALSE(first.PollBringToFront());
    // The first object still exists here, so Release alone must free the place for the third.
    first.Release();
    FakeSingleInstance third(registry);
    EXPECT_EQ(third.Acquire(kProgram).status, Status::First);
}

}  // namespace
}  // namespace VO50::host
