// 10,000 sprite-sized quads from rectangles of one atlas page per frame,
// drawn one by one through the renderer facade (effects, texture binding,
// draw cache), beside the same vertices sent straight to the device as one
// prepared triangle list.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RawDeviceSupport.h"
#include "core/render/TRenderer.h"
#include "core/render/TRendererImpl.h"
#include "tests/core/render/support/RecordingDevice.h"

using namespace VO50;

namespace {

constexpr int kSprites = 10000;
constexpr uint32_t kWidth = 1024, kHeight = 768;

// A 128 x 128 checked texture (sixteen 32 x 32 pieces).
class Page : public bench::CheckerTexture {
public:
    explicit Page(gpu::GpuDevice& device) : CheckerTexture(device, 128) {}
};

// A texture without pixels of its own: it names the shared page and the part of it to sample, so
// sixteen distinct texture objects lead to a single device texture.
class Piece : public TTexture {
public:
    Piece(std::shared_ptr<TTexture> page, int index) : mPage(std::move(page)) {
        SetState(kLoaded);
        // Left, top, width and height as fractions of the page, four pieces to a row. Index 6 is
        // column 2, row 1, so its rectangle starts at (0.5, 0.25).
        mRect[0] = float(index % 4) * 0.25f;
        mRect[1] = float(index / 4) * 0.25f;
        mRect[2] = mRect[3] = 0.25f;
    }
    bool Lock(uint32_t**, int*, int) override { return false; }
    void Unlock() override {}
    unsigned GetWidth() const override { return 32; }
    unsigned GetHeight() const override { return 32; }
    bool IsRenderTarget() const override { return false; }
    std::shared_ptr<TTexture> GetAtlasPage() const override { return mPage; }
    bool GetSourceRect(float rect[4], bool* rotated) const override {
        std::memcpy(rect, mRect, sizeof mRect);
        *rotated = false;
        return true;
    }

private:
    // Shared ownership keeps the page alive as long as any piece refers to it.
    std::shared_ptr<TTexture> mPage;
    float mRect[4];
};

std::vector<T2dVertex> SpriteQuads() {
    std::vector<T2dVertex> out;
    out.reserve(kSprites * 4);
    for (int i = 0; i < kSprites; ++i) {
        // Scatters the quads repeatably and keeps each 32-pixel quad on the screen. For i = 27, x
        // = 999 % 992 = 7 and y = 1431 % 736 = 695.
        const float x = float((i * 37) % (kWidth - 32)), y = float((i * 53) % (kHeight - 32));
        // Corners go round from the top left, as a triangle fan needs. Texture coordinates span
        // the piece, not the page, so the raw list has to convert them.
        const float p[4][4] = {{x, y, 0, 0}, {x + 32, y, 1, 0}, {x + 32, y + 32, 1, 1}, {x, y + 32, 0, 1}};
        for (const auto& c : p) {
            T2dVertex v;
            v.x = c[0];
            v.y = c[1];
            v.z = 0.1f;
            v.color = 0xC0FFFFFFu;
            v.u = c[2];
            v.v = c[3];
            out.push_back(v);
        }
    }
    return out;
}

void Frame(TRenderer* r, const std::vector<T2dVertex>& quads,
           const std::vector<std::shared_ptr<TTexture>>& pieces) {
    r->BeginDraw();
    r->Begin2d();
    const std::shared_ptr<T2dEffect> effect = r->Get2dEffect();
    for (int i = 0; i < kSprites; ++i) {
        // The piece changes with every quad while the page stays the same, so this exercises the
        // renderer's handling of atlas pieces and not just repeated use of one texture.
        effect->SetTexture(pieces[i % pieces.size()]);
        r->DrawVertices(kPrimTriangleFan, TVertexSet::From2dVertices(&quads[size_t(i) * 4], 4));
    }
    r->End2d();
    r->EndDraw();
}

void BM_RendererSprites(benchmark::State& state) {
    auto device = bench::MakeBenchGlDevice(state, kWidth, kHeight);
    if (!device) return;
    test::RecordingDevice counting(*device);
    TRenderer* r = TRenderer::Instance();
    r->GetImpl()->SetDevice(&counting);
    // These strings repeat kWidth and kHeight, and must change with them to keep both benchmarks
    // drawing to the same screen size.
    r->SetOption("width", "1024");
    r->SetOption("height", "768");
    r->SetOption("initcache", "1");
    r->SetOption("fps", "0");
    auto page = std::make_shared<Page>(*device);
    std::vector<std::shared_ptr<TTexture>> pieces;
    for (int i = 0; i < 16; ++i) pieces.push_back(std::make_shared<Piece>(page, i));
    const std::vector<T2dVertex> quads = SpriteQuads();

    // One counted frame, then the timed ones straight on the device.
    Frame(r, quads, pieces);
    const size_t draws = counting.Count("Draw");
    // Takes the recorder out of the path so that its bookkeeping is not timed.
    r->GetImpl()->SetDevice(device.get());
    for (auto _ : state) {
        Frame(r, quads, pieces);
        device->Present();
    }
    bench::FinishFrames(state, *device);
    // The count comes from the frame drawn before the loop; a figure below kSprites shows that
    // quads were merged into shared draws.
    state.counters["draws"] = double(draws);
    // Done while the device, a local that the renderer only has a raw pointer to, still exists.
    TRenderer::DestroyInstance();
}
BENCHMARK(BM_RendererSprites)->Unit(benchmark::kMillisecond)->UseRealTime();

// The vertex list is built and the state set before the loop, so the timed part is only submission
// and presenting.
void BM_RawSpriteList(benchmark::State& state) {
    auto device = bench::MakeBenchGlDevice(state, kWidth, kHeight);
    if (!device) return;
    auto page = std::make_shared<Page>(*device);
    // The list the cache would build: two triangles per quad, coordinates in the page.
    const std::vector<T2dVertex> quads = SpriteQuads();
    std::vector<T2dVertex> list;
    list.reserve(kSprites * 6);
    for (int i = 0; i < kSprites; ++i) {
        const int k = i % 16;
        // Splits the fan 0, 1, 2, 3 into two triangles that share the diagonal from corner 0 to
        // corner 2.
        for (int c : {0, 1, 2, 0, 2, 3}) {
            T2dVertex v = quads[size_t(i) * 4 + c];
            // Maps piece coordinates into the page with the same grid as Piece. For k = 6, corner
            // (1, 1) becomes (0.5 + 0.25, 0.25 + 0.25) = (0.75, 0.5).
            v.u = float(k % 4) * 0.25f + v.u * 0.25f;
            v.v = float(k / 4) * 0.25f + v.v * 0.25f;
            list.push_back(v);
        }
    }
    bench::SetRaw2dStates(*device, page->GetDeviceTexture(), kWidth, kHeight);
    for (auto _ : state) {
        device->BeginScene();
        // The count is in triangles, not vertices: 20,000 triangles use the 60,000 vertices of the
        // list.
        device->DrawPrimitiveUP(gpu::PrimitiveType::TriangleList, kSprites * 2, list.data(),
                                sizeof(T2dVertex));
        device->EndScene();
        device->Present();
    }
    bench::FinishFrames(state, *device);
}
BENCHMARK(BM_RawSpriteList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
