/*
 * Checks how a modal window handles keys, focus, pausing and covering, and how a layered window
 * shows and hides its children. In the modal tests, events go in through the window manager, and
 * the probe windows, the buttons and the script append what reaches them to one shared list,
 * calls. Comparing that list shows both who was asked and in which order, so it has to be cleared
 * before each step that is judged. The layered tests need no events: they call the window directly
 * and look at flags and layer lists.
 */
#include <gtest/gtest.h>

#include <string>

#include "WindowTestSupport.h"
#include "core/foundation/TClock.h"
#include "core/script/windows/TLayeredWindow.h"

namespace VO50::test {
namespace {

using ::testing::ElementsAre;

class ModalWindowTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        InstallScript();
        modal = new ProbeModal(&calls, "dialog");
        manager->PushModal(modal);
    }
    // Returns the window in its own type, so a test can create, add and keep it in one line.
    // Without a parent it goes to the dialog.
    template <class W>
    W* Add(W* window, TWindow* parent = nullptr) {
        (parent ? parent : modal)->AddChild(window, true);
        return window;
    }

    ProbeModal* modal = nullptr;
};

TEST_F(ModalWindowTest, EnterAndEscapePressTheDefaultAndCancelButtons) {
    // The flag makes this the default button, not the name.
    ProbeButton* ok = Add(new ProbeButton(&calls, "ok", kWindowDefault));
    ProbeButton* cancel = Add(new ProbeButton(&calls, "cancel", kWindowCancel));
    calls.clear();
    Send(kEventChar, 0, 0, kKeyEnter);
    Send(kEventChar, 0, 0, kKeyEscape);
    EXPECT_THAT(calls, ElementsAre("ok press", "cancel press"));

    // A hidden default button does not count: Enter becomes kDefaultAction
    // for the modal window itself (nothing else has the focus).
    ok->SetFlags(ok->GetFlags() & ~uint32_t(kWindowVisible));
    calls.clear();
    Send(kEventChar, 0, 0, kKeyEnter);
    EXPECT_THAT(calls, ElementsAre("script 2 "));

    // A press that does not act also falls back to kDefaultAction, at the
    // focus window.
    cancel->pressResult = false;
    ProbeWindow* field = Add(new ProbeWindow(&calls, "field", TRect(0, 0, 10, 10)));
    manager->SetFocus(field);
    calls.clear();
    Send(kEventChar, 0, 0, kKeyEscape);
    // The focus window sees the character first (27 is Escape). Only then is the cancel button
    // tried; as that fails, message 2 goes to the field and, not taken there either, on to the
    // script.
    EXPECT_THAT(calls, ElementsAre("field char 27", "cancel press", "field message 2 ", "script 2 "));

    // Other characters are not the modal window's.
    calls.clear();
    Send(kEventChar, 0, 0, 'x');
    // Neither a button nor the script hears of it, though the field did not take the character.
    EXPECT_THAT(calls, ElementsAre("field char 120"));
}

// "front" is added last but stands ahead of the panel in the list. The walk therefore meets front,
// then the panel, then nested inside it.
TEST_F(ModalWindowTest, DefaultButtonsAreFoundDepthFirst) {
    ProbeWindow* panel = Add(new ProbeWindow(&calls, "panel", TRect(0, 0, 50, 50)));
    Add(new ProbeButton(&calls, "nested", kWindowDefault), panel);
    Add(new ProbeButton(&calls, "front", kWindowDefault));  // first in list order
    FindDefault finder;
    modal->ApplySpider(finder, false);
    // The walk keeps the last shown default it meets: the nested one comes later.
    ASSERT_NE(finder.defaultButton, nullptr);
    EXPECT_STREQ(finder.defaultButton->GetName().CStr(), "nested");
    EXPECT_EQ(finder.cancelButton, nullptr);
}

