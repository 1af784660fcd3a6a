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
// "localhost", "[::1]"). An empty site sends nothing. Both are bound by
// time-outs, so shutdown never waits long on a silent server. The main
// thread waits for each answer; main thread only.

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
// exit statistics; a missing or empty file sends nothing.
void PostExitStats();

// Connect and total time-outs of both exchanges, in milliseconds (values
// <= 0 restore the defaults: 10 s and 20 s).
void SetExitStatisticsTimeouts(long connectMs, long totalMs);

}  // namespace VO50
