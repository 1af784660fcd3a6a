#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/model3d/TSkeleton.h"
#include "p3d/skeleton.pb.h"
#include "tests/core/foundation/support/FakeAssets.h"
#include "tests/core/model3d/support/Wire.h"

namespace VO50 {
namespace {

using test::AssetLogCapture;
using test::Wire;

const float kHalf = 0.70710678f;

void ExpectMatrixNear(const TMat4& actual, const TMat4& expected) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-5f) << "[" << r << "][" << c << "]";
}

struct QuatCase {
    const char* label;
    TVec4 q;
};

void PrintTo(const QuatCase& c, std::ostream* os) {
    *os << c.label;
}

class QuatRoundTrip : public ::testing::TestWithParam<QuatCase> {};

TEST_P(QuatRoundTrip, GivesTheSameRotationBack) {
    TVec4 q = GetParam().q;
    q.Normalize();
    const TVec4 back = MatrixToQuat(QuatToMatrix(q));
    const float sign = TVec4::Dot(back, q) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(back.x, sign * q.x, 1e-5f);
    EXPECT_NEAR(back.y, sign * q.y, 1e-5f);
    EXPECT_NEAR(back.z, sign * q.z, 1e-5f);
    EXPECT_NEAR(back.w, sign * q.w, 1e-5f);
    const TMat4 m = QuatToMatrix(q);
    if (m.m[0][0] + m.m[1][1] + m.m[2][2] > 0) {
        EXPECT_GT(back.w, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QuatRoundTrip,
                         ::testing::Values(QuatCase{"identity", {0, 0, 0, 1}},
                                           QuatCase{"quarter_turn_about_y", {0, kHalf, 0, kHalf}},
                                           QuatCase{"negative_w", {0.3f, -0.2f, 0.1f, -0.9f}},
                                           QuatCase{"half_turn_about_x", {1, 0, 0, 0}},
                                           QuatCase{"half_turn_about_y", {0, 1, 0, 0}},
                                           QuatCase{"half_turn_about_z", {0, 0, 1, 0}},
                                           QuatCase{"near_half_turn_mixed", {0.5f, 0.6f, 0.62f, 0.05f}}),
                         [](const ::testing::TestParamInfo<QuatCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(Quaternions, RotationMatrixLayout) {
    // A quarter turn about z: row 0 is (0, 1, 0), row 1 (-1, 0, 0).
    ExpectMatrixNear(QuatToMatrix(TVec4(0, 0, kHalf, kHalf)),
                     TMat4(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    ExpectMatrixNear(QuatToMatrix(TVec4()), TMat4());
}

TEST(Quaternions, ScaledMatrixIsOrthonormalisedFirst) {
    const TVec4 q(0, kHalf, 0, kHalf);
    TMat4 m = QuatToMatrix(q);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.m[r][c] *= 2;
    m.m[0][3] = 5;  // translation is ignored
    const TVec4 back = MatrixToQuat(m);
    EXPECT_NEAR(back.y, kHalf, 1e-5f);
    EXPECT_NEAR(back.w, kHalf, 1e-5f);
}

Wire Bone(const char* name, const char* key, int parent) {
    return Wire().Bytes(1, name).Bytes(2, key).Int(3, parent);
}

VxProtoBuf::Skeleton ParseSkeleton(const Wire& wire) {
    VxProtoBuf::Skeleton message;
    EXPECT_TRUE(message.ParseFromString(wire.String()));
    return message;
}

TEST(Skeleton, TwoBoneChainMultipliesRestMatrices) {
    // Root: a quarter turn about z, moved by (1, 0, 0). Child: (0, 2, 0) from it.
    const Wire wire = Wire()
                          .Bytes(1, "rig")
                          .Message(2, Bone("root", "n0", -1)
                                          .Message(5, test::Vec3(1, 0, 0))
                                          .Message(6, test::Quat(0, 0, kHalf, kHalf)))
                          .Message(2, Bone("tip", "n1", 0).Message(5, test::Vec3(0, 2, 0)));
    const std::shared_ptr<TSkeleton> skeleton = SkeletonFromMessage("unused", ParseSkeleton(wire));
    ASSERT_TRUE(skeleton);
    ASSERT_EQ(skeleton->GetBones().size(), 2u);
    ExpectMatrixNear(*skeleton->GetBones()[0].GetWorldMatrix(),
                     TMat4(0, 1, 0, 1, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    ExpectMatrixNear(*skeleton->GetBones()[1].GetWorldMatrix(),
                     TMat4(0, 1, 0, 3, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    EXPECT_EQ(skeleton->FindNode("n1"), 1);
    EXPECT_EQ(skeleton->FindJoint("root"), 0);
    EXPECT_EQ(skeleton->FindJoint("n0"), -1);
}

TEST(Skeleton, PoseScalesChildrenOnlyAndMarkerMeansRest) {
    TMat4 rest;
    rest.m[0][3] = 7;
    TSkeleton skeleton("s", {TBone("a", "a", -1, rest), TBone("b", "b", 0, TMat4())});
    std::vector<TBone>& bones = skeleton.GetBones();
    bones[0].SetPose(TVec4(0, 0, 0, 1), TVec3(1, 2, 3), TVec3(2, 2, 2));
    bones[1].SetPose(TVec4(0, 0, 0, 1), TVec3(0, 1, 0), TVec3(2, 3, 4));
    skeleton.UpdateWorldMatrices();
    ExpectMatrixNear(*bones[0].GetWorldMatrix(), TMat4(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1));
    ExpectMatrixNear(*bones[1].GetWorldMatrix(), TMat4(2, 0, 0, 1, 0, 3, 0, 3, 0, 0, 4, 3, 0, 0, 0, 1));

    // Only the translation's x marks the pose as unset.
    bones[0].SetPose(TVec4(0, 0, kHalf, kHalf), TVec3(TBone::kNoPose, 2, 3), TVec3(1, 1, 1));
    skeleton.UpdateWorldMatrices();
    ExpectMatrixNear(*bones[0].GetWorldMatrix(), rest);
    bones[1].ClearPose();
    skeleton.UpdateWorldMatrices();
    ExpectMatrixNear(*bones[1].GetWorldMatrix(), rest);
}

TEST(Skeleton, LaterBoneWinsASharedJointName) {
    TSkeleton skeleton("s", {TBone("j", "a", -1, TMat4()), TBone("j", "b", 0, TMat4())});
    EXPECT_EQ(skeleton.FindJoint("j"), 1);
    // A copy poses on its own.
    TSkeleton copy(skeleton);
    copy.GetBones()[0].SetPose(TVec4(0, 0, 0, 1), TVec3(1, 0, 0), TVec3(1, 1, 1));
    EXPECT_FALSE(skeleton.GetBones()[0].IsPoseSet());
    EXPECT_EQ(copy.FindJoint("j"), 1);
}

TEST(Skeleton, BoneWithoutPlacementHasIdentityRest) {
    VxProtoBuf::Skeleton_Bone message;
    ASSERT_TRUE(message.ParseFromString(Wire().Bytes(1, "b").Bytes(2, "k").String()));
    const TBone bone = BoneFromMessage(message);
    ExpectMatrixNear(bone.GetRestMatrix(), TMat4());
    EXPECT_EQ(bone.GetParent(), 0);
    EXPECT_EQ(bone.GetName(), str("b"));
    EXPECT_EQ(bone.GetNodeId(), str("k"));
    EXPECT_FALSE(bone.IsPoseSet());
}

TEST(Skeleton, WritesParentOnlyWhenNotZero) {
    TMat4 rest = QuatToMatrix(TVec4(0, kHalf, 0, kHalf));
    rest.m[2][3] = 4;
    TSkeleton skeleton("s", {TBone("r", "kr", -1, rest), TBone("c", "kc", 0, TMat4())});
    VxProtoBuf::Skeleton message;
    skeleton.ToMessage(&message);
    EXPECT_TRUE(message.bones(0).has_parent());
    EXPECT_FALSE(message.bones(1).has_parent());

    VxProtoBuf::Skeleton parsed;
    ASSERT_TRUE(parsed.ParseFromString(message.SerializeAsString()));
    const std::shared_ptr<TSkeleton> back = SkeletonFromMessage("", parsed);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetName(), str("s"));
    EXPECT_EQ(back->GetBones()[0].GetParent(), -1);
    EXPECT_EQ(back->GetBones()[1].GetParent(), 0);
    ExpectMatrixNear(back->GetBones()[0].GetRestMatrix(), rest);
}

struct ParentCase {
    const char* label;
    std::vector<int> parents;
    bool accepted;
};

void PrintTo(const ParentCase& c, std::ostream* os) {
    *os << c.label;
}

class SkeletonParents : public ::testing::TestWithParam<ParentCase> {};

TEST_P(SkeletonParents, OutsideTheBoneListRefuseTheSkeleton) {
    AssetLogCapture log;
    Wire wire = Wire().Bytes(1, "rig");
    for (size_t i = 0; i < GetParam().parents.size(); ++i)
        wire.Message(2, Bone("b", "k", GetParam().parents[i]).Message(5, test::Vec3(0, 1, 0)));
    const std::shared_ptr<TSkeleton> skeleton = SkeletonFromMessage("", ParseSkeleton(wire));
    EXPECT_EQ(bool(skeleton), GetParam().accepted);
    if (GetParam().accepted) {
        EXPECT_TRUE(log.Lines().empty());
        return;
    }
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("TSkeleton : Skeleton rig refused"), std::string::npos) << log.Lines()[0];
}

INSTANTIATE_TEST_SUITE_P(Cases, SkeletonParents,
                         ::testing::Values(ParentCase{"roots_and_children", {-1, 0, 1, 0}, true},
                                           // A root written without its parent reads as parent 0:
                                           // bone 0 then names itself, which stays inside the list.
                                           ParentCase{"bone_zero_names_itself", {0, 0}, true},
                                           ParentCase{"parent_after_child", {-1, 2, 0}, true},
                                           ParentCase{"parent_at_bone_count", {-1, 2}, false},
                                           ParentCase{"parent_far_past", {-1, 0, 1000}, false},
                                           ParentCase{"parent_below_minus_one", {-2}, false}),
                         [](const ::testing::TestParamInfo<ParentCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace VO50
