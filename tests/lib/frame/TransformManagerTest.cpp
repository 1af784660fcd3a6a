// The transform manager: ids, sequences of steps, callback order within a
// frame, steps appended from a callback, loops, pauses, and callbacks that
// remove what is being updated.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "lib/frame/LibraryFrame.h"
#include "lib/frame/TM_Instruction.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace zvlib::test {
namespace {

using VO50::TVec2;

// Records each callback as "seq <id>" or "target <x>", and runs an action
// the test gives it.
struct Recorder {
    std::vector<std::string> calls;
    std::function<void(TM_Transform*, int)> onSequence;
    std::function<void(TM_Transform*)> onTarget;

    static void Sequence(void* owner, TM_Transform* target, int id) {
        auto* self = static_cast<Recorder*>(owner);
        self->calls.push_back("seq " + std::to_string(id));
        if (self->onSequence) self->onSequence(target, id);
    }
    static void Target(void* owner, TM_Transform* target, int) {
        auto* self = static_cast<Recorder*>(owner);
        self->calls.push_back("target");
        if (self->onTarget) self->onTarget(target);
    }
    TM_CallBack* SequenceCallback() { return new TM_CallBack{this, &Recorder::Sequence}; }
    TM_CallBack* TargetCallback() { return new TM_CallBack{this, &Recorder::Target}; }
};

// A step of one linear move along x, from `from` to `to` over ms.
TM_Step* MoveX(uint32_t ms, float from, float to) {
    auto* step = new TM_Step();
    step->Add(new TM_Move(ms, true, TVec2(from, 0), TVec2(to, 0), 0, 0));
    return step;
}

using TweenManager = TweenFixture;

TEST_F(TweenManager, IdsCountUpAndAreNeverHandedOutTwice) {
    SpecTarget a, b;
    const int first = Manager().Add(a.get(), MoveX(100, 0, 1));
    const int second = Manager().Add(b.get(), MoveX(100, 0, 1));
    EXPECT_GE(first, 1);
    EXPECT_EQ(second, first + 1);
    Manager().RemoveSequence(first);
    EXPECT_EQ(Manager().Add(a.get(), MoveX(100, 0, 1)), second + 1);
    // Two sequences on one target run side by side.
    Manager().Add(b.get(), new TM_Step());
    EXPECT_EQ(Manager().GetSequenceCount(b.get()), 2u);
}

TEST_F(TweenManager, TwoStepsThenTheSequenceCallbackThenTheTargetCallbackInOneFrame) {
    SpecTarget t;
    Recorder r;
    const int id = Manager().Add(t.get(), MoveX(300, 0, 30), r.TargetCallback(), r.SequenceCallback());
    ASSERT_EQ(Manager().AppendStep(id, MoveX(300, 30, 90)), id);

    Frame(0);    // the first step starts
    Frame(300);  // and ends; the second begins where it ended
    EXPECT_EQ(t->GetX(), 30.0f);
    Frame(100);  // elapsed 100 of step 2
    EXPECT_EQ(t->GetX(), 50.0f);
    Frame(150);
    EXPECT_EQ(t->GetX(), 80.0f);
    EXPECT_TRUE(r.calls.empty());
    Frame(150);
    EXPECT_EQ(t->GetX(), 90.0f);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"seq " + std::to_string(id), "target"}));
    EXPECT_EQ(Manager().GetTargetCount(), 0u);
}

TEST_F(TweenManager, AppendStepFromTheDoneCallbackContinuesTheSequence) {
    SpecTarget t;
    Recorder r;
    int appended = 0;
    r.onSequence = [&](TM_Transform*, int id) {
        if (appended++ == 0) Manager().AppendStep(id, MoveX(100, 10, 20));
    };
    Manager().Add(t.get(), MoveX(100, 0, 10), r.TargetCallback(), r.SequenceCallback());
    Frame(0);
    Frame(100);
    ASSERT_EQ(r.calls.size(), 1u);  // the sequence callback only: it goes on
    EXPECT_EQ(Manager().GetTargetCount(), 1u);
    Frame(16);
    Frame(100);
    EXPECT_EQ(t->GetX(), 20.0f);
    EXPECT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(r.calls.back(), "target");
}