TEST_F(ModalWindowTest, HotKeysPressTheirButtonAndSwallowTheCharacter) {
    Add(new ProbeButton(&calls, "save"));
    Add(new ProbeButton(&calls, "exit"));
    ProbeWindow* field = Add(new ProbeWindow(&calls, "field", TRect(0, 0, 10, 10)));
    // Stored in normalised form, so the small s matches the key code 'S' sent below.
    modal->RegisterHotkey("ctrl-s", "save");
    modal->RegisterHotkey("@x", "exit");
    manager->SetFocus(field);

    calls.clear();
    Send(kEventKeyDown, 0, 0, 'S', kModCtrl);
    // A key press is followed by its character. If that were not swallowed, saving with ctrl-s
    // would also type an s into the field. Only one character is dropped: the t after it arrives.
    Send(kEventChar, 0, 0, 's');  // swallowed
    Send(kEventChar, 0, 0, 't');
    // The focus window is offered the key before the hot keys are looked up.
    EXPECT_THAT(calls, ElementsAre("field keydown 83", "save press", "field char 116"));

    calls.clear();
    Send(kEventKeyDown, 0, 0, 'X', kModAlt | kModShift);  // "@" ignores the modifiers
    EXPECT_THAT(calls, ElementsAre("field keydown 88", "exit press"));
    Send(kEventChar, 0, 0, 'x');
    // Still the two entries from the key press: the x was swallowed.
    EXPECT_EQ(calls.size(), 2u);

    // Without ctrl the "ctrl-S" entry does not match: the press goes on as
    // an untaken key.
    calls.clear();
    Send(kEventKeyDown, 0, 0, 'S');
    EXPECT_THAT(calls, ElementsAre("field keydown 83", "field message 4 raw:S", "script 4 raw:S"));

    // Another spelling of the same key: it normalises to "ctrl-S" and so finds the entry made with
    // "ctrl-s".
    modal->RegisterHotkey("CONTROL-S", "");  // an empty button removes the key
    EXPECT_TRUE(modal->FindHotkey("ctrl-S").IsEmpty());
    calls.clear();
    Send(kEventKeyDown, 0, 0, 'S', kModCtrl);
    // The message names the bare key, "raw:S", even with ctrl held.
    EXPECT_THAT(calls, ElementsAre("field keydown 83", "field message 4 raw:S", "script 4 raw:S"));
}

// A child named "plain" exists but is no button, which counts as not found. The key is used up all
// the same, and its character will be swallowed.
TEST_F(ModalWindowTest, MissingHotKeyButtonIsLoggedAndStillHandled) {
    Add(new ProbeWindow(&calls, "plain", TRect(0, 0, 1, 1)));
    modal->RegisterHotkey("F1", "plain");
    EXPECT_TRUE(modal->OnKeyDown(static_cast<unsigned char>(kKeyF1), 0));
    EXPECT_TRUE(gSwallowNextChar);
    EXPECT_NE(Log().find("ERROR: Hot key button not found. Button:'plain'"), std::string::npos);
}

// Different spellings must end as one string, or registering and looking up would miss each other.
// Modifiers become lower case in a fixed order, and "control" becomes "ctrl". A single letter
// becomes upper case, while longer key names become lower case.
TEST_F(ModalWindowTest, KeyDescriptionsNormalise) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Ctrl-s", "ctrl-S"},
        {"control-S", "ctrl-S"},
        {"ctrl-S", "ctrl-S"},
        {"F1", "f1"},
        {"@x", "@X"},
        {"@Escape", "@escape"},
        {"alt-ctrl-x", "ctrl-alt-X"},
        {"Shift-Alt-Up", "shift-alt-up"},
        {"q", "Q"},
        {"Enter", "enter"},
        {"@", "@"},
    };
    for (const auto& c : cases) EXPECT_STREQ(TModalWindow::NormaliseKey(c.in).CStr(), c.out) << c.in;
}

TEST_F(ModalWindowTest, FocusChildTakesTheFocusThroughTheModal) {
    ProbeWindow* field = Add(new ProbeWindow(&calls, "field", TRect(0, 0, 10, 10)));
    ProbeWindow* other = Add(new ProbeWindow(&calls, "other", TRect(20, 20, 30, 30)));
    modal->SetFocusChild(field);
    EXPECT_EQ(manager->GetFocus(), field);

    // A press that nothing beneath takes reaches the modal, which moves the
    // focus back to its focus child and counts the press as handled.
    manager->SetFocus(other);
    calls.clear();
    // 100,100 lies outside both children, so the press falls through to the modal.
    Send(kEventMouseDown, 100, 100);
    EXPECT_EQ(manager->GetFocus(), field);
    EXPECT_THAT(calls, ElementsAre("field focus"));

    // Gaining the focus passes it on.
    ProbeModal* over = new ProbeModal(&calls, "over");
    manager->PushModal(over);
    EXPECT_EQ(manager->GetFocus(), over);
    manager->PopModal();
    // Popping gives the focus to the dialog, which hands it to its focus child.
    EXPECT_EQ(manager->GetFocus(), field);
    manager->Update();
}

TEST_F(ModalWindowTest, TasksAndClockPauseWhileCovered) {
    ProbeWindow* animated = Add(new ProbeWindow(&calls, "anim", TRect(0, 0, 5, 5)));
    // Far more updates than the test runs, so a silent update below means paused, not finished.
    animated->updatesLeft = 100;
    animated->StartAnim(0, 0);
    calls.clear();
    manager->Update();
    EXPECT_THAT(calls, ElementsAre("anim update"));

    ProbeModal* over = new ProbeModal(&calls, "over");
    manager->PushModal(over);
    EXPECT_TRUE(modal->GetClock()->IsPaused());
    calls.clear();
    manager->Update();  // only the top modal's tasks run
    EXPECT_TRUE(calls.empty());

    manager->DoPopModal("over");
    EXPECT_FALSE(modal->GetClock()->IsPaused());
    calls.clear();
    manager->Update();
    // The task goes on by itself: nothing called StartAnim again.
    EXPECT_THAT(calls, ElementsAre("anim update"));
}

