// Batching of the draw cache, seen at the device (the null device records
// every draw) and in the cache's own buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "core/render/TDrawSpec.h"
#include "core/render/TDxTextureData.h"
#include "core/render/TSurfaceTexture.h"
#include "tests/core/render/support/RendererTestSupport.h"

using namespace VO50;
using namespace VO50::test;

namespace {

class DrawCache : public RendererFixture {
protected:
    void Begin() {
        ASSERT_TRUE(r->BeginDraw());
        ASSERT_TRUE(r->Begin2d());
    }
    void End() {
        r->End2d();
        r->EndDraw();
    }
    // Rebuilds the renderer on a device that allows only `primitives`
    // primitives per draw, so the vertex buffer is small.
    void SmallDevice(uint32_t primitives) {
        TRenderer::DestroyInstance();
        gpu::Caps caps = null->GetCaps();
        caps.maxPrimitiveCount = primitives;
        null->SetCaps(caps);
        Wire(rec.get());
    }
    const T2dVertex* Batched() const {
        return reinterpret_cast<const T2dVertex*>(r->GetData()->drawCache->GetVertexBuffer());
    }
};

TEST_F(DrawCache, ThreeQuadsOfOneAtlasPageAreOneIndexedListOfTwelveVertices) {
    auto page = std::make_shared<SizedTexture>(256, 256);
    const float rects[3][4] = {
        {0.0f, 0.0f, 0.25f, 0.25f}, {0.25f, 0.0f, 0.25f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.125f}};
    Begin();
    for (int i = 0; i < 3; ++i) {
        r->Get2dEffect()->SetTexture(
            std::make_shared<AtlasRect>(page, rects[i][0], rects[i][1], rects[i][2], rects[i][3]));
        DrawQuad(float(10 * i), 0, float(10 * i + 8), 8);
    }
    EXPECT_EQ(Draws(), 0u);
    ASSERT_EQ(cache().GetBatchedVertices(), 12);
    ASSERT_EQ(cache().GetBatchedIndices(), 18);
    // Corner c of quad i, fan order a b c / a c d, with its (u, v) remapped.
    const int corner[6] = {0, 1, 2, 0, 2, 3};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const uint16_t* idx = cache().GetIndexBuffer();
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(idx[i * 6 + k], i * 4 + corner[k]);
            const T2dVertex& v = Batched()[idx[i * 6 + k]];
            EXPECT_FLOAT_EQ(v.u, rects[i][0] + uv[corner[k]][0] * rects[i][2]) << i << "/" << k;
            EXPECT_FLOAT_EQ(v.v, rects[i][1] + uv[corner[k]][1] * rects[i][3]) << i << "/" << k;
            EXPECT_FLOAT_EQ(v.x, float(10 * i) + (uv[corner[k]][0] ? 8.0f : 0.0f));
        }
    End();
    ASSERT_EQ(Draws(), 1u);
    const auto& d = null->Draws()[0];
    EXPECT_EQ(d.type, gpu::PrimitiveType::TriangleList);
    EXPECT_EQ(d.vertexCount, 12u);
    EXPECT_EQ(d.primitiveCount, 6u);
    EXPECT_TRUE(d.indexed);
}

TEST_F(DrawCache, AnotherPageOrAPlainTextureEndsTheBatch) {
    auto pageA = std::make_shared<SizedTexture>(64, 64);
    auto pageB = std::make_shared<SizedTexture>(64, 64);
    Begin();
    r->Get2dEffect()->SetTexture(std::make_shared<AtlasRect>(pageA, 0, 0, 1, 1));
    DrawQuad(0, 0, 4, 4);
    r->Get2dEffect()->SetTexture(std::make_shared<AtlasRect>(pageB, 0, 0, 1, 1));
    DrawQuad(0, 0, 4, 4);
    EXPECT_EQ(Draws(), 1u);
    r->Get2dEffect()->SetTexture(pageB);
    DrawQuad(0, 0, 4, 4);
    EXPECT_EQ(Draws(), 2u);
    End();
    EXPECT_EQ(Draws(), 3u);
}

