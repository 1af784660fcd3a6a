#pragma once

#include <memory>

namespace VO50 {
class TLuaTable;
}

namespace zvlib {

// The sound of an animated bitmap's track: a sound effect described by a
// Lua table (its "initialdelay", "delay" and sounds), armed when its track
// starts and counted down by the bitmap's updates. The library's audio
// manager installs the factory that makes real ones; until it does, tracks
// have no sound. Main thread only.
class BitmapSound {
public:
    virtual ~BitmapSound() = default;
    // Arms the countdown: "initialdelay" plus "delay" milliseconds.
    virtual void Start() = 0;
    // Counts an armed countdown down by the elapsed milliseconds and plays
    // the sound when it runs out (disarming it).
    virtual void Update(int elapsedMs) = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Drops the loaded sounds (a scene that is left); the next play loads
    // them again.
    virtual void Unload() {}
};

// Makes the sound of one description table; empty when it cannot.
using BitmapSoundFactory = std::shared_ptr<BitmapSound> (*)(const VO50::TLuaTable& description);

// Null removes the factory (no sounds).
void SetBitmapSoundFactory(BitmapSoundFactory factory);
// The installed factory's sound, empty without one.
std::shared_ptr<BitmapSound> CreateBitmapSound(const VO50::TLuaTable& description);

}  // namespace zvlib
