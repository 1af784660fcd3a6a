#pragma once

#include <memory>

#include "core/script/windows/TWindow.h"

namespace zvlib {

class ParticleSystem;

// A window that shows a particle effect. Its description names the particle
// script ("script": Lua text or a ".lua" file), the library node functions
// the script may call ("functions": "fSin", "fNormalize", "fRandom"),
// initial data vectors ("data": name -> 1 to 4 numbers) and how far the
// effect is run ahead once built ("initialstarttime", ms). It advances with
// the library frame clock and draws its particles at the origin; it does
// not pause when another modal window opens. Registered as
// "ParticleWindow". Main thread only.
class ParticleSystemWindow : public VO50::TWindow {
public:
    ParticleSystemWindow();
    ~ParticleSystemWindow() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &ParticleSystemWindow::Create; }
    const char* GetClassName() const override { return "ParticleSystemWindow"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || id == VO50::TWindow::Identity();
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void PostChildrenInit(VO50::TWindowStyle* style) override;
    void Draw() override;
    bool Update() override;

    ParticleSystem* GetParticleSystem() const { return mSystem.get(); }

private:
    void ReadData(VO50::TWindowStyle& style);

    std::shared_ptr<ParticleSystem> mSystem;
};

}  // namespace zvlib
