// A press kept while an answer runs undrawn: kept only when the frame on the
// screen, drawn after the last update, showed its owner's things at rest,
// and only when it was made on one of them; those behind it kept in order,
// each handed to its own target once that target is free, with its own
// release; dropped with a line when its target has gone, when what they
// were made on goes, and past their bounds. A step begun by a press counts
// from the frame on the screen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/frame/KeptPress.h"
#include "lib/frame/TM_Instruction.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace zvlib::test {
namespace {

using VO50::TPoint;
using Now = KeptPress::Now;

// Three things of an owner, each a target.
const int kThings[3] = {0, 1, 2};
KeptPress::Target On(int thing) {
    return {&kThings[thing], 0, nullptr};
}
std::string Named(int thing) {
    return "thing " + std::to_string(thing);
}

// An owner's things, each free, busy or gone, and what was handed to them.
struct Owner {
    Now now[3] = {Now::kFree, Now::kFree, Now::kFree};
    std::vector<std::string> given;
    KeptPress::Check Check() {
        return [this](const KeptPress::Press& p, std::string& why) {
            const int thing = int(static_cast<const int*>(p.target.thing) - kThings);
            if (now[thing] == Now::kGone) why = "it has gone";
            return now[thing];
        };
    }
    KeptPress::Give Give() {
        return [this](const KeptPress::Press& p) {
            given.push_back(p.what + " at " + std::to_string(p.at.x) + (p.released ? " released" : ""));
            return true;
        };
    }
};

TEST(KeptPress, IsKeptOnlyOverAFrameDrawnAtRestAfterTheLastUpdateAndOnlyOnAThing) {
    struct Case {
        const char* what;
        bool drawn, atRest, updatedSince, onAThing;
        bool kept;
    };
    const Case cases[] = {
        {"nothing drawn yet", false, false, false, true, false},
        {"drawn at rest", true, true, false, true, true},
        {"drawn busy", true, false, false, true, false},
        {"drawn at rest, then an update not drawn yet", true, true, true, true, false},
        {"drawn at rest, a press on nothing", true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeptPress press("Owner");
        if (c.drawn) press.NoteDrawn(c.atRest);
        if (c.updatedSince) press.NoteUpdate();
        EXPECT_EQ(press.KeepIfShownAtRest(TPoint(3, 4), c.onAThing ? On(0) : KeptPress::Target{}, Named(0)),
                  c.kept);
        EXPECT_EQ(press.IsKept(), c.kept);
        EXPECT_EQ(KeptPress::AnyKept(), c.kept);
    }
    EXPECT_FALSE(KeptPress::AnyKept()) << "an owner gone still holds a press";
}

TEST(KeptPress, PressesAreHandedToTheirTargetsInTheirOrderEachOnceWithItsOwnRelease) {
    LogFolder log;
    KeptPress press("Owner");
    Owner owner;
    EXPECT_TRUE(press.Keep(TPoint(10, 20), On(0), Named(0)));
    EXPECT_FALSE(press.IsReleased());
    press.NoteRelease();
    EXPECT_TRUE(press.IsReleased());
    // The next press is held down still: its release has not come.
    EXPECT_TRUE(press.Keep(TPoint(30, 40), On(1), Named(1)));
    EXPECT_FALSE(press.IsReleased());
    EXPECT_EQ(press.Count(), 2u);
    EXPECT_EQ(press.HandOn(owner.Check(), owner.Give()), 2u);
    EXPECT_EQ(owner.given, (std::vector<std::string>{"thing 0 at 10 released", "thing 1 at 30"}));
    EXPECT_EQ(press.HandOn(owner.Check(), owner.Give()), 0u) << "handed on twice";
    // A release with nothing kept is nobody's.
    press.NoteRelease();
    EXPECT_TRUE(press.Keep(TPoint(1, 2), On(0), Named(0)));
    EXPECT_FALSE(press.IsReleased());
    EXPECT_TRUE(log.Lines().empty());
}

// Each goes as soon as its own target is free, never before those kept
// ahead of it; one whose target has gone is dropped with a line, and holds
// nothing behind it.
TEST(KeptPress, EachGoesOnceItsTargetIsFreeInOrderAndOneWhoseTargetWentIsDroppedWithALine) {
    struct Case {
        const char* what;
        Now first, second, third;
        std::vector<std::string> given;
        size_t left;
        std::vector<std::string> lines;
    };
    const std::string gone = "Owner: a press at (1, 0) kept for thing 0 is dropped: it has gone";
    const std::vector<std::string> none;
    const Case cases[] = {
        {"all free",
         Now::kFree,
         Now::kFree,
         Now::kFree,
         {"thing 0 at 1", "thing 1 at 2", "thing 2 at 3"},
         0,
         none},
        {"the first busy holds those behind", Now::kBusy, Now::kFree, Now::kFree, {}, 3, none},
        {"the second busy", Now::kFree, Now::kBusy, Now::kFree, {"thing 0 at 1"}, 2, none},
        {"the first gone", Now::kGone, Now::kFree, Now::kFree, {"thing 1 at 2", "thing 2 at 3"}, 0, {gone}},
        {"the first gone, the second busy", Now::kGone, Now::kBusy, Now::kFree, {}, 2, {gone}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogFolder log;
        KeptPress press("Owner");
        Owner owner;
        owner.now[0] = c.first;
        owner.now[1] = c.second;
        owner.now[2] = c.third;
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(press.Keep(TPoint(i + 1, 0), On(i), Named(i)));
        EXPECT_EQ(press.HandOn(owner.Check(), owner.Give()), c.given.size());
        EXPECT_EQ(owner.given, c.given);
        EXPECT_EQ(press.Count(), c.left);
        EXPECT_EQ(log.Lines(), c.lines);
    }
}

// A target found busy as it is given keeps the press first, waiting.
TEST(KeptPress, APressItsTargetRefusesAsStillBusyStaysFirst) {
    KeptPress press("Owner");
    Owner owner;
    ASSERT_TRUE(press.Keep(TPoint(1, 0), On(0), Named(0)));
    ASSERT_TRUE(press.Keep(TPoint(2, 0), On(1), Named(1)));
    int tries = 0;
    EXPECT_EQ(press.HandOn(owner.Check(),
                           [&](const KeptPress::Press&) {
                               EXPECT_TRUE(press.IsHandingOn());
                               ++tries;
                               return false;
                           }),
              0u);
    EXPECT_EQ(tries, 1);
    EXPECT_FALSE(press.IsHandingOn());
    EXPECT_EQ(press.Count(), 2u);
    EXPECT_EQ(press.HandOn(owner.Check(), owner.Give()), 2u);
    EXPECT_EQ(owner.given, (std::vector<std::string>{"thing 0 at 1", "thing 1 at 2"}));
}

// A target that refuses its press as busy at every hand-on (a puzzle's
// stone that never comes to rest) does not keep the press past its bound:
// an update handed on in vain still counts, at every pace.
TEST(KeptPress, APressItsTargetRefusesAtEveryUpdateIsDroppedPastItsBound) {
    for (const uint32_t frameMs : {16u, 1000u}) {
        SCOPED_TRACE(frameMs);
        LogFolder log;
        KeptPress press("Owner");
        Owner owner;
        ASSERT_TRUE(press.Keep(TPoint(1, 1), On(0), Named(0)));
        ASSERT_TRUE(press.Keep(TPoint(2, 2), On(1), Named(1)));
        // Presses kept after a run past the eight stay said once.
        for (size_t i = 2; i < KeptPress::kMostPresses; ++i)
            ASSERT_TRUE(press.Keep(TPoint(3, 3), On(1), Named(1)));
        EXPECT_FALSE(press.Keep(TPoint(4, 4), On(1), Named(1)));
        int updates = 0;
        while (press.IsKept() && updates < 10000) {
            ++updates;
            EXPECT_EQ(press.HandOn(owner.Check(), [](const KeptPress::Press&) { return false; }), 0u);
            EXPECT_FALSE(press.Keep(TPoint(4, 4), On(1), Named(1)));
            press.Age(frameMs);
        }
        EXPECT_FALSE(press.IsKept()) << "still kept after " << updates << " updates of " << frameMs << " ms";
        const std::vector<std::string> lines = log.Lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].find("Owner: presses made while 8 kept presses wait"), 0u) << lines[0];
        EXPECT_EQ(lines[1].find("Owner: a press at (1, 1) kept for thing 0 is dropped after"), 0u)
            << lines[1];
    }
}

// A hand that goes on pressing: at most eight wait, and the run of presses
// past them is said once, however long it is.
TEST(KeptPress, PressesPastTheBoundAreDroppedWithOneLineForTheRun) {
    LogFolder log;
    KeptPress press("Owner");
    for (size_t i = 0; i < KeptPress::kMostPresses; ++i)
        ASSERT_TRUE(press.Keep(TPoint(int(i), 0), On(0), Named(0)));
    for (int i = 0; i < 30; ++i) EXPECT_FALSE(press.Keep(TPoint(99, i), On(1), Named(1)));
    const std::string run =
        "Owner: presses made while 8 kept presses wait for their targets are dropped until one of those "
        "goes, "
        "from the one at (99, 0) on thing 1";
    EXPECT_EQ(log.Lines(), std::vector<std::string>{run});
    // Those kept are untouched, in order; once one has gone, a new run is
    // said again.
    Owner owner;
    owner.now[0] = Now::kBusy;
    EXPECT_EQ(press.HandOn(owner.Check(), owner.Give()), 0u);
    owner.now[0] = Now::kFree;
    size_t n = 0;
    EXPECT_EQ(press.HandOn(
                  [&](const KeptPress::Press& p, std::string&) { return n++ == 0 ? Now::kFree : Now::kBusy; },
                  [&](const KeptPress::Press& p) {
                      EXPECT_EQ(p.at.x, 0);
                      return true;
                  }),
              1u);
    EXPECT_TRUE(press.Keep(TPoint(98, 0), On(1), Named(1)));
    EXPECT_FALSE(press.Keep(TPoint(97, 0), On(1), Named(1)));
    EXPECT_EQ(log.Lines().size(), 2u);
}

// The first waits at most ten updates and ten seconds, both: at 60 frames a
// second the time holds it, on frames of seconds the updates.
TEST(KeptPress, APressKeptPastItsBoundIsDroppedWithThoseBehindItInALine) {
    struct Case {
        const char* what;
        uint32_t frameMs;
        int updates;  // the updates it still waits through
    };
    const Case cases[] = {
        {"sixty frames a second", 16, 625},
        {"a frame a second", 1000, 10},
        {"frames of three seconds", 3000, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogFolder log;
        KeptPress press("Owner");
        ASSERT_TRUE(press.Keep(TPoint(1, 1), On(0), Named(0)));
        ASSERT_TRUE(press.Keep(TPoint(2, 2), On(1), Named(1)));
        ASSERT_TRUE(press.Keep(TPoint(3, 3), On(2), Named(2)));
        for (int i = 0; i < c.updates; ++i) ASSERT_TRUE(press.Age(c.frameMs)) << "update " << i;
        EXPECT_TRUE(log.Lines().empty());
        EXPECT_FALSE(press.Age(c.frameMs));
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].find("Owner: a press at (1, 1) kept for thing 0 is dropped after"), 0u)
            << log.Lines()[0];
        EXPECT_NE(
            log.Lines()[0].find("the answer before it has not ended, and 2 kept presses behind it with it"),
            std::string::npos)
            << log.Lines()[0];
        EXPECT_FALSE(press.IsKept());
    }
}

