// Text objects without a screen: fitting the font with its floor, the drop
// shadow's text and look, balancing the line breaks, and the description
// table readers.

#include <gtest/gtest.h>

#include "core/script/lua/Lua.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/text/TTextSprite.h"
#include "lib/frame/TM_Transform.h"
#include "lib/widgets/TextObject.h"
#include "tests/core/script/TextTestSupport.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

const char kFont[] = "fonts/test.mvec";
const TColor kWhite(1, 1, 1, 1);
const TColor kShadow(0, 0, 0, 0.5f);

class TextObjectTest : public ::testing::Test {
protected:
    void SetUp() override { L = luaL_newstate(); }
    void TearDown() override { lua_close(L); }

    std::unique_ptr<TLuaTable> Table(const std::string& expression) {
        const std::string code = "return " + expression;
        EXPECT_EQ(luaL_dostring(L, code.c_str()), 0) << expression;
        return std::make_unique<TLuaTable>(L);
    }
    // A text object in the test font: letters 6 pixels wide, a space 4.
    std::shared_ptr<TextObject> Make(int w, int h, int size, const char* text, bool breaks = true,
                                     uint32_t shadow = 0, bool even = false, int flags = 0) {
        auto object = std::make_shared<TextObject>();
        object->Init(breaks, kFont, w, h, flags, size, text, shadow, false, 1.0f, even, kWhite, kShadow);
        return object;
    }
    // Whether the text fits the box at this size.
    static bool FitsAt(TextObject& object, int size) {
        TTextGraphic& g = object.GetTextSprite()->GetGraphic();
        const int32_t before = g.GetFontSize();
        g.SetFontSize(size);
        const bool fits = g.GetFirstLineForEnd(1.0f) == 0;
        g.SetFontSize(before);
        return fits;
    }

    LogFolder log;
    texttest::TestFonts fonts;
    lua_State* L = nullptr;
};

TEST_F(TextObjectTest, TheFontShrinksToTheLargestSizeThatFitsAndNeverBelowFour) {
    // Fits at some size between: the fitted size is the largest that fits.
    auto some = Make(60, 24, 30, "ab cd ef gh");
    EXPECT_LT(some->fittedFontSize, 30);
    EXPECT_GT(some->fittedFontSize, 4);
    EXPECT_TRUE(FitsAt(*some, some->fittedFontSize));
    EXPECT_FALSE(FitsAt(*some, some->fittedFontSize + 1));
    EXPECT_EQ(some->GetTextSprite()->GetGraphic().GetFontSize(), some->fittedFontSize);
    EXPECT_EQ(some->initialFontSize, 30);

    // Fits nowhere: size 4 and no lower.
    auto never = Make(20, 6, 20, "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk");
    EXPECT_EQ(never->fittedFontSize, 4);
    EXPECT_EQ(never->GetTextSprite()->GetGraphic().GetFontSize(), 4);

    // Without line breaks the text must lay out in one line; explicit
    // breaks never do, and the floor ends the search there too.
    auto oneLine = Make(40, 100, 20, "abcdef", false);
    EXPECT_EQ(oneLine->GetTextSprite()->GetLineCount(), 1);
    EXPECT_LT(oneLine->fittedFontSize, 20);
    auto broken = Make(400, 100, 12, "a<br />b", false);
    EXPECT_EQ(broken->fittedFontSize, 4);

    // A huge start size is searched by halves: few layouts, the same answer.
    auto huge = Make(60, 24, 100000, "ab cd ef gh");
    EXPECT_EQ(huge->fittedFontSize, some->fittedFontSize);
    EXPECT_LT(huge->GetTextSprite()->GetGraphic().GetLayoutCount(), 200u);

    // The object's own layout flags come back after fitting.
    auto right =
        Make(200, 40, 10, "ab", true, 0, false, TextObject::kHAlignRight | TextObject::kVAlignBottom);
    EXPECT_EQ(right->GetTextSprite()->GetAlignment(), 10u);
}

