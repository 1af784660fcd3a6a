// Tween tracks of animated bitmaps: a looping, oscillating move with its
// pauses, the sound delay, the end states shown at once, the random start,
// one child after another, pausing, and a track set again from the
// callback of the one it replaces, and tracks stopped.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include <cmath>

#include "core/foundation/TMersenneTwister.h"
#include "tests/lib/visuals/BitmapTestSupport.h"

namespace zvlib::test {
namespace {

using AnimatedBitmapTrack = BitmapFixture;

TEST_F(AnimatedBitmapTrack, ALoopingOscillatingMovePausesAtTheFarEndAndBeforeEveryRepeat) {
    AnimatedBitmap& b = Make(
        "{ move = { beginx = 0, endx = 100, duration = 500, loop = true, oscillate = true, "
        "mindelay = 1000, maxdelay = 1000 } }");
    EXPECT_EQ(b.GetMoveTrack().countdown, 1000);
    std::vector<float> xs;  // x at 10, 20, ... 5000 ms
    for (int i = 0; i < 500; ++i) {
        Frame(10);
        xs.push_back(b.GetTransform().GetX());
    }
    auto at = [&](int ms) { return xs[size_t(ms / 10 - 1)]; };
    // Waits a second, goes there in half a second, rests a second, comes
    // back, rests a second and goes again.
    EXPECT_FLOAT_EQ(at(990), 0.0f);
    EXPECT_NEAR(at(1260), 50.0f, 3.0f);
    EXPECT_NEAR(at(1510), 100.0f, 0.01f);
    EXPECT_NEAR(at(2490), 100.0f, 0.01f);
    EXPECT_NEAR(at(2760), 50.0f, 3.0f);
    EXPECT_NEAR(at(3010), 0.0f, 0.01f);
    EXPECT_NEAR(at(3990), 0.0f, 0.01f);
    EXPECT_NEAR(at(4250), 50.0f, 3.0f);  // a pass takes its own time: no lag piles up
}

TEST_F(AnimatedBitmapTrack, ATrackSoundStartsItsDelayAfterTheTrackStarts) {
    Make(
        "{ fade = { beginopacity = 0, endopacity = 1, duration = 100, initialdelay = 100, "
        "sound = { { initialdelay = 200, delay = 300, sounds = { 'x' } } } } }");
    for (int i = 0; i < 100; ++i) Frame(10);
    // The track starts at 100 ms; its sound 200 + 300 ms after that.
    EXPECT_EQ(sounds.events, std::vector<std::string>{"play " + std::to_string(kStart + 600)});
}

TEST_F(AnimatedBitmapTrack, SettingATrackAgainStopsItsOldSound) {
    AnimatedBitmap& b = Make("{ scale = { sound = { { delay = 5 } } } }");
    b.SetScaleTrack(Table("{ beginscale = 1, endscale = 2 }"), nullptr);
    EXPECT_EQ(sounds.events, std::vector<std::string>{"stop"});
    EXPECT_FALSE(b.GetScaleTrack().sound);
}

struct FinishCase {
    const char* name;
    const char* track;  // move, rotate, fade, scale
    const char* keys;
    float x, y, rotation, alpha, scale;
};

void PrintTo(const FinishCase& c, std::ostream* os) {
    *os << c.name;
}

class AnimatedBitmapFinish : public BitmapFixture, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(AnimatedBitmapFinish, ShowsTheTrackEndAtOnce) {
    AnimatedBitmap& b = Make("{ x = 10, y = 20 }");
    const FinishCase& c = GetParam();
    VO50::TLuaTable* t = Table(std::string("{ ") + c.keys + " }");
    const std::string track = c.track;
    if (track == "move") b.FinishMoveTrack(t);
    if (track == "rotate") b.FinishRotateTrack(t);
    if (track == "fade") b.FinishFadeTrack(t);
    if (track == "scale") b.FinishScaleTrack(t);
    EXPECT_FLOAT_EQ(b.GetTransform().GetX(), c.x);
    EXPECT_FLOAT_EQ(b.GetTransform().GetY(), c.y);
    EXPECT_FLOAT_EQ(b.GetTransform().GetRotationZ(), c.rotation);
    EXPECT_FLOAT_EQ(b.GetTransform().GetAlpha(), c.alpha);
    EXPECT_FLOAT_EQ(b.GetTransform().GetScaleX(), c.scale);
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, AnimatedBitmapFinish,
    ::testing::Values(
        FinishCase{"MoveToItsEnd", "move", "beginx = 1, beginy = 2, endx = 30, endy = 40", 30, 40, 0, 1, 1},
        FinishCase{"OscillatingMoveBack", "move",
                   "beginx = 1, beginy = 2, endx = 30, endy = 40, oscillate = true", 1, 2, 0, 1, 1},
        FinishCase{"UnanchoredMoveBy", "move", "endx = 5, endy = 6, anchored = false", 15, 26, 0, 1, 1},
        FinishCase{"LoopingMoveIsOnlySet", "move", "endx = 30, loop = true", 10, 20, 0, 1, 1},
        FinishCase{"RotateToItsEnd", "rotate", "beginrotation = 0.1, endrotation = 0.25", 10, 20, 0.25f, 1,
                   1},
        FinishCase{"OscillatingRotateBack", "rotate",
                   "beginrotation = 0.1, endrotation = 0.25, oscillate = true", 10, 20, 0.1f, 1, 1},
        FinishCase{"FadeToItsEnd", "fade", "beginopacity = 1, endopacity = 0.25", 10, 20, 0, 0.25f, 1},
        FinishCase{"ScaleToItsEnd", "scale", "beginscale = 1, endscale = 3", 10, 20, 0, 1, 3},
        FinishCase{"OscillatingScaleBack", "scale", "beginscale = 0.5, endscale = 3, oscillate = true", 10,
                   20, 0, 1, 0.5f}),
    [](const ::testing::TestParamInfo<FinishCase>& info) { return std::string(info.param.name); });

TEST_F(AnimatedBitmapTrack, ALoopingFinishSetsTheTrackInstead) {
    AnimatedBitmap& b = Make("{}");
    b.FinishFadeTrack(
        Table("{ beginopacity = 1, endopacity = 0, loop = true, delay = 70, initialdelay = 5 }"));
    EXPECT_EQ(b.GetFadeTrack().countdown, 75);
    EXPECT_FLOAT_EQ(b.GetTransform().GetAlpha(), 1.0f);
}

TEST_F(AnimatedBitmapTrack, FinishingAPathLandsOnItsLastPoint) {
    const std::string path =
        world.files.Add("paths/p.txt", {'3', ',', '0', ',', '0', ',', '5', ',', '5', ',', '9', ',', '7'});
    AnimatedBitmap& b = Make("{}");
    b.FinishPathTrack(Table("{ filename = '" + path + "', duration = 5000 }"));
    Frame(10);
    Frame(10);
    EXPECT_FLOAT_EQ(b.GetTransform().GetX(), 9.0f);
    EXPECT_FLOAT_EQ(b.GetTransform().GetY(), 7.0f);
}

TEST_F(AnimatedBitmapTrack, ARandomStartBeginsPartWayAtOnce) {
    // The bitmap's own generator takes the first draw of the shared one as
    // its seed; the start point is the second.
    VO50::TMersenneTwister copy = Random::Instance()->GetGenerator();
    copy.Next();
    const float t = VO50::TMersenneTwister::UnitFloat(copy.Next());
    AnimatedBitmap& b = Make("{ move = { beginx = 0, endx = 1000, duration = 1000, randomstart = true } }");
    EXPECT_EQ(b.GetMoveTrack().countdown, -1);
    Frame(10);
    Frame(10);
    // Linear from 1000 t to 1000 over (1 - t) s: 1 px a ms.
    EXPECT_NEAR(b.GetTransform().GetX(), 1000.0f * t + 10.0f, 11.0f);
    const int left = int((1.0f - t) * 1000.0f);
    for (int ms = 0; ms < left + 20; ms += 10) Frame(10);
    EXPECT_FLOAT_EQ(b.GetTransform().GetX(), 1000.0f);
}

TEST_F(AnimatedBitmapTrack, LinearChildrenPlayOneCycleEachWithARestBetween) {
    AddFrames("lin/a", 2);
    AddFrames("lin/b", 2);
    AnimatedBitmap& b = Make(R"({ children = { action = 'linear', mindelay = 300, maxdelay = 300, list = {
        { name = 'a', depth = 1, image = 'lin/a', framespeed = 100, animation = 'wrap' },
        { name = 'b', depth = 2, image = 'lin/b', framespeed = 100, animation = 'wrap' } } } })");
    AnimatedBitmap* a = b.GetChildren()[0].get();
    AnimatedBitmap* c = b.GetChildren()[1].get();
    std::string timeline;
    char last = 0;
    for (int i = 1; i <= 80; ++i) {
        Frame(10);
        const char current = b.GetCurrentChild()->GetName().CStr()[0];
        if (current != last) timeline += std::string(1, current) + "@" + std::to_string(i * 10) + " ";
        last = current;
    }
    // a reaches its last frame (a cycle) at 110 ms and rests there 300 ms;
    // then b plays.
    EXPECT_EQ(timeline, "a@10 b@410 ");
    EXPECT_EQ(a->GetShownFrame(), 1);
    EXPECT_EQ(c->GetShownFrame(), 1);
}

