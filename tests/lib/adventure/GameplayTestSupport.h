#pragma once

// The play window over the real window script, for the adventure core's
// tests: a test subclass with the game's entity keys, a location table
// built from parts, and fixtures that open it and click in it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/Settings.h"
#include "core/foundation/TPlatformEvent.h"
#include "core/foundation/TStringTable.h"
#include "core/platform/TGameState.h"
#include "core/script/lua/Lua.h"
#include "core/script/lua/TScript.h"
#include "core/script/text/TRendererGlyphDevice.h"
#include "core/script/text/TZvMiniVecDraw.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "lib/adventure/Gameplay.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayAreaTooltip.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/adventure/GameplayParticle.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/adventure/GameplayText.h"
#include "lib/frame/TransformManager.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/LibraryWindowTypes.h"
#include "lib/widgets/Settings.h"
#include "tests/core/render/support/TextureTestSupport.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/frame/HeartbeatSupport.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace zvlib::test {

using namespace VO50;

inline std::vector<std::string> gEntityLog;

// Makes a scene's entities as the game does, from its lists "items",
// "areatooltips", "areas", "layers", "text" and "particles" with the
// description tables of "entityinfo"; the recording entities of a list
// "entities" come first.
class GameKeysFactory : public RecordingFactory {
public:
    GameKeysFactory() : RecordingFactory(&gEntityLog) {}
    void CreateEntities(std::vector<std::shared_ptr<GameplayEntity>>& out, const VO50::TLuaTable& scene,
                        const VO50::TLuaTable& info) override {
        if (std::unique_ptr<VO50::TLuaTable> list{scene.GetTable("entities")})
            RecordingFactory::CreateEntities(out, scene, info);
        auto each = [&](const char* key, auto make) {
            std::unique_ptr<VO50::TLuaTable> list(scene.GetTable(key));
            for (int i = 1; list; ++i) {
                std::unique_ptr<VO50::TLuaTable> e(list->GetTableAt(i));
                if (!e) break;
                out.push_back(make(*e));
            }
        };
        auto infoOf = [&](const char* key) {
            std::unique_ptr<VO50::TLuaTable> t(info.GetTable(key));
            return t ? std::move(t) : std::make_unique<VO50::TLuaTable>(info);
        };
        const auto items = infoOf("iteminfo"), areas = infoOf("areainfo"), layers = infoOf("layerinfo"),
                   texts = infoOf("textinfo");
        each("items", [&](auto& e) { return std::make_shared<GameplayItem>(e, *items); });
        each("areatooltips", [&](auto& e) { return std::make_shared<GameplayAreaTooltip>(e); });
        each("areas", [&](auto& e) { return std::make_shared<GameplayArea>(e, *areas); });
        each("layers", [&](auto& e) { return std::make_shared<GameplayLayer>(e, *layers); });
        each("text", [&](auto& e) { return std::make_shared<GameplayText>(e, *texts); });
        each("particles", [&](auto& e) { return std::make_shared<GameplayParticle>(e); });
    }
};

// The play window as a game would derive it: its factory takes the game's
// keys, a saved stream set beforehand is restored at the start, and a
// button "dialogok" among its windows becomes the info box's button,
// disabled and unseen until a box shows it.
class TestGameplay : public Gameplay {
public:
    static TWindow* Create() { return new TestGameplay(); }
    void PostChildrenInit(VO50::TWindowStyle* style) override {
        Gameplay::PostChildrenInit(style);
        KTButton* ok = WindowCast<KTButton>(FindChild("dialogok", -1));
        const auto controller = GetConversationController();
        if (!ok || !controller) return;
        ok->Enable(false, false);
        ok->SetAlpha(0.0f);
        controller->SetBoxButton(ok);
    }
    bool RestoreLocationState() override {
        if (savedState.empty()) return false;
        LoadState(savedState.data(), savedState.size());
        return true;
    }
    std::shared_ptr<GameplayFactory> CreateFactory() override { return std::make_shared<GameKeysFactory>(); }
    // What the next window made restores.
    static inline std::vector<uint8_t> savedState;
};

