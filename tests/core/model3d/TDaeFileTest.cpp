// COLLADA documents as scene containers: loading, states and log lines,
// units, and the meshes their geometry makes.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/TAssetManager.h"
#include "core/model3d/TDaeFile.h"
#include "core/model3d/TDaeReader.h"
#include "core/model3d/TSkeletalAnimation.h"
#include "core/model3d/TSkeleton.h"
#include "tests/core/model3d/support/DaeDocs.h"

namespace VO50 {
namespace {

using test::Dae;
using test::FloatSource;
using test::Geometry;
using test::OneTriangle;
using test::Triangles;

// For tests about a document as a whole: loading, units, partial failure and cache names. The base
// supplies Load, Items, the log capture and the manager.
class DaeDocument : public test::DaeFiles {};

TEST_F(DaeDocument, AnEmptyDocumentLoadsEmpty) {
    const auto file = Load("<COLLADA/>");
    ASSERT_TRUE(file);
    EXPECT_STREQ(file->GetClassName(), "TDaeFile");
    EXPECT_EQ(file->GetState(), TAsset::kLoaded);
    EXPECT_TRUE(file->GetCameras().IsEmpty());
    EXPECT_TRUE(file->GetMeshes().IsEmpty());
    EXPECT_TRUE(file->GetModels().IsEmpty());
    EXPECT_TRUE(file->GetAnimations().IsEmpty());
    EXPECT_TRUE(log.Lines().empty());
}

// Nests one element inside the next to the given depth. Opening and closing tags balance, so the
// text is well-formed and depth is the one thing that can be refused.
std::string Nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<COLLADA>";
    for (int i = 0; i < depth; ++i) s += "</COLLADA>";
    return s;
}

// A document that is refused before anything is read from it, with the one complete log line
// expected.
struct EarlyCase {
    const char* label;
    std::string text;  // empty: no file at all
    const char* logged;
};

void PrintTo(const EarlyCase& c, std::ostream* os) {
    *os << c.label;
}

class DaeEarlyFailure : public test::DaeFiles, public ::testing::WithParamInterface<EarlyCase> {};

// The document fails once, with its line, and is not read again.
TEST_P(DaeEarlyFailure, FailsOnceWithItsLogLine) {
    const EarlyCase& c = GetParam();
    // An empty text registers no file, which is how the missing_file case comes about.
    if (!c.text.empty()) scene.Add("scenes/d.dae", c.text);
    const auto file = TContainerFile::Get("scenes/d.dae", true);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetState(), TAsset::kFailed);
    EXPECT_TRUE(file->GetMeshes().IsEmpty());
    // Asking again, by Get and by Process, must not repeat the work: the log is compared as a
    // whole afterwards, so a second attempt would show as a second line.
    EXPECT_EQ(TContainerFile::Get("scenes/d.dae", true), file);
    EXPECT_FALSE(file->Process());
    EXPECT_EQ(log.Lines(), std::vector<std::string>{c.logged});
}

// The root name is compared case-sensitively. In not_utf8 the byte C3 opens a two-byte sequence,
// but "<" follows where a continuation byte is needed. Nested(600) goes past the limit of 512.
INSTANTIATE_TEST_SUITE_P(
    Cases, DaeEarlyFailure,
    ::testing::Values(EarlyCase{"missing_file", "", "ERROR: Collada File scenes/d.dae cannot be read."},
                      EarlyCase{"no_root_element", "<!-- nothing -->",
                                "ERROR: Collada File scenes/d.dae has no root element."},
                      EarlyCase{"lower_case_root", "<collada/>",
                                "ERROR: Collada File scenes/d.dae missing 'COLLADA' element."},
                      EarlyCase{"not_utf8", "<COLLADA>\xC3</COLLADA>",
                                "ERROR: Collada File scenes/d.dae is not UTF-8 text."},
                      EarlyCase{"nested_too_deep", Nested(600),
                                "ERROR: Collada File scenes/d.dae nests its elements more than 512 deep."}),
    [](const ::testing::TestParamInfo<EarlyCase>& info) { return std::string(info.param.label); });

