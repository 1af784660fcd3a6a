// Particles drawn by the renderer on the offscreen GL device and read back:
// quad size, turn and alpha, the batches of an animated texture, the draw
// spec form, the unindexed mode, and the shared arrays that only grow.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/Settings.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/particles/TParticleRenderer.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TDrawSpec.h"
#include "core/script/assets/ScriptAssetLoaders.h"
#include "tests/core/render/support/BackendTestSupport.h"
#include "tests/core/render/support/TextureTestSupport.h"

namespace VO50::test {
namespace {

// Runs particle scripts through the real renderer and judges the result by colour. The fixture
// opens an offscreen device, and a test adds its textures before it loads a script that names
// them, then spawns particles and draws them inside Frame. Frame returns the screen as an array of
// pixels, which Find reduces to a bounding box and a count, and At reads at one point. The size
// here sets the device, the viewport, the clip rectangle and the row length used to index that
// array, and the expected coordinates are chosen to fit within it.
constexpr uint32_t kW = 64, kH = 48;

uint32_t White(uint32_t, uint32_t) {
    return 0xFFFFFFFFu;
}
// Opaque; the top half red, the bottom half blue (16 x 8: rows 0-3 red).
uint32_t RedOverBlue(uint32_t, uint32_t y) {
    return y < 4 ? 0xFFFF0000u : 0xFF0000FFu;
}
uint32_t Green(uint32_t, uint32_t) {
    return 0xFF00FF00u;
}
uint32_t Red(uint32_t, uint32_t) {
    return 0xFFFF0000u;
}

// Starts inside out, so the first matching pixel sets all four edges through min and max; with no
// match it stays at left 64, right -1. Equality leaves the count out, so a test that also wants
// the area filled compares it separately: 13..44 by 13..28 is 32 * 16 pixels.
struct Box {
    int left = kW, top = kH, right = -1, bottom = -1;  // inclusive
    int count = 0;
    bool operator==(const Box& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "(" << b.left << "," << b.top << ")-(" << b.right << "," << b.bottom << ") n=" << b.count;
}

class ParticleGl : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure here makes gtest skip the test body but still run TearDown, which
        // therefore touches only global state and nothing that needs a device.
        ASSERT_TRUE(world.UseGlDevice(kW, kH, &error)) << "no GL device: " << error;
        world.renderer->SetViewport(TRect(0, 0, kW, kH));
        world.renderer->PushClipRect(TRect(0, 0, kW, kH));
        RegisterScriptAssetLoaders();
        TLuaParticleSystem::SetRandomSeed(7u);
    }
    // The seed and the setting outlive the fixture. The test of the shared arrays leaves the
    // setting at "1", which later tests in the same process would otherwise inherit.
    void TearDown() override {
        TLuaParticleSystem::SetRandomSeed(std::nullopt);
        SetSetting("brokenindexedverts", "");
    }

    // Draws the system's particles at the position (or through the spec)
    // over black; answers the screen.
    std::vector<uint32_t> Frame(const std::function<void()>& draw) {
        // The checks in here are EXPECT because gtest's fatal ASSERT forms cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(world.renderer->BeginDraw());
        // Each frame starts from opaque black, so a test may draw twice and expect nothing of its
        // first picture in the second.
        EXPECT_EQ(world.device->Clear(gpu::ClearFlag::Target, 0xFF000000u, 1.0f, 0), gpu::Result::Ok);
        EXPECT_TRUE(world.renderer->Begin2d());
        draw();
        world.renderer->End2d();
        world.renderer->EndDraw();
        std::vector<uint32_t> px;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(world.device->ReadBackBuffer(px, w, h), gpu::Result::Ok);
        return px;
    }
    // The pixels whose colour is near the given one.
    static Box Find(const std::vector<uint32_t>& px, uint32_t rgb, int tolerance = 8) {
        Box b;
        // The alpha byte is masked off, so pixels match on colour alone. A filtered pixel midway
        // between two colours falls outside the tolerance and counts for neither.
        for (int y = 0; y < int(kH); ++y)
            for (int x = 0; x < int(kW); ++x)
                if (Near(px[size_t(y) * kW + x] & 0xFFFFFFu, rgb, tolerance)) {
                    b.left = std::min(b.left, x);
                    b.top = std::min(b.top, y);
                    b.right = std::max(b.right, x);
                    b.bottom = std::max(b.bottom, y);
                    ++b.count;
                }
        return b;
    }
    // Rows follow one another from the top, so (9, 9) is element 9 * 64 + 9 = 585. The point must
    // lie on the screen. Without its alpha byte, cleared black reads as 0.
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y) {
        return px[size_t(y) * kW + x] & 0xFFFFFFu;
    }

