// The test location on the GL device: it loads through the real window
// script, runs to play and shows its hall and HUD; a transition draws the
// fade and the zoom's snapshot, never the live scene; the scenes not shown
// first have their pictures loaded once play starts, or before their scene
// shows when it is opened sooner; and the order in which
// a click is offered: HUD inventory, items from the highest depth down,
// areas from the lowest depth up, and a held inventory over two areas.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/render/TSurfaceTexture.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/adventure/GameplayScene.h"
#include "core/script/lua/TScript.h"
#include "tests/core/script/LuaTestSupport.h"
#include "tests/lib/adventure/GameplayTestSupport.h"
#include "tests/support/AwaitState.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// The colours the location's tool paints.
constexpr uint32_t kHall = 0x3460A0u, kCellar = 0x6E4828u, kHudBackground = 0x1E1E1Eu, kHudEdge = 0xC8AA5Au;

TEST_F(GameplayLocationGl, LoadsRunsToPlayAndShowsTheHallUnderItsHud) {
    TestGameplay* gp = OpenLocation();
    ASSERT_NE(gp, nullptr);
    ASSERT_TRUE(gp->IsInitialised()) << Log();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kStart);
    ASSERT_EQ(gp->GetScenes().size(), 2u);
    ASSERT_TRUE(RunUntil(gp, Gameplay::kPlay)) << gp->GetStateWord() << "\n" << Log();
    ASSERT_NE(gp->GetCurrentScene(), nullptr);
    EXPECT_EQ(gp->GetCurrentScene()->GetName(), str("hall"));
    const auto px = Screen();
    EXPECT_TRUE(Near(At(px, 300, 60), kHall)) << Hex(At(px, 300, 60));
    EXPECT_TRUE(Near(At(px, 40, 600), kHall)) << Hex(At(px, 40, 600));
    EXPECT_TRUE(Near(At(px, 500, 690), kHudEdge)) << Hex(At(px, 500, 690));
    EXPECT_TRUE(Near(At(px, 500, 730), kHudBackground)) << Hex(At(px, 500, 730));
}

TEST_F(GameplayLocationGl, ATransitionDrawsItsFadeAndSnapshotButNeverTheLiveScene) {
    TestGameplay* gp = OpenLocation();
    ASSERT_NE(gp, nullptr);
    ASSERT_TRUE(RunUntil(gp, Gameplay::kPlay)) << Log();
    // A plain change: from the first frame of the fade-out to the end of the
    // fade-in only the black quad is drawn where the scene was; the HUD stays.
    gp->ShowScene("cellar");
    int frames = 0;
    while (gp->GetStateWord() != Gameplay::kPlay && frames < 400) {
        const int state = gp->GetStateWord();
        ASSERT_TRUE(state == Gameplay::kTransition || state == Gameplay::kLoading ||
                    state == Gameplay::kFadingIn)
            << state;
        const auto px = Screen();
        EXPECT_EQ(At(px, 300, 60), 0u)
            << "state " << state << " frame " << frames << ": " << Hex(At(px, 300, 60));
        EXPECT_TRUE(Near(At(px, 500, 730), kHudBackground)) << Hex(At(px, 500, 730));
        Frame();
        ++frames;
    }
    ASSERT_EQ(gp->GetStateWord(), Gameplay::kPlay) << Log();
    EXPECT_GT(frames, 3);
    EXPECT_TRUE(Near(At(Screen(), 300, 60), kCellar));

    // A zoom: the snapshot of the old scene covers the screen at first, so
    // the cellar's colour shows though its background is gone from the live
    // scene at once.
    PointAt(512, 300);
    gp->ShowSceneZoom("hall");
    ASSERT_EQ(gp->GetStateWord(), Gameplay::kTransition);
    GameplayLayer* background = gp->GetCurrentScene()->FindLayer("cellar_bg");
    ASSERT_NE(background, nullptr);
    background->Deactivate(false, nullptr);
    EXPECT_TRUE(Near(At(Screen(), 300, 60), kCellar));
    ASSERT_TRUE(RunUntil(gp, Gameplay::kPlay)) << Log();
    EXPECT_TRUE(Near(At(Screen(), 300, 60), kHall));
}

// A picture of the location by the name its layer asked for.
std::shared_ptr<TSurfaceTexture> Picture(const char* name) {
    return TSurfaceTexture::GetSurfaceTexture(TTexture::Find(name));
}

