/*
 * Checks the 4x4 and 3x3 matrix types against hand-worked results under a row-vector convention:
 * the point stands on the left, so a translation sits in the last row and the left operand of a
 * product acts first. The helpers compare entry by entry, exactly where the arithmetic is exact in
 * float and within a tolerance where trigonometry or an inverse may round. Many tests also push a
 * known point through the matrix, so a transposed layout or a reversed product shows up as a wrong
 * coordinate.
 */
#include "core/foundation/TMat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace VO50;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The tolerance is absolute, so it suits entries of modest size. EXPECT_NEAR does not stop the
// test, so one run names each wrong entry.
void ExpectMatNear(const TMat4& a, const TMat4& b, float tol = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << "entry " << i << "," << j;
}

// Float equality counts 0 and -0 as equal, and a NaN entry fails even against another NaN.
void ExpectMatEq(const TMat4& a, const TMat4& b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(a.m[i][j], b.m[i][j]) << "entry " << i << "," << j;
}

void ExpectVecNear(const TVec3& a, const TVec3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Relies on the default constructor giving the identity; from any other start the result would not
// be a pure move.
TMat4 Translation(float x, float y, float z) {
    TMat4 t;
    t.AddTranslation(TVec3(x, y, z));
    return t;
}

}  // namespace

TEST(TMat4, ConstructionAndIdentity) {
    const TMat4 id;
    ExpectMatEq(id, TMat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    const TMat4 rows(TVec4(1, 2, 3, 4), TVec4(5, 6, 7, 8), TVec4(9, 10, 11, 12), TVec4(13, 14, 15, 16));
    ExpectMatEq(rows, TMat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
    EXPECT_EQ(rows.Row(2), TVec4(9, 10, 11, 12));
    TMat4 copy = rows;
    copy = *&copy;  // self-assignment keeps the values
    ExpectMatEq(copy, rows);
    copy.SetIdentity();
    ExpectMatEq(copy, id);
    ExpectMatEq(rows.Transposed(), TMat4(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16));
    // Halving these small integers is exact in binary floating point, which is why the strict
    // comparison can be used.
    ExpectMatEq(rows / 2.0f, TMat4(0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5, 5.5f, 6, 6.5f, 7, 7.5f, 8));
}

TEST(TMat4, MultiplyAppliesLeftOperandFirst) {
    TMat4 scale;
    scale.Scale(2, 2, 2);
    TMat4 out;
    TMat4::Multiply(out, Translation(1, 0, 0), scale);
    // Translate then scale: the origin lands on (2, 0, 0).
    EXPECT_EQ(out.TransformPoint(TVec3()), TVec3(2, 0, 0));
    // With the operands swapped, the scale leaves the origin at zero and the move then gives (1,
    // 0, 0), so the two results tell the orders apart.
    TMat4::Multiply(out, scale, Translation(1, 0, 0));
    EXPECT_EQ(out.TransformPoint(TVec3()), TVec3(1, 0, 0));

    // The output may be one of the operands.
    TMat4 a = Translation(1, 0, 0);
    // A product written straight into the output would overwrite entries of a that later sums
    // still need.
    TMat4::Multiply(a, a, scale);
    EXPECT_EQ(a.TransformPoint(TVec3()), TVec3(2, 0, 0));
}

TEST(TMat4, TransformsUseRowVectors) {
    const TMat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(m.Transform(TVec4(1, 0, 0, 0)), TVec4(1, 2, 3, 4));
    // Adds up rows 0, 1 and 3: 1+5+13 = 19, 2+6+14 = 22, 3+7+15 = 25, 4+8+16 = 28.
    EXPECT_EQ(m.Transform(TVec4(1, 1, 0, 1)), TVec4(19, 22, 25, 28));
    EXPECT_EQ(m.TransformPoint(TVec3(1, 1, 0)), TVec3(19, 22, 25));  // no division by w

    // Here each TVec4 holds the coefficients of one output coordinate with its offset in w, the
    // transpose of the TMat4 layout. For (1, 1, 1) that gives 1+10, 2+20 and 3+30.
    const TVec4 rows[3] = {TVec4(1, 0, 0, 10), TVec4(0, 2, 0, 20), TVec4(0, 0, 3, 30)};
    EXPECT_EQ(TransformPoint3x4(rows, TVec3(1, 1, 1)), TVec3(11, 22, 33));
}

TEST(TMat4, DeterminantFromCross) {
    EXPECT_FLOAT_EQ(TMat4().Determinant(), 1.0f);
    // The translation entries 7, 8, 9 must not contribute: the result is 2 * 3 * 4 = 24.
    EXPECT_FLOAT_EQ(TMat4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 7, 8, 9, 1).Determinant(), 24.0f);
    // The upper block gives 1*4 - 2*3 = -2, so a lost sign is caught as well.
    EXPECT_FLOAT_EQ(TMat4(1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1).Determinant(), -2.0f);
}

TEST(TMat4, InverseOfHandComputedMatrices) {
    TMat4 out;
    // x' = 2x + 1, y' = 4y + 2, z' = 8z + 3.
    TMat4(2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1).Inverse(out);
    // Solving each line for the old coordinate gives x = 0.5x' - 0.5, y = 0.25y' - 0.5 and z =
    // 0.125z' - 0.375; the offsets form the last row.
    ExpectMatNear(out, TMat4(0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1));

    TMat4(1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1).Inverse(out);
    // For the 2x2 block the determinant is -2, so the inverse is (4, -2, -3, 1) / -2.
    ExpectMatNear(out, TMat4(-2, 1, 0, 0, 1.5f, -0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));

    TMat4 scale;
    scale.Scale(2, 2, 2);
    scale.Inverse(out);
    TMat4 half;
    half.Scale(0.5f, 0.5f, 0.5f);
    ExpectMatEq(out, half);
}

TEST(TMat4, InverseTimesMatrixIsIdentity) {
    // The last column is not (0, 0, 0, 1), so a shortcut that inverts only rotation and
    // translation would fail here. Both product orders are checked.
    const TMat4 m(4, 7, 2, 3, 0, 5, 1, 6, 8, 1, 9, 2, 3, 3, 1, 7);
    TMat4 inv, prod;
    m.Inverse(inv);
    TMat4::Multiply(prod, m, inv);
    ExpectMatNear(prod, TMat4());
    TMat4::Multiply(prod, inv, m);
    ExpectMatNear(prod, TMat4());
}

TEST(TMat4, InverseOfSingularMatrixIsIdentity) {
    const TMat4 cases[] = {
        TMat4(1, 2, 3, 4, 1, 2, 3, 4, 0, 0, 1, 0, 0, 0, 0, 1),  // two equal rows
        TMat4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),  // all zero
        TMat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 5, 6, 7, 1),  // flattened z
    };
    for (const TMat4& m : cases) {
        // Prefilled with nines so that an Inverse that returns without writing its output fails; a
        // singular input must still yield the identity.
        TMat4 out(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
        m.Inverse(out);
        ExpectMatEq(out, TMat4());
    }
}

