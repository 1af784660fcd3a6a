#pragma once

namespace VO50 {

class TPlatformData;

// The engine's side of the application framework: device callbacks, the
// window procedure (host events into platform events), the frame move and
// frame render with the idle hook. Main thread only.

// Installs every framework callback on the platform data's framework, each
// with the platform data as its context. Without a framework nothing happens.
void InstallFrameworkCallbacks(TPlatformData& data);

// Runs the framework's main loop until quit; answers the exit code (-1 when
// there is no framework or no device can be made).
int RunMainLoop(TPlatformData& data);

}  // namespace VO50
