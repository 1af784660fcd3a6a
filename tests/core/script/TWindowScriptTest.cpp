#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "WindowScriptSupport.h"
#include "core/foundation/Settings.h"
#include "core/script/lua/TScriptWatch.h"

namespace VO50::test {
namespace {

// How many times line stands in text; distinct: the lines that say it,
// each counted once (a description is read on both passes of its layout).
int PlaceLines(const std::string& text, const std::string& line, bool distinct = false) {
    std::set<std::string> seen;
    int n = 0;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) {
        if (l.find(line) == std::string::npos) continue;
        // In distinct mode the key starts at the first ": ", so lines that differ only in front of
        // it count once: "10: place" and "20: place" both give ": place" and return 1, where the
        // plain count returns 2. A line without ": " is its own key as a whole.
        const size_t stamp = l.find(": ");
        if (!distinct || seen.insert(l.substr(stamp == std::string::npos ? 0 : stamp)).second) ++n;
    }
    return n;
}

// Base for the tests below. It adds two window kinds to the ones the script already knows, so that
// Lua descriptions can write Closer { } and Refuser { }.
class WindowScriptTest : public WindowScriptFixture {
protected:
    void SetUp() override {
        WindowScriptFixture::SetUp();
        // The base SetUp has to run first: RegisterWindowType returns false while the manager has
        // no script, and the assertion would end the test here.
        ASSERT_TRUE(manager->RegisterWindowType("Closer", &CloserWindow::Create));
        ASSERT_TRUE(manager->RegisterWindowType("Refuser", &RefusingWindow::Create));
    }

    // Binary mode writes the Lua text byte for byte on every platform. The temporary stream closes
    // at the end of its statement, so the file is complete before its path is handed to a script.
    std::string WriteFile(const std::string& name, const std::string& text) {
        const std::string path = mDir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

// --- modal dialogs end to end ---------------------------------------------------------

const char kDialogFile[] = R"lua(
MakeDialog {
  Window { name = "panel", x = 10, y = 20, w = 200, h = 100,
    Closer { name = "ok", x = 5, y = 5, w = 50, h = 20 },
    Closer { name = "cancel", x = 60, y = 5, w = 50, h = 20 },
  },
}
)lua";

// Follows a dialog file from DoModal to its result: the coroutine stops inside DoModal, a click
// closes the dialog, and the message about the closing lets DoModal return the clicked window's
// name.
TEST_F(WindowScriptTest, ClickOnAClosingWindowEndsDoModalWithItsName) {
    const std::string path = WriteFile("dialog.lua", kDialogFile);
    script->SetGlobalString("gPath", path.c_str());
    ASSERT_EQ(Start("gResult = DoModal(gPath)"), 0);

    // The dialog is up and the coroutine waits for its close message.
    ASSERT_EQ(manager->GetModalCount(), 2);
    TModalWindow* dialog = manager->GetTopModal();
    EXPECT_STREQ(dialog->GetName().CStr(), path.c_str());
    TWindow* panel = dialog->FindChild("panel", -1);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(RectText(panel->GetRect()), "10,20,210,120");
    TWindow* ok = dialog->FindChild("ok", -1);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetParent(), panel);
    EXPECT_EQ(RectText(ok->ScreenRect()), "15,25,65,45");
    EXPECT_TRUE(script->IsWaitingForMessage());
    // Copied now because the dialog is deleted during the frames below, while its serial name is
    // still needed to check the message that ends the wait.
    const std::string id = dialog->GetModalName().CStr();

    // The panel starts at 10,20 and "ok" at 5,5 inside it, so "ok" covers 15,25 to 65,45 on the
    // screen and the point 20,30 falls on it. "cancel" starts at x = 70 and is not hit.
    Send(kEventMouseDown, 20, 30);
    Frame();  // the dialog is deleted and posts its modal-closed message
    Frame();  // which resumes the waiting coroutine