TEST_F(GameplayLocationGl, TheCellarsPictureWaitsUntilPlayThenLoadsUnseen) {
    TestGameplay* gp = OpenLocation();
    ASSERT_NE(gp, nullptr);
    const auto hall = Picture("images/hall.png"), cellar = Picture("images/cellar.png");
    ASSERT_TRUE(hall && cellar);
    // The hall fades in with its own picture; the cellar's is not decoded.
    ASSERT_TRUE(RunUntil(gp, Gameplay::kTransition)) << Log();
    EXPECT_TRUE(hall->IsLoaded());
    EXPECT_FALSE(cellar->IsLoaded());
    ASSERT_TRUE(RunUntil(gp, Gameplay::kPlay)) << Log();
    // Then it comes while the hall plays, with no visit to the cellar.
    // (The loader's thread is given the time a player's frames would.)
    EXPECT_TRUE(VO50::test::AwaitState(
        [&] {
            if (cellar->IsLoaded()) return true;
            Frame();
            return false;
        },
        std::chrono::milliseconds(10)));
    EXPECT_EQ(gp->GetPreloader().HeldCount(), 0);
    EXPECT_EQ(gp->GetCurrentScene()->GetName(), str("hall"));
    EXPECT_TRUE(Near(At(Screen(), 300, 60), kHall));
    // And it is the cellar's picture that shows there.
    gp->ShowScene("cellar");
    ASSERT_TRUE(RunUntil(gp, Gameplay::kPlay)) << Log();
    EXPECT_TRUE(Near(At(Screen(), 300, 60), kCellar)) << Hex(At(Screen(), 300, 60));
}

TEST_F(GameplayLocationGl, ASceneOpenedAsPlayStartsHasItsPictureBeforeItFadesIn) {
    TestGameplay* gp = OpenLocation();
    ASSERT_NE(gp, nullptr);
    ASSERT_TRUE(RunUntil(gp, Gameplay::kPlay)) << Log();
    const auto cellar = Picture("images/cellar.png");
    ASSERT_NE(cellar, nullptr);
    ASSERT_FALSE(cellar->IsLoaded());
    gp->ShowScene("cellar");
    // Nothing draws the cellar before it fades in: its loading got it there.
    ASSERT_TRUE(RunUntil(gp, Gameplay::kFadingIn)) << Log();
    EXPECT_TRUE(cellar->IsLoaded());
    ASSERT_TRUE(RunUntil(gp, Gameplay::kPlay)) << Log();
    const auto px = Screen();
    EXPECT_TRUE(Near(At(px, 300, 60), kCellar)) << Hex(At(px, 300, 60));
    EXPECT_TRUE(Near(At(px, 40, 600), kCellar)) << Hex(At(px, 40, 600));
    EXPECT_TRUE(Near(At(px, 500, 730), kHudBackground)) << Hex(At(px, 500, 730));
}

// The play window with its click targets recorded instead of carried out,
// so a test sees which one a click chose.
class RoutingGameplay : public TestGameplay {
public:
    static TWindow* Create() { return new RoutingGameplay(); }
    void EquipInventory(str name) override { calls.push_back(std::string("equip ") + name.CStr()); }
    void ItemFound(GameplayItem* item) override {
        calls.push_back(std::string("found ") + item->GetName().CStr());
    }
    void UseInventoryOnArea(GameplayInventory* inventory, GameplayArea* area) override {
        calls.push_back(std::string("use ") + inventory->GetName().CStr() + " on " + area->GetName().CStr());
    }
    // The text the frame's pointer handling chose for the tooltip.
    void UpdateTooltips(GameplayInventory* hovered, bool forceTooltip, const str& tooltip, const TVec2& point,
                        const VO50::TColor& colour) override {
        tooltipText = tooltip;
        TestGameplay::UpdateTooltips(hovered, forceTooltip, tooltip, point, colour);
    }
    std::vector<std::string> calls;
    str tooltipText;
};

// Two items and two areas of the hall overlap at (620, 510): each pair with
// a lower and a higher depth.
const char* const kOverlaps = R"(
local hall = gameplayinstructions.scenes.hall
table.insert(hall.items, { name = "key_item_high", image = "images/key_item.xml", inventory = "key",
                           inventoryparts = { 1 }, x = 610, y = 505, depth = 30 })
table.insert(hall.areas, { name = "floor_low", image = "images/door", x = 560, y = 400, xcenter = 0, ycenter = 0,
                           depth = 10, startactive = true, actualname = "door_name", cursor = "cursor_pointer",
                           events = { default = "low_click", key = "use_low" } })
