// The eight puzzles played inside the play screen as a player plays them:
// the play window of scripts/play/playwindow.lua over the walk location of
// tests/data/puzzlewalk (a hub with a portal to each puzzle scene, the
// puzzles' own scripts and pictures from assets/), on the offscreen GL
// device. Each puzzle is entered by a click on its portal, solved by the
// solvers' clicks, and left solved: its completion event has run, its
// portal is complete and the player is back in the hub. Each is seen on
// the screen as its pictures paint it; one is finished by the developer's
// key instead, one by the skip button once its bar has filled.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/model3d/ModelLibrary.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/ImageCodecs.h"
#include "game/base/QLNPlayerData.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalMagicTab.h"
#include "game/journal/JournalTabButton.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "game/play/QLNHintButton.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/Settings.h"
#include "tests/game/play/GameAssets.h"
#include "tests/game/puzzles/PuzzleSolvers.h"
#include "tests/game/puzzles/PuzzleTestSupport.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace velmora::test {
namespace {

using namespace VO50;
namespace fs = std::filesystem;

const fs::path kAssets = AssetsFolder();

class PuzzleWalkGlTest : public GameAssetsGl {
protected:
    void SetUp() override {
        // The same sparkles on every run: the pictures checked are the same.
        TLuaParticleSystem::SetRandomSeed(4242u);
        GameplayLocationGl::SetUp();
        UseGameAssets();
        if (HasFatalFailure()) return;
        RegisterModelLoaders();
        // The animation sheets, as the program's start-up registers them:
        // the puzzles' preloads name their stones and crystals by them.
        TAnimatedTexture::RegisterLoaders();
        data = new QLNPlayerData();
        // Every tutorial seen and every magic owned: the clicks go to the
        // puzzles.
        data->record.tutorialsShown = 0xFFFFFFFFu;
        data->record.magicsOwned = 0x1Fu;
        ASSERT_EQ(Exec("dofile('scripts/play/playwindow.lua')"), "");
        ASSERT_EQ(Exec(ReadAll(fs::path(ZV_TEST_DATA_DIR) / "puzzlewalk/scripts/puzzlewalk.lua")), "");
        TGameState::AddHandler(new RecordingStateHandler(&stateLog));
        logBefore = Log().size();
    }
    void TearDown() override {
        SetSetting("cheatmode", "");
        GameplayLocationGl::TearDown();
        // The play screen writes its last metrics as it goes.
        TGameState::DeleteInstance();
        delete data;
        for (const char* ext : {"p3d", "dae", "xml", "anm"}) TAssetManager::RegisterLoader(ext, nullptr);
        TLuaParticleSystem::SetRandomSeed(std::nullopt);
    }
    // The walk opened as the front end opens a location, in play in the hub;
    // charged: the magics as if charged on the journal's board before it.
    QLNGameplay* Open(bool charged = true) {
        EXPECT_EQ(Exec("PushModal('location'); MakeDialog { LocationPlayWindow(1) }"), "");
        TModalWindow* top = manager->GetTopModal();
        gp = top ? WindowCast<QLNGameplay>(top->FindChild("gp", -1)) : nullptr;
        if (!gp || !gp->IsInitialised() || gp->IsFailed()) {
            ADD_FAILURE() << NewLog();
            return nullptr;
        }
        if (!Until([&] { return InPlay(); }, 400)) ADD_FAILURE() << "never in play: " << NewLog();
        if (charged)
            if (auto* hud = dynamic_cast<QLNGameplayHud*>(gp->GetHud())) hud->ChargeOwnedMagic();
        hand.send = [this](int type, int x, int y) { Send(type, x, y); };
        hand.frame = [this] { Step(); };
        hand.ready = [this] { return InPlay(); };
        hand.reachable = [this](const TVec2& p) { return Reachable(p); };
        hand.useMagic = [this](const char* magic, zvlib::GameplayArea& area) {
            return UseMagic(magic, area);
        };
        return gp;
    }
    // A frame, then the button commands it queued, run as the main loop
    // runs them while it waits for the location's end.
    void Step() {
        Frame();
        EXPECT_EQ(Exec("while #gCommandQueue > 0 do table.remove(gCommandQueue, 1)() end"), "");
        if (solvedWhen && solved.empty() && solvedWhen()) solved = Screen();
    }
    // The screen is kept at the first frame on which done holds: a solved
    // puzzle as the player sees it, before its event takes the player away.
    void ShootWhen(std::function<bool()> done) {
        solved.clear();
        solvedWhen = std::move(done);
    }
    ::testing::AssertionResult SolvedShot(const std::string& name) {
        solvedWhen = nullptr;
        if (solved.empty()) return ::testing::AssertionFailure() << "no shot of " << name << " solved";
        Shot(solved, "walk_" + name + "_solved");
        return ::testing::AssertionSuccess();
    }
    template <class Done>
    bool Until(Done done, int frames = 500) {
        for (int i = 0; i < frames && !done(); ++i) Step();
        return done();
    }
    bool InPlay() const { return gp && gp->GetStateWord() == zvlib::Gameplay::kPlay; }
    // Neither the HUD nor the skip button lies over the point.
    bool Reachable(const TVec2& p) const {
        if (gp->GetHud() && gp->GetHud()->HitTest(p)) return false;
        return !(p.x >= 890 && p.x < 1018 && p.y >= 8 && p.y < 52);
    }
    std::string CurrentScene() const {
        return gp->GetCurrentScene() ? gp->GetCurrentScene()->GetName().CStr() : "";
    }
    // The owned magics charged as the game charges them: the pulsing star
    // pressed opens the journal on its magic tab, and the board's finale
    // charges them as the journal closes. (A board of five colours asks for
    // colours painted as well as turns, which the board solver does not
    // play: the developer's key finishes it, through the same finale.)
    ::testing::AssertionResult ChargeOnTheBoard() {
        if (!Until([&] { return InPlay(); }, 1000)) return ::testing::AssertionFailure() << "not in play";
        hand.Click(TVec2(906.0f, 660.0f));
        JournalMagicTab* tab = nullptr;
        if (!Until(
                [&] {
                    tab = gp->GetJournal() ? gp->GetJournal()->GetMagicTab() : nullptr;
                    return tab && tab->visible && tab->state == JournalMagicTab::kIdle &&
                           !tab->pentagramAnimating;
                },
                1500))
            return ::testing::AssertionFailure() << "the magic tab never ready: " << NewLog();
        SetSetting("cheatmode", "1");
        TPlatformEvent e;
        e.type = kEventKeyDown;
        e.key = kKeyPageUp;
        manager->HandleEvent(&e);
        SetSetting("cheatmode", "0");
        if (!Until([&] { return InPlay(); }, 3000))
            return ::testing::AssertionFailure() << "the journal never closed after the board";
        return ::testing::AssertionSuccess();
    }
    // The magic's gem on the HUD pressed: the magic follows the pointer,
    // which goes to the area, and a press there lets it go.
    ::testing::AssertionResult UseMagic(const char* magic, zvlib::GameplayArea& area) {
        auto* hud = dynamic_cast<QLNGameplayHud*>(gp->GetHud());
        if (!hud) return ::testing::AssertionFailure() << "no HUD";
        // The pentagram turns its next magic up after a use: the gems at rest.
        for (int i = 0; i < 150; ++i) Step();
        TWindow* button = hud->FindChild(magic, -1);
        if (!button) return ::testing::AssertionFailure() << "no gem " << magic;
        TRect r;
        button->GetScreenRect(r);
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        Send(kEventMouseMove, x, y);
        for (int i = 0; i < 5; ++i) Step();
        Send(kEventMouseDown, x, y);
        Step();
        Send(kEventMouseUp, x, y);
        for (int i = 0; i < 5; ++i) Step();
        if (!gp->GetHeldInventory() || gp->GetHeldInventory()->GetName() != str(magic))
            return ::testing::AssertionFailure()
                   << magic << " not in hand: charged " << int(hud->GetChargedMask()) << " at " << x << ","
                   << y << " state " << gp->GetStateWord() << " held "
                   << (gp->GetHeldInventory() ? gp->GetHeldInventory()->GetName().CStr() : "none")
                   << " hovered " << hud->IsMagicButtonHovered();
        const std::optional<TVec2> over = hand.Spot([&](const TVec2& p) { return area.HitTest(p); });
        if (!over) return ::testing::AssertionFailure() << "nowhere to take " << magic;
        Send(kEventMouseMove, int(over->x), int(over->y));
        for (int i = 0; i < 3; ++i) Step();
        hand.Click(*over);
        return ::testing::AssertionSuccess();
    }
    // Into the scene through its portal in the hub.
    ::testing::AssertionResult Enter(const std::string& scene) {
        if (!Until([&] { return InPlay() && CurrentScene() == "hub"; }, 1000))
            return ::testing::AssertionFailure() << "not in the hub: " << CurrentScene();
        zvlib::GameplayScene* hub = gp->FindScene("hub");
        if (::testing::AssertionResult r = hand.ClickArea(hub->FindArea(str(("to_" + scene).c_str())), scene);
            !r)
            return r;
        if (!Until([&] { return InPlay() && CurrentScene() == scene; }, 1000))
            return ::testing::AssertionFailure() << "not in " << scene << ": " << CurrentScene() << NewLog();
        for (int i = 0; i < 10; ++i) Step();
        shot = Screen();
        Shot(shot, "walk_" + scene);
        return ::testing::AssertionSuccess();
    }
    // The puzzle left solved: its event ran, its portal is complete, the
    // player is back in the hub.
    ::testing::AssertionResult LeftSolved(const std::string& scene) {
        if (!Until([&] { return Solved().find(scene + ";") != std::string::npos; }, 1000))
            return ::testing::AssertionFailure() << scene << " never solved: " << Solved() << NewLog();
        if (!Until([&] { return InPlay() && CurrentScene() == "hub"; }, 1000))
            return ::testing::AssertionFailure() << "not back in the hub from " << scene << NewLog();
        zvlib::GameplayArea* portal = gp->FindScene("hub")->FindArea(str(("to_" + scene).c_str()));
        if (!portal || !portal->HasFlag(zvlib::GameplayEntity::kComplete))
            return ::testing::AssertionFailure() << "the portal to " << scene << " is not complete";
        return ::testing::AssertionSuccess();
    }
    std::string Solved() const { return Global("gSolved"); }
    // The game's pointer drawn now: its name, "(none)" when the game draws
    // none.
    static std::string CursorShown() {
        zvlib::Settings* settings = zvlib::Settings::Instance();
        zvlib::CursorOverlayController* c = settings ? settings->GetCursorOverlay() : nullptr;
        if (!c || !c->active || !c->GetCurrent()) return "(none)";
        return c->GetCurrent()->GetName().CStr();
    }
    // The pointer moved there, a few frames for the play window to answer.
    std::string CursorAt(const TVec2& p) {
        Send(kEventMouseMove, int(p.x), int(p.y));
        for (int i = 0; i < 3; ++i) Step();
        return CursorShown();
    }
    std::string Global(const char* name) const {
        lua_State* LS = gp->GetLocationScript()->GetState();
        lua_getglobal(LS, name);
        const char* text = lua_tostring(LS, -1);
        std::string out = text ? text : "";
        lua_pop(LS, 1);
        return out;
    }
    // The puzzles' exit reports among the game-state writes since the last
    // call (the play screen writes its timers and area reports there too).
    std::vector<std::string> TakeStateLog() {
        std::vector<std::string> out;
        for (size_t i = 0; i + 1 < stateLog.size(); ++i) {
            if (stateLog[i].rfind("GoalName=", 0) != 0 || stateLog[i + 1] != "begin-status=PuzzleScreenExit")
                continue;
            for (size_t j = i; j < stateLog.size(); ++j) {
                out.push_back(stateLog[j]);
                if (stateLog[j] == "end-status=PuzzleScreenExit") break;
            }
        }
        stateLog.clear();
        return out;
    }
    template <class Scene>
    Scene* SceneOf(const char* name) {
        return dynamic_cast<Scene*>(gp->FindScene(name));
    }
    std::string NewLog() const { return Log().substr(logBefore); }
    static void Shot(const std::vector<uint32_t>& px, const std::string& name) {
        if (const char* folder = std::getenv("ZV_PLAY_SHOTS"))
            zvlib::test::WriteScreenPng(px, kW, kH, std::string(folder) + "/" + name + ".png");
    }
    // The channels of a pixel.
    static int R(uint32_t c) { return int((c >> 16) & 0xFF); }
    static int G(uint32_t c) { return int((c >> 8) & 0xFF); }
    static int B(uint32_t c) { return int(c & 0xFF); }
    // The scene's background painted where neither puzzle nor HUD covers it.
    void ExpectBackground(const std::vector<uint32_t>& px, const std::string& picture,
                          std::initializer_list<std::pair<int, int>> points) {
        const Picture bg = DecodeAsset(picture);
        ASSERT_EQ(bg.width, 1024u) << picture;
        for (auto [x, y] : points)
            EXPECT_LE(Distance(At(px, x, y), bg.At(x, y)), 24) << picture << " " << x << "," << y;
    }

