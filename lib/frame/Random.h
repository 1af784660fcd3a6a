#pragma once

#include <cstdint>

#include "core/foundation/TMersenneTwister.h"
#include "lib/frame/Singleton.h"

namespace zvlib {

// The library's random generator, seeded from the platform's generator so
// every run differs. Main thread only.
class Random : public Singleton<Random> {
public:
    Random();

    // min + truncate(NextDouble x (max - min + 1)); in [min, max] for min <= max.
    int NextInt(int min, int max);
    VO50::TMersenneTwister& GetGenerator() { return mTwister; }

private:
    VO50::TMersenneTwister mTwister;
};

}  // namespace zvlib
