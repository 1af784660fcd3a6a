#pragma once

namespace zvlib {

// The game's start-up: creates the library's single instances in their
// order (Random, DeltaTime, Settings, AudioManager, TransformManager,
// WindowManager), puts the heartbeat on the platform's task list and
// registers the tween and then the audio updater, paused; animated bitmaps'
// sounds become sound effects. Each is deleted at process exit, in the
// reverse order.
void StartLibrary();

}  // namespace zvlib
