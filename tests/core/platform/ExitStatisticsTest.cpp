#include "core/platform/ExitStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"
#include "core/foundation/TSimpleHttp.h"
#include "core/host/folders/fake/FakeFolders.h"
#include "core/host/http/curl/CurlHttpTransport.h"
#include "core/platform/TGameState.h"
#include "tests/core/foundation/support/TestFolder.h"
#include "tests/core/host/http/LoopbackHttpServer.h"
#include "tests/core/platform/TestPlatform.h"

namespace VO50 {
namespace {

using host::test::LoopbackHttpServer;
using test::LogCapture;
using test::ReadFileBytes;
using test::TestFolder;
using test::WriteFileBytes;
using Request = LoopbackHttpServer::Request;
using Response = LoopbackHttpServer::Response;

const std::string kDisabling = "<postsettings><disablepostmetrics until=\"-1\"/></postsettings>";
const std::string kAllowing = "<postsettings><other/></postsettings>";

// Decodes one application/x-www-form-urlencoded value.
std::string FormDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The names of the body's fields in order, and each value decoded.
std::vector<std::pair<std::string, std::string>> FormFields(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> fields;
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(start, end - start);
        const size_t eq = pair.find('=');
        fields.emplace_back(pair.substr(0, eq), FormDecode(pair.substr(eq + 1)));
        start = end + 1;
    }
    return fields;
}

class ExitStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSimpleHttp::SetTransport(std::make_shared<host::CurlHttpTransport>());
        // Names resolved once are kept: each test starts from an empty map.
        ClearFileMap();
        SetFileFolders(user.Path().c_str(), user.Path().c_str(), user.Path().c_str());
        SetExitStatisticsTimeouts(5000, 10000);
        SetSetting(SettingKeys::kPostMetrics, "1");
        SetSetting(SettingKeys::kGameName, "Velmora");
    }
    void TearDown() override {
        ClearSettings();
        ClearFileMap();
        SetFileFolders("", "", "");
        SetExitStatisticsTimeouts(0, 0);
        TSimpleHttp::SetTransport(nullptr);
    }

    // Points the exchanges at the server, over plain HTTP.
    void Use(const LoopbackHttpServer& server) {
        SetSetting(SettingKeys::kSite, str::Format("127.0.0.1:%d", server.Port()));
        SetSetting(SettingKeys::kSitePlainHttp, "1");
    }
    std::string PostSettings() const { return ReadFileBytes(user / "postsettings.xml"); }
    void KeepPostSettings(const std::string& text) { WriteFileBytes(user / "postsettings.xml", text); }
    void WriteMetrics(const std::string& text) { WriteFileBytes(user / "metrics.txt", text); }

    LogCapture log;
    TestFolder user;
};

// --- the post settings ----------------------------------------------------------

TEST(PostSettingsRule, UntilDates) {
    const struct {
        const char* name;
        std::string text;
        int today;
        bool disabled;
    } cases[] = {
        {"minus one, for good", "<p><disablepostmetrics until=\"-1\"/></p>", 20240101, true},
        {"minus one, far ahead", "<p><disablepostmetrics until=\"-1\"/></p>", 29991231, true},
        {"zero", "<p><disablepostmetrics until=\"0\"/></p>", 20240101, false},
        {"the day before", "<p><disablepostmetrics until=\"20301231\"/></p>", 20301230, true},
        {"the day itself", "<p><disablepostmetrics until=\"20301231\"/></p>", 20301231, false},
        {"after", "<p><disablepostmetrics until=\"20301231\"/></p>", 20310101, false},
        {"digits then text, as atoi", "<p><disablepostmetrics until=\"20301231x\"/></p>", 20301230, true},
        {"not a number", "<p><disablepostmetrics until=\"soon\"/></p>", 20301230, false},
        {"no attribute", "<p><disablepostmetrics/></p>", 20301230, false},
        {"no element", "<p><other until=\"-1\"/></p>", 20301230, false},
        {"only the first element counts", "<p><disablepostmetrics/><disablepostmetrics until=\"-1\"/></p>",
         20301230, false},
        {"deeper elements do not count", "<p><x><disablepostmetrics until=\"-1\"/></x></p>", 20301230, false},
        {"any root name", "<whatever><disablepostmetrics until=\"-5\"/></whatever>", 20301230, true},
        {"no XML", "Internal error", 20301230, false},
        {"empty", "", 20301230, false},
        {"huge number", "<p><disablepostmetrics until=\"99999999999999\"/></p>", 20301230, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPostMetricsDisabledText(c.text.data(), c.text.size(), c.today), c.disabled);
    }
}

