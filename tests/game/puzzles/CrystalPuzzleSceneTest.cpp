// The crystal puzzle played in the play window by clicks: the crystals
// placed on their daises, the circle of lights, six rounds repeated along
// the star with a line of light drawn after each, and the finale; a wrong
// crystal; the skip button. What the player sees is read back from the
// screen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/puzzles/CrystalPuzzleScene.h"
#include "tests/game/puzzles/PuzzleTestSupport.h"

namespace velmora::test {
namespace {

// The daises (top-left corners) and the middle of each line of the star,
// as tools/contentkit/recipes/puzzle_crystal.lua lays them out.
struct Dais {
    const char* colour;
    int x, y;
};
constexpr Dais kDaises[] = {
    {"green", 452, 62}, {"white", 248, 211}, {"blue", 326, 451}, {"red", 578, 451}, {"yellow", 656, 211}};
struct Line {
    const char* layer;
    int x, y;
};
constexpr Line kLines[] = {{"crystal_redbeam", 575, 331},
                           {"crystal_whitebeam", 473, 406},
                           {"crystal_yellowbeam", 512, 286},
                           {"crystal_bluebeam", 551, 406},
                           {"crystal_greenbeam", 449, 331}};

class CrystalPuzzle : public PuzzleLocationGl {
protected:
    CrystalPuzzleScene* Open() {
        gp = OpenOn("crystalpuzzle");
        return gp ? SceneOf<CrystalPuzzleScene>(gp, "crystalpuzzle") : nullptr;
    }
    // The player places the five crystals: a click on each dais.
    void PlaceCrystals(CrystalPuzzleScene* scene) {
        for (const Dais& d : kDaises) {
            ClickAt(d.x + 60, d.y + 75);
            Frames(20);
        }
        ASSERT_TRUE(Until([&] { return !scene->IsWaiting(); }))
            << "present " << int(scene->GetPresentMask()) << Log();
    }
    // Waits until the round's pattern has been shown, then clicks it back.
    void RepeatRound(CrystalPuzzleScene* scene) {
        const int round = scene->GetRound();
        const CrystalPattern& pattern = scene->GetPattern(round);
        ASSERT_TRUE(Until([&] { return !scene->GetCircle().IsRunning() && !pattern.IsPlaying(); }))
            << "round " << round;
        for (int n : pattern.GetSteps()) {
            const TVec2 p = scene->GetCrystal(n)->GetPosition();
            ClickAt(int(p.x), int(p.y));
        }
        EXPECT_TRUE(pattern.IsInputComplete()) << "round " << round;
        ASSERT_TRUE(Until([&] { return scene->GetRound() == round + 1; })) << "round " << round;
    }
    // The story events fired, in order.
    std::string Fired() { return LocationGlobal(gp, "gFired"); }

