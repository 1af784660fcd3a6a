// The back end drawing through the OpenGL device, pixels read back.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/core/host/gpu/GpuTestUtil.h"
#include "tests/core/render/support/BackendTestSupport.h"

using namespace VO50;
using namespace VO50::test;

namespace {

constexpr uint32_t kW = 64, kH = 48;

// Tests here drive the back end without the facade. `parts` supplies the platform, the log, the
// frame and the back end; the frame opens and closes screen and target blocks, `impl()` takes the
// states and draws, and the pixels come back through Screen or Target.
class BackendGl : public ::testing::Test {
protected:
    // The listener goes in with the creation options, so the device can report its own creation.
    // The back end gets the device and the frame afterwards.
    void SetUp() override {
        parts.platform.SetScreenMode(kW, kH, false, false, 0);
        gpu::GlDeviceOptions o;
        o.width = kW;
        o.height = kH;
        o.listener = parts.Listener();
        std::string error;
        // A fatal failure in SetUp makes the test framework skip the test body, so no test goes on
        // with a null device.
        ASSERT_EQ(gpu::GlDevice::Create(o, device, &error), gpu::Result::Ok) << "no GL device: " << error;
        impl().SetDevice(device.get());
        impl().SetFrame(&parts.frame);
    }
    void TearDown() override {
        // The textures hold objects made by the device, so they are let go before the device
        // itself.
        parts.textures.clear();
        device.reset();
    }
    TRendererImpl& impl() { return parts.impl; }

    void Clear(uint32_t color) {
        // The Target flag covers colour alone. A test that needs fresh depth values calls
        // ClearZBuffer as well.
        ASSERT_EQ(device->Clear(gpu::ClearFlag::Target, color, 1.0f, 0), gpu::Result::Ok);
    }

    // Draws an untextured rectangle as a fan. The corners run top left, top right, bottom right,
    // bottom left, which gives the triangles 0-1-2 and 0-2-3. States set on the back end before
    // the call apply to it.
    void Quad(float l, float t, float r, float b, uint32_t color, float z = 0.1f) {
        T2dVertex v[4];
        const float p[4][2] = {{l, t}, {r, t}, {r, b}, {l, b}};
        for (int i = 0; i < 4; ++i) {
            v[i].x = p[i][0];
            v[i].y = p[i][1];
            v[i].z = z;
            v[i].color = color;
        }
        impl().DrawPrimitive(kPrimTriangleFan, TVertexSet::From2dVertices(v, 4));
    }

    std::vector<uint32_t> Screen() {
        std::vector<uint32_t> px;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(device->ReadBackBuffer(px, w, h), gpu::Result::Ok);
        return px;
    }
    std::vector<uint32_t> Target(TestTexture& rt) {
        return gpu::test::ReadRenderTarget(*device, *rt.Device());
    }
    // Every pixel inside r is inside, every other one outside (colours exact
    // but for the back buffer's alpha).
    static void ExpectRect(const std::vector<uint32_t>& px, uint32_t w, uint32_t h, const TRect& r,
                           uint32_t inside, uint32_t outside, const char* what) {
        int wrong = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const bool in = r.Contains(int(x), int(y));
                const uint32_t want = in ? inside : outside;
                // A wrong state can spoil all 3072 pixels of the screen, so the output stops after
                // five of them while the count goes on.
                if (!Near(px[y * w + x], want, 1) && wrong++ < 5)
                    ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << Hex(px[y * w + x])
                                  << ", want " << Hex(want);
            }
        EXPECT_EQ(wrong, 0) << what;
    }

    BackendParts parts;
    std::unique_ptr<gpu::GpuDevice> device;
};

