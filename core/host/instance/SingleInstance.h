#pragma once

#include <string>

namespace VO50::host {

struct InstanceResult {
    enum class Status {
        First,           // this copy runs; it answers bring-to-front requests
        AnotherRunning,  // another copy runs and was asked to come to the front
        Failed,          // no lock could be had; error says why (run on regardless)
    };
    Status status = Status::Failed;
    std::string error;  // also set with First when requests cannot be received
};

// One running copy per program file and user. The first copy takes a lock
// named after the program path and listens for "bring to front" requests; a
// later copy finds the lock taken, sends the request and is told to end (the
// exit itself, with code 0, is the caller's). Requests from other user
// accounts are ignored. Main thread only; nothing is logged.
class SingleInstance {
public:
    virtual ~SingleInstance() = default;

    // programPath: the running program's file.
    virtual InstanceResult Acquire(const std::string& programPath) = 0;
    // True when a request arrived since the last call (never blocks). Called
    // from the main loop's idle step.
    virtual bool PollBringToFront() = 0;
    // Gives up the lock and stops listening (also done by the destructor).
    virtual void Release() = 0;
};

// The name part taken from a program path: lower-cased (ASCII), with every
// '/', '\\' and ':' removed. The lock is that plus "_MUTEX", the request
// channel that plus "_WNDCLASS".
std::string InstanceBaseName(const std::string& programPath);
std::string InstanceMutexName(const std::string& programPath);
std::string InstanceChannelName(const std::string& programPath);

}  // namespace VO50::host
