#include "core/platform/ExitStatistics.h"

namespace VO50 {

// Stand-in until the exchange with the statistics site exists: nothing is
// fetched, so nothing is ever posted.
bool FetchPostSettings(bool) {
    return false;
}

void PostExitStats() {}

}  // namespace VO50
