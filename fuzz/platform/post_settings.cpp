// The post-settings rule on arbitrary bytes, for a few dates.
#include <cstddef>
#include <cstdint>

#include "core/platform/ExitStatistics.h"

using namespace VO50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const bool early = IsPostMetricsDisabledText(text, size, 19700101);
    const bool late = IsPostMetricsDisabledText(text, size, 29991231);
    // Whatever disables posting late in time disables it earlier too.
    if (late && !early) __builtin_trap();
    return 0;
}
