// A press kept while an answer runs undrawn: kept only when the frame on the
// screen, drawn after the last update, showed its owner's things at rest;
// those behind it kept in order, each given back once with its own
// release; dropped past their bounds, with a line. A step begun by a press
// counts from the frame on the screen.

#include <gtest/gtest.h>

#include "lib/frame/KeptPress.h"
#include "lib/frame/TM_Instruction.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace zvlib::test {
namespace {

using VO50::TPoint;

TEST(KeptPress, IsKeptOnlyOverAFrameDrawnAtRestAfterTheLastUpdate) {
    struct Case {
        const char* what;
        bool drawn, atRest, updatedSince;
        bool kept;
    };
    const Case cases[] = {
        {"nothing drawn yet", false, false, false, false},
        {"drawn at rest", true, true, false, true},
        {"drawn busy", true, false, false, false},
        {"drawn at rest, then an update not drawn yet", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeptPress press;
        if (c.drawn) press.NoteDrawn(c.atRest);
        if (c.updatedSince) press.NoteUpdate();
        EXPECT_EQ(press.KeepIfShownAtRest(TPoint(3, 4)), c.kept);
        EXPECT_EQ(press.IsKept(), c.kept);
    }
}

TEST(KeptPress, PressesAreGivenBackInTheirOrderEachOnceWithItsOwnRelease) {
    LogFolder log;
    KeptPress press;
    EXPECT_TRUE(press.Keep(TPoint(10, 20)));
    EXPECT_FALSE(press.IsReleased());
    press.NoteRelease();
    EXPECT_TRUE(press.IsReleased());
    // The next press is held down still: its release has not come.
    EXPECT_TRUE(press.Keep(TPoint(30, 40)));
    EXPECT_FALSE(press.IsReleased());
    EXPECT_EQ(press.Count(), 2u);
    struct Given {
        int x, y;
        bool released;
    };
    const Given given[] = {{10, 20, true}, {30, 40, false}};
    for (const Given& g : given) {
        TPoint at;
        bool released = !g.released;
        ASSERT_TRUE(press.Take(at, released));
        EXPECT_EQ(at.x, g.x);
        EXPECT_EQ(at.y, g.y);
        EXPECT_EQ(released, g.released) << g.x;
    }
    TPoint at;
    bool released = false;
    EXPECT_FALSE(press.Take(at, released)) << "given back twice";
    // A release with nothing kept is nobody's.
    press.NoteRelease();
    EXPECT_TRUE(press.Keep(TPoint(1, 2)));
    EXPECT_FALSE(press.IsReleased());
    EXPECT_TRUE(log.Lines().empty());
}

TEST(KeptPress, OneMorePressThanTheBoundIsDroppedWithALine) {
    LogFolder log;
    KeptPress press;
    for (size_t i = 0; i < KeptPress::kMostPresses; ++i) ASSERT_TRUE(press.Keep(TPoint(int(i), 0)));
    EXPECT_FALSE(press.Keep(TPoint(99, 5)));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"A press at (99, 5) is dropped: 8 kept presses already "
                                                    "wait for answers no frame has drawn"});
    // Those kept are untouched, in order.
    for (size_t i = 0; i < KeptPress::kMostPresses; ++i) {
        TPoint at;
        bool released = true;
        ASSERT_TRUE(press.Take(at, released));
        EXPECT_EQ(at.x, int(i));
    }
    EXPECT_FALSE(press.IsKept());
}

TEST(KeptPress, APressKeptPastItsBoundIsDroppedWithALine) {
    LogFolder log;
    KeptPress press;
    ASSERT_TRUE(press.Keep(TPoint(1, 1)));
    for (int i = 0; i < KeptPress::kMostUpdates; ++i) ASSERT_TRUE(press.Age()) << "update " << i;
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_FALSE(press.Age());
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"A press at (1, 1) kept for 300 updates while an answer ran "
                                       "that never ended is dropped"});
    EXPECT_FALSE(press.IsKept());
    TPoint at;
    bool released = false;
    EXPECT_FALSE(press.Take(at, released));
}

TEST(KeptPress, ThePressesBehindWaitFromTheTakingOfTheOneBeforeAndGoWithItPastTheBound) {
    LogFolder log;
    KeptPress press;
    ASSERT_TRUE(press.Keep(TPoint(1, 1)));
    ASSERT_TRUE(press.Keep(TPoint(2, 2)));
    ASSERT_TRUE(press.Keep(TPoint(3, 3)));
    for (int i = 0; i < KeptPress::kMostUpdates; ++i) ASSERT_TRUE(press.Age());
    // The first given back at the last moment: the second's wait begins.
    TPoint at;
    bool released = false;
    ASSERT_TRUE(press.Take(at, released));
    for (int i = 0; i < KeptPress::kMostUpdates; ++i) ASSERT_TRUE(press.Age()) << "update " << i;
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_FALSE(press.Age());
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"A press at (2, 2) kept for 300 updates while an answer "
                                                     "ran that never ended is dropped",
                                                     "Dropped with it: 1 more kept press"}));
    EXPECT_FALSE(press.IsKept());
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

}  // namespace
}  // namespace zvlib::test
