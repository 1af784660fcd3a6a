#include "core/render/ImageCodecs.h"

#include <cstdlib>

#include "core/foundation/Log.h"
#include "core/foundation/TypedFormat.h"
#include "core/render/DecodedPixels.h"

namespace VO50 {

bool CheckImageSize(uint64_t width, uint64_t height, const char* loader, const char* name) {
    if (width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide) return true;
    WriteLog(str::Format("%s: refused image size %llux%llu [%s]", loader, (unsigned long long)width,
                         (unsigned long long)height, name));
    return false;
}

uint32_t* AllocateDecodedPixels(uint32_t width, uint32_t height, const char* loader, const char* name) {
    if (!CheckImageSize(width, height, loader, name)) return nullptr;
    // Both sides are capped, so the product cannot overflow.
    auto* pixels = static_cast<uint32_t*>(std::calloc(size_t(width) * size_t(height), sizeof(uint32_t)));
    if (!pixels) WriteLog(TypedFormat("%s: out of memory for %ux%u [%s]", loader, width, height, name));
    return pixels;
}

void FreeDecodedPixels(uint32_t* pixels, const str&) {
    std::free(pixels);
}

void RegisterJpeg2000Codecs() {}

void UnregisterJpeg2000Codecs() {}

}  // namespace VO50
