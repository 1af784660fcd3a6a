/*
 * Turns integer lattice coordinates and a seed into repeatable pseudo-random values and builds
 * smooth noise on them. ValueNoise blends the hashes of the four lattice corners around a point,
 * and Fbm and Ridged sum octaves of it, each octave under its own seed. Rng stands apart: it steps
 * a state of its own, so the order of draws decides what each draw returns.
 */
#include "tools/contentkit/Noise.h"

#include <cmath>

namespace contentkit {

uint32_t Hash(int32_t x, int32_t y, int32_t z, uint32_t seed) {
    uint32_t h = seed * 0x27d4eb2du;
    h ^= uint32_t(x) * 0x85ebca6bu;
    h = (h << 13) | (h >> 19);
    h ^= uint32_t(y) * 0xc2b2ae35u;
    h = (h << 17) | (h >> 15);
    h ^= uint32_t(z) * 0x165667b1u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

float HashUnit(int32_t x, int32_t y, int32_t z, uint32_t seed) {
    // The top 24 bits fit a float exactly, so the largest result is 16777215 / 16777216 and never
    // rounds up to 1.
    return float(Hash(x, y, z, seed) >> 8) / 16777216.0f;
}

namespace {

// A quintic fade with zero slope at 0 and 1, so neighbouring cells join without creases.
float Smooth(float t) {
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

}  // namespace

float ValueNoise(float x, float y, uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int32_t ix = int32_t(fx), iy = int32_t(fy);
    const float tx = Smooth(x - fx), ty = Smooth(y - fy);
    const float a = HashUnit(ix, iy, 0, seed), b = HashUnit(ix + 1, iy, 0, seed);
    const float c = HashUnit(ix, iy + 1, 0, seed), d = HashUnit(ix + 1, iy + 1, 0, seed);
    const float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

float Fbm(float x, float y, uint32_t seed, int octaves, float gain) {
    float sum = 0.0f, amplitude = 1.0f, total = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * ValueNoise(x, y, seed + uint32_t(i) * 1013u);
        total += amplitude;
        amplitude *= gain;
        x *= 2.0f;
        y *= 2.0f;
    }
    return total > 0.0f ? sum / total : 0.0f;
}

float Ridged(float x, float y, uint32_t seed, int octaves, float gain) {
    float sum = 0.0f, amplitude = 1.0f, total = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        // Folds the noise about its middle: 0.5 becomes the crest at 1, while 0 and 1 both become
        // 0.
        const float n = 1.0f - std::fabs(ValueNoise(x, y, seed + uint32_t(i) * 7919u) * 2.0f - 1.0f);
        sum += amplitude * n * n;
        total += amplitude;
        amplitude *= gain;
        x *= 2.0f;
        y *= 2.0f;
    }
    return total > 0.0f ? sum / total : 0.0f;
}

uint32_t Rng::Next() {
    // xorshift32 over the mixed seed.
    uint32_t x = mState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Xorshift can't leave zero, so a zero state is replaced.
    mState = x ? x : 0x6d2b79f5u;
    return mState * 0x9E3779B1u;
}

}  // namespace contentkit
