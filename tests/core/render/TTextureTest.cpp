// Texture names, factories, quads and the null texture and atlas rectangles.

#include <gtest/gtest.h>

#include "core/render/DecodedPixels.h"
#include "core/render/ImageCodecs.h"
#include "core/render/TProxyTexture.h"
#include "tests/core/render/support/TextureTestSupport.h"

namespace VO50::test {
namespace {

uint32_t Red(uint32_t, uint32_t) {
    return 0xFFFF0000u;
}
// Alpha 0x80 is 128 of 255, so a picture made of it has alpha from its own pixels, unlike the
// opaque Red.
uint32_t HalfAlpha(uint32_t, uint32_t) {
    return 0x80112233u;
}

// gtest builds this fixture anew for each test, so a test starts with its own TextureWorld and has
// to add the files it needs itself.
class TextureTest : public ::testing::Test {
protected:
    TextureWorld world;
};

// --- image-file resolution ----------------------------------------------------

TEST_F(TextureTest, ResolveImageFileTriesTheExtensionsInOrder) {
    world.AddJpeg("art/both.jpg", 4, 4, 10);
    world.AddPng("art/both.png", 4, 4, Red);
    world.AddPng("art/onlypng.png", 4, 4, Red);
    // Three arbitrary bytes are enough here: resolving goes by name and existence and does not
    // look into the file.
    world.files.Add("art/both.pvr", Bytes{1, 2, 3});
    world.AddJpeg("art/nopvr.jpg", 4, 4, 10);
    world.AddPng("art/nopvr.png", 4, 4, Red);
    world.files.Add("art/readme.txt", Bytes{'h', 'i'});
    world.files.Add("art/noext", Bytes{'h', 'i'});

    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"art/both", "art/both.pvr"},                                  // ".pvr" first
        {"art/nopvr", "art/nopvr.jpg"},                                // then ".jpg" before ".png"
        {"art/onlypng?alpha,mipmap", "art/onlypng.png?alpha,mipmap"},  // options kept after it
        {"art/both.png?slow", "art/both.png?slow"},                    // an existing image name is kept whole
        {"art/readme.txt", ""},                                        // exists, but is not an image
        {"art/noext", ""},  // exists without extension: not tried further
        {"art/missing", ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(ResolveImageFile(c.name).CStr(), c.expected) << c.name;
}

TEST_F(TextureTest, NameWithoutExtensionLoadsTheJpegAndKeepsItsName) {
    world.UseNullDevice();
    world.AddJpeg("art/sky.jpg", 8, 4, 200);
    std::shared_ptr<TSurfaceTexture> t = TSurfaceTexture::Get("art/sky?alpha,mipmap", true);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetState(), TAsset::kLoaded);
    // The .jpg found on disk serves for reading only. Name and cache key stay as asked for,
    // options included, so a later Find with the same string hits.
    EXPECT_STREQ(t->GetName().CStr(), "art/sky?alpha,mipmap");
    EXPECT_EQ(TTexture::Find("art/sky?alpha,mipmap"), t);
    EXPECT_EQ(t->GetWidth(), 8u);
    EXPECT_TRUE(t->HasAlpha());  // "alpha" without a mask
    // The cast is unchecked: it relies on the loaded texture keeping its data as a TDxTextureData.
    EXPECT_TRUE(static_cast<TDxTextureData*>(t->GetData())->GetSurface()->HasMipChain());
}

// --- options ----------------------------------------------------------------------

struct OptionCase {
    // The whole name passed to Get, file and options together, not just the option part.
    const char* suffix;
    // The expected HasAlpha, IsSlow, IsNoRotate and kTexMipmap, in this order.
    bool alpha, slow, noRotate, mipmap;
};

TEST_F(TextureTest, OptionsAreReadFromTheOptionPart) {
    world.UseNullDevice();
    world.AddPng("opt/a.png", 4, 4, HalfAlpha);
    world.AddPng("opt/o.png", 4, 4, Red, false);
    // Options are part of a texture's name, so the same two files can be loaded again with other
    // flags and no row is answered by an earlier one with different options. The row with "simple"
    // expects the same slow flag that "slow" sets.
    const OptionCase cases[] = {
        {"opt/a.png", true, false, false, false},  // alpha from the image
        {"opt/o.png", false, false, false, false},
        {"opt/o.png?alpha", true, false, false, false},
        {"opt/a.png?noalpha", false, false, false, false},
        {"opt/a.png?noalpha,alpha", false, false, false, false},  // "noalpha" wins, either order
        {"opt/a.png?alpha,noalpha", false, false, false, false},
        {"opt/o.png?slow", false, true, false, false},
        {"opt/o.png?simple,norotate", false, true, true, false},
        {"opt/o.png?mipmap,mipmap", false, false, false, true},  // repeated options are harmless
    };
    for (const OptionCase& c : cases) {
        std::shared_ptr<TSurfaceTexture> t = TSurfaceTexture::Get(c.suffix, true);
        ASSERT_TRUE(t) << c.suffix;
        EXPECT_EQ(t->HasAlpha(), c.alpha) << c.suffix;
        EXPECT_EQ(t->IsSlow(), c.slow) << c.suffix;
        EXPECT_EQ(t->IsNoRotate(), c.noRotate) << c.suffix;
        EXPECT_EQ(t->GetData()->HasFlag(kTexMipmap), c.mipmap) << c.suffix;
    }
}

TEST_F(TextureTest, MaskOptionTakesTheFileUpToTheCommaAndKeepsTheRest) {
    world.UseNullDevice();
    world.AddJpeg("m/photo.jpg", 4, 4, 100);
    // Red runs 0, 60, 120, 180 along a row while the mask's own alpha is 255 throughout. The loop
    // at the end finds exactly those numbers in the picture's alpha, so a mask works through its
    // colour and not through its alpha.
    world.AddPng("m/alpha.png", 4, 4, [](uint32_t x, uint32_t) { return 0xFF000000u | (x * 60u) << 16; });
    // The mask's name contains "alpha": it must not pass for the option.
    std::shared_ptr<TSurfaceTexture> t = TSurfaceTexture::Get("m/photo.jpg?mask=m/alpha.png,mipmap", true);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->HasAlpha());
    EXPECT_TRUE(t->GetData()->HasFlag(kTexMipmap));
    EXPECT_STREQ(t->GetData()->maskName.CStr(), "m/alpha.png");
    const std::vector<uint32_t> px = ReadPixels(*t);
    ASSERT_EQ(px.size(), 16u);
    // The first four entries are row 0; the mask does not change with y, so one row is enough.
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(px[x] >> 24, x * 60u) << x;
}

