// Paints the front end's pictures: the menu's backdrop, the four faces of a
// push button (normal, pressed, under the pointer, greyed), the soft spark of the
// menu's particle effect, the splash screen's emblem and glow, the panel
// behind the options and player screens, the faces of the player name
// buttons, the arrow buttons, the slider's knob and rail and the box of the
// text field. Everything is computed here, so the pictures are ours and can
// be made again at any time:
//   menuart <folder>   writes them into <folder> (e.g. assets/images): the
//                      menu's at the top, the others in "splash/" and "ui/"
//                      (which must exist).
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

// The studio emblem the splash assembles from its pixels: a ring around a
// mint leaf with its vein. Only the drawn shapes are opaque.
Picture Emblem(int side) {
    Picture p(side, side);
    const double c = side / 2.0, outer = side * 0.48, inner = side * 0.42;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c;
            const double d = std::hypot(dx, dy);
            Rgba colour{0, 0, 0, 0};
            if (d >= inner && d <= outer) colour = Rgba{232, 214, 160, 255};
            // The leaf: two circular arcs meeting at its tips, tilted.
            const double u = (dx + dy) / std::sqrt(2.0), v = (dy - dx) / std::sqrt(2.0);
            const double half = side * 0.3, bulge = side * 0.13;
            if (std::abs(u) < half) {
                const double edge = bulge * (1.0 - (u / half) * (u / half));
                if (std::abs(v) < edge) {
                    const double t = (u + half) / (2 * half);
                    colour = Mix(Rgba{92, 200, 150, 255}, Rgba{170, 240, 190, 255}, t);
                    if (std::abs(v) < side * 0.008 + 0.6) colour = Rgba{40, 120, 90, 255};
                }
            }
            p.At(x, y) = colour;
        }
    return p;
}

// The picture that fades in behind the formed emblem: a deep green glow.
Picture Glow(int width, int height) {
    Picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double dx = (x + 0.5 - width / 2.0) / (width / 2.0);
            const double dy = (y + 0.5 - height / 2.0) / (height / 2.0);
            const double t = std::clamp(1.0 - std::hypot(dx, dy), 0.0, 1.0);
            p.At(x, y) = Mix(Rgba{0, 0, 0, 255}, Rgba{24, 84, 70, 255}, t * t);
        }
    return p;
}

// An arrow (up or down) on a small plate.
Picture ArrowFace(int side, bool up, Rgba top, Rgba bottom, Rgba rim) {
    Picture p = ButtonFace(side, side, top, bottom, rim);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double fy = up ? (y + 0.5) / side : 1.0 - (y + 0.5) / side;
            const double fx = std::abs((x + 0.5) / side - 0.5);
            if (fy > 0.3 && fy < 0.7 && fx < (fy - 0.3) * 0.9) p.At(x, y) = Rgba{rim.r, rim.g, rim.b, 255};
        }
    return p;
}

// The slider's knob: a lit disc with a rim.
Picture Knob(int side, Rgba face) {
    Picture p(side, side);
    const double c = side / 2.0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
            const double light =
                std::clamp(1.0 - std::hypot(x + 0.5 - c * 0.7, y + 0.5 - c * 0.7) / side, 0.0, 1.0);
            Rgba colour = Mix(face, Rgba{255, 255, 255, 255}, light * 0.5);
            if (d > c - 2.5) colour = Rgba{230, 200, 150, 255};
            colour.a = uint8_t(std::lround(255 * std::clamp(c - d, 0.0, 1.0)));
            p.At(x, y) = colour;
        }
    return p;
}

