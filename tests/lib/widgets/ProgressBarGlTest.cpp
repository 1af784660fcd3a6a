// Progress bars and border boxes drawn on the GL device: caps, track and
// fill at fractions 0 and 1, the tweened and timed fill, edges tiled with a
// cut last piece, a centred box, and images with frames missing.

#include <gtest/gtest.h>

#include "core/render/TAnimatedSprite.h"
#include "core/script/lua/Lua.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/frame/CreateShared.h"
#include "lib/frame/TM_Transform.h"
#include "lib/visuals/RenderBox.h"
#include "lib/widgets/ProgressBar.h"
#include "tests/lib/frame/WidgetGlSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGrey = 0xFF808080u, kGreen = 0xFF00FF00u;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kYellow = 0xFFFFFF00u, kCyan = 0xFF00FFFFu, kPink = 0xFFFF00FFu;
const std::vector<std::pair<uint32_t, char>> kLegend = {{kRed, 'R'},   {kBlue, 'B'},  {kGrey, 'g'},
                                                        {kGreen, 'G'}, {kWhite, 'W'}, {kYellow, 'Y'},
                                                        {kCyan, 'C'},  {kPink, 'P'}};

struct CallbackLog {
    int calls = 0;
    static void Done(void* owner, TM_Transform*, int) { ++static_cast<CallbackLog*>(owner)->calls; }
};

class BarGl : public WidgetGl {
protected:
    BarGl() : WidgetGl(48, 40) { legend = kLegend; }
    void SetUp() override {
        WidgetGl::SetUp();
        L = luaL_newstate();
    }
    void TearDown() override {
        lua_close(L);
        WidgetGl::TearDown();
    }
    // The table of a Lua expression (null for nil).
    std::unique_ptr<TLuaTable> Table(const std::string& expression) {
        const std::string code = "return " + expression;
        EXPECT_EQ(luaL_dostring(L, code.c_str()), 0) << expression;
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return nullptr;
        }
        return std::make_unique<TLuaTable>(L);
    }
    // Caps 4 x 6 (left red, right blue), track tiles 2 x 4 (grey, filled green).
    void BarImage(const std::string& name) {
        Animation(name, 12, 6,
                  {{0, 0, 4, 6, 0, 0, kRed},
                   {4, 0, 4, 6, 0, 0, kBlue},
                   {8, 0, 2, 4, 0, 0, kGrey},
                   {10, 0, 2, 4, 0, 0, kGreen}});
    }
    std::shared_ptr<ProgressBar> Bar(const std::string& extra = "") {
        auto table = Table(
            "{ barimage = 'bar.xml', barwidth = 8, parentWidth = 40, endcapwidth = 2, growtime = 100, "
            "backgroundcolor = { 1, 0, 1, 1 }" +
            extra + " }");
        return CreateShared<ProgressBar>(table.get());
    }

    lua_State* L = nullptr;
};

TEST_F(BarGl, CapsTrackAndFillAtFractionsZeroAndOne) {
    BarImage("bar");
    auto bar = Bar();
    ASSERT_TRUE(bar->sprite->GetAnimatedTexture());
    const TDrawSpec at(TVec2(0, 10), 1.0f, 1.0f, 0);

    // Centred in 40: the left cap from x 12, the track 16..23, the right cap 24..27.
    auto empty = Render([&] { bar->Draw(at, true); });
    EXPECT_EQ(Row(empty, 11, 8, 32), "....RRRRggggggggBBBB....");
    // The background spans the caps and the track, as tall as the right cap.
    EXPECT_EQ(Row(empty, 14, 8, 32), "....RRRRPPPPPPPPBBBB....");
    EXPECT_EQ(Row(empty, 16, 8, 32), "........................");
    EXPECT_EQ(bar->background, TRect(12, 10, 28, 16));
    auto noBackground = Render([&] { bar->Draw(at, false); });
    EXPECT_EQ(Row(noBackground, 14, 8, 32), "....RRRR........BBBB....");

    // Full: the fill reaches the end cap width (2) into each cap.
    bar->fillTransform->SetX(1.0f);
    auto full = Render([&] { bar->Draw(at, false); });
    EXPECT_EQ(Row(full, 11, 8, 32), "....RRGGGGGGGGGGGGBB....");

    // Hidden: nothing at all.
    bar->hidden = true;
    auto hidden = Render([&] { bar->Draw(at, true); });
    EXPECT_EQ(Row(hidden, 11, 8, 32), "........................");
}

