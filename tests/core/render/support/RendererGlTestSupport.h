#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/render/TRenderer.h"
#include "core/render/TRendererImpl.h"
#include "tests/core/host/gpu/GpuTestUtil.h"
#include "tests/core/render/support/BackendTestSupport.h"

namespace VO50::test {

// The facade over an offscreen OpenGL device on a width x height screen,
// with the viewport and clip rectangle that the platform and the window
// manager keep at the bottom of their stacks. Services is the test's
// platform services (it sets the screen mode).
template <typename Services>
class RendererGlFixtureWith : public ::testing::Test {
protected:
    RendererGlFixtureWith(uint32_t width, uint32_t height) : mWidth(width), mHeight(height) {}

    void SetUp() override {
        platform.SetScreenMode(int(mWidth), int(mHeight), false, false, 0);
        gpu::GlDeviceOptions o;
        o.width = mWidth;
        o.height = mHeight;
        std::string error;
        ASSERT_EQ(gpu::GlDevice::Create(o, device, &error), gpu::Result::Ok) << "no GL device: " << error;
        r = TRenderer::Instance();
        r->GetImpl()->SetDevice(device.get());
        r->SetOption("width", std::to_string(mWidth).c_str());
        r->SetOption("height", std::to_string(mHeight).c_str());
        r->SetOption("initcache", "1");
        r->SetViewport(TRect(0, 0, int(mWidth), int(mHeight)));
        r->PushClipRect(TRect(0, 0, int(mWidth), int(mHeight)));
    }
    void TearDown() override {
        TRenderer::DestroyInstance();
        device.reset();
    }
    // The back buffer, read back.
    std::vector<uint32_t> Screen() {
        std::vector<uint32_t> px;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(device->ReadBackBuffer(px, w, h), gpu::Result::Ok);
        return px;
    }

private:
    const uint32_t mWidth, mHeight;

protected:
    Services platform;
    RenderLogCapture log;
    std::unique_ptr<gpu::GpuDevice> device;
    TRenderer* r = nullptr;
};

}  // namespace VO50::test
