// CPU skinning: the weights as stored, the joint cache by skeleton name, and
// the skin data the builder refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/TAssetManager.h"
#include "core/model3d/P3dMessages.h"
#include "core/model3d/TSkeleton.h"
#include "core/model3d/TSkinMesh.h"
#include "p3d/skin.pb.h"
#include "tests/core/foundation/support/FakeAssets.h"

namespace VO50 {
namespace {

using test::AssetLogCapture;

// The offsets go in the fourth column, the column-vector layout, on top of the default matrix.
// That default has to be the identity: the cases below expect a translating joint to leave normals
// as they are.
TMat4 Translation(float x, float y, float z) {
    TMat4 m;
    m.m[0][3] = x;
    m.m[1][3] = y;
    m.m[2][3] = z;
    return m;
}

// Joints j0 (+2 x), j1 (+2 y) and j2 (a quarter turn about z), all roots.
std::shared_ptr<TSkeleton> ThreeJoints(const str& name = "S") {
    // Sine and cosine of 45 degrees, half of the quarter turn, as a quaternion needs. The sense of
    // rotation is pinned by the case ATurnedJointTurnsTheNormal, where +x goes to -y.
    const float s = std::sqrt(0.5f);
    TMat4 turn = QuatToMatrix(TVec4(0, 0, s, s));
    return std::make_shared<TSkeleton>(
        name, std::vector<TBone>{TBone("j0", "n0", -1, Translation(2, 0, 0)),
                                 TBone("j1", "n1", -1, Translation(0, 2, 0)), TBone("j2", "n2", -1, turn)});
}

// The mesh takes ownership of the vertex array. The texture coordinates are two different non-zero
// values, so that a swap or a reset during skinning would show.
std::shared_ptr<TMesh> OneVertex(const TVec3& p, const TVec3& n) {
    std::unique_ptr<TVertex[]> v(new TVertex[1]);
    v[0] = TVertex{p.x, p.y, p.z, n.x, n.y, n.z, 0.25f, 0.75f};
    return std::make_shared<TMeshImpl>("base", std::move(v), 1, std::vector<uint16_t>{0}, kPrimPointList);
}

// Joint numbers in v index the name list j0, j1, j2 given here, not the bones of a skeleton; names
// link the two when Skin is called. The three inverse bind matrices are defaults, so a joint's
// effect is its bone's matrix alone. The base must have one vertex to match the single skin
// vertex.
std::shared_ptr<TSkinMesh> Skin(const std::shared_ptr<TMesh>& base, const TSkinVertex& v) {
    return std::make_shared<TSkinMesh>("skin", base, std::vector<TSkinVertex>{v}, std::vector<TMat4>(3),
                                       std::vector<str>{"j0", "j1", "j2"});
}

// Slots without a given value get joint 0 and weight 0. The zero weight is what ends the list of
// influences, so the padded joint 0 adds nothing. Entries after the fourth are dropped.
TSkinVertex Influences(std::vector<uint16_t> joints, std::vector<float> weights) {
    TSkinVertex v;
    for (size_t k = 0; k < 4; ++k) {
        v.joints[k] = k < joints.size() ? joints[k] : 0;
        v.weights[k] = k < weights.size() ? weights[k] : 0.0f;
    }
    return v;
}

// The last argument says which vector failed, since the macro would report a line in this helper
// rather than the caller's.
void ExpectNear(const TVec3& actual, const TVec3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// One row of the table: a base vertex, its influences, and where the joints of ThreeJoints should
// take it.
struct SkinCase {
    const char* label;
    TVec3 position, normal;
    std::vector<uint16_t> joints;
    std::vector<float> weights;
    TVec3 skinnedPosition, skinnedNormal;
};

// GoogleTest finds this by argument-dependent lookup and shows the label in place of a dump of the
// struct's bytes.
void PrintTo(const SkinCase& c, std::ostream* os) {
    *os << c.label;
}

class Skinning : public ::testing::TestWithParam<SkinCase> {};

TEST_P(Skinning, UsesTheWeightsAsStored) {
    const SkinCase& c = GetParam();
    const std::shared_ptr<TMesh> base = OneVertex(c.position, c.normal);
    const std::shared_ptr<TSkinMesh> skin = Skin(base, Influences(c.joints, c.weights));
    ASSERT_EQ(skin->GetState(), TAsset::kLoaded);
    // The skeleton is a temporary that is released at the end of this statement; the results are
    // read from the skin afterwards.
    skin->Skin(*ThreeJoints());
    const TVertex& out = skin->GetVertices()[0];
    ExpectNear(TVec3(out.x, out.y, out.z), c.skinnedPosition, "position");
    ExpectNear(TVec3(out.nx, out.ny, out.nz), c.skinnedNormal, "normal");
    EXPECT_EQ(out.u, 0.25f);
    EXPECT_EQ(out.v, 0.75f);
    // The base stays as it was.
    EXPECT_EQ(base->GetVertices()[0].x, c.position.x);
}

// Half of (2,0,0) plus half of (0,2,0) is (1,1,0). With a zero first weight the sum is empty, so
// position and normal are both zero, with no fallback to the base and no NaN from scaling a zero
// normal. In the third row the 0.5 after the zero is ignored; counted, it would add 1 to y.
// Weights are not normalised: twice (1+2) gives x 6. Normals are: two times (0,0,2) comes out as
// (0,0,1).
INSTANTIATE_TEST_SUITE_P(
    Table, Skinning,
    ::testing::Values(
        SkinCase{"HalfOfTwoTranslations", {0, 0, 0}, {0, 0, 1}, {0, 1}, {0.5f, 0.5f}, {1, 1, 0}, {0, 0, 1}},
        SkinCase{"FirstWeightZeroGivesTheOrigin", {1, 1, 1}, {0, 0, 1}, {0, 1}, {0, 1}, {0, 0, 0}, {0, 0, 0}},
        SkinCase{
            "StopsAtTheFirstZeroWeight", {0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0.5f}, {2, 0, 0}, {0, 1, 0}},
        SkinCase{"WeightsSummingToTwoDoubleThePosition",
                 {1, 0, 0},
                 {0, 0, 2},
                 {0, 0},
                 {1, 1},
                 {6, 0, 0},
                 {0, 0, 1}},
        SkinCase{"ATurnedJointTurnsTheNormal", {1, 0, 0}, {1, 0, 0}, {2}, {1}, {0, -1, 0}, {0, -1, 0}}),
    [](const ::testing::TestParamInfo<SkinCase>& info) { return std::string(info.param.label); });

// The indices are compared as pointers: the skin hands out the base's own index array. The
// vertices must be a separate buffer with equal content, because skinning writes to them while the
// base keeps its rest pose.
TEST(SkinMesh, NeverSkinnedItShowsTheBaseVertices) {
    const std::shared_ptr<TMesh> base = OneVertex(TVec3(1, 2, 3), TVec3(0, 0, 1));
    const std::shared_ptr<TSkinMesh> skin = Skin(base, Influences({0}, {1}));
    EXPECT_EQ(skin->GetVertexCount(), 1);
    EXPECT_EQ(skin->GetIndices(), base->GetIndices());
    EXPECT_FALSE(skin->GetLitVertices());
    const TVertex* copy = skin->GetVertices();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, base->GetVertices());
    EXPECT_EQ(copy->y, 2.0f);
}

// The steps depend on their order: the first call fills the cache for the name "S", and the next
// two calls are meant to hit it.
TEST(SkinMesh, JointsAreMatchedOncePerSkeletonName) {
    AssetLogCapture log;
    const std::shared_ptr<TSkinMesh> skin = Skin(OneVertex(TVec3(), TVec3(0, 0, 1)), Influences({0}, {1}));
    skin->Skin(*ThreeJoints());
    EXPECT_EQ(skin->GetVertices()->x, 2.0f);

    // The same name with another bone order: the first match still holds, so
    // joint j0 now reads the bone at index 0, whatever it is called.
    TSkeleton reordered(
        "S", {TBone("j1", "n1", -1, Translation(0, 5, 0)), TBone("j0", "n0", -1, Translation(7, 0, 0))});
    // Index 0 now holds the bone that moves by (0,5,0). A fresh match by name would find j0 at
    // index 1 and give x 7 instead.
    skin->Skin(reordered);
    EXPECT_EQ(skin->GetVertices()->y, 5.0f);
    EXPECT_EQ(skin->GetVertices()->x, 0.0f);

    // The same name with fewer bones than the cached indices: those joints
    // stay put rather than read past the bones.
    TSkeleton shorter("S", {});
    // The cached index 0 is already past an empty bone list. The y of 5 from the previous call
    // must also be gone, as each call starts again from the base vertex at the origin.
    skin->Skin(shorter);
    EXPECT_EQ(skin->GetVertices()->x, 0.0f);
    EXPECT_EQ(skin->GetVertices()->y, 0.0f);

    // A skeleton that lacks a joint name: logged once, the vertex stays put.
    TSkeleton other("T", {TBone("k", "k", -1, Translation(9, 9, 9))});
    // The new name "T" forces a new match, which fails for j0. The second call finds that failure
    // in the cache and so must not log again.
    skin->Skin(other);
    skin->Skin(other);
    EXPECT_EQ(skin->GetVertices()->x, 0.0f);
    // Whole lines are compared and counted, so a repeated message for j0 fails the test, while
    // lines about j1 and j2 do not matter.
    int lines = 0;
    for (const std::string& line : log.Lines())
        lines += line == "TSkinMesh : Skin skin: skeleton T has no joint j0; its vertices stay put";
    EXPECT_EQ(lines, 1);
}

// ------------------------------------------------------------ the builder

VxProtoBuf::Skin TwoVertexSkin() {
    // A message the builder accepts: two base vertices forming one line, vertex 0 fully on joint 0
    // and vertex 1 fully on joint 1, two names and two matrices. The refusal cases each spoil a
    // fresh copy, so a change here can alter which check they hit.
    VxProtoBuf::Skin skin;
    skin.set_name("s");
    VxProtoBuf::Mesh* mesh = skin.mutable_mesh();
    mesh->set_name("base");
    for (float x : {0.0f, 1.0f}) Vec3ToMessage(TVec3(x, 0, 0), mesh->add_vertices()->mutable_position());
    mesh->set_primitive_type(VxProtoBuf::LINE_LIST);
    mesh->add_indices(0);
    mesh->add_indices(1);
    for (uint32_t j : {0u, 1u}) {
        VxProtoBuf::Skin_VertexSkinData* data = skin.add_vertex_skin_data();
        data->add_joints(j);
        data->add_weights(1.0f);
    }
    for (const char* name : {"a", "b"}) {
        skin.add_joint_names(name);
        Mat4ToMessage(TMat4(), skin.add_inverse_bind_matrices());
    }
    return skin;
}

// The change is applied to the valid message; why is the text expected after the fixed start of
// the log line. The lambdas in the table must capture nothing to convert to this function pointer.
struct RefusedCase {
    const char* label;
    void (*change)(VxProtoBuf::Skin&);
    const char* why;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.label;
}

class SkinRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(SkinRefused, WithALogLine) {
    AssetLogCapture log;
    TAssetManager manager;
    VxProtoBuf::Skin message = TwoVertexSkin();
    GetParam().change(message);
    EXPECT_FALSE(SkinMeshFromMessage("scene", message));
    EXPECT_TRUE(log.Contains(std::string("TSkinMesh : Skin s refused: ") + GetParam().why))
        << log.Lines().back();
    // Assets are registered as container<name>, so a refused skin must not be findable under this
    // key.
    EXPECT_FALSE(manager.FindAsset("scene<s>"));
}

// Joints run from 0 to 1, so 2 is the first bad one. 0x10001 cut to sixteen bits would be 1, a
// valid joint; the expected 65535 shows that it is not simply truncated. A vertex with no joints
// is reported with the same 65535. Dropping a name still gives "2 joints", so the joint count is
// not taken from the names.
INSTANTIATE_TEST_SUITE_P(
    Table, SkinRefused,
    ::testing::Values(
        RefusedCase{"JointPastTheJointCount",
                    [](VxProtoBuf::Skin& s) { s.mutable_vertex_skin_data(1)->set_joints(0, 2); },
                    "vertex 1 uses joint 2 of 2"},
        RefusedCase{"JointBeyondSixteenBits",
                    [](VxProtoBuf::Skin& s) { s.mutable_vertex_skin_data(1)->set_joints(0, 0x10001); },
                    "vertex 1 uses joint 65535 of 2"},
        RefusedCase{"VertexWithoutJoints",
                    [](VxProtoBuf::Skin& s) { s.mutable_vertex_skin_data(0)->Clear(); },
                    "vertex 0 uses joint 65535 of 2"},
        RefusedCase{"FewerSkinVerticesThanBaseVertices",
                    [](VxProtoBuf::Skin& s) { s.mutable_vertex_skin_data()->RemoveLast(); },
                    "1 skin vertices for 2 base vertices"},
        RefusedCase{"FiveJointsForOneVertex",
                    [](VxProtoBuf::Skin& s) {
                        // Four more joints make five, one over the four slots of a skin vertex.
                        // Weights are added in step, so the refusal cannot come from the weight
                        // count instead.
                        for (int k = 0; k < 4; ++k) {
                            s.mutable_vertex_skin_data(0)->add_joints(0);
                            s.mutable_vertex_skin_data(0)->add_weights(0.1f);
                        }
                    },
                    "vertex 0 names 5 joints"},
        RefusedCase{"FewerWeightsThanJoints",
                    [](VxProtoBuf::Skin& s) { s.mutable_vertex_skin_data(0)->add_joints(1); },
                    "vertex 0 has 1 weights for 2 joints"},
        RefusedCase{"FewerJointNamesThanJoints",
                    [](VxProtoBuf::Skin& s) { s.mutable_joint_names()->RemoveLast(); },
                    "1 joint names for 2 joints"},
        RefusedCase{
            "BaseMeshRefused",
            [](VxProtoBuf::Skin& s) { s.mutable_mesh()->set_vertex_type(VxProtoBuf::VERTEX_RESERVED_4); },
            "its base mesh was not built"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.label); });

// The builder is not passed the manager, yet the skin is found through it, so the manager must
// exist before the build.
TEST(SkinMeshBuilder, BuildsRegistersAndWritesBack) {
    TAssetManager manager;
    const std::shared_ptr<TSkinMesh> skin = SkinMeshFromMessage("scene", TwoVertexSkin());
    ASSERT_TRUE(skin);
    EXPECT_EQ(manager.FindAsset("scene<s>"), std::static_pointer_cast<TAsset>(skin));
    // The embedded base mesh becomes an asset of its own, under its own name.
    EXPECT_TRUE(manager.FindAsset("scene<base>"));
    EXPECT_EQ(skin->GetJoints().size(), 2u);
    VxProtoBuf::Skin written;
    skin->ToMessage(&written);
    const VxProtoBuf::Skin given = TwoVertexSkin();
    ASSERT_EQ(written.vertex_skin_data_size(), 2);
    // Comparing serialised bytes also checks that unused slots are not written: each entry must
    // come back with one joint and one weight, not padded to four.
    for (int j = 0; j < 2; ++j)
        EXPECT_EQ(written.vertex_skin_data(j).SerializeAsString(),
                  given.vertex_skin_data(j).SerializeAsString());
    EXPECT_EQ(written.joint_names(1), "b");
    EXPECT_EQ(written.inverse_bind_matrices_size(), 2);
    EXPECT_EQ(written.mesh().vertices_size(), 2);
}

}  // namespace
}  // namespace VO50
