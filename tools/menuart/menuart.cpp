// Paints the menu screen's pictures: the backdrop, the three faces of a
// push button (normal, pressed, under the pointer) and the soft spark of the
// menu's particle effect. Everything is computed here, so the pictures are
// ours and can be made again at any time:
//   menuart <folder>   writes background.png, button0.png, button1.png,
//                      button2.png and spark.png into <folder> (e.g.
//                      assets/images).
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

struct Picture {
    int width;
    int height;
    std::vector<Rgba> pixels;
    Picture(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), Rgba{0, 0, 0, 255}) {}
    Rgba& At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

uint8_t Mix(uint8_t a, uint8_t b, double t) {
    return uint8_t(std::lround(a + (b - a) * t));
}

Rgba Mix(Rgba a, Rgba b, double t) {
    return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t), Mix(a.a, b.a, t)};
}

bool WritePng(const std::string& path, const Picture& picture) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::fprintf(stderr, "cannot encode %s\n", path.c_str());
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png,
                      reinterpret_cast<png_const_bytep>(&picture.pixels[size_t(y) * size_t(picture.width)]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
}

// Dusk over a calm sea: a sky gradient, a low sun and soft bands of water.
Picture Backdrop(int width, int height) {
    Picture p(width, height);
    const Rgba skyTop{24, 32, 78, 255};
    const Rgba skyLow{206, 120, 92, 255};
    const Rgba seaTop{52, 70, 120, 255};
    const Rgba seaLow{14, 22, 48, 255};
    const int horizon = height * 62 / 100;
    const double sunX = width * 0.5, sunY = horizon - height * 0.04, sunR = height * 0.11;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgba c;
            if (y < horizon) {
                c = Mix(skyTop, skyLow, std::pow(double(y) / horizon, 1.6));
                const double d = std::hypot(x - sunX, y - sunY);
                if (d < sunR)
                    c = Mix(c, Rgba{255, 214, 140, 255}, 0.9);
                else if (d < sunR * 2.5)
                    c = Mix(c, Rgba{255, 190, 120, 255}, 0.35 * (1.0 - (d - sunR) / (sunR * 1.5)));
            } else {
                const double t = double(y - horizon) / (height - horizon);
                c = Mix(seaTop, seaLow, t);
                // Ripples: thin lighter bands that thicken towards the viewer.
                const double wave = std::sin(y * (0.35 - 0.25 * t) + std::sin(x * 0.02) * 2.0);
                if (wave > 0.85) c = Mix(c, Rgba{170, 120, 110, 255}, 0.25 * (1.0 - t));
            }
            p.At(x, y) = c;
        }
    }
    return p;
}

// A rounded plate with a rim; face and rim colours tell the states apart.
Picture ButtonFace(int width, int height, Rgba top, Rgba bottom, Rgba rim) {
    Picture p(width, height);
    const double radius = height * 0.3;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Distance outside the rounded rectangle (negative inside).
            const double cx = std::max(radius, std::min(double(width) - radius, x + 0.5));
            const double cy = std::max(radius, std::min(double(height) - radius, y + 0.5));
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) - radius;
            Rgba c = Mix(top, bottom, double(y) / (height - 1));
            if (d > -3.0) c = rim;
            const double coverage = std::clamp(0.5 - d, 0.0, 1.0);
            c.a = uint8_t(std::lround(255 * coverage));
            p.At(x, y) = c;
        }
    }
    return p;
}

// White, opaque in the middle and fading smoothly to nothing at the rim:
// particles tint it with their own colour.
Picture Spark(int side) {
    Picture p(side, side);
    const double centre = side / 2.0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre) / centre;
            const double t = std::clamp(1.0 - d, 0.0, 1.0);
            p.At(x, y) = Rgba{255, 255, 255, uint8_t(std::lround(255 * t * t))};
        }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: menuart <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int bw = 240, bh = 64;
    const bool ok =
        WritePng(folder + "/background.png", Backdrop(1024, 768)) &&
        WritePng(folder + "/button0.png", ButtonFace(bw, bh, Rgba{92, 60, 140, 255}, Rgba{52, 30, 90, 255},
                                                     Rgba{230, 200, 150, 255})) &&
        WritePng(folder + "/button1.png", ButtonFace(bw, bh, Rgba{40, 22, 70, 255}, Rgba{70, 44, 110, 255},
                                                     Rgba{200, 170, 120, 255})) &&
        WritePng(folder + "/button2.png", ButtonFace(bw, bh, Rgba{128, 90, 180, 255}, Rgba{76, 48, 124, 255},
                                                     Rgba{255, 232, 180, 255})) &&
        WritePng(folder + "/spark.png", Spark(16));
    return ok ? 0 : 1;
}
