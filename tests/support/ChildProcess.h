#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace VO50::test {

// How long a test lets a run of the whole program take at most: only a hung
// run gets there. Minutes past what the longest walk takes on a machine whose
// every core runs several busy processes (the ctest time-out of these tests,
// CMakeLists.txt, lies beyond it).
inline constexpr std::chrono::minutes kProgramRunBound{25};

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

// The program as a test starts it under one of its harnesses: as on a
// machine with no display and no sound card, with its own home, data and
// runtime folders under the test's folder.
struct HarnessedRun {
    HarnessedRun(std::filesystem::path root, const char* harness, std::filesystem::path report,
                 std::string action, const char* audioDriver = "dummy")
        : root(std::move(root)),
          harness(harness),
          report(std::move(report)),
          action(std::move(action)),
          audioDriver(audioDriver) {}
    std::filesystem::path root;     // the test's folder
    const char* harness = nullptr;  // the harness library the program loads
    std::filesystem::path report;   // where the harness writes its report
    std::string action;             // what the harness does
    // "disk" writes what would be heard to root/audio.raw.
    const char* audioDriver = "dummy";
    std::vector<std::pair<std::string, std::string>> env;
    // The program's standard error, in root/stderr.txt, kept over runs.
    bool appendStderr = false;
};

// Starts program with args under run's harness: the child's pid, or -1.
// The child is started anew (spawned, not forked with this process's
// threads and their locks): everything it is given is made before.
inline pid_t StartHarnessed(const HarnessedRun& run, const std::string& program,
                            const std::vector<std::string>& args) {
    namespace fs = std::filesystem;
    const fs::path home = run.root / "home", data = run.root / "data", runtime = run.root / "run";
    for (const fs::path& p : {home, data, runtime}) fs::create_directories(p);
    fs::permissions(runtime, fs::perms::owner_all);
    const std::string audio = (run.root / "audio.raw").string(), err = (run.root / "stderr.txt").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // This process's environment with the run's own values in place.
    std::vector<std::pair<std::string, std::string>> given{
        {"HOME", home.string()},
        {"XDG_DATA_HOME", data.string()},
        {"XDG_RUNTIME_DIR", runtime.string()},
        {"SDL_VIDEODRIVER", "offscreen"},
        {"SDL_AUDIODRIVER", run.audioDriver},
        {"SDL_DISKAUDIOFILE", audio},
        {"ZV_HARNESS", run.harness},
        {"ZV_HARNESS_REPORT", run.report.string()},
        {"ZV_HARNESS_ACTION", run.action},
    };
    given.insert(given.end(), run.env.begin(), run.env.end());
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& g : given)
            replaced = replaced || entry.compare(0, g.first.size() + 1, g.first + "=") == 0;
        if (!replaced) variables.push_back(entry);
    }
    // A later value of a name wins, as setenv one after the other did.
    for (size_t i = 0; i < given.size(); ++i) {
        bool later = false;
        for (size_t j = i + 1; j < given.size(); ++j) later = later || given[j].first == given[i].first;
        if (!later) variables.push_back(given[i].first + "=" + given[i].second);
    }
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(),
                                     O_WRONLY | O_CREAT | (run.appendStderr ? O_APPEND : O_TRUNC), 0644);
    pid_t child = -1;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// What the program itself said in the runs under root: its standard error
// and every log file under the data folder (the end of each, where a run
// that failed stopped), for the output of a test that failed.
inline std::string ProgramOutputs(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    constexpr size_t kTail = 64 * 1024;
    std::vector<fs::path> files{root / "stderr.txt"};
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root / "data", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind("logfile", 0) == 0) files.push_back(it->path());
    std::string all;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) continue;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        all += "---- " + file.string() + (text.size() > kTail ? " (its end)" : "") + "\n";
        all += text.size() > kTail ? text.substr(text.size() - kTail) : text;
        if (!text.empty() && text.back() != '\n') all += "\n";
    }
    return all;
}

// Prints ProgramOutputs(root) to the test's output: called as a failed
// test tears down, before its folder goes.
inline void PrintProgramOutputs(const std::filesystem::path& root) {
    const std::string text = ProgramOutputs(root);
    std::fprintf(stdout, "The program's own output in %s:\n%s", root.c_str(),
                 text.empty() ? "(none)\n" : text.c_str());
    std::fflush(stdout);
}

// Runs run() in a forked child and kills the child with SIGKILL once run
// has returned true, with all it opened still open, as a crash leaves it.
// Whether the child reached that moment.
inline bool KilledOnceReached(const std::function<bool()>& run) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        if (!run()) _exit(2);
        const char done = 1;
        if (write(ready[1], &done, 1) != 1) _exit(3);
        for (;;) pause();
    }
    close(ready[1]);
    char done = 0;
    const bool reached = child > 0 && read(ready[0], &done, 1) == 1;
    close(ready[0]);
    if (child > 0) {
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
    }
    return reached;
}

}  // namespace VO50::test