    // The points (every 2nd pixel) an area takes a press on now: read
    // before the puzzle completes it (a complete area takes none).
    static std::vector<TVec2> PointsOf(zvlib::GameplayArea& area) {
        std::vector<TVec2> out;
        for (int y = 0; y < kH; y += 2)
            for (int x = 0; x < kW; x += 2)
                if (area.HitTest(TVec2(float(x), float(y)))) out.emplace_back(float(x), float(y));
        return out;
    }
    // How far the picture there moved between two screens: the mean colour
    // distance, and how much brighter it got (the mean of R + G + B).
    struct Change {
        int distance = 0, brighter = 0;
    };
    static Change ChangeOver(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after,
                             const std::vector<TVec2>& points) {
        long distance = 0, brighter = 0;
        for (const TVec2& p : points) {
            const uint32_t a = At(before, int(p.x), int(p.y)), b = At(after, int(p.x), int(p.y));
            distance += Distance(a, b);
            brighter += (R(b) + G(b) + B(b)) - (R(a) + G(a) + B(a));
        }
        if (points.empty()) return {};
        return {int(distance / long(points.size())), int(brighter / long(points.size()))};
    }

    // The cloud gathering's description with more Lua after it: the log
    // names what is wrong, and the gem in the corner still leads back.
    void PlayBroken(const std::string& patch, const std::vector<std::string>& logged) {
        const std::string text = ReadAll(kAssets / "scripts/minigames/cloudpuzzle.lua") + "\n" + patch + "\n";
        world->files.Add("scripts/minigames/cloudpuzzle.lua", VO50::test::Bytes(text.begin(), text.end()));
        ASSERT_TRUE(Open());
        ASSERT_TRUE(Enter("summit"));
        for (int i = 0; i < 20; ++i) Step();
        const std::string log = NewLog();
        for (const std::string& text : logged)
            EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
        ASSERT_EQ(CurrentScene(), "summit") << Solved();
        ASSERT_TRUE(hand.ClickArea(gp->GetCurrentScene()->FindArea("summit_exit"), "the way back"));
        EXPECT_TRUE(Until([&] { return InPlay() && CurrentScene() == "hub"; }, 500)) << CurrentScene();
        EXPECT_EQ(Solved(), "");
    }

