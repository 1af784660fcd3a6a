// The glyph rasteriser calibrated and drawing through the renderer on the
// OpenGL device; pixels read back.
#include <gtest/gtest.h>

#include "core/platform/Settings.h"
#include "core/script/TRendererGlyphDevice.h"
#include "core/script/TZvMiniVecDraw.h"
#include "tests/core/render/support/RendererTestSupport.h"

using namespace VO50;
using namespace VO50::test;

namespace {

constexpr uint32_t kW = 96, kH = 32;

// A render target whose read-only lock reads the device's pixels back.
class ReadableTarget : public TestTexture {
public:
    ReadableTarget(gpu::GpuDevice& device, unsigned w, unsigned h)
        : TestTexture(device, kRenderTarget, w, h), mDevice(device) {}
    bool Lock(uint32_t** pixels, int* pitch, int mode) override {
        if (mode != 1 || !Device()) return false;
        gpu::GpuTexture& t = *Device();
        std::unique_ptr<gpu::GpuTexture> sys;
        if (mDevice.CreateTexture(t.GetWidth(), t.GetHeight(), 1, gpu::Usage::None, t.GetFormat(),
                                  gpu::Pool::SystemMem, sys) != gpu::Result::Ok ||
            mDevice.GetRenderTargetData(t, *sys) != gpu::Result::Ok)
            return false;
        gpu::LockedRect lr;
        if (sys->LockRect(lr, gpu::Lock::ReadOnly) != gpu::Result::Ok) return false;
        mCopy.clear();
        for (uint32_t y = 0; y < t.GetHeight(); ++y) {
            const auto* row =
                reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch);
            mCopy.insert(mCopy.end(), row, row + t.GetWidth());
        }
        sys->UnlockRect();
        *pixels = mCopy.data();
        *pitch = int(t.GetWidth());
        return true;
    }
    void Unlock() override {}

private:
    gpu::GpuDevice& mDevice;
    std::vector<uint32_t> mCopy;
};

class GlyphDeviceGl : public ::testing::Test {
protected:
    void SetUp() override {
        platform.Data().SetScreenMode(kW, kH, false, false, 0);
        gpu::GlDeviceOptions o;
        o.width = kW;
        o.height = kH;
        std::string error;
        ASSERT_EQ(gpu::GlDevice::Create(o, device, &error), gpu::Result::Ok) << "no GL device: " << error;
        r = TRenderer::Instance();
        r->GetImpl()->SetDevice(device.get());
        r->SetOption("width", "96");
        r->SetOption("height", "32");
        r->SetOption("initcache", "1");
        r->SetViewport(TRect(0, 0, kW, kH));
        r->PushClipRect(TRect(0, 0, kW, kH));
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

    TestPlatform platform;
    LogCapture log;
    std::unique_ptr<gpu::GpuDevice> device;
    TRenderer* r = nullptr;
    std::unique_ptr<TRendererGlyphDevice> glyphs;
};

}  // namespace

TEST_F(GlyphDeviceGl, CalibrationFindsOffsetsThatLightExactlyTheSpanPixels) {
    SetSetting("debugtextcalibration", "1");
    TZvMiniVecDraw draw(glyphs.get());
    SetSetting("debugtextcalibration", "0");
    ASSERT_TRUE(draw.IsCalibrated());
    EXPECT_EQ(draw.GetBatchSize(), TZvMiniVecDraw::kBatchSize);
    // The pass ran on the device and read its pixels back; the offsets in
    // force are those of a try that lit exactly the two expected pixels.
    EXPECT_TRUE(log.Has("TEXT CALIBRATION pass 1"));
    const std::string success = str::Format("TEXT CALIBRATION SUCCESS: %f %f %f", draw.spanOffsets[0],
                                            draw.spanOffsets[1], draw.spanOffsets[2])
                                    .CStr();
    EXPECT_TRUE(log.Has(success)) << success;
    EXPECT_FALSE(draw.spanOffsets[0] == -0.75f && draw.spanOffsets[1] == -0.75f &&
                 draw.spanOffsets[2] == 0.25f);
    // The calibration target is released and the renderer is idle again.
    EXPECT_FALSE(r->IsDrawing());
    EXPECT_EQ(r->GetData()->lock.GetLockCount(), 0);
}

TEST(GlyphDeviceNoRenderer, CalibrationKeepsTheDefaults) {
    TRendererGlyphDevice glyphs;
    TZvMiniVecDraw draw(&glyphs);
    EXPECT_FALSE(draw.IsCalibrated());
    EXPECT_FLOAT_EQ(draw.spanOffsets[0], 0.25f);
}
