#include "lib/frame/Random.h"

#include "core/platform/TPlatform.h"

namespace zvlib {

Random::Random() {
    Register(this);
    if (VO50::TPlatform* platform = VO50::TPlatform::Instance()) mTwister.Seed(platform->Random());
}

int Random::NextInt(int min, int max) {
    // In double: max - min + 1 overflows int for the widest ranges.
    const double span = double(max) - double(min) + 1.0;
    return int(double(min) + double(int64_t(mTwister.NextDouble() * span)));
}

}  // namespace zvlib
