// The main menu: the button row centred without its hidden buttons, the
// change-player button following the player count, "moregames" only with
// the cross-sell file, the overlay's colour on the ten-second cycle, the
// character effects following the ring, a menu without its overlay or
// ring, and the menu on the GL device.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/render/TAnimatedSprite.h"
#include "lib/visuals/AnimatedBitmap.h"
#include "lib/visuals/AnimatedBitmapWindow.h"
#include "lib/visuals/ParticleNodes.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/visuals/ParticleSystemWindow.h"
#include "lib/widgets/KTButton.h"
#include "tests/game/screens/ScreensTestSupport.h"

namespace velmora::test {
namespace {

const char kSilent[] = "gSilent = 'SetNumParticles(10)'";

std::string Effect(const char* name) {
    return std::string("ParticleWindow { name = '") + name +
           "', x = 0, y = 0, w = 1024, h = 768, script = gSilent, data = { dLocus = { 0, 0 } } }, ";
}

std::string RingChild(const char* name, int x, int y) {
    return std::string("{ name = 'menu_") + name + "', x = " + std::to_string(x) +
           ", y = " + std::to_string(y) + " }, ";
}

// The row's buttons 120, 100, 160, 80 and 140 pixels wide.
std::string Menu(const std::string& ring = "rotation = 0.5,", bool overlay = true) {
    std::string t =
        "MainMenu { name = 'menu', x = 0, y = 0, w = 1024, h = 768, "
        "overlaycolor1 = { 1, 0, 0, 1 }, overlaycolor2 = { 0, 1, 0, 0.5 }, overlaycolor3 = { 0, 0, 1, 1 }, "
        "overlaycolor4 = { 1, 1, 1, 0 }, ";
    if (overlay) t += "AnimatedBitmap { name = 'overlay', x = 512, y = 384 }, ";
    t += "AnimatedBitmap { name = 'middle_ring', x = 512, y = 400, " + ring +
         " children = { action = 'showall', list = { " + RingChild("greenman", 200, 0) +
         RingChild("whitelady", 0, 200) + RingChild("bluelord", -200, 0) + RingChild("redlady", 0, -200) +
         RingChild("goldenlord", 100, 100) + " } } }, ";
    for (const char* name : {"greenman", "whitelady", "bluelord", "redlady", "goldenlord", "silverlady"})
        t += Effect(name);
    t += "Button { name = 'options', x = 0, y = 680, w = 120, h = 40 }, "
         "Button { name = 'helpscreen', x = 0, y = 680, w = 100, h = 40 }, "
         "Button { name = 'changeplayer', x = 0, y = 680, w = 160, h = 40 }, "
         "Button { name = 'exit', x = 0, y = 680, w = 80, h = 40 }, "
         "Button { name = 'moregames', x = 0, y = 680, w = 140, h = 40 } }";
    return t;
}

class MainMenuTest : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        ASSERT_EQ(Exec(kSilent), "");
    }
    void TearDown() override {
        RegisterMemoryFile("xsell/xsell.xml", nullptr, 0);
        ScreensFixture::TearDown();
    }
    QLNMainMenu* OpenMenu(const std::string& description = Menu()) {
        Open("mainmenu", description);
        return Find<QLNMainMenu>("menu");
    }
    // The left edges of the shown row buttons after a frame and a draw, and
    // after the next frame: the buttons' own updates leave them there, so
    // clicks between frames find them.
    std::vector<int> Row() {
        RunFor(16);
        EXPECT_TRUE(manager->Draw());
        RunFor(16);
        std::vector<int> lefts;
        for (const char* name : {"options", "helpscreen", "changeplayer", "exit", "moregames"}) {
            auto* b = Find<zvlib::KTButton>(name);
            if (b && !b->hidden) lefts.push_back(b->GetLeft());
        }
        return lefts;
    }
    static inline const char kCrossSell[] = "<xsell/>";
};

TEST_F(MainMenuTest, TheRowIsCentredWithoutItsHiddenButtons) {
    ASSERT_NE(OpenMenu(), nullptr);
    // No cross-sell file: "moregames" hidden; no player: "changeplayer" too.
    auto* more = Find<zvlib::KTButton>("moregames");
    EXPECT_TRUE(more->hidden);
    EXPECT_TRUE(more->IsDisabled());
    // 1024 - (120 + 100 + 80) = 724: from 362.
    EXPECT_EQ(Row(), std::vector<int>({362, 482, 582}));
    EXPECT_TRUE(Find<zvlib::KTButton>("changeplayer")->hidden);

    // A player comes: the button shows and the row makes room for it.
    ASSERT_EQ(Exec("CreateNewUser('Ann')"), "");
    EXPECT_EQ(Row(), std::vector<int>({282, 402, 502, 662}));
    EXPECT_FALSE(Find<zvlib::KTButton>("changeplayer")->IsDisabled());
    ASSERT_EQ(Exec("DeleteUser(0)"), "");
    EXPECT_EQ(Row(), std::vector<int>({362, 482, 582}));
}

