// The play window's events over the real window script: callback waits
// and their saves, pending and queued events, group events, info boxes and
// the end of a location.

#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "core/foundation/TOutsideWait.h"
#include "core/script/lua/LuaBinding.h"
#include "core/script/lua/TScript.h"
#include "core/script/lua/TScriptWatch.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/ConversationText.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/adventure/GoalText.h"
#include "lib/frame/TransformManager.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// The play window with the records and the last clicked area in the
// test's hands.
class EventsGameplay : public TestGameplay {
public:
    static TWindow* Create() { return new EventsGameplay(); }
    void SetLastClickedArea(GameplayArea* area) { lastClickedArea = area; }
    const GameplayCallback& AreaCompleted() const { return areaCompletedCallback; }
    const GameplayCallback& ShownComplete() const { return shownCompleteCallback; }
};

// Two scenes: the hall (current) with a door that holds a key, a lamp and
// a rug; the cellar with a barrel. The door, the lamp and the barrel form
// the group "g"; the rug alone forms "h", which has no event.
const char* const kEventsLocation = R"(
gameplayinstructions = {
  conversations = { hello = { text = 'Hello there' }, info = { text = 'A door' } },
  inventory = { { name = 'key' }, { name = 'stone' } },
  scenes = {
    hall = { areas = {
      { name = 'door', actualname = 'Door', groupid = 'g', numberofeventsneededtosolve = 4,
        events = { default = 'knock', key = 'unlock', stone = 'throw' },
        holdableinventory = { 'key', 'stone' }, correctinventorytohold = { 'key' } },
      { name = 'lamp', groupid = 'g', events = {} },
      { name = 'rug', groupid = 'h', events = {} } } },
    cellar = { areas = { { name = 'barrel', groupid = 'g', events = {} } } } },
  events = {
    two = "NextEvent('b') NextEvent('c') gTwo = true",
    b = "gB = (gB or 0) + 1",
    c = "gC = (gC or 0) + 1",
    inside = "ActivateEvent('c') gSeenC = gC",
    groupDone = "gGroup = (gGroup or 0) + 1",
  },
  groupevents = { g = 'groupDone' },
  journalentries = { { area = 'Door', item = 'key', string = 'door_key' } },
  active_scene = 'hall' }
function LocationComplete() gCompleted = (gCompleted or 0) + 1 end
)";

// ActivateEvent as the location's scripts see it (registered here unless
// the window already has it).
int LuaActivateEvent(lua_State* L) {
    auto* gp = static_cast<Gameplay*>(lua_touserdata(L, lua_upvalueindex(1)));
    gp->ActivateEvent(luaL_checkstring(L, 1));
    return 0;
}

class GameplayEvents : public GameplayInPlay {
protected:
    void SetUp() override {
        GameplayInPlay::SetUp();
        manager->RegisterWindowType("EventsGameplay", &EventsGameplay::Create);
        ASSERT_EQ(Exec(kEventsLocation), "");
    }
    EventsGameplay* StartLocation(const std::string& extra = "inventoryinfo = {}") {
        auto* gp = static_cast<EventsGameplay*>(Start(extra, "EventsGameplay"));
        if (!gp) return nullptr;
        lua_State* LS = gp->GetLocationScript()->GetState();
        lua_getglobal(LS, "ActivateEvent");
        const bool missing = lua_isnil(LS, -1);
        lua_pop(LS, 1);
        if (missing) {
            lua_pushlightuserdata(LS, static_cast<Gameplay*>(gp));
            lua_pushcclosure(LS, &LuaActivateEvent, 1);
            lua_setglobal(LS, "ActivateEvent");
        }
        return gp;
    }
    std::string Location(EventsGameplay* gp, const std::string& expression) {
        lua_State* LS = gp->GetLocationScript()->GetState();
        return VO50::test::EvalLua(LS, expression);
    }
    GameplayArea* Area(Gameplay* gp, const char* name) {
        str scene;
        GameplayArea* area = gp->FindArea(name, scene);
        EXPECT_NE(area, nullptr) << name;
        return area;
    }
    // Frames until the predicate holds (at most 100), the tweens included.
    template <typename P>
    bool Frames(Gameplay* gp, P p) {
        for (int i = 0; i < 100 && !p(); ++i) {
            Clock().delta = 50;
            gp->Update();
            TransformManager::Instance()->Update();
        }
        return p();
    }
};

const char* const kConversations =
    "inventoryinfo = {}, characterinfo = { dialogtext = { w = 200, h = 20 } }, "
    "goaltext = { colorarea = '#f00' }, boxdialogpositionx = 512, boxdialogpositiony = 300";

