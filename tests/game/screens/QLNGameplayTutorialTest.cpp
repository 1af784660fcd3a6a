// The game's tutorial pop-ups over the settable frame clock on the
// offscreen GL device: the dialog unrolled behind its roll (the clip read
// back in pixels), the dialog button travelling with the roll, the burst's
// two seconds, and the pop-ups without a button, a roll texture or a
// meaningful roll distance.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/particles/TLuaParticleSystem.h"
#include "game/screens/QLNGameplayTutorial.h"
#include "game/screens/QLNGameplayTutorialController.h"
#include "lib/frame/TM_Transform.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/KTButton.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/frame/WidgetGlSupport.h"

namespace velmora::test {
namespace {

using VO50::TRect;
using VO50::TVec2;

std::string Data(const std::string& name) {
    std::ifstream in(std::string(ZV_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PopupTest : public zvlib::test::WidgetGl {
protected:
    PopupTest() : WidgetGl(64, 64) {}
    void SetUp() override {
        WidgetGl::SetUp();
        // A white dialog of 20 x 10 and a red roll of 20 x 4.
        world.AddPng("dlg.png", 20, 10, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
        world.AddPng("roll.png", 20, 4, [](uint32_t, uint32_t) { return 0xFF0000FFu; });
        for (const char* name : {"burst.lua", "dot.png"}) {
            const std::string bytes = Data(std::string("magic/fx/") + name);
            world.files.Add(name, VO50::test::Bytes(bytes.begin(), bytes.end()));
        }
        legend = {{0xFFFFFFu, 'W'}, {0x0000FFu, 'R'}};
    }
    void TearDown() override {
        controller.reset();
        WidgetGl::TearDown();
    }
    QLNGameplayTutorialController& Make(const std::string& extra, const std::string& info = "") {
        controller = std::make_unique<QLNGameplayTutorialController>();
        controller->Init(
            lua("{ info = { dialog = 'dlg.png'" + info +
                " }, a = { name = 'scroll', index = 3, fadetime = 100, arrowtime = 50,"
                " bounds = { x = 0, y = 0, w = 20, h = 10 }, font = { 'fonts/test.mvec', 8, { 0, 0, 0, 1 } },"
                " dialogx = 30, dialogy = 40, rollx = 0, rolly = 2, originaly = 0, rolltime = 200,"
                " particles = 'burst.lua', " +
                extra + " } }"));
        return *controller;
    }
    QLNGameplayTutorial& Popup() {
        return *static_cast<QLNGameplayTutorial*>(controller->GetTutorials()[0].get());
    }
    std::string Column30(int y0, int y1) {
        const auto px = Render([&] { controller->Draw(); });
        std::string out;
        for (int y = y0; y < y1; ++y) out += Row(px, y, 30, 31);
        return out;
    }

    zvlib::test::LuaTables lua;
    std::unique_ptr<QLNGameplayTutorialController> controller;
};

TEST_F(PopupTest, TheDialogUnrollsBehindItsRollAndTheButtonTravelsWithIt) {
    QLNGameplayTutorialController& c = Make(
        "fadeon = true, fadeoff = true, ymove = 10, dialogroll = 'roll.png'", ", offsetx = 2, offsety = 8");
    EXPECT_EQ(c.GetTutorialIndex("scroll"), 3);
    EXPECT_EQ(c.GetTutorialIndex("missing"), -1);
    zvlib::KTButton button;
    c.SetDialogButton(&button);
    QLNGameplayTutorial& p = Popup();
    EXPECT_EQ(p.rollRect, TRect(0, 0, 20, 6));

    c.Show("scroll", TVec2(0, 0));
    EXPECT_TRUE(p.IsRolling());
    EXPECT_FALSE(button.IsDisabled());
    // At the start the dialog (rows 35..44) shows down to the roll's reach.
    EXPECT_EQ(p.RollClip(), TRect(20, 35, 40, 41));
    EXPECT_EQ(button.GetHomeSpec().matrix.m[2][0], 32.0f);
    EXPECT_EQ(button.GetHomeSpec().matrix.m[2][1], 48.0f);
    // Half way (the dialog faded in by now) the lower rows are still hidden.
    Frame(0);
    Frame(100);
    EXPECT_NEAR(p.RollY(), 5.0f, 0.01f);
    EXPECT_EQ(p.RollClip(), TRect(20, 35, 40, 46));
    EXPECT_NEAR(button.GetHomeSpec().matrix.m[2][1], 53.0f, 0.01f);
    const std::string half = Column30(34, 48);
    // Rows 35 to 45 drawn, the red roll (rows 43 to 46) over the dialog's
    // foot, nothing below it.
    EXPECT_EQ(half, ".WWWWWWWWRRRR.");
    Frame(100);
    c.Update();
    EXPECT_FALSE(p.IsRolling());
    EXPECT_EQ(p.RollY(), 10.0f);
    // The button went down with the roll and took the dialog's alpha.
    EXPECT_EQ(button.GetHomeSpec().matrix.m[2][1], 58.0f);
    EXPECT_EQ(button.GetGraphicSpec().alpha, c.GetSharedSpec().alpha);
    // Unrolled: the whole dialog, no roll image.
    EXPECT_EQ(Column30(34, 46), ".WWWWWWWWWW.");

    // A fading hide rolls it in and keeps the clip in use.
    c.Hide(nullptr, true);
    EXPECT_TRUE(button.IsDisabled());
    Frame(0);
    Frame(200);
    EXPECT_TRUE(p.IsRolling());
    EXPECT_EQ(p.RollY(), 0.0f);
    EXPECT_EQ(button.GetHomeSpec().matrix.m[2][1], 48.0f);
}

// Paused halfway through its entrance, a pop-up holds its roll, its
// dialog's fade and its arrow's fade where they are, whatever time passes;
// resumed, it goes on from there.
TEST_F(PopupTest, APausedPopUpHoldsItsRollAndFadesUntilResumed) {
    QLNGameplayTutorialController& c =
        Make("fadeon = true, fadeoff = true, ymove = 10, dialogroll = 'roll.png'");
    zvlib::KTButton button;
    c.SetDialogButton(&button);
    QLNGameplayTutorial& p = Popup();
    c.Show("scroll", TVec2(0, 0));
    Frame(0);
    Frame(70);
    const float roll = p.RollY(), dialog = p.GetDialogTransform().GetAlpha(),
                arrow = p.GetArrowTransform().GetAlpha();
    ASSERT_GT(roll, 0.5f);
    ASSERT_LT(roll, 9.5f);
    ASSERT_GT(dialog, 0.0f);
    ASSERT_LT(dialog, 1.0f);
    c.Pause();
    Frame(400);
    c.Update();
    EXPECT_EQ(p.RollY(), roll);
    EXPECT_EQ(p.GetDialogTransform().GetAlpha(), dialog);
    EXPECT_EQ(p.GetArrowTransform().GetAlpha(), arrow);
    EXPECT_TRUE(p.IsRolling());
    c.Resume();
    Frame(0);
    Frame(200);
    c.Update();
    EXPECT_EQ(p.RollY(), 10.0f);
    EXPECT_EQ(p.GetDialogTransform().GetAlpha(), 1.0f);
    EXPECT_FALSE(p.IsRolling());
}

TEST_F(PopupTest, WithoutFadeOnTheDialogIsWholeAndTheButtonSlidesToItsPlace) {
    QLNGameplayTutorialController& c = Make("ymove = 10, dialogroll = 'roll.png'");
    zvlib::KTButton button;
    c.SetDialogButton(&button);
    c.Show("scroll", TVec2(0, 0));
    EXPECT_FALSE(Popup().IsRolling());
    EXPECT_EQ(Popup().RollY(), 10.0f);
    Frame(0);
    Frame(50);
    EXPECT_GT(button.GetHomeSpec().matrix.m[2][1], 0.0f);
    EXPECT_LT(button.GetHomeSpec().matrix.m[2][1], 50.0f);
    Frame(50);
    EXPECT_EQ(button.GetHomeSpec().matrix.m[2][0], 30.0f);
    EXPECT_EQ(button.GetHomeSpec().matrix.m[2][1], 50.0f);
}

TEST_F(PopupTest, TheBurstEmitsForTwoSecondsThenDiesOut) {
    Make("fadeon = true");
    QLNGameplayTutorial& p = Popup();
    // No system before the first restart: updates do nothing.
    p.UpdateHook();
    EXPECT_FALSE(p.particles->GetSystem());
    p.Restart();
    ASSERT_TRUE(p.particles->GetSystem());
    EXPECT_EQ(p.particles->GetScriptNumber("gActive"), 1.0);
    uint32_t t = 0;
    for (; t < 1980; t += 20) {
        Frame(20);
        p.UpdateHook();
    }
    EXPECT_EQ(p.particles->GetScriptNumber("gActive"), 1.0);
    EXPECT_GT(p.particles->GetSystem()->GetParticleCount(), 0);
    Frame(40);
    p.UpdateHook();
    EXPECT_EQ(p.particles->GetScriptNumber("gActive"), 0.0);
    // The last particles live 300 ms; then the system goes.
    for (int i = 0; i < 30 && p.particles->GetSystem(); ++i) {
        Frame(20);
        p.UpdateHook();
    }
    EXPECT_FALSE(p.particles->GetSystem());
    EXPECT_EQ(p.particleTimer, 0u);
}

TEST_F(PopupTest, APopupWithoutButtonRollTextureOrRollDistanceStillShowsAndHides) {
    QLNGameplayTutorialController& c = Make("fadeon = true, fadeoff = true, ymove = -25");
    QLNGameplayTutorial& p = Popup();
    EXPECT_EQ(p.GetYMove(), 0u);
    EXPECT_EQ(p.rollRect, TRect(0, 0, 0, 0));
    EXPECT_EQ(p.rolledOut.y, 0.0f);
    c.Show("scroll", TVec2(0, 0));
    Frame(0);
    Frame(200);
    c.Update();
    EXPECT_FALSE(p.IsRolling());
    EXPECT_EQ(Column30(34, 46), ".WWWWWWWWWW.");
    // Rolled in, a roll of no size clips the whole dialog away.
    c.Hide(nullptr, true);
    Frame(0);
    Frame(200);
    EXPECT_FALSE(c.IsMouseOverDialog());
    EXPECT_EQ(Column30(34, 46), "............");
}

// One button serves every pop-up: shown while the last one still rolls in,
// the next pop-up takes it to its own place, and no leftover of the roll-in
// moves it from there.
TEST_F(PopupTest, TheNextPopupTakesTheButtonToItsPlaceWhileTheLastOneRollsIn) {
    controller = std::make_unique<QLNGameplayTutorialController>();
    const std::string entry =
        " fadetime = 100, arrowtime = 50, bounds = { x = 0, y = 0, w = 20, h = 10 },"
        " font = { 'fonts/test.mvec', 8, { 0, 0, 0, 1 } }, rollx = 0, rolly = 2, originaly = 0, rolltime = "
        "200,"
        " ymove = 10, fadeon = true, fadeoff = true, dialogroll = 'roll.png', particles = 'burst.lua' ";
    controller->Init(
        lua("{ info = { dialog = 'dlg.png', offsetx = 2, offsety = 8 }, a = { name = 'one', index = 1,"
            " dialogx = 30, dialogy = 40," +
            entry + "}, b = { name = 'two', index = 2, dialogx = 20, dialogy = 12," + entry + "} }"));
    zvlib::KTButton button;
    controller->SetDialogButton(&button);
    controller->Show("one", TVec2(0, 0));
    Frame(0);
    for (int i = 0; i < 4; ++i) Frame(100);
    EXPECT_EQ(button.GetHomeSpec().matrix.m[2][1], 58.0f);  // 40 + 10 + 8
    controller->Hide(nullptr, true);
    Frame(0);
    Frame(60);
    controller->Show("two", TVec2(0, 0));
    Frame(0);
    for (int i = 0; i < 4; ++i) Frame(100);
    EXPECT_EQ(button.GetHomeSpec().matrix.m[2][0], 22.0f);  // 20 + 2
    EXPECT_EQ(button.GetHomeSpec().matrix.m[2][1], 30.0f);  // 12 + 10 + 8
}

// A tutorial's bit in the player's record is its index modulo 32; a missing
// tutorial (-1) is bit 31, never a shift by a negative count.
TEST(TutorialBitTest, IndicesWrapModulo32) {
    const std::pair<int, unsigned> cases[] = {{0, 1u},  {5, 32u},          {31, 0x80000000u},
                                              {32, 1u}, {-1, 0x80000000u}, {-32, 1u}};
    for (const auto& [index, bit] : cases) EXPECT_EQ(TutorialBit(index), bit) << index;
}

}  // namespace
}  // namespace velmora::test
