// Model descriptions: what a table gives, where the model matrix puts a
// point, the camera's look-at, the light that follows the model, the 3D
// tween target and the material and light pushed into the meshes.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>

#include "core/model3d/ListWalk.h"
#include "core/model3d/TModelInstance.h"
#include "core/render/T3dEffect.h"
#include "lib/visuals/ModelInfo.h"
#include "lib/visuals/TM_Transform3D.h"
#include "tests/core/render/support/TextureTestSupport.h"
#include "tests/lib/visuals/ModelTestSupport.h"

namespace zvlib::test {
namespace {

using VO50::TColor;

constexpr float kHalfPi = 1.5707964f;

// The tolerance absorbs the rounding of sines and cosines: a quarter turn in float leaves tiny
// values where the exact result is 0.
void ExpectNear(const TVec3& got, const TVec3& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// Compared exactly, because colours are stored as given and not computed. The label tells which of
// several colours failed, as the reported line is in here.
void ExpectColor(const TColor& got, const TColor& want, const char* what) {
    EXPECT_EQ(got.r, want.r) << what;
    EXPECT_EQ(got.g, want.g) << what;
    EXPECT_EQ(got.b, want.b) << what;
    EXPECT_EQ(got.a, want.a) << what;
}

// Pins down the values that hold when a key is absent. Material and light differ here: the
// material's ambient and specular start at zero, the light's at white.
TEST(ModelInfoDescription, AnEmptyTableGivesTheDefaults) {
    LuaTables lua;
    const ModelInfo m(lua.Table("{}"));
    EXPECT_FALSE(m.modelInstance);
    EXPECT_TRUE(m.modelName.IsEmpty());
    ExpectNear(m.scale, TVec3(1, 1, 1), "scale");
    ExpectNear(m.cameraUp, TVec3(0, 1, 0), "camera up");
    ExpectNear(m.cameraTarget, TVec3(0, 0, 1), "camera target");
    // Looking from the origin along +z with +y up: the view changes nothing.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(m.viewMatrix.m[r][c], r == c ? 1.0f : 0.0f) << r << c;
    ExpectColor(m.material.diffuse, TColor(1, 1, 1, 1), "material diffuse");
    ExpectColor(m.material.ambient, TColor(0, 0, 0, 0), "material ambient");
    ExpectColor(m.material.specular, TColor(0, 0, 0, 0), "material specular");
    ExpectColor(m.material.emissive, TColor(0, 0, 0, 0), "material emissive");
    EXPECT_EQ(m.material.power, 10.0f);
    EXPECT_EQ(m.light.type, 0);
    ExpectColor(m.light.diffuse, TColor(1, 1, 1, 1), "light diffuse");
    ExpectColor(m.light.ambient, TColor(1, 1, 1, 1), "light ambient");
    ExpectColor(m.light.specular, TColor(1, 1, 1, 1), "light specular");
    EXPECT_EQ(m.light.range, 0.0f);
    EXPECT_EQ(m.light.enabled, 1);
    EXPECT_TRUE(m.lightFollows);
    EXPECT_EQ(m.nearPlane, 0.1f);
    EXPECT_EQ(m.farPlane, 100.0f);
    EXPECT_EQ(m.fieldOfView, kHalfPi);
    EXPECT_EQ(m.aspect, 0.0f);
}

// A key that is present replaces the whole default, so a short list fills up with zeros and not
// with the default's remaining entries. Keys outside the supported set are ignored without harm to
// the others.
TEST(ModelInfoDescription, KeysAreReadWithMissingEntriesZeroAndTheFixedValuesKept) {
    LuaTables lua;
    const ModelInfo m(lua.Table(R"({
        material_diffuse = { 1, 0.5 }, material_ambient = { 0.1, 0.2, 0.3, 0.4 },
        material_specular = { 0.5, 0.5, 0.5, 1 }, material_emit = { 0, 0, 1, 1 },
        light_follows = false, light_attenuation = { 0.5, 0.25, 9 },
        light_translation = { 1, 2, 3 }, light_orientation = { 0, -1 },
        light_diffuse = { 0.5, 0.5, 0.5, 1 }, light_ambient = { 0.25 }, light_specular = { 0, 1, 0, 1 },
        scale = { 2 }, camera_up = { 1, 0, 0 },
        material_power = 50, light_type = 1, light_range = 7, light_theta = 1, light_phi = 2,
        near_plane = 1, far_plane = 2, fov = 0.5, aspect = 2 })"));
    ExpectColor(m.material.diffuse, TColor(1, 0.5f, 0, 0), "diffuse: missing blue and alpha are 0");
    ExpectColor(m.material.ambient, TColor(0.1f, 0.2f, 0.3f, 0.4f), "ambient");
    ExpectColor(m.material.specular, TColor(0.5f, 0.5f, 0.5f, 1), "specular");
    ExpectColor(m.material.emissive, TColor(0, 0, 1, 1), "emissive");
    EXPECT_FALSE(m.lightFollows);
    EXPECT_EQ(m.light.attenuation0, 0.5f);
    EXPECT_EQ(m.light.attenuation1, 0.25f);
    // The table's third entry, 9, is not taken over; only the first two attenuation values come
    // from the description.
    EXPECT_EQ(m.light.attenuation2, 0.0f);
    ExpectNear(m.light.position, TVec3(1, 2, 3), "light position");
    // The list has two entries, so z becomes 0.
    ExpectNear(m.light.direction, TVec3(0, -1, 0), "light direction");
    ExpectColor(m.light.diffuse, TColor(0.5f, 0.5f, 0.5f, 1), "light diffuse");
    ExpectColor(m.light.ambient, TColor(0.25f, 0, 0, 0), "light ambient");
    ExpectColor(m.light.specular, TColor(0, 1, 0, 1), "light specular");
    // The default scale is 1 on each axis, but { 2 } gives 2, 0, 0: the missing entries do not
    // fall back to 1.
    ExpectNear(m.scale, TVec3(2, 0, 0), "scale");
    ExpectNear(m.cameraUp, TVec3(1, 0, 0), "camera up");
    // Power, light kind, range, cone and projection keep their fixed values.
    EXPECT_EQ(m.material.power, 10.0f);
    EXPECT_EQ(m.light.type, 0);
    EXPECT_EQ(m.light.range, 0.0f);
    EXPECT_EQ(m.light.theta, 0.0f);
    EXPECT_EQ(m.light.phi, 0.0f);
    EXPECT_EQ(m.nearPlane, 0.1f);
    EXPECT_EQ(m.farPlane, 100.0f);
    EXPECT_EQ(m.fieldOfView, kHalfPi);
    EXPECT_EQ(m.aspect, 0.0f);
}

// ------------------------------------------------------------ model matrix

struct PlaceCase {
    // Also becomes part of the test's name, so it must be unique within its suite and hold only
    // letters, digits and underscores.
    const char* name;
    const char* keys;
    TVec3 point, expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the name in place of
// the raw bytes of the struct.
void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class ModelMatrix : public ::testing::TestWithParam<PlaceCase> {};

// Checks the order of the steps with one point: add the origin, scale, roll, pitch, yaw,
// translate. For the case with origin, scale and translation, (0, 1, 1) becomes (1, 1, 1), then
// (2, 3, 4), then (2, 3, 9).
TEST_P(ModelMatrix, APointLandsAtPointPlusOriginScaledTurnedAndMoved) {
    LuaTables lua;
    const ModelInfo m(lua.Table(std::string("{ ") + GetParam().keys + " }"));
    ExpectNear(m.modelMatrix.TransformPoint(GetParam().point), GetParam().expected, GetParam().name);
}

// Cases with two steps use values for which the swapped order would give another point. Scaling x
// by 2 and then rolling takes (1, 0, 0) to (0, 2, 0); rolling first would end at (0, 1, 0). In the
// last case the origin gives (1, 0, 0), the scale (2, 0, 0), the yaw (0, 0, -2) and the
// translation (0, 0, 3).
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelMatrix,
    ::testing::Values(
        PlaceCase{"NothingLeavesThePoint", "", {1, 2, 3}, {1, 2, 3}},
        PlaceCase{"TranslationMoves", "translation = { 1, -2, 5 }", {1, 0, 0}, {2, -2, 5}},
        // The origin is added before the scale, the translation after it.
        PlaceCase{"OriginIsScaledTranslationIsNot",
                  "origin = { 1, 0, 0 }, scale = { 2, 3, 4 }, translation = { 0, 0, 5 }",
                  {0, 1, 1},
                  {2, 3, 9}},
        // Yaw a quarter turn about y takes +x to -z (left-handed).
        PlaceCase{"YawTurnsAboutY", "orientation = { 0, 1.5707964, 0 }", {1, 0, 0}, {0, 0, -1}},
        PlaceCase{"PitchTurnsAboutX", "orientation = { 1.5707964, 0, 0 }", {0, 1, 0}, {0, 0, 1}},
        PlaceCase{"RollTurnsAboutZ", "orientation = { 0, 0, 1.5707964 }", {1, 0, 0}, {0, 1, 0}},
        // Roll first, then pitch: +x rolls to +y, which pitches to +z.
        PlaceCase{"RollComesBeforePitch", "orientation = { 1.5707964, 0, 1.5707964 }", {1, 0, 0}, {0, 0, 1}},
        // Pitch before yaw: +y pitches to +z, which yaws to +x.
        PlaceCase{"PitchComesBeforeYaw", "orientation = { 1.5707964, 1.5707964, 0 }", {0, 1, 0}, {1, 0, 0}},
        PlaceCase{"ScaleBeforeTurn",
                  "scale = { 2, 1, 1 }, orientation = { 0, 0, 1.5707964 }",
                  {1, 0, 0},
                  {0, 2, 0}},
        PlaceCase{"TurnBeforeTranslation",
                  "orientation = { 0, 1.5707964, 0 }, origin = { 1, 0, 0 }, scale = { 2, 2, 2 }, translation "
                  "= { 0, 0, 5 }",
                  {0, 0, 0},
                  {0, 0, 3}}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ the camera

struct CameraCase {
    const char* name;
    const char* keys;
    // Must agree with the keys, including defaults for keys left out: the first case names no
    // target and so expects (0, 0, 1).
    TVec3 eye, target, up;  // the camera as given
};

void PrintTo(const CameraCase& c, std::ostream* os) {
    *os << c.name;
}

class CameraLookAt : public ::testing::TestWithParam<CameraCase> {};

// Builds the expected camera axes from the case's own vectors and checks them against the view
// matrix, so no matrix entries have to be written out by hand.
TEST_P(CameraLookAt, TheEyeGoesToTheOriginTheTargetAheadAndUpStaysUp) {
    LuaTables lua;
    const CameraCase& c = GetParam();
    const ModelInfo m(lua.Table(std::string("{ ") + c.keys + " }"));
    const TVec3 toTarget = c.target - c.eye;
    // The view only turns and moves, so the target must keep its distance from the eye. For the
    // slanted case the offset is (-3, -2, 4), which gives the root of 29, about 5.39.
    const float distance = std::sqrt(TVec3::Dot(toTarget, toTarget));
    ExpectNear(m.viewMatrix.TransformPoint(c.eye), TVec3(0, 0, 0), "eye");
    ExpectNear(m.viewMatrix.TransformPoint(c.target), TVec3(0, 0, distance), "target");
    // A step up from the eye is seen above the centre; a step to the right
    // (up x forward, left-handed) to its right.
    TVec3 forward = toTarget;
    forward.Normalize();
    // Normalized below because the cross product is shorter than 1 when up and forward are not at
    // right angles. From the side, up (0, 1, 0) and forward (-1, 0, 0) give right (0, 0, 1).
    TVec3 right = TVec3::Cross(c.up, forward);
    right.Normalize();
    // The given up vector may lean towards the view direction, as in the slanted case. This one is
    // perpendicular to forward and right, and has length 1 because both of them do.
    const TVec3 up = TVec3::Cross(forward, right);
    ExpectNear(m.viewMatrix.TransformPoint(c.eye + up), TVec3(0, 1, 0), "up");
    ExpectNear(m.viewMatrix.TransformPoint(c.eye + right), TVec3(1, 0, 0), "right");
}

// The case from above needs its own up vector: it looks straight down, so the default (0, 1, 0)
// would be parallel to the view and give no right axis.
INSTANTIATE_TEST_SUITE_P(
    Cases, CameraLookAt,
    ::testing::Values(
        CameraCase{"BackedOff", "camera_translation = { 0, 0, -5 }", {0, 0, -5}, {0, 0, 1}, {0, 1, 0}},
        CameraCase{"FromTheSide",
                   "camera_translation = { 5, 0, 0 }, camera_target = { 0, 0, 0 }",
                   {5, 0, 0},
                   {0, 0, 0},
                   {0, 1, 0}},
        CameraCase{"FromAboveWithZUp",
                   "camera_translation = { 1, 4, 2 }, camera_target = { 1, 0, 2 }, camera_up = { 0, 0, 1 }",
                   {1, 4, 2},
                   {1, 0, 2},
                   {0, 0, 1}},
        CameraCase{"Slanted",
                   "camera_translation = { 1, 2, 3 }, camera_target = { -2, 0, 7 }, camera_up = { 0, 1, 0 }",
                   {1, 2, 3},
                   {-2, 0, 7},
                   {0, 1, 0}}),
    [](const ::testing::TestParamInfo<CameraCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ light and tween target

TEST(ModelInfoLight, AFollowingLightMovesWithTheModelAndAFixedOneStays) {
    LuaTables lua;
    // The light ends at (0, 5, 0) and not at (2, 5, 0), so the initial translation is not added to
    // it.
    ModelInfo follows(lua.Table("{ translation = { 2, 0, 0 }, light_translation = { 0, 5, 0 } }"));
    ModelInfo fixed(
        lua.Table("{ translation = { 2, 0, 0 }, light_translation = { 0, 5, 0 }, light_follows = false }"));
    // The light's own key places it, wherever the model was put first.
    ExpectNear(follows.light.position, TVec3(0, 5, 0), "after reading");

    // Both models go from x 2 to x 3. The following light moves by that difference of 1, not by
    // the new position.
    follows.SetTranslation(3, 0, 0);
    fixed.SetTranslation(3, 0, 0);
    ExpectNear(follows.light.position, TVec3(1, 5, 0), "model moved by (1, 0, 0)");
    ExpectNear(fixed.light.position, TVec3(0, 5, 0), "fixed light");

    TM_Transform3D target(&follows);
    // The model goes from (3, 0, 0) to (3, -1, 0) and then to (3, -1, 2), so the light gets -1 in
    // y and 2 in z.
    target.SetY(-1);
    target.SetZ(2);
    ExpectNear(follows.light.position, TVec3(1, 4, 2), "one component at a time");
    // The step back from (3, -1, 2) is (-3, 1, -2), which takes the light from (1, 4, 2) to (-2,
    // 5, 0). The offset from model to light is the same before and after.
    target.SetPosition(TVec3(0, 0, 0));
    ExpectNear(follows.light.position, TVec3(-2, 5, 0), "back to the origin");
    // With the translation back at zero and no other keys set, the matrix leaves the point where
    // it is.
    ExpectNear(follows.modelMatrix.TransformPoint(TVec3(1, 1, 1)), TVec3(1, 1, 1), "matrix rebuilt");
}

struct AlphaCase {
    const char* name;
    // The value handed to SetAlpha and the value expected after limiting it: 1.5 is stored as 1,
    // -0.2 as 0.
    float set, stored;
};

void PrintTo(const AlphaCase& c, std::ostream* os) {
    *os << c.name;
}

class Transform3DAlpha : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(Transform3DAlpha, TheDiffuseAlphaIsKeptInZeroToOne) {
    LuaTables lua;
    // Four different components, none of them 0 or 1, so that a write to the wrong one shows up.
    // The starting alpha of 0.5 differs from each stored value, so a setter that did nothing would
    // fail too.
    ModelInfo m(lua.Table("{ material_diffuse = { 0.2, 0.4, 0.6, 0.5 } }"));
    TM_Transform3D target(&m);
    target.SetAlpha(GetParam().set);
    EXPECT_EQ(m.material.diffuse.a, GetParam().stored);
    EXPECT_EQ(target.GetAlpha(), GetParam().stored);
    ExpectColor(m.material.diffuse, TColor(0.2f, 0.4f, 0.6f, GetParam().stored), "colour untouched");
}

INSTANTIATE_TEST_SUITE_P(Cases, Transform3DAlpha,
                         ::testing::Values(AlphaCase{"AboveOne", 1.5f, 1.0f},
                                           AlphaCase{"BelowZero", -0.2f, 0.0f},
                                           AlphaCase{"Inside", 0.25f, 0.25f}, AlphaCase{"One", 1.0f, 1.0f}),
                         [](const ::testing::TestParamInfo<AlphaCase>& info) {
                             return std::string(info.param.name);
                         });

struct SetterCase {
    const char* name;
    // Wraps the call in a function, so that setters with one float, three floats or a vector share
    // a single test body.
    std::function<void(TM_Transform3D&)> set;
    TVec3 point, expected;
};

void PrintTo(const SetterCase& c, std::ostream* os) {
    *os << c.name;
}

class Transform3DSetters : public ::testing::TestWithParam<SetterCase> {};

// Only the matrix is checked, not the stored fields: a setter that kept its value without
// rebuilding the matrix would leave the point unmoved and fail.
TEST_P(Transform3DSetters, EachChangeRebuildsTheModelMatrix) {
    LuaTables lua;
    ModelInfo m(lua.Table("{}"));
    TM_Transform3D target(&m);
    GetParam().set(target);
    ExpectNear(m.modelMatrix.TransformPoint(GetParam().point), GetParam().expected, GetParam().name);
}

// The scale cases use (1, 1, 1), so an axis that should stay alone is seen as well. The rotation
// cases repeat the quarter turns of the matrix test: x turns +y to +z, y turns +x to -z, z turns
// +x to +y.
INSTANTIATE_TEST_SUITE_P(
    Cases, Transform3DSetters,
    ::testing::Values(
        SetterCase{"SetX", [](TM_Transform3D& t) { t.SetX(3); }, {0, 0, 0}, {3, 0, 0}},
        SetterCase{"SetPosition", [](TM_Transform3D& t) { t.SetPosition(1, 2, 3); }, {1, 1, 1}, {2, 3, 4}},
        SetterCase{"SetScaleX", [](TM_Transform3D& t) { t.SetScaleX(2); }, {1, 1, 1}, {2, 1, 1}},
        SetterCase{"SetScaleY", [](TM_Transform3D& t) { t.SetScaleY(2); }, {1, 1, 1}, {1, 2, 1}},
        SetterCase{"SetScaleZ", [](TM_Transform3D& t) { t.SetScaleZ(2); }, {1, 1, 1}, {1, 1, 2}},
        SetterCase{"SetScale", [](TM_Transform3D& t) { t.SetScale(2, 3, 4); }, {1, 1, 1}, {2, 3, 4}},
        SetterCase{"SetRotationX", [](TM_Transform3D& t) { t.SetRotationX(kHalfPi); }, {0, 1, 0}, {0, 0, 1}},
        SetterCase{"SetRotationY", [](TM_Transform3D& t) { t.SetRotationY(kHalfPi); }, {1, 0, 0}, {0, 0, -1}},
        SetterCase{"SetRotationZ", [](TM_Transform3D& t) { t.SetRotationZ(kHalfPi); }, {1, 0, 0}, {0, 1, 0}},
        SetterCase{"SetRotation",
                   [](TM_Transform3D& t) { t.SetRotation(TVec3(0, 0, kHalfPi)); },
                   {1, 0, 0},
                   {0, 1, 0}}),
    [](const ::testing::TestParamInfo<SetterCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ pushing into the meshes

class ModelInfoApply : public ::testing::Test {
protected:
    void SetUp() override {
        world.UseNullDevice();
        const std::string bytes = TinySceneBytes();
        // The file has to be in place before a test builds its ModelInfo, since the model is
        // looked up by this path.
        world.files.Add("models/tiny.p3d", VO50::test::Bytes(bytes.begin(), bytes.end()));
    }

    // The first mesh entry's 3D effect.
    static VO50::T3dEffect* Effect(ModelInfo& m) {
        VO50::T3dEffect* effect = nullptr;
        VO50::WalkList(m.modelInstance->GetMeshData(), [&](VO50::TModel::TModelMeshData& entry) {
            // The walk goes on after a match, so the check on effect keeps the first one. The kind
            // is tested before the cast because an entry may have no effect or one of another
            // type.
            if (!effect && entry.effect && entry.effect->IsKindOf(VO50::T3dEffect::TypeId()))
                effect = static_cast<VO50::T3dEffect*>(entry.effect.get());
        });
        return effect;
    }
    // Apply inside a frame's 3D block.
    void Draw(ModelInfo& m) {
        // A failed ASSERT leaves only this helper, not the calling test, whose next checks still
        // run.
        ASSERT_TRUE(world.renderer->BeginDraw());
        ASSERT_TRUE(world.renderer->Begin3d());
        m.Apply();
        world.renderer->End3d();
        world.renderer->EndDraw();
    }

    // Members are destroyed in reverse order, so the world goes last, after the Lua tables and the
    // loaders. A ModelInfo local to a test is gone before any of them.
    VO50::test::TextureWorld world;
    ModelLoaders loaders;
    LuaTables lua;
};

// Follows the effect's changed flag through four draws: a first one that must set it, an identical
// one that must not, then one after a new alpha and one after a moved light.
TEST_F(ModelInfoApply, MaterialAndLightArePushedOnlyWhenTheyDiffer) {
    // The ghost's mesh is empty: nothing is drawn, so only the
    // description touches the effect's changed flag.
    ModelInfo m(lua.Table(R"({ model = "models/tiny.p3d<Ghost>", material_diffuse = { 1, 0, 0, 1 },
                                material_emit = { 0, 0, 0.5, 1 }, light_orientation = { 0, 0, 1 } })"));
    ASSERT_TRUE(m.modelInstance);
    VO50::T3dEffect* effect = Effect(m);
    ASSERT_NE(effect, nullptr) << world.files.Log();
    // Called for its side effect: it resets the flag, while PeekDirty only looks. Without it a
    // flag left over from loading would pass for a push by the first draw.
    effect->IsDirty();
    ASSERT_FALSE(effect->PeekDirty());

    Draw(m);
    EXPECT_TRUE(effect->PeekDirty()) << "first draw pushes";
    EXPECT_EQ(effect->GetMaterial(), m.material);
    EXPECT_EQ(effect->GetLight(0), m.light);

    // Reset once more, as the first draw left the flag set and the next check would fail on it.
    effect->IsDirty();
    Draw(m);
    EXPECT_FALSE(effect->PeekDirty()) << "the same description again pushes nothing";

    // A tween's fade pushes the new alpha with the rest of the material.
    TM_Transform3D target(&m);
    // The description's alpha was 1, so 0.5 is a real difference. Only the description changes
    // here; the effect gets the value with the next Apply.
    target.SetAlpha(0.5f);
    Draw(m);
    EXPECT_TRUE(effect->PeekDirty());
    EXPECT_EQ(effect->GetMaterial().diffuse.a, 0.5f);

    // So does a light that followed the model.
    effect->IsDirty();
    // The light follows by default, so moving the model from x 0 to 1 changes the light's position
    // too, and that alone must trigger a push.
    target.SetX(1);
    Draw(m);
    EXPECT_TRUE(effect->PeekDirty());
    EXPECT_EQ(effect->GetLight(0).position.x, 1.0f);
}

TEST_F(ModelInfoApply, TheModelIsDrawnWithTheDescriptionsMatrices) {
    ModelInfo m(lua.Table(R"({ model = "models/tiny.p3d<Tiny>", translation = { 0, 0, 2 },
                                camera_translation = { 0, 0, -1 } })"));
    ASSERT_TRUE(m.modelInstance);
    Draw(m);
    // Compared entry by entry without tolerance, since the instance should hold the same matrix
    // and not one computed again.
    const TMat4& t = m.modelInstance->GetTransform();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(t.m[r][c], m.modelMatrix.m[r][c]) << r << c;
    // The frame is opened by hand this time, because Draw closes its 3D block before returning and
    // the view and projection are to be read while it is open.
    ASSERT_TRUE(world.renderer->BeginDraw());
    ASSERT_TRUE(world.renderer->Begin3d());
    m.Apply();
    const TMat4 view = world.renderer->GetViewMatrix();
    // The last row holds the translation. With the eye at z -1 the world origin lies one unit
    // ahead, hence +1.
    EXPECT_EQ(view.m[3][2], 1.0f) << "the camera one unit back";
    // A 90 degree field of view: the projection's y scale is 1.
    EXPECT_NEAR(world.renderer->GetProjectionMatrix().m[1][1], 1.0f, 1e-6f);
    world.renderer->End3d();
    world.renderer->EndDraw();
}

}  // namespace
}  // namespace zvlib::test
