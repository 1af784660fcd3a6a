// The 3D effects against the facade on the null device: light slots, ambient,
// the inking rules and ribbons, the toon path's device program and the
// normalisation cube map's life.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/foundation/TAssetManager.h"
#include "core/render/NormalizationCubeMap.h"
#include "core/render/T3dEffect.h"
#include "core/render/TSilhouette.h"
#include "tests/core/render/support/RendererTestSupport.h"

using namespace VO50;
using namespace VO50::test;

namespace {

// A light told apart by its diffuse red.
LightDesc Light(float red, bool enabled = true) {
    LightDesc l;
    // Red serves as the light's identity, so a list of reds shows which lights were taken and in
    // what order.
    l.diffuse = TColor(red, 0.0f, 0.0f, 1.0f);
    l.direction = TVec3(0.0f, 0.0f, 1.0f);
    l.enabled = enabled ? 1 : 0;
    return l;
}

// Reads the pending block, which holds what the last Apply set up, so no draw is needed to see the
// chosen lights.
std::vector<float> PendingLightReds(TRendererImpl& impl) {
    std::vector<float> reds;
    for (const LightDesc& l : impl.GetPendingBlock().lights) reds.push_back(l.diffuse.r);
    return reds;
}

// Gives the effects a scene with its own lights and ambient, so a test can tell what an effect
// brings itself from what it takes over. The reds here differ from those that the tests put into
// effects.
class Effects3d : public RendererFixture {
protected:
    void SetUp() override {
        // The base set-up comes first, because the lines after it write into the data it prepares.
        RendererFixture::SetUp();
        // The scene's lights: three enabled ones around a disabled one.
        data().globalStateBlock.lights = {Light(0.5f), Light(0.55f, false), Light(0.6f), Light(0.7f)};
        data().globalStateBlock.ambient = TColor(0.25f, 0.25f, 0.25f, 1.0f);
    }
    void TearDown() override {
        // The manager is brought up to date and emptied before the base fixture goes, so its
        // assets are not released after the renderer they were used with.
        manager.Update();
        manager.ReleaseAll();
        RendererFixture::TearDown();
    }
    TRendererImpl& impl() { return *r->GetImpl(); }

    // A triangle list of two triangles in front of the camera.
    std::vector<TVertex> Mesh() {
        // Two triangles that cover a square from -0.5 to 0.5 at depth 0.5, with normals pointing
        // back towards the origin, where the eye is under identity matrices.
        std::vector<TVertex> v(6);
        const float p[6][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f},
                               {-0.5f, -0.5f}, {0.5f, 0.5f},  {-0.5f, 0.5f}};
        for (int i = 0; i < 6; ++i) {
            v[i].x = p[i][0];
            v[i].y = p[i][1];
            v[i].z = 0.5f;
            v[i].nz = -1.0f;
        }
        return v;
    }

    // Loads the cube map's face images.
    TAssetManager manager;
};

TEST_F(Effects3d, NewEffectsHaveThe3dDefaults) {
    auto e3 = CreateT3dEffect();
    EXPECT_EQ(e3->GetWrapU(), 1);
    EXPECT_EQ(e3->GetWrapV(), 1);
    EXPECT_EQ(e3->GetCullMode(), 3);
    EXPECT_TRUE(e3->GetZTest() && e3->GetZWrite());
    EXPECT_EQ(e3->GetShadeMode(), 2);
    EXPECT_FALSE(e3->GetLight(0).IsEnabled());
    auto toon = CreateToonShadingEffect();
    EXPECT_EQ(toon->GetCullMode(), 3);
    // The toon effect is a TEffect but not a TBasicEffect, while the inking effect below is a kind
    // of T3dEffect. Code that tests for the basic type must not expect toon effects to pass.
    EXPECT_TRUE(toon->IsKindOf(TEffect::TypeId()));
    EXPECT_FALSE(toon->IsKindOf(TBasicEffect::TypeId()));
    auto ink = CreateInkingEffect();
    EXPECT_TRUE(ink->IsKindOf(T3dEffect::TypeId()));
    EXPECT_EQ(ink->GetInkWidth(), 3.0f);
    EXPECT_EQ(ink->GetInkColor(), TColor(0, 0, 0, 1));
}

