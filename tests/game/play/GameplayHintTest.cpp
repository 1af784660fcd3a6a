// The HUD's hint meter on its own: filling from a saved level, the pulse
// while full (every frame with no pulse time), the highlight under the
// pointer within its half-open bounds, draining after a hint, a saved level
// outside the fillable rows or a rectangle of no height, and a description
// without its rectangles.

#include <gtest/gtest.h>

#include <string>

#include "game/play/GameplayHint.h"
#include "lib/frame/TransformManager.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace velmora::test {
namespace {

using zvlib::test::LuaTables;

// Bounds (40, 700) to (120, 800); fillable rows 20 (full) to 80 (empty).
std::string Meter(const std::string& times =
                      "timetocharge = 1000, timepulse = 100, timehilight = 50, "
                      "timetodrain = 200",
                  const std::string& source = "sourcerect = { x = 0, y = 20, w = 80, h = 60 }") {
    return "{ " + times +
           ", alphaminpulse = 0.4, x = 40, y = 700, bounds = { x = 0, y = 0, w = 80, h = 100 }, " + source +
           " }";
}

class HintMeterTest : public zvlib::test::TweenFixture {
protected:
    // One frame: the tweens, then the meter with the pointer at point.
    void Step(GameplayHint& meter, uint32_t ms, TVec2 point = TVec2(0, 0)) {
        Frame(ms);
        meter.Update(point);
    }
    // Tweens added since the last frame start now (a step's clock starts
    // at the first update it sees).
    void StartTweens() { Frame(0); }
    LuaTables lua;
};

TEST_F(HintMeterTest, AMeterLoadedAtTheTopIsChargedAndPulsesOnTheFirstFrame) {
    GameplayHint meter(lua(Meter()));
    meter.LoadLevel(20);
    EXPECT_EQ(meter.GetState(), GameplayHint::kCharged);
    EXPECT_TRUE(meter.IsCharged());
    meter.Update(TVec2(0, 0));
    EXPECT_EQ(meter.GetState(), GameplayHint::kPulsing);
    EXPECT_EQ(Manager().GetSequenceCount(&meter.GetPulseTransform()), 1u);
    StartTweens();
    Step(meter, 100);
    EXPECT_NEAR(meter.GetPulseTransform().GetAlpha(), 0.4f, 1e-5f);
    Step(meter, 50);   // the second half begins
    Step(meter, 100);  // back to 1, then the next pulse
    EXPECT_EQ(meter.GetState(), GameplayHint::kPulsing);
    EXPECT_NEAR(meter.GetPulseTransform().GetAlpha(), 1.0f, 1e-5f);
    EXPECT_EQ(Manager().GetSequenceCount(&meter.GetPulseTransform()), 1u);
}

TEST_F(HintMeterTest, ASavedLevelFillsOnForTheShareOfTheChargeTimeLeft) {
    struct Case {
        uint8_t saved;
        uint32_t fullAfter;  // ms
    };
    const Case cases[] = {{50, 500}, {80, 1000}, {65, 750}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.saved));
        GameplayHint meter(lua(Meter()));
        meter.LoadLevel(c.saved);
        EXPECT_EQ(meter.GetState(), GameplayHint::kMoving);
        EXPECT_EQ(meter.GetLevel(), c.saved);
        StartTweens();
        Step(meter, c.fullAfter / 2);
        EXPECT_NEAR(meter.GetLevel(), (c.saved + 20) / 2, 1);
        EXPECT_FALSE(meter.IsCharged());
        Step(meter, c.fullAfter / 2 - 1);
        EXPECT_FALSE(meter.IsCharged());
        Step(meter, 1);
        EXPECT_EQ(meter.GetLevel(), 20);
        EXPECT_TRUE(meter.IsCharged());
    }
}

