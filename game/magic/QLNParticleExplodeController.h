#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TVec.h"
#include "core/particles/TParticleFunction.h"

namespace VO50 {
class TLuaParticleSystem;
}

namespace velmora {

// Hands the explosion particle script the bursts the magic tab collected:
// the tab adds points with their colour indices, SetActiveCount tells the
// script how many wait (its "gActive"), and each new particle reads the
// next point ("dLocus": after Clear, the entry at index 1 first and index 0
// last) and that point's colour ("dColor"). Once any particle has read
// them, the next SetActiveCount empties both lists. Owned by the magic tab,
// which outlives the systems that read it. Main thread only.
class QLNParticleExplodeController {
public:
    // "dLocus": the next point, (0, 0) with none.
    class QLNParticleExplodePosition : public VO50::TParticleFunction {
    public:
        explicit QLNParticleExplodePosition(QLNParticleExplodeController* controller)
            : mController(controller) {}
        const char* GetClassName() const override { return "QLNParticleExplodePosition"; }
        uint8_t GetResultSize(uint8_t, const uint8_t*) override { return 2; }
        bool Evaluate(VO50::TParticleContext& context, VO50::TParticleCursor& cursor) override;

    private:
        QLNParticleExplodeController* mController;
    };
    // "dColor": the colour index of the point handed out last; 5 (no
    // colour) with none, or when the cursor lies past the colours.
    class QLNParticleExplodeColor : public VO50::TParticleFunction {
    public:
        explicit QLNParticleExplodeColor(QLNParticleExplodeController* controller)
            : mController(controller) {}
        const char* GetClassName() const override { return "QLNParticleExplodeColor"; }
        uint8_t GetResultSize(uint8_t, const uint8_t*) override { return 1; }
        bool Evaluate(VO50::TParticleContext& context, VO50::TParticleCursor& cursor) override;

    private:
        QLNParticleExplodeController* mController;
    };

    QLNParticleExplodeController();

    // A burst at the point in the colour.
    void Add(VO50::TVec2 position, std::uint8_t colour);
    // Cursor 0, no points.
    void Clear();
    // Empties the lists when a particle has read them since the last call,
    // then sets the script's "gActive" to the number of points waiting.
    void SetActiveCount(VO50::TLuaParticleSystem& system);

    VO50::TVec2 NextPosition();
    float CurrentColor();

    bool used = false;
    int cursor = 0;
    std::vector<VO50::TVec2> positions;
    std::vector<std::uint8_t> colours;
    std::shared_ptr<QLNParticleExplodePosition> positionFunction;
    std::shared_ptr<QLNParticleExplodeColor> colorFunction;
};

}  // namespace velmora