// Positions are multiplied by the metres per unit: with 0.01, x = 250 becomes 2.5 and z = -50
// becomes -0.5. A meter value that is no number, or no unit at all, means a factor of 1 and logs
// nothing. Z_UP does not turn the axes, so x and z stay where they were.
TEST_F(DaeDocument, TheUnitScalesPositions) {
    const std::string geometry = "<library_geometries>" +
                                 Geometry("g", FloatSource("g-p", {250, 0, 0, 0, 100, 0, 0, 0, -50}), "g-p",
                                          Triangles(1, "", "0 1 2")) +
                                 "</library_geometries>";
    struct {
        const char* asset;
        float x;
    } cases[] = {{"<unit meter=\"0.01\" name=\"centimeter\"/>", 2.5f},
                 {"<unit meter=\"cm\"/>", 250.0f},
                 {"", 250.0f},
                 {"<unit meter=\"1\"/><up_axis>Z_UP</up_axis>", 250.0f}};
    int i = 0;
    for (const auto& c : cases) {
        // Each case needs a new name, because a container already cached under a name is returned
        // without reading the text again.
        const std::string name = "models/unit" + std::to_string(i++) + ".dae";
        const auto file = Load(Dae(geometry, c.asset), name);
        EXPECT_EQ(file->GetState(), TAsset::kLoaded) << c.asset;
        const auto mesh = file->FindMesh("g");
        ASSERT_TRUE(mesh) << c.asset;
        EXPECT_FLOAT_EQ(mesh->GetVertices()[0].x, c.x) << c.asset;
        EXPECT_FLOAT_EQ(mesh->GetVertices()[2].z, c.x == 2.5f ? -0.5f : -50.0f) << c.asset;
    }
    EXPECT_TRUE(log.Lines().empty());
}

// A number that cannot be a length is treated more strictly than text that is no number: the
// document fails and logs it. Its meshes are still built, with a factor of 1, so the x of vertex 1
// stays 1 rather than becoming -2.
TEST_F(DaeDocument, AUnitThatIsNoLengthFailsAndReadsAsMetres) {
    const auto file = Load(Dae(OneTriangle(), "<unit meter=\"-2\"/>"));
    EXPECT_EQ(file->GetState(), TAsset::kFailed);
    ASSERT_TRUE(file->FindMesh("tri"));
    EXPECT_EQ(file->FindMesh("tri")->GetVertices()[1].x, 1.0f);
    EXPECT_TRUE(
        log.Contains("ERROR: Collada File models/room.dae was not read completely: a unit of -2 metres."));
}

TEST_F(DaeDocument, AFailedPartKeepsTheRestAndRegistersIt) {
    // The second geometry's index list is short; the model and the
    // animation still read.
    const std::string text =
        Dae("<library_geometries>" +
            Geometry("good", FloatSource("good-p", {0, 0, 0, 1, 0, 0, 0, 1, 0}), "good-p",
                     Triangles(1, "", "0 1 2")) +
            Geometry("bad", FloatSource("bad-p", {0, 0, 0}), "bad-p", Triangles(1, "", "0 0")) +
            "</library_geometries>"
            "<library_visual_scenes><visual_scene id=\"S\"><node id=\"N\"><instance_geometry "
            "url=\"#good\"/></node>"
            "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#S\"/></scene>"
            "<library_animations><animation>" +
            FloatSource("t", {0}, "T") +
            FloatSource("k", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "ABCDEFGHIJKLMNOP") +
            "<sampler id=\"smp\"><input semantic=\"INPUT\" source=\"#t\"/><input semantic=\"OUTPUT\" "
            "source=\"#k\"/>"
            "</sampler><channel source=\"#smp\" target=\"N/transform\"/></animation></library_animations>");
    const auto file = Load(text);
    // kFailed here does not mean empty. A caller that looks only at the state would miss the mesh,
    // model and animation that did read.
    EXPECT_EQ(file->GetState(), TAsset::kFailed);
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"ERROR: Collada File models/room.dae was not read completely: "
                                       "triangles of geometry bad: 2 of its 3 indices."});
    EXPECT_EQ(Items(file->GetMeshes()).size(), 1u);
    EXPECT_EQ(Items(file->GetModels()).size(), 1u);
    EXPECT_EQ(Items(file->GetAnimations()).size(), 1u);
    EXPECT_TRUE(manager()->FindAsset("models/room<S>"));
    // The animation element has no id of its own, and is found under the name "animation".
    EXPECT_TRUE(manager()->FindAsset("models/room<animation>"));
    EXPECT_TRUE(manager()->FindAsset("models/room<good>"));
}

