/*
 * Cuts the steady clock's millisecond count to its low 32 bits, which is where the wrap arises.
 */
#include "core/foundation/TTimeSource.h"

#include <chrono>

namespace VO50 {

uint32_t TSteadyTimeSource::NowMilliseconds() const {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace VO50
