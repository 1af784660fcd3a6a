#include "core/render/TSilhouette.h"

#include <cmath>
#include <vector>

#include "core/render/TRenderer.h"

namespace VO50 {

namespace {

// Shared by every silhouette; they grow by half again and are never released,
// so a steady scene allocates nothing per frame.
std::vector<float>& FacingValues() {
    static std::vector<float> values;
    return values;
}

std::vector<T2dVertex>& RibbonPool() {
    static std::vector<T2dVertex> pool(50);
    return pool;
}

TVec3 Position(const TVertex& v) {
    return TVec3(v.x, v.y, v.z);
}

}  // namespace

TSilhouette::TSilhouette(float width, const TColor& color)
    : mWidth(width), mColor(TColor32::FromColor(color)) {
    TMat4 world, view, projection;
    TRect viewport;
    if (TRenderer* renderer = TRenderer::Peek()) {
        world = renderer->GetWorldMatrix();
        view = renderer->GetViewMatrix();
        projection = renderer->GetProjectionMatrix();
        viewport = renderer->GetViewport();
    }
    Init(world, view, projection, viewport);
}

TSilhouette::TSilhouette(float width, const TColor& color, const TMat4& world, const TMat4& view,
                         const TMat4& projection, const TRect& viewport)
    : mWidth(width), mColor(TColor32::FromColor(color)) {
    Init(world, view, projection, viewport);
}

void TSilhouette::Init(const TMat4& world, const TMat4& view, const TMat4& projection,
                       const TRect& viewport) {
    TMat4::Multiply(mWorldView, world, view);
    TMat4::Multiply(mWorldViewProjection, mWorldView, projection);
    mViewportWidth = float(viewport.right - viewport.left);
    mViewportHeight = float(viewport.bottom - viewport.top);
}

void TSilhouette::AddQuad(const TVec3& p1, const TVec3& p2, int& used) {
    std::vector<T2dVertex>& pool = RibbonPool();
    const size_t needed = static_cast<size_t>(used) + 6;
    if (needed >= pool.size()) pool.resize(needed + needed / 2);  // new records start zeroed

    TVec3 screen[2];
    const TVec3* points[2] = {&p1, &p2};
    for (int i = 0; i < 2; ++i) {
        const TVec4 c = mWorldViewProjection.Transform(TVec4(*points[i], 1.0f));
        screen[i] = TVec3((c.x / c.w + 1.0f) * 0.5f * mViewportWidth,
                          (1.0f - c.y / c.w) * 0.5f * mViewportHeight, c.z / c.w);
    }
    TVec3 dir(screen[1].x - screen[0].x, screen[1].y - screen[0].y, 0.0f);
    const float length = dir.Length();
    if (length > 0.0f) dir /= length;
    const float half = mWidth * 0.5f;
    const TVec3 offset(-dir.y * half, dir.x * half, 0.0f);
    const TVec3 corners[6] = {screen[0] - offset, screen[0] + offset, screen[1] + offset,
                              screen[1] + offset, screen[1] - offset, screen[0] - offset};
    for (const TVec3& c : corners) {
        T2dVertex& v = pool[static_cast<size_t>(used++)];
        v.x = c.x;
        v.y = c.y;
        v.z = c.z;
        v.color = mColor.value;
    }
}

const T2dVertex* TSilhouette::Build(const TVertex* vertices, int vertexCount, const uint16_t* indices,
                                    int indexCount, int* outCount) {
    int used = 0;
    if (outCount) *outCount = 0;
    if (!vertices || vertexCount <= 0) return RibbonPool().data();

    std::vector<float>& facing = FacingValues();
    if (static_cast<size_t>(vertexCount) > facing.size())
        facing.resize(static_cast<size_t>(vertexCount) + static_cast<size_t>(vertexCount) / 2);

    TMat4 inverse;
    mWorldView.Inverse(inverse);
    const TVec3 eye = inverse.TransformPoint(TVec3(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < vertexCount; ++i) {
        const TVertex& v = vertices[i];
        const TVec3 d = Position(v) - eye;
        const float distance = d.Length();
        // A vertex at the eye faces nowhere: count it as front.
        facing[static_cast<size_t>(i)] =
            distance > 0.0f ? TVec3::Dot(d, TVec3(v.nx, v.ny, v.nz)) / distance : 0.0f;
    }

    const int corners = indices ? indexCount : vertexCount;
    for (int t = 0; t + 2 < corners; t += 3) {
        int id[3];
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            id[k] = indices ? indices[t + k] : t + k;
            valid = valid && id[k] < vertexCount;
        }
        if (!valid) continue;  // an index past the vertices
        TVec3 crossings[2];
        int found = 0;
        for (int e = 0; e < 3; ++e) {
            const int a = id[e], b = id[(e + 1) % 3];
            const float fa = facing[static_cast<size_t>(a)], fb = facing[static_cast<size_t>(b)];
            if ((fa >= 0.0f) == (fb >= 0.0f)) continue;
            const float wa = std::fabs(fa), wb = std::fabs(fb), sum = wa + wb;
            if (found < 2)
                crossings[found] = Position(vertices[a]) * (wb / sum) + Position(vertices[b]) * (wa / sum);
            ++found;
        }
        if (found == 2) AddQuad(crossings[0], crossings[1], used);
    }
    if (outCount) *outCount = used;
    return RibbonPool().data();
}

}  // namespace VO50
