#pragma once

#include <cstdint>

namespace VO50 {

// MT19937 pseudo-random generator with the reference seeding (one word or a
// key array), 32-bit tempered output and 53-bit real. A plain member of its
// owner: no heap, no virtual functions, not thread-safe (one owner, one
// thread).
class TMersenneTwister {
public:
    static constexpr int kStateSize = 624;

    // Seeded with a fixed four-word key, so every fresh generator yields the
    // same sequence until it is seeded again.
    TMersenneTwister();

    // Reference one-word seeding (init_genrand).
    void Seed(std::uint32_t s);
    // Reference key-array seeding (init_by_array). An empty key (count <= 0
    // or null) seeds as if every key word were 0.
    void SeedArray(const std::uint32_t* key, int count);

    // Next 32-bit output.
    std::uint32_t Next();
    // The next n outputs, as n calls of Next would give them.
    void Fill(std::uint32_t* out, int n);
    // [0, 1) with 53 bits; takes two outputs.
    double NextDouble();
    // [min, max], both ends included; the caller keeps min <= max. Any int
    // range works, (INT_MIN, INT_MAX) included.
    int NextInt(int min, int max);
    // [0, 1); takes one output.
    float NextFloat() { return UnitFloat(Next()); }

    // The float NextFloat makes from one output: never 1.0, the largest
    // output gives 0.99999994.
    static float UnitFloat(std::uint32_t v) { return float(v * 2.3283063671497593e-10); }
    // The double NextDouble makes from two outputs, in the order drawn.
    static double UnitDouble(std::uint32_t first, std::uint32_t second) {
        return ((first >> 5) * 67108864.0 + (second >> 6)) * (1.0 / 9007199254740992.0);
    }

private:
    void Regenerate();

    std::uint32_t mState[kStateSize];
    // Next word to hand out; above 623 means regenerate first.
    std::uint32_t mIndex;
};

}  // namespace VO50