TEST_F(DrawCache, OnlyTwoDimensionalQuadFansJoinTheBatch) {
    Begin();
    DrawQuad(0, 0, 4, 4);
    // A kind-1 fan of four vertices is drawn at once, after the open batch.
    std::vector<T2dVertex> v = QuadVertices(0, 0, 4, 4);
    r->DrawVertices(kPrimTriangleFan, TVertexSet::FromLitVertices(v.data(), 4));
    ASSERT_EQ(Draws(), 2u);
    EXPECT_EQ(null->Draws()[0].vertexCount, 4u);
    EXPECT_EQ(null->Draws()[1].type, gpu::PrimitiveType::TriangleFan);
    EXPECT_EQ(null->Draws()[1].vertexCount, 4u);
    // A strip is drawn at once too.
    r->DrawVertices(kPrimTriangleStrip, TVertexSet::From2dVertices(v.data(), 4));
    EXPECT_EQ(Draws(), 3u);
    EXPECT_FALSE(cache().IsPending());
    End();
    EXPECT_EQ(Draws(), 3u);
}

TEST_F(DrawCache, AChangeOfVertexKindFlushes) {
    std::vector<T2dVertex> v = QuadVertices(0, 0, 4, 4);
    Begin();
    r->DrawVertices(kPrimTriangleList, TVertexSet::From2dVertices(v.data(), 3));
    r->DrawVertices(kPrimTriangleList, TVertexSet::From2dVertices(v.data(), 3));
    EXPECT_EQ(Draws(), 0u);
    r->DrawVertices(kPrimTriangleList, TVertexSet::FromLitVertices(v.data(), 3));
    ASSERT_EQ(Draws(), 1u);
    EXPECT_EQ(null->Draws()[0].vertexCount, 6u);
    EXPECT_EQ(cache().GetKind(), kVertexKindLit);
    End();
    EXPECT_EQ(Draws(), 2u);
}

TEST_F(DrawCache, IndexedAndPlainListsAppendWithOffsetIndices) {
    std::vector<T2dVertex> many(100);
    const uint16_t first[3] = {0, 1, 99};
    const uint16_t second[6] = {0, 1, 2, 2, 3, 0};
    std::vector<T2dVertex> quad = QuadVertices(0, 0, 4, 4);
    Begin();
    r->DrawIndexedVertices(kPrimTriangleList, TVertexSet::From2dVertices(many.data(), 100), first, 3);
    r->DrawIndexedVertices(kPrimTriangleList, TVertexSet::From2dVertices(quad.data(), 4), second, 6);
    EXPECT_EQ(Draws(), 0u);
    EXPECT_EQ(cache().GetBatchedIndices(), 9);
    const uint16_t* idx = cache().GetIndexBuffer();
    EXPECT_EQ(std::vector<uint16_t>(idx, idx + 9),
              (std::vector<uint16_t>{0, 1, 99, 100, 101, 102, 102, 103, 100}));

    // A plain list joins with indices counting on from its first vertex.
    r->DrawVertices(kPrimTriangleList, TVertexSet::From2dVertices(quad.data(), 3));
    EXPECT_EQ(Draws(), 0u);
    ASSERT_EQ(cache().GetBatchedIndices(), 12);
    EXPECT_EQ(std::vector<uint16_t>(idx + 9, idx + 12), (std::vector<uint16_t>{104, 105, 106}));
    End();
    ASSERT_EQ(Draws(), 1u);
    EXPECT_TRUE(null->Draws()[0].indexed);
    EXPECT_EQ(null->Draws()[0].vertexCount, 107u);
    EXPECT_EQ(null->Draws()[0].primitiveCount, 4u);
}

// Lists of 1,024 vertices or indices go out by themselves, after the open
// batch and before what follows; shorter ones still join the batch.
TEST_F(DrawCache, LongListsAreDrawnByThemselves) {
    std::vector<T2dVertex> many(TDrawCache::kOwnDrawVertices);
    std::vector<uint16_t> indices(TDrawCache::kOwnDrawVertices);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint16_t(i % 4);
    const struct {
        const char* label;
        int vertices, indices;  // indices 0: a plain list
    } cases[] = {{"plain list", TDrawCache::kOwnDrawVertices, 0},
                 {"indexed, many vertices", TDrawCache::kOwnDrawVertices, 6},
                 {"indexed, many indices", 4, TDrawCache::kOwnDrawVertices}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const size_t base = Draws();
        Begin();
        DrawQuad(0, 0, 4, 4);
        const TVertexSet set = TVertexSet::From2dVertices(many.data(), c.vertices);
        if (c.indices)
            r->DrawIndexedVertices(kPrimTriangleList, set, indices.data(), c.indices);
        else
            r->DrawVertices(kPrimTriangleList, set);
        ASSERT_EQ(Draws(), base + 2);
        EXPECT_EQ(null->Draws()[base].vertexCount, 4u);
        const auto& own = null->Draws()[base + 1];
        EXPECT_EQ(own.indexed, c.indices != 0);
        EXPECT_EQ(own.primitiveCount, uint32_t((c.indices ? c.indices : c.vertices) / 3));
        DrawQuad(4, 0, 8, 4);
        EXPECT_TRUE(cache().IsPending());
        End();
        EXPECT_EQ(Draws(), base + 3);
    }
    // One vertex fewer joins the batch.
    const size_t base = Draws();
    Begin();
    DrawQuad(0, 0, 4, 4);
    r->DrawVertices(kPrimTriangleList,
                    TVertexSet::From2dVertices(many.data(), TDrawCache::kOwnDrawVertices - 1));
    EXPECT_EQ(Draws(), base);
    End();
    EXPECT_EQ(Draws(), base + 1);
}