    PuzzleGameplay* gp = nullptr;
};

// The puzzles' test place (tests/data/puzzles) says nothing of its tables
// nor of the names they give.
TEST_F(CrystalPuzzle, ThePuzzlesPlaceSaysNothingOfItsTables) {
    const size_t before = Log().size();
    PuzzleGameplay* gp = OpenOn("crystalpuzzle");
    ASSERT_NE(gp, nullptr);
    const std::string log = Log().substr(before);
    EXPECT_EQ(log.find(std::string(gp->GetLocationFile().CStr()) + ":"), std::string::npos) << log;
}

TEST_F(CrystalPuzzle, PlacedCrystalsLightInACircleAndSixRoundsAlongTheStarDrawItsLinesThenTheFinale) {
    CrystalPuzzleScene* scene = Open();
    ASSERT_TRUE(scene);
    EXPECT_TRUE(scene->IsWaiting());
    std::vector<uint32_t> px = Screen();
    // The lines of an earlier visit stand until the puzzle starts.
    for (const Line& l : kLines) EXPECT_GT(Brightness(Pixel(px, l.x, l.y)), 450) << l.layer;
    // Clicks on a crystal do nothing while the puzzle waits.
    EXPECT_FALSE(scene->OnMouseDown(scene->GetCrystal(1)->GetPosition()));

    PlaceCrystals(scene);
    EXPECT_EQ(scene->GetPresentMask(), 0x1F);
    EXPECT_TRUE(scene->GetCircle().IsRunning());
    Frames(2);
    px = Screen();
    Shot(px, "crystal_circle");
    for (const Line& l : kLines) EXPECT_LT(Brightness(Pixel(px, l.x, l.y)), 300) << l.layer << " is off";

    // The first crystal is the circle's start; every round adds the next one
    // along the star.
    const int first = scene->GetPattern(0).GetSteps()[0];
    EXPECT_EQ(scene->GetCircle().StartIndex(), first - 1);
    std::vector<std::string> beams;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        EXPECT_EQ(scene->GetPattern(round).GetSteps(),
                  CrystalPattern::NextSteps(
                      round ? scene->GetPattern(round - 1).GetSteps() : std::vector<int>{}, first));
        if (round == 2) {
            Until([&] { return scene->GetPattern(2).IsPlaying() && !scene->GetCircle().IsRunning(); });
            Frames(25);
            Shot(Screen(), "crystal_playback");
        }
        RepeatRound(scene);
        if (round > 0) beams.push_back(scene->GetPattern(round).BeamEventName().CStr());
        if (round == 4) Shot(Screen(), "crystal_round5");
    }
    // Six rounds drew the five lines, the last closing the star on the first
    // crystal; then the finale, asked for on every frame.
    EXPECT_TRUE(scene->IsFinale());
    ASSERT_TRUE(Until([&] { return LocationGlobal(gp, "gFinale") != "nil"; }));
    std::string expected;
    for (const std::string& b : beams) expected += b + ";";
    EXPECT_EQ(Fired(), expected);
    EXPECT_EQ(beams.size(), 5u);
    Frames(30);
    EXPECT_GT(std::stoi(LocationGlobal(gp, "gFinale")), 3);
    EXPECT_EQ(TakeStateLog(), ExitReport("crystalpuzzle"));
    px = Screen();
    Shot(px, "crystal_finale");
    for (const Line& l : kLines) EXPECT_GT(Brightness(Pixel(px, l.x, l.y)), 450) << l.layer << " is drawn";
    EXPECT_EQ(scene->GetCursorName(), str("default"));
}

// A quick press, the pointer brought onto a crystal and pressed in the
// same frame (a quick hand, a tap), answers as one from a pointer at rest:
// the crystal lights and the closed hand shows while the press is held.
TEST_F(CrystalPuzzle, AQuickPressOnACrystalShowsTheClosedHandWhileHeld) {
    CrystalPuzzleScene* scene = Open();
    ASSERT_TRUE(scene);
    PlaceCrystals(scene);
    const CrystalPattern& pattern = scene->GetPattern(0);
    ASSERT_TRUE(Until([&] { return !scene->GetCircle().IsRunning() && !pattern.IsPlaying(); }));
    MoveTo(1000, 100);
    ASSERT_STREQ(scene->GetCursorName().CStr(), "default");
    const TVec2 p = scene->GetCrystal(pattern.GetSteps()[0])->GetPosition();
    Send(kEventMouseMove, int(p.x), int(p.y));
    Send(kEventMouseDown, int(p.x), int(p.y));
    Frame();
    EXPECT_EQ(pattern.GetInputPosition(), 1);
    EXPECT_STREQ(scene->GetCursorName().CStr(), "cursor_handclosed");
    Send(kEventMouseUp, int(p.x), int(p.y));
    Frame();
    EXPECT_STREQ(scene->GetCursorName().CStr(), "cursor_pointer");
}

TEST_F(CrystalPuzzle, AWrongCrystalRunsTheCircleAgainAndShowsTheSameRound) {
    CrystalPuzzleScene* scene = Open();
    ASSERT_TRUE(scene);
    PlaceCrystals(scene);
    RepeatRound(scene);
    const CrystalPattern& pattern = scene->GetPattern(1);
    ASSERT_TRUE(Until([&] { return !scene->GetCircle().IsRunning() && !pattern.IsPlaying(); }));
    // The first step right, then a crystal that is not the second.
    const int wrong = pattern.GetSteps()[1] % 5 + 1;
    const TVec2 right = scene->GetCrystal(pattern.GetSteps()[0])->GetPosition();
    const TVec2 other = scene->GetCrystal(wrong)->GetPosition();
    ClickAt(int(right.x), int(right.y));
    EXPECT_EQ(pattern.GetInputPosition(), 1);
    ClickAt(int(other.x), int(other.y));
    EXPECT_TRUE(scene->GetCircle().IsRunning());
    EXPECT_TRUE(pattern.IsPlaying());
    EXPECT_EQ(pattern.GetInputPosition(), 0);
    EXPECT_EQ(scene->GetRound(), 1);
    // While the circle and the pattern run, clicks count for nothing and the
    // busy cursor shows.
    EXPECT_EQ(scene->GetCursorName(), str("cursor_busy"));
    ClickAt(int(right.x), int(right.y));
    EXPECT_EQ(pattern.GetInputPosition(), 0);
    // The same round again, and on.
    RepeatRound(scene);
    EXPECT_EQ(scene->GetRound(), 2);
    Frames(2);
    EXPECT_EQ(Fired(), std::string(scene->GetPattern(1).BeamEventName().CStr()) + ";");
}

TEST_F(CrystalPuzzle, TheSkipButtonEndsTheRoundOnceNoCrystalIsLitAndStartsTheFinale) {
    CrystalPuzzleScene* scene = Open();
    ASSERT_TRUE(scene);
    PlaceCrystals(scene);
    RepeatRound(scene);
    RepeatRound(scene);
    const CrystalPattern& third = scene->GetPattern(2);
    ASSERT_TRUE(Until([&] { return !scene->GetCircle().IsRunning() && !third.IsPlaying(); }));
    // One crystal of the round clicked and still lit when the skip comes.
    const TVec2 p = scene->GetCrystal(third.GetSteps()[0])->GetPosition();
    ClickAt(int(p.x), int(p.y));
    scene->SetSkipPressed();
    Frame();
    EXPECT_EQ(scene->GetRound(), 2);
    ASSERT_TRUE(Until([&] { return scene->IsFinale(); }));
    EXPECT_EQ(scene->GetRound(), 3);
    // The round that was cut short still draws its line.
    const std::string second = scene->GetPattern(1).BeamEventName().CStr();
    const std::string third_ = third.BeamEventName().CStr();
    ASSERT_TRUE(Until([&] { return LocationGlobal(gp, "gFinale") != "nil"; }));
    EXPECT_EQ(Fired(), second + ";" + third_ + ";");
    EXPECT_EQ(TakeStateLog(), ExitReport("crystalpuzzle"));
}

// The round reached is the crystals' progress, with the first crystal whose
// star the rounds follow: the place saved and opened again takes the puzzle
// up at that round with the same tune, the line drawn so far still drawn
// once the crystals light again (the others not), and the rounds go on.
// Finished, it comes back finished: its finale's event leads on again,
// nothing is reported again.
TEST_F(CrystalPuzzle, TheRoundReachedComesBackWithItsStarAndItsLines) {
    CrystalPuzzleScene* scene = Open();
    ASSERT_TRUE(scene);
    PlaceCrystals(scene);
    RepeatRound(scene);
    RepeatRound(scene);
    ASSERT_EQ(scene->GetRound(), 2);
    std::vector<std::vector<int>> star;
    for (int round = 0; round < CrystalPuzzleScene::kRounds; ++round)
        star.push_back(scene->GetPattern(round).GetSteps());
    const std::string event = scene->GetPattern(1).BeamEventName().CStr();
    const std::string drawnLine = "crystal_" + event.substr(6) + "beam";
    ASSERT_TRUE(Until([&] { return Fired() == event + ";"; }));
    Frames(5);
    gp->SaveState(false);
    TestGameplay::savedState = gp->GetStateStream();

    gp = OpenOn("crystalpuzzle");
    ASSERT_TRUE(gp);
    EXPECT_FALSE(gp->IsSavedStateDropped()) << Log();
    CrystalPuzzleScene* back = SceneOf<CrystalPuzzleScene>(gp, "crystalpuzzle");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetRound(), 2);
    for (int round = 0; round < CrystalPuzzleScene::kRounds; ++round)
        EXPECT_EQ(back->GetPattern(round).GetSteps(), star[size_t(round)]) << "round " << round + 1;
    ASSERT_TRUE(Until([&] { return !back->IsWaiting(); }));
    Frames(2);
    MoveTo(980, 740);
    const std::vector<uint32_t> px = Screen();
    for (const Line& l : kLines) {
        if (l.layer == drawnLine)
            EXPECT_GT(Brightness(Pixel(px, l.x, l.y)), 450) << l.layer << " is drawn";
        else
            EXPECT_LT(Brightness(Pixel(px, l.x, l.y)), 300) << l.layer << " is off";
    }
    TakeStateLog();
    RepeatRound(back);
    EXPECT_EQ(back->GetRound(), 3);

