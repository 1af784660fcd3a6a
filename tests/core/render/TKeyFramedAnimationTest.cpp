#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/render/TKeyFramedAnimation.h"
#include "tests/core/foundation/support/TestFolder.h"

namespace VO50 {
namespace {

T2dKeyFrame Key(int32_t action, int32_t time, const char* name = "", const char* argument = "", int32_t frame = 0) {
    T2dKeyFrame k;
    k.action = action;
    k.time = time;
    k.name = name;
    k.argument = argument;
    k.frame = frame;
    return k;
}

// Iterators are filled in through Out() and compared with Equals, so a range-based loop is not
// used. The frames are copied, so the result shows the list as it was at the call; take it after
// ResolveKeyFrames to see rewritten jump arguments.
std::vector<T2dKeyFrame> KeyFrames(TKeyFramedAnimation& a) {
    std::vector<T2dKeyFrame> out;
    IteratorHolder<T2dKeyFrame> it, end;
    a.GetKeyFrames().Begin(it.Out());
    a.GetKeyFrames().End(end.Out());
    for (; !it->Equals(*end); it->Next()) out.push_back(*it->Get());
    return out;
}

TEST(TKeyFramedAnimationTest, DurationSumsFrameAndNoneKeyFrames) {
    TKeyFramedAnimation a("walk", 50);
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kFrame, kTimeDefault));
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kFrame, 120));
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kFrame, kTimePause));
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kJumpTo, 500, "", "0"));
    a.ResolveKeyFrames();
    // The default-timed frame gives 50, the second 120 and the pause 0, which makes 170, or 0.17
    // after the division; the 500 of the jump is left out.
    EXPECT_FLOAT_EQ(a.GetDuration(), 0.17f);
}

// Each frame carries a time of 100, so a single one wrongly counted would give 0.1. A comment adds
// nothing to the sum, although GetKeyFrameDuration does answer its time.
TEST(TKeyFramedAnimationTest, KeyFramesWithoutTimeAddNothing) {
    TKeyFramedAnimation a("idle", 50);
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kJumpTo, 100, "", "1"));
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kSwitchTimeline, 100, "", "walk"));
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kLua, 100, "", "x = 1"));
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kComment, 100, "", "note"));
    a.ResolveKeyFrames();
    EXPECT_EQ(a.GetDuration(), 0.0f);
}

TEST(TKeyFramedAnimationTest, SetFrameTimeChangesEveryDefaultTimedKeyFrame) {
    TKeyFramedAnimation a("run", 50);
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kFrame, kTimeDefault));
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kNone, kTimeDefault));
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kFrame, 100));
    a.ResolveKeyFrames();
    EXPECT_FLOAT_EQ(a.GetDuration(), 0.2f);
    // The total goes from 50 + 50 + 100 = 200 to 200 + 200 + 100 = 500. No second ResolveKeyFrames
    // is needed, because SetFrameTime brings the duration up to date itself.
    a.SetFrameTime(200);
    EXPECT_EQ(a.GetFrameTime(), 200);
    EXPECT_FLOAT_EQ(a.GetDuration(), 0.5f);
}

TEST(TKeyFramedAnimationTest, JumpTargetsResolveToIndexAndName) {
    test::LogCapture log;
    TKeyFramedAnimation a("main", 50);
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kFrame, kTimeDefault, "start"));
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kFrame, kTimeDefault));
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kFrame, kTimeDefault, "loop"));
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kJumpTo, kTimeDefault, "", "loop"));
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kJumpTo, kTimeDefault, "", "nowhere"));
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kJumpTo, kTimeDefault, "", "7"));
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kLua, kTimeDefault, "", "loop"));
    a.ResolveKeyFrames();

    const auto keys = KeyFrames(a);
    // Stops the test before the fixed indexes below could run past the end of the copy.
    ASSERT_EQ(keys.size(), 7u);
    // A resolved jump holds the target's index, a semicolon and the name: "loop" is the third
    // frame, hence 2. An unknown name falls back to index 0 and is logged, while a plain number
    // such as 7 is left as it is.
    EXPECT_STREQ(keys[3].argument.CStr(), "2;loop");
    EXPECT_STREQ(keys[4].argument.CStr(), "0;nowhere");
    EXPECT_STREQ(keys[5].argument.CStr(), "7");
    EXPECT_STREQ(keys[6].argument.CStr(), "loop");  // only jumps resolve
    EXPECT_EQ(log.Count("Frame name not found: nowhere"), 1);
    // This shorter text also matches the line counted above, so a total of 1 shows that no other
    // jump was reported.
    EXPECT_EQ(log.Count("Frame name not found"), 1);
}

