/*
 * Converts matrices, vectors and primitive kinds to their protobuf messages and back, and compares
 * both directions. Values are copied without arithmetic, so exact float equality is expected.
 * Input that is absent or out of range has a defined result too, which the tests pin down.
 */
#include <gtest/gtest.h>

#include "core/model3d/P3dMessages.h"
#include "core/render/TVertexSet.h"
#include "p3d/mat.pb.h"
#include "p3d/vec.pb.h"

namespace VO50 {
namespace {

TEST(P3dMessages, MatrixRowsAreCopiedUnchanged) {
    // Row 4 starts 1, 2, 3 and ends in 1, so a transposed copy shows at once: row4.x would be 4
    // instead of 1, and row1.y 5 instead of 2.
    const TMat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3, 1);
    VxProtoBuf::Mat4 message;
    Mat4ToMessage(m, &message);
    EXPECT_EQ(message.row4().x(), 1.0f);
    EXPECT_EQ(message.row4().w(), 1.0f);
    EXPECT_EQ(message.row1().y(), 2.0f);
    EXPECT_TRUE(message.IsInitialized());
    const TMat4 back = Mat4FromMessage(message);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(back.Row(r), m.Row(r)) << "row " << r;

    // Absent: the all-zero matrix, not the identity.
    const TMat4 none = Mat4FromMessage(VxProtoBuf::Mat4());
    for (int r = 0; r < 4; ++r) EXPECT_EQ(none.Row(r), TVec4()) << "row " << r;
}

TEST(P3dMessages, VectorsRoundTrip) {
    VxProtoBuf::Vec2 v2;
    Vec2ToMessage(TVec2(1.5f, -2), &v2);
    EXPECT_EQ(Vec2FromMessage(v2), TVec2(1.5f, -2));
    VxProtoBuf::Vec3 v3;
    Vec3ToMessage(TVec3(1, 2, 3), &v3);
    EXPECT_EQ(Vec3FromMessage(v3), TVec3(1, 2, 3));
    VxProtoBuf::Vec4 v4;
    Vec4ToMessage(TVec4(0, 0.7071068f, 0, 0.7071068f), &v4);
    EXPECT_EQ(Vec4FromMessage(v4), TVec4(0, 0.7071068f, 0, 0.7071068f));
}

TEST(P3dMessages, PrimitiveTypeMap) {
    // File values outside 1 to 6 read as a triangle fan, so 0 and 7 do not survive a round trip:
    // both are written back as 2.
    const int read[][2] = {{1, kPrimTriangleList}, {2, kPrimTriangleFan}, {3, kPrimTriangleStrip},
                           {4, kPrimLineList},     {5, kPrimLineStrip},   {6, kPrimPointList},
                           {0, kPrimTriangleFan},  {7, kPrimTriangleFan}};
    for (const auto& c : read) EXPECT_EQ(PrimitiveTypeFromMessage(c[0]), c[1]) << "file value " << c[0];
    const int written[][2] = {{kPrimPointList, 6},
                              {kPrimLineList, 4},
                              {kPrimLineStrip, 5},
                              {kPrimTriangleList, 1},
                              {kPrimTriangleStrip, 3},
                              {kPrimTriangleFan, 2},
                              {0, 2}};
    for (const auto& c : written) EXPECT_EQ(PrimitiveTypeToMessage(c[0]), c[1]) << "kind " << c[0];
}

}  // namespace
}  // namespace VO50
