// The map screen: what shows at the start for each location reached, the
// journey with and without a new magic, the saved game state, pausing and
// the deactivation press, the cheat keys, broken descriptions, and on the
// GL device the names under the pointer, the click that continues and the
// map as drawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/foundation/Settings.h"
#include "core/foundation/TPlatformEvent.h"
#include "core/foundation/TPrefsDB.h"
#include "core/render/TSprite.h"
#include "game/base/GameMessages.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/ToolTip.h"
#include "tests/game/screens/ScreensTestSupport.h"

namespace velmora::test {
namespace {

// A particle effect that emits while "gActive" is set.
const char kEffect[] =
    "gEffect = [[pLife = Allocate(1)\n"
    "SetNumParticles(50)\n"
    "pLife:Init(0)\n"
    "pLife:Anim(pLife + fTimeScale(1))\n"
    "Anim(fExpire(fLess(1, pLife)))\n"
    "function Update(seconds) if gActive ~= 0 then CreateParticles(1) end end\n]]";

// Location k (1..7) lit at (100 + 120 (k - 1), 300), its item and slot at
// (100 + 120 (k - 1), 500); marker i at (200 + 100 i, 650); path p at
// (160 + 120 (p - 1), 300). The journey's points: the finished item, then
// (with a magic) the new marker, then the new location.
std::string Map(int c, int unlocking, int points = -1, const std::string& extra = "") {
    auto x = [](int k) { return std::to_string(100 + 120 * (k - 1)); };
    std::string locations;
    for (int k = 1; k <= 7; ++k) {
        locations += "location0" + std::to_string(k) + " = { filledimage = 'lit.png', x = " + x(k) +
                     ", y = 300, image = 'pic" + std::to_string(k) +
                     ".png', itemimage = 'item.png', "
                     "itemblank = 'slot.png', itemx = " +
                     x(k) + ", itemy = 500, unlocksmagic = " + (k == unlocking ? "true" : "false") + " }, ";
    }
    std::string magics, paths;
    for (int i = 0; i < 5; ++i)
        magics += "magic0" + std::to_string(i) +
                  " = { image = 'marker.png', x = " + std::to_string(200 + 100 * i) + ", y = 650 }, ";
    for (int p = 1; p <= 7; ++p)
        paths += "path0" + std::to_string(p) +
                 " = { image = 'path.png', x = " + std::to_string(160 + 120 * (p - 1)) + ", y = 300 }, ";
    const bool magic = c >= 2 && c - 1 == unlocking;
    std::string pts[4] = {"{ x = " + x(c - 1) + ", y = 500 }", "{ x = " + x(c) + ", y = 300 }",
                          "{ x = " + x(c) + ", y = 300 }", "{ x = " + x(c) + ", y = 300 }"};
    if (magic) {
        pts[1] = "{ x = 400, y = 400 }";
        pts[2] = "{ x = 300, y = 650 }";  // the second magic's marker
    }
    if (points < 0) points = magic ? 4 : 3;
    std::string path;
    for (int n = 1; n <= points; ++n) path += "point0" + std::to_string(n) + " = " + pts[n - 1] + ", ";
    return "Map { name = 'map', x = 0, y = 0, w = 1024, h = 768, "
           "tooltipmap = { font = { 'fonts/default.mvec', 20, { 1, 1, 1, 1 } }, w = 300, h = 40, "
           "timeinitialwait = 0, timefade = 50, maxx = 1024, maxy = 768 }, "
           "tooltipcolor = { 0, 0, 0, 0.8 }, background = 'map.png', arcamount = 60, particlesflytime = 500, "
           "ballx = 800, bally = 80, bobamount = 6, bobtime = 1000, soundflyto = 'whoosh', "
           "soundhighlight = 'chime', particleshighlightitems = gEffect, particleshighlightloc = gEffect, "
           "particlessmoke = gEffect, particlesembers = gEffect, candleparticlesx = 950, candleparticlesy = "
           "200, "
           "particlesflytoo = gEffect, currentlocation = " +
           std::to_string(c) + ", locationfadetime = 400, particlepaths = { loc0" +
           std::to_string(std::max(c - 1, 0)) + " = { " + path + "} }, magics = { " + magics +
           "}, paths = { " + paths + "}, locations = { " + locations + "}, " + extra +
           " Button { name = 'menu', x = 900, y = 700, w = 100, h = 40 } }";
}

class MapTest : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        ASSERT_EQ(Exec(kEffect), "");
        ASSERT_EQ(Exec("function SwapToModal(f) gSwapped = f end"), "");
    }
    void TearDown() override {
        SetSetting("cheatmode", "0");
        ScreensFixture::TearDown();
    }
    QLNMap* OpenMap(const std::string& description) {
        Open("mapmodal", description);
        return Find<QLNMap>("map");
    }
    static float Alpha(const std::shared_ptr<TSprite>& sprite) { return sprite->spec.alpha; }
    static std::string Shown(QLNMap* map) {
        std::string s;
        for (int k = 0; k < 7; ++k) {
            const QLNMap::Location& l = map->GetLocation(k);
            s += Alpha(l.filled) > 0 ? 'F' : '-';
            s += Alpha(l.picture) > 0 ? 'P' : '-';
            s += Alpha(l.item) > 0 ? 'I' : '-';
            s += Alpha(l.slot) > 0 ? 'S' : '-';
            s += ' ';
        }
        for (int p = 0; p < 7; ++p) s += Alpha(map->GetPath(p).sprite) > 0 ? 'p' : '-';
        s += ' ';
        for (int i = 0; i < 5; ++i) s += Alpha(map->GetMagicMarker(i).sprite) > 0 ? 'm' : '-';
        return s;
    }
    static std::string Where(TVec2 p) {
        return std::to_string(int(p.x + 0.5f)) + "," + std::to_string(int(p.y + 0.5f));
    }
    static double Active(zvlib::ParticleSystem* system) {
        return system ? system->GetScriptNumber("gActive") : -1;
    }
};