// The two own lights take the first places. The scene then adds 0.5, its disabled 0.55 is passed
// over, 0.6 fills the fourth place and 0.7 no longer fits.
TEST_F(Effects3d, OwnLightsComeFirstThenTheScenesUpToFour) {
    auto effect = CreateT3dEffect();
    LightDesc a = Light(0.1f), b = Light(0.2f);
    effect->SetLight(0, &a);
    effect->SetLight(2, &b);  // a gap at slot 1 is skipped
    effect->Apply(impl(), data());
    EXPECT_EQ(PendingLightReds(impl()), (std::vector<float>{0.1f, 0.2f, 0.5f, 0.6f}));
}

// The same two own lights leave room for one more here, so the scene's 0.5 is taken and 0.6 is
// not.
TEST_F(Effects3d, ToonStopsAtThreeLights) {
    auto toon = CreateToonShadingEffect();
    LightDesc a = Light(0.1f), b = Light(0.2f);
    toon->SetLight(0, &a);
    toon->SetLight(1, &b);
    toon->Apply(impl(), data());
    EXPECT_EQ(PendingLightReds(impl()), (std::vector<float>{0.1f, 0.2f, 0.5f}));
    EXPECT_EQ(impl().GetPendingBlock().shadeMode, TRenderStateBlock::kShadeToon);
}

TEST_F(Effects3d, AmbientOwnSceneOrLeftAlone) {
    // A colour that neither the scene nor the effect uses. If it is still pending after Apply, the
    // effect did not touch the ambient.
    const TColor marker(0.9f, 0.8f, 0.7f, 1.0f);
    auto effect = CreateT3dEffect();
    impl().SetAmbient(marker);
    effect->Apply(impl(), data());
    // Without an ambient of its own, the effect replaces the marker with the scene's grey.
    EXPECT_EQ(impl().GetPendingBlock().ambient, data().globalStateBlock.ambient);
    effect->SetOwnAmbient(true);
    effect->SetAmbientColor(TColor(0.1f, 0.2f, 0.3f, 1.0f));
    effect->Apply(impl(), data());
    EXPECT_EQ(impl().GetPendingBlock().ambient, TColor(0.1f, 0.2f, 0.3f, 1.0f));

    auto toon = CreateToonShadingEffect();
    // The marker is set again because the plain effect has overwritten it. The toon effect must
    // leave it standing, and so does not take the scene's ambient either.
    impl().SetAmbient(marker);
    toon->Apply(impl(), data());
    EXPECT_EQ(impl().GetPendingBlock().ambient, marker);
}

// PeekDirty reads the flag and leaves it, while IsDirty also clears it. The order of the calls
// matters: each IsDirty that returns true also resets the flag for the step after it.
TEST_F(Effects3d, SettersMarkOnlyChanges) {
    auto effect = CreateT3dEffect();
    EXPECT_FALSE(effect->PeekDirty());
    effect->SetLight(nullptr);  // already off
    EXPECT_FALSE(effect->PeekDirty());
    LightDesc a = Light(0.1f);
    effect->SetLight(&a);
    EXPECT_TRUE(effect->IsDirty());
    // The light equals the one already held, so the flag cleared just above must stay clear.
    effect->SetLight(&a);
    EXPECT_FALSE(effect->PeekDirty());
    effect->SetLight(nullptr);
    EXPECT_TRUE(effect->IsDirty());
    // A default material equals what a new effect holds, so setting it is no change; the new power
    // below is one.
    MaterialDesc m;
    effect->SetMaterial(m);
    EXPECT_FALSE(effect->PeekDirty());
    m.power = 2.0f;
    effect->SetMaterial(m);
    EXPECT_TRUE(effect->PeekDirty());
}