TEST_F(TweenManager, ALoopReplaysTheSameValuesAndCallsBackAfterEveryPass) {
    SpecTarget t;
    Recorder r;
    const int id = Manager().Add(t.get(), MoveX(100, 0, 10), nullptr, r.SequenceCallback());
    Manager().SetLoop(id);
    for (int pass = 0; pass < 3; ++pass) {
        Frame(10);
        Frame(50);
        EXPECT_EQ(t->GetX(), 5.0f) << pass;
        Frame(50);
        EXPECT_EQ(t->GetX(), 10.0f) << pass;
        EXPECT_EQ(r.calls.size(), size_t(pass + 1));
    }
    EXPECT_EQ(Manager().GetTargetCount(), 1u);
}

TEST_F(TweenManager, PauseHoldsTheRunningStepWhereItStopped) {
    SpecTarget t;
    Manager().Add(t.get(), MoveX(1000, 0, 100));
    Frame(0);
    Frame(250);
    EXPECT_EQ(t->GetX(), 25.0f);
    Manager().Pause(t.get());
    Frame(1000);
    Frame(1000);
    EXPECT_EQ(t->GetX(), 25.0f);
    Manager().Resume(t.get());
    Frame(250);
    EXPECT_EQ(t->GetX(), 50.0f);  // not 2000 ms further on
}

TEST_F(TweenManager, PauseAllHoldsWhatIsAddedUntilResumeAll) {
    WindowManager::Create();
    WindowManager::Instance()->AddUpdater(&Manager(), true);
    SpecTarget a, b;
    Manager().Add(a.get(), MoveX(100, 0, 100));
    EXPECT_FALSE(WindowManager::Instance()->IsUpdaterPaused(&Manager()));
    Frame(0);
    Frame(50);
    Manager().PauseAll();
    EXPECT_TRUE(WindowManager::Instance()->IsUpdaterPaused(&Manager()));
    Manager().Add(b.get(), MoveX(100, 0, 100));
    EXPECT_TRUE(WindowManager::Instance()->IsUpdaterPaused(&Manager()));
    Frame(30);
    Frame(30);
    EXPECT_EQ(a->GetX(), 50.0f);
    EXPECT_EQ(b->GetX(), 0.0f);
    Manager().ResumeAll();
    EXPECT_FALSE(WindowManager::Instance()->IsUpdaterPaused(&Manager()));
    Frame(0);  // b's first update
    Frame(50);
    EXPECT_EQ(a->GetX(), 100.0f);
    EXPECT_EQ(b->GetX(), 50.0f);
    Frame(50);
    EXPECT_EQ(Manager().GetTargetCount(), 0u);
    // Idle: the next update switches the updater off.
    Manager().Update();
    EXPECT_TRUE(WindowManager::Instance()->IsUpdaterPaused(&Manager()));
    WindowManager::Destroy();
}