// The play time that the state stream starts with, -1 without a stream.
int64_t SavedPlayTime(const Gameplay& gp) {
    const auto& s = gp.GetStateStream();
    if (s.size() < 4) return -1;
    return (int64_t(s[0]) << 24) | (int64_t(s[1]) << 16) | (int64_t(s[2]) << 8) | int64_t(s[3]);
}

TEST_F(GameplayEvents, CallbackReportsCountDownAndEveryReportThatLeavesNoneSaves) {
    EventsGameplay* gp = StartLocation();
    ASSERT_NE(gp, nullptr);
    const GameplayCallback* report = gp->BeginCallbackWait();
    ASSERT_NE(report, nullptr);
    gp->BeginCallbackWait();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    EXPECT_EQ(gp->GetCursorKind(), Gameplay::kCursorDefaultBusy);
    const std::vector<uint8_t> before = gp->GetStateStream();
    gp->AddPlayTime(258);
    report->Fire();
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 1);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    EXPECT_EQ(gp->GetStateStream(), before);  // not yet
    report->Fire();
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(gp->GetCursorKind(), Gameplay::kCursorDefault);
    EXPECT_EQ(SavedPlayTime(*gp), 258);
    EXPECT_EQ(Log().find("Too many callbacks reported"), std::string::npos);

    // One report too many is logged, not counted below 0, and saves again.
    gp->AddPlayTime(1);
    report->Fire();
    EXPECT_NE(Log().find("ERROR:Too many callbacks reported   FILE:gameplay LINE:3000"), std::string::npos);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(SavedPlayTime(*gp), 259);

    // The last report saves in any state; only the waiting state ends.
    gp->BeginCallbackWait();
    gp->SetStateWord(Gameplay::kConversation);
    gp->AddPlayTime(1);
    report->Fire();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kConversation);
    EXPECT_EQ(SavedPlayTime(*gp), 260);
}

TEST_F(GameplayEvents, WindowScriptsJoinTheWaitWithTheDefaultCursor) {
    EventsGameplay* gp = StartLocation();
    ASSERT_NE(gp, nullptr);
    gp->SetCursorDefaultBusy();
    ASSERT_EQ(Exec("GameplayStartAnimation() GameplayStartAnimation()"), "");
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 2);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    EXPECT_EQ(gp->GetCursorKind(), Gameplay::kCursorDefault);
    gp->AddPlayTime(7);
    ASSERT_EQ(Exec("GameplayEndAnimation()"), "");
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    ASSERT_EQ(Exec("GameplayEndAnimation()"), "");
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(SavedPlayTime(*gp), 7);
}

// A window script's end with none of its starts open ends nobody's wait:
// the wait it would have taken is its owner's, which ends it.
TEST_F(GameplayEvents, AWindowScriptsEndWithoutItsStartLeavesTheOtherWaitsToTheirOwners) {
    EventsGameplay* gp = StartLocation();
    ASSERT_NE(gp, nullptr);
    const GameplayCallback* report = gp->BeginCallbackWait();
    ASSERT_EQ(Exec("GameplayEndAnimation()"), "");
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 1);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    ASSERT_EQ(Exec("GameplayStartAnimation() GameplayEndAnimation() GameplayEndAnimation()"), "");
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 1);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    const std::string line = "GameplayEndAnimation: no wait begun by GameplayStartAnimation is open";
    EXPECT_NE(Log().find(line), std::string::npos) << Log();
    EXPECT_EQ(Log().find(line), Log().rfind(line)) << "said once";
    report->Fire();
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(Log().find("Too many callbacks reported"), std::string::npos) << Log();
}

// The location ends while an area of a scene that goes with its end, and a
// window script, are waited for: the waits end with the location, and the
// script's end that comes after is neither too many nor unpaired.
TEST_F(GameplayEvents, TheWaitsOpenAtTheEndOfTheLocationEndWithIt) {
    EventsGameplay* gp = StartLocation();
    ASSERT_NE(gp, nullptr);
    ASSERT_TRUE(Frames(gp, [&] { return gp->GetStateWord() == Gameplay::kPlay; }));
    ASSERT_EQ(gp->GetLocationScript()->DoLuaString("ShowCompleteArea('barrel')"), 0);
    ASSERT_EQ(Exec("GameplayStartAnimation()"), "");
    ASSERT_EQ(gp->GetOutstandingCallbacks(), 2);
    gp->FinishLocation();
    ASSERT_EQ(gp->GetScenes().size(), 1u) << "the cellar, with the barrel, has gone";
    Frames(gp, [] { return false; });
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_NE(gp->GetStateWord(), Gameplay::kWaiting);
    ASSERT_EQ(Exec("GameplayEndAnimation()"), "");
    EXPECT_EQ(Log().find("Too many callbacks reported"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("GameplayEndAnimation: no wait"), std::string::npos) << Log();
}

// A wait begun and answered while a scene changes leaves the change to go
// on: the window is back in the step it was in, and plays in the new scene
// once the change is over. (Back in play at once, a journal or an event
// could start over a scene that is still being faded and loaded.)
TEST_F(GameplayEvents, AWaitDuringASceneChangeReturnsToTheChange) {
    EventsGameplay* gp = StartLocation();
    ASSERT_NE(gp, nullptr);
    ASSERT_TRUE(Frames(gp, [&] { return gp->GetStateWord() == Gameplay::kPlay; }));
    gp->ShowScene("cellar");
    ASSERT_EQ(gp->GetStateWord(), Gameplay::kTransition);
    ASSERT_EQ(Exec("GameplayStartAnimation()"), "");
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    ASSERT_EQ(Exec("GameplayEndAnimation()"), "");
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kTransition);
    ASSERT_TRUE(Frames(gp, [&] { return gp->GetStateWord() == Gameplay::kPlay; }));
    EXPECT_EQ(gp->GetCurrentScene()->GetName(), str("cellar"));
    // A wait begun in play, after the change, ends in play again.
    const GameplayCallback* report = gp->BeginCallbackWait();
    report->Fire();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
}

