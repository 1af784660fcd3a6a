#pragma once

#include <cstdint>

namespace VO50 {

struct TColor;

// Packed colour, one 32-bit word ARGB: alpha in bits 24-31, red 16-23,
// green 8-15, blue 0-7. The vertex colour of 2D drawing.
struct TColor32 {
    std::uint32_t value = 0;

    TColor32() = default;
    explicit TColor32(std::uint32_t v) : value(v) {}

    static TColor32 FromValue(std::uint32_t v) { return TColor32(v); }
    // Each channel 0-255; only the low 8 bits of each are kept.
    static TColor32 FromRGBA(int r, int g, int b, int a);
    // Each component times 255, truncated toward zero. Components are clamped
    // to 0..1 first so that one channel never spills into its neighbours.
    static TColor32 FromColor(const TColor& c);

    int GetAlpha() const { return int(value >> 24); }
    int GetRed() const { return int((value >> 16) & 0xFFu); }
    int GetGreen() const { return int((value >> 8) & 0xFFu); }
    int GetBlue() const { return int(value & 0xFFu); }
    void SetAlpha(int a) { SetByte(24, a); }
    void SetRed(int r) { SetByte(16, r); }
    void SetGreen(int g) { SetByte(8, g); }
    void SetBlue(int b) { SetByte(0, b); }

    bool operator==(const TColor32& o) const { return value == o.value; }
    bool operator!=(const TColor32& o) const { return value != o.value; }

private:
    void SetByte(int shift, int v) {
        value = (value & ~(0xFFu << shift)) | ((std::uint32_t(v) & 0xFFu) << shift);
    }
};

// Float colour, each component nominally in 0..1.
struct TColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    TColor() = default;
    TColor(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

    // From 0-255 integers, each divided by 255.
    void SetBytes(int r_, int g_, int b_, int a_);
    static TColor FromColor32(TColor32 c);
    // Hue, saturation, lightness and alpha, all in 0..1.
    static TColor FromHSL(float h, float s, float l, float alpha);

    bool operator==(const TColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const TColor& o) const { return !(*this == o); }
};

}  // namespace VO50
