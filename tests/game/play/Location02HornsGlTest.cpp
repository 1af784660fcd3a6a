// The five horns as a first-time player meets them on the wind ridge: the
// old horn wakes them and says how they are played; the stones sing
// their tune, again each time the player comes back by the back arrow or by
// "Continue"; a click on a stone's drawn picture counts; the skip button
// stays in the puzzle; skipped, the puzzle leads back to the ridge, where
// the horns stand awake; and, however the frames come, each stone of the
// circle and of the tune is drawn for its whole time.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/puzzles/FiveHornsScene.h"
#include "lib/widgets/KTButton.h"
#include "tests/game/play/Location02Walk.h"

namespace velmora::test {
namespace {

using namespace VO50;

// The portal to the horns on the ridge, and the old horn's middle.
constexpr int kPortalX = 720, kPortalY = 495;

class Location02HornsGlTest : public Location02Walk {
protected:
    FiveHornsScene* Horns() const { return dynamic_cast<FiveHornsScene*>(gp->FindScene("horns")); }
    zvlib::KTButton* Skip() const {
        return dynamic_cast<zvlib::KTButton*>(gp->FindChild("minigameskip", -1));
    }
    // The stones the game sounds from now until its round is shown: each
    // lights with its shell, one after another.
    std::vector<int> TheTune(FiveHornsScene* horns) {
        std::vector<int> order;
        bool was[6] = {};
        const HornPattern& pattern = horns->GetPattern(horns->GetRound());
        bool started = false;
        for (int i = 0; i < 2000; ++i) {
            Frame();
            for (int n = 1; n <= 5; ++n) {
                HornStone* stone = horns->GetStone(n);
                const bool lit = stone->IsLit() && stone->HasShell() && stone->GetGlowAlpha() > 0.5f;
                if (lit && !was[n]) order.push_back(n);
                was[n] = lit;
            }
            started = started || pattern.IsPlaying();
            if (started && !pattern.IsPlaying()) break;
        }
        return order;
    }
    // Into the puzzle, the old horn sounded: its box says how the stones are
    // played, and they wait until it is closed.
    FiveHornsScene* EnterAndWake() {
        FiveHornsScene* horns = EnterPuzzle<FiveHornsScene>(Point(kPortalX, kPortalY), "horns");
        if (!horns) return nullptr;
        EXPECT_TRUE(ClickArea("fivehorns"));
        EXPECT_TRUE(Await("the box about the horns",
                          [&] { return ConversationState() == ConversationController::kInfoBox; }));
        EXPECT_EQ(NewLog().find("no conversation named"), std::string::npos) << NewLog();
        Frames(100);
        EXPECT_TRUE(horns->IsWaiting());
        EXPECT_FALSE(horns->GetStone(1)->IsLit() || horns->GetPattern(0).IsPlaying());
        // Closed by its button, as the player closes it.
        for (int guard = 0; guard < 4 && ConversationState() == ConversationController::kInfoBox; ++guard) {
            EXPECT_TRUE(ClickButton("pentagramdialogok"));
            Frames(40);
        }
        EXPECT_TRUE(AwaitOn("horns"));
        return horns;
    }
};

TEST_F(Location02HornsGlTest, TheHornsSayHowTheyArePlayedAndSingTheirTuneOnEveryComingBack) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(TakeTheCrescent());
    ASSERT_NO_FATAL_FAILURE(TakeTheShaftOnTheRidge());
    FiveHornsScene* horns = EnterAndWake();
    ASSERT_NE(horns, nullptr);
    const std::vector<int> first = {3, 1, 5};
    EXPECT_EQ(TheTune(horns), first);

    // Out by the back arrow: no skip button on the ridge.
    ASSERT_TRUE(LeavePuzzle("windridge"));
    Frames(20);
    ASSERT_TRUE(Skip());
    EXPECT_FALSE(Skip()->IsShownInTree());
    // In again: the tune again, without a press.
    ASSERT_EQ(EnterPuzzle<FiveHornsScene>(Point(kPortalX, kPortalY), "horns"), horns);
    EXPECT_EQ(TheTune(horns), first);
    EXPECT_TRUE(Skip()->IsShownInTree());

