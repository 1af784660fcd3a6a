// Arbitrary bytes as a ".dae" scene document, read by the container as a
// load would read it (the UTF-8 and depth checks, then the whole document).
// Every mesh indexes only its own vertices, every skin mesh that loaded fits
// its base mesh, every skeleton names parents inside its bones, and every
// model is drawn posed by every animation at a few times (skinning its skin
// meshes).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/foundation/TAssetManager.h"
#include "core/model3d/ListWalk.h"
#include "core/model3d/TDaeFile.h"
#include "core/model3d/TMesh.h"
#include "core/model3d/TModelImpl.h"
#include "core/model3d/TModelInstance.h"
#include "core/model3d/TSkeletalAnimation.h"
#include "core/model3d/TSkeleton.h"
#include "core/model3d/TSkinMesh.h"

using namespace VO50;

namespace {

void CheckMesh(TMesh& mesh) {
    if (mesh.IsClass(TSkinMesh::TypeId())) {
        auto& skin = static_cast<TSkinMesh&>(mesh);
        if (!skin.GetBaseMesh()) std::abort();
        if (skin.GetState() == TAsset::kLoaded && skin.GetJointNames().size() < skin.GetJoints().size())
            std::abort();
        return;
    }
    const int count = mesh.GetVertexCount();
    if (count <= 0 || count > 65536 || (mesh.GetVertices() == nullptr) == (mesh.GetLitVertices() == nullptr))
        std::abort();
    for (int i = 0; i < mesh.GetIndexCount(); ++i)
        if (mesh.GetIndices()[i] >= count) std::abort();
}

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

void WalkModel(const std::shared_ptr<TModel>& model,
               const std::vector<std::shared_ptr<TAnimation>>& animations) {
    auto* skinned = dynamic_cast<TSkinnedModel*>(model.get());
    if (!skinned) std::abort();
    if (const std::shared_ptr<TSkeleton>& skeleton = skinned->GetSkeleton()) {
        const int count = int(skeleton->GetBones().size());
        for (const TBone& bone : skeleton->GetBones())
            if (bone.GetParent() < -1 || bone.GetParent() >= count) std::abort();
    }
    // No renderer: Draw poses the skeleton and skins, then draws nothing.
    std::vector<std::shared_ptr<TAnimation>> runs = animations;
    runs.push_back(nullptr);
    for (const std::shared_ptr<TAnimation>& animation : runs)
        for (float time : {0.0f, 0.37f, 1e9f}) {
            TModelInstanceImpl instance(model);
            if (animation) instance.GetAnimations().PushBack(std::make_shared<At>(animation, time));
            instance.Draw();
            if (skinned->GetSkeleton())
                WalkList(model->GetMeshes(), [&](TModel::TModelMeshData& entry) {
                    if (entry.mesh && entry.mesh->IsClass(TSkinMesh::TypeId()))
                        static_cast<TSkinMesh&>(*entry.mesh).Skin(*skinned->GetSkeleton());
                });
            if (!animation) break;
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TAssetManager manager;
    RegisterMemoryFile("fuzz/scene.dae", data, size);
    {
        auto file = std::make_shared<TDaeFile>("fuzz/scene.dae");
        file->Process();
        if (file->GetState() == TAsset::kNotLoaded) std::abort();
        std::vector<std::shared_ptr<TAnimation>> animations;
        WalkList(file->GetAnimations(),
                 [&](const std::shared_ptr<TAnimation>& a) { animations.push_back(a); });
        WalkList(file->GetMeshes(), [](const std::shared_ptr<TMesh>& mesh) { CheckMesh(*mesh); });
        WalkList(file->GetModels(),
                 [&](const std::shared_ptr<TModel>& model) { WalkModel(model, animations); });
        if (!file->GetCameras().IsEmpty()) std::abort();
    }
    RegisterMemoryFile("fuzz/scene.dae", nullptr, 0);
    return 0;
}
