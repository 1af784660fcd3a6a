#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zvlib {

// The HUD's and the inventory objects' saved records inside the play
// window's state stream: plain bytes, no tag, length or version. Records
// come from the player's profile; Read refuses too few bytes and leaves
// the record as it was.

// Progress total and count, the low 8 bits of each.
struct HudRecord {
    static constexpr size_t kSize = 2;
    uint8_t total = 0;
    uint8_t count = 0;

    bool Read(const uint8_t* bytes, size_t size);
    void Write(std::vector<uint8_t>& blob) const;
};

// One inventory object: flags, the first eight parts' found bits, the
// parts counted, and the strip position as two signed 32-bit integers,
// most significant byte first.
struct InventoryRecord {
    static constexpr size_t kSize = 11;
    // Parts beyond these do not fit the found byte.
    static constexpr size_t kParts = 8;
    uint8_t flags = 0;
    uint8_t partsFound = 0;
    uint8_t partsCounted = 0;
    int32_t x = 0;
    int32_t y = 0;

    bool Read(const uint8_t* bytes, size_t size);
    void Write(std::vector<uint8_t>& blob) const;
};

// Whether a coordinate survives truncation into a record field (finite and
// within the signed 32-bit range).
bool FitsRecordCoordinate(float v);
// Truncated towards zero; values outside the range are clamped to it and
// non-finite ones become 0.
int32_t RecordCoordinate(float v);

}  // namespace zvlib
