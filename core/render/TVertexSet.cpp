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
            return std::max(n - 2, 0);
        default:
            return n;  // point lists and unknown numbers
    }
}

namespace {

uint32_t PackQuadColor(float alpha, float r, float g, float b) {
    // Alpha is clamped; the colour channels keep only their low byte.
    int a = static_cast<int>(alpha * 255.0f);
    a = std::clamp(a, 0, 255);
    auto low = [](float c) { return static_cast<uint32_t>(static_cast<int>(c * 255.0f)) & 0xFFu; };
    return (static_cast<uint32_t>(a) << 24) | (low(r) << 16) | (low(g) << 8) | low(b);
}

// Corner i takes u from texture point kTable[i][0] and v from kTable[i][1].
constexpr int kTable[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

void Fill(T2dVertex out[4], const TVec2 positions[4], const TVec2 texture[2], uint32_t color) {
    for (int i = 0; i < 4; ++i) {
        out[i] = T2dVertex();
        out[i].x = positions[i].x;
        out[i].y = positions[i].y;
        out[i].z = 0.1f;
        out[i].color = color;
        out[i].u = texture[kTable[i][0]].x;
        out[i].v = texture[kTable[i][1]].y;
    }
}

}  // namespace

void BuildQuadVertices(const TVec2& offset, T2dVertex out[4], TVec2 corners[4], const TVec2 texture[2],
                       const TMat3& transform, float alpha, const TColor& color) {
    TVec2 positions[4];
    for (int i = 0; i < 4; ++i) {
        corners[i] = transform.TransformPoint(corners[i]);
        positions[i] = corners[i] + offset;
    }
    Fill(out, positions, texture, PackQuadColor(alpha, color.r, color.g, color.b));
}

void BuildQuadVerticesUntransformed(T2dVertex out[4], const TVec2 corners[4], const TVec2 texture[2],
                                    float alpha, const TVec3& color) {
    Fill(out, corners, texture, PackQuadColor(alpha, color.x, color.y, color.z));
}

}  // namespace VO50
