/*
 * Paints one recipe layer onto a canvas, over whatever the canvas already holds. PaintLayer picks
 * the painter by the layer's name and derives a seed; the painter reads its fields, falling back
 * to defaults, works out a colour and a coverage for the pixels it touches, and blends or adds
 * them. The canvas is the state that layers share, so their order matters: Water mirrors what is
 * already painted above its line. Random placement comes from an Rng drawn in a fixed order and
 * texture from noise of pixel coordinates, so the same fields and seed repeat the same picture.
 */
#include "tools/contentkit/Painter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/contentkit/Noise.h"

namespace contentkit {

namespace {

constexpr float kPi = 3.14159265358979f;

struct Vec {
    float x = 0, y = 0;
};

float Length(float x, float y) {
    return std::sqrt(x * x + y * y);
}

// Leaves alpha alone and doesn't clamp, so a k above 1 can push a channel past 1.
Rgba Scale(const Rgba& c, float k) {
    return Rgba{c.r * k, c.g * k, c.b * k, c.a};
}

// k is the share taken away: 0.35 keeps 65 percent of each channel.
Rgba Darker(const Rgba& c, float k) {
    return Scale(c, 1.0f - k);
}

Rgba Lighter(const Rgba& c, float k) {
    return Mix(c, Rgba{1, 1, 1, c.a}, k);
}

// Combines the layer's own seed field with the caller's seed, so two layers of one kind under the
// same caller seed differ by their seed fields. A field of 1 and a caller seed of 2 give 7877 + 62
// + 17 = 7956.
uint32_t LayerSeed(const Fields& f, uint32_t seed) {
    return uint32_t(f.Num("seed", 0)) * 7877u + seed * 31u + 17u;
}

// -1 when the light comes from the left, 1 from the right.
float LightSide(const Fields& f) {
    // A value other than "right", a misspelt one included, counts as left.
    const std::string side = f.Str("lightfrom", "left");
    return side == "right" ? 1.0f : -1.0f;
}

// The pixel rectangle [x0, x1) x [y0, y1) clipped to the canvas.
struct Box {
    int x0, y0, x1, y1;
};

// Rounds outwards and adds a pixel at the far sides, so that soft edges aren't cut: x from 2.3 to
// 5.2 becomes columns 2 to 6. A rectangle well off the canvas comes out with its end at or before
// its start, and loops over it don't run.
Box Clip(const Canvas& c, float x0, float y0, float x1, float y1) {
    return Box{std::max(0, int(std::floor(x0))), std::max(0, int(std::floor(y0))),
               std::min(c.Width(), int(std::ceil(x1)) + 1), std::min(c.Height(), int(std::ceil(y1)) + 1)};
}

// Coverage of a convex polygon (points in either winding) at a pixel
// centre: the signed distance to the nearest edge, a pixel wide.
float ConvexCoverage(const std::vector<Vec>& p, float x, float y) {
    if (p.size() < 3) return 0.0f;
    float area = 0.0f;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vec& a = p[i];
        const Vec& b = p[(i + 1) % p.size()];
        // Sums to twice the signed area. Its sign tells the winding, which lets the edge distances
        // below come out positive inside whichever way the points run.
        area += a.x * b.y - b.x * a.y;
    }
    const float sign = area >= 0.0f ? 1.0f : -1.0f;
    float inside = 1e9f;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vec& a = p[i];
        const Vec& b = p[(i + 1) % p.size()];
        const float ex = b.x - a.x, ey = b.y - a.y;
        const float len = Length(ex, ey);
        // Two equal neighbouring points make an edge of no length, which would divide by zero.
        if (len <= 0.0f) continue;
        const float d = sign * (ex * (y - a.y) - ey * (x - a.x)) / len;
        inside = std::min(inside, d);
    }
    // The nearest edge decides: a point on it is half covered, half a pixel inside is full and
    // half a pixel outside is nothing.
    return Clamp01(inside + 0.5f);
}

// Even-odd coverage of any polygon, four by four samples a pixel.
float PolygonCoverage(const std::vector<Vec>& p, float x, float y) {
    int hits = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            // The offsets are -0.375, -0.125, 0.125 and 0.375, so the sixteen samples are spread
            // evenly over a pixel centred on the given point.
            const float px = x - 0.375f + 0.25f * float(sx), py = y - 0.375f + 0.25f * float(sy);
            bool in = false;
            // j trails i by one and starts at the last point, which closes the outline.
            for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
                // An edge counts when its ends lie on different sides of the sample's row, so a
                // horizontal edge is skipped and the division by the edge's height is never by
                // zero. Each crossing to the right of the sample flips the state, and an odd
                // number leaves the sample inside.
                if ((p[i].y > py) != (p[j].y > py) &&
                    px < (p[j].x - p[i].x) * (py - p[i].y) / (p[j].y - p[i].y) + p[i].x)
                    in = !in;
            }
            hits += in ? 1 : 0;
        }
    return float(hits) / 16.0f;
}

// An empty list leaves the box inside out, from 1e9 down to -1e9; after Clip no loop enters it, so
// nothing is drawn.
void Bounds(const std::vector<Vec>& p, float* x0, float* y0, float* x1, float* y1) {
    *x0 = *y0 = 1e9f;
    *x1 = *y1 = -1e9f;
    for (const Vec& v : p) {
        *x0 = std::min(*x0, v.x);
        *y0 = std::min(*y0, v.y);
        *x1 = std::max(*x1, v.x);
        *y1 = std::max(*y1, v.y);
    }
}

// A soft round glow of light added around a point.
void AddGlow(Canvas& c, float cx, float cy, float halo, const Rgba& colour, float strength) {
    if (halo <= 0.0f || strength <= 0.0f) return;
    // Three halos out, less than a thousandth of the strength is left, so the cut doesn't show as
    // a square.
    const Box b = Clip(c, cx - halo * 3, cy - halo * 3, cx + halo * 3, cy + halo * 3);
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const float d = Length(float(x) - cx, float(y) - cy) / halo;
            // A Gaussian core with a wider exponential tail. The two add up to the full strength
            // at the centre and to about a fifth of it one halo away.
            const float g = strength * (0.7f * std::exp(-d * d * 1.5f) + 0.3f * std::exp(-d * 2.0f));
            c.Add(x, y, colour, g);
        }
}

// --- sky and light -------------------------------------------------------------

