#pragma once

#include <cstdint>

#include "core/foundation/str.h"

namespace zvlib {

using VO50::str;

// The audio manager's handle operations that the areas use: sounds
// loaded by their name in the sound list, played, paused, resumed and
// released by handle (0 = no sound; callers never pass 0). By default they
// go to the library's audio manager (nothing, and Load 0, while there is
// none); tests install their own. Main thread only.
class GameplayAudio {
public:
    virtual ~GameplayAudio() = default;
    virtual uint32_t Load(const str& name) = 0;
    virtual void Play(uint32_t handle) = 0;
    virtual void Pause(uint32_t handle) = 0;
    virtual void Resume(uint32_t handle) = 0;
    virtual void Release(uint32_t handle) = 0;
};

// Not owned; null goes back to the audio manager.
void SetGameplayAudio(GameplayAudio* audio);
GameplayAudio* GetGameplayAudio();

// The installed audio's operations; nothing (0) for handle 0.
uint32_t AudioLoad(const str& name);
void AudioPlay(uint32_t handle);
void AudioPause(uint32_t handle);
void AudioResume(uint32_t handle);
void AudioRelease(uint32_t handle);

}  // namespace zvlib
