// Every thing a player presses, on a machine too busy to draw more than a
// frame every quarter of a second to three seconds: a press on a target
// drawn at rest is taken (at once, or kept until what runs undrawn ends)
// and its answer is drawn in the next frame drawn after it can be; a
// second press sent while the first answer runs undrawn is taken too (and
// a third sent beside it), and nothing is lost or comes twice; while the
// program holds a press for later, the frame drawn shows the busy pointer.
// A second press made on something the first answer takes away or covers
// goes nowhere, and says so. One table: each row a pressable thing and how
// it is pressed, crossed with the paces.
//
// A row of the place is played on the second place as a player meets it
// (tests/game/play/PressesBetweenFrames.h); a row of a puzzle in the
// puzzles' own location (tests/game/puzzles/PuzzlePresses.h). Each family
// opens its rows with its own fixture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "lib/frame/KeptPress.h"
#include "tests/game/play/PressesBetweenFrames.h"
#include "tests/game/puzzles/PuzzlePresses.h"

namespace velmora::test::every_target {

// Where a row is played.
enum class Family { kPlace, kPuzzle };

struct TargetRow {
    Family family;
    between_frames::Row place;              // a row of the place
    const slow_presses::PressCase* puzzle;  // a row of a puzzle
    std::string Name() const {
        return family == Family::kPlace ? std::string("Place_") + place.name
                                        : std::string("Puzzle_") + puzzle->name;
    }
};

void PrintTo(const TargetRow& r, std::ostream* os) {
    *os << r.Name();
}

using between_frames::Pace;
using between_frames::Target;

// The place's rows: what is pressed first and second, the frames drawn
// between the two presses, the place's own steps and the answers' times.
std::vector<TargetRow> Rows() {
    using R = between_frames::Row;
    const R place[] = {
        R{"Rune", Target::kRune, 0, 1, 2 * 180}, R{"RuneThrice", Target::kRune, 0, 2, 3 * 180, 3},
        R{"StartTile", Target::kStartTile, 0, 1, 2 * 180},
        // Rune, nothing, rune: the press on nothing holds the second turn up
        // no more than a slower hand's would.
        R{"RuneBesideNothing", Target::kRuneBesideNothing, 0, 1, 2 * 180, 3},
        // The altar's sockets: the first click's event and the wait it
        // begins run in the update after the click, the second press made
        // before that frame.
        R{"HotSpot", Target::kHotSpot, 0, 6, 2 * 300},
        // The three sockets pressed before a frame shows the first one's gem.
        R{"ThreeSockets", Target::kHotSpot, 0, 9, 3 * 300, 3},
        // Found, then flown to the strip (300 + 900 ms).
        R{"Item", Target::kItem, 0, 4, 2 * 1200}, R{"StripObject", Target::kStripObject, 0, 3, 1200 + 150},
        R{"StripArrow", Target::kStripArrow, 0, 2, 2 * 300},
        R{"StripArrowAfterAnItem", Target::kStripArrow, -1, 4, 1200 + 300},
        // A wait its press began between the frames.
        R{"AltarWand", Target::kAltarWand, 0, 2, 2 * 480},
        // What the second press was made on goes with the first answer: the
        // piece flown to the strip, the lantern used, the door opened, the
        // half taken. The second goes nowhere.
        R{"ItemOverArea", Target::kItemOverArea, 0, 4, 1200},
        R{"StripObjectUsedUp", Target::kStripObjectUsedUp, 0, 4, 1200},
        R{"DoorOpened", Target::kDoorOpened, 0, 4, 600},
        R{"SpireHalfOverTheWayOut", Target::kSpireHalf, 0, 4, 1200}};
    std::vector<TargetRow> rows;
    for (const R& r : place) rows.push_back({Family::kPlace, r, nullptr});
    for (const slow_presses::PressCase& c : slow_presses::Rows()) rows.push_back({Family::kPuzzle, R{}, &c});
    return rows;
}

// The place's fixture, set up and torn down within the row's test.
class PlaceRow : public between_frames::PressesBetweenFrames {
public:
    PlaceRow(between_frames::Row r, std::vector<uint32_t> f) : PressesBetweenFrames(r, std::move(f)) {}
    void TestBody() override {}
    void Up() { SetUp(); }
    void Down() { TearDown(); }