TEST_F(GameplayEvents, OnlyTheLastPendingEventRunsAndActivateEventRunsAtOnceInside) {
    EventsGameplay* gp = StartLocation();
    ASSERT_NE(gp, nullptr);
    ASSERT_EQ(Exec("GameplayActivateEvent('two')"), "");
    gp->Update();
    EXPECT_EQ(Location(gp, "gTwo"), "true");
    // The event was taken before it ran: what it made pending waits for
    // the next update, and of its two writers the last one won.
    EXPECT_EQ(gp->GetPendingEvent(), str("c"));
    EXPECT_EQ(Location(gp, "gC"), "nil");
    gp->Update();
    EXPECT_EQ(Location(gp, "gC"), "1");
    EXPECT_EQ(Location(gp, "gB"), "nil");

    // The pending event goes before the scene's queue.
    gp->GetCurrentScene()->QueueEvent("b");
    gp->NextEvent("inside");
    gp->Update();
    EXPECT_EQ(Location(gp, "gSeenC"), "2");
    EXPECT_EQ(Location(gp, "gB"), "nil");
    gp->Update();
    EXPECT_EQ(Location(gp, "gB"), "1");

    // An unknown name runs nothing, and is not kept among the events.
    gp->ActivateEvent("nowhere");
    EXPECT_EQ(gp->GetEvents().count("nowhere"), 0u);
}

// Occurrences of text in the log.
size_t CountIn(const std::string& log, const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

// A location with the names an author gets wrong: an area's event, a
// rollover, a group's event, an inventory's, a scene's first event, a name
// called from an event's text and one built only when it runs, and an
// event whose text is no Lua.
const char* const kMisnamedLocation = R"lua(
gameplayinstructions = {
  conversations = {},
  inventory = { { name = 'key', event = 'keywhole' } },
  scenes = {
    hall = { initialevent = 'hallfirst', areas = {
      { name = 'door', groupid = 'g', rolloverevent = 'glance',
        events = { default = 'knok', key = 'unlock' } } } } },
  events = {
    unlock = "NextEvent('opn')",
    later = "NextEvent('no' .. 'where')",
    broken = "CompleteArea('door'",
    callsbroken = "ActivateEvent('broken')",
  },
  groupevents = { g = 'groupdone' },
  initial_event = 'strat',
  active_scene = 'hall' }
)lua";

