#pragma once

#include <cstdint>

namespace VO50 {

// The millisecond counter under the program time. Only differences of two
// readings mean anything; the counter wraps after 2^32 ms. Any thread.
class TTimeSource {
public:
    virtual ~TTimeSource() = default;
    virtual uint32_t NowMilliseconds() const = 0;
};

// The machine's monotonic clock: never goes back when the wall clock is set.
class TSteadyTimeSource : public TTimeSource {
public:
    uint32_t NowMilliseconds() const override;
};

}  // namespace VO50
