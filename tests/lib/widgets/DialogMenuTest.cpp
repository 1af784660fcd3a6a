// The dialog window over the real window script and heartbeat: its drop-in,
// bounce and exit, the pause under a newer modal and the resume, the return
// value reaching the script as a value, a dialog without a game window.
// The menus' native side: the options sliders and the stored volumes, the
// player list's pages, controls and a stale current user, and the welcome
// text with a name that looks like a string-table label.

#include <gtest/gtest.h>

#include <functional>

#include <memory>
#include <string>

#include "core/foundation/Settings.h"
#include "core/foundation/TPrefsDB.h"
#include "core/foundation/TStringTable.h"
#include "core/host/app/null/NullApp.h"
#include "core/platform/TPlatform.h"
#include "core/script/lua/TMessage.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/text/TTextGraphic.h"
#include "core/script/windows/TText.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/frame/TM_Transform.h"
#include "lib/widgets/DialogWindow.h"
#include "lib/widgets/GameWindow.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/LibraryWindowTypes.h"
#include "lib/widgets/MenuWindows.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/Slider.h"
#include "tests/lib/audio/FakeAudio.h"
#include "tests/lib/frame/HeartbeatSupport.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

class Menus : public HeartbeatFixture {
protected:
    void SetUp() override {
        HeartbeatFixture::SetUp();
        SetSetting("encryptionkey", "TWVudXNLZXk");
        new Settings(str(prefsFolder.Dir().c_str()));
        RegisterLibraryWindowTypes();
        ASSERT_EQ(Exec("function MousePointer(on) end"), "");
    }
    void TearDown() override {
        Settings::Destroy();
        HeartbeatFixture::TearDown();
    }
    template <typename T>
    T* Find(const char* name) {
        TModalWindow* top = manager->GetTopModal();
        return WindowCast<T>(top ? top->FindChild(name, -1) : nullptr);
    }
    // Frames every 16 ms up to ms.
    void RunTo(uint32_t ms) {
        for (; now <= ms; now += 16) FrameAt(now);
    }
    TPrefsDB& Prefs() { return *Settings::Instance()->GetPrefs(); }
    void MakeUsers(int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(Exec("CreateNewUser('user" + std::to_string(i) + "')"), "");
    }
    bool Shown(const char* name) {
        TWindow* w = Find<TWindow>(name);
        return w && (w->GetFlags() & kWindowVisible);
    }

    LogFolder prefsFolder;
    FakeAudio audio;
    uint32_t now = 16;
};

// --- dialog window -------------------------------------------------------------

const char kDialog[] =
    "PushModal('screen'); MakeDialog { GameWindow { name = 'gw', scrim = true, skipintro = true, "
    "scrimtime = 100, Button { name = 'ok' }, "
    "DialogWindow { name = 'dlg', x = 100, y = 200, w = 300, h = 120, soundin = 'whoosh', "
    "soundout = 'swish', transform = { timeenter = 200, timeenterbounce = 100, timeexit = 160, "
    "moveenterbounce = 20 } } } }";

