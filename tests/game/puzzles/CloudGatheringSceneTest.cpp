// The cloud gathering played in the play window by clicks: its stones
// turned until they show each cloud's symbols, the wind's flight, the
// gathering and the end of the puzzle, read back from the screen; its
// events and exit report; stones against solutions of other lengths; clicks
// while a cloud is being solved; and its saved byte.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/puzzles/CloudGatheringScene.h"
#include "tests/game/puzzles/PuzzleTestSupport.h"

namespace velmora::test {
namespace {

// Where the cloud gathering's recipe puts its stones and clouds.
constexpr int kStoneX[] = {332, 452, 572, 692};
constexpr int kStoneY[] = {580, 588, 588, 580};
constexpr int kCloudX[] = {226, 512, 798};
constexpr int kCloudY[] = {150, 104, 160};

// The stone's arrow points in direction (dx, dy): the pale blue of its head
// lies 25 pixels that way, the grey stone the other way. Sparkles may drift
// over a stone, so a small patch round each point is read, not one pixel.
bool ArrowPoints(const std::vector<uint32_t>& px, int stone, int dx, int dy) {
    auto bluish = [](uint32_t c) { return int(c & 0xFF) - int((c >> 16) & 0xFF) >= 40 && (c & 0xFF) > 170; };
    auto share = [&](int x, int y) {
        int count = 0;
        for (int v = -2; v <= 2; ++v)
            for (int u = -2; u <= 2; ++u) count += bluish(Pixel(px, x + u, y + v));
        return count;
    };
    return share(kStoneX[stone] + 25 * dx, kStoneY[stone] + 25 * dy) >= 13 &&
           share(kStoneX[stone] - 25 * dx, kStoneY[stone] - 25 * dy) <= 5;
}

class CloudGathering : public PuzzleLocationGl {
protected:
    // Turns every stone by clicks until it shows the current cloud's
    // symbols.
    void TurnToSolution(CloudGatheringScene* scene) {
        const std::vector<int> solution = scene->GetRules().CurrentSolution();
        for (size_t i = 0; i < scene->GetStones().size(); ++i) {
            CloudStone& stone = *scene->GetStones()[i];
            while (stone.GetRotation() != solution[i]) {
                ClickAt(kStoneX[i], kStoneY[i]);
                ASSERT_TRUE(Until([&] { return !stone.IsBusy(); })) << "stone " << i;
            }
        }
    }
    // Each cloud's brightness above its centre, read on the first frame
    // (within one whole breath) on which its alpha passes at. The clouds
    // breathe from the moment the scene is made, and how many frames its
    // loading takes depends on the loader thread, so a fixed frame after the
    // fade-in reads a moment that varies; a moment of the breath does not.
    std::vector<int> CloudsWhen(CloudGatheringScene* scene, bool (*at)(float alpha)) {
        const auto& clouds = scene->GetClouds();
        std::vector<int> out(clouds.size(), -1);
        // Both halves of a breath and their delays of at most 500 ms each.
        const int frames = int(2 * PuzzleCloud::kPeriod + 1000) / 20 + 1;
        for (int f = 0; f <= frames; ++f) {
            std::vector<uint32_t> px;
            bool waiting = false;
            for (size_t c = 0; c < clouds.size(); ++c) {
                if (out[c] >= 0) continue;
                if (!at(clouds[c]->GetAlpha())) {
                    waiting = true;
                    continue;
                }
                if (px.empty()) px = Screen();
                out[c] = Brightness(Pixel(px, kCloudX[c], kCloudY[c] - 20));
            }
            if (!waiting) break;
            Frame();
        }
        return out;
    }
};

TEST_F(CloudGathering, EachCloudIsGatheredByTurningTheStonesToItsSymbolsAndTheLastEndsThePuzzle) {
    PuzzleGameplay* gp = OpenOn("summit");
    ASSERT_TRUE(gp);
    auto* scene = SceneOf<CloudGatheringScene>(gp, "summit");
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->GetStones().size(), 4u);
    ASSERT_EQ(scene->GetClouds().size(), 3u);
    Frames(5);
    std::vector<uint32_t> px = Screen();
    Shot(px, "cloud_start");
    for (int s = 0; s < 4; ++s) EXPECT_TRUE(ArrowPoints(px, s, 0, -1)) << "stone " << s << " points up";
    // Every cloud stands bright over the dark sky (a gathered one leaves
    // less than 400) through its whole breath: at its dimmest, and brighter
    // at its fullest.
    const std::vector<int> dimmest = CloudsWhen(scene, [](float a) { return a <= 0.755f; });
    const std::vector<int> fullest = CloudsWhen(scene, [](float a) { return a >= 0.995f; });
    for (int c = 0; c < 3; ++c) {
        EXPECT_GT(dimmest[size_t(c)], 470) << "cloud " << c;
        EXPECT_GT(fullest[size_t(c)], 540) << "cloud " << c;
        EXPECT_GT(fullest[size_t(c)], dimmest[size_t(c)] + 40) << "cloud " << c;
    }

