// The second location played by clicks alone, as a player who has finished
// the first meets it: the moon key's first pieces, the horns played by the
// puzzle players' clicks and left by their plaque, the air stone and the
// spirit's dialog that gives the air magic. After the horns the player
// leaves for the menu and a new play window carries on from the saved
// state.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/model3d/ModelLibrary.h"
#include "core/particles/TLuaParticleSystem.h"
#include "game/base/QLNPlayerData.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalTabButton.h"
#include "game/play/MagicDialog.h"
#include "game/play/QLNConversationController.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "game/play/QLNHintButton.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/adventure/GameplayScene.h"
#include "tests/game/play/ScriptedPlayer.h"
#include "tests/game/puzzles/PuzzleSolvers.h"
#include "tests/game/play/GameAssets.h"
#include "tests/lib/adventure/GameplayTestSupport.h"
#include "tests/lib/adventure/ScreenShotSupport.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace velmora::test {
namespace {

using namespace VO50;
namespace fs = std::filesystem;
using zvlib::ConversationController;
using zvlib::Gameplay;
using zvlib::GameplayEntity;

const fs::path kLocation02WalkAssets = AssetsFolder();

// The magics' bits in the player's record.
enum MagicBit : unsigned { kEarth = 1u, kAir = 2u, kWater = 4u, kFire = 8u, kAether = 16u };

class Location02WalkGlTest : public ScriptedPlayer<GameAssetsGl> {
protected:
    void SetUp() override {
        TLuaParticleSystem::SetRandomSeed(4242u);
        GameplayLocationGl::SetUp();
        RegisterModelLoaders();
        UseGameAssets();
        if (HasFatalFailure()) return;
        fs::create_directories(UserDir());
        SetFileFolders(str(UserDir().c_str()), str(), str());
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
        SetFileFolders(str(), str(), str());
        GameplayLocationGl::TearDown();
        for (const char* ext : {"p3d", "dae"}) TAssetManager::RegisterLoader(ext, nullptr);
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
        // The earth was charged on the first location's board.
        if (auto* hud = Hud()) hud->ChargeOwnedMagic();
        hand.send = [this](int type, int x, int y) { Send(type, x, y); };
        hand.frame = [this] { Frame(); };
        hand.ready = [this] { return gp && gp->GetStateWord() == Gameplay::kPlay; };
        hand.reachable = [this](const TVec2& p) { return !(gp->GetHud() && gp->GetHud()->HitTest(p)); };
        hand.useMagic = [this](const char* magic, zvlib::GameplayArea& area) { return Cast(magic, area); };
        EXPECT_TRUE(Await("the first scene in play", [&] { return Settled(); }));
        return gp;
    }
    void LeaveToMenu() {
        ASSERT_EQ(Exec("PopModal('location')"), "");
        gp = nullptr;
        play = nullptr;
        Frames(2);
    }
    bool Settled() const {
        const int s = gp->GetStateWord();
        return s != Gameplay::kStart && s != Gameplay::kLoading && s != Gameplay::kFadingIn &&
               s != Gameplay::kTransition;
    }
    std::string NewLog() const { return Log().substr(logBefore); }
    fs::path UserDir() const { return fs::path(prefsFolder.Dir()) / "user"; }
    static void Shot(const std::vector<uint32_t>& px, const char* name) {
        if (const char* folder = std::getenv("ZV_PLAY_SHOTS"))
            zvlib::test::WriteScreenPng(px, kW, kH, std::string(folder) + "/" + name + ".png");
    }
    QLNGameplayHud* Hud() const { return gp ? dynamic_cast<QLNGameplayHud*>(gp->GetHud()) : nullptr; }
    int ConversationState() const {
        auto c = gp ? gp->GetConversationController() : nullptr;
        return c ? c->GetState() : -1;
    }
    bool InScene(const char* name) const {
        return gp->GetCurrentScene() && gp->GetCurrentScene()->GetName() == str(name);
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
    // The magic's gem pressed on the HUD, then the area clicked with it.
    ::testing::AssertionResult Cast(const char* magic, zvlib::GameplayArea& area) {
        Frames(150);
        if (::testing::AssertionResult r = ClickButton(magic); !r) return r;
        if (!gp->GetHeldInventory() || gp->GetHeldInventory()->GetName() != str(magic))
            return ::testing::AssertionFailure()
                   << magic << " not in hand, charged " << int(Hud()->GetChargedMask());
        const std::optional<TVec2> over = hand.Spot([&](const TVec2& p) { return area.HitTest(p); });
        if (!over) return ::testing::AssertionFailure() << "nowhere to cast " << magic;
        ClickPoint(Point(int(over->x), int(over->y)));
        return ::testing::AssertionSuccess();
    }
    // The spirit's lines, then her dialog: OK takes the magic.
    void GainMagic(unsigned bit, const char* shot) {
        QLNConversationController* conversations = gp->GetMagicConversations();
        ASSERT_NE(conversations, nullptr);
        MagicDialog& dialog = conversations->GetMagicDialog();
        ASSERT_TRUE(Await(
            "the magic dialog open", [&] { return dialog.GetState() == MagicDialog::kOpen; }, 6000));
        Frames(20);
        const std::vector<uint32_t> px = Screen();
        Shot(px, shot);
        // The dialog's dark panel below the spirit's words.
        auto panel = [](uint32_t p) {
            const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            return r < 70 && r >= g && g >= b;
        };
        int dark = 0;
        for (int y = 400; y < 420; ++y)
            for (int x = 560; x < 790; ++x) dark += panel(px[size_t(y) * 1024 + size_t(x)] & 0xFFFFFFu);
        EXPECT_GT(dark, 230 * 20 * 8 / 10) << shot;
        ASSERT_TRUE(ClickButton("pentagramdialogok"));
        ASSERT_TRUE(Await(
            "the magic owned", [&] { return (data->record.magicsOwned & bit) != 0; }, 4000));
        ASSERT_TRUE(Await(
            "the dialog closed", [&] { return dialog.GetState() == MagicDialog::kHidden; }, 4000));
        ASSERT_TRUE(Await(
            "play after the dialog", [&] { return gp->GetStateWord() == Gameplay::kPlay; }, 4000));
    }
    // Into a puzzle by its portal's point.
    template <class Scene>
    Scene* EnterPuzzle(Point portal, const char* scene) {
        ClickPoint(portal);
        EXPECT_TRUE(AwaitOn(scene));
        Frames(30);
        return dynamic_cast<Scene*>(gp->GetCurrentScene());
    }
    // Out of a puzzle by its plaque.
    ::testing::AssertionResult LeavePuzzle(const char* to) {
        if (!Await(
                "play in the puzzle", [&] { return gp->GetStateWord() == Gameplay::kPlay; }, 6000))
            return ::testing::AssertionFailure() << "no play to leave from";
        // A solved puzzle's last burst plays out before the plaque takes a press.
        Frames(300);
        ClickPoint(Point(71, 61), 10);
        ::testing::AssertionResult r = AwaitOn(to);
        if (!r) {
            zvlib::GameplayScene* sc = gp->GetCurrentScene();
            for (zvlib::GameplayArea* a : sc->GetAreas())
                r << " [" << a->GetName().CStr() << " active " << a->HasFlag(GameplayEntity::kActive)
                  << " hits " << a->HitTest(TVec2(71, 61)) << "]";
            r << " hud " << gp->GetHud()->HitTest(TVec2(71, 61)) << " conv " << ConversationState()
              << NewLog();
        }
        return r;
    }

    QLNPlayerData* data = nullptr;
    QLNGameplay* gp = nullptr;
    PuzzleHand hand;
    size_t logBefore = 0;
};

TEST_F(Location02WalkGlTest, APlayerWalksTheSecondLocationToTheAirMagicWithASaveAndRestoreOnTheWay) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(InScene("whisperingwood"));
    zvlib::GameplayInventory* key = gp->FindInventory("moonkey");
    ASSERT_NE(key, nullptr);

