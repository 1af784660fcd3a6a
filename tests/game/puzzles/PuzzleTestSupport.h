#pragma once

// The puzzle scenes played in the adventure core's play window: a window
// whose scene creator is the play screen's puzzle-scene loader, over the
// test location's window and HUD,
// with the puzzles' own content from assets/ and the test location of
// tests/data/puzzles.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/TAssetManager.h"
#include "core/foundation/TMat.h"
#include "core/foundation/TPlatformEvent.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/platform/TGameState.h"
#include "core/render/TAnimatedTexture.h"
#include "core/platform/TGameStateHandler.h"
#include "core/script/lua/TScript.h"
#include "core/model3d/ModelLibrary.h"
#include "game/puzzles/CloudGatheringScene.h"
#include "game/puzzles/CrystalPuzzleScene.h"
#include "game/puzzles/FireAltarScene.h"
#include "game/puzzles/FiveHornsScene.h"
#include "game/puzzles/GrimoireScene.h"
#include "game/puzzles/HealingRitualScene.h"
#include "game/puzzles/PlanetaryScene.h"
#include "game/puzzles/PuzzleLua.h"
#include "game/puzzles/PuzzleSceneLoader.h"
#include "game/puzzles/WayofMagicScene.h"
#include "lib/visuals/ModelInfo.h"
#include "lib/widgets/KTButton.h"
#include "tests/lib/adventure/GameplayTestSupport.h"
#include "tests/lib/adventure/ScreenShotSupport.h"

namespace velmora::test {

using namespace VO50;
using zvlib::test::Hex;
using zvlib::test::TestGameplay;

// The screen's pixel (0xRRGGBB) at (x, y) of a 1024 x 768 read-back.
inline uint32_t Pixel(const std::vector<uint32_t>& px, int x, int y) {
    return px[size_t(y) * 1024 + size_t(x)] & 0xFFFFFFu;
}

inline int Brightness(uint32_t c) {
    return int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF);
}

// Where a point of a model description's world lands on the 1024 x 768
// screen, as the renderer projects it (the description's camera, a 90
// degree field of view, the screen's aspect).
inline TVec2 ScreenPoint(const zvlib::ModelInfo& model, const TVec3& world) {
    TMat4 projection;
    projection.PerspectiveFov(model.nearPlane, model.farPlane, model.fieldOfView, 1024.0f / 768.0f);
    TMat4 both;
    TMat4::Multiply(both, model.viewMatrix, projection);
    const TVec4 clip = both.Transform(TVec4(world.x, world.y, world.z, 1.0f));
    return TVec2((clip.x / clip.w + 1.0f) * 512.0f, (1.0f - clip.y / clip.w) * 384.0f);
}

// The play window with the play screen's puzzle-scene loader.
class PuzzleGameplay : public TestGameplay {
public:
    static TWindow* Create() { return new PuzzleGameplay(); }
    std::shared_ptr<zvlib::GameplayScene> CreateScene(const str& name, const TLuaTable& table,
                                                      zvlib::GameplayFactory& factory,
                                                      const TLuaTable& entityInfo, const TLuaTable* playlist,
                                                      const TLuaTable* sceneInfo,
                                                      const str& minigame) override {
        if (auto scene =
                CreatePuzzleScene(*this, name, table, factory, entityInfo, playlist, sceneInfo, minigame))
            return scene;
        return Gameplay::CreateScene(name, table, factory, entityInfo, playlist, sceneInfo, minigame);
    }
};

// Every game-state write, as "key=value".
class RecordingStateHandler : public TGameStateHandler {
public:
    explicit RecordingStateHandler(std::vector<std::string>* log) : mLog(log) {}
    bool SetState(const char* key, const char* value) override {
        mLog->push_back(std::string(key) + "=" + value);
        return false;
    }

private:
    std::vector<std::string>* mLog;
};

inline const std::vector<std::string> kExitReport = {
    "GoalName=%s",        "begin-status=PuzzleScreenExit", "add-state=GoalName",
    "add-state=PlayTime", "add-state=NumProgClicks",       "end-status=PuzzleScreenExit"};

// The six writes of a finished puzzle named scene.
inline std::vector<std::string> ExitReport(const std::string& scene) {
    std::vector<std::string> out = kExitReport;
    out[0] = "GoalName=" + scene;
    return out;
}

// The healing rite's things, in layer index order, and a point on each
// that the lit picture covers with opaque paint.
struct RiteThing {
    const char* area;
    const char* magic;
    int x, y;
};
inline constexpr RiteThing kRiteThings[] = {{"ashwoodstick", "magic_fire", 250, 400},
                                            {"geode", "magic_water", 542, 176},
                                            {"oldblade", "magic_air", 774, 400},
                                            {"roundstone", "magic_earth", 512, 578}};

