#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/render/TDrawSpec.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/frame/TM_Transform.h"

namespace velmora {

using VO50::str;
using VO50::TDrawSpec;
using VO50::TVec2;

// One of the five magics as an inventory object: picked from its HUD
// button onto the pointer and used on a hot spot like any inventory item,
// but shown only by particles: three effects follow the pointer while it is
// held (with its held sound looping), and two trail it as it flies to the
// hot spot it is used on, rising 100 pixels on the way. Built from the
// common "magicinfo" table and the magic's own "magic_%d" table; the play
// screen calls UpdateParticles every frame. Main thread only.
class QLNMagicInventory : public zvlib::GameplayInventory {
public:
    // How high the flight rises above the straight line, in pixels.
    static constexpr float kFlightRise = 100.0f;

    QLNMagicInventory(const VO50::TLuaTable& magicInfo, const VO50::TLuaTable& ownTable);
    ~QLNMagicInventory() override;

    // The pointer's place for the held particles, then the library update.
    void Update(uint32_t elapsedMs) override;
    // Particles only: the trail and the held effects where the magic flies,
    // else the held effects at the pointer.
    void Draw(const TDrawSpec& parentSpec) override;
    // Held sound (looping) and held particles start; then the library equip.
    void Equip() override;
    // Sound and particles stop; the object stays where it is and no
    // callback is called.
    void Unequip(const zvlib::GameplayCallback* callback, bool immediate) override;
    // The flight to target: across and up by 100 pixels, then down onto it
    // (each over "timetouse"); the trail of the magic's element follows it.
    // At the end the magic is unequipped and the callback called once.
    void Use(const zvlib::GameplayCallback* callback, const TVec2& target) override;
    void Pause() override;
    void Resume() override;

    // Advances the particle effects by the frame's time. A trail that has
    // stopped emitting lets its system go once its last particle is gone.
    void UpdateParticles(uint32_t elapsedMs);
    // Components 0 to 2 of "dParColor" of the first two held effects.
    void SetParticleColor(float r, float g, float b);

    uint8_t GetMagicIndex() const { return mMagicIndex; }
    zvlib::ParticleSystem* GetHeldParticles(int i) const { return mHeld[size_t(i)].get(); }
    zvlib::ParticleSystem* GetFlightParticles() const { return mFlight.get(); }
    zvlib::ParticleSystem* GetFlightGeneric() const { return mFlightGeneric.get(); }
    const str& GetFlightScript(int i) const { return mFlightScripts[size_t(i)]; }
    const TDrawSpec& GetHeldSpec() const { return mHeldSpec; }
    zvlib::TM_Transform2D& GetFlightTransform() { return *mFlightTransform; }
    int GetHeldSound() const { return mHeldSound; }
    int32_t GetSoundFadeTime() const { return mSoundFadeTime; }
    bool IsFlying() const;

    static void OnFlightDone(void* self, zvlib::TM_Transform*, int);

private:
    void StartFlightParticles();

    uint8_t mMagicIndex = 5;
    std::array<std::shared_ptr<zvlib::ParticleSystem>, 3> mHeld;
    std::shared_ptr<zvlib::ParticleSystem> mFlight;
    std::shared_ptr<zvlib::ParticleSystem> mFlightGeneric;
    std::array<str, 5> mFlightScripts;
    TDrawSpec mHeldSpec;
    TDrawSpec mFlightSpec;
    std::unique_ptr<zvlib::TM_Transform2D> mFlightTransform;
    int mHeldSound = 0;
    int32_t mSoundFadeTime = 0;
    const zvlib::GameplayCallback* mFlightCallback = nullptr;
};

}  // namespace velmora
