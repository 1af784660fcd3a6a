/*
 * Works out the products, inverses, view and projection matrices behind TMat3 and TMat4. The 4x4
 * products are summed in double and narrowed to float when stored. Determinant and Inverse both
 * rest on Cross4, while the two 4x4 rotations build a local double matrix and hand it to
 * PostMultiply. The projection builders clear the matrix before filling in their terms, whereas
 * Rotate and Scale change what is already there, so the order of those calls decides the result.
 */
#include "core/foundation/TMat.h"

#include <cmath>

namespace VO50 {

namespace {

struct D4 {
    double v[4];
};

D4 RowD(const TMat4& a, int i) {
    return D4{{a.m[i][0], a.m[i][1], a.m[i][2], a.m[i][3]}};
}

double Det3(double a0, double a1, double a2, double b0, double b1, double b2, double c0, double c1,
            double c2) {
    return a0 * (b1 * c2 - b2 * c1) - a1 * (b0 * c2 - b2 * c0) + a2 * (b0 * c1 - b1 * c0);
}

// TVec4::Cross kept in double so that the adjugate is not rounded twice.
D4 Cross4(const D4& a, const D4& b, const D4& c) {
    // Component j is the 3x3 minor left when column j is dropped, with signs + - + -. This makes
    // Dot4(x, Cross4(a, b, c)) the determinant of the matrix with rows x, a, b, c, which
    // Determinant and Inverse rely on.
    const double* x = a.v;
    const double* y = b.v;
    const double* z = c.v;
    return D4{{Det3(x[1], x[2], x[3], y[1], y[2], y[3], z[1], z[2], z[3]),
               -Det3(x[0], x[2], x[3], y[0], y[2], y[3], z[0], z[2], z[3]),
               Det3(x[0], x[1], x[3], y[0], y[1], y[3], z[0], z[1], z[3]),
               -Det3(x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2])}};
}

double Dot4(const D4& a, const D4& b) {
    return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2] + a.v[3] * b.v[3];
}

void PostMultiply(TMat4& self, const double r[4][4]) {
    // Each element needs a whole row of self, so the product is built apart; writing in place
    // would feed changed values into the later columns.
    TMat4 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += double(self.m[i][k]) * r[k][j];
            out.m[i][j] = float(s);
        }
    self = out;
}

void Clear(TMat4& a) {
    for (auto& row : a.m)
        for (float& v : row) v = 0.0f;
}

}  // namespace

// ---- TMat3 ----

TMat3::TMat3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
             float m22)
    : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}} {}

void TMat3::SetIdentity() {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

void TMat3::Multiply(TMat3& out, const TMat3& a, const TMat3& b) {
    // The local result is what lets out be a or b: neither operand changes until the last sum is
    // done.
    TMat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += double(a.m[i][k]) * b.m[k][j];
            r.m[i][j] = float(s);
        }
    out = r;
}

void TMat3::Rotate(float radians) {
    // Single precision: every sprite drawn turned passes here.
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    // Row 2 is skipped, so the turn acts before the translation and leaves it where it was.
    for (int i = 0; i < 2; ++i) {
        // Both old values go into both results, so they are saved first. Turning the identity by
        // 90 degrees takes row 0 from (1, 0) to about (0, 1).
        const float a = m[i][0];
        const float b = m[i][1];
        m[i][0] = a * c - b * s;
        m[i][1] = a * s + b * c;
    }
}

void TMat3::Scale(float sx, float sy) {
    for (int i = 0; i < 2; ++i) {
        m[i][0] *= sx;
        m[i][1] *= sy;
    }
}

// ---- TMat4 ----

TMat4::TMat4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
             float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
    : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}

TMat4::TMat4(const TVec4& r0, const TVec4& r1, const TVec4& r2, const TVec4& r3) {
    SetRow(0, r0);
    SetRow(1, r1);
    SetRow(2, r2);
    SetRow(3, r3);
}

void TMat4::SetIdentity() {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

void TMat4::SetRow(int i, const TVec4& r) {
    m[i][0] = r.x;
    m[i][1] = r.y;
    m[i][2] = r.z;
    m[i][3] = r.w;
}

void TMat4::Multiply(TMat4& out, const TMat4& a, const TMat4& b) {
    TMat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += double(a.m[i][k]) * b.m[k][j];
            r.m[i][j] = float(s);
        }
    out = r;
}