    QLNPlayerData* data = nullptr;
    QLNGameplay* gp = nullptr;
    std::vector<uint32_t> shot;    // the screen as a puzzle was entered
    std::vector<uint32_t> solved;  // and once it was solved
    std::function<bool()> solvedWhen;
    PuzzleHand hand;
    std::vector<std::string> stateLog;
    size_t logBefore = 0;
};

// The walk's place (tests/data/puzzlewalk) says nothing of its tables nor of
// the names they give, nor do the game's puzzle descriptions its scenes read.
TEST_F(PuzzleWalkGlTest, ItsPlaceSaysNothingOfItsTables) {
    QLNGameplay* place = Open();
    ASSERT_NE(place, nullptr);
    const std::string log = NewLog();
    EXPECT_EQ(log.find(std::string(place->GetLocationFile().CStr()) + ":"), std::string::npos) << log;
    EXPECT_EQ(log.find("scripts/minigames/"), std::string::npos) << log;
}

TEST_F(PuzzleWalkGlTest, EachPuzzleIsEnteredSolvedByClicksAndLeftSolved) {
    // The magics owned but not charged: the player charges them on the
    // journal's board before going anywhere (the ritual uses four).
    ASSERT_TRUE(Open(false));
    auto* hud = dynamic_cast<QLNGameplayHud*>(gp->GetHud());
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->GetChargedMask(), 0u);
    ASSERT_TRUE(ChargeOnTheBoard());
    EXPECT_EQ(hud->GetChargedMask(), 0x1Fu);
    EXPECT_EQ(CurrentScene(), "hub");

