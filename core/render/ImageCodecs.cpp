/*
 * Holds the size limits, the pixel block allocation and the release that the image loaders share.
 * An allocation passes the size check first, then is noted in a per-thread high-water mark, which
 * taking the value resets.
 */
#include "core/render/ImageCodecs.h"

#include <cstdlib>

#include "core/foundation/Log.h"
#include "core/foundation/TypedFormat.h"
#include "core/host/gpu/TexelMemory.h"
#include "core/render/DecodedPixels.h"

namespace VO50 {

namespace {
thread_local size_t gLargestDecodeAllocation = 0;
}  // namespace

void NoteDecodeAllocation(size_t bytes) {
    if (bytes > gLargestDecodeAllocation) gLargestDecodeAllocation = bytes;
}

size_t TakeLargestDecodeAllocation() {
    const size_t largest = gLargestDecodeAllocation;
    gLargestDecodeAllocation = 0;
    return largest;
}

bool CheckImageSize(uint64_t width, uint64_t height, const char* loader, const char* name, uint32_t maxSide) {
    // A caller can lower the side limit but not raise it.
    if (maxSide > kMaxImageSide) maxSide = kMaxImageSide;
    // Sides are tested before the product, so the 64-bit multiplication cannot wrap. 16384 x 1024
    // is exactly the pixel limit and passes; 16384 x 1025 is refused although both sides are
    // allowed.
    if (width >= 1 && height >= 1 && width <= maxSide && height <= maxSide &&
        width * height <= kMaxImagePixels)
        return true;
    WriteLog(str::Format("%s: refused image size %llux%llu [%s]", loader, (unsigned long long)width,
                         (unsigned long long)height, name));
    return false;
}

uint32_t* AllocateDecodedPixels(uint32_t width, uint32_t height, const char* loader, const char* name) {
    if (!CheckImageSize(width, height, loader, name)) return nullptr;
    // Both sides are capped, so the product cannot overflow.
    NoteDecodeAllocation(size_t(width) * size_t(height) * sizeof(uint32_t));
    // Not cleared: every decoder writes each pixel, and clearing memory the
    // allocator recycles costs as much as a fast decode.
    auto* pixels = static_cast<uint32_t*>(
        gpu::AllocateTexelMemory(size_t(width) * size_t(height) * sizeof(uint32_t), false));
    if (!pixels) WriteLog(TypedFormat("%s: out of memory for %ux%u [%s]", loader, width, height, name));
    return pixels;
}

// The name is unused because every block comes from the same allocator.
void FreeDecodedPixels(uint32_t* pixels, const str&) {
    gpu::FreeTexelMemory(pixels);
}

void RegisterJpeg2000Codecs() {}

void UnregisterJpeg2000Codecs() {}

}  // namespace VO50