TEST_F(ExitStatisticsTest, AMissingFileDisablesNothingAndTheKeptFileIsRead) {
    EXPECT_FALSE(IsPostMetricsDisabledOn(20240101));
    KeepPostSettings("<p><disablepostmetrics until=\"20301231\"/></p>");
    EXPECT_TRUE(IsPostMetricsDisabledOn(20301230));
    EXPECT_FALSE(IsPostMetricsDisabledOn(20301231));
}

TEST_F(ExitStatisticsTest, AtStartUpOnlyTheKeptFileDecides) {
    LoopbackHttpServer server([](const Request&) { return LoopbackHttpServer::Answer(200, kAllowing); });
    Use(server);
    EXPECT_TRUE(FetchPostSettings(false));
    KeepPostSettings(kDisabling);
    EXPECT_FALSE(FetchPostSettings(false));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(ExitStatisticsTest, PostMetricsOffSendsNothing) {
    LoopbackHttpServer server([](const Request&) { return LoopbackHttpServer::Answer(200, kAllowing); });
    Use(server);
    WriteMetrics("a,b,c\r\n");
    for (const char* value : {"0", "", "true"}) {
        SCOPED_TRACE(value);
        SetSetting(SettingKeys::kPostMetrics, value);
        EXPECT_FALSE(FetchPostSettings(false));
        EXPECT_FALSE(FetchPostSettings(true));
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(ExitStatisticsTest, TheGetAsksForTheGamesSettingsWithAnEncodedName) {
    LoopbackHttpServer server([](const Request&) { return LoopbackHttpServer::Answer(200, kAllowing); });
    Use(server);
    const struct {
        const char* gameName;
        const char* param;
        const char* target;
    } cases[] = {
        {"Velmora", "", "/servlet/postSettings?game=Velmora"},
        {"Velmora & Friends=1", "", "/servlet/postSettings?game=Velmora%20%26%20Friends%3D1"},
        {"Velmora", "?id=7&lang=de", "/servlet/postSettings?id=7&lang=de"},
    };
    for (const auto& c : cases) {
        SetSetting(SettingKeys::kGameName, c.gameName);
        SetSetting(SettingKeys::kPostSettingsParam, c.param);
        EXPECT_TRUE(FetchPostSettings(true));
    }
    const std::vector<Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].method, "GET");
        EXPECT_EQ(requests[i].target, cases[i].target);
    }
}

TEST_F(ExitStatisticsTest, AQueryThatIsNoPlainUrlTextIsNotSent) {
    LoopbackHttpServer server([](const Request&) { return LoopbackHttpServer::Answer(200, kAllowing); });
    Use(server);
    SetSetting(SettingKeys::kPostSettingsParam, "?game=a b");
    EXPECT_TRUE(FetchPostSettings(true));  // the kept file still decides
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(log.Has("is not plain URL text"));
}

TEST_F(ExitStatisticsTest, OnlyAGoodXmlAnswerReplacesTheKeptSettings) {
    const struct {
        const char* name;
        int status;
        std::string body;
        bool replaced;
        bool mayPost;
    } cases[] = {
        {"server error with a disabling body", 500, kDisabling, false, true},
        {"not found", 404, "", false, true},
        {"2xx but no XML", 200, "<html>oops", false, true},
        {"2xx empty", 200, "", false, true},
        {"2xx disabling", 200, kDisabling, true, false},
        {"2xx allowing", 200, kAllowing, true, true},
    };
    const std::string kept = "<kept><disablepostmetrics until=\"0\"/></kept>";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server(
            [&](const Request&) { return LoopbackHttpServer::Answer(c.status, c.body); });
        Use(server);
        KeepPostSettings(kept);
        EXPECT_EQ(FetchPostSettings(true), c.mayPost);
        EXPECT_EQ(PostSettings(), c.replaced ? c.body : kept);
        EXPECT_EQ(server.Requests().size(), 1u);
    }
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(user.Path()))
        files += e.path().filename() != "metrics.txt";
    EXPECT_EQ(files, 1);
}

TEST_F(ExitStatisticsTest, WithoutASiteNothingIsSentAndOneLineSaysSo) {
    WriteMetrics("a,b\r\n");
    EXPECT_FALSE(FetchPostSettings(true));
    PostExitStats();
    EXPECT_EQ(log.Count("no site is set"), 2);  // one for each exchange asked for
    EXPECT_FALSE(std::filesystem::exists(user / "postsettings.xml"));
}

