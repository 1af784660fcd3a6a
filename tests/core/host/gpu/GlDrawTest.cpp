#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "tests/core/host/gpu/GpuTestUtil.h"
#include "tests/support/CaseName.h"

namespace VO50::gpu::test {
namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kBlack = 0xFF000000u;

// --- coverage: pre-transformed and through transforms, screen and target -----

struct CoverCase {
    const char* name;
    bool transformed;
    bool renderTarget;
};

class QuadCoverage : public GlFixture, public ::testing::WithParamInterface<CoverCase> {};

TEST_P(QuadCoverage, CoversExactlyTheIntendedPixels) {
    const CoverCase& c = GetParam();
    std::unique_ptr<GpuTexture> rt;
    if (c.renderTarget) {
        ASSERT_EQ(device->CreateTexture(kW, kH, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, rt),
                  Result::Ok);
        ASSERT_EQ(device->SetRenderTarget(rt.get()), Result::Ok);
    }
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    ASSERT_EQ(device->Clear(ClearFlag::Target | ClearFlag::ZBuffer, kBlack, 1.0f, 0), Result::Ok);
    States2d();
    const float l = 10, t = 5, r = 30, b = 20;
    if (c.transformed) {
        // The renderer's 2D projection: a vertex at (x, y) lands on pixel (x, y).
        ASSERT_EQ(device->SetTransform(TransformType::Projection,
                                       OrthoOffCenter(0.5f, kW + 0.5f, kH + 0.5f, 0.5f, 0.0f, 1.0f)),
                  Result::Ok);
        ColouredVertex v[4] = {{l, t, 0.1f, kRed, 0, 0},
                               {r, t, 0.1f, kRed, 1, 0},
                               {r, b, 0.1f, kRed, 1, 1},
                               {l, b, 0.1f, kRed, 0, 1}};
        ASSERT_EQ(device->SetVertexFormat(VertexFormat::Coloured), Result::Ok);
        ASSERT_EQ(device->DrawPrimitiveUP(PrimitiveType::TriangleFan, 2, v, sizeof v[0]), Result::Ok);
    } else {
        ScreenQuad(l, t, r, b, kRed);
    }
    ASSERT_EQ(device->EndScene(), Result::Ok);
    std::vector<uint32_t> px = c.renderTarget ? ReadTarget(*rt) : ReadBack();
    ASSERT_EQ(px.size(), size_t{kW * kH});
    int wrong = 0;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            bool inside = x >= l && x < r && y >= t && y < b;
            uint32_t want = inside ? kRed : (c.renderTarget ? 0xFF000000u : kBlack);
            if (px[y * kW + x] != want && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << px[y * kW + x];
        }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Gl, QuadCoverage,
                         ::testing::Values(CoverCase{"ScreenBackBuffer", false, false},
                                           CoverCase{"OrthoBackBuffer", true, false},
                                           CoverCase{"ScreenTarget", false, true},
                                           CoverCase{"OrthoTarget", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlFixture, TextureRowZeroIsTheTopRowAndVIsDown) {
    std::unique_ptr<GpuTexture> tex;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, Usage::None, Format::A8R8G8B8, Pool::Managed, tex), Result::Ok);
    LockedRect lr;
    ASSERT_EQ(tex->LockRect(lr, Lock::None), Result::Ok);
    uint32_t* row0 = static_cast<uint32_t*>(lr.bits);
    uint32_t* row1 = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + lr.pitch);
    row0[0] = kRed;
    row0[1] = kGreen;
    row1[0] = kBlue;
    row1[1] = 0xFFFFFFFFu;
    ASSERT_EQ(tex->UnlockRect(), Result::Ok);

    ASSERT_EQ(device->BeginScene(), Result::Ok);
    States2d();
    device->SetTexture(0, tex.get());
    ScreenQuad(0, 0, 20, 20, 0xFFFFFFFFu);
    device->EndScene();
    std::vector<uint32_t> px = ReadBack();
    EXPECT_EQ(px[2 * kW + 2], kRed);
    EXPECT_EQ(px[2 * kW + 17], kGreen);
    EXPECT_EQ(px[17 * kW + 2], kBlue);
    EXPECT_EQ(px[17 * kW + 17], 0xFFFFFFFFu);
}

TEST_F(GlFixture, PresentShowsTheBackBufferAndKeepsIt) {
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    device->Clear(ClearFlag::Target, kGreen, 1.0f, 0);
    device->EndScene();
    EXPECT_EQ(device->Present(), Result::Ok);
    EXPECT_EQ(ReadBack()[0], kGreen);
}

// --- blending and alpha test against a CPU reference ------------------------

struct BlendCase {
    const char* name;
    bool enable;
    Blend src, dst;
    bool separate;
    Blend srcA, dstA;
};

float Factor(Blend f, const float* s, const float* d, int ch) {
    switch (f) {
        case Blend::Zero:
            return 0;
        case Blend::One:
            return 1;
        case Blend::SrcColor:
            return s[ch];
        case Blend::InvSrcColor:
            return 1 - s[ch];
        case Blend::SrcAlpha:
            return s[3];
        case Blend::InvSrcAlpha:
            return 1 - s[3];
        case Blend::DestAlpha:
            return d[3];
        case Blend::InvDestAlpha:
            return 1 - d[3];
        case Blend::DestColor:
            return d[ch];
        case Blend::InvDestColor:
            return 1 - d[ch];
    }
    return 0;
}

uint32_t Reference(const BlendCase& c, uint32_t src, uint32_t dst) {
    float s[4], d[4], o[4];
    const int shifts[4] = {16, 8, 0, 24};  // r, g, b, a
    for (int i = 0; i < 4; ++i) {
        s[i] = Channel(src, shifts[i]) / 255.0f;
        d[i] = Channel(dst, shifts[i]) / 255.0f;
    }
    for (int i = 0; i < 4; ++i) {
        if (!c.enable) {
            o[i] = s[i];
            continue;
        }
        Blend fs = (i == 3 && c.separate) ? c.srcA : c.src;
        Blend fd = (i == 3 && c.separate) ? c.dstA : c.dst;
        o[i] = std::min(1.0f, s[i] * Factor(fs, s, d, i) + d[i] * Factor(fd, s, d, i));
    }
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) out |= static_cast<uint32_t>(std::lround(o[i] * 255)) << shifts[i];
    return out;
}

