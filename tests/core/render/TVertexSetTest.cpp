/*
 * Checks four small pieces of render data with fixed numbers: primitive counts per vertex count,
 * the kind, pointer and count a vertex set carries, the two quad builders, and the defaults and
 * comparison of light and material descriptions. Nothing is drawn and no device is made. The quad
 * case runs both builders into one output array, so its second half checks values that overwrite
 * the first.
 */
#include "core/render/TVertexSet.h"

#include <gtest/gtest.h>

#include "core/render/LightDesc.h"

using namespace VO50;

TEST(PrimitiveCount, FollowsTheTypeTable) {
    // Incomplete primitives are dropped: 5 line-list vertices give 2 lines and 7 triangle-list
    // vertices give 2 triangles. A fan of 1 gives 0, not -1.
    struct Case {
        int type, n, expected;
    } cases[] = {
        {kPrimPointList, 5, 5},    {kPrimLineList, 5, 2},
        {kPrimLineStrip, 5, 4},    {kPrimTriangleList, 6, 2},
        {kPrimTriangleList, 7, 2}, {kPrimTriangleStrip, 5, 3},
        {kPrimTriangleFan, 4, 2},  {kPrimTriangleFan, 1, 0},
        {kPrimTriangleList, 0, 0}, {9, 3, 3},  // unknown numbers count like points
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrimitiveCount(c.type, c.n), c.expected) << "type " << c.type << " n " << c.n;
}

TEST(TVertexSet, KeepsKindPointerAndCount) {
    T2dVertex quad[4];
    TVertexSet set = TVertexSet::From2dVertices(quad, 4);
    EXPECT_EQ(set.GetKind(), kVertexKind2d);
    // The set points at the caller's array rather than a copy, so the array must outlive it.
    EXPECT_EQ(set.GetVertices(), quad);
    set.SetCount(0);
    EXPECT_EQ(set.GetCount(), 0);
    TTransformedLitVertex spans[2];
    EXPECT_EQ(TVertexSet::FromTransformedVertices(spans, 2).GetKind(), kVertexKindTransformed);
    TVertex lit[3];
    EXPECT_EQ(TVertexSet::FromVertices(lit, 3).GetKind(), kVertexKindVertex);
}

TEST(BuildQuadVertices, TransformsCornersAndPacksTheColour) {
    TVec2 corners[4] = {TVec2(0, 0), TVec2(10, 0), TVec2(10, 5), TVec2(0, 5)};
    const TVec2 uv[2] = {TVec2(0.25f, 0.5f), TVec2(0.75f, 1.0f)};
    TMat3 m;
    m.Scale(2.0f);
    T2dVertex out[4];
    // The matrix doubles corner 2 from (10, 5) to (20, 10), then the offset gives (120, 210).
    // Green 0.5 is 127.5 of 255, cut to 0x7F.
    BuildQuadVertices(TVec2(100, 200), out, corners, uv, m, 1.5f, TColor(1.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_EQ(corners[2], TVec2(20, 10));  // written back
    EXPECT_FLOAT_EQ(out[2].x, 120.0f);
    EXPECT_FLOAT_EQ(out[2].y, 210.0f);
    EXPECT_FLOAT_EQ(out[0].z, 0.1f);
    EXPECT_EQ(out[0].color, 0xFFFF7F00u);  // alpha clamped to 255, red 255
    // The two uv points are opposite corners, spread in the order of the quad's corners.
    const float expectedUv[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 1.0f}, {0.25f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(out[i].u, expectedUv[i][0]) << i;
        EXPECT_FLOAT_EQ(out[i].v, expectedUv[i][1]) << i;
    }
    const TVec2 same[4] = {TVec2(1, 2), TVec2(3, 2), TVec2(3, 4), TVec2(1, 4)};
    BuildQuadVerticesUntransformed(out, same, uv, -0.2f, TVec3(0, 0, 1));
    EXPECT_EQ(out[3].color, 0x000000FFu);  // alpha -0.2 gives 0
    EXPECT_FLOAT_EQ(out[3].x, 1.0f);
    EXPECT_FLOAT_EQ(out[3].y, 4.0f);
}

TEST(LightDesc, DefaultsAndMemberwiseComparison) {
    LightDesc light;
    EXPECT_EQ(light.type, LightDesc::kDirectional);
    EXPECT_EQ(light.diffuse, TColor(1, 1, 1, 0));
    EXPECT_EQ(light.direction, TVec3(0, 0, 1));
    EXPECT_FLOAT_EQ(light.range, 3.4028235e38f);
    EXPECT_TRUE(light.IsEnabled());
    LightDesc off = light;
    EXPECT_EQ(off, light);
    off.enabled = 0;
    EXPECT_NE(off, light);
    off.enabled = 0x100;  // only the low byte counts as the flag, but the members differ
    EXPECT_FALSE(off.IsEnabled());

    MaterialDesc a, b;
    EXPECT_EQ(a, b);
    b.power = 1.0f;
    EXPECT_NE(a, b);
}