    // The cloud gathering.
    ASSERT_TRUE(Enter("summit"));
    auto* cloud = SceneOf<CloudGatheringScene>("summit");
    ASSERT_TRUE(cloud);
    // The summit's sky, its stones each with its pale blue arrow pointing
    // up (the head above the stone's middle, grey stone below it), and the
    // first cloud bright with its symbols.
    ExpectBackground(shot, "images/puzzles/cloud/background.jpg", {{120, 60}, {980, 300}});
    // (The stones stand where cloudpuzzle.lua puts them; sparkles may drift
    // over one, so a patch round each point is read.)
    auto bluish = [&](int x, int y) {
        int n = 0;
        for (int v = -2; v <= 2; ++v)
            for (int u = -2; u <= 2; ++u) {
                const uint32_t c = At(shot, x + u, y + v);
                n += B(c) - R(c) >= 40 && B(c) > 170;
            }
        return n;
    };
    ASSERT_EQ(cloud->GetStones().size(), 4u);
    for (auto [x, y] : {std::pair{332, 604}, std::pair{452, 612}, std::pair{572, 612}, std::pair{692, 604}}) {
        EXPECT_GE(bluish(x, y - 25), 13) << "the arrow's head above " << x;
        EXPECT_LE(bluish(x, y + 25), 5) << "grey stone below " << x;
    }
    const TVec2 first = cloud->GetClouds()[0]->GetPosition();
    EXPECT_GT(R(At(shot, int(first.x), int(first.y) - 20)) + G(At(shot, int(first.x), int(first.y) - 20)),
              360)
        << Hex(At(shot, int(first.x), int(first.y) - 20));
    TakeStateLog();
    std::vector<TVec2> cloudsAt;
    for (const auto& each : cloud->GetClouds()) cloudsAt.push_back(each->GetPosition());
    ASSERT_GE(cloudsAt.size(), 2u);
    ShootWhen([&] { return cloud->IsComplete(); });
    ASSERT_TRUE(SolveCloudGathering(hand, *cloud)) << NewLog();
    ASSERT_TRUE(SolvedShot("summit"));
    // Solved, the gathered clouds have gone: dark night sky where the
    // bright first clouds hung (the last may still be drifting off).
    for (size_t i = 0; i + 1 < cloudsAt.size(); ++i) {
        const uint32_t c = At(solved, int(cloudsAt[i].x), int(cloudsAt[i].y) - 20);
        EXPECT_LT(R(c) + G(c), 300) << "cloud " << i << " " << Hex(c);
    }
    ASSERT_TRUE(LeftSolved("summit"));
    EXPECT_EQ(TakeStateLog(), ExitReport("summit"));

    // The crystal puzzle.
    ASSERT_TRUE(Enter("crystalpuzzle"));
    auto* crystal = SceneOf<CrystalPuzzleScene>("crystalpuzzle");
    ASSERT_TRUE(crystal);
    ExpectBackground(shot, "images/puzzles/crystal/background.jpg", {{120, 60}, {980, 300}});
    const std::vector<uint32_t> crystalShot = shot;
    const char* const daises[] = {"crystaldaisgreen", "crystaldaiswhite", "crystaldaisblue", "crystaldaisred",
                                  "crystaldaisyellow"};
    std::vector<std::vector<TVec2>> daisPoints;
    for (const char* dais : daises) {
        zvlib::GameplayArea* area = crystal->FindArea(dais);
        ASSERT_TRUE(area) << dais;
        // Where its crystal will stand: the area's points above the dais
        // it reaches down over (the dais's top is 120 below the area's).
        const int daisTop = area->GetBounds(TDrawSpec()).top + 120;
        std::vector<TVec2> points;
        for (const TVec2& p : PointsOf(*area))
            if (p.y < float(daisTop)) points.push_back(p);
        daisPoints.push_back(points);
        EXPECT_GT(daisPoints.back().size(), 100u) << dais;
    }
    ShootWhen([&] { return crystal->IsComplete(); });
    ASSERT_TRUE(SolveCrystalPuzzle(hand, *crystal)) << NewLog();
    ASSERT_TRUE(SolvedShot("crystalpuzzle"));
    // Solved, a crystal stands on each of the five daises.
    for (size_t i = 0; i < daisPoints.size(); ++i)
        EXPECT_GT(ChangeOver(crystalShot, solved, daisPoints[i]).distance, 40) << daises[i];
    ASSERT_TRUE(LeftSolved("crystalpuzzle"));
    EXPECT_EQ(TakeStateLog(), ExitReport("crystalpuzzle"));

    // The five horns.
    ASSERT_TRUE(Enter("horns"));
    auto* horns = SceneOf<FiveHornsScene>("horns");
    ASSERT_TRUE(horns);
    ExpectBackground(shot, "images/puzzles/horns/background.jpg", {{120, 60}, {980, 300}});
    const std::vector<uint32_t> hornsShot = shot;
    ShootWhen([&] { return horns->IsComplete(); });
    ASSERT_TRUE(SolveFiveHorns(hand, *horns)) << NewLog();
    ASSERT_TRUE(SolvedShot("horns"));
    // Solved, the five stones stand on the shore where there were none
    // before the old horn woke them.
    int stones = 0;
    for (int n = 0; n <= 5; ++n) {
        HornStone* stone = horns->GetStone(n);
        if (!stone) continue;
        ++stones;
        std::vector<TVec2> points;
        for (int y = 0; y < kH; y += 4)
            for (int x = 0; x < kW; x += 4)
                if (stone->HitTest(TVec2{float(x), float(y)})) points.emplace_back(float(x), float(y));
        ASSERT_GT(points.size(), 50u) << "stone " << n;
        EXPECT_GT(ChangeOver(hornsShot, solved, points).distance, 30) << "stone " << n;
    }
    EXPECT_EQ(stones, 5);
    ASSERT_TRUE(LeftSolved("horns"));
    EXPECT_EQ(TakeStateLog(), ExitReport("horns"));