TMat4 TMat4::Transposed() const {
    TMat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m[j][i];
    return r;
}

float TMat4::Determinant() const {
    // Expansion along row 0; the same sum as det in Inverse, rounded to float.
    return float(Dot4(RowD(*this, 0), Cross4(RowD(*this, 1), RowD(*this, 2), RowD(*this, 3))));
}

TMat4& TMat4::operator/=(float s) {
    // s is not checked, so the caller must rule out zero.
    for (auto& row : m)
        for (float& v : row) v = float(double(v) / s);
    return *this;
}

void TMat4::Inverse(TMat4& out) const {
    const D4 r0 = RowD(*this, 0), r1 = RowD(*this, 1), r2 = RowD(*this, 2), r3 = RowD(*this, 3);
    // Row i of the cofactor matrix: det(M with row i replaced by x) = dot(x, cof[i]).
    const D4 cof[4] = {Cross4(r1, r2, r3), Cross4(r0, r2, r3), Cross4(r0, r1, r3), Cross4(r0, r1, r2)};
    // Cross4 treats the replaced row as the first one. Moving it there from row i takes i row
    // swaps, each flipping the determinant's sign, so rows 1 and 3 need -1.
    const double sign[4] = {1.0, -1.0, 1.0, -1.0};
    const double det = Dot4(r0, cof[0]);
    TMat4 r;  // identity
    // The stored determinant is a float: one too small for float counts as 0.
    if (float(det) != 0.0f) {
        // Inverse = adjugate / det: column i holds cofactor row i.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) r.m[j][i] = float(sign[i] * cof[i].v[j] / det);
    }
    // Written last, so out may be this matrix. A zero determinant arrives here with r still the
    // identity, and the caller gets no other sign of it.
    out = r;
}

TVec4 TMat4::Transform(const TVec4& v) const {
    double o[4];
    for (int i = 0; i < 4; ++i)
        o[i] = double(v.x) * m[0][i] + double(v.y) * m[1][i] + double(v.z) * m[2][i] + double(v.w) * m[3][i];
    return TVec4(float(o[0]), float(o[1]), float(o[2]), float(o[3]));
}

// w is taken as 1 and the resulting w is dropped, so a point going through a perspective matrix
// needs Transform and a division by w instead.
TVec3 TMat4::TransformPoint(const TVec3& p) const {
    double o[3];
    for (int i = 0; i < 3; ++i)
        o[i] = double(p.x) * m[0][i] + double(p.y) * m[1][i] + double(p.z) * m[2][i] + double(m[3][i]);
    return TVec3(float(o[0]), float(o[1]), float(o[2]));
}

void TMat4::AddTranslation(const TVec3& t) {
    m[3][0] += t.x;
    m[3][1] += t.y;
    m[3][2] += t.z;
}

void TMat4::LookAt(const TVec3& eye, const TVec3& at, const TVec3& up) {
    // The axes are built in the order z, x, y. eye and at must differ and up must not be parallel
    // to the view direction, or the cross product has no length to normalise.
    TVec3 z = at - eye;
    z.Normalize();
    TVec3 x = TVec3::Cross(up, z);
    x.Normalize();
    // z and x are already perpendicular unit vectors, so y needs no normalising.
    TVec3 y = TVec3::Cross(z, x);
    *this = TMat4(x.x, y.x, z.x, 0.0f,  //
                  x.y, y.y, z.y, 0.0f,  //
                  x.z, y.z, z.z, 0.0f,  //
                  -TVec3::Dot(x, eye), -TVec3::Dot(y, eye), -TVec3::Dot(z, eye), 1.0f);
}

void TMat4::PerspectiveFov(float zn, float zf, float fovY, float aspect) {
    const double half = double(fovY) / 2.0;
    // The cotangent of half the angle: a fovY of 90 degrees gives 1. A fovY of 0 would divide by
    // zero.
    const double f = std::cos(half) / std::sin(half);
    Clear(*this);
    m[0][0] = float(f / aspect);
    m[1][1] = float(f);
    m[2][2] = float(double(zf) / (double(zf) - zn));
    // Copies view z into w, so the later division by w shrinks things with distance.
    m[2][3] = 1.0f;
    // With the term above, depth is 0 at zn and 1 at zf after the division. For zn = 1 and zf =
    // 101 the terms are 1.01 and -1.01: z = 101 gives 101, and 101 / 101 = 1.
    m[3][2] = float(-double(zn) * zf / (double(zf) - zn));
}

