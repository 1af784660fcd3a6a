#pragma once

// Small fixtures for the font and glyph tests: a captured log, an ".mvec"
// writer, pixel buffers and a software glyph device.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/foundation/Log.h"
#include "core/script/text/TGlyphDevice.h"

namespace VO50::fonttest {

// Points the log at a fresh folder for the life of the object.
class LogCapture {
public:
    LogCapture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zvfontlogXXXXXX").string();
        if (mkdtemp(pattern.data())) mDir = pattern;
        SetLogFolder(mDir.c_str());
    }
    ~LogCapture() {
        SetLogFolder(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(mDir, ignored);
    }
    std::string Text() const {
        std::ifstream in(mDir / "logfile.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Has(const std::string& part) const { return Text().find(part) != std::string::npos; }

private:
    std::filesystem::path mDir;
};

// Glyph path byte code; coordinates in font units (stored x128).
class PathWriter {
public:
    PathWriter& Move(double x, double y) { return Op(4).Coord(x).Coord(y); }
    PathWriter& Line(double x, double y) { return Op(5).Coord(x).Coord(y); }
    PathWriter& Curve(double cx, double cy, double x, double y) {
        return Op(6).Coord(cx).Coord(cy).Coord(x).Coord(y);
    }
    PathWriter& LeftColor(uint8_t c) { return Op(2).Byte(c); }
    PathWriter& RightColor(uint8_t c) { return Op(3).Byte(c); }
    PathWriter& NewLayer() { return Op(1); }
    PathWriter& DefineColor(uint8_t r, uint8_t g, uint8_t b) { return Op(7).Byte(r).Byte(g).Byte(b); }
    PathWriter& End() { return Op(8); }
    // A closed rectangle in colour 1.
    PathWriter& Rect(double x0, double y0, double x1, double y1) {
        return Move(x0, y0).LeftColor(1).Line(x1, y0).Line(x1, y1).Line(x0, y1).Line(x0, y0);
    }
    PathWriter& Byte(uint8_t b) {
        bytes.push_back(b);
        return *this;
    }
    PathWriter& Op(uint8_t b) { return Byte(b); }
    PathWriter& Coord(double v) {
        const auto s = uint16_t(int16_t(std::lround(v * 128.0)));
        return Byte(uint8_t(s & 0xFF)).Byte(uint8_t(s >> 8));
    }
    std::vector<uint8_t> bytes;
};

struct GlyphDesc {
    uint32_t code;
    double left, right, top, bottom, advance;  // font units
    std::vector<uint8_t> path;
};

// A well-formed ".mvec" image of the glyphs, in the order given.
inline std::vector<uint8_t> BuildMvec(const std::vector<GlyphDesc>& glyphs) {
    std::vector<uint8_t> out = {'M', 'V', 'C', '4'};
    auto put16 = [&](int v) {
        out.push_back(uint8_t(v & 0xFF));
        out.push_back(uint8_t((v >> 8) & 0xFF));
    };
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    auto units = [](double v) { return int(std::lround(v * 128.0)); };
    put16(int(glyphs.size()));
    out.resize(12, 0);
    size_t at = 12 + 18 * glyphs.size();
    for (const GlyphDesc& g : glyphs) {
        put32(g.code);
        put16(units(g.left));
        put16(units(g.right));
        put16(units(g.top));
        put16(units(g.bottom));
        put16(units(g.advance));
        put32(uint32_t(at));
        at += g.path.size();
    }
    for (const GlyphDesc& g : glyphs) out.insert(out.end(), g.path.begin(), g.path.end());
    return out;
}

// A pixel buffer with spare columns past the width that must stay untouched.
struct PixelBuffer {
    PixelBuffer(int w, int h, uint32_t fill, int spare = 3) : width(w), height(h), pitch(w + spare) {
        pixels.assign(size_t(pitch) * size_t(h), fill);
        for (int y = 0; y < h; ++y)
            for (int x = w; x < pitch; ++x) pixels[size_t(y) * size_t(pitch) + size_t(x)] = kGuard;
    }
    TPixelTarget Target() { return TPixelTarget{pixels.data(), width, height, pitch}; }
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(pitch) + size_t(x)]; }
    bool GuardsIntact() const {
        for (int y = 0; y < height; ++y)
            for (int x = width; x < pitch; ++x)
                if (At(x, y) != kGuard) return false;
        return true;
    }
    static constexpr uint32_t kGuard = 0x5A5A5A5Au;
    int width, height, pitch;
    std::vector<uint32_t> pixels;
};

// The blend of the rasteriser's pixel writes: colour channels by source
// alpha, destination alpha kept.
inline uint32_t Blend(uint32_t dst, uint32_t src) {
    const uint32_t a = src >> 24;
    uint32_t out = dst & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        out |= ((s * a + d * (255 - a)) / 255) << shift;
    }
    return out;
}