TEST(KeptPress, ThePressesBehindWaitFromTheHandingOnOfTheOneBefore) {
    LogFolder log;
    KeptPress press("Owner");
    ASSERT_TRUE(press.Keep(TPoint(1, 1), On(0), Named(0)));
    ASSERT_TRUE(press.Keep(TPoint(2, 2), On(1), Named(1)));
    for (int i = 0; i < KeptPress::kMostWaitUpdates; ++i) ASSERT_TRUE(press.Age(1000));
    // The first handed on at the last moment: the second's wait begins.
    size_t n = 0;
    ASSERT_EQ(press.HandOn(
                  [&](const KeptPress::Press&, std::string&) { return n++ == 0 ? Now::kFree : Now::kBusy; },
                  [](const KeptPress::Press&) { return true; }),
              1u);
    for (int i = 0; i < KeptPress::kMostWaitUpdates; ++i) ASSERT_TRUE(press.Age(1000)) << "update " << i;
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_FALSE(press.Age(1000));
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_FALSE(press.IsKept());
}

// What they were made on went: one line says so, naming it, for them all;
// and every owner's go together when the whole screen goes.
TEST(KeptPress, PressesWhoseThingsWentAreDroppedWithOneLineNamingWhy) {
    LogFolder log;
    KeptPress board("The board"), scene("The scene");
    ASSERT_TRUE(board.Keep(TPoint(5, 6), On(0), Named(0)));
    ASSERT_TRUE(board.Keep(TPoint(7, 8), On(1), Named(1)));
    board.DropAll("the journal was closed");
    EXPECT_FALSE(board.IsKept());
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"The board: 2 kept presses dropped, the first at (5, 6) on "
                                       "thing 0: the journal was closed"});
    // Nothing kept, nothing said.
    board.DropAll("the journal was closed");
    EXPECT_EQ(log.Lines().size(), 1u);
    ASSERT_TRUE(board.Keep(TPoint(1, 1), On(2), Named(2)));
    ASSERT_TRUE(scene.Keep(TPoint(2, 2), On(0), Named(0)));
    EXPECT_TRUE(KeptPress::AnyKept());
    KeptPress::DropEverywhere("the game was paused");
    EXPECT_FALSE(KeptPress::AnyKept());
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1],
              "The board: 1 kept press dropped, the first at (1, 1) on thing 2: the game was paused");
    EXPECT_EQ(lines[2],
              "The scene: 1 kept press dropped, the first at (2, 2) on thing 0: the game was paused");
}

