#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/foundation/str.h"

namespace zvlib {

using VO50::str;

// The largest count or name length that fits the one-byte fields of the
// saved records.
constexpr size_t kMaxStateCount = 255;

// Reads a saved record that came from the player's profile: every read is
// checked against the bytes that are there. A read past the end returns 0
// (or an empty name) and marks the reader failed; a failed reader stays so.
class StateReader {
public:
    StateReader(const uint8_t* bytes, size_t size) : mBytes(bytes), mSize(bytes ? size : 0) {}

    bool Ok() const { return mOk; }
    void Fail() { mOk = false; }
    size_t Position() const { return mPos; }
    size_t Remaining() const { return mOk ? mSize - mPos : 0; }
    const uint8_t* Here() const { return mBytes + mPos; }

    uint8_t Byte();
    // 0 or 1; any other value fails the reader.
    bool Bool();
    // A byte count, then that many bytes (taken as UTF-8).
    str String();
    // The next n bytes, or null (failed) when fewer are left.
    const uint8_t* Take(size_t n);

private:
    const uint8_t* mBytes;
    size_t mSize;
    size_t mPos = 0;
    bool mOk = true;
};

// Whether a name fits a record: at most 255 bytes.
inline bool FitsStateString(const str& s) {
    return size_t(s.ByteLength()) <= kMaxStateCount;
}
// Appends the byte count and the name's UTF-8 bytes (the same as one byte
// per character for ASCII names). False, nothing appended, when the name
// is longer than 255 bytes: a record never holds a shortened name.
bool WriteStateString(std::vector<uint8_t>& blob, const str& s);

// One scene's saved record: its active flag, the animations waiting for
// it to be shown, its ambient sounds' flags, its queued events and the
// record of every entity in list order. Records carry no version or
// length: a reader knows the scene's layout (its Shape) and refuses bytes
// that do not fit it.
struct SceneState {
    struct DeferredAnimation {
        uint8_t index = 0;
        str layer;
    };

    // What the level description says the record must look like.
    struct Shape {
        size_t soundCount = 0;
        // Bytes of each sound's record (the first sound's size).
        uint32_t soundRecordSize = 1;
        // Deferred animation indices must be below this.
        size_t animationCount = kMaxStateCount + 1;
        // Per entity in list order: the length of its record at bytes (with
        // available bytes there), 0 when the bytes cannot be its record.
        std::vector<std::function<uint32_t(const uint8_t* bytes, size_t available)>> entities;
    };

    bool active = false;
    std::vector<DeferredAnimation> deferred;
    std::vector<std::vector<uint8_t>> sounds;
    std::vector<str> events;
    std::vector<std::vector<uint8_t>> entities;

    // Reads one record from the start of bytes; used = its length. False
    // (this left as it was) when it is truncated, a count or index does not
    // fit the shape, or an entity refuses its record.
    bool Read(const uint8_t* bytes, size_t size, const Shape& shape, size_t& used);
    // Appends the record; false, nothing appended, when a list or name does
    // not fit its one-byte count.
    bool Write(std::vector<uint8_t>& blob) const;
    // The bytes Write appends.
    uint32_t Size() const;
};

}  // namespace zvlib
