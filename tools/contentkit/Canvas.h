#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace contentkit {

// A colour with straight (not premultiplied) alpha, each channel 0..1.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

Rgba Mix(const Rgba& a, const Rgba& b, float t);

// A picture being painted: floats, straight alpha, row 0 on top. Painting
// is "over" blending of a colour with a coverage, or adding light.
class Canvas {
public:
    Canvas(int width, int height, Rgba fill = Rgba{0, 0, 0, 0});

    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < mWidth && y < mHeight; }
    Rgba& At(int x, int y) { return mPixels[size_t(y) * size_t(mWidth) + size_t(x)]; }
    const Rgba& At(int x, int y) const { return mPixels[size_t(y) * size_t(mWidth) + size_t(x)]; }
    // Bilinear, clamped to the edges.
    Rgba Sample(float x, float y) const;

    // colour over the pixel with coverage 0..1 (times the colour's alpha).
    void Blend(int x, int y, const Rgba& colour, float coverage);
    // Adds colour x amount to the pixel (light), alpha raised by amount.
    void Add(int x, int y, const Rgba& colour, float amount);

    // The alpha channel blurred (three box passes, about a Gaussian of the
    // radius), as a separate plane.
    std::vector<float> BlurredAlpha(int radius) const;

    // Fades the alpha to 0 over the outer px pixels: along the four edges
    // ("box"), or outside the largest ellipse in the picture ("ellipse"),
    // so that a glow or a shape that reaches the edge does not end there in
    // a hard straight line. The outermost ring of pixels ends fully clear.
    void FeatherEdges(float px, bool ellipse);

    // 8-bit RGBA rows, rounded and clamped.
    std::vector<uint8_t> ToRgba8() const;

private:
    int mWidth;
    int mHeight;
    std::vector<Rgba> mPixels;
};

float Clamp01(float v);
float SmoothStep(float edge0, float edge1, float x);

}  // namespace contentkit