TEST_F(DaeDocument, ACutDocumentKeepsWhatItReadAndFails) {
    std::string text = Dae(OneTriangle() + OneTriangle("second"));
    // The cut falls shortly after the start of the second geometry, so the first one is complete
    // and the second, like the elements around it, is never closed.
    text.resize(text.find("<geometry id=\"second\"") + 30);
    const auto file = Load(text);
    EXPECT_EQ(file->GetState(), TAsset::kFailed);
    EXPECT_TRUE(file->FindMesh("tri"));
    EXPECT_TRUE(log.Contains("ERROR: Collada File models/room.dae is not well-formed XML"));
}

// Each mesh has two cache entries: its bare name, with underscores added until it is free, and the
// document's base name with the mesh in brackets. The underscore belongs to the cache key alone;
// GetName still gives "box" for both. Code that looks up a bare name therefore depends on the
// order of loading, while the bracketed name does not.
TEST_F(DaeDocument, MeshesAreCachedUnderAFreeNameAndTheirDocumentsName) {
    const auto first = Load(Dae(OneTriangle("box")), "models/a.dae");
    const auto second = Load(Dae(OneTriangle("box")), "models/b.dae");
    const auto a = first->FindMesh("box");
    const auto b = second->FindMesh("box");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_STREQ(b->GetName().CStr(), "box");
    EXPECT_EQ(manager()->FindAsset("box"), a);
    EXPECT_EQ(manager()->FindAsset("box_"), b);
    EXPECT_EQ(manager()->FindAsset("models/a<box>"), a);
    EXPECT_EQ(manager()->FindAsset("models/b<box>"), b);
}

TEST_F(DaeDocument, TheTextureFolderSitsBesideTheDocument) {
    // The document owns the root element, so it has to outlive the readers that are given the
    // pointer.
    TiXmlDocument doc;
    doc.Parse("<COLLADA/>");
    EXPECT_STREQ(TDaeReader("models/room", doc.RootElement(), "").GetTextureFolder().CStr(),
                 "models/textures");
    // A base name without a folder gives a relative "textures" with no leading slash. A folder
    // passed in replaces the default altogether and loses its trailing slash.
    EXPECT_STREQ(TDaeReader("room", doc.RootElement(), "").GetTextureFolder().CStr(), "textures");
    EXPECT_STREQ(TDaeReader("room", doc.RootElement(), "art/maps/").GetTextureFolder().CStr(), "art/maps");
}

// ------------------------------------------------------------------ geometry

class DaeGeometry : public test::DaeFiles {
protected:
    // Loads the geometries as a new document and returns its mesh, or null if there is not exactly
    // one to begin with at index 0. The container stays in file so that the test can check its
    // state. EXPECT is used because ASSERT needs a function that returns void; the caller asserts
    // on the result instead.
    std::shared_ptr<TMesh> OneMesh(const std::string& geometries) {
        file = Load(Dae("<library_geometries>" + geometries + "</library_geometries>"),
                    "models/mesh" + std::to_string(loads++) + ".dae");
        const auto meshes = Items(file->GetMeshes());
        EXPECT_EQ(meshes.size(), 1u);
        return meshes.empty() ? nullptr : meshes[0];
    }
    static std::vector<uint16_t> Indices(const TMesh& mesh) {
        return std::vector<uint16_t>(mesh.GetIndices(), mesh.GetIndices() + mesh.GetIndexCount());
    }
    // The container loaded last. It is set by OneMesh or by the test itself.
    std::shared_ptr<TContainerFile> file;
    // Numbers the documents so that no load meets a cached one. The names are models/mesh0.dae,
    // models/mesh1.dae and so on, and the expected polygon warnings quote them.
    int loads = 0;
};

