#pragma once

#include "core/foundation/TVec.h"

// Matrices follow the row-vector convention: a point is a row vector on the
// left, (x, y, z, 1) x M, so the translation sits in the last row and
// A x B applies A first. 3D builders are left-handed with depth in 0..1.
// Plain records: no virtual functions, no heap; sums of products are worked
// out in double and stored as float.

namespace VO50 {

// 2D affine transform: rows 0 and 1 hold the linear part in their first two
// columns, row 2 the translation (tx, ty, 1). The point transforms do not
// read the third column.
struct TMat3 {
    float m[3][3];

    // Identity.
    TMat3() { SetIdentity(); }
    TMat3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22);

    void SetIdentity();

    // out = a x b; out may be a or b.
    static void Multiply(TMat3& out, const TMat3& a, const TMat3& b);

    // (m00*x + m10*y + m20, m01*x + m11*y + m21). Inline: every corner of
    // every sprite passes here.
    TVec2 TransformPoint(const TVec2& p) const {
        return TVec2(float(double(m[0][0]) * p.x + double(m[1][0]) * p.y + m[2][0]),
                     float(double(m[0][1]) * p.x + double(m[1][1]) * p.y + m[2][1]));
    }
    // As TransformPoint without the translation row.
    TVec2 TransformVector(const TVec2& v) const {
        return TVec2(float(double(m[0][0]) * v.x + double(m[1][0]) * v.y),
                     float(double(m[0][1]) * v.x + double(m[1][1]) * v.y));
    }

    // Each combines a 2x2 matrix into the upper-left 2x2 (new = this x R) and
    // keeps the translation row. Rotation R = ((cos a, sin a), (-sin a, cos a)).
    void Rotate(float radians);
    void Scale(float sx, float sy);
    void Scale(float s) { Scale(s, s); }
};

// Row-major 4x4, translation in row 3.
struct TMat4 {
    float m[4][4];

    // Identity.
    TMat4() { SetIdentity(); }
    TMat4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13, float m20,
          float m21, float m22, float m23, float m30, float m31, float m32, float m33);
    TMat4(const TVec4& r0, const TVec4& r1, const TVec4& r2, const TVec4& r3);

    void SetIdentity();
    TVec4 Row(int i) const { return TVec4(m[i][0], m[i][1], m[i][2], m[i][3]); }
    void SetRow(int i, const TVec4& r);

    // out = a x b (out[i][j] = sum over k of a[i][k] * b[k][j]); out may be a or b.
    static void Multiply(TMat4& out, const TMat4& a, const TMat4& b);

    TMat4 Transposed() const;
    // dot(row 0, TVec4::Cross(row 1, row 2, row 3)).
    float Determinant() const;
    TMat4& operator/=(float s);
    TMat4 operator/(float s) const {
        TMat4 r = *this;
        return r /= s;
    }

    // The inverse (adjugate over determinant); the identity when the
    // determinant is exactly 0.
    void Inverse(TMat4& out) const;

    // v x M.
    TVec4 Transform(const TVec4& v) const;
    // (p, 1) x M keeping x, y, z; no division by w.
    TVec3 TransformPoint(const TVec3& p) const;

    // Row 3 += (t, 0).
    void AddTranslation(const TVec3& t);

    // Builders: replace the whole matrix.
    // Left-handed view matrix looking from eye towards at.
    void LookAt(const TVec3& eye, const TVec3& at, const TVec3& up);
    // Left-handed projection, fovY in radians, aspect = width / height, depth 0..1.
    void PerspectiveFov(float zn, float zf, float fovY, float aspect);
    // The same projection for a view whose centre is shifted by offset (x, y)
    // in normalised units; an offset of exactly +-1 puts -10000 in the shear term.
    void PerspectiveFovOffset(float zn, float zf, float fovY, float aspect, const float offset[2]);
    // Left-handed off-centre orthographic projection, depth 0..1.
    void OrthoOffCenter(float left, float right, float bottom, float top, float zn, float zf);

    // Combiners: this = this x R.
    // Rotation about axis (not normalised here: pass a unit axis).
    void Rotate(const TVec3& axis, float radians);
    // Roll about z, then pitch about x, then yaw about y.
    void RotateYawPitchRoll(float yaw, float pitch, float roll);
    void RotateZ(float radians) { Rotate(TVec3(0.0f, 0.0f, 1.0f), radians); }
    void Scale(float sx, float sy, float sz);
};

// For three rows used with column vectors: (dot(row 0, (p, 1)),
// dot(row 1, (p, 1)), dot(row 2, (p, 1))).
TVec3 TransformPoint3x4(const TVec4 rows[3], const TVec3& p);

}  // namespace VO50
