/*
 * Turns the HUD's and the inventory objects' state into bytes and back. Write appends to the blob
 * and Read takes the same fields in the same order, so both must change together, along with
 * kSize.
 */
#include "lib/adventure/HudState.h"

#include <cmath>

namespace zvlib {

namespace {

// Shifts work on the unsigned value, so negative numbers keep their bits: 258 is written as 0, 0,
// 1, 2.
void PutInt(std::vector<uint8_t>& blob, int32_t v) {
    const uint32_t u = uint32_t(v);
    blob.push_back(uint8_t(u >> 24));
    blob.push_back(uint8_t(u >> 16));
    blob.push_back(uint8_t(u >> 8));
    blob.push_back(uint8_t(u));
}

int32_t GetInt(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
}

}  // namespace

bool HudRecord::Read(const uint8_t* bytes, size_t size) {
    if (!bytes || size < kSize) return false;
    total = bytes[0];
    count = bytes[1];
    return true;
}

void HudRecord::Write(std::vector<uint8_t>& blob) const {
    blob.push_back(total);
    blob.push_back(count);
}

bool InventoryRecord::Read(const uint8_t* bytes, size_t size) {
    if (!bytes || size < kSize) return false;
    flags = bytes[0];
    partsFound = bytes[1];
    partsCounted = bytes[2];
    x = GetInt(bytes + 3);
    y = GetInt(bytes + 7);
    return true;
}

void InventoryRecord::Write(std::vector<uint8_t>& blob) const {
    blob.push_back(flags);
    blob.push_back(partsFound);
    blob.push_back(partsCounted);
    PutInt(blob, x);
    PutInt(blob, y);
}

// Compared as double, because float has no 2147483647: the nearest is 2147483648, which is
// refused.
bool FitsRecordCoordinate(float v) {
    return std::isfinite(v) && std::trunc(double(v)) >= -2147483648.0 &&
           std::trunc(double(v)) <= 2147483647.0;
}

// Range is tested before the cast, which is undefined outside it; -3.7 gives -3.
int32_t RecordCoordinate(float v) {
    if (!std::isfinite(v)) return 0;
    const double t = std::trunc(double(v));
    if (t < -2147483648.0) return INT32_MIN;
    if (t > 2147483647.0) return INT32_MAX;
    return int32_t(t);
}

}  // namespace zvlib
