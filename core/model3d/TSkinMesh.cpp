/*
 * Deforms a mesh on the CPU from a skeleton's current bone matrices and draws the result.
 * SkinMeshFromMessage copies a message into plain vectors, has Check test them and only then
 * constructs the mesh; the constructor runs the same test for callers that build one directly.
 * Skin has to run before Draw for a new pose to show: it makes the vertex copy, refreshes the
 * joint matrices, then rewrites the copy. The base vertices are the source each time, so
 * deformation does not pile up from pose to pose. The loaded state guards the skinning loops,
 * which index joints without testing them.
 */
#include "core/model3d/TSkinMesh.h"

#include <algorithm>
#include <cstring>

#include "core/foundation/Log.h"
#include "core/foundation/TAssetManager.h"
#include "core/model3d/P3dMessages.h"
#include "core/model3d/TSkeleton.h"
#include "core/render/TRenderer.h"
#include "p3d/skin.pb.h"

namespace VO50 {

namespace {

// The byte count travels with the pointer, so the length does not depend on finding a terminator.
str SkinText(const std::string& bytes) {
    return str::FromBytes(bytes.data(), int(bytes.size()));
}

// Rows 0 to 2 of a column-vector matrix applied to (p, 1).
inline TVec3 Point(const TMat4& m, float x, float y, float z) {
    return TVec3(m.m[0][0] * x + m.m[0][1] * y + m.m[0][2] * z + m.m[0][3],
                 m.m[1][0] * x + m.m[1][1] * y + m.m[1][2] * z + m.m[1][3],
                 m.m[2][0] * x + m.m[2][1] * y + m.m[2][2] * z + m.m[2][3]);
}

}  // namespace

TTypeId TSkinMesh::TypeId() {
    // The function's own address serves as the identifier, which differs from that of other
    // classes without any table of numbers.
    return reinterpret_cast<TTypeId>(&TSkinMesh::TypeId);
}

str TSkinMesh::Check(const TMesh* baseMesh, const std::vector<TSkinVertex>& skinVertices, size_t jointCount,
                     size_t jointNameCount) {
    // Tested first because the vertex count is read through this pointer.
    if (!baseMesh) return "it has no base mesh";
    const int vertexCount = baseMesh->GetVertexCount();
    // The negative test has to come before the cast, which would turn -1 into a huge size. More
    // skin vertices than base vertices are accepted; skinning stops at the base count and does not
    // reach the rest.
    if (vertexCount < 0 || skinVertices.size() < size_t(vertexCount))
        return str::Format("%d skin vertices for %d base vertices", int(skinVertices.size()), vertexCount);
    if (jointNameCount < jointCount)
        return str::Format("%d joint names for %d joints", int(jointNameCount), int(jointCount));
    for (size_t j = 0; j < size_t(vertexCount); ++j) {
        const TSkinVertex& v = skinVertices[j];
        // Walks the influences just as SkinVertex and SkinLitVertex do, so each joint index they
        // will use is tested here, and an unused slot may hold any number.
        for (int k = 0; k < 4 && v.weights[k] != 0.0f; ++k)
            if (v.joints[k] >= jointCount)
                return str::Format("vertex %d uses joint %d of %d", int(j), int(v.joints[k]),
                                   int(jointCount));
    }
    return str();
}

TSkinMesh::TSkinMesh(const str& name, const std::shared_ptr<TMesh>& baseMesh,
                     std::vector<TSkinVertex> skinVertices, const std::vector<TMat4>& inverseBindMatrices,
                     std::vector<str> jointNames)
    : TMesh(name),
      mBaseMesh(baseMesh),
      mSkinVertices(std::move(skinVertices)),
      mJoints(inverseBindMatrices.size()),
      mJointNames(std::move(jointNames)) {
    for (size_t i = 0; i < inverseBindMatrices.size(); ++i) mJoints[i].inverseBind = inverseBindMatrices[i];
    // The members are tested, not the parameters, since two of those have been moved from by now.
    const str why = Check(mBaseMesh.get(), mSkinVertices, mJoints.size(), mJointNames.size());
    if (!why.IsEmpty()) {
        WriteLog(str::Format("TSkinMesh : Skin %s is not skinned: %s", name.CStr(), why.CStr()));
        SetState(kFailed);
        return;
    }
    SetState(kLoaded);
}

TSkinMesh::~TSkinMesh() = default;

const uint16_t* TSkinMesh::GetIndices() const {
    return mBaseMesh ? mBaseMesh->GetIndices() : nullptr;
}

int TSkinMesh::GetIndexCount() const {
    return mBaseMesh ? mBaseMesh->GetIndexCount() : 0;
}

int TSkinMesh::GetVertexCount() const {
    return mBaseMesh ? mBaseMesh->GetVertexCount() : 0;
}

void TSkinMesh::AllocateSkinnedVertices() {
    // Runs once per mesh: a copy of either kind ends later calls. When the base has no vertices
    // yet, both pointers stay null and the next call tries again.
    if (mSkinnedVertices || mSkinnedLitVertices || !mBaseMesh) return;
    const int count = mBaseMesh->GetVertexCount();
    if (count <= 0) return;
    if (const TVertex* base = mBaseMesh->GetVertices()) {
        mSkinnedVertices.reset(new TVertex[size_t(count)]);
        // The whole vertex is copied because skinning later rewrites only position and normal; the
        // other fields get their values here and nowhere else.
        std::memcpy(mSkinnedVertices.get(), base, sizeof(TVertex) * size_t(count));
    } else if (const TLitVertex* lit = mBaseMesh->GetLitVertices()) {
        mSkinnedLitVertices.reset(new TLitVertex[size_t(count)]);
        std::memcpy(mSkinnedLitVertices.get(), lit, sizeof(TLitVertex) * size_t(count));
    }
}

// Null when the base holds lit vertices, since only the kind that the base supplies is copied.
TVertex* TSkinMesh::GetVertices() {
    AllocateSkinnedVertices();
    return mSkinnedVertices.get();
}

TLitVertex* TSkinMesh::GetLitVertices() {
    AllocateSkinnedVertices();
    return mSkinnedLitVertices.get();
}

// Turns the skeleton's pose into one skinning and one normal matrix per joint. The name lookup is
// kept per skeleton name, so only the first call for a name searches and logs; later calls just
// multiply matrices.
void TSkinMesh::UpdateJointMatrices(const TSkeleton& skeleton) {
    auto cached = mJointBones.find(skeleton.GetName());
    if (cached == mJointBones.end()) {
        std::vector<int> bones(mJoints.size());
        for (size_t i = 0; i < mJoints.size(); ++i) {
            // Check has made sure that there are at least as many names as joints, so this index
            // stays in range.
            bones[i] = skeleton.FindJoint(mJointNames[i]);
            if (bones[i] < 0)
                WriteLog(
                    str::Format("TSkinMesh : Skin %s: skeleton %s has no joint %s; its vertices stay put",
                                GetName().CStr(), skeleton.GetName().CStr(), mJointNames[i].CStr()));
        }
        cached = mJointBones.emplace(skeleton.GetName(), std::move(bones)).first;
    }

    const std::vector<TBone>& bones = skeleton.GetBones();
    const std::vector<int>& index = cached->second;
    for (size_t i = 0; i < mJoints.size(); ++i) {
        TSkinJoint& joint = mJoints[i];
        // A later skeleton of the same name may hold fewer bones.
        if (index[i] < 0 || size_t(index[i]) >= bones.size()) {
            // With the identity, this joint's share of a vertex is the base position itself.
            joint.skinning.SetIdentity();
            joint.normal.SetIdentity();
            continue;
        }
        // The inverse bind matrix stands on the right and so acts first, taking the vertex into
        // the bone's space. For a bone bound at x = 2 and now at x = 5, a vertex at x = 3 goes to
        // 1 and then to 6.
        TMat4::Multiply(joint.skinning, *bones[size_t(index[i])].GetWorldMatrix(), joint.inverseBind);
        // The inverse transpose keeps normals perpendicular to a surface that is scaled unevenly:
        // a stretch of 2 along x shrinks a normal's x by half.
        TMat4 inverse;
        joint.skinning.Inverse(inverse);
        joint.normal = inverse.Transposed();
    }
}

void TSkinMesh::SkinVertex(int j) {
    const TVertex& base = mBaseMesh->GetVertices()[j];
    TVertex& out = mSkinnedVertices[j];
    const TSkinVertex& skin = mSkinVertices[size_t(j)];
    TVec3 position, normal;
    for (int k = 0; k < 4 && skin.weights[k] != 0.0f; ++k) {
        const TSkinJoint& joint = mJoints[skin.joints[k]];
        const float w = skin.weights[k];
        position += w * Point(joint.skinning, base.x, base.y, base.z);
        TVec3 n = Point(joint.normal, base.nx, base.ny, base.nz);
        // Brought to unit length before weighting, so that a bone's scale does not change its
        // share in the blend.
        n.Normalize();
        normal += w * n;
    }
    // A blend of unit normals is usually shorter than 1: two perpendicular ones at 0.5 each give
    // about 0.71.
    normal.Normalize();
    out.x = position.x;
    out.y = position.y;
    out.z = position.z;
    out.nx = normal.x;
    out.ny = normal.y;
    out.nz = normal.z;
}

// Only positions are blended for this kind; the joints' normal matrices play no part.
void TSkinMesh::SkinLitVertex(int j) {
    const TLitVertex& base = mBaseMesh->GetLitVertices()[j];
    TLitVertex& out = mSkinnedLitVertices[j];
    const TSkinVertex& skin = mSkinVertices[size_t(j)];
    TVec3 position;
    for (int k = 0; k < 4 && skin.weights[k] != 0.0f; ++k)
        position += skin.weights[k] * Point(mJoints[skin.joints[k]].skinning, base.x, base.y, base.z);
    out.x = position.x;
    out.y = position.y;
    out.z = position.z;
}

void TSkinMesh::Skin(const TSkeleton& skeleton) {
    // A loaded state means that Check passed, which is what lets the code below use the base mesh,
    // the names and the joint indices untested.
    if (GetState() != kLoaded) return;
    AllocateSkinnedVertices();
    UpdateJointMatrices(skeleton);
    const int count = mBaseMesh->GetVertexCount();
    if (mSkinnedVertices) {
        for (int j = 0; j < count; ++j) SkinVertex(j);
    } else if (mSkinnedLitVertices) {
        for (int j = 0; j < count; ++j) SkinLitVertex(j);
    }
}

void TSkinMesh::Draw() {
    if (!mBaseMesh) return;
    // The primitive type is read from TMeshImpl, so a base of another class draws itself,
    // undeformed.
    const auto* base = dynamic_cast<const TMeshImpl*>(mBaseMesh.get());
    if ((!mSkinnedVertices && !mSkinnedLitVertices) || !base) {
        mBaseMesh->Draw();
        return;
    }
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer || base->GetIndexCount() == 0) return;
    const int count = base->GetVertexCount();
    // The copy has the base's vertex count and order, which is why the base's indices fit it
    // unchanged.
    const TVertexSet set = mSkinnedVertices ? TVertexSet::FromVertices(mSkinnedVertices.get(), count)
                                            : TVertexSet::FromLitVertices(mSkinnedLitVertices.get(), count);
    renderer->DrawIndexedVertices(base->GetPrimitiveType(), set, base->GetIndices(), base->GetIndexCount());
}