TEST_F(HintMeterTest, ALevelOutsideTheFillableRowsIsHeldToThem) {
    {
        // Above the top (a fuller meter than full): full and charged.
        GameplayHint meter(lua(Meter()));
        meter.LoadLevel(5);
        EXPECT_EQ(meter.GetState(), GameplayHint::kCharged);
        EXPECT_EQ(meter.GetLevel(), 20);
    }
    {
        // Below the bottom: empty, filling over the whole charge time.
        GameplayHint meter(lua(Meter()));
        meter.LoadLevel(200);
        EXPECT_EQ(meter.GetLevel(), 80);
        StartTweens();
        Step(meter, 999);
        EXPECT_FALSE(meter.IsCharged());
        Step(meter, 1);
        EXPECT_TRUE(meter.IsCharged());
    }
    {
        // A rectangle of no height has nothing to fill: full.
        GameplayHint meter(
            lua(Meter("timetocharge = 1000", "sourcerect = { x = 0, y = 40, w = 80, h = 0 }")));
        meter.LoadLevel(40);
        EXPECT_EQ(meter.GetState(), GameplayHint::kCharged);
        meter.LoadLevel(90);
        EXPECT_EQ(meter.GetState(), GameplayHint::kCharged);
        EXPECT_EQ(meter.GetLevel(), 40);
    }
}

TEST_F(HintMeterTest, TheHighlightFadesInOnlyOverAPulsingMeterWithinItsHalfOpenBounds) {
    GameplayHint meter(lua(Meter()));
    meter.LoadLevel(50);  // filling
    meter.Update(TVec2(60, 720));
    EXPECT_FALSE(meter.IsHighlighted());
    meter.SetCharged(true);
    meter.Update(TVec2(60, 720));
    ASSERT_EQ(meter.GetState(), GameplayHint::kPulsing);
    struct Case {
        float x, y;
        bool inside;
    };
    const Case points[] = {
        {40, 700, true}, {119, 799, true}, {120, 750, false}, {60, 800, false}, {39, 700, false}};
    for (const Case& c : points) {
        meter.Update(TVec2(c.x, c.y));
        EXPECT_EQ(meter.IsHighlighted(), c.inside) << c.x << "," << c.y;
    }
    meter.Update(TVec2(60, 720));
    StartTweens();
    Step(meter, 50, TVec2(60, 720));
    EXPECT_NEAR(meter.GetHighlightTransform().GetAlpha(), 1.0f, 1e-5f);
    // Draining: the highlight goes, even under the pointer.
    meter.Drain();
    meter.Update(TVec2(60, 720));
    EXPECT_FALSE(meter.IsHighlighted());
    StartTweens();
    Step(meter, 50, TVec2(60, 720));
    EXPECT_NEAR(meter.GetHighlightTransform().GetAlpha(), 0.0f, 1e-5f);
}

TEST_F(HintMeterTest, WithNoPulseTimeThePulseStartsAgainEveryFrame) {
    GameplayHint meter(lua(Meter("timetocharge = 1000, timepulse = 0")));
    meter.SetCharged(true);
    for (int i = 0; i < 5; ++i) {
        meter.Update(TVec2(0, 0));
        EXPECT_EQ(meter.GetState(), GameplayHint::kPulsing) << i;
        Frame(16);
        EXPECT_EQ(meter.GetState(), GameplayHint::kPulsing) << i;  // its first frame
        Frame(16);
        EXPECT_EQ(meter.GetState(), GameplayHint::kCharged) << i;
    }
}

