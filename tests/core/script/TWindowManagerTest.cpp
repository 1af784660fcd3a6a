#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "core/foundation/TClock.h"
#include "core/foundation/TTask.h"
#include "core/render/TDrawSpec.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaObjectWrapper.h"

namespace VO50::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class WindowManagerTest : public WindowFixture {
protected:
    ProbeWindow* Probe(const char* name, TRect rect, TWindow* parent = nullptr) {
        auto* w = new ProbeWindow(&calls, name, rect);
        (parent ? parent : screen)->AddChild(w, true);
        return w;
    }
    ProbeModal* Push(const char* name) {
        auto* m = new ProbeModal(&calls, name);
        manager->PushModal(m);
        return m;
    }
    // Takes every targetless message so tests can read what was posted.
    void Listen(bool take = true) { manager->AddMessageListener(new ProbeListener(&calls, take)); }
};

// A task that runs a step and stays.
class StepTask : public TTask {
public:
    explicit StepTask(std::function<void()> step) : mStep(std::move(step)) {}
    bool Run() override {
        mStep();
        return true;
    }

private:
    std::function<void()> mStep;
};

TEST_F(WindowManagerTest, MouseEventsVisitListenersTrackedTopLevelThenTheModal) {
    Listen();
    ProbeWindow* deep = Probe("deep", TRect(0, 0, 100, 100));
    ProbeWindow mouseListener(&calls, "mouselistener", TRect(5, 5, 6, 6));
    manager->AddMouseListener(&mouseListener);
    ProbeWindow tracked(&calls, "tracked", TRect(0, 0, 50, 50));
    screen->StartTracking(&tracked);
    auto* overlay = new ProbeWindow(&calls, "overlay", TRect(0, 0, 100, 100));
    manager->AddTopLevelWindow(overlay);

    calls.clear();
    Send(kEventMouseUp, 10, 12);
    EXPECT_THAT(calls, ElementsAre("mouselistener up 10,12", "tracked up 10,12", "overlay up 10,12",
                                   "deep up 10,12", "listener 4 mouse:up"));

    // A window that takes the event ends the routing; listeners still hear it.
    overlay->takeMouse = true;
    calls.clear();
    Send(kEventMouseUp, 10, 12);
    EXPECT_THAT(calls, ElementsAre("mouselistener up 10,12", "tracked up 10,12", "overlay up 10,12"));

    tracked.takeMouse = true;
    calls.clear();
    Send(kEventMouseDown, 20, 30);
    EXPECT_THAT(calls, ElementsAre("mouselistener down 20,30", "tracked down 20,30"));

    // A press that no window takes posts nothing.
    tracked.takeMouse = false;
    overlay->takeMouse = false;
    calls.clear();
    Send(kEventMouseDown, 60, 70);
    EXPECT_THAT(CallsStartingWith("listener"), ElementsAre());
    EXPECT_EQ(calls.back(), "deep down 60,70");

    deep->takeMouse = true;
    manager->RemoveMouseListener(&mouseListener);
    screen->StopTracking(&tracked);
}

TEST_F(WindowManagerTest, TrackedWindowsHearTheyWereLeft) {
    ProbeWindow* button = Probe("button", TRect(0, 0, 50, 50));
    button->TrackMouseLeave(true);
    button->stopTrackingOnLeave = true;
    ProbeWindow* sticky = Probe("sticky", TRect(300, 300, 350, 350));
    sticky->TrackMouseLeave(true);
    sticky->takeMouse = true;

    calls.clear();
    Send(kEventMouseMove, 200, 200);
    // The button stops tracking and hears nothing more; the sticky window
    // keeps tracking and gets the move with a point outside itself.
    EXPECT_THAT(calls, ElementsAre("button leave", "sticky leave", "sticky move -100,-100"));
    calls.clear();
    Send(kEventMouseMove, 210, 210);
    EXPECT_THAT(calls, ElementsAre("sticky leave", "sticky move -90,-90"));

    // The pointer leaving the game window: every tracked window is told.
    calls.clear();
    Send(kEventMouseLeave, 0, 0);
    EXPECT_THAT(calls, ElementsAre("sticky leave"));
}

