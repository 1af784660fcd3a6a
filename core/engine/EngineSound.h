#pragma once

namespace VO50 {

// The sound manager's place in the engine: made after the renderer and
// deleted by the facade's shutdown, and wired to the services above the
// sound layer that wait for it (the window system's sound player, the game
// state's "mute", the window procedure's pause, the frame loop's update).
void CreateSoundManager();
void DeleteSoundManager();
// The frame loop's sound update (it runs every second frame move).
void UpdateSoundManager();
// The sound data sources ("ogg") and the sound assets' loaders.
void RegisterSoundSources();

}  // namespace VO50
