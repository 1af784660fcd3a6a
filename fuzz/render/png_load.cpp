// Arbitrary bytes through the engine's png loader, read as a memory file
// of the file layer: a load either fails cleanly or gives a block of the
// stated size, and nothing reads or writes outside its memory.
#include <cstdint>
#include <cstdlib>

#include "core/foundation/FileNames.h"
#include "core/render/ImageCodecs.h"

using namespace VO50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t kEmpty = 0;
    static const str kName("fuzz/input.png");
    RegisterMemoryFile(kName, size ? data : &kEmpty, size);
    uint32_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    bool hasAlpha = false;
    const bool ok = LoadPngImage(kName, pixels, width, height, hasAlpha);
    if (ok) {
        if (!pixels || width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
            std::abort();
        // Touch the last pixel: the block must hold width x height words.
        volatile uint32_t last = pixels[size_t(width) * height - 1];
        (void)last;
    } else if (pixels || width || height) {
        std::abort();
    }
    (void)hasAlpha;
    FreeDecodedPixels(pixels, kName);
    RegisterMemoryFile(kName, nullptr, 0);
    return 0;
}
