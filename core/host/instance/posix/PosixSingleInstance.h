#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/host/instance/SingleInstance.h"

namespace VO50::host {

// Single instance with flock on a lock file and a Unix stream socket for the
// requests, both in a folder only this user can enter (Folders::RuntimeFolder).
// Names too long for a file or a socket path become a stable hash of the
// name part. The request is one fixed short message; a peer must be the same
// user (SO_PEERCRED), send exactly that message and close within two seconds.
class PosixSingleInstance final : public SingleInstance {
public:
    static constexpr char kRequest[] = "bring-to-front\n";

    explicit PosixSingleInstance(std::string runtimeFolder);
    ~PosixSingleInstance() override;
    PosixSingleInstance(const PosixSingleInstance&) = delete;
    PosixSingleInstance& operator=(const PosixSingleInstance&) = delete;

    InstanceResult Acquire(const std::string& programPath) override;
    bool PollBringToFront() override;
    void Release() override;

    // The files Acquire uses for a program path.
    std::string LockPath(const std::string& programPath) const;
    std::string SocketPath(const std::string& programPath) const;

    // Tests: the user account whose requests count (default: this process's).
    void SetExpectedPeerUid(uid_t uid) { mExpectedUid = uid; }

private:
    struct Peer {
        int fd;
        std::string received;
        std::chrono::steady_clock::time_point deadline;
    };
    static constexpr size_t kMaxPeers = 8;

    std::string BaseFor(const std::string& programPath) const;
    void DropPeer(size_t index);

    std::string mFolder;
    uid_t mExpectedUid;
    int mLockFd = -1;
    int mListenFd = -1;
    std::string mSocketPath;
    std::vector<Peer> mPeers;
};

}  // namespace VO50::host