TEST(TMat4, LookAtFromTheSide) {
    TMat4 v;
    v.LookAt(TVec3(5, 0, 0), TVec3(0, 0, 0), TVec3(0, 1, 0));
    // Looking down -x with y up (left-handed): right is +z.
    ExpectMatNear(v, TMat4(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 5, 1));
    // The eye maps to the origin, the target lies five units ahead on +z, and a point one unit
    // along world +z from the eye lands at x = 1, which confirms the right axis.
    ExpectVecNear(v.TransformPoint(TVec3(5, 0, 0)), TVec3(0, 0, 0));
    ExpectVecNear(v.TransformPoint(TVec3(0, 0, 0)), TVec3(0, 0, 5));
    ExpectVecNear(v.TransformPoint(TVec3(5, 0, 1)), TVec3(1, 0, 0));
}

TEST(TMat4, LookAtDownTheZAxisIsATranslation) {
    TMat4 v;
    v.LookAt(TVec3(1, 2, -5), TVec3(1, 2, 0), TVec3(0, 1, 0));
    // The view axes match the world axes, so only the negated eye position remains, in the last
    // row.
    ExpectMatNear(v, TMat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, 5, 1));
}

TEST(TMat4, PerspectiveFov) {
    TMat4 p;
    p.PerspectiveFov(1.0f, 101.0f, kPi / 2, 2.0f);
    // The half angle is 45 degrees, so the y scale is 1 and the aspect of 2 halves it for x. Depth
    // uses 101 / (101 - 1) = 1.01, and the offset is minus the near distance times that.
    ExpectMatNear(p, TMat4(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0));
    // Depth runs 0 at the near plane to 1 at the far plane after division by w.
    const TVec4 nearPt = p.Transform(TVec4(0, 0, 1, 1));
    const TVec4 farPt = p.Transform(TVec4(0, 0, 101, 1));
    // At z = 1 the depth is 1.01 - 1.01 = 0; at z = 101 it is 101 * 1.01 - 1.01 = 101, which
    // divided by w = 101 gives 1.
    EXPECT_NEAR(nearPt.z / nearPt.w, 0.0f, 1e-6f);
    EXPECT_NEAR(farPt.z / farPt.w, 1.0f, 1e-6f);

    p.PerspectiveFov(0.5f, 10.0f, kPi / 3, 4.0f / 3.0f);
    // The angle passed in is the full vertical one, so the scale uses its half; dividing by the
    // 4/3 aspect is the factor 0.75 for x.
    const float f = 1.0f / std::tan(kPi / 6);
    EXPECT_NEAR(p.m[0][0], f * 0.75f, 1e-5f);
    EXPECT_NEAR(p.m[1][1], f, 1e-5f);
    EXPECT_EQ(p.m[3][3], 0.0f);
}

