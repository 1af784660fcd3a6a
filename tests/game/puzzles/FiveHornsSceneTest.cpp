// The five horns played in the play window by clicks: the stones woken by
// the old horn, the circle of lights, the five described rounds sounded
// back and the burst after each; stones hit only where they are opaque;
// patterns with steps that name no stone; and the round kept in the saved
// record, a finished puzzle included.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/puzzles/FiveHornsScene.h"
#include "lib/visuals/ParticleSystem.h"
#include "tests/game/puzzles/PuzzleTestSupport.h"

namespace velmora::test {
namespace {

// The old horn on its rock (the area "fivehorns"), as the recipe places it.
constexpr int kAltarX = 422 + 110, kAltarY = 520 + 50;

class FiveHorns : public PuzzleLocationGl {
protected:
    FiveHornsScene* Open() {
        gp = OpenOn("horns");
        return gp ? SceneOf<FiveHornsScene>(gp, "horns") : nullptr;
    }
    void Wake(FiveHornsScene* scene) {
        ClickAt(kAltarX, kAltarY);
        ASSERT_TRUE(Until([&] { return !scene->IsWaiting(); }));
    }
    // Waits until the round's pattern has been shown, then sounds it back.
    void RepeatRound(FiveHornsScene* scene) {
        const int round = scene->GetRound();
        const HornPattern& pattern = scene->GetPattern(round);
        ASSERT_TRUE(Until([&] { return !scene->GetCircle().IsRunning() && !pattern.IsPlaying(); }))
            << "round " << round;
        for (int n : pattern.GetSteps()) {
            const TVec2 p = scene->GetStone(n)->GetPosition();
            ClickAt(int(p.x), int(p.y));
        }
        EXPECT_TRUE(pattern.IsInputComplete()) << "round " << round;
        ASSERT_TRUE(Until([&] { return scene->GetRound() == round + 1; })) << "round " << round;
    }
    PuzzleGameplay* gp = nullptr;
};

TEST_F(FiveHorns, TheOldHornWakesTheStonesAndFiveDescribedRoundsSoundedBackEndThePuzzle) {
    FiveHornsScene* scene = Open();
    ASSERT_TRUE(scene);
    // The rounds are the description's, each shown a little faster: 650 ms
    // times 0.9, 0.8, 0.7, 0.6 in single precision, cut to whole ms (the
    // factor falls a little short of 0.8 and below).
    const std::vector<std::vector<int>> patterns = {
        {3, 1, 5}, {2, 4, 4, 1}, {5, 3, 2, 3}, {1, 2, 3, 5, 4}, {4, 2, 5, 1, 3, 3}};
    const int sequence[] = {700, 585, 519, 454, 389};
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(scene->GetPattern(r).GetSteps(), patterns[size_t(r)]) << "round " << r + 1;
        EXPECT_EQ(scene->GetPattern(r).GetSequenceTimerMax(), sequence[r]) << "round " << r + 1;
    }
    EXPECT_EQ(scene->GetCircle().StartIndex(), 2);
    // Asleep: the stones are not drawn and take no clicks.
    const TVec2 middle = scene->GetStone(3)->GetPosition();
    std::vector<uint32_t> px = Screen();
    Shot(px, "horns_asleep");
    const uint32_t shore = Pixel(px, int(middle.x), int(middle.y) - 20);
    ClickAt(int(middle.x), int(middle.y));
    EXPECT_FALSE(scene->GetStone(3)->IsLit());
    TakeStateLog();  // the play window counts the click as missed

    Wake(scene);
    EXPECT_TRUE(scene->GetCircle().IsRunning());
    Frames(2);
    px = Screen();
    Shot(px, "horns_awake");
    EXPECT_NE(Pixel(px, int(middle.x), int(middle.y) - 20), shore);

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        if (round == 1) {
            Until([&] { return scene->GetPattern(1).IsPlaying() && !scene->GetCircle().IsRunning(); });
            Until([&] { return scene->GetStone(2)->IsLit(); });
            Frames(8);
            Shot(Screen(), "horns_playback");
            // The game sounds the stone: its shell shines.
            EXPECT_TRUE(scene->GetStone(2)->HasShell());
        }
        RepeatRound(scene);
        // A finished round throws its burst of light.
        ASSERT_TRUE(scene->GetBurstSystem());
        EXPECT_TRUE(scene->GetBurstSystem()->GetSystem());
        if (round == 0) {
            Frames(10);
            Shot(Screen(), "horns_burst");
        }
    }
    EXPECT_TRUE(scene->IsComplete());
    Frames(3);
    EXPECT_EQ(LocationGlobal(gp, "gFired"), "fivehornspuzzlecomplete;");
    EXPECT_EQ(TakeStateLog(), ExitReport("horns"));
    EXPECT_EQ(scene->GetCursorName(), str("default"));
    // Finished, it is not asked for again.
    Frames(10);
    EXPECT_EQ(LocationGlobal(gp, "gFired"), "fivehornspuzzlecomplete;");
    Shot(Screen(), "horns_end");
}