TEST_F(WindowManagerTest, KeysGoToTheFocusAndUntakenPressesPostTheirNames) {
    Listen();
    ProbeWindow* field = Probe("field", TRect(0, 0, 100, 20));
    manager->SetFocus(field);
    calls.clear();
    Send(kEventKeyDown, 0, 0, kKeyUp);
    Send(kEventKeyDown, 0, 0, kKeyEnter);
    Send(kEventKeyUp, 0, 0, 'A');
    Send(kEventChar, 0, 0, 'a');
    EXPECT_THAT(calls, ElementsAre("field keydown 128", "listener 4 key:Up", "field keydown 13",
                                   "listener 4 raw:\r", "field keyup 65", "field char 97"));

    field->takeKeys = true;
    calls.clear();
    Send(kEventKeyDown, 0, 0, 'Q');
    EXPECT_THAT(calls, ElementsAre("field keydown 81"));

    // Without a focus window the top modal gets the key and nothing is posted.
    manager->SetFocus(nullptr);
    calls.clear();
    Send(kEventKeyDown, 0, 0, kKeyDown);
    EXPECT_TRUE(calls.empty());
}

TEST_F(WindowManagerTest, PushAndPopMoveTheFocusAndTheClocks) {
    InstallScript();
    calls.clear();
    ProbeModal* first = Push("first");
    EXPECT_EQ(manager->GetTopModal(), first);
    EXPECT_EQ(manager->GetFocus(), first);
    EXPECT_EQ(first->GetParent(), screen);
    EXPECT_EQ(RectText(first->GetRect()), "0,0,800,600");  // sized to its parent
    EXPECT_TRUE(screen->GetClock()->IsPaused());
    EXPECT_FALSE(first->GetClock()->IsPaused());
    EXPECT_THAT(CallsStartingWith("stack"), ElementsAre("stack first"));

    ProbeModal* second = Push("second");
    ProbeWindow* child = Probe("child", TRect(0, 0, 10, 10), second);
    Probe("grandchild", TRect(0, 0, 5, 5), child);
    EXPECT_TRUE(first->GetClock()->IsPaused());
    calls.clear();
    manager->PopModal();
    EXPECT_EQ(manager->GetTopModal(), first);
    EXPECT_EQ(manager->GetFocus(), first);
    EXPECT_EQ(second->GetParent(), nullptr);
    EXPECT_TRUE(manager->IsPendingDestruction(second));
    // Descendants before their parents; the modal window itself is not told.
    EXPECT_THAT(calls, ElementsAre("stack first", "grandchild popped", "child popped"));
    manager->DestroyPendingWindows();
}

TEST_F(WindowManagerTest, DoPopModalByNameAndBySerial) {
    ProbeModal* a = Push("a");
    Push("b");
    Push("c");
    manager->DoPopModal("nothere");
    EXPECT_EQ(manager->GetModalCount(), 4);

    manager->DoPopModal("b");  // pops c and b
    EXPECT_EQ(manager->GetTopModal(), a);
    EXPECT_EQ(manager->GetModalCount(), 2);
    EXPECT_FALSE(a->GetClock()->IsPaused());  // runs again

    const str serialName = a->GetModalName();
    EXPECT_EQ(serialName.Length(), 8);
    EXPECT_STREQ(serialName.CStr(), str::Format("%8x", unsigned(a->GetSerial())).CStr());
    manager->DoPopModal(serialName);
    EXPECT_EQ(manager->GetTopModal(), screen);
    manager->Update();
}

TEST_F(WindowManagerTest, ClosingAModalPostsItsSerialName) {
    Listen();
    ProbeModal* m = Push("dialog");
    const std::string name = m->GetModalName().CStr();
    calls.clear();
    manager->PopModal();
    manager->Update();  // deletes it; the message is dispatched with the next batch
    manager->ProcessMessages();
    EXPECT_THAT(CallsStartingWith("listener"), ElementsAre("listener 6 " + name));
}

