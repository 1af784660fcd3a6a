/*
 * Pins the P3D format at the byte level and checks what TP3dFile::ParseMessage accepts. Wire
 * builds messages field by field from numbers and values, so a test can leave out a required field
 * or write an undeclared one, which the generated classes make hard. The first test ties those
 * hand-made bytes to the protobuf runtime's own output; the later ones feed them to the parser and
 * look at the resulting P3dFile, or only at whether the parse failed. The last tests check the
 * nesting and size limits on both sides.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model3d/TP3dFile.h"
#include "p3d/effect.pb.h"
#include "p3d/p3dfile.pb.h"
#include "p3d/quat.pb.h"
#include "p3d/vec.pb.h"
#include "tests/core/model3d/support/Wire.h"

namespace VO50 {
namespace {

using test::Wire;

bool Parse(const Wire& wire, VxProtoBuf::P3dFile* file) {
    return TP3dFile::ParseMessage(wire.Data().data(), wire.Data().size(), file);
}

std::vector<uint8_t> Bytes(const google::protobuf::MessageLite& message) {
    const std::string s = message.SerializeAsString();
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A file with one mesh of one vertex, its fields given.
Wire MeshFile(const Wire& mesh) {
    return Wire().Message(3, mesh);
}

TEST(P3dFormat, ValueMessagesHaveTheirWireBytes) {
    // Each float is a tag byte and four little-endian bytes. The tag is the field number times 8
    // plus wire type 5, so x, y and z have 0x0D, 0x15 and 0x1D, and 1.0f (0x3F800000) is written
    // 00 00 80 3F.
    VxProtoBuf::Vec3 vec;
    vec.set_x(1);
    vec.set_y(2);
    vec.set_z(3);
    EXPECT_EQ(Bytes(vec), (std::vector<uint8_t>{0x0D, 0x00, 0x00, 0x80, 0x3F, 0x15, 0x00, 0x00, 0x00, 0x40,
                                                0x1D, 0x00, 0x00, 0x40, 0x40}));
    // The hand builder must agree with the runtime, or the files built with it further down would
    // test some other format.
    EXPECT_EQ(Bytes(vec), test::Vec3(1, 2, 3).Data());

    // The four numbers sit in a nested message: tag 0x0A, then length 0x14, which is 20 bytes for
    // four fields of 5 bytes. The zeros are on the wire too, because a field that was set is
    // written even when its value is 0.
    VxProtoBuf::Quat quat;
    quat.mutable_value()->set_x(0);
    quat.mutable_value()->set_y(0);
    quat.mutable_value()->set_z(0);
    quat.mutable_value()->set_w(1);
    EXPECT_EQ(Bytes(quat),
              (std::vector<uint8_t>{0x0A, 0x14, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00,
                                    0x00, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x25, 0x00, 0x00, 0x80, 0x3F}));

    // A root's parent -1 travels as a ten-byte varint after tag 0x18.
    VxProtoBuf::Skeleton_Bone bone;
    bone.set_name("a");
    // The channel key is required, as bone_without_channel_key shows below, so the bone is filled
    // in before it is serialized.
    bone.set_channel_key("b");
    bone.set_parent(-1);
    const std::vector<uint8_t> bytes = Bytes(bone);
    const std::vector<uint8_t> parent{0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    // Fields are written in number order, so parent, field 3, comes last: one tag byte and ten
    // value bytes make the 11 compared here. A negative value is extended to 64 bits, and at 7
    // bits a byte that takes ten.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 11, bytes.end()), parent);
}

TEST(P3dFormat, ReadsAFileWrittenByHand) {
    const float rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
    // In the file message, field 2 is a camera and field 3 a mesh. The index 70000 doesn't fit in
    // 16 bits, so a narrower index type would show. It also points far past the two vertices:
    // parsing alone doesn't check indices against the vertex count.
    const Wire file = Wire()
                          .Message(2, Wire().Bytes(1, "cam").Message(2, test::Mat4(rows)))
                          .Message(3, Wire()
                                          .Bytes(1, "tri")
                                          .Message(2, test::Vertex(0, 0, 0))
                                          .Message(2, test::Vertex(1, 0, 0).Message(3, test::Vec2(0.5f, 1)))
                                          .Int(3, 2)
                                          .Packed(4, {0, 1, 70000})
                                          .Int(5, 3));
    VxProtoBuf::P3dFile message;
    ASSERT_TRUE(Parse(file, &message));
    ASSERT_EQ(message.cameras_size(), 1);
    EXPECT_EQ(message.cameras(0).name(), "cam");
    EXPECT_EQ(message.cameras(0).transform().row4().y(), 2.0f);
    ASSERT_EQ(message.meshes_size(), 1);
    const VxProtoBuf::Mesh& mesh = message.meshes(0);
    EXPECT_EQ(mesh.vertices_size(), 2);
    EXPECT_EQ(mesh.vertices(1).uv().x(), 0.5f);
    EXPECT_EQ(mesh.vertex_type(), 2);
    EXPECT_EQ(mesh.primitive_type(), 3);
    ASSERT_EQ(mesh.indices_size(), 3);
    EXPECT_EQ(mesh.indices(2), 70000u);
}

TEST(P3dFormat, AnEmptyFileIsAnEmptyScene) {
    VxProtoBuf::P3dFile message;
    // Gives the call a valid pointer although no byte of it is to be read.
    const uint8_t none = 0;
    ASSERT_TRUE(TP3dFile::ParseMessage(&none, 0, &message));
    EXPECT_EQ(message.meshes_size() + message.cameras_size() + message.models_size(), 0);
}

struct RequiredCase {
    const char* label;
    Wire file;
    bool parses;
};

// GoogleTest finds this by overload and prints the label on a failure, instead of the raw bytes of
// the struct.
void PrintTo(const RequiredCase& c, std::ostream* os) {
    *os << c.label;
}

class P3dRequiredFields : public ::testing::TestWithParam<RequiredCase> {};

TEST_P(P3dRequiredFields, AMissingRequiredFieldFailsTheWholeFile) {
    VxProtoBuf::P3dFile message;
    // A readable mesh first: nothing of the file is kept when a later part fails.
    const Wire file = MeshFile(Wire().Bytes(1, "ok").Message(2, test::Vertex(0, 0, 0)));
    Wire whole = file;
    // Protobuf messages can be joined by appending their bytes: repeated fields add up, so the
    // case's part simply follows the good mesh in one file message.
    for (uint8_t b : GetParam().file.Data()) whole.Raw({b});
    EXPECT_EQ(Parse(whole, &message), GetParam().parses);
}

// A complete matrix, so that camera_without_name can fail for its missing name alone.
const float kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// Required fields are checked at every depth shown here, from a camera's name down to a vertex
// position's z. In vec3_without_z a Vec2 stands in for the position, as it has the same fields 1
// and 2 but no field 3. An empty model parses because nothing directly in it is required. Labels
// become test names, so they use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, P3dRequiredFields,
    ::testing::Values(
        RequiredCase{"complete", Wire().Message(1, Wire().Bytes(1, "walk")), true},
        RequiredCase{"animation_without_name", Wire().Message(1, Wire().Float(3, 2.0f)), false},
        RequiredCase{"camera_without_name", Wire().Message(2, Wire().Message(2, test::Mat4(kIdentity))),
                     false},
        RequiredCase{
            "camera_matrix_missing_a_row",
            Wire().Message(2, Wire().Bytes(1, "c").Message(2, Wire().Message(1, test::Vec4(1, 0, 0, 0)))),
            false},
        RequiredCase{"vertex_without_position",
                     MeshFile(Wire().Bytes(1, "m").Message(2, Wire().Message(2, test::Vec3(0, 0, 1)))),
                     false},
        RequiredCase{"vec3_without_z",
                     MeshFile(Wire().Bytes(1, "m").Message(2, Wire().Message(1, test::Vec2(1, 2)))), false},
        RequiredCase{"skin_without_mesh", Wire().Message(4, Wire().Bytes(1, "s")), false},
        RequiredCase{
            "bone_without_channel_key",
            Wire().Message(5, Wire().Message(3, Wire().Bytes(1, "sk").Message(2, Wire().Bytes(1, "b")))),
            false},
        RequiredCase{"model_without_any_field", Wire().Message(5, Wire()), true},
        RequiredCase{"mesh_data_without_mesh", Wire().Message(5, Wire().Message(2, Wire().Int(2, 1))),
                     false}),
    [](const ::testing::TestParamInfo<RequiredCase>& info) { return std::string(info.param.label); });

TEST(P3dFormat, EnumsOutOfRangeReadAsTheirDefaults) {
    // Values on both sides of the range are tried: 0 lies below the first value and 9 above the
    // last. The mesh below does the same with vertex type 7 and primitive type 0.
    const Wire effect = Wire().Message(1, Wire().Int(4, 0).Int(5, 9));
    const Wire file =
        Wire()
            .Message(3, Wire().Bytes(1, "m").Message(2, test::Vertex(0, 0, 0)).Int(3, 7).Int(5, 0))
            .Message(5, Wire().Message(2, Wire().Bytes(1, "m").Message(3, effect)));
    VxProtoBuf::P3dFile message;
    ASSERT_TRUE(Parse(file, &message));
    const VxProtoBuf::Mesh& mesh = message.meshes(0);
    // The runtime sets an unknown enum value aside as an unknown field, so the parse succeeds, the
    // field counts as not set and its getter gives the default, 1. Code that must tell a default
    // from a stored 1 has to ask the has_ method.
    EXPECT_FALSE(mesh.has_vertex_type());
    EXPECT_EQ(mesh.vertex_type(), 1);
    EXPECT_FALSE(mesh.has_primitive_type());
    EXPECT_EQ(mesh.primitive_type(), 1);
    const VxProtoBuf::AbstractEffect& states = message.models(0).mesh_data(0).effect().abstract_effect();
    EXPECT_FALSE(states.has_blend_mode());
    EXPECT_EQ(states.blend_mode(), 1);
    EXPECT_EQ(states.cull_mode(), 1);
}

TEST(P3dFormat, UndeclaredFieldsAreSkipped) {
    // Bone field 4 and Effect3d field 1 are not declared.
    const Wire bone = Wire().Bytes(1, "b").Bytes(2, "k").Int(4, 5).Int(3, -1);
    const Wire effect = Wire().Message(4, Wire().Int(1, 3).Int(2, 2));
    const Wire file = Wire().Message(5, Wire()
                                            .Message(3, Wire().Bytes(1, "s").Message(2, bone))
                                            .Message(2, Wire().Bytes(1, "m").Message(3, effect)));
    VxProtoBuf::P3dFile message;
    ASSERT_TRUE(Parse(file, &message));
    EXPECT_EQ(message.models(0).skeleton().bones(0).parent(), -1);
    EXPECT_EQ(message.models(0).mesh_data(0).effect().effect_3d().shade_mode(), 2);
}

TEST(P3dFormat, UnpackedIndicesAreReadByThisRuntime) {
    // The format only promises the packed form; the runtime also takes one
    // varint per tag and reads the indices.
    const Wire file = MeshFile(Wire().Bytes(1, "m").Message(2, test::Vertex(0, 0, 0)).Int(4, 0).Int(4, 0));
    VxProtoBuf::P3dFile message;
    ASSERT_TRUE(Parse(file, &message));
    EXPECT_EQ(message.meshes(0).indices_size(), 2);
}

struct MalformedCase {
    const char* label;
    std::vector<uint8_t> bytes;
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.label;
}

class P3dMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(P3dMalformed, FailsTheParse) {
    VxProtoBuf::P3dFile message;
    const std::vector<uint8_t>& bytes = GetParam().bytes;
    EXPECT_FALSE(TP3dFile::ParseMessage(bytes.data(), bytes.size(), &message));
}

// In zero_tag a complete camera is followed by field number 0, which protobuf forbids. 0x0C closes
// a group that was never opened. length_past_the_end promises 9 bytes where 3 remain. In
// truncated_varint the last byte, 0xFF, says another follows. overlong_varint has 11 value bytes,
// one more than the ten that a 64-bit value can need.
INSTANTIATE_TEST_SUITE_P(
    Cases, P3dMalformed,
    ::testing::Values(MalformedCase{"zero_tag", {0x12, 0x03, 0x0A, 0x01, 0x61, 0x00, 0x00}},
                      MalformedCase{"end_group_tag", {0x0C}},
                      MalformedCase{"length_past_the_end", {0x12, 0x09, 0x0A, 0x01, 0x61}},
                      MalformedCase{"truncated_varint", {0x18 + 0x10, 0xFF}},
                      MalformedCase{"overlong_varint",
                                    {0x28, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
                      // The camera's name says 2 bytes, but the camera ends after 1.
                      MalformedCase{"nested_message_overruns", {0x12, 0x03, 0x0A, 0x02, 0x61, 0x62}}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.label); });

// A file whose deepest message lies `depth` levels below the file message:
// model (1), mesh entry (2), effect (3), then a chain of next effects.
Wire NestedEffects(int depth) {
    Wire effect;
    // Wraps from the inside out, one effect for each level beyond 3. Depth 3 leaves the single
    // empty effect; depth 5 wraps it twice, which puts effects at levels 3, 4 and 5.
    for (int level = depth; level > 3; --level) effect = Wire().Message(7, effect);
    return Wire().Message(5, Wire().Message(2, Wire().Bytes(1, "m").Message(3, effect)));
}

TEST(P3dFormat, NestingIsLimitedTo64Levels) {
    VxProtoBuf::P3dFile message;
    // The limit itself must still pass, and one level more must fail, so an off-by-one in either
    // direction shows.
    EXPECT_TRUE(Parse(NestedEffects(TP3dFile::kMaxNesting), &message));
    EXPECT_FALSE(Parse(NestedEffects(TP3dFile::kMaxNesting + 1), &message));
}

TEST(P3dFormat, SizeIsLimitedTo64MiB) {
    // One undeclared string field fills the file to the limit exactly.
    const size_t limit = TP3dFile::kMaxFileBytes;
    // Field 15 is the highest whose tag fits in one byte. The length, 67108859 for a 64 MiB file,
    // lies between 2^21 and 2^28 and so takes four varint bytes. If the limit leaves that range,
    // this sum must change, and the assertion on the header size will say so.
    const size_t header = 1 + 4;  // tag, four-byte length
    Wire file;
    file.Tag(15, 2).Varint(limit - header);
    std::vector<uint8_t> bytes = file.Data();
    ASSERT_EQ(bytes.size(), header);
    bytes.resize(limit, 'x');
    VxProtoBuf::P3dFile message;
    EXPECT_TRUE(TP3dFile::ParseMessage(bytes.data(), bytes.size(), &message));
    bytes.push_back(0x08);  // one more byte: field 1 would follow
    EXPECT_FALSE(TP3dFile::ParseMessage(bytes.data(), bytes.size(), &message));
}

}  // namespace
}  // namespace VO50