class PuzzleLocationGl : public zvlib::test::GameplayLocationGl {
protected:
    void SetUp() override {
        // The same sparkles on every run: the pictures checked are the same.
        TLuaParticleSystem::SetRandomSeed(4242u);
        GameplayLocationGl::SetUp();
        manager->RegisterWindowType("PuzzleGameplay", &PuzzleGameplay::Create);
        const std::filesystem::path source(ZV_SOURCE_DIR);
        for (const char* folder : {"assets/images/puzzles", "assets/scripts/minigames", "assets/fx/puzzles",
                                   "assets/models/puzzles"})
            for (const auto& entry : std::filesystem::recursive_directory_iterator(source / folder))
                if (entry.is_regular_file())
                    AddFile(std::filesystem::relative(entry.path(), source / "assets").generic_string(),
                            entry.path());
        const std::filesystem::path data = std::filesystem::path(ZV_TEST_DATA_DIR) / "puzzles";
        ASSERT_EQ(Exec(ReadText(data / "scripts/puzzles.lua")), "");
        TGameState::AddHandler(new RecordingStateHandler(&stateLog));
    }
    void TearDown() override {
        // The cheat mode a test turned on goes with it.
        SetSetting("cheatmode", "");
        TGameState::DeleteInstance();
        GameplayLocationGl::TearDown();
        for (const char* ext : {"p3d", "dae", "xml", "anm"}) TAssetManager::RegisterLoader(ext, nullptr);
        TLuaParticleSystem::SetRandomSeed(std::nullopt);
    }
    // A puzzle's description file as the game ships it, with more Lua after
    // it (to change what a test needs); the next window made runs it.
    void PatchScript(const char* name, const std::string& more) {
        const std::string text =
            ReadText(std::filesystem::path(ZV_SOURCE_DIR) / "assets" / name) + "\n" + more + "\n";
        world->files.Add(name, VO50::test::Bytes(text.begin(), text.end()));
    }
    // The puzzle location opened on the scene, in play once it has faded in.
    PuzzleGameplay* OpenOn(const char* scene) {
        EXPECT_EQ(Exec(std::string("gameplayinstructions.active_scene = '") + scene + "'"), "");
        EXPECT_EQ(Exec("PushModal('play'); MakeDialog { PuzzleWindow(PuzzleGameplay) }"), "");
        TModalWindow* top = manager->GetTopModal();
        auto* gp = top ? WindowCast<PuzzleGameplay>(top->FindChild("gp", -1)) : nullptr;
        if (!gp || !gp->IsInitialised()) {
            ADD_FAILURE() << Log();
            return nullptr;
        }
        if (!RunUntil(gp, zvlib::Gameplay::kPlay)) ADD_FAILURE() << "never in play: " << Log();
        return gp;
    }
    template <class Scene>
    Scene* SceneOf(PuzzleGameplay* gp, const char* name) {
        return dynamic_cast<Scene*>(gp->FindScene(name));
    }
    void MoveTo(int x, int y, int frames = 2) {
        Send(kEventMouseMove, x, y);
        for (int i = 0; i < frames; ++i) Frame();
    }
    // A press and its release a frame apart.
    void ClickAt(int x, int y) {
        Send(kEventMouseMove, x, y);
        Frame();
        Send(kEventMouseDown, x, y);
        Frame();
        Send(kEventMouseUp, x, y);
        Frame();
    }
    void Key(int code) {
        TPlatformEvent e;
        e.type = kEventKeyDown;
        e.key = code;
        manager->HandleEvent(&e);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Frames until done (at most frames of them); true when it came.
    template <class Done>
    bool Until(Done done, int frames = 600) {
        for (int i = 0; i < frames && !done(); ++i) Frame();
        return done();
    }
    // The planets and the altar's pieces are COLLADA models: their
    // fixtures read them (TearDown takes the loaders away again).
    static void UseModels() { RegisterModelLoaders(); }
    // Animations found by their names as the program finds them (a layer's
    // animation named without ".xml" by a scene's preloader).
    static void UseAnimationLoaders() { TAnimatedTexture::RegisterLoaders(); }
    // The game's texts (the grimoire's pages) beside the test location's.
    void UseGameStrings() {
        AddFile("gamestrings.xml", std::filesystem::path(ZV_SOURCE_DIR) / "assets/strings.xml");
        ASSERT_TRUE(strings.LoadFile("gamestrings.xml"));
    }
    // Lua run in the location's script (its functions: CompleteArea, ...).
    static void RunInLocation(zvlib::Gameplay* gp, const std::string& code) {
        gp->GetLocationScript()->DoLuaString(code.c_str());
    }
    // Frames until the play window is back in play (after an event's wait).
    bool UntilInPlay(zvlib::Gameplay* gp, int frames = 600) {
        return Until([&] { return gp->GetStateWord() == zvlib::Gameplay::kPlay; }, frames);
    }
    // The four magics taken in hand and used on the rite's things (the play
    // window's own path for a held thing let go on an area); false when one
    // did not take.
    bool UseRiteMagics(zvlib::Gameplay* gp, HealingRitualScene* scene) {
        for (const RiteThing& t : kRiteThings) {
            if (!UntilInPlay(gp)) return false;
            RunInLocation(gp, std::string("EquipInventory('") + t.magic + "')");
            zvlib::GameplayArea* area = scene->FindArea(t.area);
            if (!area || !gp->GetHeldInventory()) return false;
            gp->ClickAreaWithInventory(area);
            if (!Until([&] { return area->IsEventUsed(t.magic); })) return false;
        }
        return true;
    }
    std::string LocationGlobal(zvlib::Gameplay* gp, const char* name) {
        lua_State* LS = gp->GetLocationScript()->GetState();
        lua_getglobal(LS, name);
        const char* text = lua_tostring(LS, -1);
        std::string out =
            text ? text : (lua_isboolean(LS, -1) ? (lua_toboolean(LS, -1) ? "true" : "false") : "nil");
        lua_pop(LS, 1);
        return out;
    }
    // The game-state writes since the last call.
    std::vector<std::string> TakeStateLog() {
        std::vector<std::string> out;
        out.swap(stateLog);
        return out;
    }
    // With ZV_PUZZLE_SHOTS set to a folder, the screen as a PNG there: how
    // the puzzle looks, for the eye.
    static void Shot(const std::vector<uint32_t>& px, const char* name) {
        const char* folder = std::getenv("ZV_PUZZLE_SHOTS");
        if (folder) zvlib::test::WriteScreenPng(px, kW, kH, std::string(folder) + "/" + name + ".png");
    }

    std::vector<std::string> stateLog;
};

}  // namespace velmora::test
