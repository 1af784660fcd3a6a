#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace VO50::host {

// One HTTP or HTTPS request, sent and received in a single blocking call.
//
// Contract of every transport:
// - Only "http://" and "https://" addresses are followed, also on redirects.
// - HTTPS always verifies the peer's certificate chain and host name; there is
//   no way to turn that off (a transport may be given its own CA file).
// - The connect and total time-outs are always in force.
// - The response body goes to the sink in chunks of any size; a body larger
//   than maxResponseBytes fails the request with kTooLarge (bytes already
//   handed to the sink stay there; the caller discards them).
// - A final status outside 200..299 fails with kHttpStatus; its body is not
//   handed to the sink and the status is kept in the result.
// - Perform blocks the calling thread; it may be called from several threads
//   at once, each call with its own request. Nothing is logged: the result
//   carries the failure kind and a short text.
// - A request given a cancel handle ends with kCancelled soon after
//   Cancel, whatever the server does meanwhile (it is not left waiting on
//   a silent peer until a time-out): the call returns, its connection
//   closed and its memory freed.

enum class HttpMethod { kGet, kPost };

// Lets another thread stop a request that Perform is running. Cancel may
// come at any moment, before Perform starts too (the request then ends at
// once). Thread-safe; shared by the owner and the transport.
class HttpCancel {
public:
    void Cancel() {
        std::lock_guard<std::mutex> lock(mMutex);
        mCancelled = true;
        if (mWake) mWake();
    }
    bool IsCancelled() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCancelled;
    }

    // For transports: wake is called by a later Cancel, on the cancelling
    // thread, until it is cleared; false (wake not kept) when the request is
    // cancelled already. Clearing waits for a wake under way, so that what
    // wake touches may be freed right after.
    bool SetWake(std::function<void()> wake) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mCancelled) return false;
        mWake = std::move(wake);
        return true;
    }
    void ClearWake() {
        std::lock_guard<std::mutex> lock(mMutex);
        mWake = nullptr;
    }

private:
    mutable std::mutex mMutex;
    bool mCancelled = false;
    std::function<void()> mWake;
};

struct HttpRequest {
    HttpMethod method = HttpMethod::kGet;
    std::string url;
    // POST only: sent byte for byte as application/x-www-form-urlencoded.
    std::string body;
    long connectTimeoutMs = 15000;  // > 0
    long totalTimeoutMs = 60000;    // > 0, the whole exchange
    std::size_t maxResponseBytes = 16u * 1024u * 1024u;
    // Empty: the request runs until it ends or a time-out runs out.
    std::shared_ptr<HttpCancel> cancel;
};

enum class HttpError {
    kNone,
    kBadUrl,      // malformed address or a scheme other than http/https
    kConnect,     // name resolution or connection failed
    kTls,         // handshake failed or the certificate was refused
    kTimeout,     // a time-out ran out
    kTooLarge,    // the body passed maxResponseBytes
    kHttpStatus,  // the server answered with a status outside 2xx
    kSink,        // the sink refused a chunk
    kCancelled,   // the request's cancel handle was used
    kTransfer,    // any other failure while sending or receiving
};

struct HttpResult {
    HttpError error = HttpError::kNone;
    long status = 0;           // last HTTP status seen, 0 when none arrived
    std::size_t received = 0;  // body bytes handed to the sink
    std::string message;       // empty on success

    bool Ok() const { return error == HttpError::kNone; }
};

// Receives the body in order. Returning false stops the request (kSink).
using HttpSink = std::function<bool(const char* data, std::size_t size)>;

class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    virtual HttpResult Perform(const HttpRequest& request, const HttpSink& sink) = 0;

    // Collects the body in memory (replacing *body).
    HttpResult Fetch(const HttpRequest& request, std::string* body) {
        body->clear();
        return Perform(request, [body](const char* data, std::size_t size) {
            body->append(data, size);
            return true;
        });
    }
};

const char* HttpErrorName(HttpError error);

}  // namespace VO50::host
