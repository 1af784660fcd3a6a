/*
 * Drives the Lua window library through a real window script and checks its constants, styles,
 * dialogs, splash screens, queues and animation helpers. Code that must not wait goes through
 * Exec(), where an empty result means no Lua error. Code that waits goes through Start() as the
 * coroutine, which then moves on when a test runs frames or posts messages. Results are left in
 * Lua globals, because Eval() reads them in a later, separate chunk and compares them as text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "WindowScriptSupport.h"

namespace VO50::test {
namespace {

class WindowLibraryTest : public WindowScriptFixture {
protected:
    // The unnamed stream is destroyed at the end of its statement, so the file is flushed and
    // closed before a script can open it. It lies in the fixture's temporary folder, which
    // TearDown() removes.
    std::string WriteFile(const std::string& name, const std::string& text) {
        const std::string path = mDir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

// Color() scales bytes to 0..1, so 51 becomes 51 / 255 = 0.2, and a missing alpha counts as
// opaque. The select('#', ...) row expects 0, which tells returning nothing from returning nil.
TEST_F(WindowLibraryTest, ConstantsAndColours) {
    struct Case {
        const char* expression;
        const char* value;
    } cases[] = {
        {"kHAlignRight", "2"},
        {"kVAlignBottom", "8"},
        {"kNoWrap", "16"},
        {"kDefault", "128"},
        {"kRadioButtonAlignment", "4"},
        {"kAllLayers", "-1"},
        {"kCenter", "80000"},
        {"kMax", "160000"},
        {"kTimeDefault", "-2"},
        {"kModalClosed", "6"},
        {"kLowMemoryWarning", "13"},
        {"kUserMessageBase", "1000"},
        {"kGameVersion", "version"},
        {"kHiscoreAnonymous", "hiscoreanon"},
        {"gCurID", "100"},
        {"table.concat(Color(255, 0, 0), ',')", "1,0,0,1"},
        {"table.concat(Color(0, 51, 255, 0), ',')", "0,0.2,1,0"},
        {"table.concat(FColor(1, 0.5, 0), ',')", "1,0.5,0,1"},
        {"table.concat(FColor(1, 1, 1, false), ',')", "1,1,1,1"},
        {"FB_GetScreenWidth()", "0"},
        {"FB_GetTopModalWindow()", ""},
        {"IsModalWindowOpen()", "false"},
        {"select('#', Facebook_PostPhoto())", "0"},
        {"GetClosure(function(a, b) return a + b end, 2, 3)()", "5"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
}

// The size is cut into count + 1 equal parts, so no position falls on an edge: 400 / (3 + 1) = 100
// gives 100, 200, 300, and 90 / (2 + 1) = 30 gives 30, 60.
TEST_F(WindowLibraryTest, DistributeSpreadsOverTheLastDialogSize) {
    EXPECT_EQ(Exec("gDialogWidth = 400; gDialogHeight = 90; x = DistributeX(3); y = DistributeY(2)"), "");
    EXPECT_EQ(Eval("table.concat(x, ',')"), "100,200,300");
    EXPECT_EQ(Eval("table.concat(y, ',')"), "30,60");
    // This global is left over from DistributeX(3), 3 + 1; the later DistributeY(2) does not
    // overwrite it.
    EXPECT_EQ(Eval("divisor"), "4");
}

// Entries take effect in order: the style set first is seen by the function and sizes the window,
// which has no w or h of its own. The rawequal check demands the same base table back afterwards,
// not an equal copy.
TEST_F(WindowLibraryTest, MakeDialogRestoresTheDefaultStyle) {
    EXPECT_EQ(Exec(R"(
        base = { w = 11 }
        SetDefaultStyle(base)
        MakeDialog {
          SetStyle({ w = 30, h = 40 }),
          function() gSeen = gCurrentDefaultStyle.w end,
          Window { name = 'styled' },
        }
        gRestored = rawequal(gCurrentDefaultStyle, base))"),
              "");
    EXPECT_EQ(Eval("gSeen"), "30");
    EXPECT_EQ(Eval("gRestored"), "true");
    TWindow* styled = screen->FindChild("styled", -1);
    ASSERT_NE(styled, nullptr);
    EXPECT_EQ(styled->GetWidth(), 30);
    EXPECT_EQ(styled->GetHeight(), 40);
}

// The style calls return functions, hence the second pair of parentheses. After the append, font
// comes from the new style and colour from the one below, giving "b1". A single pop brings back
// font 'a', so ModifyStyle() adds no level of its own.
TEST_F(WindowLibraryTest, StyleStackAndTags) {
    EXPECT_EQ(Exec(R"(
        SetDefaultStyle({ font = 'a', colour = 1 })
        AppendStyle({ font = 'b', flag = false })()
        gAppended = GetTag({}, 'font') .. GetTag({}, 'colour')
        ModifyStyle({ colour = 2 })()
        gModified = gCurrentDefaultStyle.colour
        PopStyle()()
        gPopped = GetTag({}, 'font')
        gFalseIsAbsent = tostring(GetTag({ flag = false }, 'flag'))
        gOwn = GetTag({ font = 'own' }, 'font')
        local a, b = {}, {}
        a.parent = b
        b.parent = a
        SetDefaultStyle(a)
        gLoop = tostring(GetTag({}, 'nothing')))"),
              "");
    EXPECT_EQ(Eval("gAppended"), "b1");
    EXPECT_EQ(Eval("gModified"), "2");
    EXPECT_EQ(Eval("gPopped"), "a");
    // A false value counts as not set, so a style cannot hand on an explicit false through
    // GetTag().
    EXPECT_EQ(Eval("gFalseIsAbsent"), "nil");
    EXPECT_EQ(Eval("gOwn"), "own");
    // The two styles are each other's parent; the lookup has to end with nil instead of circling
    // forever.
    EXPECT_EQ(Eval("gLoop"), "nil");
}

// The tables are kept in globals because Window() writes beginGroup and typename into the table it
// is given.
TEST_F(WindowLibraryTest, BeginGroupMarksOnlyTheNextWindow) {
    EXPECT_EQ(Exec("t1 = { name = 'g1' }; t2 = { name = 'g2' }; MakeDialog { BeginGroup(), Window(t1), "
                   "Window(t2) }"),
              "");
    EXPECT_EQ(Eval("t1.beginGroup"), "1");
    EXPECT_EQ(Eval("t2.beginGroup"), "0");
    EXPECT_EQ(Eval("t1.typename"), "Window");
}

TEST_F(WindowLibraryTest, LoadsUnloadsAndStateGoThroughTheNativeFunctions) {
    EXPECT_EQ(Exec(R"(
        gCalls = {}
        function _Load(f, l) table.insert(gCalls, 'load ' .. f .. ':' .. l) end
        function _Unload(f, l) table.insert(gCalls, 'unload ' .. f .. ':' .. l) end
        function _SetState(k, v) table.insert(gCalls, 'state ' .. k .. '=' .. v) end
        Load('a.lua')
        DelayedUnload('b.lua', 'one')
        DelayedUnload('c.lua', 'two')
        Flush()
        Flush()
        SetState('mute', true)
        SetState(kLevel, 3))"),
              "");
    // Delayed unloads wait for Flush() and keep their order; the second Flush() adds nothing,
    // since the first emptied the queue. Load() without a list passes an empty string, and true
    // reaches the native function as 1.
    EXPECT_EQ(Eval("table.concat(gCalls, '|')"),
              "load a.lua:|unload b.lua:one|unload c.lua:two|state mute=1|state level=3");
}

TEST_F(WindowLibraryTest, DisplayDialogWithoutAScriptDoesNothing) {
    EXPECT_EQ(Exec("gResult = select('#', DisplayDialog({}))"), "");
    EXPECT_EQ(Eval("gResult"), "0");
    EXPECT_EQ(manager->GetModalCount(), 1);
}

TEST_F(WindowLibraryTest, DisplaySplashWithoutMovieOrImageLeavesTheStackAsItWas) {
    ASSERT_EQ(Start("DisplaySplash(nil, nil, 100); gDone = true"), 0);
    EXPECT_EQ(Eval("gDone"), "true");
    manager->DestroyPendingWindows();
    EXPECT_EQ(manager->GetModalCount(), 1);
    EXPECT_EQ(Eval("inMovie"), "false");
}

TEST_F(WindowLibraryTest, DisplaySplashWithAMovieEndsWhenTheMovieStops) {
    script->fakeMovies = true;
    ASSERT_EQ(Start("DisplaySplash('logo.swf', nil, 100); gDone = true"), 0);
    EXPECT_EQ(manager->GetModalCount(), 2);
    // 500 is well past the splash's time of 100, so only the playing movie keeps it open.
    platform->Advance(500);  // no timeout while a movie plays
    Frame();
    EXPECT_EQ(Eval("gDone"), "nil");
    ASSERT_NE(script->lastHost, nullptr);
    script->lastHost->playing = false;
    platform->Advance(1);
    Frame();
    EXPECT_EQ(Eval("gDone"), "true");
    EXPECT_EQ(manager->GetModalCount(), 1);
    EXPECT_EQ(CallsStartingWith("movie close"), std::vector<std::string>{"movie close logo.swf"});
}

// Both splashes run in one coroutine, so the first key ends the first and carries straight on into
// the second. There the default style's disableAbort makes the same key useless, and only a close
// message ends it.
TEST_F(WindowLibraryTest, DisplaySplashEndsAtAKeyUnlessAbortIsDisabled) {
    script->fakeMovies = true;
    ASSERT_EQ(
        Start(
            "DisplaySplash('logo.swf', nil, 100); gFirst = true;"
            "SetDefaultStyle({ disableAbort = true }); DisplaySplash('logo.swf', nil, 100); gSecond = true"),
        0);
    Post(kPressAnyKey, "key:Escape");
    EXPECT_EQ(Eval("gFirst"), "true");
    Post(kPressAnyKey, "key:Escape");
    EXPECT_EQ(Eval("gSecond"), "nil");
    Post(kCloseWindow, "");
    EXPECT_EQ(Eval("gSecond"), "true");
}

TEST_F(WindowLibraryTest, FlushMessagesDropsEverythingQueued) {
    ASSERT_EQ(Start("Yield(); FlushMessages(); gDone = true"), 0);
    Post(1001, "a");
    // While the coroutine is alive this chunk is queued, not run; 0 does not mean it has been
    // executed. FlushMessages() later drops it, so gRan stays nil.
    EXPECT_EQ(script->DoLuaString("gRan = true"), 0);
    EXPECT_EQ(Eval("#gMessageQueue .. ',' .. #gCommandQueue"), "1,1");
    Frame();
    platform->Advance(1);
    Frame();
    EXPECT_EQ(Eval("gDone"), "true");
    EXPECT_EQ(Eval("#gMessageQueue .. ',' .. #gCommandQueue"), "0,0");
    EXPECT_EQ(Eval("gRan"), "nil");
}

TEST_F(WindowLibraryTest, DoMainWindowRunsUntilItsModalIsPopped) {
    const std::string path = WriteFile("main.lua", "MakeDialog { Window { name = 'menu', w = 20, h = 20 } }");
    script->SetGlobalString("gPath", path.c_str());
    ASSERT_EQ(Start("DoMainWindow(gPath); gDone = true"), 0);
    EXPECT_NE(manager->GetTopModal()->FindChild("menu", -1), nullptr);
    Frame();
    EXPECT_EQ(Eval("gDone"), "nil");
    // The path doubles as the modal's name, so popping by path ends the wait; the coroutine
    // finishes in the next frame.
    EXPECT_EQ(Exec("DoPopModal(gPath)"), "");
    Frame();
    EXPECT_EQ(Eval("gDone"), "true");
}

TEST_F(WindowLibraryTest, SwapToModalReplacesTheChildren) {
    const std::string path = WriteFile("next.lua", "MakeDialog { Window { name = 'new', w = 20, h = 20 } }");
    script->SetGlobalString("gPath", path.c_str());
    EXPECT_EQ(
        Exec("PushModal('m'); MakeDialog { Window { name = 'old', w = 5, h = 5 } }; SwapToModal(gPath)"), "");
    manager->DestroyPendingWindows();
    TModalWindow* modal = manager->GetTopModal();
    EXPECT_EQ(modal->FindChild("old", -1), nullptr);
    EXPECT_NE(modal->FindChild("new", -1), nullptr);
}

// Gosub() stacks the current timeline and frame, then asks for the new ones: 'jump', 2, depth 1.
// Returnsub() resumes one frame after the saved one, 3 + 1 = 4, at depth 0. A further Returnsub()
// only logs an error, so the script runs on to the Goto calls.
TEST_F(WindowLibraryTest, AnimationSubroutines) {
    EXPECT_EQ(Exec(R"(
        thisAnim = { stack = {}, current = { a = 'walk', kf = 3 } }
        Gosub('jump', 2)
        gAfterGosub = thisAnim.switchtotimeline .. thisAnim.jumpto .. #thisAnim.stack
        Returnsub()
        gAfterReturn = thisAnim.switchtotimeline .. thisAnim.jumpto .. #thisAnim.stack
        Returnsub()
        GotoTimeline('idle', 7)
        gGoto = thisAnim.timeline .. thisAnim.jumpto
        GotoFrame(9))"),
              "");
    EXPECT_EQ(Eval("gAfterGosub"), "jump21");
    EXPECT_EQ(Eval("gAfterReturn"), "walk40");
    EXPECT_EQ(Eval("gGoto"), "idle7");
    EXPECT_EQ(Eval("thisAnim.jumpto"), "9");
    EXPECT_NE(Log().find("Lua error: Error! Animation stack empty, but Returnsub() was called!"),
              std::string::npos);
}

}  // namespace
}  // namespace VO50::test
