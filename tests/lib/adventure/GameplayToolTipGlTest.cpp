// The inventory tooltip on the GL device: the first update with no wait,
// the box widths of text against item row, the narrowest line breaks and
// their capped work, the intro's end scale, a change of anchor and the
// suppression after an immediate hide.

#include <gtest/gtest.h>

#include "core/script/text/TTextSprite.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayToolTip.h"
#include "lib/frame/TM_Transform.h"
#include "tests/core/platform/TestPlatform.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/frame/WidgetGlSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

class ToolTipGl : public WidgetGl {
protected:
    ToolTipGl() : WidgetGl(64, 64) {}
    void SetUp() override {
        WidgetGl::SetUp();
        // Registration points at the centres: pictures are placed by them.
        Animation("gem", 20, 10, {{0, 0, 10, 10, 5, 5, 0xFF00FF00u}, {10, 0, 10, 10, 5, 5, 0xFF0000FFu}});
        // The tooltip restarts the frame clock from the platform's time
        // after rendering: the platform keeps the test clock's time.
        platform = std::make_unique<TestPlatform>();
        platform->SetTime(DeltaTime::Instance()->lastTime);
        purse.SetStripPosition(TVec2(500, 700));
        other.SetStripPosition(TVec2(100, 700));
    }
    std::unique_ptr<GameplayToolTip> Make(const std::string& keys) {
        return std::make_unique<GameplayToolTip>(
            lua("{ font = { 'fonts/test.mvec', 10, { 1, 1, 1, 1 } }, x = 512, y = 600, " + keys + " }"));
    }
    void TearDown() override {
        WidgetGl::TearDown();
        platform.reset();
    }
    void Frame(uint32_t ms) {
        WidgetGl::Frame(ms);
        platform->SetTime(DeltaTime::Instance()->lastTime);
    }
    std::unique_ptr<GameplayItem> Item() {
        auto item = std::make_unique<GameplayItem>(
            lua("{ name = 'gem', image = 'gem.xml', inventory = 'purse' }"), lua("{}"));
        item->Enable(false, nullptr);
        item->Load();
        EXPECT_TRUE(item->GetAnimatedTexture());
        return item;
    }
    void Step(GameplayToolTip& t, uint32_t ms, GameplayInventory* anchor,
              const std::vector<GameplayItem*>& items, bool atOnce = false) {
        Frame(ms);
        t.Update(0xFF000000u, atOnce, anchor, items);
    }
    int32_t TextWidth(GameplayToolTip& t) {
        TRect r;
        t.GetTextSprite().GetTextBounds(r, TDrawSpec());
        return r.right - r.left;
    }

    std::unique_ptr<TestPlatform> platform;
    LuaTables lua;
    GameplayInventory purse{str("purse")}, other{str("other")};
};

TEST_F(ToolTipGl, NoWaitShowsOnTheFirstUpdateAndGrowsOutOfTheInventory) {
    RecordingAudio audio;
    auto t = Make(
        "textmask = 'ab', timeintro = 100, timeoutro = 100, sound = 'pop', borderwidth = 2,"
        " borderheight = 3");
    Step(*t, 0, &purse, {});
    EXPECT_EQ(t->GetState(), GameplayToolTip::kGrowing);
    EXPECT_EQ(audio.calls, (std::vector<std::string>{"load pop", "play pop"}));
    Frame(0);
    EXPECT_EQ(t->GetRootTransform().GetX(), 500.0f);
    EXPECT_NEAR(t->GetRootTransform().GetScaleX(), 0.001f, 1e-6f);
    Frame(100);
    EXPECT_EQ(t->GetState(), GameplayToolTip::kShown);
    EXPECT_EQ(t->GetRootTransform().GetX(), 512.0f);
    EXPECT_EQ(t->GetRootTransform().GetScaleX(), 1.0f);
    // The box is the text plus the borders; the texture holds it.
    const TRect& box = t->GetBox();
    EXPECT_EQ(box.right, TextWidth(*t) + 4);
    ASSERT_TRUE(t->GetRootSprite().GetTexture());
    EXPECT_EQ(int(t->GetRootSprite().GetTexture()->GetWidth()), box.right);
    EXPECT_EQ(t->GetRootSprite().spec.origin.y, float(box.bottom));
}

TEST_F(ToolTipGl, BoxWidthsFollowTheWiderOfTextAndItems) {
    auto item = Item();
    std::vector<GameplayItem*> four(4, item.get());
    // Items wider than the text: the box is the row, 4 x 10 + 3 x 6.
    auto wide = Make("textmask = 'a', distancebetweenitems = 6");
    Step(*wide, 0, &purse, four, true);
    EXPECT_EQ(wide->GetBox().right, 58);
    ASSERT_EQ(wide->GetItemPictures().size(), 4u);
    EXPECT_EQ(wide->GetItemPictures()[1]->spec.matrix.m[2][0], 21.0f);
    // Text wider than one item: the spare is shared among the gaps.
    auto narrow = Make("textmask = 'abababab', distancebetweenitems = 0");
    Step(*narrow, 0, &purse, {item.get()}, true);
    const int32_t T = TextWidth(*narrow);
    ASSERT_GT(T, 10);
    EXPECT_EQ(narrow->GetBox().right, T);
    EXPECT_EQ(narrow->GetItemPictures()[0]->spec.matrix.m[2][0], float((T - 10) / 2) + 5.0f);
}