class BlendModes : public GlFixture, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(BlendModes, MatchTheCpuReference) {
    const BlendCase& c = GetParam();
    std::unique_ptr<GpuTexture> rt;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, rt),
              Result::Ok);
    ASSERT_EQ(device->SetRenderTarget(rt.get()), Result::Ok);
    const uint32_t dst = 0x80406080u, src = 0x60C02040u;
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    device->Clear(ClearFlag::Target, dst, 1.0f, 0);
    States2d();
    device->SetRenderState(RenderState::AlphaBlendEnable, c.enable);
    device->SetRenderState(RenderState::SrcBlend, static_cast<uint32_t>(c.src));
    device->SetRenderState(RenderState::DestBlend, static_cast<uint32_t>(c.dst));
    device->SetRenderState(RenderState::SeparateAlphaBlendEnable, c.separate);
    device->SetRenderState(RenderState::SrcBlendAlpha, static_cast<uint32_t>(c.srcA));
    device->SetRenderState(RenderState::DestBlendAlpha, static_cast<uint32_t>(c.dstA));
    // Colour and alpha from the vertex only.
    device->SetTextureStageState(0, TextureStageState::AlphaArg1, static_cast<uint32_t>(TextureArg::Diffuse));
    ScreenQuad(0, 0, 8, 8, src);
    device->EndScene();
    uint32_t got = ReadTarget(*rt)[4 * 8 + 4];
    uint32_t want = Reference(c, src, dst);
    EXPECT_TRUE(Near(got, want, 2)) << std::hex << "got " << got << " want " << want;
}

INSTANTIATE_TEST_SUITE_P(
    Gl, BlendModes,
    ::testing::Values(
        BlendCase{"Opaque", false, Blend::One, Blend::Zero, false, Blend::One, Blend::Zero},
        BlendCase{"Alpha", true, Blend::SrcAlpha, Blend::InvSrcAlpha, false, Blend::One, Blend::Zero},
        BlendCase{"Additive", true, Blend::SrcAlpha, Blend::One, false, Blend::One, Blend::Zero},
        BlendCase{"Subtract", true, Blend::Zero, Blend::InvSrcColor, false, Blend::One, Blend::Zero},
        BlendCase{"Multiply", true, Blend::Zero, Blend::SrcColor, false, Blend::One, Blend::Zero},
        BlendCase{"ReplaceKeepAlpha", true, Blend::One, Blend::Zero, true, Blend::Zero, Blend::One},
        BlendCase{"BlendAddAlpha", true, Blend::SrcAlpha, Blend::InvSrcAlpha, true, Blend::One, Blend::One},
        BlendCase{"KeepColourWriteAlpha", true, Blend::Zero, Blend::One, true, Blend::One, Blend::Zero},
        BlendCase{"DestFactors", true, Blend::DestColor, Blend::InvDestAlpha, false, Blend::One,
                  Blend::Zero}),
    [](const auto& info) { return std::string(info.param.name); });

struct AlphaTestCase {
    Cmp func;
    uint32_t ref;
    uint32_t alpha;
    bool drawn;
};

class AlphaTest : public GlFixture, public ::testing::WithParamInterface<AlphaTestCase> {};

TEST_P(AlphaTest, KeepsOnlyPassingPixels) {
    const AlphaTestCase& c = GetParam();
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    device->Clear(ClearFlag::Target, kBlack, 1.0f, 0);
    States2d();
    device->SetTextureStageState(0, TextureStageState::AlphaArg1, static_cast<uint32_t>(TextureArg::Diffuse));
    device->SetRenderState(RenderState::AlphaTestEnable, 1);
    device->SetRenderState(RenderState::AlphaRef, c.ref);
    device->SetRenderState(RenderState::AlphaFunc, static_cast<uint32_t>(c.func));
    ScreenQuad(0, 0, 8, 8, (c.alpha << 24) | 0x00FF0000u);
    device->EndScene();
    EXPECT_EQ(ReadBack()[4 * kW + 4], c.drawn ? kRed : kBlack);
}

INSTANTIATE_TEST_SUITE_P(
    Gl, AlphaTest,
    ::testing::Values(AlphaTestCase{Cmp::GreaterEqual, 1, 0, false},
                      AlphaTestCase{Cmp::GreaterEqual, 1, 1, true},
                      AlphaTestCase{Cmp::GreaterEqual, 128, 127, false},
                      AlphaTestCase{Cmp::GreaterEqual, 128, 128, true},
                      AlphaTestCase{Cmp::Less, 128, 127, true}, AlphaTestCase{Cmp::Equal, 77, 77, true},
                      AlphaTestCase{Cmp::NotEqual, 77, 77, false}, AlphaTestCase{Cmp::Never, 0, 255, false},
                      AlphaTestCase{Cmp::Always, 255, 0, true}),
    [](const auto& info) {
        return VO50::test::CaseName(
            "Ref" + std::to_string(info.param.ref) + "Alpha" + std::to_string(info.param.alpha), info.index);
    });

// --- viewport, scissor, depth -------------------------------------------------

TEST_F(GlFixture, ViewportLimitsClearAndMapsClipSpace) {
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    device->Clear(ClearFlag::Target, kBlack, 1.0f, 0);
    Viewport vp{16, 8, 20, 10, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(vp), Result::Ok);
    ASSERT_EQ(device->Clear(ClearFlag::Target, kBlue, 1.0f, 0), Result::Ok);
    States2d();
    // Identity transforms: clip space -1..1 is the viewport; cover its left half.
    ColouredVertex v[4] = {{-1, 1, 0.5f, kRed, 0, 0},
                           {0, 1, 0.5f, kRed, 0, 0},
                           {0, -1, 0.5f, kRed, 0, 0},
                           {-1, -1, 0.5f, kRed, 0, 0}};
    device->SetVertexFormat(VertexFormat::Coloured);
    ASSERT_EQ(device->DrawPrimitiveUP(PrimitiveType::TriangleFan, 2, v, sizeof v[0]), Result::Ok);
    device->EndScene();
    std::vector<uint32_t> px = ReadBack();
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            bool inVp = x >= 16 && x < 36 && y >= 8 && y < 18;
            uint32_t want = !inVp ? kBlack : (x < 26 ? kRed : kBlue);
            ASSERT_EQ(px[y * kW + x], want) << x << "," << y;
        }
    EXPECT_EQ(device->SetViewport(Viewport{60, 0, 10, 10, 0, 1}), Result::InvalidCall);
}

TEST_F(GlFixture, ScissorRectangleClipsDrawingOnlyWhenEnabled) {
    for (int enabled = 0; enabled < 2; ++enabled) {
        ASSERT_EQ(device->BeginScene(), Result::Ok);
        device->Clear(ClearFlag::Target, kBlack, 1.0f, 0);
        States2d();
        ASSERT_EQ(device->SetScissorRect(Rect{5, 6, 15, 12}), Result::Ok);
        device->SetRenderState(RenderState::ScissorTestEnable, enabled);
        ScreenQuad(0, 0, kW, kH, kRed);
        device->EndScene();
        std::vector<uint32_t> px = ReadBack();
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) {
                bool in = !enabled || (x >= 5 && x < 15 && y >= 6 && y < 12);
                ASSERT_EQ(px[y * kW + x], in ? kRed : kBlack) << enabled << " " << x << "," << y;
            }
    }
}

