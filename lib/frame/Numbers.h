#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zvlib {

// Script numbers read as integers. Each cuts toward zero and reads NaN as 0;
// they differ in what they do with a number out of range.

// Held to the int32 range.
inline int32_t TruncateToInt32(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Held to +-2e9, which leaves room for the offsets added to it.
inline int32_t TruncateWithin2e9(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::max(std::min(v, 2.0e9), -2.0e9));
}

// 0 for NaN and the infinities, else held to the int32 range.
inline int32_t TruncateFiniteToInt32(double v) {
    if (!std::isfinite(v)) return 0;
    return int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// A count of milliseconds as a duration: a negative one is none.
inline uint32_t MsOrZero(int32_t v) {
    return v > 0 ? uint32_t(v) : 0u;
}

// 0 outside the int range.
inline int TruncateOrZero(double d) {
    if (!(d > -2147483648.0 && d < 2147483647.0)) return 0;
    return int(d);
}

}  // namespace zvlib