    TextureWorld world;
};

TEST_F(ParticleGl, AQuadIsTheFrameSizeTimesItsScaleAroundItsPosition) {
    world.AddPng("fx/dot.png", 16, 8, White);
    const std::string script =
        "SetNumParticles(4)\n"
        "SetTexture('dot.png')\n"
        "pPosition:Init(Vec2(20, 12))\n"
        "pScale:Init(2)\n";
    // Added as a file, where the other tests pass the script's text: only a file gives the bare
    // name 'dot.png' a folder to be found in.
    world.files.Add("fx/dots.lua", Bytes(script.begin(), script.end()));
    TLuaParticleSystem system;
    ASSERT_TRUE(system.LoadScript("fx/dots.lua"));
    ASSERT_NE(system.GetRenderer(), nullptr);
    // Found beside the script.
    auto* renderer = static_cast<T2dParticleRenderer*>(system.GetRenderer());
    ASSERT_TRUE(renderer->GetTexture());
    // The frame size is that of the image, before pScale doubles it in the quad.
    EXPECT_EQ(renderer->GetFrameSize().x, 16.0f);
    system.CreateParticles(1);

    // Added to the particle's own position: 20 + 10 and 12 + 10.
    const TVec3 at(10, 10, 0);
    const auto px = Frame([&] { system.Draw(&at); });
    // 32 x 16 centred on (30, 22), moved half a pixel up and left: with
    // the 2D projection's pixel centres that is pixels 13..44 across and
    // 13..28 down.
    const Box white = Find(px, 0xFFFFFF);
    EXPECT_EQ(white, (Box{13, 13, 44, 28})) << white;
    EXPECT_EQ(white.count, 32 * 16);
}

// Up starts as (0, -1), so (1, 0) is a quarter turn clockwise on screen. The two colours show the
// direction: turned the other way, red would lie on the left.
TEST_F(ParticleGl, AnUpVectorAlongXTurnsTheQuadAQuarter) {
    world.AddPng("turn.png", 16, 8, RedOverBlue);
    TLuaParticleSystem system;
    ASSERT_TRUE(
        system.LoadScript("SetNumParticles(1)\nSetTexture('turn.png')\n"
                          "pPosition:Init(Vec2(32, 24))\npUp:Init(Vec2(1, 0))\n"));
    system.CreateParticles(1);
    const TVec3 origin(0, 0, 0);
    const auto px = Frame([&] { system.Draw(&origin); });
    // 8 across (27..34), 16 down (15..30); the image's top (red) faces +x.
    // Column 31, where the halves meet, is filtered between the two.
    const Box red = Find(px, 0xFF0000), blue = Find(px, 0x0000FF);
    EXPECT_EQ(red, (Box{32, 15, 34, 30})) << red;
    EXPECT_EQ(blue, (Box{27, 15, 30, 30})) << blue;
}

