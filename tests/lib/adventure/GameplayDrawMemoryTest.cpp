// A location drawn every frame but never presented (as a frame drawn only to
// be read back later): the device hands each scene to the driver, so the
// process does not grow with the count of frames drawn.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/lib/adventure/GameplayTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// Resident memory of this process in kB (0 where /proc is missing).
[[maybe_unused]] long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

TEST_F(GameplayLocationGl, DrawingEveryFrameWithoutPresentKeepsMemoryFlat) {
    TestGameplay* gp = OpenLocation();
    ASSERT_NE(gp, nullptr);
    ASSERT_TRUE(RunUntil(gp, Gameplay::kPlay)) << Log();
    auto drawFrames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            Frame();
            ASSERT_TRUE(manager->Draw());
        }
    };
    drawFrames(100);  // caches and pools settle
#ifdef ZV_SANITIZE
    // The sanitizer holds freed blocks back in its quarantine: resident
    // memory says nothing of leaks there, so the long stretch drawn only to
    // measure it is left out; the frames above ran the same drawing.
    EXPECT_EQ(Log().find("DX Error"), std::string::npos) << Log();
#else
    const long before = ResidentKb();
    ASSERT_GT(before, 0);
    drawFrames(300);
    const long grown = ResidentKb() - before;
    EXPECT_EQ(Log().find("DX Error"), std::string::npos) << Log();
    // Unflushed, each frame's scene stayed queued: ~300 kB a frame here, 90 MB
    // in all. Scenes handed over but not yet rasterised by a starved driver
    // on a busy machine hold some 20 MB for a while; that backlog is bounded.
    EXPECT_LT(grown, 40 * 1024) << "grew " << grown << " kB over 300 drawn frames";
#endif
}

}  // namespace
}  // namespace zvlib::test
