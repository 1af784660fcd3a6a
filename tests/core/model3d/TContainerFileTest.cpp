/*
 * Builds scene files as bytes in memory, loads them through TContainerFile::Get or the asset
 * manager, and checks the cameras, meshes, states, log lines and cache entries that result. The
 * fixture sets up a manager and the model loaders, and takes its registrations back after the
 * test. Two parametrised suites cover how a name picks the kind of container and in which state a
 * load ends. The last tests look at class identity and at cameras made straight from messages.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/foundation/TAssetManager.h"
#include "core/model3d/ModelLibrary.h"
#include "core/model3d/TCamera.h"
#include "core/model3d/TDaeFile.h"
#include "core/model3d/TMesh.h"
#include "core/model3d/TModel.h"
#include "core/model3d/TP3dFile.h"
#include "p3d/camera.pb.h"
#include "tests/core/foundation/support/FakeAssets.h"
#include "tests/core/model3d/support/Wire.h"

namespace VO50 {
namespace {

using test::AssetLogCapture;
using test::FakeAsset;
using test::Wire;

// The translation sits in the fourth row, so the tx given here comes back as m[3][0] of the loaded
// transform. The tests use it to tell cameras of one name apart.
Wire Camera(const char* name, float tx) {
    const float rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {tx, 0, 0, 1}};
    return Wire().Bytes(1, name).Message(2, test::Mat4(rows));
}

// One triangle with its three vertices in field 2 and its indices packed in field 4. The name is a
// required field, as the missing_required_name case shows. Vertex type 1 loads; type 4 is refused
// as unknown.
Wire Mesh(const char* name, int vertexType = 1) {
    return Wire()
        .Bytes(1, name)
        .Message(2, test::Vertex(0, 0, 0))
        .Message(2, test::Vertex(1, 0, 0))
        .Message(2, test::Vertex(0, 1, 0))
        .Int(3, vertexType)
        .Packed(4, {0, 1, 2});
}

// A scene with two cameras named "c", a camera and a mesh both named "x",
// a mesh of an unknown vertex type and a mesh "m".
Wire Scene() {
    return Wire()
        .Message(2, Camera("c", 1))
        .Message(2, Camera("c", 2))
        .Message(2, Camera("x", 3))
        .Message(3, Mesh("x"))
        .Message(3, Mesh("odd", 4))
        .Message(3, Mesh("m"));
}

class ContainerFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager = std::make_unique<TAssetManager>();
        RegisterModelLoaders();
    }
    // The loaders are registered through static calls and the memory files through a free
    // function, so neither goes away with the fixture. The files are withdrawn here while contents
    // still owns the bytes they point to, since the members are destroyed after TearDown.
    void TearDown() override {
        for (const char* ext : {"p3d", "dae"}) TAssetManager::RegisterLoader(ext, nullptr);
        manager.reset();
        for (const auto& file : files) RegisterMemoryFile(file.c_str(), nullptr, 0);
    }

    void AddFile(const std::string& name, const std::string& bytes) {
        // The registration holds a pointer into the string, so each string gets a heap object of
        // its own. Were the strings stored directly in the vector, growth would move them, and a
        // short string keeps its characters inside the object, so its data pointer would change.
        contents.push_back(std::make_unique<std::string>(bytes));
        RegisterMemoryFile(name.c_str(), contents.back()->data(), contents.back()->size());
        files.push_back(name);
    }

    // Copies a list into a vector so that tests can index and count it. The list hands out its
    // iterators through out parameters, and the walk ends when the moving iterator equals the end
    // one.
    template <class T>
    static std::vector<std::shared_ptr<T>> Items(TZvLinkList<std::shared_ptr<T>>& list) {
        std::vector<std::shared_ptr<T>> out;
        IteratorHolder<std::shared_ptr<T>> it, end;
        list.Begin(it.Out());
        list.End(end.Out());
        for (; !it->Equals(*end); it->Next()) out.push_back(*it->Get());
        return out;
    }

    AssetLogCapture log;
    std::unique_ptr<TAssetManager> manager;
    std::vector<std::unique_ptr<std::string>> contents;
    // Names given to AddFile, kept so that TearDown can withdraw them.
    std::vector<std::string> files;
};

TEST_F(ContainerFileTest, LoadsCamerasAndMeshesInFileOrder) {
    AddFile("scenes/room.p3d", Scene().String());
    const std::shared_ptr<TContainerFile> room = TContainerFile::Get("scenes/room.p3d", true);
    ASSERT_TRUE(room);
    EXPECT_STREQ(room->GetClassName(), "TP3dFile");
    // The mesh of unknown vertex type does not fail the file: the state is still kLoaded, and the
    // mesh shows up just as a log line and a gap in the list.
    EXPECT_EQ(room->GetState(), TAsset::kLoaded);

    const auto cameras = Items(room->GetCameras());
    ASSERT_EQ(cameras.size(), 3u);
    // The second camera named "c" was written with tx = 2. It stays in the list although
    // FindCamera returns the first.
    EXPECT_EQ(cameras[1]->GetTransform()->m[3][0], 2.0f);
    // The first of two with one name; a mesh that could not be built is left out.
    EXPECT_EQ(room->FindCamera("c"), cameras[0]);
    const auto meshes = Items(room->GetMeshes());
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0]->GetName(), str("x"));
    EXPECT_EQ(meshes[1]->GetName(), str("m"));
    EXPECT_EQ(room->FindMesh("m"), meshes[1]);
    EXPECT_FALSE(room->FindMesh("odd"));
    EXPECT_FALSE(room->FindModel("m"));
    EXPECT_TRUE(room->GetModels().IsEmpty());
    EXPECT_TRUE(room->GetAnimations().IsEmpty());
    EXPECT_TRUE(log.Contains("TMeshImpl : Attempt to create a mesh with unknown vertex type 4"));

    // Cameras come first in FindAsset, with or without the selector's brackets.
    EXPECT_EQ(room->FindAsset("<x>"), std::static_pointer_cast<TAsset>(cameras[2]));
    EXPECT_EQ(room->FindAsset("x"), std::static_pointer_cast<TAsset>(cameras[2]));
    EXPECT_FALSE(room->FindAsset("<nobody>"));

    // Meshes are cached under the base name; cameras are not.
    EXPECT_EQ(manager->FindAsset("scenes/room<m>"), std::static_pointer_cast<TAsset>(meshes[1]));
    EXPECT_FALSE(manager->FindAsset("scenes/room<c>"));
    // The camera is not in the cache under its own name, but the manager still reaches it by way
    // of its file when the name carries the extension and the selector.
    EXPECT_EQ(manager->LoadAsset("scenes/room.p3d<c>"), std::static_pointer_cast<TAsset>(cameras[0]));
}

TEST_F(ContainerFileTest, TheAssetManagerFindsSceneFilesByTheirKind) {
    AddFile("scenes/hall.p3d", Wire().Message(3, Mesh("floor")).String());
    // The name has no extension, so the manager has to work out which scene file holds "floor".
    // Loading the mesh leaves the whole file cached under its full name, which the next lookup
    // relies on.
    const std::shared_ptr<TAsset> mesh = manager->LoadAsset("scenes/hall<floor>", true);
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(mesh->IsClass(TMesh::TypeId()));
    const std::shared_ptr<TAsset> file = manager->FindAsset("scenes/hall.p3d");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->IsClass(TContainerFileImpl::TypeId()));
    // The name without its extension goes through the manager to the same file.
    EXPECT_EQ(TContainerFile::Get("scenes/hall", true), file);
}

TEST_F(ContainerFileTest, ListsWaitForALoadInProgress) {
    AddFile("scenes/later.p3d", Wire().Message(3, Mesh("m")).String());
    const std::shared_ptr<TContainerFile> later = TContainerFile::Get("scenes/later.p3d", false);
    ASSERT_TRUE(later);
    // Get was called with false, so the load may still be open here. Reading the list has to
    // finish it, which is why the state is checked afterwards and not before.
    EXPECT_EQ(Items(later->GetMeshes()).size(), 1u);
    EXPECT_EQ(later->GetState(), TAsset::kLoaded);
}

// One name given to TContainerFile::Get and the container it should produce. When kind is null no
// container is expected, and base is not looked at.
struct FactoryCase {
    const char* label;
    const char* file;  // registered with an empty scene; null for none
    const char* name;  // given to Get
    const char* kind;  // class name of the result; null for none
    const char* base;  // BaseAssetName of the result
};

// GoogleTest finds this overload by argument lookup and prints the label for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const FactoryCase& c, std::ostream* os) {
    *os << c.label;
}

class ContainerFactory : public ContainerFileTest, public ::testing::WithParamInterface<FactoryCase> {};

TEST_P(ContainerFactory, PicksTheKindFromTheName) {
    const FactoryCase& c = GetParam();
    // An empty file is enough, because it parses as a scene without content.
    if (c.file) AddFile(c.file, "");
    const std::shared_ptr<TContainerFile> container = TContainerFile::Get(c.name, false);
    if (!c.kind) {
        EXPECT_FALSE(container);
        return;
    }
    ASSERT_TRUE(container);
    EXPECT_STREQ(container->GetClassName(), c.kind);
    // The cast holds because both kinds of container derive from TContainerFileImpl.
    EXPECT_EQ(static_cast<TContainerFileImpl&>(*container).BaseAssetName(), str(c.base));
    EXPECT_EQ(manager->FindAsset(c.name), container);
}

// With a known extension the name alone decides, so a container comes back even when no file is
// registered. "a.p3d.dae" gives a TP3dFile with base "a", so ".p3d" wins over ".dae" and the name
// is cut where it starts; "a.dae.p3d" keeps "a.dae".
INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerFactory,
    ::testing::Values(FactoryCase{"p3d", nullptr, "models/chair.p3d", "TP3dFile", "models/chair"},
                      FactoryCase{"dae", nullptr, "models/room.dae", "TDaeFile", "models/room"},
                      // The kind test is case-sensitive: the manager resolves
                      // the name, and has no loader for "P3D".
                      FactoryCase{"upper_case_extension", "models/a.P3D", "models/a.P3D", nullptr, nullptr},
                      FactoryCase{"double_extension", nullptr, "a.p3d.dae", "TP3dFile", "a"},
                      FactoryCase{"extension_inside_the_name", nullptr, "a.dae.p3d", "TP3dFile", "a.dae"},
                      FactoryCase{"options_and_selector_cut", nullptr, "b.p3d?x<y>", "TP3dFile", "b"},
                      FactoryCase{"resolved_by_the_manager", "models/sofa.p3d", "models/sofa", "TP3dFile",
                                  "models/sofa"},
                      FactoryCase{"no_file_at_all", nullptr, "models/none", nullptr, nullptr}),
    [](const ::testing::TestParamInfo<FactoryCase>& info) { return std::string(info.param.label); });

TEST_F(ContainerFileTest, CachedContainerIsReturnedAndAFailedOneNotReloaded) {
    AddFile("bad.p3d", std::string("\x12\x05\x0a", 3));  // the camera runs past the end
    const std::shared_ptr<TContainerFile> bad = TContainerFile::Get("bad.p3d", true);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->GetState(), TAsset::kFailed);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"TP3dFile::Process : bad.p3d: not a valid P3D file"});
    // The second Get returns the same failed object. Together with the single log line at the end
    // this shows that neither Get nor reading a list starts the load again.
    EXPECT_EQ(TContainerFile::Get("bad.p3d", true), bad);
    EXPECT_TRUE(bad->GetCameras().IsEmpty());
    EXPECT_EQ(bad->GetState(), TAsset::kFailed);
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(ContainerFileTest, AnotherKindCachedUnderTheNameIsNotFound) {
    auto texture = std::make_shared<FakeAsset>();
    manager->AddAsset("odd.p3d", texture, false);
    // The cached FakeAsset is no container, so Get makes a new one, which then takes over the
    // cache entry.
    const std::shared_ptr<TContainerFile> container = TContainerFile::Get("odd.p3d", false);
    ASSERT_TRUE(container);
    EXPECT_STREQ(container->GetClassName(), "TP3dFile");
    EXPECT_EQ(manager->FindAsset("odd.p3d"), container);
}

// One content for scenes/f.p3d and the way its load ends. registered tells an empty file from a
// missing one, since bytes is empty in both cases; a null logged means that nothing may be logged.
struct LoadCase {
    const char* label;
    std::string bytes;
    bool registered;
    int state;
    const char* logged;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.label;
}

class P3dLoad : public ContainerFileTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(P3dLoad, EndsInItsState) {
    const LoadCase& c = GetParam();
    if (c.registered) AddFile("scenes/f.p3d", c.bytes);
    const std::shared_ptr<TContainerFile> f = TContainerFile::Get("scenes/f.p3d", true);
    // A failed load still yields a container; the state is what tells the caller.
    ASSERT_TRUE(f);
    EXPECT_EQ(f->GetState(), c.state);
    EXPECT_TRUE(f->GetMeshes().IsEmpty());
    if (c.logged)
        EXPECT_EQ(log.Lines(), std::vector<std::string>{c.logged});
    else
        EXPECT_TRUE(log.Lines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, P3dLoad,
    ::testing::Values(LoadCase{"empty_file_is_an_empty_scene", "", true, TAsset::kLoaded, nullptr},
                      LoadCase{"missing_file", "", false, TAsset::kFailed,
                               "TP3dFile::Process : scenes/f.p3d: the file cannot be opened"},
                      LoadCase{"missing_required_name", Wire().Message(3, Wire().Int(3, 1)).String(), true,
                               TAsset::kFailed, "TP3dFile::Process : scenes/f.p3d: not a valid P3D file"}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.label); });

TEST_F(ContainerFileTest, ClassIdentity) {
    TP3dFile p3d("a.p3d");
    TDaeFile dae("a.dae");
    // The casts give both elements one type, which the braced list needs. Neither object is
    // loaded, so the identity checks need no file.
    for (TContainerFile* file : {static_cast<TContainerFile*>(&p3d), static_cast<TContainerFile*>(&dae)}) {
        EXPECT_TRUE(file->IsClass(TContainerFileImpl::TypeId()));
        EXPECT_TRUE(file->IsClass(TContainerFile::TypeId()));
        EXPECT_TRUE(file->IsClass(TAssetContainer::TypeId()));
        EXPECT_TRUE(file->IsKindOf(TAsset::TypeId()));
        EXPECT_FALSE(file->IsClass(TMesh::TypeId()));
    }
    EXPECT_TRUE(p3d.IsClass(TP3dFile::TypeId()));
    EXPECT_FALSE(p3d.IsClass(TDaeFile::TypeId()));
    EXPECT_TRUE(dae.IsClass(TDaeFile::TypeId()));
}

TEST(Camera, WithoutTransformHoldsZeros) {
    VxProtoBuf::Camera message;
    // Parsing succeeds with the name alone, so the transform is optional when read. Its absence
    // gives a matrix of zeros rather than the identity.
    ASSERT_TRUE(message.ParseFromString(Wire().Bytes(1, "eye").String()));
    const std::shared_ptr<TCamera> camera = CameraFromMessage("base", message);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->GetName(), str("eye"));
    EXPECT_STREQ(camera->GetClassName(), "TCameraImpl");
    EXPECT_TRUE(camera->IsClass(TCamera::TypeId()));
    EXPECT_TRUE(camera->Process());
    for (int r = 0; r < 4; ++r) EXPECT_EQ(camera->GetTransform()->Row(r), TVec4()) << "row " << r;
    // A new camera starts at the identity; its matrix is written back as held.
    TCameraImpl fresh("f");
    EXPECT_EQ(fresh.GetTransform()->Row(3), TVec4(0, 0, 0, 1));
    VxProtoBuf::Camera written;
    fresh.ToMessage(&written);
    EXPECT_EQ(written.name(), "f");
    EXPECT_EQ(written.transform().row4().w(), 1.0f);
    EXPECT_TRUE(written.IsInitialized());
}

}  // namespace
}  // namespace VO50
