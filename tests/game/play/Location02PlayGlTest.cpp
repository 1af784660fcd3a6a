// The second location as the program opens it: the play window's description
// (scripts/play/playwindow.lua) over the location's script, every file from
// assets/, on the offscreen GL device. It loads without a single complaint in
// the log, shows its first scene under the HUD, builds every one of its
// scenes (the eight puzzles as their own classes), and each puzzle is entered
// by the portal that leads there and left by its plaque. The front end's
// PlayLocation(2) opens it, and the map shows its name once the first
// location is done.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/model3d/ModelLibrary.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/platform/TPlatformData.h"
#include "core/render/ImageCodecs.h"
#include "core/render/TTexture.h"
#include "game/base/QLNPlayerData.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalTabButton.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "game/play/QLNHintButton.h"
#include "game/puzzles/CloudGatheringScene.h"
#include "game/puzzles/CrystalPuzzleScene.h"
#include "game/puzzles/FireAltarScene.h"
#include "game/puzzles/FiveHornsScene.h"
#include "game/puzzles/GrimoireScene.h"
#include "game/puzzles/HealingRitualScene.h"
#include "game/puzzles/PlanetaryScene.h"
#include "game/puzzles/WayofMagicScene.h"
#include "game/screens/QLNMap.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/ConversationDialog.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/audio/AudioManager.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/TextObject.h"
#include "lib/widgets/ToolTip.h"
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

const fs::path kLocation02PlayAssets = AssetsFolder();

// What the log must never say while the location is played.
const char* const kComplaints[] = {"rror",   "Cannot",  "Missing string", "not loaded",
                                   "cannot", "missing", "#####"};

class Location02PlayGlTest : public GameAssetsGl {
protected:
    void SetUp() override {
        TLuaParticleSystem::SetRandomSeed(4242u);
        GameplayLocationGl::SetUp();
        RegisterModelLoaders();
        UseGameAssets();
        if (HasFatalFailure()) return;
        manager->RegisterWindowType("Map", &QLNMap::Create);
        data = new QLNPlayerData();
        // The tutorials seen already: the clicks go to the scenes.
        data->record.tutorialsShown = 0xFFFFFFFFu;
        ASSERT_EQ(Exec("dofile('scripts/play/playwindow.lua'); dofile(kLocationScripts[2])"), "");
        logBefore = Log().size();
    }
    void TearDown() override {
        delete data;
        GameplayLocationGl::TearDown();
        for (const char* ext : {"p3d", "dae"}) TAssetManager::RegisterLoader(ext, nullptr);
        TLuaParticleSystem::SetRandomSeed(std::nullopt);
    }
    QLNGameplay* OpenSecondLocation() {
        EXPECT_EQ(Exec("PushModal('location'); MakeDialog { LocationPlayWindow(2) }"), "");
        TModalWindow* top = manager->GetTopModal();
        return top ? WindowCast<QLNGameplay>(top->FindChild("gp", -1)) : nullptr;
    }
    std::string NewLog() const { return Log().substr(logBefore); }
    // The info box that shows now (a puzzle saying how it is played) closed
    // by a click on its button, as the player closes it.
    void CloseTheInfoBox(QLNGameplay* gp) {
        auto c = gp->GetConversationController();
        for (int guard = 0; guard < 4 && c->GetState() == zvlib::ConversationController::kInfoBox; ++guard) {
            ASSERT_TRUE(RunUntil([&] { return c->GetBox().GetState() == 2; }, 300));
            Shot(Screen(), "infobox_" + SceneName(gp));
            zvlib::KTButton* b = c->GetBox().button.Get();
            ASSERT_NE(b, nullptr);
            TRect r;
            b->GetScreenRect(r);
            ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            RunUntil([&] { return c->GetState() != zvlib::ConversationController::kInfoBox; }, 300);
        }
    }
    static void Shot(const std::vector<uint32_t>& px, const std::string& name) {
        if (const char* folder = std::getenv("ZV_PLAY_SHOTS"))
            zvlib::test::WriteScreenPng(px, kW, kH, std::string(folder) + "/" + name + ".png");
    }
    static std::string SceneName(QLNGameplay* gp) {
        return gp->GetCurrentScene() ? gp->GetCurrentScene()->GetName().CStr() : "";
    }
    // In play on the scene, with no conversation showing.
    bool UntilOn(QLNGameplay* gp, const std::string& scene, int frames = 800) {
        return RunUntil(
            [&] {
                auto conversation = gp->GetConversationController();
                return SceneName(gp) == scene && gp->GetStateWord() == zvlib::Gameplay::kPlay &&
                       (!conversation || conversation->GetState() == zvlib::ConversationController::kIdle);
            },
            frames);
    }
    // The game's cursor drawn now: its name, "(none)" when the game draws
    // none.
    static std::string CursorShown() {
        zvlib::Settings* settings = zvlib::Settings::Instance();
        zvlib::CursorOverlayController* c = settings ? settings->GetCursorOverlay() : nullptr;
        if (!c || !c->active || !c->GetCurrent()) return "(none)";
        return c->GetCurrent()->GetName().CStr();
    }
    void RunInLocation(QLNGameplay* gp, const std::string& code) {
        gp->GetLocationScript()->DoLuaString(code.c_str());
    }

