// A press on an answer drawn under way, at 60 frames a second: refused as
// it always was. The same presses on frames of a quarter of a second to
// three seconds, each taken, are rows of the table over every pressable
// thing (tests/game/play/PressOnEveryTargetGlTest.cpp).

#include <gtest/gtest.h>

#include <string>

#include "tests/game/play/PressesBetweenFrames.h"

namespace velmora::test::between_frames {

class PressOnADrawnAnswer : public PressesBetweenFrames, public ::testing::WithParamInterface<Row> {
protected:
    PressOnADrawnAnswer() : PressesBetweenFrames(GetParam(), {16}) {}
};

TEST_P(PressOnADrawnAnswer, IsRefusedAtSixtyFramesASecond) {
    ASSERT_NE(OpenLocation(2), nullptr);
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    Presses p;
    ASSERT_NO_FATAL_FAILURE(Stage(p));
    PointerTo(p.a.x, p.a.y);
    for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(LongFrame());
    PressAt(p.a);
    if (row.target == Target::kRune) {
        const float before = tile->GetTurn();
        ASSERT_NO_FATAL_FAILURE(LongFrame());
        ASSERT_TRUE(DrawnTurning(*tile, before)) << "the rune is not drawn turning";
    } else {
        ASSERT_TRUE(Await(
            "the wait drawn",
            [&] {
                LongFrame();
                return gp->GetStateWord() == Gameplay::kWaiting && Cursor() == "busy";
            },
            60));
    }
    PressAt(p.b);
    for (int i = 0; i < 120; ++i) ASSERT_NO_FATAL_FAILURE(LongFrame());
    EXPECT_TRUE(p.aAnswered());
    EXPECT_FALSE(p.bAnswered()) << "the press on the answer drawn under way was taken";
}

INSTANTIATE_TEST_SUITE_P(Answers, PressOnADrawnAnswer,
                         ::testing::Values(Row{"RuneDrawnTurning", Target::kRune, 0, 0, 0},
                                           Row{"SocketWhileTheWaitIsDrawn", Target::kHotSpot, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace velmora::test::between_frames
