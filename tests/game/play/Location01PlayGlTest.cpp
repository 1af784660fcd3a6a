// The first location as the program opens it: the play window's description
// (scripts/play/playwindow.lua) over the location's script, every file from
// assets/, on the offscreen GL device. It loads without a single complaint in
// the log, shows its first scene under the HUD, and a click on a half of the
// amber spire takes it into the strip.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/render/ImageCodecs.h"
#include "game/base/QLNPlayerData.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalTabButton.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "game/play/QLNHintButton.h"
#include "game/play/QLNMagicInventory.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayScene.h"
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

const fs::path kLocation01Assets = AssetsFolder();

class Location01PlayGlTest : public GameAssetsGl {
protected:
    void SetUp() override {
        GameplayLocationGl::SetUp();
        UseGameAssets();
        if (HasFatalFailure()) return;
        data = new QLNPlayerData();
        ASSERT_EQ(Exec("dofile('scripts/play/playwindow.lua'); dofile(kLocationScripts[1])"), "");
        // What the test location's own set-up wrote stays out of the checks.
        logBefore = Log().size();
    }
    void TearDown() override {
        delete data;
        GameplayLocationGl::TearDown();
    }
    // The first location opened as the front end opens it.
    QLNGameplay* OpenFirstLocation() {
        EXPECT_EQ(Exec("PushModal('location'); MakeDialog { LocationPlayWindow(1) }"), "");
        TModalWindow* top = manager->GetTopModal();
        return top ? WindowCast<QLNGameplay>(top->FindChild("gp", -1)) : nullptr;
    }
    // The log lines written since the set-up.
    std::string NewLog() const { return Log().substr(logBefore); }
    static void Shot(const std::vector<uint32_t>& px, const char* name) {
        if (const char* folder = std::getenv("ZV_PLAY_SHOTS"))
            zvlib::test::WriteScreenPng(px, kW, kH, std::string(folder) + "/" + name + ".png");
    }

    QLNPlayerData* data = nullptr;
    size_t logBefore = 0;
};

TEST_F(Location01PlayGlTest, TheFirstLocationOpensWithoutComplaintOnItsFirstSceneUnderTheHud) {
    QLNGameplay* gp = OpenFirstLocation();
    ASSERT_NE(gp, nullptr) << NewLog();
    ASSERT_TRUE(gp->IsInitialised()) << NewLog();
    EXPECT_FALSE(gp->IsFailed()) << NewLog();
    // Its pieces: the journal, the five magics of the HUD's gems, the spire,
    // the first scene, the flights aimed at the gems' centres.
    EXPECT_NE(gp->GetJournal(), nullptr);
    EXPECT_EQ(gp->GetMagics().size(), 5u);
    EXPECT_NE(gp->FindInventory("amberspire"), nullptr);
    EXPECT_EQ(gp->GetLocationNumber(), 1);
    EXPECT_FLOAT_EQ(gp->GetFlyToPositions()[0].x, 949.0f);
    EXPECT_FLOAT_EQ(gp->GetFlyToPositions()[0].y, 720.0f);
    EXPECT_EQ(gp->GetText(QLNGameplay::kUseMagicOn), str("play_usemagicon"));
    ASSERT_NE(gp->GetCurrentScene(), nullptr);
    EXPECT_EQ(std::string(gp->GetCurrentScene()->GetName().CStr()), "greengrotto");
    // In play once it has faded in, the elder's welcome floating over it.
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == zvlib::Gameplay::kPlay; }, 400))
        << gp->GetStateWord() << NewLog();
    for (int i = 0; i < 20; ++i) Frame();
    ASSERT_NE(gp->GetConversationController(), nullptr);
    EXPECT_EQ(gp->GetConversationController()->GetState(), zvlib::ConversationController::kFloating);

    const std::vector<uint32_t> px = Screen();
    Shot(px, "location01");
    // The grotto's sky, top left, as its picture paints it (at the right,
    // under the HUD's "Menu" at the corner).
    const Picture grotto = DecodeAsset("images/location01/greengrotto.jpg");
    for (auto [x, y] : {std::pair{60, 40}, std::pair{500, 20}, std::pair{960, 110}})
        EXPECT_LE(Distance(At(px, x, y), grotto.At(x, y)), 24) << x << "," << y;
    // The HUD: its band over the scene's foot, and the pentagram's centre
    // (the star's turning point, the same at every angle).
    // (the star's turning point, the same at every angle): violet over the
    // pines' dark green there.
    const Picture band = DecodeAsset("images/hud/hud_bg.png");
    for (auto [x, y] : {std::pair{520, 742}, std::pair{300, 700}}) {
        const uint32_t bandPixel = band.At(x, y - 552);
        ASSERT_GT(Channel(bandPixel, 24), 240) << "the band is opaque at " << x << "," << y;
        EXPECT_LE(Distance(At(px, x, y), bandPixel), 24) << x << "," << y;
    }
    const uint32_t starCentre = At(px, 796 + 110, 550 + 110);
    EXPECT_GT(Channel(starCentre, 0), 150) << std::hex << starCentre;
    EXPECT_GT(Channel(starCentre, 0), Channel(starCentre, 16) + 60) << std::hex << starCentre;
    EXPECT_GT(Channel(starCentre, 16), Channel(starCentre, 8)) << std::hex << starCentre;
    EXPECT_GT(Distance(starCentre, grotto.At(906, 660)), 80);

    // Not a complaint in the log: every picture, sound, text and script the
    // description names is there.
    const std::string log = NewLog();
    for (const char* bad : {"rror", "Cannot", "Missing string", "not loaded", "cannot", "missing", "#####"})
        EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\n" << log;
}

