#pragma once

// The puzzle scenes played in the adventure core's play window: a window
// whose scene creator makes the puzzle scenes as the play screen's loader
// will (a fresh script per scene, the description file run in it, the skip
// button handed over and hidden), over the test location's window and HUD,
// with the puzzles' own content from assets/ and the test location of
// tests/data/puzzles.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

#include "core/foundation/TPlatformEvent.h"
#include "core/platform/TGameState.h"
#include "core/platform/TGameStateHandler.h"
#include "core/script/lua/TScript.h"
#include "game/puzzles/CloudGatheringScene.h"
#include "game/puzzles/CrystalPuzzleScene.h"
#include "game/puzzles/FiveHornsScene.h"
#include "game/puzzles/PuzzleLua.h"
#include "game/puzzles/WayofMagicScene.h"
#include "lib/widgets/KTButton.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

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

// The play window with the puzzle scenes' creator.
class PuzzleGameplay : public TestGameplay {
public:
    static TWindow* Create() { return new PuzzleGameplay(); }
    std::shared_ptr<zvlib::GameplayScene> CreateScene(const str& name, const TLuaTable& table,
                                                      zvlib::GameplayFactory& factory,
                                                      const TLuaTable& entityInfo, const TLuaTable* playlist,
                                                      const TLuaTable* sceneInfo,
                                                      const str& minigame) override {
        std::string file;
        if (minigame == str("cloudgatheringscene"))
            file = "scripts/minigames/cloudpuzzle.lua";
        else if (minigame == str("fivehornsscene"))
            file = "scripts/minigames/fivehornspuzzle.lua";
        else if (minigame == str("crystalpuzzlescene") || minigame == str("wayofmagicscene"))
            file = std::string("scripts/minigames/") + name.CStr() + ".lua";
        else
            return Gameplay::CreateScene(name, table, factory, entityInfo, playlist, sceneInfo, minigame);
        TScript script;
        if (minigame == str("fivehornsscene")) RegisterPuzzleRand(script.GetState());
        ranScripts.push_back(file + (script.RunScript(file.c_str()) ? "" : " (failed)"));
        std::shared_ptr<PuzzleScene> scene;
        if (minigame == str("cloudgatheringscene"))
            scene = std::make_shared<CloudGatheringScene>(name, factory, table, entityInfo, playlist,
                                                          sceneInfo, script);
        else if (minigame == str("fivehornsscene"))
            scene = std::make_shared<FiveHornsScene>(name, factory, table, entityInfo, playlist, sceneInfo,
                                                     script);
        else if (minigame == str("crystalpuzzlescene"))
            scene = std::make_shared<CrystalPuzzleScene>(name, factory, table, entityInfo, playlist,
                                                         sceneInfo, script);
        else
            scene = std::make_shared<WayofMagicScene>(name, factory, table, entityInfo, playlist, sceneInfo,
                                                      script);
        if (auto* skip = dynamic_cast<zvlib::KTButton*>(FindChild("minigameskip", -1))) {
            scene->SetSkipButton(skip);
            skip->SetFlags(skip->GetFlags() & ~uint32_t(kWindowVisible));
        }
        return scene;
    }
    std::vector<std::string> ranScripts;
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

class PuzzleLocationGl : public zvlib::test::GameplayLocationGl {
protected:
    void SetUp() override {
        GameplayLocationGl::SetUp();
        manager->RegisterWindowType("PuzzleGameplay", &PuzzleGameplay::Create);
        const std::filesystem::path source(ZV_SOURCE_DIR);
        for (const char* folder : {"assets/images/puzzles", "assets/scripts/minigames", "assets/fx/puzzles"})
            for (const auto& entry : std::filesystem::recursive_directory_iterator(source / folder))
                if (entry.is_regular_file())
                    AddFile(std::filesystem::relative(entry.path(), source / "assets").generic_string(),
                            entry.path());
        const std::filesystem::path data = std::filesystem::path(ZV_TEST_DATA_DIR) / "puzzles";
        ASSERT_EQ(Exec(ReadText(data / "scripts/puzzles.lua")), "");
        TGameState::AddHandler(new RecordingStateHandler(&stateLog));
    }
    void TearDown() override {
        TGameState::DeleteInstance();
        GameplayLocationGl::TearDown();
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
    // As the game's event callback: the settings keep the pointer, then the
    // window manager gets the event.
    void Send(int type, int x, int y) {
        zvlib::Settings* settings = zvlib::Settings::Instance();
        if (type == kEventMouseDown || type == kEventMouseMove) {
            settings->mouseX = x;
            settings->mouseY = y;
        }
        if (type == kEventMouseDown) settings->leftButtonDown = true;
        if (type == kEventMouseUp) settings->leftButtonDown = false;
        TPlatformEvent e;
        e.type = type;
        e.x = x;
        e.y = y;
        manager->HandleEvent(&e);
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
        if (!folder) return;
        std::vector<uint8_t> raw;
        for (int y = 0; y < kH; ++y) {
            raw.push_back(0);
            for (int x = 0; x < kW; ++x) {
                const uint32_t p = px[size_t(y) * kW + x];
                raw.insert(raw.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
            }
        }
        uLongf size = compressBound(uLong(raw.size()));
        std::vector<uint8_t> packed(size);
        compress(packed.data(), &size, raw.data(), uLong(raw.size()));
        packed.resize(size);
        std::ofstream out(std::string(folder) + "/" + name + ".png", std::ios::binary);
        auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
            const uint32_t n = uint32_t(data.size());
            const uint8_t len[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
            out.write(reinterpret_cast<const char*>(len), 4);
            std::vector<uint8_t> body(type, type + 4);
            body.insert(body.end(), data.begin(), data.end());
            out.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
            const uLong crc = crc32(0, body.data(), uInt(body.size()));
            const uint8_t c[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
            out.write(reinterpret_cast<const char*>(c), 4);
        };
        out.write("\x89PNG\r\n\x1a\n", 8);
        chunk("IHDR", {0, 0, uint8_t(kW >> 8), uint8_t(kW & 0xFF), 0, 0, uint8_t(kH >> 8), uint8_t(kH & 0xFF),
                       8, 2, 0, 0, 0});
        chunk("IDAT", packed);
        chunk("IEND", {});
    }

    std::vector<std::string> stateLog;
};

}  // namespace velmora::test
