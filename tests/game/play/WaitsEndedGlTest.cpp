// Every wait the play screen enters is ended by its owner, whatever a
// script calls again, replaces or stops meanwhile, and a chain of events
// that never gives the player a turn is stopped with one line naming its
// event. In the first location as the program plays it: each call that
// begins a wait or an event chain is called twice, from an event that is
// then stopped, over the open log, and asking for itself; a few frames
// after, the grotto's cave mouth takes the player's click into the cavern
// (or, for an area whose own event is stopped, runs that event again).

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/script/lua/TScript.h"
#include "core/script/lua/TScriptWatch.h"
#include "tests/core/script/LuaTestSupport.h"
#include "tests/game/play/Location01Walk.h"

namespace velmora::test {
namespace {

using VO50::TScriptWatch;

// The events the rows add to the first place.
const char* const kEvents =
    "local e = gameplayinstructions.events "
    "e.selfq = \"NextEvent('selfq')\" "
    "e.pinga = \"NextEvent('pingb')\" "
    "e.pingb = \"NextEvent('pinga')\" "
    "e.selfqueued = \"AddEventToScene('selfqueued', 'greengrotto')\" "
    "e.quiet = \"local x = 1\" "
    "e.completeloop = \"ShowCompleteArea('cavernenter') while true do end\" "
    "e.lineloop = \"ShowConversation('brannoc_welcome_1') while true do end\" "
    "e.queueloop = \"gRuns = (gRuns or 0) + 1 while true do AddEventToScene('quiet', 'crystalpuzzle') end\" "
    // A wait of ten minutes on the grotto's picture, which it leaves where it is.
    "local a = gameplayinstructions.animations or {} gameplayinstructions.animations = a "
    "a[#a + 1] = { name = 'stay', callback = true, move = { duration = 600000 } } ";

struct WaitCase {
    const char* name;
    const char* change;  // to the place's description, Lua
    const char* first;   // in the location's script, in play in the grotto
    int framesBetween;
    const char* second;        // after framesBetween frames; empty for none
    bool overTheLog;           // the player has opened the log first
    double runLimit;           // seconds; 0 keeps the default
    const char* line;          // said once by the stop; empty for none
    bool clickRunsTheStopped;  // the cave mouth's own event is what is stopped
};

const WaitCase kCases[] = {
    // A second show of an area's completion restarts its display; both
    // callers are answered when it ends.
    {"ShowCompleteAreaTwice", "", "ShowCompleteArea('cavernenter') ShowCompleteArea('cavernenter')", 0, "",
     false, 0, "", false},
    {"ShowCompleteAreaFiveFramesApart", "", "ShowCompleteArea('cavernenter')", 5,
     "ShowCompleteArea('cavernenter')", false, 0, "", false},
    {"ShowCompleteAreaInALoop", "", "for i = 1, 100 do ShowCompleteArea('cavernenter') end", 0, "", false, 0,
     "", false},
    {"ShowCompleteAreaThenStopped", "", "NextEvent('completeloop')", 0, "", false, 0.5,
     "events.completeloop, asked for by NextEvent in scene 'greengrotto', failed", false},
    // The other calls that begin a wait, each twice.
    {"CompleteAreaTwice", "", "CompleteArea('outcroppingpath') CompleteArea('outcroppingpath')", 0, "", false,
     0, "", false},
    {"ActivateAreaTwice", "", "ActivateArea('cavernenter') ActivateArea('cavernenter')", 0, "", false, 0, "",
     false},
    {"DeactivateAreaTwice", "", "DeactivateArea('outcroppingpath') DeactivateArea('outcroppingpath')", 0, "",
     false, 0, "", false},
    {"ActivateLayerTwice", "", "ActivateLayer('greengrotto_bg') ActivateLayer('greengrotto_bg')", 0, "",
     false, 0, "", false},
    {"ActivateSoundTwice", "", "ActivateSound('grotto_ambience') ActivateSound('grotto_ambience')", 0, "",
     false, 0, "", false},
    // An animation waited for and stopped where it is: its wait ends with
    // it.
    {"ActivateAnimationThenDeactivated", "", "ActivateAnimation('greengrotto_bg', 'stay')", 5,
     "DeactivateAnimation('greengrotto_bg')", false, 0, "", false},
    {"ActivateAnimationDeactivatedInTheSameCall", "",
     "ActivateAnimation('greengrotto_bg', 'stay') DeactivateAnimation('greengrotto_bg')", 0, "", false, 0, "",
     false},
    {"ShowConversationTwice", "",
     "ShowConversation('brannoc_welcome_1') ShowConversation('brannoc_welcome_1')", 0, "", false, 0, "",
     false},
    {"ShowConversationThenStopped", "", "NextEvent('lineloop')", 0, "", false, 0.5,
     "events.lineloop, asked for by NextEvent in scene 'greengrotto', failed", false},
    // A line asked for while the player reads the open log waits for it to
    // close; the log's close gives the scene back.
    {"ShowConversationOverTheOpenLog", "", "ShowConversation('brannoc_welcome_1')", 0, "", true, 0, "",
     false},
    {"ShowConversationTwiceOverTheOpenLog", "", "ShowConversation('brannoc_welcome_1')", 5,
     "ShowConversation('ysolde_call_1')", true, 0, "", false},
    // The cave mouth's own event fills another scene's queue until it is
    // stopped: the cave mouth still takes the next click, which runs it
    // again.
    {"AnAreasQueueLoopStopped",
     "gameplayinstructions.scenes.greengrotto.areas[1].events.default = 'queueloop'", "", 0, "", false, 0.5,
     "events.queueloop, asked for by scene 'greengrotto', area 'cavernenter'", true},
    // Events that ask for themselves, or for each other, are stopped as a
    // run that never ends, with one line naming the event.
    {"AnEventAskingForItself", "", "NextEvent('selfq')", 0, "", false, 2,
     "events.selfq, asked for by events.selfq (NextEvent in scene 'greengrotto'), failed in scene "
     "'greengrotto': script stopped: events asked for one another",
     false},
    {"TwoEventsAskingForEachOther", "", "NextEvent('pinga')", 0, "", false, 2,
     "failed in scene 'greengrotto': script stopped: events asked for one another", false},
    {"AnEventQueuingItself", "", "NextEvent('selfqueued')", 0, "", false, 2,
     "events.selfqueued, asked for by the queue of scene 'greengrotto', failed in scene 'greengrotto': "
     "script "
     "stopped: events asked for one another",
     false},
};

size_t CountIn(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class WaitsEnded : public Location01Walk, public ::testing::WithParamInterface<WaitCase> {
protected:
    void PrepareRecord(PlayerDataRecord& record) override { record.tutorialsShown = 0xFFFFFFFFu; }
    void TearDown() override {
        TScriptWatch::SetRunLimit(TScriptWatch::kDefaultRunLimit);
        Location01Walk::TearDown();
    }
    std::string InLocation(const std::string& code) {
        return VO50::test::ExecLua(gp->GetLocationScript()->GetState(), code);
    }
    // The log opened by its button, as the player opens it.
    ::testing::AssertionResult OpenTheLog() {
        auto conversation = gp->GetConversationController();
        if (!conversation) return ::testing::AssertionFailure() << "no conversation controller";
        ClickPoint(Point(70, 624));
        return Await(
            "the log open", [&] { return conversation->GetState() == ConversationController::kLogOpen; },
            200);
    }
};

TEST_P(WaitsEnded, ThePlaceAnswersAClickAfterOrTheStopNamesTheEvent) {
    const WaitCase& c = GetParam();
    ASSERT_NE(OpenLocation(1, std::string(kEvents) + c.change), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_TRUE(AwaitPlay("play in the grotto"));
    if (c.runLimit > 0) TScriptWatch::SetRunLimit(c.runLimit);
    if (c.overTheLog) {
        ASSERT_TRUE(OpenTheLog());
    }
    const size_t mark = Log().size();
    if (*c.first) {
        ASSERT_EQ(InLocation(c.first), "");
    }
    if (c.clickRunsTheStopped) {
        ASSERT_TRUE(ClickArea("cavernenter"));
    }
    if (*c.second) {
        Frames(c.framesBetween);
        ASSERT_EQ(InLocation(c.second), "");
    }
    if (*c.line) {
        // A chain of links of a frame each is stopped once it has run more
        // links than two scenes' queues over more play than the limit.
        ASSERT_TRUE(Await(
            "the stop's line", [&] { return CountIn(Log().substr(mark), c.line) > 0; }, 1500))
            << Log().substr(mark, 4000);
    }
    if (c.overTheLog) {
        // Long enough for the line to have gone by, had it floated over the
        // log; the player's next click on the scene closes the log.
        Frames(600);
        EXPECT_EQ(gp->GetConversationController()->GetState(), ConversationController::kLogOpen)
            << "the log stays the player's until its close";
        ClickPoint(Point(512, 40));
        ASSERT_TRUE(Await(
            "the log closed", [&] { return gp->GetConversationController()->IsLogHidden(); }, 200));
    }
    ASSERT_TRUE(Await(
        "play again", [&] { return gp->GetStateWord() == Gameplay::kPlay; }, 400))
        << "outstanding " << gp->GetOutstandingCallbacks() << "\n"
        << Log().substr(mark, 4000);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    if (c.clickRunsTheStopped) {
        // Its hover and its click: the event runs again. (Its lines are not
        // counted: each call past a scene's queue writes one, and the log
        // wraps over them.)
        const std::optional<Point> at = AreaPoint("cavernenter");
        ASSERT_TRUE(at.has_value());
        PointerTo(at->x, at->y);
        Frames(5);
        EXPECT_NE(gp->GetCursorKind(), Gameplay::kCursorDefault) << "no hover on the cave mouth";
        ASSERT_TRUE(ClickArea("cavernenter"));
        EXPECT_TRUE(Await("the cave mouth's event run again", [&] {
            return VO50::test::EvalLua(gp->GetLocationScript()->GetState(), "gRuns") == "2";
        }));
    } else {
        ASSERT_TRUE(ClickArea("cavernenter"));
        EXPECT_TRUE(AwaitScene("crystalcavern")) << Log().substr(mark, 4000);
    }
    if (c.clickRunsTheStopped) return;
    const std::string log = Log().substr(mark);
    EXPECT_EQ(CountIn(log, "Too many callbacks reported"), 0u) << log.substr(0, 4000);
    const size_t stops = *c.line ? 1u : 0u;
    EXPECT_EQ(CountIn(log, "script stopped"), stops) << log.substr(0, 4000);
    if (*c.line) {
        EXPECT_EQ(CountIn(log, c.line), stops) << log.substr(0, 4000);
    }
}

INSTANTIATE_TEST_SUITE_P(Location01, WaitsEnded, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WaitCase>& info) { return info.param.name; });

// A window script that begins a wait and never ends it, in the grotto on
// frames of a second: the backstop ends the wait once its 30 s and the
// margin have passed, with one line naming it and the place's file, and the
// cave mouth takes the player's click into the cavern.
class AWaitNoOwnerEnds : public Location01Walk {
protected:
    void PrepareRecord(PlayerDataRecord& record) override { record.tutorialsShown = 0xFFFFFFFFu; }
};

TEST_F(AWaitNoOwnerEnds, IsEndedByTheBackstopAndTheCaveMouthTakesTheClick) {
    backstopExpected = true;
    ASSERT_NE(OpenLocation(1), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_TRUE(AwaitPlay("play in the grotto"));
    const size_t mark = Log().size();
    ASSERT_EQ(Exec("GameplayStartAnimation()"), "");
    ASSERT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    int seconds = 0;
    for (; seconds < 120 && gp->GetStateWord() == Gameplay::kWaiting; ++seconds) {
        FrameAt(now += 1000);
        world->manager.Update();
    }
    EXPECT_GT(seconds, 35) << "ended before its 30 s and the margin";
    const std::string log = Log().substr(mark);
    EXPECT_EQ(CountIn(log,
                      "scripts/locations/location01.lua: a wait for a window script's animation "
                      "(GameplayStartAnimation), whose time its owner does not state (30 s allowed), was "
                      "still open after"),
              1u)
        << log.substr(0, 4000);
    ASSERT_TRUE(ClickArea("cavernenter"));
    EXPECT_TRUE(AwaitScene("crystalcavern")) << Log().substr(mark, 4000);
    EXPECT_EQ(CountIn(Log().substr(mark), "was still open after"), 1u);
}

}  // namespace
}  // namespace velmora::test