// A piece of the slider's upright rail: its round top end, its middle (which
// the slider stretches) or its round bottom end. A dark groove with a light
// rim, so that it shows on the panel; a lying slider turns the pieces.
Picture Rail(int width, int height, int end) {
    Picture p(width, height);
    const double r = width / 2.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double d = std::abs(x + 0.5 - r) - r;
            if (end < 0 && y + 0.5 < r) d = std::hypot(x + 0.5 - r, y + 0.5 - r) - r;
            if (end > 0 && height - y - 0.5 < r) d = std::hypot(x + 0.5 - r, height - y - 0.5 - r) - r;
            Rgba colour = d > -2.5 ? Rgba{150, 120, 200, 255} : Rgba{12, 8, 24, 255};
            colour.a = uint8_t(std::lround(255 * std::clamp(0.5 - d, 0.0, 1.0)));
            p.At(x, y) = colour;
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
        // The greyed face of a button that cannot be used now.
        WritePng(folder + "/button3.png", ButtonFace(bw, bh, Rgba{88, 84, 96, 255}, Rgba{58, 56, 64, 255},
                                                     Rgba{130, 126, 120, 255})) &&
        WritePng(folder + "/spark.png", Spark(16)) && WritePng(folder + "/splash/emblem.png", Emblem(160)) &&
        WritePng(folder + "/splash/glow.png", Glow(512, 384)) &&
        WritePng(folder + "/ui/panel.png", ButtonFace(600, 480, Rgba{40, 30, 72, 255}, Rgba{22, 16, 44, 255},
                                                      Rgba{200, 170, 120, 255})) &&
        // Name buttons: off, pressed, under the pointer, on.
        WritePng(folder + "/ui/name0.png", ButtonFace(320, 52, Rgba{60, 44, 96, 255}, Rgba{40, 28, 70, 255},
                                                      Rgba{150, 130, 100, 255})) &&
        WritePng(folder + "/ui/name1.png", ButtonFace(320, 52, Rgba{30, 20, 56, 255}, Rgba{50, 34, 84, 255},
                                                      Rgba{200, 170, 120, 255})) &&
        WritePng(folder + "/ui/name2.png", ButtonFace(320, 52, Rgba{84, 62, 130, 255}, Rgba{56, 40, 96, 255},
                                                      Rgba{230, 200, 150, 255})) &&
        WritePng(folder + "/ui/name3.png", ButtonFace(320, 52, Rgba{40, 120, 96, 255}, Rgba{24, 84, 66, 255},
                                                      Rgba{255, 232, 180, 255})) &&
        WritePng(folder + "/ui/up0.png", ArrowFace(40, true, Rgba{92, 60, 140, 255}, Rgba{52, 30, 90, 255},
                                                   Rgba{230, 200, 150, 255})) &&
        WritePng(folder + "/ui/up1.png", ArrowFace(40, true, Rgba{40, 22, 70, 255}, Rgba{70, 44, 110, 255},
                                                   Rgba{200, 170, 120, 255})) &&
        WritePng(folder + "/ui/up2.png", ArrowFace(40, true, Rgba{128, 90, 180, 255}, Rgba{76, 48, 124, 255},
                                                   Rgba{255, 232, 180, 255})) &&
        WritePng(folder + "/ui/down0.png", ArrowFace(40, false, Rgba{92, 60, 140, 255}, Rgba{52, 30, 90, 255},
                                                     Rgba{230, 200, 150, 255})) &&
        WritePng(folder + "/ui/down1.png", ArrowFace(40, false, Rgba{40, 22, 70, 255}, Rgba{70, 44, 110, 255},
                                                     Rgba{200, 170, 120, 255})) &&
        WritePng(folder + "/ui/down2.png", ArrowFace(40, false, Rgba{128, 90, 180, 255},
                                                     Rgba{76, 48, 124, 255}, Rgba{255, 232, 180, 255})) &&
        WritePng(folder + "/ui/knob0.png", Knob(28, Rgba{92, 200, 150, 255})) &&
        WritePng(folder + "/ui/knob1.png", Knob(28, Rgba{60, 160, 120, 255})) &&
        // The box the player's name is typed in: sunk into the panel.
        WritePng(folder + "/ui/field.png", ButtonFace(320, 44, Rgba{12, 8, 24, 255}, Rgba{20, 14, 36, 255},
                                                      Rgba{150, 120, 200, 255})) &&
        WritePng(folder + "/ui/railtop.png", Rail(12, 8, -1)) &&
        WritePng(folder + "/ui/railmiddle.png", Rail(12, 8, 0)) &&
        WritePng(folder + "/ui/railbottom.png", Rail(12, 8, 1));
    return ok ? 0 : 1;
}