void Sky(Canvas& c, const Fields& f) {
    std::vector<std::pair<float, Rgba>> stops;
    f.ForEach("stops", [&](const Fields& s) {
        stops.emplace_back(float(s.Num("y", 0)), s.Color("color", Rgba{0, 0, 0, 1}));
    });
    // The code below needs at least one stop. These fallback fields supply two or three, and are
    // ignored as soon as the recipe lists a stop of its own.
    if (stops.empty()) {
        const float h = float(c.Height());
        stops.emplace_back(0.0f, f.Color("top", ParseColor("#23306b")));
        if (f.Has("middle")) stops.emplace_back(float(f.Num("mid", h * 0.45)), f.Color("middle", Rgba{}));
        stops.emplace_back(float(f.Num("horizon", h * 0.7)), f.Color("bottom", ParseColor("#f2b27a")));
    }
    // The search below walks neighbouring pairs and needs them in ascending rows, while a recipe
    // may list its stops in any order.
    std::sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int y = 0; y < c.Height(); ++y) {
        const float fy = float(y);
        // Rows above the first stop keep its colour. Going down, each stop already passed
        // overwrites the colour until a pair encloses the row, so rows past the last stop end with
        // the last colour. With a height of 100 and the default fields, rows 0 to 70 run from top
        // to bottom colour and the rest hold the bottom one.
        Rgba colour = stops.front().second;
        for (size_t i = 0; i + 1 < stops.size(); ++i) {
            if (fy >= stops[i].first && fy <= stops[i + 1].first) {
                colour = Mix(stops[i].second, stops[i + 1].second,
                             SmoothStep(stops[i].first, stops[i + 1].first, fy));
                break;
            }
            if (fy > stops[i + 1].first) colour = stops[i + 1].second;
        }
        for (int x = 0; x < c.Width(); ++x) c.Blend(x, y, colour, 1.0f);
    }
}

void Fill(Canvas& c, const Fields& f) {
    const Rgba colour = f.Color("color", Rgba{0, 0, 0, 1});
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) c.Blend(x, y, colour, 1.0f);
}

void Glow(Canvas& c, const Fields& f) {
    const float cx = float(f.Num("x", c.Width() / 2)), cy = float(f.Num("y", c.Height() / 2));
    const float radius = float(f.Num("radius", 0));
    // A radius of 10 gets a halo of 60 by default, and a radius of 0 leaves a halo of 20 with no
    // disc.
    const float halo = float(f.Num("halo", radius * 4 + 20));
    const Rgba colour = f.Color("color", ParseColor("#fff3d0"));
    const float strength = float(f.Num("strength", 1.0));
    // The halo is added first and the disc blended over it; in the other order the halo would
    // brighten the disc beyond its given colour.
    AddGlow(c, cx, cy, halo, f.Color("halocolor", colour), strength);
    if (radius > 0.0f) {
        const Box b = Clip(c, cx - radius - 2, cy - radius - 2, cx + radius + 2, cy + radius + 2);
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x)
                c.Blend(x, y, colour, Clamp01(radius - Length(float(x) - cx, float(y) - cy) + 0.5f));
    }
}

void Stars(Canvas& c, const Fields& f, uint32_t seed) {
    Rng rng(seed);
    const int count = f.Int("count", 100);
    const auto xr = f.Range("x", 0, c.Width());
    const auto yr = f.Range("y", 0, c.Height() * 0.4);
    const float size = float(f.Num("size", 1.2));
    const Rgba colour = f.Color("color", ParseColor("#fff8e8"));
    const float brightness = float(f.Num("brightness", 1.0));
    const float twinkle = float(f.Num("twinkle", 0.0));
    for (int i = 0; i < count; ++i) {
        // Each star makes five draws in this order, whether or not they are used below. Changing
        // size, brightness or twinkle therefore never moves a star, and raising count keeps the
        // earlier ones in place. A new draw put between these would rearrange the whole sky.
        const float x = rng.Range(float(xr.first), float(xr.second));
        const float y = rng.Range(float(yr.first), float(yr.second));
        float b = rng.Range(0.25f, 1.0f) * brightness;
        const float phase = rng.Unit();
        const bool big = rng.Unit() < 0.08f;
        // Scales the brightness by a factor between 1 - twinkle and 1. A star runs one, two or
        // three whole cycles per unit of time, depending on its index, so the twinkle repeats
        // exactly when the time grows by 1.
        if (twinkle > 0.0f)
            b *= 1.0f -
                 twinkle * (0.5f + 0.5f * std::sin(2.0f * kPi * (f.Time() * (1.0f + float(i % 3)) + phase)));
        const float r = size * (big ? 2.2f : 1.0f);
        // At four radii the round part has long faded, and the arms of a glint are down to 0.5 *
        // exp(-4), about 0.009.
        const Box bx = Clip(c, x - r * 4, y - r * 4, x + r * 4, y + r * 4);
        for (int py = bx.y0; py < bx.y1; ++py)
            for (int px = bx.x0; px < bx.x1; ++px) {
                const float dx = float(px) - x, dy = float(py) - y;
                float g = std::exp(-(dx * dx + dy * dy) / (r * r));
                // A bright star's four-pointed glint.
                if (big)
                    g += 0.5f * std::exp(-std::fabs(dx) / r) * std::exp(-dy * dy / (0.2f * r * r)) +
                         0.5f * std::exp(-std::fabs(dy) / r) * std::exp(-dx * dx / (0.2f * r * r));
                c.Add(px, py, colour, b * g);
            }
    }
}

void Rays(Canvas& c, const Fields& f, uint32_t seed) {
    const float cx = float(f.Num("x", c.Width() / 2)), cy = float(f.Num("y", 0));
    // At least one ray: a count of 0 would make the cosine below the same at each angle but for
    // the wobble.
    const int count = std::max(1, f.Int("count", 9));
    const float length = float(f.Num("length", c.Height()));
    const float strength = float(f.Num("strength", 0.25));
    const float sharp = float(f.Num("sharpness", 6));
    const float turn = float(f.Num("rotate", 0));
    const Rgba colour = f.Color("color", ParseColor("#fff0c8"));
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float dx = float(x) - cx, dy = float(y) - cy;
            const float d = Length(dx, dy);
            const float a = std::atan2(dy, dx);
            // Noise of the angle shifts the phase by up to 1.5 radians, so the rays are unevenly
            // spaced.
            const float wobble = ValueNoise(a * 3.0f, 0.5f, seed) * 1.5f;
            // The cosine peaks count times around the source, and the power narrows the peaks:
            // with a sharpness of 6, a height of 0.5 drops to about 0.016. A rotate of 1 adds one
            // full cycle, which moves the pattern on by one ray and so looks the same as 0.
            const float ray =
                std::pow(0.5f + 0.5f * std::cos(float(count) * a + turn * 2.0f * kPi + wobble), sharp);
            // The light falls off exponentially, to about 37 percent at length, and has no hard
            // end.
            c.Add(x, y, colour, strength * ray * std::exp(-d / length));
        }
}

// --- weather ---------------------------------------------------------------------

