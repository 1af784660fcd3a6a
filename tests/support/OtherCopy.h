#pragma once

// Another copy of the game beside the test's own, as a program started
// anew: this test program run again with one case alone, which plays the
// other copy and reads what to do from its environment. A fork would copy
// this process with its threads' locks held as they were (the preferences
// file's keeper, the log's, the allocator's under the sanitizers) and
// without the threads that would let them go, so the copy could wait for
// ever; a program started anew has only what it makes. The copy is waited
// for within a bound of its own: one that hangs is killed and the test
// fails in seconds, with its name and the copy's output.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"

extern char** environ;

namespace VO50::test {

// Where the copy says that its work is done.
constexpr const char kOtherCopyDoneVariable[] = "ZV_OTHER_COPY_DONE";

// Runs the case caseName ("Suite.DISABLED_Name": the suite never runs it by
// itself) in this program started anew, with env added to this process's
// environment, and waits at most limit for it. Empty when the copy ended
// with 0 after MarkOtherCopyDone; otherwise what went wrong, with its output.
inline std::string RunOtherCopy(const std::string& caseName,
                                const std::vector<std::pair<std::string, std::string>>& env,
                                std::chrono::milliseconds limit = std::chrono::minutes(3)) {
    namespace fs = std::filesystem;
    const fs::path program = fs::read_symlink("/proc/self/exe");
    char folderName[] = "/tmp/zv_copy_XXXXXX";
    if (!mkdtemp(folderName)) return "no folder for the other copy's output";
    const fs::path folder = folderName;
    const std::string output = (folder / "output.txt").string(), done = (folder / "done").string();

    // Everything is made before the spawn. The runner's own settings
    // (this run's shard, filter, report file) are not the copy's.
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GTEST_", 6) != 0) variables.emplace_back(*e);
    for (const auto& [name, value] : env) variables.push_back(name + "=" + value);
    variables.push_back(std::string(kOtherCopyDoneVariable) + "=" + done);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{program.string(), "--gtest_filter=" + caseName,
                                  "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);

    std::string failure;
    if (spawned != 0) {
        failure = "the other copy did not start: " + std::string(std::strerror(spawned));
    } else {
        const int status = WaitChild(child, limit);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            failure = "the other copy was still running after " + std::to_string(limit.count()) + " ms";
        else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            failure = "the other copy failed (wait status " + std::to_string(status) + ")";
        else if (!fs::exists(done))
            failure = "the other copy ended without doing its work (no case " + caseName + "?)";
        if (!failure.empty()) {
            std::ifstream in(output, std::ios::binary);
            failure += "; its output:\n" + std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return failure;
}

// In the copy: one of the variables it was given, empty when there is none
// (the case was run by hand).
inline std::string OtherCopyValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// In the copy: its work is done, as its last step.
inline void MarkOtherCopyDone() {
    const std::string done = OtherCopyValue(kOtherCopyDoneVariable);
    if (!done.empty()) std::ofstream(done) << "done\n";
}

}  // namespace VO50::test