TEST_F(GameplayEvents, EveryEventNameThatNamesNothingIsLoggedOnceWithWhoAsksForIt) {
    ASSERT_EQ(Exec(kMisnamedLocation), "");
    const size_t before = Log().size();
    EventsGameplay* gp = StartLocation();
    ASSERT_NE(gp, nullptr);
    std::string log = Log().substr(before);
    // When the location is built: a line for each name, saying who names it.
    for (const char* line : {
             "gameplayinstructions: initial_event names the event 'strat', which is not among "
             "gameplayinstructions.events; nothing runs for it",
             "gameplayinstructions: scene 'hall', initialevent names the event 'hallfirst'",
             "gameplayinstructions: scene 'hall', area 'door', events.default names the event 'knok'",
             "gameplayinstructions: scene 'hall', area 'door', rolloverevent names the event 'glance'",
             "gameplayinstructions: groupevents.g names the event 'groupdone'",
             "gameplayinstructions: inventory 'key', event names the event 'keywhole'",
             "gameplayinstructions: events.unlock, NextEvent names the event 'opn'",
         })
        EXPECT_EQ(CountIn(log, line), 1u) << line << "\n" << log;
    // The text that is no Lua: its event, Lua's message, and who asks for it.
    EXPECT_EQ(CountIn(log,
                      "gameplayinstructions: events.broken does not parse (events.broken:1: ')' expected "
                      "near '<eof>'), asked for by events.callsbroken, ActivateEvent; it never runs"),
              1u)
        << log;
    EXPECT_EQ(CountIn(log, "names the event"), 7u) << log;

    // Played: nothing more is said about those, however often they come.
    const size_t played = Log().size();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Exec("GameplayActivateEvent('strat')"), "");
        gp->Update();
        gp->RunEvent("knok", "a click");
        gp->ActivateEvent("callsbroken");
    }
    EXPECT_EQ(Log().substr(played).find("strat"), std::string::npos) << Log().substr(played);
    EXPECT_EQ(Log().substr(played).find("knok"), std::string::npos);
    EXPECT_EQ(Log().substr(played).find("broken"), std::string::npos) << Log().substr(played);
    // A name built only as the event runs is said when it is asked for,
    // with the event and the scene that ask, once.
    for (int i = 0; i < 3; ++i) {
        gp->ActivateEvent("later");
        gp->Update();
    }
    log = Log().substr(played);
    EXPECT_EQ(CountIn(log,
                      "gameplayinstructions: events.later (NextEvent in scene 'hall') names the event "
                      "'nowhere', which is not among gameplayinstructions.events; nothing runs for it"),
              1u)
        << log;
    EXPECT_EQ(CountIn(log, "names the event"), 1u) << log;
}

const char* const kFailingEvents = R"lua(
gameplayinstructions = {
  conversations = {},
  inventory = {},
  scenes = { hall = { areas = { { name = 'door', events = { default = 'typo' } } } } },
  events = {
    typo = "gTypo = true ActivateLayr('lid')",
    runaway = "gLooped = true while true do pcall(function() while true do end end) end",
    after = "gAfter = (gAfter or 0) + 1",
  },
  active_scene = 'hall' }
)lua";

// An event that fails as it runs is said in one line: the event, who asked
// for it, the scene shown, the place's file and Lua's whole message (its
// source the event, not its text cut short). The place goes on.
TEST_F(GameplayEvents, AnEventThatFailsAsItRunsIsSaidWithWhoAskedAndWhere) {
    ASSERT_EQ(Exec(kFailingEvents), "");
    EventsGameplay* gp = StartLocation();
    ASSERT_NE(gp, nullptr);
    const size_t before = Log().size();
    gp->RunEvent("typo", "scene 'hall', area 'door', events.default");
    const std::string log = Log().substr(before);
    EXPECT_EQ(CountIn(log,
                      "gameplayinstructions: events.typo, asked for by scene 'hall', area 'door', "
                      "events.default, failed in scene 'hall': events.typo:1: attempt to call global "
                      "'ActivateLayr' (a nil value)\n"),
              1u)
        << log;
    EXPECT_EQ(CountIn(log, "\n"), 1u) << "one line\n" << log;
    EXPECT_EQ(Location(gp, "gTypo"), "true");
    ASSERT_EQ(Exec("GameplayActivateEvent('after')"), "");
    ASSERT_TRUE(Frames(gp, [&] { return Location(gp, "gAfter") == "1"; }));
}

// An event that never ends is stopped by the script host with the same
// line, and the place goes on: the next event runs. The limit is short, but
// long enough that no other run of the frame reaches it on a busy machine.
TEST_F(GameplayEvents, AnEventThatNeverEndsIsStoppedAndThePlaceGoesOn) {
    ASSERT_EQ(Exec(kFailingEvents), "");
    EventsGameplay* gp = StartLocation();
    ASSERT_NE(gp, nullptr);
    TScriptWatch::SetRunLimit(1.5);
    struct Restore {
        ~Restore() { TScriptWatch::SetRunLimit(TScriptWatch::kDefaultRunLimit); }
    } restore;
    const size_t before = Log().size();
    ASSERT_EQ(Exec("GameplayActivateEvent('runaway')"), "");
    gp->Update();
    TScriptWatch::SetRunLimit(TScriptWatch::kDefaultRunLimit);
    const std::string log = Log().substr(before);
    EXPECT_EQ(CountIn(log,
                      "gameplayinstructions: events.runaway, asked for by GameplayActivateEvent in "
                      "scene 'hall', failed in scene 'hall': events.runaway:1: script stopped: it ran "),
              1u)
        << log;
    EXPECT_EQ(CountIn(log, "without yielding (the limit is 1.5 s)\n"), 1u) << log;
    EXPECT_EQ(CountIn(log, "\n"), 1u) << "one line\n" << log;
    EXPECT_EQ(Location(gp, "gLooped"), "true");
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    ASSERT_EQ(Exec("GameplayActivateEvent('after')"), "");
    ASSERT_TRUE(Frames(gp, [&] { return Location(gp, "gAfter") == "1"; }));
}