// F lit, P picture at the ball, I item, S empty slot; p paths; m markers.
struct StartCase {
    const char* name;
    int c;
    uint32_t owned;
    const char* shown;
};

class MapStart : public MapTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(MapStart, ShowsWhatTheJourneyHasReached) {
    const StartCase& c = GetParam();
    Record().magicsOwned = c.owned;
    QLNMap* map = OpenMap(Map(c.c, 0));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(Shown(map), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, MapStart,
    ::testing::Values(
        StartCase{"Second", 2, 0u, "FP-S ---S ---S ---S ---S ---S ---S p------ -----"},
        StartCase{"FourthWithTwoMagics", 4, 3u, "F-I- F-I- FP-S ---S ---S ---S ---S ppp---- m----"},
        StartCase{"FourthWithAGap", 4, 5u, "F-I- F-I- FP-S ---S ---S ---S ---S ppp---- -----"},
        StartCase{"SixthWithoutMagic", 6, 0u, "F-I- F-I- F-I- F-I- FP-S ---S ---S ppppp-- ---m-"},
        StartCase{"SixthWithFive", 6, 31u, "F-I- F-I- F-I- F-I- FP-S ---S ---S ppppp-- mmmm-"},
        StartCase{"Seventh", 7, 15u, "F-I- F-I- F-I- F-I- F-I- FP-S ---S pppppp- mmm--"}),
    [](const auto& info) { return std::string(info.param.name); });

// Arriving at location 4 from 3, which gave the second magic: the item fades
// in, the trail hops to the new marker, the marker fades in, the trail hops
// on to location 4, which lights up with its picture and path.
TEST_F(MapTest, AJourneyWithANewMagicStopsAtItsMarker) {
    Record().magicsOwned = 3u;
    QLNMap* map = OpenMap(Map(4, 3));
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->Unlocks());
    EXPECT_EQ(map->GetOwnedRun(), 2);
    EXPECT_EQ(Where(map->GetFlyPoint()), "340,500");
    EXPECT_EQ(Where(map->GetHighlightPoint()), "340,500");
    EXPECT_EQ(audio.Calls("play"), std::vector<std::string>{"play chime"});