    // The moon key's three pieces picked up by clicks in the clearing, on
    // the ridge and by the tarn, and the whole key turned in the tower door,
    // which then stands open.
    void TakeTheKeyAndOpenTheDoor(QLNGameplay* gp) {
        zvlib::GameplayInventory* key = gp->FindInventory("moonkey");
        ASSERT_NE(key, nullptr);
        ASSERT_EQ(key->GetPartsFound().size(), 3u);
        struct Piece {
            const char* scene;
            const char* portal;  // from the clearing
            int px, py;
            int x, y;  // a point of the piece
            const char* back;
            int bx, by;
        };
        const Piece pieces[] = {
            {"whisperingwood", nullptr, 0, 0, 641, 502, nullptr, 0, 0},
            {"windridge", "ridgepath", 160, 395, 940, 475, "ridgeexit", 520, 590},
            {"mirrortarn", "shorepath", 900, 450, 360, 610, "tarnexit", 520, 590},
        };
        for (size_t i = 0; i < 3; ++i) {
            const Piece& p = pieces[i];
            SCOPED_TRACE(p.scene);
            if (p.portal) {
                ClickAt(p.px, p.py);
                ASSERT_TRUE(UntilOn(gp, p.scene)) << SceneName(gp) << " " << gp->GetStateWord() << NewLog();
                for (int f = 0; f < 30; ++f) Frame();
            }
            ClickAt(p.x, p.y);
            ASSERT_TRUE(RunUntil([&] { return bool(key->GetPartsFound()[i]); }, 300)) << NewLog();
            // Its flight into the strip, and the elder's word once the key is whole.
            for (int f = 0; f < 100; ++f) Frame();
            ASSERT_TRUE(UntilOn(gp, p.scene)) << gp->GetStateWord() << NewLog();
            if (p.back) {
                ClickAt(p.bx, p.by);
                ASSERT_TRUE(UntilOn(gp, "whisperingwood"))
                    << SceneName(gp) << " " << gp->GetStateWord() << NewLog();
                for (int f = 0; f < 30; ++f) Frame();
            }
        }
        // The whole key on the door: it turns, and the door stands open.
        str scene;
        zvlib::GameplayArea* enter = gp->FindArea("towerenter", scene);
        ASSERT_NE(enter, nullptr);
        EXPECT_FALSE(enter->HasFlag(zvlib::GameplayEntity::kActive));
        RunInLocation(gp, "EquipInventory('moonkey')");
        ASSERT_NE(gp->GetHeldInventory(), nullptr);
        MoveTo(515, 400, 30);
        ClickAt(515, 400);
        zvlib::GameplayArea* door = gp->FindArea("towerdoor", scene);
        ASSERT_TRUE(RunUntil([&] { return enter->HasFlag(zvlib::GameplayEntity::kActive); }, 600))
            << gp->GetStateWord() << " used " << door->IsEventUsed("moonkey") << " complete "
            << door->HasFlag(zvlib::GameplayEntity::kComplete) << " held "
            << (gp->GetHeldInventory() != nullptr) << NewLog();
        ASSERT_TRUE(UntilOn(gp, "whisperingwood")) << gp->GetStateWord() << NewLog();
        for (int f = 0; f < 30; ++f) Frame();
    }

    QLNPlayerData* data = nullptr;
    size_t logBefore = 0;
};

TEST_F(Location02PlayGlTest, TheSecondLocationOpensWithoutComplaintOnItsFirstSceneUnderTheHud) {
    QLNGameplay* gp = OpenSecondLocation();
    ASSERT_NE(gp, nullptr) << NewLog();
    ASSERT_TRUE(gp->IsInitialised()) << NewLog();
    EXPECT_FALSE(gp->IsFailed()) << NewLog();
    EXPECT_EQ(gp->GetLocationNumber(), 2);
    for (const char* inventory : {"moonkey", "airstone", "waterstone", "firestone", "aetherstone"})
        EXPECT_NE(gp->FindInventory(inventory), nullptr) << inventory;
    EXPECT_EQ(SceneName(gp), "whisperingwood");
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == zvlib::Gameplay::kPlay; }, 400))
        << gp->GetStateWord() << NewLog();
    for (int i = 0; i < 20; ++i) Frame();
    // The elder's greeting floats over the clearing.
    ASSERT_NE(gp->GetConversationController(), nullptr);
    EXPECT_EQ(gp->GetConversationController()->GetState(), zvlib::ConversationController::kFloating);

    const std::vector<uint32_t> px = Screen();
    Shot(px, "location02");
    // The clearing's sky (at the right, under the HUD's "Menu" at the
    // corner) and the tower's wall, as the picture paints them.
    const Picture wood = DecodeAsset("images/location02/whisperingwood.jpg");
    for (auto [x, y] : {std::pair{60, 40}, std::pair{960, 110}, std::pair{560, 300}})
        EXPECT_LE(Distance(At(px, x, y), wood.At(x, y)), 24) << x << "," << y;
    // The HUD's band over the scene's foot.
    const Picture band = DecodeAsset("images/hud/hud_bg.png");
    for (auto [x, y] : {std::pair{520, 742}, std::pair{300, 700}}) {
        const uint32_t bandPixel = band.At(x, y - 552);
        ASSERT_GT(Channel(bandPixel, 24), 240) << x << "," << y;
        EXPECT_LE(Distance(At(px, x, y), bandPixel), 24) << x << "," << y;
        EXPECT_GT(Distance(At(px, x, y), wood.At(x, y)), 30) << x << "," << y;
    }

    // Every scene is built, the puzzles by the loader as their own classes.
    for (const char* scene : {"whisperingwood", "windridge", "mirrortarn", "keepertower"})
        EXPECT_NE(gp->FindScene(scene), nullptr) << scene;
    const std::vector<std::pair<const char*, std::function<bool(zvlib::GameplayScene*)>>> puzzles = {
        {"horns", [](zvlib::GameplayScene* s) { return dynamic_cast<FiveHornsScene*>(s) != nullptr; }},
        {"cloudgathering",
         [](zvlib::GameplayScene* s) { return dynamic_cast<CloudGatheringScene*>(s) != nullptr; }},
        {"crystalpuzzle",
         [](zvlib::GameplayScene* s) { return dynamic_cast<CrystalPuzzleScene*>(s) != nullptr; }},
        {"firealtar", [](zvlib::GameplayScene* s) { return dynamic_cast<FireAltarScene*>(s) != nullptr; }},
        {"planetary", [](zvlib::GameplayScene* s) { return dynamic_cast<PlanetaryScene*>(s) != nullptr; }},
        {"grimoire", [](zvlib::GameplayScene* s) { return dynamic_cast<GrimoireScene*>(s) != nullptr; }},
        {"healingritual",
         [](zvlib::GameplayScene* s) { return dynamic_cast<HealingRitualScene*>(s) != nullptr; }},
        {"wayofmagic", [](zvlib::GameplayScene* s) { return dynamic_cast<WayofMagicScene*>(s) != nullptr; }},
    };
    for (const auto& [name, isItsClass] : puzzles) {
        zvlib::GameplayScene* scene = gp->FindScene(name);
        ASSERT_NE(scene, nullptr) << name;
        EXPECT_TRUE(isItsClass(scene)) << name;
    }

    const std::string log = NewLog();
    for (const char* bad : kComplaints) EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\n" << log;
}