// One rule over every way a place's event gets in, both sides: each text
// below runs as a click's event. One that never ends is stopped within a few
// times the limit, its processor time and what its native calls make the
// program keep counted, with one line that names it, and the place answers
// the next event; one that ends is let through to its end, and what it
// queued leaves no long frame behind it.
struct EventCase {
    const char* name;
    const char* text;
    bool stopped;
};

const char* const kTableLocation = R"lua(
gameplayinstructions = {
  conversations = { hello = { text = 'Hello there' } },
  inventory = { { name = 'key' } },
  scenes = {
    hall = { areas = {
      { name = 'door', actualname = 'Door', groupid = 'g', events = { default = 'knock', key = 'unlock' } },
      { name = 'lamp', groupid = 'g', events = {} } } },
    cellar = { areas = { { name = 'barrel', events = {} } } } },
  events = {
    knock = "gKnock = (gKnock or 0) + 1",
    unlock = "gUnlock = true",
    after = "gAfter = (gAfter or 0) + 1",
    inner = "gInner = true while true do end",
  },
  journalentries = { { area = 'Door', item = 'key', string = 'door_key' } },
  active_scene = 'hall' }
)lua";

class EventTable : public GameplayEvents, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EventTable, IsStoppedWithOneLineOrLetThrough) {
    const EventCase& c = GetParam();
    ASSERT_EQ(Exec(kTableLocation), "");
    ASSERT_EQ(Exec(std::string("gameplayinstructions.events.row = [==[") + c.text + "]==]"), "");
    EventsGameplay* gp = StartLocation(kConversations);
    ASSERT_NE(gp, nullptr);
    ASSERT_TRUE(Frames(gp, [&] { return gp->GetStateWord() == Gameplay::kPlay; }));
    constexpr double kLimit = 0.5;
    TScriptWatch::SetRunLimit(c.stopped ? kLimit : TScriptWatch::kDefaultRunLimit);
    struct Restore {
        ~Restore() { TScriptWatch::SetRunLimit(TScriptWatch::kDefaultRunLimit); }
    } restore;
    const size_t before = Log().size();
    const size_t memory = TOutsideWait::ProgramMemoryBytes();
    const double cpu = TOutsideWait::ThreadCpuSeconds();
    {
        // Should nothing stop it, a quit request does after ten times the
        // limit's processor time, and the case fails on the time it took.
        clockid_t clock{};
        ASSERT_EQ(pthread_getcpuclockid(pthread_self(), &clock), 0);
        std::atomic<bool> done{false};
        std::thread guard([&] {
            timespec t{};
            while (!done.load()) {
                clock_gettime(clock, &t);
                if (double(t.tv_sec) + double(t.tv_nsec) * 1e-9 - cpu > 10 * kLimit) {
                    TScriptWatch::RequestQuit();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        gp->RunEvent("row", "a click on the door");
        done = true;
        guard.join();
        TScriptWatch::ClearQuitRequest();
    }
    const double took = TOutsideWait::ThreadCpuSeconds() - cpu;
    const double grown = (double(TOutsideWait::ProgramMemoryBytes()) - double(memory)) / (1 << 20);
    TScriptWatch::SetRunLimit(TScriptWatch::kDefaultRunLimit);
    const std::string log = Log().substr(before);
    std::printf("%s: %.2f s of processor time, the program grown by %.0f MB\n", c.name, took, grown);
    if (c.stopped) {
        EXPECT_EQ(CountIn(log, "script stopped"), 1u) << "one line\n" << log.substr(0, 4000);
        EXPECT_EQ(CountIn(log, ", asked for by a click on the door, failed in scene '") +
                      CountIn(log, "events.inner, asked for by events.row (ActivateEvent"),
                  1u)
            << log.substr(0, 4000);
        EXPECT_LT(took, 4 * kLimit);
        EXPECT_EQ(Location(gp, "gRowEnded"), "nil");
    } else {
        EXPECT_EQ(CountIn(log, "script stopped"), 0u) << log.substr(0, 4000);
        EXPECT_EQ(Location(gp, "gRowEnded"), "true");
    }
    EXPECT_LT(grown, 2 * double(TScriptWatch::GetMemoryLimit()) / (1 << 20) + 32);
    // The place answers: the next event runs within a few frames, none of
    // them long (a fade queued per scene change would take seconds).
    ASSERT_EQ(Exec("GameplayActivateEvent('after')"), "");
    const double framesStart = TOutsideWait::ThreadCpuSeconds();
    ASSERT_TRUE(Frames(gp, [&] { return Location(gp, "gAfter") == "1"; })) << log.substr(0, 4000);
    for (int i = 0; i < 10; ++i) {
        Clock().delta = 50;
        gp->Update();
        TransformManager::Instance()->Update();
    }
    EXPECT_LT(TOutsideWait::ThreadCpuSeconds() - framesStart, 2.0) << "the frames after the event";
}

INSTANTIATE_TEST_SUITE_P(
    Events, EventTable,
    ::testing::Values(
        EventCase{"ShowScene", "while true do ShowScene('cellar') ShowScene('hall') end gRowEnded = true",
                  true},
        EventCase{"ShowSceneZoom", "while true do ShowSceneZoom('cellar') end gRowEnded = true", true},
        EventCase{"AddEventToScene", "while true do AddEventToScene('after', 'cellar') end gRowEnded = true",
                  true},
        EventCase{"ActivateEventOfNames",
                  "local i = 0 while true do i = i + 1 ActivateEvent('nosuch' .. i) end "
                  "gRowEnded = true",
                  true},
        EventCase{"ActivateArea", "while true do ActivateArea('lamp') end gRowEnded = true", true},
        EventCase{"ShowConversation", "while true do ShowConversation('hello') end gRowEnded = true", true},
        EventCase{"EventInside", "ActivateEvent('inner') gRowEnded = true", true},
        EventCase{"Coroutine",
                  "local co = coroutine.create(function() while true do ShowScene('cellar') end end) "
                  "coroutine.resume(co) gRowEnded = true",
                  true},
        EventCase{"CoroutineOfACoroutine",
                  "coroutine.resume(coroutine.create(function() coroutine.resume(coroutine.create("
                  "function() while true do end end)) gInnerEnded = true end)) gRowEnded = true",
                  true},
        EventCase{"WrappedCoroutine", "coroutine.wrap(function() while true do end end)() gRowEnded = true",
                  true},
        EventCase{"Arithmetic", "local s = 0 for i = 1, 20e6 do s = s + i % 7 end gRowEnded = true", false},
        EventCase{"TwoThousandSceneChanges",
                  "for i = 1, 1000 do ShowScene('cellar') ShowScene('hall') end gRowEnded = true", false},
        EventCase{"ThreeHundredThousandSceneChanges",
                  "for i = 1, 150000 do ShowScene('cellar') ShowScene('hall') end gRowEnded = true", false},
        EventCase{"ATableBuiltOnce", "local t = {} for i = 1, 500000 do t[i] = i end gRowEnded = true",
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// A scene name that names no scene is said once per name, with the event
// that asks and the place's file, however often events ask for it.
TEST_F(GameplayEvents, AnUnknownSceneIsSaidOncePerNameWithTheEventAndTheFile) {
    ASSERT_EQ(Exec(R"lua(
gameplayinstructions = {
  conversations = {}, inventory = {},
  scenes = { hall = { areas = {} }, cellar = { areas = {} } },
  events = { go = "ShowScene('attic')", again = "ShowScene('attic')", other = "ShowScene('roof')" },
  active_scene = 'hall' }
)lua"),
              "");
    const size_t before = Log().size();
    EventsGameplay* gp = StartLocation();
    ASSERT_NE(gp, nullptr);
    // Written out in the events' texts: said as the place is built, by the
    // first event that writes the name, and not again as they run.
    const size_t built = Log().size();
    for (int i = 0; i < 3; ++i) {
        gp->RunEvent("go", "a click");
        gp->RunEvent("again", "a click");
        gp->RunEvent("other", "a click");
    }
    const std::string log = Log().substr(before);
    EXPECT_EQ(
        CountIn(log,
                "gameplayinstructions: events.again, ShowScene names the scene 'attic', which is not among "
                "gameplayinstructions.scenes; no scene is shown for it"),
        1u)
        << log;
    EXPECT_EQ(
        CountIn(log,
                "gameplayinstructions: events.other, ShowScene names the scene 'roof', which is not among "
                "gameplayinstructions.scenes; no scene is shown for it"),
        1u)
        << log;
    EXPECT_EQ(CountIn(log, "'attic'"), 1u) << log;
    EXPECT_EQ(CountIn(log, "'roof'"), 1u) << log;
    EXPECT_EQ(CountIn(Log().substr(built), "Cannot find scene"), 0u) << log;
    EXPECT_EQ(gp->GetCurrentScene()->GetName(), str("hall"));
}

// A scene name made as the event runs is said then, once per name, with the
// event and the file.
TEST_F(GameplayEvents, AnUnknownSceneMadeAsTheEventRunsIsSaidOncePerNameWithTheEventAndTheFile) {
    ASSERT_EQ(Exec(R"lua(
gameplayinstructions = {
  conversations = {}, inventory = {},
  scenes = { hall = { areas = {} }, cellar = { areas = {} } },
  events = { go = "ShowScene('at' .. 'tic')", again = "ShowScene('at' .. 'tic')", other = "ShowScene('ro' .. 'of')" },
  active_scene = 'hall' }
)lua"),
              "");
    EventsGameplay* gp = StartLocation();
    ASSERT_NE(gp, nullptr);
    const size_t before = Log().size();
    for (int i = 0; i < 3; ++i) {
        gp->RunEvent("go", "a click");
        gp->RunEvent("again", "a click");
        gp->RunEvent("other", "a click");
    }
    const std::string log = Log().substr(before);
    EXPECT_EQ(CountIn(log,
                      "ERROR:Cannot find scene 'attic'; asked for by events.go of gameplayinstructions   "
                      "FILE:gameplay"),
              1u)
        << log;
    EXPECT_EQ(
        CountIn(log, "ERROR:Cannot find scene 'roof'; asked for by events.other of gameplayinstructions"), 1u)
        << log;
    EXPECT_EQ(CountIn(log, "Cannot find scene"), 2u) << log;
    EXPECT_EQ(gp->GetCurrentScene()->GetName(), str("hall"));
}

TEST_F(GameplayEvents, AGroupCountsAnAreaThatHoldsItsCorrectInventoryAsComplete) {
    EventsGameplay* gp = StartLocation();
    ASSERT_NE(gp, nullptr);
    GameplayArea *door = Area(gp, "door"), *lamp = Area(gp, "lamp"), *barrel = Area(gp, "barrel");
    ASSERT_TRUE(door && lamp && barrel);
    lamp->Complete(false, nullptr);
    barrel->Complete(false, nullptr);
    door->Hold(*gp->FindInventory("stone"));  // holdable, not the correct one
    gp->CheckGroupEvent("g");
    EXPECT_EQ(Location(gp, "gGroup"), "nil");
    door->ClearHeld();
    door->Hold(*gp->FindInventory("key"));
    ASSERT_FALSE(door->HasFlag(GameplayEntity::kComplete));

    // The end of an area's completion checks the last clicked area's group.
    gp->BeginCallbackWait();
    gp->GetHud()->SetEnabled(false);
    gp->SetLastClickedArea(door);
    gp->AreaCompleted().Fire();
    EXPECT_EQ(Location(gp, "gGroup"), "1");
    EXPECT_EQ(gp->GetLastClickedArea(), nullptr);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_TRUE(gp->GetHud()->IsEnabled());
}

TEST_F(GameplayEvents, ACompleteGroupWithoutAnEventIsReported) {
    EventsGameplay* gp = StartLocation();
    ASSERT_NE(gp, nullptr);
    GameplayArea* rug = Area(gp, "rug");
    ASSERT_NE(rug, nullptr);
    rug->Complete(false, nullptr);
    gp->BeginCallbackWait();
    gp->SetLastClickedArea(rug);
    // In a conversation the HUD stays as the conversation left it.
    gp->SetStateWord(Gameplay::kConversation);
    gp->GetHud()->SetEnabled(false);
    gp->AreaCompleted().Fire();
    EXPECT_NE(Log().find("ERROR:Cannot find event for group 'h'   FILE:gameplay LINE:2648"),
              std::string::npos);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_FALSE(gp->GetHud()->IsEnabled());
}

TEST_F(GameplayEvents, AnInfoBoxAboutAnAreaReplacesTheFloatingText) {
    ASSERT_EQ(Exec("gameplayinstructions.conversations.intro = { text = 'Welcome' }"), "");
    EventsGameplay* gp = StartLocation(kConversations);
    ASSERT_NE(gp, nullptr);
    auto c = gp->GetConversationController();
    ASSERT_NE(c, nullptr);
    GameplayArea* door = Area(gp, "door");
    ASSERT_NE(door, nullptr);
    door->MarkEventUsed("default");
    door->MarkEventUsed("key");
    gp->GetHud()->GetStrip().push_back(gp->FindInventory("key"));
    gp->ShowConversation("hello");
    ASSERT_EQ(c->GetState(), ConversationController::kFloating);

    gp->ShowInfoConversation("info", "door");
    EXPECT_EQ(c->GetState(), ConversationController::kInfoBox);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kConversation);
    EXPECT_FALSE(gp->GetHud()->IsEnabled());
    EXPECT_FALSE(gp->GetPendingInfo().IsSet());
    EXPECT_FALSE(c->GetFloatingText().onFinished.function);  // taken away
    const ConversationBox& box = c->GetBox();
    ASSERT_NE(box.conversation, nullptr);
    EXPECT_EQ(box.conversation->GetName(), str("info"));
    EXPECT_EQ(box.param.targetX, 512);
    EXPECT_EQ(box.param.targetY, 300);
    EXPECT_EQ(box.param.originX, int32_t(door->GetCenter().x));
    EXPECT_EQ(box.param.originY, int32_t(door->GetCenter().y));
    EXPECT_FLOAT_EQ(box.param.progress, 0.5f);  // 2 of the 4 events needed
    EXPECT_EQ(box.param.goalText, str("door_key<br>"));
    EXPECT_TRUE(box.param.showProgress);

    // Closing it gives the play back; the first dialog goes to the log afterwards.
    c->GetBox().Close();
    ASSERT_TRUE(Frames(gp, [&] { return c->GetState() == ConversationController::kIdle; }));
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_TRUE(gp->GetHud()->IsEnabled());
    gp->FirstFireDialog("intro", false);
    EXPECT_EQ(c->GetState(), ConversationController::kInfoBox);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kConversation);
    EXPECT_EQ(box.param.originX, 512);
    EXPECT_EQ(box.param.originY, 300);
    EXPECT_FALSE(box.param.showProgress);
    EXPECT_TRUE(box.param.showAvatars);
    c->GetBox().Close();
    ASSERT_TRUE(Frames(gp, [&] { return c->GetState() == ConversationController::kIdle; }));
    ASSERT_EQ(c->GetLog().size(), 2u);
    EXPECT_EQ(c->GetLog().back()->GetName(), str("intro"));
}

TEST_F(GameplayEvents, AnInfoBoxThatCannotOpenLeavesThePlayGoing) {
    EventsGameplay* gp = StartLocation(kConversations);
    ASSERT_NE(gp, nullptr);
    auto c = gp->GetConversationController();
    gp->ShowInfoConversation("info", "nowhere");
    EXPECT_NE(Log().find("ERROR:Cannot find area 'nowhere' for the info box"), std::string::npos);
    gp->ShowConversation("hello");
    gp->FirstFireDialog("nobody", true);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_TRUE(gp->GetHud()->IsEnabled());
    EXPECT_FALSE(gp->GetPendingInfo().IsSet());
    EXPECT_EQ(c->GetState(), ConversationController::kFloating);  // left on show
}

TEST_F(GameplayEvents, AHeldBackInfoBoxShowsOnceTheConversationsAreIdle) {
    EventsGameplay* gp = StartLocation(kConversations);
    ASSERT_NE(gp, nullptr);
    auto c = gp->GetConversationController();
    gp->ShowConversation("hello");
    gp->GetPendingInfo().name = "info";
    gp->Update();
    EXPECT_EQ(c->GetState(), ConversationController::kFloating);
    EXPECT_TRUE(gp->GetPendingInfo().IsSet());
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    ASSERT_TRUE(Frames(gp, [&] { return c->GetState() == ConversationController::kInfoBox; }));
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kConversation);
    EXPECT_FALSE(gp->GetPendingInfo().IsSet());
    EXPECT_FALSE(gp->GetHud()->IsEnabled());
}

TEST_F(GameplayEvents, ALocationFinishesOnceWhenNoConversationIsShown) {
    EventsGameplay* gp = StartLocation(kConversations);
    ASSERT_NE(gp, nullptr);
    ASSERT_EQ(gp->GetScenes().size(), 2u);
    GameplayScene* hall = gp->GetCurrentScene();
    ASSERT_NE(hall, nullptr);
    ASSERT_EQ(hall->GetName(), str("hall"));
    auto c = gp->GetConversationController();
    gp->ShowConversation("hello");
    gp->CompleteLocation();
    EXPECT_FALSE(gp->IsLocationFinished());
    ASSERT_TRUE(Frames(gp, [&] { return c->GetState() == ConversationController::kIdle; }));
    EXPECT_TRUE(gp->IsLocationFinished());
    EXPECT_EQ(Eval("gCompleted"), "nil");

    gp->SetLastClickedArea(Area(gp, "barrel"));  // in the cellar, which goes
    gp->NextEvent("b");
    gp->Update();
    EXPECT_EQ(Eval("gCompleted"), "1");
    ASSERT_EQ(gp->GetScenes().size(), 1u);
    EXPECT_EQ(gp->GetScenes().front().get(), hall);
    EXPECT_EQ(gp->GetLastClickedArea(), nullptr);
    // Nothing runs while the location finishes, and it finishes once.
    gp->Update();
    EXPECT_EQ(Eval("gCompleted"), "1");
    EXPECT_EQ(Location(gp, "gB"), "nil");
    EXPECT_EQ(gp->GetPendingEvent(), str("b"));

    const std::vector<uint8_t> saved = gp->GetStateStream();
    gp->AddPlayTime(1000);
    gp->RefreshSavedState();
    EXPECT_EQ(gp->GetStateStream(), saved);
}

}  // namespace
}  // namespace zvlib::test