void TSkinMesh::ToMessage(VxProtoBuf::Skin* message) const {
    message->set_name(GetName().CStr(), size_t(GetName().ByteLength()));
    for (const TSkinVertex& v : mSkinVertices) {
        VxProtoBuf::Skin_VertexSkinData* data = message->add_vertex_skin_data();
        // Unused slots are left out, so the reader's defaults of weight 0 end the list at the same
        // place.
        for (int k = 0; k < 4 && v.weights[k] != 0.0f; ++k) {
            data->add_joints(v.joints[k]);
            data->add_weights(v.weights[k]);
        }
    }
    if (mBaseMesh) mBaseMesh->ToMessage(message->mutable_mesh());
    for (const str& name : mJointNames) message->add_joint_names(name.CStr(), size_t(name.ByteLength()));
    for (const TSkinJoint& joint : mJoints)
        Mat4ToMessage(joint.inverseBind, message->add_inverse_bind_matrices());
}

std::shared_ptr<TSkinMesh> SkinMeshFromMessage(const str& baseName, const VxProtoBuf::Skin& message) {
    const str name = SkinText(message.name());
    const auto refuse = [&name](const str& why) {
        WriteLog(str::Format("TSkinMesh : Skin %s refused: %s", name.CStr(), why.CStr()));
        return nullptr;
    };

    std::vector<TSkinVertex> vertices(size_t(message.vertex_skin_data_size()));
    // The slots past the message's joints keep their defaults. With two joints, slots 0 and 1 are
    // filled and the weight of 0 in slot 2 ends the list.
    for (int j = 0; j < message.vertex_skin_data_size(); ++j) {
        const VxProtoBuf::Skin_VertexSkinData& in = message.vertex_skin_data(j);
        // Must precede the copy below, as a TSkinVertex has four slots.
        if (in.joints_size() > 4)
            return refuse(str::Format("vertex %d names %d joints", j, in.joints_size()));
        if (in.weights_size() < in.joints_size())
            return refuse(str::Format("vertex %d has %d weights for %d joints", j, in.weights_size(),
                                      in.joints_size()));
        TSkinVertex& v = vertices[size_t(j)];
        for (int k = 0; k < in.joints_size(); ++k) {
            // Joint numbers wider than 16 bits cannot index a joint; kept
            // out of range so that Check refuses them.
            v.joints[k] = in.joints(k) > 0xFFFFu ? uint16_t(0xFFFF) : uint16_t(in.joints(k));
            v.weights[k] = in.weights(k);
        }
    }

    // Built after the per-vertex tests, so a message refused by those builds no base mesh.
    const std::shared_ptr<TMesh> base = MeshFromMessage(baseName, message.mesh());
    if (!base) return refuse("its base mesh was not built");

    std::vector<str> jointNames;
    jointNames.reserve(size_t(message.joint_names_size()));
    for (const std::string& jointName : message.joint_names()) jointNames.push_back(SkinText(jointName));
    std::vector<TMat4> inverseBind;
    inverseBind.reserve(size_t(message.inverse_bind_matrices_size()));
    for (const VxProtoBuf::Mat4& m : message.inverse_bind_matrices())
        inverseBind.push_back(Mat4FromMessage(m));

    // Tested before construction, so bad data gives the caller a null pointer and not a mesh in
    // the failed state.
    const str why = TSkinMesh::Check(base.get(), vertices, inverseBind.size(), jointNames.size());
    if (!why.IsEmpty()) return refuse(why);

    auto skin =
        std::make_shared<TSkinMesh>(name, base, std::move(vertices), inverseBind, std::move(jointNames));
    // Without an asset manager the skin is still returned, just not cached.
    if (TAssetManager* manager = TAssetManager::Instance())
        manager->AddAsset(baseName + "<" + name + ">", skin, false);
    return skin;
}

}  // namespace VO50
