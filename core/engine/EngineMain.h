#pragma once

#include <memory>

#include "core/foundation/str.h"

namespace VO50 {

struct TPlatformEvent;
struct TPlatformHooks;
namespace host {
class App;
}

// The game's callbacks, as the game's program entry hands them over.
using GameInitFn = bool (*)(const char* commandLine);
using GameEventFn = bool (*)(TPlatformEvent* event);
using GameDrawFn = bool (*)();
using GameUpdateFn = bool (*)(float elapsedSeconds);
using GameExitFn = void (*)();

// Before the game stores its own settings: the thread index, the program
// paths ("exepath", "programdir" with a trailing "/", "startupdir"; the
// current folder becomes the program folder) and "::assets/settings.xml",
// each child element of its root one setting. Main thread.
void EnginePreInit();

// Builds every engine service in its fixed order, runs init and, when init
// answers true, the frame loop; then exit and the shutdown in its fixed
// order. Answers the process exit code: 0 also when another copy runs (it
// was asked to come to the front), -1 for "-wnd=" with a null handle.
// instance and previousInstance are kept for the game and not used here.
// Test harness: when the environment variable ZV_HARNESS names a ".so" file
// in the program folder (a plain name, no path), it is loaded first and its
// "TestHook" gets the address of the command-line pointer; a refused or
// broken harness is logged and the run goes on without it.
int EngineMain(void* instance, void* previousInstance, const char* commandLine, int showCommand,
               GameInitFn init, GameEventFn event, GameDrawFn draw, GameUpdateFn update, GameExitFn exit,
               bool allowMultiple);

// --- pieces of the start-up, exposed for the tests ------------------------------

// Reads an engine settings file (an engine file name): each child element
// of the root becomes a setting. A missing or broken file changes nothing.
void ReadSettingsFile(const str& name);
// The "options=" pairs of a command line, in order, each to SetSetting.
void ApplyOptionsSwitch(const str& commandLine);
// The setting "scriptrunlimit" (seconds of script work, 0 for none) as the
// script host's run limit (TScriptWatch); unset or not a number (said in the
// log): the default.
void ApplyScriptRunLimit();
// The code after "--cheat" and one separator, up to the next blank; empty
// when the line ends before that.
str CheatCodeSwitch(const str& commandLine);
// The number after "-wnd=" read as hexadecimal; 0 when there is none.
uintptr_t EmbeddingWindowSwitch(const str& commandLine);

// How EngineMain gets its framework and lets tests watch the start-up. The
// program leaves all of it empty.
struct TEngineEnvironment {
    // Makes the framework in place of the real (SDL) one, e.g. a NullApp.
    std::unique_ptr<host::App> (*makeFramework)() = nullptr;
    // Called with the engine's start-up hooks before they are installed, so
    // a test can wrap them.
    void (*adjustHooks)(TPlatformHooks& hooks) = nullptr;
};
void SetEngineEnvironment(const TEngineEnvironment& environment);

// The framework for this run: the real one, or, when the real one cannot
// start, a windowless one that ends the run with -1 (the reason is logged).
std::unique_ptr<host::App> CreateFramework();

}  // namespace VO50
