// The path tween: path files, constant speed along the line, the offset
// start, facing, degenerate paths and the error reports.

#include <gtest/gtest.h>

#include <cmath>

#include "lib/frame/TM_MovePath.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace zvlib::test {
namespace {

using VO50::TVec2;

// As the start position, kCurrentValue on both axes leaves the path at the coordinates in its
// file; real numbers, even (0, 0), shift it.
const TVec2 kKeep(kCurrentValue, kCurrentValue);

class MovePath : public ::testing::Test {
protected:
    // Every call writes the same file name, so a test has to build its tween from one text before
    // it writes the next. The points are read in the constructor, which is why a temporary string
    // is enough for the path.
    std::string Path(const std::string& text) { return log.WriteFile("path.txt", text); }

    LogFolder log;
    SpecTarget target;
};

TEST_F(MovePath, MovesAtConstantSpeedAlongThePath) {
    struct Sample {
        uint32_t elapsed;
        TVec3 at;
        bool going;
    };
    // The first number in a file is the point count, then come x,y pairs. In the second case 400
    // units over 800 ms make 0.5 per ms, so 500 ms is 250 units along: 100 use up the first
    // segment and 150 lead to (100, 150).
    const struct {
        const char* file;
        uint32_t duration;
        std::vector<Sample> samples;
    } cases[] = {
        {"2,0,0,100,0", 1000, {{0, {0, 0, 1}, true}, {250, {25, 0, 1}, true}, {1000, {100, 0, 1}, false}}},
        // Segments of 100 and 300: a quarter of the time for the first.
        {"3,0,0,100,0,100,300",
         800,
         {{100, {50, 0, 1}, true},
          {200, {100, 0, 1}, true},
          {500, {100, 150, 1}, true},
          {900, {100, 300, 1}, false}}},
        // Blanks and a count that says more than the file holds.
        {"9, 10, 20 ,30,20", 100, {{50, {20, 20, 1}, true}}},
        // A zero-length segment inside is passed over.
        {"4,0,0,100,0,100,0,100,100", 200, {{50, {50, 0, 1}, true}, {150, {100, 50, 1}, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TM_MovePath move(c.duration, Path(c.file).c_str(), kKeep, false, 0, 0);
        move.Start(target.get());
        for (const Sample& s : c.samples) {
            // Update takes the time since the start, not a frame length. It returns false from the
            // full duration on, and a late call such as 900 of 800 ms still has to land on the
            // last point.
            EXPECT_EQ(move.Update(s.elapsed), s.going) << s.elapsed;
            const TVec3 p = target->GetPosition();
            EXPECT_NEAR(p.x, s.at.x, 1e-3f) << s.elapsed;
            EXPECT_NEAR(p.y, s.at.y, 1e-3f) << s.elapsed;
            EXPECT_EQ(p.z, 1.0f) << s.elapsed;
        }
    }
}

TEST_F(MovePath, AStartPositionMovesTheWholePath) {
    // The first point (50, 50) is to land on (0, 0), so the whole path shifts by (-50, -50) and
    // its end (150, 50) becomes (100, 0).
    TM_MovePath move(100, Path("2,50,50,150,50").c_str(), TVec2(0, 0), false, 0, 0);
    move.Start(target.get());
    move.Update(0);
    EXPECT_EQ(target->GetPosition(), TVec3(0, 0, 1));
    move.Update(100);
    EXPECT_EQ(target->GetPosition(), TVec3(100, 0, 1));
}

// Records every rotation it is given.
class TurnRecorder : public TM_Transform2D {
public:
    explicit TurnRecorder(VO50::TDrawSpec* spec) : TM_Transform2D(spec) {}
    void SetRotationZ(float v) override {
        turns.push_back(v);
        // The base class must still store the value, because the test reads the final rotation
        // back from the target.
        TM_Transform2D::SetRotationZ(v);
    }
    std::vector<float> turns;
};

TEST_F(MovePath, FacingTurnsTheTargetAlongItsWay) {
    // Headings are in radians, measured from +x towards +y, so a path to (0, 100) gives pi/2 and
    // one to (0, -100) gives -pi/2.
    const struct {
        const char* file;
        float heading;
    } cases[] = {{"2,0,0,0,100", 1.5707964f}, {"2,0,0,100,0", 0.0f}, {"2,0,0,0,-100", -1.5707964f}};
    for (const auto& c : cases) {
        VO50::TDrawSpec spec;
        TurnRecorder t(&spec);
        t.SetPosition(0, 0, 1);
        TM_MovePath move(1000, Path(c.file).c_str(), kKeep, true, 0, 0);
        move.Start(&t);
        move.Update(100);
        ASSERT_FALSE(t.turns.empty());
        EXPECT_NEAR(t.turns[0], c.heading, 1e-6f) << c.file;  // the first update faces the first segment
        // Later updates turn a tenth of the way towards the heading of the step.
        for (uint32_t at = 200; at < 1000; at += 100) move.Update(at);
        const float r = t.GetRotationZ();
        EXPECT_TRUE(std::isfinite(r));
        EXPECT_NEAR(r, c.heading, 0.5f) << c.file;
    }
    // A zero vector has no direction, yet Angle must answer with a finite number: pi/2. Straight
    // left gives +pi, not -pi.
    EXPECT_FLOAT_EQ(TM_MovePath::Angle(TVec3(0, 0, 0)), 1.5707964f);
    EXPECT_FLOAT_EQ(TM_MovePath::Angle(TVec3(-1, 0, 0)), 3.14159265f);
}

TEST_F(MovePath, DegeneratePathsEndAtOnceWithoutMovingTheTarget) {
    // In turn: a single point, three equal points with no length between them, a count of zero, an
    // x without its y, and text that holds no numbers.
    const char* files[] = {"1,40,40", "3,5,5,5,5,5,5", "0", "2,10", "x,y,z"};
    for (const char* file : files) {
        SpecTarget t;
        t->SetPosition(7, 8, 1);
        TM_MovePath move(500, Path(file).c_str(), kKeep, true, 0, 3);
        move.Start(t.get());
        EXPECT_FALSE(move.Update(0)) << file;
        EXPECT_FALSE(move.Update(600)) << file;
        EXPECT_EQ(t->GetPosition(), TVec3(7, 8, 1)) << file;
        // Facing is on here, so a direction worked out from a zero length would show up as a
        // rotation that is not finite.
        EXPECT_TRUE(std::isfinite(t->GetRotationZ())) << file;
    }
}

TEST_F(MovePath, MissingAndEmptyFilesAreReported) {
    TM_MovePath missing(100, "paths/nothere.txt", kKeep, false, 0, 0);
    // The report comes from the constructor, before any Start. With no points, Start and Update
    // can still be called and the first update ends the tween.
    EXPECT_TRUE(log.Has("ERROR:paths/nothere.txt   FILE:tminstruction LINE:216"))
        << ::testing::PrintToString(log.Lines());
    EXPECT_TRUE(missing.points.empty());
    missing.Start(target.get());
    EXPECT_FALSE(missing.Update(0));

    TM_MovePath empty(100, Path("").c_str(), kKeep, false, 0, 0);
    EXPECT_TRUE(log.Has("ERROR:Unable to read file   FILE:tminstruction LINE:226"));
    EXPECT_TRUE(empty.points.empty());
}

TEST_F(MovePath, ALoopStartsAgainFromTheFirstPoint) {
    TM_MovePath move(100, Path("2,0,0,100,0").c_str(), kKeep, false, 0, 0);
    move.Start(target.get());
    move.Update(50);
    EXPECT_FALSE(move.Update(100));
    // Prepare alone rewinds the tween, without a second Start. The segment index has to go back to
    // 0 along with the time, so that 10 of 100 ms gives x 10 again.
    move.Prepare();
    EXPECT_EQ(move.segment, 0u);
    move.Update(10);
    EXPECT_NEAR(target->GetX(), 10.0f, 1e-4f);
}

}  // namespace
}  // namespace zvlib::test
