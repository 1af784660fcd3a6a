#pragma once

#include <cstddef>

#include "core/foundation/str.h"

namespace VO50 {

// The exit statistics: at shutdown "user:metrics.txt" is posted to the
// statistics site, which can switch that off for a while through the post
// settings it serves ("user:postsettings.xml").
//
// Both exchanges go to the host of the setting "site" over HTTPS (the
// certificate checked). Plain HTTP is used only when the setting
// "siteplainhttp" is true and the site is a loopback host (127.x.x.x,
// "localhost", "[::1]"). An empty site sends nothing. The main thread waits
// for each answer, within a budget (1.2 s) that the fetch and the post at
// shutdown share: the request to a site that is silent, slow or drips its
// answer is cancelled with a log line, and its thread ends before the
// shutdown goes on, so a player's quit never waits on the network.
// Main thread only.

// Whether the post settings switch the posting off on the given local date,
// written as the number YYYYMMDD. The first "disablepostmetrics" child of the
// root element with "until" = N: N < 0 off for good, N > 0 off while today is
// before N; anything else (no element, no number, no XML) leaves it on.
bool IsPostMetricsDisabledText(const char* text, size_t size, int today);
// Today's local date as YYYYMMDD.
int TodayAsNumber();
// The rule applied to "user:postsettings.xml" (missing: not disabled).
bool IsPostMetricsDisabledOn(int today);
bool IsPostMetricsDisabled();

// True when the statistics may be posted: "postmetrics" is true and the kept
// post settings allow it. With fetch set the post settings are fetched
// first; only a 2xx answer that parses as XML replaces the kept file, and a
// site that does not answer within the time-out answers false (the post
// would wait on it as long again).
bool FetchPostSettings(bool fetch);
// Posts up to 65,536 bytes of "user:metrics.txt" (cut at a zero byte) as the
// exit statistics; a missing or empty file sends nothing. The "game" field is
// the setting "zvgamehandle", else "gamename".
void PostExitStats();
// The shutdown's exchange: the post settings fetched, then, when they allow
// it, the post; both within one budget.
void SendExitStatistics();

// The connect time-out and the budget of one exchange (a fetch, a post, or
// both at shutdown), in milliseconds; values <= 0 restore the defaults
// (1.2 s each).
void SetExitStatisticsTimeouts(long connectMs, long totalMs);

}  // namespace VO50
