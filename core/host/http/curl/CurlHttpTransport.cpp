/*
 * Performs one blocking HTTP request with libcurl. Perform checks the address, sets up an easy
 * handle and lets CancellableTransfer drive it on a private multi handle, while OnWrite passes
 * body chunks to the caller's sink. OnWrite can only tell curl to stop, so it leaves the reason in
 * Transfer, and Perform afterwards merges that reason, curl's own code and the HTTP status into
 * one result. Each call has its own handles; calls share just the one-time curl start-up and the
 * transport's configuration.
 */
#include "core/host/http/curl/CurlHttpTransport.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <utility>

namespace VO50::host {

namespace {

// Concurrent first calls wait for the one that initialises. The result is kept, so a failed start
// is reported to every later call and not tried again.
CURLcode GlobalInit() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

// State shared by Perform and OnWrite during one transfer. It owns neither pointer, and received
// never exceeds cap.
struct Transfer {
    CURL* curl = nullptr;
    const HttpSink* sink = nullptr;
    std::size_t cap = 0;
    std::size_t received = 0;
    HttpError stop = HttpError::kNone;
};

bool HasWebScheme(const std::string& url) {
    auto starts = [&url](const char* prefix) {
        std::size_t i = 0;
        for (; prefix[i]; ++i) {
            if (i >= url.size() || std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
                return false;
        }
        return true;
    };
    return starts("http://") || starts("https://");
}

bool Is2xx(long status) {
    return status >= 200 && status < 300;
}

// curl takes a return value other than the size it offered as a failure and ends with
// CURLE_WRITE_ERROR. The status is checked first, so the body of an error page never reaches the
// sink.
size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400) return n;  // body of a redirect: skipped
    if (!Is2xx(status)) {
        t->stop = HttpError::kHttpStatus;
        return 0;
    }
    // Subtracting avoids the overflow that received + n could have. With cap = 10 and received =
    // 8, a chunk of 2 fits and a chunk of 3 is refused whole.
    if (n > t->cap - t->received) {
        t->stop = HttpError::kTooLarge;
        return 0;
    }
    if (n > 0 && !(*t->sink)(data, n)) {
        t->stop = HttpError::kSink;
        return 0;
    }
    // Counted only after the sink has accepted the chunk.
    t->received += n;
    return n;
}

// Codes not listed, such as too many redirects, become kTransfer. Perform asks here only when
// OnWrite left no reason of its own for a write error.
HttpError Classify(CURLcode rc) {
    switch (rc) {
        case CURLE_OK:
            return HttpError::kNone;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return HttpError::kBadUrl;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return HttpError::kConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpError::kTimeout;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpError::kTooLarge;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
            return HttpError::kTls;
        default:
            return HttpError::kTransfer;
    }
}

// Frees the handle and the header list on every way out.
struct EasyHandle {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    // The easy handle goes first because it still points at the header list, which curl does not
    // copy.
    ~EasyHandle() {
        if (curl) curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
    }
};

// Runs one transfer on a multi handle of its own, so that a cancel can wake
// the wait for the server at once instead of at curl's next time-out. The
// cancel's wake is cleared before the multi handle goes.
class CancellableTransfer {
public:
    // If either step fails, mAdded stays false and Run gives up before any traffic.
    explicit CancellableTransfer(CURL* easy) : mEasy(easy), mMulti(curl_multi_init()) {
        if (mMulti && curl_multi_add_handle(mMulti, mEasy) == CURLM_OK) mAdded = true;
    }
    // mCancel is set only after SetWake accepted our wake, so a request cancelled beforehand has
    // nothing to clear. curl wants the easy handle detached before the multi handle is cleaned up.
    ~CancellableTransfer() {
        if (mCancel) mCancel->ClearWake();
        if (mAdded) curl_multi_remove_handle(mMulti, mEasy);
        if (mMulti) curl_multi_cleanup(mMulti);
    }
    CancellableTransfer(const CancellableTransfer&) = delete;
    CancellableTransfer& operator=(const CancellableTransfer&) = delete;

    // The transfer's result; *cancelled tells a cancel from curl's own end.
    CURLcode Run(const std::shared_ptr<HttpCancel>& cancel, bool* cancelled) {
        *cancelled = false;
        if (!mAdded) return CURLE_OUT_OF_MEMORY;
        if (cancel) {
            CURLM* multi = mMulti;
            // curl_multi_wakeup is the multi call that may come from another thread. A refusal
            // means the cancel came first, and nothing is sent.
            if (!cancel->SetWake([multi] { curl_multi_wakeup(multi); })) {
                *cancelled = true;
                return CURLE_ABORTED_BY_CALLBACK;
            }
            mCancel = cancel;
        }
        // Completion is tested before the cancel, so a transfer that has just finished keeps its
        // result. A cancel that lands between the check and the poll is not lost: curl remembers
        // the wakeup and the next poll returns at once.
        for (;;) {
            int running = 0;
            if (curl_multi_perform(mMulti, &running) != CURLM_OK) return CURLE_FAILED_INIT;
            if (running == 0) break;
            if (cancel && cancel->IsCancelled()) {
                *cancelled = true;
                return CURLE_ABORTED_BY_CALLBACK;
            }
            // curl shortens the wait to its own next time-out.
            if (curl_multi_poll(mMulti, nullptr, 0, 1000, nullptr) != CURLM_OK) return CURLE_FAILED_INIT;
        }
        // The multi interface reports a transfer's own result only through its DONE message. The
        // code is copied out here because the message does not outlive the handles.
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(mMulti, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == mEasy) return message->data.result;
        }
        return CURLE_FAILED_INIT;
    }

private:
    CURL* mEasy;
    CURLM* mMulti;
    bool mAdded = false;
    std::shared_ptr<HttpCancel> mCancel;
};

}  // namespace