// The game's sound list reads without a problem, the second location's
// sounds among its names, each with its file.
TEST(Location02Sounds, TheSoundListCountsWhatItHoldsAndNamesTheLocationsSounds) {
    const std::string text = ReadAll(kLocation02PlayAssets / "audio/snd.txt");
    const zvlib::SoundList list = zvlib::AudioManager::ParseSoundList(text.data(), text.size());
    EXPECT_TRUE(list.problems.empty()) << list.problems.front();
    EXPECT_EQ(size_t(list.count), list.names.size());
    const char* const names[] = {"loc02_wood",    "loc02_ridge",     "loc02_tarn",       "loc02_tower",
                                 "loc02_keyturn", "loc02_altarwind", "loc02_grottowash", "loc02_brazier",
                                 "loc02_socket",  "loc02_waylit"};
    for (int i = 0; i < 10; ++i) {
        const auto it = list.names.find(str(names[i]));
        ASSERT_NE(it, list.names.end()) << names[i];
        EXPECT_EQ(it->second, 120 + i) << names[i];
        EXPECT_TRUE(
            fs::is_regular_file(kLocation02PlayAssets / "audio" / (std::to_string(it->second) + ".ogg")))
            << names[i];
    }
    // The sounds the first location and the play screen already had keep their ids.
    EXPECT_EQ(list.names.at(str("loc01_grotto")), 35);
    EXPECT_EQ(list.names.at(str("magic_drain")), 106);
    EXPECT_EQ(list.names.at(str("hint_show")), 56);
}

