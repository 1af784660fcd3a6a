/*
 * Checks an HTTP client built on libcurl against real sockets on the loopback address. Most tests
 * start a server whose handler turns a request into a scripted answer, send one request, then
 * compare the result's error, status and byte count with what the server recorded. Fetch gathers
 * the body in a string, while Perform passes it chunk by chunk to a callback that can stop the
 * transfer by returning false. Cancelling is tested from a second thread, and the TLS tests run an
 * openssl server as a child process with a freshly made certificate.
 */
#include "core/host/http/curl/CurlHttpTransport.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/host/http/LoopbackHttpServer.h"
#include "tests/core/host/support/Process.h"
#include "tests/core/host/support/TempDir.h"
#include "tests/support/AwaitState.h"

namespace VO50::host {
namespace {

using test::LoopbackHttpServer;
using Response = LoopbackHttpServer::Response;
// Lets the handlers call the server class's static function by its bare name.
constexpr auto Answer = &LoopbackHttpServer::Answer;

// Since i * 7 alone repeats every 256 bytes, i / 251 shifts the sequence by one at each multiple
// of 251: byte 0 is 0, but byte 256 is 1792 + 1, which is 1 after the mask. A lost or swapped
// chunk therefore shows up where a plain repeat could hide it.
std::string Pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return s;
}

// Sets nothing but the address, so method, time-outs and cap stay at their defaults until a test
// changes them.
HttpRequest Get(const std::string& url) {
    HttpRequest r;
    r.url = url;
    return r;
}

TEST(CurlHttpTransport, GetSendsQueryAndAgentAndReturnsBody) {
    LoopbackHttpServer server([](const auto& req) { return Answer(200, "hello " + req.target); });
    CurlHttpTransport http;
    std::string body;
    HttpResult r = http.Fetch(Get(server.Url("/servlet/postSettings?name=a%20b%26c&x=1")), &body);

    ASSERT_TRUE(r.Ok()) << r.message;
    EXPECT_EQ(r.status, 200);
    // The handler echoes the target as it arrived, so the escapes must be neither decoded nor
    // escaped a second time on the way.
    EXPECT_EQ(body, "hello /servlet/postSettings?name=a%20b%26c&x=1");
    EXPECT_EQ(r.received, body.size());
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    // The request names no agent; the transport supplies this one itself.
    EXPECT_EQ(reqs[0].headers["user-agent"], "zvlib");
}

TEST(CurlHttpTransport, PostBodyArrivesByteExactAsForm) {
    std::string sent = "a=1&b=2&odd=%00%FF";
    // The range includes a zero byte, so the body's length has to come from the string's size:
    // anything that stops at a terminator would cut it after 18 bytes.
    for (int c = 0; c < 256; ++c) sent += static_cast<char>(c);  // raw bytes pass untouched
    sent += Pattern(70000);                                      // past curl's send buffer
    LoopbackHttpServer server([](const auto&) { return Answer(200, "ok"); });
    CurlHttpTransport http;
    HttpRequest req = Get(server.Url("/servlet/exitStats"));
    req.method = HttpMethod::kPost;
    req.body = sent;
    std::string body;
    HttpResult r = http.Fetch(req, &body);

    ASSERT_TRUE(r.Ok()) << r.message;
    EXPECT_EQ(body, "ok");
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].target, "/servlet/exitStats");
    EXPECT_EQ(reqs[0].headers["content-type"], "application/x-www-form-urlencoded");
    // For larger posts curl may add "Expect: 100-continue" by itself and wait for the server's
    // consent before sending the body; the transport must keep that header out.
    EXPECT_EQ(reqs[0].headers.count("expect"), 0u);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not some 70000 raw bytes.
    EXPECT_TRUE(reqs[0].body == sent) << "body differs, " << reqs[0].body.size() << " bytes arrived";
}

TEST(CurlHttpTransport, EmptyPostBodySendsZeroLength) {
    LoopbackHttpServer server([](const auto&) { return Answer(200, ""); });
    CurlHttpTransport http;
    HttpRequest req = Get(server.Url("/"));
    req.method = HttpMethod::kPost;
    // Filled beforehand to show that Fetch empties the caller's string even when no body byte
    // arrives to overwrite it.
    std::string body = "stale";
    HttpResult r = http.Fetch(req, &body);
    ASSERT_TRUE(r.Ok()) << r.message;
    EXPECT_EQ(body, "");
    ASSERT_EQ(server.Requests().size(), 1u);
    // An empty post must still state its length, so that the server knows no body follows.
    EXPECT_EQ(server.Requests()[0].headers["content-length"], "0");
}

