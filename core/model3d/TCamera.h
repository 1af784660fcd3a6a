#pragma once

#include <memory>

#include "core/foundation/TAsset.h"
#include "core/foundation/TMat.h"
#include "core/foundation/str.h"

namespace VxProtoBuf {
class Camera;
}

namespace VO50 {

// A named matrix that a scene file carries. Reachable only through its
// container: cameras are not registered in the asset cache. Complete (state
// 1) from construction.
class TCamera : public TAsset {
public:
    explicit TCamera(const str& name);

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TCamera"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TAsset::IsClass(id); }

    bool Process() override = 0;
    virtual const TMat4* GetTransform() const = 0;
    virtual void SetTransform(const TMat4& matrix) = 0;
    virtual void ToMessage(VxProtoBuf::Camera* message) const = 0;

    const str& GetName() const { return mName; }

private:
    str mName;
};

// The camera matrix is stored and written back as read; its meaning (view
// matrix or placement) is left to whoever uses it.
class TCameraImpl : public TCamera {
public:
    // The identity until SetTransform.
    explicit TCameraImpl(const str& name) : TCamera(name) {}

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TCameraImpl"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TCamera::IsClass(id); }

    bool Process() override { return GetState() == kLoaded; }
    const TMat4* GetTransform() const override { return &mTransform; }
    void SetTransform(const TMat4& matrix) override { mTransform = matrix; }
    void ToMessage(VxProtoBuf::Camera* message) const override;

private:
    TMat4 mTransform;
};

// A camera from a Camera message; an absent transform gives the all-zero
// matrix, not the identity. Neither logged nor registered; the base name is
// not used.
std::shared_ptr<TCamera> CameraFromMessage(const str& baseName, const VxProtoBuf::Camera& message);

}  // namespace VO50
