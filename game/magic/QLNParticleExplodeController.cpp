/*
 * Feeds queued burst points and their colours to a particle script through two function objects
 * that call back into the controller. The two lists run in parallel and share one cursor. Reading
 * a position advances the cursor and reading a colour does not, so a particle must read its
 * position first to get a matching pair.
 */
#include "game/magic/QLNParticleExplodeController.h"

#include "core/particles/TLuaParticleSystem.h"
#include "core/script/lua/TScript.h"
#include "game/magic/MagicSides.h"

namespace velmora {

using namespace VO50;

bool QLNParticleExplodeController::QLNParticleExplodePosition::Evaluate(TParticleContext&,
                                                                        TParticleCursor& cursor) {
    const TVec2 p = mController->NextPosition();
    const float v[2] = {p.x, p.y};
    return cursor.stack->Push(cursor, v, 2);
}

bool QLNParticleExplodeController::QLNParticleExplodeColor::Evaluate(TParticleContext&,
                                                                     TParticleCursor& cursor) {
    const float v = mController->CurrentColor();
    return cursor.stack->Push(cursor, &v, 1);
}

QLNParticleExplodeController::QLNParticleExplodeController()
    : positionFunction(std::make_shared<QLNParticleExplodePosition>(this)),
      colorFunction(std::make_shared<QLNParticleExplodeColor>(this)) {}

void QLNParticleExplodeController::Add(TVec2 position, std::uint8_t colour) {
    positions.push_back(position);
    colours.push_back(colour);
}

void QLNParticleExplodeController::Clear() {
    cursor = 0;
    positions.clear();
    colours.clear();
}

void QLNParticleExplodeController::SetActiveCount(TLuaParticleSystem& system) {
    if (used) {
        // The cursor keeps its place here, unlike in Clear: left at 2, it hands out index 3 first
        // from a new batch of five.
        positions.clear();
        colours.clear();
        used = false;
    }
    if (TScript* script = system.GetScript()) script->SetGlobalNumber("gActive", double(positions.size()));
}

TVec2 QLNParticleExplodeController::NextPosition() {
    used = true;
    if (positions.empty()) return TVec2(0.0f, 0.0f);
    ++cursor;
    // Three points read from cursor 0 come out as 1, 2, 0; a single point is given out again on
    // each read.
    if (cursor < 0 || size_t(cursor) >= positions.size()) cursor = 0;
    return positions[size_t(cursor)];
}

float QLNParticleExplodeController::CurrentColor() {
    used = true;
    if (colours.empty() || cursor < 0 || size_t(cursor) >= colours.size()) return float(kNoColour);
    return float(colours[size_t(cursor)]);
}

}  // namespace velmora