TEST_F(TextureTest, NoQueueTexturesAreNeitherCachedNorShared) {
    world.UseNullDevice();
    world.AddPng("q/a.png", 2, 2, Red);
    std::shared_ptr<TTexture> a = TTexture::Get("q/a.png?noqueue");
    std::shared_ptr<TTexture> b = TTexture::Get("q/a.png?noqueue");
    ASSERT_TRUE(a && b);
    // The same name gives two objects, and Find knows neither, so the caller's pointer is the only
    // way to reach such a texture.
    EXPECT_NE(a, b);
    EXPECT_FALSE(TTexture::Find("q/a.png?noqueue"));
    // This has to come before the width is asked for, since that call loads the file and ends the
    // not-loaded state.
    EXPECT_EQ(a->GetState(), TAsset::kNotLoaded);
    EXPECT_EQ(a->GetWidth(), 2u);  // loads on first use
}

TEST_F(TextureTest, AssetManagerLoadsImagesThroughTheTextureLoader) {
    world.UseNullDevice();
    world.AddPng("am/a.png", 3, 2, Red);
    std::shared_ptr<TAsset> asset = world.manager.LoadAsset("am/a.png", true);
    ASSERT_TRUE(asset);
    ASSERT_TRUE(asset->IsClass(TSurfaceTexture::TypeId()));
    EXPECT_EQ(asset->GetState(), TAsset::kLoaded);
    // The class assertion above is what permits this unchecked downcast.
    EXPECT_EQ(std::static_pointer_cast<TTexture>(asset)->GetWidth(), 3u);
    // A texture made through the manager comes back from TTexture::Get as the same object, so both
    // ways in share one cache.
    EXPECT_EQ(TTexture::Get("am/a.png"), asset);
}

