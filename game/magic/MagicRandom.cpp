/*
 * Turns reals from a random source into bounded integers, with the reals coming from the library's
 * shared generator or from seeded twisters.
 */
#include "game/magic/MagicRandom.h"

#include <cstdlib>

#include "lib/frame/Random.h"

namespace velmora {

int MagicRandom::NextInt(int min, int max) {
    // Doubles keep a wide range from overflowing int.
    const double span = double(max) - double(min) + 1.0;
    return int(double(min) + double(std::int64_t(NextDouble() * span)));
}

int MagicRandom::Pick(int count) {
    return int(NextDouble() * double(count));
}

double LibraryMagicRandom::NextDouble() {
    return zvlib::Random::Create()->GetGenerator().NextDouble();
}

int LibraryMagicRandom::Rand() {
    return std::rand();
}

SeededMagicRandom::SeededMagicRandom(std::uint32_t seed) {
    mTwister.Seed(seed);
    mRand.Seed(seed ^ 0x9e3779b9u);
}

}  // namespace velmora
