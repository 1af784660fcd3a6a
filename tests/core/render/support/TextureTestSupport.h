#pragma once

// A small world for texture tests: the platform, a "user:" folder with image
// files in memory, the asset manager with the texture loaders, the renderer's
// back end over a null device (settable caps and formats) or the GL device,
// and a stand-in for the facade's texture side.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/TAssetManager.h"
#include "core/foundation/TMutex.h"
#include "core/host/gpu/gl/GlDevice.h"
#include "core/host/gpu/null/NullDevice.h"
#include "core/platform/Settings.h"
#include "core/platform/TestPlatform.h"
#include "core/render/TDxTextureData.h"
#include "core/render/TRendererImpl.h"
#include "core/render/TSurfaceTexture.h"
#include "core/render/TTextureRenderer.h"
#include "tests/core/render/support/CodecTestSupport.h"

namespace VO50::test {

// The facade's texture side over the back end: draws straight to the device
// with the UV remapping the draw cache would apply.
class TestTextureRenderer : public TTextureRenderer {
public:
    explicit TestTextureRenderer(TRendererImpl& impl) : mImpl(impl) { TTextureRenderer::Set(this); }
    ~TestTextureRenderer() override { TTextureRenderer::Set(nullptr); }

    bool IsIn2d() const override { return in2d; }
    bool IsDrawing() const override { return drawing; }
    TRect GetClipRect() const override { return clip; }
    TRect GetViewport() const override { return mImpl.GetViewport(); }
    void DrawTexturedQuad(const std::shared_ptr<TTexture>& texture, int blendMode,
                          const T2dVertex vertices[4]) override {
        T2dVertex v[4];
        float uv[4];
        bool rotated = false;
        const bool remap = texture->GetSourceRect(uv, &rotated);
        for (int i = 0; i < 4; ++i) {
            v[i] = vertices[i];
            if (remap) {
                v[i].u = uv[0] + v[i].u * uv[2];
                v[i].v = uv[1] + v[i].v * uv[3];
            }
        }
        quads.push_back({v[0], v[1], v[2], v[3]});
        blendModes.push_back(blendMode);
        mImpl.SetTexture(texture);
        if (blendMode >= 0) mImpl.SetBlend(blendMode);
        mImpl.DrawPrimitive(kPrimTriangleFan, TVertexSet::From2dVertices(v, 4));
    }
    void FillRect(const TRect& rect, const TColor& color, const std::shared_ptr<TTexture>& texture) override {
        fills.push_back(rect);
        mImpl.FillRect(rect, color, texture);
    }
    TMutex* GetLock() override { return &lock; }

    bool in2d = false;
    bool drawing = false;
    TRect clip;
    TMutex lock;
    std::vector<std::vector<T2dVertex>> quads;
    std::vector<int> blendModes;
    std::vector<TRect> fills;

private:
    TRendererImpl& mImpl;
};

// Everything but the device; the device events are wired as the platform
// wires them (release on loss; formats and restore on reset).
struct TextureWorld {
    TestPlatform platform;
    CodecFiles files;
    TAssetManager manager;
    TRendererImpl impl;
    TestTextureRenderer renderer{impl};
    std::unique_ptr<gpu::GpuDevice> device;

    TextureWorld() {
        RegisterTextureLoaders();
        TSurfaceTexture::ResetCachedSettings();
    }
    // The device goes first, after every device texture it made.
    ~TextureWorld() {
        manager.Update();
        manager.ReleaseAll();
        impl.SetDevice(nullptr);
        device.reset();
    }

    gpu::DeviceEventListener Listener() {
        return [this](gpu::DeviceEvent e) {
            const int code = static_cast<int>(e);
            if (e == gpu::DeviceEvent::Reset) {
                impl.HandleDeviceEvent(code);
                TDxTextureData::ChooseFormats(*device);
                manager.RestoreAll();
            } else {
                impl.HandleDeviceEvent(code);
                if (e == gpu::DeviceEvent::Lost || e == gpu::DeviceEvent::Destroyed) manager.ReleaseAll();
            }
        };
    }

    gpu::NullDevice& UseNullDevice(const gpu::Caps& caps = {}) {
        auto d = std::make_unique<gpu::NullDevice>(800, 600, Listener());
        d->SetCaps(caps);
        device = std::move(d);
        Attach();
        return static_cast<gpu::NullDevice&>(*device);
    }
    // False (with the reason) when no GL device can be made here.
    bool UseGlDevice(int width, int height, std::string* error) {
        platform.Data().SetScreenMode(width, height, false, false, 0);
        gpu::GlDeviceOptions o;
        o.width = width;
        o.height = height;
        o.listener = Listener();
        if (gpu::GlDevice::Create(o, device, error) != gpu::Result::Ok) return false;
        Attach();
        return true;
    }
    void Attach() {
        impl.SetDevice(device.get());
        TDxTextureData::ChooseFormats(*device);
    }

    // A PNG of w x h from a pixel function (engine words 0xAARRGGBB).
    std::string AddPng(const std::string& name, uint32_t w, uint32_t h, uint32_t (*pixel)(uint32_t, uint32_t),
                       bool alpha = true) {
        PngFixture f;
        f.width = w;
        f.height = h;
        f.colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t p = pixel(x, y);
                f.rows.push_back(uint8_t(p >> 16));
                f.rows.push_back(uint8_t(p >> 8));
                f.rows.push_back(uint8_t(p));
                if (alpha) f.rows.push_back(uint8_t(p >> 24));
            }
        return files.Add(name, MakePng(f));
    }
    std::string AddJpeg(const std::string& name, uint32_t w, uint32_t h, uint8_t grey) {
        return files.Add(name, MakeJpeg(w, h, 3, [grey](uint32_t, uint32_t, int) { return grey; }));
    }
};

// Pixels of a locked texture, rows of its image size.
inline std::vector<uint32_t> ReadPixels(TTexture& texture) {
    std::vector<uint32_t> out;
    uint32_t* p = nullptr;
    int pitch = 0;
    if (!texture.Lock(&p, &pitch, 1)) return out;
    for (unsigned y = 0; y < texture.GetHeight(); ++y)
        out.insert(out.end(), p + size_t(y) * pitch, p + size_t(y) * pitch + texture.GetWidth());
    texture.Unlock();
    return out;
}

}  // namespace VO50::test
