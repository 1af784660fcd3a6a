// The game window over the real window script and heartbeat: its fades and
// scrim, the exit command after the fade, the covered pause, popped
// children, a single scrim, its music, and the "FadeOut" binding with two
// windows alive; the cursor overlays' rules and their controller's task;
// slider values and the text entry field's rules.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TMessage.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/frame/TM_Transform.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/DialogWindow.h"
#include "lib/widgets/GameWindow.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/LibraryWindowTypes.h"
#include "lib/widgets/Slider.h"
#include "core/script/text/TTextGraphic.h"
#include "lib/widgets/TextEdit.h"
#include "tests/lib/audio/FakeAudio.h"
#include "tests/lib/frame/HeartbeatSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

class GameWindows : public HeartbeatFixture {
protected:
    void SetUp() override {
        HeartbeatFixture::SetUp();
        RegisterLibraryWindowTypes();
        ASSERT_EQ(Exec("gExits = '' gPointer = ''"
                       "function MousePointer(on) gPointer = gPointer .. tostring(on) .. ' ' end"),
                  "");
    }
    template <typename T>
    T* Find(const char* name) {
        TModalWindow* top = manager->GetTopModal();
        TWindow* found = top ? top->FindChild(name, -1) : nullptr;
        if (!found) found = screen->FindChild(name, -1);
        return WindowCast<T>(found);
    }
    // Frames every 16 ms up to ms.
    void RunTo(uint32_t ms) {
        for (; now <= ms; now += 16) FrameAt(now);
    }
    std::unique_ptr<TLuaTable> Table(const std::string& expression) {
        EXPECT_EQ(Exec("gTable = " + expression), "");
        lua_getglobal(L, "gTable");
        return std::make_unique<TLuaTable>(L);
    }

    uint32_t now = 16;
    FakeAudio audio;
};

TEST_F(GameWindows, FadesInThenFadesOutAndExitsAtTheFirstUncoveredHeartbeat) {
    ASSERT_EQ(
        Exec("PushModal('menu'); MakeDialog { GameWindow { name = 'gw', fade = true, fadetime = 100 } }"),
        "");
    auto* window = Find<GameWindow>("gw");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetState(), GameWindow::kOpening);
    EXPECT_TRUE(window->IsFadeCoverActive());
    EXPECT_FLOAT_EQ(window->GetAlpha(), 1.0f);
    RunTo(200);
    EXPECT_EQ(window->GetState(), GameWindow::kOpen);
    EXPECT_FLOAT_EQ(window->GetAlpha(), 0.0f);

    // An empty command fades to black and stays open, covered.
    ASSERT_EQ(Exec("FadeOut('')"), "");
    RunTo(400);
    EXPECT_EQ(window->GetState(), GameWindow::kOpen);
    EXPECT_FLOAT_EQ(window->GetAlpha(), 1.0f);

    // A command runs at the first heartbeat after the fade at which no other
    // modal window is on top.
    window->OnScrimShown();  // back to open for the next fade
    ASSERT_EQ(Exec("FadeOut(\"gExits = gExits .. 'x'\")"), "");
    while (window->GetState() != GameWindow::kExitPending && now < 1000) RunTo(now);
    ASSERT_EQ(window->GetState(), GameWindow::kExitPending);
    ASSERT_EQ(Exec("PushModal('dialog')"), "");
    Post(kUserMessageBase, "");
    EXPECT_TRUE(window->IsCovered());
    RunTo(now + 200);
    EXPECT_EQ(Eval("gExits"), "");
    manager->PopModal();
    Post(kModalClosed, "dialog");
    EXPECT_FALSE(window->IsCovered());
    RunTo(now);
    EXPECT_EQ(Eval("gExits"), "x");
    RunTo(now + 100);
    EXPECT_EQ(Eval("gExits"), "x");
}

TEST_F(GameWindows, SkipIntroShowsAtOnce) {
    ASSERT_EQ(Exec("PushModal('a'); MakeDialog { GameWindow { name = 's', scrim = true, skipintro = true, "
                   "scrimalpha = 0.5 }, GameWindow { name = 'f', fade = true, skipintro = true } }"),
              "");
    EXPECT_EQ(Find<GameWindow>("s")->GetState(), GameWindow::kOpen);
    EXPECT_FLOAT_EQ(Find<GameWindow>("s")->GetAlpha(), 0.5f);
    EXPECT_EQ(Find<GameWindow>("f")->GetState(), GameWindow::kOpen);
    EXPECT_FLOAT_EQ(Find<GameWindow>("f")->GetAlpha(), 0.0f);
    EXPECT_FALSE(Find<GameWindow>("f")->IsFadeCoverActive());
}

