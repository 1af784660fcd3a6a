/*
 * Gives a model's position, scale, rotation and opacity a plain set and get interface. It stores
 * nothing of its own here: values are read from and written to the model, which must therefore
 * exist before any call. Setters that write scale, orientation or a single position axis then call
 * UpdateMatrix, because the matrix does not follow the fields by itself.
 */
#include "lib/visuals/TM_Transform3D.h"

#include <algorithm>

#include "lib/visuals/ModelInfo.h"

namespace zvlib {

namespace {

// Any axis other than 0 or 1 means z.
float& Component(TVec3& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

}  // namespace

void TM_Transform3D::SetComponent(int axis, float v) {
    float& at = Component(model->translation, axis);
    // The light moves by the same distance as the model, so this must run before the old value is
    // overwritten: taking x from 2 to 5 moves a light at 1 to 4.
    if (model->lightFollows) Component(model->light.position, axis) += v - at;
    at = v;
    model->UpdateMatrix();
}

void TM_Transform3D::SetX(float v) {
    SetComponent(0, v);
}
void TM_Transform3D::SetY(float v) {
    SetComponent(1, v);
}
void TM_Transform3D::SetZ(float v) {
    SetComponent(2, v);
}
void TM_Transform3D::SetPosition(const TVec3& v) {
    model->SetTranslation(v.x, v.y, v.z);
}
void TM_Transform3D::SetPosition(float x, float y, float z) {
    model->SetTranslation(x, y, z);
}
float TM_Transform3D::GetX() const {
    return model->translation.x;
}
float TM_Transform3D::GetY() const {
    return model->translation.y;
}
float TM_Transform3D::GetZ() const {
    return model->translation.z;
}
TVec3 TM_Transform3D::GetPosition() const {
    return model->translation;
}

void TM_Transform3D::SetScaleX(float v) {
    model->scale.x = v;
    model->UpdateMatrix();
}
void TM_Transform3D::SetScaleY(float v) {
    model->scale.y = v;
    model->UpdateMatrix();
}
void TM_Transform3D::SetScaleZ(float v) {
    model->scale.z = v;
    model->UpdateMatrix();
}
void TM_Transform3D::SetScale(const TVec3& v) {
    model->scale = v;
    model->UpdateMatrix();
}
void TM_Transform3D::SetScale(float x, float y, float z) {
    SetScale(TVec3(x, y, z));
}
float TM_Transform3D::GetScaleX() const {
    return model->scale.x;
}
float TM_Transform3D::GetScaleY() const {
    return model->scale.y;
}
float TM_Transform3D::GetScaleZ() const {
    return model->scale.z;
}
// Refers to the model's own field, so it shows later changes and lasts no longer than the model;
// GetPosition returns a copy instead.
const TVec3& TM_Transform3D::GetScale() const {
    return model->scale;
}

void TM_Transform3D::SetRotationX(float v) {
    model->orientation.x = v;
    model->UpdateMatrix();
}
void TM_Transform3D::SetRotationY(float v) {
    model->orientation.y = v;
    model->UpdateMatrix();
}
void TM_Transform3D::SetRotationZ(float v) {
    model->orientation.z = v;
    model->UpdateMatrix();
}
void TM_Transform3D::SetRotation(const TVec3& v) {
    model->orientation = v;
    model->UpdateMatrix();
}
void TM_Transform3D::SetRotation(float x, float y, float z) {
    SetRotation(TVec3(x, y, z));
}
float TM_Transform3D::GetRotationX() const {
    return model->orientation.x;
}
float TM_Transform3D::GetRotationY() const {
    return model->orientation.y;
}
float TM_Transform3D::GetRotationZ() const {
    return model->orientation.z;
}
const TVec3& TM_Transform3D::GetRotation() const {
    return model->orientation;
}

void TM_Transform3D::SetAlpha(float v) {
    // Values outside 0 to 1 are pulled to the nearer end, so 1.5 is stored as 1. Opacity belongs
    // to the material, so the matrix needs no update.
    model->material.diffuse.a = std::clamp(v, 0.0f, 1.0f);
}
float TM_Transform3D::GetAlpha() const {
    return model->material.diffuse.a;
}

}  // namespace zvlib
