/*
 * Turns live particle records into textured quads and draws them in batches through the renderer's
 * 2D effect. Draw sizes the vertex and index arrays, WriteQuad computes four corners from a
 * record, and DrawBatch sends what has gathered when the arrays are full, when an animated texture
 * changes frame and at the end. The arrays are shared by the renderers and keep texture
 * coordinates written once in EnsureBuffers, so drawing rewrites positions and colours only.
 * Record offsets are fixed by the order of the Allocate calls in GetInitString.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"
#include "core/foundation/TColor.h"
#include "core/foundation/TRect.h"
#include "core/particles/TParticleRenderer.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TEffect.h"
#include "core/render/TRenderer.h"
#include "core/render/TTexture.h"

namespace VO50 {

namespace {

// Shared by every 2D particle renderer.
std::vector<T2dVertex> gVertices;
std::vector<uint16_t> gIndices;
// The layout the shared arrays hold now. A renderer that needs the other one rebuilds them.
bool gUnindexedLayout = false;
int gRendererCount = 0;

// Offsets from the quad's centre in units of its size, in the same corner order as kQuadUv: corner
// 1 is right and top, with texture coordinate (1, 0).
constexpr float kCorners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
constexpr float kQuadUv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
// Two triangles of the quad's corners 0 1 2 and 1 3 2.
constexpr int kUnindexedCorners[6] = {0, 1, 2, 1, 3, 2};

// Drops the fraction towards zero (2.9 gives 2, -2.9 gives -2). NaN becomes 0, and the clamp comes
// before the cast because converting a float outside int's range is undefined.
int TruncatedToPixel(float v) {
    if (!(v == v)) return 0;
    return int(std::clamp(v, -1.0e9f, 1.0e9f));
}

}  // namespace

T2dParticleRenderer::T2dParticleRenderer() {
    mUnindexed = GetSetting(SettingKeys::kBrokenIndexedVerts, str()).ToInt() != 0;
    ++gRendererCount;
}

T2dParticleRenderer::~T2dParticleRenderer() {
    if (--gRendererCount == 0) {
        // Swapping with an empty vector releases the memory, where clear would keep the capacity.
        std::vector<T2dVertex>().swap(gVertices);
        std::vector<uint16_t>().swap(gIndices);
    }
}

str T2dParticleRenderer::GetInitString() const {
    // The order decides the offsets: position 0, up 2, scale 4, colour 5, frame 9, ten floats in
    // all. WriteQuad and Draw read records by these numbers, so a change here has to be made there
    // too.
    return "pPosition = Allocate(2);\npUp = Allocate(2);\npScale = Allocate(1);\npColor = "
           "Allocate(4);\npFrame = "
           "Allocate(1);\n";
}

void T2dParticleRenderer::SetTexture(const std::shared_ptr<TTexture>& texture) {
    mTexture = texture;
    // A null texture leaves the last frame size in place.
    if (mTexture) mFrameSize = TVec2(float(mTexture->GetWidth()), float(mTexture->GetHeight()));
}

void T2dParticleRenderer::SetOption(const str& name, const float* values) {
    if (name == str("blendmode") && values) mBlendMode = TruncatedToPixel(values[0]);
}

int T2dParticleRenderer::GetVertexCapacity() {
    return int(gVertices.size());
}

const T2dVertex* T2dParticleRenderer::GetVertices() {
    return gVertices.data();
}

const uint16_t* T2dParticleRenderer::GetIndices() {
    return gIndices.empty() ? nullptr : gIndices.data();
}

void T2dParticleRenderer::EnsureBuffers(int capacity) {
    const int perQuad = mUnindexed ? 6 : 4;
    // A batch never holds more quads than 16-bit indices reach, so the
    // arrays need no more room than that.
    const int quads = std::min(capacity, kMaxQuadsPerBatch);
    // Arrays of the right layout that are big enough are kept, even when another renderer made
    // them.
    if (gUnindexedLayout == mUnindexed && int(gVertices.size()) >= perQuad * quads) return;
    // Room for twice the request, up to the batch limit, so that slowly growing systems do not
    // rebuild each time.
    const int room = std::min(2 * quads, kMaxQuadsPerBatch);
    gUnindexedLayout = mUnindexed;
    gVertices.assign(size_t(perQuad) * size_t(room), T2dVertex());
    for (int q = 0; q < room; ++q)
        for (int i = 0; i < perQuad; ++i) {
            const int corner = mUnindexed ? kUnindexedCorners[i] : i;
            T2dVertex& v = gVertices[size_t(q) * size_t(perQuad) + size_t(i)];
            v.u = kQuadUv[corner][0];
            v.v = kQuadUv[corner][1];
        }
    std::vector<uint16_t>().swap(gIndices);
    if (mUnindexed) return;
    gIndices.resize(size_t(room) * 6);
    for (int q = 0; q < room; ++q) {
        // Quad 1 starts at vertex 4 and gets the indices 4 5 6 5 7 6.
        const uint16_t e = uint16_t(q * 4);
        uint16_t* out = &gIndices[size_t(q) * 6];
        out[0] = e;
        out[1] = uint16_t(e + 1);
        out[2] = uint16_t(e + 2);
        out[3] = uint16_t(e + 1);
        out[4] = uint16_t(e + 3);
        out[5] = uint16_t(e + 2);
    }
}

void T2dParticleRenderer::WriteQuad(const float* r, const TVec3& origin, const TVec2& frameSize,
                                    float alphaFactor, T2dVertex out[4]) {
    // The up vector (r[2], r[3]) turns the quad, and its length scales it as well, since it is not
    // normalised. With up (0, -1), a 10 by 20 frame, scale 2 and centre (100, 100), corner 0 lands
    // at (100 - 10, 100 - 20) = (90, 80).
    const float scale = r[4];
    const float sx = frameSize.x * scale, sy = frameSize.y * scale;
    const float cx = r[0] + origin.x, cy = r[1] + origin.y;
    const float ux = r[2], uy = r[3];
    TColor32 color = TColor32::FromColor(TColor(r[5], r[6], r[7], r[8]));
    // The alpha byte scaled and truncated; a factor that is no number or
    // out of range cannot carry it past the byte.
    const float alpha = std::clamp(float(color.GetAlpha()) * alphaFactor, 0.0f, 255.0f);
    // Alpha is the top byte: 200 with a factor of 0.5 becomes 100. NaN passes through clamp, and
    // the self-comparison turns it into 0.
    color.value = (color.value & 0x00FFFFFFu) | (uint32_t(alpha == alpha ? alpha : 0.0f) << 24);
    for (int i = 0; i < 4; ++i) {
        const float kx = kCorners[i][0], ky = kCorners[i][1];
        out[i].x = cx - uy * sx * kx - ux * sy * ky;
        out[i].y = cy + ux * sx * kx - uy * sy * ky;
        out[i].z = origin.z;
        out[i].color = color.value;
    }
}

void T2dParticleRenderer::DrawBatch(int quads) {
    // Draw calls this on each change of frame and at the end, also with nothing gathered. The
    // caller sets its count back to 0 itself.
    if (quads <= 0) return;
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer) return;
    if (mUnindexed) {
        renderer->DrawVertices(kPrimTriangleList, TVertexSet::From2dVertices(gVertices.data(), quads * 6));
    } else {
        renderer->DrawIndexedVertices(kPrimTriangleList,
                                      TVertexSet::From2dVertices(gVertices.data(), quads * 4),
                                      gIndices.data(), quads * 6);
    }
}

void T2dParticleRenderer::Draw(const TVec3* position, float alphaFactor, const TParticleLiveList& live,
                               int capacity) {
    if (capacity <= 0 || live.IsEmpty() || !position) return;
    TRenderer* renderer = TRenderer::Peek();
    std::shared_ptr<T2dEffect> effect = renderer ? renderer->Get2dEffect() : nullptr;
    if (!effect) return;
    EnsureBuffers(capacity);
    // Held so that the effect gets its texture back after the last batch.
    const std::shared_ptr<TTexture> previous = effect->GetTexture();
    effect->SetTexture(mTexture);
    effect->SetBlendMode(mBlendMode);

    const TVec3 origin(position->x - 0.5f, position->y - 0.5f, position->z);
    const int perQuad = mUnindexed ? 6 : 4;
    // Counted from the real array, which may be larger than this capacity asked for.
    const int room = std::min(int(gVertices.size()) / perQuad, kMaxQuadsPerBatch);
    int quads = 0;
    auto emit = [&](const float* record, const TVec3& at) {
        // A full array is drawn before the next quad is written, so the slot taken below lies
        // inside it.
        if (quads == room) {
            DrawBatch(quads);
            quads = 0;
        }
        T2dVertex* out = &gVertices[size_t(quads) * size_t(perQuad)];
        // Indexed quads take their corners in order: written in place (the
        // texture coordinates stay as the arrays were made).
        if (!mUnindexed) {
            WriteQuad(record, at, mFrameSize, alphaFactor, out);
            ++quads;
            return;
        }
        // Six vertices are copied from four computed corners. The texture coordinates are left
        // out, as EnsureBuffers laid them in this same order.
        T2dVertex corners[4];
        WriteQuad(record, at, mFrameSize, alphaFactor, corners);
        for (int i = 0; i < perQuad; ++i) {
            const T2dVertex& c = corners[kUnindexedCorners[i]];
            out[i].x = c.x;
            out[i].y = c.y;
            out[i].z = c.z;
            out[i].color = c.color;
        }
        ++quads;
    };

    TAnimatedTexture* animated = mTexture && mTexture->IsClass(TAnimatedTexture::TypeId())
                                     ? static_cast<TAnimatedTexture*>(mTexture.get())
                                     : nullptr;
    if (!animated) {
        for (float* record : live) emit(record, origin);
    } else {
        // Particles go in creation order; every change of frame draws the
        // batch so far and moves to the new frame's texture and placement.
        const TRect first = animated->GetFrameRect(0), firstSource = animated->GetFrameSourceRect(0);
        const float w0 = float(firstSource.right - firstSource.left),
                    h0 = float(firstSource.bottom - firstSource.top);
        // haveFrame sends the first particle through the set-up below even when its frame is 0,
        // the starting value of current.
        bool haveFrame = false, drawable = false;
        int current = 0;
        float dx = 0, dy = 0;
        for (float* record : live) {
            const int frame = TruncatedToPixel(record[9]);
            if (!haveFrame || frame != current) {
                // The quads gathered so far belong to the old frame's texture, so they go out
                // before the effect's texture changes.
                DrawBatch(quads);
                quads = 0;
                haveFrame = true;
                current = frame;
                animated->SetFrame(frame);
                const std::shared_ptr<TTexture> frameTexture = animated->GetCurrentFrameTexture();
                drawable = frameTexture != nullptr;
                effect->SetTexture(frameTexture);
                mFrameSize = TVec2(float(animated->GetWidth()), float(animated->GetHeight()));
                const TRect placed = animated->GetFrameRect(animated->GetFrame());
                dx = float(first.left - placed.left);
                dy = float(first.top - placed.top);
            }
            // A frame with nothing to show draws nothing.
            if (!drawable) continue;
            const float scale = record[4];
            // Quads are built around their centre, so half the size difference keeps the edges of
            // an upright quad aligned: a frame 20 wide against a first frame 10 wide moves the
            // centre by 5, and both left edges stay at -5.
            const TVec3 at(origin.x + scale * (dx + (mFrameSize.x - w0) / 2.0f),
                           origin.y + scale * (dy + (mFrameSize.y - h0) / 2.0f), 1.0f);
            emit(record, at);
        }
    }
    DrawBatch(quads);
    // The next user of the effect finds blend mode 0 and the texture it had before.
    effect->SetBlendMode(0);
    effect->SetTexture(previous);
}

}  // namespace VO50
