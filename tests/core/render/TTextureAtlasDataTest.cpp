/*
 * Checks the atlas builder, which packs many images onto shared pages, without a graphics device.
 * AtlasBuild replaces the builder's hooks: pages become system-memory textures whose pixels can be
 * read back, rectangles are recorded by name, and sleeping is just counted. A test adds its images
 * first, then calls PackAll, and then compares the recorded rectangles with the pixels on the
 * pages. Page failures and stop requests are switched on through fields of AtlasBuild before
 * PackAll runs.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/render/TTextureAtlasData.h"
#include "tests/core/foundation/support/TestFolder.h"
#include "tests/core/render/support/CpuTexture.h"

namespace VO50 {
namespace {

using test::CpuTexture;

// The page pointer is not owned; AtlasBuild::pages keeps the page alive.
struct Registered {
    TRect rect;
    bool rotated;
    TTexture* page;
};

// An atlas build whose pages are system-memory textures and whose rectangles
// are recorded by name.
class AtlasBuild {
public:
    // The hooks capture this, so an AtlasBuild must not be copied or moved once it is built.
    AtlasBuild() {
        TTextureAtlasData::Hooks hooks;
        hooks.createPage = [this](int w, int h) -> std::shared_ptr<TTexture> {
            ++pageAttempts;
            if (failPages) return nullptr;
            auto page = std::make_shared<CpuTexture>(w, h, "page");
            pages.push_back(page);
            return page;
        };
        hooks.createRectangle = [this](const str& name, const std::shared_ptr<TTexture>& page, const TRect& rect,
                                       bool rotated) -> std::shared_ptr<TTexture> {
            // Keyed by name, so registering a name a second time would replace the first entry and
            // not raise the count.
            rects[name.CStr()] = {rect, rotated, page.get()};
            return std::make_shared<CpuTexture>(0, 0, name.CStr());
        };
        hooks.stopRequested = [this] {
            // Each poll for a stop also samples the progress, which gives the tests a history of
            // the build from the inside.
            progress.push_back(data.GetProgress(true));
            // A negative stopAfter never stops. Otherwise that many polls pass and the next one
            // stops: 0 stops at the first poll, 2 at the third.
            return stopAfter >= 0 && ++stopChecks > stopAfter;
        };
        hooks.sleep = [this](int) { ++sleeps; };
        data.SetHooks(hooks);
    }

    TTextureAtlasData data;
    std::vector<std::shared_ptr<CpuTexture>> pages;
    std::map<std::string, Registered> rects;
    std::vector<float> progress;
    bool failPages = false;
    int pageAttempts = 0;
    int sleeps = 0;
    int stopAfter = -1;
    int stopChecks = 0;
};

TEST(TTextureAtlasDataTest, CopyPixelsRotatedTurnsTheTopRowIntoTheLeftColumn) {
    // Source 3 x 2: a b c / d e f.
    const uint32_t src[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    uint32_t page[4 * 4] = {};
    // A quarter turn to the left: source (x, y) lands on page (1 + y, 2 - x). So 'a' at (0, 0)
    // goes to (1, 2) and 'f' at (2, 1) goes to (2, 0).
    TTextureAtlasData::CopyPixelsRotated(page, 4, 4, 1, 0, src, 3, 3, 2, TRect(0, 0, 3, 2), "src");
    // Column 1 holds the top row read bottom to top, column 2 the next row.
    const uint32_t expected[4 * 4] = {
        0, 'c', 'f', 0,  //
        0, 'b', 'e', 0,  //
        0, 'a', 'd', 0,  //
        0, 0,   0,   0,
    };
    for (int i = 0; i < 16; ++i) EXPECT_EQ(page[i], expected[i]) << i;
}

TEST(TTextureAtlasDataTest, CopyPixelsRotatedClipsBadRectangles) {
    test::LogCapture log;
    const uint32_t src[] = {1, 2, 3, 4};
    uint32_t page[2 * 2] = {};
    // Source rectangle past the 2 x 2 source, and a target past the page.
    TTextureAtlasData::CopyPixelsRotated(page, 2, 2, 1, 1, src, 2, 2, 2, TRect(0, 0, 5, 5), "piece.png");
    // Width and height are checked apart, so a rectangle too large both ways logs two messages.
    EXPECT_EQ(log.Count("TTextureAtlasData::CopyPixelsRotated given bad source rect. [piece.png]"), 2);
    EXPECT_EQ(log.Count("TTextureAtlasData::CopyPixelsRotated given bad dest rect. [piece.png]"), 2);
    // b = d = 1 after clipping: only page (1, 1) = src (0, 0).
    EXPECT_EQ(page[0], 0u);
    EXPECT_EQ(page[1], 0u);
    EXPECT_EQ(page[2], 0u);
    // The turn has to use the clipped width. With the width of 2 left after the source clip alone,
    // src (0, 0) would fall on row 2, off the page, and src (1, 0), a 2, would land here.
    EXPECT_EQ(page[3], 1u);
}

TEST(TTextureAtlasDataTest, ThreeImagesShareOnePageWithTheirPixels) {
    AtlasBuild b;
    std::vector<std::shared_ptr<CpuTexture>> images;
    for (int i = 0; i < 3; ++i) {
        images.push_back(CpuTexture::Make(100, 100));
        // The pattern puts the seed in the red byte, y in green and x in blue, so a pixel read
        // from the page tells which image and which position it came from.
        images.back()->FillPattern(uint32_t(i + 1));
        b.data.AddTextureImage(images.back(), str::Format("img%d.png?slow,proxyload", i), false);
    }
    ASSERT_TRUE(b.data.PackAll());
    ASSERT_EQ(b.pages.size(), 1u);
    const CpuTexture& page = *b.pages[0];
    EXPECT_EQ(page.GetWidth(), 256u);
    EXPECT_EQ(page.GetHeight(), 208u);
    // Asserted before the lookups below, because operator[] would add an empty entry for a missing
    // name. The entries are named without the "?slow,proxyload" part.
    ASSERT_EQ(b.rects.size(), 3u);
    EXPECT_EQ(b.rects["img2.png"].rect, TRect(0, 0, 100, 100));
    // Neighbours are kept one clear pixel apart: the first image ends at 100 and the next starts
    // at 101.
    EXPECT_EQ(b.rects["img1.png"].rect, TRect(0, 101, 100, 201));
    EXPECT_EQ(b.rects["img0.png"].rect, TRect(101, 0, 201, 100));
    // Pixels: each image lies at its rectangle, the gaps stay clear.
    EXPECT_EQ(page.At(0, 0), 0xFF030000u);
    EXPECT_EQ(page.At(99, 99), 0xFF036363u);
    EXPECT_EQ(page.At(100, 50), 0u);
    EXPECT_EQ(page.At(101, 0), 0xFF010000u);
    // Page x 150 is 49 pixels (0x31) into img0, which starts at 101, and y 40 is 0x28.
    EXPECT_EQ(page.At(150, 40), 0xFF012831u);
    EXPECT_EQ(page.At(0, 100), 0u);
    EXPECT_EQ(page.At(5, 101), 0xFF020005u);
    EXPECT_EQ(page.lastMode, 2);
    EXPECT_EQ(b.data.GetRectangles().size(), 3u);
    EXPECT_EQ(b.data.GetPendingCount(), 0u);
}

TEST(TTextureAtlasDataTest, ATallImageIsCopiedTurned) {
    AtlasBuild b;
    auto image = CpuTexture::Make(20, 50, "tall.png");
    image->FillPattern(7);
    b.data.AddTextureImage(image, "tall.png", false);
    ASSERT_TRUE(b.data.PackAll());
    ASSERT_EQ(b.pages.size(), 1u);
    // The rectangle has the size on the page, 50 x 20, not that of the 20 x 50 source; whoever
    // draws it needs the rotated flag to turn it back.
    EXPECT_EQ(b.rects["tall.png"].rect, TRect(0, 0, 50, 20));
    EXPECT_TRUE(b.rects["tall.png"].rotated);
    const CpuTexture& page = *b.pages[0];
    // page (i, 19 - k) = source (k, i)
    for (int i = 0; i < 50; ++i)
        for (int k = 0; k < 20; ++k) ASSERT_EQ(page.At(i, 19 - k), image->At(k, i)) << i << "," << k;
    EXPECT_EQ(page.At(50, 0), 0u);
}

TEST(TTextureAtlasDataTest, DuplicateFramesShareOneRectangle) {
    test::LogCapture log;
    AtlasBuild b;
    auto sheet = CpuTexture::Make(40, 10, "sheet.png");
    sheet->FillPattern(9);
    b.data.AddAnimationFrames(sheet, "anims/walk",
                              {TRect(0, 0, 10, 10), TRect(10, 0, 20, 10), TRect(0, 0, 10, 10), TRect(30, 0, 45, 10)},
                              false);
    // The last frame reaches past the image: logged and clamped.
    EXPECT_EQ(log.Count("Bad TTextureInfo [anims/walk[3]] sourceRect[30,0][45,10] sourceTexture 40,10"), 1);
    ASSERT_TRUE(b.data.PackAll());
    // Frames 0 and 2 have the same source rectangle. Both names are registered, but they point at
    // one place on the page.
    ASSERT_EQ(b.rects.size(), 4u);
    EXPECT_EQ(b.rects["anims/walk[0]"].rect, b.rects["anims/walk[2]"].rect);
    EXPECT_NE(b.rects["anims/walk[0]"].rect, b.rects["anims/walk[1]"].rect);
    // The clamped frame keeps its 15-pixel slot; 10 columns hold pixels.
    const TRect r3 = b.rects["anims/walk[3]"].rect;
    EXPECT_EQ(r3.right - r3.left, 15);
    const CpuTexture& page = *b.pages[0];
    const TRect r1 = b.rects["anims/walk[1]"].rect;
    EXPECT_EQ(page.At(r1.left, r1.top), sheet->At(10, 0));
}

TEST(TTextureAtlasDataTest, ProgressOnlyGrowsAndEndsAtOne) {
    AtlasBuild b;
    std::vector<std::shared_ptr<CpuTexture>> images;
    for (int i = 0; i < 12; ++i) {
        // Sizes run from 30 x 60 to 107 x 27, so the build meets tall as well as wide images.
        images.push_back(CpuTexture::Make(30 + i * 7, 60 - i * 3));
        b.data.AddTextureImage(images.back(), str::Format("p%d", i), false);
    }
    b.data.AddTotalSteps(12 * 2);
    EXPECT_EQ(b.data.GetProgress(false), 0.0f);
    EXPECT_EQ(b.data.GetProgress(true), 0.0f);
    ASSERT_TRUE(b.data.PackAll());
    ASSERT_FALSE(b.progress.empty());
    for (size_t i = 1; i < b.progress.size(); ++i) EXPECT_GE(b.progress[i], b.progress[i - 1]);
    // Even the last poll must stay below 1; the end is announced by Complete, not by PackAll.
    EXPECT_LT(b.progress.back(), 1.0f);
    b.data.Complete();
    EXPECT_EQ(b.data.GetProgress(true), 1.0f);
}

TEST(TTextureAtlasDataTest, AnImageLargerThanAPageIsLeftOut) {
    test::LogCapture log;
    AtlasBuild b;
    auto huge = CpuTexture::Make(3000, 10, "huge.png");
    auto small = CpuTexture::Make(10, 10, "small.png");
    b.data.AddTextureImage(huge, "huge.png?slow,proxyload", false);
    b.data.AddTextureImage(small, "small.png?slow,proxyload", false);
    // An image that fits on no page is skipped with a message and does not fail the build, so the
    // small one is still packed.
    ASSERT_TRUE(b.data.PackAll());
    EXPECT_EQ(log.Count("huge.png?slow,proxyload (3000x10) does not fit on an atlas page; it loads on its own"), 1);
    // count is used here because operator[] would create the very entry whose absence is being
    // checked.
    EXPECT_EQ(b.rects.count("huge.png"), 0u);
    EXPECT_EQ(b.rects.count("small.png"), 1u);
    EXPECT_EQ(b.pages.size(), 1u);

    // Alone, it ends the build without a page.
    AtlasBuild alone;
    alone.data.AddTextureImage(huge, "huge.png", true);
    EXPECT_TRUE(alone.data.PackAll());
    EXPECT_TRUE(alone.pages.empty());
}

TEST(TTextureAtlasDataTest, AStopRequestEndsTheBuild) {
    // Different counts let the stop arrive at different points of the build. PackAll has to answer
    // false each time, with some images still unregistered.
    for (int stopAfter : {0, 1, 2, 5}) {
        AtlasBuild b;
        std::vector<std::shared_ptr<CpuTexture>> images;
        for (int i = 0; i < 6; ++i) {
            images.push_back(CpuTexture::Make(100, 100));
            b.data.AddTextureImage(images.back(), str::Format("s%d", i), false);
        }
        b.stopAfter = stopAfter;
        EXPECT_FALSE(b.data.PackAll()) << stopAfter;
        EXPECT_LT(b.rects.size(), 6u) << stopAfter;
    }
}

TEST(TTextureAtlasDataTest, APageThatCannotBeMadeFailsTheBuildInTime) {
    test::LogCapture log;
    AtlasBuild b;
    auto image = CpuTexture::Make(10, 10);
    b.data.AddTextureImage(image, "x", false);
    b.failPages = true;
    EXPECT_FALSE(b.data.PackAll());
    EXPECT_EQ(b.pageAttempts, TTextureAtlasData::kPageAttempts);
    // The builder waits between attempts but not after the last one, so there is one sleep fewer
    // than there are attempts.
    EXPECT_EQ(b.sleeps, TTextureAtlasData::kPageAttempts - 1);
    EXPECT_EQ(log.Count("TTextureAtlasData::PackPage: Error! Could not create a 32x32 page"), 1);
    EXPECT_TRUE(b.rects.empty());
}

TEST(TTextureAtlasDataTest, PagesAreRestoredFromTheirKeptPixels) {
    AtlasBuild b;
    auto image = CpuTexture::Make(10, 10);
    image->FillPattern(4);
    b.data.AddTextureImage(image, "x", false);
    ASSERT_TRUE(b.data.PackAll());
    CpuTexture& page = *b.pages[0];
    const uint32_t before = page.At(3, 4);
    ASSERT_EQ(before, 0xFF040403u);
    // A lost device leaves the page's memory undefined.
    std::fill(page.pixels.begin(), page.pixels.end(), 0xDEADBEEFu);
    b.data.RestorePages();
    EXPECT_EQ(page.At(3, 4), before);
    // (20, 20) lies outside the 10 x 10 image, so the restore must bring back the clear areas as
    // well as the image.
    EXPECT_EQ(page.At(20, 20), 0u);
}

}  // namespace
}  // namespace VO50