TEST_F(Menus, ADialogDropsInBouncesAndLeavesOnTime) {
    ASSERT_EQ(Exec(kDialog), "");
    auto* dialog = Find<DialogWindow>("dlg");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetState(), DialogWindow::kEntering);
    EXPECT_EQ(audio.Calls("play"), std::vector<std::string>{"play whoosh"});
    // The game window's buttons wait while the dialog moves.
    EXPECT_TRUE(Find<KTButton>("ok")->IsDisabled());
    EXPECT_FLOAT_EQ(dialog->GetTransform()->GetAlpha(), 0.0f);

    RunTo(112);  // half way down, fading in with the windows of its modal
    EXPECT_GT(dialog->GetTop(), 40);
    EXPECT_LT(dialog->GetTop(), 200);
    EXPECT_GT(dialog->GetFadeAlpha(), 0.2f);
    EXPECT_LT(dialog->GetFadeAlpha(), 0.9f);
    RunTo(240);  // the drop ends below the rest by the bounce
    EXPECT_EQ(dialog->GetState(), DialogWindow::kEntering);
    EXPECT_GE(dialog->GetTop(), 205);
    EXPECT_LE(dialog->GetTop(), 220);
    RunTo(400);  // bounced back up: open at its rectangle's top
    EXPECT_EQ(dialog->GetState(), DialogWindow::kOpen);
    EXPECT_EQ(dialog->GetLeft(), 100);
    EXPECT_EQ(dialog->GetTop(), 200);
    EXPECT_FLOAT_EQ(dialog->GetFadeAlpha(), 1.0f);
    EXPECT_FALSE(Find<KTButton>("ok")->IsDisabled());

    // The return value comes back exactly: quotes, brackets and a newline
    // are data, never code.
    ASSERT_EQ(Exec("gRan = false; WindowReturn(\"it's ]] done'); gRan = true; --\\n\")"), "");
    EXPECT_EQ(dialog->GetState(), DialogWindow::kLeaving);
    EXPECT_EQ(audio.Calls("play").back(), "play swish");
    EXPECT_EQ(Find<GameWindow>("gw")->GetState(), GameWindow::kScrimDisappearing);
    const uint32_t closed = now;
    RunTo(closed + 128);  // the scrim is down before the dialog is out
    EXPECT_EQ(Eval("gReturnValue"), "nil");
    EXPECT_LT(dialog->GetTop(), 100);
    EXPECT_EQ(Find<GameWindow>("gw")->GetState(), GameWindow::kOpen);
    EXPECT_FLOAT_EQ(Find<GameWindow>("gw")->GetAlpha(), 0.0f);
    RunTo(closed + 200);
    EXPECT_EQ(Eval("gReturnValue == \"it's ]] done'); gRan = true; --\\n\""), "true");
    EXPECT_EQ(Eval("gRan"), "false");
}

TEST_F(Menus, ADialogRestsUnderANewerModalAndTakesWindowReturnBack) {
    ASSERT_EQ(Exec(kDialog), "");
    auto* dialog = Find<DialogWindow>("dlg");
    RunTo(112);
    const int top = dialog->GetTop();
    // A game window opened above posts 1000: the dialog pauses.
    ASSERT_EQ(Exec("PushModal('over'); MakeDialog { GameWindow { name = 'upper' }, "
                   "DialogWindow { name = 'inner', skipintro = true, transform = {} } }"),
              "");
    RunTo(now);
    EXPECT_TRUE(dialog->IsPaused());
    EXPECT_TRUE(IsBoundTo(L, "WindowReturn", Find<DialogWindow>("inner")));
    RunTo(now + 300);
    EXPECT_EQ(dialog->GetTop(), top);
    EXPECT_EQ(dialog->GetState(), DialogWindow::kEntering);

    ASSERT_EQ(Exec("PopModal('over')"), "");
    RunTo(now + 16);  // kModalClosed is dispatched
    EXPECT_FALSE(dialog->IsPaused());
    EXPECT_TRUE(IsBoundTo(L, "WindowReturn", dialog));
    RunTo(now + 400);
    EXPECT_EQ(dialog->GetState(), DialogWindow::kOpen);
    EXPECT_EQ(dialog->GetTop(), 200);
}

TEST_F(Menus, ADialogWithoutAGameWindowStillReturns) {
    ASSERT_EQ(Exec("PushModal('bare'); MakeDialog { DialogWindow { name = 'dlg', skipintro = true, "
                   "transform = { timeexit = 50 } } }"),
              "");
    auto* dialog = Find<DialogWindow>("dlg");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetState(), DialogWindow::kOpen);
    ASSERT_EQ(Exec("WindowReturn('yes')"), "");
    RunTo(200);
    EXPECT_EQ(Eval("gReturnValue"), "yes");
}

