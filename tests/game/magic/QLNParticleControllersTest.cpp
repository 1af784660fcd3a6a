// The magic tab's particle functions: the stretch values a flow particle
// reads (only active stretches are picked, a reversed stretch is read from
// its side end), the explosion points handed over in turn and cleared once
// read, and the velocity turned toward a target.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/particles/TLuaParticleSystem.h"
#include "core/particles/TParticleCollection.h"
#include "core/script/lua/TScript.h"
#include "game/magic/MagicSides.h"
#include "game/magic/QLNParticleAssignVelocity.h"
#include "game/magic/QLNParticleExplodeController.h"
#include "game/magic/QLNParticleSplineController.h"
#include "tests/game/magic/MagicViewTestSupport.h"

namespace velmora::test {
namespace {

using VO50::TVec2;
using Value = QLNParticleSplineController::SplineFunction::Value;

// The stretch values take no arguments, so Read evaluates them on an empty stack. A refusal is
// reported as a failure and gives an empty list.
class ParticleControllers : public MagicViewFixture {
protected:
    // The value a new particle reads under the name.
    Floats Read(QLNParticleSplineController& c, Value v) {
        std::optional<Floats> got = Eval(*c.GetFunction(v));
        EXPECT_TRUE(got.has_value());
        return got.value_or(Floats{});
    }
};

// Ten long, with offsets (1, 2) at the start and (3, 4) at the side end, kept different so that a
// swap shows. The controller shares the returned object, so a test can change it after adding it.
MagicSplinePtr Stretch(TVec2 from, int side, bool active, bool reversed = false) {
    auto s = std::make_shared<MagicTileSpline>(from, side, 10.0f, TVec2(1, 2), TVec2(3, 4));
    s->active = active;
    s->reversed = reversed;
    return s;
}

TEST_F(ParticleControllers, NewFlowParticlesArePlacedOnlyOnActiveStretchesAboutEquallyOften) {
    QLNParticleSplineController c;
    c.AddSplines({Stretch({0, 0}, kSideRight, false), Stretch({100, 0}, kSideRight, true),
                  Stretch({200, 0}, kSideRight, false)});
    c.AddSplines({Stretch({300, 0}, kSideRight, true), Stretch({400, 0}, kSideRight, true)});
    c.PickSpline();
    // Indices run on across both AddSplines calls: the first batch holds 0 to 2, so the second
    // batch's two stretches are 3 and 4.
    EXPECT_EQ(c.eligible, (std::vector<int>{1, 3, 4}));
    std::map<float, int> starts;
    for (int i = 0; i < 3000; ++i) {
        // Reading kStart makes a fresh pick, and the values read after it belong to that pick, so
        // a particle has to read its start first.
        const Floats start = Read(c, Value::kStart);
        ++starts[start[0]];
        // The other values describe the stretch just picked.
        EXPECT_EQ(Read(c, Value::kEnd), (Floats{start[0] + 10.0f, 0.0f}));
    }
    ASSERT_EQ(starts.size(), 3u);
    for (float x : {100.0f, 300.0f, 400.0f}) {
        // An even pick gives each stretch about 1000 of the 3000 reads with a standard deviation
        // near 26, so a margin of 150 does not fail by chance.
        EXPECT_GT(starts[x], 850) << x;
        EXPECT_LT(starts[x], 1150) << x;
    }
}

TEST_F(ParticleControllers, AReversedStretchIsReadFromItsSideEndAndSwapsItsOffsets) {
    QLNParticleSplineController c;
    auto s = Stretch({50, 50}, kSideTop, true, true);
    s->colourCountMin = 2;
    s->colourCountMax = 4;
    c.AddSplines({s});
    c.PickSpline();
    EXPECT_EQ(Read(c, Value::kStart), (Floats{50, 40}));
    EXPECT_EQ(Read(c, Value::kEnd), (Floats{50, 50}));
    EXPECT_EQ(Read(c, Value::kStartOffset), (Floats{3, 4}));
    EXPECT_EQ(Read(c, Value::kEndOffset), (Floats{1, 2}));
    // Reversing swaps the ends and the offsets but leaves the colour counts in order: the minimum
    // stays 2 and the maximum 4.
    EXPECT_EQ(Read(c, Value::kColorCountMin), (Floats{2}));
    EXPECT_EQ(Read(c, Value::kColorCountMax), (Floats{4}));
    s->reversed = false;
    // The flag is looked up at each read, so flipping it takes effect without adding the stretch
    // again.
    EXPECT_EQ(Read(c, Value::kStart), (Floats{50, 50}));
    EXPECT_EQ(Read(c, Value::kEnd), (Floats{50, 40}));
    EXPECT_EQ(Read(c, Value::kStartOffset), (Floats{1, 2}));
}

TEST_F(ParticleControllers, WithoutActiveStretchesTheFirstIsReadAndWithoutAnyAllValuesAreZero) {
    QLNParticleSplineController c;
    c.AddSplines({Stretch({7, 8}, kSideLeft, false), Stretch({70, 80}, kSideLeft, false)});
    EXPECT_EQ(c.PickSpline(), 0);
    EXPECT_EQ(Read(c, Value::kStart), (Floats{7, 8}));
    c.ClearSplines();
    for (int v = 0; v < 6; ++v) {
        const Floats got = Read(c, Value(v));
        // The values before kColorCountMin are pairs and the rest single numbers; an empty
        // controller keeps those sizes, so a particle still gets as many floats as it expects.
        EXPECT_EQ(got, Floats(v >= Value::kColorCountMin ? 1u : 2u, 0.0f))
            << QLNParticleSplineController::kNames[v];
    }
}

TEST_F(ParticleControllers, ExplosionPointsAreHandedOutFromIndexOneWithTheirColours) {
    QLNParticleExplodeController c;
    c.Add({1, 1}, 0);
    c.Add({2, 2}, 3);
    c.Add({3, 3}, 4);
    std::vector<float> xs, colours;
    for (int i = 0; i < 6; ++i) {
        // The position read steps the shared cursor and then reads; the colour read takes the
        // cursor where it stands. The position must therefore come first, and a cursor starting at
        // 0 visits indices 1, 2, 0.
        xs.push_back(Eval(*c.positionFunction)->at(0));
        colours.push_back(Eval(*c.colorFunction)->at(0));
    }
    EXPECT_EQ(xs, (std::vector<float>{2, 3, 1, 2, 3, 1}));
    EXPECT_EQ(colours, (std::vector<float>{3, 4, 0, 3, 4, 0}));

    // One point serves every particle; none gives (0, 0) in no colour.
    c.Clear();
    c.Add({5, 6}, 2);
    EXPECT_EQ(*Eval(*c.positionFunction), (Floats{5, 6}));
    EXPECT_EQ(*Eval(*c.positionFunction), (Floats{5, 6}));
    EXPECT_EQ(*Eval(*c.colorFunction), (Floats{2}));
    c.Clear();
    EXPECT_EQ(*Eval(*c.positionFunction), (Floats{0, 0}));
    EXPECT_EQ(*Eval(*c.colorFunction), (Floats{5}));
}

TEST_F(ParticleControllers, AColourReadWithTheCursorPastTheColoursIsNoColour) {
    QLNParticleExplodeController c;
    c.positions = {{1, 1}, {2, 2}, {3, 3}};
    c.colours = {1};
    c.cursor = 2;
    // Index 2 lies past the single colour, so the answer is 5, the value for no colour, instead of
    // a read beyond the list.
    EXPECT_EQ(*Eval(*c.colorFunction), (Floats{5}));
    // A cursor left beyond a shorter batch starts it again from index 0.
    c.colours = {1, 2, 3};
    c.positions.resize(2);
    c.cursor = 5;
    // The position read puts the cursor back to 0, and the colour read that follows takes its
    // index from there.
    EXPECT_EQ(*Eval(*c.positionFunction), (Floats{1, 1}));
    EXPECT_EQ(*Eval(*c.colorFunction), (Floats{1}));
}

TEST_F(ParticleControllers, TheScriptIsToldHowManyPointsWaitUntilParticlesHaveReadThem) {
    QLNParticleExplodeController c;
    VO50::TLuaParticleSystem system;
    system.ResetScript();
    // Both names must be registered before LoadScript, whose top-level code passes dLocus and
    // dColor to Init as it runs.
    system.AddDataMember("dLocus", c.positionFunction.get());
    system.AddDataMember("dColor", c.colorFunction.get());
    // Each frame the script makes one particle per waiting point; each
    // particle takes its point and colour.
    ASSERT_TRUE(system.LoadScript(
        "gActive = 0 pTint = Allocate(1) SetNumParticles(50) pPosition:Init(dLocus) pTint:Init(dColor) "
        "function Update() if gActive > 0 then CreateParticles(gActive) end end"));
    auto frame = [&] {
        // The count has to be set before Update, since the script's own Update reads gActive in
        // the same frame to decide how many particles to make.
        c.SetActiveCount(system);
        system.Update(16);
        return system.GetScript()->GetGlobalNumber("gActive");
    };
    c.Add({10, 0}, 1);
    c.Add({20, 0}, 2);
    // Twice without a particle made in between: the points stay.
    c.SetActiveCount(system);
    EXPECT_EQ(system.GetScript()->GetGlobalNumber("gActive"), 2.0);
    EXPECT_EQ(frame(), 2.0);  // now the particles read them
    // Position x (the record's first float) and the colour (the script's
    // first own member, after the renderer's ten floats).
    std::vector<std::vector<float>> made;
    for (float* r : system.GetCollection()->GetLiveList()) made.push_back({r[0], r[10]});
    // The cursor steps before reading, so the first particle took index 1, (20, 0) in colour 2,
    // and the second wrapped to index 0.
    EXPECT_EQ(made, (std::vector<std::vector<float>>{{20, 2}, {10, 1}}));
    // Points added in the frame their batch was read go with it.
    c.Add({30, 0}, 3);
    // The particles have read the batch, so SetActiveCount empties both lists before it counts.
    // The point at 30 is dropped unread, no particle is made, and the two live ones remain.
    EXPECT_EQ(frame(), 0.0);
    EXPECT_TRUE(c.positions.empty());
    EXPECT_TRUE(c.colours.empty());
    EXPECT_EQ(system.GetParticleCount(), 2);
    c.Add({40, 0}, 4);
    EXPECT_EQ(frame(), 1.0);
    EXPECT_EQ(system.GetParticleCount(), 3);
}

// The arguments are the particle's position and then its velocity; an empty result means the
// function must refuse them.
struct VelocityCase {
    const char* name;
    TVec2 target;
    std::vector<Floats> args;
    std::optional<Floats> result;
};

class AssignVelocity : public ParticleControllers, public ::testing::WithParamInterface<VelocityCase> {};

TEST_P(AssignVelocity, TurnsTheVelocityTowardTheTargetKeepingItsSpeed) {
    QLNParticleAssignVelocity f;
    EXPECT_EQ(f.target, QLNParticleAssignVelocity::kNoTarget);
    f.target = GetParam().target;
    const std::optional<Floats> got = Eval(f, GetParam().args);
    // Both must agree on refusal first, so that past the next line the expected result is known to
    // hold a value too.
    ASSERT_EQ(got.has_value(), GetParam().result.has_value());
    if (!got) return;
    ASSERT_EQ(got->size(), 2u);
    EXPECT_NEAR((*got)[0], (*GetParam().result)[0], 1e-5f);
    EXPECT_NEAR((*got)[1], (*GetParam().result)[1], 1e-5f);
}

const TVec2 kNone = QLNParticleAssignVelocity::kNoTarget;
// The result is the direction to the target times the old speed: from (5, 5) to (2, 1) is (-3,
// -4), length 5, and the velocity (6, 8) has speed 10, giving (-6, -8). At the target there is no
// direction, so the velocity becomes zero. The last four cases are refused for having other than
// two arguments or one that is not two floats.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssignVelocity,
    ::testing::Values(VelocityCase{"NoTargetKeepsTheVelocity", kNone, {{5, 5}, {0, 3}}, Floats{0, 3}},
                      VelocityCase{"TargetToTheRight", {15, 5}, {{5, 5}, {0, 3}}, Floats{3, 0}},
                      VelocityCase{"TargetUpAndLeft", {2, 1}, {{5, 5}, {6, 8}}, Floats{-6, -8}},
                      VelocityCase{"AtTheTarget", {5, 5}, {{5, 5}, {0, 3}}, Floats{0, 0}},
                      VelocityCase{"OneArgument", {15, 5}, {{5, 5}}, std::nullopt},
                      VelocityCase{"ThreeArguments", {15, 5}, {{5, 5}, {0, 3}, {1, 1}}, std::nullopt},
                      VelocityCase{"AScalarPosition", {15, 5}, {{5}, {0, 3}}, std::nullopt},
                      VelocityCase{"A3dVelocity", {15, 5}, {{5, 5}, {0, 3, 0}}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::test