TEST_F(WindowManagerTest, CloseMessagesPopTheModalTheyName) {
    StandInScript* script = InstallScript();
    (void)script;
    ProbeModal* lower = Push("lower");
    ProbeModal* upper = Push("upper");
    ProbeWindow* button = Probe("ok", TRect(0, 0, 10, 10), upper);
    manager->PostMessage(new TMessage(kCloseWindow, lower->GetModalName(), button));
    manager->ProcessMessages();
    EXPECT_EQ(manager->GetTopModal(), screen);

    // Without a name the close message is not handled and reaches the script.
    calls.clear();
    manager->PostMessage(new TMessage(kCloseWindow, "", nullptr));
    manager->ProcessMessages();
    EXPECT_THAT(CallsStartingWith("script"), ElementsAre("script 1 "));
    manager->Update();
}

TEST_F(WindowManagerTest, HttpMessagesOpenOnlyThroughThePlatform) {
    InstallScript();
    calls.clear();
    for (const char* name :
         {"http=https://example.com/page", "http=", "http=file:///etc/passwd", "http=javascript:alert(1)"}) {
        manager->PostMessage(new TMessage(kUserMessageBase, name, nullptr));
    }
    manager->ProcessMessages();
    // All four are handled by the modal window: none reaches the script.
    EXPECT_TRUE(CallsStartingWith("script").empty());
    // Every address goes to the facade unchanged, which refuses all but the
    // web page (its own test); an empty one is not passed on.
    EXPECT_THAT(platform->opened,
                ElementsAre("https://example.com/page", "file:///etc/passwd", "javascript:alert(1)"));
}

TEST_F(WindowManagerTest, DestructionWaitsForASafePoint) {
    bool destroyed = false;
    ProbeWindow* w = Probe("w", TRect(0, 0, 10, 10));
    w->destroyed = &destroyed;
    screen->RemoveChild(w);
    manager->SafeDestroyWindow(w);
    manager->SafeDestroyWindow(w);
    EXPECT_NE(Log().find("Warning:: Calling SafeDestroyWindow twice on the same window["), std::string::npos);
    EXPECT_NE(Log().find(":w]"), std::string::npos);
    EXPECT_FALSE(destroyed);
    Send(kEventMouseMove, 500, 500);  // the next event is a safe point
    EXPECT_TRUE(destroyed);
}

TEST_F(WindowManagerTest, MessagesForADestroyedWindowLoseTheirTarget) {
    Listen();
    ProbeWindow* panel = Probe("panel", TRect(0, 0, 50, 50));
    ProbeWindow* inner = Probe("inner", TRect(0, 0, 10, 10), panel);
    inner->takeMessages = true;
    manager->PostMessage(new TMessage(kButtonPress, "inner", inner));
    screen->RemoveChild(panel);
    manager->SafeDestroyWindow(panel);
    calls.clear();
    manager->ProcessMessages();
    EXPECT_THAT(calls, ElementsAre("listener 3 inner"));
}

TEST_F(WindowManagerTest, TargetlessMessagesGoToListenersThenTheFocusThenTheTopModal) {
    InstallScript();
    Listen(false);
    ProbeWindow* focus = Probe("focus", TRect(0, 0, 10, 10));
    manager->SetFocus(focus);
    calls.clear();
    manager->PostMessage(new TMessage(kUserMessageBase + 1, "m", nullptr));
    manager->ProcessMessages();
    EXPECT_THAT(calls, ElementsAre("listener 1001 m", "focus message 1001 m", "script 1001 m"));

    manager->SetFocus(nullptr);
    calls.clear();
    manager->PostMessage(new TMessage(kUserMessageBase + 2, "n", nullptr));
    manager->ProcessMessages();
    EXPECT_THAT(calls, ElementsAre("listener 1002 n", "script 1002 n"));
}

// A listener that posts a follow-up the first time it hears a message.
class ChainListener : public TMessageListener {
public:
    explicit ChainListener(CallLog* log) : mLog(log) {}
    bool OnMessage(TMessage* m) override {
        mLog->push_back(std::string("chain ") + m->GetName().CStr());
        if (m->GetName() == str("first"))
            TWindowManager::Instance()->PostMessage(new TMessage(0, "second", nullptr));
        return true;
    }

private:
    CallLog* mLog;
};