    // The pointer rests on the first target, drawn at rest; the first press,
    // then the second (and the row's third) while no frame has drawn the
    // first one's answer; then frames until the last answer has had its
    // steps and times.
    void Play() {
        ASSERT_NE(OpenLocation(LocationNumber(), Change()), nullptr);
        ASSERT_TRUE(AwaitOn(FirstScene()));
        Presses p;
        ASSERT_NO_FATAL_FAILURE(Stage(p));
        PointerTo(p.a.x, p.a.y);
        for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(LongFrame());
        ASSERT_FALSE(p.aAnswered());
        ASSERT_FALSE(p.bAnswered());
        PressAt(p.a);
        for (int i = 0; i < row.framesBetween; ++i) {
            ASSERT_NO_FATAL_FAILURE(LongFrame());
            ASSERT_FALSE(p.aAnswered()) << "the first answer is drawn already";
        }
        PressAt(p.b);
        if (row.presses == 3) PressAt(p.c);
        const std::function<bool()>& last = p.LastAnswered(row.presses);
        const uint32_t pressed = now;
        const uint32_t shortest = *std::min_element(pace.begin(), pace.end());
        const int frames = row.steps + int((row.ownMs + shortest - 1) / shortest);
        int n = 0;
        while (n < frames && !last()) {
            ASSERT_NO_FATAL_FAILURE(LongFrame());
            ++n;
            // A press the program holds for later shows that it was taken,
            // as a wait does: never the hand that asks for a press on it.
            if (zvlib::KeptPress::AnyKept()) {
                EXPECT_EQ(Cursor(), "busy") << "frame " << n << " drawn while a press waits";
            }
        }
        SCOPED_TRACE(std::to_string(n) + " frames drawn, " + std::to_string(now - pressed) +
                     " ms after the press");
        EXPECT_TRUE(p.aAnswered()) << "the first press's answer is not drawn";
        EXPECT_TRUE(p.bAnswered()) << "the second press's answer is not drawn (state " << gp->GetStateWord()
                                   << ", pointer " << Cursor() << ")";
        if (row.presses == 3) {
            EXPECT_TRUE(p.cAnswered()) << "the third press's answer is not drawn (state "
                                       << gp->GetStateWord() << ", pointer " << Cursor() << ")";
        }
        // And it stays, nothing of either press coming again.
        const int turns = tile ? tile->model->rotation : 0;
        for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(LongFrame());
        EXPECT_TRUE(p.aAnswered());
        EXPECT_TRUE(last()) << "what the frames drew did not stay: a press went again, or to what lies there "
                               "since (state "
                            << gp->GetStateWord() << ", scene " << SceneName() << ", pointer " << Cursor()
                            << ")";
        if (SecondGoesNowhere()) {
            EXPECT_NE(NewLog().find("The play window: a press at (" + std::to_string(p.b.x) + ", " +
                                    std::to_string(p.b.y) + ") kept for "),
                      std::string::npos)
                << "the dropped press is not said: " << NewLog();
        }
        if (tile) {
            EXPECT_EQ(tile->model->rotation, turns) << "a third turn";
        }
    }
};

// The puzzles' fixture, likewise.
class PuzzleRow : public slow_presses::Presses {
public:
    void TestBody() override {}
    void Up() { SetUp(); }
    void Down() { TearDown(); }
    void Play(const slow_presses::PressCase& c, const std::vector<uint32_t>& pace) {
        SCOPED_TRACE(std::string(c.target) + ", " + c.how + ": " + c.shows);
        EXPECT_TRUE(slow_presses::Presses::Play(c, pace));
        // A place left while pictures it held back are still to go to the
        // loader leaves them unloaded: it is left once they have gone.
        if (gp) Until([&] { return gp->GetPreloader().HeldCount() == 0; });
        Exec("PopModal('play')");
    }
};

class PressOnEveryTarget : public ::testing::TestWithParam<std::tuple<TargetRow, Pace>> {};

TEST_P(PressOnEveryTarget, ASecondPressWhileTheFirstAnswerRunsUndrawnIsTakenAndDrawnInTurn) {
    const TargetRow& row = std::get<0>(GetParam());
    const std::vector<uint32_t>& pace = std::get<1>(GetParam()).frames;
    switch (row.family) {
        case Family::kPlace: {
            PlaceRow place(row.place, pace);
            place.Up();
            if (!HasFatalFailure()) place.Play();
            place.Down();
            break;
        }
        case Family::kPuzzle: {
            PuzzleRow puzzle;
            puzzle.Up();
            if (!HasFatalFailure()) puzzle.Play(*row.puzzle, pace);
            puzzle.Down();
            break;
        }
    }
}

std::string RowName(const ::testing::TestParamInfo<std::tuple<TargetRow, Pace>>& info) {
    return std::get<0>(info.param).Name() + "_" + std::get<1>(info.param).name;
}

// The place's rows whose target is as given (any: every place row).
std::vector<TargetRow> PlaceRows(std::optional<Target> target) {
    std::vector<TargetRow> rows;
    for (const TargetRow& r : Rows())
        if (r.family == Family::kPlace && (!target || r.place.target == *target)) rows.push_back(r);
    return rows;
}

// The fire altar's sockets on frames of 80 ms, where the gem of the first
// still sparkles as the frames after it are drawn.
INSTANTIATE_TEST_SUITE_P(Sockets, PressOnEveryTarget,
                         ::testing::Combine(::testing::ValuesIn(PlaceRows(Target::kHotSpot)),
                                            ::testing::Values(Pace{"EightyMs", {80}})),
                         RowName);

// The same presses between two frames at 60 frames a second: each answered
// as on slow frames, a second press on what the first took away going
// nowhere.
INSTANTIATE_TEST_SUITE_P(Sixty, PressOnEveryTarget,
                         ::testing::Combine(::testing::ValuesIn(PlaceRows(std::nullopt)),
                                            ::testing::Values(Pace{"SixtyASecond", {16}})),
                         RowName);

INSTANTIATE_TEST_SUITE_P(Targets, PressOnEveryTarget,
                         ::testing::Combine(::testing::ValuesIn(Rows()),
                                            ::testing::Values(Pace{"Quarter", {250}},
                                                              Pace{"OneSecond", {1000}},
                                                              Pace{"Uneven", {700, 1300, 400, 1100, 900}},
                                                              Pace{"UnevenFromThree", {3000, 250, 1700, 600}},
                                                              Pace{"ThreeSeconds", {3000}})),
                         RowName);

}  // namespace velmora::test::every_target