    RunTo(1000);  // the item waits a second
    EXPECT_FLOAT_EQ(Alpha(map->GetLocation(2).item), 0.0f);
    RunTo(1200);
    EXPECT_GT(Alpha(map->GetLocation(2).item), 0.2f);
    EXPECT_LT(Alpha(map->GetLocation(2).slot), 0.8f);
    RunTo(1440);  // faded in: the first hop, to the marker (point03)
    EXPECT_FLOAT_EQ(Alpha(map->GetLocation(2).item), 1.0f);
    EXPECT_EQ(map->GetFlyStage(), 2);
    EXPECT_EQ(Active(map->GetTrail()), 1.0);
    EXPECT_EQ(Active(map->GetHighlight()), 0.0);
    EXPECT_EQ(audio.Calls("play").back(), "play whoosh");
    RunTo(1700);  // arcing: above the straight line
    EXPECT_LT(map->GetFlyPoint().y, 500.0f + (650.0f - 500.0f) * 0.5f);
    RunTo(1960);
    EXPECT_EQ(Where(map->GetFlyPoint()), "300,650");
    EXPECT_EQ(map->GetFlyStage(), 3);
    EXPECT_EQ(Active(map->GetTrail()), 0.0);
    EXPECT_EQ(Where(map->GetHighlightPoint()), "300,650");
    RunTo(2100);
    EXPECT_GT(Alpha(map->GetMagicMarker(1).sprite), 0.0f);
    EXPECT_LT(Alpha(map->GetMagicMarker(1).sprite), 1.0f);
    EXPECT_EQ(map->GetHeaderOffset(), 1);
    RunTo(2400);  // the marker is in: on to location 4 (point04)
    EXPECT_FLOAT_EQ(Alpha(map->GetMagicMarker(1).sprite), 1.0f);
    EXPECT_EQ(Active(map->GetTrail()), 1.0);
    RunTo(2900);
    EXPECT_EQ(Where(map->GetFlyPoint()), "460,300");
    EXPECT_EQ(map->GetFlyStage(), 4);
    EXPECT_EQ(map->GetHeaderOffset(), 0);
    EXPECT_EQ(Where(map->GetHighlightPoint()), "460,300");
    RunTo(3400);
    EXPECT_EQ(Shown(map), "F-I- F-I- F-I- FP-S ---S ---S ---S pppp--- mm---");
    EXPECT_FLOAT_EQ(Alpha(map->GetLocation(2).slot), 0.0f);
}

TEST_F(MapTest, AJourneyWithoutANewMagicHopsOnceToTheLocation) {
    Record().magicsOwned = 1u;
    QLNMap* map = OpenMap(Map(3, 0));
    EXPECT_FALSE(map->Unlocks());
    RunTo(1440);
    EXPECT_EQ(map->GetFlyStage(), 2);
    RunTo(1960);  // at point02 the journey ends, the highlight at point03
    EXPECT_EQ(Where(map->GetFlyPoint()), "340,300");
    EXPECT_EQ(map->GetFlyStage(), 4);
    EXPECT_EQ(map->GetHeaderOffset(), 0);
    EXPECT_EQ(Where(map->GetHighlightPoint()), "340,300");
    RunTo(2400);
    EXPECT_EQ(Shown(map), "F-I- F-I- FP-S ---S ---S ---S ---S ppp---- -----");
}

TEST_F(MapTest, OpeningTheMapSavesTheGameStateForThePlayer) {
    ASSERT_EQ(Exec("CreateNewUser('Ann') SetCurrentUser(0)"), "");
    Record().gameState = 0;
    OpenMap(Map(2, 0));
    EXPECT_EQ(Record().gameState, 1u);
    uint8_t bytes[PlayerDataRecord::kSize] = {};
    ASSERT_EQ(zvlib::Settings::Instance()->GetPrefs()->GetData("playerdata", bytes, int(sizeof bytes), 0), 0);
    EXPECT_EQ(PlayerDataRecord::FromBytes(bytes).gameState, 1u);
}