TEST_F(WindowManagerTest, ProcessMessagesRunsWhatItsMessagesPost) {
    manager->AddMessageListener(new ChainListener(&calls));
    manager->PostMessage(new TMessage(0, "first", nullptr));
    manager->ProcessMessages();
    EXPECT_THAT(calls, ElementsAre("chain first", "chain second"));
    EXPECT_EQ(manager->GetQueuedMessageCount(), 0);
}

TEST_F(WindowManagerTest, NoScriptDropsTheMessageWithALogLine) {
    manager->PostMessage(new TMessage(kUserMessageBase, "orphan", nullptr));
    manager->ProcessMessages();
    EXPECT_NE(Log().find("TWindowManager::OnScriptMessage dumps message["), std::string::npos);
    EXPECT_NE(Log().find("without processing [no script]"), std::string::npos);
}

TEST_F(WindowManagerTest, NoScriptDropsTheCommandToo) {
    // The command is taken over like the message (the sanitizer build sees a leak).
    lua_State* L = luaL_newstate();
    luaL_dostring(L, "return function() end");
    manager->OnScriptMessage(new TMessage(kCommandOnly, "orphan", nullptr), new TLuaFunction(L));
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_NE(Log().find("without processing [no script]"), std::string::npos);
    lua_close(L);
}

TEST_F(WindowManagerTest, QuitNowAndTheCloseRequest) {
    InstallScript();
    manager->PostMessage(new TMessage(kQuitNow, "", nullptr));
    manager->ProcessMessages();
    int code = -1;
    EXPECT_TRUE(platform->IsQuitPosted(&code));
    EXPECT_EQ(code, 0);
    calls.clear();
    Send(kEventClose);
    EXPECT_THAT(CallsStartingWith("script"), ElementsAre("script resume 0"));
}

TEST_F(WindowManagerTest, UpdateRunsPlatformTasksMessagesModalTasksThenDeletions) {
    Listen();
    ProbeModal* modal = Push("modal");
    bool destroyed = false;
    ProbeWindow* doomed = Probe("doomed", TRect(0, 0, 5, 5), modal);
    doomed->destroyed = &destroyed;
    platform->AddTask(new StepTask([this] {
        calls.push_back("platform task");
        manager->PostMessage(new TMessage(0, "posted", nullptr));
    }));
    modal->AddTask(new StepTask([&, this] {
        calls.push_back(std::string("modal task, doomed alive: ") + (destroyed ? "no" : "yes"));
        if (!destroyed && doomed->GetParent()) {
            modal->RemoveChild(doomed);
            manager->SafeDestroyWindow(doomed);
        }
    }));
    calls.clear();
    EXPECT_TRUE(manager->Update());
    EXPECT_THAT(calls, ElementsAre("platform task", "listener 0 posted", "modal task, doomed alive: yes"));
    EXPECT_TRUE(destroyed);
}

// Each frame the tree is told where a resting pointer is, as a move to the
// same place: a window that comes to lie under it hears of it without a
// move of the mouse. The mouse listeners hear only what the mouse did.
TEST_F(WindowManagerTest, EachUpdateTellsTheTreeWhereTheRestingPointerIs) {
    Probe("under", TRect(0, 0, 100, 100));
    ProbeWindow mouseListener(&calls, "mouselistener", TRect(0, 0, 1, 1));
    manager->AddMouseListener(&mouseListener);

    calls.clear();
    manager->Update();
    EXPECT_THAT(calls, ElementsAre()) << "no pointer has come yet";

    Send(kEventMouseMove, 20, 30);
    calls.clear();
    manager->Update();
    manager->Update();
    EXPECT_THAT(calls, ElementsAre("under move 20,30", "under move 20,30"));

    // A window shown under the resting pointer hears of it first.
    Probe("late", TRect(10, 10, 60, 60));
    calls.clear();
    manager->Update();
    EXPECT_THAT(calls, ElementsAre("late move 10,20", "under move 20,30"));
    manager->RemoveMouseListener(&mouseListener);
}

