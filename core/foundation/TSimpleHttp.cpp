#include "core/foundation/TSimpleHttp.h"

#include "core/foundation/FileNames.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/foundation/Log.h"
#include "core/host/http/HttpTransport.h"

namespace VO50 {

// Shared by the owner and the request's thread; the last one to let go
// frees it.
struct TSimpleHttp::Request {
    std::atomic<int> status{0};
    std::atomic<bool> abandoned{false};
    // Ends the transfer when the owner lets go, whatever the server does.
    std::shared_ptr<host::HttpCancel> cancel = std::make_shared<host::HttpCancel>();
    // Set before status when a time-out ended the request.
    bool timedOut = false;
    // Written by the thread only, read by the owner once status is not 0.
    std::string response;
    size_t received = 0;
};

namespace {

std::mutex gTransportLock;
std::shared_ptr<host::HttpTransport> gTransport;

// Every request's thread until it is joined: one whose request has ended is
// joined at the next Send or WaitForRequests. Never destroyed, so that a
// thread still running when the process ends is not a joinable one being
// destroyed.
struct RequestThread {
    std::thread thread;
    std::shared_ptr<TSimpleHttp::Request> request;
};
std::mutex gThreadsLock;
std::vector<RequestThread>& Threads() {
    static auto* threads = new std::vector<RequestThread>();
    return *threads;
}

// Joins the threads whose requests have ended (their status is set last).
void JoinEnded() {
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> lock(gThreadsLock);
        std::vector<RequestThread>& all = Threads();
        for (size_t i = 0; i < all.size();) {
            if (all[i].request->status.load(std::memory_order_acquire) != 0) {
                ended.push_back(std::move(all[i].thread));
                all[i] = std::move(all.back());
                all.pop_back();
            } else {
                ++i;
            }
        }
    }
    for (std::thread& t : ended) t.join();
}

std::shared_ptr<host::HttpTransport> CurrentTransport() {
    std::lock_guard<std::mutex> lock(gTransportLock);
    return gTransport;
}

// The one place that maps an engine file name to a path.
std::string ResolveOutputPath(const str& name) {
    return ResolveFileName(name, false).CStr();
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

void LogFailure(const host::HttpRequest& request, const host::HttpResult& result) {
    using host::HttpError;
    const bool https = request.url.rfind("https:", 0) == 0;
    if (result.error == HttpError::kConnect || result.error == HttpError::kBadUrl ||
        result.error == HttpError::kTls) {
        const char* way = https                                       ? "HTTPS"
                          : request.method == host::HttpMethod::kPost ? "POST"
                                                                      : "InternetOpenUrl";
        WriteLog(str::Format("Error creating connection (%s) %d: %s", way, int(result.error),
                             result.message.c_str()));
    } else {
        WriteLog(str::Format("HTTP request failed (%s): %s", host::HttpErrorName(result.error),
                             result.message.c_str()));
    }
}

void RunRequest(std::shared_ptr<TSimpleHttp::Request> r, std::shared_ptr<host::HttpTransport> transport,
                host::HttpRequest request, std::string outputPath) {
    int fd = -1;
    std::string tempPath;
    if (!outputPath.empty()) {
        // Written beside the target and renamed over it only when complete,
        // so a failed download never costs the file it would replace.
        tempPath = outputPath + ".partXXXXXX";
        fd = mkstemp(tempPath.data());
        if (fd < 0) {
            WriteLog(str::Format("HTTP request: cannot write %s", outputPath.c_str()));
            r->status.store(3, std::memory_order_release);
            return;
        }
    }
    bool writeFailed = false;
    const host::HttpResult result = transport->Perform(request, [&](const char* data, size_t size) {
        if (r->abandoned.load(std::memory_order_relaxed)) return false;
        if (fd >= 0) {
            if (!WriteAll(fd, data, size)) writeFailed = true;
            return !writeFailed;
        }
        r->response.append(data, size);
        return true;
    });
    bool ok = result.Ok();
    if (fd >= 0) {
        ok = ok && fsync(fd) == 0;
        ok = (close(fd) == 0) && ok;
        if (ok && std::rename(tempPath.c_str(), outputPath.c_str()) != 0) ok = false;
        if (!ok) unlink(tempPath.c_str());
    }
    if (!ok) {
        r->response.clear();
        if (r->abandoned.load()) {
            // The owner let go; nobody waits for this answer.
        } else if (writeFailed) {
            WriteLog(str::Format("HTTP request: cannot write %s", outputPath.c_str()));
        } else if (!result.Ok()) {
            LogFailure(request, result);
        } else {
            WriteLog(str::Format("HTTP request: cannot replace %s", outputPath.c_str()));
        }
    } else {
        r->received = result.received;
    }
    r->timedOut = result.error == host::HttpError::kTimeout;
    r->status.store(ok ? 1 : 2, std::memory_order_release);
}

}  // namespace

str UrlEncode(const str& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    const char* p = text.CStr();
    const int n = text.ByteLength();
    out.reserve(size_t(n) * 3);
    for (int i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return str(out.c_str());
}

TSimpleHttp::TSimpleHttp() = default;

TSimpleHttp::~TSimpleHttp() {
    Abandon();
}

void TSimpleHttp::SetTransport(std::shared_ptr<host::HttpTransport> transport) {
    std::lock_guard<std::mutex> lock(gTransportLock);
    gTransport = std::move(transport);
}

void TSimpleHttp::Abandon() {
    if (mRequest) {
        mRequest->abandoned.store(true);
        // Nobody waits for the answer: its thread ends now, not at the
        // server's next word or at its time-out.
        mRequest->cancel->Cancel();
    }
    mRequest.reset();
}

void TSimpleHttp::Open(const str& url, bool post, const str& outputFile) {
    mUrl = url;
    mPost = post;
    mOutputFile = outputFile;
    mBody = str();
    mFirstParam = true;
    Abandon();
}

void TSimpleHttp::AddParam(const str& name, const str& value) {
    const str pair = UrlEncode(name) + "=" + UrlEncode(value);
    if (mPost) {
        if (!mFirstParam) mBody += "&";
        mBody += pair;
    } else {
        // An address that already has a query gets the pair joined to it.
        const bool hasQuery = mUrl.FindChar('?') >= 0;
        mUrl += hasQuery ? "&" : "?";
        mUrl += pair;
    }
    mFirstParam = false;
}

void TSimpleHttp::SetTimeouts(long connectMs, long totalMs) {
    mConnectMs = connectMs;
    mTotalMs = totalMs;
}

void TSimpleHttp::Send(int flags) {
    Abandon();
    if (flags & kIgnoreCertName) {
        WriteLog("HTTP request: certificate checks cannot be turned off; the host name is checked");
    }
    host::HttpRequest request;
    request.method = mPost ? host::HttpMethod::kPost : host::HttpMethod::kGet;
    request.url = mUrl.CStr();
    if (mPost) request.body.assign(mBody.CStr(), size_t(mBody.ByteLength()));
    if (mConnectMs > 0) request.connectTimeoutMs = mConnectMs;
    if (mTotalMs > 0) request.totalTimeoutMs = mTotalMs;
    auto r = std::make_shared<Request>();
    request.cancel = r->cancel;
    const std::string outputPath = mOutputFile.IsEmpty() ? std::string() : ResolveOutputPath(mOutputFile);

    mRequest = r;
    if (mOutputFile.IsNotEmpty() && outputPath.empty()) {
        // A name that resolves to nothing (e.g. "user:../x") is never a path.
        WriteLog(str::Format("HTTP request: cannot write %s", mOutputFile.CStr()));
        r->status.store(3);
        return;
    }
    std::shared_ptr<host::HttpTransport> transport = CurrentTransport();
    if (!transport) {
        WriteLog("HTTP request: no transport installed");
        r->status.store(2);
        return;
    }
    JoinEnded();
    try {
        std::thread thread(RunRequest, r, std::move(transport), std::move(request), outputPath);
        std::lock_guard<std::mutex> lock(gThreadsLock);
        Threads().push_back({std::move(thread), r});
    } catch (const std::system_error&) {
        WriteLog("HTTP request: no thread for the request");
        r->status.store(2);
    }
}

bool TSimpleHttp::WaitForRequests(long ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
    for (;;) {
        JoinEnded();
        {
            std::lock_guard<std::mutex> lock(gThreadsLock);
            if (Threads().empty()) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int TSimpleHttp::GetStatus() const {
    return mRequest ? mRequest->status.load(std::memory_order_acquire) : 2;
}

str TSimpleHttp::GetResponse() const {
    if (GetStatus() != 1) return str();
    return str::FromBytes(mRequest->response.data(), int(mRequest->response.size()));
}

bool TSimpleHttp::TimedOut() const {
    return GetStatus() == 2 && mRequest->timedOut;
}

int TSimpleHttp::GetReceived() const {
    return GetStatus() == 1 ? int(mRequest->received) : 0;
}

}  // namespace VO50
