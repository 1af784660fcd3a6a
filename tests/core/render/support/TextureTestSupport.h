#pragma once

// A small world for texture tests: the platform, a "user:" folder with image
// files in memory, the asset manager with the texture loaders, and the
// renderer facade over a null device (settable caps and formats) or the GL
// device.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/TAssetManager.h"
#include "core/foundation/TLoader.h"
#include "core/foundation/TMutex.h"
#include "core/host/gpu/gl/GlDevice.h"
#include "core/host/gpu/null/NullDevice.h"
#include "core/foundation/Settings.h"
#include "tests/core/render/support/TestRenderServices.h"
#include "core/render/TDecodeAhead.h"
#include "core/render/TDxTextureData.h"
#include "core/render/TRendererImpl.h"
#include "core/render/TSurfaceTexture.h"
#include "core/render/TDrawCache.h"
#include "core/render/TRenderer.h"
#include "tests/core/render/support/CodecTestSupport.h"

namespace VO50::test {

// The renderer's default 2D effect, recording the blend mode of every draw
// that reaches it.
class BlendRecordingEffect : public T2dEffect {
public:
    bool Apply(TRendererImpl& impl, TRendererData& data) override {
        blendModes.push_back(GetBlendMode());
        return T2dEffect::Apply(impl, data);
    }
    std::vector<int> blendModes;
};

// Everything but the device; the device events are wired as the platform
// wires them (release on loss; formats and restore on reset). Services is
// the test services the world installs (a layer above passes its own);
// Manager the asset manager (a test's own may watch the requests).
template <class Services, class Manager = TAssetManager>
struct TextureWorldWith {
    Services platform;
    CodecFiles files;
    Manager manager;
    // A world made inside another shares its facade and leaves it to the outer one.
    const bool ownsRenderer = TRenderer::Peek() == nullptr;
    TRenderer* renderer = TRenderer::Instance();
    std::shared_ptr<T2dEffect> previousEffect = renderer->Get2dEffect();
    TRendererImpl& impl = *renderer->GetImpl();
    std::shared_ptr<BlendRecordingEffect> effect = std::make_shared<BlendRecordingEffect>();
    std::unique_ptr<gpu::GpuDevice> device;

    TextureWorldWith() {
        RegisterTextureLoaders();
        TSurfaceTexture::ResetCachedSettings();
        renderer->GetData()->default2dEffect = effect;
    }
    // The device goes after every device texture it made, the facade last.
    ~TextureWorldWith() {
        // The loader may still be loading a picture the release takes away:
        // it stops first, as the device's loss pauses it in the program.
        if (TLoader* loader = manager.GetLoader()) loader->Pause();
        manager.Update();
        manager.ReleaseAll();
        impl.SetDevice(nullptr);
        device.reset();
        // A decode ahead still reading this world's files ends before they go.
        TDecodeAhead::WaitForWorkers();
        if (ownsRenderer)
            TRenderer::DestroyInstance();
        else
            renderer->GetData()->default2dEffect = previousEffect;
    }

    TMutex& Lock() { return renderer->GetData()->lock; }
    // The quads waiting in the draw cache (fans become two indexed
    // triangles: 0 1 2, 0 2 3), as four corners each, with the page remapping
    // applied.
    std::vector<std::vector<T2dVertex>> PendingQuads() const {
        const TDrawCache& cache = *renderer->GetData()->drawCache;
        std::vector<std::vector<T2dVertex>> out;
        if (!cache.IsPending()) return out;
        const auto* v = reinterpret_cast<const T2dVertex*>(cache.GetVertexBuffer());
        const uint16_t* idx = cache.GetIndexBuffer();
        for (int i = 0; i + 6 <= cache.GetBatchedIndices(); i += 6)
            out.push_back({v[idx[i]], v[idx[i + 1]], v[idx[i + 2]], v[idx[i + 5]]});
        return out;
    }
    // A frame with a 2D block open, over the whole virtual screen.
    bool Begin2dFrame() { return renderer->BeginDraw() && renderer->Begin2d(); }
    void EndFrame() {
        renderer->End2d();
        renderer->EndDraw();
    }

    // The back buffer read back; width x height zeros (and a test failure)
    // when it cannot be.
    std::vector<uint32_t> ReadScreen(int width, int height) {
        std::vector<uint32_t> px;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(device->ReadBackBuffer(px, w, h), gpu::Result::Ok);
        if (px.size() != size_t(width) * height) px.assign(size_t(width) * height, 0u);
        return px;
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
        platform.SetScreenMode(width, height, false, false, 0);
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
        uint32_t w = 0, h = 0;
        device->GetBackBufferSize(w, h);
        renderer->SetOption("width", std::to_string(w).c_str());
        renderer->SetOption("height", std::to_string(h).c_str());
        renderer->SetOption("initcache", "1");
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
    // The animation "anims/<name>": two frames of 4 x 4 side by side over
    // its own 8 x 4 picture; its name back.
    std::string AddAnimation(const std::string& name, uint32_t (*pixel)(uint32_t, uint32_t)) {
        AddPng("anims/" + name + ".png", 8, 4, pixel);
        const std::string xml = "<sequence><img name=\"" + name +
                                ".png\"/><framelist>"
                                "<frame x=\"0\" y=\"0\" w=\"4\" h=\"4\" regx=\"0\" regy=\"0\"/>"
                                "<frame x=\"4\" y=\"0\" w=\"4\" h=\"4\" regx=\"0\" regy=\"0\"/>"
                                "</framelist></sequence>";
        files.Add("anims/" + name + ".xml", Bytes(xml.begin(), xml.end()));
        return "anims/" + name;
    }
    std::string AddJpeg(const std::string& name, uint32_t w, uint32_t h, uint8_t grey) {
        return files.Add(name, MakeJpeg(w, h, 3, [grey](uint32_t, uint32_t, int) { return grey; }));
    }
};

using TextureWorld = TextureWorldWith<TestRenderServices>;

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