TEST_F(GlFixture, DepthTestOnKeepsTheNearerQuadOffDrawsInOrder) {
    for (int depth = 0; depth < 2; ++depth) {
        ASSERT_EQ(device->BeginScene(), Result::Ok);
        device->Clear(ClearFlag::Target | ClearFlag::ZBuffer, kBlack, 1.0f, 0);
        States2d();
        device->SetRenderState(RenderState::ZEnable, depth);
        ScreenQuad(0, 0, 10, 10, kRed, 0.2f);
        ScreenQuad(0, 0, 10, 10, kGreen, 0.8f);
        device->EndScene();
        EXPECT_EQ(ReadBack()[5 * kW + 5], depth ? kRed : kGreen);
    }
}

// Frames mixing flat drawing with depth-tested drawing, one after the other:
// each shows what was drawn before its depth-tested part and after it, the
// back buffer keeps its picture from frame to frame, and the depth buffer
// keeps its values until it is cleared, whichever frames used it between.
TEST_F(GlFixture, DepthKeepsItsValuesAndThePictureAcrossFlatAndDepthFrames) {
    constexpr uint32_t kYellow = 0xFFFFFF00u, kWhite = 0xFFFFFFFFu;
    auto px = [&](int x, int y) { return ReadBack()[size_t(y) * kW + x]; };
    // 1: flat, a depth clear, depth-tested quads, flat again.
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    device->Clear(ClearFlag::Target, kBlue, 1.0f, 0);
    States2d();
    ScreenQuad(0, 0, 8, 8, kRed);
    device->Clear(ClearFlag::ZBuffer, 0, 1.0f, 0);
    device->SetRenderState(RenderState::ZEnable, 1);
    device->SetRenderState(RenderState::ZWriteEnable, 1);
    device->SetRenderState(RenderState::ZFunc, static_cast<uint32_t>(Cmp::LessEqual));
    ScreenQuad(20, 10, 40, 30, kGreen, 0.5f);
    ScreenQuad(30, 20, 50, 40, kBlack, 0.8f);  // behind the green where they overlap
    device->SetRenderState(RenderState::ZEnable, 0);
    ScreenQuad(60, 0, 64, 4, kWhite);
    device->EndScene();
    EXPECT_EQ(px(4, 4), kRed);
    EXPECT_EQ(px(25, 15), kGreen);
    EXPECT_EQ(px(35, 25), kGreen);
    EXPECT_EQ(px(45, 35), kBlack);
    EXPECT_EQ(px(62, 2), kWhite);
    EXPECT_EQ(px(12, 40), kBlue);
    ASSERT_EQ(device->Present(), Result::Ok);
    // 2: flat only, over what frame 1 left.
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    ScreenQuad(0, 40, 4, 44, kYellow);
    device->EndScene();
    EXPECT_EQ(px(2, 42), kYellow);
    EXPECT_EQ(px(25, 15), kGreen);
    EXPECT_EQ(px(4, 4), kRed);
    ASSERT_EQ(device->Present(), Result::Ok);
    // 3: depth tested without a clear: frame 1's depth still hides a quad
    // behind its green.
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    device->SetRenderState(RenderState::ZEnable, 1);
    ScreenQuad(20, 10, 28, 18, kYellow, 0.7f);
    device->SetRenderState(RenderState::ZEnable, 0);
    device->EndScene();
    EXPECT_EQ(px(24, 14), kGreen);
    EXPECT_EQ(px(2, 42), kYellow);
    ASSERT_EQ(device->Present(), Result::Ok);
    // 4: a depth clear, then the same quad shows.
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    device->Clear(ClearFlag::ZBuffer, 0, 1.0f, 0);
    device->SetRenderState(RenderState::ZEnable, 1);
    ScreenQuad(20, 10, 28, 18, kYellow, 0.7f);
    device->SetRenderState(RenderState::ZEnable, 0);
    device->EndScene();
    EXPECT_EQ(px(24, 14), kYellow);
    EXPECT_EQ(px(35, 25), kGreen);
    ASSERT_EQ(device->Present(), Result::Ok);
    // 5: flat again, after a depth frame; a depth clear and no depth use.
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    device->Clear(ClearFlag::ZBuffer, 0, 0.0f, 0);
    ScreenQuad(0, 0, 8, 8, kWhite);
    device->EndScene();
    EXPECT_EQ(px(4, 4), kWhite);
    EXPECT_EQ(px(24, 14), kYellow);
    ASSERT_EQ(device->Present(), Result::Ok);
    // 6: that clear to 0 holds: a quad at 0.1 fails LessEqual everywhere.
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    device->SetRenderState(RenderState::ZEnable, 1);
    ScreenQuad(0, 0, kW, kH, kRed, 0.1f);
    device->SetRenderState(RenderState::ZEnable, 0);
    device->EndScene();
    EXPECT_EQ(px(4, 4), kWhite);
    EXPECT_EQ(px(24, 14), kYellow);
}

