#include "core/host/launcher/xdg/XdgUrlLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/host/environment/ProcessEnvironment.h"

namespace VO50::host {

namespace {

void Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

XdgUrlLauncher::XdgUrlLauncher(std::string program) : mProgram(std::move(program)) {}

LaunchResult XdgUrlLauncher::Open(const std::string& url) {
    LaunchResult result;
    result.error = CheckLaunchArgument(url);
    if (!result.error.empty()) return result;
    if (mProgram.empty()) {
        result.error = "no launcher program";
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The game may block or ignore signals (SIGPIPE); the handler starts clean.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string arg0 = mProgram;
    std::string arg1 = url;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    // The user's environment, without what the process set for itself.
    std::vector<std::string> variables = EnvironmentForPrograms();
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, mProgram.c_str(), &actions, &attr, argv, envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.error = "cannot start " + mProgram + ": " + std::strerror(rc);
        return result;
    }

    try {
        std::thread(Reap, pid).detach();
    } catch (const std::system_error&) {
        // No thread to spare: wait here instead; a handler that stays open
        // blocks this call, which beats leaving a zombie behind.
        Reap(pid);
    }
    result.ok = true;
    return result;
}

}  // namespace VO50::host