// Each puzzle behind the portal that leads there; the portals that open
// later in the story are opened here first. The plaque at the top left
// leads back out.
TEST_F(Location02PlayGlTest, EveryPuzzleIsEnteredByItsPortalAndLeftByItsPlaque) {
    QLNGameplay* gp = OpenSecondLocation();
    ASSERT_TRUE(gp && gp->IsInitialised()) << NewLog();
    ASSERT_TRUE(UntilOn(gp, "whisperingwood", 3000)) << gp->GetStateWord() << NewLog();
    struct Case {
        const char* from;    // the scene the portal is in
        const char* portal;  // its area, opened here when the story opens it later
        int x, y;            // a point of its picture
        const char* puzzle;
    };
    const Case cases[] = {
        {"windridge", "hornaltar", 720, 495, "horns"},
        {"windridge", "skyenter", 248, 158, "cloudgathering"},
        {"mirrortarn", "grottoenter", 760, 372, "crystalpuzzle"},
        {"keepertower", "firealtarenter", 200, 440, "firealtar"},
        {"keepertower", "orreryenter", 760, 180, "planetary"},
        {"keepertower", "vaultdoor", 510, 220, "grimoire"},
        {"mirrortarn", "gladeenter", 100, 450, "healingritual"},
        {"keepertower", "wayenter", 310, 575, "wayofmagic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.puzzle);
        RunInLocation(gp, std::string("ActivateArea('") + c.portal + "'); ShowScene('" + c.from + "')");
        ASSERT_TRUE(UntilOn(gp, c.from)) << SceneName(gp) << " " << gp->GetStateWord() << NewLog();
        // The scene's first-shown event runs a few frames after the fade.
        for (int i = 0; i < 30; ++i) Frame();
        str sceneOf;
        zvlib::GameplayArea* portal = gp->FindArea(c.portal, sceneOf);
        ASSERT_NE(portal, nullptr);
        EXPECT_TRUE(portal->HitTest(TVec2(float(c.x), float(c.y))));
        ClickAt(c.x, c.y);
        ASSERT_TRUE(UntilOn(gp, c.puzzle)) << SceneName(gp) << " " << gp->GetStateWord() << NewLog();
        for (int i = 0; i < 30; ++i) Frame();
        ASSERT_NO_FATAL_FAILURE(CloseTheInfoBox(gp));
        Shot(Screen(), std::string("location02_") + c.puzzle);
        ClickAt(71, 61);
        ASSERT_TRUE(UntilOn(gp, c.from)) << SceneName(gp) << " " << gp->GetStateWord() << NewLog();
    }
    const std::string log = NewLog();
    for (const char* bad : kComplaints) EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\n" << log;
}

// The earth magic brought from the first place and not charged here yet:
// the open tower door does not lead in, and the box that answers the click
// says why and what to do.
TEST_F(Location02PlayGlTest, TheOpenTowerDoorSaysWhyItWaitsWhileTheMagicIsUncharged) {
    data->record.magicsOwned = 1u;
    QLNGameplay* gp = OpenSecondLocation();
    ASSERT_TRUE(gp && gp->IsInitialised()) << NewLog();
    ASSERT_TRUE(UntilOn(gp, "whisperingwood", 3000)) << gp->GetStateWord() << NewLog();
    auto* hud = dynamic_cast<QLNGameplayHud*>(gp->GetHud());
    ASSERT_NE(hud, nullptr);
    ASSERT_TRUE(hud->IsStarPulsing());
    ASSERT_NO_FATAL_FAILURE(TakeTheKeyAndOpenTheDoor(gp));
    ClickAt(515, 480);
    auto conversation = gp->GetConversationController();
    ASSERT_TRUE(
        RunUntil([&] { return conversation->GetState() == zvlib::ConversationController::kInfoBox; }, 300))
        << conversation->GetState() << NewLog();
    EXPECT_EQ(SceneName(gp), "whisperingwood");
    const auto info = conversation->FindConversation("play_chargeyourmagic");
    ASSERT_TRUE(info && info->GetDialog(0) && info->GetDialog(0)->text);
    const std::string said = info->GetDialog(0)->text->GetText().CStr();
    // Why the way waits, which magic, and where it is charged.
    for (const char* part :
         {"star glows", "the magic you were last given is not charged", "the journal", "magic page"})
        EXPECT_NE(said.find(part), std::string::npos) << part << " in: " << said;
}

// The sky altar filled: the stair of cloud that leads up to the clouds
// puzzle is drawn over the sky where its area takes the click, and goes
// once the clouds are gathered.
TEST_F(Location02PlayGlTest, TheStairOfCloudIsDrawnWhereItsWayUpTakesTheClick) {
    QLNGameplay* gp = OpenSecondLocation();
    ASSERT_TRUE(gp && gp->IsInitialised()) << NewLog();
    ASSERT_TRUE(UntilOn(gp, "whisperingwood", 3000)) << gp->GetStateWord() << NewLog();
    RunInLocation(gp, "ShowScene('windridge')");
    ASSERT_TRUE(UntilOn(gp, "windridge")) << SceneName(gp) << NewLog();
    for (int i = 0; i < 30; ++i) Frame();
    MoveTo(900, 700, 5);
    const std::vector<uint32_t> before = Screen();
    RunInLocation(gp, "NextEvent('altar_done')");
    str sceneOf;
    zvlib::GameplayArea* stair = gp->FindArea("skyenter", sceneOf);
    ASSERT_NE(stair, nullptr);
    ASSERT_TRUE(RunUntil([&] { return stair->HasFlag(zvlib::GameplayEntity::kActive); }, 200));
    for (int i = 0; i < 60; ++i) Frame();
    const std::vector<uint32_t> after = Screen();
    Shot(after, "location02_skystair");
    // Where the area's shape is, the screen changed: the stair is drawn.
    int shape = 0, drawn = 0;
    for (int y = 60; y < 260; y += 2)
        for (int x = 150; x < 370; x += 2) {
            if (!stair->HitTest(TVec2(float(x), float(y)))) continue;
            ++shape;
            drawn += Distance(At(after, x, y), At(before, x, y)) > 30;
        }
    ASSERT_GT(shape, 200);
    EXPECT_GT(drawn, shape * 2 / 3) << drawn << " of " << shape;
    // Gathered, the clouds leave the sky as it was.
    RunInLocation(gp, "NextEvent('cloud_solved')");
    ASSERT_TRUE(RunUntil([&] { return !stair->HasFlag(zvlib::GameplayEntity::kActive); }, 200));
    ASSERT_TRUE(UntilOn(gp, "windridge"));
    for (int i = 0; i < 60; ++i) Frame();
    const std::vector<uint32_t> gone = Screen();
    int still = 0;
    for (int y = 60; y < 260; y += 2)
        for (int x = 150; x < 370; x += 2)
            if (stair->HitTest(TVec2(float(x), float(y))))
                still += Distance(At(gone, x, y), At(before, x, y)) > 30;
    EXPECT_LT(still, shape / 10);
}

// The grotto washed clear: the goal of washing it closes, the crystals'
// opens, and that one closes when the crystals are sung.
TEST_F(Location02PlayGlTest, TheGrottosGoalClosesOnceItIsWashedAndTheCrystalsGoalFollows) {
    QLNGameplay* gp = OpenSecondLocation();
    ASSERT_TRUE(gp && gp->IsInitialised()) << NewLog();
    ASSERT_TRUE(UntilOn(gp, "whisperingwood", 3000)) << gp->GetStateWord() << NewLog();
    GameplayJournal* journal = gp->GetJournal();
    ASSERT_NE(journal, nullptr);
    RunInLocation(gp,
                  "ActivateScene('mirrortarn'); ActivateScene('crystalpuzzle'); "
                  "ActivateJournalEntry('loc02_journal_grotto'); ShowScene('mirrortarn')");
    ASSERT_TRUE(UntilOn(gp, "mirrortarn")) << SceneName(gp) << NewLog();
    ASSERT_TRUE(journal->HasJournalEntry("loc02_journal_grotto"));
    RunInLocation(gp, "NextEvent('wash_grotto')");
    for (int i = 0; i < 10; ++i) Frame();
    // The area solved, its group's event opens the way in.
    RunInLocation(gp, "NextEvent('grotto_open')");
    str sceneOf;
    zvlib::GameplayArea* enter = gp->FindArea("grottoenter", sceneOf);
    ASSERT_NE(enter, nullptr);
    ASSERT_TRUE(RunUntil([&] { return enter->HasFlag(zvlib::GameplayEntity::kActive); }, 300)) << NewLog();
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_FALSE(journal->HasJournalEntry("loc02_journal_grotto"));
    EXPECT_TRUE(journal->HasJournalEntry("loc02_journal_crystals"));
    RunInLocation(gp, "NextEvent('crystal_solved')");
    ASSERT_TRUE(RunUntil([&] { return !enter->HasFlag(zvlib::GameplayEntity::kActive); }, 300)) << NewLog();
    EXPECT_FALSE(journal->HasJournalEntry("loc02_journal_crystals"));
    EXPECT_TRUE(journal->HasJournalEntry("loc02_journal_firealtar"));
    EXPECT_EQ(NewLog().find("no journal entry"), std::string::npos) << NewLog();
}

// In the crystal grotto, before the crystals are set: each dais says what a
// click there does, the pointing hand and its name under the pointer.
TEST_F(Location02PlayGlTest, TheGrottosDaisesShowThePointingHandAndTheirName) {
    QLNGameplay* gp = OpenSecondLocation();
    ASSERT_TRUE(gp && gp->IsInitialised()) << NewLog();
    ASSERT_TRUE(UntilOn(gp, "whisperingwood", 3000)) << gp->GetStateWord() << NewLog();
    RunInLocation(gp, "ActivateArea('grottoenter'); ActivateScene('crystalpuzzle'); ShowScene('mirrortarn')");
    ASSERT_TRUE(UntilOn(gp, "mirrortarn")) << SceneName(gp) << NewLog();
    for (int i = 0; i < 30; ++i) Frame();
    ClickAt(760, 372);
    ASSERT_TRUE(UntilOn(gp, "crystalpuzzle")) << SceneName(gp) << " " << gp->GetStateWord() << NewLog();
    auto* scene = dynamic_cast<CrystalPuzzleScene*>(gp->GetCurrentScene());
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(scene->IsWaiting());
    zvlib::ToolTip* tip = gp->GetBasicToolTip();
    ASSERT_NE(tip, nullptr);
    for (const char* dais :
         {"crystaldaisgreen", "crystaldaiswhite", "crystaldaisblue", "crystaldaisred", "crystaldaisyellow"}) {
        SCOPED_TRACE(dais);
        zvlib::GameplayArea* area = scene->FindArea(dais);
        ASSERT_NE(area, nullptr);
        // A point of its shape, near the middle of its box.
        const TRect box = area->GetBounds(TDrawSpec());
        std::optional<TPoint> on;
        for (int r = 0; r < 60 && !on; r += 2)
            for (int y = (box.top + box.bottom) / 2 - r; y <= (box.top + box.bottom) / 2 + r && !on; y += 2)
                for (int x = (box.left + box.right) / 2 - r; x <= (box.left + box.right) / 2 + r && !on;
                     x += 2)
                    if (area->HitTest(TVec2(float(x), float(y)))) on = TPoint(x, y);
        ASSERT_TRUE(on.has_value());
        MoveTo(512, 740, 3);
        MoveTo(on->x, on->y, 3);
        ASSERT_TRUE(RunUntil([&] { return CursorShown() == "pointer"; }, 60)) << CursorShown();
        ASSERT_TRUE(RunUntil([&] { return tip->state == zvlib::ToolTip::kVisible; }, 200)) << "no tooltip";
        EXPECT_EQ(std::string(tip->currentText.CStr()), "Crystal dais");
    }
}

// Where the player sees a thing that takes a click, it takes it there: the
// middle of each dais's stone as the grotto's background paints it (the
// crystal's point of the star, 70 px down), and the lit gap between the
// glade's birches, and the steps of the vault stair under its doorway. The
// pointer is the hand there, and a click places the crystal or leads in.
TEST_F(Location02PlayGlTest, WhatIsPaintedTakesThePointerAndTheClickWhereItIsDrawn) {
    QLNGameplay* gp = OpenSecondLocation();
    ASSERT_TRUE(gp && gp->IsInitialised()) << NewLog();
    ASSERT_TRUE(UntilOn(gp, "whisperingwood", 3000)) << gp->GetStateWord() << NewLog();
    zvlib::ToolTip* tip = gp->GetBasicToolTip();
    ASSERT_NE(tip, nullptr);
    struct Case {
        const char* scene;
        const char* area;
        int x, y;
        const char* tooltip;  // null: not looked at
        const char* after;    // "layer:name" shown, or the scene the click leads to
    };
    const Case cases[] = {
        {"crystalpuzzle", "crystaldaisgreen", 512, 207, "Crystal dais", "layer:placed_green"},
        {"crystalpuzzle", "crystaldaiswhite", 308, 356, "Crystal dais", "layer:placed_white"},
        {"crystalpuzzle", "crystaldaisblue", 386, 596, "Crystal dais", "layer:placed_blue"},
        {"crystalpuzzle", "crystaldaisred", 638, 596, "Crystal dais", "layer:placed_red"},
        {"crystalpuzzle", "crystaldaisyellow", 716, 356, "Crystal dais", "layer:placed_yellow"},
        {"mirrortarn", "gladeenter", 180, 420, nullptr, "healingritual"},
        // The vault stair's lowest steps, and the gap between two of them.
        {"keepertower", "vaultdoor", 510, 396, "Stair to the vault", "grimoire"},
        {"keepertower", "vaultdoor", 470, 384, "Stair to the vault", "grimoire"},
    };
    RunInLocation(
        gp,
        "ActivateScene('crystalpuzzle'); ActivateArea('gladeenter'); ActivateScene('healingritual'); "
        "ActivateArea('vaultdoor'); ActivateScene('grimoire')");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        if (SceneName(gp) != c.scene) {
            RunInLocation(gp, std::string("ShowScene('") + c.scene + "')");
            ASSERT_TRUE(UntilOn(gp, c.scene)) << SceneName(gp) << " " << gp->GetStateWord() << NewLog();
            for (int i = 0; i < 30; ++i) Frame();
        }
        MoveTo(512, 740, 3);
        MoveTo(c.x, c.y, 3);
        ASSERT_TRUE(RunUntil([&] { return CursorShown() == "pointer"; }, 60)) << CursorShown();
        if (c.tooltip) {
            ASSERT_TRUE(RunUntil([&] { return tip->state == zvlib::ToolTip::kVisible; }, 200))
                << "no tooltip";
            EXPECT_EQ(std::string(tip->currentText.CStr()), c.tooltip);
        }
        for (int i = 0; i < 20; ++i) Frame();  // the highlight risen
        Shot(Screen(), std::string("painted_") + c.area);
        ClickAt(c.x, c.y);
        const std::string after = c.after;
        if (after.rfind("layer:", 0) == 0) {
            str sceneOf;
            zvlib::GameplayLayer* layer = gp->FindLayer(str(after.substr(6).c_str()), sceneOf);
            ASSERT_NE(layer, nullptr);
            EXPECT_TRUE(RunUntil([&] { return layer->HasFlag(zvlib::GameplayEntity::kActive); }, 120));
            // With the last crystal set the grotto says how the crystals are
            // played.
            if (std::string(c.area) == "crystaldaisyellow") {
                auto conversation = gp->GetConversationController();
                ASSERT_TRUE(RunUntil(
                    [&] { return conversation->GetState() == zvlib::ConversationController::kInfoBox; },
                    120));
                ASSERT_NO_FATAL_FAILURE(CloseTheInfoBox(gp));
            }
        } else {
            EXPECT_TRUE(UntilOn(gp, after)) << SceneName(gp) << " " << gp->GetStateWord() << NewLog();
        }
    }
}