    // The way of magic: its stone walks it; no report of its own.
    ASSERT_TRUE(Enter("wayofmagic"));
    auto* way = SceneOf<WayofMagicScene>("wayofmagic");
    ASSERT_TRUE(way);
    ASSERT_TRUE(SolveWayOfMagic(hand, *way, [&] {
        return Solved().find("wayofmagic;") != std::string::npos;
    })) << NewLog();
    ASSERT_TRUE(LeftSolved("wayofmagic"));
    EXPECT_EQ(TakeStateLog(), std::vector<std::string>{});

    // The planetary puzzle.
    ASSERT_TRUE(Enter("planetary"));
    auto* planetary = SceneOf<PlanetaryScene>("planetary");
    ASSERT_TRUE(planetary);
    // The sky, and the sun burning in 3D where its model stands.
    ExpectBackground(shot, "images/puzzles/planetary/background.jpg", {{120, 60}, {980, 300}});
    {
        PlanetModel& sun = *planetary->GetPlanet(0);
        const TVec2 at = ScreenPoint(sun.GetModel(), sun.GetWorldPosition());
        const uint32_t c = At(shot, int(at.x), int(at.y));
        EXPECT_GT(R(c), 200) << Hex(c);
        EXPECT_GT(R(c), B(c) + 60) << Hex(c);
    }
    // Each world's plaque painted where its area takes a press, clear of
    // the HUD: a bronze ring round the world's picture.
    ASSERT_EQ(planetary->GetPlanetAreas().size(), 9u);
    for (zvlib::GameplayArea* area : planetary->GetPlanetAreas()) {
        const std::optional<TVec2> middle = hand.Spot([&](const TVec2& p) { return area->HitTest(p); });
        ASSERT_TRUE(middle) << area->GetName().CStr() << " lies under the HUD";
        const uint32_t ring = At(shot, int(middle->x), int(middle->y) - 27);
        EXPECT_GT(R(ring), B(ring) + 40) << area->GetName().CStr() << " " << Hex(ring);
        EXPECT_FALSE(gp->GetHud()->HitTest(*middle)) << area->GetName().CStr();
    }
    const std::vector<uint32_t> planetaryShot = shot;
    std::vector<std::vector<TVec2>> plaquePoints;
    for (zvlib::GameplayArea* area : planetary->GetPlanetAreas()) plaquePoints.push_back(PointsOf(*area));
    ShootWhen([&] { return planetary->IsComplete(); });
    ASSERT_TRUE(SolvePlanetary(hand, *planetary)) << NewLog();
    ASSERT_TRUE(SolvedShot("planetary"));
    // Solved, every plaque is lit: pale gold where it was bronze.
    for (size_t i = 0; i < plaquePoints.size(); ++i)
        EXPECT_GT(ChangeOver(planetaryShot, solved, plaquePoints[i]).brighter, 60) << i;
    ASSERT_TRUE(LeftSolved("planetary"));
    EXPECT_EQ(TakeStateLog(), ExitReport("planetary"));

    // The fire altar.
    ASSERT_TRUE(Enter("firealtar"));
    auto* altar = SceneOf<FireAltarScene>("firealtar");
    ASSERT_TRUE(altar);
    // The shrine, and its third crystal (the fire opal) red in 3D above the
    // altar.
    ExpectBackground(shot, "images/puzzles/firealtar/background.jpg", {{120, 60}, {980, 300}});
    {
        zvlib::ModelInfo& opal = *altar->GetPiece(2);
        const TVec2 at = ScreenPoint(opal, opal.translation);
        const uint32_t c = At(shot, int(at.x), int(at.y));
        EXPECT_GT(R(c), 150) << Hex(c);
        EXPECT_GT(R(c), B(c) + 60) << Hex(c);
    }
    const std::vector<uint32_t> altarShot = shot;
    const char* const holes[] = {"obsidianhole", "topazhole", "fireopalhole"};
    std::vector<std::vector<TVec2>> holePoints;
    for (const char* hole : holes) {
        ASSERT_TRUE(altar->FindArea(hole)) << hole;
        holePoints.push_back(PointsOf(*altar->FindArea(hole)));
    }
    ShootWhen([&] { return altar->IsComplete(); });
    ASSERT_TRUE(SolveFireAltar(hand, *altar)) << NewLog();
    ASSERT_TRUE(SolvedShot("firealtar"));
    // Solved, the three gems sit in their sockets, where the empty holes
    // were.
    for (size_t i = 0; i < holePoints.size(); ++i)
        EXPECT_GT(ChangeOver(altarShot, solved, holePoints[i]).distance, 40) << holes[i];
    ASSERT_TRUE(LeftSolved("firealtar"));
    EXPECT_EQ(TakeStateLog(), ExitReport("firealtar"));

    // The healing ritual.
    ASSERT_TRUE(Enter("healingritual"));
    auto* ritual = SceneOf<HealingRitualScene>("healingritual");
    ASSERT_TRUE(ritual);
    ExpectBackground(shot, "images/puzzles/healing/background.jpg", {{120, 60}, {980, 300}});
    const std::vector<uint32_t> ritualShot = shot;
    const char* const things[] = {"ashwoodstick", "geode", "oldblade", "roundstone"};
    std::vector<std::vector<TVec2>> thingPoints;
    for (const char* thing : things) {
        ASSERT_TRUE(ritual->FindArea(thing)) << thing;
        thingPoints.push_back(PointsOf(*ritual->FindArea(thing)));
    }
    ShootWhen([&] { return ritual->IsComplete(); });
    ASSERT_TRUE(SolveHealingRitual(hand, *ritual)) << NewLog();
    ASSERT_TRUE(SolvedShot("healingritual"));
    // Solved, the four things glow with the magics they took.
    for (size_t i = 0; i < thingPoints.size(); ++i)
        EXPECT_GT(ChangeOver(ritualShot, solved, thingPoints[i]).brighter, 40) << things[i];
    ASSERT_TRUE(LeftSolved("healingritual"));
    EXPECT_EQ(TakeStateLog(), ExitReport("healingritual"));

