// COLLADA visual scenes, skin controllers, materials and animations: the
// skinned models, skeletons, skin meshes, effects and skeletal animations
// that small hand-written documents make.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/model3d/TSkeletalAnimation.h"
#include "core/model3d/TSkeleton.h"
#include "core/render/T3dEffect.h"
#include "p3d/skin.pb.h"
#include "tests/core/model3d/support/DaeDocs.h"
#include "tests/core/render/support/CodecTestSupport.h"

namespace VO50 {
namespace {

using test::Dae;
using test::FloatSource;
using test::Geometry;
using test::Triangles;

// Writes a move as sixteen numbers, row after row, so the translation takes the fourth place of
// the first three rows. Matrix(0, 90, 0) has 90 as its eighth number. std::to_string always prints
// six decimals, so the text reads 90.000000.
std::string Matrix(float tx, float ty, float tz) {
    return "1 0 0 " + std::to_string(tx) + " 0 1 0 " + std::to_string(ty) + " 0 0 1 " + std::to_string(tz) +
           " 0 0 0 1";
}

// A square "body" of four positions; position 0 is used with two normals,
// so it makes vertices 0 and 3.
std::string BodyGeometry() {
    // The index list holds pairs of position and normal: 0/0 1/0 2/0, then 0/1 2/0 3/0. The six
    // corners hold five different pairs, numbered as they first appear, so position 3 becomes
    // vertex 4. The tests below rely on this numbering.
    return "<library_geometries>" +
           Geometry("body",
                    FloatSource("body-p", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}) +
                        FloatSource("n", {0, 0, 1, 0, 0, -1}),
                    "body-p",
                    Triangles(2, "<input semantic=\"NORMAL\" source=\"#n\" offset=\"1\"/>",
                              "0 0 1 0 2 0 0 1 2 0 3 0", "skinMat")) +
           "</library_geometries>";
}

// The pieces of one skin controller, with defaults that load without a fault. The counts are not
// derived from the texts: a test that changes joints, weights or positions must also set the
// matching count, unless the mismatch is what it wants to show.
struct SkinParts {
    std::string joints = "L_Thigh R_Thigh";
    int jointCount = 2;
    // One matrix of 16 numbers for each joint, in the order of the joint names: the identity for
    // L_Thigh and a move by (0, -100, 0) for R_Thigh. The space after the first matrix keeps the
    // last 1 apart from the next number.
    std::string binds = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 " + Matrix(0, -100, 0);
    // A pool of weights which v refers to by index, so one value can serve several positions.
    std::string weights = "1 0.5";
    int weightCount = 2;
    int positions = 4;
    // The number of influences of each position, in position order. The sum, here 1 + 2 + 1 + 1 =
    // 5, is the number of joint and weight pairs that v has to hold.
    std::string vcount = "1 2 1 1";
    // Pairs of joint index and weight index, dealt out by vcount: position 0 takes 0/0 (L_Thigh,
    // weight 1), position 1 takes 0/1 and 1/1 (both thighs, 0.5 each), positions 2 and 3 take 1/0
    // each (R_Thigh, weight 1).
    std::string v = "0 0 0 1 1 1 1 0 1 0";
    // When this is empty, Controller leaves the whole bind_shape_matrix element out instead of
    // writing an empty one.
    std::string bindShape = "";
    bool vertexWeights = true;
    bool jointsElement = true;
};

// Writes a controller that skins the geometry "body". Its three sources get ids made from the
// controller's id with the endings -j, -b and -w, and the joints and vertex_weights elements refer
// to them by those ids, so two controllers in one document need different ids.
std::string Controller(const SkinParts& s, const std::string& id = "skin") {
    std::string out = "<controller id=\"" + id + "\"><skin source=\"#body\">";
    if (!s.bindShape.empty()) out += "<bind_shape_matrix>" + s.bindShape + "</bind_shape_matrix>";
    const std::string n = std::to_string(s.jointCount);
    out += "<source id=\"" + id + "-j\"><Name_array id=\"" + id + "-ja\" count=\"" + n + "\">" + s.joints +
           "</Name_array><technique_common><accessor source=\"#" + id + "-ja\" count=\"" + n +
           "\"><param name=\"JOINT\" type=\"name\"/></accessor></technique_common></source>";
    // The array's count is in single numbers and the accessor's in matrices: two joints give 32
    // and 2, with a stride of 16.
    out += "<source id=\"" + id + "-b\"><float_array id=\"" + id + "-ba\" count=\"" +
           std::to_string(16 * s.jointCount) + "\">" + s.binds +
           "</float_array><technique_common><accessor source=\"#" + id + "-ba\" count=\"" + n +
           "\" stride=\"16\"><param name=\"TRANSFORM\" "
           "type=\"float4x4\"/></accessor></technique_common></source>";
    const std::string w = std::to_string(s.weightCount);
    out += "<source id=\"" + id + "-w\"><float_array id=\"" + id + "-wa\" count=\"" + w + "\">" + s.weights +
           "</float_array><technique_common><accessor source=\"#" + id + "-wa\" count=\"" + w +
           "\"><param name=\"WEIGHT\" type=\"float\"/></accessor></technique_common></source>";
    // The two switches drop a whole element while the sources stay, so a missing element is the
    // only fault such a document has.
    if (s.jointsElement)
        out += "<joints><input semantic=\"JOINT\" source=\"#" + id +
               "-j\"/><input semantic=\"INV_BIND_MATRIX\" source=\"#" + id + "-b\"/></joints>";
    // Joint and weight indices are interleaved in v, at offsets 0 and 1, hence two numbers for
    // each influence that vcount announces.
    if (s.vertexWeights)
        out += "<vertex_weights count=\"" + std::to_string(s.positions) +
               "\"><input semantic=\"JOINT\" source=\"#" + id +
               "-j\" offset=\"0\"/><input semantic=\"WEIGHT\" source=\"#" + id +
               "-w\" offset=\"1\"/><vcount>" + s.vcount + "</vcount><v>" + s.v + "</v></vertex_weights>";
    return out + "</skin></controller>";
}

// Root > Pelvis (raised 90) > L_Thigh > L_Knee, R_Thigh, Tail (no sid), a
// node without id (and its child); the skin instantiated twice, naming the
// two thighs as skeletons, and once more by a second visual scene.
std::string SkinnedDocument(const SkinParts& parts = SkinParts()) {
    // The ids and sids are chosen with care. Root has no sid and lies above the thighs' nearest
    // common ancestor, Pelvis; Tail has an id but no sid; the ghost node has a sid but no id. The
    // skinned nodes stand outside the joint tree, and the scene "Empty" is instantiated although
    // it draws nothing.
    return BodyGeometry() + "<library_controllers>" + Controller(parts) +
           "</library_controllers>"
           "<library_visual_scenes><visual_scene id=\"S\">"
           "<node id=\"Root\"><node id=\"Pelvis\" sid=\"Pelvis\"><matrix>" +
           Matrix(0, 90, 0) +
           "</matrix>"
           "<node id=\"L_Thigh\" sid=\"L_Thigh\"><node id=\"L_Knee\" sid=\"L_Knee\"/></node>"
           "<node id=\"R_Thigh\" sid=\"R_Thigh\"/><node id=\"Tail\"/>"
           "<node sid=\"ghost\"><node id=\"GhostChild\" sid=\"gc\"/></node></node></node>"
           "<node id=\"BodyNode\"><instance_controller url=\"#skin\"><skeleton>#L_Thigh</skeleton>"
           "<bind_material><technique_common><instance_material symbol=\"skinMat\" target=\"#Skin\"/>"
           "</technique_common></bind_material></instance_controller>"
           "<node id=\"Other\"><instance_controller url=\"#skin\"><skeleton>#R_Thigh</skeleton>"
           "</instance_controller></node></node>"
           "</visual_scene>"
           "<visual_scene id=\"S2\"><node id=\"B2\"><instance_controller "
           "url=\"#skin\"><skeleton>#Pelvis</skeleton>"
           "</instance_controller></node></visual_scene>"
           "<visual_scene id=\"Empty\"><node id=\"Nothing\"/></visual_scene>"
           "</library_visual_scenes>"
           "<scene><instance_visual_scene url=\"#S\"/></scene>"
           "<scene><instance_visual_scene url=\"#S2\"/></scene>"
           "<scene><instance_visual_scene url=\"#Empty\"/></scene>";
}

// Holds the loaded container for the scene tests and the fixtures derived from it. A test has to
// assign file from Load before it calls Model, which looks the model up there.
class DaeScenes : public test::DaeFiles {
protected:
    // Yields null both when no model has the name and when it is of another class. A function that
    // returns a value cannot use ASSERT, so the failure is only recorded here and callers must
    // check the pointer before they use it.
    std::shared_ptr<TSkinnedModel> Model(const char* name) {
        auto model = std::dynamic_pointer_cast<TSkinnedModel>(file->FindModel(name));
        EXPECT_TRUE(model) << name;
        return model;
    }
    std::shared_ptr<TContainerFile> file;
};

TEST_F(DaeScenes, SkinnedPartsShareTheSkeletonUnderTheirJointsCommonRoot) {
    // With a unit of 0.01 metres, the lengths in the document shrink to a hundredth: the pelvis
    // height of 90 becomes 0.9.
    file = Load(Dae(SkinnedDocument(), "<unit meter=\"0.01\"/>"));
    EXPECT_EQ(file->GetState(), TAsset::kLoaded);
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();

    // One model per instantiated scene that has instances.
    const auto models = Items(file->GetModels());
    // Three scenes are instantiated, but "Empty" has no instance in it and yields no model.
    ASSERT_EQ(models.size(), 2u);
    const auto s = Model("S");
    ASSERT_TRUE(s && s->GetSkeleton());
    const std::vector<TBone>& bones = s->GetSkeleton()->GetBones();
    // The bones stand in document order, depth first, so a parent comes before its children and
    // the parent number is an index into the same list, with -1 for the root. Tail stays in the
    // tree under a placeholder name because it has no sid; the node without id is left out
    // together with its child.
    struct {
        const char* name;
        const char* node;
        int parent;
    } expected[] = {{"Pelvis", "Pelvis", -1},
                    {"L_Thigh", "L_Thigh", 0},
                    {"L_Knee", "L_Knee", 1},
                    {"R_Thigh", "R_Thigh", 0},
                    {"NOT_A_BONE", "Tail", 0}};
    // This must stop the test on a mismatch, since the loop below runs over the bones and would
    // read past the end of the expected table.
    ASSERT_EQ(bones.size(), std::size(expected));
    for (size_t i = 0; i < bones.size(); ++i) {
        EXPECT_STREQ(bones[i].GetName().CStr(), expected[i].name) << i;
        EXPECT_STREQ(bones[i].GetNodeId().CStr(), expected[i].node) << i;
        EXPECT_EQ(bones[i].GetParent(), expected[i].parent) << i;
    }
    // The skeleton is named after its root bone. That is Pelvis, the nearest common ancestor of
    // the two thighs, and not Root above it.
    EXPECT_STREQ(s->GetSkeleton()->GetName().CStr(), "Pelvis");
    // The node matrix's translation is in the last column, scaled by the unit.
    EXPECT_FLOAT_EQ(bones[0].GetRestMatrix().m[1][3], 0.9f);

    // The controller is read once: both instances hold the same skin mesh,
    // each attached to its node.
    const auto entries = Entries(s);
    ASSERT_EQ(entries.size(), 2u);
    // Compares pointers, not contents: a second reading of the controller would give equal data in
    // another object and fail here.
    EXPECT_EQ(entries[0].mesh, entries[1].mesh);
    EXPECT_STREQ(entries[0].attachment.CStr(), "BodyNode");
    EXPECT_STREQ(entries[1].attachment.CStr(), "Other");
    EXPECT_TRUE(entries[0].flag);
    ASSERT_TRUE(entries[0].mesh->IsClass(TSkinMesh::TypeId()));
    // The two meshes are the geometry "body" and the skin built on it; using the controller three
    // times adds no more.
    EXPECT_EQ(Items(file->GetMeshes()).size(), 2u);

    // The second model names the same root: the same bones, its own copy.
    const auto s2 = Model("S2");
    ASSERT_TRUE(s2 && s2->GetSkeleton());
    // The skeletons are separate objects even though their bones agree, while the skin mesh below
    // is shared between the two models.
    EXPECT_NE(s2->GetSkeleton(), s->GetSkeleton());
    EXPECT_EQ(s2->GetSkeleton()->GetBones().size(), bones.size());
    EXPECT_EQ(Entries(s2).front().mesh, entries[0].mesh);
    // A model is also known to the manager by itself, under the file's path without its extension
    // and the scene's id in angle brackets.
    EXPECT_EQ(manager()->FindAsset("models/room<S2>"), s2);
}

TEST_F(DaeScenes, SkinWeightsReachEveryVertexOfTheirPosition) {
    file = Load(Dae(SkinnedDocument(), "<unit meter=\"0.01\"/>"));
    // The static cast does not check the class, so this relies on the name "skin" belonging to a
    // skin mesh, which the test before this one verifies with IsClass.
    const auto skin = std::static_pointer_cast<TSkinMesh>(file->FindMesh("skin"));
    ASSERT_TRUE(skin);
    EXPECT_EQ(skin->GetState(), TAsset::kLoaded);
    EXPECT_EQ(skin->GetBaseMesh(), file->FindMesh("body"));
    // Five vertices come from four positions because position 0 appears with two normals. The
    // vertex numbers used below depend on this count.
    ASSERT_EQ(skin->GetBaseMesh()->GetVertexCount(), 5);
    EXPECT_EQ(skin->GetJointNames(), (std::vector<str>{"L_Thigh", "R_Thigh"}));

    // The inverse bind's translation (0, -100, 0) belongs to the bind pose
    // scaled by the unit: (0, -1, 0).
    ASSERT_EQ(skin->GetJoints().size(), 2u);
    // Joint 1 is R_Thigh, whose matrix is the moved one: -100 times 0.01 gives -1. Row 1, column 3
    // is the y translation.
    EXPECT_FLOAT_EQ(skin->GetJoints()[1].inverseBind.m[1][3], -1.0f);
    // The unit must reach the translation alone. Had it scaled the whole matrix, the first row of
    // this identity would start with 0.01.
    EXPECT_EQ(skin->GetJoints()[0].inverseBind.Row(0), TVec4(1, 0, 0, 0));

    // Skinned by the model's skeleton: vertices 0 and 3 come from position 0
    // (joint L_Thigh alone), vertex 1 is shared half and half.
    VxProtoBuf::Skin written;
    // The weights are examined through the message the skin writes, which has one record for each
    // vertex of the base mesh, not for each position of the document.
    skin->ToMessage(&written);
    ASSERT_EQ(written.vertex_skin_data_size(), 5);
    for (int v : {0, 3}) {
        ASSERT_EQ(written.vertex_skin_data(v).joints_size(), 1) << v;
        EXPECT_EQ(written.vertex_skin_data(v).joints(0), 0u) << v;
        EXPECT_EQ(written.vertex_skin_data(v).weights(0), 1.0f) << v;
    }
    // Equal weights: the larger joint index first.
    ASSERT_EQ(written.vertex_skin_data(1).joints_size(), 2);
    // Both weights are 0.5, so only the rule for ties decides the order: R_Thigh, index 1, comes
    // before L_Thigh, index 0.
    EXPECT_EQ(written.vertex_skin_data(1).joints(0), 1u);
    EXPECT_EQ(written.vertex_skin_data(1).weights(0), 0.5f);
    EXPECT_EQ(written.vertex_skin_data(1).joints(1), 0u);
    // Vertex 4 comes from position 3, whose pair 1/0 ties it to R_Thigh. Indexing the weights by
    // vertex instead of by position would go wrong from vertex 3 on.
    EXPECT_EQ(written.vertex_skin_data(4).joints(0), 1u);
}

TEST_F(DaeScenes, TheFourHeaviestInfluencesAreKeptAndNormalised) {
    SkinParts parts;
    // None of these names is the sid of a node in the document, yet the skin loads: its joints are
    // a list of names of its own and need no matching bone here.
    parts.joints = "a b c d e f";
    parts.jointCount = 6;
    // The default matrices have to go first, or the six appended ones would make eight where the
    // source announces six.
    parts.binds.clear();
    for (int i = 0; i < 6; ++i) parts.binds += Matrix(0, 0, 0) + " ";
    parts.weights = "0.1 0.4 0.2";
    parts.weightCount = 3;
    parts.vcount = "6 1 1 1";
    // Position 0 gets all six joints: a, c, e and f at 0.1, b at 0.4 and d at 0.2. The other three
    // positions hang on joint a alone, which keeps vcount and v consistent.
    parts.v = "0 0 1 1 2 0 3 2 4 0 5 0  0 1 0 1 0 1";
    file = Load(Dae(SkinnedDocument(parts)));
    EXPECT_EQ(file->GetState(), TAsset::kLoaded);
    const auto skin = std::static_pointer_cast<TSkinMesh>(file->FindMesh("skin"));
    ASSERT_TRUE(skin);
    VxProtoBuf::Skin written;
    skin->ToMessage(&written);
    const auto& v0 = written.vertex_skin_data(0);
    // Two of the four joints at 0.1 must be dropped. The ones kept are those with the larger
    // index, by the same rule for ties as above.
    ASSERT_EQ(v0.joints_size(), 4);
    // 0.4 (b), 0.2 (d), then the two 0.1 of the larger joints (f, e); over 0.8.
    const uint32_t joints[] = {1, 3, 5, 4};
    const float weights[] = {0.5f, 0.25f, 0.125f, 0.125f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v0.joints(k), joints[k]) << k;
        EXPECT_FLOAT_EQ(v0.weights(k), weights[k]) << k;
    }
}

