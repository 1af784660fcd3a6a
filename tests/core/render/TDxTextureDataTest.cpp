// Texture data: padding, masks, the format conversions, clear, copy, device
// loss, and the faults that must not pass for success.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/core/render/support/TextureTestSupport.h"

namespace VO50::test {
namespace {

uint32_t Gradient(uint32_t x, uint32_t y) {
    return 0xFF000000u | (x * 7u % 256) << 16 | (y * 5u % 256) << 8 | 0x40u;
}
uint32_t Red(uint32_t, uint32_t) {
    return 0xFFFF0000u;
}

class TextureDataTest : public ::testing::Test {
protected:
    TextureWorld world;
};

// --- padding ----------------------------------------------------------------------

struct PaddingCase {
    bool pow2, square;
    uint32_t w, h;
    unsigned tw, th;
};

TEST_F(TextureDataTest, DeviceRestrictionsPadTheImageAndScaleItsCoordinates) {
    const PaddingCase cases[] = {
        {true, false, 100, 50, 128, 64},  {true, true, 100, 50, 128, 128}, {false, true, 100, 50, 100, 100},
        {false, false, 100, 50, 100, 50}, {true, false, 1, 1, 2, 2},
    };
    int n = 0;
    for (const PaddingCase& c : cases) {
        TextureWorld w;
        gpu::Caps caps;
        caps.pow2Only = c.pow2;
        caps.squareOnly = c.square;
        w.UseNullDevice(caps);
        const std::string name = "pad/" + std::to_string(n++) + ".png";
        w.AddPng(name, c.w, c.h, Gradient);
        std::shared_ptr<TSurfaceTexture> t = TSurfaceTexture::Get(name.c_str(), true);
        ASSERT_TRUE(t) << name;
        unsigned tw = 0, th = 0;
        t->GetSurfaceSize(&tw, &th);
        EXPECT_EQ(tw, c.tw) << name;
        EXPECT_EQ(th, c.th) << name;
        EXPECT_EQ(t->GetWidth(), c.w);
        float uv[4];
        const bool padded = t->GetSourceRect(uv, nullptr);
        EXPECT_EQ(padded, tw != c.w || th != c.h) << name;
        if (padded) {
            EXPECT_FLOAT_EQ(uv[2], float(c.w) / float(tw));
            EXPECT_FLOAT_EQ(uv[3], float(c.h) / float(th));
        }
        // The image's last column and row are repeated once into the padding.
        gpu::GpuTexture* dev = static_cast<TDxTextureData*>(t->GetData())->GetSurface();
        gpu::LockedRect r;
        ASSERT_EQ(dev->LockRect(r, gpu::Lock::ReadOnly), gpu::Result::Ok);
        auto at = [&](unsigned x, unsigned y) {
            uint32_t v;
            std::memcpy(&v, static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, 4);
            return v;
        };
        if (tw > c.w) {
            EXPECT_EQ(at(c.w, 0), Gradient(c.w - 1, 0)) << name;
        }
        if (th > c.h) {
            EXPECT_EQ(at(0, c.h), Gradient(0, c.h - 1)) << name;
        }
        if (tw > c.w + 1) {
            EXPECT_EQ(at(c.w + 1, 0), 0u) << name;
        }
        dev->UnlockRect();
    }
}

// --- masks ------------------------------------------------------------------------------

TEST_F(TextureDataTest, JpegTakesItsAlphaFromTheMaskBesideIt) {
    world.UseNullDevice();
    world.AddJpeg("mk/door.jpg", 4, 2, 128);
    world.AddPng("mk/door.mask.png", 4, 2,
                 [](uint32_t x, uint32_t) { return 0xFF000000u | (x * 80u) << 16; });
    std::shared_ptr<TSurfaceTexture> t = TSurfaceTexture::Get("mk/door.jpg", true);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->HasAlpha());
    std::vector<uint32_t> px = ReadPixels(*t);
    ASSERT_EQ(px.size(), 8u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(px[i] >> 24, (i % 4) * 80u) << i;

    std::shared_ptr<TSurfaceTexture> opaque = TSurfaceTexture::Get("mk/door.jpg?noalpha", true);
    ASSERT_TRUE(opaque);
    EXPECT_FALSE(opaque->HasAlpha());
    for (uint32_t p : ReadPixels(*opaque)) EXPECT_EQ(p >> 24, 0xFFu);
}

TEST_F(TextureDataTest, MaskOfAnotherSizeIsMergedWhereTheyOverlapAndLogged) {
    world.UseNullDevice();
    world.AddPng("mk/img.png", 4, 4, Red);
    world.AddPng("mk/small.png", 2, 3, [](uint32_t, uint32_t) { return 0xFF100000u; });
    std::shared_ptr<TTexture> t = TTexture::GetWithMask("mk/img.png", "mk/small.png");
    ASSERT_TRUE(t);
    EXPECT_EQ(t, TTexture::Find("mk/img.png?mask=mk/small.png"));
    const std::vector<uint32_t> px = ReadPixels(*t);  // loads on first use
    ASSERT_EQ(px.size(), 16u);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(px[y * 4 + x] >> 24, (x < 2 && y < 3) ? 0x10u : 0xFFu) << x << "," << y;
    EXPECT_NE(world.files.Log().find("ERROR: Attempting to merge two textures that don't have identical "
                                     "dimensions! [mk/img.png][mk/small.png]"),
              std::string::npos);
}

TEST_F(TextureDataTest, MissingOrBrokenMaskFailsTheLoad) {
    world.UseNullDevice();
    world.AddPng("mk/img.png", 4, 4, Red);
    world.files.Add("mk/broken.png", Bytes{9, 9, 9});
    EXPECT_FALSE(TSurfaceTexture::Get("mk/img.png?mask=mk/none.png", true));
    EXPECT_FALSE(TSurfaceTexture::Get("mk/img.png?mask=mk/broken.png", true));
}

// --- conversions ------------------------------------------------------------------------

// What a channel value becomes after a trip through a channel of this mask.
uint32_t Quantised(uint32_t v, uint32_t mask) {
    const int w = std::popcount(mask);
    if (w >= 8) return v;
    return (v >> (8 - w)) << (8 - w);
}

TEST_F(TextureDataTest, EveryFormatOfTheTableRoundTripsWithEdgeReplication) {
    const gpu::Format formats[] = {gpu::Format::R8G8B8,   gpu::Format::A8R8G8B8, gpu::Format::X8R8G8B8,
                                   gpu::Format::R5G6B5,   gpu::Format::X1R5G5B5, gpu::Format::A1R5G5B5,
                                   gpu::Format::A4R4G4B4, gpu::Format::X4R4G4B4, gpu::Format::A2B10G10R10,
                                   gpu::Format::A8B8G8R8, gpu::Format::X8B8G8R8, gpu::Format::A2R10G10B10};
    const uint32_t image[2 * 3] = {0xC0FF8040u, 0x40123456u, 0xFFFFFFFFu,
                                   0x00000000u, 0x80ABCDEFu, 0xFF7F7F7Fu};
    for (gpu::Format f : formats) {
        const TFormatMasks m = GetFormatMasks(f);
        ASSERT_NE(m.bits, 0) << int(f);
        gpu::TextureDesc desc;
        desc.width = 4;
        desc.height = 4;
        desc.format = f;
        const int bpp = m.bits / 8;
        std::vector<uint8_t> surface(16 * 4 * 4, 0xEE);
        gpu::LockedRect rect;
        rect.pitch = 16;
        rect.bits = surface.data();
        for (bool alpha : {true, false}) {
            ASSERT_TRUE(WritePixels(rect, desc, 3, 2, alpha, image)) << int(f);
            std::vector<uint32_t> back(16);
            ASSERT_TRUE(ExtractSurface(f, 4, 4, alpha, back.data(), rect));
            for (uint32_t y = 0; y < 3; ++y)
                for (uint32_t x = 0; x < 4; ++x) {
                    // Column 3 repeats column 2; row 2 repeats row 1.
                    const uint32_t src = image[std::min(y, 1u) * 3 + std::min(x, 2u)];
                    const uint32_t got = back[y * 4 + x];
                    const uint32_t r = Quantised((src >> 16) & 0xFF, m.red);
                    const uint32_t g = Quantised((src >> 8) & 0xFF, m.green);
                    const uint32_t b = Quantised(src & 0xFF, m.blue);
                    const uint32_t a = (alpha && m.alpha && bpp != 3) ? Quantised(src >> 24, m.alpha) : 255u;
                    EXPECT_EQ(got, (a << 24) | (r << 16) | (g << 8) | b)
                        << "format " << int(f) << " alpha " << alpha << " at " << x << "," << y;
                }
            // The row below the replicated one is untouched.
            for (int i = 0; i < 4 * bpp; ++i) EXPECT_EQ(surface[3 * 16 + i], 0xEE) << int(f);
            // An alpha format written without alpha stores its full alpha mask.
            if (!alpha && m.alpha) {
                uint32_t raw = 0;
                std::memcpy(&raw, surface.data(), bpp);
                EXPECT_EQ(raw & m.alpha, m.alpha) << int(f);
            }
        }
    }
}

TEST_F(TextureDataTest, FormatsWithoutAnEntryAreRefused) {
    uint32_t out[4];
    uint8_t surface[16] = {};
    gpu::LockedRect rect;
    rect.pitch = 4;
    rect.bits = surface;
    EXPECT_FALSE(ExtractSurface(gpu::Format::A8R3G3B2, 2, 2, true, out, rect));
    EXPECT_NE(world.files.Log().find("ExtractSurface Encountered unknown format: " +
                                     std::to_string(int(gpu::Format::A8R3G3B2))),
              std::string::npos);
    EXPECT_EQ(GetFormatMasks(gpu::Format::A8).bits, 0);
}

TEST_F(TextureDataTest, ChooseFormatsTakesTheFirstSupportedCandidates) {
    gpu::NullDevice& d = world.UseNullDevice();
    d.SetFormatSupported(gpu::Format::A8R8G8B8, false, false);
    d.SetFormatSupported(gpu::Format::A8B8G8R8, false, false);
    d.SetFormatSupported(gpu::Format::X8R8G8B8, false, false);
    d.SetFormatSupported(gpu::Format::X8B8G8R8, false, false);
    d.SetFormatSupported(gpu::Format::R8G8B8, false, false);
    ASSERT_TRUE(TDxTextureData::ChooseFormats(d));
    EXPECT_EQ(TDxTextureData::GetAlphaFormat(), gpu::Format::A1R5G5B5);
    EXPECT_EQ(TDxTextureData::GetOpaqueFormat(), gpu::Format::R5G6B5);

    // A texture in a converted format: locks go through a copy and back.
    world.AddPng("fmt/g.png", 5, 3, Gradient, false);
    std::shared_ptr<TSurfaceTexture> t = TSurfaceTexture::Get("fmt/g.png", true);
    ASSERT_TRUE(t);
    EXPECT_EQ(static_cast<TDxTextureData*>(t->GetData())->GetSurface()->GetFormat(), gpu::Format::R5G6B5);
    std::vector<uint32_t> px = ReadPixels(*t);
    ASSERT_EQ(px.size(), 15u);
    EXPECT_EQ(px[14], 0xFF000000u | ((4 * 7u) & 0xF8) << 16 | ((2 * 5u) & 0xFC) << 8 | (0x40 & 0xF8));
    t->Clear();
    for (uint32_t p : ReadPixels(*t)) EXPECT_EQ(p, 0xFF000000u);  // opaque format: black

    for (gpu::Format f : {gpu::Format::A1R5G5B5, gpu::Format::A4R4G4B4, gpu::Format::A8R3G3B2,
                          gpu::Format::A2B10G10R10, gpu::Format::A2R10G10B10})
        d.SetFormatSupported(f, false, false);
    EXPECT_FALSE(TDxTextureData::ChooseFormats(d));
    TDxTextureData::ChooseFormats(*world.device);
}

// --- clear and copy ------------------------------------------------------------------------

TEST_F(TextureDataTest, ClearZeroesEveryPixel) {
    world.UseNullDevice();
    world.AddPng("c/a.png", 3, 3, Red);
    std::shared_ptr<TSurfaceTexture> t = TSurfaceTexture::Get("c/a.png", true);
    ASSERT_TRUE(t);
    t->Clear();
    for (uint32_t p : ReadPixels(*t)) EXPECT_EQ(p, 0u);
}

struct CopyCase {
    const char* what;
    int x, y;
    bool hasRect;
    int32_t rect[4];
    int copiedLeft, copiedTop, copiedRight, copiedBottom;  // destination pixels written
};

TEST_F(TextureDataTest, CopyToClipsToBothTextures) {
    world.UseNullDevice();
    world.AddPng("c/src.png", 4, 4, [](uint32_t x, uint32_t y) { return 0xFF000000u | (y * 4 + x + 1); });
    std::shared_ptr<TSurfaceTexture> src = TSurfaceTexture::Get("c/src.png", true);
    ASSERT_TRUE(src);
    const CopyCase cases[] = {
        {"whole", 1, 2, false, {}, 1, 2, 5, 6},
        {"off the right and bottom", 4, 5, false, {}, 4, 5, 6, 6},
        {"negative position", -2, -1, false, {}, 0, 0, 2, 3},
        {"source rectangle beyond the source", 0, 0, true, {2, 2, 9, 9}, 0, 0, 2, 2},
        {"nothing left", 6, 0, false, {}, 0, 0, 0, 0},
    };
    for (const CopyCase& c : cases) {
        std::shared_ptr<TTexture> dst = TTexture::Create(6, 6, true, 0);
        src->CopyTo(c.x, c.y, c.hasRect ? c.rect : nullptr, dst);
        const std::vector<uint32_t> px = ReadPixels(*dst);
        const int rl = c.hasRect ? std::max(c.rect[0], 0) : 0, rt = c.hasRect ? std::max(c.rect[1], 0) : 0;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool in =
                    x >= c.copiedLeft && x < c.copiedRight && y >= c.copiedTop && y < c.copiedBottom;
                // Source pixel for destination (x, y).
                const int sx = x - std::max(c.x, 0) + rl + std::max(-c.x, 0);
                const int sy = y - std::max(c.y, 0) + rt + std::max(-c.y, 0);
                const uint32_t expected = in ? 0xFF000000u | uint32_t(sy * 4 + sx + 1) : 0u;
                EXPECT_EQ(px[y * 6 + x], expected) << c.what << " at " << x << "," << y;
            }
    }
}

TEST_F(TextureDataTest, CopyIntoADestinationThatCannotBeLockedCopiesNothing) {
    world.UseNullDevice();
    std::shared_ptr<TTexture> src = TTexture::Create(4, 4, true, 0);
    std::shared_ptr<TTexture> target = TTexture::Create(4, 4, true, 1);  // locks only read-only
    src->CopyTo(0, 0, nullptr, target);
    EXPECT_FALSE(src->IsLocked());
    EXPECT_EQ(world.Lock().GetLockCount(), 0);
    // During a frame on the main thread nothing is copied either.
    std::shared_ptr<TTexture> plain = TTexture::Create(4, 4, true, 0);
    world.AddPng("c/r.png", 4, 4, Red);
    std::shared_ptr<TSurfaceTexture> red = TSurfaceTexture::Get("c/r.png", true);
    ASSERT_TRUE(world.renderer->BeginDraw());
    red->CopyTo(0, 0, nullptr, plain);
    world.renderer->EndDraw();
    for (uint32_t p : ReadPixels(*plain)) EXPECT_EQ(p, 0u);
    red->CopyTo(0, 0, nullptr, plain);
    for (uint32_t p : ReadPixels(*plain)) EXPECT_EQ(p, 0xFFFF0000u);
}

// --- faults ---------------------------------------------------------------------------------

TEST_F(TextureDataTest, ImageTheDeviceCannotHoldFailsInsteadOfLoadingEmpty) {
    gpu::Caps caps;
    caps.maxTextureWidth = caps.maxTextureHeight = 64;
    world.UseNullDevice(caps);
    world.AddPng("f/wide.png", 100, 10, Red);
    EXPECT_FALSE(TSurfaceTexture::Get("f/wide.png", true));
    EXPECT_NE(world.files.Log().find("DX Error: "), std::string::npos);
    EXPECT_NE(world.files.Log().find("File dxtexturedata"), std::string::npos);
    // Blank textures of refused sizes are refused, never rounded past the limits.
    EXPECT_FALSE(TTexture::Create(0x80000001u, 4, true, 0));
    EXPECT_FALSE(TTexture::Create(0, 4, true, 0));
    EXPECT_NE(world.files.Log().find("TDxTextureData::Create refused a"), std::string::npos);
}

// --- upload --------------------------------------------------------------------------------

uint32_t Translucent(uint32_t x, uint32_t y) {
    return ((x * 40u + y * 9u) & 255u) << 24 | (x * 31u % 256) << 16 | (y * 17u % 256) << 8 | 0x21u;
}

// Whether the surface is exactly the image's size (the decoded block can be
// the surface) or larger (the block is copied in), the surface's texels are
// the same words, down to the unused byte of an opaque format.
TEST_F(TextureDataTest, SurfaceWordsAreTheSameForExactAndPaddedSurfaces) {
    struct Case {
        const char* name;
        bool fileAlpha;
        const char* options;
        gpu::Format format;
        uint32_t (*expected)(uint32_t x, uint32_t y);
    };
    const Case cases[] = {
        {"up/alpha.png", true, "", gpu::Format::A8R8G8B8, Translucent},
        {"up/opaque.png", false, "", gpu::Format::X8R8G8B8,
         [](uint32_t x, uint32_t y) { return Translucent(x, y) & 0x00FFFFFFu; }},
        {"up/noalpha.png", true, "?noalpha", gpu::Format::X8R8G8B8,
         [](uint32_t x, uint32_t y) { return Translucent(x, y) & 0x00FFFFFFu; }},
    };
    for (bool pow2 : {false, true}) {
        for (const Case& c : cases) {
            TextureWorld w;
            gpu::Caps caps;
            caps.pow2Only = pow2;
            w.UseNullDevice(caps);
            w.AddPng(c.name, 6, 4, Translucent, c.fileAlpha);
            const std::string label = std::string(c.name) + (pow2 ? " padded" : " exact");
            std::shared_ptr<TSurfaceTexture> t =
                TSurfaceTexture::Get((std::string(c.name) + c.options).c_str(), true);
            ASSERT_TRUE(t) << label;
            gpu::GpuTexture* dev = static_cast<TDxTextureData*>(t->GetData())->GetSurface();
            ASSERT_NE(dev, nullptr) << label;
            EXPECT_EQ(dev->GetFormat(), c.format) << label;
            EXPECT_EQ(dev->GetWidth(), pow2 ? 8u : 6u) << label;
            gpu::LockedRect r;
            ASSERT_EQ(dev->LockRect(r, gpu::Lock::ReadOnly), gpu::Result::Ok);
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 6; ++x) {
                    uint32_t v;
                    std::memcpy(&v, static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, 4);
                    ASSERT_EQ(v, c.expected(x, y)) << label << " at " << x << "," << y;
                }
            dev->UnlockRect();
            // Drawn pixels read back opaque when the format has no alpha.
            const std::vector<uint32_t> px = ReadPixels(*t);
            ASSERT_EQ(px.size(), 24u) << label;
            const uint32_t alphaOr = c.format == gpu::Format::X8R8G8B8 ? 0xFF000000u : 0u;
            EXPECT_EQ(px[2 * 6 + 1], c.expected(1, 2) | alphaOr) << label;
        }
    }
}

