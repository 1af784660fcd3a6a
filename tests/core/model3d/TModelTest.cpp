// Models by name, proxies, model instances and their mesh entries, on the
// scene that tools/p3dmake writes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/model3d/TContainerFile.h"
#include "core/model3d/TMesh.h"
#include "core/model3d/TModel.h"
#include "core/model3d/TModelImpl.h"
#include "core/model3d/TModelInstance.h"
#include "core/model3d/TP3dFile.h"
#include "core/model3d/TSkeletalAnimation.h"
#include "core/model3d/TSkeleton.h"
#include "core/model3d/TSkinMesh.h"
#include "core/render/T3dEffect.h"
#include "tests/core/foundation/support/FakeAssets.h"
#include "tests/core/model3d/support/SceneFiles.h"

namespace VO50 {
namespace {

using test::SceneFiles;

class Models : public ::testing::Test {
protected:
    void SetUp() override { scene.Add("models/worm.p3d", SceneFiles::WormBytes()); }
    test::AssetLogCapture log;
    SceneFiles scene;
};

// ------------------------------------------------------------ the name table

struct NameCase {
    const char* label;
    const char* name;
    const char* model;  // null: no model
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.label;
}

class ModelNames : public Models, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ModelNames, FindTheModelBetweenTheLastAngleBrackets) {
    const NameCase& c = GetParam();
    const std::shared_ptr<TModel> model = TModel::Get(c.name, true);
    if (!c.model) {
        EXPECT_FALSE(model) << c.name;
        return;
    }
    ASSERT_TRUE(model) << c.name;
    EXPECT_EQ(model->GetName(), str(c.model));
    EXPECT_STREQ(model->GetClassName(), "TSkinnedModel");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModelNames,
    ::testing::Values(NameCase{"Plain", "models/worm.p3d<Worm>", "Worm"},
                      NameCase{"TextAfterTheBracketIgnored", "models/worm.p3d<Worm>tail", "Worm"},
                      NameCase{"ModelWithoutSkeletonDropped", "models/worm.p3d<Prop>", nullptr},
                      NameCase{"MeshIsNoModel", "models/worm.p3d<WormSkin>", nullptr},
                      NameCase{"NoOpeningBracket", "models/worm.p3dWorm>", nullptr},
                      NameCase{"NoClosingBracket", "models/worm.p3d<Worm", nullptr},
                      NameCase{"BracketsReversed", "a>b<", nullptr},
                      NameCase{"NoSuchFile", "models/none.p3d<Worm>", nullptr}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

// ------------------------------------------------------------ the scene

TEST_F(Models, TheReaderBuildsMeshesBeforeModelsAndDropsWhatItCannotUse) {
    const std::shared_ptr<TContainerFile> file = TContainerFile::Get("models/worm.p3d", true);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetState(), TAsset::kLoaded);

    // Two plain meshes of one name, then the skin; the skin's base mesh is
    // cached but not listed.
    const auto meshes = SceneFiles::Items(file->GetMeshes());
    ASSERT_EQ(meshes.size(), 3u);
    EXPECT_EQ(meshes[0]->GetVertexCount(), 3);
    EXPECT_EQ(meshes[1]->GetVertexCount(), 4);
    EXPECT_STREQ(meshes[2]->GetClassName(), "TSkinMesh");
    EXPECT_EQ(file->FindMesh("Dup"), meshes[0]);
    EXPECT_EQ(scene.manager->FindAsset("models/worm<Dup>"), std::static_pointer_cast<TAsset>(meshes[1]));
    EXPECT_TRUE(scene.manager->FindAsset("models/worm<WormStrip>"));

    // Prop has no skeleton: no model. Worm's entry for a missing mesh is left out.
    const auto models = SceneFiles::Items(file->GetModels());
    ASSERT_EQ(models.size(), 1u);
    const auto entries = SceneFiles::Items(models[0]->GetMeshes());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].mesh, meshes[2]);
    EXPECT_TRUE(entries[0].flag);
    ASSERT_TRUE(entries[0].effect);
    EXPECT_STREQ(entries[0].effect->GetClassName(), "T3dEffect");
    EXPECT_EQ(entries[0].effect->GetCullMode(), 1);
    EXPECT_EQ(scene.manager->FindAsset("models/worm<Worm>"), std::static_pointer_cast<TAsset>(models[0]));

