#pragma once

#include <cstdint>

namespace VO50::host {

// Room a window's frame takes around its client area (edge and sizing frame on
// each side, plus the caption), so that a window that "fits" is wholly visible.
constexpr uint32_t kWindowFrameWidth = 2 * (2 + 4);
constexpr uint32_t kWindowFrameHeight = 2 * (2 + 4) + 23;

// True when a window with a client area of width x height, frame included,
// is smaller than the desktop.
bool FitsDesktop(uint32_t width, uint32_t height, uint32_t desktopWidth, uint32_t desktopHeight);

struct ScreenLayout {
    bool fullScreen = false;
    uint32_t backBufferWidth = 0;
    uint32_t backBufferHeight = 0;
};

// The mode a request becomes on a desktop: a windowed request that does not
// fit goes full screen; full screen with keepAspect widens (or heightens) the
// back buffer to the desktop's aspect when the two aspects differ by more
// than 0.05, so the game screen sits centred between bars. A zero desktop
// size leaves the request as it is.
ScreenLayout ComputeScreenLayout(uint32_t width, uint32_t height, bool fullScreen, bool keepAspect,
                                 uint32_t desktopWidth, uint32_t desktopHeight);

}  // namespace VO50::host
