/*
 * Carries cameras between scene messages and engine objects, keeping just the name and matrix in
 * both directions.
 */
#include "core/model3d/TCamera.h"

#include "core/model3d/P3dMessages.h"
#include "p3d/camera.pb.h"

namespace VO50 {

TCamera::TCamera(const str& name) : mName(name) {
    SetState(kLoaded);
}

// The function's own address serves as the type id, which makes it distinct for each class without
// a central list of numbers.
TTypeId TCamera::TypeId() {
    return reinterpret_cast<TTypeId>(&TCamera::TypeId);
}

TTypeId TCameraImpl::TypeId() {
    return reinterpret_cast<TTypeId>(&TCameraImpl::TypeId);
}

void TCameraImpl::ToMessage(VxProtoBuf::Camera* message) const {
    message->set_name(GetName().CStr(), size_t(GetName().ByteLength()));
    Mat4ToMessage(mTransform, message->mutable_transform());
}

std::shared_ptr<TCamera> CameraFromMessage(const str& baseName, const VxProtoBuf::Camera& message) {
    auto camera =
        std::make_shared<TCameraImpl>(str::FromBytes(message.name().data(), int(message.name().size())));
    // Replaces the identity matrix from construction even when the message has no transform.
    camera->SetTransform(Mat4FromMessage(message.transform()));
    return camera;
}

}  // namespace VO50