// Nothing is told while the left button is held (a press keeps its state),
// while the application is inactive or once the pointer has left the
// window; from the release, the activation or the pointer's return on it is
// told again.
TEST_F(WindowManagerTest, TheRestingPointerIsToldOnlyWhileFreeInAnActiveWindow) {
    Probe("under", TRect(0, 0, 100, 100));
    struct Case {
        const char* what;
        TPlatformEvent stop, resume;
    };
    const Case cases[] = {
        {"the button held", MakeEvent(kEventMouseDown, 20, 30), MakeEvent(kEventMouseUp, 20, 30)},
        {"the application inactive", MakeEvent(kEventActivate, 0, 0, 0), MakeEvent(kEventActivate, 0, 0, 1)},
        {"the pointer gone", MakeEvent(kEventMouseLeave, 20, 30), MakeEvent(kEventMouseMove, 20, 30)},
    };
    Send(kEventMouseMove, 20, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPlatformEvent stop = c.stop, resume = c.resume;
        manager->HandleEvent(&stop);
        calls.clear();
        manager->Update();
        manager->Update();
        EXPECT_THAT(calls, ElementsAre());
        manager->HandleEvent(&resume);
        calls.clear();
        manager->Update();
        EXPECT_THAT(calls, ElementsAre("under move 20,30"));
    }
}

// A press that a window held back and hands on later, and its release,
// reach the mouse listeners and then the tree as a press does; the
// pointer stays where the mouse left it and free, so the tree is still
// told where it rests. Nothing but a press or a release is handed on so.
TEST_F(WindowManagerTest, APressHeldBackGoesWhereAPressGoesAndLeavesThePointerAlone) {
    Probe("under", TRect(0, 0, 100, 100));
    ProbeWindow mouseListener(&calls, "mouselistener", TRect(0, 0, 1, 1));
    manager->AddMouseListener(&mouseListener);
    Send(kEventMouseMove, 70, 80);
    calls.clear();
    manager->RouteHeldBackMouseEvent(MakeEvent(kEventMouseDown, 20, 30));
    EXPECT_THAT(calls, ElementsAre("mouselistener down 20,30", "under down 20,30"));
    calls.clear();
    manager->Update();
    EXPECT_THAT(calls, ElementsAre("under move 70,80"));
    calls.clear();
    manager->RouteHeldBackMouseEvent(MakeEvent(kEventMouseUp, 20, 30));
    for (int type : {kEventMouseMove, kEventMouseHover, kEventMouseButton, kEventMouseLeave, kEventKeyDown})
        manager->RouteHeldBackMouseEvent(MakeEvent(type, 20, 30));
    EXPECT_THAT(calls, ElementsAre("mouselistener up 20,30", "under up 20,30"));
    manager->RemoveMouseListener(&mouseListener);
}