// Small lists drawn one after the other under one state travel to the
// driver together; what is drawn is what drawing them one by one gives: each
// in its order, indexed ones with their own vertices, a translucent one after
// an opaque one blended, a texture changed between two draws shown old by the
// first and new by the second, and a clear or a read after them seeing them.
TEST_F(GlFixture, ListsOfOneStateDrawnTogetherShowWhatEachDraws) {
    constexpr uint32_t kWhite = 0xFFFFFFFFu, kGrey = 0xFF808080u;
    auto px = [&](const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kW + x]; };
    auto lines = [&](float y, float x0, float x1, uint32_t colour) {
        // One row of a span list, as the glyph rasteriser sends them.
        ScreenVertex v[2] = {{x0, y + 0.25f, 0.1f, 0.5f, colour, 0, 0},
                             {x1, y + 0.25f, 0.1f, 0.5f, colour, 0, 0}};
        ASSERT_EQ(device->DrawPrimitiveUP(PrimitiveType::LineList, 1, v, sizeof v[0]), Result::Ok);
    };
    auto quads = [&](float x, float y, uint32_t colour) {  // two quads as one indexed list
        ScreenVertex v[8];
        for (int q = 0; q < 2; ++q) {
            const float l = x + q * 4, t = y;
            const ScreenVertex c[4] = {{l, t, 0.1f, 1, colour, 0, 0},
                                       {l + 4, t, 0.1f, 1, colour, 1, 0},
                                       {l + 4, t + 4, 0.1f, 1, colour, 1, 1},
                                       {l, t + 4, 0.1f, 1, colour, 0, 1}};
            std::copy(c, c + 4, v + q * 4);
        }
        const uint16_t idx[12] = {3, 4, 5, 3, 5, 6, 7, 8, 9, 7, 9, 10};  // from vertex 3 on
        std::vector<ScreenVertex> all(3, v[0]);
        all.insert(all.end(), v, v + 8);
        ASSERT_EQ(device->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 3, 8, 4, idx, all.data(),
                                                 sizeof(ScreenVertex)),
                  Result::Ok);
    };
    std::unique_ptr<GpuTexture> tex;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, tex), Result::Ok);
    auto fill = [&](uint32_t colour) {
        LockedRect lr;
        ASSERT_EQ(tex->LockRect(lr, Lock::None), Result::Ok);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] = colour;
        ASSERT_EQ(tex->UnlockRect(), Result::Ok);
    };
    fill(kRed);
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    device->Clear(ClearFlag::Target, kBlack, 1.0f, 0);
    States2d();
    device->SetVertexFormat(VertexFormat::Screen);
    device->SetTextureStageState(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::Modulate));
    device->SetTextureStageState(0, TextureStageState::AlphaOp, static_cast<uint32_t>(TextureOp::Modulate));
    device->SetTextureStageState(0, TextureStageState::AlphaArg1, static_cast<uint32_t>(TextureArg::Texture));
    device->SetTextureStageState(0, TextureStageState::AlphaArg2, static_cast<uint32_t>(TextureArg::Current));
    // Rows 0..9: each row's span drawn twice, the second colour on top.
    for (int y = 0; y < 10; ++y) {
        lines(float(y), 0, 20, kRed);
        lines(float(y), 5, 15, y % 2 ? kGreen : kBlue);
    }
    quads(30, 0, kGreen);
    quads(30, 2, kBlue);  // over the lower half of the first
    // Blending on: an opaque list, then a translucent one over it.
    device->SetRenderState(RenderState::AlphaBlendEnable, 1);
    device->SetRenderState(RenderState::SrcBlend, static_cast<uint32_t>(Blend::SrcAlpha));
    device->SetRenderState(RenderState::DestBlend, static_cast<uint32_t>(Blend::InvSrcAlpha));
    lines(20, 0, 10, kWhite);
    lines(20, 0, 10, 0x80000000u);
    device->SetRenderState(RenderState::AlphaBlendEnable, 0);
    // A textured list, the texture changed, the same list again lower down.
    device->SetTexture(0, tex.get());
    quads(0, 30, kWhite);
    fill(kGreen);
    quads(0, 36, kWhite);
    device->SetTexture(0, nullptr);
    // A list, then a clear over part of it.
    lines(44, 0, 40, kGrey);
    device->SetViewport(Viewport{0, 44, 20, 1, 0.0f, 1.0f});
    device->Clear(ClearFlag::Target, kBlack, 1.0f, 0);
    device->SetViewport(Viewport{0, 0, kW, kH, 0.0f, 1.0f});
    lines(46, 0, 8, kWhite);
    const std::vector<uint32_t> p = ReadBack();  // the last list is read too
    device->EndScene();
    for (int y = 0; y < 10; ++y) {
        EXPECT_EQ(px(p, 2, y), kRed) << y;
        EXPECT_EQ(px(p, 10, y), y % 2 ? kGreen : kBlue) << y;
        EXPECT_EQ(px(p, 17, y), kRed) << y;
    }
    EXPECT_EQ(px(p, 31, 0), kGreen);
    EXPECT_EQ(px(p, 37, 1), kGreen);
    EXPECT_EQ(px(p, 31, 3), kBlue);
    EXPECT_EQ(px(p, 37, 5), kBlue);
    const uint32_t half = px(p, 5, 20);
    EXPECT_NEAR(int(half & 0xFF), 0x7F, 1);
    EXPECT_NEAR(int((half >> 16) & 0xFF), 0x7F, 1);
    EXPECT_EQ(px(p, 2, 32), kRed);
    EXPECT_EQ(px(p, 6, 38), kGreen);
    EXPECT_EQ(px(p, 10, 44), kBlack);
    EXPECT_EQ(px(p, 30, 44), kGrey);
    EXPECT_EQ(px(p, 4, 46), kWhite);
    ASSERT_EQ(device->Present(), Result::Ok);
    // The run of span rows went to the driver as one draw.
    EXPECT_LT(device->GetFrameStats().draws, 12u);
}

TEST_F(GlFixture, CullModesDropTheNamedOnScreenWinding) {
    // On screen (y down) this fan runs clockwise.
    struct Case {
        Cull cull;
        bool drawn;
    } cases[] = {{Cull::None, true}, {Cull::Cw, false}, {Cull::Ccw, true}};
    for (const Case& c : cases) {
        ASSERT_EQ(device->BeginScene(), Result::Ok);
        device->Clear(ClearFlag::Target, kBlack, 1.0f, 0);
        States2d();
        device->SetRenderState(RenderState::CullMode, static_cast<uint32_t>(c.cull));
        ScreenQuad(0, 0, 10, 10, kRed);
        device->EndScene();
        EXPECT_EQ(ReadBack()[5 * kW + 5], c.drawn ? kRed : kBlack) << static_cast<int>(c.cull);
    }
}

// --- lighting, shading, fill -----------------------------------------------------

TEST_F(GlFixture, DirectionalLightLightsAQuadByMaterialAndAngle) {
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    device->Clear(ClearFlag::Target | ClearFlag::ZBuffer, kBlack, 1.0f, 0);
    device->SetRenderState(RenderState::CullMode, static_cast<uint32_t>(Cull::None));
    device->SetRenderState(RenderState::Lighting, 1);
    device->SetRenderState(RenderState::Ambient, 0xFF202020u);
    Material m;
    m.diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    m.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    device->SetMaterial(m);
    Light l;
    l.type = LightType::Directional;
    l.diffuse = {1, 1, 1, 1};
    // 60 degrees off the normal: N.L = 0.5.
    l.direction = {std::sin(1.0471976f), 0.0f, std::cos(1.0471976f)};
    ASSERT_EQ(device->SetLight(0, l), Result::Ok);
    ASSERT_EQ(device->LightEnable(0, true), Result::Ok);
    device->SetTransform(TransformType::Projection, OrthoOffCenter(-1, 1, -1, 1, 0, 1));
    // A quad facing the viewer (normal toward -z in a left-handed view).
    LitVertex v[4] = {{-1, 1, 0.5f, 0, 0, -1, 0, 0},
                      {1, 1, 0.5f, 0, 0, -1, 1, 0},
                      {1, -1, 0.5f, 0, 0, -1, 1, 1},
                      {-1, -1, 0.5f, 0, 0, -1, 0, 1}};
    device->SetVertexFormat(VertexFormat::Lit);
    ASSERT_EQ(device->DrawPrimitiveUP(PrimitiveType::TriangleFan, 2, v, sizeof v[0]), Result::Ok);
    device->EndScene();
    // ambient 0x20 + diffuse x 0.5: r = 32 + 128, g = 32 + 64, b = 32 + 32.
    uint32_t got = ReadBack()[24 * kW + 32];
    EXPECT_TRUE(Near(got, 0xFFA06040u, 2)) << std::hex << got;

    // Disabled light: ambient only.
    device->LightEnable(0, false);
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    device->Clear(ClearFlag::Target | ClearFlag::ZBuffer, kBlack, 1.0f, 0);
    device->DrawPrimitiveUP(PrimitiveType::TriangleFan, 2, v, sizeof v[0]);
    device->EndScene();
    got = ReadBack()[24 * kW + 32];
    EXPECT_TRUE(Near(got, 0xFF202020u, 2)) << std::hex << got;
}

