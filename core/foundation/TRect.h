#pragma once

#include <algorithm>
#include <cstdint>

namespace VO50 {

// Integer rectangle. Left and top are inside, right and bottom outside for
// point containment. Nothing keeps left <= right: an empty intersection is
// stored as it comes out.
struct TRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    TRect() = default;
    TRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
        : left(l), top(t), right(r), bottom(b) {}

    // left <= x < right and top <= y < bottom.
    bool Contains(int x, int y) const { return left <= x && x < right && top <= y && y < bottom; }
    // The other rectangle lies wholly inside; shared edges count as inside.
    bool ContainsRect(const TRect& o) const {
        return o.left >= left && o.right <= right && o.top >= top && o.bottom <= bottom;
    }
    // Touching edges count as intersecting.
    bool Intersects(const TRect& o) const {
        return right >= o.left && bottom >= o.top && o.right >= left && o.bottom >= top;
    }
    // Sets this to the smallest rectangle around a and b.
    void Union(const TRect& a, const TRect& b) {
        *this = TRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                      std::max(a.bottom, b.bottom));
    }
    // Sets this to the overlap of a and b; right may end below left (and
    // bottom above top) when they do not overlap.
    void Intersect(const TRect& a, const TRect& b) {
        *this = TRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom));
    }

    bool operator==(const TRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const TRect& o) const { return !(*this == o); }
};

}  // namespace VO50