TEST_F(TextureTest, GetRefusesUnknownNamesAndFailedImmediateLoads) {
    world.UseNullDevice();
    // These files exist, so their names resolve and the failure comes from reading four
    // meaningless bytes. "bad/none" below fails earlier, because no file matches it.
    world.files.Add("bad/broken.png", Bytes{1, 2, 3, 4});
    world.files.Add("bad/x.pvr", Bytes{1, 2, 3, 4});
    EXPECT_FALSE(TTexture::Get("bad/none"));
    EXPECT_FALSE(TSurfaceTexture::Get("bad/broken.png", true));
    EXPECT_FALSE(TSurfaceTexture::Get("bad/x.pvr", true));
    EXPECT_NE(world.files.Log().find("PVR textures can not be loaded on devices other than iPhone. Color = "
                                     "bad/x.pvr\tAlpha = "),
              std::string::npos);
    // The queued one ends failed, with size 0.
    std::shared_ptr<TTexture> t = TTexture::Get("bad/broken.png");
    // Without the immediate flag Get hands out a texture although its file is broken. Asking for
    // the width then needs the load, whose failure shows only as a size of 0.
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetWidth(), 0u);
}

TEST_F(TextureTest, MissingImageIsLoggedOnce) {
    world.UseNullDevice();
    EXPECT_FALSE(TSurfaceTexture::Get("bad/none", true));
    const std::string log = world.files.Log();
    const size_t at = log.find("Image bad/none not found");
    EXPECT_NE(at, std::string::npos) << log;
    // Searching from at + 1 finds a second copy, if there is one. Were the line absent, at would
    // be npos and at + 1 would wrap to 0, so only the check above would fail.
    EXPECT_EQ(log.find("Image bad/none not found", at + 1), std::string::npos) << log;
}

// An image past the texture limit is refused from its header: its pixels
// are never decoded.
TEST_F(TextureTest, OversizeImageIsRefusedBeforeDecoding) {
    world.UseNullDevice();
    world.AddPng("big/wide.png", 2049, 2, Red);
    // The result is dropped on purpose: the call clears what was recorded so far, so the one after
    // Get covers that load alone.
    TakeLargestDecodeAllocation();
    EXPECT_FALSE(TSurfaceTexture::Get("big/wide.png", true));
    // Decoding the whole picture at 4 bytes a pixel would take 2049 * 2 * 4 = 16392 bytes in one
    // piece.
    EXPECT_LT(TakeLargestDecodeAllocation(), size_t(2049 * 2 * 4));
    EXPECT_NE(world.files.Log().find("LoadPngImage: refused image size 2049x2"), std::string::npos)
        << world.files.Log();
}