inline const char* const kInstructions =
    "gameplayinstructions = { conversations = {}, scenes = { hall = { entities = {} } }, "
    "events = { start = 'gStarted = true' }, initial_event = 'start', active_scene = 'hall' }";

inline const char* const kHud =
    "GameplayHud { name = 'hud', background = { image = 'hud_bg.png' }, foreground = { image = 'hud_fg.png' "
    "}, "
    "progressbar = { image = 'hud_bar.png' }, inventorybounds = { x = 0, y = 700, w = 1024, h = 68 } }";

inline std::string WindowTable(const std::string& omit) {
    const char* keys[][2] = {{"characterinfo", "{}"},
                             {"sceneinfo", "{}"},
                             {"playlist", "{ location03 = {} }"},
                             {"entityinfo", "{}"},
                             {"animatedcursorinfo", "{}"}};
    std::string t = "TestGameplay { name = 'gp', locationnumber = 3, " + std::string(kHud);
    for (auto& kv : keys)
        if (omit != kv[0]) t += std::string(", ") + kv[0] + " = " + kv[1];
    return t + " }";
}

class GameplayWindow : public HeartbeatFixture {
protected:
    void TearDown() override {
        TestGameplay::savedState.clear();
        HeartbeatFixture::TearDown();
    }
    void SetUp() override {
        HeartbeatFixture::SetUp();
        RegisterLibraryWindowTypes();
        manager->RegisterWindowType("TestGameplay", &TestGameplay::Create);
        manager->RegisterWindowType("GameplayHud", &GameplayHud::Create);
    }
    TestGameplay* Open(const std::string& table) {
        EXPECT_EQ(Exec("PushModal('play'); MakeDialog { " + table + " }"), "");
        TModalWindow* top = manager->GetTopModal();
        return top ? WindowCast<TestGameplay>(top->FindChild("gp", -1)) : nullptr;
    }
    uint32_t now = 16;
};

// A location in play with the pointer at a settable place, over the real
// settings (their cursor overlay controller) and the game-state store.
class GameplayInPlay : public GameplayWindow {
protected:
    void SetUp() override {
        GameplayWindow::SetUp();
        SetSetting("encryptionkey", "UGxheUtleQ");
        new Settings(str(prefsFolder.Dir().c_str()));
        ASSERT_EQ(Exec(kInstructions), "");
        ASSERT_EQ(Exec("function ShowPauseDialog() gPauseDialogs = (gPauseDialogs or 0) + 1 end"), "");
    }
    void TearDown() override {
        Settings::Destroy();
        GameplayWindow::TearDown();
    }
    LogFolder prefsFolder;
    // kind: a registered window type derived from TestGameplay.
    TestGameplay* Start(const std::string& extra, const char* kind = "TestGameplay") {
        std::string table = WindowTable("");
        table.replace(0, std::strlen("TestGameplay"), kind);
        table.insert(table.size() - 2, ", " + extra);
        TestGameplay* gp = Open(table);
        if (!gp || !gp->IsInitialised()) {
            ADD_FAILURE() << Log();
            return nullptr;
        }
        gp->Update();  // the first scene: loading
        gp->SetStateWord(Gameplay::kPlay);
        return gp;
    }
    void PointAt(int x, int y) {
        Settings::Instance()->mouseX = x;
        Settings::Instance()->mouseY = y;
    }
    static int InvalidClicks() { return TGameState::Instance()->GetState("NumInvalidClicks").ToInt(); }
    // One press and its update at ms after the last frame.
    void Click(TestGameplay* gp, int32_t ms) {
        Clock().delta = ms;
        gp->OnMouseDown(TPoint(Settings::Instance()->mouseX, Settings::Instance()->mouseY));
        gp->Update();
    }
};