TEST_F(Effects3d, InkingTakesTheInkAsMaterialDrawsFlatUnculledAndAsksToDrawItself) {
    auto ink = CreateInkingEffect();
    ink->SetInkColor(TColor(0.2f, 0.1f, 0.0f, 1.0f));
    // Clears the mark left by the setters, so the check after Apply sees what Apply itself
    // changed.
    ink->IsDirty();
    // False tells the caller that the effect wants to do its own drawing; the settings checked
    // below are made all the same.
    EXPECT_FALSE(ink->Apply(impl(), data()));
    EXPECT_TRUE(ink->IsDirty());  // the material, ambient and own-ambient flag changed
    // A reference into the renderer's pending block, so it shows the state after the Apply above
    // without another call.
    const TRenderStateBlock& p = impl().GetPendingBlock();
    EXPECT_EQ(p.shadeMode, TRenderStateBlock::kShadeFlat);
    EXPECT_EQ(p.cullMode, 1);
    EXPECT_EQ(p.material.diffuse, TColor(0.2f, 0.1f, 0.0f, 1.0f));
    EXPECT_EQ(p.material.emissive, TColor(0.2f, 0.1f, 0.0f, 1.0f));
    EXPECT_EQ(p.ambient, TColor(0.2f, 0.1f, 0.0f, 1.0f));
    // Applied again with the ink already held: nothing changes.
    EXPECT_FALSE(ink->Apply(impl(), data()));
    // The IsDirty call above cleared the flag, so a clear flag here means that the second Apply
    // marked nothing.
    EXPECT_FALSE(ink->PeekDirty());
}

TEST_F(Effects3d, AShadedMeshThenItsInkRibbonInScreenSpace) {
    auto shade = CreateT3dEffect();
    auto ink = CreateInkingEffect();
    // Chains the inking behind the shading, which is why one DrawVertices call below makes two
    // draws.
    shade->SetNext(ink);
    // The left side faces away, the right side towards the eye.
    std::vector<TVertex> v = Mesh();
    for (TVertex& x : v) {
        // The sign of position times normal decides the side. A right vertex at x 0.5 gives 0.25 +
        // 0.25 = 0.5, a left one 0.25 - 0.5 = -0.25, so the fold runs between them through both
        // triangles.
        x.nx = x.x;
        x.nz = x.x > 0 ? 0.5f : -1.0f;
    }
    ASSERT_TRUE(r->BeginDraw());
    ASSERT_TRUE(r->Begin3d());
    r->SetEffect(shade);
    TMat4 projection;
    projection.m[2][2] = 0.5f;  // any non-trivial transform must come back
    r->SetProjectionMatrix(projection);
    r->DrawVertices(kPrimTriangleList, TVertexSet::FromVertices(v.data(), 6));
    // Sends out what the cache has gathered; the draw count is read after it.
    cache().Flush();
    ASSERT_EQ(Draws(), 2u);
    EXPECT_EQ(null->Draws()[0].format, gpu::VertexFormat::Lit);
    EXPECT_EQ(null->Draws()[1].format, gpu::VertexFormat::Coloured);
    // The ribbon is made of quads of two triangles each, so an odd count would mean a broken quad.
    EXPECT_EQ(null->Draws()[1].primitiveCount % 2, 0u);
    EXPECT_GT(null->Draws()[1].primitiveCount, 0u);
    // The ribbon is drawn in screen coordinates, which needs other transforms for a while. The
    // caller's projection must be back afterwards.
    EXPECT_EQ(r->GetProjectionMatrix().m[2][2], 0.5f);
    r->End3d();
    r->EndDraw();
}

// ------------------------------------------------------------- silhouettes

struct SilhouetteCase {
    const char* name;
    std::vector<std::array<float, 4>> vertices;  // x, y, z and the facing value wanted
    std::vector<uint16_t> indices;               // empty: consecutive triples
    // Six for each quad, as each crossed triangle gives two triangles of ribbon; 0 when no
    // triangle has both front and back vertices.
    int ribbonVertices;
    // Points where the facing value passes through 0 along a triangle's edge. In HorizontalEdge,
    // (0.5, 0) has 1 and (0, 0.5) has -1, so the crossing is halfway at (0.25, 0.25), which is
    // pixel (62.5, 37.5). The order of the two points matters to the checks.
    TVec2 s1, s2;  // the first quad's crossings in screen pixels
};

class Silhouettes : public ::testing::TestWithParam<SilhouetteCase> {};