    // The grimoire: the book opens, a click closes it.
    ASSERT_TRUE(Enter("grimoire"));
    auto* grimoire = SceneOf<GrimoireScene>("grimoire");
    ASSERT_TRUE(grimoire);
    ExpectBackground(shot, "images/puzzles/grimoire/background.jpg", {{120, 60}, {980, 300}});
    ASSERT_TRUE(SolveGrimoire(hand, *grimoire)) << NewLog();
    ASSERT_TRUE(Until(
        [&] { return InPlay() && grimoire->FindArea("closebook")->HasFlag(zvlib::GameplayEntity::kActive); },
        1000));
    // Solved, the book lies open over the vault (the game's pointer, drawn
    // where the last click was, moved off it).
    Send(kEventMouseMove, 1000, 40);
    for (int i = 0; i < 20; ++i) Step();
    const std::vector<uint32_t> open = Screen();
    Shot(open, "walk_grimoire_open");
    ExpectBackground(open, "images/puzzles/grimoire/openbook.jpg", {{120, 60}, {512, 300}, {512, 600}});
    ASSERT_TRUE(hand.ClickArea(grimoire->FindArea("closebook"), "the open book"));
    ASSERT_TRUE(LeftSolved("grimoire"));
    EXPECT_EQ(TakeStateLog(), ExitReport("grimoire"));

    EXPECT_EQ(Solved(), "summit;crystalpuzzle;horns;wayofmagic;planetary;firealtar;healingritual;grimoire;");
    // Every picture the puzzles preload loads.
    EXPECT_EQ(NewLog().find("Failed to load"), std::string::npos) << NewLog();
    // Every cursor the puzzles asked for is one the play window knows.
    EXPECT_EQ(NewLog().find("Cannot find cursor"), std::string::npos);
}

// A puzzle's own pointer (the hand over a wand, the hourglass while the
// ritual shows its pattern) gives way to the arrow once the pointer leaves
// what takes a click, or the pattern has been shown.
TEST_F(PuzzleWalkGlTest, APuzzlesOwnPointerGivesWayToTheArrowWhereNothingTakesAClick) {
    ASSERT_TRUE(Open());
    const TVec2 empty(150.0f, 300.0f);

    ASSERT_TRUE(Enter("firealtar"));
    auto* altar = SceneOf<FireAltarScene>("firealtar");
    ASSERT_TRUE(altar);
    for (const char* hole : {"obsidianhole", "topazhole", "fireopalhole"}) {
        zvlib::GameplayArea* area = altar->FindArea(hole);
        ASSERT_TRUE(hand.ClickArea(area, hole));
        ASSERT_TRUE(Until([&] { return area->HasFlag(zvlib::GameplayEntity::kComplete); })) << hole;
    }
    ASSERT_TRUE(Until([&] { return altar->GetStage() == FireAltarScene::kReady && InPlay(); }));
    const std::optional<TVec2> wand = hand.Spot([&](const TVec2& p) { return altar->FindWandAt(p) == 0; });
    ASSERT_TRUE(wand);
    ASSERT_LT(altar->FindWandAt(empty), 0);
    EXPECT_EQ(CursorAt(*wand), "cursor_pointer");
    EXPECT_EQ(CursorAt(empty), "default");
    // Turned, then left: the arrow again.
    hand.Click(*wand);
    ASSERT_TRUE(Until([&] { return altar->GetStage() == FireAltarScene::kReady && InPlay(); }));
    EXPECT_EQ(CursorAt(*wand), "cursor_pointer");
    EXPECT_EQ(CursorAt(empty), "default");
    ASSERT_TRUE(hand.ClickArea(altar->FindArea("firealtar_exit"), "the way back"));

    ASSERT_TRUE(Enter("healingritual"));
    auto* ritual = SceneOf<HealingRitualScene>("healingritual");
    ASSERT_TRUE(ritual);
    for (const auto& use : {std::pair{"ashwoodstick", "magic_fire"}, std::pair{"geode", "magic_water"},
                            std::pair{"oldblade", "magic_air"}, std::pair{"roundstone", "magic_earth"}}) {
        // Named copies: a lambda may not take a structured binding here.
        const char* thing = use.first;
        const char* magic = use.second;
        zvlib::GameplayArea* area = ritual->FindArea(thing);
        ASSERT_TRUE(area) << thing;
        ASSERT_TRUE(Until([&] { return InPlay(); }));
        ASSERT_TRUE(UseMagic(magic, *area));
        ASSERT_TRUE(Until([&] { return area->IsEventUsed(magic); })) << magic;
    }
    const HealingRitualPattern* pattern = ritual->GetPattern(0);
    ASSERT_TRUE(pattern);
    ASSERT_TRUE(Until([&] { return !ritual->IsWaiting() && !ritual->IsFlashing() && pattern->IsLit(); }));
    EXPECT_EQ(CursorAt(empty), "cursor_busy");
    ASSERT_TRUE(Until([&] { return !pattern->IsPlaying(); }));
    EXPECT_EQ(CursorAt(empty), "default");
}