TEST_F(DaeScenes, ADeepJointChainIsOneSkeleton) {
    // 500 nested joints: deeper than most rigs, within the reader's depth.
    std::string chain;
    // Opens 500 nodes one inside the other; the loop after it closes them all, so every joint is
    // the only child of the one before it.
    for (int i = 0; i < 500; ++i)
        chain += "<node id=\"j" + std::to_string(i) + "\" sid=\"j" + std::to_string(i) + "\">";
    for (int i = 0; i < 500; ++i) chain += "</node>";
    SkinParts parts;
    // Only the two ends of the chain are named as joints. The 498 nodes between them must still
    // become bones, or j499 would lose its path to the root.
    parts.joints = "j0 j499";
    parts.v = "0 0 0 1 1 1 1 0 1 0";
    file = Load(Dae(
        BodyGeometry() + "<library_controllers>" + Controller(parts) +
        "</library_controllers><library_visual_scenes><visual_scene id=\"S\">" + chain +
        "<node id=\"B\"><instance_controller url=\"#skin\"><skeleton>#j0</skeleton></instance_controller>"
        "</node></visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#S\"/></scene>"));
    EXPECT_EQ(file->GetState(), TAsset::kLoaded);
    const auto s = Model("S");
    ASSERT_TRUE(s && s->GetSkeleton());
    const auto& bones = s->GetSkeleton()->GetBones();
    ASSERT_EQ(bones.size(), 500u);
    EXPECT_STREQ(bones[499].GetName().CStr(), "j499");
    // In an unbranched chain the index of a bone equals its depth, so the parent of bone 499 must
    // be 498.
    EXPECT_EQ(bones[499].GetParent(), 498);
}