TEST_F(ToolTipGl, WrappingPicksTheNarrowestBreaksWithinItsBudget) {
    auto t = Make("textmask = 'ab ab abab', widthperline = 1");
    // One break: after "ab ab" is the narrower of the two choices.
    EXPECT_STREQ(t->WrapText("ab ab abab", 1).CStr(), "ab ab<br>abab");
    // Show wraps until the box fits (here never): a pass per line, each on
    // the last pass's text, until no space is left.
    Step(*t, 0, &purse, {}, true);
    EXPECT_STREQ(t->GetTextSprite().GetText().CStr(), "ab<br>ab<br>abab");
    EXPECT_EQ(t->GetTextSprite().GetLineCount(), 3);

    auto none = Make("textmask = 'abababababababab', widthperline = 1");
    Step(*none, 0, &purse, {}, true);
    EXPECT_STREQ(none->GetTextSprite().GetText().CStr(), "abababababababab");

    std::string many;
    for (int i = 0; i < 60; ++i) many += "ab ";
    auto capped = Make("textmask = '" + many + "', widthperline = 1");
    Step(*capped, 0, &purse, {}, true);
    EXPECT_LE(capped->GetWrapWork(), GameplayToolTip::kWrapBudget + 1);
    EXPECT_GT(capped->GetTextSprite().GetLineCount(), 1);
}

TEST_F(ToolTipGl, AWideBoxEndsItsIntroAtWidthOver1024) {
    std::string keys = "textmask = 'a', distancebetweenitems = 0, timeintro = 10";
    auto item = Item();
    std::vector<GameplayItem*> row(128, item.get());  // 1280 wide
    auto t = Make(keys);
    Step(*t, 0, &purse, row, true);
    EXPECT_EQ(t->GetBox().right, 1280);
    Frame(0);
    Frame(10);
    EXPECT_NEAR(t->GetRootTransform().GetScaleX(), 1280.0f / 1024.0f, 1e-5f);
}

TEST_F(ToolTipGl, AnotherAnchorShrinksBackAndImmediateHideSuppresses) {
    auto t = Make("textmask = 'ab', timeintro = 100, timeoutro = 100, timeinitialwait = 50");
    Step(*t, 0, &purse, {});
    EXPECT_EQ(t->GetState(), GameplayToolTip::kHidden);
    Step(*t, 30, &purse, {});
    Step(*t, 30, &purse, {});
    EXPECT_EQ(t->GetState(), GameplayToolTip::kGrowing);
    Step(*t, 20, &other, {});  // shrinks back into the purse
    EXPECT_EQ(t->GetState(), GameplayToolTip::kShrinking);
    Frame(0);
    Frame(100);
    EXPECT_EQ(t->GetRootTransform().GetX(), 500.0f);
    EXPECT_EQ(t->GetState(), GameplayToolTip::kHidden);
    Step(*t, 0, &other, {}, true);
    EXPECT_EQ(t->GetAnchor(), &other);
    t->Hide(true);
    EXPECT_EQ(t->GetState(), GameplayToolTip::kHidden);
    EXPECT_TRUE(t->IsSuppressed());
    Frame(0);
    Frame(200);  // the intro's end does not bring it back
    EXPECT_EQ(t->GetState(), GameplayToolTip::kHidden);
    Step(*t, 100, &other, {}, true);
    EXPECT_EQ(t->GetState(), GameplayToolTip::kHidden);
    t->Hide(false);
    EXPECT_FALSE(t->IsSuppressed());
    Step(*t, 0, &other, {}, true);
    EXPECT_EQ(t->GetState(), GameplayToolTip::kGrowing);
}

TEST_F(ToolTipGl, TheRenderedBoxShowsItsBackgroundAndItems) {
    auto item = Item();
    auto t = Make("textmask = '', borderheight = 2");
    Frame(0);
    t->Update(0xFFFF0000u, true, &purse, {item.get()});  // the colour of the box
    t->GetRootTransform().SetX(20);
    t->GetRootTransform().SetY(40);
    t->GetRootTransform().SetUniformScale(1.0f);
    t->GetRootTransform().SetAlpha(1.0f);
    ASSERT_TRUE(t->CreateTextures());
    legend = {{0xFFFF0000u, 'r'}, {0xFF0000FFu, 'b'}};
    // 10 wide, drawn from its bottom centre at (20, 40): the item's frame 1
    // (blue) between red rows.
    const auto px = Render([&] { t->Draw(); });
    const int top = 40 - t->GetBox().bottom;  // the row area is 2 + 10 + 2 high
    EXPECT_EQ(Row(px, top - 1, 13, 27), "..............");
    EXPECT_EQ(Row(px, top + 1, 13, 27), "..rrrrrrrrrr..");
    EXPECT_EQ(Row(px, top + 2, 13, 27), "..bbbbbbbbbb..");
    EXPECT_EQ(Row(px, top + 11, 13, 27), "..bbbbbbbbbb..");
    EXPECT_EQ(Row(px, top + 12, 13, 27), "..rrrrrrrrrr..");
}

}  // namespace
}  // namespace zvlib::test