TEST_F(TextureTest, OversizeImagesLoadOnlyAsSlowOnes) {
    world.UseNullDevice();
    world.AddPng("big/wide.png", 2049, 2, Red);
    // The limit is inclusive: a width of 2048 loads, 2049 does not unless the texture is slow.
    world.AddPng("big/edge.png", 2048, 2, Red);
    EXPECT_TRUE(TSurfaceTexture::Get("big/edge.png", true));
    EXPECT_FALSE(TSurfaceTexture::Get("big/wide.png", true));
    std::shared_ptr<TSurfaceTexture> slow = TSurfaceTexture::Get("big/wide.png?slow", true);
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->GetWidth(), 2049u);
    EXPECT_EQ(slow->GetDeviceTexture(), nullptr);  // never drawn

    SetSetting("autoslow", "1");
    // With autoslow on, an oversize picture becomes slow without asking for it. The option x only
    // gives the texture a name of its own, so the earlier loads of this file cannot answer.
    std::shared_ptr<TSurfaceTexture> auto1 = TSurfaceTexture::Get("big/wide.png?x", true);
    ASSERT_TRUE(auto1);
    EXPECT_TRUE(auto1->IsSlow());
    std::vector<uint32_t> px = ReadPixels(*auto1);
    ASSERT_EQ(px.size(), 2049u * 2);
    EXPECT_EQ(px.back(), 0xFFFF0000u);
    ASSERT_TRUE(world.Begin2dFrame());
    // Drawing a slow texture is allowed but adds no quad, as it has no device texture to draw
    // from.
    auto1->Draw(TDrawSpec(TVec2(0, 0), 1.0f, 1.0f, 0));
    EXPECT_TRUE(world.PendingQuads().empty());
    world.EndFrame();
}

// --- blank textures -------------------------------------------------------------------

TEST_F(TextureTest, BlankRenderTargetIsRegisteredUnderItsAddressAndPadded) {
    gpu::Caps caps;
    // With powers of two only, 100 x 50 is padded to 128 x 64. The used part then ends at 100 /
    // 128 = 50 / 64 = 0.78125 in both directions, which GetSourceRect has to report.
    caps.pow2Only = true;
    world.UseNullDevice(caps);
    std::shared_ptr<TTexture> t = TTexture::Create(100, 50, true, 1);
    ASSERT_TRUE(t);
    const std::string name = TSurfaceTexture::GetSurfaceTexture(t)->GetData()->name.CStr();
    EXPECT_TRUE(name.empty());
    EXPECT_TRUE(t->IsRenderTarget());
    EXPECT_EQ(t->GetState(), TAsset::kLoaded);
    unsigned w = 0, h = 0;
    t->GetSurfaceSize(&w, &h);
    EXPECT_EQ(w, 128u);
    EXPECT_EQ(h, 64u);
    float uv[4];
    // Starts as true so that the check below proves GetSourceRect wrote it.
    bool rotated = true;
    ASSERT_TRUE(t->GetSourceRect(uv, &rotated));
    EXPECT_FALSE(rotated);
    EXPECT_FLOAT_EQ(uv[2], 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(uv[3], 50.0f / 64.0f);
    // Built from the address while t still holds it, since the reset below clears the pointer.
    // After that the key must find nothing: being registered does not keep a texture alive.
    const std::string key = str::Format("%lx:tex:r", (unsigned long)(uintptr_t)t.get()).CStr();
    EXPECT_EQ(TTexture::Find(key.c_str()), t);
    t.reset();
    EXPECT_FALSE(world.manager.FindAsset(key.c_str()));
}

TEST_F(TextureTest, LockRefusesASecondLockAndWritesToARenderTarget) {
    world.UseNullDevice();
    std::shared_ptr<TTexture> plain = TTexture::Create(4, 4, true, 0);
    // The last argument tells the two apart: 1 asks for a render target, 0 for a plain texture.
    std::shared_ptr<TTexture> target = TTexture::Create(4, 4, true, 1);
    uint32_t* p = nullptr;
    int pitch = 0;
    ASSERT_TRUE(plain->Lock(&p, &pitch, 0));
    EXPECT_TRUE(plain->IsLocked());
    EXPECT_EQ(world.Lock().GetLockCount(), 1);  // held while locked
    EXPECT_FALSE(plain->Lock(&p, &pitch, 0));
    // A single Unlock brings the count back to 0, which shows that the refused second Lock left no
    // count behind.
    plain->Unlock();
    EXPECT_EQ(world.Lock().GetLockCount(), 0);
    // A render target refuses modes 0 and 2 and grants 1. A refusal must also give back the lock
    // it may have taken, or the count below would not be 0.
    EXPECT_FALSE(target->Lock(&p, &pitch, 0));
    EXPECT_FALSE(target->Lock(&p, &pitch, 2));
    EXPECT_EQ(world.Lock().GetLockCount(), 0);
    ASSERT_TRUE(target->Lock(&p, &pitch, 1));
    target->Unlock();
    auto* data = static_cast<TDxTextureData*>(TSurfaceTexture::GetSurfaceTexture(target)->GetData());
    // The granted lock above left this system copy behind. The raw pointer is kept only for
    // comparing; data goes on owning the texture.
    gpu::GpuTexture* system = data->systemSurface.get();
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(target->Lock(&p, &pitch, 1));  // the system copy is reused
    target->Unlock();
    EXPECT_EQ(data->systemSurface.get(), system);
}

TEST_F(TextureTest, SaveWritesPngAndRefusesOtherKinds) {
    world.UseNullDevice();
    // Green steps by 40 along x and blue by 90 along y, so all six pixels differ and a swapped row
    // or column would show in the comparison.
    world.AddPng("s/src.png", 3, 2,
                 [](uint32_t x, uint32_t y) { return 0xFF000000u | (x * 40u) << 8 | y * 90u; });
    std::shared_ptr<TTexture> t = TSurfaceTexture::Get("s/src.png", true);
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->Save("user:out.bmp", 1.0f));
    EXPECT_NE(world.files.Log().find("TSurfaceTexture::Save only supports .jpg and .png files"),
              std::string::npos);
    ASSERT_TRUE(t->Save("user:out.png", 1.0f));
    uint32_t* px = nullptr;
    uint32_t w = 0, h = 0;
    bool alpha = false;
    ASSERT_TRUE(LoadPngImage("user:out.png", px, w, h, alpha));
    // The pixels are copied before the decoder's buffer is released with FreeDecodedPixels. PNG
    // loses nothing, so they can be compared exactly.
    std::vector<uint32_t> got(px, px + w * h);
    FreeDecodedPixels(px, "user:out.png");
    EXPECT_EQ(got, ReadPixels(*t));
}