TEST_F(BackendGl, QuadCoversExactlyItsPixelsOnScreenAndInATarget) {
    ASSERT_TRUE(parts.frame.BeginDraw());
    Clear(0xFF000000u);
    ASSERT_TRUE(parts.frame.Begin2d());
    // Mode 1 replaces the target's colour without blending, so the expected pixel is the vertex
    // colour itself.
    impl().SetBlend(1);
    Quad(10, 5, 20, 15, 0xFFFF0000u);
    parts.frame.End2d();
    parts.frame.EndDraw();
    ExpectRect(Screen(), kW, kH, TRect(10, 5, 20, 15), 0xFFFF0000u, 0xFF000000u, "screen");

    auto rt = std::make_shared<TestTexture>(*device, TestTexture::kRenderTarget, 32, 16);
    parts.textures.push_back(rt);
    ASSERT_TRUE(parts.frame.BeginTarget(rt));
    // Inside the pass the target rectangle is the texture's, and EndTarget below has to give the
    // screen's 64 x 48 back.
    EXPECT_EQ(impl().GetTargetRect(), TRect(0, 0, 32, 16));
    EXPECT_FALSE(impl().HasOwnDepthBuffer());
    // Zero alpha outside and full alpha inside let the comparison check the alpha channel too.
    Clear(0x00000000u);
    ASSERT_TRUE(parts.frame.Begin2d());
    impl().SetBlend(1);
    Quad(3, 1, 7, 12, 0xFF00FF00u);
    parts.frame.End2d();
    parts.frame.EndTarget();
    EXPECT_EQ(impl().GetTargetRect(), TRect(0, 0, kW, kH));
    ExpectRect(Target(*rt), 32, 16, TRect(3, 1, 7, 12), 0xFF00FF00u, 0x00000000u, "target");
}

TEST_F(BackendGl, RenderTargetPassAsksForItsOwnDepthBufferWhenPaddedOrAsked) {
    // A picture of 20 x 10 in a texture of 32 x 16. The padding is what makes the pass ask for its
    // own depth buffer, and the target rectangle covers the picture, not the padding.
    auto padded = std::make_shared<TestTexture>(*device, TestTexture::kRenderTarget, 20, 10, 32, 16);
    auto plain = std::make_shared<TestTexture>(*device, TestTexture::kRenderTarget, 32, 16);
    parts.textures = {padded, plain};
    ASSERT_TRUE(parts.frame.BeginTarget(padded));
    EXPECT_TRUE(impl().HasOwnDepthBuffer());
    EXPECT_EQ(impl().GetTargetRect(), TRect(0, 0, 20, 10));
    parts.frame.EndTarget();
    // The request belongs to the pass and must be gone once it ends.
    EXPECT_FALSE(impl().HasOwnDepthBuffer());
    // The plain target has no padding, so the changed screen mode is the one reason left for it to
    // ask.
    parts.platform.SetScreenMode(kW, kH, false, false, 2);  // bit-depth class 2
    ASSERT_TRUE(parts.frame.BeginTarget(plain));
    EXPECT_TRUE(impl().HasOwnDepthBuffer());
    parts.frame.EndTarget();
    // Not a render target: refused without a line.
    auto managed = std::make_shared<TestTexture>(*device, TestTexture::kManaged, 4, 4);
    // Calls the back end directly instead of going through the frame, so the refusal seen is the
    // back end's own.
    EXPECT_FALSE(impl().BeginRenderTarget(managed));
    EXPECT_TRUE(parts.log.Lines().empty());
}