// A HUD with the game's hint button: the HUD answers hit tests over its
// bottom band (y from 700), the button over x 900..1000 of it; presses and
// hint end notices are recorded.
class HintHud : public GameplayHud {
public:
    static TWindow* Create() { return new HintHud(); }
    bool HitTest(const TVec2& p) override { return p.y >= 700.0f && p.y < 768.0f; }
    bool HintButtonHitTest(const TVec2& p, bool) override {
        return HitTest(p) && p.x >= 900.0f && p.x < 1000.0f;
    }
    void HintButtonPress() override { ++presses; }
    void HintEndNotice(bool shown) override { endNotices.push_back(shown); }
    int presses = 0;
    std::vector<bool> endNotices;
};

// A location with inventory, items, areas and a layer for the inventory and
// hint tests, played over a HintHud. Scenes "hall" (current) and "attic"
// (inactive); tween times of 50 to 200 ms.
inline const char* const kInventoryInstructions = R"(gameplayinstructions = {
  conversations = {},
  active_scene = 'hall',
  scenes = {
    hall = {
      items = { { name = 'shard1', inventory = 'vase', inventoryparts = { 1 } },
                { name = 'shard2', inventory = 'vase', inventoryparts = { 2 } } },
      areas = { { name = 'lock', events = { key = 'openLock' } },
                { name = 'shelf', groupid = 'shelves', events = { cup = 'useCup' },
                  holdableinventory = { 'cup', 'vase' }, correctinventorytohold = { 'vase' },
                  inventoryx = 100, inventoryy = 200 },
                { name = 'hook', events = {}, holdableinventory = { 'cup' }, inventoryx = 300, inventoryy = 50 } },
      layers = { { name = 'door' } },
    },
    attic = { items = { { name = 'coin', inventory = 'purse', inventoryparts = { 1 } } } },
  },
  inventory = {
    { name = 'vase', partcount = 2, event = 'vaseDone', timetomove = 50, timevisible = 50 },
    { name = 'key', scenelayer = 'door', timetomove = 100 },
    { name = 'cup', timetomove = 100, timeunequip = 100 },
    { name = 'ladder', canbeplacedinhud = false, homescene = 'attic' },
    { name = 'purse', partcount = 1, timetomove = 50 },
  },
  events = { vaseDone = 'gVase = true', openLock = 'gOpened = true', useCup = 'gCup = true' },
})";

inline const char* const kInventoryWindowKeys =
    "inventoryinfo = {}, mininventorytoareafadetime = 200, timescenetransition = 100, "
    "tooltiphintvalidtarget = 'hint_ok', tooltiphintnovalidtarget = 'hint_none', "
    "entityinfo = { iteminfo = { timefound = 100, timetoinventory = 200, timefadeaway = 50 }, "
    "layerinfo = { fadetime = 100 }, areainfo = {} }";

class InventoryInPlay : public GameplayInPlay {
protected:
    void SetUp() override {
        GameplayInPlay::SetUp();
        manager->RegisterWindowType("HintHud", &HintHud::Create);
        ASSERT_EQ(Exec(kInventoryInstructions), "");
    }
    // Opens the location over a HintHud, in play in "hall", with the named
    // inventory in the strip.
    TestGameplay* StartWith(std::initializer_list<const char*> strip) {
        std::string table = WindowTable("");
        table.replace(table.find("GameplayHud {"), 11, "HintHud");
        table.insert(table.size() - 2, std::string(", ") + kInventoryWindowKeys);
        TestGameplay* gp = Open(table);
        if (!gp || !gp->IsInitialised()) {
            ADD_FAILURE() << Log();
            return nullptr;
        }
        gp->Update();
        gp->SetStateWord(Gameplay::kPlay);
        hud = static_cast<HintHud*>(gp->GetHud());
        for (const char* name : strip) hud->GetWaitingList().push_back(gp->FindInventory(name));
        hud->AddNewInventory(false, nullptr);
        return gp;
    }
    // Frames of ms each: the tweens, the HUD, then the play window.
    void Run(TestGameplay* gp, int frames, int32_t ms = 50) {
        for (int i = 0; i < frames; ++i) {
            Clock().delta = ms;
            Clock().lastTime += uint32_t(ms);
            TransformManager::Instance()->Update();
            hud->Update();
            gp->Update();
        }
    }
    // A global of the location script, as text.
    static std::string LocationGlobal(TestGameplay* gp, const char* name) {
        lua_State* LS = gp->GetLocationScript()->GetState();
        lua_getglobal(LS, name);
        const char* text = lua_tostring(LS, -1);
        std::string out =
            text ? text : (lua_isboolean(LS, -1) ? (lua_toboolean(LS, -1) ? "true" : "false") : "nil");
        lua_pop(LS, 1);
        return out;
    }
    static GameplayItem* Item(TestGameplay* gp, const char* scene, const char* name) {
        GameplayItem* item = gp->FindScene(scene)->FindItem(name);
        item->SetFlags(item->GetFlags() | GameplayEntity::kActive);
        return item;
    }
    HintHud* hud = nullptr;
};

