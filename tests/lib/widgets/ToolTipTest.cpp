// Tooltips: where the box goes for each position flag at the screen limits,
// and its timing: the initial wait, the fades, the visible time, re-arming.

#include <gtest/gtest.h>

#include "core/script/lua/Lua.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/text/TTextSprite.h"
#include "lib/frame/CreateShared.h"
#include "lib/frame/TM_Transform.h"
#include "lib/widgets/ToolTip.h"
#include "tests/core/script/TextTestSupport.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

class ToolTipTest : public TweenFixture {
protected:
    void SetUp() override {
        TweenFixture::SetUp();
        L = luaL_newstate();
    }
    void TearDown() override {
        tip.reset();
        lua_close(L);
        TweenFixture::TearDown();
    }
    void Make(const std::string& keys) {
        const std::string code =
            "return { font = { 'fonts/test.mvec', 10, { 1, 1, 1, 1 } }, w = 200, h = 40, "
            "minx = 10, miny = 10, maxx = 300, maxy = 200, borderwidth = 2, borderheight = 3, " +
            keys + " }";
        EXPECT_EQ(luaL_dostring(L, code.c_str()), 0);
        TLuaTable table(L);
        tip = CreateShared<ToolTip>(&table);
    }
    // One frame: the owner's update, then the tweens.
    void Step(const char* text, bool immediate = false, uint32_t ms = 16) {
        DeltaTime::Instance()->delta = int32_t(ms);
        tip->Update(text, TVec2(100, 100), TColor(0, 0, 0, 1), immediate);
        Frame(ms);
    }
    int32_t Left() const { return int32_t(tip->quad[0].x); }
    int32_t Top() const { return int32_t(tip->quad[0].y); }
    int32_t Right() const { return int32_t(tip->quad[2].x); }
    int32_t Bottom() const { return int32_t(tip->quad[2].y); }

    texttest::TestFonts fonts;
    lua_State* L = nullptr;
    std::shared_ptr<ToolTip> tip;
};

TEST_F(ToolTipTest, ThePositionFlagsPlaceTheBoxInsideTheLimits) {
    Make("position = 0");
    tip->Show("abcd", TVec2(100, 100));
    const TRect text = tip->textSprite->GetGraphic().GetBounds(1.0f);
    const int32_t tw = text.right - text.left, th = text.bottom - text.top;
    ASSERT_GT(tw, 0);
    ASSERT_GT(th, 0);

    enum Edge { kLeft, kRight, kTop, kBottom, kCentreX, kCentreY };
    const struct {
        int flags;
        float x, y;
        Edge edge;
        int32_t expected;
    } cases[] = {
        {0, 150, 100, kLeft, 150 - tw - 4},  // left of the point
        {0, 20, 100, kLeft, 10},             // stopped by minx
        {2, 150, 100, kLeft, 150 + tw % 2},  // right of the point (the half width rounds down)
        {2, 290, 100, kRight, 300},          // its right edge stops at maxx
        {1, 150, 100, kCentreX, 150},        // centred on the point
        {1, 295, 100, kRight, 300},          // moved left to touch maxx
        {1, 12, 100, kLeft, 10},             // moved right to touch minx
        {0, 150, 100, kTop, 100 - th - 6},   // above the point
        {0, 150, 15, kTop, 10},              // stopped by miny
        {8, 150, 100, kTop, 100},            // below the point
        {8, 150, 198, kBottom, 200},         // stopped by maxy
        {4, 150, 100, kCentreY, 100},        // centred vertically
        {4, 150, 199, kBottom, 200},         // moved up to touch maxy
        {4, 150, 11, kTop, 10},              // moved down to touch miny
    };
    for (const auto& c : cases) {
        tip->position = c.flags;
        tip->Show("abcd", TVec2(c.x, c.y));
        int32_t got = 0;
        switch (c.edge) {
            case kLeft:
                got = Left();
                break;
            case kRight:
                got = Right();
                break;
            case kTop:
                got = Top();
                break;
            case kBottom:
                got = Bottom();
                break;
            case kCentreX:
                got = int32_t(tip->transform->GetX());
                break;
            case kCentreY:
                got = int32_t(tip->transform->GetY());
                break;
        }
        EXPECT_EQ(got, c.expected) << "flags " << c.flags << " at " << c.x << "," << c.y << " edge "
                                   << c.edge;
        // The box holds the text and the border on every side.
        EXPECT_GE(Right() - Left(), tw + 4 - 1);
        EXPECT_GE(Bottom() - Top(), th + 6 - 1);
    }
}

