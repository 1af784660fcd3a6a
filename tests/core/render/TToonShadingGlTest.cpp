// The toon path drawn through the OpenGL device and read back: the ramp's
// bands across a mesh whose normals turn from the light.
#include <gtest/gtest.h>

#include "tests/core/render/support/BackendTestSupport.h"

using namespace VO50;
using namespace VO50::test;

namespace {

// Screen mode and device both take their size from here, and the rows and columns read below are
// worked out for 64 x 48.
constexpr uint32_t kW = 64, kH = 48;
// Neighbouring colours must differ, because Bands merges equal neighbours and would count two
// equal bands as one.
constexpr uint32_t kRamp[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};

class ToonGl : public ::testing::Test {
protected:
    void SetUp() override {
        parts.platform.SetScreenMode(kW, kH, false, false, 0);
        gpu::GlDeviceOptions o;
        o.width = kW;
        o.height = kH;
        o.listener = parts.Listener();
        std::string error;
        ASSERT_EQ(gpu::GlDevice::Create(o, device, &error), gpu::Result::Ok) << "no GL device: " << error;
        parts.impl.SetDevice(device.get());
        parts.impl.SetFrame(&parts.frame);
    }
    void TearDown() override {
        parts.textures.clear();
        device.reset();
    }

    // One row of the screen, band colours in order with repeats merged.
    std::vector<uint32_t> Bands(uint32_t y, uint32_t from, uint32_t to) {
        std::vector<uint32_t> px;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(device->ReadBackBuffer(px, w, h), gpu::Result::Ok);
        std::vector<uint32_t> bands;
        // Columns run from the first up to but not including the last. Red, red, green, green,
        // white gives red, green, white. Colours are compared exactly, so even a slightly blended
        // pixel between two bands would show up as a band of its own.
        for (uint32_t x = from; x < to; ++x)
            if (bands.empty() || bands.back() != px[y * w + x]) bands.push_back(px[y * w + x]);
        return bands;
    }

    void DrawMesh(const TColor& diffuse) {
        // Normals turn from facing the light's way (left) to facing it (right).
        const float n[2][3] = {{1.0f, 0.0f, -0.05f}, {0.1f, 0.0f, -1.0f}};
        const float p[6][2] = {{-0.8f, -0.5f}, {0.8f, -0.5f}, {0.8f, 0.5f},
                               {-0.8f, -0.5f}, {0.8f, 0.5f},  {-0.8f, 0.5f}};
        TVertex v[6];
        for (int i = 0; i < 6; ++i) {
            // Only the two ends carry a normal; the values between them are interpolated across
            // the mesh, which spreads the ramp over it.
            const int side = p[i][0] > 0 ? 1 : 0;
            v[i].x = p[i][0];
            v[i].y = p[i][1];
            v[i].z = 0.5f;
            v[i].nx = n[side][0];
            v[i].ny = n[side][1];
            v[i].nz = n[side][2];
            v[i].u = side;
            v[i].v = p[i][1] > 0 ? 1.0f : 0.0f;
        }
        // All state is set again on each call, so a second mesh does not depend on what the first
        // left behind.
        TRendererImpl& impl = parts.impl;
        impl.SetBlend(1);
        impl.SetAlphaRef(0);
        impl.SetCull(1);
        // Both meshes lie at z 0.5. Without a depth test the second is drawn over the first
        // instead of being compared with it.
        impl.SetDepthTest(false);
        impl.SetDepthWrite(false);
        impl.SetFilter(0);
        impl.SetTexture(surface);
        impl.SetRampTexture(ramp);
        LightDesc light;
        // Measured against this direction, the left normal gives 0.05 and the right one 1.0 before
        // normalizing. The shade therefore runs from the ramp's first texel to its last.
        light.direction = TVec3(0.0f, 0.0f, 1.0f);
        light.diffuse = TColor(1, 1, 1, 1);
        impl.SetLight(0, light);
        MaterialDesc material;
        material.diffuse = diffuse;
        impl.SetMaterial(material);
        impl.SetShadeMode(TRenderStateBlock::kShadeToon);
        impl.DrawPrimitive(kPrimTriangleList, TVertexSet::FromVertices(v, 6));
    }

    BackendParts parts;
    std::unique_ptr<gpu::GpuDevice> device;
    std::shared_ptr<TestTexture> ramp, surface;
};

TEST_F(ToonGl, RampBandsAcrossTheMeshTimesTheMaterial) {
    ramp = std::make_shared<TestTexture>(*device, TestTexture::kManaged, 4, 1);
    surface = std::make_shared<TestTexture>(*device, TestTexture::kManaged, 1, 1);
    parts.textures = {ramp, surface};
    uint32_t* px = nullptr;
    int pitch = 0;
    ASSERT_TRUE(ramp->Lock(&px, &pitch, 0));
    // The ramp is one row of four texels, one for each band, so the pitch is not needed.
    for (int i = 0; i < 4; ++i) px[i] = kRamp[i];
    ramp->Unlock();
    // White leaves the ramp's colours unchanged when multiplied in.
    surface->Fill(0xFFFFFFFFu);

    ASSERT_TRUE(parts.frame.BeginDraw());
    ASSERT_EQ(device->Clear(gpu::ClearFlag::Target, 0xFF000000u, 1.0f, 0), gpu::Result::Ok);
    ASSERT_TRUE(parts.frame.Begin3d());
    DrawMesh(TColor(1, 1, 1, 1));
    // The mesh spans x 6.4 .. 57.6: the ramp's four bands in order, nothing else.
    EXPECT_EQ(Bands(24, 8, 56), (std::vector<uint32_t>(std::begin(kRamp), std::end(kRamp))));
    // Outside the mesh the clear colour stays.
    EXPECT_EQ(Bands(24, 0, 5), (std::vector<uint32_t>{0xFF000000u}));

    // A reddish material scales every band.
    DrawMesh(TColor(1.0f, 0.5f, 0.5f, 1.0f));
    std::vector<uint32_t> bands = Bands(24, 8, 56);
    // Stops the test here if a band is missing, as the checks below index up to 3.
    ASSERT_EQ(bands.size(), 4u);
    // Halving 255 gives 127.5, so white becomes about FF8080 and green about 008000. The tolerance
    // of 2 allows for rounding either way.
    EXPECT_TRUE(Near(bands[3], 0xFFFF8080u, 2)) << Hex(bands[3]);
    EXPECT_TRUE(Near(bands[1], 0xFF008000u, 2)) << Hex(bands[1]);
    parts.frame.End3d();
    parts.frame.EndDraw();
}

}  // namespace
