#pragma once

// The renderer over an offscreen OpenGL device, with a glyph device whose
// calibration target reads the device's pixels back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/script/text/TRendererGlyphDevice.h"
#include "tests/core/host/gpu/GpuTestUtil.h"
#include "tests/core/render/support/RendererTestSupport.h"
#include "tests/core/script/TestScriptServices.h"

namespace VO50::test {

// A render target whose read-only lock reads the device's pixels back.
class ReadableTarget : public TestTexture {
public:
    ReadableTarget(gpu::GpuDevice& device, unsigned w, unsigned h)
        : TestTexture(device, kRenderTarget, w, h), mDevice(device) {}
    bool Lock(uint32_t** pixels, int* pitch, int mode) override {
        if (mode != 1 || !Device()) return false;
        mCopy = gpu::test::ReadRenderTarget(mDevice, *Device());
        if (mCopy.empty()) return false;
        *pixels = mCopy.data();
        *pitch = int(Device()->GetWidth());
        return true;
    }
    void Unlock() override {}

private:
    gpu::GpuDevice& mDevice;
    std::vector<uint32_t> mCopy;
};

// Fixture base: a w x h screen, the renderer on it, a glyph device.
class RendererGlWorld : public ::testing::Test {
protected:
    RendererGlWorld(uint32_t width, uint32_t height) : kW(width), kH(height) {}

    void SetUp() override {
        platform.SetScreenMode(int(kW), int(kH), false, false, 0);
        gpu::GlDeviceOptions o;
        o.width = kW;
        o.height = kH;
        std::string error;
        ASSERT_EQ(gpu::GlDevice::Create(o, device, &error), gpu::Result::Ok) << "no GL device: " << error;
        r = TRenderer::Instance();
        r->GetImpl()->SetDevice(device.get());
        r->SetOption("width", std::to_string(kW).c_str());
        r->SetOption("height", std::to_string(kH).c_str());
        r->SetOption("initcache", "1");
        r->SetViewport(TRect(0, 0, int(kW), int(kH)));
        r->PushClipRect(TRect(0, 0, int(kW), int(kH)));
        glyphs = std::make_unique<TRendererGlyphDevice>([this](int w, int h) {
            return std::make_shared<ReadableTarget>(*device, unsigned(w), unsigned(h));
        });
    }
    void TearDown() override {
        glyphs.reset();
        TRenderer::DestroyInstance();
        device.reset();
    }
    std::vector<uint32_t> Screen() {
        std::vector<uint32_t> px;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(device->ReadBackBuffer(px, w, h), gpu::Result::Ok);
        return px;
    }

    const uint32_t kW, kH;
    TestScriptServices platform;
    LogCapture log;
    std::unique_ptr<gpu::GpuDevice> device;
    TRenderer* r = nullptr;
    std::unique_ptr<TRendererGlyphDevice> glyphs;
};

}  // namespace VO50::test
