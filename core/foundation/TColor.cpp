/*
 * Converts between packed 32-bit colours, float colours and HSL. Packing clamps and truncates
 * through ToByte, while unpacking divides each byte by 255.
 */
#include "core/foundation/TColor.h"

namespace VO50 {

namespace {

std::uint32_t ToByte(float c) {
    // Written so that NaN falls to 0 as well.
    if (!(c > 0.0f)) return 0;
    // Also keeps large values and infinity away from the integer cast. Below 1 the fraction is
    // dropped: 0.5 gives 127.
    if (c >= 1.0f) return 255;
    return std::uint32_t(double(c) * 255.0);
}

// One channel of the HSL conversion: rises from p to q, stays at q, falls back to p, then stays
// there. The single wrap is enough for a hue in 0..1 shifted by a third.
float HueToChannel(float p, float q, float t) {
    if (t < 0.0f) t += 1.0f;
    if (t > 1.0f) t -= 1.0f;
    if (t < 0.16666667f) return float(p + (double(q) - p) * 6.0 * t);
    if (t < 0.5f) return q;
    if (t < 0.6666667f) return float(p + (double(q) - p) * 6.0 * (0.6666667f - double(t)));
    return p;
}

}  // namespace

TColor32 TColor32::FromRGBA(int r, int g, int b, int a) {
    // Alpha needs no mask, as the shift drops its higher bits.
    return TColor32((std::uint32_t(a) << 24) | ((std::uint32_t(r) & 0xFFu) << 16) |
                    ((std::uint32_t(g) & 0xFFu) << 8) | (std::uint32_t(b) & 0xFFu));
}

TColor32 TColor32::FromColor(const TColor& c) {
    return TColor32((ToByte(c.a) << 24) | (ToByte(c.r) << 16) | (ToByte(c.g) << 8) | ToByte(c.b));
}

void TColor::SetBytes(int r_, int g_, int b_, int a_) {
    r = float(r_ / 255.0);
    g = float(g_ / 255.0);
    b = float(b_ / 255.0);
    a = float(a_ / 255.0);
}

TColor TColor::FromColor32(TColor32 c) {
    TColor out;
    out.SetBytes(c.GetRed(), c.GetGreen(), c.GetBlue(), c.GetAlpha());
    return out;
}

// Hue 0, saturation 1, lightness 0.5 gives q = 1 and p = 0, so red is 1 and green 0. With
// saturation 0 both equal the lightness, which gives a grey.
TColor TColor::FromHSL(float h, float s, float l, float alpha) {
    const float third = 0.33333334f;
    const float q = l < 0.5f ? float(double(l) * (1.0 + s)) : float(double(l) + s - double(l) * s);
    const float p = float(2.0 * l - q);
    return TColor(HueToChannel(p, q, h + third), HueToChannel(p, q, h), HueToChannel(p, q, h - third), alpha);
}

}  // namespace VO50
