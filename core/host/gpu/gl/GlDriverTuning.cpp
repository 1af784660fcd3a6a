#include "core/host/gpu/gl/GlDriverTuning.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "core/host/environment/ProcessEnvironment.h"

extern char** environ;

namespace VO50::gpu {

namespace {

// Whether the environment already says how the allocator should work.
bool AllocatorSetByUser() {
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, "MALLOC_", 7) == 0) return true;
        if (std::strncmp(*e, "GLIBC_TUNABLES=", 15) == 0 && std::strstr(*e, "glibc.malloc.")) return true;
    }
    return false;
}

// Whether the driver reads value as a rasteriser thread count: a number as
// strtol reads one with base 0 (blanks, a sign, "0x" or "0" for hex or
// octal), whatever follows it. The driver reads anything else, an empty
// value too, as unset and starts a thread per core.
bool DriverReadsAsCount(const char* value) {
    char* end = nullptr;
    std::strtol(value, &end, 0);
    return end != value;
}

}  // namespace

void TuneProcessForGl() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* given = std::getenv("LP_NUM_THREADS");
        if (!given || !DriverReadsAsCount(given))
            host::SetOwnVariable("LP_NUM_THREADS", std::to_string(kRasteriserThreads));
        if (!AllocatorSetByUser()) {
            mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
            mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
        }
    });
}

void ReturnFreeMemory() {
    malloc_trim(0);
}

}  // namespace VO50::gpu