TEST_F(ToolTipTest, WaitFadeInStayFadeOutAndStayAwayUntilReArmed) {
    Make("position = 2, timeinitialwait = 100, timevisible = 200, timefade = 50");
    int frames = 0;
    while (tip->state == ToolTip::kHidden && frames < 100) {
        Step("ab");
        ++frames;
    }
    EXPECT_EQ(frames, 7);  // 7 frames of 16 ms reach the 100 ms wait
    EXPECT_EQ(tip->state, ToolTip::kFadingIn);
    EXPECT_STREQ(tip->currentText.CStr(), "ab");
    for (int i = 0; i < 4; ++i) Step("ab");
    EXPECT_EQ(tip->state, ToolTip::kVisible);
    EXPECT_FLOAT_EQ(tip->transform->GetAlpha(), 1.0f);

    frames = 0;
    while (tip->state == ToolTip::kVisible && frames < 100) {
        Step("ab");
        ++frames;
    }
    EXPECT_EQ(frames, 14);  // 13 frames count 208 ms; the 14th hides
    EXPECT_EQ(tip->state, ToolTip::kFadingOut);
    EXPECT_TRUE(tip->dismissed);
    for (int i = 0; i < 5; ++i) Step("ab");
    EXPECT_EQ(tip->state, ToolTip::kHidden);
    EXPECT_FLOAT_EQ(tip->transform->GetAlpha(), 0.0f);
    // The same text keeps it away.
    for (int i = 0; i < 30; ++i) Step("ab");
    EXPECT_EQ(tip->state, ToolTip::kHidden);

    // Re-armed: back after the wait.
    EXPECT_EQ(tip->Hide(false), ToolTip::kHidden);
    EXPECT_FALSE(tip->dismissed);
    for (int i = 0; i < 7; ++i) Step("ab");
    EXPECT_EQ(tip->state, ToolTip::kFadingIn);
}

TEST_F(ToolTipTest, ANewTextFadesTheBoxOutAndBackWithTheText) {
    Make("timeinitialwait = 0, timevisible = 0, timefade = 32");
    Step("ab");
    EXPECT_EQ(tip->state, ToolTip::kFadingIn);
    for (int i = 0; i < 60; ++i) Step("ab");
    EXPECT_EQ(tip->state, ToolTip::kVisible);  // a visible time of 0 keeps it
    Step("cd");
    EXPECT_EQ(tip->state, ToolTip::kFadingOut);
    EXPECT_FALSE(tip->dismissed);
    for (int i = 0; i < 4; ++i) Step("cd");
    EXPECT_EQ(tip->state, ToolTip::kFadingIn);
    EXPECT_STREQ(tip->currentText.CStr(), "cd");
}

TEST_F(ToolTipTest, ImmediateUpdatesAndHides) {
    Make("timeinitialwait = 1000, timefade = 100");
    Step("ab", true);  // no wait
    EXPECT_EQ(tip->state, ToolTip::kFadingIn);
    EXPECT_EQ(tip->Hide(true), ToolTip::kFadingIn);
    EXPECT_EQ(tip->state, ToolTip::kHidden);
    EXPECT_TRUE(tip->dismissed);
    // The fade-in that was under way does not bring it back.
    for (int i = 0; i < 20; ++i) Frame(16);
    EXPECT_EQ(tip->state, ToolTip::kHidden);
    Step("ab", true);
    EXPECT_EQ(tip->state, ToolTip::kFadingIn);
    Step("cd", true);
    EXPECT_EQ(tip->state, ToolTip::kFadingOut);
}

TEST_F(ToolTipTest, AMissingFontIsReported) {
    ASSERT_EQ(luaL_dostring(L, "return { w = 10 }"), 0);
    TLuaTable table(L);
    tip = CreateShared<ToolTip>(&table);
    EXPECT_TRUE(log.Has("ERROR:fontTable   FILE:tooltip LINE:66"));
    ASSERT_TRUE(tip->textSprite);
    EXPECT_FALSE(tip->shadowSprite);
    auto none = CreateShared<ToolTip>(nullptr);
    EXPECT_EQ(none->state, ToolTip::kHidden);
}

}  // namespace
}  // namespace zvlib::test