TEST_F(BarGl, TheFillGrowsByTweenAndAnEqualFractionStartsNone) {
    BarImage("bar");
    auto bar = Bar();
    bar->SetPercentComplete(0.0f, 0);  // already there
    EXPECT_EQ(TransformManager::Instance()->GetSequenceCount(bar->fillTransform.get()), 0u);

    bar->SetPercentComplete(1.0f, 0);
    EXPECT_EQ(TransformManager::Instance()->GetSequenceCount(bar->fillTransform.get()), 1u);
    Frame(16);  // the step starts
    Frame(50);
    EXPECT_NEAR(bar->GetFill(), 0.5f, 1e-4f);  // eased in and out: halfway at half the time
    Frame(50);
    EXPECT_FLOAT_EQ(bar->GetFill(), 1.0f);
    EXPECT_EQ(TransformManager::Instance()->GetTargetCount(), 0u);

    bar->SetPercentComplete(1.0f, 0);
    EXPECT_EQ(TransformManager::Instance()->GetSequenceCount(bar->fillTransform.get()), 0u);
}

TEST_F(BarGl, TheTimerFillsLinearlyToOneAndCallsBackOnce) {
    BarImage("bar");
    auto bar = Bar();
    bar->fillTransform->SetX(0.5f);
    CallbackLog log;
    bar->StartTimer(200, new TM_CallBack{&log, &CallbackLog::Done});
    Frame(16);
    Frame(100);
    EXPECT_NEAR(bar->GetFill(), 0.75f, 1e-4f);
    EXPECT_EQ(log.calls, 0);
    Frame(100);
    EXPECT_FLOAT_EQ(bar->GetFill(), 1.0f);
    EXPECT_EQ(log.calls, 1);
    Frame(100);
    EXPECT_EQ(log.calls, 1);
}

TEST_F(BarGl, MissingTablesAndFramesDrawNothingAndNeverHang) {
    auto defaults = CreateShared<ProgressBar>(nullptr);
    EXPECT_FLOAT_EQ(defaults->barWidth, 0.0f);
    EXPECT_FALSE(defaults->hidden);
    // Only the caps: the track tiles have no width.
    Animation("caps", 8, 6, {{0, 0, 4, 6, 0, 0, kRed}, {4, 0, 4, 6, 0, 0, kBlue}});
    auto table = Table("{ barimage = 'caps.xml', barwidth = 8, parentWidth = 40 }");
    auto capsOnly = CreateShared<ProgressBar>(table.get());
    capsOnly->fillTransform->SetX(1.0f);
    auto px = Render([&] {
        defaults->Draw(TDrawSpec(), true);
        capsOnly->Draw(TDrawSpec(TVec2(0, 10), 1.0f, 1.0f, 0), false);
    });
    EXPECT_EQ(Row(px, 11, 8, 32), "....RRRR........BBBB....");
    // A bar whose image does not exist draws nothing.
    auto missing = Table("{ barimage = 'nothing.xml', barwidth = 8, parentWidth = 40 }");
    auto none = CreateShared<ProgressBar>(missing.get());
    EXPECT_FALSE(none->sprite->GetAnimatedTexture());
    auto blank = Render([&] { none->Draw(TDrawSpec(), true); });
    for (uint32_t p : blank) ASSERT_EQ(p & 0xFFFFFFu, 0u);
}

