// A texture loaded from a file, drawn on the GL device and read back.

#include <gtest/gtest.h>

#include "tests/core/render/support/BackendTestSupport.h"
#include "tests/core/render/support/TextureTestSupport.h"

namespace VO50::test {
namespace {

uint32_t Pattern(uint32_t x, uint32_t y) {
    return 0xFF000000u | (x * 37u % 256) << 16 | (y * 23u % 256) << 8 | ((x ^ y) * 11u % 256);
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

        ASSERT_TRUE(world.renderer->BeginDraw());
        ASSERT_EQ(world.device->Clear(gpu::ClearFlag::Target, 0xFF000000u, 1.0f, 0), gpu::Result::Ok);
        ASSERT_TRUE(world.renderer->Begin2d());
        TDrawSpec spec(TVec2(5, 9), 1.0f, 1.0f, kDrawOrigin);
        t->Draw(spec);
        world.renderer->End2d();
        world.renderer->EndDraw();

        std::vector<uint32_t> px;
        uint32_t sw = 0, sh = 0;
        ASSERT_EQ(world.device->ReadBackBuffer(px, sw, sh), gpu::Result::Ok);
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

}  // namespace
}  // namespace VO50::test
