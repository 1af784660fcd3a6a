#pragma once

#include <cstdint>

#include "lib/frame/Singleton.h"

namespace zvlib {

// The library frame clock in milliseconds. The heartbeat advances it; a
// window that has finished loading resets it, so loading time never reaches
// the tweens as one long frame. Readers take the fields as they stand.
class DeltaTime : public Singleton<DeltaTime> {
public:
    DeltaTime() { Register(this); }

    // A heartbeat at now: the first one after a reset only clears the flag.
    void Advance(uint32_t now);
    // firstFrame again, delta 0, lastTime = now.
    void Reset(uint32_t now);
    // Reset at the heartbeat's current time (the platform time without one).
    void Reset();

    bool firstFrame = true;
    uint32_t lastTime = 0;
    int32_t delta = 0;
};

}  // namespace zvlib
