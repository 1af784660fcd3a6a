/*
 * Builds draw records, combines them down a parent chain, and closes 2D blocks through a scope
 * guard.
 */
#include "core/render/TDrawSpec.h"

#include "core/render/TRenderer.h"

namespace VO50 {

TDrawSpec::TDrawSpec(const TVec2& position, float alpha_, float scale, uint32_t flags_)
    : alpha(alpha_), flags(flags_) {
    if (scale != 1.0f) {
        matrix.m[0][0] = scale;
        matrix.m[1][1] = scale;
    }
    matrix.m[2][0] = position.x;
    matrix.m[2][1] = position.y;
    matrix.m[2][2] = 1.0f;
}

void TDrawSpec::Compose(TDrawSpec& out, const TDrawSpec& parent) const {
    out = *this;
    TMat3::Multiply(out.matrix, matrix, parent.matrix);
    out.alpha = parent.alpha * alpha;
    // Exclusive or, so two mirrors on one axis cancel: a child mirrored in X under a parent
    // mirrored in X is drawn unmirrored.
    out.flags ^= parent.flags & (kDrawMirrorX | kDrawMirrorY);
    if (out.blendMode == -1) out.blendMode = parent.blendMode;
}

Begin2dGuard::~Begin2dGuard() {
    if (!began) return;
    began = false;
    TRenderer::Instance()->End2d();
}

}  // namespace VO50
