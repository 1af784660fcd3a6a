// A texture loaded from a file, drawn on the GL device and read back.

#include <gtest/gtest.h>

#include "tests/core/render/support/BackendTestSupport.h"
#include "tests/core/render/support/TextureTestSupport.h"

namespace VO50::test {
namespace {

uint32_t Pattern(uint32_t x, uint32_t y) {
    return 0xFF000000u | (x * 37u % 256) << 16 | (y * 23u % 256) << 8 | ((x ^ y) * 11u % 256);
}

// The picture alone at (5, 9) on black; the frame read back.
std::vector<uint32_t> DrawAlone(TextureWorld& world, TSurfaceTexture& t) {
    EXPECT_TRUE(world.renderer->BeginDraw());
    world.device->Clear(gpu::ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    EXPECT_TRUE(world.renderer->Begin2d());
    t.Draw(TDrawSpec(TVec2(5, 9), 1.0f, 1.0f, kDrawOrigin));
    world.renderer->End2d();
    world.renderer->EndDraw();
    std::vector<uint32_t> px;
    uint32_t sw = 0, sh = 0;
    EXPECT_EQ(world.device->ReadBackBuffer(px, sw, sh), gpu::Result::Ok);
    return px;
}

TEST(TextureGlTest, DrawnTextureMatchesItsFilePixels) {
    TextureWorld world;
    std::string error;
    ASSERT_TRUE(world.UseGlDevice(64, 48, &error)) << "no GL device: " << error;

    for (bool odd : {false, true}) {
        const std::string name = odd ? "gl/odd.png" : "gl/even.png";
        const uint32_t w = odd ? 13 : 16, h = odd ? 7 : 12;
        world.AddPng(name, w, h, Pattern, false);
        std::shared_ptr<TSurfaceTexture> t = TSurfaceTexture::Get(name.c_str(), true);
        ASSERT_TRUE(t);

        const std::vector<uint32_t> px = DrawAlone(world, *t);
        const uint32_t sw = 64, sh = 48;
        ASSERT_EQ(px.size(), size_t{sw * sh});
        int wrong = 0;
        for (uint32_t y = 0; y < sh; ++y)
            for (uint32_t x = 0; x < sw; ++x) {
                const bool inside = x >= 5 && x < 5 + w && y >= 9 && y < 9 + h;
                const uint32_t expected = inside ? Pattern(x - 5, y - 9) : 0xFF000000u;
                if (!Near(px[y * sw + x] | 0xFF000000u, expected, 2) && ++wrong < 5)
                    ADD_FAILURE() << name << " at " << x << "," << y << ": " << Hex(px[y * sw + x])
                                  << " want " << Hex(expected);
            }
        EXPECT_EQ(wrong, 0) << name;
    }
}

// A picture drawn lives in the driver's memory only: it still draws, its
// pixels read back as its file's (a click mask reads them), a write to them
// shows, and it can still be the pointer.
TEST(TextureGlTest, DrawnPictureReadsItsPixelsFromItsFileAgain) {
    TextureWorld world;
    std::string error;
    ASSERT_TRUE(world.UseGlDevice(64, 48, &error)) << "no GL device: " << error;
    auto translucent = [](uint32_t x, uint32_t y) { return (Pattern(x, y) & 0x00FFFFFFu) | (x * 19u) << 24; };
    world.AddPng("gl/kept.png", 13, 7, Pattern, false);
    world.AddPng("gl/faded.png", 9, 5, translucent, true);
    auto draw = [&](TSurfaceTexture& t) { return DrawAlone(world, t); };
    struct Case {
        const char* name;
        uint32_t w, h;
        uint32_t (*pixel)(uint32_t, uint32_t);
    };
    for (const Case& c : {Case{"gl/kept.png", 13, 7, Pattern}, Case{"gl/faded.png", 9, 5, +translucent}}) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<TSurfaceTexture> t = TSurfaceTexture::Get(c.name, true);
        ASSERT_TRUE(t && t->GetDeviceTexture());
        std::vector<uint32_t> px = draw(*t);
        // Drawn over black: the colour weighed by its alpha.
        const uint32_t src = c.pixel(3, 3), a = src >> 24;
        auto weigh = [a](uint32_t v, int shift) { return ((v >> shift & 0xFFu) * a + 127) / 255 << shift; };
        const uint32_t want = 0xFF000000u | weigh(src, 16) | weigh(src, 8) | weigh(src, 0);
        EXPECT_TRUE(Near(px[12 * 64 + 8] | 0xFF000000u, want, 3))
            << Hex(px[12 * 64 + 8]) << " want " << Hex(want);
        EXPECT_TRUE(t->GetDeviceTexture()->AreTexelsDropped());
        std::vector<uint32_t> read = ReadPixels(*t);
        ASSERT_EQ(read.size(), size_t(c.w) * c.h);
        int wrong = 0;
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x)
                if (read[y * c.w + x] != c.pixel(x, y) && ++wrong < 4)
                    ADD_FAILURE() << x << "," << y << ": " << Hex(read[y * c.w + x]) << " want "
                                  << Hex(c.pixel(x, y));
        EXPECT_EQ(wrong, 0);
    }