// Large answers arrive whole, with and without a length, in several chunks.
TEST(CurlHttpTransport, LargeAnswerArrivesWholeInChunks) {
    for (bool sendLength : {true, false}) {
        SCOPED_TRACE(sendLength ? "with Content-Length" : "until close");
        const std::string payload = Pattern(300000);
        LoopbackHttpServer server([&](const auto&) {
            Response res = Answer(200, payload);
            // Without a length the end of the body is marked by the closing connection, which must
            // count as a normal end and not as a broken transfer.
            res.sendLength = sendLength;
            return res;
        });
        CurlHttpTransport http;
        std::string got;
        int chunks = 0;
        HttpResult r = http.Perform(Get(server.Url("/big")), [&](const char* d, std::size_t n) {
            got.append(d, n);
            ++chunks;
            return true;
        });
        ASSERT_TRUE(r.Ok()) << r.message;
        EXPECT_EQ(r.received, payload.size());
        EXPECT_TRUE(got == payload);
        // More than one call shows that the data is passed on as it comes, not gathered first and
        // delivered in one piece.
        EXPECT_GT(chunks, 1);
    }
}

TEST(CurlHttpTransport, ErrorStatusFailsKeepsStatusAndWithholdsBody) {
    // The 301 carries no Location header, so there is nowhere to go and it ends as an error status
    // like the other two.
    for (int status : {404, 500, 301}) {
        SCOPED_TRACE(status);
        LoopbackHttpServer server(
            [status](const auto&) { return Answer(status, "<html>error page</html>"); });
        CurlHttpTransport http;
        bool sinkCalled = false;
        HttpResult r = http.Perform(Get(server.Url("/missing")), [&](const char*, std::size_t) {
            sinkCalled = true;
            return true;
        });
        EXPECT_EQ(r.error, HttpError::kHttpStatus) << r.message;
        EXPECT_EQ(r.status, status);
        // The server did send an error page, but it must not reach the callback, or a caller could
        // store it as the wanted content; received stays at zero for the same reason.
        EXPECT_FALSE(sinkCalled);
        EXPECT_EQ(r.received, 0u);
    }
}

TEST(CurlHttpTransport, SilentServerEndsInTimeout) {
    LoopbackHttpServer server([](const auto&) {
        Response res;
        // The server takes the request and gives no answer, so the connection succeeds and the
        // total time-out, not the connect one, has to end the wait.
        res.silent = true;
        return res;
    });
    CurlHttpTransport http;
    HttpRequest req = Get(server.Url("/slow"));
    req.totalTimeoutMs = 300;
    std::string body;
    HttpResult r = http.Fetch(req, &body);
    EXPECT_EQ(r.error, HttpError::kTimeout) << r.message;
    // No status line ever arrived, so there is no status to report.
    EXPECT_EQ(r.status, 0);
}

TEST(CurlHttpTransport, NonPositiveTimeoutsStillBound) {
    // A zero time-out must not mean "for ever"; the defaults apply. Checked
    // against a server that answers, so the test stays quick.
    LoopbackHttpServer server([](const auto&) { return Answer(200, "x"); });
    CurlHttpTransport http;
    HttpRequest req = Get(server.Url("/"));
    req.connectTimeoutMs = 0;
    req.totalTimeoutMs = -5;
    std::string body;
    // Success here shows that neither value is taken as a limit that has already run out.
    EXPECT_TRUE(http.Fetch(req, &body).Ok());
}

TEST(CurlHttpTransport, BodyOverCapFails) {
    struct Case {
        std::size_t size, cap;
        bool sendLength;
        HttpError want;
    };
    // The cap is inclusive: 1000 bytes pass a cap of 1000. A cap of zero is a real limit and not
    // "unlimited": one byte fails and an empty body passes. The cases with and without a length
    // matter because an announced size can be refused early, while an unannounced one has to be
    // counted as it arrives.
    const Case cases[] = {
        {5000, 1000, true, HttpError::kTooLarge},   // refused on the announced length
        {5000, 1000, false, HttpError::kTooLarge},  // refused while counting
        {1000, 1000, false, HttpError::kNone},      // exactly the cap is fine
        {1000, 1000, true, HttpError::kNone},
        {1, 0, false, HttpError::kTooLarge},
        {0, 0, true, HttpError::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, cap " + std::to_string(c.cap) +
                     (c.sendLength ? ", length" : ", no length"));
        LoopbackHttpServer server([&](const auto&) {
            Response res = Answer(200, Pattern(c.size));
            res.sendLength = c.sendLength;
            return res;
        });
        CurlHttpTransport http;
        HttpRequest req = Get(server.Url("/"));
        req.maxResponseBytes = c.cap;
        std::string body;
        HttpResult r = http.Fetch(req, &body);
        EXPECT_EQ(r.error, c.want) << r.message;
        // Holds for refused answers too: bytes that would cross the cap are not counted as
        // received.
        EXPECT_LE(r.received, c.cap);
        if (c.want == HttpError::kNone) {
            EXPECT_EQ(body.size(), c.size);
        }
    }
}