void Clouds(Canvas& c, const Fields& f, uint32_t seed) {
    const float cy = float(f.Num("y", c.Height() * 0.25));
    // The lower limits on height, scale and softness keep the divisions below away from zero and
    // the edges of the density step apart.
    const float height = std::max(1.0f, float(f.Num("height", c.Height() * 0.15)));
    const float scale = std::max(1.0f, float(f.Num("scale", 240)));
    const float coverage = float(f.Num("coverage", 0.5));
    const float softness = std::max(0.01f, float(f.Num("softness", 0.18)));
    const float drift = float(f.Num("drift", 0));
    const float alpha = float(f.Num("alpha", 0.9));
    const Rgba lit = f.Color("color", ParseColor("#fde6d0"));
    const Rgba shade = f.Color("shade", ParseColor("#8a7aa0"));
    const Box b = Clip(c, 0, cy - height, float(c.Width()), cy + height);
    for (int y = b.y0; y < b.y1; ++y) {
        const float v = (float(y) - cy) / height;
        // 1 on the centre row, falling to 0 at height above and below it, where the box ends.
        const float band = Clamp01(1.0f - v * v);
        for (int x = b.x0; x < b.x1; ++x) {
            // The vertical scale is 0.4 of the horizontal one, which stretches the clouds
            // sideways. A larger drift reads the noise farther right, so the clouds move left.
            const float n = Fbm((float(x) + drift) / scale, float(y) / (scale * 0.4f), seed, 6, 0.55f);
            // More coverage lowers the level the noise must pass: at 0.5 and the default softness,
            // a cloud starts at 0.5 and is full at 0.68. The band scales the noise itself rather
            // than the opacity, so clouds shrink toward the edges instead of turning into a faded
            // strip.
            const float density =
                SmoothStep(1.0f - coverage, 1.0f - coverage + softness, n * std::sqrt(band));
            if (density <= 0.0f) continue;
            // Lit on top, shaded underneath and where the cloud is thin.
            const float under = Clamp01((float(y) - (cy - height * 0.5f)) / (height * 1.2f));
            const float thin = 1.0f - SmoothStep(0.0f, 0.6f, density);
            const Rgba colour = Mix(lit, shade, Clamp01(under * 0.8f + thin * 0.3f));
            c.Blend(x, y, colour, density * alpha);
        }
    }
}

void Mist(Canvas& c, const Fields& f, uint32_t seed) {
    const float cy = float(f.Num("y", c.Height() * 0.6));
    const float height = std::max(1.0f, float(f.Num("height", 60)));
    const float scale = std::max(1.0f, float(f.Num("scale", 300)));
    const float alpha = float(f.Num("alpha", 0.5));
    const float drift = float(f.Num("drift", 0));
    const Rgba colour = f.Color("color", ParseColor("#dfe6f0"));
    // At 1.5 heights from the centre the Gaussian below has dropped to exp(-4.5), about 1 percent,
    // so little is cut off.
    const Box b = Clip(c, 0, cy - height * 1.5f, float(c.Width()), cy + height * 1.5f);
    for (int y = b.y0; y < b.y1; ++y) {
        const float v = (float(y) - cy) / height;
        const float band = std::exp(-v * v * 2.0f);
        for (int x = b.x0; x < b.x1; ++x) {
            const float n = Fbm((float(x) + drift) / scale, float(y) / (scale * 0.25f), seed, 4, 0.5f);
            // The factor runs from 0.135 where the noise is 0 to 1.035 where it is 1, so the mist
            // thins out in places but never opens completely.
            c.Blend(x, y, colour, alpha * band * (0.45f + 0.9f * (n - 0.35f)));
        }
    }
}

// --- land and water ------------------------------------------------------------

void Hills(Canvas& c, const Fields& f, uint32_t seed) {
    const float base = float(f.Num("y", c.Height() * 0.6));
    const float amplitude = float(f.Num("amplitude", 120));
    const float scale = std::max(1.0f, float(f.Num("scale", 300)));
    const int octaves = f.Int("octaves", 5);
    const bool ridged = f.Bool("ridged", false);
    const float bottom = float(f.Num("bottom", c.Height()));
    const Rgba top = f.Color("color", ParseColor("#3d5a3a"));
    const Rgba low = f.Color("color2", Darker(top, 0.35f));
    const Rgba rim = f.Color("rim", Lighter(top, 0.35f));
    const float rimWidth = std::max(1.0f, float(f.Num("rimwidth", 10)));
    const Rgba haze = f.Color("haze", ParseColor("#b8c4e0"));
    const float hazeAmount = float(f.Num("hazeamount", 0));
    const float texture = float(f.Num("texture", 0.08));
    const float side = LightSide(f);
    const float offset = float(f.Num("offset", 0));
    const float contrast = float(f.Num("contrast", ridged ? 1.0 : 1.8));
    auto ridge = [&](float x) {
        // The skyline is one fixed row of the noise plane, read along x. A larger offset reads
        // farther along, so the hills slide left, and neighbouring frames of a moving offset keep
        // the same shapes.
        const float u = (x + offset) / scale;
        float n = ridged ? Ridged(u, 0.37f, seed, octaves, 0.5f) : Fbm(u, 0.37f, seed, octaves, 0.5f);
        // Stretches the noise about its middle, then clamps it: at a contrast of 1.8, 0.7 becomes
        // 0.86. The clamp keeps the ridge between base and base - amplitude, which the value of
        // highest below relies on.
        n = Clamp01(0.5f + (n - 0.5f) * contrast);
        return base - amplitude * n;
    };
    const float highest = base - amplitude;
    for (int x = 0; x < c.Width(); ++x) {
        const float fx = float(x) + 0.5f;
        const float r = ridge(fx);
        // Rows count downwards, so a positive difference means that the ground falls to the right
        // and faces right. A difference of 2 over these four pixels is already enough for full
        // light or none.
        const float slope = ridge(fx + 2.0f) - ridge(fx - 2.0f);
        // Slopes facing the light catch it, strongest just below the crest.
        const float lit = Clamp01(0.5f + side * slope * 0.25f);
        for (int y = std::max(0, int(std::floor(r))); y < std::min(c.Height(), int(std::ceil(bottom))); ++y) {
            const float fy = float(y) + 0.5f;
            // Smooths the skyline: with the ridge at 10.3, row 10 is covered by 0.7 and row 11
            // fully.
            const float cover = Clamp01(fy - r + 0.5f);
            // Measured from the highest point the layer could reach, not from this column's ridge,
            // so the gradient lies level across the hills instead of following their outline.
            const float depth = SmoothStep(highest, bottom, fy);
            const float below = Clamp01((fy - r) / (amplitude * 0.3f + 1.0f));
            Rgba colour = Mix(top, low, depth);
            // At the crest the factor runs from 0.82 to 1.18 with the light on the slope. Farther
            // down the slope loses its say and the factor settles at 0.82 + 0.36 * 0.5 = 1.
            float shade = 0.82f + 0.36f * (lit * (1.0f - below) + 0.5f * below);
            if (ridged) {
                // Rock faces: the light on the slopes of a ridged height
                // field across the range, not just along its crest.
                const float hx = Fbm((fx + 2.0f) / 90.0f, fy / 60.0f, seed + 5, 4, 0.55f) -
                                 Fbm((fx - 2.0f) / 90.0f, fy / 60.0f, seed + 5, 4, 0.55f);
                shade *= 0.84f + 0.32f * Clamp01(0.5f + side * hx * 9.0f);
            }
            // Fine mottling around 1: a texture of 0.08 changes the brightness by at most 8
            // percent either way.
            shade *= 1.0f + texture * (Fbm(fx / 9.0f, fy / 9.0f, seed + 9, 3, 0.5f) - 0.5f) * 2.0f;
            colour = Scale(colour, shade);
            // Full at the ridge and gone rimWidth below it. Squared in the next step, halfway down
            // it counts for a quarter.
            const float nearRidge = Clamp01(1.0f - (fy - r) / rimWidth);
            colour = Mix(colour, rim, nearRidge * nearRidge * (0.3f + 0.7f * lit));
            // Haze goes on last, so it veils the rim and the texture too. It is half as strong at
            // the bottom as at the highest level.
            colour = Mix(colour, haze, hazeAmount * (1.0f - depth * 0.5f));
            c.Blend(x, y, colour, cover);
        }
    }
}