TEST_F(PuzzleWalkGlTest, TheDevelopersPageUpFinishesTheHornsOnlyInCheatMode) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Enter("horns"));
    auto* horns = SceneOf<FiveHornsScene>("horns");
    ASSERT_TRUE(horns);
    ASSERT_TRUE(hand.ClickArea(horns->FindArea("fivehorns"), "the old horn"));
    ASSERT_TRUE(Until([&] { return !horns->IsWaiting() && InPlay(); }));
    TakeStateLog();
    auto pageUp = [&] {
        TPlatformEvent e;
        e.type = kEventKeyDown;
        e.key = kKeyPageUp;
        manager->HandleEvent(&e);
        for (int i = 0; i < 3; ++i) Step();
    };
    // Out of cheat mode the key never reaches the puzzle.
    SetSetting("cheatmode", "0");
    pageUp();
    EXPECT_FALSE(horns->IsComplete());
    EXPECT_EQ(horns->GetRound(), 0);
    EXPECT_EQ(Solved(), "");
    EXPECT_EQ(TakeStateLog(), std::vector<std::string>{});
    // In it, the puzzle ends as a solved one does: the report, the event,
    // back in the hub, with four rounds never played.
    SetSetting("cheatmode", "1");
    pageUp();
    EXPECT_TRUE(horns->IsComplete());
    ASSERT_TRUE(LeftSolved("horns"));
    EXPECT_EQ(TakeStateLog(), ExitReport("horns"));
    EXPECT_EQ(Solved(), "horns;");
    EXPECT_EQ(NewLog().find("Failed to load"), std::string::npos) << NewLog();
}

TEST_F(PuzzleWalkGlTest, TheSkipButtonTakesAPressOnlyOnceItsBarHasFilledAndGathersTheCloud) {
    ASSERT_TRUE(Open());
    auto* skip = dynamic_cast<zvlib::KTButton*>(gp->FindChild("minigameskip", -1));
    ASSERT_TRUE(skip);
    EXPECT_FALSE((skip->GetFlags() & kWindowVisible)) << "hidden in the hub";
    ASSERT_TRUE(Enter("summit"));
    auto* cloud = SceneOf<CloudGatheringScene>("summit");
    ASSERT_TRUE(cloud);
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_TRUE(cloud->IsSkipTimerRunning());
    EXPECT_TRUE((skip->GetFlags() & kWindowVisible));
    TRect r;
    skip->GetScreenRect(r);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    // Before the bar is full a press does nothing.
    for (int i = 0; i < 250; ++i) Step();
    hand.Click(TVec2(float(x), float(y)));
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_FALSE(cloud->IsSkipPressed());
    // Twenty seconds into the puzzle the bar is full: the press skips it.
    for (int i = 0; i < 800; ++i) Step();
    TakeStateLog();
    hand.Click(TVec2(float(x), float(y)));
    EXPECT_TRUE(cloud->IsSkipPressed());
    ASSERT_TRUE(LeftSolved("summit"));
    EXPECT_TRUE(cloud->IsComplete());
    EXPECT_EQ(TakeStateLog(), ExitReport("summit"));
    EXPECT_FALSE((skip->GetFlags() & kWindowVisible)) << "hidden again in the hub";
}

// The skip button drawn in the summit, pressed there before its bar has
// filled, then the summit left by its way back: in the hub the button is
// neither drawn nor pressed, and back in the summit it is there again.
TEST_F(PuzzleWalkGlTest, ThePuzzlesSkipStaysInItsPuzzleAndAPressOnItNeverReachesAScene) {
    ASSERT_TRUE(Open());
    auto* skip = dynamic_cast<zvlib::KTButton*>(gp->FindChild("minigameskip", -1));
    ASSERT_TRUE(skip);
    TRect r;
    skip->GetScreenRect(r);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    // The screen round the button, the pointer away from it.
    auto around = [&] {
        Send(kEventMouseMove, 500, 300);
        for (int i = 0; i < 3; ++i) Step();
        const std::vector<uint32_t> px = Screen();
        std::vector<uint32_t> out;
        for (int py = r.top - 4; py < r.bottom + 4; ++py)
            for (int px_ = r.left - 4; px_ < r.right + 4; ++px_) out.push_back(At(px, px_, py));
        return out;
    };
    // A press on the button's middle: whether the play screen took it as
    // a press on the scene that missed.
    auto pressMissed = [&] {
        Send(kEventMouseMove, x, y);
        Step();
        Send(kEventMouseDown, x, y);
        const bool missed = gp->IsMissedClick();
        Send(kEventMouseUp, x, y);
        for (int i = 0; i < 3; ++i) Step();
        return missed;
    };
    const std::vector<uint32_t> hub = around();
    ASSERT_TRUE(Enter("summit"));
    auto* cloud = SceneOf<CloudGatheringScene>("summit");
    ASSERT_TRUE(cloud);
    ASSERT_TRUE(Until([&] { return skip->IsShownInTree(); }));
    EXPECT_NE(around(), hub);
    EXPECT_FALSE(pressMissed());
    EXPECT_FALSE(cloud->IsSkipPressed());

    ASSERT_TRUE(hand.ClickArea(gp->GetCurrentScene()->FindArea("summit_exit"), "the way back"));
    ASSERT_TRUE(Until([&] { return InPlay() && CurrentScene() == "hub"; }, 500)) << CurrentScene();
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_FALSE(skip->IsShownInTree());
    EXPECT_EQ(around(), hub);
    EXPECT_TRUE(pressMissed());
    EXPECT_FALSE(cloud->IsSkipPressed());

    ASSERT_TRUE(Enter("summit"));
    ASSERT_TRUE(Until([&] { return skip->IsShownInTree(); }));
    EXPECT_FALSE(pressMissed());
    EXPECT_FALSE(cloud->IsComplete());
}