// A device in software. Lines are horizontal spans; a line from x1 to x2 at
// y lights row floor(y + biasY) and the columns c with x1 <= c + biasX < x2,
// a stand-in for the sampling rule of some real device. "dark" lights
// nothing at all. The screen and the calibration target are pixel buffers.
class SoftwareGlyphDevice : public TGlyphDevice {
public:
    SoftwareGlyphDevice(double bx, double by, int screenW = 96, int screenH = 96)
        : biasX(bx), biasY(by), screen(screenW, screenH, 0xFF000000u, 0) {}

    void DrawLines(const TSpanVertex* v, int count) override {
        ++drawCalls;
        largestDraw = std::max(largestDraw, count);
        PixelBuffer& into = inTarget ? target : screen;
        for (int i = 0; i + 1 < count; i += 2) {
            if (dark) continue;
            const int row = int(std::floor(v[i].y + biasY));
            if (row < 0 || row >= into.height) continue;
            for (int c = 0; c < into.width; ++c)
                if (Covers(v[i].x, v[i + 1].x, c)) {
                    uint32_t& p = into.pixels[size_t(row) * size_t(into.pitch) + size_t(c)];
                    p = Blend(p, v[i].color);
                }
        }
    }
    // Sample point c + biasX inside [x1, x2). With columnTies a sample
    // exactly on an end falls one way on some columns and the other way on
    // others, as on a rasteriser whose ties fall to rounding; the columns
    // next to the calibration's test pixels (4v .. 4v + 2) see the answer
    // that passes the test.
    bool Covers(float x1, float x2, int c) const {
        const double s = c + biasX;
        if (columnTies && s == x1) return c % 4 >= 2;
        if (columnTies && s == x2) return c % 4 == 1 || c % 4 == 2;
        return x1 <= s && s < x2;
    }
    bool BeginCalibrationTarget(int w, int h) override {
        ++begins;
        if (noTarget) return false;
        target = PixelBuffer(w, h, 0, 0);
        inTarget = true;
        return true;
    }
    void FillRect(int l, int t, int r, int b, uint32_t argb) override {
        for (int y = std::max(t, 0); y < std::min(b, target.height); ++y)
            for (int x = std::max(l, 0); x < std::min(r, target.width); ++x)
                target.pixels[size_t(y) * size_t(target.pitch) + size_t(x)] = argb;
    }
    void EndCalibrationTarget() override { inTarget = false; }
    bool ReadCalibrationTarget(std::vector<uint32_t>& pixels, int& w, int& h, int& pitch) override {
        pixels = target.pixels;
        w = target.width;
        h = target.height;
        pitch = target.pitch;
        return true;
    }
    void ReleaseCalibrationTarget() override { released = true; }
    void ClearRootWindow() override { ++rootClears; }
    void RequestRedraw() override { ++redraws; }

    double biasX, biasY;
    bool columnTies = false;
    bool dark = false;
    bool noTarget = false;
    bool inTarget = false;
    bool released = false;
    int begins = 0;
    int rootClears = 0;
    int redraws = 0;
    int drawCalls = 0;
    int largestDraw = 0;
    PixelBuffer screen;
    PixelBuffer target{1, 1, 0, 0};
};

}  // namespace VO50::fonttest
