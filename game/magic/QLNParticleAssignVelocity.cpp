/*
 * Steers particles by turning their velocity toward one shared target.
 */
#include "game/magic/QLNParticleAssignVelocity.h"

#include <cmath>

namespace velmora {

using namespace VO50;

bool QLNParticleAssignVelocity::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    if (cursor.argumentCount != 2 || cursor.Size(0) != 2 || cursor.Size(1) != 2)
        return cursor.Refuse("AssignVelocity takes a 2D position and a 2D velocity");
    const float* p = cursor.Arg(0);
    const float* v = cursor.Arg(1);
    float out[2] = {v[0], v[1]};
    // One coordinate that differs from kNoTarget is enough to count as a target.
    if (target.x != kNoTarget.x || target.y != kNoTarget.y) {
        float dx = target.x - p[0], dy = target.y - p[1];
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance != 0.0f) {
            dx /= distance;
            dy /= distance;
        }
        // Position (0, 0), target (3, 4) and velocity (10, 0) give distance 5, speed 10 and the
        // result (6, 8).
        const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1]);
        out[0] = dx * speed;
        out[1] = dy * speed;
    }
    return cursor.stack->Push(cursor, out, 2);
}

}  // namespace velmora