TEST(TMat4, PerspectiveFovOffset) {
    const float zero[2] = {0, 0};
    TMat4 a, b;
    a.PerspectiveFov(1.0f, 100.0f, 1.2f, 1.5f);
    b.PerspectiveFovOffset(1.0f, 100.0f, 1.2f, 1.5f, zero);
    // A zero offset must reproduce the plain projection bit for bit, not just closely.
    ExpectMatEq(a, b);

    const float half[2] = {0.5f, -0.5f};
    b.PerspectiveFovOffset(1.0f, 101.0f, kPi / 2, 2.0f, half);
    // Offsets of magnitude 0.5 double both scales, 0.5 to 1 and 1 to 2. Both shifts come out as +1
    // although the two offsets have opposite signs.
    ExpectMatNear(b, TMat4(1, 0, 0, 0, 0, 2, 0, 0, 1, 1, 1.01f, 1, 0, 0, -1.01f, 0));

    const float edge[2] = {1.0f, -1.0f};
    b.PerspectiveFovOffset(1.0f, 101.0f, kPi / 2, 2.0f, edge);
    // At magnitude one the shifts take this fixed finite value, with the sign opposite to the
    // half-offset case.
    EXPECT_EQ(b.m[2][0], -10000.0f);
    EXPECT_EQ(b.m[2][1], -10000.0f);
}

TEST(TMat4, OrthoOffCenterMapsScreenCorners) {
    TMat4 o;
    o.OrthoOffCenter(0, 800, 600, 0, 0, 1);
    // The x scale is 2 / 800 = 0.0025. Bottom is 600 and top is 0, so the y scale is 2 / -600 and
    // screen y pointing down becomes y pointing up.
    ExpectMatNear(o, TMat4(0.0025f, 0, 0, 0, 0, -1.0f / 300, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1));
    ExpectVecNear(o.TransformPoint(TVec3(0, 0, 0)), TVec3(-1, 1, 0));
    ExpectVecNear(o.TransformPoint(TVec3(800, 600, 1)), TVec3(1, -1, 1));

    o.OrthoOffCenter(-1, 1, -1, 1, 2, 6);
    // Depth is (z - 2) / (6 - 2), so it runs from 0 to 1 and not from -1 to 1.
    ExpectVecNear(o.TransformPoint(TVec3(0, 0, 2)), TVec3(0, 0, 0));
    ExpectVecNear(o.TransformPoint(TVec3(0, 0, 6)), TVec3(0, 0, 1));
}

TEST(TMat4, RotationsPostMultiply) {
    TMat4 m = Translation(1, 0, 0);
    m.RotateZ(kPi / 2);
    // Translated first, then turned a quarter about z.
    ExpectVecNear(m.TransformPoint(TVec3(0, 0, 0)), TVec3(0, 1, 0));

    TMat4 x;
    x.Rotate(TVec3(1, 0, 0), kPi / 2);
    // Together with the z case above this fixes the sense of a positive angle: x turns to y, y to
    // z, and about the y axis x turns to -z.
    ExpectVecNear(x.TransformPoint(TVec3(0, 1, 0)), TVec3(0, 0, 1));
    TMat4 y;
    y.Rotate(TVec3(0, 1, 0), kPi / 2);
    ExpectVecNear(y.TransformPoint(TVec3(1, 0, 0)), TVec3(0, 0, -1));
}