// Two answers in one frame (two presses): the first stands, and the
// script's modal loop hears one return and one close.
TEST_F(Menus, ASecondWindowReturnWhileLeavingIsIgnored) {
    ASSERT_EQ(Exec("gReturns = '' gCloses = 0 "
                   "function ModalReturn(v) gReturns = gReturns .. v .. ';' end "
                   "function CloseWindow() gCloses = gCloses + 1 end"),
              "");
    ASSERT_EQ(Exec(kDialog), "");
    RunTo(400);
    auto* dialog = Find<DialogWindow>("dlg");
    ASSERT_EQ(dialog->GetState(), DialogWindow::kOpen);
    audio.calls.clear();
    ASSERT_EQ(Exec("WindowReturn('first') WindowReturn('second')"), "");
    EXPECT_EQ(audio.Calls("play"), std::vector<std::string>{"play swish"});
    RunTo(now + 400);
    EXPECT_EQ(Eval("gReturns"), "first;");
    EXPECT_EQ(Eval("gCloses"), "1");
}

TEST_F(Menus, ADialogWithoutATransformTableIsFatal) {
    ASSERT_EQ(Exec("PushModal('bare'); MakeDialog { DialogWindow { name = 'dlg' } }"), "");
    EXPECT_NE(Log().find("ERROR:No transform table in DialogWindow   FILE:dialogwindow.cpp LINE:77"),
              std::string::npos);
}

// --- options -------------------------------------------------------------------

const char kOptions[] =
    "PushModal('options'); MakeDialog { OptionsWindow { name = 'opt', fullscreen = 'Full screen', "
    "window = 'Window', Button { name = 'fullscreentoggle', Text { name = 'label', w = 200, h = 30 } }, "
    "Slider { name = 'sfxlevelslider', x = 0, y = 0, w = 200, h = 20 }, "
    "Slider { name = 'musiclevelslider', x = 0, y = 40, w = 200, h = 20 } } }";

TEST_F(Menus, OptionsSlidersShowTheStoredLevelsAndSetTheGroupsLive) {
    Prefs().SetInt("musiclevel", 250, -1, true);
    ASSERT_EQ(Exec(kOptions), "");
    auto* options = Find<Options>("opt");
    ASSERT_NE(options, nullptr);
    auto* sfx = Find<Slider>("sfxlevelslider");
    auto* music = Find<Slider>("musiclevelslider");
    EXPECT_NEAR(sfx->GetValue(), 0.964f, 0.01f);
    EXPECT_NEAR(music->GetValue(), 0.25f, 0.01f);
    EXPECT_EQ(Find<KTButton>("fullscreentoggle")->GetLabel(), str("Full screen"));
    // The two changes the window's own values posted move no volume.
    RunTo(48);
    EXPECT_TRUE(audio.Calls("groupvolume").empty());
    EXPECT_EQ(options->GetIgnoredSliderMessages(), 0);

    music->SetValue(0.5f);
    RunTo(64);
    ASSERT_EQ(audio.Calls("groupvolume").size(), 1u);
    EXPECT_EQ(audio.Calls("groupvolume")[0].rfind("groupvolume 1 0.5", 0), 0u);
    sfx->SetValue(0.75f);
    RunTo(80);
    ASSERT_EQ(audio.Calls("groupvolume").size(), 2u);
    EXPECT_EQ(audio.Calls("groupvolume")[1].rfind("groupvolume 0 0.75", 0), 0u);
    // Nothing is stored until SaveVolumes.
    EXPECT_EQ(Prefs().GetInt("musiclevel", 0, -1), 250);
    ASSERT_EQ(Exec("SaveVolumes()"), "");
    EXPECT_EQ(Prefs().GetInt("musiclevel", 0, -1), 500);
    EXPECT_EQ(Prefs().GetInt("soundlevel", 0, -1), 750);
}

// Full screen on a desktop with no room for a window of the game's size
// (1024 x 768 plus a frame on a 1024 x 768 desktop): the toggle is disabled
// from the start, stays so when the screen enables its buttons, and comes
// back once the desktop has room; then it switches to a window.
class MenusOnASmallDesktop : public Menus {
protected:
    void SetUp() override {
        auto app = std::make_unique<host::NullApp>();
        app->SetDesktopSize(1024, 768);
        desktop = app.get();
        facadeApp = std::move(app);
        Menus::SetUp();
        facade->Platform().SetScreenMode(1024, 768, false, false, 0);
    }
    host::NullApp* desktop = nullptr;
};

