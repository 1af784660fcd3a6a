/*
 * Checks how the platform layer picks a screen mode for a given desktop, and how it names its
 * window, reports failure and seeds from the clock. The screen tests build a platform on a
 * windowless app with a chosen desktop size, request a mode through the platform, then read the
 * result from the platform, its data and the app. Settings are global and read during these calls,
 * so a test has to store them before the call that uses them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/host/app/null/NullApp.h"
#include "core/foundation/Settings.h"
#include "core/platform/TPlatform.h"
#include "core/platform/TPlatformData.h"

namespace VO50 {
namespace {

// A facade over a windowless framework with a settable desktop.
class PlatformOnDesktop {
public:
    // The desktop size is set before the platform is built on the app. The raw pointer is taken
    // before the app is moved into the services, as the unique pointer is empty afterwards; it is
    // good only while the platform keeps the app alive.
    PlatformOnDesktop(uint32_t desktopWidth, uint32_t desktopHeight) {
        auto app = std::make_unique<host::NullApp>();
        app->SetDesktopSize(desktopWidth, desktopHeight);
        mApp = app.get();
        TPlatformServices services;
        services.app = std::move(app);
        mPlatform = std::make_unique<TPlatform>(new TPlatformData(std::move(services)));
    }
    TPlatform& Platform() { return *mPlatform; }
    TPlatformData& Data() { return *mPlatform->GetPlatformData(); }
    host::NullApp& App() { return *mApp; }

private:
    host::NullApp* mApp = nullptr;
    std::unique_ptr<TPlatform> mPlatform;
};

// The back buffer grows along one axis to match the desktop's shape, and the game picture is
// centred in it. On 1920x1080 the height stays 768 and the width becomes 768 * 1920 / 1080 = 1365,
// leaving (1365 - 1024) / 2 = 170 at the left. On 1280x1024 the height grows to 1024 * 1024 / 1280
// = 819, with 25 above. Fractions are dropped.
TEST(TPlatformDataScreenTest, FullScreenKeepAspectLetterboxesToTheDesktop) {
    struct Case {
        uint32_t desktopWidth, desktopHeight;
        int backWidth, backHeight;
        int offsetX, offsetY;
    };
    const std::vector<Case> cases = {
        {1920, 1080, 1365, 768, 170, 0},
        {1280, 1024, 1024, 819, 0, 25},
        {1600, 1200, 1024, 768, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.desktopWidth) + "x" + std::to_string(c.desktopHeight));
        PlatformOnDesktop p(c.desktopWidth, c.desktopHeight);
        p.Platform().SetScreenMode(1024, 768, true, true, 0);
        uint32_t w = 0, h = 0;
        p.App().GetBackBufferSize(w, h);
        EXPECT_EQ(int(w), c.backWidth);
        EXPECT_EQ(int(h), c.backHeight);
        const TDisplayOffset offset = p.Data().GetDisplayOffset();
        EXPECT_EQ(offset.x, c.offsetX);
        EXPECT_EQ(offset.y, c.offsetY);
        int width = 0, height = 0;
        // The reported mode stays the requested 1024x768, so callers do not see the larger back
        // buffer. Null may be passed for values that are not wanted.
        p.Platform().GetScreenMode(&width, &height, nullptr, nullptr, nullptr);
        EXPECT_EQ(width, 1024);
        EXPECT_EQ(height, 768);
    }
}

// A window as large as the desktop does not fit, so a windowed request ends in full screen.
TEST(TPlatformDataScreenTest, WindowThatDoesNotFitGoesFullScreen) {
    PlatformOnDesktop p(1024, 768);
    p.Platform().SetScreenMode(1024, 768, false, false, 0);
    EXPECT_TRUE(p.Platform().IsFullScreen());
    EXPECT_TRUE(p.App().WindowFullScreen());

    PlatformOnDesktop roomy(1920, 1080);
    roomy.Platform().SetScreenMode(1024, 768, false, false, 0);
    EXPECT_FALSE(roomy.Platform().IsFullScreen());
    EXPECT_TRUE(roomy.Data().FitsDesktop(1024, 768));
    // The window needs more room than its picture: 1908 of 1920 pixels leaves 12 spare, and that
    // is not enough. The height of 600 has ample room, so the width decides.
    EXPECT_FALSE(roomy.Data().FitsDesktop(1920 - 12, 600));
}

// The return value tells whether the wanted mode holds, so asking for the current mode succeeds.
// On a desktop too small for the window, leaving full screen is refused and the mode stays as it
// was.
TEST(TPlatformDataScreenTest, SetFullScreen) {
    PlatformOnDesktop windowed(1920, 1080);
    windowed.Platform().SetScreenMode(800, 600, false, false, 0);
    EXPECT_TRUE(windowed.Platform().SetFullScreen(false));  // no change
    EXPECT_FALSE(windowed.Platform().IsFullScreen());
    EXPECT_TRUE(windowed.Platform().SetFullScreen(true));
    EXPECT_TRUE(windowed.Platform().IsFullScreen());
    EXPECT_TRUE(windowed.Platform().SetFullScreen(false));
    EXPECT_FALSE(windowed.App().WindowFullScreen());

    PlatformOnDesktop small(1024, 768);
    small.Platform().SetScreenMode(1024, 768, true, false, 0);
    EXPECT_FALSE(small.Platform().IsWindowedAllowed());
    EXPECT_FALSE(small.Platform().SetFullScreen(false));
    EXPECT_TRUE(small.Platform().IsFullScreen());
    // The setting overrides the size check, and takes effect at the next query without a new
    // screen mode.
    SetSetting("alwaysallowwindowed", "1");
    EXPECT_TRUE(small.Platform().IsWindowedAllowed());
}

TEST(TPlatformDataScreenTest, FirstWindowTakesTheTitleSetting) {
    PlatformOnDesktop p(1920, 1080);
    // The title has to be stored before the screen mode is set, since that call creates the
    // window.
    SetSetting("windowtitle", "Velmora");
    p.Platform().SetScreenMode(640, 480, false, false, 0);
    EXPECT_TRUE(p.App().WindowExists());
    EXPECT_EQ(p.App().WindowTitle(), "Velmora");
}

// The failure is armed first and hits the window change inside SetScreenMode. That call returns no
// error to the test; the failure shows as a posted quit, with the same code -1 in the platform
// data and the app.
TEST(TPlatformDataScreenTest, WindowFailurePostsQuitWithMinusOne) {
    PlatformOnDesktop p(1920, 1080);
    p.App().FailNextWindowChange();
    p.Platform().SetScreenMode(640, 480, false, false, 0);
    int code = 0;
    EXPECT_TRUE(p.Data().IsQuitPosted(&code));
    EXPECT_EQ(code, -1);
    EXPECT_EQ(p.App().GetExitCode(), -1);
}

// The names come from the full program path, put in lower case with slashes, backslashes and the
// colon removed and the dot kept. Copies in different folders therefore get different names. The
// asset folder comes from the program folder setting instead, so it is the same in both rows.
TEST(TPlatformDataScreenTest, InstanceNamesFromTheProgramPath) {
    struct Case {
        const char* path;
        const char* mutex;
        const char* windowClass;
    };
    const std::vector<Case> cases = {
        {"/opt/Games/MyGame/Game.bin", "optgamesmygamegame.bin_MUTEX", "optgamesmygamegame.bin_WNDCLASS"},
        {"C:\\GAMES\\MYGAME\\GAME.EXE", "cgamesmygamegame.exe_MUTEX", "cgamesmygamegame.exe_WNDCLASS"},
    };
    for (const Case& c : cases) {
        SetSetting("exepath", c.path);
        SetSetting("programdir", "/opt/Games/MyGame/");
        TPlatformData data;
        data.ReadProgramPaths();
        EXPECT_STREQ(data.GetMutexName().CStr(), c.mutex);
        EXPECT_STREQ(data.GetWindowClassName().CStr(), c.windowClass);
        EXPECT_STREQ(data.GetAssetFolder().CStr(), "/opt/Games/MyGame/assets/");
    }
    // Settings outlive the test, so the paths are removed here.
    ClearSettings();
}

TEST(TPlatformDataScreenTest, ClockSeed) {
    EXPECT_EQ(RandomSeedFromClock(0), 0u);
    // 8627 is below the modulus 104729, so one tick gives the multiplier itself.
    EXPECT_EQ(RandomSeedFromClock(1), 8627u);
    // Wraps in 32 bits before the modulo: 0xFFFFFFFF * 8627 mod 2^32 = 4294958669.
    EXPECT_EQ(RandomSeedFromClock(0xFFFFFFFFu), 4294958669u % 104729u);
}

}  // namespace
}  // namespace VO50
