// Tween targets, instructions and steps: the 2D target's matrix changes,
// the easing curves, instruction and step timing, relative changes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "lib/frame/TM_Instruction.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace zvlib::test {
namespace {

using VO50::TColor;
using VO50::TDrawSpec;
using VO50::TVec2;

// Where the spec's matrix takes a point.
TVec2 Map(const TDrawSpec& spec, float x, float y) {
    // Only the matrix is applied, so this shows what a setter did to it apart from the values the
    // target stores.
    return spec.matrix.TransformPoint(TVec2(x, y));
}

TEST(TweenTarget2D, ScaleChangesApplyAsRatiosOfTheStoredScale) {
    SpecTarget t;
    // A position of (10, 20) shows whether scaling leaves the translation alone: (3, 4) at scale 2
    // goes to (10 + 6, 20 + 8).
    t.spec = TDrawSpec(TVec2(10, 20), 1.0f, 1.0f, 0);
    EXPECT_EQ(t->GetScale(), TVec3(1, 1, 1));

    t->SetScale(2, 2, 1);
    EXPECT_EQ(Map(t.spec, 3, 4), TVec2(16, 28));  // about its own translation
    t->SetScale(1, 1, 1);
    EXPECT_EQ(Map(t.spec, 3, 4), TVec2(13, 24));  // back exactly (factors 0.5)

    // The two axes are set one after the other to show that each setter multiplies its own axis
    // only: (1, 1) goes to (10 + 2, 20 + 3).
    t->SetScaleY(3);
    t->SetScaleX(2);  // the x axis doubles, y stays tripled
    EXPECT_EQ(t->GetScale(), TVec3(2, 3, 1));
    EXPECT_EQ(Map(t.spec, 1, 1), TVec2(12, 23));

    t->SetScaleZ(5);  // stored only
    EXPECT_EQ(Map(t.spec, 1, 1), TVec2(12, 23));

    // A stored 0 takes the new value itself as the factor.
    SpecTarget zero;
    // The ratio of new to stored scale would divide by zero here. The matrix still has its factor
    // of 1, so taking 0.5 as the factor gives 0.5.
    zero->scale.x = 0.0f;
    zero->SetScaleX(0.5f);
    EXPECT_FLOAT_EQ(zero.spec.matrix.m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(zero->GetScaleX(), 0.5f);

    SpecTarget uniform;
    uniform->SetUniformScale(4);
    EXPECT_EQ(uniform->GetScale(), TVec3(4, 4, 4));
    EXPECT_EQ(Map(uniform.spec, 1, 2), TVec2(4, 8));
}

TEST(TweenTarget2D, RotationIsInTurnsAndOnlyZTurnsTheMatrix) {
    SpecTarget t;
    t->SetRotationZ(0.25f);  // -pi/2: the x axis turns to -y
    const TVec2 p = Map(t.spec, 1, 0);
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, -1.0f, 1e-6f);
    // The setter takes an absolute rotation, so 0 has to undo the quarter turn already in the
    // matrix.
    t->SetRotationZ(0.0f);
    EXPECT_NEAR(Map(t.spec, 1, 0).x, 1.0f, 1e-6f);
    EXPECT_NEAR(Map(t.spec, 1, 0).y, 0.0f, 1e-6f);

    const VO50::TMat3 before = t.spec.matrix;
    t->SetRotationX(0.3f);
    t->SetRotationY(0.6f);
    EXPECT_EQ(t->GetRotation(), TVec3(0.3f, 0.6f, 0.0f));
    // Comparing bytes rather than values within a tolerance catches even a rounding change from
    // turning about x or y.
    EXPECT_EQ(std::memcmp(&before, &t.spec.matrix, sizeof before), 0);
}

TEST(TweenTarget2D, PositionAlphaAndAnchor) {
    SpecTarget t;
    t->SetPosition(TVec3(5, 6, 1));
    EXPECT_EQ(Map(t.spec, 0, 0), TVec2(5, 6));
    EXPECT_EQ(t->GetPosition(), TVec3(5, 6, 1));
    for (float alpha : {1.5f, -0.2f}) {  // stored unclamped
        t->SetAlpha(alpha);
        EXPECT_EQ(t.spec.alpha, alpha);
        EXPECT_EQ(t->GetAlpha(), alpha);
    }

    t->width = 100;
    t->height = 50;
    // The low two bits of the code choose left, middle or right, and the next two choose top,
    // middle or bottom. Code 6 is 4 + 2: middle row, right column, so (100, 25) for a 100 by 50
    // target.
    const struct {
        int code;
        TVec2 origin;
    } cases[] = {{0, {0, 0}},    {1, {50, 0}}, {2, {100, 0}}, {4, {0, 25}},   {5, {50, 25}},
                 {6, {100, 25}}, {8, {0, 50}}, {9, {50, 50}}, {10, {100, 50}}};
    for (const auto& c : cases) {
        // No valid code gives (-1, -1) for this size, so an origin left over from the case before
        // cannot pass for a result.
        t.spec.origin = TVec2(-1, -1);
        t->SetAnchor(c.code);
        EXPECT_EQ(t.spec.origin, c.origin) << "code " << c.code;
    }
    // Codes with a column or row of 3 name no anchor and must leave the origin as it was.
    for (int code : {3, 7, 11, 12}) {
        t.spec.origin = TVec2(-1, -1);
        t->SetAnchor(code);
        EXPECT_EQ(t.spec.origin, TVec2(-1, -1)) << "code " << code;
    }
}

TEST(TweenEasing, CurvesAtListedFractions) {
    // Kind 0 is linear, 1 starts slowly, 2 starts fast, and 3 is slow at both ends and symmetric
    // about one half. The unlisted kinds 7 and -1 give the same values as 3.
    const struct {
        int kind;
        float t, expected;
    } cases[] = {
        {0, 0.3f, 0.3f},     {1, 0.5f, 0.0497f},   {1, 0.75f, 0.5248f}, {2, 0.25f, 0.9052f},
        {2, 0.5f, 0.9951f},  {3, 0.25f, 0.0452f},  {3, 0.5f, 0.5f},     {3, 0.75f, 0.9548f},
        {7, 0.25f, 0.0452f}, {-1, 0.75f, 0.9548f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(EaseProgress(c.kind, c.t), c.expected, 1e-4f) << "kind " << c.kind << " at " << c.t;
    // A curve must begin at exactly 0, or a tween would jump on its first frame; at 1 a rounding
    // error is allowed.
    for (int kind : {1, 2, 3}) {
        EXPECT_EQ(EaseProgress(kind, 0.0f), 0.0f) << kind;
        EXPECT_NEAR(EaseProgress(kind, 1.0f), 1.0f, 1e-6f) << kind;
    }
}

TEST(TweenInstruction, AlphaFromTheCurrentValue) {
    SpecTarget t;
    t->SetAlpha(0.3f);
    // The end value comes before the start value in this constructor. The start is read as 0.3
    // when the fade starts, so halfway is 0.3 + 0.7 / 2 = 0.65.
    TM_Alpha fade(1000, 0, 1.0f, kCurrentValue, 0);
    fade.Start(t.get());
    EXPECT_TRUE(fade.Update(500));
    EXPECT_FLOAT_EQ(t->GetAlpha(), 0.65f);
    EXPECT_FALSE(fade.Update(1000));
    // The end is compared exactly because it has to be the given value, with no rounding from the
    // interpolation.
    EXPECT_EQ(t->GetAlpha(), 1.0f);
    EXPECT_FALSE(fade.Update(4000));
    EXPECT_EQ(t->GetAlpha(), 1.0f);
}

TEST(TweenInstruction, KindSevenMovesAsKindThree) {
    SpecTarget a, b;
    TM_Move seven(400, true, TVec2(0, 0), TVec2(100, 40), 0, 7);
    TM_Move three(400, true, TVec2(0, 0), TVec2(100, 40), 0, 3);
    seven.Start(a.get());
    three.Start(b.get());
    for (uint32_t at : {0u, 100u, 250u, 399u}) {
        seven.Update(at);
        three.Update(at);
        EXPECT_EQ(a->GetPosition(), b->GetPosition()) << at;
    }
}

TEST(TweenInstruction, RelativeRotationsAddToWhereverTheTargetIs) {
    SpecTarget t;
    t->SetRotationZ(0.1f);
    // With false the change is relative: each update adds only what is new since its last one, so
    // two rotations can share a target. Halfway they have added -0.125 and 0.25 to the 0.1 the
    // target began with.
    TM_Rotate quarter(200, false, -0.25f, 0.0f, 0, 0);
    TM_Rotate other(200, false, 0.5f, 0.0f, 0, 0);
    quarter.Start(t.get());
    other.Start(t.get());
    quarter.Update(100);
    other.Update(100);
    EXPECT_NEAR(t->GetRotationZ(), 0.1f - 0.125f + 0.25f, 1e-6f);
    // An update past the duration adds just the rest of the change; 300 of 200 ms must not
    // overshoot.
    EXPECT_FALSE(quarter.Update(300));
    EXPECT_FALSE(other.Update(300));
    EXPECT_NEAR(t->GetRotationZ(), 0.1f - 0.25f + 0.5f, 1e-6f);
    // The matrix turned by the same amount: 0.35 turns.
    const float radians = -0.35f * 6.2831855f;
    const TVec2 p = Map(t.spec, 1, 0);
    EXPECT_NEAR(p.x, std::cos(radians), 1e-5f);
    EXPECT_NEAR(p.y, std::sin(radians), 1e-5f);
}

TEST(TweenInstruction, ScaleAndColour) {
    SpecTarget t;
    // The start scale is read from the target as 1, so half of the way to 3 is 2 on all three
    // axes.
    TM_Scale grow(100, 3.0f, kCurrentValue, 0, 0);
    grow.Start(t.get());
    EXPECT_TRUE(grow.Update(50));
    EXPECT_EQ(t->GetScale(), TVec3(2, 2, 2));
    EXPECT_FALSE(grow.Update(100));
    EXPECT_EQ(Map(t.spec, 1, 1), TVec2(3, 3));

    t.spec.color = TColor(1, 1, 1, 1);
    // Only the end colour is given; the fade runs from the colour the spec has at Start, so that
    // has to be set first.
    TM_FadeColor dark(100, TColor(0, 0, 0, 1));
    dark.Start(t.get());
    EXPECT_TRUE(dark.Update(50));
    EXPECT_NEAR(t.spec.color.r, 0.5f, 1e-6f);
    EXPECT_FALSE(dark.Update(100));
    EXPECT_EQ(t.spec.color, TColor(0, 0, 0, 1));
}

TEST(TweenStep, DelaysZeroAndFiveHundredRunForSevenHundredMilliseconds) {
    SpecTarget t;
    TM_Step step;
    auto* move = new TM_Move(300, true, TVec2(0, 0), TVec2(300, 0), 0, 0);
    auto* fade = new TM_Alpha(200, 500, 0.0f, 1.0f, 0);
    step.Add(move);
    step.Add(fade);
    step.Start(t.get());

    // The clock begins at 10000 to show that the step counts from its first update, not from zero.
    // The fade's time counts from the end of its delay, not from the frame that first runs it: at
    // 10520 it is 20 ms into 200, so alpha is 0.9.
    const struct {
        uint32_t now;
        bool going;
        float x, alpha;
        size_t waiting, running;
    } frames[] = {
        {10000, true, 0, 1, 1, 1},       // first update: start time
        {10150, true, 150, 1, 1, 1},     // the fade still waits
        {10300, true, 300, 1, 1, 0},     // the move writes its end and ends
        {10499, true, 300, 1, 1, 0},     //
        {10520, true, 300, 0.9f, 0, 1},  // first frame at or past 500: the fade's first update
        {10699, true, 300, 0.005f, 0, 1},
        {10700, false, 300, 0, 0, 0},  // ends in the call that writes the end value
    };
    for (const auto& f : frames) {
        EXPECT_EQ(step.Update(f.now), f.going) << f.now;
        EXPECT_FLOAT_EQ(t->GetX(), f.x) << f.now;
        EXPECT_NEAR(t->GetAlpha(), f.alpha, 1e-5f) << f.now;
        EXPECT_EQ(step.waiting.size(), f.waiting) << f.now;
        EXPECT_EQ(step.running.size(), f.running) << f.now;
    }
    EXPECT_EQ(t->GetAlpha(), 0.0f);  // exact
}

TEST(TweenStep, ZeroLengthChangeEndsAtTheFirstUpdate) {
    SpecTarget t;
    TM_Step step;
    step.Add(new TM_Move(0, true, TVec2(0, 0), TVec2(7, 9), 0, 3));
    step.Start(t.get());
    // With no duration there is no fraction to divide out, so the first update has to write the
    // end and finish, whatever the clock says.
    EXPECT_FALSE(step.Update(5000));
    EXPECT_EQ(t->GetPosition(), TVec3(7, 9, 1));
}

TEST(TweenStep, MovesFromTheCurrentPositionReadAtStart) {
    SpecTarget t;
    t->SetPosition(40, 50, 1);
    TM_Step step;
    auto* a = new TM_Move(100, true, TVec2(kCurrentValue, kCurrentValue), TVec2(0, 0), 0, 0);
    auto* b = new TM_Move(100, true, TVec2(kCurrentValue, kCurrentValue), TVec2(80, 50), 0, 0);
    step.Add(a);
    step.Add(b);
    step.Start(t.get());
    // Both moves read their start before either has written a position, so the second does not
    // begin where the first has put the target.
    EXPECT_EQ(a->start, TVec3(40, 50, 1));
    EXPECT_EQ(b->start, TVec3(40, 50, 1));

    // Reset replays the same start and end.
    step.Update(1000);
    step.Update(1100);
    // Both moves write the same target in the order they were added, so the position of the last
    // one stands.
    EXPECT_EQ(t->GetPosition(), TVec3(80, 50, 1));
    step.Reset();
    EXPECT_EQ(step.startTime, 0u);
    // A start time of 0 makes this update set the clock anew. The start recorded earlier is kept:
    // halfway from 40 to 80 is 60, while reading the position again would have left the target at
    // 80.
    step.Update(2000);
    step.Update(2050);
    EXPECT_EQ(t->GetPosition(), TVec3(60, 50, 1));
}

}  // namespace
}  // namespace zvlib::test
