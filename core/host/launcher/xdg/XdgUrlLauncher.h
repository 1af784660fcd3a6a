#pragma once

#include <string>

#include "core/host/launcher/UrlLauncher.h"

namespace VO50::host {

// Starts `<program> <url>` with posix_spawnp (no shell), standard input from
// /dev/null, default signal handling and an empty signal mask, in a new
// session, with the environment the user gave the process
// (EnvironmentForPrograms). A detached thread waits for the child so it never
// stays a zombie.
// The program is "xdg-open" found on PATH unless another is given (a path
// with a '/' is used as it is).
class XdgUrlLauncher : public UrlLauncher {
public:
    explicit XdgUrlLauncher(std::string program = "xdg-open");

    LaunchResult Open(const std::string& url) override;

private:
    std::string mProgram;
};

}  // namespace VO50::host
