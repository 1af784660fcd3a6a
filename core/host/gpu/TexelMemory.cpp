#include "core/host/gpu/TexelMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace VO50::gpu {

namespace {

// Before each block: its mapping's length, or 0 for a heap block. 64 bytes
// keep the texels aligned for vector copies.
constexpr size_t kHeader = 64;

}  // namespace

void* AllocateTexelMemory(size_t bytes, bool zeroed) {
    if (bytes > SIZE_MAX - kHeader - 4096) return nullptr;
    const size_t total = bytes + kHeader;
    uint8_t* base = nullptr;
    size_t mapped = 0;
    if (bytes >= kTexelMappingBytes) {
        // Fresh pages read as zeroes: nothing to clear.
        void* p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        base = static_cast<uint8_t*>(p);
        mapped = total;
    } else {
        base = static_cast<uint8_t*>(zeroed ? std::calloc(total, 1) : std::malloc(total));
        if (!base) return nullptr;
    }
    std::memcpy(base, &mapped, sizeof mapped);
    return base + kHeader;
}

void FreeTexelMemory(void* block) {
    if (!block) return;
    uint8_t* base = static_cast<uint8_t*>(block) - kHeader;
    size_t mapped = 0;
    std::memcpy(&mapped, base, sizeof mapped);
    if (mapped)
        munmap(base, mapped);
    else
        std::free(base);
}

}  // namespace VO50::gpu
