#pragma once

namespace VO50 {

// Registers the scene file kinds ("p3d", "dae") with the asset manager.
void RegisterModelLoaders();
// The last step of the engine's shutdown: frees the message library's
// process-wide data. No scene file may be read afterwards.
void ShutdownModelLibrary();

}  // namespace VO50