    // 1. The elder's three lines, then the crescent in the clearing.
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    ASSERT_TRUE(ClickItem("moonkey_1"));
    ASSERT_TRUE(Await("the crescent found", [&] { return bool(key->GetPartsFound()[0]); }));
    Frames(100);

    // 2. Up to the ridge; the key's shaft.
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    ASSERT_TRUE(ClickArea("ridgepath"));
    ASSERT_TRUE(AwaitOn("windridge"));
    ASSERT_TRUE(ClickItem("moonkey_2"));
    ASSERT_TRUE(Await("the shaft found", [&] { return bool(key->GetPartsFound()[1]); }));
    Frames(100);
    ASSERT_TRUE(AwaitOn("windridge"));

    // 3. The horns, played by clicks.
    auto* horns = EnterPuzzle<FiveHornsScene>(Point(720, 495), "horns");
    ASSERT_NE(horns, nullptr) << SceneName();
    ASSERT_TRUE(SolveFiveHorns(hand, *horns));
    ASSERT_TRUE(LeavePuzzle("windridge"));
    EXPECT_FALSE(Active("hornaltar"));
    EXPECT_TRUE(LayerOn("hornsawake"));

    // --- leave for the menu and come back ---
    LeaveToMenu();
    ASSERT_NE(OpenSecondLocation(), nullptr);
    key = gp->FindInventory("moonkey");
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(InScene("windridge")) << SceneName() << NewLog();
    ASSERT_EQ(key->GetPartsFound().size(), 3u);
    EXPECT_TRUE(key->GetPartsFound()[0]);
    EXPECT_TRUE(key->GetPartsFound()[1]);
    EXPECT_FALSE(key->GetPartsFound()[2]);
    EXPECT_FALSE(Active("hornaltar"));
    EXPECT_TRUE(LayerOn("hornsawake"));
    ASSERT_TRUE(AwaitOn("windridge"));

    // The air stone where the horns woke the wind; Ysolde's three lines,
    // then her dialog gives the air magic.
    ASSERT_TRUE(ClickItem("airstone_1"));
    GainMagic(kAir, "walk2_air");
}

}  // namespace
}  // namespace velmora::test
