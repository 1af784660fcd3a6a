#pragma once

// The renderer over an offscreen OpenGL device, with a glyph device whose
// calibration target reads the device's pixels back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/script/text/TRendererGlyphDevice.h"
#include "tests/core/host/gpu/GpuTestUtil.h"
#include "tests/core/render/support/RendererGlTestSupport.h"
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
class RendererGlWorld : public RendererGlFixtureWith<TestScriptServices> {
protected:
    RendererGlWorld(uint32_t width, uint32_t height)
        : RendererGlFixtureWith(width, height), kW(width), kH(height) {}

    void SetUp() override {
        RendererGlFixtureWith::SetUp();
        if (HasFatalFailure()) return;
        glyphs = std::make_unique<TRendererGlyphDevice>([this](int w, int h) {
            return std::make_shared<ReadableTarget>(*device, unsigned(w), unsigned(h));
        });
    }
    void TearDown() override {
        glyphs.reset();
        RendererGlFixtureWith::TearDown();
    }

    const uint32_t kW, kH;
    std::unique_ptr<TRendererGlyphDevice> glyphs;
};

}  // namespace VO50::test