TEST_F(GlFixture, FlatShadingTakesTheFirstVertexColour) {
    ScreenVertex v[3] = {
        {0, 0, 0.5f, 1, kRed, 0, 0}, {40, 0, 0.5f, 1, kGreen, 0, 0}, {0, 40, 0.5f, 1, kBlue, 0, 0}};
    for (ShadeMode mode : {ShadeMode::Flat, ShadeMode::Gouraud}) {
        ASSERT_EQ(device->BeginScene(), Result::Ok);
        device->Clear(ClearFlag::Target, kBlack, 1.0f, 0);
        States2d();
        device->SetRenderState(RenderState::ShadeMode, static_cast<uint32_t>(mode));
        device->SetVertexFormat(VertexFormat::Screen);
        ASSERT_EQ(device->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, v, sizeof v[0]), Result::Ok);
        device->EndScene();
        std::vector<uint32_t> px = ReadBack();
        bool allRed = true;
        for (uint32_t y = 0; y < 30; ++y)
            for (uint32_t x = 0; x + y < 30; ++x) allRed = allRed && px[y * kW + x] == kRed;
        EXPECT_EQ(allRed, mode == ShadeMode::Flat);
    }
}

TEST_F(GlFixture, WireframeDrawsEdgesOnly) {
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    device->Clear(ClearFlag::Target, kBlack, 1.0f, 0);
    States2d();
    device->SetRenderState(RenderState::FillMode, static_cast<uint32_t>(FillMode::Wireframe));
    ScreenQuad(10, 10, 30, 30, kRed);
    device->EndScene();
    std::vector<uint32_t> px = ReadBack();
    EXPECT_EQ(px[10 * kW + 20], kRed);    // top edge
    EXPECT_EQ(px[20 * kW + 10], kRed);    // left edge
    EXPECT_EQ(px[25 * kW + 15], kBlack);  // inside, off the diagonal
    EXPECT_EQ(px[15 * kW + 25], kBlack);
}

TEST_F(GlFixture, PreTransformedLinesLandOnTheirRows) {
    ScreenVertex v[4] = {{2, 10, 0.5f, 1, kRed, 0, 0},
                         {40, 10, 0.5f, 1, kRed, 0, 0},
                         {5, 30, 0.5f, 1, kGreen, 0, 0},
                         {5, 40, 0.5f, 1, kGreen, 0, 0}};
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    device->Clear(ClearFlag::Target, kBlack, 1.0f, 0);
    States2d();
    device->SetVertexFormat(VertexFormat::Screen);
    ASSERT_EQ(device->DrawPrimitiveUP(PrimitiveType::LineList, 2, v, sizeof v[0]), Result::Ok);
    device->EndScene();
    std::vector<uint32_t> px = ReadBack();
    for (uint32_t x = 0; x < kW; ++x) {
        EXPECT_EQ(px[10 * kW + x], (x >= 2 && x < 40) ? kRed : kBlack) << x;
        EXPECT_EQ(px[9 * kW + x], kBlack);
        EXPECT_EQ(px[11 * kW + x], kBlack);
    }
    for (uint32_t y = 0; y < kH; ++y)
        EXPECT_EQ(px[y * kW + 5], (y >= 30 && y < 40) ? kGreen : (y == 10 ? kRed : kBlack)) << y;
}

TEST_F(GlFixture, IndexedDrawUsesTheDeclaredVertexRange) {
    ScreenVertex v[6] = {{0, 0, 0, 1, kGreen, 0, 0},    {0, 0, 0, 1, kGreen, 0, 0},  // unused
                         {10, 10, 0.5f, 1, kRed, 0, 0}, {20, 10, 0.5f, 1, kRed, 0, 0},
                         {20, 20, 0.5f, 1, kRed, 0, 0}, {10, 20, 0.5f, 1, kRed, 0, 0}};
    const uint16_t idx[6] = {2, 3, 4, 2, 4, 5};
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    device->Clear(ClearFlag::Target, kBlack, 1.0f, 0);
    States2d();
    device->SetVertexFormat(VertexFormat::Screen);
    ASSERT_EQ(device->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 2, 4, 2, idx, v, sizeof v[0]),
              Result::Ok);
    const uint16_t bad[3] = {2, 3, 6};
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 2, 4, 1, bad, v, sizeof v[0]),
              Result::InvalidCall);
    EXPECT_EQ(device->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, v, 24), Result::InvalidCall);
    device->EndScene();
    std::vector<uint32_t> px = ReadBack();
    EXPECT_EQ(px[15 * kW + 15], kRed);
    EXPECT_EQ(px[9 * kW + 15], kBlack);
    EXPECT_EQ(px[20 * kW + 15], kBlack);
    EXPECT_EQ(px[0], kBlack);
}

// The back buffer resized larger, back to the window's size and smaller:
// each frame is drawn at the size asked for, whether it is the window's own
// surface (drawn into directly) or a buffer of its own.
TEST_F(GlFixture, FramesFollowTheBackBufferThroughResizes) {
    for (const auto& size : std::vector<std::pair<uint32_t, uint32_t>>{{80, 60}, {kW, kH}, {32, 24}}) {
        const uint32_t w = size.first, h = size.second;
        // A new size is set while the device is lost, as a reset does.
        device->SimulateDeviceLoss();
        ASSERT_EQ(device->ResizeBackBuffer(w, h), Result::Ok);
        ASSERT_EQ(device->Reset(), Result::Ok);
        ASSERT_EQ(device->BeginScene(), Result::Ok);
        device->Clear(ClearFlag::Target, kBlack, 1.0f, 0);
        States2d();
        ScreenQuad(2, 3, float(w - 4), float(h - 5), kRed);
        device->EndScene();
        ASSERT_EQ(device->Present(), Result::Ok);
        std::vector<uint32_t> px;
        uint32_t rw = 0, rh = 0;
        ASSERT_EQ(device->ReadBackBuffer(px, rw, rh), Result::Ok);
        ASSERT_EQ(std::make_pair(rw, rh), std::make_pair(w, h));
        const auto at = [&](uint32_t x, uint32_t y) { return px[size_t(y) * w + x]; };
        EXPECT_EQ(at(2, 3), kRed) << w;
        EXPECT_EQ(at(w - 5, h - 6), kRed) << w;
        EXPECT_EQ(at(1, 3), kBlack) << w;
        EXPECT_EQ(at(2, 2), kBlack) << w;
        EXPECT_EQ(at(w - 4, h - 6), kBlack) << w;
        EXPECT_EQ(at(w - 5, h - 5), kBlack) << w;
    }
}