// Its times go through the checked conversion: NaN takes the default, an
// infinity is held, each with a log line, and the window still opens.
TEST_F(GameWindows, TimesNoIntHoldsAreRefusedOrHeldWithALogLine) {
    ASSERT_EQ(Exec("PushModal('a'); MakeDialog { GameWindow { name = 's', scrim = true, scrimtime = 0/0,"
                   " fadetime = 1/0, musicfadetime = -1/0 } }"),
              "");
    auto* window = Find<GameWindow>("s");
    ASSERT_NE(window, nullptr);
    RunTo(400);
    EXPECT_EQ(window->GetState(), GameWindow::kOpen);  // the default 200 ms scrim
    const std::string log = Log();
    for (const char* line : {"Script number for 'scrimtime' is not a number; 200 is used",
                             "Script number inf for 'fadetime' is out of range",
                             "Script number -inf for 'musicfadetime' is out of range"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(GameWindows, ScrimAppearsAndCloses) {
    ASSERT_EQ(Exec("PushModal('a'); MakeDialog { GameWindow { name = 's', scrim = true, scrimtime = 100 } }"),
              "");
    auto* window = Find<GameWindow>("s");
    EXPECT_EQ(window->GetState(), GameWindow::kScrimAppearing);
    RunTo(200);
    EXPECT_EQ(window->GetState(), GameWindow::kOpen);
    EXPECT_NEAR(window->GetAlpha(), 0.85f, 1e-5f);
    window->CloseScrim("gExits = 'closed'");
    EXPECT_EQ(window->GetState(), GameWindow::kScrimDisappearing);
    RunTo(400);
    EXPECT_EQ(window->GetState(), GameWindow::kOpen);
    EXPECT_FLOAT_EQ(window->GetAlpha(), 0.0f);
    EXPECT_EQ(window->GetExitCommand(), str("gExits = 'closed'"));
}

TEST_F(GameWindows, OneScrimOnScreen) {
    // The second window's grandparent holds the first, named "gamewindow".
    ASSERT_EQ(Exec("PushModal('a'); MakeDialog { GameWindow { name = 'gamewindow', scrim = true, "
                   "Window { name = 'mid', GameWindow { name = 'inner', scrim = true } } } }"),
              "");
    EXPECT_TRUE(Find<GameWindow>("gamewindow")->DrawsScrim());
    EXPECT_FALSE(Find<GameWindow>("inner")->DrawsScrim());
}

TEST_F(GameWindows, AGameWindowNameOnAnotherKindEndsTheSearch) {
    ASSERT_EQ(Exec("PushModal('a'); MakeDialog { Window { name = 'gamewindow', "
                   "Window { name = 'mid', GameWindow { name = 'inner', scrim = true } } } }"),
              "");
    EXPECT_TRUE(Find<GameWindow>("inner")->DrawsScrim());
}

TEST_F(GameWindows, CoveredWindowPausesMusicAndTweens) {
    ASSERT_EQ(Exec("PushModal('a'); MakeDialog { GameWindow { name = 'gw', scrim = true, scrimtime = 1000, "
                   "pausemusiconpause = true, music = 'theme', musicfadetime = 1000 } }"),
              "");
    auto* window = Find<GameWindow>("gw");
    EXPECT_EQ(audio.Calls("loop"), std::vector<std::string>{"loop theme 1000 1000"});
    EXPECT_EQ(audio.Calls("load"), std::vector<std::string>{"load theme deferred"});
    RunTo(200);
    const float alpha = window->GetAlpha();
    ASSERT_EQ(Exec("PushModal('over')"), "");
    Post(kUserMessageBase, "");
    RunTo(600);
    EXPECT_FLOAT_EQ(window->GetAlpha(), alpha);
    EXPECT_EQ(audio.Calls("pause"), std::vector<std::string>{"pause theme"});
    manager->PopModal();
    Post(kModalClosed, "over");
    EXPECT_EQ(audio.Calls("resume"), std::vector<std::string>{"resume theme"});
    RunTo(800);
    EXPECT_GT(window->GetAlpha(), alpha);
}

TEST_F(GameWindows, MusicAlreadyPlayingIsLeftAlone) {
    audio.states["theme"] = 1;
    ASSERT_EQ(Exec("PushModal('a'); MakeDialog { GameWindow { name = 'gw', music = 'theme' } }"), "");
    EXPECT_TRUE(audio.calls.empty());
    EXPECT_EQ(Find<GameWindow>("gw")->GetMusicHandle(), 0);
}

TEST_F(GameWindows, PoppedChildrenGoAHeartbeatBeforeTheExit) {
    ASSERT_EQ(Exec("PushModal('a'); MakeDialog { GameWindow { name = 'gw', fade = true, skipintro = true, "
                   "fadetime = 50, popchildren = true, Window { name = 'child' } } }"),
              "");
    auto* window = Find<GameWindow>("gw");
    ASSERT_EQ(Exec("FadeOut(\"gExits = 'x'\")"), "");
    RunTo(100);
    EXPECT_TRUE(window->GetChildren().IsEmpty());
    RunTo(116);
    EXPECT_EQ(Eval("gExits"), "x");
}

TEST_F(GameWindows, FadeOutBelongsToTheNewestFadingWindow) {
    ASSERT_EQ(
        Exec("PushModal('a'); MakeDialog { GameWindow { name = 'old', fade = true, skipintro = true } }"),
        "");
    GameWindow* old = Find<GameWindow>("old");
    ASSERT_EQ(
        Exec("PushModal('b'); MakeDialog { GameWindow { name = 'new', fade = true, skipintro = true } }"),
        "");
    GameWindow* newer = Find<GameWindow>("new");
    // The old window goes through the deferred list while the new one lives.
    old->GetParent()->RemoveChild(old);
    manager->SafeDestroyWindow(old);
    manager->DestroyPendingWindows();
    EXPECT_EQ(Eval("type(FadeOut)"), "function");
    ASSERT_EQ(Exec("FadeOut('')"), "");
    EXPECT_EQ(newer->GetState(), GameWindow::kClosing);
    newer->GetParent()->RemoveChild(newer);
    manager->SafeDestroyWindow(newer);
    manager->DestroyPendingWindows();
    EXPECT_EQ(Eval("type(FadeOut)"), "nil");
}

TEST_F(GameWindows, FadingWindowKeepsButtonsAndSlidersDisabled) {
    ASSERT_EQ(Exec("PushModal('a'); MakeDialog { GameWindow { name = 'gw', fade = true, fadetime = 50, "
                   "Button { name = 'b' }, Slider { name = 's', graphics = {} } } }"),
              "");
    EXPECT_TRUE(Find<KTButton>("b")->IsDisabled());
    EXPECT_TRUE(Find<Slider>("s")->disabled);
    RunTo(100);
    EXPECT_FALSE(Find<KTButton>("b")->IsDisabled());
    EXPECT_FALSE(Find<Slider>("s")->disabled);
}

// A button the screen has hidden (nothing drawn) stays disabled when the
// window opens or a dialog over it gives the window's controls back: the
// pointer finds nothing on it and a click on its empty place does nothing.
TEST_F(GameWindows, AHiddenButtonStaysDisabledWhenTheWindowsControlsComeBack) {
    ASSERT_EQ(Exec("PushModal('a'); MakeDialog { GameWindow { name = 'gw', fade = true, fadetime = 50, "
                   "Button { name = 'shown' }, Button { name = 'gone' } } }"),
              "");
    KTButton* gone = Find<KTButton>("gone");
    gone->hidden = true;
    RunTo(100);
    EXPECT_FALSE(Find<KTButton>("shown")->IsDisabled());
    EXPECT_TRUE(gone->IsDisabled());
    DialogWindow::SetParentGameWindowUIEnabled(gone, false);
    DialogWindow::SetParentGameWindowUIEnabled(gone, true);
    EXPECT_FALSE(Find<KTButton>("shown")->IsDisabled());
    EXPECT_TRUE(gone->IsDisabled());
    // Shown again, it is enabled with the rest.
    gone->hidden = false;
    DialogWindow::SetParentGameWindowUIEnabled(gone, false);
    DialogWindow::SetParentGameWindowUIEnabled(gone, true);
    EXPECT_FALSE(gone->IsDisabled());
}

// --- cursor overlays ------------------------------------------------------------

TEST_F(GameWindows, OverlayCurrentAndRemoveRules) {
    CursorOverlayController controller;
    auto add = [&](const char* name) {
        controller.AddOverlay(Table(std::string("{ main = { name = '") + name + "' } }").get());
    };
    add("arrow");
    add("hand");
    add("arrow");  // a name already present keeps the first
    EXPECT_EQ(controller.GetOverlayCount(), 2u);
    EXPECT_TRUE(controller.IsCurrent("arrow"));
    EXPECT_EQ(Eval("SetCurrent('hand')"), "true");
    EXPECT_EQ(Eval("IsCurrent('hand')"), "true");
    EXPECT_EQ(Eval("SetCurrent('nothing')"), "false");
    EXPECT_NE(Log().find("ERROR:Cannot find cursor 'nothing'   FILE:cursoroverlaycontroller LINE:146"),
              std::string::npos);
    EXPECT_TRUE(controller.IsCurrent("hand"));
    add("wait");
    controller.RemoveOverlay("hand");  // the next one becomes current
    EXPECT_TRUE(controller.IsCurrent("wait"));
    controller.RemoveOverlay("wait");  // the last: none
    EXPECT_EQ(controller.GetCurrent(), nullptr);
    // Without "main" the quit is asked for and nothing is added.
    controller.AddOverlay(Table("{ shadow = { name = 's' } }").get());
    EXPECT_EQ(controller.GetOverlayCount(), 1u);
    EXPECT_NE(Log().find("ERROR:CursorOverlay has no main table!   FILE:cursoroverlay LINE:23"),
              std::string::npos);
}

TEST_F(GameWindows, ADestroyedControllersTaskIsGone) {
    auto* controller = new CursorOverlayController();
    TTask* task = controller->GetDrawTask();
    ASSERT_TRUE(facade->Data().GetTaskList().Contains(task));
    controller->active = true;
    RunTo(48);
    delete controller;
    EXPECT_FALSE(facade->Data().GetTaskList().Contains(task));
    EXPECT_EQ(Eval("type(AddOverlay)"), "nil");
    RunTo(96);  // under the sanitizer a run against the old controller would fail here
}

// --- sliders and text entry -----------------------------------------------------

TEST_F(GameWindows, SliderValueClampedShownUpTo99AndPostedToTheParent) {
    ASSERT_EQ(
        Exec("PushModal('a'); MakeDialog { Window { name = 'panel', Slider { name = 'vol', x = 0, y = 0, "
             "w = 20, h = 20, graphics = { 'none' }, showvalue = true, font = { 'x', 10 } } } }"),
        "");
    auto* slider = Find<Slider>("vol");
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(slider->IsVertical());  // exactly square
    const int queued = manager->GetQueuedMessageCount();
    slider->SetValue(1.5f);
    EXPECT_EQ(slider->GetShownValue(), str("99"));
    EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f);
    slider->SetValue(-2.0f);
    EXPECT_EQ(slider->GetShownValue(), str("0"));
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.0f);
    ASSERT_EQ(manager->GetQueuedMessageCount(), queued + 2);
    const TMessage* last = manager->GetQueue().back();
    EXPECT_EQ(last->GetType(), kSliderValChanged);
    EXPECT_EQ(last->GetName(), str("vol"));
    EXPECT_EQ(last->GetWindow(), Find<TWindow>("panel"));
}

class TextEntry : public GameWindows {
protected:
    TextEdit* Field(const std::string& keys) {
        EXPECT_EQ(
            Exec("PushModal('a'); MakeDialog { TextEdit { name = 'field', w = 400, h = 30, label = 'Name', "
                 "sounds = { 'k1', 'k2' }, enablewindow = 'ok', " +
                 keys + " }, Window { name = 'ok', w = 10, h = 10 } }"),
            "");
        return Find<TextEdit>("field");
    }
    bool OkShown() { return Find<TWindow>("ok")->HasFlags(kWindowVisible); }
    void Type(TextEdit* field, const char* text) {
        for (const char* c = text; *c; ++c) field->OnChar(str(std::string(1, *c).c_str()));
    }
};

TEST_F(TextEntry, ClearInitialAndForcedCase) {
    TextEdit* field = Field("clearinitial = true, forceupper = true, length = 5");
    EXPECT_EQ(field->GetLabel(), str("Name"));
    Type(field, "ab");
    EXPECT_EQ(field->GetLabel(), str("AB"));
    EXPECT_EQ(audio.Calls("play").size(), 2u);
    EXPECT_TRUE(OkShown());
    field->OnChar(str("\x08"));
    field->OnChar(str("\x08"));
    EXPECT_EQ(field->GetLabel(), str(""));
    EXPECT_FALSE(OkShown());
}

TEST_F(TextEntry, ARefusedCharacterIsSilent) {
    TextEdit* field = Field("forcelower = true, length = 2");
    Type(field, "\x08\x08\x08\x08");  // empties the starting label
    Type(field, "XY");
    EXPECT_EQ(field->GetLabel(), str("xy"));
    audio.calls.clear();
    Type(field, "Z");
    EXPECT_EQ(field->GetLabel(), str("xy"));
    EXPECT_TRUE(audio.Calls("play").empty());
}

// With "clearinitial" every way the field's text changes is followed by its
// enable window: shown exactly while there is text, so an empty name cannot
// be confirmed.
TEST_F(TextEntry, TheEnableWindowFollowsTheTextAfterEveryChange) {
    struct Case {
        const char* name;
        const char* keys;
        std::function<void(TextEdit*)> change;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"a first click", "", [](TextEdit* f) { f->OnMouseUp(TPoint(1, 1)); }, ""},
        {"a refused first key", "length = 0", [this](TextEdit* f) { Type(f, "a"); }, ""},
        {"a caret key first", "", [](TextEdit* f) { f->OnKeyDown(static_cast<unsigned char>(kKeyLeft), 0); },
         ""},
        {"a key, then backspace", "", [this](TextEdit* f) { Type(f, "a\x08"); }, ""},
        {"two keys", "", [this](TextEdit* f) { Type(f, "ab"); }, "ab"},
        {"two keys, one deleted", "", [this](TextEdit* f) { Type(f, "ab\x08"); }, "a"},
        {"emptied by the script", "", [this](TextEdit*) { Exec("SetLabel('field', '')"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextEdit* field = Field(std::string("clearinitial = true") + (*c.keys ? ", " : "") + c.keys);
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(OkShown());  // as described, beside the initial text
        c.change(field);
        EXPECT_EQ(field->GetLabel(), str(c.text));
        EXPECT_EQ(OkShown(), *c.text != 0);
        // And back: a script's name shows it again.
        ASSERT_EQ(Exec("SetLabel('field', 'Bob')"), "");
        EXPECT_TRUE(OkShown());
        ASSERT_EQ(Exec("PopModal('a')"), "");
    }
}

// The text stays on one line inside the field: a character that would
// take it past the field's width is refused as one past the length is,
// without a sound; a text given whole (a script's, a paste) keeps what fits.
TEST_F(TextEntry, TheTextNeverGrowsPastTheFieldsWidth) {
    TextEdit* field = Field("w = 120, length = 40");
    ASSERT_NE(field, nullptr);
    Type(field, "\x08\x08\x08\x08");
    audio.calls.clear();
    const auto oneLineInside = [&](const char* what) {
        const TTextGraphic* graphic = field->GetTextGraphic();
        ASSERT_NE(graphic, nullptr) << what;
        EXPECT_EQ(graphic->GetLineCount(), 1) << what;
        TRect bounds;
        field->GetTextBounds(bounds);
        EXPECT_GE(bounds.left, 0) << what;
        EXPECT_LE(bounds.right, field->GetWidth()) << what;
    };
    std::string typed(40, 'W');
    Type(field, typed.c_str());
    const int kept = field->GetLabel().Length();
    EXPECT_GT(kept, 2);
    EXPECT_LT(kept, 40);
    EXPECT_EQ(field->GetLabel(), str(std::string(size_t(kept), 'W').c_str()));
    EXPECT_EQ(audio.Calls("play").size(), size_t(kept));
    oneLineInside("typed");
    // Room again after a backspace: a narrower letter fits where a wide one
    // did not.
    Type(field, "\x08");
    Type(field, "i");
    EXPECT_EQ(field->GetLabel().Length(), kept);
    oneLineInside("after a backspace");
    ASSERT_EQ(Exec("SetLabel('field', string.rep('W', 40))"), "");
    EXPECT_EQ(field->GetLabel(), str(std::string(size_t(kept), 'W').c_str()));
    oneLineInside("set by the script");
}

TEST_F(TextEntry, AClickClearsTheInitialText) {
    TextEdit* field = Field("clearinitial = true");
    EXPECT_TRUE(field->OnMouseUp(TPoint(1, 1)));
    EXPECT_EQ(field->GetLabel(), str(""));
    EXPECT_TRUE(field->IsCleared());
}

}  // namespace
}  // namespace zvlib::test