TEST_F(AnimatedBitmapTrack, PausingFreezesTheTweensAndTheSounds) {
    AnimatedBitmap& b = Make(
        "{ move = { endx = 100, duration = 1000, sound = { { delay = 10 } } }, "
        "children = { action = 'showall', list = { { name = 'kid' } } } }");
    // The track starts in the first frame, its sound 10 ms later.
    for (int i = 0; i < 30; ++i) Frame(10);
    const float x = b.GetTransform().GetX();
    EXPECT_GT(x, 10.0f);
    b.Pause();
    EXPECT_TRUE(b.GetChildren()[0]->IsPaused());
    for (int i = 0; i < 30; ++i) Frame(10);
    EXPECT_FLOAT_EQ(b.GetTransform().GetX(), x);
    b.Resume();
    EXPECT_FALSE(b.GetChildren()[0]->IsPaused());
    Frame(10);
    Frame(10);
    EXPECT_GT(b.GetTransform().GetX(), x);
    EXPECT_EQ(sounds.events,
              (std::vector<std::string>{"play " + std::to_string(kStart + 20), "pause", "resume"}));
}

// A playback or a track set again before its end tells whoever waited for
// the old one that it was cut short. When that waiter, told so, sets the
// same track once more, the track it set is the one that plays, and every
// callback handed in is called exactly once.
// A callback record that counts its calls, keeps the value it was last
// given and runs onCall the first time.
struct Waiter {
    int calls = 0;
    int value = 0;
    std::function<void()> onCall;
    TM_CallBack record{this, [](void* self, TM_Transform*, int value) {
                           auto* w = static_cast<Waiter*>(self);
                           ++w->calls;
                           w->value = value;
                           if (!w->onCall) return;
                           const std::function<void()> run = std::move(w->onCall);
                           w->onCall = nullptr;
                           run();
                       }};
};