table.insert(hall.areas, { name = "floor_high", image = "images/door", x = 600, y = 420, xcenter = 0, ycenter = 0,
                           depth = 12, startactive = true, events = { default = "high_click", key = "use_high" } })
gameplayinstructions.events.low_click = "gClicked = (gClicked or '') .. 'low '"
gameplayinstructions.events.high_click = "gClicked = (gClicked or '') .. 'high '"
)";

class GameplayClickOrder : public GameplayLocationGl {
protected:
    void SetUp() override {
        GameplayLocationGl::SetUp();
        manager->RegisterWindowType("RoutingGameplay", &RoutingGameplay::Create);
        ASSERT_EQ(Exec(kOverlaps), "");
        gp = static_cast<RoutingGameplay*>(OpenLocation("RoutingGameplay"));
        ASSERT_NE(gp, nullptr);
        ASSERT_TRUE(RunUntil(gp, Gameplay::kPlay)) << Log();
        scene = gp->GetCurrentScene();
        key = gp->FindInventory("key");
        ASSERT_NE(key, nullptr);
        for (const char* name : {"key_item", "key_item_high"}) {
            GameplayItem* item = scene->FindItem(name);
            ASSERT_NE(item, nullptr) << name;
            if (!item->HasFlag(GameplayEntity::kActive)) item->Activate(false, nullptr);
            item->Load();
        }
        low = scene->FindArea("floor_low");
        high = scene->FindArea("floor_high");
        ASSERT_TRUE(low && high);
        // The scene's flash of its areas runs out first: it lights them too.
        PointAt(1000, 10);
        for (int i = 0; i < 200 && (scene->IsShowAreasPending() || Lit(low) || Lit(high)); ++i) Frame();
        ASSERT_FALSE(Lit(low) || Lit(high));
        PointAt(kX, kY);
    }
    static bool Lit(GameplayArea* area) { return area->HasFlag(GameplayEntity::kHighlighted); }
    // The areas' click events run so far, in turn.
    std::string Clicked() {
        return VO50::test::EvalLua(gp->GetLocationScript()->GetState(), "gClicked or ''");
    }
    // One press at the pointer and the update that handles it.
    void Click() {
        gp->OnMouseDown(TPoint(kX, kY));
        gp->Update();
    }
    // The held inventory's picture over the pointer.
    void Hold() {
        gp->SetHeldInventory(key);
        key->LoadImages();
        key->GetImageSprite().spec.matrix.m[2][0] = float(kX);
        key->GetImageSprite().spec.matrix.m[2][1] = float(kY);
    }
    static constexpr int kX = 620, kY = 510;
    RoutingGameplay* gp = nullptr;
    GameplayScene* scene = nullptr;
    GameplayInventory* key = nullptr;
    GameplayArea* low = nullptr;
    GameplayArea* high = nullptr;
};

TEST_F(GameplayClickOrder, TheHudInventoryComesBeforeItemsAndItemsBeforeAreas) {
    GameplayHud* hud = gp->GetHud();
    if (!hud->ContainsInventory("key")) {
        hud->GetWaitingList().push_back(key);
        hud->AddNewInventory(false, nullptr);
    }
    ASSERT_TRUE(hud->ContainsInventory("key"));
    // An incomplete one only shows its tooltip; the click goes no further.
    key->GetImageSprite().spec.matrix.m[2][0] = float(kX - 10);
    key->GetImageSprite().spec.matrix.m[2][1] = float(kY - 10);
    ASSERT_EQ(hud->GetInventoryAt(TVec2(kX, kY)), key);
    ASSERT_LT(key->GetPartsCounted(), key->GetPartCount());
    Click();
    EXPECT_TRUE(gp->calls.empty());
    EXPECT_EQ(gp->GetPendingEvent(), str(""));
    key->AddPart(1, true);
    // The strip's picture moved over the items and areas.
    key->GetImageSprite().spec.matrix.m[2][0] = float(kX - 10);
    key->GetImageSprite().spec.matrix.m[2][1] = float(kY - 10);
    ASSERT_EQ(hud->GetInventoryAt(TVec2(kX, kY)), key);
    Click();
    EXPECT_EQ(gp->calls, std::vector<std::string>{"equip key"});
    EXPECT_EQ(gp->GetPendingEvent(), str(""));

    hud->RemoveInventory(key);
    gp->calls.clear();
    Click();  // the item of the higher depth
    EXPECT_EQ(gp->calls, std::vector<std::string>{"found key_item_high"});
    EXPECT_EQ(gp->GetPendingEvent(), str(""));

    for (const char* name : {"key_item", "key_item_high"}) scene->FindItem(name)->Deactivate(false, nullptr);
    gp->calls.clear();
    Click();  // the area of the lower depth
    EXPECT_TRUE(gp->calls.empty());
    // Its event ran in the update of the click: the next frame shows it.
    EXPECT_EQ(Clicked(), "low ");
    EXPECT_EQ(gp->GetPendingEvent(), str(""));
    EXPECT_EQ(gp->GetLastClickedArea(), low);
}