// Four corners in the plane z = 0, so position indices 0 to 3 are valid and 4 is the first one
// outside.
const std::string kSquare = FloatSource("v-p", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
// Normal 0 faces +z and normal 1 faces -z, which lets a test see from the sign of nz which index
// was used. Index 2 is already outside.
const std::string kNormals = FloatSource("n", {0, 0, 1, 0, 0, -1});
const std::string kUv = FloatSource("uv", {0, 0, 0.25f, 0.75f}, "ST");
// Offset 1 puts the normal index second in each group, after the position index.
const std::string kNormalInput = "<input semantic=\"NORMAL\" source=\"#n\" offset=\"1\"/>";

TEST_F(DaeGeometry, TrianglesSharingAnEdgeShareItsVertices) {
    const auto mesh = OneMesh(
        Geometry("sq", kSquare + kNormals, "v-p", Triangles(2, kNormalInput, "0 0 1 0 2 0 0 0 2 0 3 0")));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(file->GetState(), TAsset::kLoaded);
    EXPECT_EQ(mesh->GetVertexCount(), 4);
    // The list holds six pairs but four distinct ones, numbered in order of first use. The pairs
    // (0, 0) and (2, 0) return in the second triangle and reuse vertices 0 and 2.
    EXPECT_EQ(Indices(*mesh), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(static_cast<TMeshImpl&>(*mesh).GetPrimitiveType(), kPrimTriangleList);
    const TVertex& v = mesh->GetVertices()[2];
    EXPECT_EQ(TVec3(v.x, v.y, v.z), TVec3(1, 1, 0));
    EXPECT_EQ(TVec3(v.nx, v.ny, v.nz), TVec3(0, 0, 1));
}

TEST_F(DaeGeometry, EachDistinctIndexTripleIsOneVertex) {
    // Count 2, three inputs, 18 indices: the position 0 with two normals is
    // two vertices; the repeated triple (2, 0, 1) one.
    const auto mesh = OneMesh(Geometry(
        "g", kSquare + kNormals + kUv, "v-p",
        Triangles(2, kNormalInput + "<input semantic=\"TEXCOORD\" source=\"#uv\" offset=\"2\" set=\"0\"/>",
                  "0 0 0 1 0 0 2 0 1 0 1 0 2 0 1 3 0 1")));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetVertexCount(), 5);
    // Trace of the triples: (0,0,0) is vertex 0, (1,0,0) is 1, (2,0,1) is 2, (0,1,0) is 3 for its
    // other normal, (2,0,1) is 2 again and (3,0,1) is 4.
    EXPECT_EQ(Indices(*mesh), (std::vector<uint16_t>{0, 1, 2, 3, 2, 4}));
    // The v coordinate is flipped: (0.25, 0.75) gives (0.25, 0.25).
    EXPECT_EQ(mesh->GetVertices()[2].u, 0.25f);
    EXPECT_EQ(mesh->GetVertices()[2].v, 0.25f);
    // Vertex 0 uses the texture coordinate (0, 0), so the flip gives v = 1 - 0 = 1. Vertex 3 took
    // normal 1, hence the -1 below.
    EXPECT_EQ(mesh->GetVertices()[0].v, 1.0f);
    EXPECT_EQ(mesh->GetVertices()[3].nz, -1.0f);
}

// A mesh holds one kind of vertex, so the getter for the other kind returns null. Colours decide
// for lit vertices when there are no normals; once there are normals the colours are dropped and
// the vertices are the ordinary ones.
TEST_F(DaeGeometry, ColoursMakeLitVerticesUnlessThereAreNormals) {
    const std::string colours = FloatSource("c", {1, 0, 0, 0, 0.5f, 1});
    const std::string colourInput = "<input semantic=\"COLOR\" source=\"#c\" offset=\"1\"/>";
    {
        const auto mesh =
            OneMesh(Geometry("g", kSquare + colours, "v-p", Triangles(1, colourInput, "0 0 1 1 2 0")));
        ASSERT_TRUE(mesh);
        ASSERT_TRUE(mesh->GetLitVertices());
        EXPECT_FALSE(mesh->GetVertices());
        // Alpha 0, as the document's colours are read.
        EXPECT_EQ(mesh->GetLitVertices()[0].color, 0x00FF0000u);
        // Components are cut, not rounded: 0.5 * 255 = 127.5 becomes 127, which is 7F and not 80.
        EXPECT_EQ(mesh->GetLitVertices()[1].color, 0x00007FFFu);
    }
    {
        const auto mesh = OneMesh(
            Geometry("h", kSquare + colours + kNormals, "v-p",
                     Triangles(1, kNormalInput + "<input semantic=\"COLOR\" source=\"#c\" offset=\"2\"/>",
                               "0 0 0 1 0 1 2 0 0")));
        ASSERT_TRUE(mesh);
        EXPECT_TRUE(mesh->GetVertices());
        EXPECT_FALSE(mesh->GetLitVertices());
    }
}

TEST_F(DaeGeometry, SecondSetsOfNormalsDoNotCountTextureSetsDo) {
    // The NORMAL of set 1 is not an index of the group; the TEXCOORD of set
    // 1 is, and is used as the lowest set there is.
    const auto mesh =
        OneMesh(Geometry("g", kSquare + kNormals + kUv, "v-p",
                         Triangles(1,
                                   "<input semantic=\"NORMAL\" source=\"#n\" offset=\"1\" set=\"1\"/>"
                                   "<input semantic=\"TEXCOORD\" source=\"#uv\" offset=\"1\" set=\"1\"/>",
                                   "0 1 1 1 2 1")));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(file->GetState(), TAsset::kLoaded);
    // The six numbers form three pairs, one for each corner. Were the NORMAL input counted as
    // well, the list would be too short for one triangle and the document would fail.
    EXPECT_EQ(mesh->GetVertexCount(), 3);
    EXPECT_EQ(mesh->GetVertices()[0].u, 0.25f);
    // No normals read: they are generated (the triangle faces +z).
    EXPECT_EQ(mesh->GetVertices()[0].nz, 1.0f);
}

TEST_F(DaeGeometry, EveryPrimitiveElementIsAMeshOfItsOwn) {
    file = Load(Dae(
        "<library_geometries>" +
        Geometry("box", kSquare, "v-p",
                 Triangles(1, "", "0 1 2", "top") +
                     "<lines count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 3</p>"
                     "</lines><tristrips count=\"2\"><input semantic=\"VERTEX\" source=\"#v\" "
                     "offset=\"0\"/><p>0 1 3 2</p></tristrips>") +
        "</library_geometries>"));
    // The document lists triangles, lines and strips in that order, yet the strips come before the
    // lines in the result. The cache names below follow the order of the result, so the strip gets
    // one underscore and the lines two.
    const auto meshes = Items(file->GetMeshes());
    ASSERT_EQ(meshes.size(), 3u);
    // By kind: triangles, then strips, then lines.
    int kinds[3];
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(meshes[size_t(i)]->GetName().CStr(), "box");
        kinds[i] = static_cast<TMeshImpl&>(*meshes[size_t(i)]).GetPrimitiveType();
    }
    EXPECT_EQ(kinds[0], kPrimTriangleList);
    EXPECT_EQ(kinds[1], kPrimTriangleStrip);
    EXPECT_EQ(kinds[2], kPrimLineList);
    EXPECT_EQ(manager()->FindAsset("box"), meshes[0]);
    EXPECT_EQ(manager()->FindAsset("box_"), meshes[1]);
    EXPECT_EQ(manager()->FindAsset("box__"), meshes[2]);
}