    const auto animations = SceneFiles::Items(file->GetAnimations());
    ASSERT_EQ(animations.size(), 1u);
    EXPECT_EQ(animations[0]->GetName(), str("sway"));
    EXPECT_FLOAT_EQ(animations[0]->GetDuration(), 2.0f);
    EXPECT_TRUE(animations[0]->IsKindOf(T3dAnimation::TypeId()));
    EXPECT_EQ(scene.manager->FindAsset("models/worm<sway>"), std::static_pointer_cast<TAsset>(animations[0]));
}

TEST_F(Models, ATruncatedSceneFailsCleanly) {
    const std::string whole = SceneFiles::WormBytes();
    scene.Add("models/cut.p3d", whole.substr(0, whole.size() / 2));
    const std::shared_ptr<TContainerFile> file = TContainerFile::Get("models/cut.p3d", true);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetState(), TAsset::kFailed);
    EXPECT_TRUE(file->GetModels().IsEmpty());
    EXPECT_FALSE(TModel::Get("models/cut.p3d<Worm>", true));
    EXPECT_TRUE(log.Contains("TP3dFile::Process : models/cut.p3d: not a valid P3D file"));
}

// ------------------------------------------------------------ proxies

class Proxies : public Models {
protected:
    // A container cached but not loaded yet, as between a request and the
    // loader's turn.
    std::shared_ptr<TContainerFile> Pending() {
        auto file = std::make_shared<TP3dFile>("models/worm.p3d");
        scene.manager->AddAsset("models/worm.p3d", file, false);
        return file;
    }
};

TEST_F(Proxies, StandInUntilFirstUseAndResolveOnce) {
    const std::shared_ptr<TContainerFile> file = Pending();
    const std::shared_ptr<TModel> proxy = TModel::Get("models/worm.p3d<Worm>", false);
    ASSERT_TRUE(proxy);
    EXPECT_STREQ(proxy->GetClassName(), "TProxyModel");
    EXPECT_EQ(proxy->GetName(), str("models/worm.p3d<Worm>"));

    // Asking for what any model is does not load; asking for more does.
    EXPECT_TRUE(proxy->IsClass(TModel::TypeId()));
    EXPECT_EQ(file->GetState(), TAsset::kNotLoaded);
    EXPECT_TRUE(proxy->IsClass(TSkinnedModel::TypeId()));
    EXPECT_EQ(file->GetState(), TAsset::kLoaded);

    const std::shared_ptr<TModel> real = proxy->GetProxied();
    ASSERT_TRUE(real);
    EXPECT_EQ(real, file->FindModel("Worm"));
    EXPECT_EQ(&proxy->GetMeshes(), &real->GetMeshes());
    EXPECT_EQ(&proxy->GetTransform(), &real->GetTransform());
    EXPECT_EQ(proxy->GetProxied(), real);
    EXPECT_FALSE(proxy->Process());
    EXPECT_TRUE(log.Contains("TProxyModel::Process : TProxyModels should never try to load."));

    // Once the container is loaded, the name gives the model itself.
    EXPECT_EQ(TModel::Get("models/worm.p3d<Worm>", false), real);
}

TEST_F(Proxies, OfAMissingModelFailOnceAndStandForNothing) {
    Pending();
    const std::shared_ptr<TModel> proxy = TModel::Get("models/worm.p3d<Nobody>", false);
    ASSERT_TRUE(proxy);
    EXPECT_FALSE(proxy->GetProxied());
    EXPECT_EQ(proxy->GetState(), TAsset::kFailed);
    EXPECT_TRUE(proxy->GetMeshes().IsEmpty());
    EXPECT_FALSE(proxy->FindMesh("WormSkin"));
    // The identity, whatever a caller wrote into it before.
    proxy->GetTransform().m[3][0] = 5.0f;
    EXPECT_EQ(proxy->GetTransform().m[3][0], 0.0f);
    EXPECT_FALSE(proxy->IsClass(TSkinnedModel::TypeId()));
}

// ------------------------------------------------------------ instances

