#pragma once

#include <cstdint>
#include <memory>

#include "core/render/TVertexSet.h"

namespace VO50 {

class TRendererImpl;
struct TRendererData;

// Collects the small draws of 2D drawing into one buffer and sends them to
// the device as one indexed triangle list when something that matters
// changes, or when the buffers are full. Triangle lists (indexed or not) join
// the open batch; a kind-2 quad drawn as a four-vertex fan joins it as four
// vertices and six indices (a b c, a c d); everything else is drawn at once. Texture coordinates are remapped
// into the bound device texture as vertices are copied (TTexture::GetSourceRect), so rectangles of one atlas
// page share a batch.
//
// A list of kOwnDrawVertices vertices or indices or more gains nothing from
// a batch: it is drawn by itself, straight from the caller's vertices unless
// their texture coordinates need remapping.
//
// Buffers are made by InitCache (the renderer option "initcache"): vertices
// up to 2 MB, 65,535 16-bit indices; until then every draw is dropped. A draw
// with more vertices than the buffer holds is dropped with a log line.
//
// Main thread, inside the renderer's drawing blocks.
class TDrawCache {
public:
    static constexpr int kMaxVertexBytes = 2097152;
    static constexpr int kMaxIndices = 65535;
    static constexpr int kOwnDrawVertices = 1024;

    // Not owned; both outlive the cache.
    TDrawCache(TRendererData* data, TRendererImpl* impl);
    virtual ~TDrawCache();
    TDrawCache(const TDrawCache&) = delete;
    TDrawCache& operator=(const TDrawCache&) = delete;

    // Grows the vertex buffer to the device's maximum primitive count x 28
    // bytes (at most kMaxVertexBytes); never shrinks. Makes the index buffer
    // once.
    void InitCache();
    void Draw(int type, const TVertexSet& set);
    void DrawIndexed(int type, const TVertexSet& set, const uint16_t* indices, int count);
    // Sends the pending batch, if any.
    void Flush();
    // Room for one 2D quad (a b c d, drawn as a b c and a c d) at the end of
    // the open batch, for the caller to fill with final texture coordinates
    // (no remapping); null when the batch holds another kind or the buffers
    // are full (the caller then draws the usual way).
    T2dVertex* AppendQuad2d() {
        if (mVertexSet.GetKind() != kVertexKind2d || mBatchedVertices + 4 > mVertexCapacity ||
            mBatchedIndices + 6 > mIndexCapacity)
            return nullptr;
        uint16_t* out = mIndexBuffer.get() + mBatchedIndices;
        const auto base = static_cast<uint16_t>(mBatchedVertices);
        out[0] = base;
        out[1] = static_cast<uint16_t>(base + 1);
        out[2] = static_cast<uint16_t>(base + 2);
        out[3] = base;
        out[4] = static_cast<uint16_t>(base + 2);
        out[5] = static_cast<uint16_t>(base + 3);
        mBatchedIndices += 6;
        auto* v = reinterpret_cast<T2dVertex*>(mVertexBuffer.get() + mWriteOffset);
        mWriteOffset += 4 * static_cast<int>(sizeof(T2dVertex));
        mBatchedVertices += 4;
        mPending = true;
        return v;
    }

    // Inspection, for the statistics and tests.
    bool IsPending() const { return mPending; }
    // The batch is always indexed; kept for the statistics.
    bool IsIndexed() const { return mPending; }
    int GetKind() const { return mVertexSet.GetKind(); }
    int GetVertexCapacity() const { return mVertexCapacity; }
    int GetBatchedVertices() const { return mBatchedVertices; }
    int GetBatchedIndices() const { return mBatchedIndices; }
    const uint8_t* GetVertexBuffer() const { return mVertexBuffer.get(); }
    const uint16_t* GetIndexBuffer() const { return mIndexBuffer.get(); }

private:
    void SetKind(int kind);
    bool Fits(const TVertexSet& set);
    // Copies the set's vertices to byte offset `at` and remaps their
    // texture coordinates into the pending texture's device texture.
    void CopyVertices(int at, const TVertexSet& set);
    // Joins the batch; indices relative to the set, null for a plain list.
    void Append(const TVertexSet& set, const uint16_t* indices, int count);
    // Whether the pending texture moves texture coordinates (an atlas rectangle).
    bool Remaps() const;
    void DrawAtOnce(int type, const TVertexSet& set, const uint16_t* indices, int count);
    TVertexSet SetOverBuffer(int count) const;
    TVertexSet SetOver(int kind, int count) const;
    void NoteTexture();

    TRendererImpl* mImpl;
    std::unique_ptr<uint8_t[]> mVertexBuffer;
    int mVertexBufferCapacity = 0;
    int mVertexSize = 0;
    int mVertexCapacity = 0;
    int mWriteOffset = 0;
    bool mPending = false;
    int mBatchedVertices = 0;
    std::unique_ptr<uint16_t[]> mIndexBuffer;
    int mIndexCapacity = 0;
    int mBatchedIndices = 0;
    TVertexSet mVertexSet;  // kind 4 until the first draw
};

}  // namespace VO50