// Whether a pixel (0xRRGGBB) is within tolerance of a colour in each channel.
inline bool Near(uint32_t got, uint32_t want, int tolerance = 3) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
        if (a - b > tolerance || b - a > tolerance) return false;
    }
    return true;
}

inline std::string Hex(uint32_t c) {
    char text[16];
    snprintf(text, sizeof text, "%06X", c);
    return text;
}

// The test location (tests/data/location, written by
// tools/make_test_location.py) played in a window over the real window
// script on the offscreen GL device of 1024 x 768: its files served from
// memory, its strings in the string table, the game's font, the real
// settings with their cursor overlay controller, and its script run in the
// main script (it defines "gameplayinstructions" and LocationWindow).
class GameplayLocationGl : public GameplayWindow {
protected:
    static constexpr int kW = 1024, kH = 768;

    void SetUp() override {
        // The window system's services come after the world's and answer
        // for every layer; the world keeps its renderer, assets and device.
        world = std::make_unique<VO50::test::TextureWorldWith<VO50::TestRenderServices>>();
        GameplayWindow::SetUp();
        std::string error;
        ASSERT_TRUE(UseGlScreen(*world, kW, kH, &error)) << "no GL device: " << error;
        VO50::TZvMiniVecDraw::Instance()->SetDevice(&glyphs);
        VO50::TZvMiniVecDraw::Instance()->Calibrate();
        const std::filesystem::path folder = std::filesystem::path(ZV_TEST_DATA_DIR) / "location";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                AddFile(std::filesystem::relative(entry.path(), folder).generic_string(), entry.path());
        AddFile("fonts/default.mvec", std::filesystem::path(ZV_SOURCE_DIR) / "assets/fonts/default.mvec");
        ASSERT_TRUE(strings.LoadFile("strings.xml"));
        facade->Data().SetStringTable(&strings);
        SetSetting("encryptionkey", "UGxheUtleQ");
        new Settings(str(prefsFolder.Dir().c_str()));
        ASSERT_EQ(Exec(ReadText(folder / "scripts/location.lua")), "");
    }
    void TearDown() override {
        // Every wait of a place is ended by its owner: the backstop, which
        // ends one that outlived what it waited for, says nothing.
        if (!backstopExpected) {
            const std::string log = Log();
            const size_t at = log.find("was still open after");
            if (at != std::string::npos) {
                const size_t from = log.rfind('\n', at);
                ADD_FAILURE() << "the backstop ended a wait: "
                              << log.substr(from == std::string::npos ? 0 : from + 1, 400);
            }
        }
        Settings::Destroy();
        facade->Data().SetStringTable(nullptr);
        VO50::TZvMiniVecDraw::Instance()->SetDevice(nullptr);
        GameplayWindow::TearDown();
        world.reset();
    }
    static std::string ReadText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void AddFile(const std::string& name, const std::filesystem::path& path) {
        const std::string bytes = ReadText(path);
        world->files.Add(name, VO50::test::Bytes(bytes.begin(), bytes.end()));
    }
    // The location's window made with the window type kind.
    TestGameplay* OpenLocation(const char* kind = "TestGameplay") {
        EXPECT_EQ(Exec(std::string("PushModal('play'); MakeDialog { LocationWindow(") + kind + ") }"), "");
        TModalWindow* top = manager->GetTopModal();
        return top ? WindowCast<TestGameplay>(top->FindChild("gp", -1)) : nullptr;
    }
    // The place left and opened again from a stream it saved (a copy: the
    // window that holds it goes); null unless it came back in play with it.
    TestGameplay* OpenAgainFrom(std::vector<uint8_t> saved) {
        EXPECT_EQ(Exec("PopModal('play')"), "");
        Frame();
        TestGameplay::savedState = std::move(saved);
        TestGameplay* gp = OpenLocation();
        if (!gp || !RunUntil(gp, Gameplay::kPlay) || gp->IsSavedStateDropped()) {
            ADD_FAILURE() << "the place did not come back in play from its saved state\n" << Log();
            return nullptr;
        }
        return gp;
    }
    // Frames of the whole window system, 20 ms apart, until the play window
    // is in state or frames have run; true when it got there.
    bool RunUntil(Gameplay* gp, int state, int frames = 400) {
        for (int i = 0; i < frames && gp->GetStateWord() != state; ++i) Frame();
        return gp->GetStateWord() == state;
    }
    // One frame, 20 ms after the last; finished loads reach their owners
    // as the program's own frame hands them over.
    virtual void Frame() {
        FrameAt(now += 20);
        world->manager.Update();
    }
    // The window tree drawn and the screen read back.
    std::vector<uint32_t> Screen() {
        world->manager.Update();
        EXPECT_TRUE(manager->Draw());
        return world->ReadScreen(kW, kH);
    }
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y) {
        return px[size_t(y) * kW + x] & 0xFFFFFFu;
    }
    void PointAt(int x, int y) {
        Settings::Instance()->mouseX = x;
        Settings::Instance()->mouseY = y;
    }
    // As the game's event callback: the settings keep the pointer and the
    // button, then the window manager gets the event.
    void Send(int type, int x, int y) {
        Settings* settings = Settings::Instance();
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
    // The pointer moves there and rests for a few frames.
    void MoveTo(int x, int y, int frames = 5) {
        Send(kEventMouseMove, x, y);
        for (int i = 0; i < frames; ++i) Frame();
    }
    // A press and its release a frame apart.
    void ClickAt(int x, int y) {
        Send(kEventMouseMove, x, y);
        Send(kEventMouseDown, x, y);
        Frame();
        Send(kEventMouseUp, x, y);
        Frame();
    }
    // The same after the pointer has rested there for a few frames, as a
    // player's hand does.
    void ClickAfterRest(int x, int y) {
        MoveTo(x, y);
        Send(kEventMouseDown, x, y);
        Frame();
        Send(kEventMouseUp, x, y);
        Frame();
    }
    // The name of the top modal window, "" when there is none.
    std::string TopModal() const {
        TModalWindow* top = manager->GetTopModal();
        return top ? std::string(top->GetName().CStr()) : std::string();
    }
    // Frames until done says so (at most frames of them); true when it did.
    bool RunUntil(const std::function<bool()>& done, int frames = 500) {
        for (int i = 0; i < frames && !done(); ++i) Frame();
        return done();
    }

    std::unique_ptr<VO50::test::TextureWorldWith<VO50::TestRenderServices>> world;
    VO50::TRendererGlyphDevice glyphs;
    VO50::TStringTable strings;
    LogFolder prefsFolder;
    // Set by a test that holds a wait no owner ends, on purpose.
    bool backstopExpected = false;
};

}  // namespace zvlib::test