// Each blend mode against the same arithmetic on the CPU, read from an
// A8R8G8B8 target so that alpha shows too.
TEST_F(BackendGl, BlendModesAndAlphaTestMatchACpuReference) {
    // The channels of each colour differ from one another, so a swapped channel or a swapped
    // source and target gives a wrong result.
    const uint32_t src = 0x80FF4020u, dst = 0x60204080u;
    // Takes the eight bits that start at bit s and scales them to 0..1.
    auto ch = [](uint32_t c, int s) { return float((c >> s) & 0xFF) / 255.0f; };
    struct Case {
        int mode;
        bool alphaWrite;
        // The source alpha is 0x80. A reference of 0x80 equals it and lets the pixel pass; 0x81 is
        // one higher and drops it.
        int alphaRef;
    } cases[] = {{0, true, 0},  {1, true, 0}, {2, true, 0},  {3, true, 0},    {4, true, 0},   {5, true, 0},
                 {5, false, 0}, {6, true, 0}, {6, false, 0}, {0, true, 0x80}, {0, true, 0x81}};
    auto rt = std::make_shared<TestTexture>(*device, TestTexture::kRenderTarget, 8, 8);
    parts.textures.push_back(rt);
    for (const Case& c : cases) {
        ASSERT_TRUE(parts.frame.BeginTarget(rt));
        // The target is shared by all cases, so each starts again from the same colour; otherwise
        // one mode's result would be the next one's background.
        Clear(dst);
        ASSERT_TRUE(parts.frame.Begin2d());
        impl().SetAlphaWrite(c.alphaWrite);
        impl().SetBlend(c.mode);
        impl().SetAlphaRef(c.alphaRef);
        Quad(0, 0, 8, 8, src);
        parts.frame.End2d();
        parts.frame.EndTarget();

        // Source alpha after the texture stage: 1 for modes 1 and 3 (factor),
        // else the vertex's (these quads are untextured; an untextured copy,
        // mode 5, takes the vertex alpha too).
        const float sa = (c.mode == 1 || c.mode == 3) ? 1.0f : ch(src, 24);
        const float da = ch(dst, 24);
        float out[4];  // r, g, b, a
        for (int i = 0; i < 3; ++i) {
            // Channels 0, 1 and 2 give the shifts 16, 8 and 0: red, green and blue of an ARGB
            // value.
            const int shift = 16 - 8 * i;
            const float s = ch(src, shift), d = ch(dst, shift);
            switch (c.mode) {
                case 0:
                case 6:
                    // Modes 0 and 6 mix colour alike and differ in alpha alone. For red in mode 0:
                    // 255 * 128/255 + 32 * 127/255 is about 144, or 0x90.
                    out[i] = s * sa + d * (1 - sa);
                    break;
                case 1:
                case 5:
                    out[i] = s;
                    break;
                case 2:
                    // The sum is cut at 1, as a fixed-point target cannot hold more. Red gives 128
                    // + 32 = 160.
                    out[i] = std::min(1.0f, s * sa + d);
                    break;
                case 3:
                    // The source darkens the target: full red in the source leaves no red, while
                    // green keeps 64 * (1 - 64/255), about 48.
                    out[i] = d * (1 - s);
                    break;
                case 4:
                    // The two colours are multiplied: green gives 64 * 64/255, about 16.
                    out[i] = d * s;
                    break;
            }
        }
        switch (c.mode) {
            case 0:
                // Without separate alpha blending the colour factors serve for alpha too, so the
                // source alpha is multiplied by itself: 64 + 48 is about 112, or 0x70.
                out[3] = sa * sa + da * (1 - sa);
                break;
            case 1:
                out[3] = sa;
                break;
            case 2:
                out[3] = std::min(1.0f, sa * sa + da);
                break;
            case 3:
                // The source alpha is 1 in mode 3, so this comes to zero whatever the target held.
                out[3] = da * (1 - sa);
                break;
            case 4:
                out[3] = da * sa;
                break;
            case 5:
                // Mode 5 blends alpha separately: with alpha write off the target's 0x60 has to
                // survive although the colour is replaced.
                out[3] = c.alphaWrite ? sa : da;
                break;
            case 6:
                // Mode 6 adds the alphas: 0x80 + 0x60 = 0xE0. With alpha write off the source adds
                // nothing and 0x60 stays.
                out[3] = std::min(1.0f, (c.alphaWrite ? sa : 0.0f) + da);
                break;
        }
        uint32_t want = 0;
        for (int i = 0; i < 4; ++i) {
            // Alpha is the last entry of `out` but sits in the top byte, so it does not follow the
            // shift rule of the colours.
            const int shift = i == 3 ? 24 : 16 - 8 * i;
            want |= uint32_t(std::lround(out[i] * 255.0f)) << shift;
        }
        // Comparing with the vertex alpha is enough here, since both cases with a reference use
        // mode 0, where the source alpha is the vertex's.
        if ((src >> 24) < uint32_t(c.alphaRef)) want = dst;  // the alpha test drops the pixel
        // The quad covers the whole target evenly, so one pixel in the middle, (4,4), stands for
        // all of it.
        const uint32_t got = Target(*rt)[4 * 8 + 4];
        // A tolerance of 2 leaves room for rounding on the device, which need not fall where the
        // float arithmetic above rounds.
        EXPECT_TRUE(Near(got, want, 2)) << "mode " << c.mode << " alpha write " << c.alphaWrite << " ref "
                                        << c.alphaRef << ": " << Hex(got) << " want " << Hex(want);
    }
}

