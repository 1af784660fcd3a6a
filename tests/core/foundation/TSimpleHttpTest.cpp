/*
 * Puts an HTTP client that works on its own threads through whole requests and polls its status: 0
 * while one runs, 1 on success, 2 on failure or before a Send, 3 when the output file cannot be
 * written. A round is Open, AddParam, Send, then WaitDone, with a loopback server recording what
 * arrives. The transport is static, so the fixture sets it before a test and clears it afterwards.
 * Several tests put old content in the output file first, to see that a failed or dropped request
 * leaves it alone. HeldTransport replaces the network where the test decides when a request goes
 * on.
 */
#include "core/foundation/TSimpleHttp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "core/host/http/HttpTransport.h"
#include "core/host/http/curl/CurlHttpTransport.h"
#include "tests/core/foundation/support/TestFolder.h"
#include "tests/core/host/http/LoopbackHttpServer.h"
#include "tests/core/host/support/Process.h"
#include "tests/support/AwaitState.h"

namespace VO50 {
namespace {

using host::test::LoopbackHttpServer;
using Response = LoopbackHttpServer::Response;
constexpr auto Answer = &LoopbackHttpServer::Answer;

// Letter i is (7 * i + i / 253) mod 26 places past 'a': byte 1 is 'h', and byte 253 is (1771 + 1)
// mod 26 = 4, an 'e'. Without the i / 253 term the text would repeat every 26 bytes, and a lost
// block of that length would leave the letters after it unchanged.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = char('a' + (i * 7 + i / 253) % 26);
    return s;
}

// Polls as a caller does; gives up only where a hang would go on.
int WaitDone(const TSimpleHttp& http) {
    // The status is read again after the wait, so a request still running when the wait gives up
    // comes back as 0 and fails the caller's check.
    test::AwaitState([&] { return http.GetStatus() != 0; }, std::chrono::milliseconds(5));
    return http.GetStatus();
}

// Sorted because a directory iterator gives no fixed order. Callers compare the whole list, so a
// temporary file left beside the expected one shows up as a difference.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class TSimpleHttpTest : public ::testing::Test {
protected:
    // The real transport, as the engine installs it.
    void SetUp() override { TSimpleHttp::SetTransport(std::make_shared<host::CurlHttpTransport>()); }
    // The transport belongs to the class, not to one client, and would otherwise pass on to the
    // next test.
    void TearDown() override { TSimpleHttp::SetTransport(nullptr); }
    test::TestFolder mDir;
    test::LogCapture mLog;
};

// Encoding goes byte by byte, as % and two upper-case hex digits: a space becomes %20, not +, and
// the two UTF-8 bytes of an accented e become %C3%A9.
TEST(UrlEncode, EncodesEveryByteOutsideTheUnreservedSet) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b&c", "a%20b%26c"},
        {"=?/#+%", "%3D%3F%2F%23%2B%25"},
        {"'\";<>\\`|{}[]^@$,:!*()", "%27%22%3B%3C%3E%5C%60%7C%7B%7D%5B%5D%5E%40%24%2C%3A%21%2A%28%29"},
        {"\r\n\t\x7f", "%0D%0A%09%7F"},
        {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(UrlEncode(c.in), str(c.out));
    }
}

// Open alone starts nothing. With no request the status reads as failed rather than as running, so
// a caller that polls for a non-zero status does not wait forever.
TEST_F(TSimpleHttpTest, StatusWithoutARequestIsFailed) {
    TSimpleHttp http;
    EXPECT_EQ(http.GetStatus(), 2);
    http.Open("http://127.0.0.1:1/", false, "");
    EXPECT_EQ(http.GetStatus(), 2);
}

TEST_F(TSimpleHttpTest, WithoutATransportEveryRequestFails) {
    TSimpleHttp::SetTransport(nullptr);
    TSimpleHttp http;
    http.Open("http://127.0.0.1:1/", false, "");
    // The status is read below without WaitDone, so the failure has to be in place by the time
    // Send returns.
    http.Send(0);
    EXPECT_EQ(http.GetStatus(), 2);
    EXPECT_EQ(mLog.Count("HTTP request: no transport installed"), 1);
}