TEST_F(DaeScenes, WithoutASkeletonAControllerIsLookedUpAsAGeometry) {
    file = Load(
        Dae(BodyGeometry() + "<library_controllers>" + Controller(SkinParts()) +
            "</library_controllers><library_visual_scenes><visual_scene id=\"S\">"
            "<node id=\"A\"><instance_controller url=\"#skin\"/></node>"
            "<node><instance_geometry url=\"#body\"/></node>"
            "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#S\"/></scene>"));
    // The url "#skin" matches no geometry, so node A adds nothing to the model. This is not
    // counted as a fault, and the document still loads.
    EXPECT_EQ(file->GetState(), TAsset::kLoaded);
    const auto s = Model("S");
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->GetSkeleton());
    // The controller is never read; the geometry in a node without id is
    // attached to no bone.
    const auto entries = Entries(s);
    // The one entry is the body of the second node; the controller instance leaves no empty entry
    // behind.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].mesh, file->FindMesh("body"));
    EXPECT_TRUE(entries[0].attachment.IsEmpty());
    EXPECT_FALSE(file->FindMesh("skin"));
}

// One damaged skin. The label also becomes the test's name, so it must be unique and hold only
// letters, digits and underscores. The fault is the text expected right after the controller's
// name in the error.
struct BadSkin {
    const char* label;
    SkinParts parts;
    const char* fault;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadSkin. Without it a failing case would be printed as raw bytes.
void PrintTo(const BadSkin& c, std::ostream* os) {
    *os << c.label;
}

// Applies one change to fresh defaults, so each case differs from a valid skin in that change
// alone. A lambda fits the plain function pointer only as long as it captures nothing.
SkinParts With(void (*change)(SkinParts&)) {
    SkinParts p;
    change(p);
    return p;
}

// Adds the case table to the scene fixture; each entry runs as a test with its own container and
// parameter.
class DaeBadSkin : public DaeScenes, public ::testing::WithParamInterface<BadSkin> {};

TEST_P(DaeBadSkin, FailsTheDocument) {
    file = Load(Dae(SkinnedDocument(GetParam().parts)));
    EXPECT_EQ(file->GetState(), TAsset::kFailed);
    // The message names the file, then the controller, then the reason, so a fault can be traced
    // to one skin of the document.
    EXPECT_TRUE(
        log.Contains(std::string("ERROR: Collada File models/room.dae was not read completely: skin of "
                                 "controller skin: ") +
                     GetParam().fault))
        << (log.Lines().empty() ? "" : log.Lines().back());
    // The rest of the document stays.
    EXPECT_TRUE(file->FindMesh("body"));
}

// The numbers follow from the defaults. With two weights, index 2 is the first one outside. The
// vcount asks for five pairs, ten numbers, and the short v has eight. The bad joint is set on the
// last position, 3, but the message says vertex 4, because position 0 has already made two
// vertices.
INSTANTIATE_TEST_SUITE_P(
    Cases, DaeBadSkin,
    ::testing::Values(
        BadSkin{"no_vertex_weights", With([](SkinParts& p) { p.vertexWeights = false; }),
                "it has no vertex_weights"},
        BadSkin{"no_joints", With([](SkinParts& p) { p.jointsElement = false; }), "it has no joints"},
        BadSkin{"weight_outside_its_source", With([](SkinParts& p) { p.v = "0 0 0 1 1 2 1 0 1 0"; }),
                "weight index 2 outside its source"},
        BadSkin{"v_shorter_than_vcount", With([](SkinParts& p) { p.v = "0 0 0 1 1 1 1 0"; }),
                "v is shorter than vcount asks"},
        BadSkin{"vcount_short", With([](SkinParts& p) { p.vcount = "1 2 1"; }),
                "vcount holds 3 of its 4 values"},
        BadSkin{"joint_without_a_name", With([](SkinParts& p) { p.v = "0 0 0 1 1 1 1 0 2 0"; }),
                "vertex 4 uses joint 2 of 2"},
        BadSkin{"short_bind_matrix", With([](SkinParts& p) { p.bindShape = "1 0 0"; }),
                "a bind shape matrix of fewer than 16 values"}),
    [](const ::testing::TestParamInfo<BadSkin>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- materials

std::string EffectsDocument() {
    // A single triangle group with the material symbol lampMat. Several nodes instantiate this
    // geometry, each binding the symbol differently, which is how one mesh gets different effects.
    const std::string lamp = Geometry("lamp", FloatSource("lamp-p", {0, 0, 0, 1, 0, 0, 0, 1, 0}), "lamp-p",
                                      Triangles(1, "", "0 1 2", "lampMat"));
    // Two triangle groups with different symbols, so one instance of this geometry makes two
    // entries in the model.
    const std::string shade =
        Geometry("shade", FloatSource("shade-p", {0, 0, 0, 1, 0, 0, 0, 1, 0}), "shade-p",
                 Triangles(1, "", "0 1 2", "woodMat") + Triangles(1, "", "2 1 0", "oddMat"));
    // Wraps a geometry instance in a node together with its material bindings. An empty node name
    // leaves the id attribute out, which later shows as an empty attachment.
    const auto bind = [](const char* url, const char* node, const std::string& bindings) {
        return std::string("<node") + (*node ? std::string(" id=\"") + node + "\"" : "") +
               "><instance_geometry url=\"#" + url + "\"><bind_material><technique_common>" + bindings +
               "</technique_common></bind_material></instance_geometry></node>";
    };
    // Ties a symbol used by a geometry's triangles to a material of the document, by id.
    const auto material = [](const char* symbol, const char* target) {
        return std::string("<instance_material symbol=\"") + symbol + "\" target=\"#" + target + "\"/>";
    };
    // The params come before the technique inside the common profile; the shading text is inserted
    // as it is, so it may hold one shading element or several.
    const auto effect = [](const char* id, const std::string& params, const std::string& shading) {
        return std::string("<effect id=\"") + id + "\"><profile_COMMON>" + params +
               "<technique sid=\"common\">" + shading + "</technique></profile_COMMON></effect>";
    };
    // The second argument is the sid of a surface, not the id of an image: a texture is reached
    // from sampler to surface to image.
    const auto sampler = [](const char* sid, const char* surface, const std::string& modes) {
        return std::string("<newparam sid=\"") + sid + "\"><sampler2D><source>" + surface + "</source>" +
               modes + "</sampler2D></newparam>";
    };
    // The sampler "near" is declared in texFx but used by nearFx, which has no parameters of its
    // own, so the reader has to find samplers across effects. No sampler is called "nothing", and
    // the image "gone" is not used by an effect at all. In bothFx the phong is deliberately
    // written before the lambert.
    return "<library_images><image id=\"wood\"><init_from>C:\\art\\maps\\wood.png</init_from></image>"
           "<image id=\"gone\"><init_from>../maps/missing.png</init_from></image></library_images>"
           "<library_effects>" +
           effect("phongFx", "",
                  "<phong><diffuse><color>0.8 0.8 0.8 1</color></diffuse><specular><color>1 1 1 "
                  "1</color></specular>"
                  "<shininess><float>20</float></shininess></phong>") +
           effect("texFx",
                  "<newparam sid=\"surf\"><surface "
                  "type=\"2D\"><init_from>wood</init_from></surface></newparam>" +
                      sampler("samp", "surf",
                              "<magfilter>NEAREST_MIPMAP_LINEAR</magfilter><wrap_s>MIRROR</wrap_s>") +
                      sampler("near", "surf", "<magfilter>NEAREST</magfilter><wrap_t>CLAMP</wrap_t>"),
                  "<lambert><emission><color>0.1 0.2 0.3</color></emission>"
                  "<diffuse><texture texture=\"samp\" texcoord=\"UV\"/></diffuse></lambert>") +
           effect("nearFx", "", "<blinn><diffuse><texture texture=\"near\"/></diffuse></blinn>") +
           effect("noSampFx", "", "<constant><diffuse><texture texture=\"nothing\"/></diffuse></constant>") +
           effect("bothFx", "",
                  "<phong><diffuse><color>0 1 0 1</color></diffuse></phong>"
                  "<lambert><diffuse><color>1 0 0 1</color></diffuse></lambert>") +
           "<effect id=\"glslFx\"><profile_GLSL/></effect>"
           "</library_effects><library_materials>"
           "<material id=\"Brass\"><instance_effect url=\"#phongFx\"/></material>"
           "<material id=\"Brass2\"><instance_effect url=\"#phongFx\"/></material>"
           "<material id=\"Wood\"><instance_effect url=\"#texFx\"/></material>"
           "<material id=\"Near\"><instance_effect url=\"#nearFx\"/></material>"
           "<material id=\"Odd\"><instance_effect url=\"#noSampFx\"/></material>"
           "<material id=\"Both\"><instance_effect url=\"#bothFx\"/></material>"
           "<material id=\"Glsl\"><instance_effect url=\"#glslFx\"/></material>"
           "</library_materials><library_geometries>" +
           lamp + shade + "</library_geometries><library_visual_scenes><visual_scene id=\"V\">" +
           bind("lamp", "Lamp", material("lampMat", "Brass")) +
           bind("shade", "", material("woodMat", "Wood") + material("oddMat", "Odd")) +
           bind("lamp", "Other", material("lampMat", "Brass2")) +
           bind("lamp", "Both", material("lampMat", "Both")) +
           bind("lamp", "NearNode", material("otherMat", "Brass") + material("lampMat", "Near")) +
           bind("lamp", "Unbound", material("otherMat", "Brass")) +
           bind("lamp", "GlslNode", material("lampMat", "Glsl")) +
           "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#V\"/></scene>";
}

class DaeMaterials : public DaeScenes {
protected:
    // The picture is registered under the path to which the reader reduces C:\art\maps\wood.png:
    // the bare file name inside the textures folder beside the model.
    void SetUp() override {
        const test::Bytes& png = WoodPng();
        RegisterMemoryFile("models/textures/wood.png", png.data(), png.size());
    }
    void TearDown() override { RegisterMemoryFile("models/textures/wood.png", nullptr, 0); }
    // The picture's bytes outlive every test: the texture loader may still
    // be reading them on its thread when a test ends.
    static const test::Bytes& WoodPng() {
        // A function-local static is built once, on first use, and the initialisation is
        // thread-safe, so every test registers the same bytes.
        static const test::Bytes bytes = [] {
            test::PngFixture png;
            png.rows.assign(2 * 2 * 4, 0xFF);
            return test::MakePng(png);
        }();
        return bytes;
    }

    // Null can mean either no effect or an effect of another class. The checks for a missing
    // effect therefore look at entry.effect itself.
    std::shared_ptr<T3dEffect> EffectOf(const TModel::TModelMeshData& entry) {
        return std::dynamic_pointer_cast<T3dEffect>(entry.effect);
    }
};

TEST_F(DaeMaterials, EffectsOfTheCommonProfileBecome3dEffects) {
    file = Load(Dae(EffectsDocument()));
    EXPECT_EQ(file->GetState(), TAsset::kLoaded);
    // Comparing the whole log shows that the unused image is looked up too, that its absence is
    // reported once, and that it does not fail the document.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Image models/textures/missing.png not found"});
    const auto model = Model("V");
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->GetSkeleton());
    const auto entries = Entries(model);
    // Seven nodes give eight entries, because the node of "shade" contributes one for each of its
    // two triangle groups.
    ASSERT_EQ(entries.size(), 8u);
    // Entries follow the order of the nodes. The two empty names belong to the shade, whose node
    // has no id.
    const char* attachments[] = {"Lamp", "", "", "Other", "Both", "NearNode", "Unbound", "GlslNode"};
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_STREQ(entries[i].attachment.CStr(), attachments[i]) << i;

    // Brass: phong.
    const auto brass = EffectOf(entries[0]);
    ASSERT_TRUE(brass);
    EXPECT_EQ(brass->GetShadeMode(), 2);
    EXPECT_EQ(brass->GetMaterial().diffuse, TColor(0.8f, 0.8f, 0.8f, 1));
    EXPECT_EQ(brass->GetMaterial().specular, TColor(1, 1, 1, 1));
    // The power is the shininess of the phong element. Ambient and emission are absent from it and
    // come out as zero, alpha included.
    EXPECT_EQ(brass->GetMaterial().power, 20.0f);
    EXPECT_EQ(brass->GetMaterial().ambient, TColor(0, 0, 0, 0));
    EXPECT_EQ(brass->GetMaterial().emissive, TColor(0, 0, 0, 0));
    EXPECT_EQ(brass->GetCullMode(), 1);
    EXPECT_FALSE(brass->GetTexture());
    // Two materials of one effect share it.
    EXPECT_EQ(entries[3].effect, entries[0].effect);

    // Wood: a textured lambert; the image path's folders are dropped.
    const auto wood = EffectOf(entries[1]);
    ASSERT_TRUE(wood);
    ASSERT_TRUE(wood->GetTexture());
    EXPECT_STREQ(wood->GetTexture()->GetName().CStr(), "models/textures/wood.png");
    // The diffuse channel holds a texture instead of a colour, so the material's diffuse is plain
    // white.
    EXPECT_EQ(wood->GetMaterial().diffuse, TColor(1, 1, 1, 1));
    // The document gives three numbers for the emission; the missing alpha is read as 0, not 1.
    EXPECT_EQ(wood->GetMaterial().emissive, TColor(0.1f, 0.2f, 0.3f, 0));
    EXPECT_EQ(wood->GetFilter(), 1);
    // MIRROR on s gives 2. The sampler says nothing about t, and the 1 on the next line is the
    // value for a mode left out.
    EXPECT_EQ(wood->GetWrapU(), 2);
    EXPECT_EQ(wood->GetWrapV(), 1);
    // A sampler names a surface, the surface an image: the same texture.
    const auto nearest = EffectOf(entries[5]);
    // The node lists a binding for another symbol first, so getting the "Near" material shows that
    // the symbol decides and not the position in the list.
    ASSERT_TRUE(nearest);
    EXPECT_EQ(nearest->GetTexture(), wood->GetTexture());
    EXPECT_EQ(nearest->GetFilter(), 0);
    // The reverse of the wood sampler: s is left out and gives 1, while CLAMP on t gives 0.
    EXPECT_EQ(nearest->GetWrapU(), 1);
    EXPECT_EQ(nearest->GetWrapV(), 0);

    // Odd: constant shading, a texture naming no sampler.
    const auto odd = EffectOf(entries[2]);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->GetShadeMode(), 1);
    EXPECT_EQ(odd->GetMaterial().diffuse, TColor(1, 1, 1, 1));
    EXPECT_FALSE(odd->GetTexture());
    // Without a sampler there is nothing to take modes from, and -1 marks filter and both wraps as
    // not set. That differs from the 1 a sampler gives for an omitted wrap.
    EXPECT_EQ(odd->GetFilter(), -1);
    EXPECT_EQ(odd->GetWrapU(), -1);
    EXPECT_EQ(odd->GetWrapV(), -1);

    // Both: the lambert is read before the phong.
    const auto both = EffectOf(entries[4]);
    ASSERT_TRUE(both);
    // Red is the lambert's colour, although the green phong stands first in the document: the
    // reader's own order of shading kinds decides, not the text's.
    EXPECT_EQ(both->GetMaterial().diffuse, TColor(1, 0, 0, 1));

    // No binding for the symbol, or a profile that is not the common one:
    // no effect.
    EXPECT_FALSE(entries[6].effect);
    EXPECT_FALSE(entries[7].effect);
}

// One faulty library. The library text is placed whole in front of the geometry and scene, and the
// fault is the full reason in the error, without its closing full stop.
struct BadEffect {
    const char* label;
    std::string library;
    const char* fault;
};

// Lets a failing case show its label, as for BadSkin above.
void PrintTo(const BadEffect& c, std::ostream* os) {
    *os << c.label;
}

class DaeBadEffect : public DaeScenes, public ::testing::WithParamInterface<BadEffect> {};

TEST_P(DaeBadEffect, FailsTheDocument) {
    // The broken library comes before the geometry and the scene, neither of which refers to it,
    // so the model can only appear if reading goes on after the fault.
    file = Load(Dae(
        GetParam().library + test::OneTriangle() +
        "<library_visual_scenes><visual_scene id=\"V\"><node id=\"N\"><instance_geometry url=\"#tri\"/>"
        "</node></visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#V\"/></scene>"));
    EXPECT_EQ(file->GetState(), TAsset::kFailed);
    // The log is compared as a whole, so each fault must be reported exactly once and cause no
    // further messages.
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{std::string("ERROR: Collada File models/room.dae was not read "
                                                   "completely: ") +
                                       GetParam().fault + "."});
    // The document counts as failed, yet the model that was read after the fault is kept.
    EXPECT_TRUE(file->FindModel("V"));
}

