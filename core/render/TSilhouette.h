#pragma once

#include <cstdint>

#include "core/foundation/TColor.h"
#include "core/foundation/TMat.h"
#include "core/foundation/TRect.h"
#include "core/render/TVertexSet.h"

namespace VO50 {

// Finds the silhouette of a triangle mesh and turns it into screen-space
// ribbons: each triangle whose edges cross from front- to back-facing (as
// seen from the eye) gives one quad (two triangles, six T2dVertex records)
// of the ribbon width in pixels, centred on the segment between the two
// crossings. Made on the stack for one draw.
//
// The facing values and the ribbon vertices live in buffers shared by every
// silhouette (main thread only); the ribbon stays valid until the next Build.
class TSilhouette {
public:
    // The product of the renderer's world, view and projection transforms and
    // its current viewport, read now.
    TSilhouette(float width, const TColor& color);
    // The same with the transforms and viewport given (no renderer needed).
    TSilhouette(float width, const TColor& color, const TMat4& world, const TMat4& view,
                const TMat4& projection, const TRect& viewport);
    virtual ~TSilhouette() = default;

    // Triangles: each three indices, or each three consecutive vertices when
    // indices is null (a trailing partial group is skipped). An index past
    // the vertices skips its triangle. Returns the ribbon vertices (screen x,
    // y in viewport pixels, depth 0..1) and their count.
    const T2dVertex* Build(const TVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                           int* outCount);

private:
    void Init(const TMat4& world, const TMat4& view, const TMat4& projection, const TRect& viewport);
    // A model-space point in viewport pixels and depth.
    TVec3 Screen(const TVec3& p) const;
    void AddQuad(const TVec3& p1, const TVec3& p2, int& used);
    void AddScreenQuad(const TVec3& s1, const TVec3& s2, int& used);
    // The walk over an indexed list by its edge layout (kept per index array).
    void BuildIndexed(const TVertex* vertices, const void* layout, int& used);

    float mWidth;
    TMat4 mWorldViewProjection;
    TColor32 mColor;
    TMat4 mWorldView;
    float mViewportWidth = 0.0f, mViewportHeight = 0.0f;
};

}  // namespace VO50