void Water(Canvas& c, const Fields& f, uint32_t seed) {
    const float top = float(f.Num("y", c.Height() * 0.7));
    const Rgba surface = f.Color("color", ParseColor("#35588a"));
    const Rgba deep = f.Color("deep", Darker(surface, 0.45f));
    const float reflect = float(f.Num("reflect", 0.55));
    const float ripple = float(f.Num("ripple", 6));
    const float wave = std::max(1.0f, float(f.Num("wave", 60)));
    const float phase = float(f.Num("phase", 0));
    const float sparkle = float(f.Num("sparkle", 0.5));
    const Rgba sparkleColour = f.Color("sparklecolor", ParseColor("#fff4d8"));
    const int y0 = std::max(0, int(std::ceil(top)));
    const float span = std::max(1.0f, float(c.Height()) - top);
    // Reflections read what lies above the water line, which the water
    // never paints.
    for (int y = y0; y < c.Height(); ++y) {
        const float depth = (float(y) - top) / span;
        const Rgba base = Mix(surface, deep, SmoothStep(0.0f, 1.0f, depth));
        for (int x = 0; x < c.Width(); ++x) {
            const float n = Fbm(float(x) / (wave * 3.0f), float(y) / (wave * 0.12f) + phase, seed, 3, 0.5f);
            // The sideways shift of the reflection grows with depth: a ripple of 6 moves it by up
            // to 6 pixels at the water line and by nearly 18 at the foot of the canvas.
            const float dx = ripple * (n - 0.5f) * 2.0f * (1.0f + depth * 2.0f);
            // Mirrors the row across the water line, slightly squeezed: ten rows below the line
            // reads twelve rows above it. The extra 1 makes even the first water row read above
            // the line. Deep water may ask for a row above the canvas, which is left to Sample.
            const float sy = top - (float(y) - top) * 1.1f - 1.0f;
            const Rgba mirrored = c.Sample(float(x) + dx, sy);
            // The mirrored colour is tinted with the water's own, less so in blue. Near the line
            // the reflection has its full weight, and at the foot of the canvas about 30 percent
            // of it.
            Rgba colour = Mix(base,
                              Rgba{mirrored.r * 0.85f + base.r * 0.15f, mirrored.g * 0.85f + base.g * 0.15f,
                                   mirrored.b * 0.9f + base.b * 0.1f, 1.0f},
                              reflect * (1.0f - depth * 0.7f));
            c.Blend(x, y, colour, 1.0f);
            // This noise is about 18 pixels wide and one row high, which gives short flat dashes.
            // Values up to 0.78 stay dark; 0.88 at the water line adds 0.1 * 4 * 0.5 = 0.2 of the
            // sparkle colour by default. Phase moves the dashes along with the ripples.
            const float glint = ValueNoise(float(x) / 18.0f + phase * 3.0f, float(y) * 0.9f, seed + 3);
            if (glint > 0.78f) c.Add(x, y, sparkleColour, (glint - 0.78f) * 4.0f * sparkle * (1.0f - depth));
        }
    }
    // A thin bright line where the water meets the shore.
    const Rgba line = Lighter(surface, 0.5f);
    for (int x = 0; x < c.Width(); ++x) c.Blend(x, y0, line, 0.35f);
}

// --- things on the land ----------------------------------------------------------

struct TreeSpec {
    // x and base mark where the trunk meets the ground; height is counted upwards from there, in
    // pixels.
    float x, base, height;
};

void Pine(Canvas& c, const TreeSpec& t, const Fields& f, uint32_t seed, float sway) {
    const Rgba leaf = f.Color("color", ParseColor("#24452f"));
    const Rgba light = f.Color("light", Lighter(leaf, 0.3f));
    const Rgba shadow = f.Color("shadow", Darker(leaf, 0.45f));
    const Rgba trunk = f.Color("trunk", ParseColor("#3b2a20"));
    const float side = LightSide(f);
    const float width = t.height * float(f.Num("width", 0.42));
    const float trunkW = std::max(1.5f, width * 0.09f);
    // The lowest tier ends at about 0.085 of the height above the ground and is painted later, so
    // a trunk over the bottom quarter is tall enough to vanish behind it.
    const Box tb = Clip(c, t.x - trunkW, t.base - t.height * 0.25f, t.x + trunkW, t.base);
    for (int y = tb.y0; y < tb.y1; ++y)
        for (int x = tb.x0; x < tb.x1; ++x) {
            const float d = std::fabs(float(x) + 0.5f - t.x);
            c.Blend(x, y, Darker(trunk, side * (float(x) - t.x) > 0 ? 0.0f : 0.3f),
                    Clamp01(trunkW - d + 0.5f));
        }
    // With a height of 0 or more there are at least five tiers, so the division by tiers - 1 below
    // is never by zero. A height of 160 gives 5 + 2 = 7.
    const int tiers = 5 + int(t.height / 60.0f);
    const float topY = t.base - t.height;
    const float foot = t.base - t.height * 0.12f;
    // From the bottom up, so that each tier's skirt hangs over the one beneath it.
    for (int i = tiers - 1; i >= 0; --i) {
        const float k = float(i) / float(tiers - 1);  // 0 top tier, 1 bottom
        const float apex = topY + (foot - topY) * k * 0.78f;
        const float tierBottom = apex + (foot - topY) * (0.26f + 0.1f * (1.0f - k));
        // From 0.11 of the width at the top tier to half of it at the bottom one.
        const float half = width * (0.22f + 0.78f * k) * 0.5f;
        // The top tier moves by the full sway and the bottom tier not at all, so the tree bends
        // without leaving its trunk.
        const float lean = sway * (1.0f - k);
        const Box b = Clip(c, t.x - half - 4 + lean, apex - 1, t.x + half + 4 + lean, tierBottom + 2);
        for (int y = b.y0; y < b.y1; ++y) {
            const float fy = float(y) + 0.5f;
            const float along = Clamp01((fy - apex) / std::max(1.0f, tierBottom - apex));
            for (int x = b.x0; x < b.x1; ++x) {
                const float fx = float(x) + 0.5f - t.x - lean;
                // Varies the half width between 0.8 and 1.2 of its plain value for a ragged
                // outline. Trees of a layer share one seed, so t.x in the lookup is what makes
                // their outlines differ. fx is measured from the leaning axis, so the jags travel
                // with the sway.
                const float jag = 0.8f + 0.4f * ValueNoise(fx / 3.0f + t.x, fy / 3.0f, seed);
                const float hw = half * along * jag;
                const float cover = Clamp01(hw - std::fabs(fx) + 0.5f) * Clamp01(tierBottom - fy + 0.5f);
                if (cover <= 0.0f) continue;
                const float across = hw > 0.0f ? fx / hw : 0.0f;  // -1 .. 1
                float l = Clamp01(0.5f + 0.5f * side * across);
                l *= 0.65f + 0.35f * (1.0f - along);  // darker at each tier's skirt
                // Light of 0 gives the shadow colour, 0.5 the leaf colour and 1 the light one;
                // 0.75 lies halfway between the last two. RoundTree and Rocks shade in the same
                // way.
                const Rgba colour =
                    l > 0.5f ? Mix(leaf, light, (l - 0.5f) * 2.0f) : Mix(shadow, leaf, l * 2.0f);
                c.Blend(x, y, colour, cover);
            }
        }
    }
}

