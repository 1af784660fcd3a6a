#pragma once

#include <cstddef>
#include <functional>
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

enum class HttpMethod { kGet, kPost };

struct HttpRequest {
    HttpMethod method = HttpMethod::kGet;
    std::string url;
    // POST only: sent byte for byte as application/x-www-form-urlencoded.
    std::string body;
    long connectTimeoutMs = 15000;  // > 0
    long totalTimeoutMs = 60000;    // > 0, the whole exchange
    std::size_t maxResponseBytes = 16u * 1024u * 1024u;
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