TEST_F(BackendGl, ViewportAndScissorAreMovedByTheDisplayOffsetOnlyOnScreen) {
    parts.platform.SetScreenMode(56, 40, false, false, 0);
    parts.platform.SetBackBufferSize(kW, kH);  // offset (4, 4)
    // The back end draws for the game's 56 x 40 screen, while the back buffer stays at 64 x 48.
    // Half the difference on each side gives the offset.
    impl().SetTargetSize(56, 40);
    ASSERT_TRUE(parts.frame.BeginDraw());
    Clear(0xFF000000u);
    impl().SetViewport(10, 10, 30, 30);
    ASSERT_TRUE(parts.frame.Begin2d());
    impl().SetBlend(1);
    // Larger than the viewport on all sides, so the edges seen in the result are the viewport's
    // and not the quad's.
    Quad(-5, -5, 100, 100, 0xFF0000FFu);
    // The clip rectangle is given in game-screen coordinates, not from the viewport's corner:
    // (15,12)-(25,20) plus the offset of 4 shows up at (19,16)-(29,24).
    impl().SetClipRect(TRect(15, 12, 25, 20));
    Quad(-5, -5, 100, 100, 0xFFFFFFFFu);
    // Widened to the whole screen again so that the cut does not reach into later drawing.
    impl().SetClipRect(TRect(0, 0, 56, 40));
    parts.frame.End2d();
    parts.frame.EndDraw();
    const std::vector<uint32_t> px = Screen();
    // Viewport (10,10)-(30,30) at (14,14)-(34,34); its scissored part white.
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            uint32_t want = 0xFF000000u;
            // The order of the two tests follows the drawing order: white was drawn over blue, so
            // it is tested last and wins.
            if (TRect(14, 14, 34, 34).Contains(int(x), int(y))) want = 0xFF0000FFu;
            if (TRect(19, 16, 29, 24).Contains(int(x), int(y))) want = 0xFFFFFFFFu;
            ASSERT_TRUE(Near(px[y * kW + x], want, 1)) << x << "," << y << " " << Hex(px[y * kW + x]);
        }

    // Inside a pass nothing is moved.
    auto rt = std::make_shared<TestTexture>(*device, TestTexture::kRenderTarget, 16, 16);
    parts.textures.push_back(rt);
    ASSERT_TRUE(parts.frame.BeginTarget(rt));
    Clear(0);
    impl().SetViewport(2, 2, 10, 10);
    ASSERT_TRUE(parts.frame.Begin2d());
    impl().SetBlend(1);
    // The pixels left are those in both rectangles: (2,2)-(10,10) and (4,0)-(16,16) meet in
    // (4,2)-(10,10). An offset of 4 added by mistake would move that area.
    impl().SetClipRect(TRect(4, 0, 16, 16));
    Quad(0, 0, 16, 16, 0xFFFFFFFFu);
    impl().SetClipRect(TRect(0, 0, 16, 16));
    parts.frame.End2d();
    parts.frame.EndTarget();
    ExpectRect(Target(*rt), 16, 16, TRect(4, 2, 10, 10), 0xFFFFFFFFu, 0, "target");
}

TEST_F(BackendGl, DepthTestOnAndOff) {
    for (bool test : {true, false}) {
        ASSERT_TRUE(parts.frame.BeginDraw());
        Clear(0xFF000000u);
        // Depth starts at the far value, so the first quad at 0.2 passes the test; Clear above
        // touched the colour alone.
        impl().ClearZBuffer(1.0f);
        ASSERT_TRUE(parts.frame.Begin2d());
        impl().SetBlend(1);
        impl().SetDepthTest(test);
        // The first quad has to leave its depth behind, or the second would have nothing to fail
        // against.
        impl().SetDepthWrite(test);
        Quad(0, 0, 20, 20, 0xFFFF0000u, 0.2f);
        // The quads overlap in (10,10)-(20,20). With the test on, 0.6 fails against 0.2 and pixel
        // (15,15) stays red; with it off the later quad wins and turns it green. Pixel (25,25)
        // lies in the second quad alone and is green both times.
        Quad(10, 10, 30, 30, 0xFF00FF00u, 0.6f);  // behind the first
        parts.frame.End2d();
        parts.frame.EndDraw();
        const std::vector<uint32_t> px = Screen();
        EXPECT_TRUE(Near(px[15 * kW + 15], test ? 0xFFFF0000u : 0xFF00FF00u, 1)) << test;
        EXPECT_TRUE(Near(px[25 * kW + 25], 0xFF00FF00u, 1)) << test;
    }
}