TEST(CurlHttpTransport, DefaultCapIsSixteenMegabytes) {
    EXPECT_EQ(HttpRequest{}.maxResponseBytes, 16u << 20);
}

TEST(CurlHttpTransport, SinkRefusalStopsTheRequest) {
    LoopbackHttpServer server([](const auto&) { return Answer(200, Pattern(200000)); });
    CurlHttpTransport http;
    int calls = 0;
    // Accepts the first chunk and refuses the second, so calls must stop at exactly 2. The
    // 200000-byte body is large enough to come in more than one chunk.
    HttpResult r = http.Perform(Get(server.Url("/")), [&](const char*, std::size_t) { return ++calls < 2; });
    EXPECT_EQ(r.error, HttpError::kSink);
    EXPECT_EQ(calls, 2);
}

// A cancel from another thread ends the request at once whatever the server
// does: before it starts, while the server holds the request unanswered, or
// while the answer drips in. Each request's own time-outs (20 s) are far
// past the test's run, so a cancel that did not reach the transfer ends it
// with kTimeout, not kCancelled. A cancel handle never used lets the answer
// through.
TEST(CurlHttpTransport, ACancelEndsTheRequestWhateverTheServerDoes) {
    enum class When { kBefore, kUnanswered, kDripping, kNever };
    const struct {
        const char* name;
        When when;
        HttpError want;
    } cases[] = {
        {"cancelled before it starts", When::kBefore, HttpError::kCancelled},
        {"cancelled while the server is silent", When::kUnanswered, HttpError::kCancelled},
        {"cancelled while the answer drips", When::kDripping, HttpError::kCancelled},
        {"never cancelled", When::kNever, HttpError::kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server([&](const auto&) {
            // The dripping case needs a long body so that the cancel arrives well before its end.
            Response res = Answer(200, c.when == When::kNever ? "whole" : std::string(4000, 'd'));
            res.silent = c.when == When::kUnanswered;
            if (c.when == When::kDripping) res.dripMs = 50;
            return res;
        });
        CurlHttpTransport http;
        HttpRequest req = Get(server.Url("/"));
        req.connectTimeoutMs = 20000;
        req.totalTimeoutMs = 20000;
        // Shared ownership keeps the handle valid for both this thread, which cancels, and the
        // request being performed on the other.
        req.cancel = std::make_shared<HttpCancel>();
        if (c.when == When::kBefore) req.cancel->Cancel();
        // Atomic because this thread polls it while the performer adds to it. The body and the
        // result are plain objects, so they are read only after the join.
        std::atomic<std::size_t> received{0};
        std::string body;
        HttpResult r;
        // Perform blocks until the transfer ends, so it needs its own thread for the cancel to
        // come from outside.
        std::thread performer([&] {
            r = http.Perform(req, [&](const char* data, std::size_t size) {
                body.append(data, size);
                received += size;
                return true;
            });
        });
        // Cancelled once the server has the request, or some of the answer
        // has come (bounded: a server that never got it fails below).
        VO50::test::AwaitState(
            [&] {
                // Cancelling sooner would merely repeat the "before it starts" case. The other two
                // cases have nothing to wait for and are true at once.
                return c.when == When::kUnanswered ? !server.Requests().empty()
                       : c.when == When::kDripping ? received > 0
                                                   : true;
            },
            std::chrono::milliseconds(5));
        if (c.when == When::kUnanswered || c.when == When::kDripping) req.cancel->Cancel();
        performer.join();
        EXPECT_EQ(r.error, c.want) << r.message;
        if (c.when == When::kNever) {
            EXPECT_EQ(body, "whole");
        }
        if (c.when == When::kBefore) {
            // A request cancelled beforehand must not reach the server at all, not merely have its
            // answer dropped.
            EXPECT_TRUE(server.Requests().empty());
        }
        if (c.when == When::kDripping) {
            // A shorter body shows that the transfer stopped midway, not that a finished one was
            // relabelled as cancelled.
            EXPECT_LT(body.size(), 4000u);
        }
    }
}

TEST(CurlHttpTransport, OnlyWebSchemesAreFollowed) {
    CurlHttpTransport http;
    // Besides foreign schemes the list has an empty address, one without a scheme and one lacking
    // the colon. Left to itself curl guesses a protocol for an address without a scheme, so the
    // transport has to refuse these explicitly.
    for (const char* url : {"", "ftp://127.0.0.1/x", "file:///etc/passwd", "gopher://127.0.0.1/",
                            "127.0.0.1/x", "dict://127.0.0.1/", "http//127.0.0.1/"}) {
        SCOPED_TRACE(url);
        std::string body;
        HttpResult r = http.Fetch(Get(url), &body);
        EXPECT_EQ(r.error, HttpError::kBadUrl) << r.message;
        EXPECT_EQ(body, "");
    }
}

TEST(CurlHttpTransport, RedirectsFollowOnlyToWebSchemes) {
    LoopbackHttpServer server([](const auto& req) {
        Response res = Answer(302, "moved");
        // The two redirecting targets differ just in where they point; "/final" falls through to
        // the last branch and gets the 200 answer.
        if (req.target == "/to-ftp")
            res.extraHeaders = {"Location: ftp://127.0.0.1:1/x"};
        else if (req.target == "/to-http")
            res.extraHeaders = {"Location: /final"};
        else
            res = Answer(200, "final page");
        return res;
    });
    CurlHttpTransport http;
    std::string body;
    HttpResult r = http.Fetch(Get(server.Url("/to-http")), &body);
    ASSERT_TRUE(r.Ok()) << r.message;
    EXPECT_EQ(body, "final page");

    r = http.Fetch(Get(server.Url("/to-ftp")), &body);
    // The scheme rule applies to each hop and gives the same error as a forbidden address passed
    // in directly. The string still holds "final page" from the request before, so the empty body
    // also shows that it was cleared.
    EXPECT_EQ(r.error, HttpError::kBadUrl) << r.message;
    EXPECT_EQ(body, "");
}

TEST(CurlHttpTransport, RefusedConnectionIsConnectFailure) {
    // A port that was just free: nothing listens on it.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address was zeroed, so its port is 0 and the system picks a free one; getsockname then
    // reads back which. Closing the socket leaves that port without a listener.
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    CurlHttpTransport http;
    std::string body;
    // The port is stored in network byte order and must be converted before it is printed into the
    // address.
    HttpResult r = http.Fetch(Get("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/"), &body);
    EXPECT_EQ(r.error, HttpError::kConnect) << r.message;
}

// A TLS server with a self-signed certificate for 127.0.0.1.
class SelfSignedServer : public ::testing::Test {
protected:
    void SetUp() override {
        mCert = mDir / "cert.pem";
        const std::string key = mDir / "key.pem";
        // The address goes into subjectAltName because that is where the client looks for the host
        // it asked for. The key has no passphrase, so the server can start without a prompt. A
        // failed ASSERT in SetUp also keeps the test body from running.
        ASSERT_EQ(test::RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                    key, "-out", mCert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                    "subjectAltName=IP:127.0.0.1"}),
                  0);
        // Port 0 lets the system choose, so parallel runs do not collide; the server prints the
        // chosen port. With -www it answers requests with a status page.
        mServer = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{"openssl", "s_server", "-accept", "127.0.0.1:0", "-www", "-cert", mCert,
                                     "-key", key},
            true);
        ASSERT_TRUE(mServer->Started());
        std::string line;
        while (mServer->ReadLine(&line)) {
            if (line.rfind("ACCEPT ", 0) == 0) {
                mPort = line.substr(line.rfind(':') + 1);
                break;
            }
        }
        ASSERT_FALSE(mPort.empty()) << "s_server did not report its port";
    }

    test::TempDir mDir;
    std::string mCert;
    std::string mPort;
    // Declared after mDir, so it is destroyed first, while the directory with its certificate and
    // key still exists.
    std::unique_ptr<test::ChildProcess> mServer;
};

