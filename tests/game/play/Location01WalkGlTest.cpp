// The first location played from its start to its finish by clicks alone,
// as a new player meets it: the welcome, the tutorials as they come, both
// halves of the amber spire, the spire set on its plinth, Ysolde's gift in
// the magic dialog, the earth magic charged on the journal's magic tab, the
// broken path mended with it, the farewell and the location's end. Half
// way the player leaves for the menu (the location is saved on exit) and a
// new play window carries on from the saved state.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/FileNames.h"
#include "game/base/QLNPlayerData.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalMagicTab.h"
#include "game/journal/JournalTabButton.h"
#include "game/magic/JournalMagicColor.h"
#include "game/magic/MagicFlow.h"
#include "game/play/MagicDialog.h"
#include "game/play/QLNConversationController.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "game/play/QLNHintButton.h"
#include "game/play/QLNMagicInventory.h"
#include "game/play/GameplayHint.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/adventure/GameplayTutorialController.h"
#include "lib/widgets/KTButton.h"
#include "tests/game/play/MagicBoardSolver.h"
#include "tests/game/play/ScriptedPlayer.h"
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

const fs::path kAssets = fs::path(ZV_SOURCE_DIR) / "assets";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program's dofile reads its own files; here the assets folder.
int AssetsDoFile(lua_State* L) {
    const std::string name = luaL_checkstring(L, 1);
    if (name.find("..") != std::string::npos) return luaL_error(L, "dofile: bad name %s", name.c_str());
    const std::string code = ReadAll(kAssets / name);
    if (code.empty()) return luaL_error(L, "dofile: the script %s cannot be read", name.c_str());
    const int base = lua_gettop(L);
    if (luaL_loadbuffer(L, code.data(), code.size(), name.c_str()) != 0) return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - base;
}

int Channel(uint32_t p, int shift) {
    return int((p >> shift) & 0xFF);
}

// Pixels of the rectangle that pass the test.
int Count(const std::vector<uint32_t>& px, int x0, int y0, int x1, int y1,
          const std::function<bool(uint32_t)>& test) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (test(px[size_t(y) * 1024 + size_t(x)] & 0xFFFFFFu)) ++n;
    return n;
}

// The tutorial scrolls' brown ink.
bool Ink(uint32_t p) {
    const int r = Channel(p, 16), g = Channel(p, 8), b = Channel(p, 0);
    return r < 110 && r >= g && g >= b && r > b + 20;
}

bool Amber(uint32_t p) {
    return Channel(p, 16) > 180 && Channel(p, 8) > 90 && Channel(p, 0) < 90;
}

// The tutorials' bits: their order in the location's list.
enum TutorialBit : int {
    kPortal,
    kOpenJournal,
    kItem,
    kHint,
    kHintSelect,
    kItemTwo,
    kInventory,
    kSolve,
    kChargeMagic,
    kPickupMagic,
    kUseMagic
};