// On a first start there is no player: the first frame the menu draws
// already leaves "changeplayer" out of the row, as every later one does.
TEST_F(MainMenuTest, WithoutPlayersTheChangePlayerButtonIsNeverDrawn) {
    ASSERT_NE(OpenMenu(), nullptr);
    auto* change = Find<zvlib::KTButton>("changeplayer");
    EXPECT_TRUE(change->hidden);
    EXPECT_TRUE(change->IsDisabled());
    ASSERT_TRUE(manager->Draw());
    std::vector<int> lefts;
    for (const char* name : {"options", "helpscreen", "changeplayer", "exit"})
        if (!Find<zvlib::KTButton>(name)->hidden) lefts.push_back(Find<zvlib::KTButton>(name)->GetLeft());
    EXPECT_EQ(lefts, std::vector<int>({362, 482, 582}));
    // With a player it is there from the first frame too.
    ASSERT_EQ(Exec("CreateNewUser('Ann') PopModal('mainmenu')"), "");
    ASSERT_NE(OpenMenu(), nullptr);
    EXPECT_FALSE(Find<zvlib::KTButton>("changeplayer")->hidden);
    EXPECT_FALSE(Find<zvlib::KTButton>("changeplayer")->IsDisabled());
}

// The game's menu fades in: without players "changeplayer" is not drawn in
// any frame of the fade nor after it, and once open neither it nor the
// hidden "moregames" takes a click; a player that comes brings it back.
TEST_F(MainMenuTest, AFadingMenuWithoutPlayersNeverShowsTheChangePlayerButton) {
    std::string fading = Menu();
    fading.replace(fading.find("h = 768, "), 9, "h = 768, fade = true, fadetime = 300, ");
    ASSERT_NE(OpenMenu(fading), nullptr);
    auto* change = Find<zvlib::KTButton>("changeplayer");
    auto* more = Find<zvlib::KTButton>("moregames");
    for (int ms = 0; ms < 640; ms += 16) {
        EXPECT_TRUE(change->hidden) << "at " << ms << " ms";
        RunFor(16);
    }
    EXPECT_TRUE(change->IsDisabled());
    EXPECT_TRUE(more->IsDisabled());
    EXPECT_EQ(Row(), std::vector<int>({362, 482, 582}));
    ASSERT_EQ(Exec("CreateNewUser('Ann')"), "");
    EXPECT_EQ(Row(), std::vector<int>({282, 402, 502, 662}));
    EXPECT_FALSE(change->hidden);
    EXPECT_FALSE(change->IsDisabled());
}

TEST_F(MainMenuTest, MoreGamesTakesItsPlaceWhenTheCrossSellIsInstalled) {
    RegisterMemoryFile("xsell/xsell.xml", kCrossSell, sizeof kCrossSell - 1);
    ASSERT_EQ(Exec("CreateNewUser('Ann')"), "");
    QLNMainMenu* menu = OpenMenu();
    ASSERT_EQ(menu->GetSlots().size(), 5u);
    // 1024 - 600 = 424: from 212.
    EXPECT_EQ(Row(), std::vector<int>({212, 332, 432, 592, 672}));
    EXPECT_FALSE(Find<zvlib::KTButton>("moregames")->IsDisabled());
}

TEST_F(MainMenuTest, TheOverlayCrossFadesOnePairEveryTenSeconds) {
    QLNMainMenu* menu = OpenMenu();
    zvlib::AnimatedBitmap* overlay = Find<zvlib::AnimatedBitmapWindow>("overlay")->GetBitmap();
    ASSERT_NE(overlay, nullptr);
    EXPECT_FLOAT_EQ(overlay->GetTransform().GetScaleX(), 1024.0f);
    struct Moment {
        uint32_t ms;
        float r, g, b, a;
    } moments[] = {
        {16, 1.0f, 0.0f, 0.0f, 1.0f},      // colour 1
        {5016, 0.5f, 0.5f, 0.0f, 0.75f},   // half way to colour 2
        {10016, 0.0f, 1.0f, 0.0f, 0.5f},   // colour 2
        {15016, 0.0f, 0.5f, 0.5f, 0.75f},  // towards colour 3
        {30016, 1.0f, 1.0f, 1.0f, 0.0f},   // colour 4
        {40016, 1.0f, 0.0f, 0.0f, 1.0f},   // round to colour 1
    };
    const uint32_t start = now;
    for (const Moment& m : moments) {
        RunTo(start + m.ms - 16);
        const TColor c = menu->GetOverlayColour();
        const float tolerance = 0.01f;
        EXPECT_NEAR(c.r, m.r, tolerance) << m.ms;
        EXPECT_NEAR(c.g, m.g, tolerance) << m.ms;
        EXPECT_NEAR(c.b, m.b, tolerance) << m.ms;
        EXPECT_NEAR(c.a, m.a, tolerance) << m.ms;
        EXPECT_NEAR(overlay->GetSprite().spec.color.g, m.g, tolerance) << m.ms;
        EXPECT_NEAR(overlay->GetSprite().spec.alpha, m.a, tolerance) << m.ms;
    }
}