TEST_F(TSimpleHttpTest, GetAddsEncodedParametersToTheQuery) {
    LoopbackHttpServer server([](const auto& req) { return Answer(200, "got " + req.target); });
    TSimpleHttp http;
    const struct {
        std::string path, expected;
    } cases[] = {
        {"/servlet/postSettings", "/servlet/postSettings?name=a%20b%26c&x%3Dy=1%2F2"},
        {"/q?v=1", "/q?v=1&name=a%20b%26c&x%3Dy=1%2F2"},
    };
    // One client serves both rounds, so Open has to drop the parameters of the round before, or
    // the second target would carry them twice. The second path already has a query, so its first
    // parameter is joined with & instead of ?.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        http.Open(server.Url(c.path).c_str(), false, "");
        http.AddParam("name", "a b&c");
        http.AddParam("x=y", "1/2");
        http.Send(0);
        ASSERT_EQ(WaitDone(http), 1);
        EXPECT_EQ(http.GetResponse(), str(("got " + c.expected).c_str()));
        EXPECT_EQ(server.Requests().back().method, "GET");
        EXPECT_EQ(server.Requests().back().target, c.expected);
    }
}

TEST_F(TSimpleHttpTest, PostSendsAFormBody) {
    LoopbackHttpServer server([](const auto&) { return Answer(200, "ok"); });
    TSimpleHttp http;
    // The second argument selects POST: the parameters go into the body and the target stays bare.
    // The & inside the name n&m becomes %26, which keeps it apart from the & between pairs.
    http.Open(server.Url("/servlet/exitStats").c_str(), true, "");
    http.AddParam("a", "1");
    http.AddParam("b", "2");
    http.AddParam("n&m", "x y;z");
    http.Send(0);
    ASSERT_EQ(WaitDone(http), 1);
    EXPECT_EQ(http.GetResponse(), str("ok"));
    ASSERT_EQ(server.Requests().size(), 1u);
    const auto req = server.Requests()[0];
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/servlet/exitStats");
    EXPECT_EQ(req.headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(req.body, "a=1&b=2&n%26m=x%20y%3Bz");
}

TEST_F(TSimpleHttpTest, LargeAnswerArrivesWholeInMemoryAndInAFile) {
    const std::string payload = Pattern(100000);
    LoopbackHttpServer server([&](const auto&) {
        Response res = Answer(200, payload);
        res.sendLength = false;
        return res;
    });
    TSimpleHttp http;
    http.Open(server.Url("/big").c_str(), false, "");
    http.Send(1);
    ASSERT_EQ(WaitDone(http), 1);
    EXPECT_EQ(http.GetReceived(), int(payload.size()));
    // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of 100000 bytes.
    EXPECT_TRUE(std::string(http.GetResponse().CStr()) == payload);

    const std::string file = mDir / "postsettings.xml";
    test::WriteFileBytes(file, "old settings");
    http.Open(server.Url("/big").c_str(), false, ("::" + file).c_str());
    http.Send(1);
    ASSERT_EQ(WaitDone(http), 1);
    EXPECT_TRUE(test::ReadFileBytes(file) == payload);
    EXPECT_EQ(FilesIn(mDir.Path()), std::vector<std::string>{"postsettings.xml"});
}

TEST_F(TSimpleHttpTest, ErrorStatusFailsAndKeepsTheOldFile) {
    for (int status : {404, 500}) {
        SCOPED_TRACE(status);
        LoopbackHttpServer server(
            [status](const auto&) { return Answer(status, "<html>error page</html>"); });
        const std::string file = mDir / "postsettings.xml";
        test::WriteFileBytes(file, "old settings");
        TSimpleHttp http;
        http.Open(server.Url("/missing").c_str(), false, ("::" + file).c_str());
        http.Send(1);
        EXPECT_EQ(WaitDone(http), 2);
        EXPECT_EQ(test::ReadFileBytes(file), "old settings");
        EXPECT_EQ(FilesIn(mDir.Path()), std::vector<std::string>{"postsettings.xml"});

        http.Open(server.Url("/missing").c_str(), false, "");
        http.Send(0);
        EXPECT_EQ(WaitDone(http), 2);
        EXPECT_EQ(http.GetResponse(), str());
    }
    // Two for the 404 round, one from the request with an output file and one from the request
    // without; the 500 round does not match this text.
    EXPECT_EQ(mLog.Count("HTTP request failed (http status): HTTP status 404"), 2);
}

TEST_F(TSimpleHttpTest, AnswerOverSixteenMegabytesFails) {
    LoopbackHttpServer server([](const auto&) {
        Response res = Answer(200, std::string((16u << 20) + 1, 'x'));
        res.sendLength = false;
        return res;
    });
    const std::string file = mDir / "big.bin";
    test::WriteFileBytes(file, "kept");
    TSimpleHttp http;
    http.Open(server.Url("/huge").c_str(), false, ("::" + file).c_str());
    http.Send(0);
    EXPECT_EQ(WaitDone(http), 2);
    EXPECT_EQ(test::ReadFileBytes(file), "kept");
    EXPECT_EQ(mLog.Count("(too large)"), 1);
}

TEST_F(TSimpleHttpTest, SilentServerEndsInTheTimeOut) {
    LoopbackHttpServer server([](const auto&) {
        Response res;
        res.silent = true;
        return res;
    });
    TSimpleHttp http;
    // Both limits are in milliseconds and short, since the server sends nothing and only a
    // time-out can end this request.
    http.SetTimeouts(200, 300);
    http.Open(server.Url("/slow").c_str(), false, "");
    http.Send(0);
    EXPECT_EQ(WaitDone(http), 2);
    EXPECT_EQ(mLog.Count("HTTP request failed (timeout)"), 1);
}

// A request dropped while the server holds it unanswered, or drips its
// answer, is cancelled, whichever way its owner lets go of it: its thread
// ends at once, not at its time-out (30 s here, far past the wait's bound),
// so the program can wait for it before it ends. Nothing is said of it and
// its file is left as it was.
TEST_F(TSimpleHttpTest, ADroppedRequestsThreadEndsAtOnceWhateverTheServerDoes) {
    enum class Drop { kOwnerEnds, kOpen, kSend };
    for (const bool silent : {true, false}) {
        for (const Drop drop : {Drop::kOwnerEnds, Drop::kOpen, Drop::kSend}) {
            SCOPED_TRACE(std::string(silent ? "a silent server, " : "a dripping server, ") +
                         (drop == Drop::kOwnerEnds ? "its owner ends"
                          : drop == Drop::kOpen    ? "opened again"
                                                   : "sent again"));
            LoopbackHttpServer server([&](const auto&) {
                Response res = Answer(200, std::string(4000, 'd'));
                res.silent = silent;
                res.dripMs = 50;
                return res;
            });
            const std::string file = mDir / "kept.xml";
            test::WriteFileBytes(file, "old");
            {
                TSimpleHttp http;
                http.SetTimeouts(30000, 30000);
                http.Open(server.Url("/slow").c_str(), false, ("::" + file).c_str());
                http.Send(0);
                // The drop must hit a request that the server already holds; dropped any earlier,
                // it might not have reached the network, and cancelling a running transfer would
                // go untested.
                test::AwaitState([&] { return !server.Requests().empty(); }, std::chrono::milliseconds(5));
                ASSERT_EQ(server.Requests().size(), 1u);
                EXPECT_EQ(http.GetStatus(), 0);
                if (drop == Drop::kOpen) {
                    http.Open(server.Url("/other").c_str(), false, "");
                    // Waited for while the client still exists, so the thread's end is the work of
                    // Open and not of the destructor. Open sends nothing by itself, so no request
                    // remains after it.
                    EXPECT_TRUE(TSimpleHttp::WaitForRequests(20000));
                }
                // The new request waits behind the first at the server,
                // which takes one at a time; it goes with its owner.
                if (drop == Drop::kSend) http.Send(0);
            }
            EXPECT_TRUE(TSimpleHttp::WaitForRequests(20000));
            EXPECT_EQ(test::ReadFileBytes(file), "old");
            EXPECT_EQ(FilesIn(mDir.Path()), std::vector<std::string>({"kept.xml"}));
            EXPECT_EQ(mLog.Count("HTTP request"), 0) << mLog.Text();
        }
    }
}

TEST_F(TSimpleHttpTest, OutputFileThatCannotBeCreatedIsStatus3) {
    LoopbackHttpServer server([](const auto&) { return Answer(200, "x"); });
    TSimpleHttp http;
    http.Open(server.Url("/").c_str(), false, ("::" + (mDir / "no/such/folder/file.xml")).c_str());
    http.Send(0);
    EXPECT_EQ(WaitDone(http), 3);
}

TEST_F(TSimpleHttpTest, OutputNameThatResolvesToNothingIsRefused) {
    LoopbackHttpServer server([](const auto&) { return Answer(200, "x"); });
    TSimpleHttp http;
    // The .. climbs out of the place that user: stands for. Such a name ends in 3, like a file
    // that cannot be created, and is logged as it was passed in.
    http.Open(server.Url("/").c_str(), false, "user:../escape.xml");
    http.Send(0);
    EXPECT_EQ(WaitDone(http), 3);
    EXPECT_EQ(mLog.Count("HTTP request: cannot write user:../escape.xml"), 1);
}

// A transport that holds each request until the test lets it go.
class HeldTransport : public host::HttpTransport {
public:
    // Counts the call, wakes WaitStarted and sleeps until the release. The wait gives up the
    // mutex, so two requests can be held here at once. Afterwards it offers four bytes to the
    // sink; a false return becomes the error kSink and is counted.
    host::HttpResult Perform(const host::HttpRequest&, const host::HttpSink& sink) override {
        std::unique_lock<std::mutex> lock(mMutex);
        ++mStarted;
        mCv.notify_all();
        mCv.wait(lock, [this] { return mReleased; });
        host::HttpResult result;
        result.status = 200;
        if (!sink("data", 4)) result.error = host::HttpError::kSink;
        mSinkRefused += result.error == host::HttpError::kSink;
        ++mFinished;
        mCv.notify_all();
        return result;
    }
    void WaitStarted(int n) {
        std::unique_lock<std::mutex> lock(mMutex);
        mCv.wait(lock, [&] { return mStarted >= n; });
    }
    // The release is lasting: requests that start later are not held. mFinished goes up before
    // Perform returns, so the client's threads may still be at work when this comes back.
    void ReleaseAndWait(int n) {
        std::unique_lock<std::mutex> lock(mMutex);
        mReleased = true;
        mCv.notify_all();
        mCv.wait(lock, [&] { return mFinished >= n; });
    }
    int SinkRefused() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSinkRefused;
    }

private:
    // Guards the counters and the flag below. One condition variable serves both directions, hence
    // notify_all and a predicate at every wait.
    std::mutex mMutex;
    std::condition_variable mCv;
    int mStarted = 0, mFinished = 0, mSinkRefused = 0;
    bool mReleased = false;
};

