#pragma once

#include <cstdint>

#include "core/foundation/TColor.h"
#include "core/foundation/TMat.h"
#include "core/foundation/TVec.h"

namespace VO50 {

// Bits of TDrawSpec::flags.
enum TDrawSpecFlags : uint32_t {
    kDrawMirrorX = 0x01,
    kDrawMirrorY = 0x02,
    kDrawSourceRect = 0x04,    // sourceRect is valid, else the whole texture
    kDrawOrigin = 0x08,        // origin is valid, else the quad is centred
    kDrawMirrorInQuad = 0x10,  // mirror by exchanging corners, inside the quad's own rectangle
    kDrawRotated = 0x20,       // the source is stored turned by 90 degrees
};

// One textured quad as sprites, windows and text describe it: where it goes
// (a 2D affine matrix from quad pixels to the target), which part of the
// texture it shows, mirroring, tint, opacity and blend mode. Plain value.
struct TDrawSpec {
    TMat3 matrix;
    TVec2 origin;                          // texture pixels from the top-left corner; with kDrawOrigin
    TColor color{1.0f, 1.0f, 1.0f, 1.0f};  // tint; the quad's alpha comes from `alpha`
    float alpha = 1.0f;
    int32_t sourceRect[4] = {0, 0, 0, 0};  // left, top, right, bottom in texture pixels; with kDrawSourceRect
    uint32_t flags = 0;
    int32_t blendMode = -1;  // -1: the current effect's; 0..6: this quad's own

    // Identity matrix, scaled by `scale` unless it is exactly 1, with the
    // position as its translation row.
    TDrawSpec(const TVec2& position, float alpha, float scale, uint32_t flags);
    // The neutral record: position (0, 0), alpha 1, scale 1, no flags (a
    // sprite's own record and the root of a draw).
    TDrawSpec() : TDrawSpec(TVec2(0.0f, 0.0f), 1.0f, 1.0f, 0) {}

    // This record placed under a parent: matrices multiply (child first),
    // alphas multiply, mirroring accumulates, an unset blend mode inherits.
    // Colour, origin and source rectangle stay the child's.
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