TEST_F(FiveHorns, AStoneTakesClicksOnlyWhereItIsOpaque) {
    FiveHornsScene* scene = Open();
    ASSERT_TRUE(scene);
    Wake(scene);
    const HornPattern& pattern = scene->GetPattern(0);
    ASSERT_TRUE(Until([&] { return !scene->GetCircle().IsRunning() && !pattern.IsPlaying(); }));
    const TVec2 p = scene->GetStone(3)->GetPosition();
    // Inside the stone's picture but beside the stone: the top corners of
    // its frame are clear.
    for (int dx : {-54, 52}) {
        MoveTo(int(p.x) + dx, int(p.y) - 88);
        EXPECT_FALSE(scene->IsHover()) << dx;
        EXPECT_EQ(scene->GetCursorName(), str("default")) << dx;
        ClickAt(int(p.x) + dx, int(p.y) - 88);
        EXPECT_FALSE(scene->GetStone(3)->IsLit()) << dx;
    }
    EXPECT_EQ(pattern.GetInputPosition(), 0);
    // On the stone: hover, the pointer cursor, and the click counts.
    MoveTo(int(p.x), int(p.y));
    EXPECT_TRUE(scene->IsHover());
    EXPECT_EQ(scene->GetCursorName(), str("cursor_pointer"));
    ClickAt(int(p.x), int(p.y));
    EXPECT_TRUE(scene->GetStone(3)->IsLit());
    EXPECT_EQ(pattern.GetInputPosition(), 1);
}

TEST_F(FiveHorns, StepsThatNameNoStoneAreLeftOutAndAnEmptyRoundPassesAtOnce) {
    PatchScript("scripts/minigames/fivehornspuzzle.lua",
                "fivehornspuzzle.patterns.pattern01 = { numsteps = 4, step01 = 0, step02 = 2, step03 = 6, "
                "step04 = 2.9 }\n"
                "fivehornspuzzle.patterns.pattern02 = { numsteps = 2, step01 = -1 }\n"
                "fivehornspuzzle.patterns.pattern03 = { numsteps = 1e9, step01 = 4 }");
    FiveHornsScene* scene = Open();
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->GetPattern(0).GetSteps(), (std::vector<int>{2, 2}));
    EXPECT_TRUE(scene->GetPattern(1).GetSteps().empty());
    EXPECT_EQ(scene->GetPattern(2).GetSteps(), (std::vector<int>{4}));
    EXPECT_EQ(scene->GetCircle().StartIndex(), 1);
    const std::string log = Log();
    EXPECT_NE(log.find("pattern01 step01 is 0, not a stone 1 to 5; left out"), std::string::npos) << log;
    EXPECT_NE(log.find("pattern01 step03 is 6, not a stone 1 to 5; left out"), std::string::npos);
    EXPECT_NE(log.find("pattern02 has no steps; the round passes at once"), std::string::npos);
    EXPECT_NE(log.find("pattern03 has 1000000000 steps; 99 are read at most"), std::string::npos);
    // The rounds are played; the empty one passes without a click.
    Wake(scene);
    RepeatRound(scene);
    ASSERT_TRUE(Until([&] { return scene->GetRound() == 2; }));
    RepeatRound(scene);
    EXPECT_EQ(scene->GetRound(), 3);
}

