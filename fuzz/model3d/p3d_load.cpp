// Arbitrary bytes as a ".p3d" scene file: parsed within the reading limits,
// then every camera, mesh and skeleton built. A built mesh never indexes past
// its vertices, a built skeleton never names a parent outside its bones, and
// what parsed is written and parsed again.
#include <google/protobuf/stubs/logging.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/model3d/TCamera.h"
#include "core/model3d/TMesh.h"
#include "core/model3d/TP3dFile.h"
#include "core/model3d/TSkeleton.h"
#include "p3d/p3dfile.pb.h"

using namespace VO50;

namespace {

void CheckMesh(TMesh& mesh) {
    const int count = mesh.GetVertexCount();
    if (count <= 0 || (mesh.GetVertices() == nullptr) == (mesh.GetLitVertices() == nullptr)) std::abort();
    for (int i = 0; i < mesh.GetIndexCount(); ++i)
        if (mesh.GetIndices()[i] >= count) std::abort();
    // Written back, the mesh reads as itself.
    VxProtoBuf::Mesh written;
    mesh.ToMessage(&written);
    const std::shared_ptr<TMesh> again = MeshFromMessage("fuzz", written);
    if (!again || again->GetVertexCount() != count || again->GetIndexCount() != mesh.GetIndexCount())
        std::abort();
}

void CheckSkeleton(const TSkeleton& skeleton) {
    const int count = int(skeleton.GetBones().size());
    for (const TBone& bone : skeleton.GetBones())
        if (bone.GetParent() < -1 || bone.GetParent() >= count) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Missing required fields are reported through the library's log.
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VxProtoBuf::P3dFile file;
    if (!TP3dFile::ParseMessage(data, size, &file)) return 0;

    for (const VxProtoBuf::Camera& camera : file.cameras())
        if (!CameraFromMessage("fuzz", camera)) std::abort();
    for (const VxProtoBuf::Mesh& mesh : file.meshes())
        if (std::shared_ptr<TMesh> made = MeshFromMessage("fuzz", mesh)) CheckMesh(*made);
    for (const VxProtoBuf::Skin& skin : file.skins())
        if (std::shared_ptr<TMesh> made = MeshFromMessage("fuzz", skin.mesh())) CheckMesh(*made);
    for (const VxProtoBuf::Model& model : file.models()) {
        if (!model.has_skeleton()) continue;
        if (std::shared_ptr<TSkeleton> skeleton = SkeletonFromMessage("fuzz", model.skeleton())) {
            CheckSkeleton(*skeleton);
            skeleton->UpdateWorldMatrices();
            VxProtoBuf::Skeleton written;
            skeleton->ToMessage(&written);
            if (!written.IsInitialized()) std::abort();
        }
    }

    const std::string bytes = file.SerializeAsString();
    VxProtoBuf::P3dFile again;
    if (!TP3dFile::ParseMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &again))
        std::abort();
    return 0;
}
