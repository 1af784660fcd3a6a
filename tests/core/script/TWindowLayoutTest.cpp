/*
 * Reads window descriptions written as Lua tables and checks the rectangles, flags and log lines
 * that come out. An expression is run in the script's own Lua state, the resulting table is
 * wrapped in a window style, and the style is passed to Init and, where needed, to
 * PostChildrenInit. The layout cases size the parent and attach the child before Init, since
 * places such as the centre are worked out from the parent's extent. PostChildrenInit comes second
 * because a window may take its size from its children.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "WindowTestSupport.h"
#include "core/script/lua/TScript.h"

namespace VO50::test {
namespace {

// Descriptions are Lua tables read through a window style.
class LayoutTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        script = std::make_unique<TScript>();
    }
    void TearDown() override {
        script.reset();
        WindowFixture::TearDown();
    }

    // A style over the table the Lua expression makes.
    std::unique_ptr<TLuaTable> Table(const std::string& expression) {
        // Putting "return" in front makes the expression a chunk that leaves its value on top of
        // the Lua stack, where the TLuaTable is then built from it. The result 0 means that the
        // chunk compiled and ran.
        lua_State* L = script->GetOwnState();
        EXPECT_EQ(luaL_dostring(L, ("return " + expression).c_str()), 0);
        return std::make_unique<TLuaTable>(L);
    }

    // Owns the Lua state that the tables read. The tables are locals of the tests, so they are
    // gone before TearDown resets it.
    std::unique_ptr<TScript> script;
};

struct LayoutCase {
    const char* description;
    bool secondPass;  // run PostChildrenInit after Init
    TRect expected;
};

// Parent 800 x 600. kCenter 80000, kMax 160000.
const LayoutCase kLayoutCases[] = {
    {"{x=10, y=20, w=30, h=40}", false, TRect(10, 20, 40, 60)},
    {"{x=80000, y=0, w=100, h=10}", false, TRect(350, 0, 450, 10)},
    {"{x=159990, w=0, h=10}", true, TRect(790, 0, 790, 10)},
    {"{x=159990, w=100, h=10}", false, TRect(790, 0, 890, 10)},
    {"{x=159990, w=100, h=10, align=2}", false, TRect(690, 0, 790, 10)},
    {"{x=10, w=159980, h=10}", false, TRect(10, 0, 780, 10)},
    {"{x=400, w=100, h=10, align=1}", false, TRect(350, 0, 450, 10)},
    {"{x=80000, w=159900, h=10}", false, TRect(50, 0, 750, 10)},
    {"{x=80010, w=159900, h=10}", false, TRect(70, 0, 750, 10)},
    {"{x=79990, w=159900, h=10}", false, TRect(50, 0, 730, 10)},
    {"{x=159900, w=159950, h=10}", false, TRect(700, 0, 750, 10)},
    {"{x=500, w=-100, h=10}", false, TRect(400, 0, 500, 10)},
    {"{x=0, y=80020, w=10, h=100}", false, TRect(0, 270, 10, 370)},
    {"{x=0, y=159990, w=10, h=50, align=8}", false, TRect(0, 540, 10, 590)},
    {"{x=0, y=300, w=10, h=50, align=4}", false, TRect(0, 275, 10, 325)},
    // First pass: the size is unknown, so a centred or aligned window waits.
    {"{x=80000, w=0, h=10}", false, TRect(0, 0, 0, 10)},
    {"{x=400, w=0, h=10, align=1}", false, TRect(0, 0, 0, 10)},
};

// Values near 80000 count from the centre, those near 160000 from the far edge: x=80000 with w=100
// gives (800 - 100) / 2 = 350, x=159990 gives 790. An off-centre place narrows a width tied to the
// edge: x=80010 with w=159900 gives 700 - 20 = 680, centred at 60 and moved by 10 to 70.
TEST_F(LayoutTest, BandTable) {
    for (const LayoutCase& c : kLayoutCases) {
        SCOPED_TRACE(c.description);
        TWindow parent;
        parent.SetSize(800, 600);
        auto* child = new TWindow();
        parent.AddChild(child, true);
        auto table = Table(c.description);
        TWindowStyle style(table.get());
        child->Init(&style);
        // With w=0 the far-edge place waits for this second pass, which puts the empty window at
        // 790.
        if (c.secondPass) child->PostChildrenInit(&style);
        EXPECT_EQ(RectText(child->GetRect()), RectText(c.expected));
    }
}

// Places, sizes and the alignment go through the checked conversion: a NaN
// takes the default; a size that is infinite or beyond 2^24 is held there,
// and the band arithmetic reads the held value; a place that far is no
// place on any screen and takes the default, 0 (parent 800 wide).
TEST_F(LayoutTest, NumbersNoLayoutHoldsAreRefusedOrHeldWithALogLine) {
    // The held width is far beyond 160000, so the right edge becomes 800 + (16777216 - 160000) =
    // 16618016; the negative width gives the same rectangle. With align=5 both places are 0 and
    // half of 10 is taken off, hence -5.
    const struct {
        const char* description;
        TRect expected;
        const char* line;
    } cases[] = {
        {"{x=0/0, y=5, w=10, h=10}", TRect(0, 5, 10, 15), "Script number for 'x' is not a number; 0 is used"},
        {"{x=5, w=1/0, h=10}", TRect(5, 0, 16618016, 10),
         "Script number inf for 'w' is out of range (-16777216 to 16777216); 16777216 is used"},
        {"{x=5, w=-2^31, h=10}", TRect(5, 0, 16618016, 10),
         "Script number -2147483648 for 'w' is out of range (-16777216 to 16777216); -16777216 is used"},
        {"{x=-1/0, w=10, h=10}", TRect(0, 0, 10, 10),
         "Script number -inf for 'x' is out of range (-16777216 to 16777216); 0 is used"},
        {"{x=1/0, y=20, w=10, h=10}", TRect(0, 20, 10, 30),
         "Script number inf for 'x' is out of range (-16777216 to 16777216); 0 is used"},
        {"{x=5, y=2^31, w=10, h=10}", TRect(5, 0, 15, 10),
         "Script number 2147483648 for 'y' is out of range (-16777216 to 16777216); 0 is used"},
        {"{x=-2^25, y=-1/0, w=10, h=10, align=5}", TRect(-5, -5, 5, 5),
         "Script number -inf for 'y' is out of range (-16777216 to 16777216); 0 is used"},
        {"{x=10, w=10, h=0/0}", TRect(10, 0, 20, 0), "Script number for 'h' is not a number"},
        {"{x=10, w=10, h=10, align=0/0}", TRect(10, 0, 20, 10),
         "Script number for 'align' is not a number; -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // The log keeps the lines of earlier cases, so the search is limited to what this case
        // adds.
        const size_t before = Log().size();
        TWindow parent;
        parent.SetSize(800, 600);
        auto* child = new TWindow();
        parent.AddChild(child, true);
        auto table = Table(c.description);
        TWindowStyle style(table.get());
        child->Init(&style);
        EXPECT_EQ(RectText(child->GetRect()), RectText(c.expected));
        const std::string added = Log().substr(before);
        EXPECT_NE(added.find(c.line), std::string::npos) << added;
    }
}

TEST_F(LayoutTest, SecondPassPlacesAfterFit) {
    TWindow parent;
    parent.SetSize(800, 600);
    auto* window = new TWindow();
    parent.AddChild(window, true);
    auto* inner = new TWindow();
    inner->SetSize(100, 40);
    window->AddChild(inner, true);

    auto table = Table("{x=400, y=0, align=1, fit=true}");
    TWindowStyle style(table.get());
    window->Init(&style);
    // The size is still unknown here, so the window cannot be centred on 400. Once it has been
    // fitted to the 100 x 40 child, the place is 400 - 50 = 350.
    EXPECT_EQ(RectText(window->GetRect()), "0,0,0,0");
    window->PostChildrenInit(&style);
    EXPECT_EQ(RectText(window->GetRect()), "350,0,450,40");
}

TEST_F(LayoutTest, SetEdgesAndParentsWithoutExtentStay) {
    TWindow parent;
    parent.SetSize(800, 600);
    auto* window = new TWindow();
    parent.AddChild(window, true);
    window->SetPosition(25, 0);
    auto table = Table("{x=80000, w=100, h=10}");
    TWindowStyle style(table.get());
    window->Init(&style);
    EXPECT_EQ(window->GetLeft(), 25);  // already placed: kept
    EXPECT_EQ(window->GetWidth(), 100);

    TWindow empty;  // no extent yet
    auto* waiting = new TWindow();
    empty.AddChild(waiting, true);
    // The parent's width is 0, so there is nothing to centre in and the horizontal part waits,
    // while the plain height of 10 is taken.
    waiting->Init(&style);
    EXPECT_EQ(RectText(waiting->GetRect()), "0,0,0,10");
}

TEST_F(LayoutTest, InitTakesTheNameAndClearsItsMark) {
    TWindow window;
    // Both marks are set by hand and added to the flags already there. Init clears the first and
    // PostChildrenInit the second; running it once more without the mark is what writes the trace.
    window.SetFlags(window.GetFlags() | kWindowInitPending | kWindowPostInitPending);
    auto table = Table("{name='ok', w=5, h=6}");
    TWindowStyle style(table.get());
    window.Init(&style);
    EXPECT_STREQ(window.GetName().CStr(), "ok");
    EXPECT_FALSE(window.GetFlags() & kWindowInitPending);
    window.PostChildrenInit(&style);
    EXPECT_FALSE(window.GetFlags() & kWindowPostInitPending);
    EXPECT_EQ(Log().find("::PostChildrenInit()"), std::string::npos);
    window.PostChildrenInit(&style);  // a second run is traced
    EXPECT_NE(Log().find("TWindow["), std::string::npos);
    EXPECT_NE(Log().find(":TWindow:ok]::PostChildrenInit()"), std::string::npos);
}

}  // namespace
}  // namespace VO50::test