// A mouse listener that keeps a press to hand it on later holds it back:
// it goes to no later listener nor to the tree then, and when handed on it
// goes to every one as a press does. Only presses and releases are held
// back, and only as a listener hears them.
TEST_F(WindowManagerTest, APressAListenerHoldsBackReachesNothingElseUntilHandedOn) {
    struct Keeper : ProbeWindow {
        using ProbeWindow::ProbeWindow;
        bool OnMouseDown(const TPoint& p) override {
            if (keep) TWindowManager::Instance()->HoldBackMouseEvent();
            return ProbeWindow::OnMouseDown(p);
        }
        bool OnMouseUp(const TPoint& p) override {
            if (keep) TWindowManager::Instance()->HoldBackMouseEvent();
            return ProbeWindow::OnMouseUp(p);
        }
        bool OnMouseMove(const TPoint& p) override {
            if (keep) TWindowManager::Instance()->HoldBackMouseEvent();
            return ProbeWindow::OnMouseMove(p);
        }
        bool keep = true;
    };
    Probe("under", TRect(0, 0, 100, 100));
    Keeper keeper(&calls, "keeper", TRect(0, 0, 1, 1));
    ProbeWindow other(&calls, "other", TRect(0, 0, 1, 1));
    manager->AddMouseListener(&keeper);
    manager->AddMouseListener(&other);
    // Which listener hears first is the set's order: the keeper is made
    // to be heard alone or first below either way.
    calls.clear();
    Send(kEventMouseDown, 20, 30);
    Send(kEventMouseUp, 20, 30);
    for (const std::string& c : calls) EXPECT_EQ(c.find("under"), std::string::npos) << c;
    EXPECT_THAT(calls, Contains("keeper down 20,30"));
    EXPECT_THAT(calls, Contains("keeper up 20,30"));
    // A move is not held back.
    calls.clear();
    Send(kEventMouseMove, 21, 31);
    EXPECT_THAT(calls, Contains("under move 21,31"));
    // Handed on, with the keeper no longer keeping: everyone hears it.
    keeper.keep = false;
    calls.clear();
    manager->RouteHeldBackMouseEvent(MakeEvent(kEventMouseDown, 20, 30));
    EXPECT_THAT(calls, UnorderedElementsAre("keeper down 20,30", "other down 20,30", "under down 20,30"));
    // Asked outside a listener's hearing, nothing is held back.
    manager->HoldBackMouseEvent();
    calls.clear();
    Send(kEventMouseUp, 20, 30);
    EXPECT_THAT(calls, Contains("under up 20,30"));
    manager->RemoveMouseListener(&keeper);
    manager->RemoveMouseListener(&other);
}

TEST_F(WindowManagerTest, DrawSkipsModalsUnderAnOpaqueCover) {
    ProbeModal* full = Push("full");
    auto* cover = new ProbeWindow(&calls, "cover", TRect(0, 0, 800, 600));
    cover->SetFlags(cover->GetFlags() | kWindowOpaque);
    full->AddChild(cover, true);
    EXPECT_TRUE(full->IsCoveredBy(cover));
    EXPECT_TRUE(full->GetFlags() & kWindowOpaque);
    ProbeModal* dialog = Push("dialog");
    dialog->SetSize(100, 100);
    auto* top = new ProbeWindow(&calls, "toplevel", TRect(0, 0, 10, 10));
    manager->AddTopLevelWindow(top);

    calls.clear();
    EXPECT_TRUE(manager->Draw());
    EXPECT_THAT(calls, ElementsAre("BeginDraw", "ClearZBuffer", "full draw", "cover draw", "cover postdraw",
                                   "dialog draw", "toplevel draw", "toplevel postdraw", "EndDraw"));

    // Without the cover every modal shows, from the screen (which fills) up.
    cover->SetFlags(cover->GetFlags() & ~uint32_t(kWindowOpaque));
    EXPECT_FALSE(full->GetFlags() & kWindowOpaque);
    calls.clear();
    manager->Draw();
    EXPECT_THAT(
        calls, ElementsAre("BeginDraw", "ClearZBuffer", "Fill 0,0,800,600", "full draw", "cover draw",
                           "cover postdraw", "dialog draw", "toplevel draw", "toplevel postdraw", "EndDraw"));

    manager->SetTopModalOnly(true);
    calls.clear();
    manager->Draw();
    EXPECT_THAT(calls, ElementsAre("BeginDraw", "ClearZBuffer", "dialog draw", "toplevel draw",
                                   "toplevel postdraw", "EndDraw"));

    // A lost device draws no modal window; a failed frame draws nothing.
    manager->SetTopModalOnly(false);
    platform->SetDeviceReady(false);
    calls.clear();
    manager->Draw();
    EXPECT_THAT(calls,
                ElementsAre("BeginDraw", "ClearZBuffer", "toplevel draw", "toplevel postdraw", "EndDraw"));
    renderer->beginResult = false;
    calls.clear();
    EXPECT_FALSE(manager->Draw());
    EXPECT_THAT(calls, ElementsAre("BeginDraw"));
}

