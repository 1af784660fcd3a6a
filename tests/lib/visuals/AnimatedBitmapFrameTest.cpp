// Frame playback of animated bitmaps: the four modes, backwards, the cycle
// delay, several frames in one long update, speed 0, the frame callback and
// pausing.

#include <gtest/gtest.h>

#include <ostream>

#include <set>

#include "lib/frame/TransformManager.h"
#include "tests/lib/visuals/BitmapTestSupport.h"

namespace zvlib::test {
namespace {

// Plays animated bitmaps over a simulated clock and checks which frame shows, when a cycle counts
// as finished and when the frame callback runs. Each test adds numbered images, makes a bitmap
// from a Lua description and moves time on with Frame, so the outcome depends on the milliseconds
// handed in and not on real time. The table cases play whole sequences in 10 ms updates; the
// single tests cover long updates, speed 0, random order, callbacks and pausing.
struct FrameCase {
    const char* name;
    const char* keys;
    // The shown frame after each 10 ms update, as runs of (frame, updates).
    std::vector<std::pair<int, int>> runs;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name; without it a
// failing parameter would be shown as raw bytes.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class AnimatedBitmapFrames : public BitmapFixture, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(AnimatedBitmapFrames, ShowTheirSequence) {
    AddFrames("seq/f", 3);
    AnimatedBitmap& b = Make(std::string("{ image = 'seq/f', ") + GetParam().keys + " }");
    std::vector<int> expected, seen;
    // Expands the runs to one entry per update: {0, 10}, {1, 10}, {2, 30} become 50 expected
    // frames.
    for (const auto& [frame, updates] : GetParam().runs)
        for (int i = 0; i < updates; ++i) expected.push_back(frame);
    // The expected length also sets how long the bitmap plays, so a longer last run is what proves
    // that a frame stays.
    for (size_t i = 0; i < expected.size(); ++i) {
        Frame(10);
        seen.push_back(b.GetShownFrame());
    }
    EXPECT_EQ(seen, expected);
}

// At 100 ms a frame the step comes only once more than 100 ms have passed: updates 1 to 10 (10 to
// 100 ms) show frame 0 and update 11 shows frame 1. With the cycle delay the last frame holds for
// 100 + 500 ms, which is 60 updates. Turning at an end shows the end frame for one run, not two.
INSTANTIATE_TEST_SUITE_P(
    Modes, AnimatedBitmapFrames,
    ::testing::Values(
        FrameCase{"OnceStopsOnTheLast", "framespeed = 100", {{0, 10}, {1, 10}, {2, 30}}},
        FrameCase{
            "WrapStartsAgain", "framespeed = 100, animation = 'wrap'", {{0, 10}, {1, 10}, {2, 10}, {0, 10}}},
        FrameCase{"WrapHoldsTheLastFrameForTheCycleDelay",
                  "framespeed = 100, animation = 'wrap', framespeeddelay = 500",
                  {{0, 10}, {1, 10}, {2, 60}, {0, 10}, {1, 10}, {2, 60}, {0, 5}}},
        FrameCase{"NoWrapTurnsAtBothEnds",
                  "framespeed = 100, animation = 'nowrap'",
                  {{0, 10}, {1, 10}, {2, 10}, {1, 10}, {0, 10}, {1, 10}, {2, 10}, {1, 5}}},
        FrameCase{"NegativeSpeedPlaysBackwards",
                  "framespeed = -100, initialframe = 2",
                  {{2, 10}, {1, 10}, {0, 20}}},
        FrameCase{"BackwardsWrap",
                  "framespeed = -100, animation = 'wrap', initialframe = 1",
                  {{1, 10}, {0, 10}, {2, 10}, {1, 10}}},
        FrameCase{"SpeedZeroStays", "framespeed = 0, animation = 'wrap', initialframe = 1", {{1, 40}}},
        FrameCase{"AnInitialFrameOutsideIsTheLast", "framespeed = 0, initialframe = 7", {{2, 5}}}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

using AnimatedBitmapFrame = BitmapFixture;

TEST_F(AnimatedBitmapFrame, AnInitialFrameOutsideTheImagesIsLogged) {
    AddFrames("out/f", 3);
    Make("{ image = 'out/f', initialframe = 7 }");
    EXPECT_TRUE(LogHas("AnimatedBitmap : frame 7 is not one of its 3 frames"));
}

TEST_F(AnimatedBitmapFrame, OneLongUpdateStepsSeveralFrames) {
    AddFrames("long/f", 6);
    AnimatedBitmap& b = Make("{ image = 'long/f', framespeed = 100, animation = 'wrap' }");
    ASSERT_EQ(b.GetShownFrame(), 0);
    // Frames 0, 1 and 2 use 300 ms and the last one goes to frame 3, which leaves it 99 of its 100
    // ms.
    Frame(301);
    EXPECT_EQ(b.GetShownFrame(), 3);
    EXPECT_EQ(b.GetFrameTimeLeft(), 99u);

    // A fresh bitmap on the exact boundary: after 300 ms frame 2 has used up its time but still
    // shows, and one more millisecond brings frame 3.
    AnimatedBitmap& c = Make("{ image = 'long/f', framespeed = 100, animation = 'wrap' }");
    Frame(300);
    EXPECT_EQ(c.GetShownFrame(), 2);
    Frame(1);
    EXPECT_EQ(c.GetShownFrame(), 3);
}

TEST_F(AnimatedBitmapFrame, SpeedZeroNeverAnimatesWhateverTheUpdate) {
    AddFrames("zero/f", 3);
    AnimatedBitmap& b = Make("{ image = 'zero/f', framespeed = 0 }");
    // Sets a wrapping playback from frame 1 with no time per frame; it must count as not
    // animating, so even the 100 s update below leaves frame 1.
    b.SetFrameAnimation("wrap", 1, 0, true, nullptr);
    EXPECT_FALSE(b.IsAnimating());
    Frame(100000);
    EXPECT_EQ(b.GetShownFrame(), 1);
}

TEST_F(AnimatedBitmapFrame, RandomNeverShowsAFrameTwiceInARow) {
    AddFrames("rnd/f", 4);
    AnimatedBitmap& b = Make("{ image = 'rnd/f', framespeed = 10, animation = 'random' }");
    std::set<int> shown;
    Frame(10);  // uses up the first frame's time: one step per frame from here on
    int previous = b.GetShownFrame();
    // Were the three other frames equally likely at each step, a given frame would stay unseen for
    // 200 steps with a chance of (2/3)^200, so the size check below does not fail by bad luck.
    for (int i = 0; i < 200; ++i) {
        Frame(10);
        EXPECT_NE(b.GetShownFrame(), previous) << i;
        EXPECT_FALSE(b.IsCycleFinished());
        previous = b.GetShownFrame();
        shown.insert(previous);
    }
    EXPECT_EQ(shown.size(), 4u);
}

struct CallbackProbe {
    int calls = 0;
    TM_Transform* target = nullptr;
    // The callback record holds a plain function and an owner pointer, so this is static and casts
    // the owner back. The owner must be a CallbackProbe that lives as long as it can be called.
    static void On(void* owner, TM_Transform* target, int) {
        auto* self = static_cast<CallbackProbe*>(owner);
        ++self->calls;
        self->target = target;
    }
};

TEST_F(AnimatedBitmapFrame, TheFrameCallbackRunsOnceWhenTheLastFrameIsReached) {
    AddFrames("cb/f", 3);
    AnimatedBitmap& b = Make("{ image = 'cb/f' }");
    CallbackProbe probe;
    TM_CallBack callback{&probe, &CallbackProbe::On};
    b.SetFrameAnimation("once", 0, 100, false, &callback);
    // 150 ms is halfway through frame 1. The next 100 ms make 250, past the 200 ms where frame 2
    // begins, so the callback comes on reaching the last frame and not after its time is over.
    Frame(150);
    EXPECT_EQ(probe.calls, 0);
    Frame(100);
    EXPECT_EQ(b.GetShownFrame(), 2);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.target, &b.GetTransform());
    // A new playback without a callback must not call the one from the finished playback again.
    b.SetFrameAnimation("wrap", 0, 100, false, nullptr);
    Frame(1000);
    EXPECT_EQ(probe.calls, 1);
}

TEST_F(AnimatedBitmapFrame, ASinglePlaybackOfOnePictureCallsBackAsItStarts) {
    AddFrames("one/f", 1);
    AnimatedBitmap& b = Make("{ image = 'one/f' }");
    CallbackProbe probe;
    TM_CallBack callback{&probe, &CallbackProbe::On};
    // The only frame is also the last, so the callback runs inside this call, before any update; a
    // caller must be ready for it by then.
    b.SetFrameAnimation("once", 0, 100, false, &callback);
    EXPECT_EQ(probe.calls, 1);
    Frame(1000);
    EXPECT_EQ(probe.calls, 1);
    // Speed 0 is no playback: nothing to answer.
    CallbackProbe idle;
    TM_CallBack idleCallback{&idle, &CallbackProbe::On};
    b.SetFrameAnimation("once", 0, 0, false, &idleCallback);
    Frame(1000);
    EXPECT_EQ(idle.calls, 0);
}

TEST_F(AnimatedBitmapFrame, NoWrapCompletesACycleEachTimeFrameZeroReturns) {
    AddFrames("pp/f", 3);
    AnimatedBitmap& b = Make("{ image = 'pp/f', framespeed = 100, animation = 'nowrap' }");
    std::vector<int> cycleAt;
    for (int i = 1; i <= 100; ++i) {
        Frame(10);
        // The flag holds for one update only. Frame 0 returns at 410 ms and again at 810 ms, so
        // the 1000 ms played give exactly two entries, both with frame 0 showing.
        if (b.IsCycleFinished()) cycleAt.push_back(b.GetShownFrame());
    }
    EXPECT_EQ(cycleAt, (std::vector<int>{0, 0}));
}

TEST_F(AnimatedBitmapFrame, APausedBitmapNeitherStepsNorCountsDown) {
    AddFrames("pz/f", 3);
    AnimatedBitmap& b = Make(
        "{ image = 'pz/f', framespeed = 100, animation = 'wrap', "
        "fade = { beginopacity = 1, endopacity = 0, duration = 100, initialdelay = 200 } }");
    // Uses 50 ms of the frame's 100 and of the fade's 200 ms delay. The paused second must leave
    // 50 and 150, and the 60 ms after resuming reach frame 1 and bring the delay to 90.
    Frame(50);
    b.Pause();
    EXPECT_TRUE(b.IsPaused());
    Frame(1000);
    EXPECT_EQ(b.GetShownFrame(), 0);
    EXPECT_EQ(b.GetFrameTimeLeft(), 50u);
    EXPECT_EQ(b.GetFadeTrack().countdown, 150);
    b.Resume();
    Frame(60);
    EXPECT_EQ(b.GetShownFrame(), 1);
    EXPECT_EQ(b.GetFadeTrack().countdown, 90);
}

}  // namespace
}  // namespace zvlib::test