TEST_F(FiveHorns, TheRoundReachedIsSavedAndAFinishedPuzzleComesBackFinishedWithoutItsEvent) {
    FiveHornsScene* scene = Open();
    ASSERT_TRUE(scene);
    Wake(scene);
    RepeatRound(scene);
    RepeatRound(scene);
    std::vector<uint8_t> saved;
    scene->SaveState(saved);
    ASSERT_EQ(saved.size(), scene->GetStateSize());
    EXPECT_EQ(saved[0], 2);
    TakeStateLog();

    struct Case {
        uint8_t round;
        int restored;
        bool complete;
    } cases[] = {{2, 2, false}, {4, 4, false}, {5, 5, true}, {9, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("saved round " + std::to_string(c.round));
        PuzzleGameplay* fresh = OpenOn("summit");
        ASSERT_TRUE(fresh);
        auto* restored = SceneOf<FiveHornsScene>(fresh, "horns");
        std::vector<uint8_t> bytes = saved;
        bytes[0] = c.round;
        size_t used = 0;
        ASSERT_TRUE(restored->LoadState(bytes.data(), bytes.size(), used));
        EXPECT_EQ(used, bytes.size());
        EXPECT_EQ(restored->GetRound(), c.restored);
        EXPECT_EQ(restored->IsComplete(), c.complete);
        EXPECT_EQ(restored->IsWaiting(), !c.complete);
        Frames(5);
        EXPECT_EQ(LocationGlobal(fresh, "gFired"), "nil");
        EXPECT_TRUE(TakeStateLog().empty());
        std::vector<uint8_t> again;
        restored->SaveState(again);
        EXPECT_EQ(again[0], c.restored);
    }
    // Bytes shorter than the puzzle's own are refused and change nothing.
    size_t used = 0;
    EXPECT_FALSE(scene->LoadState(saved.data(), 0, used));
    EXPECT_EQ(scene->GetRound(), 2);
}

// The puzzle scenes' own bytes come before the library's part of their
// records: the play window's whole saved stream, checked before anything is
// restored, must still take them.
TEST_F(FiveHorns, ALocationSavedMidPuzzleComesBackThroughThePlayWindowsStream) {
    FiveHornsScene* scene = Open();
    ASSERT_TRUE(scene);
    Wake(scene);
    RepeatRound(scene);
    RepeatRound(scene);
    gp->SaveState(false);
    const std::vector<uint8_t> stream = gp->GetStateStream();
    ASSERT_FALSE(stream.empty());

    TestGameplay::savedState = stream;
    PuzzleGameplay* back = OpenOn("summit");
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->IsSavedStateDropped()) << Log();
    EXPECT_EQ(Log().find("Saved state of the location dropped"), std::string::npos) << Log();
    ASSERT_NE(back->GetCurrentScene(), nullptr);
    EXPECT_EQ(back->GetCurrentScene()->GetName(), str("horns"));
    auto* restored = SceneOf<FiveHornsScene>(back, "horns");
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->GetRound(), 2);
    EXPECT_FALSE(restored->IsComplete());
    std::vector<uint8_t> again;
    restored->SaveState(again);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again[0], 2);
}

// The mean brightness of the screen over a box.
int MeanBrightness(const std::vector<uint32_t>& px, int left, int top, int right, int bottom) {
    long sum = 0, n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x, ++n) sum += Brightness(Pixel(px, x, y));
    return n ? int(sum / n) : 0;
}

TEST_F(FiveHorns, AStoneThePatternSoundsTwiceRunningGoesDarkBetweenItsTwoSteps) {
    FiveHornsScene* scene = Open();
    ASSERT_TRUE(scene);
    Wake(scene);
    RepeatRound(scene);
    // Round 2 sounds stones 2, 4, 4, 1: each lit stone shows its shell.
    const HornPattern& pattern = scene->GetPattern(1);
    ASSERT_EQ(pattern.GetSteps(), (std::vector<int>{2, 4, 4, 1}));
    const TVec2 four = scene->GetStone(4)->GetPosition(), two = scene->GetStone(2)->GetPosition();
    auto shell = [](const std::vector<uint32_t>& px, const TVec2& at) {
        return MeanBrightness(px, int(at.x) - 40, int(at.y) + 50, int(at.x) + 40, int(at.y) + 90);
    };
    std::vector<int> seenFour, seenTwo;
    ASSERT_TRUE(Until([&] { return pattern.IsPlaying(); }));
    for (int i = 0; i < 400 && pattern.IsPlaying(); ++i) {
        Frame();
        const std::vector<uint32_t> px = Screen();
        seenFour.push_back(shell(px, four));
        seenTwo.push_back(shell(px, two));
    }
    ASSERT_FALSE(pattern.IsPlaying());
    // How often the shell lit up: rises through the middle of its range.
    auto litTimes = [](const std::vector<int>& seen) {
        const auto [low, high] = std::minmax_element(seen.begin(), seen.end());
        const int middle = (*low + *high) / 2;
        int times = 0;
        for (size_t i = 1; i < seen.size(); ++i) times += seen[i - 1] < middle && seen[i] >= middle;
        return std::make_pair(times, *high - *low);
    };
    const auto [timesFour, rangeFour] = litTimes(seenFour);
    const auto [timesTwo, rangeTwo] = litTimes(seenTwo);
    EXPECT_GT(rangeFour, 30);
    EXPECT_GT(rangeTwo, 30);
    EXPECT_EQ(timesTwo, 1);
    EXPECT_EQ(timesFour, 2);
    // And it is entered twice, as shown.
    for (int n : pattern.GetSteps()) {
        const TVec2 p = scene->GetStone(n)->GetPosition();
        ClickAt(int(p.x), int(p.y));
    }
    EXPECT_TRUE(pattern.IsInputComplete());
}

