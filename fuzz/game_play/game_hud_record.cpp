// The play screen's HUD record comes from the player's profile: any bytes
// are refused, or measured as a record inside them whose game part reads
// and writes back to its bytes (the star pulse flag as 0 or 1).
#include <cstdint>
#include <cstddef>
#include <vector>

#include "game/play/QLNHudRecord.h"

using velmora::QLNHudRecord;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The record in a buffer of its own, so a read past it is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const size_t length = QLNHudRecord::Measure(bytes.data(), bytes.size());
    QLNHudRecord record;
    const bool read = record.Read(bytes.data(), bytes.size());
    if (read != (length != 0)) __builtin_trap();
    if (!read) return 0;
    if (length > bytes.size() || length < QLNHudRecord::kHeadSize + QLNHudRecord::kLibrarySize)
        __builtin_trap();
    for (uint8_t magic : record.queue)
        if (magic >= QLNHudRecord::kMagicCount) __builtin_trap();
    std::vector<uint8_t> again;
    record.Write(again);
    std::vector<uint8_t> expected(bytes.begin(),
                                  bytes.begin() + std::ptrdiff_t(length - QLNHudRecord::kLibrarySize));
    expected[1] = expected[1] != 0;
    if (again != expected) __builtin_trap();
    return 0;
}