// Strips with one "p" each ("count" then counts the strips) become one strip:
// between two strips the last vertex and the next one's first repeat, and
// the first once more after a strip of odd length, so every strip keeps its
// winding and the joins make only triangles without area.
TEST_F(DaeGeometry, StripsInSeveralPsAreJoinedIntoOneStrip) {
    // Eight positions, so that two strips can be joined without sharing any. Their indices then
    // show which strip a vertex came from.
    const std::string eight =
        FloatSource("v-p", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 2, 0, 5, 0, 0, 6, 0, 0, 5, 1, 0});
    // Writes a tristrips element with one p for each entry. count is passed separately, as it
    // counts strips and not triangles.
    auto strips = [](int count, const std::string& inputs, std::vector<std::string> ps) {
        std::string text = "<tristrips count=\"" + std::to_string(count) + "\">" + inputs;
        for (const std::string& p : ps) text += "<p>" + p + "</p>";
        return text + "</tristrips>";
    };
    const std::string vertex = "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>";
    // After 0 1 2 3 4 come 4, 5 and one more 5, so the second strip starts at place 8. After the
    // even 0 1 2 3 come 3 and 4, so it starts at place 6. Both places are even, and a strip flips
    // its winding at every step, so an odd place would turn the second strip over. Where "3 4" is
    // left out, positions 5 6 7 become vertices 3 4 5, since numbers are given by first use.
    const struct {
        const char* name;
        std::string primitive;
        std::vector<uint16_t> indices;
        int vertices;
    } cases[] = {
        {"odd, then three", strips(2, vertex, {"0 1 2 3 4", "5 6 7"}), {0, 1, 2, 3, 4, 4, 5, 5, 5, 6, 7}, 8},
        {"even, then three", strips(2, vertex, {"0 1 2 3", "4 5 6"}), {0, 1, 2, 3, 3, 4, 4, 5, 6}, 7},
        {"a strip too short to draw is left out",
         strips(3, vertex, {"0 1 2", "3 4", "5 6 7"}),
         {0, 1, 2, 2, 3, 3, 3, 4, 5},
         6},
        {"a part vertex is dropped",
         strips(2, vertex + kNormalInput, {"0 0 1 0 2 0 3", "4 1 5 1 6 1"}),
         {0, 1, 2, 2, 3, 3, 3, 4, 5},
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mesh = OneMesh(Geometry("s", eight + kNormals, "v-p", c.primitive));
        ASSERT_TRUE(mesh);
        EXPECT_EQ(file->GetState(), TAsset::kLoaded);
        EXPECT_EQ(static_cast<TMeshImpl&>(*mesh).GetPrimitiveType(), kPrimTriangleStrip);
        EXPECT_EQ(Indices(*mesh), c.indices);
        EXPECT_EQ(mesh->GetVertexCount(), c.vertices);
    }
    // The streamed part is evaluated only when the check fails, so the index 0 is not reached with
    // an empty log.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines()[0];

    // Nothing to draw at all: refused, as an empty index list is.
    file = Load(Dae("<library_geometries>" + Geometry("s", eight, "v-p", strips(2, vertex, {"0 1", "2"})) +
                    "</library_geometries>"),
                "models/short.dae");
    EXPECT_EQ(file->GetState(), TAsset::kFailed);
    EXPECT_TRUE(file->GetMeshes().IsEmpty());
    EXPECT_TRUE(log.Contains("tristrips of geometry s: no strip of three vertices"));
}

