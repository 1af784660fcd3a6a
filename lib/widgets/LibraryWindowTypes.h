#pragma once

namespace zvlib {

// Registers the library's window types with the window script, so that
// scripts can declare them: "GameWindow", "Button", "Slider", "TextEdit",
// "AnimatedBitmap", "ParticleWindow", "DialogWindow", "MainMenu",
// "OptionsWindow", "SelectPlayerWindow" and "SplashScreen". The game's
// start-up calls it before its first script runs.
void RegisterLibraryWindowTypes();

}  // namespace zvlib
