/*
 * Holds a pair of 32-bit coordinates, zero by default, with inequality defined through equality so
 * the two cannot disagree.
 */
#pragma once

#include <cstdint>

namespace VO50 {

// Integer point.
struct TPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    TPoint() = default;
    TPoint(std::int32_t px, std::int32_t py) : x(px), y(py) {}

    bool operator==(const TPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const TPoint& o) const { return !(*this == o); }
};

}  // namespace VO50
