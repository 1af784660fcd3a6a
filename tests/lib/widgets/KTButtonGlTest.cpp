// The library button on the GL device: the pixel hit test and its alpha
// threshold, the state graphics with three or four images, a toggle shown
// on, the disabled alpha with and without its fade, and a button moved by
// its tween.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/script/lua/Lua.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/frame/TM_Transform.h"
#include "lib/widgets/KTButton.h"
#include "tests/lib/frame/WidgetGlSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

constexpr uint32_t kSolidRed = 0xFFFF0000u, kFaintRed = 0x64FF0000u;  // alpha 255 and 100

class ButtonGl : public WidgetGl {
protected:
    ButtonGl() : WidgetGl(40, 40) {}
    void SetUp() override {
        WidgetGl::SetUp();
        L = luaL_newstate();
        // 20 x 20: the left half opaque, the right half faint; one image per state.
        for (const char* name : {"b0.png", "b1.png", "b2.png", "b3.png"})
            world.AddPng(name, 20, 20, [](uint32_t x, uint32_t) { return x < 10 ? kSolidRed : kFaintRed; });
    }
    void TearDown() override {
        button.reset();
        style.reset();
        table.reset();
        lua_close(L);
        gLooseButtonHit = false;
        WidgetGl::TearDown();
    }
    KTButton& Make(const std::string& keys) {
        EXPECT_EQ(luaL_dostring(L, ("gB = { w = 20, h = 20, " + keys + " }").c_str()), 0);
        lua_getglobal(L, "gB");
        table = std::make_unique<TLuaTable>(L);
        style = std::make_unique<TWindowStyle>(table.get());
        button = std::make_unique<KTButton>();
        button->Init(style.get());
        button->PostChildrenInit(style.get());
        return *button;
    }

    lua_State* L = nullptr;
    std::unique_ptr<TLuaTable> table;
    std::unique_ptr<TWindowStyle> style;
    std::unique_ptr<KTButton> button;
};

TEST_F(ButtonGl, HitsOnlyPixelsAboveTheThreshold) {
    KTButton& b = Make("buttongraphics = { 'b0.png', 'b1.png', 'b2.png' }");
    EXPECT_TRUE(b.HitTestSprite(TPoint(4, 10)));
    EXPECT_FALSE(b.HitTestSprite(TPoint(15, 10)));  // alpha 100 is below 127
    EXPECT_FALSE(b.HitTestSprite(TPoint(25, 10)));  // outside
    gLooseButtonHit = true;
    EXPECT_TRUE(b.HitTestSprite(TPoint(15, 10)));
    // A press on a faint pixel is not taken; one on an opaque pixel is.
    gLooseButtonHit = false;
    EXPECT_FALSE(b.OnMouseDown(TPoint(15, 10)));
    EXPECT_TRUE(b.OnMouseDown(TPoint(4, 10)));
    EXPECT_EQ(b.GetCurrentGraphic(), KTButton::kPressed);
}

TEST_F(ButtonGl, DisabledGraphicNeedsFourImages) {
    KTButton& three = Make("buttongraphics = { 'b0.png', 'b1.png', 'b2.png' }");
    three.Enable(false, false);
    EXPECT_EQ(three.GetCurrentGraphic(), KTButton::kNormal);
    KTButton& four = Make("buttongraphics = { 'b0.png', 'b1.png', 'b2.png', 'b3.png' }");
    four.Enable(false, false);
    EXPECT_EQ(four.GetCurrentGraphic(), KTButton::kDisabledOrOn);
    EXPECT_FALSE(four.OnMouseDown(TPoint(4, 10)));  // input is ignored while disabled
    four.Enable(true, false);
    EXPECT_EQ(four.GetCurrentGraphic(), KTButton::kNormal);
}

TEST_F(ButtonGl, AToggleShownOnKeepsItsOnGraphic) {
    KTButton& b = Make("type = 1, buttongraphics = { 'b0.png', 'b1.png', 'b2.png', 'b3.png' }");
    b.SetToggleState(true);
    b.Update();
    EXPECT_TRUE(b.IsOn());
    EXPECT_EQ(b.GetCurrentGraphic(), KTButton::kDisabledOrOn);
    EXPECT_TRUE(b.OnMouseDown(TPoint(4, 10)));
    EXPECT_EQ(b.GetCurrentGraphic(), KTButton::kDisabledOrOn);
}