// The journal opened in the summit once its skip bar has filled: the open
// book covers the skip button, and a press on the book's close button
// closes the book and skips nothing.
TEST_F(PuzzleWalkGlTest, TheOpenJournalCoversThePuzzlesSkipAndItsCloseButtonClosesIt) {
    ASSERT_TRUE(Open());
    auto* skip = dynamic_cast<zvlib::KTButton*>(gp->FindChild("minigameskip", -1));
    ASSERT_TRUE(skip);
    ASSERT_TRUE(Enter("summit"));
    auto* cloud = SceneOf<CloudGatheringScene>("summit");
    ASSERT_TRUE(cloud);
    ASSERT_TRUE(Until([&] { return skip->IsShownInTree() && !skip->IsDisabled(); }, 1500));
    TWindow* book = gp->GetHud() ? gp->GetHud()->FindChild("book", -1) : nullptr;
    ASSERT_TRUE(book);
    TRect r;
    book->GetScreenRect(r);
    hand.Click(TVec2(float((r.left + r.right) / 2), float((r.top + r.bottom) / 2)));
    GameplayJournal* journal = gp->GetJournal();
    ASSERT_TRUE(journal);
    ASSERT_TRUE(Until([&] { return journal->GetMode() == GameplayJournal::kOpen; }, 500));
    for (int i = 0; i < 30; ++i) Step();
    TWindow* close = journal->FindChild("closebutton", -1);
    ASSERT_TRUE(close);
    close->GetScreenRect(r);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    Send(kEventMouseMove, x, y);
    for (int i = 0; i < 3; ++i) Step();
    Send(kEventMouseDown, x, y);
    Step();
    Send(kEventMouseUp, x, y);
    ASSERT_TRUE(Until([&] { return journal->GetMode() == GameplayJournal::kClosed && InPlay(); }, 500));
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_FALSE(cloud->IsSkipPressed());
    EXPECT_FALSE(cloud->IsComplete());
    EXPECT_EQ(CurrentScene(), "summit");
}

// A puzzle's description file as the game ships it with more Lua after it;
// the walk is opened, the summit entered: what the log says, and the way
// back to the hub still open.
TEST_F(PuzzleWalkGlTest, ABrokenPuzzleTableIsLoggedWithItsFileAndKeyAndThePlayerCanLeave) {
    PlayBroken("cloudpuzzle.stones = nil", {"'stones'", "scripts/minigames/cloudpuzzle.lua"});
}

TEST_F(PuzzleWalkGlTest, AMissingPuzzlePictureIsLoggedWithItsFileAndThePlayerCanLeave) {
    PlayBroken("cloudpuzzle.clouds.cloud00.image = 'images/puzzles/cloud/nocloud.png'",
               {"images/puzzles/cloud/nocloud.png"});
}

TEST_F(PuzzleWalkGlTest, APressThePuzzleTakesIsNoMissedClickButOneOnTheSkyIs) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Enter("summit"));
    auto* cloud = SceneOf<CloudGatheringScene>("summit");
    ASSERT_TRUE(cloud);
    // Charged magics and the ritual's things waiting for them: a miss would
    // say where to use a magic.
    const std::optional<TVec2> stone =
        hand.Spot([&](const TVec2& p) { return cloud->GetStones()[0]->HitTest(p); });
    ASSERT_TRUE(stone);
    struct Case {
        const char* what;
        TVec2 at;
        bool missed;
    };
    for (const Case& c : {Case{"a stone", *stone, false}, Case{"the sky", TVec2(980.0f, 300.0f), true}}) {
        ASSERT_TRUE(Until([&] {
            for (const auto& each : cloud->GetClouds())
                if (each->IsFading()) return false;
            return InPlay() && !cloud->GetStones()[0]->IsBusy();
        })) << c.what;
        const int rotation = cloud->GetStones()[0]->GetRotation();
        Send(kEventMouseMove, int(c.at.x), int(c.at.y));
        Step();
        Send(kEventMouseDown, int(c.at.x), int(c.at.y));
        EXPECT_EQ(gp->IsMissedClick(), c.missed) << c.what;
        Send(kEventMouseUp, int(c.at.x), int(c.at.y));
        for (int i = 0; i < 5; ++i) Step();
        EXPECT_EQ(cloud->GetStones()[0]->GetRotation() != rotation || cloud->GetStones()[0]->IsBusy(),
                  !c.missed)
            << c.what;
    }
}

// A magic used on a thing whose event completes nothing: the HUD comes
// back, so the player can take the next magic from its gem.
TEST_F(PuzzleWalkGlTest, AMagicWhoseEventCompletesNothingGivesTheHudBack) {
    ASSERT_TRUE(Open());
    auto* hud = dynamic_cast<QLNGameplayHud*>(gp->GetHud());
    ASSERT_TRUE(hud);
    zvlib::GameplayArea* stone = gp->FindScene("hub")->FindArea("humstone");
    ASSERT_TRUE(stone);
    ASSERT_TRUE(UseMagic("magic_air", *stone));
    ASSERT_TRUE(Until([&] { return Global("gHum") == "1"; }, 500)) << NewLog();
    ASSERT_TRUE(Until([&] { return InPlay(); }, 500));
    for (int i = 0; i < 30; ++i) Step();
    EXPECT_FALSE(stone->HasFlag(zvlib::GameplayEntity::kComplete));
    EXPECT_TRUE(hud->IsEnabled());
    // The earth taken from its gem like any magic.
    TWindow* button = hud->FindChild("magic_earth", -1);
    ASSERT_TRUE(button);
    TRect r;
    button->GetScreenRect(r);
    hand.Click(TVec2(float((r.left + r.right) / 2), float((r.top + r.bottom) / 2)));
    for (int i = 0; i < 5; ++i) Step();
    ASSERT_TRUE(gp->GetHeldInventory());
    EXPECT_EQ(gp->GetHeldInventory()->GetName(), str("magic_earth"));
}

}  // namespace
}  // namespace velmora::test
