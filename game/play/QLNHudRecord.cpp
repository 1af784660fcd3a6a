/*
 * Converts the game part of the HUD record to and from bytes, with Measure as the bounds and
 * content check that Read relies on before it touches a field.
 */
#include "game/play/QLNHudRecord.h"

#include <algorithm>

namespace velmora {

size_t QLNHudRecord::Measure(const uint8_t* bytes, size_t size) {
    if (!bytes || size < kHeadSize + kLibrarySize) return 0;
    // The queue length is the last head byte, at offset 7: a value of 3 makes the record 8 + 3 + 2
    // = 13 bytes.
    const size_t n = bytes[kHeadSize - 1];
    const size_t length = kHeadSize + n + kLibrarySize;
    if (size < length) return 0;
    for (size_t i = 0; i < n; ++i)
        if (bytes[kHeadSize + i] >= kMagicCount) return 0;
    return length;
}

bool QLNHudRecord::Read(const uint8_t* bytes, size_t size) {
    if (Measure(bytes, size) == 0) return false;
    level = bytes[0];
    starPulsing = bytes[1] != 0;
    chargedMask = bytes[2];
    activeMask =
        uint32_t(bytes[3]) | uint32_t(bytes[4]) << 8 | uint32_t(bytes[5]) << 16 | uint32_t(bytes[6]) << 24;
    queue.assign(bytes + kHeadSize, bytes + kHeadSize + bytes[kHeadSize - 1]);
    return true;
}

void QLNHudRecord::Write(std::vector<uint8_t>& out) const {
    // The same clamped n goes into the length byte and the copy, so the two agree.
    const size_t n = std::min(queue.size(), kMaxQueue);
    out.push_back(level);
    out.push_back(starPulsing ? 1 : 0);
    out.push_back(chargedMask);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(activeMask >> shift));
    out.push_back(uint8_t(n));
    out.insert(out.end(), queue.begin(), queue.begin() + std::ptrdiff_t(n));
}

}  // namespace velmora