// Frames of many small draws, more over a few dozen frames than the stream
// buffers hold: the buffers go round again where the frames still in flight
// did not write, and every frame shows its own vertices.
TEST_F(GlFixture, SmallDrawsFrameAfterFrameGoRoundTheStreamBuffers) {
    constexpr uint32_t kQuads = 600;
    const auto colour = [](uint32_t i, uint32_t f) {
        return 0xFF000000u | ((i * 7 + f * 29) & 0xFF) << 16 | ((i * 13 + f * 3) & 0xFF) << 8 |
               (f * 41 & 0xFF);
    };
    for (uint32_t f = 0; f < 60; ++f) {
        ASSERT_EQ(device->BeginScene(), Result::Ok);
        device->Clear(ClearFlag::Target, kBlack, 1.0f, 0);
        States2d();
        for (uint32_t i = 0; i < kQuads; ++i) {
            // Each its own draw: one pixel, lower ones first (the later
            // draws of a pixel cover the earlier ones).
            const float x = float(i % kW), y = float((i / kW) % kH);
            ScreenQuad(x, y, x + 1, y + 1, colour(i, f));
        }
        device->EndScene();
        ASSERT_EQ(device->Present(), Result::Ok);
        if (f % 7 != 6 && f != 59) continue;  // the others stay in flight
        const std::vector<uint32_t> px = ReadBack();
        int wrong = 0;
        for (uint32_t i = 0; i < kQuads; ++i) {
            const uint32_t at = ((i / kW) % kH) * kW + i % kW;
            if (px[at] != colour(i, f) && wrong++ < 3)
                ADD_FAILURE() << "frame " << f << " quad " << i << std::hex << " is " << px[at];
        }
        EXPECT_EQ(wrong, 0) << "frame " << f;
    }
}

// Frames of two large indexed lists each, more than the stream buffers hold
// together: each frame's lists land where the last frame's were (or in fresh
// storage), and every frame shows its own pixels, never the last one's. The
// first list covers the screen three times over, in more triangles than the
// device sends to the rasteriser at once: its parts are all drawn, in order,
// so its last layer shows.
TEST_F(GlFixture, LargeListsFrameAfterFrameDrawTheirOwnVertices) {
    const auto colourA = [](uint32_t x, uint32_t y, uint32_t f) {
        return 0xFF000000u | ((x * 4 + f * 40) & 0xFF) << 16 | ((y * 5 + f * 17) & 0xFF) << 8 |
               (f * 50 & 0xFF);
    };
    const uint32_t under[2] = {0xFFFF00FFu, 0xFF00FFFFu};  // the first list's lower layers
    const auto picked = [](uint32_t x, uint32_t y, uint32_t f) { return (x * 7 + y * 3 + f) % 5 == 0; };
    const auto colourB = [](uint32_t, uint32_t, uint32_t f) { return 0xFF102030u + f * 0x00101010u; };
    constexpr uint32_t kLayers = 3, quads = kW * kH;
    std::vector<ScreenVertex> a(kLayers * quads * 4), b(quads * 4);
    std::vector<uint16_t> idx;
    for (uint32_t q = 0; q < kLayers * quads; ++q)
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(uint16_t(q * 4 + k));
    for (uint32_t f = 0; f < 6; ++f) {
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) {
                const size_t q = (size_t(y) * kW + x) * 4;
                const float l = float(x), t = float(y);
                // The second list covers only its picked pixels; the rest of
                // its quads have no area.
                const float r = picked(x, y, f) ? l + 1 : l, bottom = picked(x, y, f) ? t + 1 : t;
                const float cx[4] = {l, l + 1, l + 1, l}, cy[4] = {t, t, t + 1, t + 1};
                const float bx[4] = {l, r, r, l}, by[4] = {t, t, bottom, bottom};
                for (uint32_t layer = 0; layer < kLayers; ++layer)
                    for (int k = 0; k < 4; ++k)
                        a[layer * quads * 4 + q + k] = {
                            cx[k], cy[k], 0.5f, 1, layer + 1 < kLayers ? under[layer] : colourA(x, y, f),
                            0,     0};
                for (int k = 0; k < 4; ++k) b[q + k] = {bx[k], by[k], 0.5f, 1, colourB(x, y, f), 0, 0};
            }
        ASSERT_EQ(device->BeginScene(), Result::Ok);
        device->Clear(ClearFlag::Target, kBlack, 1.0f, 0);
        States2d();
        device->SetVertexFormat(VertexFormat::Screen);
        ASSERT_EQ(
            device->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, kLayers * quads * 4,
                                           kLayers * quads * 2, idx.data(), a.data(), sizeof(ScreenVertex)),
            Result::Ok);
        ASSERT_EQ(device->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, quads * 4, quads * 2,
                                                 idx.data(), b.data(), sizeof(ScreenVertex)),
                  Result::Ok);
        device->EndScene();
        ASSERT_EQ(device->Present(), Result::Ok);
        // Every other frame is read at once; the others are left in flight
        // while the next one is drawn.
        if (f % 2 == 1 || f == 5) {
            const std::vector<uint32_t> px = ReadBack();
            int wrong = 0;
            for (uint32_t y = 0; y < kH; ++y)
                for (uint32_t x = 0; x < kW; ++x) {
                    const uint32_t want = picked(x, y, f) ? colourB(x, y, f) : colourA(x, y, f);
                    if (px[y * kW + x] != want && wrong++ < 5)
                        ADD_FAILURE() << "frame " << f << " pixel " << x << "," << y << " is " << std::hex
                                      << px[y * kW + x] << ", not " << want;
                }
            EXPECT_EQ(wrong, 0) << "frame " << f;
        }
    }
}

TEST_F(GlFixture, DrawingOutsideAScenesIsRefused) {
    States2d();
    device->SetVertexFormat(VertexFormat::Screen);
    ScreenVertex v[3] = {};
    EXPECT_EQ(device->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, v, sizeof v[0]), Result::InvalidCall);
    EXPECT_EQ(device->EndScene(), Result::InvalidCall);
}

// The frame statistics count each presented frame's draws and, while pixel
// counting is on, the pixels they covered, in the back buffer and in a
// render target alike: overlapping quads count their overlap twice, what
// lies outside the target or the scissor rectangle counts not at all, nor
// does a clear.
TEST_F(GlFixture, FrameStatisticsCountDrawsAndThePixelsTheyCovered) {
    EXPECT_EQ(device->GetFrameStats().draws, 0u);
    ASSERT_TRUE(device->SetPixelCounting(true));
    std::unique_ptr<GpuTexture> rt;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, rt),
              Result::Ok);
    auto frame = [&](bool counting) {
        EXPECT_TRUE(device->SetPixelCounting(counting));
        ASSERT_EQ(device->BeginScene(), Result::Ok);
        device->Clear(ClearFlag::Target, kBlack, 1.0f, 0);
        States2d();
        ScreenQuad(0, 0, 10, 10, kRed);      // 100
        ScreenQuad(5, 0, 15, 10, kBlue);     // 100, half over the first
        ScreenQuad(100, 60, 140, 90, kRed);  // outside
        // 15 x 20, of which the scissor rectangle lets 5 x 5 through.
        device->SetScissorRect(Rect{20, 20, 30, 25});
        device->SetRenderState(RenderState::ScissorTestEnable, 1);
        ScreenQuad(25, 20, 40, 40, kRed);
        device->SetRenderState(RenderState::ScissorTestEnable, 0);
        device->EndScene();
        ASSERT_EQ(device->SetRenderTarget(rt.get()), Result::Ok);
        ASSERT_EQ(device->BeginScene(), Result::Ok);
        device->Clear(ClearFlag::Target, kBlack, 1.0f, 0);
        ScreenQuad(0, 0, 4, 8, kGreen);  // 32 in the target
        device->EndScene();
        ASSERT_EQ(device->SetRenderTarget(nullptr), Result::Ok);
        ASSERT_EQ(device->Present(), Result::Ok);
    };
    frame(true);
    FrameStats s = device->GetFrameStats();
    EXPECT_EQ(s.draws, 5u);
    EXPECT_EQ(s.primitives, 10u);
    EXPECT_TRUE(s.pixelsCounted);
    EXPECT_EQ(s.pixels, 257u);
    // Read once more: the same figures.
    EXPECT_EQ(device->GetFrameStats().pixels, 257u);
    frame(false);
    s = device->GetFrameStats();
    EXPECT_EQ(s.draws, 5u);
    EXPECT_FALSE(s.pixelsCounted);
    EXPECT_EQ(s.pixels, 0u);
}

