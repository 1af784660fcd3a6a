// Drawing only what changed: the back buffer must hold, after every frame,
// exactly the pixels of drawing the whole frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/core/host/gpu/GpuTestUtil.h"

namespace VO50::gpu::test {
namespace partial_redraw {

constexpr uint32_t kW = 160, kH = 120;

std::unique_ptr<GpuDevice> MakeDevice(bool partial) {
    GlDeviceOptions o;
    o.width = kW;
    o.height = kH;
    o.ownBackBuffer = true;  // both on the same kind of buffer
    std::unique_ptr<GpuDevice> device;
    std::string error;
    EXPECT_EQ(GlDevice::Create(o, device, &error), Result::Ok) << "no GL device: " << error;
    if (device) {
        EXPECT_TRUE(device->SetPartialRedraw(partial) || !partial);
        // Every frame kept and compared, however much of it changes.
        static_cast<GpuDeviceBase*>(device.get())->SetPartialRedrawRest(2.0f, 0);
    }
    return device;
}

Matrix Perspective(float fovY, float aspect, float zn, float zf) {
    Matrix m;
    const float f = 1.0f / std::tan(fovY / 2);
    const float v[16] = {f / aspect,           0, 0, 0, 0, f, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0,
                         -zn * zf / (zf - zn), 0};
    std::memcpy(m.m, v, sizeof v);
    return m;
}

Matrix RotateYThenMove(float angle, float x, float y, float z) {
    Matrix m;
    const float c = std::cos(angle), s = std::sin(angle);
    const float v[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, x, y, z, 1};
    std::memcpy(m.m, v, sizeof v);
    return m;
}

// What one frame draws. A frame keeps the last one's values unless the
// generator changes them.
struct Frame {
    struct Quad {
        float x = 0, y = 0, w = 10, h = 10;
        uint32_t colour = 0xFFFFFFFFu;
        bool blend = false;
        int texture = 0;  // 0 none, 1 the picture, 2 the render target
        bool indexed = false;
    };
    uint32_t background = 0xFF202040u;
    Quad quads[7];
    float angle = 0;            // the 3D triangles' turn
    bool behindEye = false;     // one of their corners behind the eye
    bool pictureWrite = false;  // the picture's texels written before the frame
    uint32_t pictureColour = 0xFF80FF40u;
    bool midFrameWrite = false;  // written again after a draw used it
    bool targetPass = false;
    uint32_t targetColour = 0xFFFF0000u;
    bool targetAgain = false;  // drawn into again after the screen used it
    bool partClear = false;
    Rect part{10, 10, 50, 40};
    uint32_t partColour = 0xFF00FFFFu;
    bool scissor = false;
    Rect scissorRect{20, 30, 90, 80};
    bool subViewport = false;
    Viewport sub{30, 20, 80, 60, 0, 1};
    float lineShift = 0;
    bool shortLived = false;  // a texture made, drawn and destroyed in the frame
    bool readMidFrame = false;
    bool reset = false;   // a device loss and reset before the frame
    bool resize = false;  // with a new back-buffer size
};

// A fraction of a pixel in eighths: edges never land on a sample point.
float Eighths(std::mt19937& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo * 8, hi * 8)(rng) / 8.0f;
}

Frame NextFrame(const Frame& last, std::mt19937& rng, bool first) {
    std::uniform_real_distribution<float> u(0, 1);
    Frame f = last;
    f.pictureWrite = f.midFrameWrite = f.shortLived = f.readMidFrame = f.reset = f.targetAgain = false;
    if (!first && u(rng) < 0.3f) return f;  // the same frame again
    auto colour = [&] { return 0xFF000000u | (rng() & 0xFFFFFFu); };
    auto maybe = [&](float p) { return u(rng) < p; };
    if (maybe(0.1f)) f.background = colour();
    for (Frame::Quad& q : f.quads) {
        if (first || maybe(0.3f)) {
            q.x = Eighths(rng, -10, int(kW) - 5);
            q.y = Eighths(rng, -10, int(kH) - 5);
            q.w = Eighths(rng, 2, 40);
            q.h = Eighths(rng, 2, 40);
        } else if (maybe(0.4f)) {
            q.x += Eighths(rng, 0, 1) - 0.5f;  // a fraction of a pixel
            q.y += Eighths(rng, 0, 1) - 0.5f;
        }
        if (first || maybe(0.2f)) q.colour = (rng() & 0xFFFFFFFFu) | (maybe(0.5f) ? 0xFF000000u : 0u);
        if (first || maybe(0.1f)) {
            q.blend = maybe(0.5f);
            q.texture = int(rng() % 3);
            q.indexed = maybe(0.3f);
        }
    }
    if (maybe(0.4f)) f.angle += Eighths(rng, 0, 2) / 10.0f;
    if (maybe(0.1f)) f.behindEye = !f.behindEye;
    f.pictureWrite = maybe(0.15f);
    if (f.pictureWrite) f.pictureColour = colour();
    f.midFrameWrite = maybe(0.1f);
    if (maybe(0.2f)) f.targetPass = !f.targetPass;
    if (maybe(0.3f)) f.targetColour = colour();
    f.targetAgain = f.targetPass && maybe(0.1f);
    if (maybe(0.15f)) f.partClear = !f.partClear;
    if (maybe(0.2f)) {
        const int32_t l = int32_t(rng() % (kW - 20)), t = int32_t(rng() % (kH - 20));
        f.part = Rect{l, t, l + 1 + int32_t(rng() % 19), t + 1 + int32_t(rng() % 19)};
        f.partColour = colour();
    }
    if (maybe(0.15f)) f.scissor = !f.scissor;
    if (maybe(0.2f)) {
        const int32_t l = int32_t(rng() % (kW - 40)), t = int32_t(rng() % (kH - 40));
        f.scissorRect = Rect{l, t, l + 5 + int32_t(rng() % 35), t + 5 + int32_t(rng() % 35)};
    }
    if (maybe(0.15f)) f.subViewport = !f.subViewport;
    if (maybe(0.2f)) f.lineShift = Eighths(rng, 0, 6);
    f.shortLived = maybe(0.1f);
    f.readMidFrame = maybe(0.05f);
    f.reset = !first && maybe(0.04f);
    f.resize = maybe(0.5f);
    return f;
}

// The textures a run draws with.
struct Resources {
    std::unique_ptr<GpuTexture> picture, target;
};

void Fill(GpuTexture& t, uint32_t colour) {
    LockedRect lr;
    ASSERT_EQ(t.LockRect(lr, Lock::None), Result::Ok);
    for (uint32_t y = 0; y < t.GetHeight(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch);
        for (uint32_t x = 0; x < t.GetWidth(); ++x)
            row[x] = ((x + y) & 1) ? colour : (colour & 0x00FFFFFFu) | 0x80000000u;
    }
    ASSERT_EQ(t.UnlockRect(), Result::Ok);
}

void MakeResources(GpuDevice& d, Resources& r) {
    ASSERT_EQ(d.CreateTexture(8, 8, 1, Usage::None, Format::A8R8G8B8, Pool::Managed, r.picture), Result::Ok);
    Fill(*r.picture, 0xFF80FF40u);
    ASSERT_EQ(d.CreateTexture(16, 16, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, r.target),
              Result::Ok);
}

void States2d(GpuDevice& d) {
    d.SetRenderState(RenderState::Lighting, 0);
    d.SetRenderState(RenderState::ZEnable, 0);
    d.SetRenderState(RenderState::CullMode, static_cast<uint32_t>(Cull::None));
    d.SetRenderState(RenderState::ScissorTestEnable, 0);
    d.SetSamplerState(0, SamplerState::MagFilter, static_cast<uint32_t>(TextureFilter::Linear));
    d.SetSamplerState(0, SamplerState::MinFilter, static_cast<uint32_t>(TextureFilter::Linear));
    d.SetVertexFormat(VertexFormat::Screen);
}

void SetBlend(GpuDevice& d, bool on) {
    d.SetRenderState(RenderState::AlphaBlendEnable, on ? 1 : 0);
    d.SetRenderState(RenderState::SrcBlend, static_cast<uint32_t>(Blend::SrcAlpha));
    d.SetRenderState(RenderState::DestBlend, static_cast<uint32_t>(Blend::InvSrcAlpha));
}

void Quad(GpuDevice& d, float l, float t, float r, float b, uint32_t colour, bool indexed = false) {
    d.SetVertexFormat(VertexFormat::Screen);
    if (!indexed) {
        ScreenVertex v[4] = {{l, t, 0.5f, 1, colour, 0, 0},
                             {r, t, 0.5f, 1, colour, 1, 0},
                             {r, b, 0.5f, 1, colour, 1, 1},
                             {l, b, 0.5f, 1, colour, 0, 1}};
        EXPECT_EQ(d.DrawPrimitiveUP(PrimitiveType::TriangleFan, 2, v, sizeof(ScreenVertex)), Result::Ok);
        return;
    }
    // Two unused vertices first: the draw starts at index 2.
    ScreenVertex v[6] = {{0, 0, 0.5f, 1, 0xFFFF00FFu, 0, 0},
                         {kW, kH, 0.5f, 1, 0xFFFF00FFu, 0, 0},
                         {l, t, 0.5f, 1, colour, 0, 0},
                         {r, t, 0.5f, 1, colour, 1, 0},
                         {r, b, 0.5f, 1, colour ^ 0x00FF0000u, 1, 1},
                         {l, b, 0.5f, 1, colour, 0, 1}};
    const uint16_t idx[6] = {2, 3, 4, 2, 4, 5};
    EXPECT_EQ(d.DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 2, 4, 2, idx, v, sizeof(ScreenVertex)),
              Result::Ok);
}