void RoundTree(Canvas& c, const TreeSpec& t, const Fields& f, uint32_t seed, float sway) {
    const Rgba leaf = f.Color("color", ParseColor("#3f6a35"));
    const Rgba light = f.Color("light", Lighter(leaf, 0.35f));
    const Rgba shadow = f.Color("shadow", Darker(leaf, 0.5f));
    const Rgba trunk = f.Color("trunk", ParseColor("#4a3526"));
    const float side = LightSide(f);
    const float trunkW = std::max(2.0f, t.height * 0.035f);
    const float crownY = t.base - t.height * 0.6f;
    // The box is 1.6 trunk widths to each side because the flare below reaches 1.6 at the ground.
    const Box tb = Clip(c, t.x - trunkW * 1.6f, crownY, t.x + trunkW * 1.6f, t.base);
    for (int y = tb.y0; y < tb.y1; ++y) {
        const float flare = 1.0f + 0.6f * SmoothStep(t.base - t.height * 0.15f, t.base, float(y));
        for (int x = tb.x0; x < tb.x1; ++x) {
            const float dx = float(x) + 0.5f - t.x;
            const float cover = Clamp01(trunkW * flare - std::fabs(dx) + 0.5f);
            c.Blend(x, y, Darker(trunk, side * dx > 0 ? 0.0f : 0.35f), cover);
        }
    }
    // Trees of a layer share one seed, so the position is mixed in to give each its own crown.
    // Sway is left out of it: swaying moves the same blobs instead of drawing new ones.
    Rng rng(uint32_t(t.x * 13.0f) + seed);
    // Six to nine blobs, as Unit stays below 1.
    const int blobs = 6 + int(rng.Unit() * 4);
    struct Blob {
        float x, y, r;
    };
    std::vector<Blob> list;
    for (int i = 0; i < blobs; ++i) {
        const float a = rng.Range(0, 2 * kPi);
        const float d = rng.Range(0.0f, t.height * 0.2f);
        // The blobs gather in a flattened ring around the top of the trunk, wider than tall. Sway
        // shifts them together while the trunk stays where it is.
        list.push_back({t.x + std::cos(a) * d * 1.2f + sway,
                        crownY + std::sin(a) * d * 0.8f - t.height * 0.05f,
                        t.height * rng.Range(0.18f, 0.28f)});
    }
    // Lower blobs first, so the crown's top lies over them.
    std::sort(list.begin(), list.end(), [](const Blob& a, const Blob& b) { return a.y > b.y; });
    for (const Blob& blob : list) {
        const Box b = Clip(c, blob.x - blob.r * 1.3f, blob.y - blob.r * 1.3f, blob.x + blob.r * 1.3f,
                           blob.y + blob.r * 1.3f);
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x) {
                const float dx = (float(x) + 0.5f - blob.x) / blob.r,
                            dy = (float(y) + 0.5f - blob.y) / blob.r;
                // The blob's edge lies between 0.82 and 1.12 of its radius, pixel by pixel, which
                // breaks the circle into leaves and stays inside the box of 1.3 radii.
                const float leafy = 0.82f + 0.3f * Fbm(float(x) / 7.0f, float(y) / 7.0f, seed + 11, 3, 0.5f);
                const float d = Length(dx, dy);
                // Multiplying by the radius turns the distance back into pixels, and 0.6 spreads
                // the edge over about 1.7 of them.
                const float cover = Clamp01((leafy - d) * blob.r * 0.6f + 0.5f);
                if (cover <= 0.0f) continue;
                // Treats the blob as a ball, with nz telling how far its surface faces the viewer.
                // Leaves can stick out past the radius, where the root would be of a negative
                // number without the limit.
                const float nz = std::sqrt(std::max(0.0f, 1.0f - d * d));
                // Light from one side, from above and from the front. dy is negative above the
                // centre, so subtracting it brightens the top.
                const float l = Clamp01(0.5f * (dx * side * 0.6f - dy * 0.7f + nz * 0.5f) + 0.35f);
                Rgba colour = l > 0.5f ? Mix(leaf, light, (l - 0.5f) * 2.0f) : Mix(shadow, leaf, l * 2.0f);
                colour =
                    Scale(colour, 0.9f + 0.2f * Fbm(float(x) / 5.0f, float(y) / 5.0f, seed + 12, 2, 0.5f));
                c.Blend(x, y, colour, cover);
            }
    }
}

void Trees(Canvas& c, const Fields& f, uint32_t seed) {
    Rng rng(seed);
    const int count = f.Int("count", 8);
    const auto xr = f.Range("x", 0, c.Width());
    const auto br = f.Range("base", c.Height() * 0.7, c.Height() * 0.75);
    const auto hr = f.Range("height", 80, 160);
    const std::string kind = f.Str("kind", "pine");
    const float sway = float(f.Num("sway", 0));
    std::vector<TreeSpec> trees;
    // Items in braces are evaluated from left to right, so each tree draws x, base and height in
    // that order. Placement is finished before the sort, which changes the order of painting but
    // not the positions.
    for (int i = 0; i < count; ++i)
        trees.push_back({rng.Range(float(xr.first), float(xr.second)),
                         rng.Range(float(br.first), float(br.second)),
                         rng.Range(float(hr.first), float(hr.second))});
    // Farther (higher) trees first.
    std::stable_sort(trees.begin(), trees.end(),
                     [](const TreeSpec& a, const TreeSpec& b) { return a.base < b.base; });
    for (const TreeSpec& t : trees) {
        // A kind other than "round" is painted as a pine.
        if (kind == "round")
            RoundTree(c, t, f, seed, sway);
        else
            Pine(c, t, f, seed, sway);
    }
}

