#pragma once

#include <cstdint>
#include <functional>

#include "core/foundation/str.h"

namespace zvlib {

using VO50::str;

// The audio manager's handle operations that scene entities use: sounds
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
    // Plays once and calls ended (main thread, from the audio manager's
    // update) when that playback has played out, or could not play. A
    // playback that is stopped or released first reports nothing. An audio
    // manager that cannot tell plays it and never calls ended.
    virtual void PlayTracked(uint32_t handle, std::function<void()> ended) { Play(handle); }
    // Stops every playback of the sound.
    virtual void Stop(uint32_t handle) {}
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
void AudioPlayTracked(uint32_t handle, std::function<void()> ended);
void AudioStop(uint32_t handle);

}  // namespace zvlib
