// Presses kept while an answer runs undrawn that go without an answer say
// so in the log, each time in one line naming why: what they were made on
// went (the place completed, the scene left, a box opened over it, the
// journal closed), or a hand went on pressing past the eight that may wait.
// Played on the second place as a player meets it, on frames of a second.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/game/play/PressesBetweenFrames.h"

namespace velmora::test::between_frames {

struct GoneCase {
    const char* name;
    Target target;       // the row the place is opened for: the board's open it
    const char* change;  // added to the place's script, as its author would
    // What is pressed, in turn, between two frames: an area by its name,
    // "rune" (the board's top rune) or "close" (the journal's close
    // button); the last as many times as given.
    std::vector<const char*> presses;
    int lastTimes;
    const char* scene;  // frames until play on it, or a few frames
    const char* said;   // what the log says of the presses that went, once
};

void PrintTo(const GoneCase& c, std::ostream* os) {
    *os << c.name;
}

class PressesThatGo : public PressesBetweenFrames, public ::testing::WithParamInterface<GoneCase> {
protected:
    PressesThatGo() : PressesBetweenFrames(Row{GetParam().name, GetParam().target, 0, 0, 0}, {1000}) {}

    std::optional<Point> Where(const std::string& what) {
        if (what == "close") return ButtonPoint("closebutton");
        if (what != "rune") return AreaPoint(what.c_str());
        const TVec2 c = Tab()->CellScreenPoint(MagicCell{2, 0});
        return Point(int(c.x), int(c.y));
    }
    size_t Said(const std::string& part) const {
        const std::string log = NewLog();
        size_t n = 0;
        for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
        return n;
    }
};

TEST_P(PressesThatGo, SayWhyInOneLine) {
    const GoneCase& c = GetParam();
    ASSERT_NE(OpenLocation(2, std::string(kLanterns) + " " + c.change), nullptr);
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    if (OnTheBoard()) {
        ASSERT_NO_FATAL_FAILURE(OpenTheBoard());
    }
    std::vector<Point> points;
    for (const char* what : c.presses) {
        const std::optional<Point> p = Where(what);
        ASSERT_TRUE(p) << what;
        points.push_back(*p);
    }
    for (int i = 1; i < c.lastTimes; ++i) points.push_back(points.back());
    // The pointer rests on the first, drawn at rest; then the presses.
    PointerTo(points[0].x, points[0].y);
    for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(LongFrame());
    for (const Point& p : points) PressAt(p);
    if (c.scene) {
        ASSERT_TRUE(AwaitOn(c.scene));
    } else {
        for (int i = 0; i < 12; ++i) ASSERT_NO_FATAL_FAILURE(LongFrame());
    }
    EXPECT_EQ(Said(c.said), 1u) << NewLog();
    // Said as what happened, not as an answer that never ended.
    EXPECT_EQ(Said("has not ended"), 0u) << NewLog();
    EXPECT_EQ(Said("never ended"), 0u) << NewLog();
}

INSTANTIATE_TEST_SUITE_P(
    Gone, PressesThatGo,
    ::testing::Values(
        // The stones' click ends the place; the path pressed beside it
        // waits for it, and goes with the place.
        GoneCase{"ThePlaceCompleted",
                 Target::kHotSpot,
                 "gameplayinstructions.events.stones_info = 'CompleteLocation()'",
                 {"standingstones", "ridgepath"},
                 1,
                 nullptr,
                 "on the area 'ridgepath': the place was completed"},
        // Up the ridge path, the stones pressed beside it.
        GoneCase{"TheSceneLeft",
                 Target::kHotSpot,
                 "",
                 {"ridgepath", "standingstones"},
                 1,
                 "windridge",
                 "on the area 'standingstones': the scene 'whisperingwood' was left"},
        // The stones say what they are in a box; pressed twice, the box
        // their first press opened lies over them.
        GoneCase{"ABoxOpened",
                 Target::kHotSpot,
                 "",
                 {"standingstones", "standingstones"},
                 1,
                 nullptr,
                 "on the area 'standingstones': a box opened over the place"},
        // A rune pressed twice and the journal closed by its button, all
        // before a frame has drawn the first turn.
        GoneCase{"TheJournalClosed",
                 Target::kRune,
                 "",
                 {"rune", "rune", "close"},
                 1,
                 nullptr,
                 "The magic board: 1 kept press dropped, the first at"},
        // A hand that goes on pressing a rune, thirty times between two
        // frames: eight wait behind the first, the rest go with one line.
        GoneCase{"ARunPastTheEight",
                 Target::kRune,
                 "",
                 {"rune"},
                 30,
                 nullptr,
                 "The magic board: presses made while 8 kept presses wait for their targets are dropped"}),
    [](const ::testing::TestParamInfo<GoneCase>& info) { return std::string(info.param.name); });

}  // namespace velmora::test::between_frames
