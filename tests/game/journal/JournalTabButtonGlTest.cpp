// The journal's tab button on the GL device: its first selection applies at
// once and later ones fade its overlay, presses on the selected tab's
// button are ignored, the overlay shows the pointer-over picture, the label
// is placed and turned by its own keys and shows only through the overlay
// pass.

#include "game/journal/JournalTabButton.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/render/TSprite.h"
#include "core/script/lua/Lua.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/frame/TM_Transform.h"
#include "lib/widgets/TextObject.h"
#include "tests/lib/frame/WidgetGlSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;

uint32_t TabRed(uint32_t, uint32_t) {
    return 0xFFFF0000u;
}
uint32_t TabGreen(uint32_t, uint32_t) {
    return 0xFF00FF00u;
}
uint32_t TabBlue(uint32_t, uint32_t) {
    return 0xFF0000FFu;
}

class TabButtonGl : public zvlib::test::WidgetGl {
protected:
    TabButtonGl() : WidgetGl(40, 40) {}
    void SetUp() override {
        WidgetGl::SetUp();
        L = luaL_newstate();
        world.AddPng("tab.png", 20, 20, TabRed);
        world.AddPng("on.png", 10, 10, TabGreen);
        world.AddPng("onover.png", 10, 10, TabBlue);
        legend = {{0xFFFF0000u, 'R'}, {0xFF00FF00u, 'G'}, {0xFF0000FFu, 'B'}};
    }
    void TearDown() override {
        button.reset();
        style.reset();
        table.reset();
        lua_close(L);
        WidgetGl::TearDown();
    }
    JournalTabButton& Make(const std::string& keys) {
        EXPECT_EQ(luaL_dostring(L, ("gB = { w = 20, h = 20, buttongraphics = { 'tab.png' },"
                                    " activegraphics = 'on.png', activegraphicsover = 'onover.png', " +
                                    keys + " }")
                                       .c_str()),
                  0);
        lua_getglobal(L, "gB");
        table = std::make_unique<TLuaTable>(L);
        style = std::make_unique<TWindowStyle>(table.get());
        button = std::make_unique<JournalTabButton>();
        button->Init(style.get());
        button->PostChildrenInit(style.get());
        return *button;
    }
    // The middle row of the button (it draws in its own coordinates).
    std::string Middle() {
        return Row(Render([&] { button->Draw(); }), 10, 0, 20);
    }

    lua_State* L = nullptr;
    std::unique_ptr<TLuaTable> table;
    std::unique_ptr<TWindowStyle> style;
    std::unique_ptr<JournalTabButton> button;
};

TEST_F(TabButtonGl, TheFirstSelectionAppliesAtOnceAndLaterOnesFade) {
    JournalTabButton& b = Make("");
    EXPECT_TRUE(b.immediateNext);
    EXPECT_TRUE(b.active);
    EXPECT_TRUE(b.IsKindOf(zvlib::KTButton::Identity()));
    EXPECT_TRUE(b.IsKindOf(JournalTabButton::Identity()));
    EXPECT_STREQ(b.GetClassName(), "JournalTabButton");
    b.LoadActiveGraphics();

    b.SetActive(false, true);  // immediate, although animated was asked
    EXPECT_FALSE(b.immediateNext);
    EXPECT_EQ(b.GetOverlayAlpha(), 0.0f);
    EXPECT_EQ(Middle(), "RRRRRRRRRRRRRRRRRRRR");

    b.SetActive(true, true);
    Frame(16);
    Frame(250);
    EXPECT_GT(b.GetOverlayAlpha(), 0.2f);
    EXPECT_LT(b.GetOverlayAlpha(), 0.8f);
    Frame(260);
    EXPECT_EQ(b.GetOverlayAlpha(), 1.0f);
    // The overlay sits on the button's middle.
    EXPECT_EQ(Middle(), "RRRRRGGGGGGGGGGRRRRR");

    // The same state again changes nothing; without animation it is at once.
    b.SetActive(true, true);
    EXPECT_EQ(zvlib::TransformManager::Instance()->GetSequenceCount(b.GetOverlayTransform()), 0u);
    b.SetActive(false, false);
    EXPECT_EQ(b.GetOverlayAlpha(), 0.0f);
}

TEST_F(TabButtonGl, PressesOnTheSelectedTabsButtonAreIgnored) {
    JournalTabButton& b = Make("");
    b.SetActive(true, false);
    EXPECT_FALSE(b.OnMouseDown(TPoint(10, 10)));
    EXPECT_FALSE(b.IsPressed());
    b.SetActive(false, false);
    EXPECT_TRUE(b.OnMouseDown(TPoint(10, 10)));
    EXPECT_TRUE(b.IsPressed());
}

TEST_F(TabButtonGl, ThePointerOverTheButtonShowsTheOverOverlay) {
    // Its rectangle takes the pointer (no pixel is read).
    JournalTabButton& b = Make("spritecollision = false");
    b.LoadActiveGraphics();
    b.SetActive(true, false);
    EXPECT_EQ(Middle(), "RRRRRGGGGGGGGGGRRRRR");
    EXPECT_TRUE(b.OnMouseMove(TPoint(10, 10)));
    ASSERT_TRUE(b.IsRolledOver());
    EXPECT_EQ(Middle(), "RRRRRBBBBBBBBBBRRRRR");
    b.OnMouseLeave();
    EXPECT_EQ(Middle(), "RRRRRGGGGGGGGGGRRRRR");
    b.ReleaseActiveGraphics();
    EXPECT_EQ(Middle(), "RRRRRRRRRRRRRRRRRRRR");
}

TEST_F(TabButtonGl, AnEmptyOverlayNameLeavesTheButtonWorking) {
    JournalTabButton& b = Make("activegraphics = '', activegraphicsover = ''");
    b.LoadActiveGraphics();
    EXPECT_FALSE(b.activeSprite->GetTexture());
    b.SetActive(true, false);
    EXPECT_EQ(Middle(), "RRRRRRRRRRRRRRRRRRRR");
    b.SetActive(false, false);
    EXPECT_TRUE(b.OnMouseDown(TPoint(10, 10)));
}

TEST_F(TabButtonGl, TheLabelIsPlacedAndTurnedByItsKeysAndShowsOnlyThroughTheOverlay) {
    JournalTabButton& b = Make(
        "text = 'Map', font = { 'fonts/test.mvec', 10, { 1, 1, 1, 1 } }, textrotation = 0.25,"
        " textxoffset = 3, textyoffset = 4, textclickxoffset = 1, textclickyoffset = 2");
    EXPECT_FLOAT_EQ(b.textRotation, 0.25f);
    EXPECT_FLOAT_EQ(b.textTransform->GetRotationZ(), 0.25f);
    EXPECT_FLOAT_EQ(b.textTransform->GetX(), 3.0f);
    EXPECT_FLOAT_EQ(b.textTransform->GetY(), 4.0f);
    EXPECT_FLOAT_EQ(b.clickDrawState.matrix.m[2][0], 1.0f);
    EXPECT_FLOAT_EQ(b.clickDrawState.matrix.m[2][1], 2.0f);
    zvlib::TextObject* label = b.GetShownText();
    ASSERT_NE(label, nullptr);
    // The offset is the label's place, not a second one on its text.
    EXPECT_EQ(label->transform->GetX(), 0.0f);
    EXPECT_EQ(label->transform->GetY(), 0.0f);
    Render([&] { b.Draw(); });
    EXPECT_EQ(label->transform->GetAlpha(), 0.0f);
}

}  // namespace
}  // namespace velmora::test
