/*
 * Holds the pixel arithmetic that the painting code builds on: compositing, added light, bilinear
 * reads, an alpha blur, edge fading and the final conversion to bytes. Pixels stay as
 * unpremultiplied floats throughout, so compositing weights colours by alpha and divides by the
 * resulting alpha again. Colours may rise above 1 while light is added and are cut back to 0..1
 * only in the 8-bit conversion. The blur returns a separate plane and leaves the picture alone,
 * while blending, adding and feathering change it in place.
 */
#include "tools/contentkit/Canvas.h"

#include <algorithm>
#include <cmath>

namespace contentkit {

float Clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Equal edges would divide by zero, so they become a hard step at the edge. Otherwise the curve
// leaves and arrives with zero slope: for edges 0 and 4, x = 1 gives t = 0.25 and a result of
// 0.15625.
float SmoothStep(float edge0, float edge1, float x) {
    if (edge0 == edge1) return x < edge0 ? 0.0f : 1.0f;
    const float t = Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

// t is not clamped, so a value outside 0..1 extrapolates beyond the two colours.
Rgba Mix(const Rgba& a, const Rgba& b, float t) {
    return Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Canvas::Canvas(int width, int height, Rgba fill)
    : mWidth(width), mHeight(height), mPixels(size_t(width) * size_t(height), fill) {}

// Whole coordinates fall on pixels, not between them. On the last column or row the second
// neighbour is clamped to the first, so nothing is read past the end.
Rgba Canvas::Sample(float x, float y) const {
    x = std::clamp(x, 0.0f, float(mWidth - 1));
    y = std::clamp(y, 0.0f, float(mHeight - 1));
    const int x0 = int(x), y0 = int(y);
    const int x1 = std::min(x0 + 1, mWidth - 1), y1 = std::min(y0 + 1, mHeight - 1);
    const float tx = x - float(x0), ty = y - float(y0);
    return Mix(Mix(At(x0, y0), At(x1, y0), tx), Mix(At(x0, y1), At(x1, y1), tx), ty);
}

void Canvas::Blend(int x, int y, const Rgba& colour, float coverage) {
    if (!Inside(x, y)) return;
    const float a = Clamp01(coverage) * Clamp01(colour.a);
    if (a <= 0.0f) return;
    Rgba& d = At(x, y);
    // Half-covering white over a black pixel of alpha 0.5 gives outA = 0.75 and keep = 0.25, so
    // the colour becomes 0.5 / 0.75 = 0.67. Without the division, edges over transparent pixels
    // would turn dark.
    const float outA = a + d.a * (1.0f - a);
    if (outA <= 0.0f) return;
    const float keep = d.a * (1.0f - a);
    d.r = (colour.r * a + d.r * keep) / outA;
    d.g = (colour.g * a + d.g * keep) / outA;
    d.b = (colour.b * a + d.b * keep) / outA;
    d.a = outA;
}

void Canvas::Add(int x, int y, const Rgba& colour, float amount) {
    if (!Inside(x, y) || amount <= 0.0f) return;
    Rgba& d = At(x, y);
    const float k = amount * Clamp01(colour.a);
    // Light on a transparent pixel shows as the light itself.
    if (d.a < 1.0f) {
        const float newA = Clamp01(d.a + k);
        if (newA > 0.0f) {
            d.r = (d.r * d.a + colour.r * k) / newA;
            d.g = (d.g * d.a + colour.g * k) / newA;
            d.b = (d.b * d.a + colour.b * k) / newA;
        }
        d.a = newA;
        return;
    }
    // On an opaque pixel the sum is left unclamped, so overlapping lights can pass 1 and later
    // blends still see the full brightness.
    d.r += colour.r * k;
    d.g += colour.g * k;
    d.b += colour.b * k;
}

// Each pass slides a window of 2r + 1 pixels along the rows into tmp, then down the columns back
// into plane. The running sum makes the cost per pixel independent of the radius. A radius of 16
// gives r = 8 and a window of 17.
std::vector<float> Canvas::BlurredAlpha(int radius) const {
    std::vector<float> plane(mPixels.size());
    for (size_t i = 0; i < mPixels.size(); ++i) plane[i] = mPixels[i].a;
    if (radius <= 0) return plane;
    const int r = std::max(1, radius / 2);
    std::vector<float> tmp(plane.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < mHeight; ++y) {
            float sum = 0.0f;
            // The first window is centred on pixel 0; positions beyond the border repeat the
            // border pixel. The clamps on the entering and leaving pixels below must follow the
            // same rule, or the sum would drift from the window it stands for.
            for (int x = -r; x <= r; ++x)
                sum += plane[size_t(y) * mWidth + size_t(std::clamp(x, 0, mWidth - 1))];
            for (int x = 0; x < mWidth; ++x) {
                tmp[size_t(y) * mWidth + size_t(x)] = sum / float(2 * r + 1);
                sum += plane[size_t(y) * mWidth + size_t(std::min(x + r + 1, mWidth - 1))];
                sum -= plane[size_t(y) * mWidth + size_t(std::max(x - r, 0))];
            }
        }
        for (int x = 0; x < mWidth; ++x) {
            float sum = 0.0f;
            for (int y = -r; y <= r; ++y)
                sum += tmp[size_t(std::clamp(y, 0, mHeight - 1)) * mWidth + size_t(x)];
            for (int y = 0; y < mHeight; ++y) {
                plane[size_t(y) * mWidth + size_t(x)] = sum / float(2 * r + 1);
                sum += tmp[size_t(std::min(y + r + 1, mHeight - 1)) * mWidth + size_t(x)];
                sum -= tmp[size_t(std::max(y - r, 0)) * mWidth + size_t(x)];
            }
        }
    }
    return plane;
}

void Canvas::FeatherEdges(float px, bool ellipse) {
    if (px <= 0.0f) return;
    const float hw = float(mWidth) * 0.5f, hh = float(mHeight) * 0.5f;
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x) {
            float keep = 0.0f;
            if (ellipse) {
                // Distance inside the ellipse through the outer pixels'
                // centres, in pixels of the shorter half-axis.
                const float ex = (float(x) + 0.5f - hw) / std::max(hw - 0.5f, 0.5f);
                // The divisor's lower limit of 0.5 keeps a picture one pixel high from dividing by
                // zero. In a height of 64, row 0 gives (0.5 - 32) / 31.5 = -1, which is exactly on
                // the ellipse.
                const float ey = (float(y) + 0.5f - hh) / std::max(hh - 0.5f, 0.5f);
                const float inside = (1.0f - std::sqrt(ex * ex + ey * ey)) * std::min(hw, hh);
                keep = SmoothStep(0.0f, px, inside);
            } else {
                // Distance in whole pixels to the nearer side, 0 on the border itself. The two
                // factors multiply, so corners fade faster than the middle of an edge.
                const float dx = float(std::min(x, mWidth - 1 - x)), dy = float(std::min(y, mHeight - 1 - y));
                keep = SmoothStep(0.0f, px, dx) * SmoothStep(0.0f, px, dy);
            }
            At(x, y).a *= keep;
        }
}

std::vector<uint8_t> Canvas::ToRgba8() const {
    std::vector<uint8_t> out(mPixels.size() * 4);
    // Rounds to the nearest step, so 0.5 becomes 128, not 127.
    auto byte = [](float v) { return uint8_t(std::lround(Clamp01(v) * 255.0f)); };
    for (size_t i = 0; i < mPixels.size(); ++i) {
        out[i * 4 + 0] = byte(mPixels[i].r);
        out[i * 4 + 1] = byte(mPixels[i].g);
        out[i * 4 + 2] = byte(mPixels[i].b);
        out[i * 4 + 3] = byte(mPixels[i].a);
    }
    return out;
}

}  // namespace contentkit
