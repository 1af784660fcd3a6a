#pragma once

#include <memory>

namespace zvlib {
class SoundEffect;
}

namespace velmora {

// The magic tab's two delayed sound effects (turning a tile, the drain).
// Each operation does nothing for an empty pointer. Main thread only.

// Arms the effect's countdown ("initialdelay" + "delay") with no end
// callback: it plays again that long after now.
void StartDelayed(const std::shared_ptr<zvlib::SoundEffect>& sound);
// Counts an armed countdown down by elapsedMs; when that reaches it, the
// countdown ends (-1) and the effect plays.
void TickSounds(const std::shared_ptr<zvlib::SoundEffect>& sound, int elapsedMs);
void PauseSounds(const std::shared_ptr<zvlib::SoundEffect>& sound);
void ResumeSounds(const std::shared_ptr<zvlib::SoundEffect>& sound);

}  // namespace velmora