// An image that records where it is drawn.
class OverlayImage : public TTexture {
public:
    explicit OverlayImage(CallLog* log) : mLog(log) {}
    bool Lock(uint32_t**, int*, int) override { return false; }
    void Unlock() override {}
    unsigned GetWidth() const override { return 16; }
    unsigned GetHeight() const override { return 16; }
    bool IsRenderTarget() const override { return false; }
    void Draw(const TDrawSpec& spec) override {
        mLog->push_back("overlay at " + std::to_string(int(spec.matrix.m[2][0])) + "," +
                        std::to_string(int(spec.matrix.m[2][1])) + " alpha " +
                        std::to_string(int(spec.alpha)));
    }

private:
    CallLog* mLog;
};

TEST_F(WindowManagerTest, TheScreenDrawsTheOverlayUntilAnEventReleasesIt) {
    auto image = std::make_shared<OverlayImage>(&calls);
    std::weak_ptr<TTexture> watch = image;
    manager->SetScreenOverlay(image);
    image.reset();
    calls.clear();
    manager->Draw();
    EXPECT_THAT(calls, ElementsAre("BeginDraw", "ClearZBuffer", "Fill 0,0,800,600", "Begin2d",
                                   "overlay at 0,0 alpha 1", "End2d", "EndDraw"));
    Send(kEventOverlayRelease);
    EXPECT_TRUE(watch.expired());
    calls.clear();
    manager->Draw();
    EXPECT_THAT(calls, ElementsAre("BeginDraw", "ClearZBuffer", "Fill 0,0,800,600", "EndDraw"));
}

TEST_F(WindowManagerTest, ReleasedWindowsLeaveNoReferences) {
    ProbeModal* modal = Push("modal");
    // Deleted directly by a parent outside the tree, as parents delete children.
    auto* holder = new ProbeWindow(&calls, "holder");
    auto* w = new ProbeWindow(&calls, "w", TRect(0, 0, 10, 10));
    holder->AddChild(w, true);
    modal->SetFocusChild(w);
    EXPECT_EQ(manager->GetFocus(), w);  // the modal had the focus: it moved on
    manager->AddMouseListener(w);
    modal->StartTracking(w);
    manager->PostMessage(new TMessage(0, "for w", w));
    delete holder;
    EXPECT_EQ(manager->GetFocus(), nullptr);
    EXPECT_EQ(modal->GetFocusChild(), nullptr);
    EXPECT_FALSE(modal->IsTracking(w));
    EXPECT_EQ(manager->GetQueue().front()->GetWindow(), nullptr);
    Send(kEventMouseMove, 1, 1);  // no stale pointer is followed
}

TEST_F(WindowManagerTest, EmptyStackDropsEvents) {
    manager->PopModal();  // the screen
    manager->DestroyPendingWindows();
    EXPECT_EQ(manager->GetTopModal(), nullptr);
    Send(kEventMouseDown, 1, 1);
    Send(kEventKeyDown, 0, 0, 'A');
    EXPECT_FALSE(manager->Draw());
}

TEST_F(WindowManagerTest, RegisteredWindowTypesReachTheScript) {
    EXPECT_FALSE(manager->RegisterWindowType("Probe", &TWindow::Create));
    StandInScript* script = InstallScript();
    EXPECT_TRUE(manager->RegisterWindowType("Probe", &TButton::Create));
    EXPECT_EQ(script->FindWindowKind("Probe"), &TButton::Create);
    EXPECT_EQ(script->FindWindowKind("Other"), nullptr);
    // The kind's Lua constructor exists; a name that is no identifier is refused.
    lua_State* L = script->GetOwnState();
    lua_getglobal(L, "Probe");
    EXPECT_TRUE(lua_isfunction(L, -1));
    lua_pop(L, 1);
    EXPECT_TRUE(manager->RegisterWindowType("x=1 os=nil", &TWindow::Create));
    EXPECT_EQ(script->FindWindowKind("x=1 os=nil"), nullptr);
    // "SetTopModalOnly" is bound to the manager.
    EXPECT_EQ(script->DoLuaString("SetTopModalOnly(true)"), 0);
    Push("m");
    calls.clear();
    manager->Draw();
    EXPECT_THAT(calls, ElementsAre("BeginDraw", "ClearZBuffer", "m draw", "EndDraw"));
}

}  // namespace
}  // namespace VO50::test
