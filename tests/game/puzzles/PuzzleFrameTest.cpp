// What the puzzle scenes share, in the play window: the cheat key (only in
// cheat mode, and only while a puzzle is under way) with its six-write exit
// report, story events handed to the main script as values, and the
// cursors the play window shows for each state of a puzzle.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/Settings.h"
#include "game/puzzles/CloudGatheringScene.h"
#include "game/puzzles/CrystalPuzzleScene.h"
#include "game/puzzles/FiveHornsScene.h"
#include "game/puzzles/WayofMagicScene.h"
#include "tests/game/puzzles/PuzzleTestSupport.h"

namespace velmora::test {
namespace {

// The key as the window system hands it to the play window.
constexpr unsigned char kPageUp = static_cast<unsigned char>(static_cast<signed char>(kKeyPageUp));

class PuzzleFrame : public PuzzleLocationGl {};

struct CheatCase {
    const char* scene;
    const char* fired;   // the location global the puzzle's completion event sets
    const char* expect;  // its value after one completion
    bool handled;        // what the key press answers
};

TEST_F(PuzzleFrame, PageUpFinishesAPuzzleUnderWayOnlyInCheatModeWithTheExitReport) {
    const CheatCase cases[] = {
        {"summit", "gFired", "puzzlecomplete;", true},
        {"crystalpuzzle", "gFinale", "", true},
        {"horns", "gFired", "fivehornspuzzlecomplete;", true},
        {"wayofmagic", "gWayOfMagic", "1", false},
    };
    for (const CheatCase& c : cases) {
        SCOPED_TRACE(c.scene);
        PuzzleGameplay* gp = OpenOn(c.scene);
        ASSERT_TRUE(gp);
        auto* scene = dynamic_cast<PuzzleScene*>(gp->FindScene(c.scene));
        ASSERT_TRUE(scene);
        // Under way: the crystals placed, the horns woken.
        if (auto* crystal = dynamic_cast<CrystalPuzzleScene*>(scene)) {
            for (const char* colour : {"green", "white", "blue", "red", "yellow"}) {
                ASSERT_EQ(Exec(std::string("GameplayActivateEvent('place_") + colour + "')"), "");
                zvlib::GameplayArea* dais = crystal->FindArea(str("crystaldais") + colour);
                ASSERT_TRUE(Until([&] {
                    return dais->HasFlag(zvlib::GameplayEntity::kComplete) &&
                           gp->GetStateWord() == zvlib::Gameplay::kPlay;
                }));
            }
            ASSERT_TRUE(Until([&] { return !crystal->IsWaiting(); }));
        }
        if (auto* horns = dynamic_cast<FiveHornsScene*>(scene)) {
            ASSERT_EQ(Exec("GameplayActivateEvent('wake_horns')"), "");
            ASSERT_TRUE(Until([&] { return !horns->IsWaiting(); }));
        }
        Frames(2);
        TakeStateLog();

        SetSetting("cheatmode", "0");
        EXPECT_FALSE(gp->OnKeyDown(kPageUp, 0));
        Frames(3);
        EXPECT_FALSE(scene->IsComplete());
        EXPECT_TRUE(TakeStateLog().empty());

        SetSetting("cheatmode", "1");
        EXPECT_FALSE(gp->OnKeyDown('A', 0));
        EXPECT_FALSE(gp->OnKeyDown(static_cast<unsigned char>(static_cast<signed char>(kKeyPageDown)), 0));
        Frames(2);
        EXPECT_FALSE(scene->IsComplete());
        EXPECT_EQ(gp->OnKeyDown(kPageUp, 0), c.handled);
        EXPECT_TRUE(scene->IsComplete());
        Frames(3);
        EXPECT_EQ(TakeStateLog(), ExitReport(c.scene));
        if (*c.expect)
            EXPECT_EQ(LocationGlobal(gp, c.fired), c.expect);
        else
            EXPECT_NE(LocationGlobal(gp, c.fired), "nil");
        // Finished, the key does nothing more.
        EXPECT_FALSE(gp->OnKeyDown(kPageUp, 0));
        Frames(2);
        EXPECT_TRUE(TakeStateLog().empty());
        SetSetting("cheatmode", "0");
    }
}

TEST_F(PuzzleFrame, AStoryEventReachesTheMainScriptAsAValueThatCannotRunCode) {
    PuzzleGameplay* gp = OpenOn("summit");
    ASSERT_TRUE(gp);
    const char* const names[] = {"it's done", "x'); gHacked = true; ('", "a\\' ]] gHacked = true --"};
    for (const char* name : names) {
        ActivateGameplayEvent(name);
        EXPECT_STREQ(gp->GetPendingEvent().CStr(), name);
    }
    EXPECT_EQ(Eval("gHacked"), "nil");
    EXPECT_EQ(Log().find("Lua Error"), std::string::npos) << Log();
}

TEST_F(PuzzleFrame, ThePlayWindowShowsThePuzzlesCursorForWhatThePlayerCanDo) {
    PuzzleGameplay* gp = OpenOn("summit");
    ASSERT_TRUE(gp);
    auto* scene = SceneOf<CloudGatheringScene>(gp, "summit");
    ASSERT_TRUE(scene);
    // Nothing under the pointer: the default cursor.
    MoveTo(100, 400);
    EXPECT_EQ(scene->GetCursorName(), str("default"));
    EXPECT_EQ(gp->GetCursorKind(), zvlib::Gameplay::kCursorDefault);
    // Over a stone: the pointer; held down on it: the closed hand.
    MoveTo(332, 604);
    EXPECT_EQ(scene->GetCursorName(), str("cursor_pointer"));
    EXPECT_EQ(gp->GetCursorKind(), zvlib::Gameplay::kCursorPointer);
    Send(kEventMouseDown, 332, 604);
    Frame();
    EXPECT_TRUE(scene->IsPressed());
    EXPECT_EQ(scene->GetCursorName(), str("cursor_handclosed"));
    Send(kEventMouseUp, 332, 604);
    Frame();
    EXPECT_EQ(scene->GetCursorName(), str("cursor_pointer"));
    // The wind flies: busy, wherever the pointer is.
    scene->SetSkipPressed();
    Frame();
    ASSERT_TRUE(scene->IsFlying());
    Frames(2);
    EXPECT_EQ(scene->GetCursorName(), str("cursor_busy"));
    EXPECT_EQ(gp->GetCursorKind(), zvlib::Gameplay::kCursorDefaultBusy);
    // Finished: the default cursor over the stones too.
    ASSERT_TRUE(Until([&] { return scene->IsComplete(); }));
    MoveTo(332, 604);
    EXPECT_EQ(scene->GetCursorName(), str("default"));
    EXPECT_EQ(gp->GetCursorKind(), zvlib::Gameplay::kCursorDefault);
}

// --- the skip button ------------------------------------------------------------------

// What puts each puzzle under way in the test location, so that its skip
// timer runs: the pieces its scene waits for, set by their events.
struct SkipCase {
    const char* scene;
    std::vector<const char*> events;
    bool magics;  // the ritual's four magics used on its things
};

class PuzzleSkip : public PuzzleLocationGl {
protected:
    zvlib::KTButton* Skip() { return dynamic_cast<zvlib::KTButton*>(gp->FindChild("minigameskip", -1)); }
    bool SkipShown() {
        zvlib::KTButton* skip = Skip();
        return skip && skip->IsShownInTree();
    }
    // Into the scene by the location's own way between scenes, in play.
    ::testing::AssertionResult Show(const char* scene) {
        RunInLocation(gp, std::string("ShowScene('") + scene + "')");
        if (!Until([&] {
                return gp->GetCurrentScene() == gp->FindScene(scene) &&
                       gp->GetStateWord() == zvlib::Gameplay::kPlay;
            }))
            return ::testing::AssertionFailure() << "never in play on " << scene;
        return ::testing::AssertionSuccess();
    }
    void UnderWay(const SkipCase& c, zvlib::GameplayScene* scene) {
        for (const char* event : c.events) {
            ASSERT_TRUE(UntilInPlay(gp));
            ASSERT_EQ(Exec(std::string("GameplayActivateEvent('") + event + "')"), "");
            Frames(2);
        }
        if (c.magics)
            for (const char* thing : {"ashwoodstick", "geode", "oldblade", "roundstone"}) {
                static const std::map<std::string, const char*> kMagic = {{"ashwoodstick", "magic_fire"},
                                                                          {"geode", "magic_water"},
                                                                          {"oldblade", "magic_air"},
                                                                          {"roundstone", "magic_earth"}};
                ASSERT_TRUE(UntilInPlay(gp));
                RunInLocation(gp, std::string("EquipInventory('") + kMagic.at(thing) + "')");
                zvlib::GameplayArea* area = scene->FindArea(thing);
                ASSERT_TRUE(area && gp->GetHeldInventory()) << thing;
                gp->ClickAreaWithInventory(area);
                ASSERT_TRUE(Until([&] { return area->IsEventUsed(kMagic.at(thing)); })) << thing;
            }
    }
    // The pixels of the screen round the skip button, the pointer away.
    std::vector<uint32_t> AroundSkip() {
        MoveTo(100, 100);
        const std::vector<uint32_t> px = Screen();
        std::vector<uint32_t> out;
        for (int y = 600; y < 690; ++y)
            for (int x = 880; x < 970; ++x) out.push_back(Pixel(px, x, y));
        return out;
    }
    // A press and its release on the button's middle: whether the play
    // window counted it as a click on the scene that missed.
    bool PressMissed() {
        TakeStateLog();
        ClickAt(924, 644);
        Frames(2);
        for (const std::string& write : TakeStateLog())
            if (write.rfind("NumInvalidClicks=", 0) == 0) return true;
        return false;
    }
    PuzzleGameplay* gp = nullptr;
};

TEST_F(PuzzleSkip, APuzzlesSkipShowsOnlyInItsPuzzleAndEveryPressOnItIsItsOwn) {
    const SkipCase cases[] = {
        {"summit", {}, false},
        {"crystalpuzzle", {"place_green", "place_white", "place_blue", "place_red", "place_yellow"}, false},
        {"horns", {"wake_horns"}, false},
        {"wayofmagic", {}, false},
        {"planetary", {}, false},
        {"firealtar", {"set_obsidian", "set_topaz", "set_fireopal"}, false},
        {"healingritual", {}, true},
        {"grimoire", {"key_skull", "key_talon", "key_gargoyle", "key_spider"}, false},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.scene);
        gp = OpenOn("shore");
        ASSERT_TRUE(gp);
        ASSERT_TRUE(Skip());
        EXPECT_FALSE(SkipShown());
        const std::vector<uint32_t> before = AroundSkip();
        // The place takes a press there as any press on it.
        EXPECT_TRUE(PressMissed());

        ASSERT_TRUE(Show(c.scene));
        auto* scene = dynamic_cast<PuzzleScene*>(gp->GetCurrentScene());
        ASSERT_TRUE(scene);
        ASSERT_NO_FATAL_FAILURE(UnderWay(c, scene));
        ASSERT_TRUE(Until([&] { return scene->IsSkipTimerRunning() && SkipShown(); })) << Log();
        EXPECT_NE(AroundSkip(), before);
        // Before its bar has filled the button takes the press, and it goes
        // nowhere else: the scene under it never hears of it.
        EXPECT_FALSE(PressMissed());
        EXPECT_FALSE(scene->IsSkipPressed());

        // Left for a place: no button there, drawn or pressed.
        ASSERT_TRUE(Show("shore"));
        Frames(5);
        EXPECT_FALSE(SkipShown());
        EXPECT_EQ(AroundSkip(), before);
        EXPECT_TRUE(PressMissed());
        EXPECT_FALSE(scene->IsSkipPressed());

        // Back in the puzzle it is there again, its bar filling anew.
        ASSERT_TRUE(Show(c.scene));
        ASSERT_TRUE(Until([&] { return SkipShown(); }));
        EXPECT_TRUE(scene->IsSkipTimerRunning());
        EXPECT_FALSE(PressMissed());
        EXPECT_FALSE(scene->IsComplete());
        ASSERT_EQ(Exec("PopModal('play')"), "");
        Frames(2);
    }
}

// --- the way of magic -----------------------------------------------------------------

TEST_F(PuzzleFrame, TheWayOfMagicsSkipFiresItsEventWithoutAReportUntilTheEventMovesThePlayerOn) {
    PuzzleGameplay* gp = OpenOn("wayofmagic");
    ASSERT_TRUE(gp);
    auto* scene = SceneOf<WayofMagicScene>(gp, "wayofmagic");
    ASSERT_TRUE(scene);
    Frame();
    EXPECT_TRUE(scene->IsStarted());
    EXPECT_TRUE(scene->IsSkipTimerRunning());
    auto* skip = dynamic_cast<zvlib::KTButton*>(gp->FindChild("minigameskip", -1));
    ASSERT_TRUE(skip);
    EXPECT_TRUE(skip->GetFlags() & kWindowVisible);
    TakeStateLog();
    scene->SetSkipPressed();
    Frames(4);
    EXPECT_GE(std::stoi(LocationGlobal(gp, "gWayOfMagic")), 3);
    EXPECT_FALSE(scene->IsComplete());
    EXPECT_FALSE(scene->IsSkipTimerRunning());
    EXPECT_FALSE(skip->GetFlags() & kWindowVisible);
    EXPECT_TRUE(TakeStateLog().empty());
}

// The way laid by the player, every socket of its group set and the
// group's event run, is not finished by that: its skip button stays shown,
// through the lines that follow too, and a press on it fires the scene's
// event, without the exit report, on every frame it is pressed. Only the
// cheat key finishes it, with the report and the event once more.
TEST_F(PuzzleSkip, TheWayOfMagicLaidByThePlayerEndsOnlyByItsCheatKey) {
    gp = OpenOn("shore");
    ASSERT_TRUE(gp);
    ASSERT_TRUE(Show("wayofmagic"));
    auto* scene = SceneOf<WayofMagicScene>(gp, "wayofmagic");
    ASSERT_TRUE(scene);
    ASSERT_TRUE(Until([&] { return SkipShown(); }));
    const std::vector<uint32_t> shown = AroundSkip();

    // Each socket set by a press on it, as a player lays the way.
    for (const char* socket : {"socket1", "socket2"}) {
        zvlib::GameplayArea* area = scene->FindArea(socket);
        ASSERT_TRUE(area);
        // A point of its picture, near its centre.
        const TVec2 c = area->GetCenter();
        std::optional<TPoint> on;
        for (int r = 0; r < 60 && !on; r += 2)
            for (const TPoint d : {TPoint(0, r), TPoint(r, 0), TPoint(0, -r), TPoint(-r, 0)})
                if (!on && area->HitTest(TVec2(c.x + float(d.x), c.y + float(d.y))))
                    on = TPoint(int(c.x) + d.x, int(c.y) + d.y);
        ASSERT_TRUE(on) << socket;
        ASSERT_TRUE(UntilInPlay(gp));
        MoveTo(on->x, on->y);
        ClickAt(on->x, on->y);
        ASSERT_TRUE(Until([&] { return area->HasFlag(zvlib::GameplayEntity::kComplete); })) << socket;
    }
    ASSERT_TRUE(UntilInPlay(gp));
    Frames(2);
    EXPECT_EQ(LocationGlobal(gp, "gFired"), "way_lit;") << "the group's event";
    TakeStateLog();
    // Lines holding the window leave the button where it is.
    gp->SetStateWord(zvlib::Gameplay::kConversation);
    Frames(2);
    EXPECT_TRUE(SkipShown());
    gp->SetStateWord(zvlib::Gameplay::kPlay);
    Frames(2);
    EXPECT_TRUE(SkipShown());
    EXPECT_TRUE(scene->IsSkipTimerRunning());
    EXPECT_EQ(AroundSkip(), shown);
    EXPECT_FALSE(scene->IsComplete());

    scene->SetSkipPressed();
    Frames(3);
    EXPECT_GE(std::stoi(LocationGlobal(gp, "gWayOfMagic")), 2);
    EXPECT_FALSE(scene->IsComplete());
    EXPECT_TRUE(TakeStateLog().empty()) << "an exit report from the skip";

    SetSetting("cheatmode", "1");
    const std::string before = LocationGlobal(gp, "gWayOfMagic");
    EXPECT_FALSE(gp->OnKeyDown(kPageUp, 0));
    EXPECT_TRUE(scene->IsComplete());
    Frames(3);
    EXPECT_EQ(TakeStateLog(), ExitReport("wayofmagic"));
    EXPECT_EQ(LocationGlobal(gp, "gWayOfMagic"), std::to_string(std::stoi(before) + 1))
        << "fired again once finished";
    SetSetting("cheatmode", "0");
}

TEST_F(PuzzleFrame, TheWayOfMagicTakesNeitherSkipNorCheatKeyBeforeItHasBeenShown) {
    PuzzleGameplay* gp = OpenOn("summit");
    ASSERT_TRUE(gp);
    auto* scene = SceneOf<WayofMagicScene>(gp, "wayofmagic");
    ASSERT_TRUE(scene);
    SetSetting("cheatmode", "1");
    scene->SetSkipPressed();
    EXPECT_FALSE(scene->OnKeyDown(kKeyPageUp, 0));
    Frames(4);
    EXPECT_FALSE(scene->IsStarted());
    EXPECT_FALSE(scene->IsComplete());
    EXPECT_EQ(LocationGlobal(gp, "gWayOfMagic"), "nil");
    EXPECT_TRUE(TakeStateLog().empty());
}

}  // namespace
}  // namespace velmora::test