// A lit quad facing the camera; the light shines along +z (into the screen).
class LitQuad : public BackendGl {
protected:
    // Draws a whole frame with the given light and shading and returns one screen pixel. The frame
    // stays in the back buffer, so a caller can read more of it with Screen(). The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    uint32_t Draw(float lightAngle, int shade, bool tiltCorners, int pixelX, int pixelY) {
        EXPECT_TRUE(parts.frame.BeginDraw());
        Clear(0xFF000000u);
        EXPECT_TRUE(parts.frame.Begin3d());
        TMat4 ortho;
        // The bounds span 64 by 48 units, so one unit is one pixel and the corner positions below
        // can be read as pixel coordinates.
        ortho.OrthoOffCenter(-0.5f, 63.5f, 47.5f, -0.5f, 0.0f, 10.0f);  // y down like the screen
        impl().SetProjection(ortho);
        LightDesc light;
        // The angle turns the light away from the z axis in the x-z plane. The quad's normal is
        // -z, so its brightness is the cosine of the angle.
        light.direction = TVec3(std::sin(lightAngle), 0.0f, std::cos(lightAngle));
        light.diffuse = TColor(1, 1, 1, 1);
        impl().SetLight(0, light);
        MaterialDesc m;
        m.diffuse = TColor(0.5f, 0.25f, 1.0f, 1.0f);
        impl().SetMaterial(m);
        // With no ambient light a surface turned away from the light is black, which the shading
        // test relies on.
        impl().SetAmbient(TColor(0, 0, 0, 0));
        impl().SetBlend(1);
        impl().SetCull(1);
        impl().SetDepthTest(false);
        impl().SetDepthWrite(false);
        impl().SetShadeMode(shade);
        TVertex v[4];
        const float p[4][2] = {{8, 8}, {56, 8}, {56, 40}, {8, 40}};
        for (int i = 0; i < 4; ++i) {
            v[i].x = p[i][0];
            v[i].y = p[i][1];
            v[i].z = 1.0f;
            v[i].nz = -1.0f;
            if (tiltCorners && i > 0) {  // corners but the first face sideways: unlit
                v[i].nz = 0.0f;
                v[i].nx = 1.0f;
            }
        }
        // A list, so every triangle starts at corner 0.
        const TVertex list[6] = {v[0], v[1], v[2], v[0], v[2], v[3]};
        impl().DrawPrimitive(kPrimTriangleList, TVertexSet::FromVertices(list, 6));
        parts.frame.End3d();
        parts.frame.EndDraw();
        return Screen()[pixelY * kW + pixelX];
    }
};

TEST_F(LitQuad, DirectionalLightWithMaterial) {
    // Head on, the light leaves the material's colour as it is: 0.5, 0.25 and 1 of 255 are about
    // 0x80, 0x40 and 0xFF.
    EXPECT_TRUE(Near(Draw(0.0f, TRenderStateBlock::kShadeGouraud, false, 32, 24), 0xFF8040FFu, 3));
    // The cosine of 60 degrees is 0.5, so each channel is halved: 0x40, 0x20, 0x80.
    EXPECT_TRUE(Near(Draw(float(M_PI / 3), TRenderStateBlock::kShadeGouraud, false, 32, 24), 0xFF402080u, 3));
    EXPECT_TRUE(Near(Draw(0.0f, TRenderStateBlock::kShadeGouraud, false, 4, 4), 0xFF000000u, 0));  // outside
}

