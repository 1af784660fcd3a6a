#pragma once

#include <memory>

#include "lib/adventure/GameplayEntity.h"

namespace zvlib {

class GameplayLayer;
class ParticleSystem;

// A particle effect of a scene that scripts switch on and off through its
// script's "gActive" and that may follow a layer ("dParentOffset"). With
// "endwithnoparticles" an effect that has shown particles switches itself
// off once the last one has died; activating it again rebuilds it. Always
// enabled. Kind 20. Main thread only.
class GameplayParticle : public GameplayEntity {
public:
    explicit GameplayParticle(const VO50::TLuaTable& table);
    ~GameplayParticle() override;

    void Update(uint32_t dtMs) override;
    // The live particles, while active and enabled.
    void Draw(const TDrawSpec& parentSpec) override;
    void Pause() override {}
    void Resume() override {}
    TRect GetBounds(const TDrawSpec&) override { return TRect(0, 0, 0, 0); }
    // Emission on (a done system is rebuilt first); the callback is kept
    // but not answered by the effect.
    void Activate(bool fade, const GameplayCallback* callback) override;
    // Emission off; the live particles finish.
    void Deactivate(bool fade, const GameplayCallback* callback) override;
    void Reload() override {}
    void Unload() override {}
    virtual void Rebuild();

    const str& GetParentLayerName() const { return mParentLayerName; }
    GameplayLayer* GetParent() const { return mParent; }
    void SetParent(GameplayLayer* parent) { mParent = parent; }
    bool IsStarted() const { return mStarted; }
    bool EndsWithNoParticles() const { return mEndWithNoParticles; }
    ParticleSystem& GetSystem() { return *mSystem; }

private:
    bool mStarted = false;
    bool mEndWithNoParticles = false;
    std::shared_ptr<ParticleSystem> mSystem;
    GameplayLayer* mParent = nullptr;
    str mParentLayerName;
};

}  // namespace zvlib