void DrawFrame(GpuDevice& d, Resources& res, const Frame& f) {
    if (f.reset) {
        d.SimulateDeviceLoss();
        res.target.reset();
        // Every other reset changes the back buffer's size.
        uint32_t w = 0, h = 0;
        d.GetBackBufferSize(w, h);
        if (f.resize) {
            ASSERT_EQ(d.ResizeBackBuffer(w == kW ? kW + 16 : kW, h == kH ? kH + 8 : kH), Result::Ok);
        }
        ASSERT_EQ(d.Reset(), Result::Ok);
        ASSERT_EQ(
            d.CreateTexture(16, 16, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, res.target),
            Result::Ok);
    }
    if (f.pictureWrite) Fill(*res.picture, f.pictureColour);
    ASSERT_EQ(d.BeginScene(), Result::Ok);
    States2d(d);
    auto targetPass = [&](uint32_t colour) {
        d.SetRenderTarget(res.target.get());
        States2d(d);
        SetBlend(d, false);
        d.SetTexture(0, nullptr);
        d.Clear(ClearFlag::Target, colour, 1.0f, 0);
        Quad(d, 4, 4, 12, 12, ~colour | 0xFF000000u);
        d.SetRenderTarget(nullptr);
    };
    if (f.targetPass) targetPass(f.targetColour);
    d.Clear(ClearFlag::Target | ClearFlag::ZBuffer, f.background, 1.0f, 0);
    GpuTexture* textures[3] = {nullptr, res.picture.get(), res.target.get()};
    for (size_t i = 0; i < std::size(f.quads); ++i) {
        const Frame::Quad& q = f.quads[i];
        d.SetTexture(0, textures[q.texture]);
        SetBlend(d, q.blend);
        Quad(d, q.x, q.y, q.x + q.w, q.y + q.h, q.colour, q.indexed);
        if (i == 2 && f.midFrameWrite) Fill(*res.picture, f.pictureColour ^ 0x00FFFFFFu);
        if (i == 3 && f.targetAgain) {
            targetPass(f.targetColour ^ 0x0000FF00u);
            States2d(d);
        }
    }
    d.SetTexture(0, nullptr);
    SetBlend(d, false);

    // 3D: two triangles in perspective, with depth, the second nearer.
    d.SetRenderState(RenderState::ZEnable, 1);
    d.SetRenderState(RenderState::ZWriteEnable, 1);
    d.SetTransform(TransformType::View, Matrix());
    d.SetTransform(TransformType::Projection, Perspective(1.0f, float(kW) / kH, 0.5f, 50.0f));
    d.SetVertexFormat(VertexFormat::Coloured);
    for (int k = 0; k < 2; ++k) {
        d.SetTransform(TransformType::World,
                       RotateYThenMove(f.angle * (k ? -1.0f : 1.0f), k ? 0.5f : -0.5f, 0, 6.0f - k));
        const float backZ = (k == 0 && f.behindEye) ? -8.0f : 0.0f;
        ColouredVertex tri[3] = {{-1.5f, -1, 0, 0xFFFF4000u, 0, 0},
                                 {1.5f, -1, 0, 0xFF00C0FFu, 0, 0},
                                 {0, 1.5f, backZ, 0xFFF0F0F0u, 0, 0}};
        EXPECT_EQ(d.DrawPrimitiveUP(PrimitiveType::TriangleList, 1, tri, sizeof(ColouredVertex)), Result::Ok);
    }
    States2d(d);

    // Lines and points.
    {
        ScreenVertex lines[4] = {{5 + f.lineShift, 100, 0.5f, 1, 0xFFFFFF00u, 0, 0},
                                 {150, 90 + f.lineShift, 0.5f, 1, 0xFFFFFF00u, 0, 0},
                                 {80, 5, 0.5f, 1, 0xFF00FF00u, 0, 0},
                                 {80 + f.lineShift * 3, 115, 0.5f, 1, 0xFF00FF00u, 0, 0}};
        EXPECT_EQ(d.DrawPrimitiveUP(PrimitiveType::LineList, 2, lines, sizeof(ScreenVertex)), Result::Ok);
        ScreenVertex points[3] = {{12 + f.lineShift, 12, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                                  {140, 20 + f.lineShift, 0.5f, 1, 0xFFFF0000u, 0, 0},
                                  {100, 110, 0.5f, 1, 0xFF0000FFu, 0, 0}};
        EXPECT_EQ(d.DrawPrimitiveUP(PrimitiveType::PointList, 3, points, sizeof(ScreenVertex)), Result::Ok);
    }
    if (f.partClear) {
        Viewport v{uint32_t(f.part.left),
                   uint32_t(f.part.top),
                   uint32_t(f.part.right - f.part.left),
                   uint32_t(f.part.bottom - f.part.top),
                   0,
                   1};
        ASSERT_EQ(d.SetViewport(v), Result::Ok);
        d.Clear(ClearFlag::Target, f.partColour, 1.0f, 0);
        ASSERT_EQ(d.SetViewport(Viewport{0, 0, kW, kH, 0, 1}), Result::Ok);
    }
    if (f.scissor) {
        d.SetRenderState(RenderState::ScissorTestEnable, 1);
        d.SetScissorRect(f.scissorRect);
        SetBlend(d, true);
        Quad(d, 0, 0, kW, kH, 0x80FF8000u);
        SetBlend(d, false);
        Quad(d, 0, 0, kW, kH, 0xFF336699u);  // a whole-screen quad under a scissor
        d.SetRenderState(RenderState::ScissorTestEnable, 0);
    }
    if (f.subViewport) {
        ASSERT_EQ(d.SetViewport(f.sub), Result::Ok);
        d.SetVertexFormat(VertexFormat::Coloured);
        d.SetTransform(TransformType::World, RotateYThenMove(f.angle, 0, 0, 4));
        ColouredVertex tri[3] = {
            {-2, -1, 0, 0xFF8080FFu, 0, 0}, {2, -1, 0, 0xFF8080FFu, 0, 0}, {0, 2, 0, 0xFFFFFFFFu, 0, 0}};
        EXPECT_EQ(d.DrawPrimitiveUP(PrimitiveType::TriangleList, 1, tri, sizeof(ColouredVertex)), Result::Ok);
        Quad(d, 0, 0, kW, kH, 0xFF404000u);  // covers the viewport: drawn as a clear of it
        ASSERT_EQ(d.SetViewport(Viewport{0, 0, kW, kH, 0, 1}), Result::Ok);
        States2d(d);
    }
    if (f.shortLived) {
        std::unique_ptr<GpuTexture> t;
        ASSERT_EQ(d.CreateTexture(4, 4, 1, Usage::None, Format::A8R8G8B8, Pool::Managed, t), Result::Ok);
        Fill(*t, f.partColour);
        d.SetTexture(0, t.get());
        Quad(d, 60, 60, 100 + f.lineShift, 90, 0xFFFFFFFFu);
        t.reset();  // destroyed before the frame is shown
        Quad(d, 50, 50, 70, 70, 0xFF0000FFu);
    }
    if (f.readMidFrame) {
        std::vector<uint32_t> px;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(d.ReadBackBuffer(px, w, h), Result::Ok);
        Quad(d, 70, 10, 90, 30, 0xFFFFFFFFu);
    }
    d.EndScene();
}

std::vector<uint32_t> Read(GpuDevice& d) {
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(d.ReadBackBuffer(px, w, h), Result::Ok);
    return px;
}

// Every frame's pixels, drawn whole (read before the frame is shown) or
// with the switch on (read after it was shown, as the next frame starts).
std::vector<std::vector<uint32_t>> RunFrames(bool partial, uint32_t seed, int frames) {
    std::vector<std::vector<uint32_t>> out;
    std::unique_ptr<GpuDevice> d = MakeDevice(partial);
    if (!d) return out;
    Resources res;
    MakeResources(*d, res);
    std::mt19937 rng(seed);
    Frame f;
    // A frame first that is not compared: the driver's very first line
    // can end a pixel short of where the same line ends later.
    {
        std::mt19937 other(seed + 1000);
        DrawFrame(*d, res, NextFrame(f, other, true));
        EXPECT_EQ(d->Present(), Result::Ok);
    }
    for (int i = 0; i < frames; ++i) {
        f = NextFrame(f, rng, i == 0);
        DrawFrame(*d, res, f);
        if (!partial) out.push_back(Read(*d));
        EXPECT_EQ(d->Present(), Result::Ok);
        if (partial) out.push_back(Read(*d));
    }
    return out;
}

// One frame: 48 tiles in six rows (a full-screen sky under them when given)
// and a small white mover at moverX.
void TilesAndMover(GpuDevice& d, float moverX, const uint32_t* sky = nullptr) {
    EXPECT_EQ(d.BeginScene(), Result::Ok);
    States2d(d);
    d.Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    if (sky) Quad(d, 0, 0, float(kW), float(kH), *sky);
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 8; ++col)
            Quad(d, col * 20.0f, row * 20.0f, col * 20.0f + 16, row * 20.0f + 16,
                 0xFF000000u | uint32_t(row * 40) << 16 | uint32_t(col * 30));
    Quad(d, moverX, 62, moverX + 6, 68, 0xFFFFFFFFu);
    d.EndScene();
    EXPECT_EQ(d.Present(), Result::Ok);
}

