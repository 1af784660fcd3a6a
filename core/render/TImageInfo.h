#pragma once

#include <cstdint>

namespace VO50 {

// One image to place in an atlas page. Before placement the rectangle is
// (0, 0, width, height); after it, the image's rectangle in the page (right
// and bottom exclusive), turned by 90 degrees when `rotated` is set (its
// width is then the image's height).
struct TImageInfo {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool rotated = false;
    bool noRotate = false;  // may not be turned

    TImageInfo() = default;
    TImageInfo(int32_t width, int32_t height, bool noRotate_ = false)
        : right(width), bottom(height), noRotate(noRotate_) {}
    virtual ~TImageInfo() = default;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

}  // namespace VO50