void TMat4::PerspectiveFovOffset(float zn, float zf, float fovY, float aspect, const float offset[2]) {
    const double half = double(fovY) / 2.0;
    const double f = std::cos(half) / std::sin(half);
    const double ox = offset[0];
    const double oy = offset[1];
    const double kx = 1.0 - std::fabs(ox);
    const double ky = 1.0 - std::fabs(oy);
    Clear(*this);
    m[0][0] = float((f / aspect) / kx);
    m[1][1] = float(f / ky);
    // This term is multiplied by z and w equals z, so after the division it is a constant shift.
    // An x offset of 0.5 makes kx 0.5, which doubles the x scale and shifts x by 1; y shifts the
    // opposite way.
    m[2][0] = std::fabs(ox) == 1.0 ? -10000.0f : float(ox / kx);
    m[2][1] = std::fabs(oy) == 1.0 ? -10000.0f : float(-oy / ky);
    m[2][2] = float(double(zf) / (double(zf) - zn));
    m[2][3] = 1.0f;
    m[3][2] = float(-double(zn) * zf / (double(zf) - zn));
}

void TMat4::OrthoOffCenter(float l, float r, float b, float t, float zn, float zf) {
    Clear(*this);
    m[0][0] = float(2.0 / (double(r) - l));
    m[1][1] = float(2.0 / (double(t) - b));
    m[2][2] = float(1.0 / (double(zf) - zn));
    // Maps l to -1 and r to 1. With l = 0 and r = 800 the scale is 0.0025 and this term -1, so x =
    // 800 gives 2 - 1 = 1. Each pair of bounds must differ.
    m[3][0] = float((double(l) + r) / (double(l) - r));
    m[3][1] = float((double(t) + b) / (double(b) - t));
    m[3][2] = float(double(zn) / (double(zn) - zf));
    m[3][3] = 1.0f;
}

void TMat4::Rotate(const TVec3& axis, float radians) {
    const double s = std::sin(double(radians));
    const double c = std::cos(double(radians));
    const double t = 1.0 - c;
    const double x = axis.x, y = axis.y, z = axis.z;
    const double r[4][4] = {{t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0.0},
                            {t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0.0},
                            {t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0.0},
                            {0.0, 0.0, 0.0, 1.0}};
    // The translation row is multiplied too, so an already placed object swings about the origin,
    // unlike with TMat3::Rotate.
    PostMultiply(*this, r);
}

void TMat4::RotateYawPitchRoll(float yaw, float pitch, float roll) {
    const double cy = std::cos(double(yaw)), sy = std::sin(double(yaw));
    const double cp = std::cos(double(pitch)), sp = std::sin(double(pitch));
    const double cr = std::cos(double(roll)), sr = std::sin(double(roll));
    // The product roll x pitch x yaw written out, so the matrix is multiplied and rounded to float
    // once instead of three times.
    const double r[4][4] = {{cr * cy + sr * sp * sy, sr * cp, sr * sp * cy - sy * cr, 0.0},
                            {cr * sp * sy - cy * sr, cr * cp, sy * sr + sp * cy * cr, 0.0},
                            {sy * cp, -sp, cy * cp, 0.0},
                            {0.0, 0.0, 0.0, 1.0}};
    PostMultiply(*this, r);
}

void TMat4::Scale(float sx, float sy, float sz) {
    // Row 3 is included, so the translation scales as well: an x translation of 10 with sx = 2
    // becomes 20, where TMat3::Scale would leave it at 10.
    for (auto& row : m) {
        row[0] *= sx;
        row[1] *= sy;
        row[2] *= sz;
    }
}

TVec3 TransformPoint3x4(const TVec4 rows[3], const TVec3& p) {
    // The w of 1 makes each row's fourth element a translation. The rows match the first three
    // columns of a TMat4, that is, the rows of its Transposed().
    const TVec4 q(p, 1.0f);
    return TVec3(TVec4::Dot(rows[0], q), TVec4::Dot(rows[1], q), TVec4::Dot(rows[2], q));
}

}  // namespace VO50