TEST_F(ModalWindowTest, CoveringSetFollowsOpaqueChildren) {
    ProbeWindow* half = Add(new ProbeWindow(&calls, "half", TRect(0, 0, 400, 600)));
    half->SetFlags(half->GetFlags() | kWindowOpaque);
    // Opaque, but only 400 of the 800 columns wide, so the dialog still shows beside it.
    EXPECT_FALSE(modal->IsCoveredBy(half));
    // Resizing alone brings the covering set up to date; no other call is needed.
    half->SetSize(800, 600);
    EXPECT_TRUE(modal->IsCoveredBy(half));
    // Once a child covers it, the modal counts as opaque itself, and so it covers the screen
    // window beneath.
    EXPECT_TRUE(modal->GetFlags() & kWindowOpaque);
    EXPECT_TRUE(screen->IsCoveredBy(modal));  // reported on down the stack
    modal->RemoveChild(half);
    EXPECT_FALSE(modal->IsCoveredBy(half));
    EXPECT_FALSE(modal->GetFlags() & kWindowOpaque);
    // RemoveChild hands the window back, so the test has to delete it.
    delete half;
}

// --- layered windows ------------------------------------------------------------------

class LayeredTest : public WindowFixture {
protected:
    struct Layered : TLayeredWindow {
        // Three layers, numbered 0 to 2.
        Layered() : TLayeredWindow(3) {}
    };
    // The child joins whichever layer is current at the time, so the order of Child and
    // SelectLayer calls in a test decides who is where.
    ProbeWindow* Child(const char* name) {
        auto* w = new ProbeWindow(&calls, name, TRect(0, 0, 1, 1));
        layered.AddChild(w, true);
        return w;
    }
    static bool Visible(TWindow* w) { return (w->GetFlags() & kWindowVisible) != 0; }

    Layered layered;
};

// zero is added in layer 0, one in layer 1, and all while kAllLayers is current, which lists it in
// each of the three layers.
TEST_F(LayeredTest, SelectLayerShowsExactlyThatLayer) {
    ProbeWindow* zero = Child("zero");
    layered.SelectLayer(1);
    EXPECT_FALSE(Visible(zero));
    ProbeWindow* one = Child("one");
    layered.SelectLayer(TLayeredWindow::kAllLayers);
    ProbeWindow* all = Child("all");
    layered.SelectLayer(2);
    EXPECT_FALSE(Visible(zero));
    EXPECT_FALSE(Visible(one));
    EXPECT_TRUE(Visible(all));  // in every layer

    layered.SelectLayer(1);
    EXPECT_FALSE(Visible(zero));
    EXPECT_TRUE(Visible(one));
    EXPECT_TRUE(Visible(all));

    // The current layer again changes nothing, whatever was shown meanwhile.
    zero->SetFlags(zero->GetFlags() | kWindowVisible);
    layered.SelectLayer(1);
    EXPECT_TRUE(Visible(zero));

    // kAllLayers shows the children listed in layer 0.
    layered.SelectLayer(TLayeredWindow::kAllLayers);
    EXPECT_TRUE(Visible(zero));
    EXPECT_FALSE(Visible(one));
    EXPECT_TRUE(Visible(all));

    // Layers the window does not have are ignored.
    layered.SelectLayer(3);
    layered.SelectLayer(-7);
    EXPECT_EQ(layered.GetCurrentLayer(), TLayeredWindow::kAllLayers);

    // zero and all.
    EXPECT_EQ(layered.GetLayer(0).Count(), 2);
    // One call takes the window out of every layer that lists it. A second one finds nothing and
    // returns false.
    EXPECT_TRUE(layered.RemoveChild(all));
    for (unsigned i = 0; i < layered.GetLayerCount(); ++i)
        EXPECT_FALSE(WindowListContains(layered.GetLayer(i), all));
    EXPECT_FALSE(layered.RemoveChild(all));
    delete all;
}

TEST_F(LayeredTest, ClearFlagsSpiderRecursesWhenAsked) {
    ProbeWindow* outer = Child("outer");
    auto* inner = new ProbeWindow(&calls, "inner", TRect(0, 0, 1, 1));
    outer->AddChild(inner, true);
    // The first argument is the mask of flags to keep, hence the ~. The second decides whether the
    // spider goes on into the children of the windows it visits.
    TWindowClearFlags flat(~int(kWindowEnabled), false);
    layered.ApplySpider(flat, false);
    EXPECT_FALSE(outer->GetFlags() & kWindowEnabled);
    // The flat spider stopped at outer, so inner is unchanged until the deep one runs.
    EXPECT_TRUE(inner->GetFlags() & kWindowEnabled);
    TWindowClearFlags deep(~int(kWindowEnabled), true);
    layered.ApplySpider(deep, false);
    EXPECT_FALSE(inner->GetFlags() & kWindowEnabled);
    EXPECT_EQ(Log().find("unchangeable"), std::string::npos);
}

}  // namespace
}  // namespace VO50::test