TEST_F(DrawCache, ADrawOverCapacityIsDroppedWithOneLogLine) {
    SmallDevice(10);  // 280 bytes: 11 two-dimensional vertices
    std::vector<T2dVertex> v(12);
    Begin();
    r->DrawVertices(kPrimTriangleList, TVertexSet::From2dVertices(v.data(), 12));
    EXPECT_EQ(cache().GetVertexCapacity(), 11);
    EXPECT_FALSE(cache().IsPending());
    End();
    EXPECT_EQ(Draws(), 0u);
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"TDrawCache: dropped a draw of 12 vertices (room for 11)"});
}

TEST_F(DrawCache, AFullBufferSendsTheBatchAndStartsAnother) {
    SmallDevice(10);
    Begin();
    DrawQuad(0, 0, 4, 4);
    DrawQuad(4, 0, 8, 4);
    DrawQuad(8, 0, 12, 4);  // 12 > 11: the first two quads go out
    ASSERT_EQ(Draws(), 1u);
    EXPECT_EQ(null->Draws()[0].vertexCount, 8u);
    End();
    EXPECT_EQ(Draws(), 2u);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(DrawCache, NothingIsDrawnBeforeTheFirstInitCache) {
    TDrawCache fresh(r->GetData(), r->GetImpl());
    std::vector<T2dVertex> v = QuadVertices(0, 0, 4, 4);
    ASSERT_TRUE(r->BeginDraw());
    fresh.Draw(kPrimTriangleFan, TVertexSet::From2dVertices(v.data(), 4));
    fresh.Flush();
    EXPECT_EQ(Draws(), 0u);
    fresh.InitCache();
    fresh.Draw(kPrimTriangleFan, TVertexSet::From2dVertices(v.data(), 4));
    fresh.Flush();
    r->EndDraw();
    EXPECT_EQ(Draws(), 1u);
}

// A surface texture of 100 x 50 padded into 128 x 64, so that every quad's
// texture coordinates are remapped on their way into the batch.
class SpriteBatch : public DrawCache {
protected:
    void SetUp() override {
        DrawCache::SetUp();
        TRenderer::DestroyInstance();
        gpu::Caps caps = null->GetCaps();
        caps.pow2Only = true;
        null->SetCaps(caps);
        Wire(rec.get());
        TDxTextureData::ChooseFormats(*rec);
        page = TSurfaceTexture::CreateBlank(100, 50, true, 0, true, true);
        ASSERT_TRUE(page);
        float uv[4];
        ASSERT_TRUE(page->GetSourceRect(uv, nullptr));
    }
    void TearDown() override {
        page.reset();
        DrawCache::TearDown();
    }
    // Every kind of record a sprite draws with.
    static std::vector<TDrawSpec> Specs() {
        std::vector<TDrawSpec> out;
        const uint32_t flags[] = {
            0,           kDrawMirrorX,    kDrawMirrorY | kDrawMirrorInQuad,
            kDrawOrigin, kDrawSourceRect, kDrawSourceRect | kDrawRotated | kDrawMirrorX};
        for (int i = 0; i < 12; ++i) {
            TDrawSpec s(TVec2(3.5f * float(i), 40.0f - 2.25f * float(i)), 0.1f + 0.07f * float(i),
                        i % 3 == 0 ? 1.0f : 0.3f * float(i), flags[i % 6]);
            if (i % 4) s.matrix.Rotate(0.4f * float(i));
            s.origin = TVec2(float(i), 2.0f);
            s.color = TColor(0.2f * float(i % 5), 0.9f, 0.05f * float(i), 1.0f);
            const int32_t rect[4] = {i, 2 * i, 40 + i, 30 + i};
            std::copy(rect, rect + 4, s.sourceRect);
            out.push_back(s);
        }
        return out;
    }
    // The batch after drawing every record; with `longWay` the pending
    // states are touched before each draw, so that each goes through the
    // effect chain.
    std::vector<uint8_t> DrawAll(bool longWay) {
        std::vector<uint8_t> bytes;
        Begin();
        for (const TDrawSpec& s : Specs()) {
            if (longWay) {
                const TRendererImpl& impl = *r->GetImpl();
                r->GetImpl()->SetBlend(impl.GetPendingBlock().blendMode);
            }
            page->Draw(s);
        }
        const uint8_t* v = cache().GetVertexBuffer();
        bytes.assign(v, v + cache().GetBatchedVertices() * int(sizeof(T2dVertex)));
        const auto* i = reinterpret_cast<const uint8_t*>(cache().GetIndexBuffer());
        bytes.insert(bytes.end(), i, i + cache().GetBatchedIndices() * 2);
        End();
        return bytes;
    }
    std::shared_ptr<TSurfaceTexture> page;
};

TEST_F(SpriteBatch, QuadsWrittenStraightIntoTheBatchMatchTheEffectChainsBytes) {
    const std::vector<uint8_t> direct = DrawAll(false);
    ASSERT_EQ(Draws(), 1u);
    const std::vector<uint8_t> chain = DrawAll(true);
    ASSERT_EQ(Draws(), 2u);
    ASSERT_EQ(direct.size(), 12u * (4 * sizeof(T2dVertex) + 12));
    EXPECT_EQ(direct, chain);
    // The remapping did happen: no u reaches 100 / 128.
    const auto* v = reinterpret_cast<const T2dVertex*>(direct.data());
    float most = 0.0f;
    for (int k = 0; k < 48; ++k) most = std::max(most, v[k].u);
    EXPECT_FLOAT_EQ(most, 100.0f / 128.0f);
}

// Whatever changes the states between two sprites sends the second through
// the effect chain, which applies the current effect again.
TEST_F(SpriteBatch, AChangeBetweenTwoSpritesIsHonouredBeforeTheSecond) {
    auto other = std::make_shared<SizedTexture>(8, 8);
    auto additive = CreateT2dEffect();
    additive->SetBlendMode(2);
    const struct {
        const char* name;
        std::function<void()> change;
        size_t drawsBefore;  // batches sent before the second sprite is added
        int blend;           // the pending blend mode after it
        bool pageBound;      // the page is the pending texture after it (a second pass binds its own)
    } cases[] = {
        {"nothing", [] {}, 0, 0, true},
        {"another back-end blend", [&] { r->GetImpl()->SetBlend(3); }, 0, 0, true},
        {"the effect's blend", [&] { r->Get2dEffect()->SetBlendMode(2); }, 1, 2, true},
        {"a second pass", [&] { r->Get2dEffect()->SetNext(additive); }, 2, 2, false},
        {"a quad of another texture",
         [&] {
             r->Get2dEffect()->SetTexture(other);
             DrawQuad(0, 0, 4, 4);
         },
         2, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        r->Get2dEffect()->SetBlendMode(0);
        const size_t before = Draws();
        Begin();
        page->Draw(TDrawSpec(TVec2(10, 10), 1.0f, 1.0f, 0));
        c.change();
        page->Draw(TDrawSpec(TVec2(20, 10), 1.0f, 1.0f, 0));
        EXPECT_EQ(Draws() - before, c.drawsBefore);
        const TRendererImpl& impl = *r->GetImpl();
        EXPECT_EQ(impl.GetPendingBlock().blendMode, c.blend);
        EXPECT_EQ(impl.GetTexture().get() == page.get(), c.pageBound);
        End();
        r->Get2dEffect()->SetNext(nullptr);
    }
}

TEST_F(SpriteBatch, AFullBatchIsSentAndTheSpriteStartsTheNext) {
    SmallDevice(10);  // room for 11 vertices: two quads
    page = TSurfaceTexture::CreateBlank(100, 50, true, 0, true, true);
    ASSERT_TRUE(page);
    Begin();
    for (int i = 0; i < 5; ++i) page->Draw(TDrawSpec(TVec2(float(i), 0), 1.0f, 1.0f, 0));
    ASSERT_EQ(Draws(), 2u);
    EXPECT_EQ(null->Draws()[0].vertexCount, 8u);
    EXPECT_EQ(cache().GetBatchedVertices(), 4);
    End();
    EXPECT_EQ(Draws(), 3u);
}

}  // namespace