// With identity transforms the eye is the origin; a normal along the
// position scaled by f gives facing value f.
std::vector<TVertex> FacingVertices(const std::vector<std::array<float, 4>>& in) {
    std::vector<TVertex> out;
    for (const auto& p : in) {
        TVertex v;
        v.x = p[0];
        v.y = p[1];
        v.z = p[2];
        // The position must not be the origin, as its length divides below. The cases keep z at
        // 0.5: (0, 0, 0.5) with facing -1 has length 0.5 and gets the normal (0, 0, -1).
        const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        v.nx = p[0] / length * p[3];
        v.ny = p[1] / length * p[3];
        v.nz = p[2] / length * p[3];
        out.push_back(v);
    }
    return out;
}

TEST_P(Silhouettes, RibbonIsWidthAcrossItsSegment) {
    const SilhouetteCase& c = GetParam();
    const float width = 3.0f;
    TSilhouette s(width, TColor(1, 0, 0, 1), TMat4(), TMat4(), TMat4(), TRect(0, 0, 100, 100));
    std::vector<TVertex> v = FacingVertices(c.vertices);
    // Starts at a value that no ribbon can have, so a Build that leaves the count unset also fails
    // the case that expects 0.
    int count = -1;
    const T2dVertex* ribbon =
        s.Build(v.data(), static_cast<int>(v.size()), c.indices.empty() ? nullptr : c.indices.data(),
                static_cast<int>(c.indices.size()), &count);
    ASSERT_EQ(count, c.ribbonVertices);
    // An empty ribbon has no vertices to look at, so the checks below must not run.
    if (count == 0) return;
    // Vertices 0 and 1 straddle S1, 2 and 4 straddle S2.
    EXPECT_NEAR((ribbon[0].x + ribbon[1].x) / 2, c.s1.x, 1e-3f);
    EXPECT_NEAR((ribbon[0].y + ribbon[1].y) / 2, c.s1.y, 1e-3f);
    EXPECT_NEAR((ribbon[2].x + ribbon[4].x) / 2, c.s2.x, 1e-3f);
    EXPECT_NEAR((ribbon[2].y + ribbon[4].y) / 2, c.s2.y, 1e-3f);
    // Runs from one side of the ribbon to the other at S1. Its length must be the ink width and
    // its direction at right angles to the segment.
    const TVec2 across(ribbon[1].x - ribbon[0].x, ribbon[1].y - ribbon[0].y);
    const TVec2 along(c.s2.x - c.s1.x, c.s2.y - c.s1.y);
    // A segment without length has no direction to widen across, so its ribbon has no width
    // either.
    EXPECT_NEAR(across.Length(), along.Length() > 0 ? width : 0.0f, 1e-3f);
    EXPECT_NEAR(TVec2::Dot(across, along), 0.0f, 1e-3f);
    // The float colour red with full alpha, packed as 0xAARRGGBB.
    EXPECT_EQ(ribbon[0].color, 0xFFFF0000u);
    // The vertices lie at depth 0.5 and the transforms are identity, so the ribbon keeps that
    // depth.
    EXPECT_NEAR(ribbon[0].z, 0.5f, 1e-6f);
    // Two triangles: S1-, S1+, S2+ and S2+, S2-, S1-.
    EXPECT_EQ(ribbon[3].x, ribbon[2].x);
    // The second triangle begins at the first one's last corner and ends at its first corner, so
    // the two share the diagonal of the quad.
    EXPECT_EQ(ribbon[5].y, ribbon[0].y);
}