// An element of thousands of attributes would stall the parser: the file is
// refused before it is parsed.
TEST_F(DaeDocument, AnElementOfTooManyAttributesFailsTheFile) {
    std::string attributes;
    // The names differ, because an attribute repeated within one element would make the XML
    // malformed. The number of attributes is then the only thing to object to.
    for (int i = 0; i < 5000; ++i) attributes += " a" + std::to_string(i) + "=\"1\"";
    const auto file = Load("<COLLADA" + attributes + "/>", "models/wide.dae");
    EXPECT_EQ(file->GetState(), TAsset::kFailed);
    EXPECT_TRUE(
        log.Contains("ERROR: Collada File models/wide.dae has an element of more than 1024 attributes."));
}

TEST_F(DaeGeometry, FreeCacheNamesEndAfterSixtyFourUnderscores) {
    std::string lines;
    for (int i = 0; i < 70; ++i)
        lines +=
            "<lines count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1</p></lines>";
    file =
        Load(Dae("<library_geometries>" + Geometry("many", kSquare, "v-p", lines) + "</library_geometries>"));
    EXPECT_EQ(file->GetState(), TAsset::kLoaded);
    const auto meshes = Items(file->GetMeshes());
    // The 70 meshes want the same name. The first gets "many", the next 64 get one to 64
    // underscores, so meshes[64] is the last with a free name. The five after it go without one,
    // and the document still counts as loaded.
    ASSERT_EQ(meshes.size(), 70u);
    EXPECT_EQ(manager()->FindAsset(("many" + std::string(64, '_')).c_str()), meshes[64]);
    EXPECT_FALSE(manager()->FindAsset(("many" + std::string(65, '_')).c_str()));
    // Each is still in its document and named as its geometry.
    EXPECT_STREQ(meshes[69]->GetName().CStr(), "many");
}

