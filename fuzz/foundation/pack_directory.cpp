// The pack directory reader on arbitrary bytes: every entry it accepts must
// lie inside the file, and nothing may read past the input.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/foundation/TFile.h"
#include "core/foundation/TFileMapHandler.h"

using namespace VO50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly size bytes, so ASan sees any read past the end.
    std::vector<uint8_t> bytes(data, data + size);
    const uint8_t* block = bytes.empty() ? reinterpret_cast<const uint8_t*>("") : bytes.data();
    RegisterMemoryFile(str("fuzz.zvp"), block, size);
    TFile file;
    if (!file.Open(str("fuzz.zvp"))) std::abort();
    std::vector<TPackEntry> entries;
    ReadPackDirectory(file, file.GetSize(), str("fuzz.zvp"), entries);
    for (const TPackEntry& e : entries) {
        if (e.offset < 0 || e.length < 0 || uint64_t(e.offset) + uint64_t(e.length) > size) std::abort();
        if (e.name.IsEmpty()) std::abort();
    }
    RegisterMemoryFile(str("fuzz.zvp"), nullptr, 0);
    return 0;
}
