// Arbitrary bytes as a ".p3d" scene file: parsed within the reading limits,
// then every object built as the scene reader builds it (animations, cameras,
// meshes, skins, then models, which find their meshes in the cache). A built
// mesh never indexes past its vertices, a built skeleton never names a parent
// outside its bones, every model is drawn posed by every animation at a few
// times (skinning each skin mesh), and what parsed is written and parsed
// again.
#include <google/protobuf/stubs/logging.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/foundation/TAssetManager.h"
#include "core/foundation/TZvLinkList.h"
#include "core/model3d/TCamera.h"
#include "core/model3d/TMesh.h"
#include "core/model3d/TModelImpl.h"
#include "core/model3d/TModelInstance.h"
#include "core/model3d/TP3dFile.h"
#include "core/model3d/TSkeletalAnimation.h"
#include "core/model3d/TSkeleton.h"
#include "core/model3d/TSkinMesh.h"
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

// Plays one animation at a fixed time.
class At : public T3dAnimationInstance {
public:
    At(std::shared_ptr<TAnimation> a, float t) : mAnimation(std::move(a)), mTime(t) {}
    void Update() override {}
    float GetTime() const override { return mTime; }
    std::shared_ptr<TAnimation> GetAnimation() const override { return mAnimation; }
    float GetWeight() const override { return 1.0f; }

private:
    std::shared_ptr<TAnimation> mAnimation;
    float mTime;
};

// Skins every skin mesh of the model for its skeleton directly, as a draw
// with a renderer would.
void WalkSkins(TSkinnedModel& model) {
    if (!model.GetSkeleton()) return;
    IteratorHolder<TModel::TModelMeshData> it, end;
    model.GetMeshes().Begin(it.Out());
    model.GetMeshes().End(end.Out());
    for (; it && end && !it->Equals(*end); it->Next())
        if (const std::shared_ptr<TMesh>& mesh = it->Get()->mesh; mesh && mesh->IsClass(TSkinMesh::TypeId()))
            static_cast<TSkinMesh&>(*mesh).Skin(*model.GetSkeleton());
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

    // The builders register what they make; the models look their meshes up.
    TAssetManager manager;
    std::vector<std::shared_ptr<TAnimation>> animations;
    for (const VxProtoBuf::SkeletalAnimation& animation : file.animations())
        if (std::shared_ptr<TAnimation> made = AnimationFromMessage("fuzz", animation))
            animations.push_back(made);
    for (const VxProtoBuf::Camera& camera : file.cameras())
        if (!CameraFromMessage("fuzz", camera)) std::abort();
    for (const VxProtoBuf::Mesh& mesh : file.meshes())
        if (std::shared_ptr<TMesh> made = MeshFromMessage("fuzz", mesh)) CheckMesh(*made);
    for (const VxProtoBuf::Skin& skin : file.skins())
        if (std::shared_ptr<TSkinMesh> made = SkinMeshFromMessage("fuzz", skin))
            CheckMesh(*made->GetBaseMesh());
    for (const VxProtoBuf::Model& model : file.models()) {
        const std::shared_ptr<TSkinnedModel> made = ModelFromMessage("fuzz", model);
        if (!made) continue;
        // No renderer: Draw poses the skeleton and skins, then draws nothing.
        for (const std::shared_ptr<TAnimation>& animation : animations)
            for (float time : {-1.0f, 0.0f, 0.37f, 1e9f}) {
                TModelInstanceImpl instance(made);
                instance.GetAnimations().PushBack(std::make_shared<At>(animation, time));
                instance.Draw();
                WalkSkins(*made);
            }
    }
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