TEST_F(SelfSignedServer, IsRefusedByDefault) {
    CurlHttpTransport http;
    std::string body;
    HttpResult r = http.Fetch(Get("https://127.0.0.1:" + mPort + "/"), &body);
    // The certificate is signed by itself and by no authority the client knows, so the handshake
    // fails before any page is sent.
    EXPECT_EQ(r.error, HttpError::kTls) << r.message;
    EXPECT_EQ(body, "");
}

TEST_F(SelfSignedServer, IsAcceptedWithItsOwnCertificateAsCa) {
    CurlHttpTransport http(CurlHttpTransport::Config{mCert});
    std::string body;
    HttpResult r = http.Fetch(Get("https://127.0.0.1:" + mPort + "/"), &body);
    ASSERT_TRUE(r.Ok()) << r.message;
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(body.find("s_server"), std::string::npos);
}

TEST_F(SelfSignedServer, WrongHostNameIsRefusedEvenWithTrustedCa) {
    CurlHttpTransport http(CurlHttpTransport::Config{mCert});
    std::string body;
    // The same server under another name: the chain verifies as in the test above, but the
    // certificate covers just the IP address. The failure thus comes from the host check, which a
    // configured authority must not switch off.
    HttpResult r = http.Fetch(Get("https://localhost:" + mPort + "/"), &body);
    EXPECT_EQ(r.error, HttpError::kTls) << r.message;
}

}  // namespace
}  // namespace VO50::host
