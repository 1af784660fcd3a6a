// The puzzles' rule sets on their own: the cloud gathering's solutions, the
// crystal star and its rounds, the horns' playback gate and the circle of
// lights, over a recording set of lights instead of drawn stones.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/puzzles/CircleOfLights.h"
#include "game/puzzles/CloudRules.h"
#include "game/puzzles/CrystalPattern.h"

namespace velmora::test {
namespace {

// Lights that only remember which are on, and log each change.
class RecordedLights : public PatternLights {
public:
    bool IsLit(int n) const override { return lit[size_t(n)]; }
    void LightForPlayback(int n, bool on) override {
        lit[size_t(n)] = on;
        log.push_back((on ? "+" : "-") + std::to_string(n));
    }
    void AllOff() override {
        for (bool& l : lit) l = false;
        log.push_back("off");
    }
    bool IsFlashing(int n) const override { return flashing == n; }
    bool IsShown(int n) const override { return lit[size_t(n)] && !glowComing[size_t(n)]; }
    bool lit[6] = {};
    // Lit, but no frame has drawn its glow up yet.
    bool glowComing[6] = {};
    int flashing = 0;
    std::vector<std::string> log;
};

std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

// --- cloud gathering --------------------------------------------------------------

TEST(CloudRulesTest, RotationsMatchOnlyAFourEntrySolutionOfTheSameValues) {
    struct Case {
        const char* name;
        std::vector<int> rotations;
        std::vector<int> solution;
        bool match;
        std::vector<bool> mismatched;
    } cases[] = {
        {"equal", {1, 0, 3, 2}, {1, 0, 3, 2}, true, {false, false, false, false}},
        {"two differ", {1, 1, 3, 0}, {1, 0, 3, 2}, false, {false, true, false, true}},
        {"three stones", {1, 0, 3}, {1, 0, 3, 2}, false, {false, false, false}},
        {"five stones", {1, 0, 3, 2, 0}, {1, 0, 3, 2}, false, {false, false, false, false, false}},
        {"no cloud left", {0, 0, 0, 0}, {}, false, {false, false, false, false}},
        {"no stones and no clouds", {}, {}, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<bool> mismatched;
        EXPECT_EQ(CloudRules::MatchesSolution(c.rotations, c.solution, mismatched), c.match) << c.name;
        EXPECT_EQ(mismatched, c.mismatched) << c.name;
    }
}

TEST(CloudRulesTest, TheCloudEventCarriesTheCloudNumberAndNeverReadsPastIt) {
    struct Case {
        const char* format;
        int number;
        const char* name;
    } cases[] = {
        {"cloud%d_gathered", 1, "cloud1_gathered"},
        {"cloud%02d", 3, "cloud03"},
        {"wind %i%%", 2, "wind 2%"},
        {"nonumber", 1, "nonumber"},
        // Not one integer: taken as it stands.
        {"cloud%s", 1, "cloud%s"},
        {"cloud%d%d", 1, "cloud%d%d"},
        {"cloud%n", 1, "cloud%n"},
        {"cloud%", 1, "cloud%"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CloudRules::CloudEventName(c.format, c.number).CStr(), c.name) << c.format;
}

TEST(CloudRulesTest, CloudsAreGatheredInTurnAndTheLastOrTheSkipCompletes) {
    CloudRules rules;
    rules.AddCloud({0, 1, 2, 3});
    rules.AddCloud({3, 3, 3, 3});
    rules.AddCloud({1, 1, 1, 1});
    EXPECT_TRUE(rules.MayTurnStones(false, false));
    ASSERT_TRUE(rules.BeginSolving());
    // Solving: the stones take no clicks and a second match starts nothing.
    EXPECT_FALSE(rules.MayTurnStones(false, false));
    EXPECT_FALSE(rules.BeginSolving());
    EXPECT_FALSE(rules.FinishCloud(false));
    EXPECT_EQ(rules.GetCurrent(), 1u);
    EXPECT_EQ(rules.CurrentSolution(), (std::vector<int>{3, 3, 3, 3}));
    EXPECT_FALSE(rules.MayTurnStones(true, false));
    EXPECT_FALSE(rules.MayTurnStones(false, true));
    // The skip ends the puzzle with the cloud under way.
    ASSERT_TRUE(rules.BeginSolving());
    EXPECT_TRUE(rules.FinishCloud(true));
    EXPECT_TRUE(rules.IsComplete());
    EXPECT_FALSE(rules.MayTurnStones(false, false));
}

TEST(CloudRulesTest, ASavedIndexIsHeldToTheCloudsThereAre) {
    struct Case {
        uint8_t saved;
        size_t current;
        bool complete;
    } cases[] = {{0, 0, false}, {2, 2, false}, {3, 3, true}, {200, 3, true}};
    for (const Case& c : cases) {
        CloudRules rules;
        for (int i = 0; i < 3; ++i) rules.AddCloud({0, 0, 0, 0});
        EXPECT_EQ(rules.Restore(c.saved), c.complete) << int(c.saved);
        EXPECT_EQ(rules.GetCurrent(), c.current) << int(c.saved);
        EXPECT_EQ(rules.GetSavedIndex(), uint8_t(c.current)) << int(c.saved);
    }
}

// --- crystal star -------------------------------------------------------------------

TEST(CrystalPatternTest, TheRoundsFollowTheStarAndCloseOnTheSixthStep) {
    const std::vector<std::vector<int>> expected = {
        {1, 4, 2, 5, 3, 1}, {2, 5, 3, 1, 4, 2}, {3, 1, 4, 2, 5, 3}, {4, 2, 5, 3, 1, 4}, {5, 3, 1, 4, 2, 5}};
    for (int first = 1; first <= 5; ++first) {
        std::vector<int> steps;
        for (int round = 0; round < 6; ++round) {
            steps = CrystalPattern::NextSteps(steps, first);
            EXPECT_EQ(steps.size(), size_t(round + 1));
        }
        EXPECT_EQ(steps, expected[size_t(first - 1)]) << "from " << first;
    }
}

TEST(CrystalPatternTest, EachRoundsBeamIsTheLineBetweenItsLastTwoCrystals) {
    // From 1: 1-4, 4-2, 2-5, 5-3 and, closing, 3-1.
    const char* beams[] = {"", "puzzlered", "puzzlewhite", "puzzleyellow", "puzzleblue", "puzzlegreen"};
    std::vector<int> steps;
    for (int round = 0; round < 6; ++round) {
        steps = CrystalPattern::NextSteps(steps, 1);
        CrystalPattern pattern;
        pattern.SetSteps(steps, 0, 0);
        EXPECT_STREQ(pattern.BeamEventName().CStr(), beams[round]) << "round " << round + 1;
    }
    CrystalPattern other;
    other.SetSteps({1, 2}, 0, 0);
    EXPECT_STREQ(other.BeamEventName().CStr(), "");
    EXPECT_STREQ(CrystalPattern::ColourName(4), "red");
    EXPECT_STREQ(CrystalPattern::ColourName(0), "");
}

TEST(CrystalPatternTest, APlaybackLightsEachStoneForItsTimeAfterTheIdleWait) {
    CrystalPattern pattern;
    pattern.SetSteps({2, 5}, 100, 200);
    RecordedLights lights;
    pattern.StartPlayback();
    pattern.UpdatePlayback(60, lights);  // idle 60
    pattern.UpdatePlayback(60, lights);  // idle 120
    EXPECT_TRUE(lights.log.empty());
    pattern.UpdatePlayback(100, lights);  // 2 lit: its time counts from the next update
    pattern.UpdatePlayback(100, lights);  // shown 100
    pattern.UpdatePlayback(100, lights);  // shown 200
    EXPECT_EQ(Joined(lights.log), "+2");
    pattern.UpdatePlayback(10, lights);  // past 200: 2 off, 5 on
    EXPECT_EQ(Joined(lights.log), "+2 -2 +5");
    pattern.UpdatePlayback(250, lights);
    EXPECT_EQ(Joined(lights.log), "+2 -2 +5 -5");
    EXPECT_FALSE(pattern.IsPlaying());
    // Held, nothing is shown.
    pattern.StartPlayback();
    pattern.SetHold(true);
    for (int i = 0; i < 10; ++i) pattern.UpdatePlayback(100, lights);
    EXPECT_EQ(lights.log.size(), 4u);
}

// A frame longer than a step's time (a slow machine, a load) that lights a
// stone counts none of its time for it: the stone is shown its whole time
// from the frame that first draws it, and the next one too.
TEST(CrystalPatternTest, AStoneLitByALongFrameIsShownItsWholeTimeAfterIt) {
    HornPattern pattern;
    pattern.SetSteps({2, 5}, 100, 200);
    RecordedLights lights;
    pattern.StartPlayback();
    pattern.UpdatePlayback(60, lights);
    pattern.UpdatePlayback(60, lights);  // idle done
    pattern.UpdatePlayback(900, lights);
    EXPECT_EQ(Joined(lights.log), "+2");
    pattern.UpdatePlayback(150, lights);  // shown 150 of its 200
    EXPECT_EQ(Joined(lights.log), "+2");
    pattern.UpdatePlayback(60, lights);
    EXPECT_EQ(Joined(lights.log), "+2 -2 +5");
    pattern.UpdatePlayback(900, lights);
    EXPECT_EQ(Joined(lights.log), "+2 -2 +5 -5");
}

// Frames longer than a step: a stone whose time is up stays lit until a
// frame has drawn its glow up, however long it has been lit, and only then
// gives way to the next.
TEST(CrystalPatternTest, AStoneGoesOutOnlyOnceAFrameHasDrawnItsGlowUp) {
    CrystalPattern pattern;
    pattern.SetSteps({2, 5}, 0, 200);
    RecordedLights lights;
    pattern.StartPlayback();
    pattern.UpdatePlayback(1500, lights);
    EXPECT_EQ(Joined(lights.log), "+2");
    lights.glowComing[2] = true;
    for (int i = 0; i < 3; ++i) pattern.UpdatePlayback(1500, lights);
    EXPECT_EQ(Joined(lights.log), "+2");
    lights.glowComing[2] = false;
    pattern.UpdatePlayback(1500, lights);
    EXPECT_EQ(Joined(lights.log), "+2 -2 +5");
    lights.glowComing[5] = true;
    pattern.UpdatePlayback(1500, lights);
    EXPECT_TRUE(pattern.IsPlaying());
    lights.glowComing[5] = false;
    pattern.UpdatePlayback(1500, lights);
    EXPECT_EQ(Joined(lights.log), "+2 -2 +5 -5");
    EXPECT_FALSE(pattern.IsPlaying());
}

TEST(CrystalPatternTest, AWrongStoneRestartsTheInputAndShowsThePatternAgain) {
    CrystalPattern pattern;
    pattern.SetSteps({3, 1, 4}, 0, 0);
    EXPECT_TRUE(pattern.CheckInput(3));
    EXPECT_TRUE(pattern.CheckInput(1));
    EXPECT_FALSE(pattern.CheckInput(5));
    EXPECT_EQ(pattern.GetInputPosition(), 0);
    EXPECT_TRUE(pattern.IsPlaying());
    // While it plays, clicks count for nothing.
    EXPECT_FALSE(pattern.CheckInput(3));
    RecordedLights lights;
    pattern.Reset(lights);
    EXPECT_FALSE(pattern.IsPlaying());
    EXPECT_EQ(Joined(lights.log), "off");
    for (int n : {3, 1, 4}) EXPECT_TRUE(pattern.CheckInput(n));
    EXPECT_TRUE(pattern.IsInputComplete());
}

TEST(CrystalPatternTest, AHornRoundWaitsForStoneOnesFlashAndCountsIdleTimeWhileHeld) {
    HornPattern pattern;
    pattern.SetSteps({4}, 100, 50);
    RecordedLights lights;
    pattern.StartPlayback();
    lights.flashing = 1;
    for (int i = 0; i < 5; ++i) pattern.UpdatePlayback(100, lights);
    EXPECT_TRUE(lights.log.empty());
    lights.flashing = 0;
    pattern.SetHold(true);
    pattern.UpdatePlayback(100, lights);  // held: idle 100
    EXPECT_TRUE(lights.log.empty());
    pattern.SetHold(false);
    pattern.UpdatePlayback(10, lights);  // idle done: 4 lit at once
    EXPECT_EQ(Joined(lights.log), "+4");
}

TEST(CrystalPatternTest, ARoundWithoutStepsPassesWithoutShowingAnything) {
    HornPattern pattern;
    pattern.SetSteps({}, 0, 0);
    RecordedLights lights;
    pattern.StartPlayback();
    pattern.UpdatePlayback(10, lights);
    EXPECT_TRUE(pattern.IsInputComplete());
    EXPECT_FALSE(pattern.IsPlaying());
    EXPECT_FALSE(pattern.CheckInput(1));
    EXPECT_TRUE(lights.log.empty());
}

// --- circle of lights ---------------------------------------------------------------

TEST(CircleOfLightsTest, TheCircleGoesRoundFromItsStartAndStopsThere) {
    CircleOfLights circle;
    circle.Configure(100, 2);
    circle.SetStart(3, true);
    circle.Start();
    // The update that starts it is the one whose frame first draws the start
    // stone: none of its time counts, however long.
    EXPECT_EQ(circle.Advance(500), CircleOfLights::kNothing);
    std::vector<int> flashed;
    int steps = 0;
    for (; steps < 100; ++steps) {
        const CircleOfLights::Step s = circle.Advance(50);
        if (s == CircleOfLights::kFlash) flashed.push_back(circle.Position());
        if (s == CircleOfLights::kFinished) break;
    }
    // Twice round past the start, every 100 ms.
    EXPECT_EQ(flashed, (std::vector<int>{4, 0, 1, 2, 3, 4, 0, 1, 2, 3}));
    EXPECT_EQ(steps, 21);
    EXPECT_FALSE(circle.IsRunning());
    EXPECT_EQ(circle.Position(), 3);
    EXPECT_EQ(circle.Advance(500), CircleOfLights::kNothing);
}

}  // namespace
}  // namespace velmora::test
