/*
 * Turns the absolute scale and rotation a tween sets into changes multiplied onto the draw spec's
 * matrix. The setters work out the change from the value stored here, apply it, then store the new
 * value, so matrix and stored values must change together. Position is not stored: x, y and z
 * point into the matrix itself.
 */
#include "lib/frame/TM_Transform.h"

#include "core/render/TDrawSpec.h"
#include "lib/frame/TransformManager.h"

namespace zvlib {

namespace {

// new / stored, or new itself when nothing is stored (a stored 0).
float ScaleFactor(float wanted, float stored) {
    // From a stored 2 to a wanted 3 the factor is 1.5.
    return stored != 0.0f ? wanted / stored : wanted;
}

constexpr double kTurn = -6.2831854820251465;  // one turn in radians, single-precision 2 pi, negated

}  // namespace

TM_Transform::~TM_Transform() {
    if (TransformManager* manager = TransformManager::Instance()) manager->RemoveTarget(this);
}

TM_Transform2D::TM_Transform2D(VO50::TDrawSpec* drawSpec)
    : spec(drawSpec),
      x(&drawSpec->matrix.m[2][0]),
      y(&drawSpec->matrix.m[2][1]),
      z(&drawSpec->matrix.m[2][2]) {}

void TM_Transform2D::ApplyScale(float sx, float sy) {
    spec->matrix.Scale(sx, sy);
}

void TM_Transform2D::SetScaleX(float v) {
    ApplyScale(ScaleFactor(v, scale.x), 1.0f);
    scale.x = v;
}

void TM_Transform2D::SetScaleY(float v) {
    ApplyScale(1.0f, ScaleFactor(v, scale.y));
    scale.y = v;
}

void TM_Transform2D::SetScale(const TVec3& v) {
    ApplyScale(ScaleFactor(v.x, scale.x), ScaleFactor(v.y, scale.y));
    scale = v;
}

void TM_Transform2D::SetUniformScale(float s) {
    SetScale(TVec3(s, s, s));
}

void TM_Transform2D::ApplyRotation(float newZ) {
    // Going from 0.25 to 0.5 turns gives 0.25 * kTurn, about -1.571 radians.
    const double angle = double(newZ - rotation.z) * kTurn;
    spec->matrix.Rotate(float(angle));
}

void TM_Transform2D::SetRotationZ(float v) {
    ApplyRotation(v);
    rotation.z = v;
}

void TM_Transform2D::SetRotation(const TVec3& v) {
    // Only z reaches the matrix; x and y are just stored.
    ApplyRotation(v.z);
    rotation = v;
}

void TM_Transform2D::SetAlpha(float v) {
    spec->alpha = v;
}

float TM_Transform2D::GetAlpha() const {
    return spec->alpha;
}

void TM_Transform2D::SetAnchor(int code) {
    // Read at the call, so a later change of size needs another SetAnchor.
    const float w = float(width), h = float(height);
    float ax, ay;
    switch (code & 3) {
        case 0:
            ax = 0.0f;
            break;
        case 1:
            ax = w * 0.5f;
            break;
        case 2:
            ax = w;
            break;
        default:
            return;
    }
    // Code 9 splits into 1 and 8: at 200 by 100 the origin is (100, 100).
    switch (code & ~3) {
        case 0:
            ay = 0.0f;
            break;
        case 4:
            ay = h * 0.5f;
            break;
        case 8:
            ay = h;
            break;
        default:
            return;
    }
    spec->origin = TVec2(ax, ay);
}

}  // namespace zvlib