// --- device loss ------------------------------------------------------------------------------

TEST_F(TextureDataTest, DeviceLossAndRestore) {
    gpu::NullDevice& d = world.UseNullDevice();
    world.AddPng("dl/file.png", 4, 2, Gradient);
    std::shared_ptr<TSurfaceTexture> file = TSurfaceTexture::Get("dl/file.png", true);
    std::shared_ptr<TTexture> blank = TTexture::Create(8, 8, true, 2);  // dynamic, default pool
    std::shared_ptr<TTexture> kept = TTexture::Create(4, 4, true, 5);   // keeps its surface, dynamic
    std::shared_ptr<TTexture> target = TTexture::Create(8, 8, true, 1);
    ASSERT_TRUE(file && blank && kept && target);
    const std::vector<uint32_t> filePixels = ReadPixels(*file);

    // Fill the blank and the keep-surface textures; only the kept pixels
    // (the ones made at creation) come back for the latter.
    auto fill = [](TTexture& t, uint32_t c) {
        uint32_t* p = nullptr;
        int pitch = 0;
        ASSERT_TRUE(t.Lock(&p, &pitch, 0));
        for (unsigned y = 0; y < t.GetHeight(); ++y)
            for (unsigned x = 0; x < t.GetWidth(); ++x) p[y * pitch + x] = c;
        t.Unlock();
    };
    fill(*blank, 0xFF00FF00u);
    auto* keptData = TSurfaceTexture::GetSurfaceTexture(kept)->GetData();
    ASSERT_EQ(keptData->keptPixels, nullptr);  // a blank texture has nothing decoded to keep

    d.SimulateDeviceLoss();
    EXPECT_EQ(file->GetDeviceTexture(), nullptr);
    EXPECT_EQ(blank->GetDeviceTexture(), nullptr);
    ASSERT_EQ(d.Reset(), gpu::Result::Ok);  // every default-pool texture was released

    // Blank ones are back at once and cleared; the file is read again.
    ASSERT_NE(blank->GetDeviceTexture(), nullptr);
    for (uint32_t p : ReadPixels(*blank)) EXPECT_EQ(p, 0u);
    ASSERT_NE(target->GetDeviceTexture(), nullptr);
    ASSERT_NE(kept->GetDeviceTexture(), nullptr);
    file->Load();
    world.manager.Update();
    EXPECT_EQ(file->GetState(), TAsset::kLoaded);
    ASSERT_NE(file->GetDeviceTexture(), nullptr);
    EXPECT_EQ(ReadPixels(*file), filePixels);
}