    // The bytes kept: the first crystal and the round. Another first crystal
    // gives its own star; a round of six or more a finished puzzle.
    std::vector<uint8_t> record;
    back->SaveState(record);
    ASSERT_EQ(record.size(), back->GetStateSize());
    ASSERT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + 4),
              (std::vector<uint8_t>{PuzzleScene::kProgressTag, 2, uint8_t(star[0][0]), 3}));
    TestGameplay::savedState.clear();
    const int other = CrystalPattern::StarSuccessor(star[0][0]);
    struct Case {
        uint8_t round;
        int restored;
        bool finished;
    } cases[] = {{4, 4, false}, {6, 6, true}, {200, 6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("round " + std::to_string(c.round));
        gp = OpenOn("crystalpuzzle");
        ASSERT_TRUE(gp);
        CrystalPuzzleScene* fresh = SceneOf<CrystalPuzzleScene>(gp, "crystalpuzzle");
        std::vector<uint8_t> bytes = record;
        bytes[2] = uint8_t(other);
        bytes[3] = c.round;
        size_t used = 0;
        ASSERT_TRUE(fresh->LoadState(bytes.data(), bytes.size(), used));
        EXPECT_EQ(used, bytes.size());
        EXPECT_EQ(fresh->GetRound(), c.restored);
        std::vector<int> steps;
        for (int round = 0; round < CrystalPuzzleScene::kRounds; ++round) {
            steps = CrystalPattern::NextSteps(steps, other);
            EXPECT_EQ(fresh->GetPattern(round).GetSteps(), steps) << "round " << round + 1;
        }
        EXPECT_EQ(fresh->IsFinale(), c.finished);
        EXPECT_EQ(fresh->IsComplete(), c.finished);
        if (!c.finished) continue;
        EXPECT_FALSE(fresh->IsWaiting());
        RunInLocation(gp, "gFinale = nil");
        Frames(5);
        EXPECT_NE(LocationGlobal(gp, "gFinale"), "nil");
        EXPECT_TRUE(TakeStateLog().empty());
    }
}

}  // namespace
}  // namespace velmora::test