    // Sounded back on the stones' drawn pictures: stone 1 where its carving
    // is, the others at their middles.
    const TVec2 three = horns->GetStone(3)->GetPosition(), five = horns->GetStone(5)->GetPosition();
    for (Point p : {Point(int(three.x), int(three.y)), Point(225, 413), Point(int(five.x), int(five.y))})
        ClickPoint(p, 10);
    ASSERT_TRUE(Await("the second round", [&] { return horns->GetRound() == 1; }));

    // Left for the menu and continued: back in the horns, the tune of the
    // round they come back at plays (which round the place keeps on the way
    // out is the saved state's business).
    Frames(100);
    LeaveToMenu();
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(AwaitOn("horns"));
    horns = Horns();
    ASSERT_NE(horns, nullptr);
    EXPECT_EQ(TheTune(horns), horns->GetPattern(horns->GetRound()).GetSteps());
}

// Each of the first three rounds is sung whole as it first comes: every
// stone of its tune lights with its shell, the first one included, and the
// tune answered by clicks leads to the next round.
TEST_F(Location02HornsGlTest, EachRoundIsSungWholeTheFirstTimeItComes) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(TakeTheCrescent());
    ASSERT_NO_FATAL_FAILURE(TakeTheShaftOnTheRidge());
    FiveHornsScene* horns = EnterAndWake();
    ASSERT_NE(horns, nullptr);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(horns->GetRound(), round);
        const std::vector<int> steps = horns->GetPattern(round).GetSteps();
        EXPECT_EQ(TheTune(horns), steps) << "round " << round + 1;
        for (int n : steps) {
            HornStone* stone = horns->GetStone(n);
            ASSERT_TRUE(Await("the stones answering", [&] {
                return gp->GetStateWord() == Gameplay::kPlay && !horns->GetPattern(round).IsPlaying();
            }));
            ASSERT_TRUE(hand.ClickOn([&](const VO50::TVec2& p) { return stone->HitTest(p); },
                                     "stone " + std::to_string(n)));
        }
        ASSERT_TRUE(Await("the next round", [&] { return horns->GetRound() == round + 1; }));
    }
}

