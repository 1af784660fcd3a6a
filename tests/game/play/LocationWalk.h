#pragma once

// A location of the game played as the program plays it: a player in a
// temporary "user:" folder, the front end's main script running, the
// location opened as the front end opens it and left for the menu. Each
// location's walk builds its steps on this.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/foundation/FileNames.h"
#include "game/base/QLNPlayerData.h"
#include "game/play/MagicDialog.h"
#include "game/play/QLNConversationController.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayScene.h"
#include "tests/game/play/GameAssets.h"
#include "tests/game/play/ScriptedPlayer.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

namespace velmora::test {

class LocationWalk : public ScriptedPlayer<GameAssetsGl> {
protected:
    using ConversationController = zvlib::ConversationController;
    using Gameplay = zvlib::Gameplay;
    using GameplayEntity = zvlib::GameplayEntity;

    void SetUp() override {
        namespace fs = std::filesystem;
        GameplayLocationGl::SetUp();
        if (HasFatalFailure()) return;
        RegisterLoaders();
        UseGameAssets();
        if (HasFatalFailure()) return;
        // The player: a profile in a temporary "user:" folder.
        fs::create_directories(UserDir());
        VO50::SetFileFolders(VO50::str(UserDir().c_str()), VO50::str(), VO50::str());
        ASSERT_EQ(Exec("CreateNewUser('Ann')"), "");
        data = new QLNPlayerData();
        PrepareRecord(data->record);
        // The main script's side of the end: the front end asks to move on.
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
    }
    // The asset loaders the walk needs beyond the fixture's.
    virtual void RegisterLoaders() {}
    // The player's record as the walk begins (a new player's by default).
    virtual void PrepareRecord(PlayerDataRecord&) {}
    // The play window just made, before it has faded in.
    virtual void Opened() {}

    // The location opened as the front end opens it: its script run, then
    // its play window made; in play once it has faded in.
    QLNGameplay* OpenLocation(int n) {
        const std::string i = std::to_string(n);
        EXPECT_EQ(
            Exec("PushModal('location'); dofile('scripts/play/playwindow.lua'); dofile(kLocationScripts[" +
                 i + "]); MakeDialog { LocationPlayWindow(" + i + ") }"),
            "");
        VO50::TModalWindow* top = manager->GetTopModal();
        gp = top ? VO50::WindowCast<QLNGameplay>(top->FindChild("gp", -1)) : nullptr;
        play = gp;
        if (!gp || !gp->IsInitialised() || gp->IsFailed()) {
            ADD_FAILURE() << "the play window did not open: " << NewLog();
            return nullptr;
        }
        Opened();
        EXPECT_TRUE(Await("the first scene in play", [&] { return Settled(); }));
        return gp;
    }
    // The player leaves for the menu: the play window closes (saving the
    // location on its way out).
    void LeaveToMenu() {
        ASSERT_EQ(Exec("PopModal('location')"), "");
        gp = nullptr;
        play = nullptr;
        Frames(2);
    }

    // --- what the steps read ---
    std::string NewLog() const { return Log().substr(logBefore); }
    std::filesystem::path UserDir() const { return std::filesystem::path(prefsFolder.Dir()) / "user"; }
    QLNGameplayHud* Hud() const { return gp ? dynamic_cast<QLNGameplayHud*>(gp->GetHud()) : nullptr; }
    MagicDialog& Dialog() const { return gp->GetMagicConversations()->GetMagicDialog(); }
    bool Settled() const {
        const int s = gp->GetStateWord();
        return s != Gameplay::kStart && s != Gameplay::kLoading && s != Gameplay::kFadingIn &&
               s != Gameplay::kTransition;
    }
    int ConversationState() const {
        auto c = gp ? gp->GetConversationController() : nullptr;
        return c ? c->GetState() : -1;
    }
    bool InScene(const char* name) const {
        return gp->GetCurrentScene() && gp->GetCurrentScene()->GetName() == VO50::str(name);
    }
    // The spirit's dialog open and its line read before its button takes a
    // press.
    void AwaitTheMagicDialog() { AwaitTheMagicDialogWithin(4000); }
    void AwaitTheMagicDialogWithin(int frames) {
        ASSERT_NE(gp->GetMagicConversations(), nullptr);
        ASSERT_TRUE(Await(
            "the magic dialog open", [&] { return Dialog().GetState() == MagicDialog::kOpen; }, frames));
        Frames(20);
    }
    // The star's turning point, from the HUD's description (796 + 110,
    // 550 + 110).
    static Point StarPoint() { return Point(906, 660); }

    QLNPlayerData* data = nullptr;
    QLNGameplay* gp = nullptr;
    size_t logBefore = 0;
};

}  // namespace velmora::test