    EXPECT_EQ(Eval("gResult"), "ok");
    // DoModal hands the value out and clears the global, so a later dialog cannot pick up this
    // one's answer.
    EXPECT_EQ(Eval("gReturnValue"), "nil");
    EXPECT_EQ(Eval("gLastMessage.type"), "6");
    EXPECT_EQ(Eval("gLastMessage.name"), id);
    EXPECT_EQ(manager->GetModalCount(), 1);
    EXPECT_EQ(manager->GetTopModal(), screen);
    EXPECT_EQ(screen->FindChild("ok", -1), nullptr);
    EXPECT_FALSE(CoroutineAlive());
}

// Does by hand what a dialog needs without a file: push the modal, build it, wait for the id that
// PushModal returned, then read and clear gReturnValue. The coroutine is the one that clears it
// here, so the nil checked at the end comes from the snippet itself.
TEST_F(WindowScriptTest, PostedCloseMessageFromATableDialogEndsTheWait) {
    // The dialog is built from a description table inside the coroutine.
    ASSERT_EQ(Start(R"(
        local id = PushModal("table dialog")
        MakeDialog { Window { name = "panel", w = 100, h = 40, Window { name = "inner", w = 10, h = 10 } } }
        DoFitToChildren()
        WaitForCloseMessage(id)
        gResult = gReturnValue
        gReturnValue = nil
        gDone = true)"),
              0);
    ASSERT_EQ(manager->GetModalCount(), 2);
    TModalWindow* dialog = manager->GetTopModal();
    EXPECT_NE(dialog->FindChild("inner", -1), nullptr);
    // The window stack is back at the modal once the description is built.
    EXPECT_EQ(script->GetCurrentWindow(), dialog);

    // A command run through the waiting coroutine closes the current modal.
    EXPECT_EQ(script->DoLuaString("CloseWindow('cancel')"), 0);
    Frame();
    Frame();

    EXPECT_EQ(Eval("gDone"), "true");
    EXPECT_EQ(Eval("gResult"), "cancel");
    EXPECT_EQ(Eval("gReturnValue"), "nil");
    EXPECT_EQ(manager->GetModalCount(), 1);
    EXPECT_FALSE(CoroutineAlive());
}

// WaitForCloseMessage goes by the name in the message, not by the state of the modal stack. A
// closing with another name is noted in gClosedWindows and the wait goes on; the one with its own
// id ends it, although dialog 'a' was never popped here.
TEST_F(WindowScriptTest, ModalClosedForAnotherDialogIsRemembered) {
    ASSERT_EQ(Start("gId = PushModal('a'); WaitForCloseMessage(gId); gDone = true"), 0);
    const std::string id = Eval("gId");
    Post(kModalClosed, "elsewhere");
    EXPECT_EQ(Eval("gClosedWindows['elsewhere']"), "true");
    EXPECT_EQ(Eval("gDone"), "nil");
    Post(kModalClosed, id.c_str());
    EXPECT_EQ(Eval("gDone"), "true");
}

// --- HandleGetMessage ---------------------------------------------------------------------

TEST_F(WindowScriptTest, HandleGetMessageWithNilWakesAtTheNextTaskRunWithNothing) {
    // select('#', ...) counts the returned values, which tells returning nothing (0) from
    // returning a nil (1). An explicit nil also differs from leaving the argument out: nil wakes
    // at the next task run, no argument waits for a message.
    ASSERT_EQ(Start("gCount = select('#', HandleGetMessage(nil)); gDone = true"), 0);
    EXPECT_EQ(Eval("gDone"), "nil");
    Frame();
    EXPECT_EQ(Eval("gDone"), "true");
    EXPECT_EQ(Eval("gCount"), "0");
}

TEST_F(WindowScriptTest, HandleGetMessageWithADelayWakesWhenItRunsOut) {
    // The wait is over at exactly its length: after 99 ms the coroutine still sleeps, and the
    // 100th wakes it. Advance only moves the clock; the Frame after it is what runs the task.
    ASSERT_EQ(Start("gCount = select('#', HandleGetMessage(100)); gDone = true"), 0);
    Frame();
    platform->Advance(99);
    Frame();
    EXPECT_EQ(Eval("gDone"), "nil");
    platform->Advance(1);
    Frame();
    EXPECT_EQ(Eval("gDone"), "true");
    EXPECT_EQ(Eval("gCount"), "0");
}

// A wait no task time holds is held to the longest one (2^30 ms), with a
// log line; a NaN wait is no wait.
TEST_F(WindowScriptTest, HandleGetMessageHoldsAWaitTooLongForTheTaskClock) {
    // 2^31 is 2147483648, one more than a 32-bit int holds, and 1/0 is infinity in Lua. Both must
    // end up as the same longest wait.
    struct Case {
        const char* wait;
        const char* line;
    } cases[] = {{"2^31", "Script number 2147483648 for the wait of HandleGetMessage is out of range"},
                 {"1/0", "Script number inf for the wait of HandleGetMessage is out of range"}};
    for (const Case& c : cases) {
        ASSERT_EQ(Start((std::string("HandleGetMessage(") + c.wait + "); gDone = true").c_str()), 0);
        Frame();
        platform->Advance(1 << 20);
        Frame();
        EXPECT_EQ(Eval("gDone"), "nil") << c.wait;
        // Together with the 2^20 ms already passed this makes exactly 2^30 ms. The check before it
        // shows that the wait did not collapse to a short or negative one, the check after it that
        // the wait does end.
        platform->Advance((1 << 30) - (1 << 20));
        Frame();
        EXPECT_EQ(Eval("gDone"), "true") << c.wait;
        EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
        // The coroutine has ended, so this runs right away. Without the reset the next case would
        // find gDone already true and fail its check for nil.
        ASSERT_EQ(script->DoLuaString("gDone = nil"), 0);
    }
    // 0/0 is NaN in Lua. One frame ends the wait without the clock moving.
    ASSERT_EQ(Start("HandleGetMessage(0/0); gDone = true"), 0);
    Frame();
    EXPECT_EQ(Eval("gDone"), "true");
}

TEST_F(WindowScriptTest, HandleGetMessageWithoutArgumentWaitsForAMessage) {
    ASSERT_EQ(Start("gMsg, gCommand = HandleGetMessage(); gDone = true"), 0);
    platform->Advance(100000);
    Frame();
    EXPECT_EQ(Eval("gDone"), "nil");
    Post(1001, "hello");
    EXPECT_EQ(Eval("gDone"), "true");
    EXPECT_EQ(Eval("gMsg.type"), "1001");
    EXPECT_EQ(Eval("gMsg.name"), "hello");
    EXPECT_EQ(Eval("gCommand"), "nil");
    EXPECT_FALSE(script->IsWaitingForMessage());
}

// A wait asked for from outside the script's coroutine (a command run by a
// window, an event) is refused as a Lua error, and the coroutine that does
// wait still hears of its message.
TEST_F(WindowScriptTest, HandleGetMessageOutsideTheScriptLeavesTheScriptsWaitAlone) {
    // The script's own wait has to be in place before the loop, since each refused call is checked
    // for leaving exactly this wait standing.
    ASSERT_EQ(Start("gMsg = HandleGetMessage(); gDone = true"), 0);
    Frame();
    ASSERT_TRUE(script->IsWaitingForMessage());
    for (const char* call : {"HandleGetMessage()", "HandleGetMessage(5)", "HandleGetMessage('gp', -0.5)"}) {
        EXPECT_NE(Exec(call).find("HandleGetMessage: only a running script waits for messages"),
                  std::string::npos)
            << call;
        EXPECT_TRUE(script->IsWaitingForMessage()) << call;
    }
    // A refused call must not leave its delay behind either: had HandleGetMessage(5) set a wake-up
    // time on the script's wait, the coroutine would wake here.
    platform->Advance(100000);
    Frame();
    EXPECT_EQ(Eval("gDone"), "nil");
    Post(1001, "hello");
    EXPECT_EQ(Eval("gDone"), "true");
    EXPECT_EQ(Eval("gMsg.name"), "hello");
}

TEST_F(WindowScriptTest, ACommandAloneComesWithACommandOnlyMessage) {
    ASSERT_EQ(Start("gMsg, gCommand = HandleGetMessage(); gResult = gCommand()"), 0);
    // luaL_loadstring leaves the compiled chunk on the Lua stack, and TLuaFunction takes it from
    // there. ReceiveMessage is then given the command with no message, and the waiting coroutine
    // still gets both values: a message of type 8 with an empty name, and the function to call.
    ASSERT_EQ(luaL_loadstring(L, "return 42"), 0);
    script->ReceiveMessage(nullptr, new TLuaFunction(L));
    EXPECT_EQ(Eval("gMsg.type"), "8");
    EXPECT_EQ(Eval("gMsg.name"), "");
    EXPECT_EQ(Eval("gResult"), "42");
}

TEST_F(WindowScriptTest, MessagePostedFromLuaComesBackAsTheSameObject) {
    // rawequal compares identity without metamethods, so the message must come back as the very
    // Lua object that was posted, not as a new wrapper around the same data. The coroutine posts
    // before it waits; the Frame below dispatches the message.
    ASSERT_EQ(Start("local m = CreateNamedMessage(1001, 'x'); PostMessage(m); gSame = rawequal(m, "
                    "HandleGetMessage())"),
              0);
    Frame();
    EXPECT_EQ(Eval("gSame"), "true");
}

TEST_F(WindowScriptTest, PostMessageToParentTargetsTheTopModalsParent) {
    // The new modal's parent is the screen, so that is the target. Exec does not process messages,
    // which leaves the posted one in the queue for its window and name to be read.
    EXPECT_EQ(Exec("PushModal('d'); PostMessageToParent(CreateNamedMessage(1002, 'p'))"), "");
    ASSERT_EQ(manager->GetQueuedMessageCount(), 1);
    EXPECT_EQ(manager->GetQueue().front()->GetWindow(), screen);
    EXPECT_EQ(manager->GetQueue().front()->GetName(), str("p"));
}

TEST_F(WindowScriptTest, PostMessageOfSomethingElseIsLoggedAndDropped) {
    // Exec returning an empty string means that neither call raised a Lua error: a wrong argument
    // costs the script a log line, not its run.
    EXPECT_EQ(Exec("PostMessage({}); PostMessage(nil)"), "");
    EXPECT_EQ(manager->GetQueuedMessageCount(), 0);
    EXPECT_NE(Log().find("PostMessage: the argument is not a message"), std::string::npos);
}

// --- queues -------------------------------------------------------------------------------

TEST_F(WindowScriptTest, MessagesForABusyCoroutineAreQueuedAndComeNewestFirst) {
    // The plain Yield parks the coroutine where it does not listen, so both messages pile up in
    // gMessageQueue. One Frame resumes it, and the two waits that follow are served from the queue
    // without another frame, the later message first.
    ASSERT_EQ(Start("Yield(); gFirst = WaitForMessage(); gSecond = WaitForMessage(); WaitForMessage(1)"), 0);
    Post(1001, "older");
    Post(1002, "newer");
    EXPECT_EQ(Eval("#gMessageQueue"), "2");
    Frame();
    EXPECT_EQ(Eval("gFirst.name"), "newer");
    EXPECT_EQ(Eval("gSecond.name"), "older");
    EXPECT_EQ(Eval("#gMessageQueue"), "0");
}

TEST_F(WindowScriptTest, CommandsForABusyCoroutineRunInsideItLater) {
    ASSERT_EQ(Start("Yield(); gMsg = WaitForMessage(1); gEnded = true"), 0);
    // Run while the coroutine waits in a plain yield: queued, not run.
    EXPECT_EQ(script->DoLuaString("gInside = coroutine.running() ~= nil"), 0);
    EXPECT_EQ(Eval("#gCommandQueue"), "1");
    EXPECT_EQ(Eval("gInside"), "nil");
    Frame();  // to WaitForMessage's wait
    platform->Advance(1);
    Frame();  // the wait ends; the queued command runs; the wait starts again
    EXPECT_EQ(Eval("gInside"), "true");
    EXPECT_EQ(Eval("#gCommandQueue"), "0");
    EXPECT_EQ(Eval("gEnded"), "nil");
}

TEST_F(WindowScriptTest, AnInjectedCommandRunsOnceEvenWhenTheCoroutineThenEnds) {
    // The coroutine calls the command itself and then ends. DoLuaString must not take the dead
    // coroutine as a sign that the command still has to be run: a second run would leave gRuns at
    // 2.
    ASSERT_EQ(Start("local m, c = HandleGetMessage(); c()"), 0);
    EXPECT_EQ(script->DoLuaString("gRuns = (gRuns or 0) + 1"), 0);
    EXPECT_EQ(Eval("gRuns"), "1");
    EXPECT_FALSE(CoroutineAlive());
}

// A command that fails, injected while the loop waits or queued while the
// coroutine is busy, is logged; the loop that waits goes on answering.
class FailingCommandTest : public WindowScriptTest, public ::testing::WithParamInterface<bool> {};

// With busy false the command is injected into a coroutine already waiting in the loop; with busy
// true a leading Yield leaves it queued until the Frame lets the loop start. Both ways must end in
// the same log lines and the same living loop.
TEST_P(FailingCommandTest, IsLoggedAndTheWaitingLoopGoesOn) {
    const bool busy = GetParam();
    ASSERT_EQ(
        Start(std::string(busy ? "Yield() " : "") + "gSeen = '' while true do local m = WaitForMessage() "
                                                    "if m then gSeen = gSeen .. m.name .. ' ' end end"),
        0);
    // MousePointer is not defined, so the call raises an error inside the coroutine. The 0
    // returned here says only that the command was taken, not that it worked; the failure shows in
    // the log.
    EXPECT_EQ(script->DoLuaString("MousePointer( true );"), 0);
    if (busy) {
        EXPECT_EQ(Eval("#gCommandQueue"), "1");
        Frame();  // from the plain yield to the wait
    }
    Post(1001, "back");
    Post(1002, "escape");
    EXPECT_EQ(Eval("gSeen"), "back escape ");
    EXPECT_NE(Log().find("attempt to call global 'MousePointer'"), std::string::npos) << Log();
    EXPECT_NE(Log().find("when running a command in WaitForMessage"), std::string::npos) << Log();
    ASSERT_TRUE(CoroutineAlive());
    // A command that works still runs inside the loop.
    EXPECT_EQ(script->DoLuaString("gWorked = coroutine.running() ~= nil"), 0);
    Post(1003, "after");
    EXPECT_EQ(Eval("gWorked"), "true");
    EXPECT_EQ(Eval("gSeen"), "back escape after ");
}

// Bool() supplies false for the injected command and true for the queued one.
INSTANTIATE_TEST_SUITE_P(InjectedOrQueued, FailingCommandTest, ::testing::Bool());

// A command that the script watch stops ends at the command, as a command
// that fails does: the loop that waits goes on, messages reach it and later
// commands run, and the stop is said in one line. Whether the command runs
// in the loop of the screen or in a loop it opened itself (a pause that
// waits for its own messages).
struct StoppedCommand {
    // Becomes the suffix of the test's name, so it has to be unique and made of letters, digits
    // and underscores.
    const char* name;
    // The command, and the loop it runs in: the screen's, or a pause's.
    const char* command;
    bool inPause;
};

// Counts occurrences that do not overlap, since each search resumes behind the last hit: "aa" is
// found once in "aaa". The part must not be empty, or the search would never move on.
size_t CountIn(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class StoppedCommandTest : public WindowScriptTest, public ::testing::WithParamInterface<StoppedCommand> {
protected:
    void SetUp() override {
        WindowScriptTest::SetUp();
        // Short limits let the endless commands be stopped quickly: a run limit of 0.2 and 16 <<
        // 20 = 16777216 bytes. They are set after the base SetUp, which thus runs under the usual
        // ones.
        TScriptWatch::SetRunLimit(0.2);
        TScriptWatch::SetMemoryLimit(size_t(16) << 20);
    }
    void TearDown() override {
        // The limits belong to TScriptWatch and not to the fixture, so they would carry over into
        // later tests if they were not put back.
        TScriptWatch::SetRunLimit(TScriptWatch::kDefaultRunLimit);
        TScriptWatch::SetMemoryLimit(TScriptWatch::kDefaultMemoryLimit);
        WindowScriptTest::TearDown();
    }
};

TEST_P(StoppedCommandTest, EndsAtTheCommandAndTheLoopGoesOn) {
    const StoppedCommand& c = GetParam();
    ASSERT_EQ(Start("gSeen = '' while true do local m = WaitForMessage() "
                    "if m then gSeen = gSeen .. m.name .. ' ' end end"),
              0);
    // The pause is itself a command injected into the screen's loop, so two loops are now nested
    // in one coroutine. The command under test is then answered by the inner one.
    if (c.inPause) {
        // The pause's own loop, inside its command, until "resume".
        ASSERT_EQ(script->DoLuaString("gPaused = true while true do local m = WaitForMessage() "
                                      "if m and m.name == 'resume' then break end end gPaused = false"),
                  0);
        ASSERT_EQ(Eval("gPaused"), "true");
    }
    // The stop must end the command and nothing around it. In the case with pcall in a loop, a
    // stop that the script could catch like an ordinary error would only start the next round, and
    // this call would not return.
    EXPECT_EQ(script->DoLuaString(c.command), 0);
    EXPECT_EQ(CountIn(Log(), "script stopped"), 1u) << Log();
    EXPECT_NE(Log().find("when running a command in WaitForMessage"), std::string::npos) << Log();
    ASSERT_TRUE(CoroutineAlive()) << Log();
    if (c.inPause) {
        EXPECT_EQ(Eval("gPaused"), "true");
        // The inner loop is still the one listening, so it takes "resume" and leaves. That is why
        // gSeen holds only "escape " further down: the outer loop never saw "resume".
        Post(1001, "resume");
        EXPECT_EQ(Eval("gPaused"), "false");
    }
    // The loop answers, at the usual limit: a busy machine may hold a
    // command up longer than the case's short one.
    TScriptWatch::SetRunLimit(TScriptWatch::kDefaultRunLimit);
    Post(1002, "escape");
    EXPECT_EQ(Eval("gSeen"), "escape ");
    EXPECT_EQ(script->DoLuaString("gWorked = coroutine.running() ~= nil"), 0);
    Post(1003, "after");
    EXPECT_EQ(Eval("gWorked"), "true");
    EXPECT_EQ(CountIn(Log(), "script stopped"), 1u) << Log();
}

// The plain loops allocate nothing and can only meet the run limit. The growing ones also press on
// the memory limit; the test accepts either, since it looks for "script stopped" without the
// cause. The function at the end names each case after its name field.
INSTANTIATE_TEST_SUITE_P(
    Commands, StoppedCommandTest,
    ::testing::Values(
        StoppedCommand{"Loop", "while true do end", false},
        StoppedCommand{"Growing", "local t = {} while true do t[#t + 1] = {} end", false},
        StoppedCommand{"PcallInALoop", "while true do pcall(function() while true do end end) end", false},
        StoppedCommand{"LoopInThePause", "while true do end", true},
        StoppedCommand{"GrowingInThePause", "local s = '' while true do s = s .. 'x' end", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The protection around a command must not stop the command from waiting
// itself: a nested wait and a deferred host call both yield through it.
TEST_F(WindowScriptTest, AnInjectedCommandMayWaitAndDeferInsideTheLoop) {
    ASSERT_EQ(Start("gSeen = '' while true do local m = WaitForMessage() "
                    "if m then gSeen = gSeen .. m.name .. ' ' end end"),
              0);
    // The first Yield has the host run gDeferredCommand and returns its 5 at once, with no frame
    // in between. WaitForMessage then suspends the command itself, still inside the outer loop's
    // call to it.
    EXPECT_EQ(script->DoLuaString("gDeferredCommand = function() return 5 end "
                                  "gDeferred = Yield() "
                                  "gInner = WaitForMessage().name"),
              0);
    EXPECT_EQ(Eval("gDeferred"), "5");
    EXPECT_EQ(Eval("gInner"), "nil");
    // Goes to the innermost wait, the command's own. Only when the command has finished does the
    // outer loop listen again, so "outer" is the one name that reaches gSeen.
    Post(1001, "inner");
    EXPECT_EQ(Eval("gInner"), "inner");
    Post(1002, "outer");
    EXPECT_EQ(Eval("gSeen"), "outer ");
    EXPECT_EQ(Log().find("when running a command"), std::string::npos) << Log();
    EXPECT_TRUE(CoroutineAlive());
}

// --- deferred commands --------------------------------------------------------------------

TEST_F(WindowScriptTest, DeferredCommandRunsOutsideTheCoroutine) {
    // Setting gDeferredCommand and yielding makes the host call the function on the main state and
    // resume the coroutine with its result, all within Start. A function that fails is logged and
    // Yield returns nil. The global is cleared afterwards, so a later plain Yield does not run the
    // function again.
    ASSERT_EQ(Start(R"(
        gInside = coroutine.running() ~= nil
        gDeferredCommand = function() return coroutine.running() == nil end
        gOutside = Yield()
        gDeferredCommand = function() error("broken") end
        gAfterError = Yield() == nil)"),
              0);
    EXPECT_EQ(Eval("gInside"), "true");
    EXPECT_EQ(Eval("gOutside"), "true");
    EXPECT_EQ(Eval("gAfterError"), "true");
    EXPECT_EQ(Eval("gDeferredCommand"), "nil");
    EXPECT_NE(Log().find("broken"), std::string::npos);
}

TEST_F(WindowScriptTest, StandInMovieHostNeverStarts) {
    // With fakeMovies left off, the script functions still answer without an error: starting and
    // setting report false, and reading a variable gives back the default that was passed in.
    ASSERT_EQ(Start("gStarted = StartMovie('intro.swf', true, true); gPlaying = IsMoviePlaying();"
                    "gVar = GetMovieVariable('v', 'dflt'); gSet = SetMovieVariable('v', 'x')"),
              0);
    EXPECT_EQ(Eval("gStarted"), "false");
    EXPECT_EQ(Eval("gPlaying"), "false");
    EXPECT_EQ(Eval("gVar"), "dflt");
    EXPECT_EQ(Eval("gSet"), "false");
    EXPECT_EQ(Eval("IsMovieReady()"), "false");
}

TEST_F(WindowScriptTest, MovieFunctionsDriveTheHostOutsideTheCoroutine) {
    script->fakeMovies = true;
    // The last argument is given once as 1 and once as 0. Lua itself counts 0 as true, but here it
    // means false: the first start is recorded as interactive, the second is not.
    ASSERT_EQ(Start(R"(
        gStarted = StartMovie('intro.swf', true, 1)
        gSet = SetMovieVariable('score', '12')
        gVar = GetMovieVariable('score', 'none')
        gPlaying = IsMoviePlaying()
        StartMovie('second.swf', false, 0)
        StopMovie())"),
              0);
    EXPECT_EQ(Eval("gStarted"), "true");
    EXPECT_EQ(Eval("gSet"), "true");
    EXPECT_EQ(Eval("gVar"), "12");
    EXPECT_EQ(Eval("gPlaying"), "true");
    // The order matters: starting a second movie closes and deletes the first before the new one
    // starts, so there is never more than one host. StopMovie does the same to the second and
    // leaves none.
    EXPECT_EQ(
        CallsStartingWith("movie"),
        (std::vector<std::string>{"movie start intro.swf translate interactive", "movie close intro.swf",
                                  "movie delete intro.swf", "movie start second.swf",
                                  "movie close second.swf", "movie delete second.swf"}));
    EXPECT_EQ(script->GetMovieHost(), nullptr);
}

TEST_F(WindowScriptTest, AMovieThatFailsToStartIsDeleted) {
    script->fakeMovies = true;
    script->movieStarts = false;
    // _StartMovie is called directly here, outside any coroutine, so no deferred command is
    // involved. The host that failed must be deleted and forgotten, not kept as a current movie.
    EXPECT_EQ(Exec("gStarted = _StartMovie('broken.swf', false, false)"), "");
    EXPECT_EQ(Eval("gStarted"), "false");
    EXPECT_EQ(script->GetMovieHost(), nullptr);
    EXPECT_EQ(CallsStartingWith("movie delete"), std::vector<std::string>{"movie delete broken.swf"});
    // An empty name makes no host at all.
    EXPECT_EQ(Eval("_StartMovie('', true, true)"), "false");
    // Still the one start from broken.swf, so the empty name never got as far as a host.
    EXPECT_EQ(CallsStartingWith("movie start").size(), 1u);
}

// --- Pause --------------------------------------------------------------------------------

TEST_F(WindowScriptTest, PauseWaitsOnThePlatformClockAndKeepsMessages) {
    ASSERT_EQ(Start("Pause(100); gDone = true"), 0);
    Frame();
    platform->Advance(60);
    Frame();
    EXPECT_EQ(Eval("gDone"), "nil");
    // An ordinary message neither ends nor shortens the pause; it waits in gMessageQueue. The time
    // adds up as 60 + 39 = 99, not yet over, and the last millisecond makes 100.
    Post(1001, "during pause");
    platform->Advance(39);
    Frame();
    EXPECT_EQ(Eval("gDone"), "nil");
    platform->Advance(1);
    Frame();
    EXPECT_EQ(Eval("gDone"), "true");
    EXPECT_EQ(Eval("#gMessageQueue"), "1");
    EXPECT_EQ(Eval("gMessageQueue[1].name"), "during pause");
}

TEST_F(WindowScriptTest, PauseWithBreakOnKeyEndsAtAKey) {
    // The second argument lets a kPressAnyKey message end the pause early, with no time passed and
    // no frame run. That message is used up, so nothing is left in the queue.
    ASSERT_EQ(Start("Pause(1000, true); gDone = true"), 0);
    Post(kPressAnyKey, "key:Up");
    EXPECT_EQ(Eval("gDone"), "true");
    EXPECT_EQ(Eval("#gMessageQueue"), "0");
}

// --- windows -----------------------------------------------------------------------------

TEST_F(WindowScriptTest, KindConstructorsCallTheHookAndNameTheType) {
    // A kind's constructor returns a function rather than a window. The Creating hook runs when
    // the constructor is called: gMaker is never called here, yet the hook has already been given
    // the kind's name.
    EXPECT_EQ(Exec("function Creating(name, t) gHook = name end; gMaker = Window { name = 'w' }; gT = 1"),
              "");
    EXPECT_EQ(Eval("gHook"), "Window");
    EXPECT_EQ(Eval("type(gMaker)"), "function");
    EXPECT_EQ(script->FindWindowKind("Window"), &TWindow::Create);
}

TEST_F(WindowScriptTest, GenericCreateOfAnUnknownKindCreatesNothing) {
    const int before = screen->GetChildren().Count();
    // Neither an unknown type name nor an argument that is no table raises an error. Nothing may
    // be left on the window stack either, or windows created later would get the wrong parent.
    EXPECT_EQ(Exec("GenericCreate({ typename = 'Nothing', name = 'x' }); GenericCreate(5)"), "");
    EXPECT_EQ(screen->GetChildren().Count(), before);
    EXPECT_EQ(script->GetWindowStack().size(), 1u);
}

TEST_F(WindowScriptTest, ARefusedWindowIsReplacedByAPlainOne) {
    // A refused window must not take its children with it: a plain TWindow stands in under the
    // same name, and "inner" is built inside that. The dialog width comes out as 5, the width of
    // "inner", not the 30 asked for "r".
    EXPECT_EQ(
        Exec(
            "MakeDialog { Refuser { name = 'r', w = 30, h = 30, Window { name = 'inner', w = 5, h = 5 } } }"),
        "");
    TWindow* inner = screen->FindChild("inner", -1);
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(inner->GetParent(), nullptr);
    EXPECT_STREQ(inner->GetParent()->GetClassName(), "TWindow");
    EXPECT_EQ(inner->GetParent()->GetName(), str("r"));
    EXPECT_EQ(Eval("gDialogWidth"), "5");
}

TEST_F(WindowScriptTest, WindowStackFunctions) {
    // Popping more often than was pushed is harmless: the screen at the bottom stays, so there is
    // always a current window to create into.
    EXPECT_EQ(Exec("PopWindow(); PopWindow()"), "");
    EXPECT_EQ(script->GetCurrentWindow(), screen);  // the bottom entry stays
    EXPECT_EQ(Eval("GetWindowDepth()"), "1");
    const std::string id = Eval("PushModal('dlg')");
    TModalWindow* dialog = manager->GetTopModal();
    // The id is the serial in hexadecimal, padded with spaces on the left to eight characters: a
    // serial of 31 gives six spaces and "1f". Comparisons must keep the spaces.
    EXPECT_EQ(id, str::Format("%8x", unsigned(dialog->GetSerial())).CStr());
    EXPECT_EQ(id.size(), 8u);
    EXPECT_EQ(Eval("GetWindowDepth()"), "2");
    EXPECT_EQ(script->GetCurrentWindow(), dialog);
    EXPECT_EQ(Eval("CreateCloseMessage().name"), id);
    EXPECT_EQ(Eval("CreateCloseMessage().type"), "1");
    EXPECT_EQ(Exec("SetWindowName('renamed')"), "");
    EXPECT_EQ(dialog->GetName(), str("renamed"));
    // A modal is found by its current name, here the one it was given after the push. The script's
    // window stack follows the manager's: popping the dialog makes the screen current again.
    EXPECT_EQ(Exec("DoPopModal('renamed')"), "");
    EXPECT_EQ(manager->GetModalCount(), 1);
    EXPECT_EQ(script->GetCurrentWindow(), screen);
}

TEST_F(WindowScriptTest, DestroyedWindowsLeaveTheWindowStack) {
    EXPECT_EQ(Exec("PushModal('dlg'); GenericCreate({ typename = 'Window', name = 'box', w = 10, h = 10 })"),
              "");
    TWindow* box = manager->GetTopModal()->FindChild("box", -1);
    // GenericCreate leaves the new window current, which sets up the case: the entry on top of the
    // script's stack is the window about to be deleted. Once it is gone the stack must fall back
    // to the dialog, not keep a dangling pointer.
    ASSERT_EQ(script->GetCurrentWindow(), box);
    EXPECT_EQ(Exec("DestroyWindow('box')"), "");
    manager->DestroyPendingWindows();
    EXPECT_EQ(script->GetCurrentWindow(), manager->GetTopModal());
    EXPECT_EQ(manager->GetTopModal()->FindChild("box", -1), nullptr);
}

TEST_F(WindowScriptTest, SetPositionResolvesTheSpecialValues) {
    EXPECT_EQ(Exec("PushModal('dlg'); MakeDialog { Window { name = 'box', w = 100, h = 50 } }"), "");
    TWindow* box = manager->GetTopModal()->FindChild("box", -1);
    ASSERT_NE(box, nullptr);
    // The dialog is 800 by 600 and the box 100 by 50, so kCenter gives (800 - 100) / 2 = 350 and
    // (600 - 50) / 2 = 275, and kMax - 100 gives 700. A numeric string is accepted and 20.9 loses
    // its fraction. The cases build on each other: the unknown name must leave the box where the
    // case before it put it.
    struct Case {
        const char* call;
        const char* rect;
    } cases[] = {
        {"SetPosition('box', 10, 20)", "10,20,110,70"},
        {"SetPosition('box', kCenter, kCenter)", "350,275,450,325"},
        {"SetPosition('box', kMax - 100, kMax - 50)", "700,550,800,600"},
        {"SetPosition('box', '7', 20.9)", "7,20,107,70"},
        {"SetPosition('nothing', 1, 1)", "7,20,107,70"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Exec(c.call), "") << c.call;
        EXPECT_EQ(RectText(box->GetRect()), c.rect) << c.call;
    }
}

// A window's place beyond the layout's range (2^24 either way) is no place
// on any screen, however it is set: by its description, by a script's
// SetPosition (after its bands are resolved) or by the window's own setter,
// 0 stands in for it with a log line, as a description's default. A place
// at the edge of the range is kept. The window moved so still takes the
// pointer's press and is drawn at its place.
TEST_F(WindowScriptTest, APlaceBeyondTheLayoutsRangeTakesTheDefaultHoweverItIsSet) {
    ASSERT_EQ(Exec("PushModal('dlg'); MakeDialog { Window { name = 'box', w = 100, h = 50 } }"), "");
    TWindow* box = manager->GetTopModal()->FindChild("box", -1);
    ASSERT_NE(box, nullptr);
    const std::string out = " is out of range (-16777216 to 16777216); 0 is used";
    // A description makes a window of its own (d1, d2, ...).
    int made = 0;
    // Each description gets a new name, since FindChild goes by name and could otherwise return a
    // window made by an earlier case.
    auto describe = [&](const std::string& places) -> TWindow* {
        const std::string name = "d" + std::to_string(++made);
        Exec("MakeDialog { Window { name = '" + name + "', " + places + ", w = 100, h = 50 } }");
        return manager->GetTopModal()->FindChild(name.c_str(), -1);
    };
    auto set = [&](const std::function<void()>& call) -> TWindow* {
        call();
        return box;
    };
    // A case places a window in one way and lists the rectangle and log lines expected. For kMax +
    // 2^25 the far band resolves to 800 + 33554432 = 33555232, which is past 16777216, so x
    // becomes 0. At the edge itself the place is kept and no line is expected.
    const struct {
        const char* way;
        std::function<TWindow*()> set;  // the window it placed
        // The window's rectangle after it, and the lines it adds.
        const char* rect;
        std::vector<std::string> lines;
    } cases[] = {
        {"a description at -2^63, -2^31",
         [&] { return describe("x = -2^63, y = -2^31"); },
         "0,0,100,50",
         {"Script number -9.2233720368547758e+18 for 'x'" + out, "Script number -2147483648 for 'y'" + out}},
        {"a description at 2^31 - 1, just past -2^24",
         [&] { return describe("x = 2^31 - 1, y = -2^24 - 1"); },
         "0,0,100,50",
         {"Script number 2147483647 for 'x'" + out, "Script number -16777217 for 'y'" + out}},
        {"a description at the range's edge",
         [&] { return describe("x = -2^24, y = -2^24"); },
         "-16777216,-16777216,-16777116,-16777166",
         {}},
        {"SetPosition at -2^63, -2^31",
         [&] { return set([&] { Exec("SetPosition('box', -2^63, -2^31)"); }); },
         "0,0,100,50",
         {"Window 'box': place -2147483648 for 'x'" + out, "Window 'box': place -2147483648 for 'y'" + out}},
        {"SetPosition at the infinities",
         [&] { return set([&] { Exec("SetPosition('box', 1/0, -1/0)"); }); },
         "0,0,100,50",
         {"Window 'box': place 2147324447 for 'x'" + out, "Window 'box': place -2147483648 for 'y'" + out}},
        // The far band and the centre band resolved against the parent
        // (800 x 600) land past the range.
        {"SetPosition in the bands, resolved past the range",
         [&] { return set([&] { Exec("SetPosition('box', kMax + 2^25, kCenter - 2^25)"); }); },
         "0,0,100,50",
         {"Window 'box': place 33555232 for 'x'" + out, "Window 'box': place -33474432 for 'y'" + out}},
        {"SetPosition at the range's edge",
         [&] { return set([&] { Exec("SetPosition('box', -2^24, -2^24)"); }); },
         "-16777216,-16777216,-16777116,-16777166",
         {}},
        {"the window's own setter at the int's ends",
         [&] { return set([&] { box->SetPosition(INT_MIN, INT_MAX); }); },
         "0,0,100,50",
         {"Window 'box': place -2147483648 for 'x'" + out, "Window 'box': place 2147483647 for 'y'" + out}},
        {"the window's own setter just past the range",
         [&] { return set([&] { box->SetPosition(-(1 << 24) - 1, (1 << 24) + 1); }); },
         "0,0,100,50",
         {"Window 'box': place -16777217 for 'x'" + out, "Window 'box': place 16777217 for 'y'" + out}},
        {"the window's own setter at the range's edge",
         [&] { return set([&] { box->SetPosition(-(1 << 24), 1 << 24); }); },
         "-16777216,16777216,-16777116,16777266",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        // Moves the box away from 0,0 first, so that a result of 0,0 shows that the default was
        // really set and not merely left over.
        box->SetPosition(10, 20);
        const size_t before = Log().size();
        TWindow* placed = c.set();
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(RectText(placed->GetRect()), c.rect);
        const std::string added = Log().substr(before);
        for (const std::string& line : c.lines) EXPECT_NE(added.find(line), std::string::npos) << added;
        // Beyond finding each expected line, this makes sure there are no others. Counting
        // distinct lines is needed for the descriptions, which may say the same line twice.
        EXPECT_EQ(PlaceLines(added, out, true), int(c.lines.size())) << added;
        // A press on it, and a frame: the sums of places stay ints.
        const TRect r = placed->ScreenRect();
        Send(kEventMouseDown, r.left + 5, r.top + 5);
        Send(kEventMouseUp, r.left + 5, r.top + 5);
        Frame();
        EXPECT_EQ(RectText(placed->GetRect()), c.rect);
    }
    // Asked again for the same place, as a window that follows a tween is
    // on every frame, it is told once.
    const size_t before = Log().size();
    // Here every line counts, repeated or not, so a result of 1 shows that the second and third
    // calls were silent. Only x is out of range: it becomes 0 while y keeps its 5.
    for (int frame = 0; frame < 3; ++frame) box->SetPosition(1 << 30, 5);
    EXPECT_EQ(PlaceLines(Log().substr(before), out), 1);
    EXPECT_EQ(RectText(box->GetRect()), "0,5,100,55");
}

TEST_F(WindowScriptTest, VisibilityFocusAndClearing) {
    EXPECT_EQ(
        Exec("PushModal('dlg'); MakeDialog { Window { name = 'a', w = 10, h = 10 }, Window { name = 'b' } }"),
        "");
    TModalWindow* dialog = manager->GetTopModal();
    TWindow* a = dialog->FindChild("a", -1);
    EXPECT_EQ(Eval("SetWindowVisible('a', false)"), "true");
    EXPECT_FALSE(a->HasFlags(kWindowVisible));
    EXPECT_EQ(Eval("SetWindowVisible('a', true)"), "true");
    EXPECT_TRUE(a->HasFlags(kWindowVisible));
    // The search goes on through the ancestors of the top modal.
    screen->AddChild(new ProbeWindow(&calls, "beside"), true);
    EXPECT_EQ(Eval("SetWindowVisible('beside', false)"), "true");
    EXPECT_EQ(Eval("SetWindowVisible('missing', false)"), "false");

    EXPECT_EQ(Exec("RealSetFocus('b')"), "");
    EXPECT_EQ(manager->GetFocus(), dialog->FindChild("b", -1));
    // An unknown name does not leave the focus where it was; it takes it away from "b" and no
    // window has it.
    EXPECT_EQ(Exec("RealSetFocus('missing')"), "");
    EXPECT_EQ(manager->GetFocus(), nullptr);

    EXPECT_EQ(Exec("ClearModalChildren()"), "");
    // Cleared children may still be waiting for deletion, so the pending ones are destroyed before
    // the dialog is checked. With nothing left in it, its rectangle shrinks to zero as well.
    manager->DestroyPendingWindows();
    EXPECT_TRUE(dialog->GetChildren().IsEmpty());
    EXPECT_EQ(RectText(dialog->GetRect()), "0,0,0,0");
}

TEST_F(WindowScriptTest, FillRectIsClippedToTheScreen) {
    calls.clear();
    // The numbers are left, top, right and bottom: -10 is raised to 0, 900 is cut to the screen's
    // 800, and 50.7 loses its fraction. Missing entries count as 0, so empty tables give an empty
    // rectangle and not an error.
    EXPECT_EQ(Exec("FillRect({ -10, 5, 900, 50.7 }, { 1, 0, 0, 1 }); FillRect({}, {})"), "");
    EXPECT_EQ(CallsStartingWith("Fill"), (std::vector<std::string>{"Fill 0,5,800,50", "Fill 0,0,0,0"}));
    EXPECT_EQ(renderer->ClipDepth(), 1u);
}

TEST_F(WindowScriptTest, HotKeysRegisterOnTheTopModal) {
    // An empty key or a missing command raises no error, and "f1" stays without a command. The
    // lookup ignores the case of the letter: "ctrl-s" is found as "ctrl-S".
    EXPECT_EQ(Exec("PushModal('dlg'); RegisterHotkey('ctrl-s', 'save'); RegisterHotkey('', 'x'); "
                   "RegisterHotkey('f1')"),
              "");
    TModalWindow* dialog = manager->GetTopModal();
    EXPECT_EQ(dialog->FindHotkey("ctrl-S"), str("save"));
    EXPECT_EQ(dialog->FindHotkey("f1"), str());
}

// --- text and platform --------------------------------------------------------------------

TEST_F(WindowScriptTest, HotKeyLabels) {
    // TagHotKey underlines the first match of the key's letter in either case, and returns the
    // label as it is when there is none. StripKeyFromLabel removes the "&" and returns the letter
    // behind it with "@" in front; with two arguments it reads the second. An "&" at the end or
    // before a two-byte UTF-8 letter is removed but gives no key. A leading "#" marks text to be
    // used literally.
    struct Case {
        const char* expression;
        const char* result;
    } cases[] = {
        {"TagHotKey('Alt+O', 'Open file')", "<u>O</u>pen file"},
        {"TagHotKey('ctrl-f', 'Open File')", "Open <u>F</u>ile"},
        {"TagHotKey('', 'Open file')", "Open file"},
        {"TagHotKey('Alt+Z', 'Open file')", "Open file"},
        {"select(1, StripKeyFromLabel('E&xit'))", "Exit"},
        {"select(2, StripKeyFromLabel('E&xit'))", "@x"},
        {"select(2, StripKeyFromLabel('ignored', 'Save &As'))", "@A"},
        {"select(2, StripKeyFromLabel('Plain'))", ""},
        {"select(1, StripKeyFromLabel('Caf&\xC3\xA9'))", "Caf\xC3\xA9"},
        {"select(2, StripKeyFromLabel('Caf&\xC3\xA9'))", ""},
        {"select(2, StripKeyFromLabel('End&'))", ""},
        {"_GetString('#Plain text')", "Plain text"},
        {"GetString('#x', nil, false, 3)", "x"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
}

TEST_F(WindowScriptTest, PlaySoundAsksForThePlainNameAndPlaysWithoutFade) {
    sounds.known.insert("click.ogg");
    // Both names are looked up as written, but only the known one is played; a missing sound is no
    // error for the script.
    EXPECT_EQ(Exec("PlaySound('click.ogg'); PlaySound('missing.ogg')"), "");
    EXPECT_EQ(sounds.lookups, (std::vector<std::string>{"click.ogg", "missing.ogg"}));
    EXPECT_EQ(sounds.plays, std::vector<std::string>{"click.ogg fade 0"});
}

TEST_F(WindowScriptTest, PlatformFunctions) {
    platform->SetTime(1234);
    EXPECT_EQ(Eval("GetTimer()"), "1234");
    SetSetting("answer", "42");
    EXPECT_EQ(Eval("GetConfig('answer', 'none')"), "42");
    EXPECT_EQ(Eval("GetConfig('absent', 'none')"), "none");
    EXPECT_EQ(Eval("IsEnabled('answer')"), "true");
    EXPECT_EQ(Eval("IsEnabled('absent')"), "false");
    EXPECT_EQ(Eval("StringToClipboard('copied')"), "true");
    EXPECT_EQ(platform->clipboard, "copied");
    // RandRange includes both ends, while RandFloat may return 0 but not 1. Repeated draws make a
    // value outside these bounds likely to show up, though they cannot rule it out.
    for (int i = 0; i < 50; ++i) {
        const int r = std::stoi(Eval("RandRange(3, 5)"));
        EXPECT_TRUE(r >= 3 && r <= 5) << r;
        const double f = std::stod(Eval("RandFloat()"));
        EXPECT_TRUE(f >= 0 && f < 1) << f;
    }
}

}  // namespace
}  // namespace VO50::test
