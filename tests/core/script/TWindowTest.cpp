/*
 * Checks how a tree of windows finds, draws, routes events and messages, animates and goes away,
 * using a fixture that supplies a screen, a manager, a renderer and a log. The probe windows write
 * what reaches them into the shared list `calls`, so one comparison covers both who was reached
 * and in what order. Tests therefore build their tree first, clear `calls`, do one thing and then
 * compare. Rectangles and points are relative to the parent or to the window asked, so expected
 * numbers come from adding or subtracting the origins on the way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "core/script/windows/TWindowAnim.h"
#include "core/script/windows/TWindowRef.h"

namespace VO50::test {
namespace {

using ::testing::ElementsAre;

class WindowTest : public WindowFixture {
protected:
    // Adds a probe under parent (the screen by default).
    ProbeWindow* Probe(const char* name, TRect rect, TWindow* parent = nullptr) {
        // The window is made with new and left to the tree; a test deletes one itself only after
        // taking it out with RemoveChild.
        auto* w = new ProbeWindow(&calls, name, rect);
        (parent ? parent : screen)->AddChild(w, true);
        return w;
    }
};

// Turns down its own attachment and reports its destructor through a bool kept by the caller. The
// bool must outlive the window, since it is written during destruction and read afterwards.
class RefusingWindow : public TWindow {
public:
    explicit RefusingWindow(bool* destroyed) : mDestroyed(destroyed) {}
    ~RefusingWindow() override { *mDestroyed = true; }
    bool OnAttach() override { return false; }

private:
    bool* mDestroyed;
};

TEST_F(WindowTest, NewChildrenAreTopmost) {
    ProbeWindow* a = Probe("a", TRect(0, 0, 100, 100));
    ProbeWindow* b = Probe("b", TRect(50, 50, 150, 150));
    // (60, 60) lies in both rectangles, a reaching 100 and b starting at 50, so the order of
    // adding decides. (10, 10) lies in a alone, and (300, 300) in neither, which leaves the screen
    // itself.
    EXPECT_EQ(screen->FindChildAt(TPoint(60, 60)), b);
    EXPECT_EQ(screen->FindChildAt(TPoint(10, 10)), a);
    EXPECT_EQ(screen->FindChildAt(TPoint(300, 300)), screen);

    screen->AddChild(a, true);  // already there: neither moved nor doubled
    EXPECT_EQ(screen->GetChildren().Count(), 2);
    EXPECT_EQ(screen->FindChildAt(TPoint(60, 60)), b);

    calls.clear();
    screen->RenderTree();
    EXPECT_EQ(CallsStartingWith("a draw").size(), 1u);
    // Older siblings are drawn first, so the newest ends on top.
    const auto draws = CallsStartingWith("");
    const auto aAt = std::find(draws.begin(), draws.end(), "a draw");
    const auto bAt = std::find(draws.begin(), draws.end(), "b draw");
    EXPECT_LT(aAt, bAt);

    // Removal unlinks b without deleting it, so its parent can still be read and the test has to
    // delete it at the end. The second call returns false because b is no longer a child.
    EXPECT_TRUE(screen->RemoveChild(b));
    EXPECT_FALSE(screen->RemoveChild(b));
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(screen->FindChildAt(TPoint(60, 60)), a);
    delete b;
}

TEST_F(WindowTest, HitQualification) {
    ProbeWindow* panel = Probe("panel", TRect(100, 100, 300, 300));
    ProbeWindow* item = Probe("item", TRect(10, 10, 50, 50), panel);
    // FindWindowAt rewrites the point it is given, so each probe of a position starts from a fresh
    // TPoint.
    auto at = [&](int x, int y) {
        TPoint p(x, y);
        return screen->FindWindowAt(p, -1);
    };
    // The item's edges on the screen are 100 + 10 = 110 and 100 + 50 = 150, which makes 110 to 149
    // the range that hits.
    EXPECT_EQ(at(110, 110), item);   // left and top edges inside
    EXPECT_EQ(at(150, 150), panel);  // right and bottom edges outside
    EXPECT_EQ(at(149, 149), item);

    // A disabled item lets the hit fall to the panel behind it. Hiding the panel takes the item
    // out as well, although the item is enabled again by then, so the screen is what remains.
    item->SetFlags(item->GetFlags() & ~uint32_t(kWindowEnabled));
    EXPECT_EQ(at(120, 120), panel);
    item->SetFlags(item->GetFlags() | kWindowEnabled);
    panel->SetFlags(panel->GetFlags() & ~uint32_t(kWindowVisible));
    EXPECT_EQ(at(120, 120), screen);
    EXPECT_EQ(panel->FindChildAt(TPoint(20, 20)), panel);  // a hidden ancestor hides the child too
    panel->SetFlags(panel->GetFlags() | kWindowVisible);

    // The walk stops at the modal window: what lies above it does not count.
    auto* modal = new ProbeModal(&calls, "modal");
    auto* inside = new ProbeWindow(&calls, "inside", TRect(0, 0, 10, 10));
    modal->AddChild(inside, true);
    panel->AddChild(modal, true);
    modal->SetSize(40, 40);
    // With the panel disabled, a walk that went on past the modal window would reject the hit;
    // finding `inside` shows that it ends at the modal.
    panel->SetFlags(panel->GetFlags() & ~uint32_t(kWindowEnabled));
    EXPECT_EQ(modal->FindChildAt(TPoint(5, 5)), inside);

    TPoint p(115, 117);
    panel->SetFlags(panel->GetFlags() | kWindowEnabled);
    // A depth of 1 reaches the screen's direct children and no further, so the panel is returned
    // although the item also covers the spot. The point becomes (115 - 100, 117 - 100) = (15, 17).
    EXPECT_EQ(screen->FindWindowAt(p, 1), panel);
    EXPECT_EQ(p, TPoint(15, 17));  // left in the found window's coordinates
    // At depth 0 just the window itself is tested, in its own coordinates. The item is 50 - 10 =
    // 40 wide, so x = 5 hits and x = 45 gives null.
    TPoint q(5, 5);
    EXPECT_EQ(item->FindWindowAt(q, 0), item);
    TPoint r(45, 5);
    EXPECT_EQ(item->FindWindowAt(r, 0), nullptr);
}

TEST_F(WindowTest, UseBeforeInitIsLoggedOnce) {
    ProbeWindow* w = Probe("early", TRect(0, 0, 10, 10));
    // Setting both pending bits by hand puts a finished window back into the state before its
    // initialisation, so the lookup below has something to report.
    w->SetFlags(w->GetFlags() | kWindowInitPending | kWindowPostInitPending);
    TPoint p(1, 1);
    w->FindWindowAt(p, -1);
    const std::string log = Log();
    EXPECT_NE(log.find("ERROR: TWindow[early]["), std::string::npos);
    EXPECT_NE(log.find("being used before TWindow::Init() was called in the base class."), std::string::npos);
    EXPECT_NE(log.find("being used before TWindow::PostChildrenInit() was called"), std::string::npos);
    // The first use clears both bits along with logging, which is what keeps a later use from
    // reporting the same thing again.
    EXPECT_FALSE(w->GetFlags() & (kWindowInitPending | kWindowPostInitPending));
}

TEST_F(WindowTest, DispatchFallsThroughThenBubbles) {
    ProbeWindow* panel = Probe("panel", TRect(100, 100, 400, 400));
    ProbeWindow* low = Probe("low", TRect(10, 10, 110, 110), panel);
    ProbeWindow* top = Probe("top", TRect(50, 50, 150, 150), panel);
    TPlatformEvent e = MakeEvent(kEventMouseDown, 20, 20);  // (170, 170) on the screen
    calls.clear();
    EXPECT_FALSE(top->Dispatch(&e, false));
    // Top's (20, 20) is (70, 70) in the panel, since top starts at (50, 50), and (60, 60) in low,
    // which starts at (10, 10). Each declines, so the sibling beneath is asked before the parent
    // and the result is false.
    EXPECT_THAT(calls, ElementsAre("top down 20,20", "low down 60,60", "panel down 70,70"));

    calls.clear();
    low->takeMouse = true;
    // The same event is sent twice and top reads 20,20 again, so Dispatch leaves the caller's
    // coordinates as they were. Once low accepts, the panel is not asked.
    EXPECT_TRUE(top->Dispatch(&e, false));
    EXPECT_THAT(calls, ElementsAre("top down 20,20", "low down 60,60"));

    // A point beside the sibling beneath goes straight to the parent.
    calls.clear();
    TPlatformEvent beside = MakeEvent(kEventMouseUp, 90, 90);  // panel (140, 140)
    EXPECT_FALSE(top->Dispatch(&beside, false));
    EXPECT_THAT(calls, ElementsAre("top up 90,90", "panel up 140,140"));
}

// When the inner window declines, dispatch ends at the modal boundary with false, and nothing
// beyond the inner window is logged.
TEST_F(WindowTest, ModalWindowsStopBubbling) {
    auto* modal = new ProbeModal(&calls, "modal");
    manager->PushModal(modal);
    ProbeWindow* inner = Probe("inner", TRect(0, 0, 50, 50), modal);
    TPlatformEvent e = MakeEvent(kEventMouseMove, 5, 5);
    calls.clear();
    EXPECT_FALSE(inner->Dispatch(&e, false));
    EXPECT_THAT(calls, ElementsAre("inner move 5,5"));
}

TEST_F(WindowTest, LeftPressGivesFocusToTheFocusOnClickAncestor) {
    ProbeWindow* field = Probe("field", TRect(0, 0, 100, 100));
    field->MakeFocusOnClick();
    ProbeWindow* caret = Probe("caret", TRect(0, 0, 10, 10), field);
    TPlatformEvent press = MakeEvent(kEventMouseDown, 1, 1);
    calls.clear();
    // No probe takes the press here; the result is true because the climb from caret reaches field
    // and moves the focus there. Field logs the focus in place of the press.
    EXPECT_TRUE(caret->Dispatch(&press, false));  // handled by the focus change alone
    EXPECT_EQ(manager->GetFocus(), field);
    EXPECT_THAT(calls, ElementsAre("caret down 1,1", "field focus"));

    // Already the focus: the press bubbles on as usual.
    calls.clear();
    EXPECT_FALSE(caret->Dispatch(&press, false));
    EXPECT_THAT(calls, ElementsAre("caret down 1,1", "field down 1,1"));

    // A hidden focus-on-click window is passed over.
    manager->SetFocus(nullptr);
    // The focus is cleared beforehand, because a field that already had it would let the press
    // bubble and the case would prove nothing about hiding.
    field->SetFlags(field->GetFlags() & ~uint32_t(kWindowVisible));
    EXPECT_FALSE(caret->Dispatch(&press, false));
    EXPECT_EQ(manager->GetFocus(), nullptr);
}

TEST_F(WindowTest, UnchangeableFlagsWarnAndTheRestApplies) {
    ProbeWindow* w = Probe("flags", TRect(0, 0, 10, 10));
    const uint32_t before = w->GetFlags();
    // One call mixes a protected bit with an ordinary one: the protected bit is dropped with a
    // warning and the other still takes effect. Tests that need focus-on-click use
    // MakeFocusOnClick instead.
    w->SetFlags(before | kWindowFocusOnClick | kWindowDefault);
    EXPECT_FALSE(w->GetFlags() & kWindowFocusOnClick);
    EXPECT_TRUE(w->GetFlags() & kWindowDefault);
    EXPECT_NE(Log().find(":flags] will ignore your attempt to change these unchangeable flags: 00000002"),
              std::string::npos);

    w->SetFlags(0);  // would clear the serial bits too
    EXPECT_EQ(w->GetFlags() & kUnchangeableFlags, before & kUnchangeableFlags);
    // Clearing everything tries to change just those protected bits that were set, so the warning
    // lists exactly them. They include serial bits, which differ from window to window, so the
    // expected text is formatted at run time.
    EXPECT_NE(Log().find("unchangeable flags: " +
                         std::string(str::Format("%08x", before & kUnchangeableFlags).CStr())),
              std::string::npos);
}

TEST_F(WindowTest, HidingTellsTrackedDescendantsBeforeTheWindow) {
    ProbeWindow* outer = Probe("outer", TRect(0, 0, 100, 100));
    ProbeWindow* middle = Probe("middle", TRect(0, 0, 50, 50), outer);
    ProbeWindow* inner = Probe("inner", TRect(0, 0, 10, 10), middle);
    ProbeWindow* untracked = Probe("untracked", TRect(20, 20, 30, 30), middle);
    (void)untracked;
    outer->TrackMouseLeave(true);
    middle->TrackMouseLeave(true);
    inner->TrackMouseLeave(true);
    EXPECT_TRUE(screen->IsTracking(inner));
    calls.clear();
    outer->SetFlags(outer->GetFlags() & ~uint32_t(kWindowVisible));
    // Among the descendants a parent hears before its child, and the window being hidden comes
    // last. The untracked window stays silent although it is hidden along with them.
    EXPECT_THAT(calls, ElementsAre("middle leave", "inner leave", "outer leave"));

    calls.clear();
    outer->SetFlags(outer->GetFlags() & ~uint32_t(kWindowVisible));  // already hidden: nothing
    EXPECT_TRUE(calls.empty());
}

TEST_F(WindowTest, FindChildDepths) {
    ProbeWindow* a = Probe("a", TRect(0, 0, 10, 10));
    Probe("x", TRect(), a);
    ProbeWindow* b = Probe("b", TRect(0, 0, 10, 10));
    ProbeWindow* bx = Probe("x", TRect(), b);
    // Depth 0 tests the window itself, 1 adds its direct children and -1 sets no limit. Both
    // windows named x are two levels down, so depth 1 misses them.
    EXPECT_EQ(screen->FindChild("_screen_", 0), screen);
    EXPECT_EQ(screen->FindChild("a", 0), nullptr);
    EXPECT_EQ(screen->FindChild("a", 1), a);
    EXPECT_EQ(screen->FindChild("x", 1), nullptr);
    // List order (b is first), parents before children.
    EXPECT_EQ(screen->FindChild("x", -1), bx);
    EXPECT_EQ(screen->FindChild("none", -1), nullptr);
}

TEST_F(WindowTest, FitToChildrenNeverShrinks) {
    ProbeWindow* box = Probe("box", TRect(0, 0, 300, 40));
    Probe("c1", TRect(10, 10, 100, 90), box);
    Probe("c2", TRect(50, 0, 250, 60), box);
    box->FitToChildren();
    // The children reach right to max(100, 250) = 250 and down to max(90, 60) = 90. The width
    // stays at 300, already larger, and the height grows from 40 to 90.
    EXPECT_EQ(RectText(box->GetRect()), "0,0,300,90");
}

TEST_F(WindowTest, RenderTreeClipsAndSkipsModalChildren) {
    ProbeWindow* panel = Probe("panel", TRect(10, 10, 110, 110));
    Probe("child", TRect(0, 0, 20, 20), panel);
    auto* modalChild = new ProbeModal(&calls, "modalchild");
    // Given a real size inside the panel, the modal child can be missing from the drawing only
    // because it is modal, not because its area is empty.
    modalChild->SetSize(5, 5);
    panel->AddChild(modalChild, true);
    Probe("away", TRect(500, 500, 510, 510), panel);  // outside the panel: clipped away

    calls.clear();
    EXPECT_TRUE(panel->RenderTree());
    // A parent's postdraw waits until its children are done, so it can paint over them.
    EXPECT_THAT(calls, ElementsAre("panel draw", "child draw", "child postdraw", "panel postdraw"));
    // Both stacks are back at one entry, so each clip and viewport pushed during the walk has been
    // popped again.
    EXPECT_EQ(renderer->ClipDepth(), 1u);
    EXPECT_EQ(renderer->ViewportDepth(), 1u);

    panel->SetFlags(panel->GetFlags() & ~uint32_t(kWindowVisible));
    calls.clear();
    EXPECT_FALSE(panel->RenderTree());
    EXPECT_TRUE(calls.empty());
}

TEST_F(WindowTest, RefusedAttachDestroysTheChildLater) {
    bool destroyed = false;
    auto* refusing = new RefusingWindow(&destroyed);
    // Refusal leaves the child out of the list but queues it for destruction instead of deleting
    // it inside AddChild, so the pointer stays usable until DestroyPendingWindows runs.
    EXPECT_FALSE(screen->AddChild(refusing, true));
    EXPECT_EQ(screen->GetChildren().Count(), 0);
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(manager->IsPendingDestruction(refusing));
    manager->DestroyPendingWindows();
    EXPECT_TRUE(destroyed);
}

TEST_F(WindowTest, AnimationRunsInTheModalTaskListUntilUpdateEnds) {
    auto* modal = new ProbeModal(&calls, "modal");
    manager->PushModal(modal);
    ProbeWindow* w = Probe("anim", TRect(0, 0, 10, 10), modal);
    w->updatesLeft = 2;
    w->StartAnim(0, 0);
    ASSERT_NE(w->GetAnimTask(), nullptr);
    EXPECT_TRUE(modal->GetTaskList().Contains(w->GetAnimTask()));
    EXPECT_EQ(w->GetAnimTask()->GetClock(), modal->GetClock());

    calls.clear();
    // The probe has two updates to give, so a third round shows that the finished task no longer
    // calls the window.
    manager->Update();
    manager->Update();
    manager->Update();
    EXPECT_EQ(CallsStartingWith("anim update").size(), 2u);
    EXPECT_EQ(w->GetAnimTask(), nullptr);  // the task ended and unbound itself

    // With no modal window above it there is no task list to run in, so GetAnim returns null.
    ProbeWindow detached(&calls, "detached");
    EXPECT_EQ(detached.GetAnim(), nullptr);
}

TEST_F(WindowTest, DestroyedWindowUnbindsItsAnimation) {
    auto* modal = new ProbeModal(&calls, "modal");
    manager->PushModal(modal);
    ProbeWindow* w = Probe("anim", TRect(0, 0, 10, 10), modal);
    // A count far above the single update below makes sure that the animation cannot end by
    // itself, leaving the window's destruction as the cause.
    w->updatesLeft = 100;
    TWindowAnim* task = w->GetAnim();
    modal->RemoveChild(w);
    manager->SafeDestroyWindow(w);
    manager->DestroyPendingWindows();
    EXPECT_EQ(task->GetWindow(), nullptr);
    calls.clear();
    manager->Update();  // the orphaned task ends without touching the window
    EXPECT_TRUE(CallsStartingWith("anim").empty());
    // Just the address is looked up here; the task is not read again after the update that ends
    // it.
    EXPECT_FALSE(modal->GetTaskList().Contains(task));
}

TEST_F(WindowTest, MessagesClimbToTheModalThenItsFocusChildThenTheScript) {
    InstallScript();
    auto* modal = new ProbeModal(&calls, "modal");
    manager->PushModal(modal);
    ProbeWindow* panel = Probe("panel", TRect(0, 0, 50, 50), modal);
    ProbeWindow* leaf = Probe("leaf", TRect(0, 0, 5, 5), panel);
    ProbeWindow* keeper = Probe("keeper", TRect(20, 20, 30, 30), modal);
    modal->SetFocusChild(keeper);

    calls.clear();
    leaf->DeliverMessage(new TMessage(kUserMessageBase, "hello", leaf));
    // Leaf and panel are asked on the way up. At the modal the message turns to its focus child,
    // keeper, which is no ancestor of leaf, and the script gets it last because all of them
    // declined.
    EXPECT_THAT(calls, ElementsAre("leaf message 1000 hello", "panel message 1000 hello",
                                   "keeper message 1000 hello", "script 1000 hello"));

    calls.clear();
    // A keeper that accepts ends the route, so the script no longer appears in the list.
    keeper->takeMessages = true;
    leaf->DeliverMessage(new TMessage(kUserMessageBase, "again", leaf));
    EXPECT_THAT(calls, ElementsAre("leaf message 1000 again", "panel message 1000 again",
                                   "keeper message 1000 again"));

    // A tree without a modal window drops the message.
    ProbeWindow loose(&calls, "loose");
    calls.clear();
    loose.DeliverMessage(new TMessage(kGeneric, "lost", &loose));
    EXPECT_THAT(calls, ElementsAre("loose message 0 lost"));
}

TEST_F(WindowTest, ClassIdentityAndCasts) {
    TWindow* plain = TWindow::Create();
    TWindow* button = TButton::Create();
    EXPECT_STREQ(plain->GetClassName(), "TWindow");
    EXPECT_STREQ(button->GetClassName(), "TButton");
    // IsKindOf also accepts base classes, so a button counts as a layered window and as a plain
    // one. WindowCast follows the same relation and gives null for an unrelated class as well as
    // for a null pointer.
    EXPECT_TRUE(button->IsKindOf(TWindow::Identity()));
    EXPECT_TRUE(button->IsKindOf(TLayeredWindow::Identity()));
    EXPECT_FALSE(plain->IsKindOf(TButton::Identity()));
    EXPECT_EQ(WindowCast<TButton>(button), button);
    EXPECT_EQ(WindowCast<TButton>(plain), nullptr);
    EXPECT_EQ(WindowCast<TButton>(nullptr), nullptr);
    EXPECT_TRUE(screen->IsKindOf(TModalWindow::Identity()));
    EXPECT_TRUE(screen->IsA(TScreen::Identity()));
    EXPECT_FALSE(plain->IsA(TModalWindow::Identity()));
    // Made-by-name identities make windows; the others make nothing.
    TWindow* made = TButton::Identity()();
    EXPECT_STREQ(made->GetClassName(), "TButton");
    EXPECT_EQ(TModalWindow::Identity()(), nullptr);
    // None of these windows joined a tree, so the test deletes them itself.
    delete made;
    delete plain;
    delete button;
}

TEST_F(WindowTest, NewWindowRecord) {
    TWindow a;
    TWindow b;
    EXPECT_EQ(b.GetSerial(), a.GetSerial() + 1);
    // The low eight bits of the serial sit in the top byte of the flags: serial 0x105 gives
    // 0x05000300. The byte repeats after 256 windows, so it does not identify a window by itself.
    EXPECT_EQ(b.GetFlags(), 0x300u | (uint32_t(b.GetSerial() & 0xff) << 24));
    EXPECT_EQ(RectText(b.GetRect()), "0,0,0,0");
    EXPECT_TRUE(b.GetName().IsEmpty());
    EXPECT_EQ(b.GetAnimTask(), nullptr);
}

// Keepers of a window that is not theirs see it go: the window and its
// children read null from their deletion on, each keeper hears of it once,
// and a keeper that goes first leaves nothing behind in the window.
TEST_F(WindowTest, AKeptWindowReadsNullOnceDeletedAndItsKeepersHearOfItOnce) {
    ProbeWindow* parent = Probe("parent", TRect(0, 0, 100, 100));
    ProbeWindow* child = Probe("child", TRect(0, 0, 10, 10), parent);
    TWindowRef keepParent(parent);
    TWindowHandle<ProbeWindow> keepChild(child);
    // The copy is a keeper in its own right: it reads null and reports the loss separately from
    // the handle it was made from.
    TWindowHandle<ProbeWindow> copy = keepChild;
    {
        TWindowRef gone(child);  // goes before the window
    }
    // A keeper that dies first must sign off from the window, or deleting the window later would
    // write into freed memory. The scope above checks this on the child, this pair on the parent.
    auto* early = new TWindowRef(parent);
    delete early;
    EXPECT_EQ(keepParent.Get(), parent);
    EXPECT_EQ(keepChild.Get(), child);
    EXPECT_FALSE(keepChild.TakeLost());

    ASSERT_TRUE(screen->RemoveChild(parent));
    delete parent;  // takes the child with it
    EXPECT_EQ(keepParent.Get(), nullptr);
    EXPECT_EQ(keepChild.Get(), nullptr);
    EXPECT_EQ(copy.Get(), nullptr);
    // TakeLost hands out the loss once and resets it, hence true and then false.
    EXPECT_TRUE(keepParent.TakeLost());
    EXPECT_FALSE(keepParent.TakeLost());
    EXPECT_TRUE(keepChild.TakeLost());
    EXPECT_TRUE(copy.TakeLost());

    // Kept again, the handle forgets the loss.
    ProbeWindow* other = Probe("other", TRect(0, 0, 10, 10));
    keepChild = other;
    EXPECT_EQ(keepChild.Get(), other);
    EXPECT_FALSE(keepChild.TakeLost());
}

// A keeper with something bound to the window's memory hears of the loss
// as the window goes, once, and reads null by then; a copy does not.
TEST_F(WindowTest, ALostHookRunsOnceAsTheKeptWindowIsDeleted) {
    ProbeWindow* w = Probe("w", TRect(0, 0, 10, 10));
    struct Keeper {
        TWindowHandle<ProbeWindow> window;
        int heard = 0;
        bool nullWhenHeard = false;
    } keeper;
    keeper.window = w;
    // The hook is a plain function without captures, so the keeper travels as a void pointer. It
    // must be a Keeper, as the cast relies on that, and must still exist when the window is
    // deleted.
    keeper.window.SetLostHook(
        [](void* owner) {
            auto* k = static_cast<Keeper*>(owner);
            ++k->heard;
            // This has to be read inside the hook; after the deletion the handle is null in any
            // case, which would say nothing about the order.
            k->nullWhenHeard = k->window.Get() == nullptr;
        },
        &keeper);
    TWindowHandle<ProbeWindow> copy = keeper.window;
    ASSERT_TRUE(screen->RemoveChild(w));
    delete w;
    // The copy was made after the hook was set, so a hook that was copied along would have brought
    // the count to 2.
    EXPECT_EQ(keeper.heard, 1);
    EXPECT_TRUE(keeper.nullWhenHeard);
    EXPECT_EQ(copy.Get(), nullptr);
}

}  // namespace
}  // namespace VO50::test