// The first steps by clicks: the moon key's three pieces picked up in the
// clearing, on the ridge and by the tarn; the whole key turned in the tower
// door, which then leads into the tower.
TEST_F(Location02PlayGlTest, TheMoonKeysPiecesAreFoundByClicksAndOpenTheTowerDoor) {
    QLNGameplay* gp = OpenSecondLocation();
    ASSERT_TRUE(gp && gp->IsInitialised()) << NewLog();
    ASSERT_TRUE(UntilOn(gp, "whisperingwood", 3000)) << gp->GetStateWord() << NewLog();
    ASSERT_NO_FATAL_FAILURE(TakeTheKeyAndOpenTheDoor(gp));
    ClickAt(515, 480);
    ASSERT_TRUE(UntilOn(gp, "keepertower")) << SceneName(gp) << " " << gp->GetStateWord() << NewLog();
    const std::string log = NewLog();
    for (const char* bad : kComplaints) EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\n" << log;
}

// Each solved puzzle moves the story on: its completion event (as the
// puzzle fires it) opens the next way, shows what it changed and brings out
// the next stone; the way of magic's ends the location. What the player
// does between the puzzles (a magic cast, a stone found) is done here by
// its event.
TEST_F(Location02PlayGlTest, EachSolvedPuzzleMovesTheStoryOnToTheEnd) {
    QLNGameplay* gp = OpenSecondLocation();
    ASSERT_TRUE(gp && gp->IsInitialised()) << NewLog();
    ASSERT_TRUE(UntilOn(gp, "whisperingwood", 3000)) << gp->GetStateWord() << NewLog();
    // "name" an area, "layer:name" a layer, "item:name" an item; active or not.
    auto active = [&](const std::string& what) {
        str scene;
        if (what.rfind("layer:", 0) == 0) {
            zvlib::GameplayLayer* layer = gp->FindLayer(what.substr(6).c_str(), scene);
            return layer && layer->HasFlag(zvlib::GameplayEntity::kActive);
        }
        if (what.rfind("item:", 0) == 0) {
            zvlib::GameplayItem* item = gp->FindItem(what.substr(5).c_str(), scene);
            return item && item->HasFlag(zvlib::GameplayEntity::kActive);
        }
        zvlib::GameplayArea* area = gp->FindArea(what.c_str(), scene);
        return area && area->HasFlag(zvlib::GameplayEntity::kActive);
    };
    struct Step {
        const char* before;  // the player's part before the puzzle is solved
        const char* solved;  // the event the puzzle fires
        std::vector<std::string> on, off;
    };
    const Step steps[] = {
        {"",
         "fivehornspuzzlecomplete",
         {"layer:hornsawake", "item:airstone_1"},
         {"hornaltar", "item:waterstone_1"}},
        {"ActivateEvent('altar_done')",
         "puzzlecomplete",
         {"layer:tarnfilled", "item:waterstone_1"},
         {"skyenter"}},
        {"ActivateEvent('grotto_open')", "puzzlefinale", {"firealtarenter"}, {"grottoenter", "grottomouth"}},
        {"", "firealtar_complete", {"item:firestone_1"}, {"firealtarenter", "orreryenter"}},
        {"ActivateEvent('brazier_done')", "puzzlecomplete", {"vaultdoor"}, {"orreryenter"}},
        {"", "grimoirepuzzle_complete", {"gladeenter", "layer:grimoire_openbook"}, {"vaultdoor"}},
        {"",
         "healingritual_complete",
         {"layer:gladehealed", "item:aetherstone_1"},
         {"gladeenter", "wayenter"}},
        {"ActivateArea('wayenter'); ActivateScene('wayofmagic')",
         "wayofmagic_complete",
         {"layer:waylit", "layer:wayplaced_air", "layer:wayplaced_earth"},
         {"wayenter"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.solved);
        if (*step.before) RunInLocation(gp, step.before);
        for (int i = 0; i < 5; ++i) Frame();
        RunInLocation(gp, std::string("ActivateEvent('") + step.solved + "')");
        // An area of the scene shown fades out before it is inactive (the
        // crystals' and the rite's ends lead the player out to the tarn).
        ASSERT_TRUE(RunUntil(
            [&] {
                for (const std::string& a : step.on)
                    if (!active(a)) return false;
                for (const std::string& a : step.off)
                    if (active(a)) return false;
                return true;
            },
            3000))
            << NewLog();
        for (const std::string& a : step.off) EXPECT_FALSE(active(a)) << a;
        // A puzzle's event said twice changes nothing more.
        RunInLocation(gp, std::string("ActivateEvent('") + step.solved + "')");
        for (int i = 0; i < 5; ++i) Frame();
        for (const std::string& a : step.on) EXPECT_TRUE(active(a)) << a;
    }
    // The elder's farewell heard out, the location is complete.
    ASSERT_TRUE(RunUntil([&] { return gp->IsLocationFinished(); }, 6000)) << gp->GetStateWord() << NewLog();
    const std::string log = NewLog();
    for (const char* bad : kComplaints) EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\n" << log;
}

// The front end's way into a location: PlayLocation(2) opens the play
// window on the second location and, when the location reports that it is
// complete, records it and leads on to the map. Its waits are a coroutine's
// yields here; the profile is the test's.
TEST_F(Location02PlayGlTest, TheFrontEndsPlayLocationOpensTheSecondLocationAndLeadsOnToTheMap) {
    ASSERT_EQ(Exec("dofile('scripts/mainloop.lua')"), "");
    ASSERT_EQ(Exec("WaitForMessage = function() return coroutine.yield() end\n"
                   "SetCurrentLocation = function(n) gReached = n end\n"
                   "SaveProfile = function() gSaved = true end\n"
                   "gLoop = coroutine.create(function() gNext = PlayLocation(2) end)\n"
                   "local ok, e = coroutine.resume(gLoop); assert(ok, e)"),
              "");
    TModalWindow* top = manager->GetTopModal();
    auto* gp = top ? WindowCast<QLNGameplay>(top->FindChild("gp", -1)) : nullptr;
    ASSERT_NE(gp, nullptr) << NewLog();
    ASSERT_TRUE(gp->IsInitialised());
    EXPECT_EQ(gp->GetLocationNumber(), 2);
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == zvlib::Gameplay::kPlay; }, 400));
    EXPECT_EQ(SceneName(gp), "whisperingwood");

    ASSERT_EQ(
        Exec("local ok, e = coroutine.resume(gLoop, { type = kButtonPress, name = 'locationcomplete' })\n"
             "assert(ok, e)"),
        "");
    EXPECT_EQ(Exec("assert(coroutine.status(gLoop) == 'dead', coroutine.status(gLoop))\n"
                   "assert(gNext == 'map', tostring(gNext)); assert(gReached == 2, tostring(gReached))\n"
                   "assert(gSaved); assert(gameplayinstructions == nil)"),
              "");
}

