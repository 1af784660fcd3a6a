#pragma once

#include <cstdint>

#include "core/foundation/TMersenneTwister.h"

namespace velmora {

// Where the magic puzzle draws its random numbers: the 53-bit real of the
// library's Mersenne Twister and, for the branch shuffle only, the C
// runtime's rand(). The board a generator makes is fixed by the sequence of
// both. Main thread only.
class MagicRandom {
public:
    virtual ~MagicRandom() = default;

    // [0, 1) with 53 bits.
    virtual double NextDouble() = 0;
    // A non-negative int as rand() gives it.
    virtual int Rand() = 0;

    // min + trunc(NextDouble x (max - min + 1)), for min <= max.
    int NextInt(int min, int max);
    // trunc(NextDouble x count): a uniform index below count (count >= 1).
    int Pick(int count);
};

// The game's source: the library's Random singleton (made on first use when
// there is none yet) and the C runtime's rand(), which the engine seeds.
class LibraryMagicRandom : public MagicRandom {
public:
    double NextDouble() override;
    int Rand() override;
};

// A repeatable source for tests and benchmarks: a Mersenne Twister seeded
// with the given word, and a second one seeded from it standing in for
// rand() (31-bit outputs).
class SeededMagicRandom : public MagicRandom {
public:
    explicit SeededMagicRandom(std::uint32_t seed);

    double NextDouble() override { return mTwister.NextDouble(); }
    int Rand() override { return int(mRand.Next() >> 1); }

    VO50::TMersenneTwister& Twister() { return mTwister; }

private:
    VO50::TMersenneTwister mTwister;
    VO50::TMersenneTwister mRand;
};

}  // namespace velmora