// --- fills and opaque pictures: what is drawn, however it is drawn ------------

struct FillCase {
    const char* name;
    bool transformed;        // through the 2D projection, else pre-transformed
    bool renderTarget;       // into a target, whose alpha is written
    bool blend;              // straight blending on
    uint32_t colour;         // of all four corners
    float l, t, r, b;        // the quad
    bool scissor;            // the rectangle (20, 10) - (40, 30) on
    uint64_t pixelsCounted;  // what the frame's pixel count shows
    bool copyAlpha = false;  // stage 0 takes the vertex colour's alpha alone
    bool copyBlend = false;  // blending by one and zero: a copy
};

class FillQuad : public GlFixture, public ::testing::WithParamInterface<FillCase> {};

// A quad of one colour over a striped picture leaves exactly its pixels (within
// the viewport and scissor rectangle) in its colour, blended where its alpha
// is below 1, and the rest as they were. One that covers all it can reach
// costs no shading: the frame's pixel count leaves it out.
TEST_P(FillQuad, PaintsExactlyItsPixels) {
    const FillCase& c = GetParam();
    std::unique_ptr<GpuTexture> rt;
    if (c.renderTarget) {
        ASSERT_EQ(device->CreateTexture(kW, kH, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, rt),
                  Result::Ok);
        ASSERT_EQ(device->SetRenderTarget(rt.get()), Result::Ok);
    }
    ASSERT_TRUE(device->SetPixelCounting(true));
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    ASSERT_EQ(device->Clear(ClearFlag::Target, kBlue, 1.0f, 0), Result::Ok);
    States2d();
    ScreenQuad(0, 0, kW, kH / 2, kGreen);  // the top half green: 1536 counted pixels
    device->SetRenderState(RenderState::AlphaBlendEnable, c.blend ? 1 : 0);
    device->SetRenderState(RenderState::SrcBlend,
                           static_cast<uint32_t>(c.copyBlend ? Blend::One : Blend::SrcAlpha));
    device->SetRenderState(RenderState::DestBlend,
                           static_cast<uint32_t>(c.copyBlend ? Blend::Zero : Blend::InvSrcAlpha));
    // The renderer's 2D stage: texel times vertex colour, or the vertex
    // colour's own alpha for its copying fills.
    device->SetTextureStageState(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::Modulate));
    device->SetTextureStageState(0, TextureStageState::ColorArg1, static_cast<uint32_t>(TextureArg::Texture));
    device->SetTextureStageState(0, TextureStageState::ColorArg2, static_cast<uint32_t>(TextureArg::Current));
    device->SetTextureStageState(
        0, TextureStageState::AlphaOp,
        static_cast<uint32_t>(c.copyAlpha ? TextureOp::SelectArg1 : TextureOp::Modulate));
    device->SetTextureStageState(
        0, TextureStageState::AlphaArg1,
        static_cast<uint32_t>(c.copyAlpha ? TextureArg::Diffuse : TextureArg::Texture));
    device->SetTextureStageState(0, TextureStageState::AlphaArg2, static_cast<uint32_t>(TextureArg::Current));
    if (c.scissor) {
        device->SetScissorRect(Rect{20, 10, 40, 30});
        device->SetRenderState(RenderState::ScissorTestEnable, 1);
    }
    if (c.transformed) {
        ASSERT_EQ(device->SetTransform(TransformType::Projection,
                                       OrthoOffCenter(0.5f, kW + 0.5f, kH + 0.5f, 0.5f, 0.0f, 1.0f)),
                  Result::Ok);
        ColouredVertex v[4] = {{c.l, c.t, 0.1f, c.colour, 0, 0},
                               {c.r, c.t, 0.1f, c.colour, 1, 0},
                               {c.r, c.b, 0.1f, c.colour, 1, 1},
                               {c.l, c.b, 0.1f, c.colour, 0, 1}};
        ASSERT_EQ(device->SetVertexFormat(VertexFormat::Coloured), Result::Ok);
        ASSERT_EQ(device->DrawPrimitiveUP(PrimitiveType::TriangleFan, 2, v, sizeof v[0]), Result::Ok);
    } else {
        ScreenQuad(c.l, c.t, c.r, c.b, c.colour);
    }
    device->SetRenderState(RenderState::ScissorTestEnable, 0);
    device->SetRenderState(RenderState::AlphaBlendEnable, 0);
    ASSERT_EQ(device->EndScene(), Result::Ok);
    std::vector<uint32_t> px = c.renderTarget ? ReadTarget(*rt) : ReadBack();
    ASSERT_EQ(device->SetRenderTarget(nullptr), Result::Ok);
    ASSERT_EQ(device->Present(), Result::Ok);
    ASSERT_EQ(px.size(), size_t{kW * kH});
    const uint32_t a = c.colour >> 24;
    int wrong = 0;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            const uint32_t under = y < kH / 2 ? kGreen : kBlue;
            bool inside = x >= c.l && x < c.r && y >= c.t && y < c.b;
            if (c.scissor) inside = inside && x >= 20 && x < 40 && y >= 10 && y < 30;
            uint32_t want = under;
            if (inside && (!c.blend || c.copyBlend || a == 255))
                want = c.renderTarget ? c.colour : (c.colour | 0xFF000000u);
            if (inside && c.blend && !c.copyBlend && a != 255) {
                // Blended channel by channel; the target's alpha as blended too.
                want = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    const float src = float((c.colour >> shift) & 0xFF), dst = float((under >> shift) & 0xFF);
                    const float out = shift == 24 ? (a * a + float(under >> 24) * (255 - a)) / 255.0f
                                                  : (src * a + dst * (255 - a)) / 255.0f;
                    want |= uint32_t(std::lround(out)) << shift;
                }
                if (!c.renderTarget) want |= 0xFF000000u;
            }
            const uint32_t got = px[y * kW + x];
            bool near = true;
            for (int shift = 0; shift < 32; shift += 8)
                near = near && std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) <= 1;
            if (!near && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got << ", not " << want;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(device->GetFrameStats().pixels, c.pixelsCounted);
}

