#pragma once

#include <cstdint>

#include "core/foundation/TColor.h"
#include "core/foundation/TMat.h"
#include "core/foundation/TVec.h"

namespace VO50 {

// Flag bits of TDrawSpec::flags.
enum TDrawSpecFlags : uint32_t {
    kDrawMirrorX = 0x01,
    kDrawMirrorY = 0x02,
    kDrawSourceRect = 0x04,   // sourceRect is valid (else the whole texture)
    kDrawOrigin = 0x08,       // origin is valid (else the quad is centred)
    kDrawMirrorInQuad = 0x10, // mirror by exchanging corners, not about the origin
    kDrawFlipInPlace = kDrawMirrorInQuad,
    kDrawRotated = 0x20,      // the source is stored turned by 90 degrees
};

// One textured quad: where it goes (a 2D affine matrix, row vectors), which
// part of the texture it shows, its mirroring, tint, fade and blend mode.
// A plain value.
struct TDrawSpec {
    TMat3 matrix;
    TVec2 origin;                         // texture pixels from the top-left corner; flag 8 only
    TColor color{1.0f, 1.0f, 1.0f, 1.0f}; // red, green, blue tint the quad; alpha is `alpha`
    float alpha = 1.0f;
    int32_t sourceRect[4] = {0, 0, 0, 0}; // left, top, right, bottom in texture pixels; flag 4 only
    uint32_t flags = 0;
    int32_t blendMode = -1;               // -1: the current effect's blend mode

    TDrawSpec() = default;
    // Identity matrix, scaled by scale when it is not exactly 1, with the
    // position in its translation row.
    TDrawSpec(const TVec2& position, float alpha, float scale, uint32_t flags);

    // out = this record under parent: matrices multiplied (child x parent),
    // alphas multiplied, mirroring accumulated, blend mode inherited when -1.
    void Compose(TDrawSpec& out, const TDrawSpec& parent) const;
};

// Closes a 2D block that the draw code opened: when `began` is true at
// destruction, TRenderer::End2d runs and the flag is cleared.
class Begin2dGuard {
public:
    explicit Begin2dGuard(bool began) : began(began) {}
    ~Begin2dGuard();
    Begin2dGuard(const Begin2dGuard&) = delete;
    Begin2dGuard& operator=(const Begin2dGuard&) = delete;

    bool began;
};

}  // namespace VO50
