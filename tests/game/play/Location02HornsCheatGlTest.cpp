// The second location's first puzzle, the five horns, reached by a short
// walk of clicks (the crescent of the moon key, up to the wind ridge, the
// key's shaft, the horns' portal) and finished once by the developer's key:
// out of cheat mode the key does nothing; in it the puzzle ends as a solved
// one does, the story moves on and the plaque leads back to the ridge.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/foundation/FileNames.h"
#include "core/model3d/ModelLibrary.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TAnimatedTexture.h"
#include "game/base/QLNPlayerData.h"
#include "game/play/QLNGameplay.h"
#include "game/puzzles/FiveHornsScene.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/adventure/GameplayScene.h"
#include "tests/game/play/GameAssets.h"
#include "tests/game/play/ScriptedPlayer.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;
namespace fs = std::filesystem;
using zvlib::ConversationController;
using zvlib::Gameplay;
using zvlib::GameplayEntity;

class Location02HornsCheatGlTest : public ScriptedPlayer<GameAssetsGl> {
protected:
    void SetUp() override {
        TLuaParticleSystem::SetRandomSeed(4242u);
        GameplayLocationGl::SetUp();
        RegisterModelLoaders();
        TAnimatedTexture::RegisterLoaders();
        UseGameAssets();
        if (HasFatalFailure()) return;
        fs::create_directories(UserDir());
        SetFileFolders(str(UserDir().c_str()), str(), str());
        ASSERT_EQ(Exec("CreateNewUser('Ann')"), "");
        data = new QLNPlayerData();
        // The first location is done: its tutorials seen, the earth owned.
        data->record.tutorialsShown = 0xFFFFFFFFu;
        data->record.magicsOwned = 1u;
        data->record.currentLocation = 1;
        RunMainLoop();
        logBefore = Log().size();
    }
    void TearDown() override {
        SetSetting("cheatmode", "");
        Exec("PopModal('location')");
        delete data;
        SetFileFolders(str(), str(), str());
        GameplayLocationGl::TearDown();
        for (const char* ext : {"p3d", "dae", "xml", "anm"}) TAssetManager::RegisterLoader(ext, nullptr);
        TLuaParticleSystem::SetRandomSeed(std::nullopt);
    }
    QLNGameplay* OpenSecondLocation() {
        EXPECT_EQ(Exec("PushModal('location'); dofile('scripts/play/playwindow.lua'); "
                       "dofile(kLocationScripts[2]); MakeDialog { LocationPlayWindow(2) }"),
                  "");
        TModalWindow* top = manager->GetTopModal();
        gp = top ? WindowCast<QLNGameplay>(top->FindChild("gp", -1)) : nullptr;
        play = gp;
        if (!gp || !gp->IsInitialised() || gp->IsFailed()) {
            ADD_FAILURE() << "the play window did not open: " << NewLog();
            return nullptr;
        }
        return gp;
    }
    std::string NewLog() const { return Log().substr(logBefore); }
    fs::path UserDir() const { return fs::path(prefsFolder.Dir()) / "user"; }
    bool InScene(const char* name) const {
        return gp->GetCurrentScene() && gp->GetCurrentScene()->GetName() == str(name);
    }
    // In play on the scene, the conversations read out.
    ::testing::AssertionResult AwaitOn(const char* scene, int frames = 4000) {
        return Await(
            std::string("play on ") + scene,
            [&] {
                auto c = gp->GetConversationController();
                return InScene(scene) && gp->GetStateWord() == Gameplay::kPlay &&
                       (!c || c->GetState() == ConversationController::kIdle);
            },
            frames);
    }
    bool Active(const char* area) const {
        str scene;
        zvlib::GameplayArea* a = gp->FindArea(area, scene);
        return a && a->HasFlag(GameplayEntity::kActive);
    }
    bool LayerOn(const char* layer) const {
        str scene;
        zvlib::GameplayLayer* l = gp->FindLayer(layer, scene);
        return l && l->HasFlag(GameplayEntity::kActive);
    }
    void PageUp() {
        TPlatformEvent e;
        e.type = kEventKeyDown;
        e.key = kKeyPageUp;
        manager->HandleEvent(&e);
        Frames(3);
    }

    QLNPlayerData* data = nullptr;
    QLNGameplay* gp = nullptr;
    size_t logBefore = 0;
};

TEST_F(Location02HornsCheatGlTest, TheDevelopersPageUpFinishesTheHornsOnceAndTheStoryMovesOn) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    zvlib::GameplayInventory* key = gp->FindInventory("moonkey");
    ASSERT_NE(key, nullptr);
    // The crescent in the clearing, up to the ridge, the key's shaft.
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    ASSERT_TRUE(ClickItem("moonkey_1"));
    ASSERT_TRUE(Await("the crescent found", [&] { return bool(key->GetPartsFound()[0]); }));
    Frames(100);
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    ASSERT_TRUE(ClickArea("ridgepath"));
    ASSERT_TRUE(AwaitOn("windridge"));
    ASSERT_TRUE(ClickItem("moonkey_2"));
    ASSERT_TRUE(Await("the shaft found", [&] { return bool(key->GetPartsFound()[1]); }));
    Frames(100);
    ASSERT_TRUE(AwaitOn("windridge"));
    // Into the horns by their portal; the old horn wakes the stones.
    ClickPoint(Point(720, 495));
    ASSERT_TRUE(AwaitOn("horns"));
    Frames(30);
    auto* horns = dynamic_cast<FiveHornsScene*>(gp->GetCurrentScene());
    ASSERT_NE(horns, nullptr);
    ASSERT_TRUE(ClickArea("fivehorns"));
    ASSERT_TRUE(Await("the stones awake", [&] { return !horns->IsWaiting(); }));
    EXPECT_TRUE(Active("hornaltar"));
    EXPECT_FALSE(LayerOn("hornsawake"));

    // Out of cheat mode the key never reaches the puzzle.
    SetSetting("cheatmode", "0");
    PageUp();
    Frames(30);
    EXPECT_FALSE(horns->IsComplete());
    EXPECT_EQ(horns->GetRound(), 0);
    EXPECT_TRUE(Active("hornaltar"));
    // In it, once: the puzzle complete with its rounds never played, its
    // event run (the horns awake, the altar spent), the plaque back out.
    SetSetting("cheatmode", "1");
    PageUp();
    SetSetting("cheatmode", "0");
    EXPECT_TRUE(horns->IsComplete());
    EXPECT_LT(horns->GetRound(), FiveHornsScene::kRounds);
    ASSERT_TRUE(Await("the horns' event", [&] { return LayerOn("hornsawake"); }));
    EXPECT_FALSE(Active("hornaltar"));
    ASSERT_TRUE(Await("play in the solved puzzle", [&] { return gp->GetStateWord() == Gameplay::kPlay; }));
    Frames(60);
    ClickPoint(Point(71, 61), 10);
    ASSERT_TRUE(AwaitOn("windridge"));
    EXPECT_TRUE(LayerOn("hornsawake"));
}

}  // namespace
}  // namespace velmora::test