TEST_F(ExitStatisticsTest, ASiteThatIsNoHostNameIsRefused) {
    LoopbackHttpServer server([](const Request&) { return LoopbackHttpServer::Answer(200, kAllowing); });
    SetSetting(SettingKeys::kSitePlainHttp, "1");
    for (std::string site : {"127.0.0.1:" + std::to_string(server.Port()) + "/x?",
                             "user@127.0.0.1:" + std::to_string(server.Port())}) {
        SCOPED_TRACE(site);
        SetSetting(SettingKeys::kSite, site.c_str());
        FetchPostSettings(true);
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(log.Count("is no host name"), 2);
}

TEST_F(ExitStatisticsTest, WithoutThePlainHttpSettingTheSiteIsAskedOverHttps) {
    // The loopback server speaks plain HTTP, so an HTTPS request never makes
    // a request it can read; its handshake waits for the time-out, after
    // which nothing is to be posted either.
    LoopbackHttpServer server([](const Request&) { return LoopbackHttpServer::Answer(200, kDisabling); });
    Use(server);
    SetSetting(SettingKeys::kSitePlainHttp, "0");
    SetExitStatisticsTimeouts(1000, 1500);
    EXPECT_FALSE(FetchPostSettings(true));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(std::filesystem::exists(user / "postsettings.xml"));
}

// What the program asked of the transfers it started: the longest time-outs
// it gave them. A request's thread calls it.
class TimeOutsAsked : public host::HttpTransport {
public:
    explicit TimeOutsAsked(std::shared_ptr<host::HttpTransport> inner) : mInner(std::move(inner)) {}
    host::HttpResult Perform(const host::HttpRequest& request, const host::HttpSink& sink) override {
        mConnectMs = std::max(mConnectMs.load(), request.connectTimeoutMs);
        mTotalMs = std::max(mTotalMs.load(), request.totalTimeoutMs);
        return mInner->Perform(request, sink);
    }
    long ConnectMs() const { return mConnectMs; }
    long TotalMs() const { return mTotalMs; }

private:
    std::shared_ptr<host::HttpTransport> mInner;
    std::atomic<long> mConnectMs{0}, mTotalMs{0};
};

// A machine too busy to end a transfer on its own time-out: every request's
// time-outs stretched past any case's length, so that only the program's
// cancel ends it.
class LateTimeOuts : public host::HttpTransport {
public:
    host::HttpResult Perform(const host::HttpRequest& request, const host::HttpSink& sink) override {
        host::HttpRequest late = request;
        late.connectTimeoutMs = late.totalTimeoutMs = 30 * 60 * 1000;
        return mCurl.Perform(late, sink);
    }

private:
    host::CurlHttpTransport mCurl;
};

// The exchange's budget is the program's own clock. On a busy machine a
// request may still be on its way when a short budget runs out, which says
// nothing of what the site does: a case is tried again with twice the
// budget until the site has had the requests it is about. A budget of
// minutes only ends a run where they never arrive.
constexpr long kMostBudgetMs = 4 * 60 * 1000;
// Ends a hang: the exchanges end by the budget, never by this.
constexpr auto kHang = std::chrono::minutes(3);

// A site that takes the request and never answers: the fetch ends with the
// time-out, the kept settings stay, and the post is not sent to the same
// silent site (shutdown would wait a second time-out on it).
TEST_F(ExitStatisticsTest, ASilentServerIsAbandonedWithinTheTimeOutAndGetsNoPost) {
    std::vector<Request> requests;
    long budgetMs = 400;
    for (;; budgetMs *= 2) {
        LoopbackHttpServer server([](const Request&) {
            Response r;
            r.silent = true;
            return r;
        });
        Use(server);
        auto asked = std::make_shared<TimeOutsAsked>(std::make_shared<host::CurlHttpTransport>());
        TSimpleHttp::SetTransport(asked);
        KeepPostSettings(kAllowing);
        WriteMetrics("line\r\n");
        SetExitStatisticsTimeouts(budgetMs / 2, budgetMs);
        const auto start = std::chrono::steady_clock::now();
        // As the engine does at shutdown.
        if (FetchPostSettings(true)) PostExitStats();
        EXPECT_LT(std::chrono::steady_clock::now() - start, kHang);
        requests = server.Requests();
        if (requests.empty() && budgetMs < kMostBudgetMs) continue;
        SCOPED_TRACE(budgetMs);
        // Bounded by the time-out, not by the server: the transfer was
        // given no more than the budget.
        EXPECT_GT(asked->TotalMs(), 0);
        EXPECT_LE(asked->TotalMs(), budgetMs);
        EXPECT_LE(asked->ConnectMs(), budgetMs / 2);
        break;
    }
    EXPECT_EQ(PostSettings(), kAllowing);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_TRUE(log.Has("Exit statistics: the post settings were not fetched in time; nothing is posted."));
    EXPECT_FALSE(log.Has("PostMetrics{"));
}

// The shutdown's fetch and post share one budget: a site that takes the
// request and never answers, or drips its answer a byte at a time, has its
// request cancelled when the budget runs out, with a log line, and the
// program goes on once the request's thread has ended, also where the
// transfer's own time-out would come late. Without the budget each silent
// exchange waited out its own time-out (20 s), and a drip could hold it as
// long; without the cancel a late time-out left the request running as the
// program ended (here, for half an hour). Where the fetch is to be answered
// before the post stalls, the budget leaves a busy machine the time for it.
TEST_F(ExitStatisticsTest, TheShutdownsExchangeIsCancelledWhenItsBudgetRunsOutWhateverTheSiteDoes) {
    Response silent;
    silent.silent = true;
    Response drip = LoopbackHttpServer::Answer(200, kAllowing + std::string(4000, ' '));
    drip.dripMs = 100;
    const Response allow = LoopbackHttpServer::Answer(200, kAllowing);
    const struct {
        const char* name;
        Response get;
        Response post;
        size_t requests;
        long budgetMs;
        bool lateTimeOuts;
    } cases[] = {
        {"the fetch never answered", silent, allow, 1, 600, false},
        {"the fetch never answered, its time-out late", silent, allow, 1, 600, true},
        {"the fetch dripped", drip, allow, 1, 600, false},
        {"the post never answered", allow, silent, 2, 4000, false},
        {"the post dripped", allow, drip, 2, 4000, false},
    };
    for (const auto& c : cases) {
        for (long budgetMs = c.budgetMs;; budgetMs *= 2) {
            SCOPED_TRACE(std::string(c.name) + ", budget " + std::to_string(budgetMs) + " ms");
            LoopbackHttpServer server([&](const Request& r) { return r.method == "GET" ? c.get : c.post; });
            Use(server);
            std::shared_ptr<host::HttpTransport> transport;
            if (c.lateTimeOuts)
                transport = std::make_shared<LateTimeOuts>();
            else
                transport = std::make_shared<host::CurlHttpTransport>();
            auto asked = std::make_shared<TimeOutsAsked>(transport);
            TSimpleHttp::SetTransport(asked);
            WriteMetrics("line\r\n");
            SetExitStatisticsTimeouts(budgetMs / 2, budgetMs);
            const std::string cancelled = "Exit statistics: the site did not answer within " +
                                          std::to_string(budgetMs) +
                                          " ms; the request is cancelled and the program ends without it.";
            const int before = log.Count(cancelled);
            const auto start = std::chrono::steady_clock::now();
            SendExitStatistics();
            // No request is left running as the program ends.
            EXPECT_TRUE(TSimpleHttp::WaitForRequests(0));
            EXPECT_LT(std::chrono::steady_clock::now() - start, kHang);
            TSimpleHttp::SetTransport(std::make_shared<host::CurlHttpTransport>());
            if (server.Requests().size() < c.requests && budgetMs < kMostBudgetMs) continue;
            // Bounded by the budget, not by the server: no transfer was given
            // more than the budget.
            EXPECT_LE(asked->TotalMs(), budgetMs);
            EXPECT_EQ(log.Count(cancelled), before + 1) << log.Text();
            EXPECT_EQ(log.Count("has not ended"), 0) << log.Text();
            EXPECT_EQ(server.Requests().size(), c.requests);
            break;
        }
    }
}

// --- the post -----------------------------------------------------------------------

TEST_F(ExitStatisticsTest, ThePostCarriesTheSixFieldsInOrderEncoded) {
    LoopbackHttpServer server([](const Request&) { return LoopbackHttpServer::Answer(200, "ignored"); });
    Use(server);
    SetSetting(SettingKeys::kZvGameHandle, "velmora&co");
    SetSetting(SettingKeys::kVersion, "1.2.3.4");
    SetSetting(SettingKeys::kPortalName, "a portal");
    SetSetting(SettingKeys::kPostMetricsId, "id=42");
    const std::string metrics = "start,\"x\",1\r\nend&more=+%\r\n";
    WriteMetrics(metrics);
    PostExitStats();

    const std::vector<Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/servlet/exitStats");
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].body,
              "game=velmora%26co&game_version=1.2.3.4&game_variant=windows&portalname=a%20portal&guid=id%3D42"
              "&game_data=start%2C%22x%22%2C1%0D%0Aend%26more%3D%2B%25%0D%0A");
    EXPECT_TRUE(
        log.Has("PostMetrics{ game = 'velmora&co', game_version = '1.2.3.4', game_variant = 'windows', "
                "portalname = 'a portal', guid = 'id=42' }"));
    EXPECT_EQ(ReadFileBytes(user / "metrics.txt"), metrics);  // left as it was
}

