/*
 * Drives a device that keeps its results in memory, so that its bookkeeping and pixels can be
 * checked without a graphics card. A test sets state and textures, draws between BeginScene and
 * EndScene, then reads back what was kept: the draw list, the events, or texels through a lock.
 * Lost-device tests go through SimulateDeviceLoss and Reset, and default-pool textures must be
 * gone before the reset succeeds. The later tests hand caller-allocated blocks to textures and
 * count their releases in one global counter, which each test that reads it sets to zero first.
 * Plain tests of result codes and element counts need no device.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/host/gpu/GpuResult.h"
#include "core/host/gpu/null/NullDevice.h"

namespace VO50::gpu {
namespace {

// Seven packed 4-byte fields: 16 bytes of position, 4 of colour, 8 of texture coordinates. The 28
// bytes must equal VertexFormatSize(VertexFormat::Screen), since sizeof is what the draws pass as
// their stride.
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

class NullDeviceTest : public ::testing::Test {
protected:
    // Declared before the device because the callback already runs while the device is being
    // constructed; members are also destroyed in reverse, so the vector outlives the device.
    std::vector<DeviceEvent> events;
    NullDevice device{32, 16, [this](DeviceEvent e) { events.push_back(e); }};
};

// Indices must stay within [minIndex, minIndex + vertexCount): one outside
// would have the device read past the caller's vertices. The check covers
// the whole list, its first and last index alike.
TEST_F(NullDeviceTest, RefusesAnIndexedDrawWithAnIndexOutsideItsRange) {
    struct Case {
        const char* name;
        uint32_t minIndex, vertexCount;
        std::vector<uint16_t> indices;
        Result expected;
    };
    // With minIndex 2 and 4 vertices the allowed indices are 2 to 5, so 1 and 6 are refused, each
    // at one end of the list. In the last case the range ends at 65532 + 4 = 65536, which does not
    // fit in 16 bits: an end wrapped to 0 would refuse the valid index 65535.
    const Case cases[] = {
        {"all within", 2, 4, {2, 3, 4, 2, 4, 5}, Result::Ok},
        {"first below the range", 2, 4, {1, 3, 4, 2, 4, 5}, Result::InvalidCall},
        {"last past the range", 2, 4, {2, 3, 4, 2, 4, 6}, Result::InvalidCall},
        {"one in the middle past it", 0, 4, {0, 1, 2, 0, 9, 3}, Result::InvalidCall},
        {"the largest index", 65532, 4, {65532, 65533, 65534, 65532, 65534, 65535}, Result::Ok},
    };
    // One vertex for every value a 16-bit index can take, so index 65535 still lands inside the
    // array.
    std::vector<ScreenVertex> v(65536);
    device.SetVertexFormat(VertexFormat::Screen);
    ASSERT_EQ(device.BeginScene(), Result::Ok);
    size_t drawn = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(device.DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, c.minIndex, c.vertexCount, 2,
                                                c.indices.data(), v.data(), sizeof v[0]),
                  c.expected);
        // A refused draw must leave no record, so the expected size grows on accepted cases alone;
        // the five cases end with two draws.
        if (c.expected == Result::Ok) ++drawn;
        EXPECT_EQ(device.Draws().size(), drawn);
    }
    device.EndScene();
}

TEST_F(NullDeviceTest, KeepsStatesAndRecordsDraws) {
    // The fixture has just built the device, and creation reported exactly one event.
    EXPECT_EQ(events, std::vector<DeviceEvent>{DeviceEvent::Created});
    std::unique_ptr<GpuTexture> tex;
    ASSERT_EQ(device.CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, tex), Result::Ok);
    device.SetRenderState(RenderState::AlphaRef, 7);
    device.SetTexture(0, tex.get());
    device.SetVertexFormat(VertexFormat::Screen);
    ScreenVertex v[4] = {};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(device.BeginScene(), Result::Ok);
    // A strip of 3 lines shares its inner points and so uses 3 + 1 = 4 vertices, the elementCount
    // checked below.
    ASSERT_EQ(device.DrawPrimitiveUP(PrimitiveType::LineStrip, 3, v, sizeof v[0]), Result::Ok);
    ASSERT_EQ(device.DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 4, 2, idx, v, sizeof v[0]),
              Result::Ok);
    // Zero primitives is a valid call that succeeds but records nothing, which is why two draws
    // are expected after three calls.
    ASSERT_EQ(device.DrawPrimitiveUP(PrimitiveType::TriangleFan, 0, v, sizeof v[0]), Result::Ok);  // nothing
    device.EndScene();
    EXPECT_EQ(device.GetRenderState(RenderState::AlphaRef), 7u);
    ASSERT_EQ(device.Draws().size(), 2u);
    EXPECT_EQ(device.Draws()[0].elementCount, 4u);
    EXPECT_FALSE(device.Draws()[0].indexed);
    // For an indexed draw the count is of indices, 2 triangles of 3, not of the 4 vertices they
    // refer to.
    EXPECT_EQ(device.Draws()[1].elementCount, 6u);
    EXPECT_TRUE(device.Draws()[1].indexed);
    // Compared before the reset below, while the recorded pointer still refers to a live texture.
    EXPECT_EQ(device.Draws()[1].texture, tex.get());
    tex.reset();  // a destroyed texture is unbound
    EXPECT_EQ(device.GetTexture(0), nullptr);
}

TEST_F(NullDeviceTest, CapsAndFormatsAreSettableForEngineTests) {
    Caps caps;
    caps.pow2Only = true;
    caps.squareOnly = true;
    caps.maxTextureWidth = caps.maxTextureHeight = 256;
    device.SetCaps(caps);
    device.SetAdapterDescription("Radeon 9600 XT");
    std::unique_ptr<GpuTexture> t;
    // Each size breaks a different rule: 100x50 is no power of two, 128x64 is but is not square,
    // and 512x512 is both but exceeds the 256 limit. Only 128x128 meets all three.
    EXPECT_EQ(device.CreateTexture(100, 50, 1, 0, Format::A8R8G8B8, Pool::Managed, t), Result::InvalidCall);
    EXPECT_EQ(device.CreateTexture(128, 64, 1, 0, Format::A8R8G8B8, Pool::Managed, t), Result::InvalidCall);
    EXPECT_EQ(device.CreateTexture(128, 128, 1, 0, Format::A8R8G8B8, Pool::Managed, t), Result::Ok);
    EXPECT_EQ(device.CreateTexture(512, 512, 1, 0, Format::A8R8G8B8, Pool::Managed, t), Result::InvalidCall);
    // The scratch pool is exempt from these caps: the size refused above for the managed pool is
    // accepted here.
    EXPECT_EQ(device.CreateTexture(100, 50, 1, 0, Format::A8R8G8B8, Pool::Scratch, t),
              Result::Ok);  // exact size
    EXPECT_EQ(device.GetAdapterDescription(), "Radeon 9600 XT");
    device.SetFormatSupported(Format::A8R8G8B8, false, false);
    EXPECT_FALSE(device.CheckTextureFormat(Format::A8R8G8B8, Usage::None));
    // Support is kept per usage, so turning the format off for plain textures leaves the
    // render-target answer true.
    EXPECT_TRUE(device.CheckTextureFormat(Format::A8R8G8B8, Usage::RenderTarget));
}

TEST_F(NullDeviceTest, ClearFillsTheViewportOfTheTarget) {
    std::unique_ptr<GpuTexture> rt, sys;
    ASSERT_EQ(device.CreateTexture(4, 4, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, rt),
              Result::Ok);
    ASSERT_EQ(device.CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::SystemMem, sys), Result::Ok);
    device.SetRenderTarget(rt.get());
    // Covers columns and rows 1 and 2 of the 4x4 target, leaving a border one texel wide that the
    // clear must not touch.
    device.SetViewport(Viewport{1, 1, 2, 2, 0, 1});
    ASSERT_EQ(device.Clear(ClearFlag::Target, 0x80112233u, 1.0f, 0), Result::Ok);
    // The pixels are copied to a system-memory texture of the same size and format, and that copy
    // is locked for reading.
    ASSERT_EQ(device.GetRenderTargetData(*rt, *sys), Result::Ok);
    LockedRect lr;
    ASSERT_EQ(sys->LockRect(lr, Lock::ReadOnly), Result::Ok);
    const uint32_t* p = static_cast<uint32_t*>(lr.bits);
    EXPECT_EQ(p[0], 0u);
    // The pitch is in bytes, so pitch / 4 steps one row down in 32-bit texels and + 1 one column
    // right: texel (1,1), the viewport's first. With a 16-byte pitch that is index 5. Texel (0,0)
    // lies outside and keeps its initial zero.
    EXPECT_EQ(p[lr.pitch / 4 + 1], 0x80112233u);
    sys->UnlockRect();
}

TEST_F(NullDeviceTest, LossAndResetFireEventsInOrder) {
    std::unique_ptr<GpuTexture> rt;
    ASSERT_EQ(device.CreateTexture(4, 4, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, rt),
              Result::Ok);
    // Drops the Created event so that the final comparison holds just the loss and recovery.
    events.clear();
    device.SimulateDeviceLoss();
    device.SimulateDeviceLoss();  // once only
    EXPECT_EQ(device.BeginScene(), Result::DeviceLost);
    // Refused while the default-pool render target is alive. The failed attempt must add no event
    // either, as the exact list at the end shows.
    EXPECT_EQ(device.Reset(), Result::InvalidCall);
    rt.reset();
    EXPECT_EQ(device.Reset(), Result::Ok);
    EXPECT_EQ(device.BeginScene(), Result::Ok);
    EXPECT_EQ(events,
              (std::vector<DeviceEvent>{DeviceEvent::Lost, DeviceEvent::Reset, DeviceEvent::Restored}));
}

TEST_F(NullDeviceTest, BackBufferTakesANewSizeOnlyWhileLost) {
    EXPECT_EQ(device.ResizeBackBuffer(64, 48), Result::InvalidCall);
    device.SimulateDeviceLoss();
    // Tried while lost, so the zero width alone is the reason for the refusal.
    EXPECT_EQ(device.ResizeBackBuffer(0, 48), Result::InvalidCall);
    EXPECT_EQ(device.ResizeBackBuffer(64, 48), Result::Ok);
    ASSERT_EQ(device.Reset(), Result::Ok);
    uint32_t w = 0, h = 0;
    device.GetBackBufferSize(w, h);
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 48u);
    // The reset also puts the viewport back to the whole new back buffer; otherwise the clear
    // below would miss part of it.
    Viewport vp = device.GetViewport();
    EXPECT_EQ(vp.width, 64u);
    EXPECT_EQ(vp.height, 48u);
    ASSERT_EQ(device.Clear(ClearFlag::Target, 0xFF00FF00u, 1.0f, 0), Result::Ok);
    std::vector<uint32_t> pixels;
    ASSERT_EQ(device.ReadBackBuffer(pixels, w, h), Result::Ok);
    ASSERT_EQ(pixels.size(), 64u * 48u);
    // The last of 64 * 48 = 3072 pixels; the fixture's 32x16 buffer had only 512, so this shows
    // that storage and clear both follow the new size.
    EXPECT_EQ(pixels.back(), 0xFF00FF00u);
}

TEST_F(NullDeviceTest, CursorImageAndMousePositionAreKept) {
    std::unique_ptr<GpuTexture> img;
    ASSERT_EQ(device.CreateTexture(2, 2, 1, 0, Format::X8R8G8B8, Pool::Managed, img), Result::Ok);
    LockedRect lr;
    ASSERT_EQ(img->LockRect(lr, Lock::None), Result::Ok);
    // The unused top byte is left at zero, so the 0xFF expected in the cursor image can only come
    // from the device's conversion.
    static_cast<uint32_t*>(lr.bits)[1] = 0x00123456u;
    img->UnlockRect();
    ASSERT_EQ(device.SetCursorProperties(1, 1, *img), Result::Ok);
    EXPECT_EQ(device.CursorHotX(), 1u);
    ASSERT_EQ(device.CursorImage().size(), 4u);
    EXPECT_EQ(device.CursorImage()[1], 0xFF123456u);  // X8 becomes opaque
    device.SetCursorPosition(10, 12);
    int32_t x = 0, y = 0;
    device.GetCursorPosition(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 12);
}

// The last row casts a value outside the named codes, which must get the fallback name. A find
// from position 0 that returns 0 means that the full text begins with the name.
TEST(GpuResultTest, EveryCodeHasANameAndAText) {
    struct Case {
        Result code;
        const char* name;
    } cases[] = {{Result::Ok, "GPU_OK"},
                 {Result::DeviceLost, "GPUERR_DEVICELOST"},
                 {Result::OutOfVideoMemory, "GPUERR_OUTOFVIDEOMEMORY"},
                 {static_cast<Result>(0x8A5000FFu), "GPUERR_UNKNOWN"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(GetResultName(c.code), c.name);
        EXPECT_GT(std::strlen(GetResultDescription(c.code)), 10u);
        EXPECT_EQ(std::string(GetResultText(c.code)).rfind(c.name, 0), 0u);
    }
    EXPECT_EQ(static_cast<uint32_t>(Result::OutOfVideoMemory), 0x8876017Cu);
    EXPECT_TRUE(Failed(Result::InvalidCall));
    // NotReady differs from Ok yet is no failure, so testing Failed() and comparing with Ok are
    // not interchangeable.
    EXPECT_FALSE(Failed(Result::NotReady));
}

// Lists multiply: 5 lines take 10 elements. Strips and fans share elements, so they add: 5 joined
// lines take 6, and 2 joined triangles take 4.
TEST(GpuCountsTest, ElementsPerPrimitiveType) {
    EXPECT_EQ(ElementCount(PrimitiveType::PointList, 5), 5u);
    EXPECT_EQ(ElementCount(PrimitiveType::LineList, 5), 10u);
    EXPECT_EQ(ElementCount(PrimitiveType::LineStrip, 5), 6u);
    EXPECT_EQ(ElementCount(PrimitiveType::TriangleList, 2), 6u);
    EXPECT_EQ(ElementCount(PrimitiveType::TriangleStrip, 2), 4u);
    EXPECT_EQ(ElementCount(PrimitiveType::TriangleFan, 2), 4u);
    EXPECT_EQ(VertexFormatSize(VertexFormat::Lit), 32u);
    EXPECT_EQ(VertexFormatSize(VertexFormat::Coloured), 24u);
    EXPECT_EQ(VertexFormatSize(VertexFormat::Screen), 28u);
}

}  // namespace
}  // namespace VO50::gpu

namespace VO50::gpu {
namespace {

// Counts the releases of adopted blocks.
int gReleased = 0;
// Frees with std::free, so it suits only blocks from malloc such as NewBlock makes.
void CountingRelease(void* bits) {
    ++gReleased;
    std::free(bits);
}

// Returns count 4-byte texels numbered upwards from value, so each position can be recognised. The
// caller owns the block until an adoption succeeds.
uint32_t* NewBlock(size_t count, uint32_t value) {
    auto* p = static_cast<uint32_t*>(std::malloc(count * 4));
    for (size_t i = 0; i < count; ++i) p[i] = value + uint32_t(i);
    return p;
}

TEST_F(NullDeviceTest, NewTextureLocksAsZeroes) {
    std::unique_ptr<GpuTexture> tex;
    ASSERT_EQ(device.CreateTexture(5, 3, 1, 0, Format::R5G6B5, Pool::Managed, tex), Result::Ok);
    LockedRect r;
    ASSERT_EQ(tex->LockRect(r, Lock::ReadOnly), Result::Ok);
    // Five 2-byte texels are 10 bytes, rounded up to a multiple of 4. The loop covers all 12 * 3 =
    // 36 bytes, so the padding must be zero too.
    EXPECT_EQ(r.pitch, 12);
    for (int i = 0; i < r.pitch * 3; ++i) ASSERT_EQ(static_cast<uint8_t*>(r.bits)[i], 0) << i;
    tex->UnlockRect();
}

TEST_F(NullDeviceTest, AdoptedTexelsAreTheTextureUntilItIsDestroyed) {
    gReleased = 0;
    std::unique_ptr<GpuTexture> tex;
    ASSERT_EQ(device.CreateTexture(4, 2, 1, 0, Format::A8R8G8B8, Pool::Managed, tex), Result::Ok);
    uint32_t* block = NewBlock(8, 0x11223300u);
    // The pitch must match the texture's own: 4 texels of 4 bytes.
    ASSERT_EQ(tex->AdoptTexels(block, 16, &CountingRelease), Result::Ok);
    LockedRect r;
    ASSERT_EQ(tex->LockRect(r, Lock::ReadOnly), Result::Ok);
    // The same address comes back, so the texture uses the block itself and not a copy.
    EXPECT_EQ(r.bits, block);
    EXPECT_EQ(static_cast<uint32_t*>(r.bits)[7], 0x11223307u);
    // Adopting while locked is refused and leaves the block with the caller.
    uint32_t* other = NewBlock(8, 0);
    EXPECT_EQ(tex->AdoptTexels(other, 16, &CountingRelease), Result::AlreadyLocked);
    tex->UnlockRect();
    // A second block replaces (and releases) the first.
    ASSERT_EQ(tex->AdoptTexels(other, 16, &CountingRelease), Result::Ok);
    EXPECT_EQ(gReleased, 1);
    tex.reset();
    EXPECT_EQ(gReleased, 2);
}

TEST_F(NullDeviceTest, AdoptionIsRefusedWhereTheBlockCannotServe) {
    gReleased = 0;
    struct Case {
        const char* what;
        uint32_t usage;
        Pool pool;
        bool cube;
        uint32_t pitch;
        Result expected;
    };
    // Each row changes what makes adoption impossible. A pitch of 12 would suit 3 texels, not 4;
    // the other rows pass the correct 16, so the kind of texture is what is refused.
    const Case cases[] = {
        {"pitch of another width", 0, Pool::Managed, false, 12, Result::InvalidCall},
        {"render target", Usage::RenderTarget, Pool::Default, false, 16, Result::InvalidCall},
        {"cube", 0, Pool::Managed, true, 16, Result::InvalidCall},
        {"default pool without dynamic", 0, Pool::Default, false, 16, Result::InvalidCall},
    };
    for (const Case& c : cases) {
        std::unique_ptr<GpuTexture> tex;
        const Result made = c.cube ? device.CreateCubeTexture(4, 1, c.usage, Format::A8R8G8B8, c.pool, tex)
                                   : device.CreateTexture(4, 4, 1, c.usage, Format::A8R8G8B8, c.pool, tex);
        ASSERT_EQ(made, Result::Ok) << c.what;
        uint32_t* block = NewBlock(16, 0);
        // A refusal must not run the release callback: the block is freed right after, and
        // releasing it here too would free it twice.
        EXPECT_EQ(tex->AdoptTexels(block, c.pitch, &CountingRelease), c.expected) << c.what;
        std::free(block);  // still the caller's
    }
    EXPECT_EQ(gReleased, 0);
    std::unique_ptr<GpuTexture> tex;
    // Dynamic in the default pool, unlike the refused row above, and with a matching pitch, so the
    // lost device is what decides the result.
    ASSERT_EQ(device.CreateTexture(4, 4, 1, Usage::Dynamic, Format::A8R8G8B8, Pool::Default, tex),
              Result::Ok);
    device.SimulateDeviceLoss();
    uint32_t* block = NewBlock(16, 0);
    EXPECT_EQ(tex->AdoptTexels(block, 16, &CountingRelease), Result::DeviceLost);
    std::free(block);
    EXPECT_EQ(gReleased, 0);
}

}  // namespace
}  // namespace VO50::gpu
