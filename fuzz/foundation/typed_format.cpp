// Arbitrary format text with several argument types: the output must come
// out bounded and without any read or write through an argument.
#include "core/foundation/TypedFormat.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace VO50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const str format(bytes.c_str());
    int x = 0;
    const str out1 = TypedFormat(format, "text", str("7.5"), -3, 4000000000u, (unsigned char)200, 2.5f,
                                 static_cast<const void*>(&x));
    const str out2 = TypedFormat(format, 1e30f);
    const str out3 = TypedFormat(format, static_cast<const void*>(nullptr), str());
    // Each token renders at most the capped width or precision plus a little.
    const size_t bound = (size + 1) * (size_t(kMaxFormatWidth) + 400);
    if (size_t(out1.ByteLength()) > bound || size_t(out2.ByteLength()) > bound ||
        size_t(out3.ByteLength()) > bound)
        abort();
    // Escaped text reads back as itself (character walks of malformed
    // UTF-8 may swallow a '%', so only plain text is checked).
    if (format.IsAscii()) {
        const str back = TypedFormat(EscapePercent(format), 0);
        if (std::string(back.CStr()) != format.CStr()) abort();
    }
    return 0;
}