// The first location done, the map's journey leads to the second, which
// then answers to the pointer with its own name.
TEST_F(Location02PlayGlTest, TheMapShowsTheSecondLocationsNameOnceTheFirstIsDone) {
    ASSERT_EQ(Exec("dofile('scripts/mainloop.lua')"), "");
    data->record.currentLocation = 1;
    data->record.magicsOwned = 1u;
    RegisterPlayerDataFunctions(data);
    ASSERT_EQ(Exec("PushModal('map'); dofile('scripts/map.lua')"), "") << NewLog();
    TModalWindow* top = manager->GetTopModal();
    auto* map = top ? WindowCast<QLNMap>(top->FindChild("worldmap", -1)) : nullptr;
    ASSERT_NE(map, nullptr) << NewLog();
    EXPECT_EQ(map->GetCurrentLocation(), 2);
    // Location 2 stands at (330, 404) on the map; its picture lit once the
    // journey there is over.
    for (int i = 0; i < 250; ++i) Frame();
    MoveTo(330, 404, 20);
    EXPECT_EQ(std::string(map->GetHoverKey().CStr()), "locationheader02");
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(std::string(map->GetTooltipText().CStr()), "The whispering wood");
    MoveTo(478, 506, 20);
    EXPECT_EQ(std::string(map->GetHoverKey().CStr()), "locationheader03unknown");
    const std::string log = NewLog();
    for (const char* bad : kComplaints) EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\n" << log;
}

