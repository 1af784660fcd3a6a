#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TAsset.h"
#include "core/foundation/str.h"
#include "core/render/TVertexSet.h"

namespace VxProtoBuf {
class Mesh;
}

namespace VO50 {

// One drawable piece of geometry: vertices of one kind, 16-bit indices and a
// primitive kind (the renderer's numbers). Built in memory by the scene
// readers, never loaded from a file of its own; complete (state 1) from
// construction and unchanged afterwards, so any thread may read it. Drawn on
// the main thread with whatever world matrix and effect the renderer holds.
class TMesh : public TAsset {
public:
    explicit TMesh(const str& name) : mName(name) {}

    static TTypeId TypeId();

    const char* GetClassName() const override { return "TMesh"; }
    // TMesh and TAsset, else what the mesh stands for answers.
    bool IsClass(TTypeId id) const override;
    bool IsKindOf(TTypeId id) const override { return id == TypeId() || id == TAsset::TypeId(); }

    // The mesh this one stands for; empty here.
    virtual std::shared_ptr<TAsset> GetProxied() const { return {}; }
    // One indexed draw of the whole mesh through the renderer's current state.
    virtual void Draw() = 0;
    virtual const uint16_t* GetIndices() const = 0;
    virtual int GetIndexCount() const = 0;
    // Exactly one of the two arrays is present; the other is null.
    virtual TVertex* GetVertices() = 0;
    virtual TLitVertex* GetLitVertices() = 0;
    virtual int GetVertexCount() const = 0;
    // Writes the mesh into a scene-file message; nothing here.
    virtual void ToMessage(VxProtoBuf::Mesh* message) const {}

    const str& GetName() const { return mName; }

private:
    str mName;
};

// The geometry itself. Both constructors take the vertex array over and set
// the load state to 1. The TVertex one fills in normals where the array has
// none (GenerateNormals). Indices must stay below the vertex count: the
// builders refuse meshes that break it, and the normal generation skips
// triangles that reach past the array.
class TMeshImpl : public TMesh {
public:
    TMeshImpl(const str& name, std::unique_ptr<TVertex[]> vertices, int vertexCount,
              std::vector<uint16_t> indices, int primitiveType);
    TMeshImpl(const str& name, std::unique_ptr<TLitVertex[]> vertices, int vertexCount,
              std::vector<uint16_t> indices, int primitiveType);

    bool Process() override { return GetState() == kLoaded; }
    void Draw() override;
    const uint16_t* GetIndices() const override { return mIndices.data(); }
    int GetIndexCount() const override { return int(mIndices.size()); }
    TVertex* GetVertices() override { return mVertices.get(); }
    TLitVertex* GetLitVertices() override { return mLitVertices.get(); }
    int GetVertexCount() const override { return mVertexCount; }
    void ToMessage(VxProtoBuf::Mesh* message) const override;

    int GetPrimitiveType() const { return mPrimitiveType; }

private:
    int mPrimitiveType;
    std::unique_ptr<TVertex[]> mVertices;
    std::unique_ptr<TLitVertex[]> mLitVertices;
    std::vector<uint16_t> mIndices;
    int mVertexCount;
};

// Normals for the triangles of a triangle list (4), strip (5) or fan (6);
// other kinds are left alone. A vertex whose normal is not exactly zero keeps
// it. Each triangle's unnormalised face normal (b - a) x (c - a) is added to
// its corners without one, which are normalised at the end; strip triangles
// keep the corner order (i[k], i[k+1], i[k+2]) throughout. A triangle with a
// corner at or past the vertex count is skipped.
void GenerateNormals(int vertexCount, TVertex* vertices, const std::vector<uint16_t>& indices,
                     int primitiveType);

// A mesh from a Mesh message, registered in the asset cache as
// base + "<" + name + ">"; empty when the message has no vertices, has a
// vertex type other than 1 or 2, or an index (after the cut to its low 16
// bits) at or past its vertex count, each but the first logged.
std::shared_ptr<TMesh> MeshFromMessage(const str& baseName, const VxProtoBuf::Mesh& message);

}  // namespace VO50