// Names need not be unique: with "b" at 1 and 2, the lower index is the answer. A name without a
// match gives -1, which a caller must rule out before using the result as an index.
TEST(TKeyFramedAnimationTest, FindKeyFrameAnswersTheFirstOfAName) {
    TKeyFramedAnimation a("main", 50);
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kFrame, kTimeDefault, "a"));
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kFrame, kTimeDefault, "b"));
    a.GetKeyFrames().PushBack(Key(T2dKeyFrame::kFrame, kTimeDefault, "b"));
    EXPECT_EQ(a.FindKeyFrame("a"), 0);
    EXPECT_EQ(a.FindKeyFrame("b"), 1);
    EXPECT_EQ(a.FindKeyFrame("c"), -1);
    EXPECT_EQ(a.FindKeyFrame(""), -1);
}

// A pause is 0 whatever the default, and an explicit time, 0 included, beats the default.
// kTimeDefault takes def, and only if def is kTimeDefault too does the animation's own 50 apply; a
// def of 0 is a real value and gives 0.
TEST(TKeyFramedAnimationTest, KeyFrameTimeRule) {
    TKeyFramedAnimation a("main", 50);
    struct Case {
        int time, def, expected;
    } cases[] = {
        {kTimePause, 30, 0}, {kTimePause, kTimeDefault, 0}, {120, 30, 120},         {0, 30, 0},
        {kTimeDefault, 30, 30}, {kTimeDefault, kTimeDefault, 50}, {kTimeDefault, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a.GetKeyFrameTime(c.time, c.def), c.expected) << c.time << " " << c.def;
}

// The action is weighed before the time. Frame, none and comment entries follow the time rule, so
// 70 beats a default of 10, while jumps, timeline switches and Lua entries give 0 even with a time
// of 100.
TEST(TKeyFramedAnimationTest, KeyFrameDurationRule) {
    TKeyFramedAnimation a("main", 40);
    struct Case {
        int32_t action;
        int time, def, expected;
    } cases[] = {
        {T2dKeyFrame::kFrame, kTimeDefault, kTimeDefault, 40}, {T2dKeyFrame::kFrame, 70, 10, 70},
        {T2dKeyFrame::kNone, kTimeDefault, 15, 15},            {T2dKeyFrame::kComment, 100, kTimeDefault, 100},
        {T2dKeyFrame::kFrame, kTimePause, 15, 0},              {T2dKeyFrame::kJumpTo, 100, 15, 0},
        {T2dKeyFrame::kSwitchTimeline, kTimeDefault, 15, 0},  {T2dKeyFrame::kLua, 100, 15, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a.GetKeyFrameDuration(Key(c.action, c.time), c.def), c.expected) << c.action << " " << c.time;
}

// An animation that stands for another asset answers for its class too.
class StandIn : public TAnimation {
public:
    explicit StandIn(std::shared_ptr<TAsset> target) : TAnimation("stand-in"), mTarget(std::move(target)) {}
    std::shared_ptr<TAsset> GetProxied() const override { return mTarget; }
    float GetDuration() const override { return 0.0f; }

private:
    std::shared_ptr<TAsset> mTarget;
};

TEST(TKeyFramedAnimationTest, ClassIdentity) {
    auto a = std::make_shared<TKeyFramedAnimation>("walk", 50);
    EXPECT_STREQ(a->GetClassName(), "TKeyFramedAnimation");
    EXPECT_STREQ(a->GetName().CStr(), "walk");
    for (TTypeId id : {TKeyFramedAnimation::TypeId(), T2dAnimation::TypeId(), TAnimation::TypeId(), TAsset::TypeId()}) {
        EXPECT_TRUE(a->IsClass(id));
        EXPECT_TRUE(a->IsKindOf(id));
    }
    StandIn plain(nullptr);
    EXPECT_TRUE(plain.IsClass(TAnimation::TypeId()));
    EXPECT_FALSE(plain.IsClass(T2dAnimation::TypeId()));
    // StandIn does not derive from TKeyFramedAnimation, so the yes below comes from its target. A
    // true IsClass is therefore no licence to cast the object itself to that class.
    StandIn proxy(a);
    EXPECT_TRUE(proxy.IsClass(TKeyFramedAnimation::TypeId()));
    EXPECT_FALSE(a->Process());  // a time line never loads on its own
    EXPECT_FALSE(a->GetOwner());
}

}  // namespace
}  // namespace VO50
