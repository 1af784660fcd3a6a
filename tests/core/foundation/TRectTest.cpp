/*
 * Pins down the edge rules of TRect, whose constructor takes left, top, right, bottom. Point
 * containment is half-open, while overlap and rectangle containment count shared edges, so one
 * test cannot stand in for the other.
 */
#include "core/foundation/TRect.h"

#include <gtest/gtest.h>

using namespace VO50;

TEST(TRect, ContainsExcludesRightAndBottom) {
    const TRect r(0, 0, 10, 10);
    struct Case {
        int x, y;
        bool inside;
    };
    // With right at 10, x = 9 is the last column inside and x = 10 is already outside.
    const Case cases[] = {{0, 0, true},   {9, 9, true},   {5, 5, true},  {10, 5, false},
                          {5, 10, false}, {-1, 5, false}, {5, -1, false}};
    for (const Case& c : cases) EXPECT_EQ(r.Contains(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(TRect, IntersectsCountsTouchingEdges) {
    const TRect r(0, 0, 10, 10);
    struct Case {
        TRect other;
        bool hit;
    };
    const Case cases[] = {
        {TRect(10, 0, 20, 10), true},   // touching on the right
        {TRect(0, 10, 10, 20), true},   // touching below
        {TRect(-5, -5, 0, 0), true},    // touching at a corner
        {TRect(2, 2, 4, 4), true},      // inside
        {TRect(11, 0, 20, 10), false},  // a gap of one
        {TRect(0, -20, 10, -1), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.Intersects(c.other), c.hit) << c.other.left << "," << c.other.top;
        // Overlap must not depend on which rectangle is asked.
        EXPECT_EQ(c.other.Intersects(r), c.hit);
    }
}

TEST(TRect, ContainsRectCountsSharedEdges) {
    const TRect r(0, 0, 10, 10);
    EXPECT_TRUE(r.ContainsRect(r));
    EXPECT_TRUE(r.ContainsRect(TRect(2, 3, 10, 10)));
    EXPECT_FALSE(r.ContainsRect(TRect(2, 3, 11, 10)));
    EXPECT_FALSE(r.ContainsRect(TRect(-1, 0, 5, 5)));
}

TEST(TRect, UnionAndIntersect) {
    TRect u;
    // Takes the smaller left and top and the larger right and bottom: min(0, -3) = -3, max(8, 20)
    // = 20.
    u.Union(TRect(0, 5, 10, 8), TRect(-3, 6, 4, 20));
    EXPECT_EQ(u, TRect(-3, 5, 10, 20));

    TRect i;
    i.Intersect(TRect(0, 0, 10, 10), TRect(5, -5, 15, 5));
    EXPECT_EQ(i, TRect(5, 0, 10, 5));
    // Disjoint rectangles give an inverted result, stored unchanged.
    i.Intersect(TRect(0, 0, 10, 10), TRect(20, 30, 40, 50));
    // Left is max(0, 20) = 20 and right is min(10, 40) = 10, so right < left marks an empty
    // overlap.
    EXPECT_EQ(i, TRect(20, 30, 10, 10));
    EXPECT_LT(i.right, i.left);

    // Copying must not reorder the inverted edges.
    TRect copy = i;
    EXPECT_EQ(copy, TRect(20, 30, 10, 10));
}
