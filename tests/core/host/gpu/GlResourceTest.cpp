/*
 * Exercises texture handling on a real GL device: locking, argument checks, texel formats, render
 * targets, device loss, threads and the upload of texels. GlFixture builds a fresh hidden 64 x 48
 * device for each test and records its events. Most tests write texels in memory, draw them as a
 * screen quad between BeginScene and EndScene, and compare single pixels read back from the frame.
 * Texels reach the driver during a scene rather than when they are written, so a draw is what
 * proves an upload. Pixels are 32-bit values with alpha in the top byte, indexed as y * width + x.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "tests/core/host/gpu/GpuTestUtil.h"
#include "tests/support/CaseName.h"

namespace VO50::gpu::test {
namespace {

constexpr uint32_t kResourceRed = 0xFFFF0000u, kResourceBlack = 0xFF000000u;

// Writes a whole 32-bit texture through one lock, calling texel for each position. It is a plain
// function pointer, so only lambdas that capture nothing fit. A failed ASSERT returns from Fill
// alone: the calling test carries on, with the failure recorded.
void Fill(GpuTexture& t, uint32_t (*texel)(uint32_t x, uint32_t y)) {
    LockedRect lr;
    ASSERT_EQ(t.LockRect(lr, Lock::None), Result::Ok);
    // Rows are found by stepping lr.pitch in bytes before the cast to texels, because a row may be
    // longer than width * 4.
    for (uint32_t y = 0; y < t.GetHeight(); ++y)
        for (uint32_t x = 0; x < t.GetWidth(); ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] = texel(x, y);
    ASSERT_EQ(t.UnlockRect(), Result::Ok);
}

TEST_F(GlFixture, LockRoundTripsKeepTexelsAndFollowTheFlags) {
    std::unique_ptr<GpuTexture> tex;
    ASSERT_EQ(device->CreateTexture(13, 7, 1, Usage::None, Format::A8R8G8B8, Pool::Managed, tex), Result::Ok);
    // Gives each texel its own value: x + 1 in the alpha byte, y in the three colour bytes. The
    // last one, (12, 6), is 13 * 0x01000000 + 6 * 0x10101 = 0x0D060606, which the read-only lock
    // below must find.
    Fill(*tex, [](uint32_t x, uint32_t y) { return 0x01000000u * (x + 1) + y * 0x10101u; });
    LockedRect lr;
    ASSERT_EQ(tex->LockRect(lr, Lock::ReadOnly), Result::Ok);
    // 13 texels take 52 bytes; a longer, padded row is allowed.
    EXPECT_GE(lr.pitch, 13 * 4);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + 6 * lr.pitch)[12], 0x0D060606u);
    LockedRect again;
    // The refused second lock must leave the first one in place: one unlock then succeeds, and the
    // next finds nothing locked.
    EXPECT_EQ(tex->LockRect(again, Lock::None), Result::AlreadyLocked);
    EXPECT_EQ(tex->UnlockRect(), Result::Ok);
    EXPECT_EQ(tex->UnlockRect(), Result::NotLocked);

    // Dynamic textures take discard locks; plain default-pool ones cannot be locked.
    std::unique_ptr<GpuTexture> dyn, plain;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, Usage::Dynamic, Format::A8R8G8B8, Pool::Default, dyn),
              Result::Ok);
    EXPECT_EQ(dyn->LockRect(lr, Lock::Discard), Result::Ok);
    EXPECT_EQ(dyn->UnlockRect(), Result::Ok);
    ASSERT_EQ(device->CreateTexture(4, 4, 1, Usage::None, Format::A8R8G8B8, Pool::Default, plain),
              Result::Ok);
    EXPECT_EQ(plain->LockRect(lr, Lock::None), Result::InvalidCall);
    std::unique_ptr<GpuTexture> rt;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, rt),
              Result::Ok);
    EXPECT_EQ(rt->LockRect(lr, Lock::None), Result::InvalidCall);
}

TEST_F(GlFixture, CreationChecksArguments) {
    std::unique_ptr<GpuTexture> t;
    // The five refused creations in this test share t, so the check after them shows that none
    // left a texture behind.
    EXPECT_EQ(device->CreateTexture(0, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, t), Result::InvalidCall);
    // The usage and the pool are each valid alone; it is the pair that is refused, since render
    // targets belong in the default pool.
    EXPECT_EQ(device->CreateTexture(4, 4, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Managed, t),
              Result::InvalidCall);
    EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, Format::A8R3G3B2, Pool::Managed, t),
              Result::UnsupportedFormat);
    EXPECT_EQ(device->CreateTexture(100000, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, t),
              Result::InvalidCall);
    // A4R4G4B4 is a format that can be sampled, as TextureFormats shows; it is refused here as
    // something to draw into.
    EXPECT_EQ(device->CreateTexture(4, 4, 1, Usage::RenderTarget, Format::A4R4G4B4, Pool::Default, t),
              Result::UnsupportedFormat);
    EXPECT_FALSE(t);
    EXPECT_TRUE(device->CheckTextureFormat(Format::X8R8G8B8, Usage::None));
    EXPECT_TRUE(device->CheckTextureFormat(Format::A8R8G8B8, Usage::RenderTarget));
    EXPECT_FALSE(device->GetCaps().pow2Only);
    EXPECT_FALSE(device->GetCaps().squareOnly);
    EXPECT_GE(device->GetCaps().maxTextureWidth, 2048u);
    EXPECT_FALSE(device->GetAdapterDescription().empty());
}

// Each format's packed texel for opaque red-ish (r 0xFF, g 0x80, b 0x00) and
// what drawing it gives back.
struct FormatCase {
    Format format;
    // The packed value sits in the low bits; a format narrower than 32 bits uses only its low
    // bytes.
    uint32_t texel;
    // The back buffer pixel after blending over the blue clear, not just the texel widened to 8
    // bits a channel.
    uint32_t drawn;
};

class TextureFormats : public GlFixture, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(TextureFormats, DrawTheColourTheirBitsHold) {
    const FormatCase& c = GetParam();
    std::unique_ptr<GpuTexture> tex;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, Usage::None, c.format, Pool::Managed, tex), Result::Ok);
    LockedRect lr;
    ASSERT_EQ(tex->LockRect(lr, Lock::None), Result::Ok);
    // The first bpp bytes of c.texel are copied into each texel: two for R5G6B5, one for A8. On a
    // little-endian machine those are the low bytes, where the packed value is.
    uint32_t bpp = FormatBytesPerPixel(c.format);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * bpp, &c.texel, bpp);
    ASSERT_EQ(tex->UnlockRect(), Result::Ok);
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    // Opaque blue is what shows through where a texel's alpha is below full; a fully transparent
    // texel must leave exactly this colour.
    device->Clear(ClearFlag::Target, 0xFF0000FFu, 1.0f, 0);
    States2d();
    // Blending lets the test see the texel's alpha, which the opaque back buffer would not show
    // otherwise. Without it the half-transparent and A8 cases could not give their expected
    // colours.
    device->SetRenderState(RenderState::AlphaBlendEnable, 1);
    device->SetRenderState(RenderState::SrcBlend, static_cast<uint32_t>(Blend::SrcAlpha));
    device->SetRenderState(RenderState::DestBlend, static_cast<uint32_t>(Blend::InvSrcAlpha));
    device->SetTexture(0, tex.get());
    ScreenQuad(0, 0, 4, 4, 0xFFFFFFFFu);
    device->EndScene();
    // Pixel (1, 1), well inside the 4 x 4 quad. The tolerance of 3 per channel leaves room for
    // rounding when narrow channels are widened and blended.
    uint32_t got = ReadBack()[kW + 1];
    EXPECT_TRUE(Near(got, c.drawn, 3)) << std::hex << got << " want " << c.drawn;
}

// Narrow channels are scaled to 0..255: green in 0xFC00 as R5G6B5 is 32 of 63, so 32 * 255 / 63 is
// about 0x82. For 0x8F80 alpha is 8 of 15, or 0x88: red 255 * 8 / 15 = 0x88, green 0x88 * 8 / 15 =
// 0x48, and blue 255 * 7 / 15 = 0x77 from the clear. A8 holds no colour, so it draws as black.
// Alpha is expected as 0xFF throughout, because the back buffer reads back opaque.
INSTANTIATE_TEST_SUITE_P(Gl, TextureFormats,
                         ::testing::Values(FormatCase{Format::A8R8G8B8, 0xFFFF8000u, 0xFFFF8000u},
                                           FormatCase{Format::X8R8G8B8, 0x00FF8000u, 0xFFFF8000u},
                                           FormatCase{Format::A8B8G8R8, 0xFF0080FFu, 0xFFFF8000u},
                                           FormatCase{Format::R5G6B5, 0xFC00u, 0xFFFF8200u},
                                           FormatCase{Format::A4R4G4B4, 0xFF80u, 0xFFFF8800u},
                                           FormatCase{Format::A1R5G5B5, 0xFE00u, 0xFFFF8400u},
                                           // half-transparent: blends with the blue clear
                                           FormatCase{Format::A4R4G4B4, 0x8F80u, 0xFF884877u},
                                           FormatCase{Format::A8, 0x00u, 0xFF0000FFu},
                                           FormatCase{Format::A8, 0xFFu, 0xFF000000u}),
                         [](const auto& info) {
                             // A4R4G4B4 and A8 each appear twice, so the format number alone would
                             // repeat; the index goes in as well because gtest needs a unique name
                             // for each case.
                             return VO50::test::CaseName("Format" + std::to_string(int(info.param.format)),
                                                         info.index);
                         });

TEST_F(GlFixture, MipChainIsGeneratedFromLevelZero) {
    // A one-texel black and white checker: without mips a point sample is black
    // or white; the 1x1-ish levels are grey.
    for (bool mips : {false, true}) {
        std::unique_ptr<GpuTexture> tex;
        ASSERT_EQ(device->CreateTexture(64, 64, 1, mips ? Usage::AutoGenMipMap : Usage::None,
                                        Format::A8R8G8B8, Pool::Managed, tex),
                  Result::Ok);
        // Generated levels are not counted: the texture reports the one level it was created with
        // in both runs.
        EXPECT_EQ(tex->GetLevelCount(), 1u);
        Fill(*tex, [](uint32_t x, uint32_t y) { return ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u; });
        ASSERT_EQ(device->BeginScene(), Result::Ok);
        States2d();
        // Set in both runs, so that the texture's usage is the only difference between them.
        device->SetSamplerState(0, SamplerState::MipFilter, static_cast<uint32_t>(TextureFilter::Point));
        device->SetTexture(0, tex.get());
        // 64 texels across 2 pixels is 32 texels a pixel, and log2(32) picks level 5, a 2 x 2
        // image. Each of its texels averages equal numbers of black and white, about 127.5, hence
        // the 128 within 3 below.
        ScreenQuad(0, 0, 2, 2, 0xFFFFFFFFu);
        device->EndScene();
        uint32_t got = ReadBack()[0];
        int g = Channel(got, 8);
        if (mips)
            EXPECT_NEAR(g, 128, 3) << std::hex << got;
        else
            EXPECT_TRUE(g == 0 || g == 255) << std::hex << got;
    }
}

TEST_F(GlFixture, RenderTargetIsReadBackAndDrawnAsATexture) {
    std::unique_ptr<GpuTexture> rt;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, rt),
              Result::Ok);
    ASSERT_EQ(device->SetRenderTarget(rt.get()), Result::Ok);
    // Binding a target also sets the viewport to its size, and binding null further down brings
    // back the window's.
    EXPECT_EQ(device->GetViewport().width, 16u);
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    // An alpha of 0x40 shows that the target stores alpha, which the back buffer does not.
    device->Clear(ClearFlag::Target | ClearFlag::ZBuffer, 0x40000000u, 1.0f, 0);
    States2d();
    // Only the upper half is covered, so the rows tell which way up the image is: read back upside
    // down, row 2 would hold the clear colour and row 12 the red.
    ScreenQuad(0, 0, 16, 8, kResourceRed);  // top half
    device->EndScene();
    std::vector<uint32_t> px = ReadTarget(*rt);
    EXPECT_EQ(px[2 * 16 + 3], kResourceRed);
    EXPECT_EQ(px[12 * 16 + 3], 0x40000000u);

    // The target has to be unbound before it is sampled, since in GL reading a texture while
    // drawing into it gives undefined results.
    ASSERT_EQ(device->SetRenderTarget(nullptr), Result::Ok);
    EXPECT_EQ(device->GetViewport().width, kW);
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    device->Clear(ClearFlag::Target, kResourceBlack, 1.0f, 0);
    device->SetTexture(0, rt.get());
    ScreenQuad(0, 0, 16, 16, 0xFFFFFFFFu);
    device->EndScene();
    px = ReadBack();
    // The same two points as before, now with the back buffer's row length. Red still on top shows
    // that sampling a target does not flip it either.
    EXPECT_EQ(px[2 * kW + 3], kResourceRed);
    EXPECT_EQ(px[12 * kW + 3], kResourceBlack);  // texture alpha 0x40 replaced: stage alpha only, no blend

    // The copy must match the target's size; 8 x 8 against 16 x 16 is refused instead of being
    // scaled or cropped.
    std::unique_ptr<GpuTexture> wrong;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, Format::A8R8G8B8, Pool::SystemMem, wrong), Result::Ok);
    EXPECT_EQ(device->GetRenderTargetData(*rt, *wrong), Result::InvalidCall);
}

TEST_F(GlFixture, CubeTextureFacesLockSeparately) {
    std::unique_ptr<GpuTexture> cube;
    ASSERT_EQ(device->CreateCubeTexture(8, 1, 0, Format::X8R8G8B8, Pool::Managed, cube), Result::Ok);
    // Each face gets its own number in its first texel, and all six are written before the first
    // is read. Faces sharing memory would all read back as 5.
    for (uint32_t f = 0; f < 6; ++f) {
        LockedRect lr;
        ASSERT_EQ(cube->LockRect(lr, Lock::None, static_cast<CubeFace>(f)), Result::Ok);
        static_cast<uint32_t*>(lr.bits)[0] = f;
        ASSERT_EQ(cube->UnlockRect(static_cast<CubeFace>(f)), Result::Ok);
    }
    for (uint32_t f = 0; f < 6; ++f) {
        LockedRect lr;
        ASSERT_EQ(cube->LockRect(lr, Lock::ReadOnly, static_cast<CubeFace>(f)), Result::Ok);
        EXPECT_EQ(static_cast<uint32_t*>(lr.bits)[0], f);
        cube->UnlockRect(static_cast<CubeFace>(f));
    }
    ASSERT_EQ(device->BeginScene(), Result::Ok);  // uploads the faces
    EXPECT_EQ(device->EndScene(), Result::Ok);
}

// --- loss and reset ---------------------------------------------------------------

TEST_F(GlFixture, SimulatedLossDropsDefaultPoolAndResetRestoresDrawing) {
    std::unique_ptr<GpuTexture> managed, rt, dyn;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, managed), Result::Ok);
    Fill(*managed, [](uint32_t, uint32_t) { return 0xFF00FF00u; });
    ASSERT_EQ(device->CreateTexture(8, 8, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, rt),
              Result::Ok);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, Usage::Dynamic, Format::A8R8G8B8, Pool::Default, dyn),
              Result::Ok);
    // The target is bound when the loss comes, so the device has to let go of it by itself;
    // GetRenderTarget is checked for null below.
    ASSERT_EQ(device->SetRenderTarget(rt.get()), Result::Ok);
    // Drops what has been reported so far, because the event list is compared as a whole.
    events.clear();

    device->SimulateDeviceLoss();
    EXPECT_EQ(events, std::vector<DeviceEvent>{DeviceEvent::Lost});
    EXPECT_TRUE(device->IsLost());
    // DeviceNotReset means that a Reset may now be tried, while scene and present calls go on
    // returning DeviceLost.
    EXPECT_EQ(device->TestCooperativeLevel(), Result::DeviceNotReset);
    EXPECT_EQ(device->BeginScene(), Result::DeviceLost);
    EXPECT_EQ(device->Present(), Result::DeviceLost);
    EXPECT_EQ(device->GetRenderTarget(), nullptr);
    EXPECT_TRUE(rt->IsLost());
    EXPECT_TRUE(dyn->IsLost());
    EXPECT_FALSE(managed->IsLost());
    LockedRect lr;
    EXPECT_EQ(dyn->LockRect(lr, Lock::None), Result::DeviceLost);
    // A lost target is a bad argument here, so the answer is InvalidCall and not DeviceLost.
    EXPECT_EQ(device->SetRenderTarget(rt.get()), Result::InvalidCall);
    std::unique_ptr<GpuTexture> more;
    EXPECT_EQ(device->CreateTexture(8, 8, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, more),
              Result::DeviceLost);

    // Reset waits for the default pool to be released.
    EXPECT_EQ(device->Reset(), Result::InvalidCall);
    // Both default-pool textures must be gone before Reset can succeed. The managed one stays
    // alive through it.
    rt.reset();
    dyn.reset();
    events.clear();
    ASSERT_EQ(device->Reset(), Result::Ok);
    EXPECT_EQ(events, (std::vector<DeviceEvent>{DeviceEvent::Reset, DeviceEvent::Restored}));
    EXPECT_FALSE(device->IsLost());
    EXPECT_EQ(device->GetRenderState(RenderState::Lighting), 1u);  // states back to defaults

    // Rebuilt target and the kept managed texture draw again.
    ASSERT_EQ(device->CreateTexture(8, 8, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, rt),
              Result::Ok);
    ASSERT_EQ(device->SetRenderTarget(rt.get()), Result::Ok);
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    // Reset put the render states back to their defaults, with lighting on, so the 2D states have
    // to be set again before drawing.
    States2d();
    device->SetTexture(0, managed.get());
    ScreenQuad(0, 0, 8, 8, 0xFFFFFFFFu);
    device->EndScene();
    // Pixel (1, 1) of the 8-wide target. The green was written before the loss and not since, so
    // it shows that the managed texels were kept.
    EXPECT_EQ(ReadTarget(*rt)[9], 0xFF00FF00u);
}

TEST_F(GlFixture, ShutdownReportsLostThenDestroyed) {
    events.clear();
    // The listener writes into events while the device is being destroyed, which works because the
    // fixture declares events first and so destroys it last. The device is null from here on.
    device.reset();
    EXPECT_EQ(events, (std::vector<DeviceEvent>{DeviceEvent::Lost, DeviceEvent::Destroyed}));
}

// --- another thread -------------------------------------------------------------------

TEST_F(GlFixture, TextureMadeOnAnotherThreadDrawsOnTheMainThread) {
    std::unique_ptr<GpuTexture> tex, doomed;
    // Starts as a failure, so the ASSERT below passes only if the loader really stored a result.
    Result made = Result::DriverError;
    // The loader writes made and tex through references, so the main thread must not touch either
    // before the join.
    std::thread loader([&] {
        made = device->CreateTexture(8, 8, 1, 0, Format::A8R8G8B8, Pool::Managed, tex);
        if (Succeeded(made))
            Fill(*tex, [](uint32_t x, uint32_t) { return x < 4 ? 0xFFFF0000u : 0xFF0000FFu; });
        // GL calls are refused off the main thread.
        EXPECT_EQ(device->BeginScene(), Result::WrongThread);
    });
    loader.join();
    ASSERT_EQ(made, Result::Ok);

    ASSERT_EQ(device->BeginScene(), Result::Ok);
    States2d();
    device->SetTexture(0, tex.get());
    ScreenQuad(0, 0, 8, 8, 0xFFFFFFFFu);
    device->EndScene();
    std::vector<uint32_t> px = ReadBack();
    // The quad maps one texel to one pixel: column 1 falls in the red half (x < 4) and column 6 in
    // the blue.
    EXPECT_EQ(px[3 * kW + 1], 0xFFFF0000u);
    EXPECT_EQ(px[3 * kW + 6], 0xFF0000FFu);

    // Destroyed elsewhere after its upload: the GL object is freed at the next frame.
    device->SetTexture(0, nullptr);
    // Unbound first, so this covers only the freeing of the GL object; the next test covers a
    // texture that is still bound.
    std::thread dropper([&] { tex.reset(); });
    dropper.join();
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    EXPECT_EQ(device->EndScene(), Result::Ok);
}

// Destroyed on another thread while still bound (a picture its loader made
// anew): the next frame finds it unbound, as one destroyed here would be,
// and its clear and draws go on without it, whether the frame is recorded
// for a partial redraw or drawn straight.
TEST_F(GlFixture, ATextureDestroyedElsewhereWhileBoundIsUnbound) {
    for (const bool partial : {false, true}) {
        SCOPED_TRACE(partial ? "partial redraw" : "whole frames");
        device->SetPartialRedraw(partial);
        std::unique_ptr<GpuTexture> tex;
        ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, Format::A8R8G8B8, Pool::Managed, tex), Result::Ok);
        Fill(*tex, [](uint32_t, uint32_t) { return kResourceRed; });
        // DrawPicture uploads the texture and leaves it bound to stage 0, the state this test
        // needs before the destruction.
        EXPECT_EQ(DrawPicture(tex.get())[3 * kW + 1], kResourceRed);
        ASSERT_EQ(device->Present(), Result::Ok);
        std::thread dropper([&] { tex.reset(); });
        dropper.join();
        ASSERT_EQ(device->BeginScene(), Result::Ok);
        // An ASSERT, because drawing on with a pointer to the destroyed texture would use freed
        // memory.
        ASSERT_EQ(device->GetTexture(0), nullptr);
        device->Clear(ClearFlag::Target, 0xFF00FF00u, 1.0f, 0);
        States2d();
        // Blue tells the outcomes apart: green would mean that the quad was not drawn, and red
        // that the old texture was still sampled.
        ScreenQuad(0, 0, 8, 8, 0xFF0000FFu);
        device->EndScene();
        EXPECT_EQ(ReadBack()[3 * kW + 1], 0xFF0000FFu);
        ASSERT_EQ(device->Present(), Result::Ok);
    }
}

// A texture never locked uploads zeroes; one whose texels were handed over
// draws them, and again after a second hand-over.
TEST_F(GlFixture, AdoptedTexelsAreWhatIsDrawn) {
    std::unique_ptr<GpuTexture> blank, tex;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, Format::A8R8G8B8, Pool::Managed, blank), Result::Ok);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, Format::A8R8G8B8, Pool::Managed, tex), Result::Ok);
    auto adopt = [&](uint32_t left, uint32_t right) {
        // The block is packed at 32 bytes a row and goes in with GetPitch(), so this fits only
        // while the texture does not pad its rows. Once adopted, the block belongs to the texture,
        // which frees it through the function passed along.
        auto* block = static_cast<uint32_t*>(std::malloc(8 * 8 * 4));
        for (uint32_t i = 0; i < 64; ++i) block[i] = (i % 8) < 4 ? left : right;
        ASSERT_EQ(tex->AdoptTexels(block, tex->GetPitch(), [](void* p) { std::free(p); }), Result::Ok);
    };
    auto draw = [&](GpuTexture* t) { return DrawPicture(t); };
    std::vector<uint32_t> px = draw(blank.get());
    EXPECT_EQ(px[3 * kW + 1], kResourceBlack);  // zero texels, no blending: black
    adopt(kResourceRed, 0xFF0000FFu);
    px = draw(tex.get());
    EXPECT_EQ(px[3 * kW + 1], kResourceRed);
    EXPECT_EQ(px[3 * kW + 6], 0xFF0000FFu);
    // Both halves change colour, and red moves from left to right, so texels left over from the
    // first hand-over would fail both checks.
    adopt(0xFFFFFFFFu, kResourceRed);
    px = draw(tex.get());
    EXPECT_EQ(px[3 * kW + 1], 0xFFFFFFFFu);
    EXPECT_EQ(px[3 * kW + 6], kResourceRed);
}

// A picture its owner can make again leaves our memory once the driver has
// it: it still draws, a lock asks the owner for it, and what the owner gives
// back is what locks read from then on. A picture written through a lock
// keeps its texels, and so does one nobody can make again.
TEST_F(GlFixture, ReloadablePicturesLeaveTheirTexelsWithTheDriver) {
    std::unique_ptr<GpuTexture> tex, plain;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, Format::A8R8G8B8, Pool::Managed, tex), Result::Ok);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, Format::A8R8G8B8, Pool::Managed, plain), Result::Ok);
    // Returns a malloc block split into a left and a right colour. The caller owns it until
    // AdoptTexels or RestoreTexels accepts it.
    auto halves = [](uint32_t left, uint32_t right) {
        auto* block = static_cast<uint32_t*>(std::malloc(8 * 8 * 4));
        for (uint32_t i = 0; i < 64; ++i) block[i] = (i % 8) < 4 ? left : right;
        return block;
    };
    auto release = [](void* p) { std::free(p); };
    auto draw = [&](GpuTexture* t) { return DrawPicture(t); };
    // Reads one texel through a read-only lock. It uses EXPECT because a gtest ASSERT cannot be
    // used in a function that returns a value; with no bits to read it gives 0.
    auto texel = [](GpuTexture& t, uint32_t x, uint32_t y) {
        LockedRect lr;
        EXPECT_EQ(t.LockRect(lr, Lock::ReadOnly), Result::Ok);
        if (!lr.bits) return 0u;
        const uint32_t v = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x];
        t.UnlockRect();
        return v;
    };
    const uint32_t blue = 0xFF0000FFu;
    ASSERT_EQ(tex->AdoptTexels(halves(kResourceRed, blue), tex->GetPitch(), release), Result::Ok);
    // Set on tex but not on plain, which serves as the comparison: both are adopted and drawn, and
    // only tex may drop its texels.
    tex->SetTexelsReloadable(true);
    ASSERT_EQ(plain->AdoptTexels(halves(blue, kResourceRed), plain->GetPitch(), release), Result::Ok);

    std::vector<uint32_t> px = draw(tex.get());
    EXPECT_EQ(px[3 * kW + 1], kResourceRed);
    EXPECT_EQ(px[3 * kW + 6], blue);
    EXPECT_TRUE(tex->AreTexelsDropped());
    LockedRect lr;
    EXPECT_EQ(tex->LockRect(lr, Lock::ReadOnly), Result::TexelsDropped);
    EXPECT_EQ(tex->LockRect(lr, Lock::None), Result::TexelsDropped);
    // A cursor image is read from the texels in memory, so it fails the same way as a lock while
    // they are dropped.
    EXPECT_EQ(device->SetCursorProperties(0, 0, *tex), Result::TexelsDropped);
    // Drawn again with nothing in our memory: the driver's copy.
    px = draw(tex.get());
    EXPECT_EQ(px[3 * kW + 1], kResourceRed);
    EXPECT_EQ(px[3 * kW + 6], blue);

    uint32_t* back = halves(kResourceRed, blue);
    // A row length 4 bytes too long is refused and the block stays with the test, so the next line
    // can offer it again.
    EXPECT_EQ(tex->RestoreTexels(back, tex->GetPitch() + 4, release), Result::InvalidCall);
    ASSERT_EQ(tex->RestoreTexels(back, tex->GetPitch(), release), Result::Ok);
    EXPECT_FALSE(tex->AreTexelsDropped());
    EXPECT_EQ(texel(*tex, 1, 3), kResourceRed);
    EXPECT_EQ(texel(*tex, 6, 3), blue);
    EXPECT_EQ(device->SetCursorProperties(0, 0, *tex), Result::Ok);
    // Given back once, kept: drawn again, it is still there to read.
    px = draw(tex.get());
    EXPECT_EQ(px[3 * kW + 6], blue);
    EXPECT_FALSE(tex->AreTexelsDropped());
    EXPECT_EQ(texel(*tex, 6, 3), blue);
    // Nothing is dropped at this point, so there is nothing to restore: the call is refused and
    // the test must free the block itself.
    uint32_t* spare = halves(0, 0);
    EXPECT_EQ(tex->RestoreTexels(spare, tex->GetPitch(), release), Result::InvalidCall);
    std::free(spare);

    // A write makes the texels the only source of the picture.
    tex->SetTexelsReloadable(true);
    // The texture is marked reloadable again just before the write, so keeping its texels after
    // the next draw is due to the write.
    ASSERT_EQ(tex->LockRect(lr, Lock::None), Result::Ok);
    // Texel (6, 3) lands on the pixel checked below, and turns from blue to white.
    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + 3 * lr.pitch)[6] = 0xFFFFFFFFu;
    ASSERT_EQ(tex->UnlockRect(), Result::Ok);
    px = draw(tex.get());
    EXPECT_EQ(px[3 * kW + 6], 0xFFFFFFFFu);
    EXPECT_FALSE(tex->AreTexelsDropped());
    EXPECT_EQ(texel(*tex, 6, 3), 0xFFFFFFFFu);

    px = draw(plain.get());
    EXPECT_EQ(px[3 * kW + 1], blue);
    EXPECT_FALSE(plain->AreTexelsDropped());
    EXPECT_EQ(texel(*plain, 6, 3), kResourceRed);
}

TEST_F(GlFixture, CursorImageNeedsAnArgbTextureAndAHotSpotInside) {
    std::unique_ptr<GpuTexture> img, rt;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, Format::A8R8G8B8, Pool::Managed, img), Result::Ok);
    // Offscreen there is no pointer to show it on: taken, nothing failed.
    EXPECT_EQ(device->SetCursorProperties(3, 4, *img), Result::Ok);
    device->ResetCursor();
    // ShowCursor returns the previous setting: true at first, because the cursor starts shown,
    // then false from the call just before.
    EXPECT_TRUE(device->ShowCursor(false));
    EXPECT_FALSE(device->ShowCursor(true));
    // The hot spot must lie inside the image: for a width of 16 the columns run from 0 to 15.
    EXPECT_EQ(device->SetCursorProperties(16, 0, *img), Result::InvalidCall);
    ASSERT_EQ(device->CreateTexture(16, 16, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, rt),
              Result::Ok);
    EXPECT_EQ(device->SetCursorProperties(0, 0, *rt), Result::InvalidCall);
}

// Many pictures handed over at once upload a few a frame; any one of them
// drawn before its turn is uploaded for its draw, and each shows its own
// texels in the frame that draws it.
TEST_F(GlFixture, PicturesWaitingForUploadShowInTheFrameThatDrawsThem) {
    constexpr int kCount = 12;
    constexpr uint32_t kSide = 1024;  // 4 MB each
    std::vector<std::unique_ptr<GpuTexture>> textures(kCount);
    // A different colour for each picture: red climbs from 10 to 230 and blue falls from 200 to 35
    // as i goes from 0 to 11, so neither leaves its byte. Picture 0 is 0xFF0A00C8.
    auto colour = [](int i) { return 0xFF000000u | uint32_t(i * 20 + 10) << 16 | uint32_t(200 - i * 15); };
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(device->CreateTexture(kSide, kSide, 1, 0, Format::A8R8G8B8, Pool::Managed, textures[i]),
                  Result::Ok);
        auto* block = static_cast<uint32_t*>(std::malloc(size_t(kSide) * kSide * 4));
        ASSERT_NE(block, nullptr);
        std::fill(block, block + size_t(kSide) * kSide, colour(i));
        ASSERT_EQ(textures[i]->AdoptTexels(block, textures[i]->GetPitch(), [](void* p) { std::free(p); }),
                  Result::Ok);
    }
    // The last first, then the others from the end: most wait for their turn.
    for (int i = kCount - 1; i >= 0; --i) {
        ASSERT_EQ(device->BeginScene(), Result::Ok);
        States2d();
        device->SetTexture(0, textures[i].get());
        // Shrinking 1024 texels to the window cannot change a flat colour, so the centre pixel
        // must match exactly.
        ScreenQuad(0, 0, float(kW), float(kH), 0xFFFFFFFFu);
        device->EndScene();
        const std::vector<uint32_t> px = ReadBack();
        // Stops the test before the index below could run past an empty or short read.
        ASSERT_EQ(px.size(), size_t(kW) * kH);
        EXPECT_EQ(px[size_t(kH / 2) * kW + kW / 2], colour(i)) << i;
        EXPECT_EQ(device->Present(), Result::Ok);
    }
}

// Pictures handed over together go up a few megabytes a frame however many
// scenes the frame begins (a frame that reads masks back through render
// targets begins one for each): no single frame uploads them all, and after
// a few frames every one of them has gone up.
TEST_F(GlFixture, PicturesWaitingForUploadGoUpAFewMegabytesAFrameWhateverItsScenes) {
    constexpr int kCount = 12;
    constexpr uint32_t kSide = 1024;
    constexpr uint64_t kBytes = uint64_t(kSide) * kSide * 4;  // 4 MB each
    std::vector<std::unique_ptr<GpuTexture>> textures(kCount);
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(device->CreateTexture(kSide, kSide, 1, 0, Format::A8R8G8B8, Pool::Managed, textures[i]),
                  Result::Ok);
        // The contents do not matter here, as only uploaded bytes are counted. These textures are
        // never bound, so they can go up only by waiting their turn and not because a draw needs
        // them.
        auto* block = static_cast<uint32_t*>(std::calloc(size_t(kSide) * kSide, 4));
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(textures[i]->AdoptTexels(block, textures[i]->GetPitch(), [](void* p) { std::free(p); }),
                  Result::Ok);
    }
    std::unique_ptr<GpuTexture> rt;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, rt),
              Result::Ok);
    uint64_t total = 0;
    int frames = 0;
    // Stops once all 48 MB are up, or after 36 frames, so that uploads that stall end in the
    // failed total below and not in an endless loop.
    for (; frames < 3 * kCount && total < kCount * kBytes; ++frames) {
        ASSERT_EQ(device->BeginScene(), Result::Ok);
        device->Clear(ClearFlag::Target, kResourceBlack, 1.0f, 0);
        device->EndScene();
        // Eight more scenes before the one Present make nine in the frame. An allowance counted
        // per scene would show up as far more than 8 MB.
        for (int target = 0; target < 8; ++target) {
            ASSERT_EQ(device->SetRenderTarget(rt.get()), Result::Ok);
            ASSERT_EQ(device->BeginScene(), Result::Ok);
            device->Clear(ClearFlag::Target, 0u, 1.0f, 0);
            device->EndScene();
            ASSERT_EQ(device->SetRenderTarget(nullptr), Result::Ok);
        }
        ASSERT_EQ(device->Present(), Result::Ok);
        // Read after Present, so it covers the nine scenes of the frame just finished.
        const uint64_t uploaded = device->GetFrameStats().texelBytesUploaded;
        EXPECT_LE(uploaded, 2 * kBytes) << "frame " << frames;
        total += uploaded;
    }
    // Equality also shows that no texture was counted twice.
    EXPECT_EQ(total, kCount * kBytes);
    // At no more than 8 MB a frame, 48 MB need at least 6 frames, which is kCount / 2.
    EXPECT_GE(frames, kCount / 2);
}

}  // namespace
}  // namespace VO50::gpu::test