class BorderGl : public WidgetGl {
protected:
    BorderGl() : WidgetGl(48, 40) { legend = kLegend; }
    // Corners 3 x 3 red hanging outside the box; edges 4 long and 3 thick:
    // top green then white, left yellow, right cyan, bottom blue.
    std::shared_ptr<TAnimatedTexture> BorderImage() {
        return Animation("border", 40, 4,
                         {{0, 0, 3, 3, 3, 3, kRed},
                          {3, 0, 4, 3, 0, 3, kGreen, kWhite},
                          {7, 0, 3, 3, 0, 3, kRed},
                          {10, 0, 3, 4, 3, 0, kYellow},
                          {13, 0, 3, 4, 0, 0, kCyan},
                          {16, 0, 3, 3, 3, 0, kRed},
                          {19, 0, 4, 3, 0, 0, kBlue},
                          {23, 0, 3, 3, 0, 0, kRed}});
    }
};

TEST_F(BorderGl, EdgesTileWithACutLastPieceAroundTheBox) {
    auto box = CreateRenderBox(false, BorderImage());
    box->position->SetPosition(10, 10, 1);
    box->size->SetX(10);  // 2.5 top tiles: the last piece shows the tile's left half
    box->size->SetY(8);   // exactly 2 side tiles: the last piece is empty
    auto px = Render([&] { DrawBorderImage(TDrawSpec(), box); });
    EXPECT_EQ(Row(px, 9, 6, 24), ".RRRGGWWGGWWGGRRR.");
    EXPECT_EQ(Row(px, 7, 6, 24), ".RRRGGWWGGWWGGRRR.");
    EXPECT_EQ(Row(px, 6, 6, 24), "..................");
    EXPECT_EQ(Row(px, 10, 6, 24), ".YYY..........CCC.");
    EXPECT_EQ(Row(px, 17, 6, 24), ".YYY..........CCC.");
    EXPECT_EQ(Row(px, 18, 6, 24), ".RRRBBBBBBBBBBRRR.");
    EXPECT_EQ(Row(px, 21, 6, 24), "..................");
}

TEST_F(BorderGl, ACentredBoxIsDrawnAroundItsPosition) {
    auto box = CreateRenderBox(true, BorderImage());
    box->position->SetPosition(20, 20, 1);
    box->size->SetX(8);
    box->size->SetY(8);
    // Under a parent that moves it by (4, 0): the box spans x 20..27, y 16..23.
    auto px = Render([&] { DrawBorderImage(TDrawSpec(TVec2(4, 0), 1.0f, 1.0f, 0), box); });
    EXPECT_EQ(Row(px, 15, 16, 32), ".RRRGGWWGGWWRRR.");
    EXPECT_EQ(Row(px, 16, 16, 32), ".YYY........CCC.");
    EXPECT_EQ(Row(px, 24, 16, 32), ".RRRBBBBBBBBRRR.");
}

TEST_F(BorderGl, FramesOfNoSizeAreSkipped) {
    // Only the top-left corner exists; an edge frame of no width is skipped too.
    auto corners = Animation("corners", 3, 3, {{0, 0, 3, 3, 3, 3, kRed}});
    auto box = CreateRenderBox(false, corners);
    box->position->SetPosition(10, 10, 1);
    box->size->SetX(10);
    box->size->SetY(8);
    auto px = Render([&] { DrawBorderImage(TDrawSpec(), box); });
    EXPECT_EQ(Row(px, 9, 6, 24), ".RRR..............");
    EXPECT_EQ(Row(px, 12, 6, 24), "..................");
    // A frame 0 pixels wide along its edge would never advance.
    auto zero =
        CreateRenderBox(false, Animation("zero", 3, 3, {{0, 0, 3, 3, 0, 0, kRed}, {0, 0, 0, 3, 0, 0, kRed}}));
    ASSERT_EQ(zero->borderImage->GetFrameRect(1).right - zero->borderImage->GetFrameRect(1).left, 0);
    zero->size->SetX(10);
    auto edge = Render([&] { DrawBorderEdge(TVec2(0, 0), *zero, TDrawSpec(), TVec2(10, 0), 1); });
    EXPECT_EQ(Row(edge, 1, 0, 12), "............");
    auto none = CreateRenderBox(false, nullptr);
    Render([&] { DrawBorderImage(TDrawSpec(), none); });
}

}  // namespace
}  // namespace zvlib::test