TEST_F(MenusOnASmallDesktop, TheToggleIsDisabledWhileNoWindowFits) {
    ASSERT_TRUE(facade->Platform().IsFullScreen());  // the windowed request did not fit
    ASSERT_EQ(
        Exec("PushModal('options'); MakeDialog { OptionsWindow { name = 'opt', fullscreen = 'Full screen', "
             "window = 'Window', scrim = true, scrimtime = 100, Button { name = 'fullscreentoggle', "
             "Text { name = 'label', w = 200, h = 30 } } } }"),
        "");
    auto* toggle = Find<KTButton>("fullscreentoggle");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->GetLabel(), str("Window"));
    EXPECT_TRUE(toggle->IsDisabled());
    RunTo(300);  // the scrim is up and the screen has enabled its buttons
    EXPECT_EQ(Find<Options>("opt")->GetState(), GameWindow::kOpen);
    EXPECT_TRUE(toggle->IsDisabled());
    EXPECT_TRUE(Find<Options>("opt")->IsWindowRefused());
    EXPECT_EQ(Eval("ToggleFullScreen()"), "false");
    EXPECT_TRUE(facade->Platform().IsFullScreen());

    desktop->SetDesktopSize(1920, 1080);
    RunTo(now);
    EXPECT_FALSE(toggle->IsDisabled());
    EXPECT_EQ(Eval("ToggleFullScreen()"), "true");
    ASSERT_EQ(Exec("SetFullScreenToggleText()"), "");
    EXPECT_FALSE(facade->Platform().IsFullScreen());
    EXPECT_EQ(toggle->GetLabel(), str("Full screen"));
    EXPECT_FALSE(toggle->IsDisabled());

    // Back to full screen on the big desktop: a window stays possible.
    EXPECT_EQ(Eval("ToggleFullScreen()"), "true");
    ASSERT_EQ(Exec("SetFullScreenToggleText()"), "");
    RunTo(now);
    EXPECT_EQ(toggle->GetLabel(), str("Window"));
    EXPECT_FALSE(toggle->IsDisabled());
}

TEST_F(Menus, OptionsWithoutAToggleSaySo) {
    ASSERT_EQ(Exec("PushModal('options'); MakeDialog { OptionsWindow { name = 'opt' } }"), "");
    EXPECT_NE(Log().find("ERROR:fullscreentoggle   FILE:options.cpp LINE:47"), std::string::npos);
    ASSERT_EQ(Exec("SetFullScreenToggleText() SaveVolumes()"), "");
}

// --- player selection ----------------------------------------------------------

const char kPlayers[] =
    "kMaxProfileButtons = 3\n"
    "function Name(n) return Button { name = n, type = kRadio, Text { name = 'label', w = 200, h = 30 } } "
    "end\n"
    "PushModal('players'); MakeDialog { SelectPlayerWindow { name = 'sp', "
    "Name('button0'), Name('button1'), Name('button2'), Button { name = 'delete' }, Button { name = 'select' "
    "}, "
    "Slider { name = 'slider', x = 300, y = 0, w = 20, h = 200 }, Button { name = 'playerup' }, "
    "Button { name = 'playerdown' } } }";

struct PageCase {
    const char* name;
    int users, current;
    unsigned top;
    float slider;
    const char* labels;  // of the shown name buttons, '|' after each
    int on;              // the button shown on, -1 none
    bool scrolls;
};

