#pragma once

namespace VO50 {

// The one thing the game-state store needs of the sound manager: its master
// volume (0 silent .. 1 full), for the "mute" key. The sound manager
// registers itself with TGameState::SetVolumeControl. Main thread.
class TMasterVolumeControl {
public:
    virtual ~TMasterVolumeControl() = default;
    virtual float GetMasterVolume() = 0;
    virtual void SetMasterVolume(float volume) = 0;
};

}  // namespace VO50
