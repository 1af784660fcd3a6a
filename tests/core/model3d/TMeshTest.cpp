/*
 * Checks meshes built in two ways: directly from a vertex array, and from hand-encoded protobuf
 * bytes that are parsed and passed to MeshFromMessage. The direct path looks at the normals
 * generated for each primitive type. The message path looks at registration under a base name, the
 * two vertex kinds, index checks and what is logged on refusal. Its tests need a live
 * TAssetManager before a mesh is made, because they look the result up there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/TAssetManager.h"
#include "core/model3d/TMesh.h"
#include "p3d/mesh.pb.h"
#include "tests/core/foundation/support/FakeAssets.h"
#include "tests/core/model3d/support/Wire.h"

namespace VO50 {
namespace {

using test::AssetLogCapture;
using test::Wire;

TVec3 Normal(const TVertex& v) {
    return TVec3(v.nx, v.ny, v.nz);
}

// Generated normals involve square roots, so they are compared per component within 1e-6 and not
// exactly.
void ExpectNear(const TVec3& actual, const TVec3& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-6f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-6f) << what;
}

// The number of positions sets the vertex count. The expected list, and the given normals unless
// empty, must be as long as the positions, because the test indexes them without a check.
struct NormalCase {
    const char* label;
    int primitive;
    std::vector<TVec3> positions;
    std::vector<TVec3> givenNormals;  // empty: none given
    std::vector<uint16_t> indices;
    std::vector<TVec3> expected;
};

void PrintTo(const NormalCase& c, std::ostream* os) {
    *os << c.label;
}

class MeshNormals : public ::testing::TestWithParam<NormalCase> {};

TEST_P(MeshNormals, AreGeneratedWhereNoneIsGiven) {
    const NormalCase& c = GetParam();
    const int count = int(c.positions.size());
    // When a case gives no normals, nx, ny and nz stay as TVertex initialises them. The cases rely
    // on that being zero, which is what marks a normal as missing.
    std::unique_ptr<TVertex[]> vertices(new TVertex[size_t(count)]);
    for (int i = 0; i < count; ++i) {
        vertices[i].x = c.positions[size_t(i)].x;
        vertices[i].y = c.positions[size_t(i)].y;
        vertices[i].z = c.positions[size_t(i)].z;
        if (!c.givenNormals.empty()) {
            vertices[i].nx = c.givenNormals[size_t(i)].x;
            vertices[i].ny = c.givenNormals[size_t(i)].y;
            vertices[i].nz = c.givenNormals[size_t(i)].z;
        }
    }
    // The constructor itself fills in the normals; no further call is needed. It takes over the
    // array, so from here on the vertices are read through the mesh.
    TMeshImpl mesh("m", std::move(vertices), count, c.indices, c.primitive);
    ASSERT_EQ(mesh.GetVertexCount(), count);
    for (int i = 0; i < count; ++i)
        ExpectNear(Normal(mesh.GetVertices()[i]), c.expected[size_t(i)], "vertex " + std::to_string(i));
}

// These are the lengths used to normalise the summed face normals below. In the first case (0, 0,
// 4) + (2, 0, 0) = (2, 0, 4) has length 2 * root 5, which gives (1, 0, 2) / root 5.
const float kRoot5 = std::sqrt(5.0f);
const float kRoot3 = std::sqrt(3.0f);
const float kRoot2 = std::sqrt(2.0f);

// A vertex normal is the normalised sum of the cross products of its triangles. In the strip,
// triangle 0 1 2 gives (0, 0, 1) and 1 2 3 gives (0, 0, -1), so vertices 1 and 2 sum to zero. In
// the fan, 0 1 2 gives (0, 0, 1) and 0 2 3 gives (1, -1, 0), so vertices 0 and 2 get (1, -1, 1) /
// root 3. A zero sum must stay zero: dividing by its length would give NaN.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeshNormals,
    ::testing::Values(
        // Two triangles at a right angle; the larger one weighs more on the
        // shared edge (face normals (0, 0, 4) and (2, 0, 0)).
        NormalCase{"list_weighted_by_area",
                   kPrimTriangleList,
                   {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}},
                   {},
                   {0, 1, 2, 0, 2, 3},
                   {{1 / kRoot5, 0, 2 / kRoot5}, {0, 0, 1}, {1 / kRoot5, 0, 2 / kRoot5}, {1, 0, 0}}},
        // No swap on odd strip triangles: a flat strip's faces point apart and
        // the shared corners cancel out.
        NormalCase{"strip_keeps_corner_order",
                   kPrimTriangleStrip,
                   {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                   {},
                   {0, 1, 2, 3},
                   {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, -1}}},
        // Every fan triangle starts at the first index.
        NormalCase{"fan_around_first_index",
                   kPrimTriangleFan,
                   {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}},
                   {},
                   {0, 1, 2, 3},
                   {{1 / kRoot3, -1 / kRoot3, 1 / kRoot3},
                    {0, 0, 1},
                    {1 / kRoot3, -1 / kRoot3, 1 / kRoot3},
                    {1 / kRoot2, -1 / kRoot2, 0}}},
        NormalCase{"degenerate_triangles_add_nothing",
                   kPrimTriangleList,
                   {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
                   {},
                   {0, 0, 1, 0, 1, 2},
                   {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        NormalCase{"fewer_than_three_indices",
                   kPrimTriangleList,
                   {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                   {},
                   {0, 1},
                   {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        NormalCase{"lines_keep_zero_normals",
                   kPrimLineList,
                   {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                   {},
                   {0, 1, 2, 0},
                   {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        // Given normals are kept exactly, unnormalised too; only the zero
        // one is made.
        NormalCase{"given_normals_are_kept",
                   kPrimTriangleList,
                   {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                   {{0, 3, 0}, {0, 0, 0}, {1, 0, 0}},
                   {0, 1, 2},
                   {{0, 3, 0}, {0, 0, 1}, {1, 0, 0}}},
        // Built directly (as a scene reader may) with a corner past the
        // array: that triangle is skipped, nothing is read past the end.
        NormalCase{"corner_past_the_array_is_skipped",
                   kPrimTriangleList,
                   {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                   {},
                   {0, 1, 2, 0, 1, 9},
                   {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}}),
    [](const ::testing::TestParamInfo<NormalCase>& info) { return std::string(info.param.label); });

// Going through real bytes means absent fields take their protobuf defaults. A parse failure is
// recorded, but the message is still returned, since ASSERT cannot be used here.
VxProtoBuf::Mesh ParseMesh(const Wire& wire) {
    VxProtoBuf::Mesh message;
    EXPECT_TRUE(message.ParseFromString(wire.String()));
    return message;
}

// A mesh message of n vertices along x, with the given indices.
Wire MeshOf(int n, const std::vector<uint64_t>& indices, int vertexType = 1) {
    // The name "grid" is why the tests look for "b<grid>". All vertices lie on one line, so their
    // triangles have no area; this suits tests of indices and types, not of normals.
    Wire mesh = Wire().Bytes(1, "grid");
    for (int i = 0; i < n; ++i) mesh.Message(2, test::Vertex(float(i), 0, 0));
    return mesh.Int(3, vertexType).Packed(4, indices);
}

class MeshFromMessageTest : public ::testing::Test {
protected:
    // MeshFromMessage is not handed a manager, so one must exist before a test calls it. It is
    // released in TearDown while the log capture is still running.
    void SetUp() override { manager = std::make_unique<TAssetManager>(); }
    void TearDown() override { manager.reset(); }

    AssetLogCapture log;
    std::unique_ptr<TAssetManager> manager;
};

TEST_F(MeshFromMessageTest, BuildsAndRegistersUnderTheBaseName) {
    // Vertex 0 has texture coordinates but no normal, vertex 1 has a normal, and vertex 2 has
    // neither. Vertex type and primitive type are left out on purpose, to test their defaults.
    const Wire wire = Wire()
                          .Bytes(1, "tri")
                          .Message(2, test::Vertex(0, 0, 0).Message(3, test::Vec2(0.25f, 0.75f)))
                          .Message(2, test::Vertex(1, 0, 0).Message(2, test::Vec3(0, 1, 0)))
                          .Message(2, test::Vertex(0, 1, 0))
                          .Packed(4, {0, 1, 2});
    const std::shared_ptr<TMesh> mesh = MeshFromMessage("models/chair", ParseMesh(wire));
    ASSERT_TRUE(mesh);
    // The registered name is the base name plus the mesh name in angle brackets, and the manager
    // must hold the very object that was returned.
    EXPECT_EQ(manager->FindAsset("models/chair<tri>"), mesh);
    EXPECT_STREQ(mesh->GetClassName(), "TMesh");
    EXPECT_TRUE(mesh->IsLoaded());
    EXPECT_TRUE(mesh->Process());
    EXPECT_EQ(static_cast<TMeshImpl&>(*mesh).GetPrimitiveType(), kPrimTriangleList);
    // A mesh has one kind of vertex array; the getter for the other kind answers null.
    ASSERT_TRUE(mesh->GetVertices());
    EXPECT_FALSE(mesh->GetLitVertices());
    EXPECT_EQ(mesh->GetVertices()[0].u, 0.25f);
    EXPECT_EQ(mesh->GetVertices()[0].v, 0.75f);
    // Vertex 0 gets the face normal, (1, 0, 0) x (0, 1, 0) = (0, 0, 1).
    EXPECT_EQ(Normal(mesh->GetVertices()[0]), TVec3(0, 0, 1));
    EXPECT_EQ(Normal(mesh->GetVertices()[1]), TVec3(0, 1, 0));  // given

    // Written back and read again it is the same mesh.
    VxProtoBuf::Mesh written;
    // Both types are written out as 1 although the message that was read named neither.
    mesh->ToMessage(&written);
    EXPECT_EQ(written.vertex_type(), 1);
    EXPECT_EQ(written.primitive_type(), 1);
    // Another base name keeps the copy from sharing a registered name with the first mesh.
    const std::shared_ptr<TMesh> again = MeshFromMessage("copy", written);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetIndexCount(), 3);
    // Normals generated the first time are written as given ones, so the second reading keeps them
    // and exact comparison holds.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Normal(again->GetVertices()[i]), Normal(mesh->GetVertices()[i]));
}

TEST_F(MeshFromMessageTest, ColouredVerticesKeepTheirWord) {
    // Vertex type 2 selects coloured vertices, and primitive type 6 comes out as a point list. The
    // colour has its top bit set, so it must pass through as an unsigned word.
    const Wire wire = Wire()
                          .Bytes(1, "lit")
                          .Message(2, test::Vertex(1, 2, 3).Message(4, Wire().Int(1, 0x80FF0000)))
                          .Int(3, 2)
                          .Packed(4, {0})
                          .Int(5, 6);
    const std::shared_ptr<TMesh> mesh = MeshFromMessage("b", ParseMesh(wire));
    ASSERT_TRUE(mesh);
    ASSERT_TRUE(mesh->GetLitVertices());
    EXPECT_FALSE(mesh->GetVertices());
    EXPECT_EQ(mesh->GetLitVertices()[0].color, 0x80FF0000u);
    EXPECT_EQ(mesh->GetLitVertices()[0].z, 3.0f);
    EXPECT_EQ(static_cast<TMeshImpl&>(*mesh).GetPrimitiveType(), kPrimPointList);
}

TEST_F(MeshFromMessageTest, NoVerticesMakesNoMeshSilently) {
    // Index 0 would be out of range with no vertices, yet nothing is logged: the empty case ends
    // before any index is refused.
    EXPECT_FALSE(MeshFromMessage("b", ParseMesh(Wire().Bytes(1, "empty").Packed(4, {0}))));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_FALSE(manager->FindAsset("b<empty>"));
}

TEST_F(MeshFromMessageTest, UnknownVertexTypeIsLogged) {
    // The vertices and indices are valid, so the vertex type alone causes the refusal.
    EXPECT_FALSE(MeshFromMessage("b", ParseMesh(MeshOf(3, {0, 1, 2}, 3))));
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"TMeshImpl : Attempt to create a mesh with unknown vertex type 3"});
    EXPECT_FALSE(manager->FindAsset("b<grid>"));
}

// The last index is the one under test. Stored indices are unsigned, so -1 cannot be mistaken for
// one.
struct IndexCase {
    const char* label;
    int vertices;
    std::vector<uint64_t> indices;
    int storedLast;  // -1: refused
};

void PrintTo(const IndexCase& c, std::ostream* os) {
    *os << c.label;
}

class MeshIndices : public MeshFromMessageTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(MeshIndices, AreCutTo16BitsAndChecked) {
    const IndexCase& c = GetParam();
    const std::shared_ptr<TMesh> mesh = MeshFromMessage("b", ParseMesh(MeshOf(c.vertices, c.indices)));
    if (c.storedLast < 0) {
        EXPECT_FALSE(mesh);
        EXPECT_FALSE(manager->FindAsset("b<grid>"));
        ASSERT_EQ(log.Lines().size(), 1u);
        // Only this part of the line is compared, so the reason that follows may be worded freely.
        EXPECT_NE(log.Lines()[0].find("TMeshImpl : Mesh grid refused"), std::string::npos) << log.Lines()[0];
        return;
    }
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetIndices()[mesh->GetIndexCount() - 1], c.storedLast);
}

// Indices are cut to 16 bits first and then checked against the vertex count: 70000 - 65536 =
// 4464, which fits in 5000 vertices but not in 4000. With three vertices, index 3 is the first one
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeshIndices,
    ::testing::Values(IndexCase{"last_vertex", 3, {0, 1, 2}, 2},
                      IndexCase{"at_the_vertex_count", 3, {0, 1, 3}, -1},
                      IndexCase{"far_past", 3, {0, 1, 400}, -1},
                      IndexCase{"wide_index_cut_inside", 5000, {0, 1, 70000}, 4464},
                      IndexCase{"wide_index_cut_still_outside", 4000, {0, 1, 70000}, -1}),
    [](const ::testing::TestParamInfo<IndexCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace VO50
