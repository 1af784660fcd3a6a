#pragma once

#include <memory>

#include "core/script/windows/TWindow.h"

namespace VO50 {

class TLuaParticleSystem;

// A window that shows a particle effect: the description names the
// particle script ("script": Lua text or a ".lua" file) and how far the
// effect is run ahead when it is made ("initialstarttime", ms). It advances
// with its modal window's clock and draws its particles in its own
// coordinates. Registered by the engine as "ParticleWindow".
class TParticleWindow : public TWindow {
public:
    TParticleWindow();
    ~TParticleWindow() override;

    static TWindow* Create();
    static TWindowClassId Identity() { return &TParticleWindow::Create; }
    const char* GetClassName() const override { return "TParticleWindow"; }
    bool IsKindOf(TWindowClassId id) const override { return id == Identity() || TWindow::IsKindOf(id); }

    void PostChildrenInit(TWindowStyle* style) override;
    void Draw() override;
    bool Update() override;

    TLuaParticleSystem* GetParticleSystem() const { return mSystem.get(); }

private:
    std::unique_ptr<TLuaParticleSystem> mSystem;
    int mLastTime = -1;
};

}  // namespace VO50
