/*
 * Keeps one process-wide hook table, empty until set, and returns it by reference.
 */
#include "core/platform/TPlatformHooks.h"

namespace VO50 {

namespace {
TPlatformHooks gHooks;
}

void SetPlatformHooks(const TPlatformHooks& hooks) {
    gHooks = hooks;
}

const TPlatformHooks& GetPlatformHooks() {
    return gHooks;
}

}  // namespace VO50