// The pause holds every tween; deactivation presses "menu" unless paused,
// and the return of the application keeps a paused map paused.
TEST_F(MapTest, PausingHoldsTheJourneyAndTheDeactivationPressIsTakenOnce) {
    QLNMap* map = OpenMap(Map(3, 0));
    ASSERT_EQ(Start("while true do local msg = WaitForMessage() "
                    "if msg ~= nil and msg.type == kButtonPress and msg.name == 'menu' then "
                    "gMenu = (gMenu or 0) + 1 end end"),
              0);
    RunTo(1600);
    Post(kMessageDeactivated);
    RunFor(16);
    EXPECT_EQ(Eval("gMenu"), "1");

    ASSERT_EQ(Exec("PauseMap()"), "");
    EXPECT_TRUE(map->IsPaused());
    const TVec2 fly = map->GetFlyPoint(), ball = map->GetBallPosition();
    zvlib::TransformManager::Instance()->PauseAll();
    Post(kMessageDeactivated);
    RunFor(400);
    EXPECT_EQ(Eval("gMenu"), "1");
    zvlib::TransformManager::Instance()->ResumeAll();
    Post(kMessageActivated);
    RunFor(400);
    EXPECT_EQ(Where(map->GetFlyPoint()), Where(fly));
    EXPECT_EQ(Where(map->GetBallPosition()), Where(ball));
    ASSERT_EQ(Exec("ResumeMap()"), "");
    RunFor(600);
    EXPECT_EQ(map->GetFlyStage(), 4);
}

TEST_F(MapTest, DeactivationWithoutAMenuButtonPressesNothing) {
    std::string description = Map(3, 0);
    description.replace(description.find("Button { name = 'menu'"),
                        std::string("Button { name = 'menu'").size(), "Bitmap { name = 'menu'");
    QLNMap* map = OpenMap(description);
    RunTo(200);
    TMessage deactivated(kMessageDeactivated);
    EXPECT_TRUE(map->OnMessage(&deactivated));
    RunFor(32);
    EXPECT_FALSE(map->IsPaused());
}

// In cheat mode Space and Backspace move between locations 1 and 6 of the
// record, wrapping, and open the map again; outside it they do nothing.
TEST_F(MapTest, CheatKeysWrapBetweenTheFirstAndTheSixth) {
    struct Case {
        uint32_t from;
        unsigned char key;
        uint32_t to;
    } cases[] = {{6, ' ', 1}, {1, 8, 6}, {3, ' ', 4}, {3, 8, 2}, {0, 8, 6}, {0, ' ', 1}};
    SetSetting("cheatmode", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key));
        QLNMap* map = OpenMap(Map(3, 0));
        Record().currentLocation = c.from;
        RunFor(32);
        ASSERT_EQ(map->GetState(), zvlib::GameWindow::kOpen);
        EXPECT_TRUE(map->OnKeyDown(c.key, 0));
        EXPECT_EQ(Record().currentLocation, c.to);
        RunFor(400);
        EXPECT_EQ(Eval("gSwapped"), "scripts/map.lua");
        EXPECT_FALSE(map->OnKeyDown('x', 0));
        ASSERT_EQ(Exec("gSwapped = nil PopModal('mapmodal')"), "");
        RunFor(32);
    }
    SetSetting("cheatmode", "0");
    QLNMap* map = OpenMap(Map(3, 0));
    Record().currentLocation = 3;
    EXPECT_FALSE(map->OnKeyDown(' ', 0));
    EXPECT_EQ(Record().currentLocation, 3u);
}

