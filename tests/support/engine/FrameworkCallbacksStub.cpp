// Linked only while the frame loop is not part of the engine yet: no
// callbacks, and a loop that ends at once with the framework's exit code.
#include "core/engine/FrameworkCallbacks.h"
#include "core/platform/TPlatformData.h"

namespace VO50 {

void InstallFrameworkCallbacks(TPlatformData&) {}

int RunMainLoop(TPlatformData& data) {
    return data.GetApp() ? data.GetApp()->GetExitCode() : -1;
}

}  // namespace VO50
