/*
 * Poses a hierarchy of bones and draws meshes with it. For each draw, ApplyAnimations blends the
 * playing animations into a local pose per bone, UpdateWorldMatrices chains the poses from parent
 * to child, and DrawMesh skins a mesh or hangs it on a bone using the result; calling them in
 * another order uses stale matrices. Bones refer to their parents by index into the shared list.
 * The rest of the code converts between quaternions and matrices and reads and writes the skeleton
 * message.
 */
#include "core/model3d/TSkeleton.h"

#include <cmath>

#include "core/foundation/Log.h"
#include "core/model3d/P3dMessages.h"
#include "core/model3d/TMesh.h"
#include "core/model3d/TSkeletalAnimation.h"
#include "core/model3d/TSkinMesh.h"
#include "core/render/TRenderer.h"
#include "p3d/skeleton.pb.h"

namespace VO50 {

// Expects a unit quaternion; another length would scale or skew the result. The signs off the
// diagonal pair with MatrixToQuat, which recovers z from [0][1] - [1][0] = 4wz, so the two
// functions must be changed together.
TMat4 QuatToMatrix(const TVec4& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return TMat4(1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * w * z, 2 * x * z - 2 * w * y, 0,  //
                 2 * x * y - 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * w * x, 0,  //
                 2 * x * z + 2 * w * y, 2 * y * z - 2 * w * x, 1 - 2 * x * x - 2 * y * y, 0,  //
                 0, 0, 0, 1);
}

TVec4 MatrixToQuat(const TMat4& matrix) {
    TMat4 m = matrix;
    m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
    // A determinant away from 1 means scale or mirroring, as with a uniform scale of 2, which
    // gives 8. The rows are then rebuilt at right angles with unit length: the first keeps its
    // direction, the third is the cross product of the first two, and the second follows from
    // both. A mirrored matrix thus comes out as a proper rotation.
    if (std::fabs(m.Determinant() - 1.0f) > 0.01f) {
        TVec3 r0(m.m[0][0], m.m[0][1], m.m[0][2]);
        const TVec3 row1(m.m[1][0], m.m[1][1], m.m[1][2]);
        r0.Normalize();
        TVec3 r2 = TVec3::Cross(r0, row1);
        r2.Normalize();
        const TVec3 r1 = TVec3::Cross(r2, r0);
        m.SetRow(0, TVec4(r0, m.m[0][3]));
        m.SetRow(1, TVec4(r1, m.m[1][3]));
        m.SetRow(2, TVec4(r2, m.m[2][3]));
    }

    const auto& M = m.m;
    const float t = M[0][0] + M[1][1] + M[2][2];
    TVec4 q;
    // Each branch takes the root for a component that is large enough to divide by; using one
    // formula throughout would divide by nearly 0 for some rotations. The identity has t = 3, so s
    // = 4 and w = 1. A half turn about x has the diagonal 1, -1, -1, so t = -1 and the next branch
    // gives s = 4 and x = 1.
    if (t > 0) {
        const float s = 2 * std::sqrt(t + 1);
        q.w = s / 4;
        q.x = (M[1][2] - M[2][1]) / s;
        q.y = (M[2][0] - M[0][2]) / s;
        q.z = (M[0][1] - M[1][0]) / s;
    } else if (M[0][0] > M[1][1] && M[0][0] > M[2][2]) {
        const float s = 2 * std::sqrt(1 + M[0][0] - M[1][1] - M[2][2]);
        q.x = s / 4;
        q.w = (M[1][2] - M[2][1]) / s;
        q.y = (M[1][0] + M[0][1]) / s;
        q.z = (M[2][0] + M[0][2]) / s;
    } else if (M[1][1] > M[2][2]) {
        const float s = 2 * std::sqrt(1 + M[1][1] - M[0][0] - M[2][2]);
        q.y = s / 4;
        q.w = (M[2][0] - M[0][2]) / s;
        q.x = (M[1][0] + M[0][1]) / s;
        q.z = (M[2][1] + M[1][2]) / s;
    } else {
        const float s = 2 * std::sqrt(1 + M[2][2] - M[0][0] - M[1][1]);
        q.z = s / 4;
        q.w = (M[0][1] - M[1][0]) / s;
        q.x = (M[2][0] + M[0][2]) / s;
        q.y = (M[2][1] + M[1][2]) / s;
    }
    return q;
}

// ----------------------------------------------------------------- TBone

TBone::TBone(const str& name, const str& nodeId, int parent, const TMat4& rest)
    : mRest(rest), mName(name), mNodeId(nodeId), mParent(parent) {
    ClearPose();
}

// Fills the pose with the kNoPose marker, so that UpdateWorldMatrix falls back to the rest matrix.
void TBone::ClearPose() {
    mRotation = TVec4(kNoPose, kNoPose, kNoPose, kNoPose);
    mTranslation = TVec3(kNoPose, kNoPose, kNoPose);
    mScale = TVec3(kNoPose, kNoPose, kNoPose);
}

void TBone::SetPose(const TVec4& rotation, const TVec3& translation, const TVec3& scale) {
    mRotation = rotation;
    mTranslation = translation;
    mScale = scale;
}

// Needs the parent's world matrix to be up to date already. The local matrix stands on the right
// of the product and translations sit in the last column, so a point goes through the bone first
// and its parent after.
void TBone::UpdateWorldMatrix(const TBone* parent) {
    if (!IsPoseSet()) {
        if (parent)
            TMat4::Multiply(mWorld, parent->mWorld, mRest);
        else
            mWorld = mRest;
        return;
    }
    // A pose replaces the rest matrix altogether; it is not an offset from it.
    TMat4 local = QuatToMatrix(mRotation);
    if (parent) {
        const float scale[3] = {mScale.x, mScale.y, mScale.z};
        // Scaling the columns applies the scale before the rotation: a scale of 2, 1, 1 doubles
        // column 0 only. A bone without a parent skips this, so the scale of its pose has no
        // effect.
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) local.m[r][c] *= scale[c];
    }
    local.m[0][3] = mTranslation.x;
    local.m[1][3] = mTranslation.y;
    local.m[2][3] = mTranslation.z;
    if (parent)
        TMat4::Multiply(mWorld, parent->mWorld, local);
    else
        mWorld = local;
}

