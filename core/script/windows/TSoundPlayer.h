#pragma once

#include <memory>

#include "core/foundation/str.h"

namespace VO50 {

// The sound engine as the window system uses it: a sound asset by name, and
// playing it. The sound engine installs its own player; until then (and in
// tests that install none) no sound is found and nothing plays.
// Main thread only.
class TSoundPlayer {
public:
    // A loaded or loading sound asset; the player's own type behind it.
    class Sound {
    public:
        virtual ~Sound() = default;
    };

    virtual ~TSoundPlayer() = default;

    // The sound of a file name with its extension, optionally followed by
    // "?" and options ("group=<n>", "inmemory"). A cached sound of the name
    // is reused; a new one is queued for loading, or loaded at once with
    // immediateLoad. Empty for an empty name or when no file is found.
    virtual std::shared_ptr<Sound> GetSound(const str& name, bool immediateLoad) = 0;
    // Starts a new instance of the sound from its beginning at its group's
    // volume, fading in over fadeInMs (0: none). The instance is not kept.
    virtual void Play(const std::shared_ptr<Sound>& sound, int fadeInMs) = 0;

    // The installed player; a silent one when none is installed.
    static TSoundPlayer& Instance();
    // Not owned; null goes back to the silent player.
    static void SetInstance(TSoundPlayer* player);
};

}  // namespace VO50