TEST_F(Location01PlayGlTest, AClickOnAHalfOfTheSpireTakesItIntoTheStrip) {
    // The tutorials seen already: the clicks go to the scenes.
    data->record.tutorialsShown = 0xFFFFFFFFu;
    QLNGameplay* gp = OpenFirstLocation();
    ASSERT_TRUE(gp && gp->IsInitialised()) << NewLog();
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == zvlib::Gameplay::kPlay; }, 400));
    // The elder's welcome heard out; then into the cavern through its
    // mouth, where the halves lie to find.
    auto conversation = gp->GetConversationController();
    ASSERT_NE(conversation, nullptr);
    ASSERT_TRUE(
        RunUntil([&] { return conversation->GetState() == zvlib::ConversationController::kIdle; }, 3000));
    ClickAt(685, 370);
    ASSERT_TRUE(RunUntil(
        [&] {
            return gp->GetCurrentScene() && gp->GetCurrentScene()->GetName() == str("crystalcavern") &&
                   gp->GetStateWord() == zvlib::Gameplay::kPlay;
        },
        3000))
        << gp->GetStateWord() << NewLog();
    // The spirit calls as the cavern is first shown: heard out too.
    for (int i = 0; i < 30; ++i) Frame();
    ASSERT_TRUE(
        RunUntil([&] { return conversation->GetState() == zvlib::ConversationController::kIdle; }, 3000));
    // The cavern holds play while the spirit speaks; the hold ends with her line.
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == zvlib::Gameplay::kPlay; }, 100));
    zvlib::GameplayItem* half = nullptr;
    for (zvlib::GameplayItem* item : gp->GetCurrentScene()->GetItems())
        if (item->GetName() == str("amberspire_1")) half = item;
    ASSERT_NE(half, nullptr);
    EXPECT_FALSE(half->HasFlag(zvlib::GameplayEntity::kComplete));
    const std::vector<uint32_t> before = Screen();
    Shot(before, "location01_cavern");

    // The lower half stands at (260, 560), its picture 70 x 170 around it.
    ClickAt(260, 570);
    ASSERT_TRUE(RunUntil([&] { return half->HasFlag(zvlib::GameplayEntity::kComplete); }, 200))
        << gp->GetStateWord() << " " << NewLog();
    for (int i = 0; i < 120; ++i) Frame();
    const std::vector<uint32_t> after = Screen();
    Shot(after, "location01_found");
    // Gone from the cavern floor: the pixels where it stood changed.
    int changed = 0;
    for (int y = 520; y < 600; ++y)
        for (int x = 245; x < 275; ++x)
            if (Distance(At(before, x, y), At(after, x, y)) > 40) ++changed;
    EXPECT_GT(changed, 200);
    // It shows in the strip, amber on the night-blue band, and the strip
    // showed none before.
    auto amber = [&](const std::vector<uint32_t>& shot) {
        int n = 0;
        for (int y = 660; y < 760; ++y)
            for (int x = 230; x < 760; ++x) {
                const uint32_t p = At(shot, x, y);
                if (Channel(p, 16) > 180 && Channel(p, 8) > 90 && Channel(p, 0) < 90) ++n;
            }
        return n;
    };
    EXPECT_EQ(amber(before), 0);
    EXPECT_GT(amber(after), 150);
    // One part of the spire's two is in the strip.
    zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
    ASSERT_NE(spire, nullptr);
    ASSERT_EQ(spire->GetPartsFound().size(), 2u);
    EXPECT_TRUE(spire->GetPartsFound()[0]);
    EXPECT_FALSE(spire->GetPartsFound()[1]);
    const std::string log = NewLog();
    for (const char* bad : {"rror", "Cannot", "Missing string", "not loaded", "#####"})
        EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\n" << log;
}

}  // namespace
}  // namespace velmora::test
