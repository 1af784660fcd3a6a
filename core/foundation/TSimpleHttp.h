#pragma once

#include <memory>

#include "core/foundation/str.h"

namespace VO50 {

namespace host {
class HttpTransport;
}

// Characters outside A-Z a-z 0-9 "-._~" as "%" and two upper-case hex
// digits, byte by byte (UTF-8 sequences included).
str UrlEncode(const str& text);

// One HTTP or HTTPS request at a time, sent on a thread of its own through
// the host's transport, its completion polled by the caller.
//
//   Open(url, post, outputFile); AddParam(...)...; Send(flags);
//   while (GetStatus() == 0) sleep;
//
// Parameters go to the URL's query (GET) or to an
// application/x-www-form-urlencoded body (POST); names and values are both
// URL-encoded. The answer is kept in memory, or, with an output file, written
// to a temporary file beside it that replaces the file only when the whole
// answer arrived.
//
// Status: 0 running, 1 finished, 2 failed (no connection, time-out, an
// answer outside 2xx, an answer over 16 MB, a read or write failure),
// 3 the output file could not be created; 2 also when nothing was sent.
// HTTPS always checks the peer's certificate and host name; connect and
// total time-outs always apply.
//
// The owner may drop a running request at any moment (Open, Send or
// destruction): it is then cancelled, so that its thread ends at once,
// whatever the server does, and frees it; its file is not touched. Owner
// calls: one thread.
class TSimpleHttp {
public:
    // Send flag bits.
    static constexpr int kNoCacheWrite = 1;    // nothing is cached anyway
    static constexpr int kIgnoreCertName = 2;  // refused: logged and not honoured

    TSimpleHttp();
    virtual ~TSimpleHttp();
    TSimpleHttp(const TSimpleHttp&) = delete;
    TSimpleHttp& operator=(const TSimpleHttp&) = delete;

    // outputFile: an engine file name, or empty for an answer in memory.
    void Open(const str& url, bool post, const str& outputFile);
    void AddParam(const str& name, const str& value);
    void Send(int flags);
    int GetStatus() const;

    // The answer in memory once the status is 1; empty otherwise.
    str GetResponse() const;
    // Whether a failed request (status 2) ended because a time-out ran out.
    bool TimedOut() const;
    int GetReceived() const;

    // Time-outs of the next Send, in milliseconds; values <= 0 keep the
    // defaults (15 s to connect, 60 s in all).
    void SetTimeouts(long connectMs, long totalMs);

    // The transport of every later Send; the engine installs the host's at
    // start-up. Without one every request fails (status 2, logged).
    static void SetTransport(std::shared_ptr<host::HttpTransport> transport);

    // Waits up to ms for every request's thread, dropped ones too, to end;
    // true when none is left. The program calls it before it ends, so that
    // no request is cut off halfway through its own clean-up.
    static bool WaitForRequests(long ms);

    struct Request;

private:
    void Abandon();

    str mUrl;
    str mOutputFile;
    str mBody;
    bool mFirstParam = true;
    bool mPost = false;
    long mConnectMs = 0;
    long mTotalMs = 0;
    std::shared_ptr<Request> mRequest;
};

}  // namespace VO50