class PartialRedrawSeeds : public ::testing::TestWithParam<uint32_t> {};

TEST_P(PartialRedrawSeeds, EveryFrameHasThePixelsOfDrawingItWhole) {
    constexpr int kFrames = 60;
    const auto whole = RunFrames(false, GetParam(), kFrames);
    const auto partial = RunFrames(true, GetParam(), kFrames);
    ASSERT_EQ(whole.size(), size_t(kFrames));
    ASSERT_EQ(partial.size(), size_t(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(whole[i].size(), partial[i].size());
        size_t differ = 0, first = 0;
        for (size_t p = 0; p < whole[i].size(); ++p)
            if (whole[i][p] != partial[i][p] && differ++ == 0) first = p;
        ASSERT_EQ(differ, 0u) << "frame " << i << ": first at pixel " << first << " whole " << std::hex
                              << whole[i][first] << " partial " << partial[i][first];
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, PartialRedrawSeeds, ::testing::Values(1u, 7u, 42u, 2026u));

// A screen of many pictures where one small one moves: only the draws that
// meet its old and new places reach the driver, and a frame equal to the
// last draws nothing.
TEST(PartialRedraw, OneSmallMoveDrawsOnlyAroundIt) {
    std::unique_ptr<GpuDevice> d = MakeDevice(true);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->SetPixelCounting(true));
    auto frame = [&](float moverX) { TilesAndMover(*d, moverX); };
    frame(66);
    const FrameStats whole = d->GetFrameStats();
    frame(70.5f);
    const FrameStats moved = d->GetFrameStats();
    const std::vector<uint32_t> px = Read(*d);
    frame(70.5f);
    const FrameStats same = d->GetFrameStats();

    EXPECT_EQ(whole.draws, 49u);
    ASSERT_TRUE(whole.pixelsCounted);
    EXPECT_GE(whole.pixels, uint64_t(48 * 16 * 16));  // clears are not counted
    // The picture under it and the mover itself, no more.
    EXPECT_GE(moved.draws, 1u);
    EXPECT_LE(moved.draws, 4u);
    EXPECT_LE(moved.pixels, whole.pixels / 10);
    EXPECT_EQ(same.draws, 0u);
    EXPECT_EQ(same.pixels, 0u);
    // The mover is white at its new place and gone from where it was.
    EXPECT_EQ(px[65 * kW + 72], 0xFFFFFFFFu);
    EXPECT_EQ(px[65 * kW + 75], 0xFFFFFFFFu);
    EXPECT_EQ(px[65 * kW + 67], 0xFF000000u | 120u << 16 | 90u) << "no trail where it was";
    EXPECT_EQ(px[65 * kW + 69], 0xFF000000u | 120u << 16 | 90u);
}

// Frames that change most of the screen are drawn whole for a while (as
// with the switch off), then kept and compared again.
TEST(PartialRedraw, FramesThatChangeMostOfTheScreenAreDrawnWholeForAWhile) {
    std::unique_ptr<GpuDevice> d = MakeDevice(true);
    ASSERT_TRUE(d);
    static_cast<GpuDeviceBase*>(d.get())->SetPartialRedrawRest(0.6f, 5);
    auto frame = [&](uint32_t sky, float moverX) {
        TilesAndMover(*d, moverX, &sky);
        return d->GetFrameStats().draws;
    };
    // (The opaque sky goes to the driver as a clear.)
    const uint64_t whole = frame(0xFF101010u, 66);
    EXPECT_GE(whole, 49u);
    // The whole sky changes three frames running: the running share of the
    // screen changed passes 0.6.
    for (uint32_t sky : {0xFF202020u, 0xFF303030u, 0xFF404040u}) EXPECT_EQ(frame(sky, 66), whole);
    // Five frames drawn whole although only the mover moves, then one whole
    // frame to keep, then only around the mover again.
    float x = 66;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(frame(0xFF404040u, x += 1), whole) << "frame " << i;
    EXPECT_LE(frame(0xFF404040u, x += 1), 5u);
    const std::vector<uint32_t> px = Read(*d);
    EXPECT_EQ(px[65 * kW + 74], 0xFFFFFFFFu);
    EXPECT_EQ(px[65 * kW + 72], 0xFF000000u | 120u << 16 | 90u) << "no trail where it was";
}

}  // namespace partial_redraw
}  // namespace VO50::gpu::test