// Half a turn of the ring puts each picture opposite: the effects emit
// there. A character without its picture has no effect.
TEST_F(MainMenuTest, EachEffectFollowsItsCharacterOnTheRing) {
    QLNMainMenu* menu = OpenMenu();
    EXPECT_EQ(menu->GetEffects().size(), 5u);
    RunFor(16);
    struct Where {
        const char* name;
        float x, y;
    } where[] = {{"greenman", 312, 400}, {"whitelady", 512, 200},  {"bluelord", 712, 400},
                 {"redlady", 512, 600},  {"goldenlord", 412, 300}, {"silverlady", 0, 0}};
    for (const Where& w : where) {
        auto* window = Find<zvlib::ParticleSystemWindow>(w.name);
        ASSERT_NE(window, nullptr) << w.name;
        const zvlib::ParticleVector* locus = window->GetParticleSystem()->GetVector("dLocus");
        ASSERT_NE(locus, nullptr);
        EXPECT_NEAR(locus->values[0], w.x, 0.01f) << w.name;
        EXPECT_NEAR(locus->values[1], w.y, 0.01f) << w.name;
    }
}

TEST_F(MainMenuTest, WithoutItsOverlayOrRingTheMenuSaysSoAndWorks) {
    struct Case {
        const char* name;
        std::string description;
        const char* said;
    } cases[] = {
        {"no overlay", Menu("rotation = 0.5,", false),
         "MainMenu menu: no animated bitmap \"overlay\"; the menu goes without it"},
        {"no ring", "MainMenu { name = 'menu', w = 1024, h = 768, Button { name = 'exit', w = 80, h = 40 } }",
         "MainMenu menu: no animated bitmap \"middle_ring\"; the menu goes without it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLNMainMenu* menu = OpenMenu(c.description);
        ASSERT_NE(menu, nullptr);
        EXPECT_NE(Log().find(c.said), std::string::npos) << Log();
        RunFor(200);
        EXPECT_TRUE(manager->Draw());
        ASSERT_EQ(Exec("PopModal('mainmenu')"), "");
        RunFor(32);
    }
}

// --- on the GL device ------------------------------------------------------------

class MainMenuGl : public ScreensGl {
protected:
    void SetUp() override {
        ScreensGl::SetUp();
        ASSERT_EQ(Exec(kSilent), "");
        AddPicture("bg.png", 1024, 768, 0xFF404040u);
        AddPicture("strip.png", 1, 200, 0xFFFFFFFFu);
        AddPicture("face.png", 60, 60, 0xFFE0C080u);
        AddPicture("button.png", 100, 40, 0xFF6040A0u);
    }
};

// The overlay's tint across the whole width over the backdrop, a character
// on the ring, and the row's buttons where the layout put them.
TEST_F(MainMenuGl, TheMenuShowsItsTintedOverlayCharactersAndRow) {
    Open("mainmenu",
         "MainMenu { name = 'menu', x = 0, y = 0, w = 1024, h = 768, "
         "overlaycolor1 = { 0, 0.5, 1, 0.5 }, overlaycolor2 = { 0, 0.5, 1, 0.5 }, "
         "overlaycolor3 = { 0, 0.5, 1, 0.5 }, overlaycolor4 = { 0, 0.5, 1, 0.5 }, "
         "Bitmap { name = 'backdrop', x = 0, y = 0, image = 'bg.png' }, "
         "AnimatedBitmap { name = 'overlay', image = 'strip.png', x = 0, y = 0 }, "
         "AnimatedBitmap { name = 'middle_ring', x = 512, y = 400, children = { action = 'showall', list = { "
         "{ name = 'menu_greenman', image = 'face.png', x = 200, y = 0 } } } }, "
         "Button { name = 'options', x = 0, y = 680, w = 100, h = 40, "
         "buttongraphics = { 'button.png' } }, "
         "Button { name = 'exit', x = 0, y = 680, w = 100, h = 40, "
         "buttongraphics = { 'button.png' } } }");
    RunFor(64);
    const std::vector<uint32_t> px = Screen();
    // Grey under half a light blue: (32, 96, 160).
    for (int x : {2, 512, 1021}) {
        EXPECT_NEAR(Red(At(px, x, 100)), 0x20, 3) << x;
        EXPECT_NEAR(Green(At(px, x, 100)), 0x60, 3) << x;
        EXPECT_NEAR(Blue(At(px, x, 100)), 0xA0, 3) << x;
    }
    EXPECT_EQ(At(px, 512, 300), 0x404040u);
    EXPECT_EQ(At(px, 712, 400), 0xE0C080u);
    // Two buttons of 100 centred: 412 and 512.
    EXPECT_EQ(At(px, 420, 700), 0x6040A0u);
    EXPECT_EQ(At(px, 600, 700), 0x6040A0u);
    EXPECT_EQ(At(px, 405, 700), 0x404040u);
    EXPECT_EQ(At(px, 618, 700), 0x404040u);
}

}  // namespace
}  // namespace velmora::test
