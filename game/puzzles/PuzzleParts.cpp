/*
 * Helpers that read names from puzzle descriptions and make and run their sounds and particles. A
 * sound or particle system left out is a null pointer, which the helpers acting on it skip, so
 * callers need no checks. Particles made without building stay idle until EnsureBuilt gives them
 * an engine system to update and draw.
 */
#include "game/puzzles/PuzzleParts.h"

#include <algorithm>

#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TDrawSpec.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/audio/SoundEffect.h"
#include "lib/frame/CreateShared.h"
#include "lib/visuals/ParticleSystem.h"

namespace velmora {

std::vector<str> ReadNames(const VO50::TLuaTable* table) {
    std::vector<str> out;
    if (!table) return out;
    const int n = table->Length();
    // Lua arrays count from 1, so entry i lands at out[i - 1].
    for (int i = 1; i <= n; ++i) out.push_back(table->GetStringAt(i, str()));
    return out;
}

std::shared_ptr<zvlib::SoundEffect> MakeSoundEffect(const VO50::TLuaTable& table, const char* key) {
    std::unique_ptr<VO50::TLuaTable> description(table.GetTable(key));
    return description ? zvlib::CreateShared<zvlib::SoundEffect>(*description) : nullptr;
}

void TriggerSound(const std::shared_ptr<zvlib::SoundEffect>& effect) {
    if (effect) effect->Start(nullptr);
}

void UpdateSound(const std::shared_ptr<zvlib::SoundEffect>& effect, uint32_t ms) {
    // Capped before the cast, since 0xffffffff ms would otherwise reach the effect as -1.
    if (effect) effect->Update(int(std::min<uint32_t>(ms, 0x7fffffff)));
}

void PauseSound(const std::shared_ptr<zvlib::SoundEffect>& effect) {
    if (effect) effect->Pause();
}

void ResumeSound(const std::shared_ptr<zvlib::SoundEffect>& effect) {
    if (effect) effect->Resume();
}

std::shared_ptr<zvlib::ParticleSystem> MakeParticles(const str& script, bool build) {
    if (script.IsEmpty()) return nullptr;
    auto system = zvlib::CreateShared<zvlib::ParticleSystem>(script, nullptr, true);
    if (build) system->Build(true);
    return system;
}

void EnsureBuilt(zvlib::ParticleSystem* system) {
    // An engine system already there is kept, so repeated calls do not build again.
    if (system && !system->GetSystem()) system->Build(true);
}

void SetEmitting(zvlib::ParticleSystem* system, bool on) {
    if (system) system->SetScriptNumber("gActive", on ? 1.0 : 0.0);
}

void SetLocus(zvlib::ParticleSystem* system, float x, float y) {
    if (!system) return;
    system->SetVectorComponent("dLocus", 0, x);
    system->SetVectorComponent("dLocus", 1, y);
}

void UpdateParticles(zvlib::ParticleSystem* system, uint32_t ms) {
    if (!system) return;
    // The same cap as in UpdateSound keeps a huge step from turning negative.
    if (const auto engine = system->GetSystem()) engine->Update(int(std::min<uint32_t>(ms, 0x7fffffff)));
}

void DrawParticles(zvlib::ParticleSystem* system) {
    if (!system) return;
    if (const auto engine = system->GetSystem()) engine->Draw(VO50::TDrawSpec());
}

}  // namespace velmora
