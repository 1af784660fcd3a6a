#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TVec.h"
#include "core/foundation/str.h"

namespace VO50 {
class TLuaTable;
}

namespace zvlib {
class ModelInfo;
}

namespace velmora {

using VO50::str;
using VO50::TVec3;

// One body of the planetary puzzle's solar system: a library model
// description with its name (also the name of its area in the scene; "sun"
// marks the sun, which stands in place from the start), a spin about its
// own Z axis while it is placed and an orbit about the origin's Z axis while
// it is orbiting. Angles in radians, speeds in radians per millisecond.
// Held by shared pointer; main thread only.
class PlanetModel {
public:
    static constexpr float kTwoPi = 6.2831855f;

    // The ModelInfo keys of the table and "name", "spinfactor",
    // "orbitfactor", "startorbit" (0 or empty when missing; a number that
    // is not finite counts as 0).
    explicit PlanetModel(const VO50::TLuaTable& table);
    // A body without a model file, for the rules alone.
    PlanetModel(const str& name, float spinFactor, float orbitFactor, float startOrbit);
    ~PlanetModel();
    PlanetModel(const PlanetModel&) = delete;
    PlanetModel& operator=(const PlanetModel&) = delete;

    // The angle moves by its factor times ms and is brought back by one
    // turn once it passes a turn either way, so that it stays within
    // -2 pi .. 2 pi.
    void Spin(uint32_t ms);
    void Orbit(uint32_t ms);
    // The model matrix: the description's scale, the spin (advanced first
    // while placed), the description's translation, then the orbit (advanced
    // first while orbiting); its translation becomes the world position.
    void UpdateMatrix(uint32_t ms);

    const str& GetName() const { return mName; }
    zvlib::ModelInfo& GetModel() { return *mModel; }
    float GetSpinAngle() const { return mSpinAngle; }
    float GetOrbitAngle() const { return mOrbitAngle; }
    float GetSpinFactor() const { return mSpinFactor; }
    float GetOrbitFactor() const { return mOrbitFactor; }
    const TVec3& GetWorldPosition() const { return mWorldPosition; }

    bool placed = false;
    bool orbiting = false;

private:
    static void Advance(float& angle, float factor, uint32_t ms);

    std::shared_ptr<zvlib::ModelInfo> mModel;
    str mName;
    float mSpinFactor = 0.0f;
    float mSpinAngle = 0.0f;
    float mOrbitFactor = 0.0f;
    float mOrbitAngle = 0.0f;
    TVec3 mWorldPosition{0.0f, 0.0f, 0.0f};
};

}  // namespace velmora