TEST_F(ButtonGl, DisabledAlphaFadesOnScreen) {
    legend = {{0xFFFF0000u, 'R'}, {0xFF800000u, 'h'}};
    KTButton& b = Make("buttongraphics = { 'b0.png' }, alphadisabledfade = 0.5, timedisabledfade = 100");
    auto full = Render([&] { b.Draw(); });
    EXPECT_EQ(Row(full, 10, 0, 6), "RRRRRR");
    b.Enable(false, true);
    Frame(16);  // the fade starts
    Frame(50);
    EXPECT_GT(b.GetTransform()->GetAlpha(), 0.5f);
    EXPECT_LT(b.GetTransform()->GetAlpha(), 1.0f);
    Frame(60);
    EXPECT_FLOAT_EQ(b.GetTransform()->GetAlpha(), 0.5f);
    auto half = Render([&] { b.Draw(); });
    EXPECT_EQ(Row(half, 10, 0, 6), "hhhhhh");
    b.Enable(true, false);
    EXPECT_FLOAT_EQ(b.GetTransform()->GetAlpha(), 1.0f);
}

// A button its owner says does not answer is drawn as a disabled one: its
// disabled face at the disabled alpha, faded in; answering again, or
// enabled again while it still does not answer, it is drawn as it answers.
TEST_F(ButtonGl, AButtonThatDoesNotAnswerIsDrawnAsADisabledOne) {
    world.AddPng("lit.png", 20, 20, [](uint32_t, uint32_t) { return 0xFF00FF00u; });
    world.AddPng("off.png", 20, 20, [](uint32_t, uint32_t) { return 0xFF0000FFu; });
    legend = {{0xFF00FF00u, 'G'}, {0xFF000080u, 'b'}};
    KTButton& b = Make(
        "buttongraphics = { 'lit.png', 'b1.png', 'b2.png', 'off.png' }, alphadisabledfade = 0.5, "
        "timedisabledfade = 100");
    auto row = [&] { return Row(Render([&] { b.Draw(); }), 10, 0, 4); };
    auto settle = [&] {
        for (int i = 0; i < 4; ++i) Frame(50);
    };
    EXPECT_EQ(row(), "GGGG");
    b.SetAnswers(false);
    EXPECT_EQ(b.GetCurrentGraphic(), KTButton::kDisabledOrOn);
    Frame(16);
    Frame(50);
    EXPECT_GT(b.GetTransform()->GetAlpha(), 0.5f) << "faded, not cut";
    settle();
    EXPECT_EQ(row(), "bbbb");
    // Enabled again while it does not answer: still off.
    b.Enable(false, false);
    b.Enable(true, false);
    settle();
    EXPECT_EQ(row(), "bbbb");
    b.SetAnswers(true);
    settle();
    EXPECT_EQ(row(), "GGGG");
    // Disabled, it stays disabled when it answers again.
    b.Enable(false, false);
    b.SetAnswers(false);
    b.SetAnswers(true);
    settle();
    EXPECT_EQ(row(), "bbbb");
    b.Enable(true, false);
    EXPECT_EQ(row(), "GGGG");
}

// A tween's move takes the window along: the window system finds the button
// where it is drawn, and inside it the picture and its hit shape stay put.
TEST_F(ButtonGl, AButtonMovedByItsTweenIsPlacedDrawnAndHitWhereItShows) {
    legend = {{0xFFFF0000u, 'R'}};
    KTButton& b = Make("x = 5, y = 7, buttongraphics = { 'b0.png' }");
    const struct {
        float x, y;
        TRect rect;
    } cases[] = {{100.0f, 50.0f, TRect(105, 57, 125, 77)},
                 {-3.0f, 0.0f, TRect(2, 7, 22, 27)},
                 {0.0f, 0.0f, TRect(5, 7, 25, 27)}};
    for (const auto& c : cases) {
        b.GetTransform()->SetPosition(c.x, c.y, 1.0f);
        b.Update();
        const TRect r = b.GetRect();
        EXPECT_EQ(r.left, c.rect.left) << c.x;
        EXPECT_EQ(r.top, c.rect.top) << c.x;
        EXPECT_EQ(r.right, c.rect.right) << c.x;
        EXPECT_EQ(r.bottom, c.rect.bottom) << c.x;
        // Points are the window's own: the opaque left half, at the window.
        EXPECT_TRUE(b.HitTestSprite(TPoint(4, 10))) << c.x;
        EXPECT_FALSE(b.HitTestSprite(TPoint(15, 10))) << c.x;
        const auto px = Render([&] { b.Draw(); });
        EXPECT_EQ(Row(px, 10, 0, 6), "RRRRRR") << c.x;
    }
}

}  // namespace
}  // namespace zvlib::test
