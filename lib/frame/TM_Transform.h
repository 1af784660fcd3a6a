#pragma once

#include <cstdint>

#include "core/foundation/TVec.h"

namespace VO50 {
struct TDrawSpec;
}

namespace zvlib {

using VO50::TVec2;
using VO50::TVec3;

// What a tween may read and write on a target: position, scale, rotation and
// alpha. The transform manager knows a target by its address; destroying a
// target cancels every tween on it, without callbacks. Main thread only.
class TM_Transform {
public:
    virtual ~TM_Transform();

    virtual void SetX(float v) = 0;
    virtual void SetY(float v) = 0;
    virtual void SetZ(float v) = 0;
    virtual void SetPosition(const TVec3& v) = 0;
    virtual void SetPosition(float x, float y, float z) = 0;
    virtual float GetX() const = 0;
    virtual float GetY() const = 0;
    virtual float GetZ() const = 0;
    virtual TVec3 GetPosition() const = 0;

    virtual void SetScaleX(float v) = 0;
    virtual void SetScaleY(float v) = 0;
    virtual void SetScaleZ(float v) = 0;
    virtual void SetScale(const TVec3& v) = 0;
    virtual void SetScale(float x, float y, float z) = 0;
    virtual float GetScaleX() const = 0;
    virtual float GetScaleY() const = 0;
    virtual float GetScaleZ() const = 0;
    virtual const TVec3& GetScale() const = 0;

    virtual void SetRotationX(float v) = 0;
    virtual void SetRotationY(float v) = 0;
    virtual void SetRotationZ(float v) = 0;
    virtual void SetRotation(const TVec3& v) = 0;
    virtual void SetRotation(float x, float y, float z) = 0;
    virtual float GetRotationX() const = 0;
    virtual float GetRotationY() const = 0;
    virtual float GetRotationZ() const = 0;
    virtual const TVec3& GetRotation() const = 0;

    virtual void SetAlpha(float v) = 0;
    virtual float GetAlpha() const = 0;
};

// A target bound to a 2D draw spec: position is the spec's translation row
// (x, y and the homogeneous third element), alpha the spec's alpha; scale
// and rotation (in turns) are applied to the spec's matrix as changes from
// the values stored here, so the spec's matrix must carry no scale or
// rotation when the transform is made. The owner keeps the spec alive, at
// the same address, for the transform's whole life.
class TM_Transform2D : public TM_Transform {
public:
    explicit TM_Transform2D(VO50::TDrawSpec* spec);

    void SetX(float v) override { *x = v; }
    void SetY(float v) override { *y = v; }
    void SetZ(float v) override { *z = v; }
    void SetPosition(const TVec3& v) override { SetPosition(v.x, v.y, v.z); }
    void SetPosition(float px, float py, float pz) override {
        *x = px;
        *y = py;
        *z = pz;
    }
    float GetX() const override { return *x; }
    float GetY() const override { return *y; }
    float GetZ() const override { return *z; }
    TVec3 GetPosition() const override { return TVec3(*x, *y, *z); }

    void SetScaleX(float v) override;
    void SetScaleY(float v) override;
    void SetScaleZ(float v) override { scale.z = v; }
    void SetScale(const TVec3& v) override;
    void SetScale(float sx, float sy, float sz) override { SetScale(TVec3(sx, sy, sz)); }
    float GetScaleX() const override { return scale.x; }
    float GetScaleY() const override { return scale.y; }
    float GetScaleZ() const override { return scale.z; }
    const TVec3& GetScale() const override { return scale; }

    void SetRotationX(float v) override { rotation.x = v; }
    void SetRotationY(float v) override { rotation.y = v; }
    void SetRotationZ(float v) override;
    void SetRotation(const TVec3& v) override;
    void SetRotation(float rx, float ry, float rz) override { SetRotation(TVec3(rx, ry, rz)); }
    float GetRotationX() const override { return rotation.x; }
    float GetRotationY() const override { return rotation.y; }
    float GetRotationZ() const override { return rotation.z; }
    const TVec3& GetRotation() const override { return rotation; }

    void SetAlpha(float v) override;
    float GetAlpha() const override;

    // Scale (s, s, s), applied to the matrix as SetScale does.
    void SetUniformScale(float s);
    // The spec's anchor offset from width and height: horizontal 0 left,
    // 1 centre, 2 right, plus vertical 0 top, 4 middle, 8 bottom. Other
    // codes leave it unchanged. Callers set the spec's anchor flag.
    void SetAnchor(int code);

    VO50::TDrawSpec* GetSpec() const { return spec; }

    VO50::TDrawSpec* spec;
    float* x;
    float* y;
    float* z;
    TVec3 scale{1.0f, 1.0f, 1.0f};
    TVec3 rotation{0.0f, 0.0f, 0.0f};
    uint32_t height = 0;
    uint32_t width = 0;

private:
    // Multiplies the matrix by (new / stored) on each axis.
    void ApplyScale(float sx, float sy);
    void ApplyRotation(float newZ);
};

}  // namespace zvlib