TEST_F(ParticleGl, AlphaComesFromTheColourTimesTheFactor) {
    // The byte itself: 0.5 gives 127, the factor scales and truncates it.
    float record[10] = {0, 0, 0, -1, 1, 1, 1, 1, 0.5f, 0};
    // The record holds position, up vector, scale, red, green, blue, alpha and frame, in that
    // order.
    T2dVertex v[4];
    T2dParticleRenderer::WriteQuad(record, TVec3(0, 0, 0), TVec2(1, 1), 1.0f, v);
    EXPECT_EQ(v[0].color >> 24, 127u);
    T2dParticleRenderer::WriteQuad(record, TVec3(0, 0, 0), TVec2(1, 1), 0.5f, v);
    // 0.5 * 0.5 * 255 is 63.75, cut to 63. The factor must leave the colour bytes alone, as the
    // next check shows.
    EXPECT_EQ(v[3].color >> 24, 63u);
    EXPECT_EQ(v[3].color & 0xFFFFFFu, 0xFFFFFFu);

    // On screen: white at half alpha over black, then through a draw spec
    // whose alpha and factor halve it twice more, at the spec's translation.
    world.AddPng("dot.png", 4, 4, White);
    TLuaParticleSystem system;
    ASSERT_TRUE(
        system.LoadScript("SetNumParticles(1)\nSetTexture('dot.png')\npColor:Init(Color(1, 1, 1, 0.5))\n"));
    system.CreateParticles(1);
    const TVec3 at(10, 10, 0);
    auto px = Frame([&] { system.Draw(&at); });
    EXPECT_TRUE(Near(At(px, 9, 9), 0x7F7F7F, 3)) << Hex(At(px, 9, 9));

    // Three halves multiply here, the particle's, the spec's and the call's: 0.125 * 255 is about
    // 31, or 0x1F.
    TDrawSpec spec(TVec2(40, 30), 0.5f, 1.0f, 0);
    px = Frame([&] { system.Draw(spec, 0.5f); });
    EXPECT_TRUE(Near(At(px, 39, 29), 0x1F1F1F, 3)) << Hex(At(px, 39, 29));
    EXPECT_EQ(At(px, 9, 9), 0u);
    // The blend mode goes back to normal afterwards.
    EXPECT_EQ(world.renderer->Get2dEffect()->GetBlendMode(), 0);
}

// Both particles sit on the same spot, so 0.25 + 0.25 gives about 0x7F. Normal blending at full
// alpha would leave only one layer, about 0x3F.
TEST_F(ParticleGl, AdditiveBlendAddsOverlappingParticles) {
    world.AddPng("dot.png", 4, 4, White);
    TLuaParticleSystem system;
    ASSERT_TRUE(
        system.LoadScript("SetNumParticles(2)\nSetTexture('dot.png')\nSetBlendMode(kBlendAdditiveAlpha)\n"
                          "pColor:Init(Color(0.25, 0.25, 0.25, 1))\n"));
    system.CreateParticles(2);
    const TVec3 at(20, 20, 0);
    const auto px = Frame([&] { system.Draw(&at); });
    EXPECT_TRUE(Near(At(px, 19, 19), 0x7F7F7F, 4)) << Hex(At(px, 19, 19));
    EXPECT_EQ(world.effect->blendModes.front(), 2);
}

