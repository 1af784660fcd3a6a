#pragma once

#include <string>

namespace VO50::host {

struct LaunchResult {
    bool ok = false;
    std::string error;  // empty on success
};

// Opens an address with the desktop's handler for it (the browser for web
// addresses).
//
// - The address is handed over as one argument, byte for byte: no shell ever
//   sees it. Which addresses may be opened is the caller's decision; the
//   launcher only refuses what cannot be one argument safely (empty, a NUL
//   byte, a leading '-' that a handler would read as an option).
// - The call returns once the handler has started; ok means it started, not
//   that the page was shown. The handler runs detached, in a session of its
//   own, and is reaped when it ends: no zombie processes are left.
// - The handler gets the environment the user gave the process, not the
//   settings the process made for itself (EnvironmentForPrograms).
// - Any thread; nothing is logged.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;

    virtual LaunchResult Open(const std::string& url) = 0;
};

// The checks every launcher makes on an address; empty when it may be passed.
std::string CheckLaunchArgument(const std::string& url);

}  // namespace VO50::host
