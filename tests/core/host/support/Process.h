#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace VO50::host::test {

// Starts a program found on PATH with the given arguments (no shell). With
// captureOut its standard output can be read line by line; standard error goes
// to /dev/null. The destructor ends the child (SIGTERM) and reaps it.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, bool captureOut) {
        int out[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (captureOut && pipe2(out, O_CLOEXEC) == 0) {
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawnp(&mPid, args[0], &actions, nullptr, args.data(), environ) != 0) mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (out[1] >= 0) close(out[1]);
        mOut = out[0];
    }
    ~ChildProcess() {
        if (mOut >= 0) close(mOut);
        if (mPid > 0 && !mReaped) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return mPid > 0; }

    // The next line of standard output without its newline; false at its end.
    bool ReadLine(std::string* line) {
        line->clear();
        char c;
        while (mOut >= 0 && read(mOut, &c, 1) == 1) {
            if (c == '\n') return true;
            *line += c;
        }
        return !line->empty();
    }

    // Waits for the child to end; its exit code, or -1.
    int Wait() {
        int status = 0;
        if (mPid <= 0 || waitpid(mPid, &status, 0) != mPid) return -1;
        mReaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t mPid = -1;
    int mOut = -1;
    bool mReaped = false;
};

inline int RunProgram(const std::vector<std::string>& argv) {
    ChildProcess child(argv, false);
    return child.Started() ? child.Wait() : -1;
}

}  // namespace VO50::host::test
