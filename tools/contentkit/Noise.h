#pragma once

#include <cstdint>

namespace contentkit {

// Deterministic noise from integer hashing: the same seed and coordinates
// give the same values on every run, so the kit's output is reproducible.

// A 32-bit hash of up to three integers and a seed.
uint32_t Hash(int32_t x, int32_t y, int32_t z, uint32_t seed);
// A float in [0, 1) from the hash.
float HashUnit(int32_t x, int32_t y, int32_t z, uint32_t seed);

// Smooth value noise in [0, 1] over the plane (one unit per lattice cell).
float ValueNoise(float x, float y, uint32_t seed);
// Fractal sums of octaves of value noise, normalised to [0, 1]: each octave
// doubles the frequency and multiplies the amplitude by gain.
float Fbm(float x, float y, uint32_t seed, int octaves = 5, float gain = 0.5f);
// Ridged noise in [0, 1]: sharp crests, for mountain ranges and cracks.
float Ridged(float x, float y, uint32_t seed, int octaves = 5, float gain = 0.5f);

// A small generator for placing things (trees, stars, rocks).
class Rng {
public:
    explicit Rng(uint32_t seed) : mState(seed * 2654435761u + 0x9E3779B9u) {}
    uint32_t Next();
    // [0, 1)
    float Unit() { return float(Next() >> 8) / 16777216.0f; }
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }

private:
    uint32_t mState;
};

}  // namespace contentkit
