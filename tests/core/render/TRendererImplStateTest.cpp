// The back end's state handling against a recording device over the null
// device: which calls reach the device, and when.
#include <gtest/gtest.h>

#include "tests/core/render/support/BackendTestSupport.h"
#include "tests/core/render/support/RecordingDevice.h"

using namespace VO50;
using namespace VO50::test;
using gpu::RenderState;

namespace {

// The back end talks to `rec`, which notes each call as text and stands in front of the null
// device. Tests ask `rec` which calls were made and how often, and ask `null` which state they
// left behind. Nothing is rasterised, so no test here looks at pixels.
class BackendState : public ::testing::Test {
protected:
    // Built from the inside out: the recorder needs the null device and the back end needs the
    // recorder. The null device gets the listener directly, so its events do not pass through the
    // recorder.
    void SetUp() override {
        null = std::make_unique<gpu::NullDevice>(64, 48, parts.Listener());
        rec = std::make_unique<RecordingDevice>(*null);
        parts.impl.SetDevice(rec.get());
        parts.impl.SetFrame(&parts.frame);
    }
    void TearDown() override {
        parts.textures.clear();
        // The recorder was made around a reference to the null device, so it goes first.
        rec.reset();
        null.reset();
    }

    // Four vertices as a fan make two triangles, which the recorder notes as "Draw:2". Tests use
    // this to make the back end send the states it has collected.
    void DrawQuad() {
        T2dVertex quad[4];
        const float p[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
        for (int i = 0; i < 4; ++i) {
            quad[i].x = p[i][0];
            quad[i].y = p[i][1];
            quad[i].color = 0xFFFFFFFFu;
        }
        parts.impl.DrawPrimitive(kPrimTriangleFan, TVertexSet::From2dVertices(quad, 4));
    }
    TRendererImpl& impl() { return parts.impl; }

    BackendParts parts;
    std::unique_ptr<gpu::NullDevice> null;
    std::unique_ptr<RecordingDevice> rec;
};

TEST_F(BackendState, UnchangedStatesReachTheDeviceOnceAndAgainAfterAReset) {
    auto texture = std::make_shared<TestTexture>(*rec, TestTexture::kManaged, 4, 4);
    impl().SetTexture(texture);
    ASSERT_TRUE(parts.frame.BeginDraw());
    ASSERT_TRUE(parts.frame.Begin2d());
    // Drops what opening the frame and the 2D block sent, so the counts below belong to the first
    // draw.
    rec->calls.clear();
    DrawQuad();
    const std::string blend =
        RecordingDevice::Rs(RenderState::SrcBlend, static_cast<uint32_t>(gpu::Blend::SrcAlpha));
    // 2D vertices carry their final colour, so lighting is switched off for them.
    const std::string lighting = RecordingDevice::Rs(RenderState::Lighting, 0);
    EXPECT_EQ(rec->Count(blend), 1u);
    EXPECT_EQ(rec->Count(lighting), 1u);
    EXPECT_EQ(rec->Count("SetTexture:0"), 1u);
    EXPECT_EQ(rec->Count("Draw:2"), 1u);

    rec->calls.clear();
    DrawQuad();
    DrawQuad();
    // Only the vertex format and the draws: no state call for unchanged states.
    EXPECT_EQ(rec->Count("RS:"), 0u);
    EXPECT_EQ(rec->Count("TSS:"), 0u);
    EXPECT_EQ(rec->Count("SS:"), 0u);
    EXPECT_EQ(rec->Count("SetTexture"), 0u);
    EXPECT_EQ(rec->Count("Draw:2"), 2u);

    // A changed member sends just that state.
    impl().SetAlphaRef(0);
    rec->calls.clear();
    DrawQuad();
    EXPECT_EQ(rec->Count("RS:"), 1u);
    EXPECT_EQ(rec->Count(RecordingDevice::Rs(RenderState::AlphaTestEnable, 0)), 1u);

    parts.frame.End2d();
    parts.frame.EndDraw();
    // A reset device has lost its states, so what the back end remembers of them no longer holds.
    // If it kept that memory, the next draw would skip the states and run with the device's
    // defaults.
    null->SimulateDeviceLoss();
    ASSERT_EQ(null->Reset(), gpu::Result::Ok);
    ASSERT_TRUE(parts.frame.BeginDraw());
    rec->calls.clear();
    DrawQuad();
    // The same values as before the loss are sent once more, although no setter was called in
    // between.
    EXPECT_EQ(rec->Count(blend), 1u);
    EXPECT_EQ(rec->Count(lighting), 1u);
    EXPECT_EQ(rec->Count("SetTexture:0"), 1u);
    parts.frame.EndDraw();
}

TEST_F(BackendState, CachedSetterCallsTheDeviceOncePerValue) {
    // The setter sends at once, without a draw, and the second call with the same value is held
    // back.
    impl().SetRenderState(RenderState::Ambient, 5);
    impl().SetRenderState(RenderState::Ambient, 5);
    impl().SetSamplerState(0, gpu::SamplerState::AddressU, 3);
    impl().SetSamplerState(0, gpu::SamplerState::AddressU, 3);
    impl().SetSamplerState(5, gpu::SamplerState::AddressU, 3);  // past the cache: always sent
    impl().SetSamplerState(5, gpu::SamplerState::AddressU, 3);
    // The recorder was not cleared, so this count reaches back to SetUp, which sent no render
    // state either.
    EXPECT_EQ(rec->Count("RS:"), 1u);
    EXPECT_EQ(rec->Count("SS:0:"), 1u);
    EXPECT_EQ(rec->Count("SS:5:"), 2u);
    // Hands in the event directly, without a loss on the device. It empties the cache, so the same
    // value 5 goes out a second time.
    impl().HandleDeviceEvent(kDeviceReset);
    impl().SetRenderState(RenderState::Ambient, 5);
    EXPECT_EQ(rec->Count("RS:"), 2u);
}

TEST_F(BackendState, AtlasRectanglesOfOnePageShareTheDeviceTexture) {
    auto page = std::make_shared<TestTexture>(*rec, TestTexture::kManaged, 8, 8);
    // Two different objects on one page: a comparison of the objects would see a change, a
    // comparison of their device textures does not.
    auto a = std::make_shared<TestAtlasRect>(page), b = std::make_shared<TestAtlasRect>(page);
    ASSERT_TRUE(parts.frame.BeginDraw());
    ASSERT_TRUE(parts.frame.Begin2d());
    impl().SetTexture(a);
    DrawQuad();
    rec->calls.clear();
    impl().SetTexture(b);
    DrawQuad();
    EXPECT_EQ(rec->Count("SetTexture"), 0u);
    // No call was made, yet the draw still has to use the page that the first rectangle bound.
    EXPECT_EQ(null->Draws().back().texture, page->Device());
    impl().SetTexture(nullptr);
    DrawQuad();
    // The calls were last cleared before the second rectangle was set, so this one call is the
    // unbinding.
    EXPECT_EQ(rec->Count("SetTexture:0"), 1u);
    EXPECT_EQ(null->Draws().back().texture, nullptr);
    parts.frame.EndDraw();
}

// The blend-mode table: the factors each mode leaves on the device.
TEST_F(BackendState, BlendModesSetTheirFactors) {
    using gpu::Blend;
    // The first three fields are what the test sets and the rest is what it expects on the device
    // after a draw. With alpha write off the alpha factors are Zero and One, which keep the
    // target's alpha. Mode 6 with colour write off as well gets the same pair for colour, so the
    // draw changes nothing.
    struct Case {
        int mode;
        bool colorWrite, alphaWrite;
        uint32_t blendOn, separate;
        Blend src, dst, srcAlpha, dstAlpha;
        gpu::TextureOp alphaOp;
        gpu::TextureArg alphaArg;
    } cases[] = {
        {0, true, true, 1, 0, Blend::SrcAlpha, Blend::InvSrcAlpha, Blend::One, Blend::Zero,
         gpu::TextureOp::Modulate, gpu::TextureArg::Texture},
        {2, true, false, 1, 0, Blend::SrcAlpha, Blend::One, Blend::Zero, Blend::One, gpu::TextureOp::Modulate,
         gpu::TextureArg::Texture},
        {3, true, true, 1, 0, Blend::Zero, Blend::InvSrcColor, Blend::One, Blend::Zero,
         gpu::TextureOp::SelectArg1, gpu::TextureArg::TFactor},
        {4, true, true, 1, 0, Blend::Zero, Blend::SrcColor, Blend::One, Blend::Zero, gpu::TextureOp::Modulate,
         gpu::TextureArg::Texture},
        // Untextured (these quads have no texture): the copy takes the vertex alpha.
        {5, true, false, 1, 1, Blend::One, Blend::Zero, Blend::Zero, Blend::One, gpu::TextureOp::SelectArg1,
         gpu::TextureArg::Diffuse},
        {6, true, true, 1, 1, Blend::SrcAlpha, Blend::InvSrcAlpha, Blend::One, Blend::One,
         gpu::TextureOp::Modulate, gpu::TextureArg::Texture},
        {6, false, false, 1, 1, Blend::Zero, Blend::One, Blend::Zero, Blend::One, gpu::TextureOp::Modulate,
         gpu::TextureArg::Texture},
    };
    ASSERT_TRUE(parts.frame.BeginDraw());
    // The cases run one after another on the same device without a reset, so a state that a mode
    // forgets to set shows up as a leftover of the case before.
    for (const Case& c : cases) {
        impl().SetColorWrite(c.colorWrite);
        impl().SetAlphaWrite(c.alphaWrite);
        impl().SetBlend(c.mode);
        DrawQuad();
        // Reads the null device and not the recorder: the state left behind counts, whether or not
        // this case had to send it.
        auto rs = [&](RenderState s) { return null->GetRenderState(s); };
        const std::string what =
            "mode " + std::to_string(c.mode) + " colour write " + std::to_string(c.colorWrite);
        EXPECT_EQ(rs(RenderState::AlphaBlendEnable), c.blendOn) << what;
        EXPECT_EQ(rs(RenderState::SeparateAlphaBlendEnable), c.separate) << what;
        EXPECT_EQ(rs(RenderState::SrcBlend), uint32_t(c.src)) << what;
        EXPECT_EQ(rs(RenderState::DestBlend), uint32_t(c.dst)) << what;
        EXPECT_EQ(rs(RenderState::SrcBlendAlpha), uint32_t(c.srcAlpha)) << what;
        EXPECT_EQ(rs(RenderState::DestBlendAlpha), uint32_t(c.dstAlpha)) << what;
        EXPECT_EQ(null->GetTextureStageState(0, gpu::TextureStageState::AlphaOp), uint32_t(c.alphaOp))
            << what;
        EXPECT_EQ(null->GetTextureStageState(0, gpu::TextureStageState::AlphaArg1), uint32_t(c.alphaArg))
            << what;
    }
    // A textured copy takes the texture's alpha.
    auto texture = std::make_shared<TestTexture>(*rec, TestTexture::kManaged, 8, 8);
    impl().SetTexture(texture);
    // The same mode as in the table, now with a texture set, so the alpha argument changes from
    // the vertex to the texture.
    impl().SetBlend(5);
    DrawQuad();
    EXPECT_EQ(null->GetTextureStageState(0, gpu::TextureStageState::AlphaArg1),
              uint32_t(gpu::TextureArg::Texture));
    impl().SetTexture(nullptr);
    impl().SetBlend(1);
    DrawQuad();
    // Mode 1 copies, so blending is switched off; the factors then have no effect and are not
    // checked.
    EXPECT_EQ(null->GetRenderState(RenderState::AlphaBlendEnable), 0u);
    parts.frame.EndDraw();
}

TEST_F(BackendState, UnknownBlendModeIsLoggedAndKeepsTheAlphaFactors) {
    ASSERT_TRUE(parts.frame.BeginDraw());
    // Alpha write off should give the factors Zero and One. They are what the unknown mode still
    // has to set.
    impl().SetAlphaWrite(false);
    impl().SetColorWrite(true);
    impl().SetBlend(7);
    DrawQuad();
    // The message appears after the draw, and the draw itself is not refused.
    EXPECT_TRUE(parts.log.Has("Unknown blendMode 7"));
    EXPECT_EQ(null->GetRenderState(RenderState::SrcBlendAlpha), uint32_t(gpu::Blend::Zero));
    EXPECT_EQ(null->GetRenderState(RenderState::DestBlendAlpha), uint32_t(gpu::Blend::One));
    parts.frame.EndDraw();
}

TEST_F(BackendState, OldAdaptersGetPlainAdditiveForModeSixAskedOnce) {
    // Set before the first draw with mode 6, because the adapter is looked up when the mode is
    // first used.
    null->SetAdapterDescription("ACME Radeon 9600 XT (compatible)");
    ASSERT_TRUE(parts.frame.BeginDraw());
    impl().SetColorWrite(true);
    impl().SetAlphaWrite(true);
    impl().SetBlend(6);
    DrawQuad();
    // On other adapters mode 6 has separate alpha blending and SrcAlpha with InvSrcAlpha. Here it
    // becomes One and One for colour, with no separate alpha.
    EXPECT_EQ(null->GetRenderState(RenderState::SeparateAlphaBlendEnable), 0u);
    EXPECT_EQ(null->GetRenderState(RenderState::SrcBlend), uint32_t(gpu::Blend::One));
    EXPECT_EQ(null->GetRenderState(RenderState::DestBlend), uint32_t(gpu::Blend::One));
    // The answer is kept: a later description change does not matter.
    null->SetAdapterDescription("Another adapter");
    // A draw in another mode comes in between, so that the return to mode 6 has to set its states
    // anew. Without it, unchanged states would hide a second look at the adapter.
    impl().SetBlend(0);
    DrawQuad();
    impl().SetBlend(6);
    DrawQuad();
    EXPECT_EQ(null->GetRenderState(RenderState::SeparateAlphaBlendEnable), 0u);
    parts.frame.EndDraw();
}

TEST_F(BackendState, AlphaReferenceSwitchesTheAlphaTest) {
    ASSERT_TRUE(parts.frame.BeginDraw());
    impl().SetAlphaRef(1);
    DrawQuad();
    EXPECT_EQ(null->GetRenderState(RenderState::AlphaTestEnable), 1u);
    EXPECT_EQ(null->GetRenderState(RenderState::AlphaRef), 1u);
    // With this comparison a pixel whose alpha equals the reference is kept.
    EXPECT_EQ(null->GetRenderState(RenderState::AlphaFunc), uint32_t(gpu::Cmp::GreaterEqual));
    // The reference is a byte, so 0x100 counts as 0 and switches the test off instead of dropping
    // everything.
    impl().SetAlphaRef(0x100);  // low byte 0
    DrawQuad();
    EXPECT_EQ(null->GetRenderState(RenderState::AlphaTestEnable), 0u);
    parts.frame.EndDraw();
}

TEST_F(BackendState, OneDrawWireframeRestoresSolidFillButModeZeroKeepsIt) {
    TVertex tri[3];
    tri[1].x = 1;
    tri[2].y = 1;
    const TVertexSet set = TVertexSet::FromVertices(tri, 3);
    ASSERT_TRUE(parts.frame.BeginDraw());
    // This mode sets the wireframe fill for one draw and puts the solid fill back within the same
    // DrawPrimitive call.
    impl().SetShadeMode(TRenderStateBlock::kShadeWireframeOnce);
    rec->calls.clear();
    impl().DrawPrimitive(kPrimTriangleList, set);
    const std::string wire = RecordingDevice::Rs(RenderState::FillMode, uint32_t(gpu::FillMode::Wireframe));
    EXPECT_EQ(rec->Count(wire), 1u);
    EXPECT_EQ(null->GetRenderState(RenderState::FillMode), uint32_t(gpu::FillMode::Solid));
    // The fill was wireframe while the mesh was drawn.
    size_t wireAt = 0, drawAt = 0;
    // The final fill mode says nothing about the moment of drawing, so the positions in the call
    // list are compared.
    for (size_t i = 0; i < rec->calls.size(); ++i) {
        if (rec->calls[i] == wire) wireAt = i;
        // rfind with position 0 looks at the start of the text alone, so it serves as a prefix
        // test.
        if (rec->calls[i].rfind("Draw:", 0) == 0) drawAt = i;
    }
    // Both positions start at 0, so a missing draw call would fail here as well.
    EXPECT_LT(wireAt, drawAt);

    impl().SetShadeMode(TRenderStateBlock::kShadeWireframe);
    impl().DrawPrimitive(kPrimTriangleList, set);
    // Plain wireframe has no step back to solid: the fill mode stays on the device after the draw.
    EXPECT_EQ(null->GetRenderState(RenderState::FillMode), uint32_t(gpu::FillMode::Wireframe));
    parts.frame.EndDraw();
}

TEST_F(BackendState, PrimitiveCountsAndVertexFormats) {
    TVertex v[7] = {};
    ASSERT_TRUE(parts.frame.BeginDraw());
    // Seven vertices make two triangles of three; the one left over is dropped.
    impl().DrawPrimitive(kPrimTriangleList, TVertexSet::FromVertices(v, 7));
    ASSERT_EQ(null->Draws().size(), 1u);
    EXPECT_EQ(null->Draws()[0].primitiveCount, 2u);
    EXPECT_EQ(null->Draws()[0].format, gpu::VertexFormat::Lit);
    // The vertex type decides about lighting: TVertex carries a normal and is lit, while the
    // transformed vertices below bring their own colour and switch lighting off again.
    EXPECT_EQ(null->GetRenderState(RenderState::Lighting), 1u);
    TTransformedLitVertex s[2] = {};
    impl().DrawPrimitive(kPrimLineList, TVertexSet::FromTransformedVertices(s, 2));
    EXPECT_EQ(null->Draws()[1].format, gpu::VertexFormat::Screen);
    EXPECT_EQ(null->GetRenderState(RenderState::Lighting), 0u);
    // The count comes from the indices, not the vertices: six indices are two triangles, though
    // there are just four vertices.
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    T2dVertex q[4] = {};
    impl().DrawIndexedPrimitive(kPrimTriangleList, TVertexSet::From2dVertices(q, 4), idx, 6);
    EXPECT_TRUE(null->Draws()[2].indexed);
    EXPECT_EQ(null->Draws()[2].primitiveCount, 2u);
    // An index past the vertices is refused by the device and reported.
    const uint16_t bad[3] = {0, 1, 9};
    impl().DrawIndexedPrimitive(kPrimTriangleList, TVertexSet::From2dVertices(q, 4), bad, 3);
    // Still three: the refused draw left no entry on the device.
    EXPECT_EQ(null->Draws().size(), 3u);
    // Compares the start of the line alone, as the rest holds details of the place where the call
    // failed.
    EXPECT_EQ(parts.log.Lines().back().rfind("DX Error: GPUERR_INVALIDCALL: ", 0), 0u);
    parts.frame.EndDraw();
}

TEST_F(BackendState, LightsAndMaterialAreSentWhenTheyChange) {
    LightDesc light;
    light.direction = TVec3(0, 0, 1);
    // Setting light 1 first leaves a gap at 0, and the counts below show that the filler light is
    // sent and switched on like a real one.
    impl().SetLight(1, light);  // grows the array: light 0 is a default light
    MaterialDesc m;
    m.diffuse = TColor(1, 0, 0, 1);
    impl().SetMaterial(m);
    ASSERT_TRUE(parts.frame.BeginDraw());
    DrawQuad();
    // Lights and material were set before the frame was opened; they reach the device with the
    // draw.
    EXPECT_EQ(rec->Count("LightEnable:0=1"), 1u);
    EXPECT_EQ(rec->Count("LightEnable:1=1"), 1u);
    EXPECT_EQ(rec->Count("SetLight:1"), 1u);
    EXPECT_EQ(rec->Count("SetMaterial"), 1u);
    gpu::Light sent;
    null->GetLight(1, sent);
    EXPECT_EQ(sent.type, gpu::LightType::Directional);
    EXPECT_FLOAT_EQ(sent.falloff, 1.0f);

    light.enabled = 0;
    impl().SetLight(1, light);
    rec->calls.clear();
    DrawQuad();
    // Switching a light off sends that one call. Its description is not sent again, and neither is
    // the unchanged material.
    EXPECT_EQ(rec->Count("LightEnable:1=0"), 1u);
    EXPECT_EQ(rec->Count("SetLight"), 0u);
    EXPECT_EQ(rec->Count("SetMaterial"), 0u);

    // A failing SetLight disables the light again.
    light.enabled = 1;
    // A changed field makes the description differ from what was last sent, so the next draw calls
    // SetLight, which is the call made to fail.
    light.range = 5;
    impl().SetLight(1, light);
    rec->failNext["SetLight"] = gpu::Result::InvalidCall;
    DrawQuad();
    // The failure does not stop the draw, which is still the last call made.
    EXPECT_EQ(rec->calls.back().rfind("Draw", 0), 0u);
    // The calls were cleared before the light was switched off, so one of the two comes from there
    // and the other from the failed SetLight.
    EXPECT_EQ(rec->Count("LightEnable:1=0"), 2u);
    parts.frame.EndDraw();
}

TEST_F(BackendState, FailedCallsAreLoggedWithTheOutOfMemoryHookFirst) {
    // Holding the length of the log at the time of the hook is what makes the order testable: 0
    // means that the hook ran before the line was written.
    std::vector<size_t> hookAt;  // log lines written when the hook ran
    impl().SetOutOfVideoMemoryHook([&] { hookAt.push_back(parts.log.Lines().size()); });
    rec->failNext["SetMaterial"] = gpu::Result::OutOfVideoMemory;
    MaterialDesc m;
    impl().SetMaterial(m);
    ASSERT_TRUE(parts.frame.BeginDraw());
    DrawQuad();
    EXPECT_EQ(hookAt, std::vector<size_t>{0});
    std::vector<std::string> lines = parts.log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The text is compared up to "Line " and no further, so the test does not depend on where in
    // the source the call stands.
    EXPECT_EQ(lines[0].rfind("DX Error: GPUERR_OUTOFVIDEOMEMORY: Not enough video memory for the call. "
                             "(0x8876017c), File rendererimpl, Line ",
                             0),
              0u)
        << lines[0];
    EXPECT_EQ(null->Draws().size(), 1u);  // the draw goes on

    // Other failures: the line alone.
    rec->failNext["RS"] = gpu::Result::InvalidCall;
    impl().SetBlend(1);
    DrawQuad();
    lines = parts.log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("DX Error: GPUERR_INVALIDCALL: ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" (0x8a500001), File rendererimpl, Line "), std::string::npos) << lines[1];
    // Still one: the hook is for running out of video memory and not for an invalid call.
    EXPECT_EQ(hookAt.size(), 1u);

    // Out of video memory on the draw itself has its own line and no hook.
    rec->failNext["Draw"] = gpu::Result::OutOfVideoMemory;
    DrawQuad();
    EXPECT_EQ(parts.log.Lines().back(), "DrawVertices out of video memory");
    EXPECT_EQ(hookAt.size(), 1u);
    parts.frame.EndDraw();
}

TEST_F(BackendState, DeviceEventsInOrderWithTheLoaderPausedWhileLost) {
    std::vector<std::string> loader;
    // The hooks are set after SetUp, so the loader has heard nothing of the creation event.
    impl().SetLoaderHooks({[&] { loader.push_back("pause"); }, [&] { loader.push_back("resume"); }});
    EXPECT_EQ(parts.events, (std::vector<int>{kDeviceCreated}));
    // The null device reports the loss through the listener, which is what pauses the loader.
    null->SimulateDeviceLoss();
    impl().HandleDeviceEvent(kDeviceLost);  // a repeated loss pauses nothing more
    EXPECT_FALSE(parts.frame.BeginDraw());
    EXPECT_TRUE(parts.log.Has("TRenderer::BeginDraw: D3DERR_DEVICELOST on BeginScene"));
    EXPECT_FALSE(impl().IsDeviceReady());
    ASSERT_EQ(null->Reset(), gpu::Result::Ok);
    // The loss handed in by hand went to the back end alone, so the list holds just the device's
    // own report.
    EXPECT_EQ(parts.events, (std::vector<int>{kDeviceCreated, kDeviceLost, kDeviceReset, kDeviceRestored}));
    // One pause and one resume, although the back end was told of the loss twice.
    EXPECT_EQ(loader, (std::vector<std::string>{"pause", "resume"}));
    EXPECT_TRUE(impl().IsDeviceReady());
    EXPECT_TRUE(parts.frame.BeginDraw());
    DrawQuad();
    EXPECT_EQ(null->Draws().size(), 1u);
    parts.frame.EndDraw();
    // Destroying the null device sends a loss and then the destruction, and the loader is paused
    // with no resume after it. TearDown finds both pointers empty and has nothing left to destroy.
    rec.reset();
    null.reset();
    EXPECT_EQ(parts.events, (std::vector<int>{kDeviceCreated, kDeviceLost, kDeviceReset, kDeviceRestored,
                                              kDeviceLost, kDeviceDestroyed}));
    EXPECT_EQ(loader.back(), "pause");
    impl().SetLoaderHooks({});  // the back end resumes the loader when it goes; loader is local here
}

TEST_F(BackendState, ClipRectSwitchesTheScissorTestOnlyWhenItCuts) {
    // The first two rectangles cover the 64 x 48 screen, so nothing would be cut and the test
    // stays off. The other four each move one edge in by a single pixel, so a forgotten side in
    // the comparison is found.
    struct Case {
        TRect r;
        uint32_t on;
    } cases[] = {
        {TRect(0, 0, 64, 48), 0}, {TRect(-5, -5, 100, 100), 0}, {TRect(1, 0, 64, 48), 1},
        {TRect(0, 0, 63, 48), 1}, {TRect(0, 1, 64, 48), 1},     {TRect(0, 0, 64, 47), 1},
    };
    for (const Case& c : cases) {
        impl().SetClipRect(c.r);
        // Read without a draw in between: a clip rectangle reaches the device at once.
        EXPECT_EQ(null->GetRenderState(RenderState::ScissorTestEnable), c.on) << c.r.left << "," << c.r.right;
        // The rectangle is given back as it was set, even where it reaches past the screen.
        EXPECT_EQ(impl().GetClipRect(), c.r);
    }
}

TEST_F(BackendState, ViewportIsClampedToTheTarget) {
    // A start left of the target moves to 0 and the right edge stays at 20. Edges past 64 x 48 are
    // cut: 64 - 10 = 54 and 48 - 5 = 43. A viewport wholly outside shrinks to the last pixel,
    // (63,47) with size 1 x 1, and one with its edges reversed gets size 0.
    struct Case {
        TRect in;
        gpu::Viewport out;
    } cases[] = {
        {TRect(-10, 0, 20, 10), {0, 0, 20, 10}},
        {TRect(10, 5, 200, 100), {10, 5, 54, 43}},
        {TRect(70, 50, 80, 60), {63, 47, 1, 1}},
        {TRect(10, 10, 5, 5), {10, 10, 0, 0}},
    };
    for (const Case& c : cases) {
        impl().SetViewport(c.in.left, c.in.top, c.in.right, c.in.bottom);
        const gpu::Viewport v = null->GetViewport();
        EXPECT_EQ(v.x, c.out.x) << c.in.left;
        EXPECT_EQ(v.y, c.out.y) << c.in.left;
        EXPECT_EQ(v.width, c.out.width) << c.in.left;
        EXPECT_EQ(v.height, c.out.height) << c.in.left;
        // The device got the clamped values, but the back end answers with the rectangle asked
        // for.
        EXPECT_EQ(impl().GetViewport(), c.in);
    }
    // A viewport the device refuses keeps the previous rectangle.
    rec->failNext["SetViewport"] = gpu::Result::InvalidCall;
    impl().SetViewport(1, 2, 3, 4);
    // The last case of the table is the last viewport that the device accepted.
    EXPECT_EQ(impl().GetViewport(), cases[3].in);
}

// A game screen of 48 x 48 centred in a back buffer of 64 x 48, as a full
// screen of another shape makes it: the display offset is (8, 0). The
// viewports of a mode change and of a reset cover the game's screen and the
// device takes them; a viewport asked for past the game's screen is cut at
// its edge. Nothing is refused, so the log stays empty.
TEST_F(BackendState, ALetterboxedScreenTakesEveryViewportWithoutAnError) {
    parts.platform.SetScreenMode(48, 48, false, false, 0);
    parts.platform.SetBackBufferSize(64, 48);
    impl().SetTargetSize(64, 48);
    // Stands in for a mode change: the back end sets its viewport anew from the platform's sizes.
    impl().HandleDeviceEvent(kDeviceReset);
    // Reads the viewport from the null device, so it shows the display offset; the back end's own
    // GetViewport is without it.
    const auto device = [&] {
        const gpu::Viewport v = null->GetViewport();
        return std::vector<uint32_t>({v.x, v.y, v.width, v.height});
    };
    EXPECT_EQ(device(), std::vector<uint32_t>({8, 0, 48, 48}));
    EXPECT_EQ(impl().GetViewport(), TRect(0, 0, 48, 48));
    // The offset of 8 is added to x, and the width is cut at the game's edge of 48 first. For
    // (40,0)-(100,48) that gives x = 40 + 8 = 48 and a width of 48 - 40 = 8.
    struct Case {
        TRect in;
        std::vector<uint32_t> out;
    } cases[] = {
        {TRect(0, 0, 64, 48), {8, 0, 48, 48}},
        {TRect(10, 5, 30, 25), {18, 5, 20, 20}},
        {TRect(40, 0, 100, 48), {48, 0, 8, 48}},
        {TRect(0, 0, 48, 48), {8, 0, 48, 48}},
    };
    for (const Case& c : cases) {
        impl().SetViewport(c.in.left, c.in.top, c.in.right, c.in.bottom);
        EXPECT_EQ(device(), c.out) << c.in.left << "," << c.in.right;
    }
    // A render-target pass is not centred: its whole texture is drawn on.
    auto target = std::make_shared<TestTexture>(*rec, TestTexture::kRenderTarget, 64, 16);
    ASSERT_TRUE(impl().BeginRenderTarget(target));
    EXPECT_EQ(device(), std::vector<uint32_t>({0, 0, 64, 16}));
    impl().EndRenderTarget();
    // The viewport set last, the whole game screen, is back with its offset.
    EXPECT_EQ(device(), std::vector<uint32_t>({8, 0, 48, 48}));
    EXPECT_EQ(parts.log.Lines(), std::vector<std::string>()) << "refused viewports";
}

TEST_F(BackendState, ARenderTargetPassGivesTheScreensViewportBack) {
    // Smaller than the screen on purpose: a pass that simply went back to the full screen would be
    // noticed.
    impl().SetViewport(0, 0, 60, 40);
    auto target = std::make_shared<TestTexture>(*rec, TestTexture::kRenderTarget, 32, 16);
    ASSERT_TRUE(impl().BeginRenderTarget(target));
    EXPECT_EQ(impl().GetViewport(), TRect(0, 0, 32, 16));
    impl().EndRenderTarget();
    EXPECT_EQ(impl().GetViewport(), TRect(0, 0, 60, 40));
    // The back end's own record could be right while the device still had the pass's viewport, so
    // the device is asked too.
    const gpu::Viewport v = null->GetViewport();
    EXPECT_EQ(std::vector<uint32_t>({v.x, v.y, v.width, v.height}), std::vector<uint32_t>({0, 0, 60, 40}));
}

TEST_F(BackendState, OptionsMessagesAndStatistics) {
    // The answer is about whether the back end has a device, not what kind it is: the null device
    // counts as one, and the "1" appears further down once the pointer is null. Options it does
    // not know give an empty text.
    EXPECT_STREQ(impl().GetOption("gfxnull").CStr(), "0");
    EXPECT_STREQ(impl().GetOption("width").CStr(), "");
    impl().HandleMessage("failure", "texture:create");
    // Messages under another heading are dropped without a line.
    impl().HandleMessage("other", "x");
    EXPECT_EQ(parts.log.Lines(), (std::vector<std::string>{"DirectX Failure: texture:create"}));
    // The null device keeps no statistics: the query cannot be made.
    impl().EnableResourceQuery(true);
    EXPECT_TRUE(
        parts.log.Has("Error creating D3DQUERYTYPE_RESOURCEMANAGER query: This requires that you're running "
                      "the debug DX libs."));
    impl().ReportResourceStats();
    // The failure message and the query error make two lines; the report adds the third, although
    // there are no figures to give.
    EXPECT_EQ(parts.log.Lines().size(), 3u);
    // Goes through Instance() and is checked through impl(), so it also shows that both are the
    // same object.
    TRendererImpl::Instance()->SetDevice(nullptr);
    EXPECT_STREQ(impl().GetOption("gfxnull").CStr(), "1");
    // Without a device the calls below return false or do nothing but log; they do not crash.
    EXPECT_FALSE(impl().BeginDraw());
    EXPECT_FALSE(
        impl().BeginRenderTarget(std::make_shared<TestTexture>(*null, TestTexture::kRenderTarget, 4, 4)));
    EXPECT_TRUE(parts.log.Has("BeginRenderTarget called with no D3D device active."));
    impl().EndRenderTarget();
    EXPECT_TRUE(parts.log.Has("EndRenderTarget called with no D3D device active."));
}

TEST_F(BackendState, CursorAndMouseFollowTheDisplayOffset) {
    parts.platform.SetScreenMode(60, 40, false, false, 0);
    parts.platform.SetBackBufferSize(64, 48);  // offset (2, 4)
    auto cursor = std::make_shared<TestTexture>(*rec, TestTexture::kManaged, 4, 4);
    cursor->Fill(0xFF00FF00u);
    // The hot spot is a place in the picture, not on the screen, so the display offset is not
    // applied to it.
    impl().SetCursorTexture(cursor, 1, 2);
    EXPECT_EQ(null->CursorHotX(), 1u);
    EXPECT_EQ(null->CursorHotY(), 2u);
    ASSERT_EQ(null->CursorImage().size(), 16u);
    // Entry 5 is column 1 of row 1 in the 4 x 4 picture.
    EXPECT_EQ(null->CursorImage()[5], 0xFF00FF00u);
    int x = 0, y = 0;
    // The offset is taken off: 12 - 2 = 10 and 14 - 4 = 10.
    impl().SetMousePosition(12, 14, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);
    // A negative position is not passed on: x keeps the 10 from the call before and does not
    // become -3.
    impl().SetMousePosition(-1, 0, &x, &y);
    EXPECT_EQ(x, 10);
    auto none = std::make_shared<TestTexture>(*rec, TestTexture::kRenderTarget, 4, 4);
    // A render target gives up its device texture on a loss, which leaves a texture object with no
    // picture behind it. That is an error, unlike the null texture below.
    none->OnDeviceLost();
    impl().SetCursorTexture(none, 0, 0);
    EXPECT_TRUE(parts.log.Has("ERROR setting cursor: Cursor surface null."));
    // No picture: the system's own arrow again.
    impl().SetCursorTexture(nullptr, 0, 0);
    EXPECT_TRUE(null->CursorImage().empty());
    // Hidden and shown.
    impl().ShowCursor(false);
    EXPECT_FALSE(null->IsCursorShown());
    impl().ShowCursor(true);
    EXPECT_TRUE(null->IsCursorShown());
}

}  // namespace
