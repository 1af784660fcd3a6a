#include <gtest/gtest.h>

#include "core/host/gpu/gl/GlDriverTuning.h"

namespace VO50::gpu::test {
namespace {

// A software rasteriser's threads for a frame: about one per 400,000 pixels,
// at least one, at most half the cores and never more than four.
TEST(GlDriverTuning, RasteriserThreadsFollowTheFramesSize) {
    struct Case {
        uint32_t width, height, cores, threads;
    } cases[] = {
        {1024, 768, 8, 2},  {800, 600, 8, 1},    {640, 480, 8, 1},  {1366, 768, 8, 3}, {1920, 1080, 8, 4},
        {1920, 1080, 4, 2}, {3840, 2160, 32, 4}, {1024, 768, 1, 1}, {1024, 768, 0, 1}, {1, 1, 8, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SoftwareRasteriserThreads(uint64_t(c.width) * c.height, c.cores), c.threads)
            << c.width << "x" << c.height << " on " << c.cores;
}

}  // namespace
}  // namespace VO50::gpu::test