TEST_F(TextObjectTest, ShadowTextDropsFontTagsOnly) {
    const struct {
        const char* text;
        const char* shadow;
    } cases[] = {
        {"plain", "plain"},
        {"<font color='#ff0000'>red</font> text", "red</font> text"},
        {"a<font size=3>>>b", "ab"},
        {"<b>bold</b>", "<b>bold</b>"},
        {"<font x>", "<font x>"},  // nothing else left: the whole text
        {"<font x><font y>", "<font x><font y>"},
        {"open <font never closed", "open <font never closed"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(TextObject::ShadowText(c.text).CStr(), c.shadow) << c.text;
}

TEST_F(TextObjectTest, TheShadowFollowsTheTextInItsOwnColour) {
    auto object = Make(60, 24, 30, "<font color='#ff0000'>ab</font> cd ef gh", true, 2);
    auto shadow = object->GetShadowSprite();
    ASSERT_TRUE(shadow);
    EXPECT_STREQ(shadow->GetText().CStr(), "ab</font> cd ef gh");
    EXPECT_EQ(shadow->GetGraphic().GetColor(), kShadow);
    EXPECT_EQ(shadow->GetLayer(), -1);
    EXPECT_EQ(shadow->GetParent(), object->GetTextSprite().get());
    EXPECT_FLOAT_EQ(shadow->spec.matrix.m[2][0], 2.0f);
    EXPECT_FLOAT_EQ(shadow->spec.matrix.m[2][1], 2.0f);
    EXPECT_EQ(shadow->GetGraphic().GetFontSize(), object->fittedFontSize);
    EXPECT_EQ(shadow->GetAlignment(), object->GetTextSprite()->GetAlignment());

    object->SetText("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll");
    EXPECT_EQ(shadow->GetGraphic().GetFontSize(), object->fittedFontSize);
    EXPECT_STREQ(shadow->GetText().CStr(), object->GetText().CStr());

    EXPECT_FALSE(Make(60, 24, 10, "ab", true, 0)->GetShadowSprite());
}

TEST_F(TextObjectTest, SettingTheSameTextAgainDoesNothing) {
    auto object = Make(200, 40, 10, "ab cd");
    const uint64_t layouts = object->GetTextSprite()->GetGraphic().GetLayoutCount();
    object->SetText("ab cd");
    EXPECT_EQ(object->GetTextSprite()->GetGraphic().GetLayoutCount(), layouts);
    object->SetText("ab ce");
    EXPECT_GT(object->GetTextSprite()->GetGraphic().GetLayoutCount(), layouts);
    EXPECT_STREQ(object->GetText().CStr(), "ab ce");
}

TEST_F(TextObjectTest, BalancingPicksTheBreakThatMakesTheWiderLineNarrowest) {
    // Plain wrapping in 60 pixels: "aaaa bbbb" (52) over "c d" (16).
    auto plain = Make(60, 100, 10, "aaaa bbbb c d");
    EXPECT_EQ(plain->GetTextSprite()->GetLineCount(), 2);
    // Balanced: "aaaa" over "bbbb c d", the wider line 46 wide instead of 52.
    auto even = Make(60, 100, 10, "aaaa bbbb c d", true, 3, true);
    EXPECT_STREQ(even->GetText().CStr(), "aaaa<br />bbbb c d");
    EXPECT_EQ(even->GetTextSprite()->GetLineCount(), 2);
    EXPECT_STREQ(even->GetShadowSprite()->GetText().CStr(), "aaaa<br />bbbb c d");
    EXPECT_EQ(even->GetTextSprite()->GetAlignment(), 0u);  // the object's flags are back

    // The text it was given is a change from the balanced text: balanced again.
    even->SetText("aaaa bbbb c d");
    EXPECT_STREQ(even->GetText().CStr(), "aaaa<br />bbbb c d");
    // Breaks in the given text are taken out and placed again.
    even->SetText("aaaa bbbb<br />c d");
    EXPECT_STREQ(even->GetText().CStr(), "aaaa<br />bbbb c d");

    // Already even: no choice beats the plain layout, which stays.
    auto stays = Make(60, 100, 10, "aaaa bbbb cccc dddd", true, 0, true);
    EXPECT_STREQ(stays->GetText().CStr(), "aaaa bbbb cccc dddd");
    // One line: nothing to balance.
    auto single = Make(200, 100, 10, "aaaa bbbb c d", true, 0, true);
    EXPECT_STREQ(single->GetText().CStr(), "aaaa bbbb c d");
}

TEST_F(TextObjectTest, BalancingLongTextFallsBackToPlainWrapping) {
    // Sixty words in six or more lines: millions of choices. The text keeps
    // its plain wrapping instead of freezing the frame.
    std::string text;
    for (int i = 0; i < 60; ++i) text += i ? " ab" : "ab";
    auto object = Make(100, 1000, 10, text.c_str(), true, 0, true);
    EXPECT_GE(object->GetTextSprite()->GetLineCount(), 6);
    EXPECT_STREQ(object->GetText().CStr(), text.c_str());
}

TEST_F(TextObjectTest, TheDescriptionTableAndItsDefaults) {
    auto table = Table(
        "{ text = 'ab', font = { 'fonts/test.mvec', 12.7, { 1, 0, 0, 1 } }, flags = 5, w = 80.9, h = 20, "
        "x = 15, y = 25, alpha = 0.5, dropshadowoffset = 3, dropshadowcolor = { 0, 0, 1, 1 }, "
        "allowlinebreaks = false, evenlinelength = true, maxtexturescale = 2 }");
    auto object = CreateTextObject(table.get());
    EXPECT_STREQ(object->GetText().CStr(), "ab");
    EXPECT_EQ(object->initialFontSize, 12);
    EXPECT_EQ(object->layoutFlags, 5);
    EXPECT_EQ(object->box, TRect(0, 0, 80, 20));
    EXPECT_FALSE(object->allowLineBreaks);
    EXPECT_TRUE(object->evenLineLength);
    EXPECT_FALSE(object->drawToTexture);
    EXPECT_FLOAT_EQ(object->maxTextureScale, 2.0f);
    EXPECT_EQ(object->GetTextSprite()->GetGraphic().GetColor(), TColor(1, 0, 0, 1));
    EXPECT_EQ(object->GetTextSprite()->GetGraphic().GetFontName(), str(kFont));
    ASSERT_TRUE(object->GetShadowSprite());
    EXPECT_EQ(object->GetShadowSprite()->GetGraphic().GetColor(), TColor(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(object->transform->GetX(), 15.0f);
    EXPECT_FLOAT_EQ(object->transform->GetY(), 25.0f);
    EXPECT_FLOAT_EQ(object->transform->GetAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(object->GetTextSprite()->spec.alpha, 0.5f);

    // A font array without a colour, everything else absent.
    auto bare = CreateTextObject(Table("{ font = { 'fonts/test.mvec' } }").get());
    EXPECT_EQ(bare->GetTextSprite()->GetGraphic().GetColor(), TColor(0, 0, 0, 0));
    EXPECT_EQ(bare->initialFontSize, 0);
    EXPECT_TRUE(bare->allowLineBreaks);
    EXPECT_FALSE(bare->GetShadowSprite());
    EXPECT_FLOAT_EQ(bare->maxTextureScale, 1.0f);
    EXPECT_FLOAT_EQ(bare->transform->GetAlpha(), 1.0f);

    // "font" of another type is no table; no table at all is an empty object.
    auto wrong = CreateTextObject(Table("{ font = 'fonts/test.mvec', text = 'x' }").get());
    EXPECT_EQ(wrong->GetTextSprite()->GetGraphic().GetFontName(), str("__DEFAULT"));
    auto empty = CreateTextObject(nullptr);
    EXPECT_STREQ(empty->GetText().CStr(), "");
    EXPECT_EQ(empty->box, TRect(0, 0, 0, 0));
    EXPECT_TRUE(empty->allowLineBreaks);
    EXPECT_FALSE(empty->GetShadowSprite());
    EXPECT_EQ(empty->GetTextSprite()->GetGraphic().GetColor(), TColor(0, 0, 0, 0));
    // A negative shadow offset makes no shadow.
    EXPECT_FALSE(CreateTextObject(Table("{ dropshadowoffset = -2 }").get())->GetShadowSprite());
}

TEST_F(TextObjectTest, SetSizeLaysTheTextOutAgainInTheNewBox) {
    auto object = Make(60, 24, 30, "ab cd ef gh", true, 2);
    const int32_t small = object->fittedFontSize;
    object->SetSize(200, 100);
    EXPECT_GT(object->fittedFontSize, small);
    EXPECT_EQ(object->GetTextSprite()->GetWidth(), 200);
    EXPECT_EQ(object->GetShadowSprite()->GetWidth(), 200);
    EXPECT_STREQ(object->GetText().CStr(), "ab cd ef gh");
    EXPECT_EQ(object->box, TRect(0, 0, 60, 24));  // the texture size stays
}

}  // namespace
}  // namespace zvlib::test