struct ReplacedCase {
    const char* name;
    const char* keys;  // the track's description
    void (*set)(AnimatedBitmap& b, const VO50::TLuaTable* keys, TM_CallBack* callback);
};

void PrintTo(const ReplacedCase& c, std::ostream* os) {
    *os << c.name;
}

class AnimatedBitmapReplaced : public BitmapFixture, public ::testing::WithParamInterface<ReplacedCase> {};

TEST_P(AnimatedBitmapReplaced, AWaiterThatSetsTheTrackAgainKeepsItsCallback) {
    const ReplacedCase& c = GetParam();
    AddFrames("rp/f", 3);
    AnimatedBitmap& b = Make("{ image = 'rp/f' }");
    const VO50::TLuaTable* keys = Table(c.keys);
    Waiter first, again, replacing;
    first.onCall = [&] { c.set(b, keys, &again.record); };
    c.set(b, keys, &first.record);
    Frame(10);
    c.set(b, keys, &replacing.record);
    EXPECT_EQ(first.calls, 1) << "told as it was replaced";
    EXPECT_EQ(first.value, AnimatedBitmap::kTrackStopped);
    for (int i = 0; i < 100; ++i) Frame(10);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(replacing.calls, 1) << "replaced in turn by the track first's waiter set";
    EXPECT_EQ(replacing.value, AnimatedBitmap::kTrackStopped);
    EXPECT_EQ(again.calls, 1) << "the track set last keeps its callback";
    EXPECT_NE(again.value, AnimatedBitmap::kTrackStopped) << "it ran to its end";
}