    // Written after the driver took it: the frame shows the write.
    std::shared_ptr<TSurfaceTexture> t = TSurfaceTexture::Get("gl/kept.png", true);
    uint32_t* p = nullptr;
    int pitch = 0;
    ASSERT_TRUE(t->Lock(&p, &pitch, 0));
    p[3 * pitch + 3] = 0xFFFFFFFFu;
    t->Unlock();
    std::vector<uint32_t> px = draw(*t);
    EXPECT_TRUE(Near(px[12 * 64 + 8] | 0xFF000000u, 0xFFFFFFFFu, 2)) << Hex(px[12 * 64 + 8]);
    EXPECT_TRUE(Near(px[12 * 64 + 9] | 0xFF000000u, Pattern(4, 3), 2)) << Hex(px[12 * 64 + 9]);
    EXPECT_EQ(ReadPixels(*t)[3 * 13 + 3], 0xFFFFFFFFu);

    // The pointer from a picture whose pixels went with the upload.
    world.AddPng("gl/pointer.png", 8, 8, Pattern, true);
    std::shared_ptr<TSurfaceTexture> pointer = TSurfaceTexture::Get("gl/pointer.png", true);
    ASSERT_TRUE(pointer);
    draw(*pointer);
    EXPECT_TRUE(pointer->GetDeviceTexture()->AreTexelsDropped());
    world.impl.SetCursorTexture(pointer, 1, 1);
    EXPECT_EQ(world.files.Log().find("DX Error"), std::string::npos) << world.files.Log();
}

// A picture whose file went after the driver took it still draws; reading its
// pixels fails with a line naming it.
TEST(TextureGlTest, PictureWhoseFileWentStillDrawsAndSaysWhyItCannotBeRead) {
    TextureWorld world;
    std::string error;
    ASSERT_TRUE(world.UseGlDevice(64, 48, &error)) << "no GL device: " << error;
    world.AddPng("gl/gone.png", 13, 7, Pattern, false);
    std::shared_ptr<TSurfaceTexture> t = TSurfaceTexture::Get("gl/gone.png", true);
    ASSERT_TRUE(t);
    auto draw = [&] { return DrawAlone(world, *t); };
    draw();
    RegisterMemoryFile(str("gl/gone.png"), nullptr, 0);
    EXPECT_TRUE(ReadPixels(*t).empty());
    EXPECT_NE(world.files.Log().find("could not read gl/gone.png again for its pixels"), std::string::npos)
        << world.files.Log();
    const std::vector<uint32_t> px = draw();
    EXPECT_TRUE(Near(px[12 * 64 + 8] | 0xFF000000u, Pattern(3, 3), 2)) << Hex(px[12 * 64 + 8]);
}

}  // namespace
}  // namespace VO50::test