TEST_F(MapTest, BrokenDescriptionsAreSaidAndTheMapStillContinues) {
    const char* fresh = "---S ---S ---S ---S ---S ---S ---S ------- -----";
    struct Case {
        const char* name;
        std::string description;
        uint32_t owned;
        const char* said;
        bool journey;
        const char* shown;  // once the journey is over
    } cases[] = {
        {"location 1", Map(1, 0), 0u,
         "Map map: \"currentlocation\" 1 is not a location to arrive at (2 to 7); the map shows no journey",
         false, fresh},
        {"location 0", Map(0, 0), 0u, "\"currentlocation\" 0 is not a location to arrive at", false, fresh},
        {"location 8", Map(8, 0), 0u, "\"currentlocation\" 8 is not a location to arrive at", false, fresh},
        {"a short path", Map(4, 3, 2), 3u,
         "Map map: the particle path loc03 has 2 points and the journey needs 4; the missing hops end at "
         "once",
         true, "F-I- F-I- F-I- FP-S ---S ---S ---S pppp--- mm---"},
        {"no path at all", Map(4, 0, 0), 3u, "the particle path loc03 has 0 points and the journey needs 3",
         true, "F-I- F-I- F-I- FP-S ---S ---S ---S pppp--- m----"},
        {"a new magic without any owned", Map(4, 3), 0u, "", true,
         "F-I- F-I- F-I- FP-S ---S ---S ---S pppp--- -----"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record().magicsOwned = c.owned;
        QLNMap* map = OpenMap(c.description);
        ASSERT_NE(map, nullptr);
        EXPECT_NE(Log().find(c.said), std::string::npos) << Log();
        EXPECT_EQ(map->HasJourney(), c.journey);
        RunFor(4000);
        EXPECT_EQ(map->GetFlyStage(), 4);
        EXPECT_EQ(map->GetHeaderOffset(), 0);
        EXPECT_EQ(Shown(map), c.shown);
        EXPECT_TRUE(manager->Draw());
        ASSERT_EQ(Exec("gContinued = 0 MapButtonPress()"), "");
        EXPECT_EQ(Eval("gContinued"), "1");
        ASSERT_EQ(Exec("PopModal('mapmodal')"), "");
        RunFor(32);
    }
    EXPECT_EQ(Eval("MapButtonPress == nil and PauseMap == nil and ResumeMap == nil"), "true");
}

TEST_F(MapTest, WithoutItsTooltipTableTheMapAsksToQuit) {
    OpenMap("Map { name = 'map', currentlocation = 3 }");
    EXPECT_NE(Log().find("ERROR:No tooltiphint table!   FILE:qlnmap LINE:"), std::string::npos) << Log();
    RunFor(64);
    EXPECT_TRUE(manager->Draw());
}

// --- on the GL device ------------------------------------------------------------

class MapGl : public ScreensGl {
protected:
    void SetUp() override {
        ScreensGl::SetUp();
        ASSERT_EQ(Exec(kEffect), "");
        AddPicture("map.png", 1024, 768, 0xFF506070u);
        AddPicture("lit.png", 60, 60, 0xFFF0D060u);
        AddPicture("item.png", 40, 40, 0xFF40C040u);
        AddPicture("slot.png", 40, 40, 0xFF303030u);
        AddPicture("marker.png", 30, 30, 0xFFC040C0u);
        AddPicture("path.png", 40, 10, 0xFFA08060u);
        for (int k = 1; k <= 7; ++k)
            AddPicture("pic" + std::to_string(k) + ".png", 100, 80, 0xFF000000u + 30u * k);
        LoadStrings(Row("locationheader03", "The Mill") + Row("locationheader03unknown", "An unknown place") +
                    Row("locationheader02", "The Bridge") + Row("map_location01_item", "The Key") +
                    Row("magic_earth", "Earth"));
    }
    QLNMap* OpenMap(int c, int unlocking) {
        Open("mapmodal", Map(c, unlocking));
        return Find<QLNMap>("map");
    }
    // The hover key once the pointer has rested there a frame.
    std::string HoverAt(QLNMap* map, int x, int y) {
        PointAt(x, y);
        RunFor(16);
        return map->GetHoverKey().CStr();
    }
    bool Click(int x, int y) {
        TPlatformEvent down;
        down.type = kEventMouseDown;
        down.x = x;
        down.y = y;
        TPlatformEvent up = down;
        up.type = kEventMouseUp;
        manager->HandleEvent(&down);
        manager->HandleEvent(&up);
        manager->ProcessMessages();
        return true;
    }
};

TEST_F(MapGl, NamesUnderThePointerAndTheNewLocationsUnknownHeader) {
    Record().magicsOwned = 3u;
    QLNMap* map = OpenMap(3, 0);
    RunTo(200);
    // Reached earlier, under way, not yet reached, an item, a marker, nothing.
    EXPECT_EQ(HoverAt(map, 220, 300), "locationheader02");
    EXPECT_EQ(HoverAt(map, 340, 300), "locationheader03unknown");
    EXPECT_EQ(HoverAt(map, 460, 300), "locationheader04unknown");
    EXPECT_EQ(HoverAt(map, 100, 500), "map_location01_item");
    EXPECT_EQ(HoverAt(map, 220, 500), "");  // its item is not in yet
    EXPECT_EQ(HoverAt(map, 200, 650), "magic_earth");
    EXPECT_EQ(HoverAt(map, 700, 100), "");
    EXPECT_EQ(Eval("gPointer"), "false");
    EXPECT_EQ(HoverAt(map, 340, 300), "locationheader03unknown");
    EXPECT_EQ(Eval("gPointer"), "true");
    RunFor(200);
    EXPECT_EQ(map->GetTooltipText(), str("An unknown place"));
    EXPECT_EQ(map->GetToolTip()->currentText, str("An unknown place"));

    RunTo(2600);  // the journey is over: the new location has its name
    EXPECT_EQ(HoverAt(map, 340, 300), "locationheader03");
    RunFor(200);
    EXPECT_EQ(map->GetToolTip()->currentText, str("The Mill"));
    EXPECT_EQ(HoverAt(map, 460, 300), "locationheader04unknown");
}

// The map tells the script's MousePointer only when the pointer comes onto
// or leaves something that has a name, not on every frame: a call every
// frame would take the pointer from a button the map lies under.
TEST_F(MapGl, MousePointerIsToldOnlyWhenThePointerComesAndGoes) {
    ASSERT_EQ(
        Exec("function MousePointer(on) gPointerCalls = (gPointerCalls or '') .. tostring(on) .. ';' end"),
        "");
    QLNMap* map = OpenMap(3, 0);
    RunTo(200);
    PointAt(700, 100);
    RunFor(160);
    EXPECT_EQ(Eval("gPointerCalls"), "nil");
    PointAt(340, 300);
    RunFor(160);
    ASSERT_EQ(map->GetHoverKey(), str("locationheader03unknown"));
    EXPECT_EQ(Eval("gPointerCalls"), "true;");
    PointAt(342, 302);  // along the same place
    RunFor(160);
    EXPECT_EQ(Eval("gPointerCalls"), "true;");
    PointAt(220, 300);  // from one name to the next
    RunFor(160);
    ASSERT_EQ(map->GetHoverKey(), str("locationheader02"));
    EXPECT_EQ(Eval("gPointerCalls"), "true;");
    PointAt(700, 100);
    RunFor(160);
    EXPECT_EQ(Eval("gPointerCalls"), "true;false;");
}

// The hand shows over everything the map names: the new location, the
// places reached before or still ahead, the items and the magics' gems;
// the arrow where nothing is named. Only a press on the new location goes
// on.
TEST_F(MapGl, TheHandShowsOverEveryName) {
    Record().magicsOwned = 3u;
    QLNMap* map = OpenMap(3, 0);
    struct Case {
        int x, y;
        const char* key;
        const char* pointer;  // what MousePointer was last told
        bool goesOn;          // a press there continues
    };
    const Case cases[] = {
        {340, 300, "locationheader03unknown", "true", true},  // the new location
        {700, 100, "", "false", false},
        {220, 300, "locationheader02", "true", false},  // reached before
        {700, 100, "", "false", false},
        {460, 300, "locationheader04unknown", "true", false},  // still ahead
        {700, 100, "", "false", false},
        {100, 500, "map_location01_item", "true", false},  // an item
        {700, 100, "", "false", false},
        {200, 650, "magic_earth", "true", false},  // a magic's gem
        {700, 100, "", "false", false},
    };
    RunTo(200);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(HoverAt(map, c.x, c.y), c.key);
        EXPECT_EQ(Eval("gPointer"), c.pointer);
        if (!c.goesOn) {
            EXPECT_FALSE(map->OnMouseDown(TPoint(c.x, c.y)));
        }
    }
    EXPECT_EQ(Eval("gContinued"), "nil");
    // The journey over, the new location has its name and the hand.
    RunTo(2600);
    EXPECT_EQ(HoverAt(map, 700, 100), "");
    EXPECT_EQ(Eval("gPointer"), "false");
    EXPECT_EQ(HoverAt(map, 100, 500), "map_location01_item");
    EXPECT_EQ(Eval("gPointer"), "true");
    EXPECT_FALSE(map->OnMouseDown(TPoint(100, 500)));
    EXPECT_EQ(HoverAt(map, 340, 300), "locationheader03");
    EXPECT_EQ(Eval("gPointer"), "true");
    EXPECT_TRUE(map->OnMouseDown(TPoint(340, 300)));
    EXPECT_EQ(Eval("gContinued"), "1");
}

