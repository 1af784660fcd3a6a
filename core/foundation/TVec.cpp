/*
 * Computes lengths, normalised vectors and cross products for two, three and four components. The
 * arithmetic runs in double and is narrowed to float at the end, so squaring a component such as
 * 1e30 does not overflow on the way.
 */
#include "core/foundation/TVec.h"

#include <cmath>

namespace VO50 {

namespace {

// Determinant of the 3x3 array with rows (a0 a1 a2), (b0 b1 b2), (c0 c1 c2).
double Det3(double a0, double a1, double a2, double b0, double b1, double b2, double c0, double c1,
            double c2) {
    // Expands along the first row; the identity gives 1.
    return a0 * (b1 * c2 - b2 * c1) - a1 * (b0 * c2 - b2 * c0) + a2 * (b0 * c1 - b1 * c0);
}

}  // namespace

float TVec2::Length() const {
    return float(std::sqrt(double(x) * x + double(y) * y));
}

void TVec2::Normalize() {
    double len = std::sqrt(double(x) * x + double(y) * y);
    // A zero vector stays as it is, since dividing by its length would give NaN.
    if (len == 0.0) return;
    x = float(x / len);
    y = float(y / len);
}

// Order matters: x cross y gives +z, y cross x gives -z.
TVec3 TVec3::Cross(const TVec3& a, const TVec3& b) {
    return TVec3(float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
                 float(double(a.x) * b.y - double(a.y) * b.x));
}

float TVec3::Length() const {
    return float(std::sqrt(double(x) * x + double(y) * y + double(z) * z));
}

void TVec3::Normalize() {
    double len = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    if (len == 0.0) return;
    x = float(x / len);
    y = float(y / len);
    z = float(z / len);
}

// Each component is a signed 3x3 determinant of the other three columns, which makes the result
// perpendicular to a, b and c. The x, y and z unit vectors give (0, 0, 0, -1).
TVec4 TVec4::Cross(const TVec4& a, const TVec4& b, const TVec4& c) {
    return TVec4(float(Det3(a.y, a.z, a.w, b.y, b.z, b.w, c.y, c.z, c.w)),
                 float(-Det3(a.x, a.z, a.w, b.x, b.z, b.w, c.x, c.z, c.w)),
                 float(Det3(a.x, a.y, a.w, b.x, b.y, b.w, c.x, c.y, c.w)),
                 float(-Det3(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z)));
}

float TVec4::Length() const {
    return float(std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w));
}

void TVec4::Normalize() {
    double len = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
    if (len == 0.0) return;
    x = float(x / len);
    y = float(y / len);
    z = float(z / len);
    w = float(w / len);
}

}  // namespace VO50
