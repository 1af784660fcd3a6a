// The journal's open book as its picture is drawn under every tab: the map
// and the magic board cover the middle of both pages and leave the outer
// side of the right page bare, so that side shows plain paper, as the
// goals pages do; no ruled line of a writing page peeks out beside them.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/str.h"
#include "core/render/ImageCodecs.h"

namespace velmora::test {
namespace {

float Luminance(uint32_t argb) {
    return 0.299f * float((argb >> 16) & 0xFF) + 0.587f * float((argb >> 8) & 0xFF) +
           0.114f * float(argb & 0xFF);
}

TEST(JournalPagesContent, TheRightPageBesideTheMapAndTheBoardIsPlainPaper) {
    const std::filesystem::path path =
        std::filesystem::path(ZV_SOURCE_DIR) / "assets/images/journal/book.jpg";
    const VO50::str name = VO50::str("::") + path.string().c_str();
    uint32_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(VO50::LoadJpegImage(name, pixels, width, height)) << path;
    const std::vector<uint32_t> px(pixels, pixels + size_t(width) * height);
    VO50::FreeDecodedPixels(pixels, name);
    ASSERT_EQ(width, 1024u);
    ASSERT_EQ(height, 768u);
    // The strip of the right page right of the map (to x 872) and of the
    // board (to x 860), inside the page's edge (x 987).
    const int x0 = 885, x1 = 970;
    std::vector<float> rows;
    for (int y = 0; y < 768; ++y) {
        float sum = 0;
        for (int x = x0; x < x1; ++x) sum += Luminance(px[size_t(y) * width + size_t(x)]);
        rows.push_back(sum / float(x1 - x0));
    }
    // A ruled line is a row darker than the paper a few rows above and below.
    for (int y = 160; y < 690; ++y) {
        const float around = (rows[size_t(y - 4)] + rows[size_t(y + 4)]) * 0.5f;
        EXPECT_LT(around - rows[size_t(y)], 3.0f) << "a line across the page at y " << y;
    }
}

}  // namespace
}  // namespace velmora::test
