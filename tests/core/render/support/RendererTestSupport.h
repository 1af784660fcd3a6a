#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/Settings.h"
#include "core/render/TDrawCache.h"
#include "core/render/TDrawSpec.h"
#include "core/render/TRenderer.h"
#include "core/render/TRendererImpl.h"
#include "tests/core/render/support/BackendTestSupport.h"
#include "tests/core/render/support/RecordingDevice.h"

namespace VO50::test {

// A texture of a given size that is loaded, owns no device texture unless
// asked to, and reports a source rectangle when given one.
class SizedTexture : public TTexture {
public:
    SizedTexture(unsigned w, unsigned h, bool surface = true) : mW(w), mH(h), mSurface(surface) {
        SetState(kLoaded);
    }
    bool Lock(uint32_t**, int*, int) override { return false; }
    void Unlock() override {}
    unsigned GetWidth() const override { return mW; }
    unsigned GetHeight() const override { return mH; }
    bool IsRenderTarget() const override { return false; }
    bool IsSlow() const override { return slow; }
    void GetSurfaceSize(unsigned* w, unsigned* h) const override {
        *w = mSurface ? mW : 0;
        *h = mSurface ? mH : 0;
    }
    bool slow = false;

private:
    unsigned mW, mH;
    bool mSurface;
};

// A rectangle of an atlas page: binds the page, remaps coordinates into it.
class AtlasRect : public TTexture {
public:
    AtlasRect(std::shared_ptr<TTexture> page, float uOffset, float vOffset, float uScale, float vScale)
        : mPage(std::move(page)), mRect{uOffset, vOffset, uScale, vScale} {
        SetState(kLoaded);
    }
    bool Lock(uint32_t**, int*, int) override { return false; }
    void Unlock() override {}
    unsigned GetWidth() const override { return 8; }
    unsigned GetHeight() const override { return 8; }
    bool IsRenderTarget() const override { return false; }
    std::shared_ptr<TTexture> GetAtlasPage() const override { return mPage; }
    bool GetSourceRect(float rect[4], bool* rotated) const override {
        for (int i = 0; i < 4; ++i) rect[i] = mRect[i];
        *rotated = false;
        return true;
    }

private:
    std::shared_ptr<TTexture> mPage;
    float mRect[4];
};

// Four kind-2 vertices of the rectangle (l, t)-(r, b) in fan order, with
// texture coordinates over the whole texture.
inline std::vector<T2dVertex> QuadVertices(float l, float t, float r, float b, uint32_t color = 0xFFFFFFFFu) {
    std::vector<T2dVertex> v(4);
    const float p[4][4] = {{l, t, 0, 0}, {r, t, 1, 0}, {r, b, 1, 1}, {l, b, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        v[i].x = p[i][0];
        v[i].y = p[i][1];
        v[i].z = 0.1f;
        v[i].color = color;
        v[i].u = p[i][2];
        v[i].v = p[i][3];
    }
    return v;
}

// The facade over a recording device on the null device, with a log, a
// virtual screen of the device's size and a ready draw cache. The facade is
// a process-wide single instance: it is destroyed again after each test.
class RendererFixture : public ::testing::Test {
protected:
    static constexpr uint32_t kW = 64, kH = 48;

    void SetUp() override {
        null = std::make_unique<gpu::NullDevice>(kW, kH);
        rec = std::make_unique<RecordingDevice>(*null);
        Wire(rec.get());
    }
    void TearDown() override {
        TRenderer::DestroyInstance();
        rec.reset();
        null.reset();
    }
    void Wire(gpu::GpuDevice* device) {
        r = TRenderer::Instance();
        r->GetImpl()->SetDevice(device);
        r->SetOption("width", std::to_string(kW).c_str());
        r->SetOption("height", std::to_string(kH).c_str());
        r->SetOption("initcache", "1");
    }
    TDrawCache& cache() { return *r->GetData()->drawCache; }
    TRendererData& data() { return *r->GetData(); }
    size_t Draws() const { return null->Draws().size(); }

    void DrawQuad(float l, float t, float rr, float b) {
        std::vector<T2dVertex> v = QuadVertices(l, t, rr, b);
        r->DrawVertices(kPrimTriangleFan, TVertexSet::From2dVertices(v.data(), 4));
    }

    TestRenderServices platform;
    RenderLogCapture log;
    std::unique_ptr<gpu::NullDevice> null;
    std::unique_ptr<RecordingDevice> rec;
    TRenderer* r = nullptr;
};

}  // namespace VO50::test