class PlayerPages : public Menus, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PlayerPages, ShowTheirPage) {
    const PageCase& c = GetParam();
    MakeUsers(c.users);
    Prefs().SetInt("curuser", c.current, -1, true);
    ASSERT_EQ(Exec(kPlayers), "");
    RunTo(48);
    auto* players = Find<TSelectPlayer>("sp");
    ASSERT_NE(players, nullptr);
    EXPECT_EQ(players->GetTop(), c.top);
    EXPECT_NEAR(Find<Slider>("slider")->GetValue(), c.slider, 0.01f);
    std::string labels;
    int on = -1;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "button" + std::to_string(i);
        if (!Shown(name.c_str())) continue;
        auto* button = Find<KTButton>(name.c_str());
        labels += std::string(button->GetLabel().CStr()) + "|";
        if (button->GetToggleState()) on = i;
    }
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(on, c.on);
    for (const char* control : {"slider", "playerup", "playerdown"})
        EXPECT_EQ(Shown(control), c.scrolls) << control;
    for (const char* control : {"delete", "select"}) EXPECT_EQ(Shown(control), c.users > 0) << control;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerPages,
    ::testing::Values(PageCase{"TwoPlayersThreeButtons", 2, 1, 0, 0.0f, "user0|user1|", 1, false},
                      PageCase{"ThreePlayersFitExactly", 3, 0, 0, 0.0f, "user0|user1|user2|", 0, false},
                      PageCase{"FiveOnTheLastPage", 5, 4, 2, 1.0f, "user2|user3|user4|", 2, true},
                      PageCase{"NoPlayers", 0, -1, 0, 0.0f, "", -1, false},
                      PageCase{"AStaleCurrentUserIsNone", 2, 7, 0, 0.0f, "user0|user1|", -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Menus, PlayerListScrollsByButtonsAndSlider) {
    MakeUsers(5);
    Prefs().SetInt("curuser", 4, -1, true);
    ASSERT_EQ(Exec(kPlayers), "");
    RunTo(48);
    auto* players = Find<TSelectPlayer>("sp");
    ASSERT_EQ(Exec("MoveTopPlayerUp()"), "");
    RunTo(64);
    EXPECT_EQ(players->GetTop(), 1u);
    EXPECT_NEAR(Find<Slider>("slider")->GetValue(), 0.5f, 0.01f);
    EXPECT_EQ(Find<KTButton>("button0")->GetLabel(), str("user1"));
    // The slider dragged to the top shows the first page.
    Find<Slider>("slider")->SetValue(0.0f);
    RunTo(80);
    EXPECT_EQ(players->GetTop(), 0u);
    EXPECT_EQ(Find<KTButton>("button0")->GetLabel(), str("user0"));
    ASSERT_EQ(Exec("MoveTopPlayerUp()"), "");
    EXPECT_EQ(players->GetTop(), 0u);
    // A name button pressed selects its user.
    manager->PostMessage(new TMessage(kButtonPress, "button1", Find<KTButton>("button1")));
    RunTo(96);
    EXPECT_EQ(Eval("GetCurrentSelectedUser()"), "1");
    EXPECT_EQ(Eval("GetSelectedPlayerName()"), "user1");
}

// What a text window shows: the characters its lines lay out, the
// mark-up's tags gone and its escapes read as the text graphic reads them.
std::string ShownText(TText* text) {
    const TTextGraphic* graphic = text ? text->GetTextGraphic() : nullptr;
    if (!graphic) return "(none)";
    const str& all = graphic->GetText();
    str shown;
    for (const auto& line : graphic->GetLines())
        for (const TTextRun& run : line->runs)
            for (int i = run.first; i <= run.last; ++i) {
                unsigned c = all.CharAt(i);
                if (c == '\\' && i < run.last) c = all.CharAt(++i);
                shown.AppendChar(c);
            }
    return shown.CStr();
}

// Names are shown as they were typed: a backslash or a "<" in a name is
// not read as the text mark-up's escape or tag.
TEST_F(Menus, TheNameButtonsShowTheNamesAsTyped) {
    const char* names[] = {"Ann\\Bee", "<b>Cid</b>", "Dee\\"};
    for (const char* name : names) ASSERT_TRUE(Prefs().SetValue("name", name, Prefs().AddUser(), true));
    Prefs().SetInt("curuser", 0, -1, true);
    ASSERT_EQ(Exec(kPlayers), "");
    RunTo(48);
    for (int i = 0; i < 3; ++i) {
        const std::string button = "button" + std::to_string(i);
        TWindow* label = Find<KTButton>(button.c_str())->FindChild("label", -1);
        EXPECT_EQ(ShownText(WindowCast<TText>(label)), names[i]) << button;
    }
    EXPECT_EQ(Eval("GetSelectedPlayerName()"), "Ann\\Bee");
}

TEST_F(Menus, AStaleCurrentUserNamesNobody) {
    MakeUsers(2);
    Prefs().SetInt("curuser", 9, -1, true);
    ASSERT_EQ(Exec(kPlayers), "");
    EXPECT_EQ(Eval("GetCurrentSelectedUser()"), "-1");
    EXPECT_EQ(Eval("GetSelectedPlayerName()"), "");
}

// Another copy of the game (--multiple) chose another player since: the
// list still lights the player this copy plays.
TEST_F(Menus, ThePlayerListLightsThisCopysPlayer) {
    MakeUsers(3);
    Prefs().SetInt("curuser", 2, -1, true);
    {
        TPrefsDB otherCopy(true, str(prefsFolder.Dir().c_str()));
        ASSERT_TRUE(otherCopy.SetInt("curuser", 0, -1, true));
    }
    ASSERT_EQ(Exec(kPlayers), "");
    RunTo(48);
    for (int i = 0; i < 3; ++i) {
        const std::string button = "button" + std::to_string(i);
        EXPECT_EQ(Find<KTButton>(button.c_str())->GetToggleState(), i == 2) << button;
    }
    EXPECT_EQ(Eval("GetSelectedPlayerName()"), "user2");
}

// The list shown while another copy removes and adds players: the buttons
// come to show the list as it is, the selection stays on its player, and
// the Delete the menu's script sends with the selection removes that
// player, never the other copy's new one that took its number.
TEST_F(Menus, ThePlayerListFollowsAnotherCopysChanges) {
    MakeUsers(4);
    Prefs().SetInt("curuser", 2, -1, true);
    ASSERT_EQ(Exec(kPlayers), "");
    RunTo(48);
    const auto labels = [&] {
        std::string shown;
        for (int i = 0; i < 3; ++i) {
            const std::string name = "button" + std::to_string(i);
            if (!Shown(name.c_str())) continue;
            auto* button = Find<KTButton>(name.c_str());
            shown += std::string(button->GetLabel().CStr()) + (button->GetToggleState() ? "*|" : "|");
        }
        return shown;
    };
    ASSERT_EQ(labels(), "user0|user1|user2*|");
    const auto otherCopy = [&](const std::function<void(TPrefsDB&)>& change) {
        TPrefsDB other(true, str(prefsFolder.Dir().c_str()));
        change(other);
    };
    otherCopy([](TPrefsDB& other) {
        ASSERT_TRUE(other.RemoveUser(0));
        ASSERT_TRUE(other.SetValue("name", "Dee", other.AddUser(), true));
    });
    // Before a frame shows the change, the selection is already its player.
    EXPECT_EQ(Eval("GetSelectedPlayerName()"), "user2");
    RunTo(64);
    EXPECT_EQ(labels(), "user1|user2*|user3|");
    // A press on a name selects the name pressed, the only one lit.
    Find<KTButton>("button2")->DoPress();
    RunTo(80);
    EXPECT_EQ(Eval("GetSelectedPlayerName()"), "user3");
    EXPECT_EQ(labels(), "user1|user2|user3*|");
    // The other copy removes user1; this copy's Delete removes user3.
    otherCopy([](TPrefsDB& other) { ASSERT_TRUE(other.RemoveUser(0)); });
    ASSERT_EQ(Exec("DeleteUser(GetCurrentSelectedUser())"), "");
    for (const char* name : {"user2", "Dee"})
        EXPECT_EQ(Eval(std::string("IsUserNameInUse('") + name + "')"), "true") << name;
    EXPECT_EQ(Eval("GetNumUsers()"), "2");
    // The other copy removes the player selected: none is, and Delete has
    // nothing to remove.
    ASSERT_EQ(Exec("SetSelectedPlayer() SetPlayerChoices()"), "");
    Find<KTButton>("button1")->DoPress();
    RunTo(96);
    EXPECT_EQ(Eval("GetSelectedPlayerName()"), "Dee");
    EXPECT_EQ(labels(), "user2|Dee*|");
    otherCopy([](TPrefsDB& other) { ASSERT_TRUE(other.RemoveUser(1)); });
    EXPECT_EQ(Eval("GetCurrentSelectedUser()"), "-1");
    RunTo(112);
    EXPECT_EQ(labels(), "user2|");
}

// --- the main menu's loose hit test -------------------------------------------

// A menu that goes while a newer one still shows leaves the newer one's
// buttons hit on every pixel; the switch goes off with the last menu.
TEST_F(Menus, TheLooseHitTestLastsWhileAnyMainMenuLives) {
    gLooseButtonHit = false;
    std::unique_ptr<TWindow> older(TMainMenu::Create());
    EXPECT_TRUE(gLooseButtonHit);
    std::unique_ptr<TWindow> newer(TMainMenu::Create());
    older.reset();
    EXPECT_TRUE(gLooseButtonHit);
    newer.reset();
    EXPECT_FALSE(gLooseButtonHit);
}

// --- welcome -------------------------------------------------------------------

class Welcome : public Menus {
protected:
    void SetUp() override {
        Menus::SetUp();
        facade->Data().SetStringTable(&table);
        strings = TPlatform::Instance()->GetStringTable();
        ASSERT_EQ(strings, &table);
    }
    void Load(const std::string& rows) {
        const std::string xml = "<Workbook><Table>" + rows + "</Table></Workbook>";
        ASSERT_TRUE(strings->LoadBytes(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), "test"));
    }
    static std::string Row(const char* label, const char* text) {
        return std::string("<Row><Cell><Data>") + label + "</Data></Cell><Cell><Data>" + text +
               "</Data></Cell></Row>";
    }
    std::string Shown() {
        EXPECT_EQ(Exec("PushModal('menu'); MakeDialog { MainMenu { name = 'mm', "
                       "Text { name = 'welcome', x = 0, y = 0, w = 400, h = 40 } } }; SetWelcomeName()"),
                  "");
        auto* text = Find<TText>("welcome");
        return text ? text->GetLabel().CStr() : "(none)";
    }
    TStringTable table;
    TStringTable* strings = nullptr;
};

