/*
 * Turns a body's spin and orbit angles into its model matrix. UpdateMatrix is the step to call
 * once per frame: it advances the angles that are allowed to move and rebuilds the matrix from
 * them.
 */
#include "game/puzzles/PlanetModel.h"

#include <cmath>

#include "core/foundation/TMat.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/visuals/ModelInfo.h"

namespace velmora {

namespace {

float Finite(double v) {
    return std::isfinite(v) ? float(v) : 0.0f;
}

}  // namespace

PlanetModel::PlanetModel(const VO50::TLuaTable& table)
    : mModel(zvlib::ModelInfo::FromTable(table)),
      mName(table.GetString("name", str())),
      mSpinFactor(Finite(table.GetNumber("spinfactor", 0.0))),
      mOrbitFactor(Finite(table.GetNumber("orbitfactor", 0.0))),
      mOrbitAngle(Finite(table.GetNumber("startorbit", 0.0))) {
    placed = mName == str("sun");
}

PlanetModel::PlanetModel(const str& name, float spinFactor, float orbitFactor, float startOrbit)
    : mModel(std::make_shared<zvlib::ModelInfo>()),
      mName(name),
      mSpinFactor(spinFactor),
      mOrbitFactor(orbitFactor),
      mOrbitAngle(startOrbit) {
    placed = mName == str("sun");
}

PlanetModel::~PlanetModel() = default;

// From 6.2 a step of 0.2 gives 6.4, and one turn off leaves about 0.117. From 0 a step of 20 still
// leaves 13.717 after one turn, so fmod brings it to about 1.15.
void PlanetModel::Advance(float& angle, float factor, uint32_t ms) {
    angle += factor * float(ms);
    if (angle > kTwoPi)
        angle -= kTwoPi;
    else if (angle < -kTwoPi)
        angle += kTwoPi;
    // One long frame can move more than a turn; the angle must not grow
    // until it loses its precision.
    if (angle > kTwoPi || angle < -kTwoPi) angle = std::fmod(angle, kTwoPi);
}

void PlanetModel::Spin(uint32_t ms) {
    Advance(mSpinAngle, mSpinFactor, ms);
}

void PlanetModel::Orbit(uint32_t ms) {
    Advance(mOrbitAngle, mOrbitFactor, ms);
}

// The order matters: a turn before the translation spins the body in place, one after it swings
// the body round the origin. A body that is not orbiting still stands at its start angle.
void PlanetModel::UpdateMatrix(uint32_t ms) {
    VO50::TMat4 m;
    m.Scale(mModel->scale.x, mModel->scale.y, mModel->scale.z);
    if (placed) Spin(ms);
    m.RotateZ(mSpinAngle);
    m.AddTranslation(mModel->translation);
    if (orbiting) Orbit(ms);
    m.RotateZ(mOrbitAngle);
    mWorldPosition = TVec3(m.m[3][0], m.m[3][1], m.m[3][2]);
    mModel->modelMatrix = m;
}

}  // namespace velmora
