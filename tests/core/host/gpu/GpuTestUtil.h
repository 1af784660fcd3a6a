#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/host/gpu/gl/GlDevice.h"

namespace VO50::gpu::test {

struct ScreenVertex {  // pre-transformed
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
struct ColouredVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
struct LitVertex {
    float x, y, z, nx, ny, nz, u, v;
};

// Level 0 of a render target as engine pixels, row by row; empty (with a
// test failure) when it cannot be read.
inline std::vector<uint32_t> ReadRenderTarget(GpuDevice& device, GpuTexture& rt) {
    std::vector<uint32_t> px;
    std::unique_ptr<GpuTexture> sys;
    EXPECT_EQ(device.CreateTexture(rt.GetWidth(), rt.GetHeight(), 1, Usage::None, rt.GetFormat(),
                                   Pool::SystemMem, sys),
              Result::Ok);
    if (!sys) return px;
    EXPECT_EQ(device.GetRenderTargetData(rt, *sys), Result::Ok);
    LockedRect lr;
    if (sys->LockRect(lr, Lock::ReadOnly) != Result::Ok) {
        ADD_FAILURE() << "the render target's copy cannot be locked";
        return px;
    }
    for (uint32_t y = 0; y < rt.GetHeight(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch);
        px.insert(px.end(), row, row + rt.GetWidth());
    }
    sys->UnlockRect();
    return px;
}

// The engine's left-handed off-centre orthographic projection, depth to 0..1.
inline Matrix OrthoOffCenter(float l, float r, float b, float t, float zn, float zf) {
    Matrix m;
    float v[16] = {2 / (r - l),
                   0,
                   0,
                   0,
                   0,
                   2 / (t - b),
                   0,
                   0,
                   0,
                   0,
                   1 / (zf - zn),
                   0,
                   (l + r) / (l - r),
                   (t + b) / (b - t),
                   zn / (zn - zf),
                   1};
    std::memcpy(m.m, v, sizeof v);
    return m;
}

// A fixture with a hidden 64 x 48 GL device. Creation failing fails the test:
// these tests must run headless in CI.
class GlFixture : public ::testing::Test {
protected:
    static constexpr uint32_t kW = 64, kH = 48;

    void SetUp() override {
        GlDeviceOptions o;
        o.width = kW;
        o.height = kH;
        o.listener = [this](DeviceEvent e) { events.push_back(e); };
        std::string error;
        ASSERT_EQ(GlDevice::Create(o, device, &error), Result::Ok) << "no GL device: " << error;
        ASSERT_TRUE(device);
    }

    // 2D states as the renderer sets them: no lighting, depth or culling.
    void States2d() {
        device->SetRenderState(RenderState::Lighting, 0);
        device->SetRenderState(RenderState::ZEnable, 0);
        device->SetRenderState(RenderState::CullMode, static_cast<uint32_t>(Cull::None));
    }

    void ScreenQuad(float l, float t, float r, float b, uint32_t color, float z = 0.5f) {
        ScreenVertex v[4] = {{l, t, z, 1, color, 0, 0},
                             {r, t, z, 1, color, 1, 0},
                             {r, b, z, 1, color, 1, 1},
                             {l, b, z, 1, color, 0, 1}};
        ASSERT_EQ(device->SetVertexFormat(VertexFormat::Screen), Result::Ok);
        ASSERT_EQ(device->DrawPrimitiveUP(PrimitiveType::TriangleFan, 2, v, sizeof(ScreenVertex)),
                  Result::Ok);
    }

    std::vector<uint32_t> ReadBack() {
        std::vector<uint32_t> px;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(device->ReadBackBuffer(px, w, h), Result::Ok);
        EXPECT_EQ(w, kW);
        EXPECT_EQ(h, kH);
        return px;
    }

    // An 8 x 8 picture at the top left, unblended, over green; the frame read back.
    std::vector<uint32_t> DrawPicture(GpuTexture* t) {
        EXPECT_EQ(device->BeginScene(), Result::Ok);
        device->Clear(ClearFlag::Target, 0xFF00FF00u, 1.0f, 0);
        States2d();
        device->SetTexture(0, t);
        ScreenQuad(0, 0, 8, 8, 0xFFFFFFFFu);
        device->EndScene();
        return ReadBack();
    }

    // Level 0 of a render target as engine pixels.
    std::vector<uint32_t> ReadTarget(GpuTexture& rt) { return ReadRenderTarget(*device, rt); }

    std::vector<DeviceEvent> events;  // declared first: the device reports into it while it is destroyed
    std::unique_ptr<GpuDevice> device;
};

inline int Channel(uint32_t c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

// True when every channel is within tol.
inline bool Near(uint32_t a, uint32_t b, int tol) {
    for (int s = 0; s < 32; s += 8)
        if (std::abs(Channel(a, s) - Channel(b, s)) > tol) return false;
    return true;
}

}  // namespace VO50::gpu::test