CurlHttpTransport::CurlHttpTransport() : CurlHttpTransport(Config{}) {}

CurlHttpTransport::CurlHttpTransport(Config config) : mConfig(std::move(config)) {}

// Failures come back in the result. easy is declared outside the block that holds the transfer, so
// the multi handle has let go of it before it is freed.
HttpResult CurlHttpTransport::Perform(const HttpRequest& request, const HttpSink& sink) {
    HttpResult result;
    if (GlobalInit() != CURLE_OK) {
        result.error = HttpError::kTransfer;
        result.message = "curl could not be initialised";
        return result;
    }
    // curl would guess a scheme for an address without one.
    if (!HasWebScheme(request.url)) {
        result.error = HttpError::kBadUrl;
        result.message = "only http:// and https:// addresses are allowed";
        return result;
    }
    EasyHandle easy;
    if (!easy.curl) {
        result.error = HttpError::kTransfer;
        result.message = "curl handle could not be created";
        return result;
    }
    CURL* c = easy.curl;
    char errorText[CURL_ERROR_SIZE] = {};

    // Limits that callers cannot switch off: a zero or negative time-out
    // would mean "wait for ever" to curl.
    const HttpRequest defaults;
    // The fallbacks are HttpRequest's own initial values: a connect time-out of -5 becomes 15000
    // ms, a total of 0 becomes 60000 ms.
    const long connectMs =
        request.connectTimeoutMs > 0 ? request.connectTimeoutMs : defaults.connectTimeoutMs;
    const long totalMs = request.totalTimeoutMs > 0 ? request.totalTimeoutMs : defaults.totalTimeoutMs;

    Transfer t;
    t.curl = c;
    t.sink = &sink;
    t.cap = request.maxResponseBytes;

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    // Keeps curl from using signals for time-outs, which would not work with several threads in
    // Perform.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // With redirects off, a 3xx answer is final and ends as kHttpStatus below.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, mConfig.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(mConfig.maxRedirects));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, totalMs);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 asks for the certificate to match the host name.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Sets the lowest version accepted; newer ones may still be negotiated.
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!mConfig.caFile.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, mConfig.caFile.c_str());
        // Drops curl's default certificate directory, so that the given file alone decides which
        // authorities count.
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(c, CURLOPT_USERAGENT, mConfig.userAgent.c_str());
    // curl reads 0 as "no limit"; the write callback still enforces a cap of 0.
    if (request.maxResponseBytes > 0)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxResponseBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

    if (request.method == HttpMethod::kPost) {
        easy.headers = curl_slist_append(easy.headers, "Content-Type: application/x-www-form-urlencoded");
        // No "Expect: 100-continue" round trip; old servers stall on it.
        easy.headers = curl_slist_append(easy.headers, "Expect:");
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // curl keeps this pointer without copying, which works because request outlives the
        // blocking call. The explicit size lets the body contain zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, easy.headers);
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    bool cancelled = false;
    CURLcode rc;
    {
        // The block ends the transfer object before the results are read: from there on no cancel
        // can touch the multi handle.
        CancellableTransfer transfer(c);
        rc = transfer.Run(request.cancel, &cancelled);
    }
    // Read on failures too; it stays 0 when no response arrived.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
    result.received = t.received;

    if (cancelled) {
        result.error = HttpError::kCancelled;
        result.message = "the request was cancelled";
        return result;
    }
    // A write error alone does not say why; OnWrite's note does.
    if (rc == CURLE_WRITE_ERROR && t.stop != HttpError::kNone) {
        result.error = t.stop;
    } else {
        result.error = Classify(rc);
    }
    // An error status wins over what happened to its body.
    const bool bodyFailure = result.error == HttpError::kNone || result.error == HttpError::kTooLarge ||
                             result.error == HttpError::kHttpStatus;
    // Covers a 404 without a body, where OnWrite never ran and curl reports success, and a 404
    // whose announced length passes the limit. A time-out during a 500 stays kTimeout, with the
    // status still in the result.
    if (bodyFailure && result.status != 0 && !Is2xx(result.status)) {
        result.error = HttpError::kHttpStatus;
    }

    if (result.error == HttpError::kHttpStatus) {
        result.message = "HTTP status " + std::to_string(result.status);
    } else if (result.error == HttpError::kTooLarge) {
        result.message = "response larger than " + std::to_string(request.maxResponseBytes) + " bytes";
    } else if (result.error == HttpError::kSink) {
        result.message = "response refused by the receiver";
    } else if (result.error != HttpError::kNone) {
        // curl's error buffer is more specific but may be empty; the generic text for the code
        // then stands in.
        result.message = errorText[0] ? errorText : curl_easy_strerror(rc);
    }
    return result;
}

}  // namespace VO50::host
