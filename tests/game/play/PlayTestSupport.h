#pragma once

// The play screen's pieces in the adventure core's window system: a HUD of
// the game opened from a Lua description in a modal window over the real
// window script (no GL device: pictures are missing and draw nothing), the
// player record it reads, and frames of the heartbeat on the settable
// clock.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/particles/TLuaParticleSystem.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "game/base/QLNPlayerData.h"
#include "game/play/GameplayHint.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayFactory.h"
#include "game/play/QLNGameplayHud.h"
#include "game/play/QLNHintButton.h"
#include "lib/widgets/LibraryWindowTypes.h"
#include "lib/widgets/Settings.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/adventure/GameplayTestSupport.h"
#include "tests/lib/adventure/ScreenShotSupport.h"
#include "tests/lib/frame/HeartbeatSupport.h"

namespace velmora::test {

using namespace VO50;

// The magic buttons of a test HUD: 64 x 64 windows round a star centred on
// (900, 660), in the order of the magic indices.
inline const char* const kMagicButtons =
    "HintButton { name = 'magic_earth', x = 919, y = 689, w = 64, h = 64, imagepulsetime = 100, "
    "imagepulsemin = 0.2, imagepulsemax = 1 }, "
    "HintButton { name = 'magic_air', x = 817, y = 689, w = 64, h = 64 }, "
    "HintButton { name = 'magic_water', x = 798, y = 605, w = 64, h = 64 }, "
    "HintButton { name = 'magic_fire', x = 938, y = 605, w = 64, h = 64 }, "
    "HintButton { name = 'magic_aether', x = 868, y = 552, w = 64, h = 64 }, "
    "Button { name = 'book', x = 120, y = 680, w = 60, h = 60 }, "
    "Button { name = 'inventoryleft', x = 200, y = 690, w = 24, h = 48 }, "
    "Button { name = 'inventoryright', x = 770, y = 690, w = 24, h = 48 }";

// The keys of a test HUD; its meter's bounds are (40, 700) to (120, 800),
// its fillable rows 20 (full) to 80 (empty).
inline std::string HudKeys(const std::string& omit = "") {
    std::string t =
        "name = 'hud', x = 0, y = 0, w = 1024, h = 768, "
        "background = { image = 'bg.png', x = 0, y = 648 }, foreground = { image = 'fg.png', x = 0, y = 648 "
        "}, "
        "progressbar = { image = 'bar.png', x = 300, y = 750 }, inventorybounds = { x = 230, y = 660, w = "
        "530, h = 96 }, "
        "starpulsetime = 400, pentagramrotationspeed = 100, bobtime = 200, bobheight = 3, highlightfadetime "
        "= 100, "
        "highlightx = 900, highlighty = 586, pentagrampulsecolor = { 0.4, 0.4, 0.5, 1 }";
    if (omit != "hint")
        t += ", hint = { timetocharge = 1000, timepulse = 100, timehilight = 50, timetodrain = 200, "
             "alphaminpulse = 0.4, bounds = { x = 0, y = 0, w = 80, h = 100 }, "
             "sourcerect = { x = 0, y = 20, w = 80, h = 60 }, x = 40, y = 700 }";
    if (omit != "star")
        t += ", star = { image = 'star.png', centerx = 100, centery = 100, x = 800, y = 560 }";
    return t;
}

class HudFixture : public zvlib::test::HeartbeatFixture {
protected:
    void SetUp() override {
        HeartbeatFixture::SetUp();
        zvlib::RegisterLibraryWindowTypes();
        manager->RegisterWindowType("GameplayHud", &QLNGameplayHud::Create);
        manager->RegisterWindowType("HintButton", &QLNHintButton::Create);
        data = new QLNPlayerData();
    }
    void TearDown() override {
        delete data;
        HeartbeatFixture::TearDown();
    }
    // A HUD of the description's keys with the magic buttons, opened in a
    // modal window, the player owning the magics of owned.
    QLNGameplayHud* Open(uint32_t owned = 0, const std::string& keys = HudKeys(),
                         const std::string& children = kMagicButtons) {
        data->record.magicsOwned = owned;
        EXPECT_EQ(Exec("PushModal('play'); MakeDialog { GameplayHud { " + keys + ", " + children + " } }"),
                  "");
        TModalWindow* top = manager->GetTopModal();
        return top ? dynamic_cast<QLNGameplayHud*>(top->FindChild("hud", -1)) : nullptr;
    }
    // Frames of ms each: the heartbeat updates the windows and the tweens.
    void Run(int frames, uint32_t ms = 20) {
        for (int i = 0; i < frames; ++i) FrameAt(now += ms);
    }
    bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }

