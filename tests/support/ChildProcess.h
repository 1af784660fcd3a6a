#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace VO50::test {

// Waits for a child process to end, at most limit, and answers its wait
// status. The wait sleeps on a pidfd, which becomes readable as the child
// exits, so it ends with the child and not at the next poll. A child still
// running at the limit (only a hung run) is killed.
inline int WaitChild(pid_t child, std::chrono::milliseconds limit) {
    int status = -1;
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (fd >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        pollfd p{fd, POLLIN, 0};
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            const int ready = poll(&p, 1, static_cast<int>(left.count()));
            if (ready != 0 && !(ready < 0 && errno == EINTR)) break;
        }
        close(fd);
    }
    // Without a pidfd (a kernel older than 5.3) the wait below blocks.
    if (fd >= 0 && waitpid(child, &status, WNOHANG) == child) return status;
    if (fd >= 0) kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return status;
}

}  // namespace VO50::test
