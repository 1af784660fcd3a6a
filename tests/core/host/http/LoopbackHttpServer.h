/*
 * Serves scripted HTTP answers over a real loopback socket, so that client code meets true network
 * behaviour. The constructor binds, listens and starts a thread; that thread accepts a connection,
 * parses the request, logs it under a mutex, calls the handler and writes the answer. Waits for
 * input also watch a stop pipe, which the destructor writes to before it joins. The handler runs
 * on the server thread, so what it captures must outlive the server and be guarded if the test
 * uses it too.
 */
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VO50::host::test {

// A small HTTP/1.0-style server on 127.0.0.1 with an ephemeral port, one
// connection at a time on its own thread. Each request is answered by the
// handler and the connection closed.
class LoopbackHttpServer {
public:
    struct Request {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
    };
    struct Response {
        int status = 200;
        std::string body;
        std::vector<std::string> extraHeaders;
        bool sendLength = true;  // false: the body ends when the connection closes
        bool silent = false;     // never answer; hold the connection until shutdown
        int dripMs = 0;          // > 0: the body one byte at a time, this far apart
    };
    using Handler = std::function<Response(const Request&)>;

    static Response Answer(int status, std::string body) {
        Response res;
        res.status = status;
        res.body = std::move(body);
        return res;
    }

    explicit LoopbackHttpServer(Handler handler) : mHandler(std::move(handler)) {
        mListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, and getsockname below reads back which one, so
        // servers running side by side do not collide.
        addr.sin_port = 0;
        bind(mListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(mListen, 8);
        socklen_t len = sizeof addr;
        getsockname(mListen, reinterpret_cast<sockaddr*>(&addr), &len);
        mPort = ntohs(addr.sin_port);
        if (pipe2(mStop, O_CLOEXEC) != 0) mStop[0] = mStop[1] = -1;
        // Started in the body and not in the initializer list, because the mutex and the request
        // list are declared after the thread and must exist before Run uses them.
        mThread = std::thread([this] { Run(); });
    }

    ~LoopbackHttpServer() {
        // Nobody reads this byte, so the pipe stays readable and later waits see the stop as well.
        // The descriptors are closed only after the join, since the thread polls them until then.
        char c = 1;
        (void)!write(mStop[1], &c, 1);
        mThread.join();
        close(mListen);
        close(mStop[0]);
        close(mStop[1]);
    }

    int Port() const { return mPort; }
    std::string Url(const std::string& target) const {
        return "http://127.0.0.1:" + std::to_string(mPort) + target;
    }
    std::vector<Request> Requests() const {
        // The copy is made under the lock because the server thread may be appending. A request is
        // logged before its answer is sent, so a client that has its answer will find the request
        // here.
        std::lock_guard<std::mutex> lock(mMutex);
        return mRequests;
    }

private:
    // Waits for fd to become readable; false when shutdown was asked for.
    bool WaitReadable(int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {mStop[0], POLLIN, 0}};
        while (true) {
            int n = poll(fds, 2, -1);
            if (n < 0) continue;
            // The stop pipe is tested first, so shutdown wins even if fd has data too.
            if (fds[1].revents) return false;
            if (fds[0].revents) return true;
        }
    }

    static std::string Lower(std::string s) {
        // tolower is undefined for negative values, which a plain char above 127 can be, hence the
        // inner cast.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

    // Collects bytes up to the blank line, splits the head, then reads on until the body has
    // Content-Length bytes. Gives false on shutdown or when the client closes early.
    bool ReadRequest(int fd, Request* req) {
        std::string data;
        char buf[4096];
        std::size_t headerEnd;
        while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
            if (!WaitReadable(fd)) return false;
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            data.append(buf, static_cast<std::size_t>(n));
        }
        std::string head = data.substr(0, headerEnd);
        std::size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
        // 4, "/a".
        std::size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
        req->method = first.substr(0, sp1);
        req->target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            std::size_t end = head.find("\r\n", pos);
            if (end == std::string::npos) end = head.size();
            std::string line = head.substr(pos, end - pos);
            std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string value = line.substr(colon + 1);
                // For a value of spaces only the search gives npos, and erase then empties it.
                value.erase(0, value.find_first_not_of(' '));
                req->headers[Lower(line.substr(0, colon))] = value;
            }
            pos = end + 2;
        }
        std::size_t length = 0;
        if (auto it = req->headers.find("content-length"); it != req->headers.end())
            length = std::stoul(it->second);
        // The last read may have run past the blank line, so the bytes already here begin the
        // body.
        req->body = data.substr(headerEnd + 4);
        while (req->body.size() < length) {
            if (!WaitReadable(fd)) return false;
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            req->body.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }

    static void SendAll(int fd, const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a vanished
            // client an error return instead of a SIGPIPE that would end the test process.
            ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;  // the client went away (e.g. it hit its size cap)
            sent += static_cast<std::size_t>(n);
        }
    }

    // One byte at a time until the body or the client ends, or shutdown.
    void Drip(int fd, const std::string& body, int everyMs) {
        for (char c : body) {
            pollfd stop = {mStop[0], POLLIN, 0};
            // The poll is also the delay: 0 means the time passed without a stop, and the byte may
            // go out.
            if (poll(&stop, 1, everyMs) != 0) return;
            if (send(fd, &c, 1, MSG_NOSIGNAL) != 1) return;
        }
    }

    void Run() {
        while (WaitReadable(mListen)) {
            int fd = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            Request req;
            bool ok = ReadRequest(fd, &req);
            if (ok) {
                {
                    // Held for the append only, so the handler can call Requests() without a
                    // deadlock.
                    std::lock_guard<std::mutex> lock(mMutex);
                    mRequests.push_back(req);
                }
                Response res = mHandler(req);
                if (res.silent) {
                    // Both poll entries now name the stop pipe, so this returns only at shutdown,
                    // and no other connection is served meanwhile.
                    WaitReadable(mStop[0]);
                    close(fd);
                    return;
                }
                std::string out =
                    "HTTP/1.1 " + std::to_string(res.status) + " Status\r\nConnection: close\r\n";
                if (res.sendLength) out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
                for (const std::string& h : res.extraHeaders) out += h + "\r\n";
                out += "\r\n";
                if (res.dripMs > 0) {
                    SendAll(fd, out);
                    Drip(fd, res.body, res.dripMs);
                } else {
                    SendAll(fd, out + res.body);
                }
            }
            shutdown(fd, SHUT_WR);
            close(fd);
            if (!ok) continue;
        }
    }

    Handler mHandler;
    int mListen = -1;
    int mPort = 0;
    int mStop[2] = {-1, -1};
    std::thread mThread;
    mutable std::mutex mMutex;
    std::vector<Request> mRequests;
};

}  // namespace VO50::host::test
