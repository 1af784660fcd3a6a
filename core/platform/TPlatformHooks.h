#pragma once

namespace VO50 {

class TPlatformData;

// The steps of the facade's start-up and shutdown that belong to the
// subsystems around it (renderer, window system, sound). The engine, the
// composition root, fills them in (core/engine/EngineHooks.cpp) before it
// builds the platform data, so those subsystems come and go at their place in
// the fixed order; without them (tests) the steps are skipped. Every entry may
// be null. Main thread only.
struct TPlatformHooks {
    // --- platform data construction ---
    // Makes the window manager and hands it to the data.
    void (*createWindowManager)(TPlatformData& data) = nullptr;

    // --- facade construction ---
    // The JPEG-2000 formats and the asset loaders of images and scripts.
    void (*registerImageFormats)() = nullptr;
    // Makes the window script and hands it to the window manager.
    void (*createWindowScript)(TPlatformData& data) = nullptr;
    // "strings.xml" was loaded into the string table.
    void (*stringTableLoaded)() = nullptr;
    // The sound data sources ("ogg").
    void (*registerSoundSources)() = nullptr;
    // Renderer options read once from the settings ("noflipcenter").
    void (*applyRenderOptions)() = nullptr;

    // --- facade destruction ---
    void (*freeScratchArrays)() = nullptr;
    // Deletes the data's window manager and clears its pointer.
    void (*deleteWindowManager)(TPlatformData& data) = nullptr;
    void (*deleteGlyphRasteriser)() = nullptr;
    void (*deleteRenderer)() = nullptr;
    void (*deleteSoundManager)() = nullptr;
    void (*unregisterImageFormats)() = nullptr;

    // --- screen mode and cursor ---
    // Before the window changes: the renderer exists and the root screen
    // window is width x height.
    void (*prepareScreenMode)(int width, int height) = nullptr;
    // After the change: renderer options and viewport for the game size.
    void (*applyScreenMode)(int width, int height) = nullptr;
    // Gives the data's cursor image (or the arrow) to the device cursor and
    // shows or hides it as the data's cursor-visible flag says.
    void (*applyCursor)(TPlatformData& data) = nullptr;
    // Shows or hides the device cursor (the game draws its own while hidden).
    void (*showCursor)(bool show) = nullptr;
};

// Replaces the table (an empty one removes every hook).
void SetPlatformHooks(const TPlatformHooks& hooks);
const TPlatformHooks& GetPlatformHooks();

}  // namespace VO50