// Items are looked for only by a press: over two items lying on the areas
// the lower area lights, names itself and shows its pointer as it does with
// the items gone, while a press there takes the higher item, not the area.
TEST_F(GameplayClickOrder, OverAnItemTheAreaUnderItHoversAndThePressTakesTheItem) {
    ASSERT_TRUE(scene->FindItem("key_item_high")->HitTest(VO50::TDrawSpec(), TVec2(kX, kY)));
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_TRUE(Lit(low));
    EXPECT_FALSE(Lit(high));
    EXPECT_EQ(gp->tooltipText, str("door_name"));
    const int overItem = gp->GetCursorKind();
    Click();
    EXPECT_EQ(gp->calls, std::vector<std::string>{"found key_item_high"});
    EXPECT_EQ(gp->GetPendingEvent(), str(""));
    for (const char* name : {"key_item", "key_item_high"}) scene->FindItem(name)->Deactivate(false, nullptr);
    gp->calls.clear();
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_TRUE(Lit(low));
    EXPECT_FALSE(Lit(high));
    EXPECT_EQ(gp->tooltipText, str("door_name"));
    EXPECT_EQ(gp->GetCursorKind(), overItem);
    EXPECT_EQ(overItem, Gameplay::kCursorPointer);
    Click();
    EXPECT_TRUE(gp->calls.empty());
    // Its event ran in the update of the click: the next frame shows it.
    EXPECT_EQ(Clicked(), "low ");
    EXPECT_EQ(gp->GetPendingEvent(), str(""));
}

TEST_F(GameplayClickOrder, AHeldInventoryLightsTheHigherAreaAndGivesTheClickToTheLower) {
    for (const char* name : {"key_item", "key_item_high"}) scene->FindItem(name)->Deactivate(false, nullptr);
    Hold();
    ASSERT_TRUE(low->OverlapsInventory(*key));
    ASSERT_TRUE(high->OverlapsInventory(*key));
    gp->Update();
    EXPECT_TRUE(high->HasFlag(GameplayEntity::kHighlighted));
    EXPECT_FALSE(low->HasFlag(GameplayEntity::kHighlighted));
    Click();
    EXPECT_EQ(gp->calls, std::vector<std::string>{"use key on floor_low"});
    EXPECT_EQ(gp->GetLastClickedArea(), low);
    EXPECT_EQ(gp->GetCursorKind(), Gameplay::kCursorDefaultBusy);
}

TEST_F(GameplayClickOrder, WithoutInventoryTheLowerOfTwoAreasIsLitAndTakesTheClick) {
    for (const char* name : {"key_item", "key_item_high"}) scene->FindItem(name)->Deactivate(false, nullptr);
    gp->Update();
    EXPECT_TRUE(low->HasFlag(GameplayEntity::kHighlighted));
    EXPECT_FALSE(high->HasFlag(GameplayEntity::kHighlighted));
    Click();
    // Its event ran in the update of the click: the next frame shows it.
    EXPECT_EQ(Clicked(), "low ");
    EXPECT_EQ(gp->GetPendingEvent(), str(""));
}

