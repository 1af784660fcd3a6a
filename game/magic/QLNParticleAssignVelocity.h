#pragma once

#include "core/foundation/TVec.h"
#include "core/particles/TParticleFunction.h"

namespace velmora {

// The named particle function "AssignVelocity"(position, velocity): while
// a target is set, the velocity turned toward the target with its speed
// kept ((0, 0) at the target itself); without one, the velocity as it is.
// Anything but two 2D arguments is refused. Main thread only.
class QLNParticleAssignVelocity : public VO50::TParticleFunction {
public:
    // No target: particles keep their velocity.
    static inline const VO50::TVec2 kNoTarget{-9999.0f, -9999.0f};

    const char* GetClassName() const override { return "QLNParticleAssignVelocity"; }
    uint8_t GetResultSize(uint8_t, const uint8_t*) override { return 2; }
    bool Evaluate(VO50::TParticleContext& context, VO50::TParticleCursor& cursor) override;

    VO50::TVec2 target = kNoTarget;
};

}  // namespace velmora
