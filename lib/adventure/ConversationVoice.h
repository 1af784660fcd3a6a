#pragma once

#include <cstdint>

#include "core/foundation/str.h"

namespace zvlib {

using VO50::str;

// Told once when a voice that it was given to has ended (or at once when the
// sound could not play at all).
class VoiceListener {
public:
    virtual ~VoiceListener() = default;
    virtual void OnVoiceEnded() = 0;
};

// How conversation lines speak: voices loaded by their name in the sound
// list and played by handle on a channel of their own that reports the end.
// By default they go to the library's audio manager (nothing, and Load 0,
// while there is none); tests install their own. Handle 0 is no sound and
// does nothing. Main thread only.
class ConversationVoice {
public:
    virtual ~ConversationVoice() = default;
    virtual uint32_t Load(const str& name) = 0;
    // The listener must stay alive until it is told or the sound is stopped.
    virtual void Play(uint32_t handle, VoiceListener* listener) = 0;
    // Stops every playback of the handle; their listeners are not told.
    virtual void Stop(uint32_t handle) = 0;
    virtual void Pause(uint32_t handle) = 0;
    virtual void Resume(uint32_t handle) = 0;
    virtual void Release(uint32_t handle) = 0;
};

// Not owned; null goes back to the audio manager.
void SetConversationVoice(ConversationVoice* voice);
ConversationVoice& GetConversationVoice();

}  // namespace zvlib