TEST_F(DaeGeometry, MoreVerticesThanSixteenBitIndicesReachAreRefused) {
    // The smallest number of triangles that passes the limit: 65536 / 3 is 21845, whose 65535
    // corners would still fit, and one more gives 65538.
    const int triangles = 65536 / 3 + 1;  // 65538 distinct corners
    std::vector<float> positions;
    std::string p;
    for (int i = 0; i < triangles * 3; ++i) {
        // Every corner has a position index of its own, so no two corners merge and the vertex
        // count equals the index count.
        positions.insert(positions.end(), {float(i), 0, 0});
        p += std::to_string(i) + " ";
    }
    file = Load(Dae("<library_geometries>" +
                    Geometry("big", FloatSource("big-p", positions), "big-p", Triangles(triangles, "", p)) +
                    "</library_geometries>"));
    EXPECT_EQ(file->GetState(), TAsset::kFailed);
    EXPECT_TRUE(file->GetMeshes().IsEmpty());
    EXPECT_TRUE(
        log.Contains("triangles of geometry big: more than 65536 distinct vertices for 16-bit indices"));
}

// One faulty primitive element placed in the geometry "g", and the part of the log line between
// the fixed opening and the closing full stop.
struct BadGeometry {
    const char* label;
    std::string primitive;
    const char* fault;
};

void PrintTo(const BadGeometry& c, std::ostream* os) {
    *os << c.label;
}

class DaeBadGeometry : public DaeGeometry, public ::testing::WithParamInterface<BadGeometry> {};

TEST_P(DaeBadGeometry, FailsTheDocumentWithoutAMesh) {
    file = Load(Dae("<library_geometries>" + Geometry("g", kSquare + kNormals, "v-p", GetParam().primitive) +
                    "</library_geometries>"));
    EXPECT_EQ(file->GetState(), TAsset::kFailed);
    EXPECT_TRUE(file->GetMeshes().IsEmpty());
    // Comparing the whole log shows that a fault is reported once and brings no further lines with
    // it.
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{std::string("ERROR: Collada File models/room.dae was not read "
                                                   "completely: ") +
                                       GetParam().fault + "."});
}

