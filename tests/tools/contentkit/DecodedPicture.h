// A picture the content kit wrote, decoded by the engine's own codecs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/foundation/str.h"
#include "core/render/ImageCodecs.h"

namespace contentkit::test {

struct Picture {
    std::vector<uint32_t> pixels;  // 0xAARRGGBB
    uint32_t width = 0, height = 0;
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

inline Picture Decode(const std::filesystem::path& path) {
    Picture image;
    uint32_t* pixels = nullptr;
    bool alpha = false;
    const VO50::str name = VO50::str("::") + path.string().c_str();
    const bool ok = path.extension() == ".jpg"
                        ? VO50::LoadJpegImage(name, pixels, image.width, image.height)
                        : VO50::LoadPngImage(name, pixels, image.width, image.height, alpha);
    EXPECT_TRUE(ok) << path;
    if (ok) image.pixels.assign(pixels, pixels + size_t(image.width) * image.height);
    VO50::FreeDecodedPixels(pixels, name);
    return image;
}

// The HUD's band and star where scripts/play/hud.lua places them: where
// they are opaque the player sees the HUD, not the scene, and a press there
// is meant for the HUD.
class HudCover {
public:
    explicit HudCover(const std::filesystem::path& assets)
        : layers{{Decode(assets / "images/hud/hud_bg.png"), 0, 552},
                 {Decode(assets / "images/hud/hud_fg.png"), 0, 642}} {}
    bool Covers(int x, int y) const {
        for (const Layer& l : layers) {
            const int lx = x - l.x, ly = y - l.y;
            if (lx >= 0 && ly >= 0 && lx < int(l.picture.width) && ly < int(l.picture.height) &&
                (l.picture.At(uint32_t(lx), uint32_t(ly)) >> 24) >= 127)
                return true;
        }
        return false;
    }

private:
    struct Layer {
        Picture picture;
        int x, y;
    };
    Layer layers[2];
};

}  // namespace contentkit::test
