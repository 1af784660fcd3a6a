#pragma once

// The second location's walk as its walk test plays it (the same fixture
// and clicks, in steps): a player who has finished the first location finds
// the moon key's first pieces, plays the horns by clicks, leaves for the
// menu after them, and on the restored play takes the air stone and the
// spirit's gift.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/foundation/FileNames.h"
#include "core/model3d/ModelLibrary.h"
#include "core/particles/TLuaParticleSystem.h"
#include "game/base/QLNPlayerData.h"
#include "game/play/MagicDialog.h"
#include "game/play/QLNConversationController.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayScene.h"
#include "tests/game/play/GameAssets.h"
#include "tests/game/play/ScriptedPlayer.h"
#include "tests/game/puzzles/PuzzleSolvers.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

namespace velmora::bench {

class Location02Steps : public test::ScriptedPlayer<test::GameAssetsGl> {
protected:
    using ConversationController = zvlib::ConversationController;
    using Gameplay = zvlib::Gameplay;

    static constexpr unsigned kEarth = 1u, kAir = 2u;

    void SetUp() override {
        namespace fs = std::filesystem;
        VO50::TLuaParticleSystem::SetRandomSeed(4242u);
        GameplayLocationGl::SetUp();
        VO50::RegisterModelLoaders();
        UseGameAssets();
        if (HasFatalFailure()) return;
        fs::create_directories(UserDir());
        VO50::SetFileFolders(VO50::str(UserDir().c_str()), VO50::str(), VO50::str());
        ASSERT_EQ(Exec("CreateNewUser('Ann')"), "");
        data = new QLNPlayerData();
        // The first location is done: its tutorials seen, the earth owned.
        data->record.tutorialsShown = 0xFFFFFFFFu;
        data->record.magicsOwned = kEarth;
        data->record.currentLocation = 1;
        ASSERT_EQ(Exec("function LocationComplete() gMoveOn = (gMoveOn or 0) + 1 end"), "");
        RunMainLoop();
        logBefore = Log().size();
    }
    void TearDown() override {
        Exec("PopModal('location')");
        delete data;
        data = nullptr;
        VO50::SetFileFolders(VO50::str(), VO50::str(), VO50::str());
        GameplayLocationGl::TearDown();
        for (const char* ext : {"p3d", "dae"}) VO50::TAssetManager::RegisterLoader(ext, nullptr);
        VO50::TLuaParticleSystem::SetRandomSeed(std::nullopt);
    }
    QLNGameplay* OpenSecondLocation() {
        EXPECT_EQ(Exec("PushModal('location'); dofile('scripts/play/playwindow.lua'); "
                       "dofile(kLocationScripts[2]); MakeDialog { LocationPlayWindow(2) }"),
                  "");
        VO50::TModalWindow* top = manager->GetTopModal();
        gp = top ? VO50::WindowCast<QLNGameplay>(top->FindChild("gp", -1)) : nullptr;
        play = gp;
        if (!gp || !gp->IsInitialised() || gp->IsFailed()) {
            ADD_FAILURE() << "the play window did not open: " << Log().substr(logBefore);
            return nullptr;
        }
        // The earth was charged on the first location's board.
        if (auto* hud = Hud()) hud->ChargeOwnedMagic();
        hand.send = [this](int type, int x, int y) { Send(type, x, y); };
        hand.frame = [this] { Frame(); };
        hand.ready = [this] { return gp && gp->GetStateWord() == Gameplay::kPlay; };
        hand.reachable = [this](const VO50::TVec2& p) { return !(gp->GetHud() && gp->GetHud()->HitTest(p)); };
        EXPECT_TRUE(Await("the first scene in play", [&] {
            const int s = gp->GetStateWord();
            return s != Gameplay::kStart && s != Gameplay::kLoading && s != Gameplay::kFadingIn &&
                   s != Gameplay::kTransition;
        }));
        return gp;
    }
    void LeaveToMenu() {
        ASSERT_EQ(Exec("PopModal('location')"), "");
        gp = nullptr;
        play = nullptr;
        Frames(2);
    }

    // --- the walk's steps, in order ---