// --- quads --------------------------------------------------------------------------

TEST_F(TextureTest, MirroringAboutTheOriginOrInsideTheQuad) {
    world.UseNullDevice();
    std::shared_ptr<TTexture> t = TTexture::Create(10, 4, true, 0);
    // The picture is 10 wide and drawn at 0. Mirroring about the origin turns x into -x, so it
    // covers -10 to 0 and corner 0 stays at 0. Mirroring inside the quad turns x into 10 - x, so
    // it still covers 0 to 10 but corner 0 moves to 10.
    struct Case {
        uint32_t flags;
        float minX, maxX;
        float x0;  // corner 0 (texture start) x
    } cases[] = {
        {kDrawOrigin, 0, 10, 0},
        {kDrawOrigin | kDrawMirrorX, -10, 0, 0},
        {kDrawOrigin | kDrawMirrorX | kDrawMirrorInQuad, 0, 10, 10},
    };
    for (const Case& c : cases) {
        TDrawSpec spec(TVec2(0, 0), 1.0f, 1.0f, c.flags);
        TVec2 corners[4];
        TVec2 tex[2];
        t->BuildQuad(spec, corners, tex);
        // Mirroring changes which corner is leftmost, so the extent is taken over all four.
        float lo = corners[0].x, hi = corners[0].x;
        for (const TVec2& v : corners) {
            lo = std::min(lo, v.x);
            hi = std::max(hi, v.x);
        }
        EXPECT_FLOAT_EQ(lo, c.minX) << c.flags;
        EXPECT_FLOAT_EQ(hi, c.maxX) << c.flags;
        EXPECT_FLOAT_EQ(corners[0].x, c.x0) << c.flags;
        // The texture coordinates are the same in every case: the mirroring is done by moving
        // corners alone.
        EXPECT_FLOAT_EQ(tex[1].x, 1.0f);
    }
    SetSetting("noflipcenter", "1");
    // BuildQuad works from a stored value, so a changed setting has to be read in again. With it
    // on, plain kDrawMirrorX puts corner 0 at 10, just as mirroring inside the quad does.
    TTexture::ReadNoFlipCenter();
    TVec2 corners[4];
    t->BuildQuad(TDrawSpec(TVec2(0, 0), 1.0f, 1.0f, kDrawOrigin | kDrawMirrorX), corners, nullptr);
    EXPECT_FLOAT_EQ(corners[0].x, 10.0f);
    // The stored value belongs to the class and not to this fixture, so it is put back for the
    // tests that run later.
    SetSetting("noflipcenter", "0");
    TTexture::ReadNoFlipCenter();
}