TEST_F(TweenManager, CallbacksThatRemoveTheirOwnSequenceOrTarget) {
    struct Case {
        const char* name;
        std::function<void(TM_Transform*, int)> action;
    };
    const Case cases[] = {
        {"RemoveSequence", [&](TM_Transform*, int id) { Manager().RemoveSequence(id); }},
        {"RemoveTarget", [&](TM_Transform* target, int) { Manager().RemoveTarget(target); }},
        {"Clear", [&](TM_Transform*, int) { Manager().Clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpecTarget first, second;
        Recorder r, other;
        r.onSequence = c.action;
        const int id =
            Manager().Add(first.get(), MoveX(100, 0, 10), r.TargetCallback(), r.SequenceCallback());
        Manager().SetLoop(id);  // a removed sequence must not loop either
        Manager().Add(first.get(), MoveX(500, 0, 10));
        Manager().Add(second.get(), MoveX(100, 0, 10), other.TargetCallback());
        Frame(0);
        Frame(100);
        EXPECT_EQ(r.calls, (std::vector<std::string>{"seq " + std::to_string(id)}));
        Frame(100);
        EXPECT_EQ(r.calls.size(), 1u);
        Manager().Clear();
    }
}

TEST_F(TweenManager, ATargetCallbackThatRemovesItsTargetEndsTheFrame) {
    SpecTarget a, b;
    Recorder r;
    r.onTarget = [&](TM_Transform* target) {
        Manager().Add(target, MoveX(100, 0, 1));
        Manager().RemoveTarget(target);
    };
    Manager().Add(a.get(), MoveX(0, 0, 1), r.TargetCallback());
    Manager().Add(b.get(), MoveX(100, 0, 50));
    Frame(40);
    EXPECT_EQ(r.calls, std::vector<std::string>{"target"});
    EXPECT_EQ(b->GetX(), 0.0f);  // not reached this frame
    Frame(50);                   // its step starts at the next frame
    EXPECT_EQ(b->GetX(), 0.0f);
    Frame(50);
    EXPECT_EQ(b->GetX(), 25.0f);
}

TEST_F(TweenManager, ATargetCallbackThatAddsForItsTargetKeepsTheEntry) {
    SpecTarget t;
    Recorder r;
    int adds = 0;
    r.onTarget = [&](TM_Transform* target) {
        if (adds++ == 0) Manager().Add(target, MoveX(100, 10, 20));
    };
    Manager().Add(t.get(), MoveX(0, 0, 10), r.TargetCallback());
    Frame(20);
    EXPECT_EQ(Manager().GetSequenceCount(t.get()), 1u);
    Frame(20);
    Frame(100);
    EXPECT_EQ(t->GetX(), 20.0f);
    EXPECT_EQ(r.calls.size(), 2u);  // the kept callback ran again
}

TEST_F(TweenManager, ADestroyedTargetFiresNothing) {
    Recorder r;
    auto doomed = std::make_unique<SpecTarget>();
    SpecTarget other;
    Manager().Add(doomed->get(), MoveX(100, 0, 1), r.TargetCallback(), r.SequenceCallback());
    Manager().Add(other.get(), MoveX(100, 0, 1), nullptr, r.SequenceCallback());
    Frame(0);
    doomed.reset();
    EXPECT_EQ(Manager().GetTargetCount(), 1u);
    Frame(200);
    EXPECT_EQ(r.calls.size(), 1u);  // the other target's sequence only

    // Destroyed by the callback of a sequence of its own.
    auto self = std::make_unique<SpecTarget>();
    Recorder s;
    s.onSequence = [&](TM_Transform*, int) { self.reset(); };
    const int id = Manager().Add(self->get(), MoveX(100, 0, 1), s.TargetCallback(), s.SequenceCallback());
    Manager().SetLoop(id);
    Frame(0);
    Frame(100);
    EXPECT_EQ(s.calls, (std::vector<std::string>{"seq " + std::to_string(id)}));
    EXPECT_EQ(Manager().GetTargetCount(), 0u);
}

// A chain of tweens counts in time, whatever the frames: three steps of
// one sequence (100, 200 and 300 ms) and, added by its callback, a second
// sequence of 250 ms on another target whose own callback closes the
// chain. Every frame shows where the chain stands at its clock, and the
// chain ends at the first frame at or past 850 ms however long and uneven
// the frames are (a machine too busy to draw more than a frame a second
// shows the same picture as a quick one at the same moments).
TEST_F(TweenManager, AChainOfStepsAndCallbacksTakesItsTimeNotItsFrames) {
    struct Case {
        const char* frames;
        std::vector<uint32_t> lengths;  // repeated until the chain ends
    };
    const Case cases[] = {
        {"20 ms", {20}},
        {"16 and 17 ms", {16, 17}},
        {"a second", {1000}},
        {"700, 1300 and 400 ms", {700, 1300, 400}},
        {"333 then 17 ms", {333, 17}},
        {"one frame of 5 s", {5000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        SpecTarget first, second;
        Recorder r;
        uint32_t ended = 0;
        r.onSequence = [&](TM_Transform*, int) {
            Manager().Add(
                second.get(), MoveX(250, 0, 25), nullptr,
                new TM_CallBack{&ended, [](void* o, TM_Transform*, int) { *static_cast<uint32_t*>(o) = 1; }});
        };
        const int id = Manager().Add(first.get(), MoveX(100, 0, 10), nullptr, r.SequenceCallback());
        Manager().AppendStep(id, MoveX(200, 10, 30));
        Manager().AppendStep(id, MoveX(300, 30, 60));
        Frame(0);  // the chain starts
        uint32_t at = 0;
        int frames = 0;
        for (size_t i = 0; ended == 0 && frames < 100; ++i, ++frames) {
            const uint32_t length = c.lengths[i % c.lengths.size()];
            Frame(length);
            at += length;
            // Where the chain stands at this clock.
            const float x = at < 100   ? float(at) / 10.0f
                            : at < 300 ? 10.0f + float(at - 100) / 10.0f
                            : at < 600 ? 30.0f + float(at - 300) / 10.0f
                                       : 60.0f;
            EXPECT_NEAR(first->GetX(), x, 1e-3f) << "at " << at << " ms";
            const float y = at < 600 ? 0.0f : std::min(float(at - 600) / 10.0f, 25.0f);
            EXPECT_NEAR(second->GetX(), y, 1e-3f) << "at " << at << " ms";
            EXPECT_EQ(ended != 0, at >= 850) << "at " << at << " ms";
        }
        ASSERT_NE(ended, 0u);
        EXPECT_EQ(r.calls.size(), 1u);
        EXPECT_EQ(Manager().GetTargetCount(), 0u);
    }
}

// A flash, up in 100 ms to a peak whose end is to be drawn and down in
// 100 ms, whatever the frames: each frame shows where the flash stands at
// its clock but for the peak, which a frame longer than the rise draws
// before the fall goes on from that frame. The fall is appended, or added
// by the rise's done callback, or the flash loops: in each, a frame as long
// as the whole flash still draws its peak, and a quick one sees the same
// flash as without the hold.
TEST_F(TweenManager, AStepWhoseEndIsToBeDrawnIsDrawnThereHoweverLongTheFrame) {
    enum Fall { kAppended, kFromTheCallback, kLooped };
    struct Case {
        const char* name;
        Fall fall;
        std::vector<uint32_t> lengths;  // in turn
        std::vector<float> drawn;       // x after each frame
        int endsOn;                     // the frame after which the fall has ended (-1: loops on)
    };
    const Case cases[] = {
        {"20 ms", kAppended, {20}, {2, 4, 6, 8, 10, 8, 6, 4, 2, 0}, 9},
        {"30 ms", kAppended, {30}, {3, 6, 9, 10, 7, 4, 1, 0}, 7},
        {"a second", kAppended, {1000}, {10, 0}, 1},
        {"one frame of 5 s", kAppended, {5000}, {10, 0}, 1},
        {"700, 40 and 1300 ms", kAppended, {700, 40, 1300}, {10, 6, 0}, 2},
        {"30 ms, the fall from the callback", kFromTheCallback, {30}, {3, 6, 9, 10, 7, 4, 1, 0}, 7},
        {"a second, the fall from the callback", kFromTheCallback, {1000}, {10, 0}, 1},
        {"a second, looped", kLooped, {1000}, {10, 0, 0, 10, 0, 0, 10}, -1},
        {"30 ms, looped", kLooped, {30}, {3, 6, 9, 10, 7, 4, 1, 0, 0, 3}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpecTarget t;
        Recorder r;
        TM_Step* rise = MoveX(100, 0, 10);
        rise->holdEnd = true;
        if (c.fall == kFromTheCallback) {
            r.onSequence = [&](TM_Transform* target, int) {
                if (r.calls.size() == 1)
                    Manager().Add(target, MoveX(100, 10, 0), nullptr, r.SequenceCallback());
            };
        }
        const int id = Manager().Add(t.get(), rise, nullptr, r.SequenceCallback());
        if (c.fall != kFromTheCallback) Manager().AppendStep(id, MoveX(100, 10, 0));
        if (c.fall == kLooped) Manager().SetLoop(id);
        Frame(0);  // the flash starts
        EXPECT_EQ(t->GetX(), 0.0f);
        for (size_t i = 0; i < c.drawn.size(); ++i) {
            Frame(c.lengths[i % c.lengths.size()]);
            EXPECT_NEAR(t->GetX(), c.drawn[i], 1e-3f) << "frame " << i + 1;
            if (c.endsOn >= 0) {
                EXPECT_EQ(Manager().GetTargetCount() == 0, int(i) >= c.endsOn) << "frame " << i + 1;
            }
        }
        if (c.endsOn >= 0) {
            EXPECT_EQ(r.calls.size(), c.fall == kFromTheCallback ? 2u : 1u);
        }
        Manager().Clear();
    }
}

TEST_F(TweenManager, InvalidParameters) {
    EXPECT_EQ(Manager().AppendStep(987654, MoveX(100, 0, 1), new TM_CallBack{nullptr, nullptr}), 0);
    EXPECT_TRUE(log.Has("ERROR:invalid param   FILE:transformmanager LINE:49"))
        << ::testing::PrintToString(log.Lines());
    // Unknown targets and ids change nothing.
    SpecTarget t;
    Manager().RemoveTarget(t.get());
    Manager().RemoveSequence(987654);
    Manager().SetLoop(987654);
    Manager().SetTargetLoop(t.get());
    Manager().Pause(t.get());
    Manager().Resume(t.get());
    EXPECT_EQ(Manager().GetTargetCount(), 0u);
    EXPECT_EQ(Manager().Add(nullptr, MoveX(100, 0, 1)), 0);
}

}  // namespace
}  // namespace zvlib::test
