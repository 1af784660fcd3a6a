// The five horns played in the play window by clicks: the stones woken by
// the old horn, the circle of lights, the five described rounds sounded
// back and the burst after each; stones hit only where they are opaque;
// patterns with steps that name no stone; and the round kept in the saved
// record, a finished puzzle included.

#include <gtest/gtest.h>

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

// A quick press, the pointer brought onto a stone and pressed in the same
// frame (a quick hand, a tap), answers as one from a pointer at rest: the
// stone sounds and the closed hand shows while the press is held.
TEST_F(FiveHorns, AQuickPressOnAStoneShowsTheClosedHandWhileHeld) {
    FiveHornsScene* scene = Open();
    ASSERT_TRUE(scene);
    Wake(scene);
    const HornPattern& pattern = scene->GetPattern(0);
    ASSERT_TRUE(Until([&] { return !scene->GetCircle().IsRunning() && !pattern.IsPlaying(); }));
    MoveTo(1000, 100);
    ASSERT_STREQ(scene->GetCursorName().CStr(), "default");
    const TVec2 p = scene->GetStone(pattern.GetSteps()[0])->GetPosition();
    Send(kEventMouseMove, int(p.x), int(p.y));
    Send(kEventMouseDown, int(p.x), int(p.y));
    Frame();
    EXPECT_EQ(pattern.GetInputPosition(), 1);
    EXPECT_STREQ(scene->GetCursorName().CStr(), "cursor_handclosed");
    Send(kEventMouseUp, int(p.x), int(p.y));
    Frame();
    EXPECT_STREQ(scene->GetCursorName().CStr(), "cursor_pointer");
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
