// A COLLADA document that a modelling tool exported (tests/data/collada, see
// its licence beside it): loaded as a scene container and drawn on the
// OpenGL device, pixels read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/model3d/TContainerFile.h"
#include "core/model3d/TMesh.h"
#include "core/model3d/TModelImpl.h"
#include "core/model3d/TModelInstance.h"
#include "core/render/T3dEffect.h"
#include "tests/core/model3d/support/SceneFiles.h"
#include "tests/core/render/support/RendererTestSupport.h"

namespace VO50 {
namespace {

using test::SceneFiles;

constexpr uint32_t kW = 64, kH = 48;

std::string ReadData(const char* name) {
    std::ifstream in(std::string(ZV_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class ExportedDae : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bytes = ReadData("collada/cube_with_2UVs.dae");
        ASSERT_FALSE(bytes.empty());
        scene.Add("models/cube.dae", bytes);
    }

    SceneFiles scene;
};

TEST_F(ExportedDae, ReadsTheCubeInMetres) {
    const std::shared_ptr<TContainerFile> file = TContainerFile::Get("models/cube.dae", true);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetState(), TAsset::kLoaded);
    const auto meshes = SceneFiles::Items(file->GetMeshes());
    ASSERT_EQ(meshes.size(), 1u);
    const TMesh& mesh = *meshes[0];
    EXPECT_STREQ(mesh.GetName().CStr(), "geom-Quader01");
    // Twelve triangles; the exporter gave every corner a texture coordinate
    // index of its own, so no corner is shared.
    EXPECT_EQ(mesh.GetIndexCount(), 36);
    EXPECT_EQ(mesh.GetVertexCount(), 36);
    // A cube of 2 inches: x and y from -0.0254 to 0.0254 m, z from 0 to 0.0508.
    TVec3 lo(1, 1, 1), hi(-1, -1, -1);
    for (int i = 0; i < meshes[0]->GetVertexCount(); ++i) {
        const TVertex& v = meshes[0]->GetVertices()[i];
        lo = TVec3(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
        hi = TVec3(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
        EXPECT_NEAR(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz, 1.0f, 1e-5f) << i;
    }
    EXPECT_NEAR(lo.x, -0.0254f, 1e-6f);
    EXPECT_NEAR(hi.y, 0.0254f, 1e-6f);
    EXPECT_NEAR(lo.z, 0.0f, 1e-6f);
    EXPECT_NEAR(hi.z, 0.0508f, 1e-6f);

    // One model, its mesh attached to the node that holds it, with the
    // phong material the node binds.
    const std::shared_ptr<TModel> model = file->FindModel("MaxScene");
    ASSERT_TRUE(model);
    const auto entries = SceneFiles::Items(model->GetMeshes());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_STREQ(entries[0].attachment.CStr(), "node-Quader01");
    const auto effect = std::dynamic_pointer_cast<T3dEffect>(entries[0].effect);
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->GetMaterial().diffuse, TColor(0.541176f, 0.0313725f, 0.431373f, 1));
    EXPECT_EQ(effect->GetMaterial().power, 10.0f);
}

class ExportedDaeGl : public ExportedDae {
protected:
    void SetUp() override {
        ExportedDae::SetUp();
        platform.SetScreenMode(kW, kH, false, false, 0);
        gpu::GlDeviceOptions o;
        o.width = kW;
        o.height = kH;
        std::string error;
        ASSERT_EQ(gpu::GlDevice::Create(o, device, &error), gpu::Result::Ok) << "no GL device: " << error;
        r = TRenderer::Instance();
        r->GetImpl()->SetDevice(device.get());
        r->SetOption("width", "64");
        r->SetOption("height", "48");
        r->SetOption("initcache", "1");
        r->SetViewport(TRect(0, 0, kW, kH));
        r->PushClipRect(TRect(0, 0, kW, kH));
    }
    void TearDown() override {
        TRenderer::DestroyInstance();
        device.reset();
    }

    std::vector<uint32_t> Frame(TModelInstance& instance) {
        EXPECT_TRUE(r->BeginDraw());
        EXPECT_EQ(device->Clear(gpu::ClearFlag::Target | gpu::ClearFlag::ZBuffer, 0xFF000000u, 1.0f, 0),
                  gpu::Result::Ok);
        EXPECT_TRUE(r->Begin3d());
        instance.Draw();
        r->End3d();
        r->EndDraw();
        std::vector<uint32_t> px;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(device->ReadBackBuffer(px, w, h), gpu::Result::Ok);
        return px;
    }
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y) {
        return px.at(size_t(y) * kW + size_t(x)) & 0xFFFFFFu;
    }

    TestRenderServices platform;
    std::unique_ptr<gpu::GpuDevice> device;
    TRenderer* r = nullptr;
};

TEST_F(ExportedDaeGl, DrawsTheCubeInItsMaterial) {
    const std::shared_ptr<TModelInstance> cube = TModelInstance::Create("models/cube.dae<MaxScene>", true);
    ASSERT_TRUE(cube);
    ASSERT_EQ(cube->GetMeshData().Count(), 1);
    // Scaled to fill the middle of the view (identity view and projection):
    // x and y within +-0.381, depth 0 to 0.762.
    cube->GetTransform().Scale(15, 15, 15);
    // Lit by a white ambient light alone, the cube shows its ambient colour
    // (138, 8, 110).
    auto effect = std::dynamic_pointer_cast<T3dEffect>(cube->FindMeshData("geom-Quader01")->effect);
    ASSERT_TRUE(effect);
    effect->SetOwnAmbient(true);
    effect->SetAmbientColor(TColor(1, 1, 1, 1));

    const std::vector<uint32_t> px = Frame(*cube);
    for (const auto& [x, y] : {std::pair{32, 24}, {22, 17}, {41, 31}, {22, 31}, {41, 17}}) {
        const uint32_t c = At(px, x, y);
        EXPECT_NEAR(int(c >> 16), 138, 2) << x << "," << y;
        EXPECT_NEAR(int((c >> 8) & 0xFF), 8, 2) << x << "," << y;
        EXPECT_NEAR(int(c & 0xFF), 110, 2) << x << "," << y;
    }
    for (const auto& [x, y] : {std::pair{17, 24}, {46, 24}, {32, 12}, {32, 36}, {2, 2}})
        EXPECT_EQ(At(px, x, y), 0u) << x << "," << y;
}

}  // namespace
}  // namespace VO50