// The valid ranges follow from the shared sources: positions 0 to 3, normals 0 and 1. With two
// indices per vertex an offset must be 0 or 1, so 2 is refused. The needed length is the count
// times the corners: two triangles need 6 indices and one line needs 2, and a missing p counts as
// 0 of them.
INSTANTIATE_TEST_SUITE_P(
    Cases, DaeBadGeometry,
    ::testing::Values(
        BadGeometry{
            "input_without_offset",
            "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\"/><p>0 1 2</p></triangles>",
            "triangles of geometry g: input VERTEX has no offset"},
        BadGeometry{"count_of_zero", Triangles(0, "", "0 1 2"), "triangles of geometry g: a count of 0"},
        BadGeometry{"offset_past_the_group",
                    Triangles(1, "<input semantic=\"NORMAL\" source=\"#n\" offset=\"2\"/>", "0 0 1 0 2 0"),
                    "triangles of geometry g: an input offset of 2 with 2 indices per vertex"},
        BadGeometry{"position_outside_its_source", Triangles(1, "", "0 1 4"),
                    "triangles of geometry g: position index 4 outside its source"},
        BadGeometry{"negative_position", Triangles(1, "", "0 -1 2"),
                    "triangles of geometry g: position index -1 outside its source"},
        BadGeometry{"normal_outside_its_source", Triangles(1, kNormalInput, "0 0 1 2 2 0"),
                    "triangles of geometry g: normal index 2 outside its source"},
        BadGeometry{"index_list_short", Triangles(2, "", "0 1 2 0 1"),
                    "triangles of geometry g: 5 of its 6 indices"},
        BadGeometry{"no_index_list",
                    "<lines count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/></lines>",
                    "lines of geometry g: 0 of its 2 indices"},
        BadGeometry{
            "no_vertex_input",
            "<triangles count=\"1\"><input semantic=\"NORMAL\" source=\"#n\" offset=\"0\"/><p>0 1 2</p>"
            "</triangles>",
            "triangles of geometry g: it has no VERTEX input"}),
    [](const ::testing::TestParamInfo<BadGeometry>& info) { return std::string(info.param.label); });

// Polygon lists are not read: the document loads without them, and the log
// says why their geometry has no mesh.
TEST_F(DaeGeometry, PolygonElementsAreLoggedAsNotRead) {
    // Four corners in one polygon, with the size given by vcount. The polygons form below has no
    // vcount, and both are left out in the same way.
    const std::string polylist =
        "<polylist count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><vcount>4</vcount>"
        "<p>0 1 2 3</p></polylist>";
    const std::string polygons =
        "<polygons count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2 3</p>"
        "</polygons>";
    // The order of the cases matters: their messages name models/mesh0 to mesh2, which come from
    // the loads counter. In the last case two polylists share one line in the plural, and the
    // triangles between them still make a mesh.
    const struct {
        const char* label;
        std::string primitives;
        size_t meshes;
        std::vector<std::string> logged;
    } cases[] = {
        {"a polylist",
         polylist,
         0,
         {"WARNING: Collada geometry g of models/mesh0: 1 <polylist> element is not read (polygons make no "
          "mesh; "
          "triangles, trifans and tristrips do)."}},
        {"polygons",
         polygons,
         0,
         {"WARNING: Collada geometry g of models/mesh1: 1 <polygons> element is not read (polygons make no "
          "mesh; "
          "triangles, trifans and tristrips do)."}},
        {"triangles beside two polylists",
         polylist + Triangles(1, "", "0 1 2") + polylist,
         1,
         {"WARNING: Collada geometry g of models/mesh2: 2 <polylist> elements are not read (polygons make no "
          "mesh; triangles, trifans and tristrips do)."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The log keeps growing over the cases, so only the lines after this point belong to the
        // current one.
        const size_t before = log.Lines().size();
        file = Load(Dae("<library_geometries>" + Geometry("g", kSquare, "v-p", c.primitives) +
                        "</library_geometries>"),
                    "models/mesh" + std::to_string(loads++) + ".dae");
        // An element that is not read is a warning and leaves the state at kLoaded, unlike the
        // faults above, which end in kFailed.
        EXPECT_EQ(file->GetState(), TAsset::kLoaded);
        EXPECT_EQ(Items(file->GetMeshes()).size(), c.meshes);
        const std::vector<std::string> lines = log.Lines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + std::ptrdiff_t(before), lines.end()), c.logged);
    }
}

TEST_F(DaeGeometry, AMeshWithoutPositionsFails) {
    // Written out by hand, because the mesh must lack its vertices element. That element is what
    // names a source as the positions, so the coordinates in kSquare are present but nothing
    // points to them.
    file = Load(Dae("<library_geometries><geometry id=\"g\"><mesh>" + kSquare + Triangles(1, "", "0 1 2") +
                    "</mesh></geometry></library_geometries>"));
    EXPECT_EQ(file->GetState(), TAsset::kFailed);
    EXPECT_TRUE(log.Contains("triangles of geometry g: its mesh has no positions"));
}

}  // namespace
}  // namespace VO50
