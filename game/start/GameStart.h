#pragma once

namespace VO50 {
struct TPlatformEvent;
}

namespace velmora {

// The game's side of the program's start: its settings and the five
// callbacks the engine's main entry calls. Main thread only.

// The game's settings, in this order: "softwaretextureculling" = "1"; the
// preferences database's "encryptionkey", unless settings.xml already gave
// one (the command line's "options=" may still give another before the
// database opens); "gamename" = "quillane", or "quillane-survey" when the
// setting "prerelease" is true.
void GameSettings();

// Makes the game's single instances (Random, DeltaTime, Settings, the
// player record, AudioManager, TransformManager, WindowManager, each deleted
// at process exit in the reverse order), the window title from the string
// table, the two heartbeat updaters, the renderer options, the stored
// options, the window types, and runs "scripts/mainloop.lua". False, said
// on standard error and in the log, when the assets folder is missing or
// the main script cannot run: the engine then shuts down at once.
bool GameInit(const char* commandLine);

// The pointer and focus state that the library reads, the pause on Escape
// or Pause while the top modal window is "gameplay", the pause and resume of
// every tween and sound when the game loses or regains the focus (posting
// messages 1001 and 1002), the stored full-screen flag; then the window
// manager gets the event. Always true.
bool GameEvent(VO50::TPlatformEvent* event);
bool GameUpdate(float elapsedSeconds);
bool GameDraw();
// Saves the profile, opens the exit survey of a pre-release and ends the
// library's heartbeat.
void GameExit();

// The window types that scripts create by name.
void RegisterGameWindowTypes();

// The window script's "dofile" reads engine files (the assets folder and
// packs, as the main script is read), so that "ReadFile", "DoModal" and
// "SwapToModal" find the game's scripts. It returns what the chunk returns;
// a file that cannot be read or run is a Lua error naming it.
void InstallScriptFileReader();

// The program's entry: the engine's pre-initialisation, the game's
// settings, then the engine with the callbacks; the process exit code.
int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand);

}  // namespace velmora
