// The string-table reader on arbitrary bytes, plain and behind a "ZXML"
// header, then every expansion of what it read.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/foundation/TStringTable.h"

using namespace VO50;

namespace {

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void Exercise(TStringTable& table, const std::vector<uint8_t>& bytes) {
    table.LoadBytes(bytes.data(), bytes.size(), str("fuzz"));
    std::vector<str> labels;
    table.GetFlashLabels(labels);
    const str args[5] = {str("%%"), str("%A%"), str("x"), str(""), str("%")};
    // A bounded sample of labels: the first characters of the input.
    for (size_t i = 0; i + 1 < bytes.size() && i < 64; i += 2) {
        table.Expand(str::FromBytes(reinterpret_cast<const char*>(&bytes[i]), 2), 5, args);
    }
    table.Expand(str("A"), 5, args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> plain(data, data + size);
    TStringTable table;
    table.SetQuiet(true);
    Exercise(table, plain);

    // The same text packed the way the tools pack it.
    uLongf packedSize = compressBound(uLong(size));
    std::vector<uint8_t> packed(packedSize);
    if (compress(packed.data(), &packedSize, plain.data(), uLong(size)) != Z_OK) return 0;
    std::vector<uint8_t> zxml = {'Z', 'X', 'M', 'L'};
    PutLe32(zxml, uint32_t(packedSize));
    PutLe32(zxml, uint32_t(size));
    zxml.insert(zxml.end(), packed.begin(), packed.begin() + long(packedSize));
    TStringTable compressed;
    compressed.SetQuiet(true);
    Exercise(compressed, zxml);
    const bool plainIsPacked = size >= 4 && std::memcmp(data, "ZXML", 4) == 0;
    if (!plainIsPacked && compressed.GetCount() != table.GetCount()) __builtin_trap();
    return 0;
}
