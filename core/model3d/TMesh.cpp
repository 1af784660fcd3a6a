/*
 * Keeps indexed geometry in memory, draws it and converts it to and from scene messages.
 * MeshFromMessage checks a message before building anything, copies its vertices into an array of
 * one of two kinds and hands that array to a TMeshImpl, which owns it from then on. For the kind
 * that carries normals, construction ends with GenerateNormals, so missing normals are there
 * before anyone can draw or write the mesh. Draw and ToMessage both tell the kind by which of the
 * two arrays is set.
 */
#include "core/model3d/TMesh.h"

#include "core/foundation/Log.h"
#include "core/foundation/TAssetManager.h"
#include "core/model3d/P3dMessages.h"
#include "core/render/TRenderer.h"
#include "p3d/mesh.pb.h"

namespace VO50 {

// The function's own address serves as the identifier: distinct from other classes' without a
// registry, but good only within the running process, so it must not be stored.
TTypeId TMesh::TypeId() {
    return reinterpret_cast<TTypeId>(&TMesh::TypeId);
}

bool TMesh::IsClass(TTypeId id) const {
    if (id == TypeId() || id == TAsset::TypeId()) return true;
    // Reached only for a foreign identifier; with nothing proxied the answer is false.
    const std::shared_ptr<TAsset> proxied = GetProxied();
    return proxied && proxied->IsClass(id);
}

TMeshImpl::TMeshImpl(const str& name, std::unique_ptr<TVertex[]> vertices, int vertexCount,
                     std::vector<uint16_t> indices, int primitiveType)
    : TMesh(name),
      mPrimitiveType(primitiveType),
      mVertices(std::move(vertices)),
      mIndices(std::move(indices)),
      mVertexCount(vertexCount) {
    SetState(kLoaded);
    // Works on the members because the parameters were moved from in the initialiser list and are
    // empty by now.
    GenerateNormals(mVertexCount, mVertices.get(), mIndices, mPrimitiveType);
}

TMeshImpl::TMeshImpl(const str& name, std::unique_ptr<TLitVertex[]> vertices, int vertexCount,
                     std::vector<uint16_t> indices, int primitiveType)
    : TMesh(name),
      mPrimitiveType(primitiveType),
      mLitVertices(std::move(vertices)),
      mIndices(std::move(indices)),
      mVertexCount(vertexCount) {
    // Lit vertices carry a colour and no normal, so there is nothing to generate.
    SetState(kLoaded);
}

void TMeshImpl::Draw() {
    TRenderer* renderer = TRenderer::Peek();
    // Without a renderer, or with an empty index list, the call does nothing.
    if (!renderer || mIndices.empty()) return;
    const TVertexSet set = mVertices ? TVertexSet::FromVertices(mVertices.get(), mVertexCount)
                                     : TVertexSet::FromLitVertices(mLitVertices.get(), mVertexCount);
    renderer->DrawIndexedVertices(mPrimitiveType, set, mIndices.data(), int(mIndices.size()));
}

void TMeshImpl::ToMessage(VxProtoBuf::Mesh* message) const {
    message->set_name(GetName().CStr(), size_t(GetName().ByteLength()));
    message->set_primitive_type(VxProtoBuf::PrimitiveType(PrimitiveTypeToMessage(mPrimitiveType)));
    // Indices and vertices are appended, so the message has to arrive without any or the old
    // entries stay in front and the indices point at the wrong vertices.
    for (uint16_t index : mIndices) message->add_indices(index);
    for (int i = 0; i < mVertexCount; ++i) {
        VxProtoBuf::Vertex* out = message->add_vertices();
        if (mVertices) {
            const TVertex& v = mVertices[i];
            Vec3ToMessage(TVec3(v.x, v.y, v.z), out->mutable_position());
            // Writes the normals as they are after generation; a mesh read back finds them
            // non-zero and keeps them.
            Vec3ToMessage(TVec3(v.nx, v.ny, v.nz), out->mutable_normal());
            Vec2ToMessage(TVec2(v.u, v.v), out->mutable_uv());
        } else {
            const TLitVertex& v = mLitVertices[i];
            Vec3ToMessage(TVec3(v.x, v.y, v.z), out->mutable_position());
            out->mutable_color()->set_argb(v.color);
            Vec2ToMessage(TVec2(v.u, v.v), out->mutable_uv());
        }
    }
    // MeshFromMessage chooses the array to build from this value, so it must agree with the fields
    // written in the loop.
    message->set_vertex_type(mVertices ? VxProtoBuf::VERTEX_POSITION_NORMAL_UV
                                       : VxProtoBuf::VERTEX_POSITION_COLOR_UV);
}

void GenerateNormals(int vertexCount, TVertex* vertices, const std::vector<uint16_t>& indices,
                     int primitiveType) {
    if (primitiveType != kPrimTriangleList && primitiveType != kPrimTriangleStrip &&
        primitiveType != kPrimTriangleFan)
        return;
    if (!vertices || vertexCount <= 0) return;

    // Records which vertices came with a normal before any sum starts. The sums go into the same
    // fields, so a later test for zero would take a half-summed normal for a given one.
    std::vector<bool> given(static_cast<size_t>(vertexCount));
    bool anyMissing = false;
    for (int i = 0; i < vertexCount; ++i) {
        const TVertex& v = vertices[i];
        given[size_t(i)] = v.nx != 0.0f || v.ny != 0.0f || v.nz != 0.0f;
        anyMissing = anyMissing || !given[size_t(i)];
    }
    if (!anyMissing) return;

    const size_t n = indices.size();
    // A list of 6 indices yields triangles at k = 0 and 3; a strip of 5 yields them at k = 0, 1
    // and 2.
    const size_t step = primitiveType == kPrimTriangleList ? 3 : 1;
    // Written as k + 2 < n because n - 2 would wrap round for fewer than two indices. Left-over
    // indices of a list are ignored: with 7, the loop ends at k = 6, as 8 is not below 7.
    for (size_t k = 0; k + 2 < n; k += step) {
        // A fan shares its first index: 0, 1, 2, 3 gives the triangles (0, 1, 2) and (0, 2, 3).
        const int a = primitiveType == kPrimTriangleFan ? indices[0] : indices[k];
        const int b = indices[k + 1];
        const int c = indices[k + 2];
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
        const TVec3 pa(vertices[a].x, vertices[a].y, vertices[a].z);
        const TVec3 pb(vertices[b].x, vertices[b].y, vertices[b].z);
        const TVec3 pc(vertices[c].x, vertices[c].y, vertices[c].z);
        // The length is twice the triangle's area, so larger faces weigh more in the sum. Corners
        // (0,0,0), (1,0,0), (0,1,0) give (0,0,1); doubling both sides gives (0,0,4).
        const TVec3 face = TVec3::Cross(pb - pa, pc - pa);
        for (int corner : {a, b, c}) {
            if (given[size_t(corner)]) continue;
            TVertex& v = vertices[corner];
            v.nx += face.x;
            v.ny += face.y;
            v.nz += face.z;
        }
    }

    for (int i = 0; i < vertexCount; ++i) {
        if (given[size_t(i)]) continue;
        TVertex& v = vertices[i];
        TVec3 normal(v.nx, v.ny, v.nz);
        // The sum stays zero for a vertex no usable triangle touches, or whose faces cancel out.
        // It has no direction to normalise and is left at zero.
        if (normal == TVec3()) continue;
        normal.Normalize();
        v.nx = normal.x;
        v.ny = normal.y;
        v.nz = normal.z;
    }
}

namespace {

str MeshText(const std::string& bytes) {
    return str::FromBytes(bytes.data(), int(bytes.size()));
}

}  // namespace

std::shared_ptr<TMesh> MeshFromMessage(const str& baseName, const VxProtoBuf::Mesh& message) {
    const str name = MeshText(message.name());
    const int primitiveType = PrimitiveTypeFromMessage(message.primitive_type());
    const int vertexCount = message.vertices_size();
    // Tested ahead of the vertex type, so an empty mesh is turned down without a log line whatever
    // its type says.
    if (vertexCount == 0) return nullptr;

    const int vertexType = message.vertex_type();
    // Must come before the build: the else branch further down takes everything that is not the
    // first kind for lit vertices.
    if (vertexType != VxProtoBuf::VERTEX_POSITION_NORMAL_UV &&
        vertexType != VxProtoBuf::VERTEX_POSITION_COLOR_UV) {
        WriteLog(str::Format("TMeshImpl : Attempt to create a mesh with unknown vertex type %d", vertexType));
        return nullptr;
    }

    // Indices are 16 bits wide in the engine; each is then checked like any
    // other, so nothing is ever read past the vertex array.
    std::vector<uint16_t> indices;
    indices.reserve(size_t(message.indices_size()));
    for (int i = 0; i < message.indices_size(); ++i) {
        const uint16_t index = uint16_t(message.indices(i) & 0xFFFFu);
        // One bad index refuses the whole mesh. With 4 vertices, index 3 passes and 4 does not. An
        // empty index list passes, and Draw then skips the mesh.
        if (index >= vertexCount) {
            WriteLog(
                str::Format("TMeshImpl : Mesh %s refused: index %d (entry %d) is not below its %d vertices",
                            name.CStr(), int(index), i, vertexCount));
            return nullptr;
        }
        indices.push_back(index);
    }

    std::shared_ptr<TMesh> mesh;
    if (vertexType == VxProtoBuf::VERTEX_POSITION_NORMAL_UV) {
        std::unique_ptr<TVertex[]> vertices(new TVertex[size_t(vertexCount)]);
        for (int j = 0; j < vertexCount; ++j) {
            const VxProtoBuf::Vertex& in = message.vertices(j);
            const TVec3 p = Vec3FromMessage(in.position());
            const TVec3 normal = Vec3FromMessage(in.normal());
            const TVec2 uv = Vec2FromMessage(in.uv());
            // A normal that arrives as zero is stored as zero, which marks it for the constructor
            // to fill in.
            vertices[j] = TVertex{p.x, p.y, p.z, normal.x, normal.y, normal.z, uv.x, uv.y};
        }
        mesh = std::make_shared<TMeshImpl>(name, std::move(vertices), vertexCount, std::move(indices),
                                           primitiveType);
    } else {
        std::unique_ptr<TLitVertex[]> vertices(new TLitVertex[size_t(vertexCount)]);
        for (int j = 0; j < vertexCount; ++j) {
            const VxProtoBuf::Vertex& in = message.vertices(j);
            const TVec3 p = Vec3FromMessage(in.position());
            const TVec2 uv = Vec2FromMessage(in.uv());
            vertices[j] = TLitVertex{p.x, p.y, p.z, in.color().argb(), uv.x, uv.y};
        }
        mesh = std::make_shared<TMeshImpl>(name, std::move(vertices), vertexCount, std::move(indices),
                                           primitiveType);
    }

    // Base "scene" and name "box" register as "scene<box>". Without a manager the mesh is still
    // returned, just not registered.
    if (TAssetManager* manager = TAssetManager::Instance())
        manager->AddAsset(baseName + "<" + name + ">", mesh, false);
    return mesh;
}

}  // namespace VO50