TEST_F(HintMeterTest, ADrainEmptiesFromTheTopWhateverTheLevelThenFillsAgain) {
    GameplayHint meter(lua(Meter()));
    meter.LoadLevel(50);
    StartTweens();
    Step(meter, 100);
    ASSERT_LT(meter.GetLevel(), 50);
    meter.Drain();
    meter.Update(TVec2(0, 0));
    EXPECT_EQ(meter.GetLevel(), 20);
    EXPECT_EQ(meter.GetState(), GameplayHint::kMoving);
    StartTweens();
    Step(meter, 100);
    EXPECT_NEAR(meter.GetLevel(), 50, 1);
    Frame(100);
    EXPECT_EQ(meter.GetState(), GameplayHint::kEmpty);
    meter.Update(TVec2(0, 0));  // filling from the bottom over the charge time
    EXPECT_EQ(meter.GetState(), GameplayHint::kMoving);
    StartTweens();
    meter.Update(TVec2(0, 0));
    EXPECT_EQ(meter.GetLevel(), 80);
    Step(meter, 500);
    EXPECT_NEAR(meter.GetLevel(), 50, 1);
    Step(meter, 500);
    EXPECT_TRUE(meter.IsCharged());
}

// A drain eases in and out: a quarter of its time in, the level has gone
// much less than a quarter of the way down, three quarters in much more
// than three quarters. The pulse, caught halfway, fades out over its own
// time meanwhile; so does it when the meter is emptied without a drain.
TEST_F(HintMeterTest, ADrainEasesAtBothEndsAndThePulseFadesOutOverItsTime) {
    struct Case {
        const char* name;
        bool drain;
    };
    for (const Case c : {Case{"drain", true}, Case{"emptied", false}}) {
        SCOPED_TRACE(c.name);
        GameplayHint meter(lua(Meter("timetocharge = 1000, timepulse = 100, timetodrain = 400")));
        meter.LoadLevel(20);
        meter.Update(TVec2(0, 0));
        StartTweens();
        Step(meter, 50);
        const float caught = meter.GetPulseTransform().GetAlpha();
        ASSERT_GT(caught, 0.5f);
        ASSERT_LT(caught, 0.9f);
        if (c.drain)
            meter.Drain();
        else
            meter.SetCharged(false);
        meter.Update(TVec2(0, 0));
        StartTweens();
        Step(meter, 50);
        EXPECT_NEAR(meter.GetPulseTransform().GetAlpha(), caught / 2.0f, 0.05f);
        Step(meter, 50);
        EXPECT_EQ(meter.GetPulseTransform().GetAlpha(), 0.0f);
        EXPECT_EQ(Manager().GetSequenceCount(&meter.GetPulseTransform()), 0u);
        if (!c.drain) continue;
        // 100 of the drain's 400 ms have passed: rows 20 (full) to 80 (empty).
        EXPECT_LT(meter.GetLevel(), 26);
        Step(meter, 100);
        EXPECT_NEAR(meter.GetLevel(), 50, 1);
        Step(meter, 100);
        EXPECT_GT(meter.GetLevel(), 74);
        Frame(100);
        EXPECT_EQ(meter.GetState(), GameplayHint::kEmpty);
    }
}

TEST_F(HintMeterTest, AMeterWithoutItsRectanglesIsReportedAndStillWorks) {
    struct Case {
        const char* table;
        const char* line;
    };
    const Case cases[] = {
        {"{ timetocharge = 100, sourcerect = { x = 0, y = 0, w = 8, h = 8 } }",
         "ERROR:No bounds table for hintinfo!   FILE:gameplayhint LINE:41"},
        {"{ timetocharge = 100, bounds = { x = 0, y = 0, w = 8, h = 8 } }",
         "ERROR:No sourcerect table for hintinfo!   FILE:gameplayhint LINE:49"},
    };
    for (const Case& c : cases) {
        GameplayHint meter(lua(c.table));
        EXPECT_TRUE(log.Has(c.line)) << c.line;
        EXPECT_EQ(meter.GetBounds().right, 0);
        EXPECT_EQ(meter.GetParticles(), nullptr);
        meter.LoadLevel(30);
        meter.Update(TVec2(0, 0));
        meter.Drain();
        Step(meter, 200);
        meter.SetCharged(true);
        meter.Update(TVec2(0, 0));
        EXPECT_TRUE(meter.IsCharged());
        EXPECT_EQ(meter.GetCentre().x, 0);
    }
}

}  // namespace
}  // namespace velmora::test