constexpr uint32_t kFillRed = 0xFFC02010u, kFillHalf = 0x80C02010u;
constexpr float kFw = 64, kFh = 48;  // the fixture's screen
INSTANTIATE_TEST_SUITE_P(
    Gl, FillQuad,
    ::testing::Values(
        FillCase{"WholeScreen", false, false, false, kFillRed, 0, 0, kFw, kFh, false, 1536},
        FillCase{"WholeScreenBlended", false, false, true, kFillRed, 0, 0, kFw, kFh, false, 1536},
        FillCase{"WholeScreenThroughTheProjection", true, false, true, kFillRed, 0, 0, kFw, kFh, false, 1536},
        FillCase{"WholeScreenCopyingAlpha", true, false, true, kFillRed, 0, 0, kFw, kFh, false, 1536, true},
        // The screen's own fill: transparent black copied.
        FillCase{"ScreenFillCopied", true, false, true, 0u, 0, 0, kFw, kFh, false, 1536, true, true},
        FillCase{"TargetFillCopied", true, true, true, 0u, 0, 0, kFw, kFh, false, 1536, true, true},
        FillCase{"PastTheScreen", false, false, false, kFillRed, -5, -7, kFw + 9, kFh + 3, false, 1536},
        FillCase{"WholeTarget", true, true, false, 0x40C02010u, 0, 0, kFw, kFh, false, 1536, true},
        FillCase{"ScissoredWhole", false, false, false, kFillRed, 0, 0, kFw, kFh, true, 1536},
        FillCase{"OnePixelShort", false, false, false, kFillRed, 0, 0, kFw - 1, kFh, false, 1536 + 63 * 48},
        FillCase{"Translucent", false, false, true, kFillHalf, 0, 0, kFw, kFh, false, 1536 + 64 * 48},
        FillCase{"TranslucentUnblended", false, true, false, kFillHalf, 0, 0, kFw, kFh, false, 1536},
        // Blended at alpha 0 (a fade cover at rest): nothing changes and no
        // pixel is shaded, on the screen and in a target, however stage 0
        // takes its alpha; copied or unblended, it still paints.
        FillCase{"Invisible", false, false, true, 0x00C02010u, 0, 0, kFw, kFh, false, 1536},
        FillCase{"InvisibleThroughTheProjection", true, false, true, 0x00C02010u, 0, 0, kFw, kFh, false,
                 1536},
        FillCase{"InvisibleInATarget", true, true, true, 0x00C02010u, 0, 0, kFw, kFh, false, 1536},
        FillCase{"InvisibleCopyingAlpha", true, false, true, 0x00C02010u, 0, 0, kFw, kFh, false, 1536, true},
        FillCase{"InvisibleCopied", true, false, true, 0x00C02010u, 0, 0, kFw, kFh, false, 1536, true, true},
        FillCase{"InvisibleUnblended", false, false, false, 0x00C02010u, 0, 0, kFw, kFh, false, 1536}),

    [](const auto& info) { return std::string(info.param.name); });

// A picture drawn with straight blending: texels of alpha 255 under opaque
// vertex colours replace what is under them, any other texel or a vertex
// alpha below 255 mixes with it, whether the picture's format has alpha or not.
TEST_F(GlFixture, OpaquePicturesDrawnWithBlendingReplaceWhatIsUnder) {
    struct Case {
        const char* name;
        Format format;
        uint32_t texel, corner;  // the texels' colour, and the one at (1, 1)
        uint32_t vertex;
    } cases[] = {
        {"OpaqueTexels", Format::A8R8G8B8, 0xFF204060u, 0xFF204060u, 0xFFFFFFFFu},
        {"OneTranslucentTexel", Format::A8R8G8B8, 0xFF204060u, 0x80204060u, 0xFFFFFFFFu},
        {"NoAlphaFormat", Format::X8R8G8B8, 0x00204060u, 0x00204060u, 0xFFFFFFFFu},
        {"TranslucentVertices", Format::A8R8G8B8, 0xFF204060u, 0xFF204060u, 0x80FFFFFFu},
    };
    for (const Case& c : cases) {
        std::unique_ptr<GpuTexture> tex;
        ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, c.format, Pool::Managed, tex), Result::Ok) << c.name;
        LockedRect lr;
        ASSERT_EQ(tex->LockRect(lr, Lock::None), Result::Ok);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] =
                    x == 1 && y == 1 ? c.corner : c.texel;
        ASSERT_EQ(tex->UnlockRect(), Result::Ok);
        ASSERT_EQ(device->BeginScene(), Result::Ok);
        device->Clear(ClearFlag::Target, 0xFFE0E0E0u, 1.0f, 0);
        States2d();
        device->SetRenderState(RenderState::AlphaBlendEnable, 1);
        device->SetRenderState(RenderState::SrcBlend, static_cast<uint32_t>(Blend::SrcAlpha));
        device->SetRenderState(RenderState::DestBlend, static_cast<uint32_t>(Blend::InvSrcAlpha));
        device->SetTextureStageState(0, TextureStageState::ColorOp,
                                     static_cast<uint32_t>(TextureOp::Modulate));
        device->SetTextureStageState(0, TextureStageState::AlphaOp,
                                     static_cast<uint32_t>(TextureOp::Modulate));
        device->SetTextureStageState(0, TextureStageState::AlphaArg1,
                                     static_cast<uint32_t>(TextureArg::Texture));
        device->SetTextureStageState(0, TextureStageState::AlphaArg2,
                                     static_cast<uint32_t>(TextureArg::Current));
        device->SetTexture(0, tex.get());
        ScreenQuad(0, 0, 8, 8, c.vertex);
        device->SetTexture(0, nullptr);
        device->SetRenderState(RenderState::AlphaBlendEnable, 0);
        device->EndScene();
        const std::vector<uint32_t> px = ReadBack();
        auto mix = [](uint32_t src, uint32_t a) {
            uint32_t out = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8)
                out |= uint32_t(std::lround((float((src >> shift) & 0xFF) * a + 224.0f * (255 - a)) / 255.0f))
                       << shift;
            return out;
        };
        const uint32_t va = c.vertex >> 24;
        const uint32_t texelAlpha = c.format == Format::X8R8G8B8 ? 255 : c.texel >> 24;
        const uint32_t cornerAlpha = c.format == Format::X8R8G8B8 ? 255 : c.corner >> 24;
        const uint32_t wantMost = mix(c.texel, texelAlpha * va / 255);
        const uint32_t wantCorner = mix(c.corner, cornerAlpha * va / 255);
        auto near = [](uint32_t got, uint32_t want) {
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 1) return false;
            return true;
        };
        EXPECT_TRUE(near(px[5 * kW + 5], wantMost))
            << c.name << std::hex << " " << px[5 * kW + 5] << " " << wantMost;
        EXPECT_TRUE(near(px[1 * kW + 1], wantCorner))
            << c.name << std::hex << " " << px[kW + 1] << " " << wantCorner;
        EXPECT_EQ(device->Present(), Result::Ok);
    }
}

}  // namespace
}  // namespace VO50::gpu::test