// Screen: x = (x + 1) * 50, y = (1 - y) * 50 for a 100 x 100 viewport.
const SilhouetteCase kSilhouetteCases[] = {
    {"HorizontalEdge",
     {{-0.5f, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}, {0, 0.5f, 0.5f, -1}},
     {0, 1, 2},
     6,
     {62.5f, 37.5f},
     {37.5f, 37.5f}},
    {"VerticalEdge",
     {{0, -0.5f, 0.5f, 1}, {0, 0.5f, 0.5f, 1}, {0.5f, 0, 0.5f, -1}},
     {0, 1, 2},
     6,
     {62.5f, 37.5f},
     {62.5f, 62.5f}},
    {"DiagonalEdge",
     {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, -1}, {0, 0.5f, 0.5f, -1}},
     {0, 1, 2},
     6,
     {62.5f, 50.0f},
     {50.0f, 37.5f}},
    // Facing exactly 0 counts as front: the crossing lies on that vertex.
    {"EdgeOnVertexIsFront",
     {{0, 0, 0.5f, 0}, {0.5f, 0, 0.5f, 1}, {0, 0.5f, 0.5f, -1}},
     {0, 1, 2},
     6,
     {62.5f, 37.5f},
     {50.0f, 50.0f}},
    {"AllFrontGivesNothing", {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}, {0, 0.5f, 0.5f, 0}}, {0, 1, 2}, 0, {}, {}},
    // Without indices: triples of vertices; the trailing pair is skipped.
    {"TrianglesWithoutIndices",
     {{0, 0, 0.5f, 1},
      {0.5f, 0, 0.5f, 1},
      {0, 0.5f, 0.5f, 1},
      {-0.5f, 0, 0.5f, 1},
      {0.5f, 0, 0.5f, 1},
      {0, 0.5f, 0.5f, -1},
      {0, 0, 0.5f, -1},
      {0.5f, 0.5f, 0.5f, 1}},
     {},
     6,
     {62.5f, 37.5f},
     {37.5f, 37.5f}},
    {"IndexPastTheVerticesSkipsItsTriangle",
     {{-0.5f, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}, {0, 0.5f, 0.5f, -1}},
     {0, 1, 7, 0, 1, 2},
     6,
     {62.5f, 37.5f},
     {37.5f, 37.5f}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Silhouettes, ::testing::ValuesIn(kSilhouetteCases),
                         [](const ::testing::TestParamInfo<SilhouetteCase>& i) {
                             return std::string(i.param.name);
                         });

TEST(SilhouettePool, GrowsAndKeepsEarlierRibbonsIntact) {
    // Many crossing triangles: more ribbon vertices than the first pool holds.
    std::vector<TVertex> v;
    std::vector<uint16_t> idx;
    for (int i = 0; i < 40; ++i) {
        // Stacks the triangles upwards in steps of 0.04, from -0.9 to 0.66, so they stay inside
        // the view. Each apex is just 0.02 above its base and faces away, so each triangle gives
        // one quad.
        const float y = -0.9f + i * 0.04f;
        for (auto p : {std::array<float, 4>{-0.5f, y, 0.5f, 1}, {0.5f, y, 0.5f, 1}, {0, y + 0.02f, 0.5f, -1}})
            v.push_back(FacingVertices({p})[0]);
        for (int k = 0; k < 3; ++k) idx.push_back(static_cast<uint16_t>(i * 3 + k));
    }
    TSilhouette s(2.0f, TColor(0, 0, 0, 1), TMat4(), TMat4(), TMat4(), TRect(0, 0, 100, 100));
    int count = 0;
    const T2dVertex* ribbon =
        s.Build(v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()), &count);
    // 40 triangles with one quad of 6 vertices each.
    ASSERT_EQ(count, 240);
    // Vertices 0 and 1 of a quad straddle its first crossing, halfway between x 0.5 and x 0, at
    // pixel 62.5; their sum is thus 125. Checking the early quads too shows that growing the pool
    // kept what was already written.
    for (int q = 0; q < 40; ++q) EXPECT_NEAR(ribbon[q * 6].x + ribbon[q * 6 + 1].x, 2 * 62.5f, 1e-2f) << q;
}