class FrameShown : public TweenFixture {
protected:
    // One linear slide along x from 0 to 100 over a second.
    static TM_Step* Slide() {
        auto* step = new TM_Step();
        step->Add(new TM_Move(1000, true, VO50::TVec2(0, 0), VO50::TVec2(100, 0), 0, 0));
        return step;
    }
};

// The answer a press begins between two frames counts from the frame on
// the screen: the next frame, however long, shows it gone on by that
// frame's length.
TEST_F(FrameShown, AStepBegunByAPressHasGoneOnByTheNextFrame) {
    SpecTarget target;
    Manager().Add(target.get(), FromTheFrameShown(Slide()));
    Frame(250);
    EXPECT_NEAR(target->GetX(), 25.0f, 1e-3f);
    // Without it the step begins at its first update.
    SpecTarget other;
    Manager().Add(other.get(), Slide());
    Frame(250);
    EXPECT_NEAR(other->GetX(), 0.0f, 1e-3f);
}

// A kept press handed on within an update counts from the frame that was
// on the screen before it, not from the update's own time.
TEST_F(FrameShown, AStepBegunByAKeptPressWithinAnUpdateCountsFromTheFrameBefore) {
    DeltaTime::Instance()->firstFrame = false;
    DeltaTime::Instance()->lastTime += 400;
    DeltaTime::Instance()->delta = 400;
    SpecTarget target;
    {
        const PressAnswer answer(FrameOnScreen(true));
        EXPECT_TRUE(PressAnswer::Active());
        Manager().Add(target.get(), FromTheFrameShown(Slide()));
    }
    EXPECT_FALSE(PressAnswer::Active());
    Manager().Update();
    EXPECT_NEAR(target->GetX(), 40.0f, 1e-3f);
}

}  // namespace
}  // namespace zvlib::test
