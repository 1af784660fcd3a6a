#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/str.h"

namespace VO50 {
class TLuaTable;
}

namespace zvlib {
class ParticleSystem;
class SoundEffect;
}  // namespace zvlib

namespace velmora {

using VO50::str;

// The strings of the table's array part in order; none for a null table.
std::vector<str> ReadNames(const VO50::TLuaTable* table);

// The sound effect described by the table's field key; null when the field
// is not a table (the puzzle is then silent there).
std::shared_ptr<zvlib::SoundEffect> MakeSoundEffect(const VO50::TLuaTable& table, const char* key);
// Restarts the effect's countdown; a missing effect is skipped. The same
// for counting down, pausing and resuming.
void TriggerSound(const std::shared_ptr<zvlib::SoundEffect>& effect);
void UpdateSound(const std::shared_ptr<zvlib::SoundEffect>& effect, uint32_t ms);
void PauseSound(const std::shared_ptr<zvlib::SoundEffect>& effect);
void ResumeSound(const std::shared_ptr<zvlib::SoundEffect>& effect);

// A particle system over the script with the emitter vectors "dAlpha" and
// "dLocus"; built at once when build is set. Null for an empty name.
std::shared_ptr<zvlib::ParticleSystem> MakeParticles(const str& script, bool build);
// The system's engine system is made and built unless it has one.
void EnsureBuilt(zvlib::ParticleSystem* system);
// "gActive" of the system's script (1 emits, 0 stops).
void SetEmitting(zvlib::ParticleSystem* system, bool on);
void SetLocus(zvlib::ParticleSystem* system, float x, float y);
void UpdateParticles(zvlib::ParticleSystem* system, uint32_t ms);
// With an identity draw spec; nothing before the system is built.
void DrawParticles(zvlib::ParticleSystem* system);

}  // namespace velmora
