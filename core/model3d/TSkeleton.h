#pragma once

#include <map>
#include <memory>
#include <vector>

#include "core/foundation/TMat.h"
#include "core/foundation/TZvList.h"
#include "core/foundation/TVec.h"
#include "core/foundation/str.h"

namespace VxProtoBuf {
class Skeleton;
class Skeleton_Bone;
}  // namespace VxProtoBuf

namespace VO50 {

class TMesh;
class T3dAnimationInstance;

// Bone matrices use the column-vector convention: a point is transformed as
// M x p, the translation sits in [0][3], [1][3], [2][3], and a child's world
// matrix is its parent's world matrix times its local matrix. This is the
// transpose of the renderer's convention; whoever hands a bone matrix to the
// renderer transposes it. Quaternions are (x, y, z, w), w the scalar part.

// The rotation matrix of a quaternion, not normalised first (the zero
// quaternion gives the identity).
TMat4 QuatToMatrix(const TVec4& q);
// The quaternion of a rotation matrix, its translation ignored; a matrix
// whose determinant is off 1 by more than 0.01 is re-orthonormalised first.
// For a unit q, MatrixToQuat(QuatToMatrix(q)) is q or -q.
TVec4 MatrixToQuat(const TMat4& m);

// One joint of a skeleton: its rest placement relative to its parent, the
// pose an animation writes, and the world matrix worked out from them.
class TBone : public std::enable_shared_from_this<TBone> {
public:
    // Every component of an unset pose.
    static constexpr float kNoPose = -3.4028235e38f;

    TBone(const str& name, const str& nodeId, int parent, const TMat4& rest);
    TBone(const TBone&) = default;
    TBone& operator=(const TBone&) = default;
    virtual ~TBone() = default;

    // Pose back to the no-pose marker: the bone follows its rest matrix.
    void ClearPose();
    void SetPose(const TVec4& rotation, const TVec3& translation, const TVec3& scale);
    // Only the translation's x is tested against the marker.
    bool IsPoseSet() const { return mTranslation.x != kNoPose; }

    // From the pose (or the rest matrix when none is set) and the parent's
    // world matrix; null for a root. A root's pose ignores its scale.
    void UpdateWorldMatrix(const TBone* parent);
    const TMat4* GetWorldMatrix() const { return &mWorld; }

    const TVec4& GetRotation() const { return mRotation; }
    const TVec3& GetTranslation() const { return mTranslation; }
    const TVec3& GetScale() const { return mScale; }
    const TMat4& GetRestMatrix() const { return mRest; }
    const str& GetName() const { return mName; }
    const str& GetNodeId() const { return mNodeId; }
    int GetParent() const { return mParent; }

    // Parent written only when it is not 0; the rest matrix as translation
    // and rotation.
    void ToMessage(VxProtoBuf::Skeleton_Bone* message) const;

private:
    TMat4 mWorld;
    TVec4 mRotation;
    TVec3 mTranslation;
    TVec3 mScale;
    TMat4 mRest;
    str mName;    // joint name: what skins refer to
    str mNodeId;  // what animation channels and mesh attachments refer to
    int mParent;  // index in the skeleton, -1 for a root
};

// The joint hierarchy of a skinned model: bones in reader order, parents
// normally before their children, and two maps from names to bone indices.
// Not an asset; each skinned model owns a copy. One thread at a time.
class TSkeleton : public std::enable_shared_from_this<TSkeleton> {
public:
    // Maps every bone's name and node identifier to its index (a later bone
    // wins a shared name), then works out the world matrices.
    TSkeleton(const str& name, std::vector<TBone> bones);
    TSkeleton(const TSkeleton& other);
    virtual ~TSkeleton() = default;

    // Every bone in list order. A parent at or after its child gives the
    // world matrix of the previous update; an index outside the list (which
    // the readers refuse) counts as no parent.
    void UpdateWorldMatrices();
    // Poses every bone from the weighted blend of what the instances' 3D
    // animations sample for it; a bone that none samples goes back to its
    // rest pose. Each instance with an animation and a weight is updated
    // once first. UpdateWorldMatrices follows.
    void ApplyAnimations(TZvList<std::shared_ptr<T3dAnimationInstance>>& instances);
    // One mesh entry of a skinned model: attached to a bone (node identifier)
    // it is drawn through that bone's world matrix, then the renderer's world
    // matrix is put back; a skin mesh is skinned for this skeleton first.
    // Main thread, inside a 3D block.
    void DrawMesh(const std::shared_ptr<TMesh>& mesh, const str& attachment);

    const str& GetName() const { return mName; }
    std::vector<TBone>& GetBones() { return mBones; }
    const std::vector<TBone>& GetBones() const { return mBones; }
    // The bone index of a joint name or a node identifier; -1 when none.
    int FindJoint(const str& name) const;
    int FindNode(const str& nodeId) const;

    void ToMessage(VxProtoBuf::Skeleton* message) const;

private:
    str mName;
    std::vector<TBone> mBones;
    std::map<str, int> mJoints;
    std::map<str, int> mNodes;
};

// Rest matrix from the rotation (field 6; absent gives the zero quaternion,
// so the identity) and translation (field 5); parent 0 when absent.
TBone BoneFromMessage(const VxProtoBuf::Skeleton_Bone& message);
// Empty, with a log line, when a bone's parent is neither -1 nor the index
// of a bone of the message. The base name is not used.
std::shared_ptr<TSkeleton> SkeletonFromMessage(const str& baseName, const VxProtoBuf::Skeleton& message);

}  // namespace VO50