    QLNPlayerData* data = nullptr;
    uint32_t now = 16;
};

// The play window with the game's scene factory.
class PlayGameplay : public zvlib::test::TestGameplay {
public:
    static TWindow* Create() { return new PlayGameplay(); }
    std::shared_ptr<zvlib::GameplayFactory> CreateFactory() override {
        return std::make_shared<QLNGameplayFactory>();
    }
    // The game's entities read the game's keys.
    void ExtendPlaceTables(zvlib::PlaceTables& tables) override { AddGamePlaceKeys(tables); }
};

// The play screen's test location (tests/data/play, over the adventure
// core's test location) on the offscreen GL device: the game's HUD, its
// pictures, particle scripts and descriptions from assets/, the player
// record, and the window kinds of the game.
class PlayLocationGl : public zvlib::test::GameplayLocationGl {
protected:
    void SetUp() override {
        // The same sparkles on every run: the pictures checked are the same.
        VO50::TLuaParticleSystem::SetRandomSeed(4242u);
        GameplayLocationGl::SetUp();
        manager->RegisterWindowType("PlayGameplay", &PlayGameplay::Create);
        manager->RegisterWindowType("GameplayHud", &QLNGameplayHud::Create);
        manager->RegisterWindowType("HintButton", &QLNHintButton::Create);
        const std::filesystem::path source(ZV_SOURCE_DIR);
        for (const char* folder : {"assets/images/hud", "assets/images/puzzles/fx",
                                   "assets/scripts/particles", "assets/scripts/play"})
            for (const auto& entry : std::filesystem::recursive_directory_iterator(source / folder))
                if (entry.is_regular_file())
                    AddFile(std::filesystem::relative(entry.path(), source / "assets").generic_string(),
                            entry.path());
        AddFile("images/spark.png", source / "assets/images/spark.png");
        data = new QLNPlayerData();
        ASSERT_EQ(Exec(ReadText(source / "assets/scripts/play/hud.lua")), "");
        ASSERT_EQ(Exec(ReadText(std::filesystem::path(ZV_TEST_DATA_DIR) / "play/scripts/play.lua")), "");
    }
    void TearDown() override {
        delete data;
        GameplayLocationGl::TearDown();
        VO50::TLuaParticleSystem::SetRandomSeed(std::nullopt);
    }
    // The location opened, in play once it has faded in, the player owning
    // the magics of owned.
    PlayGameplay* OpenPlay(uint32_t owned = 0) {
        data->record.magicsOwned = owned;
        return OpenAs<PlayGameplay>("PlayWindow(PlayGameplay)");
    }
    // The play window that the Lua expression window describes, opened as
    // a modal "play", in play once it has faded in.
    template <class Window>
    Window* OpenAs(const std::string& window) {
        EXPECT_EQ(Exec("PushModal('play'); MakeDialog { " + window + " }"), "");
        TModalWindow* top = manager->GetTopModal();
        auto* gp = top ? dynamic_cast<Window*>(top->FindChild("gp", -1)) : nullptr;
        bool failed = !gp || !gp->IsInitialised();
        if constexpr (std::is_base_of_v<QLNGameplay, Window>) failed = failed || gp->IsFailed();
        if (failed) {
            ADD_FAILURE() << Log();
            return nullptr;
        }
        if (!RunUntil(gp, zvlib::Gameplay::kPlay)) ADD_FAILURE() << "never in play: " << Log();
        return gp;
    }
    static QLNGameplayHud* HudOf(zvlib::Gameplay* gp) { return dynamic_cast<QLNGameplayHud*>(gp->GetHud()); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // With ZV_PLAY_SHOTS set to a folder, the screen as a PNG there: how the
    // HUD looks, for the eye.
    static void Shot(const std::vector<uint32_t>& px, const char* name) {
        const char* folder = std::getenv("ZV_PLAY_SHOTS");
        if (folder) zvlib::test::WriteScreenPng(px, kW, kH, std::string(folder) + "/" + name + ".png");
    }

    QLNPlayerData* data = nullptr;
};

}  // namespace velmora::test
