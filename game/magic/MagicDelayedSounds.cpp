/*
 * Forwards start, update, pause and resume to a shared sound effect and skips the call when the
 * pointer is empty, so callers need no test of their own.
 */
#include "game/magic/MagicDelayedSounds.h"

#include "lib/audio/SoundEffect.h"

namespace velmora {

void StartDelayed(const std::shared_ptr<zvlib::SoundEffect>& sound) {
    if (sound) sound->Start(nullptr);
}

void TickSounds(const std::shared_ptr<zvlib::SoundEffect>& sound, int elapsedMs) {
    if (sound) sound->Update(elapsedMs);
}

void PauseSounds(const std::shared_ptr<zvlib::SoundEffect>& sound) {
    if (sound) sound->Pause();
}

void ResumeSounds(const std::shared_ptr<zvlib::SoundEffect>& sound) {
    if (sound) sound->Resume();
}

}  // namespace velmora
