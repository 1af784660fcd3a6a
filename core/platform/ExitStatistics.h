#pragma once

namespace VO50 {

// The post-settings exchange and the exit statistics. atExit selects the
// shutdown check. True when the statistics may be posted.
bool FetchPostSettings(bool atExit);
// Posts "user:metrics.txt" as the exit statistics.
void PostExitStats();

}  // namespace VO50
