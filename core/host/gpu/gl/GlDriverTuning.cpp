#include "core/host/gpu/gl/GlDriverTuning.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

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

}  // namespace

uint32_t SoftwareRasteriserThreads(uint64_t pixels, uint32_t cores) {
    const uint64_t wanted = (pixels + kPixelsPerThread / 2) / kPixelsPerThread;
    const uint32_t most = std::max<uint32_t>(1, std::min(kMaxThreads, cores / 2));
    return uint32_t(std::clamp<uint64_t>(wanted, 1, most));
}

void TuneProcessForGl(uint32_t width, uint32_t height) {
    static std::once_flag once;
    std::call_once(once, [&] {
        if (!std::getenv("LP_NUM_THREADS")) {
            const uint32_t threads =
                SoftwareRasteriserThreads(uint64_t(width) * height, std::thread::hardware_concurrency());
            setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 0);
        }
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