    // The elder's three lines, then the crescent in the clearing.
    void FindTheCrescent() {
        ASSERT_TRUE(AwaitOn("whisperingwood"));
        ASSERT_TRUE(ClickItem("moonkey_1"));
        zvlib::GameplayInventory* key = gp->FindInventory("moonkey");
        ASSERT_NE(key, nullptr);
        ASSERT_TRUE(Await("the crescent found", [&] { return bool(key->GetPartsFound()[0]); }));
        Frames(100);
    }
    // Up to the ridge; the key's shaft.
    void FindTheShaftOnTheRidge() {
        ASSERT_TRUE(AwaitOn("whisperingwood"));
        ASSERT_TRUE(ClickArea("ridgepath"));
        ASSERT_TRUE(AwaitOn("windridge"));
        ASSERT_TRUE(ClickItem("moonkey_2"));
        zvlib::GameplayInventory* key = gp->FindInventory("moonkey");
        ASSERT_NE(key, nullptr);
        ASSERT_TRUE(Await("the shaft found", [&] { return bool(key->GetPartsFound()[1]); }));
        Frames(100);
        ASSERT_TRUE(AwaitOn("windridge"));
    }
    // The horns, played by clicks and left by their plaque.
    void PlayTheHorns() {
        ClickPoint(Point(720, 495));
        ASSERT_TRUE(AwaitOn("horns"));
        Frames(30);
        auto* horns = dynamic_cast<FiveHornsScene*>(gp->GetCurrentScene());
        ASSERT_NE(horns, nullptr) << SceneName();
        ASSERT_TRUE(test::SolveFiveHorns(hand, *horns));
        ASSERT_TRUE(Await(
            "play in the puzzle", [&] { return gp->GetStateWord() == Gameplay::kPlay; }, 6000));
        // A solved puzzle's last burst plays out before the plaque takes a press.
        Frames(300);
        ClickPoint(Point(71, 61), 10);
        ASSERT_TRUE(AwaitOn("windridge"));
    }
    // The air stone where the horns woke the wind; the spirit's lines, then
    // her dialog gives the air magic.
    void TakeTheAirMagic() {
        ASSERT_TRUE(AwaitOn("windridge"));
        ASSERT_TRUE(ClickItem("airstone_1"));
        QLNConversationController* conversations = gp->GetMagicConversations();
        ASSERT_NE(conversations, nullptr);
        MagicDialog& dialog = conversations->GetMagicDialog();
        ASSERT_TRUE(Await(
            "the magic dialog open", [&] { return dialog.GetState() == MagicDialog::kOpen; }, 6000));
        Frames(20);
        ASSERT_TRUE(ClickButton("pentagramdialogok"));
        ASSERT_TRUE(Await(
            "the magic owned", [&] { return (data->record.magicsOwned & kAir) != 0; }, 4000));
        ASSERT_TRUE(Await(
            "the dialog closed", [&] { return dialog.GetState() == MagicDialog::kHidden; }, 4000));
    }

    // --- what the steps read ---
    std::filesystem::path UserDir() const { return std::filesystem::path(prefsFolder.Dir()) / "user"; }
    QLNGameplayHud* Hud() const { return gp ? dynamic_cast<QLNGameplayHud*>(gp->GetHud()) : nullptr; }
    int ConversationState() const {
        auto c = gp ? gp->GetConversationController() : nullptr;
        return c ? c->GetState() : -1;
    }
    bool InScene(const char* name) const {
        return gp->GetCurrentScene() && gp->GetCurrentScene()->GetName() == VO50::str(name);
    }
    // In play on the scene, the conversations read out.
    ::testing::AssertionResult AwaitOn(const char* scene, int frames = 4000) {
        return Await(
            std::string("play on ") + scene,
            [&] {
                return InScene(scene) && gp->GetStateWord() == Gameplay::kPlay &&
                       ConversationState() == ConversationController::kIdle;
            },
            frames);
    }

    QLNPlayerData* data = nullptr;
    QLNGameplay* gp = nullptr;
    test::PuzzleHand hand;
    size_t logBefore = 0;
};

}  // namespace velmora::bench