void Rocks(Canvas& c, const Fields& f, uint32_t seed) {
    Rng rng(seed);
    const int count = f.Int("count", 3);
    const auto xr = f.Range("x", 0, c.Width());
    const auto br = f.Range("base", c.Height() * 0.8, c.Height() * 0.9);
    const auto sr = f.Range("size", 30, 70);
    const Rgba stone = f.Color("color", ParseColor("#77736e"));
    const Rgba light = f.Color("light", Lighter(stone, 0.35f));
    const Rgba shadow = f.Color("shadow", Darker(stone, 0.55f));
    const Rgba moss = f.Color("moss", Rgba{0.3f, 0.45f, 0.22f, 1.0f});
    const float mossAmount = float(f.Num("mossamount", 0.0));
    const float side = LightSide(f);
    for (int i = 0; i < count; ++i) {
        const float x = rng.Range(float(xr.first), float(xr.second));
        const float base = rng.Range(float(br.first), float(br.second));
        const float size = rng.Range(float(sr.first), float(sr.second));
        // Moves the outline's noise lookup, so that rocks under the same seed get different
        // shapes.
        const float k = rng.Range(0.0f, 100.0f);
        // Straight down, the outline reaches at least 0.8 * 0.7 = 0.56 of the size, but the ground
        // is 0.35 below the centre, so the rock is cut off flat there and seems to sit in the
        // ground.
        const float cy = base - size * 0.35f;
        // The shadow it casts on the ground.
        const Box sb = Clip(c, x - size * 1.5f, base - size * 0.2f, x + size * 1.5f, base + size * 0.2f);
        for (int y = sb.y0; y < sb.y1; ++y)
            for (int px = sb.x0; px < sb.x1; ++px) {
                // Centres the shadow a quarter of the size away from the side the light comes
                // from.
                const float dx = (float(px) - x + side * size * 0.25f) / (size * 1.3f);
                const float dy = (float(y) - base) / (size * 0.16f);
                c.Blend(px, y, Rgba{0, 0, 0, 1}, 0.35f * Clamp01(1.0f - (dx * dx + dy * dy)));
            }
        const Box b = Clip(c, x - size * 1.4f, cy - size * 1.2f, x + size * 1.4f, base + 1);
        for (int y = b.y0; y < b.y1; ++y)
            for (int px = b.x0; px < b.x1; ++px) {
                const float dx = (float(px) + 0.5f - x) / size, dy = (float(y) + 0.5f - cy) / (size * 0.7f);
                const float a = std::atan2(dy, dx);
                // Reads the noise around a circle instead of along the angle, so the outline
                // closes without a step where atan2 jumps from pi to -pi. The radius stays between
                // 0.8 and 1.15.
                const float r = 0.8f + 0.35f * ValueNoise(std::cos(a) * 1.6f + k, std::sin(a) * 1.6f, seed);
                const float d = Length(dx, dy);
                const float cover = Clamp01((r - d) * size + 0.5f) * Clamp01(base - float(y) + 0.5f);
                if (cover <= 0.0f) continue;
                // Divided by r, the outline lies at 1 whatever its bulges, so the shading turns
                // away evenly all around the edge.
                const float nx = dx / r, ny = dy / r;
                const float nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
                float l = Clamp01(0.5f * (nx * side * 0.7f - ny * 0.6f + nz * 0.5f) + 0.3f);
                // Chiselled faces: the light in a few steps, half blended.
                l = 0.5f * l + 0.5f * std::floor(l * 4.0f + 0.5f) / 4.0f;
                Rgba colour = l > 0.5f ? Mix(stone, light, (l - 0.5f) * 2.0f) : Mix(shadow, stone, l * 2.0f);
                colour =
                    Scale(colour, 0.88f + 0.24f * Fbm(float(px) / 9.0f, float(y) / 9.0f, seed + 4, 3, 0.5f));
                // Keeps moss to the upper part of the rock, where ny is negative, and the second
                // noise breaks it into patches.
                if (mossAmount > 0.0f && ny < -0.3f)
                    colour = Mix(colour, moss,
                                 mossAmount * SmoothStep(-0.3f, -0.8f, ny) *
                                     SmoothStep(0.4f, 0.75f,
                                                Fbm(float(px) / 12.0f, float(y) / 12.0f, seed + 8, 3, 0.5f)));
                c.Blend(px, y, colour, cover);
            }
    }
}

