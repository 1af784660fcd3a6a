// The place's waits end: an animation on a layer hidden before or while it
// runs ends its wait and chains nothing more, and the hidden layer stays
// hidden; and whatever holds a wait past what it waits for can take, the
// backstop ends it with one line and the place takes the next click, while
// a wait that runs its course on frames of seconds is left to its owner.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script/lua/TScript.h"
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
};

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
    // The player clicks the key once: it is taken.
    MoveTo(kKeyX, kKeyY);
    ClickAt(kKeyX, kKeyY);
    for (int i = 0; i < 40; ++i) Frame();
    EXPECT_EQ(int(gp->FindInventory("key")->GetPartsCounted()), 1)
        << "the key was not taken; outstanding waits " << gp->GetOutstandingCallbacks();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_TRUE(Near(LampPixel(), kHallColour)) << "the lamp is drawn again: " << Hex(LampPixel());
    EXPECT_EQ(Log().find("Too many callbacks reported"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("was still open"), std::string::npos) << "ended by the backstop: " << Log();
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

}  // namespace
}  // namespace zvlib::test