class Location01WalkGlTest : public ScriptedPlayer<zvlib::test::GameplayLocationGl> {
protected:
    void SetUp() override {
        GameplayLocationGl::SetUp();
        manager->RegisterWindowType("Gameplay", &QLNGameplay::Create);
        manager->RegisterWindowType("GameplayHud", &QLNGameplayHud::Create);
        manager->RegisterWindowType("HintButton", &QLNHintButton::Create);
        manager->RegisterWindowType("TabButton", &JournalTabButton::Create);
        manager->RegisterWindowType("GameplayJournal", &GameplayJournal::Create);
        for (const auto& entry : fs::recursive_directory_iterator(kAssets))
            if (entry.is_regular_file())
                AddFile(fs::relative(entry.path(), kAssets).generic_string(), entry.path());
        ASSERT_TRUE(strings.LoadFile("strings.xml"));
        // The player: a profile in a temporary "user:" folder.
        fs::create_directories(UserDir());
        SetFileFolders(str(UserDir().c_str()), str(), str());
        ASSERT_EQ(Exec("CreateNewUser('Ann')"), "");
        data = new QLNPlayerData();
        lua_pushcfunction(L, &AssetsDoFile);
        lua_setfield(L, LUA_GLOBALSINDEX, "dofile");
        // The main script's side of the end: the front end asks to move on.
        ASSERT_EQ(Exec("function LocationComplete() gMoveOn = (gMoveOn or 0) + 1 end"), "");
        RunMainLoop();
        logBefore = Log().size();
    }
    void TearDown() override {
        Exec("PopModal('location')");
        delete data;
        SetFileFolders(str(), str(), str());
        GameplayLocationGl::TearDown();
    }
    // The first location opened as the front end opens it: its script run,
    // then its play window made; in play once it has faded in.
    QLNGameplay* OpenFirstLocation() {
        EXPECT_EQ(Exec("PushModal('location'); dofile('scripts/play/playwindow.lua'); "
                       "dofile(kLocationScripts[1]); MakeDialog { LocationPlayWindow(1) }"),
                  "");
        TModalWindow* top = manager->GetTopModal();
        gp = top ? WindowCast<QLNGameplay>(top->FindChild("gp", -1)) : nullptr;
        play = gp;
        if (!gp || !gp->IsInitialised() || gp->IsFailed()) {
            ADD_FAILURE() << "the play window did not open: " << NewLog();
            return nullptr;
        }
        EXPECT_TRUE(Await("the first scene in play", [&] {
            return gp->GetStateWord() != Gameplay::kStart && gp->GetStateWord() != Gameplay::kLoading &&
                   gp->GetStateWord() != Gameplay::kFadingIn && gp->GetStateWord() != Gameplay::kTransition;
        }));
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
    std::string NewLog() const { return Log().substr(logBefore); }
    fs::path UserDir() const { return fs::path(prefsFolder.Dir()) / "user"; }
    static void Shot(const std::vector<uint32_t>& px, const char* name) {
        if (const char* folder = std::getenv("ZV_PLAY_SHOTS"))
            zvlib::test::WriteScreenPng(px, kW, kH, std::string(folder) + "/" + name + ".png");
    }
    bool Shown(int bit) const { return (data->record.tutorialsShown >> bit) & 1u; }
    std::string Tutorial() const {
        auto* t = gp ? gp->GetTutorialController() : nullptr;
        return t ? t->GetCurrentName().CStr() : "";
    }
    int ConversationState() const {
        auto c = gp ? gp->GetConversationController() : nullptr;
        return c ? c->GetState() : -1;
    }
    bool InScene(const char* name) const {
        return gp->GetCurrentScene() && gp->GetCurrentScene()->GetName() == str(name);
    }
    // A tutorial pop-up is up and has come to rest.
    ::testing::AssertionResult AwaitTutorial(const char* name) {
        return Await(std::string("the tutorial ") + name, [&] {
            auto* t = gp->GetTutorialController();
            // Its input waits while a line floats: the player reads it out.
            return gp->GetStateWord() == 3 && Tutorial() == name && t && !t->IsBusy() &&
                   ConversationState() == ConversationController::kIdle;
        });
    }
    // The lines of a conversation read out to their end (they float and go
    // by themselves).
    ::testing::AssertionResult AwaitConversationEnd(const char* what) {
        return Await(
            std::string("the end of ") + what,
            [&] { return ConversationState() == ConversationController::kIdle; }, 4000);
    }
    ::testing::AssertionResult AwaitPlay(const char* what) {
        return Await(
            what, [&] { return gp->GetStateWord() == Gameplay::kPlay; }, 4000);
    }
    ::testing::AssertionResult AwaitScene(const char* scene) {
        return Await(std::string("the scene ") + scene + " in play", [&] {
            return InScene(scene) && gp->GetStateWord() != Gameplay::kTransition &&
                   gp->GetStateWord() != Gameplay::kLoading && gp->GetStateWord() != Gameplay::kFadingIn;
        });
    }
    // Idle time in steps of step ms (the clock is the test's).
    void Idle(int ms, int step = 100) {
        for (; ms > 0; ms -= step) {
            now += uint32_t(step - 20);
            Frame();
        }
    }
    QLNGameplayHud* Hud() const { return dynamic_cast<QLNGameplayHud*>(gp->GetHud()); }
    // The hint meter's middle, as its hit test takes it.
    std::optional<Point> HintPoint() {
        QLNGameplayHud* hud = Hud();
        for (int y = 700; y < 768; y += 2)
            for (int x = 60; x < 160; x += 2)
                if (hud->HintButtonHitTest(TVec2(float(x + 8), float(y + 8)), false))
                    return Point(x + 8, y + 8);
        return std::nullopt;
    }
    // The star's turning point, from the HUD's description (796 + 110,
    // 550 + 110).
    static Point StarPoint() { return Point(906, 660); }

    QLNPlayerData* data = nullptr;
    QLNGameplay* gp = nullptr;
    size_t logBefore = 0;
};

TEST_F(Location01WalkGlTest, ANewPlayerWalksTheFirstLocationToItsEndWithASaveAndRestoreOnTheWay) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(InScene("greengrotto"));