    for (int cloud = 0; cloud < 3; ++cloud) {
        SCOPED_TRACE("cloud " + std::to_string(cloud));
        TurnToSolution(scene);
        // The match starts the wind at the pillar's eye.
        Frame();
        EXPECT_TRUE(scene->GetRules().IsSolving());
        EXPECT_TRUE(scene->IsFlying());
        if (cloud == 0) {
            Frames(30);
            Shot(Screen(), "cloud_flight");
        }
        ASSERT_TRUE(Until([&] { return scene->GetRules().GetCurrent() == size_t(cloud + 1); }));
        EXPECT_TRUE(scene->GetClouds()[size_t(cloud)]->IsGathered());
        ASSERT_TRUE(Until([&] { return !scene->GetClouds()[size_t(cloud)]->IsFading(); }));
        Frames(3);
    }
    EXPECT_TRUE(scene->IsComplete());
    Frames(40);
    px = Screen();
    Shot(px, "cloud_end");
    // Every cloud has gone from the sky; the stones show the last cloud's
    // symbols: up, right, down, up. The finale's sparkles now drift over the
    // stones (as many as the frames' random draws give), so their turns are
    // read from the stones rather than from the screen.
    for (int c = 0; c < 3; ++c)
        EXPECT_LT(Brightness(Pixel(px, kCloudX[c], kCloudY[c] - 20)), 400)
            << "cloud " << c << " " << Hex(Pixel(px, kCloudX[c], kCloudY[c] - 20));
    const int lastTurns[] = {0, 1, 2, 0};
    for (size_t s = 0; s < 4; ++s)
        EXPECT_EQ(scene->GetStones()[s]->GetRotation(), lastTurns[s]) << "stone " << s;
    // The clouds' events counted from 1, then the puzzle's; one exit report.
    EXPECT_EQ(LocationGlobal(gp, "gFired"), "cloudgathered1;cloudgathered2;cloudgathered3;puzzlecomplete;");
    EXPECT_EQ(TakeStateLog(), ExitReport("summit"));
    EXPECT_EQ(scene->GetCursorName(), str("default"));
}

// A quick press, the pointer brought onto a stone and pressed in the same
// frame (a quick hand, a tap), answers as one from a pointer at rest: the
// stone turns and the closed hand shows while the press is held.
TEST_F(CloudGathering, AQuickPressOnAStoneShowsTheClosedHandWhileHeld) {
    PuzzleGameplay* gp = OpenOn("summit");
    ASSERT_TRUE(gp);
    auto* scene = SceneOf<CloudGatheringScene>(gp, "summit");
    ASSERT_TRUE(scene);
    Frames(5);
    MoveTo(1000, 100);
    ASSERT_STREQ(scene->GetCursorName().CStr(), "default");
    const int before = scene->GetStones()[0]->GetRotation();
    Send(kEventMouseMove, kStoneX[0], kStoneY[0]);
    Send(kEventMouseDown, kStoneX[0], kStoneY[0]);
    Frame();
    EXPECT_STREQ(scene->GetCursorName().CStr(), "cursor_handclosed");
    Send(kEventMouseUp, kStoneX[0], kStoneY[0]);
    ASSERT_TRUE(Until([&] { return !scene->GetStones()[0]->IsBusy(); }));
    EXPECT_NE(scene->GetStones()[0]->GetRotation(), before);
    EXPECT_STREQ(scene->GetCursorName().CStr(), "cursor_pointer");
}

TEST_F(CloudGathering, ThreeStonesNeverMatchAFourArrowCloudButTheSkipStillGathersItAndEnds) {
    PatchScript("scripts/minigames/cloudpuzzle.lua", "cloudpuzzle.stones.stone03 = nil");
    PuzzleGameplay* gp = OpenOn("summit");
    ASSERT_TRUE(gp);
    auto* scene = SceneOf<CloudGatheringScene>(gp, "summit");
    ASSERT_EQ(scene->GetStones().size(), 3u);
    // The three stones show the cloud's first three arrows: no match.
    TurnToSolution(scene);
    Frames(30);
    EXPECT_FALSE(scene->GetRules().IsSolving());
    EXPECT_EQ(scene->GetRules().GetCurrent(), 0u);
    EXPECT_EQ(LocationGlobal(gp, "gFired"), "nil");
    // The skip flies the wind, flashes the stones and gathers the cloud,
    // then ends the puzzle.
    scene->SetSkipPressed();
    Frame();
    EXPECT_TRUE(scene->IsFlying());
    ASSERT_TRUE(Until([&] { return scene->IsComplete(); }));
    EXPECT_TRUE(scene->GetClouds()[0]->IsGathered());
    EXPECT_FALSE(scene->GetClouds()[1]->IsGathered());
    Frames(3);
    EXPECT_EQ(LocationGlobal(gp, "gFired"), "cloudgathered1;puzzlecomplete;");
    EXPECT_EQ(TakeStateLog(), ExitReport("summit"));
}

TEST_F(CloudGathering, StonesTakeNoClicksUntilTheCloudBeingSolvedIsGathered) {
    // A wind quicker than the stones' flashes: a click could turn a stone
    // while they still flash.
    PatchScript("scripts/minigames/cloudpuzzle.lua", "cloudpuzzle.flytime = 100");
    PuzzleGameplay* gp = OpenOn("summit");
    ASSERT_TRUE(gp);
    auto* scene = SceneOf<CloudGatheringScene>(gp, "summit");
    TurnToSolution(scene);
    ASSERT_TRUE(Until([&] { return scene->GetRules().IsSolving(); }));
    ASSERT_TRUE(Until([&] { return !scene->IsFlying(); }));
    ASSERT_TRUE(scene->GetRules().IsSolving());
    const int before = scene->GetStones()[0]->GetRotation();
    MoveTo(kStoneX[0], kStoneY[0]);
    EXPECT_EQ(scene->GetCursorName(), str("cursor_busy"));
    ClickAt(kStoneX[0], kStoneY[0]);
    EXPECT_FALSE(scene->GetStones()[0]->IsBusy());
    Frames(30);
    EXPECT_EQ(scene->GetStones()[0]->GetRotation(), before);
    // The flashes end and the cloud is gathered.
    ASSERT_TRUE(Until([&] { return scene->GetRules().GetCurrent() == 1u; }, 200));
    EXPECT_FALSE(scene->GetRules().IsSolving());
    // Once the cloud has drifted away, the stones turn again.
    EXPECT_TRUE(scene->GetClouds()[0]->IsFading());
    ClickAt(kStoneX[0], kStoneY[0]);
    EXPECT_FALSE(scene->GetStones()[0]->IsBusy());
    ASSERT_TRUE(Until([&] { return !scene->GetClouds()[0]->IsFading(); }));
    ClickAt(kStoneX[0], kStoneY[0]);
    EXPECT_TRUE(scene->GetStones()[0]->IsBusy());
}

TEST_F(CloudGathering, TheSavedByteBringsBackTheCloudsGatheredAndAFinishedPuzzleWithoutItsEvent) {
    PuzzleGameplay* gp = OpenOn("summit");
    ASSERT_TRUE(gp);
    std::vector<uint8_t> saved;
    SceneOf<CloudGatheringScene>(gp, "summit")->SaveState(saved);
    ASSERT_EQ(saved.size(), SceneOf<CloudGatheringScene>(gp, "summit")->GetStateSize());
    EXPECT_EQ(saved[0], 0);

    struct Case {
        uint8_t index;
        size_t current;
        bool complete;
    } cases[] = {{1, 1, false}, {2, 2, false}, {3, 3, true}, {250, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("saved index " + std::to_string(c.index));
        PuzzleGameplay* fresh = OpenOn("horns");
        ASSERT_TRUE(fresh);
        auto* scene = SceneOf<CloudGatheringScene>(fresh, "summit");
        TakeStateLog();
        std::vector<uint8_t> bytes = saved;
        bytes[0] = c.index;
        size_t used = 0;
        ASSERT_TRUE(scene->LoadState(bytes.data(), bytes.size(), used));
        EXPECT_EQ(used, bytes.size());
        EXPECT_EQ(scene->GetRules().GetCurrent(), c.current);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(scene->GetClouds()[i]->IsGathered(), i < c.current) << "cloud " << i;
            EXPECT_EQ(scene->GetClouds()[i]->IsActive(), i == c.current) << "cloud " << i;
            if (i < c.current) {
                EXPECT_EQ(scene->GetClouds()[i]->GetAlpha(), 0.0f) << "cloud " << i;
            }
        }
        EXPECT_EQ(scene->IsComplete(), c.complete);
        // A finished puzzle is reported again, but its event is not fired.
        EXPECT_EQ(TakeStateLog(), c.complete ? ExitReport("summit") : std::vector<std::string>{});
        Frames(3);
        EXPECT_EQ(LocationGlobal(fresh, "gFired"), "nil");
        std::vector<uint8_t> again;
        scene->SaveState(again);
        EXPECT_EQ(again[0], uint8_t(c.current));
    }
}

// The stones as turned are the sky's progress: the place saved and opened
// again shows them so, and a stone saved as it turns comes back on the
// rotation it turns to.
TEST_F(CloudGathering, TurnedStonesComeBackWithThePlace) {
    PuzzleGameplay* gp = OpenOn("summit");
    ASSERT_TRUE(gp);
    auto* scene = SceneOf<CloudGatheringScene>(gp, "summit");
    ASSERT_EQ(scene->GetRules().CurrentSolution()[1], 0) << "the turns below match no cloud";
    for (int s : {1, 1, 3}) {
        ClickAt(kStoneX[s], kStoneY[s]);
        ASSERT_TRUE(Until([&] { return !scene->GetStones()[size_t(s)]->IsBusy(); }));
    }
    gp->SaveState(false);
    TestGameplay::savedState = gp->GetStateStream();

    gp = OpenOn("summit");
    ASSERT_TRUE(gp);
    EXPECT_FALSE(gp->IsSavedStateDropped()) << Log();
    scene = SceneOf<CloudGatheringScene>(gp, "summit");
    const int rotations[] = {0, 2, 0, 1};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(scene->GetStones()[i]->GetRotation(), rotations[i]) << "stone " << i;
    MoveTo(980, 60);
    const std::vector<uint32_t> px = Screen();
    EXPECT_TRUE(ArrowPoints(px, 0, 0, -1));
    EXPECT_TRUE(ArrowPoints(px, 1, 0, 1)) << "turned twice: down";
    EXPECT_TRUE(ArrowPoints(px, 3, 1, 0)) << "turned once: right";
    // It turns on from there.
    ClickAt(kStoneX[3], kStoneY[3]);
    ASSERT_TRUE(scene->GetStones()[3]->IsBusy());
    std::vector<uint8_t> record;
    scene->SaveState(record);
    ASSERT_EQ(record.size(), scene->GetStateSize());
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 1, record.begin() + 7),
              (std::vector<uint8_t>{PuzzleScene::kProgressTag, 4, 0, 2, 0, 2}))
        << "saved as it turns, on the rotation it turns to";
    ASSERT_TRUE(Until([&] { return !scene->GetStones()[3]->IsBusy(); }));
    EXPECT_EQ(scene->GetStones()[3]->GetRotation(), 2);
}

}  // namespace
}  // namespace velmora::test
