#include "core/render/TSilhouette.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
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

// The edges of an indexed triangle list, worked out once per topology: a
// skinned or animated mesh keeps its indices while its vertices move, so the
// silhouette tests each shared edge once instead of once per triangle.
struct EdgeLayout {
    std::vector<uint16_t> indices;  // the index array this layout is for
    int vertexCount = 0;
    std::vector<uint32_t> ends;      // per edge: first end | second end << 16
    std::vector<int32_t> triangles;  // per triangle: its three edges in corner order, or -1s (skipped)
    uint64_t lastUse = 0;
};

// A few layouts, the least recently used replaced; never released.
constexpr size_t kLayouts = 8;

std::vector<EdgeLayout>& Layouts() {
    static std::vector<EdgeLayout> layouts;
    return layouts;
}

void MakeLayout(EdgeLayout& layout, int vertexCount, const uint16_t* indices, int indexCount) {
    layout.indices.assign(indices, indices + indexCount);
    layout.vertexCount = vertexCount;
    layout.ends.clear();
    layout.triangles.clear();
    std::unordered_map<uint32_t, int32_t> ids;
    ids.reserve(static_cast<size_t>(indexCount));
    for (int t = 0; t + 2 < indexCount; t += 3) {
        const int id[3] = {indices[t], indices[t + 1], indices[t + 2]};
        if (id[0] >= vertexCount || id[1] >= vertexCount || id[2] >= vertexCount) {
            layout.triangles.insert(layout.triangles.end(), {-1, -1, -1});
            continue;
        }
        for (int e = 0; e < 3; ++e) {
            const uint32_t a = static_cast<uint32_t>(id[e]), b = static_cast<uint32_t>(id[(e + 1) % 3]);
            const uint32_t key = a < b ? a | b << 16 : b | a << 16;
            const auto found = ids.emplace(key, static_cast<int32_t>(layout.ends.size()));
            if (found.second) layout.ends.push_back(a | b << 16);
            layout.triangles.push_back(found.first->second);
        }
    }
}

// The layout of these indices over this many vertices, made when it is new.
const EdgeLayout& FindLayout(int vertexCount, const uint16_t* indices, int indexCount) {
    static uint64_t clock = 0;
    std::vector<EdgeLayout>& layouts = Layouts();
    const size_t bytes = static_cast<size_t>(indexCount) * sizeof(uint16_t);
    EdgeLayout* oldest = nullptr;
    for (EdgeLayout& l : layouts) {
        if (l.vertexCount == vertexCount && l.indices.size() == static_cast<size_t>(indexCount) &&
            std::memcmp(l.indices.data(), indices, bytes) == 0) {
            l.lastUse = ++clock;
            return l;
        }
        if (!oldest || l.lastUse < oldest->lastUse) oldest = &l;
    }
    if (layouts.size() < kLayouts) {
        layouts.emplace_back();
        oldest = &layouts.back();
    }
    MakeLayout(*oldest, vertexCount, indices, indexCount);
    oldest->lastUse = ++clock;
    return *oldest;
}

// Per edge of the current layout: whether it crosses, and where on screen.
std::vector<uint8_t>& EdgeCrossings() {
    static std::vector<uint8_t> crossings;
    return crossings;
}

std::vector<TVec3>& EdgeScreenPoints() {
    static std::vector<TVec3> points;
    return points;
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

TVec3 TSilhouette::Screen(const TVec3& p) const {
    const TVec4 c = mWorldViewProjection.Transform(TVec4(p, 1.0f));
    return TVec3((c.x / c.w + 1.0f) * 0.5f * mViewportWidth, (1.0f - c.y / c.w) * 0.5f * mViewportHeight,
                 c.z / c.w);
}

void TSilhouette::AddQuad(const TVec3& p1, const TVec3& p2, int& used) {
    AddScreenQuad(Screen(p1), Screen(p2), used);
}

void TSilhouette::AddScreenQuad(const TVec3& s1, const TVec3& s2, int& used) {
    std::vector<T2dVertex>& pool = RibbonPool();
    const size_t needed = static_cast<size_t>(used) + 6;
    if (needed >= pool.size()) pool.resize(needed + needed / 2);  // new records start zeroed

    const TVec3 screen[2] = {s1, s2};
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

    if (indices && indexCount >= 3) {
        BuildIndexed(vertices, &FindLayout(vertexCount, indices, indexCount), used);
        if (outCount) *outCount = used;
        return RibbonPool().data();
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

// As the walk above, each shared edge's crossing worked out once: the point is
// the same from either side (the sum of the same two products), so the ribbon
// is the one the walk makes.
void TSilhouette::BuildIndexed(const TVertex* vertices, const void* layoutPointer, int& used) {
    const EdgeLayout& layout = *static_cast<const EdgeLayout*>(layoutPointer);
    const std::vector<float>& facing = FacingValues();
    std::vector<uint8_t>& crosses = EdgeCrossings();
    std::vector<TVec3>& points = EdgeScreenPoints();
    const size_t edges = layout.ends.size();
    if (crosses.size() < edges) {
        crosses.resize(edges);
        points.resize(edges);
    }
    for (size_t e = 0; e < edges; ++e) {
        const uint32_t a = layout.ends[e] & 0xFFFFu, b = layout.ends[e] >> 16;
        const float fa = facing[a], fb = facing[b];
        crosses[e] = (fa >= 0.0f) != (fb >= 0.0f);
        if (!crosses[e]) continue;
        const float wa = std::fabs(fa), wb = std::fabs(fb), sum = wa + wb;
        points[e] = Screen(Position(vertices[a]) * (wb / sum) + Position(vertices[b]) * (wa / sum));
    }
    const int32_t* t = layout.triangles.data();
    const int32_t* end = t + layout.triangles.size();
    for (; t != end; t += 3) {
        if (t[0] < 0) continue;  // an index past the vertices
        if (!(crosses[size_t(t[0])] | crosses[size_t(t[1])] | crosses[size_t(t[2])])) continue;
        // Around a triangle the facing changes sign an even number of times: two crossings.
        const TVec3* found[2];
        int n = 0;
        for (int k = 0; k < 3; ++k)
            if (crosses[size_t(t[k])] && n < 2) found[n++] = &points[size_t(t[k])];
        if (n == 2) AddScreenQuad(*found[0], *found[1], used);
    }
}

}  // namespace VO50