// The hover glow ends when the pointer can no longer be over the area: its
// scene left (here for itself, reloaded) or a state restored over the
// window. The glow is drawn while the area is highlighted at an alpha above
// 0; it is out on the first frame the scene plays again.
TEST_F(GameplayClickOrder, AHoverGlowEndsWithItsSceneAndWithARestore) {
    // Out of the way for good: an item still enabled is active again after
    // a restore, and a press on it would take it, not the area.
    for (const char* name : {"key_item", "key_item_high"}) {
        scene->FindItem(name)->Disable(false, nullptr);
        scene->FindItem(name)->Deactivate(false, nullptr);
    }
    const auto glowing = [&] { return Lit(low) && low->GetTransform()->GetAlpha() > 0.0f; };
    for (const char* how : {"scene", "restore"}) {
        SCOPED_TRACE(how);
        PointAt(kX, kY);
        for (int i = 0; i < 100 && !(glowing() && low->GetTransform()->GetAlpha() > 0.5f); ++i) Frame();
        ASSERT_TRUE(glowing());
        PointAt(1000, 10);
        if (std::string(how) == "scene") {
            ASSERT_EQ(luaL_dostring(gp->GetLocationScript()->GetState(), "ShowScene('hall')"), 0);
            ASSERT_TRUE(RunUntil(gp, Gameplay::kPlay)) << Log();
        } else {
            gp->SaveState(false);
            const std::vector<uint8_t> saved = gp->GetStateStream();
            ASSERT_TRUE(gp->LoadState(saved.data(), saved.size())) << Log();
        }
        EXPECT_FALSE(glowing()) << low->GetTransform()->GetAlpha();
        // Under the pointer again, it glows again.
        PointAt(kX, kY);
        for (int i = 0; i < 100 && !glowing(); ++i) Frame();
        EXPECT_TRUE(glowing());
    }
}

// --- names that find nothing --------------------------------------------------------------

TEST_F(GameplayInPlay, AnUnknownSceneIsReportedAndTheCurrentSceneStays) {
    TestGameplay* gp = Start("timescenetransition = 100");
    ASSERT_NE(gp, nullptr);
    GameplayScene* hall = gp->GetCurrentScene();
    ASSERT_NE(hall, nullptr);
    for (const char* how : {"ShowScene", "ShowSceneZoom"}) {
        SCOPED_TRACE(how);
        const std::string code = std::string(how) + "('nowhere')";
        ASSERT_EQ(luaL_dostring(gp->GetLocationScript()->GetState(), code.c_str()), 0);
        EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
        EXPECT_EQ(gp->GetCurrentScene(), hall);
        EXPECT_EQ(gp->GetNextScene(), str(""));
        EXPECT_EQ(gp->GetTransitionTransform().GetAlpha(), 0.0f);  // no snapshot taken
        gp->Update();
        EXPECT_EQ(gp->GetCurrentScene(), hall);
    }
    EXPECT_NE(
        Log().find("ERROR:Cannot find scene 'nowhere'; asked for by the location of gameplayinstructions   "
                   "FILE:gameplay LINE:"),
        std::string::npos)
        << Log();
    int code = 0;
    EXPECT_FALSE(facade->Data().IsQuitPosted(&code));
}

TEST_F(GameplayWindow, AMissingOrUnknownActiveSceneIsReportedAndTheFirstSceneShows) {
    for (const char* active : {"", "active_scene = 'attic'"}) {
        SCOPED_TRACE(active);
        ASSERT_EQ(
            Exec(std::string("gameplayinstructions = { conversations = {}, scenes = { hall = { entities = {} "
                             "} }, ") +
                 active + " }"),
            "");
        TestGameplay* gp = Open(WindowTable(""));
        ASSERT_NE(gp, nullptr);
        ASSERT_TRUE(gp->IsInitialised()) << Log();
        ASSERT_NE(gp->GetCurrentScene(), nullptr);
        EXPECT_EQ(gp->GetCurrentScene()->GetName(), str("hall"));
        gp->Update();
        EXPECT_EQ(gp->GetStateWord(), Gameplay::kLoading);
        EXPECT_EQ(gp->GetCurrentScene()->GetName(), str("hall"));
        ASSERT_EQ(Exec("PopModal('play')"), "");
    }
    EXPECT_NE(Log().find("ERROR:Cannot find active scene ''."), std::string::npos) << Log();
    EXPECT_NE(Log().find("ERROR:Cannot find active scene 'attic'."), std::string::npos) << Log();
}

TEST_F(GameplayWindow, TheScriptsLogToggleSurvivesAnOlderWindowAndGoesWithItsOwn) {
    ASSERT_EQ(Exec(kInstructions), "");
    auto* older = new TestGameplay();
    auto* newer = new TestGameplay();
    ASSERT_EQ(Exec("function ToggleConversationLog() end"), "");
    delete older;  // as a deferred destruction ends it after the newer one exists
    EXPECT_EQ(Eval("type(ToggleConversationLog)"), "function");
    EXPECT_EQ(Eval("type(GameplayActivateEvent)"), "function");
    delete newer;
    EXPECT_EQ(Eval("type(ToggleConversationLog)"), "nil");
    EXPECT_EQ(Eval("type(GameplayActivateEvent)"), "nil");
}

}  // namespace
}  // namespace zvlib::test