// The second location is built and started while no frame is drawn (a few
// seconds on a slow machine): meanwhile the system's pointer shows the
// loading cursor, the game's own loading cursor takes over as soon as
// frames are drawn again while the scene loads, and the elder's first line
// waits for the scene: nothing floats over the black.
TEST_F(Location02PlayGlTest, WhileItLoadsThePlayerSeesTheLoadingCursorAndNoLineOverTheBlack) {
    // The game draws its own pointer: the system's is hidden.
    facade->Platform().ShowCursor(false);
    Send(kEventMouseMove, 512, 300);
    QLNGameplay* gp = OpenSecondLocation();
    ASSERT_NE(gp, nullptr) << NewLog();
    ASSERT_TRUE(gp->IsInitialised()) << NewLog();
    TPlatformData& platform = facade->Data();
    const std::shared_ptr<TTexture> loading = TTexture::Get("images/cursors/loading.png");
    ASSERT_NE(loading, nullptr);
    // Built, not started yet: the system's pointer, shown, is the hourglass
    // with its hot spot at its middle.
    EXPECT_TRUE(gp->IsBlockingLoad());
    EXPECT_TRUE(platform.IsCursorVisible());
    EXPECT_EQ(platform.GetCursorImage(), loading);
    EXPECT_EQ(platform.GetCursorHotX(), 16);
    EXPECT_EQ(platform.GetCursorHotY(), 16);
    // Building it took three seconds; the first update starts it.
    now += 3000;
    Frame();
    EXPECT_FALSE(gp->IsBlockingLoad());
    EXPECT_FALSE(platform.IsCursorVisible());
    EXPECT_EQ(platform.GetCursorImage(), nullptr);
    // Loading and fading in: the game's own hourglass at once (the wait is
    // long over), and not a word of the elder's over the black.
    auto brightWords = [&](const std::vector<uint32_t>& px) {
        int n = 0;
        for (int y = 440; y < 540; ++y)
            for (int x = 300; x < 840; ++x) {
                const uint32_t p = At(px, x, y);
                n += Channel(p, 16) > 150 && Channel(p, 8) > 150 && Channel(p, 0) > 150;
            }
        return n;
    };
    int loadingFrames = 0, frames = 0;
    for (; frames < 400 && gp->GetStateWord() != zvlib::Gameplay::kPlay; ++frames) {
        const int state = gp->GetStateWord();
        if (state == zvlib::Gameplay::kLoading || state == zvlib::Gameplay::kFadingIn) {
            ++loadingFrames;
            EXPECT_EQ(CursorShown(), "loading") << "state " << state;
        }
        const std::vector<uint32_t> px = Screen();
        if (frames == 0) Shot(px, "location02_loading");
        EXPECT_EQ(brightWords(px), 0) << "a line over the black in state " << state;
        Frame();
    }
    EXPECT_GT(loadingFrames, 0);
    ASSERT_EQ(gp->GetStateWord(), zvlib::Gameplay::kPlay);
    // With the scene, the elder's line.
    ASSERT_NE(gp->GetConversationController(), nullptr);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(gp->GetConversationController()->GetState(), zvlib::ConversationController::kFloating);
    const std::vector<uint32_t> px = Screen();
    Shot(px, "location02_line");
    EXPECT_GT(brightWords(px), 100);
    // The tower's door takes a click: the pointing hand over it, the arrow
    // over the grass beside it.
    str scene;
    zvlib::GameplayArea* door = gp->FindArea("towerdoor", scene);
    ASSERT_NE(door, nullptr);
    std::optional<TPoint> onDoor;
    for (int y = 300; y < 540 && !onDoor; y += 4)
        for (int x = 450; x < 620 && !onDoor; x += 4)
            if (door->HitTest(TVec2(float(x), float(y)))) onDoor = TPoint(x + 4, y + 8);
    ASSERT_TRUE(onDoor);
    MoveTo(onDoor->x, onDoor->y);
    EXPECT_EQ(CursorShown(), "pointer");
    MoveTo(940, 120);
    EXPECT_EQ(CursorShown(), "default");
}

}  // namespace
}  // namespace velmora::test