// Stopped, the tracks stay where they are and tell each waiter once that
// they were cut short; one that had ended is not told again.
TEST_F(AnimatedBitmapTrack, StoppedTracksTellTheirWaitersTheyWereCutShort) {
    AnimatedBitmap& b = Make("{}");
    Waiter move, fade, ended;
    b.SetMoveTrack(Table("{ endx = 100, duration = 1000 }"), &move.record);
    b.SetFadeTrack(Table("{ beginopacity = 1, endopacity = 0, duration = 1000 }"), &fade.record);
    b.SetScaleTrack(Table("{ beginscale = 1, endscale = 2, duration = 100 }"), &ended.record);
    for (int i = 0; i < 50; ++i) Frame(10);
    ASSERT_EQ(ended.calls, 1);
    const float x = b.GetTransform().GetX();
    b.StopTracks();
    for (int i = 0; i < 100; ++i) Frame(10);
    EXPECT_EQ(move.calls, 1);
    EXPECT_EQ(move.value, AnimatedBitmap::kTrackStopped);
    EXPECT_EQ(fade.calls, 1);
    EXPECT_EQ(fade.value, AnimatedBitmap::kTrackStopped);
    EXPECT_EQ(ended.calls, 1);
    EXPECT_NE(ended.value, AnimatedBitmap::kTrackStopped);
    EXPECT_FLOAT_EQ(b.GetTransform().GetX(), x);
    EXPECT_GT(x, 30.0f);
}

// Its waits cut (a picture whose layer is hidden): each waiter of a track
// or of the frames is told once that it was cut short, a track still to
// start included, and the tracks play on where they are updated again.
TEST_F(AnimatedBitmapTrack, CutWaitsTellEachWaiterOnceAndLeaveTheTracksToPlayOn) {
    AddFrames("cw/f", 3);
    AnimatedBitmap& b = Make("{ image = 'cw/f' }");
    Waiter frames, move, late;
    b.SetFrameAnimation("once", 0, 100, false, &frames.record);
    b.SetMoveTrack(Table("{ endx = 100, duration = 1000 }"), &move.record);
    b.SetFadeTrack(Table("{ beginopacity = 1, endopacity = 0, duration = 100, initialdelay = 5000 }"),
                   &late.record);
    for (int i = 0; i < 10; ++i) Frame(10);
    b.CutWaits();
    for (Waiter* w : {&frames, &move, &late}) {
        EXPECT_EQ(w->calls, 1);
        EXPECT_EQ(w->value, AnimatedBitmap::kTrackStopped);
    }
    for (int i = 0; i < 600; ++i) Frame(10);
    for (Waiter* w : {&frames, &move, &late}) EXPECT_EQ(w->calls, 1) << "told once";
    EXPECT_FLOAT_EQ(b.GetTransform().GetX(), 100.0f) << "the move played on";
    EXPECT_FLOAT_EQ(b.GetTransform().GetAlpha(), 0.0f) << "the fade started after its delay";
    EXPECT_EQ(b.GetShownFrame(), 2) << "the frames played on";
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, AnimatedBitmapReplaced,
    ::testing::Values(
        ReplacedCase{"Frames", "{}",
                     [](AnimatedBitmap& b, const VO50::TLuaTable*, TM_CallBack* cb) {
                         b.SetFrameAnimation("once", 0, 100, false, cb);
                     }},
        ReplacedCase{
            "Move", "{ endx = 10, duration = 100 }",
            [](AnimatedBitmap& b, const VO50::TLuaTable* t, TM_CallBack* cb) { b.SetMoveTrack(t, cb); }},
        ReplacedCase{
            "Rotate", "{ endrotation = 10, duration = 100 }",
            [](AnimatedBitmap& b, const VO50::TLuaTable* t, TM_CallBack* cb) { b.SetRotateTrack(t, cb); }},
        ReplacedCase{
            "Flicker", "{ minopacity = 0, maxopacity = 1, mindelay = 50, maxdelay = 50 }",
            [](AnimatedBitmap& b, const VO50::TLuaTable* t, TM_CallBack* cb) { b.SetFlickerTrack(t, cb); }},
        ReplacedCase{
            "Fade", "{ beginopacity = 0, endopacity = 1, duration = 100 }",
            [](AnimatedBitmap& b, const VO50::TLuaTable* t, TM_CallBack* cb) { b.SetFadeTrack(t, cb); }},
        ReplacedCase{
            "Scale", "{ beginscale = 1, endscale = 2, duration = 100 }",
            [](AnimatedBitmap& b, const VO50::TLuaTable* t, TM_CallBack* cb) { b.SetScaleTrack(t, cb); }}),
    [](const ::testing::TestParamInfo<ReplacedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zvlib::test