namespace {

void SetText(const str& text, std::string* out) {
    out->assign(text.CStr(), size_t(text.ByteLength()));
}

str SkeletonText(const std::string& bytes) {
    return str::FromBytes(bytes.data(), int(bytes.size()));
}

}  // namespace

void TBone::ToMessage(VxProtoBuf::Skeleton_Bone* message) const {
    SetText(mName, message->mutable_name());
    SetText(mNodeId, message->mutable_channel_key());
    // Parent 0 is left out of the message, while the -1 of a root is written.
    if (mParent != 0) message->set_parent(mParent);
    Vec3ToMessage(TVec3(mRest.m[0][3], mRest.m[1][3], mRest.m[2][3]), message->mutable_translation());
    // Only rotation and translation are stored, so any scale in the rest matrix is lost here.
    // Matrices made by BoneFromMessage have none.
    Vec4ToMessage(MatrixToQuat(mRest), message->mutable_rotation()->mutable_value());
}

// ----------------------------------------------------------------- TSkeleton

TSkeleton::TSkeleton(const str& name, std::vector<TBone> bones) : mName(name), mBones(std::move(bones)) {
    // With duplicate names or node identifiers the last bone wins, because each assignment
    // overwrites the earlier index.
    for (size_t i = 0; i < mBones.size(); ++i) {
        mJoints[mBones[i].GetName()] = int(i);
        mNodes[mBones[i].GetNodeId()] = int(i);
    }
    UpdateWorldMatrices();
}

// Poses and world matrices are copied along with the bones. Parents and lookups are indices rather
// than pointers, so they refer to the copy's own bones without any adjustment.
TSkeleton::TSkeleton(const TSkeleton& other)
    : std::enable_shared_from_this<TSkeleton>(),
      mName(other.mName),
      mBones(other.mBones),
      mJoints(other.mJoints),
      mNodes(other.mNodes) {}

void TSkeleton::UpdateWorldMatrices() {
    const int count = int(mBones.size());
    // One pass in list order: a parent has to stand before its children for them to pick up its
    // new matrix. An index outside the list, such as -1, makes the bone a root.
    for (TBone& bone : mBones) {
        const int parent = bone.GetParent();
        bone.UpdateWorldMatrix(parent >= 0 && parent < count ? &mBones[size_t(parent)] : nullptr);
    }
}

