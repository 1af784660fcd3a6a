// Stored values and installation keys come from a file anyone can edit: the
// decipher path must refuse bad input without reading or writing out of
// bounds, and whatever it accepts must have had valid padding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/foundation/Base64.h"
#include "core/foundation/TEncryptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static VO50::TEncryptor* encryptor = [] {
        auto* e = new VO50::TEncryptor;
        e->SetKey("RnV6ektleQ");
        return e;
    }();
    if (size > 1 << 16) return 0;
    const int n = int(size);
    for (bool text : {false, true}) {
        const int needed = encryptor->Decrypt(data, n, nullptr, 0, text);
        if (needed < 0) continue;
        std::vector<uint8_t> out(size_t(needed) + 1);
        if (encryptor->Decrypt(data, n, out.data(), needed, text) != 0) abort();
        if (encryptor->GetLastLength() != needed) abort();
    }
    std::vector<uint8_t> decoded(size_t(VO50::Base64DecodedLength(n)) + 1);
    const int got = VO50::Base64Decode(decoded.data(), reinterpret_cast<const char*>(data), n);
    if (got > VO50::Base64DecodedLength(n)) abort();
    return 0;
}