void Crystals(Canvas& c, const Fields& f, uint32_t seed) {
    Rng rng(seed);
    const float x0 = float(f.Num("x", c.Width() / 2));
    const float base = float(f.Num("base", c.Height() * 0.8));
    const float height = float(f.Num("height", 120));
    const float width = float(f.Num("width", height * 0.28f));
    const int count = std::max(1, f.Int("count", 5));
    const float spread = float(f.Num("spread", 35)) * kPi / 180.0f;
    const Rgba colour = f.Color("color", ParseColor("#6fd8ff"));
    const Rgba dark = f.Color("dark", Darker(colour, 0.55f));
    const Rgba edge = f.Color("light", Lighter(colour, 0.65f));
    const Rgba glowColour = f.Color("glowcolor", colour);
    // Pulse scales the two glows and nothing else, so an animated pulse leaves the shards
    // themselves unchanged.
    const float glow = float(f.Num("glow", 0.6)) * float(f.Num("pulse", 1.0));
    const float alpha = float(f.Num("alpha", 0.92));
    AddGlow(c, x0, base - height * 0.45f, float(f.Num("halo", height * 0.7f)), glowColour, glow * 0.6f);
    struct Shard {
        float angle, h, w, off;
    };
    std::vector<Shard> shards;
    for (int i = 0; i < count; ++i) {
        // Spreads the shards evenly from -1 to 1: five of them get -1, -0.5, 0, 0.5 and 1. A
        // single shard gets 0, since count - 1 would divide by zero.
        const float k = count == 1 ? 0.0f : float(i) / float(count - 1) * 2.0f - 1.0f;
        const float center = 1.0f - std::fabs(k);
        // The shards fan out from a common foot: the outer ones lean by the full spread and reach
        // 0.45 of the height, the middle one stands nearly upright and tallest. The draws run from
        // left to right in the braces: angle, height, width.
        shards.push_back({k * spread + rng.Range(-0.08f, 0.08f),
                          height * (0.45f + 0.55f * center) * rng.Range(0.85f, 1.0f),
                          width * rng.Range(0.7f, 1.1f), k * width * 0.9f});
    }
    // Side shards first, the tall middle one over them.
    std::sort(shards.begin(), shards.end(), [](const Shard& a, const Shard& b) { return a.h < b.h; });
    for (const Shard& s : shards) {
        const float ca = std::cos(s.angle), sa = std::sin(s.angle);
        const Vec origin{x0 + s.off, base};
        auto toWorld = [&](float lx, float ly) {
            // Turns the point about the shard's foot. ly is negative upwards, so a positive angle
            // leans the tip to the right.
            return Vec{origin.x + lx * ca - ly * sa, origin.y + lx * sa + ly * ca};
        };
        const float hw = s.w * 0.5f;
        // A straight column up to 0.72 of the length, then a point. The five corners stay convex,
        // which ConvexCoverage needs.
        const std::vector<Vec> outline = {toWorld(-hw, 0), toWorld(hw, 0), toWorld(hw, -s.h * 0.72f),
                                          toWorld(0, -s.h), toWorld(-hw, -s.h * 0.72f)};
        float bx0, by0, bx1, by1;
        Bounds(outline, &bx0, &by0, &bx1, &by1);
        const Box b = Clip(c, bx0 - 1, by0 - 1, bx1 + 1, by1 + 1);
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x) {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                const float cover = ConvexCoverage(outline, px, py);
                if (cover <= 0.0f) continue;
                // Local coordinates: across -1..1, up 0..1.
                const float dx = px - origin.x, dy = py - origin.y;
                // Undoes the turn of toWorld, so the shading below follows the leaning shard.
                const float lx = (dx * ca + dy * sa) / hw, ly = -(-dx * sa + dy * ca) / s.h;
                // The left facet rises from near the dark colour to the plain one, and the right
                // facet goes on from there toward the edge colour. Both give the plain colour at
                // the middle, so they meet without a jump.
                Rgba col =
                    lx < 0.0f ? Mix(dark, colour, 0.35f + 0.65f * (1.0f + lx)) : Mix(colour, edge, lx * 0.6f);
                col = Mix(col, edge, SmoothStep(0.55f, 1.0f, ly) * 0.5f);           // brighter toward the tip
                // Fades out at an eighth of the half width to either side.
                col = Mix(col, edge, Clamp01(1.0f - std::fabs(lx) * 8.0f) * 0.7f);  // the ridge line
                col = Mix(col, dark, SmoothStep(0.3f, 0.0f, ly) * 0.35f);           // deeper at the foot
                c.Blend(x, y, col, cover * alpha);
            }
    }
    // Added after the shards, so this light falls over their feet, unlike the first glow, which
    // lies behind them.
    AddGlow(c, x0, base - height * 0.15f, height * 0.25f, edge, glow * 0.5f);
}

void Orb(Canvas& c, const Fields& f, uint32_t seed) {
    const float cx = float(f.Num("x", c.Width() / 2)), cy = float(f.Num("y", c.Height() / 2));
    const float r = std::max(1.0f, float(f.Num("radius", std::min(c.Width(), c.Height()) * 0.4)));
    const Rgba colour = f.Color("color", ParseColor("#c8794a"));
    const Rgba band = f.Color("bandcolor", Lighter(colour, 0.3f));
    const int bands = f.Int("bands", 5);
    const Rgba shadow = f.Color("shadow", ParseColor("#140c1e"));
    const Rgba atmosphere = f.Color("atmosphere", ParseColor("#ffd9a8"));
    const float spin = float(f.Num("spin", 0));
    const float lx = float(f.Num("lightx", -0.6)), ly = float(f.Num("lighty", -0.5));
    // Completes the light direction to unit length: the default -0.6 and -0.5 leave about 0.62
    // toward the viewer. The lower limit keeps some light coming from the front when the two
    // fields alone are already that long.
    const float lz = std::sqrt(std::max(0.05f, 1.0f - lx * lx - ly * ly));
    // Painted before the disc, which then covers its middle and leaves a glow outside the edge.
    AddGlow(c, cx, cy, r * 1.25f, atmosphere, float(f.Num("glow", 0.25)));
    const Box b = Clip(c, cx - r - 2, cy - r - 2, cx + r + 2, cy + r + 2);
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const float dx = (float(x) + 0.5f - cx) / r, dy = (float(y) + 0.5f - cy) / r;
            const float d = Length(dx, dy);
            const float cover = Clamp01((1.0f - d) * r + 0.5f);
            if (cover <= 0.0f) continue;
            // The height of the ball's surface toward the viewer: 1 at the centre and 0 at the
            // edge. Edge pixels can lie slightly outside the disc, hence the limit.
            const float nz = std::sqrt(std::max(0.0f, 1.0f - d * d));
            // Bands of latitude, bent by noise, turning with spin.
            const float lon = std::atan2(dx, nz) / kPi + spin;
            // Before spin is added, lon runs from -0.5 at the left edge to 0.5 at the right. The
            // bands depend on it through noise alone, so spinning shows in their bends and in the
            // mottling.
            const float wobble = Fbm(lon * 3.0f, dy * 2.0f, seed, 4, 0.5f);
            // dy covers a range of 2 from pole to pole, so the sine makes as many full cycles as
            // there are bands, before the noise bends them.
            const float stripe = 0.5f + 0.5f * std::sin((dy + wobble * 0.35f) * float(bands) * kPi);
            Rgba surface = Mix(colour, band, stripe * 0.8f);
            surface = Scale(surface, 0.9f + 0.2f * Fbm(lon * 8.0f, dy * 8.0f, seed + 1, 3, 0.5f));
            const float light = Clamp01(dx * lx + dy * ly + nz * lz);
            Rgba col = Mix(shadow, surface, SmoothStep(-0.05f, 0.75f, light));
            // The cube keeps the rim thin: where nz is 0.5 it is down to 0.125.
            const float rim = std::pow(1.0f - nz, 3.0f);
            // The rim keeps 30 percent of its strength on the dark side and has all of it once the
            // light reaches 0.7.
            col = Mix(col, atmosphere, rim * 0.6f * Clamp01(light + 0.3f));
            c.Blend(x, y, col, cover);
        }
}

// --- shapes ------------------------------------------------------------------------

