/*
 * Turns a requested game size into a window mode and back-buffer size by plain arithmetic, with
 * ComputeScreenLayout asking FitsDesktop whether a windowed request must go full screen.
 */
#include "core/host/app/ScreenLayout.h"

namespace VO50::host {

bool FitsDesktop(uint32_t width, uint32_t height, uint32_t desktopWidth, uint32_t desktopHeight) {
    // Signed 64-bit, so a desktop smaller than the frame gives negative room instead of wrapping
    // round.
    const int64_t roomW = static_cast<int64_t>(desktopWidth) - kWindowFrameWidth;
    const int64_t roomH = static_cast<int64_t>(desktopHeight) - kWindowFrameHeight;
    return static_cast<int64_t>(width) < roomW && static_cast<int64_t>(height) < roomH;
}

ScreenLayout ComputeScreenLayout(uint32_t width, uint32_t height, bool fullScreen, bool keepAspect,
                                 uint32_t desktopWidth, uint32_t desktopHeight) {
    ScreenLayout l;
    l.fullScreen = fullScreen;
    l.backBufferWidth = width;
    l.backBufferHeight = height;
    if (desktopWidth == 0 || desktopHeight == 0 || width == 0 || height == 0) return l;
    if (!fullScreen && !FitsDesktop(width, height, desktopWidth, desktopHeight)) l.fullScreen = true;
    if (l.fullScreen && keepAspect) {
        const double desktopAspect = static_cast<double>(desktopWidth) / desktopHeight;
        const double gameAspect = static_cast<double>(width) / height;
        // 640 x 480 on 1920 x 1080 compares 1.333 with 1.778, so the width becomes 1920 * 480 /
        // 1080 = 853, rounded down.
        if (desktopAspect - gameAspect > 0.05)
            l.backBufferWidth = static_cast<uint32_t>(uint64_t{desktopWidth} * height / desktopHeight);
        else if (gameAspect - desktopAspect > 0.05)
            l.backBufferHeight = static_cast<uint32_t>(uint64_t{desktopHeight} * width / desktopWidth);
    }
    return l;
}

}  // namespace VO50::host