// A game without a handle of its own is named as the post settings name it,
// in the post and in its log line alike.
TEST_F(ExitStatisticsTest, WithoutAGameHandleThePostAndItsLogLineNameTheGame) {
    LoopbackHttpServer server([](const Request&) { return LoopbackHttpServer::Answer(200, ""); });
    Use(server);
    SetSetting(SettingKeys::kGameName, "quillane");
    WriteMetrics("m");
    PostExitStats();
    const std::vector<Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto fields = FormFields(requests[0].body);
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[0], std::make_pair(std::string("game"), std::string("quillane")));
    EXPECT_TRUE(log.Has("PostMetrics{ game = 'quillane', game_version = ''"));
}

TEST_F(ExitStatisticsTest, TheGuidDefaultsToTheComputerIdentifier) {
    LoopbackHttpServer server([](const Request&) { return LoopbackHttpServer::Answer(200, ""); });
    Use(server);
    SetSetting(SettingKeys::kComputerId, "C0FFEE");
    WriteMetrics("m");
    PostExitStats();
    const std::vector<Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto fields = FormFields(requests[0].body);
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[4], std::make_pair(std::string("guid"), std::string("C0FFEE")));
}

TEST_F(ExitStatisticsTest, TheMetricsAreCutWhereTheyMustBe) {
    const std::string big(70000, 'm');
    const struct {
        const char* name;
        std::string file;
        bool sent;
        std::string data;
    } cases[] = {
        {"longer than 64 KiB", big, true, big.substr(0, 65536)},
        {"exactly 64 KiB", big.substr(0, 65536), true, big.substr(0, 65536)},
        {"a zero byte", std::string("abc\0def", 7), true, "abc"},
        {"a zero byte first", std::string("\0abc", 4), false, ""},
        {"empty", "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server([](const Request&) { return LoopbackHttpServer::Answer(200, ""); });
        Use(server);
        WriteMetrics(c.file);
        PostExitStats();
        const std::vector<Request> requests = server.Requests();
        ASSERT_EQ(requests.size(), c.sent ? 1u : 0u);
        if (!c.sent) continue;
        const auto fields = FormFields(requests[0].body);
        ASSERT_EQ(fields.size(), 6u);
        EXPECT_EQ(fields[5].first, "game_data");
        EXPECT_EQ(fields[5].second, c.data);
    }
}

TEST_F(ExitStatisticsTest, AMissingMetricsFileSendsNothing) {
    LoopbackHttpServer server([](const Request&) { return LoopbackHttpServer::Answer(200, ""); });
    Use(server);
    PostExitStats();
    EXPECT_TRUE(server.Requests().empty());
}

// --- at engine shutdown ------------------------------------------------------------

TEST_F(ExitStatisticsTest, ShutdownFetchesAndPostsIntoTheUserFolderAfterThePlatformDataIsGone) {
    LoopbackHttpServer server(
        [](const Request& r) { return LoopbackHttpServer::Answer(200, r.method == "GET" ? kAllowing : ""); });
    TestFolder root;
    TPlatformServices services;
    services.folders = std::make_unique<host::FakeFolders>(root.Path());
    services.time = std::make_unique<FakeTimeSource>();
    auto* data = new TPlatformData(std::move(services));
    data->SetupFolders(data->GetGameName());
    const std::string userFolder = data->GetUserFolder().CStr();
    ASSERT_FALSE(userFolder.empty());
    WriteFileBytes(userFolder + "/metrics.txt", "line\r\n");
    Use(server);
    auto* platform = new TPlatform(data, TPlatform::EngineStartUp{});
    TGameState::DeleteInstance();
    EXPECT_TRUE(server.Requests().empty());  // start-up only reads the kept file
    delete platform;

    const std::vector<Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(ReadFileBytes(userFolder + "/postsettings.xml"), kAllowing);
    EXPECT_NE(requests[1].body.find("game_data=line%0D%0A"), std::string::npos);
}

}  // namespace
}  // namespace VO50