TEST_F(LitQuad, FlatShadingTakesTheFirstVertexColour) {
    // Near the third corner: Gouraud fades towards its unlit colour, flat does not.
    const uint32_t gouraud = Draw(0.0f, TRenderStateBlock::kShadeGouraud, true, 54, 38);
    // Both triangles of the list start at corner 0, the one lit corner, so flat shading gives the
    // full material colour over the whole quad.
    const uint32_t flat = Draw(0.0f, TRenderStateBlock::kShadeFlat, true, 54, 38);
    EXPECT_TRUE(Near(flat, 0xFF8040FFu, 3)) << Hex(flat);
    // At x = 54 corner 0 has a share of (56 - 54) / 48, about 0.04, so even the material's full
    // blue falls to about 11, well below 0x40.
    EXPECT_LT(Channel(gouraud, 0), 0x40) << Hex(gouraud);
}

TEST_F(LitQuad, WireframeLeavesTheInsideEmpty) {
    // The shared diagonal runs from (8,8) to (56,40) and passes through (32,24). Row 20 is chosen
    // to stay clear of it, as the diagonal is an edge and is drawn too.
    const uint32_t inside = Draw(0.0f, TRenderStateBlock::kShadeWireframe, false, 32, 20);
    EXPECT_TRUE(Near(inside, 0xFF000000u, 0)) << Hex(inside);
    // The outline is drawn: the top edge's row has lit pixels.
    const std::vector<uint32_t> px = Screen();
    int lit = 0;
    // The top edge lies at y = 8; a row on either side is included so that the count does not
    // depend on which row the line is rounded to.
    for (int y = 7; y <= 9; ++y)
        for (int x = 12; x < 52; ++x) lit += (px[y * kW + x] & 0xFFFFFF) != 0;
    // The loop covers 40 columns, so a few missing pixels are accepted but a broken line is not.
    EXPECT_GT(lit, 30);
}

TEST_F(BackendGl, PreTransformedLineSpansLandOnTheirRows) {
    ASSERT_TRUE(parts.frame.BeginDraw());
    Clear(0xFF000000u);
    ASSERT_TRUE(parts.frame.Begin2d());
    impl().SetBlend(1);
    // Row 47 is the last one of the screen: a line placed one row too low would vanish there.
    const int rows[] = {3, 7, 20, 47};
    TTransformedLitVertex v[8];
    for (int i = 0; i < 4; ++i) {
        // A line list takes its vertices in pairs, so line i uses entries 2i and 2i + 1.
        v[2 * i] = {5.0f, float(rows[i]), 0.1f, 1.0f, 0xFFFFFFFFu, 0, 0};
        v[2 * i + 1] = {40.0f, float(rows[i]), 0.1f, 1.0f, 0xFFFFFFFFu, 0, 0};
    }
    impl().DrawPrimitive(kPrimLineList, TVertexSet::FromTransformedVertices(v, 8));
    parts.frame.End2d();
    parts.frame.EndDraw();
    const std::vector<uint32_t> px = Screen();
    for (uint32_t y = 0; y < kH; ++y) {
        const bool onRow = std::find(std::begin(rows), std::end(rows), int(y)) != std::end(rows);
        // The columns next to the line ends at 5 and 40 are left out. All other rows are checked
        // for black, so a line spread over two rows fails as well.
        for (uint32_t x = 6; x < 39; ++x) ASSERT_EQ((px[y * kW + x] & 0xFFFFFF) != 0, onRow) << x << "," << y;
    }
}