TEST(TMat4, YawPitchRollIsRollThenPitchThenYaw) {
    // Each row is yaw, pitch, roll. The first three rows isolate one axis; only the mixed row can
    // reveal a wrong order.
    const float angles[][3] = {{kPi / 2, 0, 0}, {0, kPi / 2, 0}, {0, 0, kPi / 2}, {0.3f, -1.1f, 2.0f}};
    for (const auto& a : angles) {
        // Starting from a translation shows that the rotation is multiplied on the right, since
        // the translation row must turn with it.
        TMat4 ypr = Translation(1, 2, 3);
        ypr.RotateYawPitchRoll(a[0], a[1], a[2]);
        TMat4 chain = Translation(1, 2, 3);
        chain.Rotate(TVec3(0, 0, 1), a[2]);
        chain.Rotate(TVec3(1, 0, 0), a[1]);
        chain.Rotate(TVec3(0, 1, 0), a[0]);
        ExpectMatNear(ypr, chain);
    }
}

TEST(TMat4, ScaleAndTranslationCombine) {
    TMat4 m;
    // Translations add up to (2, 1, 1), which the scale then turns into (4, 3, 4).
    m.AddTranslation(TVec3(1, 1, 1));
    m.AddTranslation(TVec3(1, 0, 0));
    m.Scale(2, 3, 4);
    // The scale applies after the translation, so it scales the translation row too.
    ExpectMatEq(m, TMat4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 4, 3, 4, 1));
}

TEST(TMat3, PointsAndVectors) {
    const TMat3 m(2, 0, 0, 0, 3, 0, 10, 20, 1);
    EXPECT_EQ(m.TransformPoint(TVec2(1, 1)), TVec2(12, 23));
    // A vector skips the last row, so the offset (10, 20) does not apply.
    EXPECT_EQ(m.TransformVector(TVec2(1, 1)), TVec2(2, 3));
    // The third column is not read.
    const TMat3 junk(2, 0, 7, 0, 3, 7, 10, 20, 7);
    EXPECT_EQ(junk.TransformPoint(TVec2(1, 1)), TVec2(12, 23));
}

TEST(TMat3, RotateAndScaleKeepTheTranslation) {
    TMat3 m(1, 0, 0, 0, 1, 0, 10, 20, 1);
    // Unlike the TMat4 rotations, this one leaves the translation row alone: (1, 0) turns to (0,
    // 1) and then moves to (10, 21).
    m.Rotate(kPi / 2);
    TVec2 p = m.TransformPoint(TVec2(1, 0));
    EXPECT_NEAR(p.x, 10.0f, 1e-6f);
    EXPECT_NEAR(p.y, 21.0f, 1e-6f);
    EXPECT_EQ(m.m[2][0], 10.0f);
    EXPECT_EQ(m.m[2][1], 20.0f);

    TMat3 s;
    s.Scale(2, 3);
    s.Rotate(kPi / 2);
    // this x R: the scale acts first.
    p = s.TransformVector(TVec2(1, 0));
    // (1, 0) is scaled to (2, 0) and then turned to (0, 2). Rotating first would give (0, 3).
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 2.0f, 1e-6f);

    TMat3 u(1, 0, 0, 0, 1, 0, 5, 6, 1);
    u.Scale(4);
    EXPECT_EQ(u.TransformPoint(TVec2(1, 1)), TVec2(9, 10));
}

TEST(TMat3, Multiply) {
    const TMat3 a(2, 0, 0, 0, 2, 0, 1, 1, 1);  // scale 2, move (1, 1)
    const TMat3 b(1, 0, 0, 0, 1, 0, 5, 0, 1);  // move (5, 0)
    TMat3 out;
    TMat3::Multiply(out, a, b);
    // The left operand acts first: (1, 1) goes to (3, 3), then to (8, 3). The reverse order would
    // give (13, 3).
    EXPECT_EQ(out.TransformPoint(TVec2(1, 1)), TVec2(8, 3));
    TMat3 c = a;
    TMat3::Multiply(c, c, b);
    EXPECT_EQ(c.TransformPoint(TVec2(1, 1)), TVec2(8, 3));
    TMat3 id;
    id = *&id;
    EXPECT_EQ(id.TransformPoint(TVec2(3, 4)), TVec2(3, 4));
}