    // The elder's welcome floats over the grotto and goes by itself.
    ASSERT_EQ(ConversationState(), ConversationController::kFloating);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));

    // "Click the cave mouth": the portal tutorial waits for just that.
    ASSERT_TRUE(AwaitTutorial("tutorial_portal"));
    Frames(40);
    const std::vector<uint32_t> portalShot = Screen();
    Shot(portalShot, "walk00_tutorial");
    // Its text in brown ink on the scroll (340 x 130 round (300, 200)),
    // none of it spilling beside the scroll.
    const int onScroll = Count(portalShot, 145, 150, 455, 250, Ink);
    EXPECT_GT(onScroll, 300);
    EXPECT_LT(Count(portalShot, 0, 130, 135, 260, Ink) + Count(portalShot, 465, 130, 620, 260, Ink),
              onScroll / 20);
    ASSERT_TRUE(ClickArea("cavernenter"));
    ASSERT_TRUE(AwaitScene("crystalcavern"));
    EXPECT_TRUE(Shown(kPortal));

    // The spirit calls from the cavern; the cavern holds play meanwhile.
    ASSERT_TRUE(AwaitConversationEnd("the spirit's call"));

    // The journal tutorial: the book opens the goals page, its close
    // button shuts it.
    ASSERT_TRUE(AwaitTutorial("tutorial_openjournal"));
    ASSERT_TRUE(ClickButton("book"));
    ASSERT_TRUE(Await("the journal open", [&] { return gp->GetStateWord() == 10; }));
    EXPECT_TRUE(Shown(kOpenJournal));
    ASSERT_TRUE(Await("the journal's close button", [&] { return ButtonPoint("closebutton").has_value(); }));
    Frames(30);
    ASSERT_TRUE(ClickButton("closebutton"));
    ASSERT_TRUE(Await("the journal closed", [&] { return gp->GetStateWord() != 10; }));

    // The first half of the spire.
    ASSERT_TRUE(AwaitTutorial("tutorial_item"));
    ASSERT_TRUE(ClickItem("amberspire_1"));
    zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
    ASSERT_NE(spire, nullptr);
    ASSERT_TRUE(Await("the first half in the strip", [&] { return spire->GetPartsFound()[0]; }));
    EXPECT_TRUE(Shown(kItem));
    // The hint tutorial comes next once the half has landed; wait for it,
    // then leave for the menu.
    ASSERT_TRUE(AwaitTutorial("tutorial_hint"));

    // --- leave for the menu and come back ---
    LeaveToMenu();
    ASSERT_NE(OpenFirstLocation(), nullptr);
    spire = gp->FindInventory("amberspire");
    ASSERT_NE(spire, nullptr);
    // Where the player was: the cavern, one half found and gone from its
    // floor, the other still there; the first three tutorials done.
    EXPECT_TRUE(InScene("crystalcavern")) << SceneName() << NewLog();
    ASSERT_EQ(spire->GetPartsFound().size(), 2u);
    EXPECT_TRUE(spire->GetPartsFound()[0]);
    EXPECT_FALSE(spire->GetPartsFound()[1]);
    str scene;
    ASSERT_NE(gp->FindItem("amberspire_1", scene), nullptr);
    EXPECT_TRUE(gp->FindItem("amberspire_1", scene)->HasFlag(GameplayEntity::kComplete));
    EXPECT_FALSE(gp->FindItem("amberspire_2", scene)->HasFlag(GameplayEntity::kComplete));
    EXPECT_TRUE(Shown(kPortal) && Shown(kOpenJournal) && Shown(kItem));
    EXPECT_FALSE(Shown(kHint));
    // The half shows in the strip, amber on the band.
    Frames(60);
    const std::vector<uint32_t> restored = Screen();
    Shot(restored, "walk01_restored");
    EXPECT_GT(Count(restored, 230, 660, 760, 760, Amber), 150);

    // The hint: the meter is charged for the lesson; a click on it, then
    // on the spire in the strip, shows where the other half lies.
    ASSERT_TRUE(AwaitTutorial("tutorial_hint"));
    ASSERT_TRUE(Await(
        "the hint meter charged", [&] { return Hud()->GetHintMeter()->IsCharged(); }, 4000));
    const auto hint = HintPoint();
    ASSERT_TRUE(hint.has_value());
    ClickPoint(*hint);
    ASSERT_TRUE(AwaitTutorial("tutorial_hintselect"));
    ASSERT_TRUE(ClickStrip("amberspire"));
    ASSERT_TRUE(AwaitTutorial("tutorial_itemtwo"));
    // Presses wait for the hint's trail to land on the half.
    ASSERT_TRUE(Await("the hint's trail landed", [&] { return !gp->IsHintTrailFlying(); }));
    ASSERT_TRUE(ClickItem("amberspire_2"));
    ASSERT_TRUE(Await("the spire whole", [&] { return spire->GetPartsFound()[1]; }));
    EXPECT_TRUE(Shown(kHint) && Shown(kHintSelect) && Shown(kItemTwo));
    // "The spire is whole again!"
    ASSERT_TRUE(AwaitPlay("play after the second half"));
    ASSERT_TRUE(AwaitConversationEnd("the spire-whole line"));
    ASSERT_TRUE(AwaitPlay("play after the spire-whole line"));

    // Into the inner chamber; the spire from the strip onto the plinth.
    ASSERT_TRUE(ClickArea("innerchamber"));
    ASSERT_TRUE(AwaitScene("crystalpuzzle"));
    ASSERT_TRUE(AwaitTutorial("tutorial_inventory"));
    ASSERT_TRUE(ClickStrip("amberspire"));
    ASSERT_TRUE(AwaitTutorial("tutorial_solve"));
    ASSERT_TRUE(ClickArea("plinth"));
    str sceneOfPlinth;
    zvlib::GameplayArea* plinth = gp->FindArea("plinth", sceneOfPlinth);
    ASSERT_NE(plinth, nullptr);
    ASSERT_TRUE(Await("the plinth complete", [&] { return plinth->HasFlag(GameplayEntity::kComplete); }));

    // Ysolde wakes and speaks; then her gift in the magic dialog.
    QLNConversationController* conversations = gp->GetMagicConversations();
    ASSERT_NE(conversations, nullptr);
    MagicDialog& dialog = conversations->GetMagicDialog();
    ASSERT_TRUE(Await(
        "the magic dialog open", [&] { return dialog.GetState() == MagicDialog::kOpen; }, 4000));
    Frames(20);
    const std::vector<uint32_t> dialogShot = Screen();
    Shot(dialogShot, "walk02_magicdialog");
    // The dialog's dark panel inside its gilded frame, the scene darkened
    // round it, the spirit's line in cream on the panel.
    auto panel = [](uint32_t p) {
        return Channel(p, 16) < 70 && Channel(p, 16) >= Channel(p, 8) && Channel(p, 8) >= Channel(p, 0);
    };
    EXPECT_GT(Count(dialogShot, 560, 400, 790, 420, panel), 230 * 20 * 8 / 10);
    auto cream = [](uint32_t p) {
        return Channel(p, 16) > 200 && Channel(p, 8) > 190 && Channel(p, 0) > 150;
    };
    EXPECT_GT(Count(dialogShot, 572, 212, 772, 402, cream), 200);
    ASSERT_TRUE(ClickButton("pentagramdialogok"));
    // The emblem bobs, flies to its gem, and the gem is revealed: owned.
    ASSERT_TRUE(Await(
        "the earth magic owned", [&] { return (data->record.magicsOwned & 1u) != 0; }, 4000));
    ASSERT_TRUE(Await(
        "the dialog closed", [&] { return dialog.GetState() == MagicDialog::kHidden; }, 4000));

    // The star pulses; its tutorial asks to charge the magic in the journal.
    ASSERT_TRUE(AwaitTutorial("tutorial_chargemagic"));
    ClickPoint(StarPoint());
    ASSERT_TRUE(Await("the journal open on the magic tab", [&] {
        return gp->GetStateWord() == 10 && gp->GetJournal()->GetMagicTab() &&
               gp->GetJournal()->GetMagicTab()->visible;
    }));
    JournalMagicTab* tab = gp->GetJournal()->GetMagicTab();
    // The tab's own tutorial: a click on the start tile.
    ASSERT_TRUE(Await(
        "the board's tutorial", [&] { return tab->state == JournalMagicTab::kTutorial; }, 3000));
    Frames(40);
    const std::vector<uint32_t> tabTutorial = Screen();
    Shot(tabTutorial, "walk03_tabtutorial");
    // Its scroll round (512, 600) once unrolled: the text on it, none above
    // it over the board.
    const int onTabScroll = Count(tabTutorial, 362, 565, 662, 635, Ink);
    EXPECT_GT(onTabScroll, 600);
    EXPECT_LT(Count(tabTutorial, 220, 515, 500, 545, Ink), onTabScroll / 10);
    {
        const TVec2 start = tab->CellScreenPoint(tab->Board().startCell);
        ClickPoint(Point(int(start.x), int(start.y)));
    }
    ASSERT_TRUE(Await(
        "the board ready", [&] { return tab->state == JournalMagicTab::kIdle && !tab->pentagramAnimating; },
        3000));
    const std::vector<uint32_t> boardShot = Screen();
    Shot(boardShot, "walk03_journal");
    // The open book's cream page, and the board's tiles: earth's green
    // pipes over the night-blue page of the tab.
    auto creamPage = [](uint32_t p) {
        return Channel(p, 16) > 200 && Channel(p, 8) > 190 && Channel(p, 0) > 150;
    };
    EXPECT_GT(Count(boardShot, 60, 300, 200, 600, creamPage), 140 * 300 * 9 / 10);
    {
        int x0 = 1024, y0 = 768, x1 = 0, y1 = 0;
        for (const auto& t : tab->Board().Tiles()) {
            const TVec2 p = tab->CellScreenPoint(MagicCell{t->column, t->row});
            x0 = std::min(x0, int(p.x) - 24), y0 = std::min(y0, int(p.y) - 24);
            x1 = std::max(x1, int(p.x) + 24), y1 = std::max(y1, int(p.y) + 24);
        }
        ASSERT_LT(x0, x1);
        auto green = [](uint32_t p) {
            return Channel(p, 8) > 150 && Channel(p, 8) > Channel(p, 16) + 50 &&
                   Channel(p, 8) > Channel(p, 0) + 50;
        };
        EXPECT_GT(
            Count(boardShot, std::max(x0, 0), std::max(y0, 0), std::min(x1, 1024), std::min(y1, 768), green),
            int(tab->Board().Tiles().size()) * 60);
    }

    // Turn by turn, each computed afresh from the tab's model.
    for (int guard = 0; guard < 64 && tab->state != JournalMagicTab::kSolved && !tab->puzzleSolved; ++guard) {
        const auto turns = BoardSolver::Turns(*tab);
        ASSERT_FALSE(turns.empty()) << "the board has no solution";
        bool clicked = false;
        for (const auto& [cell, n] : turns) {
            if (n == 0) continue;
            const TVec2 p = tab->CellScreenPoint(MagicCell{cell.first, cell.second});
            ClickPoint(Point(int(p.x), int(p.y)), 1);
            ASSERT_TRUE(Await("the tile turned", [&] { return tab->state != JournalMagicTab::kBusy; }));
            clicked = true;
            break;
        }
        if (!clicked) break;
    }
    EXPECT_TRUE(tab->puzzleSolved || tab->state == JournalMagicTab::kSolved)
        << "not solved: state " << tab->state;
    ASSERT_TRUE(Await(
        "the journal closed after the finale", [&] { return gp->GetStateWord() != 10; }, 6000));
    EXPECT_TRUE(Hud()->GetChargedMask() & 1u);
    EXPECT_TRUE(Shown(kChargeMagic));

    // Out to the grotto, up to the outcropping.
    ASSERT_TRUE(AwaitPlay("play after the journal"));
    ASSERT_TRUE(ClickArea("chamberexit"));
    ASSERT_TRUE(AwaitScene("crystalcavern"));
    ASSERT_TRUE(AwaitPlay("play in the cavern"));
    ASSERT_TRUE(ClickArea("cavernexit"));
    ASSERT_TRUE(AwaitScene("greengrotto"));
    ASSERT_TRUE(AwaitPlay("play in the grotto"));
    ASSERT_TRUE(ClickArea("outcroppingpath"));
    ASSERT_TRUE(AwaitScene("rockyoutcropping"));

    // The charged magic taken from its gem and cast on the broken path.
    ASSERT_TRUE(AwaitTutorial("tutorial_pickupmagic"));
    ASSERT_TRUE(ClickButton("magic_earth"));
    ASSERT_TRUE(AwaitTutorial("tutorial_usemagic"));
    ASSERT_TRUE(ClickArea("brokenpath"));
    str sceneOfPath;
    zvlib::GameplayArea* path = gp->FindArea("brokenpath", sceneOfPath);
    ASSERT_NE(path, nullptr);
    ASSERT_TRUE(Await(
        "the path mended", [&] { return path->HasFlag(GameplayEntity::kComplete); }, 3000));

    // The farewell, then the end: the record says the first location is
    // done and the play window asks the front end to move on.
    ASSERT_TRUE(Await(
        "the location finished", [&] { return gp->IsLocationFinished(); }, 6000));
    Frames(5);
    EXPECT_EQ(data->record.currentLocation, 1u);
    EXPECT_EQ(Exec("assert(gMoveOn == 1, tostring(gMoveOn))"), "");
    EXPECT_TRUE(Shown(kPickupMagic) && Shown(kUseMagic));
}

}  // namespace
}  // namespace velmora::test
