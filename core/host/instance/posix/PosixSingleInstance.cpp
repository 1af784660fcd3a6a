/*
 * Decides by a file lock which copy is first and carries requests over a socket beside it. Acquire
 * takes the lock and only then replaces the socket; a copy that finds the lock taken connects,
 * sends the message and closes. PollBringToFront accepts peers and collects their bytes across
 * calls without blocking, judging each when it closes. Release undoes this in reverse, with the
 * lock last, because holding it is what gives the right to touch the socket file.
 */
#include "core/host/instance/posix/PosixSingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace VO50::host {
namespace {

// Leaves out the terminating NUL: 15 bytes go over the socket.
constexpr size_t kRequestSize = sizeof(PosixSingleInstance::kRequest) - 1;

// 64-bit FNV-1a. It depends only on the bytes, so separate processes get the same name, which
// std::hash does not promise.
uint64_t Fnv1a64(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The terminating NUL must fit too: with Linux's 108 bytes a path may have 107.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The second copy's side: best effort, never blocks.
void SendRequest(const std::string& path) {
    sockaddr_un addr;
    if (!FillAddress(path, addr)) return;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    // The bytes stay readable for the listener after close, and the close itself marks the message
    // as complete.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
        (void)send(fd, PosixSingleInstance::kRequest, kRequestSize, MSG_NOSIGNAL);
    close(fd);
}

}  // namespace

// The effective user id, since SO_PEERCRED reports a peer's effective id as well.
PosixSingleInstance::PosixSingleInstance(std::string runtimeFolder)
    : mFolder(std::move(runtimeFolder)), mExpectedUid(geteuid()) {}

PosixSingleInstance::~PosixSingleInstance() {
    Release();
}

std::string PosixSingleInstance::BaseFor(const std::string& programPath) const {
    const std::string base = InstanceBaseName(programPath);
    const std::string longest = mFolder + "/" + base + "_WNDCLASS";
    // 9 is the length of "_WNDCLASS", the longer suffix, so a base that passes also fits with
    // "_MUTEX". With a NAME_MAX of 255 the base may have 246 bytes. Lock and socket share this
    // choice and change to the hashed form together.
    if (!base.empty() && base.size() + 9 <= NAME_MAX && longest.size() < sizeof(sockaddr_un{}.sun_path))
        return base;
    char hashed[32];
    std::snprintf(hashed, sizeof hashed, "zv%016llx", static_cast<unsigned long long>(Fnv1a64(base)));
    return hashed;
}

std::string PosixSingleInstance::LockPath(const std::string& programPath) const {
    return mFolder + "/" + BaseFor(programPath) + "_MUTEX";
}

std::string PosixSingleInstance::SocketPath(const std::string& programPath) const {
    return mFolder + "/" + BaseFor(programPath) + "_WNDCLASS";
}

InstanceResult PosixSingleInstance::Acquire(const std::string& programPath) {
    InstanceResult r;
    if (mLockFd >= 0) {
        r.status = InstanceResult::Status::First;
        return r;
    }
    // A relative folder would depend on each copy's working directory, and copies could then miss
    // each other's lock.
    if (mFolder.empty() || mFolder[0] != '/') {
        r.error = "no runtime folder";
        return r;
    }
    const std::string lockPath = LockPath(programPath);
    const std::string socketPath = SocketPath(programPath);
    // Without O_CLOEXEC a started program would inherit the descriptor and keep the lock after
    // this process ended.
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        r.error = Errno(("cannot open " + lockPath).c_str());
        return r;
    }
    // The kernel drops the lock when the process ends, even in a crash, so a leftover lock file
    // blocks nobody.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        close(fd);
        if (err == EWOULDBLOCK) {
            SendRequest(socketPath);
            r.status = InstanceResult::Status::AnotherRunning;
            return r;
        }
        // close may have changed errno; Errno must report the flock failure.
        errno = err;
        r.error = Errno(("cannot lock " + lockPath).c_str());
        return r;
    }
    // From here on the result is First: a socket failure only sets error, and the lock is kept.
    mLockFd = fd;
    r.status = InstanceResult::Status::First;

    // The lock is ours, so a socket file left there belongs to a copy that
    // has ended.
    sockaddr_un addr;
    if (!FillAddress(socketPath, addr)) {
        r.error = "socket path too long";
        return r;
    }
    // bind fails when the file already exists.
    unlink(socketPath.c_str());
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) {
        r.error = Errno("socket");
        return r;
    }
    // The mode is set before listen, and until listen no peer can connect.
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        chmod(socketPath.c_str(), 0600) != 0 || listen(s, static_cast<int>(kMaxPeers)) != 0) {
        r.error = Errno(("cannot listen on " + socketPath).c_str());
        close(s);
        unlink(socketPath.c_str());
        return r;
    }
    mListenFd = s;
    mSocketPath = socketPath;
    return r;
}

// Later peers move down one place, so the polling loop must not advance its index after this call.
void PosixSingleInstance::DropPeer(size_t i) {
    close(mPeers[i].fd);
    mPeers.erase(mPeers.begin() + static_cast<std::ptrdiff_t>(i));
}

bool PosixSingleInstance::PollBringToFront() {
    if (mListenFd < 0) return false;
    const auto now = std::chrono::steady_clock::now();
    for (;;) {
        int fd = accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;  // EAGAIN, or a peer that went away
        ucred cred{};
        socklen_t len = sizeof cred;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred ||
            cred.uid != mExpectedUid || mPeers.size() >= kMaxPeers) {
            close(fd);
            continue;
        }
        mPeers.push_back(Peer{fd, std::string(), now + std::chrono::seconds(2)});
    }
    bool front = false;
    for (size_t i = 0; i < mPeers.size();) {
        Peer& p = mPeers[i];
        // One byte more than the request, so a longer message shows itself. At most 15 bytes are
        // kept from before, so received never passes 31.
        char buf[kRequestSize + 1];
        bool done = false;
        for (;;) {
            const ssize_t n = recv(p.fd, buf, sizeof buf, 0);
            if (n > 0) {
                p.received.append(buf, static_cast<size_t>(n));
                if (p.received.size() > kRequestSize) {  // not our message
                    done = true;
                    break;
                }
                continue;
            }
            if (n == 0) {  // the peer finished: judge what it sent
                // Only the exact bytes followed by a close count; several good requests in one
                // poll give a single true.
                front = front || p.received == kRequest;
                done = true;
            } else if (errno != EAGAIN && errno != EINTR) {
                done = true;
            } else if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Checked after reading, so a complete request counts even when the poll comes late. A
        // peer with nothing more to read yet stays for the next poll.
        if (done || now >= p.deadline) {
            DropPeer(i);
        } else {
            ++i;
        }
    }
    return front;
}

void PosixSingleInstance::Release() {
    while (!mPeers.empty()) DropPeer(mPeers.size() - 1);
    // The socket file goes while the lock is still held; afterwards the unlink could remove the
    // next holder's new socket.
    if (mListenFd >= 0) {
        close(mListenFd);
        mListenFd = -1;
        unlink(mSocketPath.c_str());
        mSocketPath.clear();
    }
    if (mLockFd >= 0) {
        // The lock file stays: removing it would race a copy that just opened it.
        close(mLockFd);
        mLockFd = -1;
    }
}

}  // namespace VO50::host