TEST_F(TSimpleHttpTest, AbandonedRequestStopsAndLeavesItsFile) {
    auto transport = std::make_shared<HeldTransport>();
    TSimpleHttp::SetTransport(transport);
    const std::string file = mDir / "out.xml";
    test::WriteFileBytes(file, "old");
    {
        TSimpleHttp http;
        http.Open("http://127.0.0.1/a", false, ("::" + file).c_str());
        http.Send(0);
        transport->WaitStarted(1);
        http.Send(0);  // drops the first
        transport->WaitStarted(2);
        EXPECT_EQ(http.GetStatus(), 0);
    }  // drops the second
    // Released only now that both requests are dropped, so each offers its bytes to a request
    // without an owner and both sinks refuse.
    transport->ReleaseAndWait(2);
    EXPECT_EQ(transport->SinkRefused(), 2);
    // Let the two threads finish their clean-up.
    test::AwaitState([&] { return FilesIn(mDir.Path()).size() <= 1; }, std::chrono::milliseconds(5));
    EXPECT_EQ(test::ReadFileBytes(file), "old");
    EXPECT_EQ(FilesIn(mDir.Path()), std::vector<std::string>{"out.xml"});
}

// A TLS server whose certificate no trusted authority issued.
class SelfSignedHttps : public TSimpleHttpTest {
protected:
    void SetUp() override {
        TSimpleHttpTest::SetUp();
        const std::string cert = mDir / "cert.pem", key = mDir / "key.pem";
        ASSERT_EQ(host::test::RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                          "-keyout", key, "-out", cert, "-days", "2", "-subj",
                                          "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}),
                  0);
        mServer = std::make_unique<host::test::ChildProcess>(
            std::vector<std::string>{"openssl", "s_server", "-accept", "127.0.0.1:0", "-www", "-cert", cert,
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
        ASSERT_FALSE(mPort.empty());
    }
    std::string mPort;
    std::unique_ptr<host::test::ChildProcess> mServer;
};

TEST_F(SelfSignedHttps, IsRefusedEvenWhenAskedToIgnoreTheName) {
    TSimpleHttp http;
    http.Open(("https://127.0.0.1:" + mPort + "/").c_str(), false, "");
    // Asking to ignore the name changes nothing but the log: the request still fails with status 2
    // and gives no answer text.
    http.Send(TSimpleHttp::kNoCacheWrite | TSimpleHttp::kIgnoreCertName);
    EXPECT_EQ(WaitDone(http), 2);
    EXPECT_EQ(http.GetResponse(), str());
    EXPECT_EQ(mLog.Count("certificate checks cannot be turned off"), 1);
    EXPECT_EQ(mLog.Count("Error creating connection (HTTPS)"), 1);
}

}  // namespace
}  // namespace VO50
