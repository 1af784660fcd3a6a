// The place's waits end: an animation on a layer hidden before or while it
// runs ends its wait and chains nothing more, and the hidden layer stays
// hidden; and whatever holds a wait past what it waits for can take, the
// backstop ends it with one line and the place takes the next click, while
// a wait that runs its course on frames of seconds is left to its owner.
// A waited start on a track that already runs (a glowing lamp faded out)
// holds the place until what it started ends, not the glow's round.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/script/lua/TScript.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/visuals/AnimatedBitmap.h"
#include "tests/core/script/LuaTestSupport.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// On the test location the door's event is the test's; the key lies in the
// hall. The lamp (a yellow square over the blue hall at 800, 100; layers
// fade in and out in 200 ms) has no glow of its own here; its moves keep it
// about its place.
class WaitsInPlay : public GameplayLocationGl {
protected:
    static constexpr int kDoorX = 200, kDoorY = 400, kKeyX = 624, kKeyY = 512;
    // A point of the lamp whatever its move, and the colours there.
    static constexpr int kLampX = 840, kLampY = 132;
    static constexpr uint32_t kLampColour = 0xFADC78, kHallColour = 0x3460A0;

    void SetUp() override {
        GameplayLocationGl::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(Exec(R"lua(
function MousePointer(over) end
gameplayinstructions.events.start = "ActivateInventory('key')"
local a = gameplayinstructions.animations
local function move(ms, delay)
  return { beginx = 800, beginy = 100, endx = 820, endy = 100, duration = ms, initialdelay = delay }
end
a[#a + 1] = { name = 'late', callback = true, move = move(100, 500) }
a[#a + 1] = { name = 'stroke', callback = true, move = move(100) }
a[#a + 1] = { name = 'lead', callback = true, fade = { beginopacity = 1, endopacity = 0.5, duration = 100 },
              nextanimations = { 'late' } }
a[#a + 1] = { name = 'slow', callback = true, move = move(300), nextanimations = { 'stroke' } }
a[#a + 1] = { name = 'blink', callback = true, nextanimations = { 'stroke' } }
a[#a + 1] = { name = 'long', callback = true, move = move(600000) }
a[#a + 1] = { name = 'endless', callback = true, move = move(1/0) }
a[#a + 1] = { name = 'huge', callback = true, fade = { beginopacity = 1, endopacity = 0.5, duration = 1e308,
              initialdelay = 1e308, delay = 2^31, oscillate = true } }
a[#a + 1] = { name = 'past', callback = true, scale = { beginscale = 1, endscale = 2, duration = 2^31 } }
)lua"),
                  "");
    }
    TestGameplay* OpenWithTheDoorDoing(const std::string& event) {
        EXPECT_EQ(Exec("gameplayinstructions.events.open_door = \"" + event + "\""), "");
        TestGameplay* gp = OpenLocation();
        EXPECT_TRUE(gp && RunUntil(gp, Gameplay::kPlay)) << Log();
        return gp;
    }
    void InPlace(TestGameplay* gp, const std::string& code) {
        ASSERT_EQ(gp->GetLocationScript()->DoLuaString(code.c_str()), 0) << code;
    }
    uint32_t LampPixel() { return At(Screen(), kLampX, kLampY); }
    // One frame ms after the last, as a loaded machine draws them.
    void FrameOf(uint32_t ms) {
        FrameAt(now += ms);
        world->manager.Update();
    }
    size_t Said(const std::string& part) const {
        const std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
        return n;
    }
    // The player clicks the key once, and frames follow for its flight to
    // the strip; whether it was taken.
    bool TheKeyIsTaken(TestGameplay* gp) {
        MoveTo(kKeyX, kKeyY);
        ClickAt(kKeyX, kKeyY);
        for (int i = 0; i < 40; ++i) Frame();
        return gp->FindInventory("key")->GetPartsCounted() == 1;
    }
    // What the backstop says of every wait it ends.
    static constexpr const char* kBackstop = "was still open after";
};

// --- one press, one answer -------------------------------------------------------------------------------

// The key lies on an area whose click has an event: a press on both takes
// the key, whose flight to the strip the place waits for, and nothing more:
// the press the key took is not kept for the area once that wait ends.
TEST_F(WaitsInPlay, APressOnAnItemOverAnAreaTakesTheItemOnly) {
    ASSERT_EQ(Exec(R"lua(
table.insert(gameplayinstructions.scenes.hall.areas,
             { name = "rug", image = "images/door", x = 560, y = 400, xcenter = 0, ycenter = 0, depth = 10,
               startactive = true, events = { default = "step_on_rug" } })
gameplayinstructions.events.step_on_rug = "gRug = true"
)lua"),
              "");
    TestGameplay* gp = OpenWithTheDoorDoing("gDoor = true");
    ASSERT_NE(gp, nullptr);
    str scene;
    zvlib::GameplayArea* rug = gp->FindArea("rug", scene);
    ASSERT_NE(rug, nullptr);
    ASSERT_TRUE(rug->HitTest(TVec2(float(kKeyX), float(kKeyY))));
    // Each frame drawn, as the program draws them: the place is seen at
    // rest when the press is made.
    const auto drawn = [&] {
        Frame();
        EXPECT_TRUE(manager->Draw());
    };
    Send(kEventMouseMove, kKeyX, kKeyY);
    for (int i = 0; i < 10; ++i) drawn();
    Send(kEventMouseDown, kKeyX, kKeyY);
    drawn();
    Send(kEventMouseUp, kKeyX, kKeyY);
    for (int i = 0; i < 60; ++i) drawn();
    EXPECT_EQ(gp->FindInventory("key")->GetPartsCounted(), 1);
    EXPECT_EQ(VO50::test::EvalLua(gp->GetLocationScript()->GetState(), "tostring(gRug)"), "nil");
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
}

// A click made on the place at rest while an earlier click's queued event
// is still to run, and a press made after it in the same frame: that event
// begins a wait, which keeps the click from its step; both go once the wait
// has ended, in the order they were made.
TEST_F(WaitsInPlay, TwoPressesThatAWaitKeptGoInTheOrderTheyWereMade) {
    ASSERT_EQ(Exec(R"lua(
for _, a in ipairs({ { "west", 320, 200 }, { "east", 820, 250 } }) do
  table.insert(gameplayinstructions.scenes.hall.areas,
               { name = a[1], image = "images/door", x = a[2], y = a[3], xcenter = 0, ycenter = 0, depth = 10,
                 startactive = true, events = { default = "press_" .. a[1] } })
end
gameplayinstructions.events.lamp_go = "ActivateAnimation('lamp', 'stroke')"
gameplayinstructions.events.press_west = "gOrder = (gOrder or '') .. 'w'"
gameplayinstructions.events.press_east = "gOrder = (gOrder or '') .. 'e'"
)lua"),
              "");
    TestGameplay* gp = OpenWithTheDoorDoing("AddEventToScene('lamp_go', 'hall')");
    ASSERT_NE(gp, nullptr);
    str scene;
    ASSERT_TRUE(gp->FindArea("west", scene)->HitTest(TVec2(400, 300)));
    ASSERT_TRUE(gp->FindArea("east", scene)->HitTest(TVec2(900, 400)));
    const auto drawn = [&] {
        Frame();
        EXPECT_TRUE(manager->Draw());
    };
    const auto click = [&](int x, int y) {
        Send(kEventMouseMove, x, y);
        Send(kEventMouseDown, x, y);
        Send(kEventMouseUp, x, y);
    };
    Send(kEventMouseMove, kDoorX, kDoorY);
    for (int i = 0; i < 10; ++i) drawn();
    click(kDoorX, kDoorY);
    drawn();
    // The door's event has queued the lamp's; the screen shows the place
    // at rest.
    ASSERT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    click(400, 300);
    click(900, 400);
    drawn();
    ASSERT_EQ(gp->GetStateWord(), Gameplay::kWaiting) << "the lamp's event began no wait";
    for (int i = 0; i < 60; ++i) drawn();
    EXPECT_EQ(VO50::test::EvalLua(gp->GetLocationScript()->GetState(), "tostring(gOrder)"), "we");
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
}

// --- a press kept behind a wait ------------------------------------------------------------------------

// The door is clicked and the east area pressed before any frame has shown
// the door's answer, which begins a wait: the press is kept for the east
// area. A wait runs its course, however long the author made it and however
// long the frames, with the backstop as its bound: the press waits for it
// and goes once it has ended, or goes as the backstop ends it, or is dropped
// as what ended the wait took its target away. Behind an answer with no
// bound of its own (events that ask for one another without end) the kept
// press's own bound drops it, with one line.
struct KeptBehindCase {
    const char* name;
    const char* doorEvent;
    // A window script's wait, begun in the frame of the door's click, that
    // only the backstop ends.
    bool scriptWait;
    uint32_t frameMs;
    int64_t goesFrom;  // the east area's event runs no sooner, in ms after the click
    const char* said;  // how the press went without an answer; null: it was answered
};

void PrintTo(const KeptBehindCase& c, std::ostream* os) {
    *os << c.name;
}

class APressKeptBehindAWait : public WaitsInPlay, public ::testing::WithParamInterface<KeptBehindCase> {
protected:
    static constexpr int kEastX = 900, kEastY = 400;

    void SetUp() override {
        WaitsInPlay::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(Exec(R"lua(
table.insert(gameplayinstructions.scenes.hall.areas,
             { name = "east", image = "images/door", x = 820, y = 250, xcenter = 0, ycenter = 0, depth = 10,
               startactive = true, events = { default = "press_east" } })
local a = gameplayinstructions.animations
local function dim(ms) return { beginopacity = 1, endopacity = 0.2, duration = ms } end
a[#a + 1] = { name = 'dim20', callback = true, fade = dim(20000) }
a[#a + 1] = { name = 'dim45', callback = true, fade = dim(45000) }
a[#a + 1] = { name = 'pan60', callback = true,
              move = { beginx = 800, beginy = 100, endx = 820, endy = 100, duration = 60000 } }
gameplayinstructions.events.press_east = "gEast = (gEast or 0) + 1"
gameplayinstructions.events.again = "AddEventToScene('again', 'hall')"
gameplayinstructions.events.done = "CompleteLocation()"
)lua"),
                  "");
    }
    int East(TestGameplay* gp) {
        return std::atoi(VO50::test::EvalLua(gp->GetLocationScript()->GetState(), "gEast or 0").c_str());
    }
};

TEST_P(APressKeptBehindAWait, GoesOnceTheWaitHasEnded) {
    const KeptBehindCase& c = GetParam();
    backstopExpected = c.scriptWait;
    TestGameplay* gp = OpenWithTheDoorDoing(c.doorEvent);
    ASSERT_NE(gp, nullptr);
    str scene;
    ASSERT_TRUE(gp->FindArea("east", scene)->HitTest(TVec2(float(kEastX), float(kEastY))));
    // Each frame drawn, as the program draws them: the place is seen at
    // rest when the presses are made.
    const auto drawn = [&] {
        FrameOf(c.frameMs);
        EXPECT_TRUE(manager->Draw());
    };
    Send(kEventMouseMove, kDoorX, kDoorY);
    for (int i = 0; i < 3; ++i) drawn();
    for (const auto& [x, y] : {std::pair{kDoorX, kDoorY}, std::pair{kEastX, kEastY}}) {
        Send(kEventMouseMove, x, y);
        Send(kEventMouseDown, x, y);
        Send(kEventMouseUp, x, y);
    }
    FrameOf(c.frameMs);
    if (c.scriptWait) {
        ASSERT_EQ(Exec("GameplayStartAnimation()"), "");
    }
    EXPECT_TRUE(manager->Draw());
    ASSERT_EQ(East(gp), 0) << "the east area answered in the frame of the door's click";
    int64_t played = c.frameMs, waitEndedAt = gp->GetOutstandingCallbacks() == 0 ? played : -1, eastAt = -1;
    const auto over = [&] { return eastAt >= 0 || Said("dropped") > 0; };
    // Nothing more is pressed: the frames need not be drawn.
    while (!over() && played < 120000) {
        FrameOf(c.frameMs);
        played += c.frameMs;
        if (waitEndedAt < 0 && gp->GetOutstandingCallbacks() == 0) waitEndedAt = played;
        if (eastAt < 0 && East(gp) > 0) eastAt = played;
    }
    for (int i = 0; i < 3; ++i) FrameOf(c.frameMs);
    if (!c.said) {
        EXPECT_GE(eastAt, 0) << "the press on the east area was never answered\n" << Log();
        EXPECT_GE(eastAt, c.goesFrom) << "the east area answered " << eastAt << " ms after the click";
        EXPECT_GE(eastAt, waitEndedAt)
            << "the east area answered in the wait, which ended at " << waitEndedAt;
        EXPECT_EQ(East(gp), 1) << "the east area's event ran more than once";
        EXPECT_EQ(Said("dropped"), 0u) << Log();
    } else {
        EXPECT_EQ(East(gp), 0) << "the east area answered";
        EXPECT_EQ(Said(c.said), 1u) << Log();
        EXPECT_EQ(Said("dropped"), 1u) << Log();
    }
    if (c.scriptWait) {
        EXPECT_EQ(Said(kBackstop), 1u) << Log();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Location, APressKeptBehindAWait,
    ::testing::Values(
        KeptBehindCase{"ATwentySecondFadeOnFramesOf1s", "ActivateAnimation('lamp', 'dim20')", false, 1000,
                       20000, nullptr},
        KeptBehindCase{"ATwentySecondFadeOnFramesOf3s", "ActivateAnimation('lamp', 'dim20')", false, 3000,
                       20000, nullptr},
        KeptBehindCase{"ATwentySecondFadeOnFramesOf16ms", "ActivateAnimation('lamp', 'dim20')", false, 16,
                       20000, nullptr},
        KeptBehindCase{"AFortyFiveSecondFadeOnFramesOf3s", "ActivateAnimation('lamp', 'dim45')", false, 3000,
                       45000, nullptr},
        KeptBehindCase{"AMinutesPanOnFramesOf1s", "ActivateAnimation('lamp', 'pan60')", false, 1000, 60000,
                       nullptr},
        // Past 30 s, its margin and its frames.
        KeptBehindCase{"AWaitTheBackstopEnds", "gDoor = true", true, 1000, 35000, nullptr},
        KeptBehindCase{"AWaitTheBackstopEndsOverAnAreaThatWent", "DeactivateArea('east')", true, 1000, 0,
                       "kept for the area 'east' is dropped: nothing lies there now"},
        // The wait ends the place: the press goes with it.
        KeptBehindCase{"AWaitThatEndsThePlace", "ActivateAnimation('lamp', 'dim20') NextEvent('done')", false,
                       1000, 0, "on the area 'east': the place was completed"},
        KeptBehindCase{
            "AnAnswerThatNeverEnds", "AddEventToScene('again', 'hall')", false, 1000, 0,
            "kept for the area 'east' is dropped after 11 updates and 11.0 s: the answer before it "
            "has not ended"}),
    [](const ::testing::TestParamInfo<KeptBehindCase>& info) { return std::string(info.param.name); });

// --- a layer hidden under its animation ----------------------------------------------------------------

struct HiddenCase {
    const char* name;
    const char* doorEvent;  // the door's event
    int framesBefore;       // frames from the door's click to then
    const char* then;       // run in the place's script; empty for none
};

void PrintTo(const HiddenCase& c, std::ostream* os) {
    *os << c.name;
}

class AnimationOnAHiddenLayer : public WaitsInPlay, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(AnimationOnAHiddenLayer, EndsItsWaitAndTheLayerStaysHidden) {
    const HiddenCase& c = GetParam();
    TestGameplay* gp = OpenWithTheDoorDoing(c.doorEvent);
    ASSERT_NE(gp, nullptr);
    ASSERT_TRUE(Near(LampPixel(), kLampColour)) << Hex(LampPixel());
    MoveTo(kDoorX, kDoorY);
    ClickAt(kDoorX, kDoorY);
    for (int i = 0; i < c.framesBefore; ++i) Frame();
    if (*c.then) InPlace(gp, c.then);
    for (int i = 0; i < 40; ++i) Frame();
    EXPECT_TRUE(TheKeyIsTaken(gp)) << "outstanding waits " << gp->GetOutstandingCallbacks();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_TRUE(Near(LampPixel(), kHallColour)) << "the lamp is drawn again: " << Hex(LampPixel());
    EXPECT_EQ(Log().find("Too many callbacks reported"), std::string::npos) << Log();
    EXPECT_EQ(Said(kBackstop), 0u) << "ended by the backstop: " << Log();
}

INSTANTIATE_TEST_SUITE_P(
    Location, AnimationOnAHiddenLayer,
    ::testing::Values(
        // A move that waits 500 ms before it starts, on a layer that fades out
        // in 200.
        HiddenCase{"HiddenInTheSameEvent", "ActivateAnimation('lamp', 'late') DeactivateLayer('lamp')", 0,
                   ""},
        HiddenCase{"HiddenAFrameLater", "ActivateAnimation('lamp', 'late')", 1, "DeactivateLayer('lamp')"},
        HiddenCase{"HiddenThreeFramesLater", "ActivateAnimation('lamp', 'late')", 3,
                   "DeactivateLayer('lamp')"},
        HiddenCase{"HiddenFiveFramesLater", "ActivateAnimation('lamp', 'late')", 5,
                   "DeactivateLayer('lamp')"},
        HiddenCase{"HiddenFirst", "DeactivateLayer('lamp') ActivateAnimation('lamp', 'late')", 0, ""},
        // A move without a delay, on a layer hidden at once before its first
        // frame.
        HiddenCase{"HiddenAtOnceWithoutADelay",
                   "ActivateAnimation('lamp', 'stroke') DeactivateLayerNow('lamp')", 0, ""},
        // A chain whose next link waits to start when its layer has faded
        // out, and one whose link outlasts the fade.
        HiddenCase{"AChainWhoseNextLinkWouldStartHidden",
                   "ActivateAnimation('lamp', 'lead') DeactivateLayer('lamp')", 0, ""},
        HiddenCase{"AChainWhoseLinkOutlastsTheFade",
                   "ActivateAnimation('lamp', 'slow') DeactivateLayer('lamp')", 0, ""},
        // A link without a track, answered at the next frame, on a layer
        // hidden at once.
        HiddenCase{"AChainWithoutTracksOnALayerHiddenAtOnce",
                   "ActivateAnimation('lamp', 'blink') DeactivateLayerNow('lamp')", 0, ""}),
    [](const ::testing::TestParamInfo<HiddenCase>& info) { return std::string(info.param.name); });

// --- a waited start on a track that runs -----------------------------------------------------------------

// The lamp glows from the place's start (the test place's own loop, a fade
// of 600 ms there and back); an event fades it out over 20 s and waits for
// that, and asks for the next event: the place waits the fade's 20 s, not
// the glow's round, however long its frames, and the lamp dims all along.
// A second waited start on the same track, a start with clearprevious and
// a layer hidden under the fade keep their own rules.
struct OverGlowCase {
    const char* name;
    bool glow;              // the lamp glows from the place's start
    const char* doorEvent;  // the event's start, before its NextEvent('lit')
    uint32_t frameMs;
    int64_t thenAtMs;  // when then runs in the place's script; 0 for never
    const char* then;
    int64_t endsFrom, endsBy;  // the place is back in play within these, in ms after the click
    float restsAt;             // the lamp's opacity once all is over; below 0: hidden
};

void PrintTo(const OverGlowCase& c, std::ostream* os) {
    *os << c.name;
}

class AWaitedStartOverARunningTrack : public WaitsInPlay, public ::testing::WithParamInterface<OverGlowCase> {
protected:
    void SetUp() override {
        WaitsInPlay::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(Exec(R"lua(
local a = gameplayinstructions.animations
local function dim(ms) return { beginopacity = 1, endopacity = 0.2, duration = ms } end
a[#a + 1] = { name = 'dim', callback = true, fade = dim(20000) }
a[#a + 1] = { name = 'brief', callback = true, fade = dim(2000) }
a[#a + 1] = { name = 'cleardim', callback = true, clearprevious = true, fade = dim(20000) }
gameplayinstructions.events.lit = "gLit = (gLit or 0) + 1"
)lua"),
                  "");
    }
    // The lamp's colour over the hall at an opacity.
    static uint32_t LampAt(float alpha) {
        uint32_t out = 0;
        for (int shift : {0, 8, 16}) {
            const float lamp = float((kLampColour >> shift) & 0xFF),
                        hall = float((kHallColour >> shift) & 0xFF);
            out |= uint32_t(std::lround(hall + (lamp - hall) * alpha)) << shift;
        }
        return out;
    }
    // The place's start event starts the test place's own glow again.
    void GlowFromTheStart() {
        ASSERT_EQ(Exec("gameplayinstructions.events.start = "
                       "\"ActivateInventory('key') ActivateAnimation('lamp', 'lamp_glow')\""),
                  "");
    }
    // Whether the lamp's opacity swings up and down over two seconds of frames.
    bool Glows(TestGameplay* gp) {
        str scene;
        const auto lamp = gp->FindLayer("lamp", scene)->GetAnimatedBitmap();
        float low = 2.0f, high = -1.0f;
        for (int i = 0; i < 100; ++i) {
            Frame();
            low = std::min(low, lamp->GetTransform().GetAlpha());
            high = std::max(high, lamp->GetTransform().GetAlpha());
        }
        return low < 0.6f && high > 0.8f;
    }
    int Lit(TestGameplay* gp) {
        return std::atoi(VO50::test::EvalLua(gp->GetLocationScript()->GetState(), "gLit or 0").c_str());
    }
};

TEST_P(AWaitedStartOverARunningTrack, HoldsThePlaceUntilWhatItStartedEnds) {
    const OverGlowCase& c = GetParam();
    if (c.glow) {
        ASSERT_NO_FATAL_FAILURE(GlowFromTheStart());
    }
    TestGameplay* gp = OpenWithTheDoorDoing(std::string(c.doorEvent) + " NextEvent('lit')");
    ASSERT_NE(gp, nullptr);
    if (c.glow) {
        ASSERT_TRUE(Glows(gp)) << "the lamp does not glow";
    }
    MoveTo(kDoorX, kDoorY);
    ClickAt(kDoorX, kDoorY);
    // The click's frames.
    int64_t played = 40, endedAt = gp->GetOutstandingCallbacks() == 0 ? played : -1;
    int64_t nextLook = 2000;
    while (played < c.endsBy + 4 * int64_t(c.frameMs) + 1000) {
        FrameOf(c.frameMs);
        played += c.frameMs;
        if (c.thenAtMs && played >= c.thenAtMs && played - c.frameMs < c.thenAtMs) InPlace(gp, c.then);
        if (endedAt < 0 && gp->GetOutstandingCallbacks() == 0) {
            endedAt = played;
            EXPECT_EQ(Lit(gp), 0) << "the next event ran before the wait ended, " << played << " ms";
        }
        if (endedAt < 0) {
            ASSERT_EQ(gp->GetStateWord(), Gameplay::kWaiting) << played << " ms";
            ASSERT_EQ(Lit(gp), 0) << "the next event ran at " << played << " ms, in the wait";
        }
        // What the player sees meanwhile: the lamp dims along the 20 s fade.
        if (!c.thenAtMs && played >= nextLook && played < 20000) {
            nextLook += 4000;
            const float alpha = 1.0f - 0.8f * float(played - 40) / 20000.0f;
            EXPECT_TRUE(Near(LampPixel(), LampAt(alpha), 6))
                << played << " ms: " << Hex(LampPixel()) << ", not the lamp at " << alpha << " ("
                << Hex(LampAt(alpha)) << ")";
        }
    }
    EXPECT_GE(endedAt, c.endsFrom) << "the place was back in play " << endedAt << " ms after the click";
    EXPECT_LE(endedAt, c.endsBy) << "the place was back in play " << endedAt << " ms after the click";
    EXPECT_EQ(Lit(gp), 1) << "the next event ran once the wait ended";
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    // The glow's round under way when the fade began has not come again.
    const uint32_t rest = c.restsAt < 0.0f ? kHallColour : LampAt(c.restsAt);
    for (int i = 0; i < 3; ++i) {
        for (int f = 0; f < 25; ++f) FrameOf(16);
        EXPECT_TRUE(Near(LampPixel(), rest, 6)) << Hex(LampPixel()) << ", not " << Hex(rest);
    }
    EXPECT_TRUE(TheKeyIsTaken(gp));
    EXPECT_EQ(Said("Too many callbacks reported"), 0u) << Log();
    EXPECT_EQ(Said(kBackstop), 0u) << Log();
}

INSTANTIATE_TEST_SUITE_P(
    Location, AWaitedStartOverARunningTrack,
    ::testing::Values(OverGlowCase{"AFadeOverTheGlowOnFramesOf16ms", true, "ActivateAnimation('lamp', 'dim')",
                                   16, 0, "", 20000, 20100, 0.2f},
                      OverGlowCase{"AFadeOverTheGlowOnFramesOf3s", true, "ActivateAnimation('lamp', 'dim')",
                                   3000, 0, "", 20000, 26100, 0.2f},
                      OverGlowCase{"AFadeWithoutAGlowOnFramesOf16ms", false,
                                   "ActivateAnimation('lamp', 'dim')", 16, 0, "", 20000, 20100, 0.2f},
                      // The first start is cut by the second, half a second in, which
                      // holds the place for its own 20 s, not to the end of the first's 2.
                      OverGlowCase{"ASecondWaitedStartOnTheSameTrack", false,
                                   "ActivateAnimation('lamp', 'brief')", 16, 500,
                                   "ActivateAnimation('lamp', 'dim')", 20500, 20600, 0.2f},
                      OverGlowCase{"AFadeThatClearsTheGlowFirst", true,
                                   "ActivateAnimation('lamp', 'cleardim')", 16, 0, "", 20000, 20100, 0.2f},
                      // Hidden, the lamp is no longer waited for: the place waits for the
                      // layer's fade-out (200 ms) only.
                      OverGlowCase{"TheLampHiddenUnderTheFade", true, "ActivateAnimation('lamp', 'dim')", 16,
                                   1000, "DeactivateLayer('lamp')", 1000, 1300, -1.0f}),
    [](const ::testing::TestParamInfo<OverGlowCase>& info) { return std::string(info.param.name); });

// The place saved five seconds into the fade over the glow, left, and
// opened again from that stream: a place keeps what it was at its last
// rest, so it comes back glowing, before the door's click, in play; the
// next event has not run, and the door's click holds the place again.
TEST_F(AWaitedStartOverARunningTrack, APlaceSavedDuringTheFadeComesBackAsItWasBeforeTheClick) {
    ASSERT_NO_FATAL_FAILURE(GlowFromTheStart());
    TestGameplay* gp = OpenWithTheDoorDoing("ActivateAnimation('lamp', 'dim') NextEvent('lit')");
    ASSERT_NE(gp, nullptr);
    MoveTo(kDoorX, kDoorY);
    ClickAt(kDoorX, kDoorY);
    for (int i = 0; i < 250; ++i) Frame();
    ASSERT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    gp->SaveState(false);
    TestGameplay* again = OpenAgainFrom(gp->GetStateStream());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetOutstandingCallbacks(), 0);
    EXPECT_TRUE(Glows(again)) << "the lamp does not glow";
    EXPECT_EQ(Lit(again), 0);
    EXPECT_TRUE(TheKeyIsTaken(again));
    MoveTo(kDoorX, kDoorY);
    ClickAt(kDoorX, kDoorY);
    for (int i = 0; i < 100; ++i) Frame();
    EXPECT_EQ(again->GetStateWord(), Gameplay::kWaiting) << "two seconds into the fade";
    EXPECT_EQ(Lit(again), 0);
    EXPECT_EQ(Said("Too many callbacks reported"), 0u) << Log();
}

// --- the backstop ----------------------------------------------------------------------------------

// A wait whose owner never ends it, on frames of each length: the place
// waits out what the wait can take and the margin, in play time and in
// frames past that time, then the wait is ended with one line naming it and
// the file, and the place takes the next click.
struct StuckCase {
    const char* name;
    const char* doorEvent;  // begins the wait; empty: a window script's wait
    uint32_t frameMs;
    const char* said;  // in the backstop's line
    int64_t mostMs;    // what the wait can take
};

void PrintTo(const StuckCase& c, std::ostream* os) {
    *os << c.name;
}

class AWaitNoOwnerEnds : public WaitsInPlay, public ::testing::WithParamInterface<StuckCase> {};

TEST_P(AWaitNoOwnerEnds, IsEndedPastItsTimeWithOneLineAndThePlaceTakesTheNextClick) {
    backstopExpected = true;
    const StuckCase& c = GetParam();
    TestGameplay* gp = OpenWithTheDoorDoing(*c.doorEvent ? c.doorEvent : "gDoor = true");
    ASSERT_NE(gp, nullptr);
    MoveTo(kDoorX, kDoorY);
    ClickAt(kDoorX, kDoorY);
    if (*c.doorEvent) {
        // The lamp's picture stops where it is: its move never starts.
        str scene;
        gp->FindLayer("lamp", scene)->GetAnimatedBitmap()->Pause();
    } else {
        ASSERT_EQ(Exec("GameplayStartAnimation()"), "");
    }
    ASSERT_EQ(gp->GetOutstandingCallbacks(), 1);
    // The wait began in the update of the click: both of the click's
    // frames, 20 ms each, count.
    int64_t played = *c.doorEvent ? 40 : 0;
    int frames = 0, framesPast = 0;
    while (Said(kBackstop) == 0 && frames < 2000) {
        FrameOf(c.frameMs);
        ++frames;
        played += c.frameMs;
        if (played > c.mostMs) ++framesPast;
        if (Said(kBackstop) == 0) {
            ASSERT_EQ(gp->GetStateWord(), Gameplay::kWaiting) << "after " << played << " ms";
        }
    }
    ASSERT_EQ(Said(kBackstop), 1u) << Log();
    EXPECT_GT(played, c.mostMs + Gameplay::kWaitMarginMs) << "ended before its time and the margin";
    EXPECT_GT(framesPast, Gameplay::kWaitMarginFrames) << "ended before the margin's frames";
    EXPECT_EQ(Said(std::string("gameplayinstructions: ") + c.said), 1u) << Log();
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_TRUE(TheKeyIsTaken(gp));
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(Said("Too many callbacks reported"), 0u) << Log();
    EXPECT_EQ(Said(kBackstop), 1u) << Log();
}

const char* const kStuckLamp =
    "events.open_door began a wait for the animation 'late' on the layer 'lamp', which takes at most 0.6 s, "
    "was still open after";
const char* const kStuckScript =
    "a wait for a window script's animation (GameplayStartAnimation), whose time its owner does not state "
    "(30 s allowed), was still open after";

INSTANTIATE_TEST_SUITE_P(
    Location, AWaitNoOwnerEnds,
    ::testing::Values(
        StuckCase{"AnAnimationOnFramesOf20ms", "ActivateAnimation('lamp', 'late')", 20, kStuckLamp, 600},
        StuckCase{"AnAnimationOnFramesOf1s", "ActivateAnimation('lamp', 'late')", 1000, kStuckLamp, 600},
        StuckCase{"AnAnimationOnFramesOf5s", "ActivateAnimation('lamp', 'late')", 5000, kStuckLamp, 600},
        StuckCase{"AWindowScriptsWaitOnFramesOf20ms", "", 20, kStuckScript, 30000},
        StuckCase{"AWindowScriptsWaitOnFramesOf5s", "", 5000, kStuckScript, 30000}),
    [](const ::testing::TestParamInfo<StuckCase>& info) { return std::string(info.param.name); });

// A window script that ends its wait after the backstop ended it: its end
// is heard and dropped, quietly, and the wait open then (the door's
// animation) is left to its owner.
TEST_F(WaitsInPlay, AWindowScriptsLateEndEndsNoOtherWait) {
    backstopExpected = true;
    TestGameplay* gp = OpenWithTheDoorDoing("ActivateAnimation('lamp', 'long')");
    ASSERT_NE(gp, nullptr);
    ASSERT_EQ(Exec("GameplayStartAnimation()"), "");
    for (int i = 0; i < 100 && Said(kBackstop) == 0; ++i) FrameOf(1000);
    ASSERT_EQ(Said(kBackstop), 1u) << Log();
    ASSERT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    MoveTo(kDoorX, kDoorY);
    ClickAt(kDoorX, kDoorY);
    ASSERT_EQ(gp->GetOutstandingCallbacks(), 1) << "the door's animation";
    ASSERT_EQ(Exec("GameplayEndAnimation()"), "");
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 1) << "the door's animation is still waited for";
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    EXPECT_EQ(Said("GameplayEndAnimation: no wait"), 0u) << Log();
    InPlace(gp, "DeactivateAnimation('lamp')");
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_TRUE(TheKeyIsTaken(gp));
    EXPECT_EQ(Said(kBackstop), 1u) << Log();
    EXPECT_EQ(Said("Too many callbacks reported"), 0u) << Log();
}

// An owner that reports the end of its wait after the backstop ended it
// (an area's completion whose fade was held): its report is heard and
// dropped, and the wait open then (an animation's) is left to its owner.
TEST_F(WaitsInPlay, ALateReportEndsNoOtherWait) {
    backstopExpected = true;
    TestGameplay* gp = OpenWithTheDoorDoing("gDoor = true");
    ASSERT_NE(gp, nullptr);
    InPlace(gp, "CompleteArea('door')");
    str scene;
    GameplayArea* door = gp->FindArea("door", scene);
    door->Pause();
    for (int i = 0; i < 100 && Said(kBackstop) == 0; ++i) FrameOf(1000);
    ASSERT_EQ(
        Said("gameplayinstructions: a wait for CompleteArea('door'), whose time its owner does not state"),
        1u)
        << Log();
    InPlace(gp, "ActivateAnimation('lamp', 'long')");
    // Its fade ends, and its report comes, a frame after the fade's time.
    door->Resume();
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 1) << "the lamp's move is still waited for";
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    InPlace(gp, "DeactivateAnimation('lamp')");
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_TRUE(TheKeyIsTaken(gp));
    EXPECT_EQ(Said(kBackstop), 1u) << Log();
    EXPECT_EQ(Said("Too many callbacks reported"), 0u) << Log();
}

// A wait that runs its course, however long its frames and however long
// the author made it: its owner ends it, the backstop says nothing. Times
// past the int32 range (1/0, 1e308, 2^31) are held there, added up without
// overflow: such a wait is held for its days, and ends when its owner ends
// it (here DeactivateAnimation).
struct CourseCase {
    const char* name;
    const char* animation;
    uint32_t frameMs;
    int frames;      // drawn after the door's click
    bool stillHeld;  // the wait is still open after them, then stopped
};

void PrintTo(const CourseCase& c, std::ostream* os) {
    *os << c.name;
}

class AWaitThatRunsItsCourse : public WaitsInPlay, public ::testing::WithParamInterface<CourseCase> {};

TEST_P(AWaitThatRunsItsCourse, IsEndedByItsOwnerAndTheBackstopSaysNothing) {
    const CourseCase& c = GetParam();
    TestGameplay* gp = OpenWithTheDoorDoing(std::string("ActivateAnimation('lamp', '") + c.animation + "')");
    ASSERT_NE(gp, nullptr);
    MoveTo(kDoorX, kDoorY);
    ClickAt(kDoorX, kDoorY);
    ASSERT_EQ(gp->GetOutstandingCallbacks(), 1);
    int endedAt = -1;
    for (int i = 0; i < c.frames; ++i) {
        FrameOf(c.frameMs);
        if (endedAt < 0 && gp->GetOutstandingCallbacks() == 0) endedAt = i;
    }
    EXPECT_EQ(Said(kBackstop), 0u) << Log();
    if (c.stillHeld) {
        EXPECT_EQ(endedAt, -1) << "held for what it can take";
        EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
        InPlace(gp, "DeactivateAnimation('lamp')");
    } else {
        EXPECT_GE(endedAt, 0) << "its owner ended it";
    }
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_TRUE(TheKeyIsTaken(gp));
    EXPECT_EQ(Said(kBackstop), 0u) << Log();
}

INSTANTIATE_TEST_SUITE_P(
    Location, AWaitThatRunsItsCourse,
    ::testing::Values(CourseCase{"ADelayedMoveOnFramesOf20ms", "late", 20, 100, false},
                      CourseCase{"ADelayedMoveOnFramesOf5s", "late", 5000, 60, false},
                      // Its move starts in the frame that runs out its delay
                      // and ends in the next: 10 s past its time by then.
                      CourseCase{"ADelayedMoveOnFramesOf10s", "late", 10000, 60, false},
                      CourseCase{"ATenMinuteMoveOnFramesOf1s", "long", 1000, 700, false},
                      CourseCase{"ATenMinuteMoveOnFramesOf5s", "long", 5000, 160, false},
                      CourseCase{"ATenMinuteMoveOnFramesOf20s", "long", 20000, 60, false},
                      CourseCase{"AnEndlessMoveOverFourDays", "endless", 3600000, 100, true},
                      CourseCase{"AnEndlessOscillatingFadeOverFourDays", "huge", 3600000, 100, true},
                      CourseCase{"AScaleOf2To31msOverFourDays", "past", 3600000, 100, true}),
    [](const ::testing::TestParamInfo<CourseCase>& info) { return std::string(info.param.name); });

// Every kind of wait the place makes, run its course on a loaded machine's
// frames (a quarter of a second to three seconds, steady or uneven): each is
// ended by its owner, a frame or two past its time, and the backstop says
// nothing.
struct WaitKind {
    const char* name;
    const char* doorEvent;  // begins the wait
    int scriptEndsAfterMs;  // a window script's wait instead, ended this late
};

struct Pace {
    const char* name;
    std::vector<uint32_t> frames;  // their lengths, in turn
};

void PrintTo(const WaitKind& c, std::ostream* os) {
    *os << c.name;
}

void PrintTo(const Pace& c, std::ostream* os) {
    *os << c.name;
}

const WaitKind kWaitKinds[] = {
    {"ADelayedMove", "ActivateAnimation('lamp', 'late')", 0},
    {"AChainOfTwoMoves", "ActivateAnimation('lamp', 'slow')", 0},
    {"ALayersFadeOut", "DeactivateLayer('lamp')", 0},
    {"ALayersFadeOutThenIn", "DeactivateLayer('lamp') ActivateLayer('lamp')", 0},
    {"AnAreasFadeOut", "DeactivateArea('door')", 0},
    {"AnAreasCompletion", "CompleteArea('door')", 0},
    {"AWindowScriptsAnimationOf20s", "gDoor = true", 20000},
};

const Pace kPaces[] = {
    {"OnFramesOfAQuarterSecond", {250}},
    {"OnFramesOf3s", {3000}},
    {"OnUnevenFrames", {300, 3000, 700, 1500, 250}},
};

class AWaitOnALoadedMachine : public WaitsInPlay,
                              public ::testing::WithParamInterface<std::tuple<WaitKind, Pace>> {};

TEST_P(AWaitOnALoadedMachine, IsEndedByItsOwnerAndTheBackstopSaysNothing) {
    const auto& [kind, pace] = GetParam();
    TestGameplay* gp = OpenWithTheDoorDoing(kind.doorEvent);
    ASSERT_NE(gp, nullptr);
    MoveTo(kDoorX, kDoorY);
    ClickAt(kDoorX, kDoorY);
    if (kind.scriptEndsAfterMs) {
        ASSERT_EQ(Exec("GameplayStartAnimation()"), "");
    }
    ASSERT_GE(gp->GetOutstandingCallbacks(), 1);
    int64_t played = 0;
    bool scriptEnded = false;
    for (size_t i = 0; i < 200 && gp->GetOutstandingCallbacks() > 0; ++i) {
        FrameOf(pace.frames[i % pace.frames.size()]);
        played += pace.frames[i % pace.frames.size()];
        if (kind.scriptEndsAfterMs && !scriptEnded && played >= kind.scriptEndsAfterMs) {
            ASSERT_EQ(gp->GetStateWord(), Gameplay::kWaiting) << "after " << played << " ms";
            ASSERT_EQ(Exec("GameplayEndAnimation()"), "");
            scriptEnded = true;
        }
    }
    EXPECT_EQ(Said(kBackstop), 0u) << Log();
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0) << "after " << played << " ms";
    EXPECT_TRUE(TheKeyIsTaken(gp));
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(Said(kBackstop), 0u) << Log();
    EXPECT_EQ(Said("Too many callbacks reported"), 0u) << Log();
}

INSTANTIATE_TEST_SUITE_P(Location, AWaitOnALoadedMachine,
                         ::testing::Combine(::testing::ValuesIn(kWaitKinds), ::testing::ValuesIn(kPaces)),
                         [](const ::testing::TestParamInfo<std::tuple<WaitKind, Pace>>& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace zvlib::test