void TSkeleton::ApplyAnimations(TZvList<std::shared_ptr<T3dAnimationInstance>>& instances) {
    // The instances that take part, each with its 3D animation.
    struct Part {
        T3dAnimationInstance* instance;
        const T3dAnimation* animation;
        float weight;
        float time;
    };
    std::vector<Part> parts;
    {
        IteratorHolder<std::shared_ptr<T3dAnimationInstance>> it, end;
        instances.Begin(it.Out());
        instances.End(end.Out());
        // All updates run before the second pass reads any time or weight, so the blend sees every
        // instance in its advanced state. An instance at weight 0 is not advanced.
        for (; it && end && !it->Equals(*end); it->Next())
            if (T3dAnimationInstance* instance = it->Get()->get())
                if (instance->GetAnimation() && instance->GetWeight() != 0.0f) instance->Update();
        instances.Begin(it.Out());
        for (; it && end && !it->Equals(*end); it->Next()) {
            T3dAnimationInstance* instance = it->Get()->get();
            if (!instance) continue;
            // The animation or what it stands for, as long as the chain goes.
            std::shared_ptr<TAsset> asset = instance->GetAnimation();
            int hops = 0;
            // The limit of 16 steps ends a chain of proxies that leads back to itself; an instance
            // whose chain reaches no 3D animation is dropped from the blend.
            while (asset && !asset->IsKindOf(T3dAnimation::TypeId()) && hops++ < 16) {
                const auto* base = dynamic_cast<const TAnimation*>(asset.get());
                asset = base ? base->GetProxied() : nullptr;
            }
            if (!asset || !asset->IsKindOf(T3dAnimation::TypeId())) continue;
            // Read again because Update may have changed it, possibly to 0.
            const float weight = instance->GetWeight();
            if (weight == 0.0f) continue;
            // The part holds plain pointers, so the instance and its animation must stay alive
            // until the bones below are done.
            parts.push_back(
                {instance, static_cast<const T3dAnimation*>(asset.get()), weight, instance->GetTime()});
        }
    }

    for (TBone& bone : mBones) {
        TVec4 rotation;
        rotation.x = rotation.y = rotation.z = rotation.w = 0.0f;
        TVec3 translation, scale;
        float total = 0.0f;
        for (const Part& part : parts) {
            TVec4 q;
            TVec3 t, s;
            if (!part.animation->Sample(bone.GetNodeId(), part.time, q, t, s)) continue;
            // Only animations that move this bone count towards the total, so a single one with
            // weight 0.25 still sets its pose in full. With weights 1 and 3 and translations 0 and
            // 4, the result is (0 + 12) / 4 = 3.
            total += part.weight;
            rotation += QuatScale(part.weight, q);
            translation += part.weight * t;
            scale += part.weight * s;
        }
        if (total != 0.0f) {
            rotation.Normalize();
            bone.SetPose(rotation, translation / total, scale / total);
        } else {
            // Without this, a bone that no animation moves any more would stay frozen in its last
            // pose. The branch also keeps a total of 0 away from the divisions.
            bone.ClearPose();
        }
    }
}

void TSkeleton::DrawMesh(const std::shared_ptr<TMesh>& mesh, const str& attachment) {
    if (!mesh) return;
    TRenderer* renderer = TRenderer::Peek();
    // The attachment is a node identifier, not a joint name. If it is empty or unknown, the mesh
    // is drawn at the world matrix already set.
    const int bone = attachment.IsEmpty() ? -1 : FindNode(attachment);
    TMat4 saved;
    const bool attached = renderer && bone >= 0 && bone < int(mBones.size());
    if (attached) {
        saved = renderer->GetWorldMatrix();
        TMat4 world;
        // Bone matrices carry the translation in the last column, while the renderer's convention
        // is the transposed one, hence the transposition and the reversed order: bone first, then
        // the model's transform.
        TMat4::Multiply(world, mBones[size_t(bone)].GetWorldMatrix()->Transposed(), saved);
        renderer->SetWorldMatrix(world);
    }
    // Skinning reads the current bone matrices and has to come before Draw, or the mesh would show
    // its previous shape.
    if (mesh->IsClass(TSkinMesh::TypeId())) static_cast<TSkinMesh&>(*mesh).Skin(*this);
    mesh->Draw();
    if (attached) renderer->SetWorldMatrix(saved);
}

int TSkeleton::FindJoint(const str& name) const {
    const auto it = mJoints.find(name);
    return it == mJoints.end() ? -1 : it->second;
}

int TSkeleton::FindNode(const str& nodeId) const {
    const auto it = mNodes.find(nodeId);
    return it == mNodes.end() ? -1 : it->second;
}

void TSkeleton::ToMessage(VxProtoBuf::Skeleton* message) const {
    SetText(mName, message->mutable_name());
    // The order must be kept, since parents are stored as positions in this list.
    for (const TBone& bone : mBones) bone.ToMessage(message->add_bones());
}

TBone BoneFromMessage(const VxProtoBuf::Skeleton_Bone& message) {
    const TVec4 q = message.has_rotation() ? Vec4FromMessage(message.rotation().value()) : TVec4();
    const TVec3 t = Vec3FromMessage(message.translation());
    TMat4 rest = QuatToMatrix(q);
    rest.m[0][3] = t.x;
    rest.m[1][3] = t.y;
    rest.m[2][3] = t.z;
    return TBone(SkeletonText(message.name()), SkeletonText(message.channel_key()), message.parent(), rest);
}

std::shared_ptr<TSkeleton> SkeletonFromMessage(const str& baseName, const VxProtoBuf::Skeleton& message) {
    const int count = message.bones_size();
    std::vector<TBone> bones;
    bones.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const VxProtoBuf::Skeleton_Bone& bone = message.bones(i);
        const int parent = bone.parent();
        // With 3 bones, parents -1 to 2 are accepted, while -2 or 3 refuses the whole skeleton,
        // and ModelFromMessage then gives no model.
        if (parent != -1 && (parent < 0 || parent >= count)) {
            WriteLog(
                str::Format("TSkeleton : Skeleton %s refused: bone %d names parent %d, outside its %d bones",
                            SkeletonText(message.name()).CStr(), i, parent, count));
            return nullptr;
        }
        bones.push_back(BoneFromMessage(bone));
    }
    return std::make_shared<TSkeleton>(SkeletonText(message.name()), std::move(bones));
}

}  // namespace VO50