TEST_F(Welcome, TheNameGoesInLiterally) {
    Load(Row("welcome", "Welcome back, %1%!") + Row("welcomeempty", "Welcome, stranger"));
    ASSERT_EQ(Exec("CreateNewUser('%welcome%')"), "");
    EXPECT_EQ(Shown(), "Welcome back, %welcome%!");
    ASSERT_EQ(Exec("CreateNewUser('100%% %s %d')"), "");
    EXPECT_EQ(Shown(), "Welcome back, 100%% %s %d!");
}

TEST_F(Welcome, TheGreetingShowsTheNameAsTyped) {
    Load(Row("welcome", "Welcome back, %1%!"));
    ASSERT_EQ(Exec("CreateNewUser('Ann\\\\Bee <i>')"), "");
    Shown();
    EXPECT_EQ(ShownText(Find<TText>("welcome")), "Welcome back, Ann\\Bee <i>!");
}

TEST_F(Welcome, TheEmptyTextOnlyWhenTheTableHasItAndTheNameIsEmpty) {
    Load(Row("welcome", "Hello %1%"));
    ASSERT_EQ(Exec("CreateNewUser('')"), "");
    EXPECT_EQ(Shown(), "Hello ");
    Load(Row("welcomeempty", "Hello, whoever you are"));
    EXPECT_EQ(Shown(), "Hello, whoever you are");
    ASSERT_EQ(Exec("CreateNewUser('Ada')"), "");
    EXPECT_EQ(Shown(), "Hello Ada");
    EXPECT_EQ(Log().find("Missing string"), std::string::npos);
}

}  // namespace
}  // namespace zvlib::test