void Shape(Canvas& c, const Fields& f) {
    const std::string kind = f.Str("kind", "circle");
    const Rgba colour = f.Color("color", Rgba{1, 1, 1, 1});
    const Rgba colour2 = f.Color("color2", colour);
    const std::string gradient = f.Str("gradient", "vertical");
    const float soft = std::max(0.3f, float(f.Num("soft", 1.0)));
    const float alpha = float(f.Num("alpha", 1.0));
    const bool additive = f.Bool("additive", false);
    const float cx = float(f.Num("x", c.Width() / 2)), cy = float(f.Num("y", c.Height() / 2));
    const float turn = float(f.Num("rotate", 0)) * 2.0f * kPi;
    const float ct = std::cos(turn), st = std::sin(turn);
    // Each radius falls back to r, and r to 20, so a circle needs one field and an ellipse two.
    float rx = float(f.Num("rx", f.Num("r", 20))), ry = float(f.Num("ry", f.Num("r", 20)));
    // A rectangle is given by its full width and height, and rx and ry then hold half of each.
    if (kind == "rect") {
        rx = float(f.Num("w", 40)) * 0.5f;
        ry = float(f.Num("h", 40)) * 0.5f;
    }
    const float corner = float(f.Num("corner", 0));
    const float thickness = float(f.Num("thickness", 4));
    std::vector<Vec> points;
    for (const auto& p : f.Points("points")) points.push_back({float(p.first), float(p.second)});
    // A turned square reaches 1.41 half sides from its centre, so 1.5 of the larger radius holds a
    // rectangle at any angle.
    float x0 = cx - std::max(rx, ry) * 1.5f - soft * 2, x1 = cx + std::max(rx, ry) * 1.5f + soft * 2;
    float y0 = cy - std::max(rx, ry) * 1.5f - soft * 2, y1 = cy + std::max(rx, ry) * 1.5f + soft * 2;
    // The points are canvas coordinates: x, y and rotate don't move a polygon.
    if (kind == "polygon") Bounds(points, &x0, &y0, &x1, &y1);
    const Box b = Clip(c, x0 - soft, y0 - soft, x1 + soft, y1 + soft);
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            // The point in the shape's own turned frame.
            const float ux = (px - cx) * ct + (py - cy) * st, uy = -(px - cx) * st + (py - cy) * ct;
            float cover = 0.0f;
            float along = 0.0f;
            if (kind == "polygon") {
                // Fewer than three points enclose nothing, so the layer leaves the canvas as it
                // is.
                if (points.size() < 3) return;
                cover = PolygonCoverage(points, px, py);
                along = gradient == "horizontal" ? (px - x0) / std::max(1.0f, x1 - x0)
                                                 : (py - y0) / std::max(1.0f, y1 - y0);
            } else {
                float d = 0.0f;
                if (kind == "rect") {
                    // Signed distance to a rounded rectangle: the rectangle is shrunk by corner
                    // and the distance then reduced by the same amount, so the straight sides stay
                    // put. With rx = 20 and corner = 5, the point at ux = 20, uy = 0 gives qx = 5
                    // and a distance of 5 - 5 = 0.
                    const float qx = std::fabs(ux) - rx + corner, qy = std::fabs(uy) - ry + corner;
                    d = Length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) -
                        corner;
                } else if (kind == "ring") {
                    // The thickness lies half inside and half outside the circle of radius rx.
                    d = std::fabs(Length(ux, uy) - rx) - thickness * 0.5f;
                } else {  // circle, ellipse
                    // Exact for a circle. For an ellipse it is an approximation, which understates
                    // the distance along the longer axis and so softens the edge there.
                    d = (Length(ux / rx, uy / ry) - 1.0f) * std::min(rx, ry);
                }
                // soft is the width of the edge in pixels: half covered on the outline, full half
                // that width inside.
                cover = Clamp01(0.5f - d / soft);
                // Measured in the turned frame, so the gradient rotates with the shape.
                along = gradient == "radial"       ? Clamp01(Length(ux / rx, uy / ry))
                        : gradient == "horizontal" ? Clamp01((ux + rx) / (2.0f * rx))
                                                   : Clamp01((uy + ry) / (2.0f * ry));
            }
            if (cover <= 0.0f) continue;
            const Rgba col = Mix(colour, colour2, along);
            if (additive)
                c.Add(x, y, col, cover * alpha);
            else
                c.Blend(x, y, col, cover * alpha);
        }
}

// --- finishing -------------------------------------------------------------------

void Vignette(Canvas& c, const Fields& f) {
    const float strength = float(f.Num("strength", 0.35));
    const float radius = float(f.Num("radius", 0.6));
    const Rgba colour = f.Color("color", Rgba{0, 0, 0, 1});
    const float hw = float(c.Width()) * 0.5f, hh = float(c.Height()) * 0.5f;
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            // Each axis is scaled by its own half size, so the darkening follows the canvas's
            // proportions: the middle of a side lies at about 0.71 and the corners at about 1.
            const float d =
                Length((float(x) + 0.5f - hw) / hw, (float(y) + 0.5f - hh) / hh) / std::sqrt(2.0f);
            // The step ends at 1.05, beyond the corners, so even these stay a little short of the
            // full strength.
            c.Blend(x, y, colour, strength * SmoothStep(radius, 1.05f, d));
        }
}

void Grain(Canvas& c, const Fields& f, uint32_t seed) {
    const float amount = float(f.Num("amount", 0.02));
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            Rgba& p = c.At(x, y);
            // One value for the three channels makes the grain grey. An amount of 0.02 shifts them
            // by at most 0.01 either way, and nothing here clamps the result. The same seed
            // repeats the same grain.
            const float n = (HashUnit(x, y, 0, seed) - 0.5f) * amount;
            p.r += n;
            p.g += n;
            p.b += n;
        }
}

}  // namespace

// The seed goes to the painters that use noise or random placement; the others draw from their
// fields alone.
void PaintLayer(Canvas& canvas, const Fields& layer, uint32_t seed) {
    const std::string kind = layer.Str("layer", "");
    const uint32_t s = LayerSeed(layer, seed);
    if (kind == "sky") return Sky(canvas, layer);
    if (kind == "fill") return Fill(canvas, layer);
    if (kind == "glow") return Glow(canvas, layer);
    if (kind == "stars") return Stars(canvas, layer, s);
    if (kind == "rays") return Rays(canvas, layer, s);
    if (kind == "clouds") return Clouds(canvas, layer, s);
    if (kind == "mist") return Mist(canvas, layer, s);
    if (kind == "hills") return Hills(canvas, layer, s);
    if (kind == "water") return Water(canvas, layer, s);
    if (kind == "trees") return Trees(canvas, layer, s);
    if (kind == "rocks") return Rocks(canvas, layer, s);
    if (kind == "crystals") return Crystals(canvas, layer, s);
    if (kind == "orb") return Orb(canvas, layer, s);
    if (kind == "shape") return Shape(canvas, layer);
    if (kind == "vignette") return Vignette(canvas, layer);
    if (kind == "grain") return Grain(canvas, layer, s);
    // A missing layer name ends here as well, as an empty kind. The canvas hasn't been touched at
    // this point.
    throw RecipeError("unknown layer \"" + kind + "\"");
}

}  // namespace contentkit
