#pragma once

#include <cstdint>

#include "core/foundation/TColor.h"
#include "core/foundation/TMat.h"
#include "core/foundation/TVec.h"

namespace VO50 {

// Vertex layouts handed to the device as they are: sizes and field orders are
// fixed (colours are packed ARGB, alpha in the top byte).

// Kind 0, 32 bytes: lit 3D geometry (position, normal, one uv set).
struct TVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float u = 0, v = 0;
};

// Kinds 1 and 2, 24 bytes: coloured geometry (position, colour, one uv set).
struct TLitVertex {
    float x = 0, y = 0, z = 0;
    uint32_t color = 0;
    float u = 0, v = 0;
};
using T2dVertex = TLitVertex;

// Kind 3, 28 bytes: pre-transformed (screen pixels, rhw), colour, one uv set.
struct TTransformedLitVertex {
    float x = 0, y = 0, z = 0, rhw = 0;
    uint32_t color = 0;
    float u = 0, v = 0;
};

static_assert(sizeof(TVertex) == 32 && sizeof(TLitVertex) == 24 && sizeof(TTransformedLitVertex) == 28);

enum TVertexKind : int {
    kVertexKindVertex = 0,       // TVertex, lighting on
    kVertexKindLit = 1,          // TLitVertex, 3D meshes
    kVertexKind2d = 2,           // T2dVertex, all 2D drawing
    kVertexKindTransformed = 3,  // TTransformedLitVertex, glyph spans
    kVertexKindNone = 4,         // the draw cache's "nothing chosen yet"
};

// Primitive numbers passed with every draw.
enum TPrimitiveType : int {
    kPrimPointList = 1,
    kPrimLineList = 2,
    kPrimLineStrip = 3,
    kPrimTriangleList = 4,
    kPrimTriangleStrip = 5,
    kPrimTriangleFan = 6,
};

// Primitives that n elements (vertices, or indices when indexed) make; an
// unknown type counts like a point list. Never negative.
int PrimitiveCount(int type, int elements);

// A non-owning view of caller-owned vertices of one kind. The caller keeps
// the array alive until the draw call returns. Plain value, no allocation.
class TVertexSet {
public:
    TVertexSet() = default;

    static TVertexSet FromVertices(const TVertex* vertices, int count) {
        return {kVertexKindVertex, vertices, count};
    }
    static TVertexSet FromLitVertices(const TLitVertex* vertices, int count) {
        return {kVertexKindLit, vertices, count};
    }
    static TVertexSet From2dVertices(const T2dVertex* vertices, int count) {
        return {kVertexKind2d, vertices, count};
    }
    static TVertexSet FromTransformedVertices(const TTransformedLitVertex* vertices, int count) {
        return {kVertexKindTransformed, vertices, count};
    }

    int GetKind() const { return mKind; }
    const void* GetVertices() const { return mVertices; }
    int GetCount() const { return mCount; }
    void SetCount(int count) { mCount = count; }

private:
    TVertexSet(int kind, const void* vertices, int count) : mKind(kind), mVertices(vertices), mCount(count) {}

    int mKind = kVertexKindNone;
    const void* mVertices = nullptr;
    int mCount = 0;
};

// Four kind-2 vertices of a textured rectangle, in triangle-fan order. Each
// corner is transformed by the matrix (the result written back into corners)
// and moved by offset; z is 0.1. Texture points: start (su, sv) and end
// (eu, ev); corner 0 gets (su, sv), 1 (eu, sv), 2 (eu, ev), 3 (su, ev).
// Alpha is clamped to 0..255 after scaling; r, g, b are truncated, low byte kept.
void BuildQuadVertices(const TVec2& offset, T2dVertex out[4], TVec2 corners[4], const TVec2 texture[2],
                       const TMat3& transform, float alpha, const TColor& color);
// The same with the corners taken as they are (below).
namespace quad_detail {
inline uint32_t PackColor(float alpha, float r, float g, float b) {
    // Alpha is clamped; the colour channels keep only their low byte.
    int a = static_cast<int>(alpha * 255.0f);
    a = a < 0 ? 0 : (a > 255 ? 255 : a);
    auto low = [](float c) { return static_cast<uint32_t>(static_cast<int>(c * 255.0f)) & 0xFFu; };
    return (static_cast<uint32_t>(a) << 24) | (low(r) << 16) | (low(g) << 8) | low(b);
}

// Every field written: inline, the caller's array needs no zeroing first.
inline void Fill(T2dVertex out[4], const TVec2 positions[4], const TVec2 texture[2], uint32_t color) {
    constexpr int kTable[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        out[i].x = positions[i].x;
        out[i].y = positions[i].y;
        out[i].z = 0.1f;
        out[i].color = color;
        out[i].u = texture[kTable[i][0]].x;
        out[i].v = texture[kTable[i][1]].y;
    }
}
}  // namespace quad_detail

inline void BuildQuadVerticesUntransformed(T2dVertex out[4], const TVec2 corners[4], const TVec2 texture[2],
                                           float alpha, const TVec3& color) {
    quad_detail::Fill(out, corners, texture, quad_detail::PackColor(alpha, color.x, color.y, color.z));
}

}  // namespace VO50