TEST_F(BackendGl, FillsReplaceColourAndAlpha) {
    auto rt = std::make_shared<TestTexture>(*device, TestTexture::kRenderTarget, 16, 16);
    parts.textures.push_back(rt);
    ASSERT_TRUE(parts.frame.BeginTarget(rt));
    Clear(0xFFFFFFFFu);
    // Half alpha is 127.5 of 255; the expected 0x7F and the tolerance of 1 accept rounding either
    // way.
    impl().FillRect(TRect(2, 3, 6, 9), TColor(0, 0, 1, 0.5f), nullptr);  // opens and closes its own 2D block
    impl().FillRect(TRect(9, 9, 9, 12), TColor(1, 0, 0, 1), nullptr);    // empty: nothing
    EXPECT_FALSE(parts.frame.IsIn2d());
    parts.frame.EndTarget();
    // Blend mode 5 replaces colour and alpha: an untextured fill writes the colour's alpha.
    ExpectRect(Target(*rt), 16, 16, TRect(2, 3, 6, 9), 0x7F0000FFu, 0xFFFFFFFFu, "fill in target");

    // Outside a frame the fill opens one, and a texture's pixels are set directly.
    impl().FillRect(TRect(1, 1, 5, 5), TColor(0, 1, 0, 1), nullptr);
    // The frame that the fill opened for itself has to be closed again when it returns.
    EXPECT_FALSE(parts.frame.IsDrawing());
    EXPECT_TRUE(Near(Screen()[2 * kW + 2], 0xFF00FF00u, 1));
    auto tex = std::make_shared<TestTexture>(*device, TestTexture::kManaged, 8, 8);
    tex->Fill(0);
    // The rectangle reaches past both sides of the 8 x 8 texture and is cut to row 6, columns 0 to
    // 7. The checks below read both ends of that row and one texel of the row above.
    impl().FillRect(TRect(-3, 6, 20, 7), TColor(1, 1, 1, 1), tex);
    uint32_t* p = nullptr;
    int pitch = 0;
    ASSERT_TRUE(tex->Lock(&p, &pitch, 1));
    EXPECT_EQ(p[6 * pitch + 0], 0xFFFFFFFFu);
    EXPECT_EQ(p[6 * pitch + 7], 0xFFFFFFFFu);
    EXPECT_EQ(p[5 * pitch + 3], 0u);
    tex->Unlock();
}

TEST_F(BackendGl, SimulatedLossDropsDefaultPoolAndDrawingWorksAfterReset) {
    auto managed = std::make_shared<TestTexture>(*device, TestTexture::kManaged, 4, 4);
    auto rt = std::make_shared<TestTexture>(*device, TestTexture::kRenderTarget, 8, 8);
    auto dynamic = std::make_shared<TestTexture>(*device, TestTexture::kDynamic, 4, 4);
    parts.textures = {managed, rt, dynamic};
    managed->Fill(0xFF00FFFFu);
    // Kept for comparison: the same pointer after the loss shows that the managed texture was not
    // made anew.
    gpu::GpuTexture* kept = managed->Device();

    device->SimulateDeviceLoss();
    // Render targets and dynamic textures lose their device texture with the device and get a new
    // one in Reset; managed ones keep theirs throughout.
    EXPECT_EQ(rt->Device(), nullptr);
    EXPECT_EQ(dynamic->Device(), nullptr);
    EXPECT_EQ(managed->Device(), kept);
    // Nothing can be begun between the loss and the Reset.
    EXPECT_FALSE(parts.frame.BeginDraw());
    EXPECT_FALSE(impl().IsDeviceReady());
    EXPECT_FALSE(parts.frame.BeginTarget(rt));  // no device texture while lost

    ASSERT_EQ(device->Reset(), gpu::Result::Ok);
    // The creation event comes from SetUp. Reset sends two events, the reset first and then the
    // restore.
    EXPECT_EQ(parts.events, (std::vector<int>{kDeviceCreated, kDeviceLost, kDeviceReset, kDeviceRestored}));
    EXPECT_NE(rt->Device(), nullptr);
    EXPECT_NE(dynamic->Device(), nullptr);
    EXPECT_TRUE(impl().IsDeviceReady());

    // The managed texture kept its texels and draws again.
    ASSERT_TRUE(parts.frame.BeginDraw());
    Clear(0xFF000000u);
    ASSERT_TRUE(parts.frame.Begin2d());
    impl().SetBlend(1);
    impl().SetTexture(managed);
    // White vertices leave the texels as they are, so the screen has to show the colour filled in
    // before the loss.
    Quad(0, 0, 10, 10, 0xFFFFFFFFu);
    parts.frame.End2d();
    parts.frame.EndDraw();
    EXPECT_TRUE(Near(Screen()[5 * kW + 5], 0xFF00FFFFu, 1)) << Hex(Screen()[5 * kW + 5]);

    ASSERT_TRUE(parts.frame.BeginTarget(rt));
    Clear(0xFF123456u);
    parts.frame.EndTarget();
    // The content from before the loss is gone, so the target is cleared first; this shows that
    // its new device texture can be drawn to and read.
    EXPECT_EQ(Target(*rt)[0], 0xFF123456u);
}

}  // namespace
