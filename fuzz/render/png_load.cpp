// Arbitrary bytes through the engine's png loader (see ImageLoadFuzz.h).
#include "ImageLoadFuzz.h"

using namespace VO50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const str kName("fuzz/input.png");
    return fuzz::FuzzImageLoad(data, size, kName,
                               [](const str& name, uint32_t*& pixels, uint32_t& w, uint32_t& h) {
                                   // The shared check calls its loader with four arguments, so the
                                   // alpha flag that LoadPngImage also fills stays in this adapter
                                   // and is not checked.
                                   bool hasAlpha = false;
                                   return LoadPngImage(name, pixels, w, h, hasAlpha);
                               });
}
