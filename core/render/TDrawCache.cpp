/*
 * Gathers small draws in one vertex array and one 16-bit index array and sends them to the
 * renderer as a single triangle list. Draw and DrawIndexed switch the cache to the set's vertex
 * kind, check that it fits, then either append it or flush and draw it at once. Flush draws with
 * the texture the renderer holds at that moment, while atlas coordinates were remapped at copy
 * time, so a batch has to go out before another device texture is bound. InitCache must come
 * first, as both capacities start at zero.
 */
#include "core/render/TDrawCache.h"

#include <algorithm>
#include <cstring>

#include "core/foundation/Log.h"
#include "core/foundation/TypedFormat.h"
#include "core/render/TRendererImpl.h"
#include "core/render/TTextureTracker.h"

namespace VO50 {

namespace {

// Byte offset of u (v follows) inside a vertex of each kind.
int TexCoordOffset(int kind) {
    // The 2D kind uses the lit vertex's offset, so both structs must keep u at the same place.
    // Fits turns away an unknown kind before its vertices are copied, so -1 isn't used as an
    // offset.
    switch (kind) {
        case kVertexKindVertex:
            return offsetof(TVertex, u);
        case kVertexKindLit:
        case kVertexKind2d:
            return offsetof(TLitVertex, u);
        case kVertexKindTransformed:
            return offsetof(TTransformedLitVertex, u);
        default:
            return -1;
    }
}

}  // namespace

TDrawCache::TDrawCache(TRendererData* data, TRendererImpl* impl) : mImpl(impl) {}

TDrawCache::~TDrawCache() = default;

void TDrawCache::InitCache() {
    // Multiplied in 64 bits, since a large primitive count would overflow an int before the cap
    // applies. A count of 100,000 asks for 2,800,000 bytes and gets 2,097,152.
    const long long wanted = static_cast<long long>(mImpl ? mImpl->GetMaxPrimitiveCount() : 0) * 28;
    const int size = static_cast<int>(std::min<long long>(wanted, kMaxVertexBytes));
    if (mVertexBufferCapacity < size) {
        // Nothing may stay batched in a buffer that goes away.
        Flush();
        mVertexBuffer.reset(new uint8_t[static_cast<size_t>(size)]);
        mVertexBufferCapacity = size;
        // A 16-bit index limits the vertex count whatever the bytes allow: 2,097,152 bytes of
        // 28-byte vertices would hold 74,898, cut to 65,535. Before the first kind is set the size
        // is 0 and must not divide.
        mVertexCapacity = mVertexSize > 0 ? std::min(size / mVertexSize, 65535) : 0;
        mWriteOffset = 0;
        mBatchedVertices = 0;
        mVertexSet = SetOver(mVertexSet.GetKind(), 0);
    }
    if (!mIndexBuffer) {
        mIndexBuffer.reset(new uint16_t[kMaxIndices]);
        mIndexCapacity = kMaxIndices;
        mBatchedIndices = 0;
    }
}

TVertexSet TDrawCache::SetOverBuffer(int count) const {
    return SetOver(mVertexSet.GetKind(), count);
}

TVertexSet TDrawCache::SetOver(int kind, int count) const {
    const void* p = mVertexBuffer.get();
    switch (kind) {
        case kVertexKindVertex:
            return TVertexSet::FromVertices(static_cast<const TVertex*>(p), count);
        case kVertexKindLit:
            return TVertexSet::FromLitVertices(static_cast<const TLitVertex*>(p), count);
        case kVertexKind2d:
            return TVertexSet::From2dVertices(static_cast<const T2dVertex*>(p), count);
        case kVertexKindTransformed:
            return TVertexSet::FromTransformedVertices(static_cast<const TTransformedLitVertex*>(p), count);
        default:
            return TVertexSet();
    }
}

void TDrawCache::SetKind(int kind) {
    if (kind == mVertexSet.GetKind()) return;
    // The old batch has to leave while mVertexSize and mVertexSet still describe it; SetOverBuffer
    // takes the kind from mVertexSet.
    Flush();
    if (kind >= kVertexKindVertex && kind <= kVertexKindTransformed) {
        mVertexSize = TRendererImpl::VertexSize(kind);
        mVertexCapacity = std::min(mVertexBufferCapacity / mVertexSize, 65535);
    } else {
        // Zero capacity makes Fits refuse sets of an unknown kind.
        mVertexSize = 0;
        mVertexCapacity = 0;
    }
    mVertexSet = SetOver(kind, 0);
}

bool TDrawCache::Fits(const TVertexSet& set) {
    if (set.GetCount() <= mVertexCapacity && mVertexSize > 0) return true;
    WriteLog(TypedFormat("TDrawCache: dropped a draw of %d vertices (room for %d)", set.GetCount(),
                         mVertexCapacity));
    return false;
}

void TDrawCache::CopyVertices(int at, const TVertexSet& set) {
    const int bytes = set.GetCount() * mVertexSize;
    uint8_t* dst = mVertexBuffer.get() + at;
    // A 2D quad, the usual draw, is copied inline rather than through memcpy.
    if (bytes == 4 * int(sizeof(T2dVertex)))
        std::memcpy(dst, set.GetVertices(), 4 * sizeof(T2dVertex));
    else
        std::memcpy(dst, set.GetVertices(), static_cast<size_t>(bytes));

    const std::shared_ptr<TTexture>& texture = mImpl->GetTexture();
    float r[4];
    bool rotated = false;
    if (!texture || !texture->GetSourceRect(r, &rotated)) return;
    const int uvAt = TexCoordOffset(set.GetKind());
    for (int i = 0; i < set.GetCount(); ++i) {
        float uv[2];
        uint8_t* p = dst + static_cast<size_t>(i) * mVertexSize + uvAt;
        std::memcpy(uv, p, sizeof uv);
        // r[0] and r[1] are the rectangle's origin, r[2] and r[3] its scale. With origin 0.5 and
        // scale 0.25, u = 1 becomes 0.75.
        uv[0] = uv[0] * r[2] + r[0];
        uv[1] = uv[1] * r[3] + r[1];
        std::memcpy(p, uv, sizeof uv);
    }
}

void TDrawCache::NoteTexture() {
    const std::shared_ptr<TTexture>& texture = mImpl->GetTexture();
    if (texture) TTextureTracker::Instance()->NoteUse(texture);
}

void TDrawCache::Append(const TVertexSet& set, const uint16_t* indices, int count) {
    // After this flush the set fits on its own: Fits has checked its vertices, and the callers
    // pass fewer than kOwnDrawVertices indices.
    if (mBatchedVertices + set.GetCount() > mVertexCapacity || mBatchedIndices + count > mIndexCapacity)
        Flush();
    uint16_t* out = mIndexBuffer.get() + mBatchedIndices;
    // Read after the flush, which resets it. Indices count from the set's own first vertex, so
    // with 8 vertices batched the quad 0 1 2 0 2 3 becomes 8 9 10 8 10 11.
    const int base = mBatchedVertices;
    if (indices)
        for (int i = 0; i < count; ++i) out[i] = static_cast<uint16_t>(indices[i] + base);
    else
        for (int i = 0; i < count; ++i) out[i] = static_cast<uint16_t>(base + i);
    mBatchedIndices += count;
    CopyVertices(mWriteOffset, set);
    mWriteOffset += set.GetCount() * mVertexSize;
    mBatchedVertices += set.GetCount();
    mPending = true;
}

bool TDrawCache::Remaps() const {
    const std::shared_ptr<TTexture>& texture = mImpl->GetTexture();
    float r[4];
    bool rotated = false;
    return texture && texture->GetSourceRect(r, &rotated);
}

void TDrawCache::DrawAtOnce(int type, const TVertexSet& set, const uint16_t* indices, int count) {
    // Keeps the drawing order, and frees the buffer: a remapped set is copied to offset 0, over
    // whatever was batched there.
    Flush();
    // Coordinates that need no remapping are drawn from where they are: the
    // device copies them during the call.
    TVertexSet source = set;
    if (Remaps()) {
        CopyVertices(0, set);
        source = SetOverBuffer(set.GetCount());
    }
    NoteTexture();
    if (indices)
        mImpl->DrawIndexedPrimitive(type, source, indices, count);
    else
        mImpl->DrawPrimitive(type, source);
}

void TDrawCache::Draw(int type, const TVertexSet& set) {
    if (set.GetCount() <= 0 || !set.GetVertices()) return;
    SetKind(set.GetKind());
    if (!Fits(set)) return;

    if (type == kPrimTriangleList && set.GetCount() < kOwnDrawVertices) {
        Append(set, nullptr, set.GetCount());
        return;
    }
    if (type == kPrimTriangleFan && set.GetCount() == 4 && set.GetKind() == kVertexKind2d &&
        mIndexCapacity >= 6) {
        // The quad a b c d as the triangles a b c and a c d.
        static constexpr uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};
        Append(set, kQuad, 6);
        return;
    }
    DrawAtOnce(type, set, nullptr, 0);
}

void TDrawCache::DrawIndexed(int type, const TVertexSet& set, const uint16_t* indices, int count) {
    if (set.GetCount() <= 0 || !set.GetVertices() || count <= 0 || !indices) return;
    SetKind(set.GetKind());
    if (!Fits(set)) return;
    // Lists can be joined by shifting their indices; a strip or fan can't, since its triangles
    // depend on their neighbours.
    if (type != kPrimTriangleList || count > mIndexCapacity || set.GetCount() >= kOwnDrawVertices ||
        count >= kOwnDrawVertices) {
        DrawAtOnce(type, set, indices, count);
        return;
    }
    Append(set, indices, count);
}

void TDrawCache::Flush() {
    if (!mPending) return;
    // Cleared before the device call, so a Flush reached from inside it would return instead of
    // sending the batch twice.
    mPending = false;
    NoteTexture();
    mImpl->DrawIndexedPrimitive(kPrimTriangleList, SetOverBuffer(mBatchedVertices), mIndexBuffer.get(),
                                mBatchedIndices);
    mBatchedIndices = 0;
    mWriteOffset = 0;
    mBatchedVertices = 0;
}

}  // namespace VO50