TEST_F(TextureDataTest, KeptSurfaceIsUploadedAgainAfterALoss) {
    gpu::NullDevice& d = world.UseNullDevice();
    // JPEG-2000 images keep their decoded pixels.
    world.files.Add("dl/k.jp2",
                    MakeJp2(3, 2, {{8, 1, 1, false}, {8, 1, 1, false}, {8, 1, 1, false}}, OPJ_CLRSPC_SRGB,
                            [](uint32_t x, uint32_t y, int c) { return int(x * 50 + y * 20 + c); }));
    std::shared_ptr<TSurfaceTexture> t = TSurfaceTexture::Get("dl/k.jp2", true);
    ASSERT_TRUE(t);
    ASSERT_NE(t->GetData()->keptPixels, nullptr);
    const std::vector<uint32_t> before = ReadPixels(*t);
    d.SimulateDeviceLoss();
    ASSERT_EQ(d.Reset(), gpu::Result::Ok);
    EXPECT_EQ(t->GetState(), TAsset::kLoaded);  // not queued: the kept pixels came back
    EXPECT_EQ(ReadPixels(*t), before);
}

TEST_F(TextureDataTest, TexturesMadeWhileTheDeviceIsLostWaitForTheReset) {
    gpu::NullDevice& d = world.UseNullDevice();
    world.AddPng("dl/late.png", 2, 2, Red);
    d.SimulateDeviceLoss();
    std::shared_ptr<TSurfaceTexture> t = TSurfaceTexture::Get("dl/late.png", true);
    ASSERT_TRUE(t);  // loaded without a device texture
    EXPECT_EQ(t->GetDeviceTexture(), nullptr);
    EXPECT_EQ(t->GetWidth(), 2u);
    ASSERT_EQ(d.Reset(), gpu::Result::Ok);
    world.manager.Update();
    t->Load();
    EXPECT_NE(t->GetDeviceTexture(), nullptr);
    EXPECT_EQ(ReadPixels(*t), std::vector<uint32_t>(4, 0xFFFF0000u));
}

}  // namespace
}  // namespace VO50::test