TEST_F(TextureTest, DrawingHappensOnlyInA2dBlockAndIsCulledOutsideTheClip) {
    world.UseNullDevice();
    std::shared_ptr<TTexture> t = TTexture::Create(10, 10, true, 0);
    ASSERT_TRUE(world.renderer->BeginDraw());
    t->DrawSprite(50, 50, 1.0f, 1.0f, 0.0f, 0);  // a frame, but no 2D block
    EXPECT_TRUE(world.PendingQuads().empty());
    world.renderer->EndDraw();
    EXPECT_TRUE(world.effect->blendModes.empty());

    ASSERT_TRUE(world.Begin2dFrame());
    world.renderer->PushClipRect(TRect(0, 0, 100, 100));  // before the batch: a push flushes it
    world.effect->SetBlendMode(2);
    t->DrawSprite(50, 50, 0.5f, 1.0f, 0.0f, 0);
    std::vector<std::vector<T2dVertex>> quads = world.PendingQuads();
    ASSERT_EQ(quads.size(), 1u);
    // The sprite is centred on its position: 50 - 10 / 2 = 45. An alpha of 0.5 is 127.5 of 255,
    // cut down to 127.
    EXPECT_FLOAT_EQ(quads[0][0].x, 45.0f);
    EXPECT_EQ(quads[0][0].color >> 24, 127u);
    ASSERT_EQ(world.effect->blendModes.size(), 1u);
    EXPECT_EQ(world.effect->blendModes[0], 2);  // the effect's own

    SetSetting("softwaretextureculling", "1");
    // The culling setting is kept once read, so the stored copy must be dropped before the change
    // can take effect.
    TSurfaceTexture::ResetCachedSettings();
    t->DrawSprite(200, 50, 1.0f, 1.0f, 0.0f, 0);  // wholly right of the clip
    t->DrawSprite(105, 50, 1.0f, 1.0f, 0.0f, 0);  // touches its edge: drawn
    // The sprite at 200 covers 195 to 205, past the clip's right edge of 100, and is dropped. The
    // one at 105 covers 100 to 110 and stays. With the first sprite still pending that makes 2.
    EXPECT_EQ(world.PendingQuads().size(), 2u);
    SetSetting("fixdrawsprite", "1");
    t->DrawSprite(50, 50, 1.0f, 1.0f, 0.0f, 0);
    EXPECT_EQ(world.effect->blendModes.back(), 0);  // this quad's own
    EXPECT_EQ(world.effect->GetBlendMode(), 2);     // and the effect's back afterwards
    world.renderer->PopClipRect();
    world.EndFrame();
}

// --- null texture and atlas rectangles ------------------------------------------------