// Each fragment holds a single fault and is otherwise as small as possible. In the last case the
// path "maps/" is not empty, but nothing remains of it once the folders are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, DaeBadEffect,
    ::testing::Values(
        BadEffect{"no_technique",
                  "<library_effects><effect id=\"e\"><profile_COMMON/></effect></library_effects>",
                  "effect e has no technique"},
        BadEffect{
            "no_shading",
            "<library_effects><effect id=\"e\"><profile_COMMON><technique sid=\"t\"><extra/></technique>"
            "</profile_COMMON></effect></library_effects>",
            "effect e has no lambert, constant, phong or blinn shading"},
        BadEffect{"material_without_effect", "<library_materials><material id=\"m\"/></library_materials>",
                  "material m instantiates no effect"},
        BadEffect{
            "surface_without_image",
            "<library_effects><effect id=\"e\"><profile_COMMON><newparam sid=\"s\"><surface type=\"2D\"/>"
            "</newparam><technique "
            "sid=\"t\"><phong/></technique></profile_COMMON></effect></library_effects>",
            "surface s of effect e names no image"},
        BadEffect{
            "sampler_without_surface",
            "<library_effects><effect id=\"e\"><profile_COMMON><newparam sid=\"s\"><sampler2D/></newparam>"
            "<technique sid=\"t\"><phong/></technique></profile_COMMON></effect></library_effects>",
            "sampler s of effect e names no surface"},
        BadEffect{"image_without_file",
                  "<library_images><image id=\"i\"><init_from>maps/</init_from></image></library_images>",
                  "image i names no file"}),
    [](const ::testing::TestParamInfo<BadEffect>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- animations

// A matrix that scales x by 2 and moves by (1, 2, 3), in text order.
constexpr const char* kScaledKey = "2 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1";
// A quarter turn about z.
constexpr const char* kTurnKey = "0 -1 0 0 1 0 0 0 0 0 1 0 0 0 0 1";

// Writes one animation with a sampler and a channel for each target. The number of matrices
// follows the number of keys unless it is given, which lets a test make the two disagree; -1
// stands for not given.
std::string Animation(const std::string& id, int keys, float lastTime,
                      const std::vector<std::string>& targets, int matrices = -1) {
    std::string times, values;
    // Spreads the times evenly from 0 to lastTime: 31 keys over 1.25 put key 1 at about 0.0417 and
    // key 30 at 1.25. With a single key the divisor is 1 instead of 0, which leaves the time 0.
    // With no keys the list stays empty.
    for (int i = 0; i < keys; ++i)
        times += std::to_string(lastTime * float(i) / float(keys - 1 > 0 ? keys - 1 : 1)) + " ";
    if (matrices < 0) matrices = keys;
    // The first key is the scaled one and all later ones are the quarter turn, so tests need to
    // look only at keys 0 and 1.
    for (int i = 0; i < matrices; ++i) values += std::string(i == 0 ? kScaledKey : kTurnKey) + " ";
    // The interpolation input names a source that the document does not have. The valid animations
    // below load all the same, so the reader must not insist on it.
    std::string out =
        "<animation id=\"" + id + "\"><source id=\"" + id + "-t\"><float_array id=\"" + id +
        "-ta\" count=\"" + std::to_string(keys) + "\">" + times +
        "</float_array><technique_common><accessor source=\"#" + id + "-ta\" count=\"" +
        std::to_string(keys) +
        "\"><param name=\"TIME\" type=\"float\"/></accessor></technique_common>"
        "</source><source id=\"" +
        id + "-k\"><float_array id=\"" + id + "-ka\" count=\"" + std::to_string(16 * matrices) + "\">" +
        values + "</float_array><technique_common><accessor source=\"#" + id + "-ka\" count=\"" +
        std::to_string(matrices) +
        "\" stride=\"16\"><param name=\"TRANSFORM\" type=\"float4x4\"/></accessor></technique_common>"
        "</source><sampler id=\"" +
        id + "-s\"><input semantic=\"INPUT\" source=\"#" + id +
        "-t\"/><input semantic=\"OUTPUT\" source=\"#" + id +
        "-k\"/><input semantic=\"INTERPOLATION\" source=\"#none\"/></sampler>";
    for (const std::string& target : targets)
        out += "<channel source=\"#" + id + "-s\" target=\"" + target + "\"/>";
    // Every animation ends with a channel whose sampler does not exist. It must be passed over
    // without a fault, and no bone called Elbow may appear in the results.
    return out + "<channel source=\"#nosampler\" target=\"Elbow/transform\"/></animation>";
}

class DaeAnimations : public DaeScenes {
protected:
    // For documents with exactly one animation. On an empty list at() throws, so the test ends
    // there instead of reading past the list. The result is a reference to an object the container
    // holds, so the container has to outlive it.
    const TSkeletalAnimation& Only(const std::shared_ptr<TContainerFile>& f) {
        const auto animations = Items(f->GetAnimations());
        EXPECT_EQ(animations.size(), 1u);
        return static_cast<const TSkeletalAnimation&>(*animations.at(0));
    }
};

TEST_F(DaeAnimations, WholeMatrixChannelsBecomeBoneKeys) {
    // Four targets, of which two address a whole matrix: Hips/transform and Knee/matrix. The
    // translate channel and the one for a single matrix element must be skipped without failing
    // the document.
    file =
        Load(Dae("<library_animations>" +
                     Animation("a", 31, 1.25f,
                               {"Hips/transform", "Hips/translate", "Hips/transform(3)(0)", "Knee/matrix"}) +
                     "</library_animations>",
                 "<unit meter=\"0.5\"/>"));
    EXPECT_EQ(file->GetState(), TAsset::kLoaded);
    const TSkeletalAnimation& animation = Only(file);
    // The name is fixed and does not come from the animation's id, which is "a" here.
    EXPECT_STREQ(animation.GetName().CStr(), "animation");
    EXPECT_FLOAT_EQ(animation.GetDuration(), 1.25f);
    const auto& channels = animation.GetChannels();
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_STREQ(channels[0].bone.CStr(), "Hips");
    EXPECT_STREQ(channels[1].bone.CStr(), "Knee");
    const auto& hips = channels[0];
    // Each matrix is split into a rotation, a translation and a scale, so the three lists are all
    // as long as the list of keys.
    ASSERT_EQ(hips.rotations.size(), 31u);
    ASSERT_EQ(hips.translations.size(), 31u);
    ASSERT_EQ(hips.scales.size(), 31u);
    // Key 0: scale (2, 1, 1), no turn, the translation scaled by the unit.
    EXPECT_EQ(hips.scales[0], TVec3(2, 1, 1));
    EXPECT_EQ(hips.rotations[0], TVec4(0, 0, 0, 1));
    // The unit of 0.5 halves the translation (1, 2, 3) and must leave the scale of 2 alone.
    EXPECT_EQ(hips.translations[0], TVec3(0.5f, 1.0f, 1.5f));
    // Key 1: a quarter turn about z, unit scale.
    EXPECT_EQ(hips.scales[1], TVec3(1, 1, 1));
    // A quaternion and its negative describe the same turn, so the signs are dropped. A quarter
    // turn has the sine and cosine of 45 degrees, both the square root of a half.
    EXPECT_NEAR(std::fabs(hips.rotations[1].z), std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(std::fabs(hips.rotations[1].w), std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(hips.rotations[1].x, 0.0f);
    // The animation turns the bone back as the keys say.
    TMat4 turned = QuatToMatrix(hips.rotations[1]);
    // This restores the direction that the absolute values above hide: the key has -1 in row 0,
    // column 1, and a turn the other way would give +1.
    EXPECT_NEAR(turned.m[0][1], -1.0f, 1e-6f);
}

TEST_F(DaeAnimations, EachLibraryIsAnAnimationTheLastOneCachedByName) {
    // Two libraries with different lengths, 1 and 2 seconds, so the animations can be told apart
    // although they share a name. The third library is empty and must add nothing.
    file =
        Load(Dae("<library_animations>" + Animation("a", 2, 1.0f, {"Hips/transform"}) +
                 "</library_animations><library_animations>" + Animation("b", 3, 2.0f, {"Knee/transform"}) +
                 "</library_animations><library_animations/>"));
    const auto animations = Items(file->GetAnimations());
    ASSERT_EQ(animations.size(), 2u);
    EXPECT_FLOAT_EQ(animations[0]->GetDuration(), 1.0f);
    EXPECT_FLOAT_EQ(animations[1]->GetDuration(), 2.0f);
    // Both animations would be cached under this one name, so the later one takes the place of the
    // earlier. The first can still be reached through the container.
    EXPECT_EQ(manager()->FindAsset("models/room<animation>"), animations[1]);
}

TEST_F(DaeAnimations, KeysThatCannotBeReadFailTheDocument) {
    // First a matrix without any key time, then three times for two matrices. The message names
    // the target node, Hips, and not the animation.
    struct {
        std::string animation;
        const char* fault;
    } cases[] = {
        {Animation("a", 0, 1.0f, {"Hips/transform"}, 1), "animation channel of node Hips: no key times"},
        {Animation("a", 3, 1.0f, {"Hips/transform"}, 2),
         "animation channel of node Hips: 2 key matrices for 3 keys"},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Each document gets a path of its own, bad0 and bad1, so that the second load cannot meet
        // the asset of the first.
        const auto f = Load(Dae("<library_animations>" + c.animation + "</library_animations>"),
                            "models/bad" + std::to_string(i++) + ".dae");
        EXPECT_EQ(f->GetState(), TAsset::kFailed) << c.fault;
        // A channel with mismatched keys leaves no shortened animation behind; the list stays
        // empty.
        EXPECT_TRUE(f->GetAnimations().IsEmpty()) << c.fault;
        // Both documents write to the same log, but the two fault texts differ, so the second
        // check cannot be met by the line of the first.
        EXPECT_TRUE(log.Contains(c.fault)) << c.fault;
    }
}

}  // namespace
}  // namespace VO50
