#pragma once

// Arbitrary bytes through one of the engine's image loaders, read as a memory
// file of the file layer: a load either fails cleanly or gives a block of the
// stated size, and nothing reads or writes outside its memory.
#include <cstdint>
#include <cstdlib>

#include "core/foundation/FileNames.h"
#include "core/render/ImageCodecs.h"

namespace VO50::fuzz {

// load(name, pixels, width, height) -> whether the image loaded.
template <typename Load>
int FuzzImageLoad(const uint8_t* data, size_t size, const str& name, Load load) {
    static const uint8_t kEmpty = 0;
    RegisterMemoryFile(name, size ? data : &kEmpty, size);
    uint32_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    const bool ok = load(name, pixels, width, height);
    if (ok) {
        if (!pixels || width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
            std::abort();
        // Touch the last pixel: the block must hold width x height words.
        volatile uint32_t last = pixels[size_t(width) * height - 1];
        (void)last;
    } else if (pixels || width || height) {
        std::abort();
    }
    FreeDecodedPixels(pixels, name);
    RegisterMemoryFile(name, nullptr, 0);
    return 0;
}

}  // namespace VO50::fuzz
