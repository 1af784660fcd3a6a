#include "core/platform/ExitStatistics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <tinyxml.h>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/foundation/Log.h"
#include "core/foundation/PrintableText.h"
#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"
#include "core/foundation/TFile.h"
#include "core/foundation/TSimpleHttp.h"
#include "core/foundation/WholeFile.h"
#include "core/foundation/XmlText.h"

namespace VO50 {

namespace {

constexpr const char kPostSettingsFile[] = "user:postsettings.xml";
constexpr const char kMetricsFile[] = "user:metrics.txt";
constexpr size_t kMaxMetricsBytes = 65536;
// The post settings are a few lines; anything far larger is not them.
constexpr int64_t kMaxPostSettingsBytes = 1 << 20;
// A player's quit must not wait on the network: the fetch and the post at
// shutdown share one budget, after which whatever is under way is dropped.
constexpr long kDefaultConnectMs = 1200;
constexpr long kDefaultTotalMs = 1200;
constexpr int kPollMs = 50;
// A transfer's own time-out comes this long before the budget ends, so that
// its thread has ended (and cleaned up) by the time the program goes on.
constexpr long kSettleMs = 200;
// A request still running at the budget's end is cancelled, and its thread
// ends at once; only a machine too busy to run it for this long leaves it
// running as the program ends.
constexpr long kCancelledEndMs = 3000;

long gConnectMs = kDefaultConnectMs;
long gTotalMs = kDefaultTotalMs;

using Clock = std::chrono::steady_clock;

// The end of the exchange under way. The outermost exchange opens it; the
// fetch and the post inside the shutdown's exchange use what it leaves.
bool gExchangeOpen = false;
Clock::time_point gDeadline;

class ExchangeBudget {
public:
    ExchangeBudget() : mOwner(!gExchangeOpen) {
        if (!mOwner) return;
        gExchangeOpen = true;
        gDeadline = Clock::now() + std::chrono::milliseconds(gTotalMs);
    }
    ~ExchangeBudget() {
        if (mOwner) gExchangeOpen = false;
    }
    ExchangeBudget(const ExchangeBudget&) = delete;
    ExchangeBudget& operator=(const ExchangeBudget&) = delete;

private:
    bool mOwner;
};

// The decimal number at the start of text, as atoi reads it, held to the int
// range; 0 when there is none.
int LeadingNumber(const char* text) {
    if (!text) return 0;
    errno = 0;
    const long long n = std::strtoll(text, nullptr, 10);
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return int(n);
}

bool IsLoopbackHost(const std::string& site) {
    std::string host = site;
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        host = close == std::string::npos ? std::string() : host.substr(1, close - 1);
        return host == "::1";
    }
    host = host.substr(0, host.find(':'));
    if (host == "localhost") return true;
    if (host.compare(0, 4, "127.") != 0) return false;
    return host.find_first_not_of("0123456789.") == std::string::npos;
}

// "scheme://site" for the exchanges, or empty (with its one log line) when
// nothing may be sent.
str SiteBase() {
    const str site = GetSetting(SettingKeys::kSite);
    if (site.IsEmpty()) {
        WriteLog("Exit statistics: no site is set; nothing is fetched or posted.");
        return str();
    }
    const std::string text = site.CStr();
    // A host with an optional port: nothing that could add a path, a user
    // or a second address.
    if (text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") !=
        std::string::npos) {
        WriteLog(str::Format("Exit statistics: the site '%s' is no host name; nothing is fetched or posted.",
                             PrintableText(site).CStr()));
        return str();
    }
    const bool plain = IsSettingTrue(SettingKeys::kSitePlainHttp) && IsLoopbackHost(text);
    return str(plain ? "http://" : "https://") + site;
}

// Printable ASCII without blanks: the query setting is appended as it is.
bool IsPlainUrlText(const str& text) {
    for (const char* p = text.CStr(); *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 0x20 || c >= 0x7F || c == '#') return false;
    }
    return true;
}

// What became of an exchange.
enum class TExchange { kDone, kFailed, kTimedOut };

void SayCancelled() {
    WriteLog(str::Format(
        "Exit statistics: the site did not answer within %ld ms; the request is cancelled and the program "
        "ends without it.",
        gTotalMs));
}

