/*
 * Measures the time between heartbeats and leaves out the gap across a reset.
 */
#include "lib/frame/DeltaTime.h"

#include "core/platform/TPlatform.h"
#include "lib/frame/WindowManager.h"

namespace zvlib {

void DeltaTime::Advance(uint32_t now) {
    // The unsigned difference survives the counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32 ms.
    if (firstFrame)
        firstFrame = false;
    else
        delta = int32_t(now - lastTime);
    lastTime = now;
}

void DeltaTime::Reset(uint32_t now) {
    firstFrame = true;
    delta = 0;
    lastTime = now;
}

void DeltaTime::Reset() {
    if (WindowManager* heartbeat = WindowManager::Instance()) {
        Reset(uint32_t(heartbeat->GetTime()));
        return;
    }
    VO50::TPlatform* platform = VO50::TPlatform::Instance();
    Reset(platform ? platform->GetTime() : 0u);
}

}  // namespace zvlib
