/*
 * Checks how a requested size and mode, together with the desktop's size, become the final mode
 * and back buffer. Each table row goes through ComputeScreenLayout once, and its last three fields
 * are compared with the result.
 */
#include "core/host/app/ScreenLayout.h"

#include <gtest/gtest.h>

namespace VO50::host {
namespace {

struct LayoutCase {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    uint32_t width, height;
    bool fullScreen, keepAspect;
    uint32_t desktopWidth, desktopHeight;
    // Differs from fullScreen where a windowed request does not fit the desktop.
    bool wantFullScreen;
    // With keepAspect in full screen, one side grows to the desktop's aspect and the fraction is
    // dropped: 768 * 1024 / 600 = 1310.72 gives 1310.
    uint32_t backWidth, backHeight;
};

class Letterbox : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Letterbox, BackBufferAndMode) {
    const LayoutCase& c = GetParam();
    ScreenLayout l =
        ComputeScreenLayout(c.width, c.height, c.fullScreen, c.keepAspect, c.desktopWidth, c.desktopHeight);
    EXPECT_EQ(l.fullScreen, c.wantFullScreen);
    EXPECT_EQ(l.backBufferWidth, c.backWidth);
    EXPECT_EQ(l.backBufferHeight, c.backHeight);
}

// The 635 and 636 rows pin the caption's allowance: a 600-high window needs 36 more rows of
// desktop.
INSTANTIATE_TEST_SUITE_P(
    Modes, Letterbox,
    ::testing::Values(
        LayoutCase{"WideDesktopWidens", 1024, 768, true, true, 1920, 1080, true, 1365, 768},
        LayoutCase{"TallerDesktopHeightens", 1024, 768, true, true, 1280, 1024, true, 1024, 819},
        LayoutCase{"SameAspectUnchanged", 1024, 768, true, true, 1600, 1200, true, 1024, 768},
        LayoutCase{"WithoutKeepAspectUnchanged", 1024, 768, true, false, 1920, 1080, true, 1024, 768},
        LayoutCase{"WindowedThatDoesNotFitGoesFullScreen", 1024, 768, false, false, 1024, 768, true, 1024,
                   768},
        LayoutCase{"WindowedThatDoesNotFitIsLetterboxed", 1024, 768, false, true, 1024, 600, true, 1310, 768},
        LayoutCase{"WindowedThatFitsStays", 1024, 768, false, true, 1920, 1080, false, 1024, 768},
        LayoutCase{"JustTooTallForTheCaption", 800, 600, false, false, 1024, 635, true, 800, 600},
        LayoutCase{"JustFits", 800, 600, false, false, 1024, 636, false, 800, 600},
        LayoutCase{"UnknownDesktopLeavesTheRequest", 1024, 768, false, true, 0, 0, false, 1024, 768}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace VO50::host
