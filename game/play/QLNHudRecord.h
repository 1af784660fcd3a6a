#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

// The play-screen HUD's saved record: the game's bytes, then the library
// HUD's two. Game part: the hint meter's level (one byte), the star pulse
// flag, the charged mask, the active mask (u32, least significant byte
// first), the queue length n (one byte) and the n queued magic indices,
// front first. Records come from the player's profile: Read and Measure
// refuse a record that is cut short or queues an index that is no magic.
struct QLNHudRecord {
    // The game's bytes before the queue's entries.
    static constexpr size_t kHeadSize = 8;
    // The library HUD's bytes after the game's.
    static constexpr size_t kLibrarySize = 2;
    // A queue longer than this does not fit its length byte.
    static constexpr size_t kMaxQueue = 255;
    static constexpr uint8_t kMagicCount = 5;

    uint8_t level = 0;
    bool starPulsing = false;
    uint8_t chargedMask = 0;
    uint32_t activeMask = 0;
    std::vector<uint8_t> queue;

    // Length of the whole record (game part and library part) at bytes,
    // with size bytes available there; 0 when they are no such record.
    static size_t Measure(const uint8_t* bytes, size_t size);
    // The game part; false, this left as it was, when Measure refuses.
    bool Read(const uint8_t* bytes, size_t size);
    // Appends the game part. A queue beyond kMaxQueue keeps its first
    // kMaxQueue entries (the HUD never queues more).
    void Write(std::vector<uint8_t>& out) const;
};

}  // namespace velmora