TEST_F(TextureTest, NullTextureIsNothing) {
    std::shared_ptr<TTexture> n = GetNullTexture();
    EXPECT_EQ(n, GetNullTexture());
    EXPECT_STREQ(n->GetClassName(), "TNullTexture");
    EXPECT_TRUE(n->IsClass(TTexture::TypeId()));
    EXPECT_TRUE(n->IsClass(TAsset::TypeId()));
    // Code that needs a TSurfaceTexture can tell the null texture apart by its class, although it
    // passes as a TTexture.
    EXPECT_FALSE(n->IsClass(TSurfaceTexture::TypeId()));
    EXPECT_TRUE(n->IsNoRotate());
    EXPECT_EQ(n->GetWidth(), 0u);
    float uv[4];
    // A false return means there is no rectangle, so uv must not be read afterwards. The rotation
    // pointer may be null.
    EXPECT_FALSE(n->GetSourceRect(uv, nullptr));
}

TEST_F(TextureTest, RotatedAtlasRectangleReportsItsUprightSizeAndDrawsThroughThePage) {
    world.UseNullDevice();
    std::shared_ptr<TTexture> page = TTexture::Create(64, 64, true, 0);
    // Left, top, right and bottom in the page's pixels.
    const int32_t rect[4] = {8, 4, 28, 34};  // 20 wide, 30 high in the page
    std::shared_ptr<TProxyTexture> r = TProxyTexture::Create("atlas/piece.png?norotate", page, rect, true);
    ASSERT_TRUE(r);
    // The piece lies in the page turned by a quarter, so its own width is the rectangle's height,
    // 34 - 4 = 30, and its height is 28 - 8 = 20.
    EXPECT_EQ(r->GetWidth(), 30u);
    EXPECT_EQ(r->GetHeight(), 20u);
    EXPECT_TRUE(r->IsNoRotate());
    EXPECT_EQ(TProxyTexture::Find("atlas/piece"), r);  // aliases
    // Both lead to the page's surface: the rectangle has none of its own.
    EXPECT_EQ(TSurfaceTexture::GetSurfaceTexture(r), TSurfaceTexture::GetSurfaceTexture(page));
    float uv[4];
    bool rotated = false;
    ASSERT_TRUE(r->GetSourceRect(uv, &rotated));
    EXPECT_TRUE(rotated);
    EXPECT_FLOAT_EQ(uv[0], 8.0f / 64);
    // The last two values are a size and not a corner: 30 is the rectangle's height in the page,
    // not its bottom edge at 34. They stay in the page's orientation, and the rotated flag tells
    // the caller to turn them.
    EXPECT_FLOAT_EQ(uv[3], 30.0f / 64);
    uint32_t* p = nullptr;
    int pitch = 0;
    EXPECT_FALSE(r->Lock(&p, &pitch, 1));

    ASSERT_TRUE(world.Begin2dFrame());
    r->Draw(TDrawSpec(TVec2(100, 100), 1.0f, 1.0f, 0));
    // Taken before EndFrame, while the quad is still waiting to be drawn.
    std::vector<std::vector<T2dVertex>> quads = world.PendingQuads();
    world.EndFrame();
    ASSERT_EQ(quads.size(), 1u);
    const auto& q = quads[0];
    // Upright on screen: 30 wide, 20 high, centred on (100, 100).
    EXPECT_FLOAT_EQ(std::min({q[0].x, q[1].x, q[2].x, q[3].x}), 85.0f);
    // Half of the upright size goes to each side of the centre: 100 - 30 / 2 = 85 on the left, 100
    // + 20 / 2 = 110 at the bottom.
    EXPECT_FLOAT_EQ(std::max({q[0].y, q[1].y, q[2].y, q[3].y}), 110.0f);
    // Corner 0 (the page rectangle's top-left texel) lands on the top right.
    EXPECT_FLOAT_EQ(q[0].x, 115.0f);
    // From the page's top left to the screen's top right, at (100 + 15, 100 - 10), is a quarter
    // turn clockwise. The texture coordinates below stay those of the page.
    EXPECT_FLOAT_EQ(q[0].y, 90.0f);
    EXPECT_FLOAT_EQ(q[0].u, 8.0f / 64);
    EXPECT_FLOAT_EQ(q[0].v, 4.0f / 64);
}

}  // namespace
}  // namespace VO50::test