TEST_F(MapGl, OnlyTheNewLocationContinuesEvenDuringTheJourney) {
    QLNMap* map = OpenMap(3, 0);
    RunTo(400);
    for (auto [x, y] : {std::pair{220, 300}, std::pair{460, 300}, std::pair{340, 500}, std::pair{600, 600}}) {
        EXPECT_FALSE(map->OnMouseDown(TPoint(x, y))) << x << "," << y;
    }
    EXPECT_EQ(Eval("gContinued"), "nil");
    // The new location is still dark, and takes the click.
    EXPECT_LT(map->GetLocation(2).filled->spec.alpha, 0.01f);
    Click(340, 300);
    EXPECT_EQ(Eval("gContinued"), "1");
    RunFor(32);
    EXPECT_TRUE(Find<zvlib::KTButton>("menu")->IsDisabled());
}

// The map as drawn once the journey is over.
TEST_F(MapGl, TheMapShowsTheJourneyReached) {
    Record().magicsOwned = 3u;
    QLNMap* map = OpenMap(4, 3);
    ASSERT_NE(map, nullptr);
    RunTo(3600);
    const std::vector<uint32_t> px = Screen();
    EXPECT_EQ(At(px, 40, 740), 0x506070u);  // the background
    for (int k : {1, 2, 3, 4}) EXPECT_EQ(At(px, 100 + 120 * (k - 1), 300), 0xF0D060u) << k;
    EXPECT_EQ(At(px, 100 + 120 * 4, 300), 0x506070u);
    for (int k : {1, 2, 3}) EXPECT_EQ(At(px, 100 + 120 * (k - 1), 500), 0x40C040u) << k;
    for (int k : {4, 5}) EXPECT_EQ(At(px, 100 + 120 * (k - 1), 500), 0x303030u) << k;
    EXPECT_EQ(At(px, 200, 650), 0xC040C0u);
    EXPECT_EQ(At(px, 300, 650), 0xC040C0u);
    EXPECT_EQ(At(px, 400, 650), 0x506070u);
    // Location 4's picture at the bobbing ball.
    const TVec2 ball = map->GetBallPosition();
    EXPECT_EQ(At(px, int(ball.x) + 50, int(ball.y) + 40), 0x000000u + 30u * 4);
}

}  // namespace
}  // namespace velmora::test