TEST_F(ParticleGl, AnAnimatedTextureDrawsOneBatchPerRunOfFrames) {
    auto anim = std::make_shared<TAnimatedTexture>("anims/particles");
    TAnimSequence& seq = anim->GetSequence();
    // Frames and frame textures are matched by index: frame 0 is green and frame 1 red.
    seq.frameCount = 2;
    seq.frames.resize(2);
    for (TAnimFrame& f : seq.frames) {
        f.w = 4;
        f.h = 4;
    }
    world.AddPng("frames/green.png", 4, 4, Green);
    world.AddPng("frames/red.png", 4, 4, Red);
    seq.frameTextures.push_back(TSurfaceTexture::Get("frames/green.png", true));
    seq.frameTextures.push_back(TSurfaceTexture::Get("frames/red.png", true));
    // The texture is built in memory, so its state is set by hand. This and the registration under
    // its name must come before LoadScript, whose SetTexture asks for that name.
    anim->SetState(TAsset::kLoaded);
    world.manager.AddAsset("anims/particles", anim, false);

    TLuaParticleSystem system;
    // An open cycle leaves out its end value: 8 to 56 in 4 steps gives 8, 20, 32, 44. The second
    // one yields 0, 1, 2, 3, which fSelect turns into frames 0, 0, 1, 0.
    ASSERT_TRUE(
        system.LoadScript("SetNumParticles(4)\nSetTexture('anims/particles')\n"
                          "pPosition:Init(Vec2(fOpenCycle(8, 56, 4), 20))\n"
                          "pFrame:Init(fSelect(fOpenCycle(0, 4, 4), 0, 0, 1, 0))\n"));
    system.CreateParticles(4);
    const TVec3 origin(0, 0, 0);
    // Emptied so that the list holds only the modes set while this frame is drawn, one for each
    // batch.
    world.effect->blendModes.clear();
    const auto px = Frame([&] { system.Draw(&origin); });
    // Frames 0, 0, 1, 0 at x 8, 20, 32, 44: three batches.
    EXPECT_EQ(world.effect->blendModes.size(), 3u);
    EXPECT_TRUE(Near(At(px, 7, 19), 0x00FF00, 4)) << Hex(At(px, 7, 19));
    EXPECT_TRUE(Near(At(px, 19, 19), 0x00FF00, 4)) << Hex(At(px, 19, 19));
    EXPECT_TRUE(Near(At(px, 31, 19), 0xFF0000, 4)) << Hex(At(px, 31, 19));
    EXPECT_TRUE(Near(At(px, 43, 19), 0x00FF00, 4)) << Hex(At(px, 43, 19));
    EXPECT_EQ(Find(px, 0x00FF00).count, 3 * 16);
    EXPECT_EQ(Find(px, 0xFF0000).count, 16);
}

TEST_F(ParticleGl, TheSharedArraysOnlyGrowAndTheUnindexedModeDrawsTheSame) {
    world.AddPng("dot.png", 2, 2, White);
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(mode);
        // Set before the system is built, because its renderer already reports the mode before any
        // script is loaded.
        SetSetting("brokenindexedverts", mode);
        // With indices a quad shares its corners and needs 4 vertices; without them its two
        // triangles take 6.
        const int perQuad = mode[0] == '1' ? 6 : 4;
        {
            // The inner block destroys the system before the capacity is checked for zero, so the
            // second mode starts with no arrays left from the first.
            TLuaParticleSystem system;
            auto* renderer = static_cast<T2dParticleRenderer*>(system.GetRenderer());
            EXPECT_EQ(renderer->IsUnindexed(), perQuad == 6);
            const TVec3 origin(0, 0, 0);
            const int capacities[] = {10, 100, 10};
            // Room is made for twice the particles: a capacity of 10 gives 20 quads, or 80
            // vertices with indices and 120 without. 100 gives 200 quads, and going back to 10
            // keeps them.
            const int wanted[] = {perQuad * 20, perQuad * 200, perQuad * 200};
            for (int i = 0; i < 3; ++i) {
                ASSERT_TRUE(system.LoadScript(
                    ("SetNumParticles(" + std::to_string(capacities[i]) +
                     ")\nSetTexture('dot.png')\npPosition:Init(Vec2(fOpenCycle(4, 64, 10), 10))\n")
                        .c_str()));
                system.CreateParticles(10);
                const auto px = Frame([&] { system.Draw(&origin); });
                EXPECT_EQ(T2dParticleRenderer::GetVertexCapacity(), wanted[i]) << i;
                EXPECT_EQ(T2dParticleRenderer::GetIndices() == nullptr, perQuad == 6);
                // The particles stand 6 pixels apart, from 4 to 58, so the 2 x 2 quads never
                // overlap and each adds its full 4 pixels.
                EXPECT_EQ(Find(px, 0xFFFFFF).count, 10 * 4) << i;
            }
        }
        // The last renderer frees them.
        EXPECT_EQ(T2dParticleRenderer::GetVertexCapacity(), 0);
    }
}

}  // namespace
}  // namespace VO50::test
