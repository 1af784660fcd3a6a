#pragma once

#include "lib/frame/TM_Transform.h"

namespace zvlib {

class ModelInfo;

// A tween target over a 3D model description: position is the model's
// translation, scale its scale, rotation its orientation (radians), alpha the
// alpha of its diffuse material colour (kept in 0..1). Every change rebuilds
// the model matrix; a light that follows the model moves with it. The owner
// keeps the description alive for the transform's whole life.
class TM_Transform3D : public TM_Transform {
public:
    explicit TM_Transform3D(ModelInfo* model) : model(model) {}

    void SetX(float v) override;
    void SetY(float v) override;
    void SetZ(float v) override;
    void SetPosition(const TVec3& v) override;
    void SetPosition(float x, float y, float z) override;
    float GetX() const override;
    float GetY() const override;
    float GetZ() const override;
    TVec3 GetPosition() const override;

    void SetScaleX(float v) override;
    void SetScaleY(float v) override;
    void SetScaleZ(float v) override;
    void SetScale(const TVec3& v) override;
    void SetScale(float x, float y, float z) override;
    float GetScaleX() const override;
    float GetScaleY() const override;
    float GetScaleZ() const override;
    const TVec3& GetScale() const override;

    void SetRotationX(float v) override;
    void SetRotationY(float v) override;
    void SetRotationZ(float v) override;
    void SetRotation(const TVec3& v) override;
    void SetRotation(float x, float y, float z) override;
    float GetRotationX() const override;
    float GetRotationY() const override;
    float GetRotationZ() const override;
    const TVec3& GetRotation() const override;

    void SetAlpha(float v) override;
    float GetAlpha() const override;

    ModelInfo* model;

private:
    // One component of the translation; a following light moves by the change.
    void SetComponent(int axis, float v);
};

}  // namespace zvlib
