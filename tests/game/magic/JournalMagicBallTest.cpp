// The magic ball: its colour list, its run along a stretch, its burst and
// when it counts as finished; the records through which balls and
// draining stretches report to the tab; and the tab's delayed sounds.

#include "game/magic/JournalMagicBall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/foundation/TColor.h"
#include "game/magic/MagicCallbackRecords.h"
#include "game/magic/MagicDelayedSounds.h"
#include "game/magic/MagicSides.h"
#include "lib/audio/AudioManager.h"
#include "lib/audio/SoundEffect.h"
#include "lib/frame/TM_Transform.h"
#include "lib/visuals/ParticleNodes.h"
#include "lib/visuals/ParticleSystem.h"
#include "tests/game/magic/MagicViewTestSupport.h"

namespace velmora::test {
namespace {

using VO50::TColor;
using VO50::TDrawSpec;
using VO50::TVec2;

// Emits one particle per update while gActive is 1; particles live 50 ms.
const char* const kBallScript =
    "gActive = 0 gExplode = 0 pAge = Allocate(1) SetNumParticles(40) "
    "pAge:Anim(pAge + fAge()) Anim(fExpire(fLess(50, pAge))) "
    "function Update() if gActive == 1 then CreateParticles(1) end end";

// The script goes between Lua long brackets, so it needs no escaping, but it must not contain two
// closing square brackets in a row, which would end the string early.
std::string BallTable(const std::string& colours, const char* script = kBallScript) {
    return std::string("{ splinemovetime = 100, particle = [[") + script + "]], color = { " + colours +
           " } }";
}

// Entry 5 is grey rather than white, so a test can tell the table's own neutral colour from the
// white used when it is missing.
const char* const kSixColours =
    "color_0 = { 0, 1, 0, 1 }, color_1 = { 0.8, 0.9, 1, 1 }, color_2 = { 0, 0, 1, 1 },"
    " color_3 = { 1, 0.4, 0, 1 }, color_4 = { 0.7, 0, 1, 1 }, color_5 = { 0.5, 0.5, 0.5, 1 }";

class JournalMagicBallTest : public MagicViewFixture {
protected:
    // Copies the named particle vector's components. An unknown name gives an empty list, so the
    // comparison fails instead of reading through a null pointer.
    std::vector<float> Vector(JournalMagicBall& ball, const char* name) {
        const zvlib::ParticleVector* v = ball.particles->GetVector(name);
        return v ? std::vector<float>(v->values, v->values + v->GetComponentCount()) : std::vector<float>{};
    }
};

struct ColourListCase {
    const char* name;
    std::string colours;
    // The expected length of the ball's list; logged says whether the message about missing
    // colours is expected, which is the case below six.
    size_t count;
    bool logged;
};

class BallColours : public JournalMagicBallTest, public ::testing::WithParamInterface<ColourListCase> {};

TEST_P(BallColours, TheListEndsAtTheFirstEmptyColour) {
    JournalMagicBall ball(Table(BallTable(GetParam().colours)));
    EXPECT_EQ(ball.colours.size(), GetParam().count);
    // The message carries the count, so this checks the reported number along with the message
    // itself.
    const bool logged = LogHas("JournalMagicBall: the color table gives " + std::to_string(GetParam().count) +
                               " colours of the six a ball needs; the missing ones are white.");
    EXPECT_EQ(logged, GetParam().logged) << world.files.Log();
    // The neutral colour (entry 5, white when missing) is the ball's first.
    const TColor neutral = ball.ColourAt(kNoColour);
    EXPECT_EQ(Vector(ball, "dColor"), (std::vector<float>{neutral.r, neutral.g, neutral.b}));
    if (GetParam().count <= kNoColour) {
        EXPECT_EQ(neutral, JournalMagicBall::kNeutral);
    }
}

// EmptyInTheMiddle stops at color_1 and keeps 1 colour although four more follow it. Black with
// alpha 1 is not empty, so BlackIsAColour gives 7; only the entry with all four components at zero
// ends the list in SixThenEmpty.
INSTANTIATE_TEST_SUITE_P(
    Lists, BallColours,
    ::testing::Values(
        ColourListCase{"SixThenNone", kSixColours, 6, false},
        ColourListCase{"SixThenEmpty", std::string(kSixColours) + ", color_6 = { 0, 0, 0, 0 }", 6, false},
        ColourListCase{"EmptyInTheMiddle",
                       "color_0 = { 0, 1, 0, 1 }, color_1 = { 0, 0, 0, 0 }, color_2 = { 0, 0, 1, 1 },"
                       " color_3 = { 1, 0, 0, 1 }, color_4 = { 1, 0, 1, 1 }, color_5 = { 1, 1, 1, 1 }",
                       1, true},
        ColourListCase{"BlackIsAColour", std::string(kSixColours) + ", color_6 = { 0, 0, 0, 1 }", 7, false},
        ColourListCase{"None", "", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JournalMagicBallTest, ABallRunsAlongAReversedStretchFromItsSideEndAndSaysSoOnce) {
    JournalMagicBall prototype(Table(BallTable(kSixColours)));
    JournalBallPtr ball = JournalMagicBall::CopyOf(prototype);
    EXPECT_EQ(ball->splineMoveTime, 100);
    EXPECT_EQ(ball->colours.size(), 6u);
    // The stretch joins its centre (50, 50) to the point 20 to the right, (70, 50). Being
    // reversed, it is run from the side inwards, so FlowStart gives (70, 50).
    auto stretch = std::make_shared<MagicTileSpline>(TVec2(50, 50), kSideRight, 20.0f);
    stretch->reversed = true;
    ball->Start(stretch->FlowStart());
    EXPECT_EQ(ball->GetPosition(), TVec2(70, 50));
    EXPECT_EQ(ball->particles->GetScriptNumber("gActive"), 1.0);
    CountingCallback arrived;
    ball->FollowSpline(&arrived.record, nullptr, stretch);
    EXPECT_EQ(ball->side, kSideRight);
    // The move starts with this frame, and its 10 ms do not count. The next 50 of 100 ms cover
    // half of the 20 units, from 70 to 60; with the 10 ms included the ball would already be at
    // 58.
    Frame(10);
    Run(50);
    EXPECT_NEAR(ball->GetPosition().x, 60.0f, 0.01f);  // a steady pace
    EXPECT_EQ(arrived.Count(), 0);
    // Now 110 ms have passed. The ball stops exactly at the end of the stretch; without that limit
    // it would be at 48.
    Run(60);
    EXPECT_EQ(ball->GetPosition(), TVec2(50, 50));  // moved by pointOne - pointTwo
    EXPECT_EQ(arrived.Count(), 1);
    EXPECT_EQ(ball->callback, nullptr);
    // The callback was cleared on arrival, so further frames cannot report a second time.
    Run(200);
    EXPECT_EQ(arrived.Count(), 1);
}

TEST_F(JournalMagicBallTest, ABallIsFinishedOnceItStoppedEmittingAndItsLastParticleDied) {
    JournalMagicBall prototype(Table(BallTable(kSixColours)));
    JournalBallPtr ball = JournalMagicBall::CopyOf(prototype);
    ball->Start(TVec2(10, 20));
    // Five updates of 16 ms with gActive at 1, so the script emits a particle in each.
    for (int i = 0; i < 5; ++i) ball->Update(16, TDrawSpec());
    EXPECT_FALSE(ball->finished);
    EXPECT_EQ(Vector(*ball, "dLocus"), (std::vector<float>{10, 20}));
    ball->StopEmitting();
    // Only 16 ms after the stop, the youngest particles are still short of their 50 ms.
    ball->Update(16, TDrawSpec());
    EXPECT_FALSE(ball->finished);  // its particles still live
    // These bring the time since the stop to 96 ms, beyond the life of the last particle.
    for (int i = 0; i < 5; ++i) ball->Update(16, TDrawSpec());
    EXPECT_TRUE(ball->finished);

    // A script that keeps switching itself on never lets its ball finish.
    JournalMagicBall stubborn(Table(BallTable(kSixColours, "function Update() gActive = 1 end")));
    JournalBallPtr other = JournalMagicBall::CopyOf(stubborn);
    other->Start(TVec2(0, 0));
    other->StopEmitting();
    // This script creates no particles, so it is gActive alone, set back to 1 in each update, that
    // keeps the ball unfinished through 160 ms.
    for (int i = 0; i < 10; ++i) other->Update(16, TDrawSpec());
    EXPECT_FALSE(other->finished);
}

TEST_F(JournalMagicBallTest, ABallBurstsInTheColourOfTheTileItReached) {
    JournalMagicBall prototype(Table(BallTable(kSixColours)));
    JournalBallPtr ball = JournalMagicBall::CopyOf(prototype);
    ball->Start(TVec2(0, 0));
    auto tile = MagicTile::CopyOf(MagicTile(MagicTile::kBox, 8 * 0x111, 10.0f));
    tile->colour = 3;
    // The ball needs only the tile here: Explode takes the colour index from it. Index 3 in the
    // six colours is (1, 0.4, 0).
    ball->FollowSpline(nullptr, tile, nullptr);
    ball->Explode();
    EXPECT_EQ(Vector(*ball, "dColor"), (std::vector<float>{1.0f, 0.4f, 0.0f}));
    EXPECT_EQ(ball->particles->GetScriptNumber("gExplode"), 1.0);
    // A colour the table does not give bursts white.
    JournalMagicBall few(Table(BallTable("color_0 = { 0, 1, 0, 1 }")));
    // This ball's list has one entry, so the same tile's index 3 lies beyond its end.
    JournalBallPtr other = JournalMagicBall::CopyOf(few);
    other->Start(TVec2(0, 0));
    other->FollowSpline(nullptr, tile, nullptr);
    other->Explode();
    EXPECT_EQ(Vector(*other, "dColor"), (std::vector<float>{1, 1, 1}));
}

// Stands in for the magic tab: records what its records report.
struct FakeTab {
    void OnBallMoveDone(JournalMagicBall* ball) { log.push_back(ball ? "ball" : "no ball"); }
    // Both arguments may be null. The log tells the cases apart: a missing tile is written as
    // "board", and " stretch" is added only when a stretch came along.
    void OnSplineDone(const MagicTilePtr& tile, const MagicSplinePtr& spline) {
        log.push_back(std::string(tile ? "tile" : "board") + (spline ? " stretch" : ""));
    }
    std::vector<std::string> log;
};

TEST_F(JournalMagicBallTest, TheRecordsReportToTheTabThenMarkThemselvesDone) {
    FakeTab tab;
    JournalMagicBall prototype(Table(BallTable(kSixColours)));
    JournalBallPtr ball = JournalMagicBall::CopyOf(prototype);
    // The record keeps a plain pointer to the ball and the ball is given a pointer to the record's
    // callback, so both must stay alive until the move ends. The two shared pointers in this test
    // see to that.
    auto moved = std::make_shared<MagicBallCallback<FakeTab>>(&tab, ball.get());
    auto stretch = std::make_shared<MagicTileSpline>(TVec2(0, 0), kSideTop, 10.0f);
    ball->Start(TVec2(0, 0));
    ball->FollowSpline(&moved->callback, nullptr, stretch);
    // Twice the table's splinemovetime of 100 ms, so the move is certain to have ended.
    Run(200);
    EXPECT_TRUE(moved->done);
    EXPECT_EQ(tab.log, std::vector<std::string>{"ball"});

    auto drained = std::make_shared<MagicSplineCallback<FakeTab>>(&tab, nullptr, stretch);
    EXPECT_FALSE(drained->done);
    // Called directly, as no drain runs here. The record was made without a tile, so the tab logs
    // "board stretch".
    drained->callback.Call(0);
    EXPECT_TRUE(drained->done);
    EXPECT_EQ(tab.log, (std::vector<std::string>{"ball", "board stretch"}));
}

class DelayedSounds : public MagicViewFixture {
protected:
    // The sound list is in place before the audio manager is created; the effect in the test asks
    // for the name "click" from it.
    void SetUp() override {
        MagicViewFixture::SetUp();
        const std::string list = "1,click,1";
        world.files.Add("audio/snd.txt", VO50::test::Bytes(list.begin(), list.end()));
        zvlib::AudioManager::Create();
    }
    // The effect is released while the audio manager still exists.
    void TearDown() override {
        sound.reset();
        zvlib::AudioManager::Destroy();
        MagicViewFixture::TearDown();
    }
    std::shared_ptr<zvlib::SoundEffect> sound;
};

TEST_F(DelayedSounds, ACountdownPlaysWhenTheElapsedTimeReachesIt) {
    sound = std::make_shared<zvlib::SoundEffect>(
        Table("{ sounds = { 'click' }, delay = 60, initialdelay = 40 }"));
    StartDelayed(sound);
    // The countdown is the sum of both delays: 60 + 40 = 100 ms.
    EXPECT_EQ(sound->GetCountdown(), 100);
    // One millisecond short of the end, nothing has played. The next tick brings the countdown to
    // exactly 0, which plays the sound and sets it to -1, the idle value.
    TickSounds(sound, 99);
    EXPECT_EQ(sound->GetCountdown(), 1);
    EXPECT_EQ(sound->GetPlaybackCount(), 0u);
    TickSounds(sound, 1);
    EXPECT_EQ(sound->GetCountdown(), -1);
    EXPECT_EQ(sound->GetPlaybackCount(), 1u);
    // Armed again, 100 ms at once plays it.
    StartDelayed(sound);
    TickSounds(sound, 100);
    EXPECT_EQ(sound->GetCountdown(), -1);
    EXPECT_EQ(sound->GetPlaybackCount(), 2u);
    // An idle countdown stays idle; an empty effect is nothing.
    TickSounds(sound, 1000);
    EXPECT_EQ(sound->GetPlaybackCount(), 2u);
    // All four helpers must accept an empty pointer and return without touching it.
    std::shared_ptr<zvlib::SoundEffect> none;
    StartDelayed(none);
    TickSounds(none, 100);
    PauseSounds(none);
    ResumeSounds(none);
}

}  // namespace
}  // namespace velmora::test
