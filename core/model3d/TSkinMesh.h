#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/foundation/TMat.h"
#include "core/model3d/TMesh.h"

namespace VxProtoBuf {
class Skin;
}

namespace VO50 {

class TSkeleton;

// The joints that move one base vertex. Influences are read in order and end
// at the first weight of 0 or after the fourth; weights act exactly as
// stored (no normalisation).
struct TSkinVertex {
    uint16_t joints[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
};

// Column-vector matrices (see TSkeleton.h).
struct TSkinJoint {
    TMat4 inverseBind;
    TMat4 skinning;  // bone world x inverse bind
    TMat4 normal;    // transpose of the inverse of the skinning matrix
};

// A base mesh deformed on the CPU by the bones of a skeleton: each draw of a
// skinned model skins a private copy of the base vertices (positions and
// normals; colour and texture coordinates stay) and draws it with the base
// mesh's indices through the renderer's usual vertex kinds. Joints are
// matched to bones by name once per skeleton name. Built on the loader
// thread; skinned and drawn on the main thread.
class TSkinMesh : public TMesh {
public:
    // Takes one joint per inverse bind matrix. Data that Check refuses is
    // logged, the mesh is marked failed (state 2) and never skinned: it draws
    // like its base mesh.
    TSkinMesh(const str& name, const std::shared_ptr<TMesh>& baseMesh, std::vector<TSkinVertex> skinVertices,
              const std::vector<TMat4>& inverseBindMatrices, std::vector<str> jointNames);
    ~TSkinMesh() override;

    // Empty when the skin data fits the base mesh: a skin vertex for every
    // base vertex, every used joint index below the joint count, a name for
    // every joint. Otherwise why not.
    static str Check(const TMesh* baseMesh, const std::vector<TSkinVertex>& skinVertices, size_t jointCount,
                     size_t jointNameCount);

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TSkinMesh"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TMesh::IsClass(id); }
    bool IsKindOf(TTypeId id) const override { return IsClass(id); }

    bool Process() override { return GetState() == kLoaded; }
    // The skinned copy once there is one, else the base mesh.
    void Draw() override;
    const uint16_t* GetIndices() const override;
    int GetIndexCount() const override;
    // Make the skinned copy (from the base) when there is none yet.
    TVertex* GetVertices() override;
    TLitVertex* GetLitVertices() override;
    int GetVertexCount() const override;
    using TMesh::ToMessage;
    void ToMessage(VxProtoBuf::Skin* message) const;

    // Every vertex for the skeleton's current bone world matrices. A joint
    // whose name the skeleton lacks (logged once per skeleton name) does not
    // move its vertices.
    void Skin(const TSkeleton& skeleton);

    const std::shared_ptr<TMesh>& GetBaseMesh() const { return mBaseMesh; }
    const std::vector<TSkinJoint>& GetJoints() const { return mJoints; }
    const std::vector<str>& GetJointNames() const { return mJointNames; }

private:
    void AllocateSkinnedVertices();
    void UpdateJointMatrices(const TSkeleton& skeleton);
    void SkinVertex(int j);
    void SkinLitVertex(int j);

    std::shared_ptr<TMesh> mBaseMesh;
    std::vector<TSkinVertex> mSkinVertices;
    std::unique_ptr<TVertex[]> mSkinnedVertices;
    std::unique_ptr<TLitVertex[]> mSkinnedLitVertices;
    std::vector<TSkinJoint> mJoints;
    // Skeleton name -> bone index per joint; -1 for a joint the skeleton
    // does not name.
    std::map<str, std::vector<int>> mJointBones;
    std::vector<str> mJointNames;
};

// A skin mesh from a Skin message, its base mesh built (and cached under its
// own name) by MeshFromMessage, the skin cached as base "<" name ">". Empty,
// with a log line, when the base mesh is refused, a vertex names more than
// four joints or fewer weights than joints, or Check refuses the data.
std::shared_ptr<TSkinMesh> SkinMeshFromMessage(const str& baseName, const VxProtoBuf::Skin& message);

}  // namespace VO50