TEST_F(FiveHorns, SkippedTheStonesTakeNoMoreAnswersAndThePuzzleIsSavedFinished) {
    FiveHornsScene* scene = Open();
    ASSERT_TRUE(scene);
    Wake(scene);
    RepeatRound(scene);
    ASSERT_TRUE(Until([&] { return !scene->GetCircle().IsRunning() && !scene->GetPattern(1).IsPlaying(); }));
    TakeStateLog();
    scene->SetSkipPressed();
    ASSERT_TRUE(Until([&] { return scene->IsComplete(); }));
    Frames(3);
    EXPECT_EQ(LocationGlobal(gp, "gFired"), "fivehornspuzzlecomplete;");
    EXPECT_EQ(TakeStateLog(), ExitReport("horns"));
    // Clicks on the stones, right or wrong: nothing lights, no circle runs.
    for (int n : {2, 1, 5}) {
        const TVec2 p = scene->GetStone(n)->GetPosition();
        ClickAt(int(p.x), int(p.y));
        Frames(5);
        for (int k = 1; k <= 5; ++k) EXPECT_FALSE(scene->GetStone(k)->IsLit()) << n << " " << k;
        EXPECT_FALSE(scene->GetCircle().IsRunning());
        EXPECT_FALSE(scene->GetStone(1)->IsFlashing());
    }
    EXPECT_EQ(scene->GetCursorName(), str("default"));
    // Saved and built again, it comes back finished, its event not fired again.
    std::vector<uint8_t> saved;
    scene->SaveState(saved);
    EXPECT_EQ(saved[0], FiveHornsScene::kRounds);
    PuzzleGameplay* fresh = OpenOn("summit");
    ASSERT_TRUE(fresh);
    auto* restored = SceneOf<FiveHornsScene>(fresh, "horns");
    size_t used = 0;
    ASSERT_TRUE(restored->LoadState(saved.data(), saved.size(), used));
    EXPECT_TRUE(restored->IsComplete());
    Frames(5);
    EXPECT_EQ(LocationGlobal(fresh, "gFired"), "nil");
}

TEST_F(FiveHorns, WokenWhileAnotherSceneIsShownThePuzzleGetsItsSkipWhenShown) {
    gp = OpenOn("shore");
    ASSERT_TRUE(gp);
    auto* scene = SceneOf<FiveHornsScene>(gp, "horns");
    ASSERT_TRUE(scene);
    ASSERT_EQ(Exec("GameplayActivateEvent('wake_horns')"), "");
    ASSERT_TRUE(Until([&] { return !scene->IsWaiting(); }));
    auto* skip = dynamic_cast<zvlib::KTButton*>(gp->FindChild("minigameskip", -1));
    ASSERT_TRUE(skip);
    EXPECT_FALSE(skip->IsShownInTree());
    RunInLocation(gp, "ShowScene('horns')");
    ASSERT_TRUE(Until([&] { return gp->GetCurrentScene() == scene && UntilInPlay(gp, 1); }));
    ASSERT_TRUE(Until([&] { return skip->IsShownInTree(); }));
    EXPECT_TRUE(scene->IsSkipTimerRunning());
}

}  // namespace
}  // namespace velmora::test
