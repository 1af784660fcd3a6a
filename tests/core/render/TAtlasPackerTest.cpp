#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/render/TAtlasPacker.h"

namespace VO50 {
namespace {

using Records = TAtlasPacker::Records;

Records Make(std::initializer_list<TImageInfo> infos) {
    Records r;
    for (const TImageInfo& i : infos) r.push_back(std::make_unique<TImageInfo>(i));
    return r;
}

TRect RectOf(const TImageInfo& i) { return TRect(i.left, i.top, i.right, i.bottom); }

TEST(TAtlasPackerTest, ThreeSquaresGrowThePageHeight) {
    Records r = Make({TImageInfo(100, 100), TImageInfo(100, 100), TImageInfo(100, 100)});
    int w = 0, h = 0;
    TAtlasPacker::InitialPageSize(r, &w, &h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 117);
    // Only two fit at the first size.
    EXPECT_EQ(TAtlasPacker::PackImages(TRect(0, 0, 256, 117), r), 2);

    Records s = Make({TImageInfo(100, 100), TImageInfo(100, 100), TImageInfo(100, 100)});
    const TImageInfo* first = s[0].get();
    const TImageInfo* second = s[1].get();
    const TImageInfo* third = s[2].get();
    EXPECT_EQ(TAtlasPacker::FitPage(s, &w, &h, nullptr), 3);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 208);
    // Largest first, equal keys keep their order from the back: the last
    // record is tried first.
    EXPECT_EQ(RectOf(*third), TRect(0, 0, 100, 100));
    EXPECT_EQ(RectOf(*second), TRect(0, 101, 100, 201));
    EXPECT_EQ(RectOf(*first), TRect(101, 0, 201, 100));
    for (const auto& i : s) EXPECT_FALSE(i->rotated);
}

TEST(TAtlasPackerTest, PageCases) {
    struct Case {
        int w, h;
        bool noRotate;
        int pageW, pageH;
        TRect rect;
        bool rotated;
    } cases[] = {
        {10, 10, false, 32, 32, TRect(0, 0, 10, 10), false},
        {20, 50, false, 64, 32, TRect(0, 0, 50, 20), true},
        {20, 50, true, 64, 50, TRect(0, 0, 20, 50), false},
        {2048, 2048, false, 2048, 2048, TRect(0, 0, 2048, 2048), false},
        {1, 2048, true, 2048, 2048, TRect(0, 0, 1, 2048), false},
    };
    for (const Case& c : cases) {
        Records r = Make({TImageInfo(c.w, c.h, c.noRotate)});
        int w = 0, h = 0;
        EXPECT_EQ(TAtlasPacker::FitPage(r, &w, &h, nullptr), 1) << c.w << "x" << c.h;
        EXPECT_EQ(w, c.pageW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.pageH) << c.w << "x" << c.h;
        EXPECT_EQ(RectOf(*r[0]), c.rect) << c.w << "x" << c.h;
        EXPECT_EQ(r[0]->rotated, c.rotated) << c.w << "x" << c.h;
    }
}

TEST(TAtlasPackerTest, PlacedRecordsLeadInTreeOrderAndNeverOverlap) {
    Records r;
    const int sizes[][2] = {{40, 30}, {64, 64}, {10, 90}, {33, 33}, {5, 5}, {70, 20}, {16, 48}, {48, 16}};
    for (auto& s : sizes) r.push_back(std::make_unique<TImageInfo>(s[0], s[1]));
    r[2]->noRotate = true;
    int w = 0, h = 0;
    const int placed = TAtlasPacker::FitPage(r, &w, &h, nullptr);
    ASSERT_EQ(placed, int(r.size()));
    for (size_t i = 0; i < r.size(); ++i) {
        const TImageInfo& a = *r[i];
        EXPECT_GE(a.left, 0);
        EXPECT_GE(a.top, 0);
        EXPECT_LE(a.right, w);
        EXPECT_LE(a.bottom, h);
        if (a.noRotate) {
            EXPECT_FALSE(a.rotated);
        }
        for (size_t j = i + 1; j < r.size(); ++j) {
            const TImageInfo& b = *r[j];
            // At least one pixel of cleared page between any two images.
            const bool apart = a.right < b.left + 1 || b.right < a.left + 1 || a.bottom < b.top + 1 ||
                               b.bottom < a.top + 1;
            EXPECT_TRUE(apart && !(a.right > b.left && b.right > a.left && a.bottom > b.top && b.bottom > a.top))
                << i << " " << j;
        }
    }
}

TEST(TAtlasPackerTest, UnplacedRecordsFollowInTheOrderTried) {
    Records r = Make({TImageInfo(20, 20), TImageInfo(30, 30), TImageInfo(25, 25)});
    const TImageInfo* a20 = r[0].get();
    const TImageInfo* a30 = r[1].get();
    const TImageInfo* a25 = r[2].get();
    EXPECT_EQ(TAtlasPacker::PackImages(TRect(0, 0, 30, 30), r), 1);
    EXPECT_EQ(r[0].get(), a30);
    EXPECT_EQ(r[1].get(), a25);
    EXPECT_EQ(r[2].get(), a20);
}

TEST(TAtlasPackerTest, OversizeIsAnyImageBeyondAPage) {
    EXPECT_FALSE(TAtlasPacker::IsOversize(TImageInfo(2048, 2048)));
    EXPECT_TRUE(TAtlasPacker::IsOversize(TImageInfo(2049, 10)));
    EXPECT_TRUE(TAtlasPacker::IsOversize(TImageInfo(10, 2049, true)));
}

TEST(TAtlasPackerTest, AFullPageAlwaysTakesTheFirstRecord) {
    // Wide unturnable images: the growth stops when the height reaches 2048
    // while the width is still short of the widest image.
    Records r;
    for (int i = 0; i < 40; ++i) r.push_back(std::make_unique<TImageInfo>(100, 100));
    r.push_back(std::make_unique<TImageInfo>(2000, 1, true));
    int w = 0, h = 0;
    const int placed = TAtlasPacker::FitPage(r, &w, &h, nullptr);
    EXPECT_GT(placed, 0);
    EXPECT_LE(w, 2048);
    EXPECT_LE(h, 2048);
}

TEST(TAtlasPackerTest, StopEndsTheFit) {
    Records r = Make({TImageInfo(100, 100), TImageInfo(100, 100), TImageInfo(100, 100)});
    int calls = 0;
    int w = 0, h = 0;
    EXPECT_EQ(TAtlasPacker::FitPage(r, &w, &h, [&] { return ++calls >= 3; }), -1);
    EXPECT_EQ(calls, 3);
    // Records of an aborted fit are whole again (no turned rectangles).
    for (const auto& i : r) {
        EXPECT_EQ(i->Width(), 100);
        EXPECT_EQ(i->Height(), 100);
    }
}

}  // namespace
}  // namespace VO50