TEST_F(Models, AnEmptyNameGivesNoInstanceAnyOtherNameOne) {
    EXPECT_FALSE(TModelInstance::Create(""));
    const std::shared_ptr<TModelInstance> none = TModelInstance::Create("models/worm.p3d<Nobody>", true);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->GetName().IsEmpty());
    EXPECT_TRUE(none->GetMeshData().IsEmpty());
    TMat4 bone;
    bone.m[0][0] = 3.0f;
    none->GetBoneTransform(bone, 0);
    EXPECT_EQ(bone.m[0][0], 1.0f);
    none->Draw();

    // Through a proxy: the instance waits for the container.
    const std::shared_ptr<TModelInstance> worm = TModelInstance::Create("models/worm.p3d<Worm>");
    ASSERT_TRUE(worm);
    EXPECT_EQ(worm->GetMeshData().Count(), 1);
    EXPECT_EQ(worm->GetTransform().m[0][0], 1.0f);
}

TEST_F(Models, EachInstanceHasItsOwnCopyOfTheEffectChain) {
    // A model whose one entry has a chain of three effects.
    auto first = CreateT3dEffect();
    auto second = CreateT3dEffect();
    auto third = CreateT3dEffect();
    first->SetNext(second);
    second->SetNext(third);
    const std::shared_ptr<TContainerFile> file = TContainerFile::Get("models/worm.p3d", true);
    TModel::TModelMeshData entry(file->FindMesh("WormSkin"));
    entry.effect = first;
    TZvLinkList<TModel::TModelMeshData> entries;
    entries.PushBack(entry);
    TMat4 transform;
    transform.m[3][1] = 2.0f;
    auto model = std::make_shared<TSkinnedModel>("Chained", nullptr, entries, transform);

    TModelInstanceImpl a(model), b(model);
    EXPECT_EQ(a.GetTransform().m[3][1], 2.0f);
    TModel::TModelMeshData* mine = a.FindMeshData("WormSkin");
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->mesh, entry.mesh);
    std::vector<std::shared_ptr<TEffect>> chain;
    for (auto e = mine->effect; e; e = e->GetNext()) chain.push_back(e);
    ASSERT_EQ(chain.size(), 3u);
    for (const auto& e : chain) EXPECT_TRUE(e != first && e != second && e != third);

    MaterialDesc red;
    red.diffuse = TColor(1, 0, 0, 1);
    std::static_pointer_cast<T3dEffect>(chain[2])->SetMaterial(red);
    EXPECT_FALSE(third->GetMaterial().diffuse == red.diffuse);
    const auto other =
        std::static_pointer_cast<T3dEffect>(b.FindMeshData("WormSkin")->effect->GetNext()->GetNext());
    EXPECT_FALSE(other->GetMaterial().diffuse == red.diffuse);
}

TEST_F(Models, MeshDataIsAddedOnceRemovedFirstFoundAndFoundByMeshName) {
    const std::shared_ptr<TContainerFile> file = TContainerFile::Get("models/worm.p3d", true);
    const auto meshes = SceneFiles::Items(file->GetMeshes());
    const std::shared_ptr<TModelInstance> worm = TModelInstance::Create("models/worm.p3d<Worm>", true);
    ASSERT_TRUE(worm);

    // A second entry for a mesh name is refused, the list unchanged.
    EXPECT_FALSE(worm->AddMeshData(TModel::TModelMeshData(meshes[2])));
    EXPECT_EQ(worm->GetMeshData().Count(), 1);
    EXPECT_FALSE(worm->AddMeshData(TModel::TModelMeshData()));
    EXPECT_TRUE(worm->AddMeshData(TModel::TModelMeshData(meshes[0])));
    EXPECT_FALSE(worm->AddMeshData(TModel::TModelMeshData(meshes[1])));  // also "Dup"
    EXPECT_EQ(worm->FindMeshData("Dup")->mesh, meshes[0]);
    EXPECT_FALSE(worm->FindMeshData("dup"));

    EXPECT_TRUE(worm->RemoveMeshData("WormSkin"));
    EXPECT_FALSE(worm->RemoveMeshData("WormSkin"));
    const auto left = SceneFiles::Items(worm->GetMeshData());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].mesh, meshes[0]);
    // The model keeps its own entries.
    EXPECT_TRUE(TModel::Get("models/worm.p3d<Worm>", true)->FindMesh("WormSkin"));
}

}  // namespace
}  // namespace VO50
