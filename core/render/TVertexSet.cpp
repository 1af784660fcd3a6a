/*
 * Counts the primitives a draw makes and builds the vertices of a transformed, textured quad.
 */
#include "core/render/TVertexSet.h"

#include <algorithm>

namespace VO50 {

int PrimitiveCount(int type, int n) {
    if (n <= 0) return 0;
    switch (type) {
        case kPrimLineList:
            return n / 2;
        case kPrimLineStrip:
            return n - 1;
        case kPrimTriangleList:
            return n / 3;
        case kPrimTriangleStrip:
        case kPrimTriangleFan:
            // Each vertex after the second adds a triangle: 4 make 2, while 1 would give -1 and is
            // raised to 0.
            return std::max(n - 2, 0);
        default:
            return n;  // point lists and unknown numbers
    }
}

void BuildQuadVertices(const TVec2& offset, T2dVertex out[4], TVec2 corners[4], const TVec2 texture[2],
                       const TMat3& transform, float alpha, const TColor& color) {
    TVec2 positions[4];
    for (int i = 0; i < 4; ++i) {
        // Written back without the offset, which goes only into positions; passing the same
        // corners again would transform them twice.
        corners[i] = transform.TransformPoint(corners[i]);
        positions[i] = corners[i] + offset;
    }
    quad_detail::Fill(out, positions, texture, quad_detail::PackColor(alpha, color.r, color.g, color.b));
}

}  // namespace VO50