// A closed tube seen from a few places and bent between frames: the ribbon of
// its indexed triangles is, byte for byte and in order, the ribbon of the same
// triangles written out three vertices each. The edges of an index array are
// worked out once and kept, so this also holds for a second frame, a second
// index array of the same length, and an index past the vertices.
TEST(SilhouetteIndexed, SameRibbonAsTheTrianglesWrittenOut) {
    constexpr int kRings = 12, kSegments = 8;
    std::vector<TVertex> v;
    // Refills v with the same 96 vertices in the same order, so the index arrays stay valid after
    // each bend. The normals remain those of the straight tube.
    auto place = [&](float bend) {
        v.clear();
        for (int r = 0; r < kRings; ++r)
            for (int k = 0; k < kSegments; ++k) {
                const float a = 6.2831853f * float(k) / kSegments, y = float(r) / (kRings - 1) - 0.5f;
                const float c = std::cos(a), n = std::sin(a);
                TVertex x{};
                // The bend grows with the square of the height: at 0.4 the ends, where y is -0.5
                // and 0.5, move by 0.1 and the middle hardly moves.
                x.x = 0.2f * c + bend * y * y;
                x.y = y;
                x.z = 0.2f * n;
                x.nx = c;
                x.nz = n;
                v.push_back(x);
            }
    };
    std::vector<uint16_t> tube;
    for (int r = 0; r + 1 < kRings; ++r)
        for (int k = 0; k < kSegments; ++k) {
            // The modulo closes the tube: in the last segment of a ring, k = 7, the neighbour b is
            // the ring's first vertex again.
            const int a = r * kSegments + k, b = r * kSegments + (k + 1) % kSegments;
            // Two triangles for each patch between neighbouring rings. Both use the edge from a +
            // kSegments to b, so each patch also has an inner edge shared by two triangles.
            for (int i : {a, a + kSegments, b, b, a + kSegments, b + kSegments}) tube.push_back(uint16_t(i));
        }
    std::vector<uint16_t> turned = tube;  // the same triangles, each started at its second corner
    // Turns (a, b, c) into (b, c, a), which keeps the winding. The array has the same length as
    // tube but different contents, so edges looked up by length alone would be the wrong ones.
    for (size_t t = 0; t + 2 < turned.size(); t += 3) std::rotate(&turned[t], &turned[t + 1], &turned[t + 3]);
    std::vector<uint16_t> outside = tube;
    // The vertices are numbered 0 to 95, so 96 is the first index past them. Entry 7 is the middle
    // corner of the third triangle, the one that must drop out.
    outside[7] = uint16_t(kRings * kSegments);  // skips its triangle

    TMat4 view, projection;
    projection.PerspectiveFov(0.1f, 10.0f, 1.0f, 4.0f / 3.0f);
    const struct {
        const char* label;
        const std::vector<uint16_t>* indices;
        float bend, eyeX, eyeY;
    } cases[] = {{"first frame", &tube, 0.0f, 0.0f, 0.0f},
                 {"bent", &tube, 0.4f, 0.0f, 0.0f},
                 {"from the side", &tube, 0.4f, 0.7f, 0.3f},
                 {"corners turned", &turned, 0.4f, 0.7f, 0.3f},
                 {"index past the end", &outside, 0.2f, -0.5f, 0.1f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        place(c.bend);
        // The view stays identity and the tube is moved instead: 2 away from the eye, and sideways
        // by the case's offsets. The last row of the matrix holds the translation.
        TMat4 world;
        world.m[3][0] = c.eyeX;
        world.m[3][1] = c.eyeY;
        world.m[3][2] = 2.0f;
        TSilhouette s(3.0f, TColor(0, 0, 0, 1), world, view, projection, TRect(0, 0, 640, 480));
        int count = 0;
        const T2dVertex* ribbon =
            s.Build(v.data(), int(v.size()), c.indices->data(), int(c.indices->size()), &count);
        // Copied before the second Build, because the pointer leads to memory that s manages and s
        // is about to build again.
        const std::vector<T2dVertex> indexed(ribbon, ribbon + count);
        std::vector<TVertex> written;
        for (size_t t = 0; t + 2 < c.indices->size(); t += 3) {
            const std::vector<uint16_t>& i = *c.indices;
            // Leaves out the same triangles that the indexed Build has to skip, so both ribbons
            // start from equal input. Reading v without this check would go past its end.
            if (i[t] >= v.size() || i[t + 1] >= v.size() || i[t + 2] >= v.size()) continue;
            for (int k = 0; k < 3; ++k) written.push_back(v[i[t + size_t(k)]]);
        }
        int plainCount = 0;
        ribbon = s.Build(written.data(), int(written.size()), nullptr, 0, &plainCount);
        // Two empty ribbons would also match, so the case must first prove that there is something
        // to compare.
        ASSERT_GT(count, 0);
        // Must hold before the byte comparison, which reads count vertices from both ribbons.
        ASSERT_EQ(count, plainCount);
        EXPECT_EQ(std::memcmp(indexed.data(), ribbon, sizeof(T2dVertex) * size_t(count)), 0);
    }
}

// ------------------------------------------------------- toon path, cube map

TEST_F(Effects3d, ToonDrawUsesTheDeviceProgramWithStagesZeroTwoAndThree) {
    // The cube map comes into being at a restore that follows a reset. The toon program needs it,
    // so both events are sent before the draw.
    impl().HandleDeviceEvent(kDeviceReset);
    impl().HandleDeviceEvent(kDeviceRestored);
    ASSERT_NE(impl().GetNormalizationCubeMap(), nullptr);
    auto ramp = std::make_shared<TestTexture>(*rec, TestTexture::kManaged, 4, 1);
    auto surface = std::make_shared<TestTexture>(*rec, TestTexture::kManaged, 2, 2);
    // The textures are not loaded through the manager here, so their state is set by hand to let
    // the effect use them.
    ramp->SetState(TAsset::kLoaded);
    surface->SetState(TAsset::kLoaded);
    auto toon = CreateToonShadingEffect();
    toon->SetTexture(surface);
    toon->SetRampTexture(ramp);
    LightDesc light = Light(0.8f);
    light.direction = TVec3(0.0f, -1.0f, 0.0f);
    toon->SetLight(0, &light);
    MaterialDesc material;
    material.diffuse = TColor(0.5f, 0.25f, 1.0f, 1.0f);
    toon->SetMaterial(material);
    // Without this the scene's lights would fill the free places after the effect's own, and the
    // light count below would not be 1.
    data().globalStateBlock.lights.clear();

    std::vector<TVertex> v = Mesh();
    ASSERT_TRUE(r->BeginDraw());
    ASSERT_TRUE(r->Begin3d());
    r->SetEffect(toon);
    TMat4 world;
    // A scale other than 1 tells the matrices apart: with the other transforms at identity the
    // combined one shows 2 and the inverse world 0.5.
    world.Scale(2.0f, 2.0f, 2.0f);
    r->SetWorldMatrix(world);
    r->DrawVertices(kPrimTriangleList, TVertexSet::FromVertices(v.data(), 6));
    cache().Flush();
    ASSERT_EQ(Draws(), 1u);
    const gpu::NullDevice::DrawRecord& d = null->Draws()[0];
    EXPECT_TRUE(d.toonProgram);
    EXPECT_EQ(d.format, gpu::VertexFormat::Lit);
    // The draw's plain texture slot holds the cube map here; the ramp and the surface have slots
    // of their own.
    EXPECT_EQ(d.texture, impl().GetNormalizationCubeMap());
    EXPECT_EQ(d.ramp, ramp->Device());
    EXPECT_EQ(d.surface, surface->Device());
    EXPECT_EQ(d.toon.lightCount, 1u);
    // The program gets the vector towards the light, so the direction (0, -1, 0) arrives as y = 1.
    EXPECT_EQ(d.toon.lightVectors[0][1], 1.0f);  // minus the direction
    EXPECT_EQ(d.toon.lightVectors[0][3], 1.0f);
    EXPECT_EQ(d.toon.lightDiffuse[0].r, 0.8f);
    EXPECT_EQ(d.toon.materialDiffuse.b, 1.0f);
    // The colour comes from the material but the alpha does not: the material set above has alpha
    // 1.
    EXPECT_EQ(d.toon.materialDiffuse.a, 0.4f);
    EXPECT_FLOAT_EQ(d.toon.inverseWorld.m[0], 0.5f);
    EXPECT_FLOAT_EQ(d.toon.worldViewProjection.m[0], 2.0f);
    EXPECT_EQ(rec->GetSamplerState(3, gpu::SamplerState::AddressU),
              static_cast<uint32_t>(gpu::TextureAddress::Wrap));
    EXPECT_EQ(rec->GetSamplerState(3, gpu::SamplerState::MinFilter),
              static_cast<uint32_t>(gpu::TextureFilter::Linear));

    // The next plain draw leaves the program and binds its own texture again.
    auto plain = CreateT3dEffect();
    // The same surface as in the toon draw, now expected in the slot where the cube map was; a
    // binding left over from the toon path would show up there.
    plain->SetTexture(surface);
    r->SetEffect(plain);
    r->DrawVertices(kPrimTriangleList, TVertexSet::FromVertices(v.data(), 6));
    cache().Flush();
    ASSERT_EQ(Draws(), 2u);
    EXPECT_FALSE(null->Draws()[1].toonProgram);
    EXPECT_EQ(null->Draws()[1].texture, surface->Device());
    r->End3d();
    r->EndDraw();
}

struct CubeCase {
    const char* name;
    // Sent to the renderer one by one in this order. The order is what counts: 2, 1, 0 leaves a
    // cube map and 2, 0 does not.
    std::vector<int> events;
    // Whether there is a cube map after the last event; the states in between are not checked.
    bool exists;
};

class CubeMapLife : public Effects3d, public ::testing::WithParamInterface<CubeCase> {};

TEST_P(CubeMapLife, FollowsTheDeviceEvents) {
    for (int e : GetParam().events) r->GetImpl()->HandleDeviceEvent(e);
    EXPECT_EQ(r->GetImpl()->GetNormalizationCubeMap() != nullptr, GetParam().exists);
}

const CubeCase kCubeCases[] = {
    {"MadeAtRestoreAfterReset", {2, 1, 0}, true},
    {"NotWithoutAPrecedingReset", {2, 0}, false},
    {"ReleasedWhenLost", {2, 1, 0, 4}, false},
    {"ReleasedWhenDestroyed", {2, 1, 0, 3}, false},
    {"MadeAgainAfterTheNextReset", {2, 1, 0, 4, 1, 0}, true},
    {"KeptOverAnotherRestore", {2, 1, 0, 0}, true},
};

INSTANTIATE_TEST_SUITE_P(Events, CubeMapLife, ::testing::ValuesIn(kCubeCases),
                         [](const ::testing::TestParamInfo<CubeCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(Effects3d, CubeMapFacesHoldUnitVectorsTowardsTheirTexels) {
    impl().HandleDeviceEvent(kDeviceReset);
    impl().HandleDeviceEvent(kDeviceRestored);
    // A pointer obtained after both events, since the map does not exist before the restore.
    gpu::GpuTexture* cube = impl().GetNormalizationCubeMap();
    ASSERT_NE(cube, nullptr);
    EXPECT_TRUE(cube->IsCube());
    EXPECT_EQ(cube->GetWidth(), 128u);
    // Face centres point along their axis: +x is (253, 127, 126) in 0..253 steps.
    EXPECT_EQ(NormalizationTexel(0, 64, 64) & 0xFF0000u, 253u << 16);
    // Blue holds z, and the centre of face 5 looks along -z, which is stored as 0, the lowest
    // step.
    EXPECT_EQ(NormalizationTexel(5, 64, 64) & 0xFFu, 0u);
    for (int face = 0; face < 6; ++face) {
        gpu::LockedRect rect;
        ASSERT_EQ(cube->LockRect(rect, gpu::Lock::ReadOnly, static_cast<gpu::CubeFace>(face)),
                  gpu::Result::Ok);
        // Takes texels at the borders of a face as well as inside it, where an error in the
        // mapping from texel to direction would show most.
        for (uint32_t t : {0u, 37u, 127u})
            for (uint32_t s : {0u, 64u, 127u}) {
                // The pitch is in bytes and a texel has 4, so it is divided to step over rows,
                // which may be longer than 128 texels.
                const uint32_t got =
                    static_cast<const uint32_t*>(rect.bits)[t * (static_cast<uint32_t>(rect.pitch) / 4) + s];
                // Alpha is forced to 0xFF on the side of the texture, so the comparison covers the
                // stored vector and not what the format keeps as alpha.
                EXPECT_EQ(got | 0xFF000000u, NormalizationTexel(face, s, t)) << face << " " << s << "," << t;
            }
        // Each face is locked by itself and must be unlocked by the same face number before the
        // loop moves on.
        cube->UnlockRect(static_cast<gpu::CubeFace>(face));
    }
}

}  // namespace