// Sends and waits, polling as the exchange always did, until the budget of
// the exchange runs out: then the request is cancelled (as the caller drops
// it) and the program goes on. The transfer's own time-out ends it a little
// before that.
TExchange SendAndWait(TSimpleHttp& http) {
    const long left =
        long(std::chrono::duration_cast<std::chrono::milliseconds>(gDeadline - Clock::now()).count()) -
        kSettleMs;
    if (left <= 0) {
        SayCancelled();
        return TExchange::kTimedOut;
    }
    http.SetTimeouts(std::min(gConnectMs, left), left);
    http.Send(0);
    while (http.GetStatus() == 0) {
        if (Clock::now() >= gDeadline) {
            SayCancelled();
            return TExchange::kTimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    if (http.GetStatus() == 1) return TExchange::kDone;
    if (!http.TimedOut()) return TExchange::kFailed;
    SayCancelled();
    return TExchange::kTimedOut;
}

// Writes the whole text to a temporary file beside the target and renames it
// over the target, so the kept file is always either the old or the new one.
bool ReplaceFile(const str& name, const str& text) {
    const std::string path = ResolveFileName(name, false).CStr();
    if (path.empty()) return false;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::string temp = path + ".partXXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    const char* data = text.CStr();
    size_t left = size_t(text.ByteLength());
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) {
            data += n;
            left -= size_t(n);
        }
    }
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

// False only when the site did not answer within the time-out.
bool FetchPostSettingsFile() {
    const str base = SiteBase();
    if (base.IsEmpty()) return true;
    str query = GetSetting(SettingKeys::kPostSettingsParam);
    if (query.IsEmpty()) query = str("?game=") + UrlEncode(GetSetting(SettingKeys::kGameName));
    if (!IsPlainUrlText(query)) {
        WriteLog(
            str::Format("Exit statistics: the post settings query '%s' is not plain URL text; nothing is "
                        "fetched.",
                        PrintableText(query).CStr()));
        return true;
    }
    TSimpleHttp http;
    http.Open(base + "/servlet/postSettings" + query, false, str());
    // The client logged why.
    const TExchange exchange = SendAndWait(http);
    if (exchange != TExchange::kDone) return exchange != TExchange::kTimedOut;
    const str body = http.GetResponse();
    TiXmlDocument document;
    const bool xml =
        ParseXmlText(document, body.CStr(), size_t(body.ByteLength())) == TXmlTextCheck::kParsed &&
        !document.Error() && document.RootElement();
    if (!xml) {
        WriteLog("Exit statistics: the post settings answer is no XML document; the kept settings stay.");
        return true;
    }
    if (!ReplaceFile(kPostSettingsFile, body))
        WriteLog("Exit statistics: cannot write user:postsettings.xml");
    return true;
}

// Up to kMaxMetricsBytes of the metrics file, cut at its first zero byte.
str ReadMetrics() {
    TFile file;
    if (!file.Open(kMetricsFile)) return str();
    std::vector<char> bytes(kMaxMetricsBytes);
    const size_t read = file.Read(bytes.data(), bytes.size());
    const size_t length = strnlen(bytes.data(), read);
    return str::FromBytes(bytes.data(), int(length));
}

}  // namespace

bool IsPostMetricsDisabledText(const char* text, size_t size, int today) {
    TiXmlDocument document;
    if (ParseXmlText(document, text, size) != TXmlTextCheck::kParsed || document.Error()) return false;
    const TiXmlElement* root = document.RootElement();
    const TiXmlElement* element = root ? root->FirstChildElement("disablepostmetrics") : nullptr;
    if (!element) return false;
    const int until = LeadingNumber(element->Attribute("until"));
    if (until < 0) return true;
    return until > 0 && today < until;
}

int TodayAsNumber() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return 0;
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

bool IsPostMetricsDisabledOn(int today) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(kPostSettingsFile, kMaxPostSettingsBytes, &bytes)) return false;
    return IsPostMetricsDisabledText(reinterpret_cast<const char*>(bytes.data()), bytes.size(), today);
}

bool IsPostMetricsDisabled() {
    return IsPostMetricsDisabledOn(TodayAsNumber());
}

bool FetchPostSettings(bool fetch) {
    if (!IsSettingTrue(SettingKeys::kPostMetrics)) return false;
    if (IsPostMetricsDisabled()) return false;
    if (!fetch) return true;
    ExchangeBudget budget;
    // Without a site nothing can be posted either: one log line says so.
    if (GetSetting(SettingKeys::kSite).IsEmpty()) {
        SiteBase();
        return false;
    }
    if (!FetchPostSettingsFile()) {
        // The post would go to the same silent site and wait as long again.
        WriteLog("Exit statistics: the post settings were not fetched in time; nothing is posted.");
        return false;
    }
    return !IsPostMetricsDisabled();
}

void PostExitStats() {
    const str metrics = ReadMetrics();
    if (metrics.IsEmpty()) return;
    const str base = SiteBase();
    if (base.IsEmpty()) return;
    ExchangeBudget budget;

    // Without a handle of its own the game is named as the post settings
    // ask for it.
    const str game = GetSetting(SettingKeys::kZvGameHandle, GetSetting(SettingKeys::kGameName));
    const str version = GetSetting(SettingKeys::kVersion);
    const str variant = "windows";
    const str portal = GetSetting(SettingKeys::kPortalName);
    const str guid = GetSetting(SettingKeys::kPostMetricsId, GetSetting(SettingKeys::kComputerId));

    TSimpleHttp http;
    http.Open(base + "/servlet/exitStats", true, str());
    http.AddParam("game", game);
    http.AddParam("game_version", version);
    http.AddParam("game_variant", variant);
    http.AddParam("portalname", portal);
    http.AddParam("guid", guid);
    http.AddParam("game_data", metrics);
    WriteLog(
        str::Format("PostMetrics{ game = '%s', game_version = '%s', game_variant = '%s', portalname = '%s', "
                    "guid = '%s' }",
                    PrintableText(game).CStr(), PrintableText(version).CStr(), variant.CStr(),
                    PrintableText(portal).CStr(), PrintableText(guid).CStr()));
    SendAndWait(http);
}

void SendExitStatistics() {
    {
        ExchangeBudget budget;
        if (FetchPostSettings(true)) PostExitStats();
    }
    // The program ends next: no transfer may still be running then. What
    // ran out of time was cancelled as it was dropped; its thread ends now.
    if (!TSimpleHttp::WaitForRequests(kCancelledEndMs))
        WriteLog(
            str::Format("Exit statistics: a cancelled request has not ended within %ld ms; the program "
                        "ends while it runs.",
                        kCancelledEndMs));
}

void SetExitStatisticsTimeouts(long connectMs, long totalMs) {
    gConnectMs = connectMs > 0 ? connectMs : kDefaultConnectMs;
    gTotalMs = totalMs > 0 ? totalMs : kDefaultTotalMs;
}

}  // namespace VO50