// With the earth charged, a press on the skip button before its bar has
// filled is the button's alone: no word about the magic, no skip. Once the
// bar is full a press skips the horns.
TEST_F(Location02HornsGlTest, ThePressOnTheSkipIsTheButtonsAndSkipsOnceItsBarIsFull) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(TakeTheCrescent());
    ASSERT_NO_FATAL_FAILURE(TakeTheShaftOnTheRidge());
    FiveHornsScene* horns = EnterAndWake();
    ASSERT_NE(horns, nullptr);
    ASSERT_TRUE(Hud()->GetChargedMask() & 1u);
    zvlib::KTButton* skip = Skip();
    ASSERT_TRUE(skip);
    ASSERT_TRUE(Await("the skip shown", [&] { return skip->IsShownInTree(); }));
    ASSERT_TRUE(skip->IsDisabled());
    TRect r;
    skip->GetScreenRect(r);
    const Point middle((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ClickPoint(middle);
    Frames(60);
    EXPECT_EQ(ConversationState(), ConversationController::kIdle);
    EXPECT_FALSE(gp->IsMissedClick());
    EXPECT_FALSE(horns->IsSkipPressed());
    EXPECT_FALSE(horns->IsComplete());
    EXPECT_TRUE(InScene("horns"));
    ASSERT_TRUE(Await(
        "the skip bar full", [&] { return !skip->IsDisabled(); }, 3000));
    ClickPoint(middle);
    EXPECT_EQ(ConversationState(), ConversationController::kIdle);
    ASSERT_TRUE(AwaitOn("windridge"));
    EXPECT_TRUE(horns->IsComplete());
}

TEST_F(Location02HornsGlTest, SkippedTheHornsLeadBackToTheRidgeWhereTheyStandAwake) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(TakeTheCrescent());
    ASSERT_NO_FATAL_FAILURE(TakeTheShaftOnTheRidge());
    FiveHornsScene* horns = EnterAndWake();
    ASSERT_NE(horns, nullptr);
    zvlib::KTButton* skip = Skip();
    ASSERT_TRUE(skip);
    ASSERT_TRUE(Await(
        "the skip bar full", [&] { return skip->IsShownInTree() && !skip->IsDisabled(); }, 3000));
    TRect r;
    skip->GetScreenRect(r);
    ClickPoint(Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    ASSERT_TRUE(AwaitOn("windridge"));
    EXPECT_TRUE(horns->IsComplete());
    EXPECT_TRUE(LayerOn("hornsawake"));
    EXPECT_FALSE(Active("hornaltar"));
    EXPECT_FALSE(skip->IsShownInTree());
}

// What each frame draws of the stones once they wake: which flash (the
// circle of lights) and which are sung (their shells lit by the tune).
struct HornFrame {
    uint32_t at = 0;
    bool flashing[6] = {};
    bool sung[6] = {};
};

// A stone drawn flashing or sung over a run of frames: from the first frame
// that draws it to the first that no longer does, on the frame clock.
struct HornSpan {
    int stone = 0;
    uint32_t from = 0, to = 0;
};

std::vector<HornSpan> Spans(const std::vector<HornFrame>& frames, bool (HornFrame::*what)[6]) {
    std::vector<HornSpan> spans;
    for (int n = 1; n <= 5; ++n) {
        bool on = false;
        for (const HornFrame& f : frames) {
            const bool now = (f.*what)[n];
            if (now && !on) spans.push_back({n, f.at, f.at});
            if (!now && on) spans.back().to = f.at;
            on = now;
        }
        if (on) spans.back().to = frames.back().at;
    }
    std::sort(spans.begin(), spans.end(),
              [](const HornSpan& a, const HornSpan& b) { return a.from < b.from; });
    return spans;
}

// The frames as a busy machine gives them: their lengths in turn from the
// box about the stones on, and, when wakeMs is set, one long frame on which
// the stones wake (the box just closed, or the place just loaded again).
struct FrameTimes {
    const char* name;
    std::vector<uint32_t> frameMs;
    uint32_t wakeMs;
};

class HornsAtThePlayersFrameTimes : public Location02HornsGlTest,
                                    public ::testing::WithParamInterface<FrameTimes> {
protected:
    void Frame() override {
        uint32_t ms = frameMs.empty() ? 20 : frameMs[next++ % frameMs.size()];
        if (wakeMs && AboutToWake()) ms = wakeMs;
        FrameAt(now += ms);
        world->manager.Update();
        longest = std::max(longest, ms);
        if (FiveHornsScene* horns = gp ? Horns() : nullptr; horns && !horns->IsWaiting()) {
            HornFrame f;
            f.at = now;
            for (int n = 1; n <= 5; ++n) {
                const HornStone* stone = horns->GetStone(n);
                f.flashing[n] = stone->IsFlashing();
                f.sung[n] = stone->IsLit() && stone->HasShell();
            }
            drawn.push_back(f);
        }
    }
    // The old horn sounded, the stones still asleep, and the play taking
    // input again: this frame's update wakes them.
    bool AboutToWake() {
        FiveHornsScene* horns = gp ? Horns() : nullptr;
        if (!horns || !horns->IsWaiting() || gp->GetCurrentScene() != horns) return false;
        zvlib::GameplayArea* horn = horns->FindArea("fivehorns");
        return horn && horn->HasFlag(GameplayEntity::kComplete) && gp->GetStateWord() == Gameplay::kPlay &&
               ConversationState() == ConversationController::kIdle;
    }
    std::vector<uint32_t> frameMs;
    size_t next = 0;
    uint32_t wakeMs = 0;
    uint32_t longest = 0;
    std::vector<HornFrame> drawn;
};

// As the content describes the horns: a stone of the circle every 110 ms,
// each flashing for seven times 110 ms, then the first round's tune, a stone
// every 700 ms. Whatever the frames, each of them is drawn for its whole
// time from the frame that first draws it, the circle's stones one after
// another (never two starting on one frame) and each sung stone alone; a
// long frame as the stones wake counts none of its time for them.
TEST_P(HornsAtThePlayersFrameTimes, EachStoneIsDrawnForItsWholeTimeFromTheFrameThatFirstShowsIt) {
    constexpr uint32_t kBetween = 110, kFlash = 7 * 110, kStep = 700;
    const FrameTimes& c = GetParam();
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(TakeTheCrescent());
    ASSERT_NO_FATAL_FAILURE(TakeTheShaftOnTheRidge());
    FiveHornsScene* horns = EnterPuzzle<FiveHornsScene>(Point(kPortalX, kPortalY), "horns");
    ASSERT_NE(horns, nullptr);
    ASSERT_TRUE(ClickArea("fivehorns"));
    frameMs = c.frameMs;
    wakeMs = c.wakeMs;
    longest = 0;
    drawn.clear();
    ASSERT_TRUE(ReadTheInfoBox("the box about the horns"));
    const HornPattern& tune = horns->GetPattern(0);
    ASSERT_TRUE(Await(
        "the first round's tune played",
        [&] { return !horns->IsWaiting() && !horns->GetCircle().IsRunning() && !tune.IsPlaying(); }, 4000));
    ASSERT_FALSE(drawn.empty());

    const std::vector<HornSpan> circle = Spans(drawn, &HornFrame::flashing);
    std::vector<int> order;
    for (const HornSpan& s : circle) order.push_back(s.stone);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    for (size_t i = 0; i < circle.size(); ++i) {
        SCOPED_TRACE("stone " + std::to_string(circle[i].stone) + " of the circle");
        if (i > 0) {
            EXPECT_GE(circle[i].from - circle[i - 1].from, kBetween);
        }
        EXPECT_GE(circle[i].to - circle[i].from, kFlash);
        EXPECT_LE(circle[i].to - circle[i].from, kFlash + longest);
    }

    const std::vector<HornSpan> sung = Spans(drawn, &HornFrame::sung);
    order.clear();
    for (const HornSpan& s : sung) order.push_back(s.stone);
    EXPECT_EQ(order, tune.GetSteps());
    for (const HornSpan& s : sung) {
        SCOPED_TRACE("stone " + std::to_string(s.stone) + " of the tune");
        EXPECT_GE(s.to - s.from, kStep);
        EXPECT_LE(s.to - s.from, kStep + longest);
    }
    int together = 0;
    for (const HornFrame& f : drawn) {
        int shown = 0, flashing = 0;
        for (int n = 1; n <= 5; ++n) {
            shown += f.sung[n];
            flashing += f.flashing[n];
        }
        if (shown > 1 || (shown > 0 && flashing > 0)) ++together;
    }
    EXPECT_EQ(together, 0) << "frames on which a sung stone is not alone";
}

INSTANTIATE_TEST_SUITE_P(
    Frames, HornsAtThePlayersFrameTimes,
    ::testing::Values(FrameTimes{"Steady60Hz", {17}, 0}, FrameTimes{"Steady15Hz", {67}, 0},
                      FrameTimes{"Steady4Hz", {250}, 0},
                      FrameTimes{"Uneven", {16, 16, 250, 33, 7, 120, 16, 60, 300, 16, 40}, 0},
                      FrameTimes{"LongFrameAsTheBoxCloses", {17}, 900}),
    [](const ::testing::TestParamInfo<FrameTimes>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::test
