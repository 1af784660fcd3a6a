// The game's start in the test process: its settings, the init callback
// over a real window script, the event, update and exit callbacks, and the
// window types its scripts create.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/foundation/Settings.h"
#include "core/foundation/TPlatformEvent.h"
#include "core/foundation/TPrefsDB.h"
#include "core/foundation/TStringTable.h"
#include "core/script/windows/TMessageListener.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"
#include "game/base/PlayerDataRecord.h"
#include "game/base/QLNPlayerData.h"
#include "game/journal/JournalTabButton.h"
#include "game/start/GameStart.h"
#include "lib/audio/AudioManager.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/frame/Random.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TransformManager.h"
#include "lib/frame/WindowManager.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"
#include "tests/core/platform/TestPlatform.h"
#include "tests/core/script/WindowScriptSupport.h"
#include "tests/lib/frame/LibTestSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;
namespace fs = std::filesystem;

// Records the type of every message offered to listeners.
class MessageTypes : public TMessageListener {
public:
    // Types are kept in the order of arrival, so a test can compare the whole sequence and not
    // just whether a message came.
    bool OnMessage(TMessage* message) override {
        types.push_back(message->GetType());
        return false;
    }
    std::vector<int> types;
};

// The name depends on the value of "prerelease" and not on its being there: "0" and "no" give the
// plain name, "1" and "2" the survey one.
TEST(GameSettingsTest, TheGameNameFollowsThePreReleaseSetting) {
    struct Case {
        const char* prerelease;  // nullptr: not set
        const char* name;
    } cases[] = {{nullptr, "quillane"}, {"0", "quillane"},        {"no", "quillane"},
                 {"", "quillane"},      {"1", "quillane-survey"}, {"2", "quillane-survey"}};
    for (const Case& c : cases) {
        // Settings outlast a call, so each case begins by clearing them; otherwise an unset
        // "prerelease" would still see the value of the case before.
        ClearSettings();
        if (c.prerelease) SetSetting("prerelease", c.prerelease);
        GameSettings();
        EXPECT_STREQ(GetSetting("gamename").CStr(), c.name) << (c.prerelease ? c.prerelease : "(unset)");
        // This setting does not depend on "prerelease": it is "1" in each case.
        EXPECT_STREQ(GetSetting("softwaretextureculling").CStr(), "1");
    }
    // The settings belong to the process and not to the test, so they are cleared again for
    // whichever test runs next.
    ClearSettings();
}

// GameSettings is called once with no key set and once with a key already there. The first call
// fills in the default, the second leaves the given key alone, so a replacement has to be in the
// settings before GameSettings runs.
TEST(GameSettingsTest, TheEncryptionKeyIsADefaultThatSettingsXmlMayReplace) {
    ClearSettings();
    GameSettings();
    EXPECT_STREQ(GetSetting("encryptionkey").CStr(), "Wq7tRn2LbXZK");
    ClearSettings();
    SetSetting("encryptionkey", "OurOwnKey");  // as settings.xml gives it
    GameSettings();
    EXPECT_STREQ(GetSetting("encryptionkey").CStr(), "OurOwnKey");
    ClearSettings();
}

// The init callback over the window script, a facade with a string table,
// "user:" in a temporary folder and a main script in memory.
class GameStartTest : public VO50::test::WindowScriptFixture {
protected:
    // The base fixture comes first because the facade is given its window manager. The string
    // table, the folders, the settings and the main script must then all be in place before a test
    // calls Init, which no step here does, so that a test can still change the script, the profile
    // or a setting.
    void SetUp() override {
        WindowScriptFixture::SetUp();
        facade = std::make_unique<TestPlatform>();
        facade->Data().SetWindowManager(manager);
        facade->Data().SetDeviceReady(true);
        // The table is built as text, one row to a label with its string in the second cell. The
        // survey text goes in as it is, without escaping, so it must hold no character that XML
        // treats as mark-up.
        const std::string text =
            "<Workbook><Table>"
            "<Row><Cell><Data>windowtitle</Data></Cell><Cell><Data>Velmora Title</Data></Cell></Row>"
            "<Row><Cell><Data>journal_dialog</Data></Cell><Cell><Data>user:talk_%%s.log</Data></Cell></Row>"
            "<Row><Cell><Data>exit_survey_url</Data></Cell><Cell><Data>" +
            survey + "</Data></Cell></Row></Table></Workbook>";
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs; the
        // facade it uses has been made by then.
        ASSERT_TRUE(strings.LoadBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "test"));
        facade->Data().SetStringTable(&strings);
        // The folder has to exist before StoreProfileAt or the game writes the profile into it.
        fs::create_directories(UserDir());
        SetFileFolders(str(UserDir().c_str()), str(), str());
        SetSetting("workingdir", str(folder.Dir().c_str()));
        GameSettings();
        // The stub script leaves traces that the tests read back through Eval: gMainRan shows that
        // it ran, and gPauses counts the calls of ShowPauseDialog, staying nil until the first.
        SetMainScript(
            "gMainRan = true\n"
            "function ShowPauseDialog() gPauses = (gPauses or 0) + 1 end\n");
    }
    // The game's objects live in static instances that Init makes, so they are destroyed here, or
    // the next test would start with them. They go while the facade and the window manager still
    // exist. After a test that called GameExit, the library's WindowManager is already gone and
    // its Destroy runs with no instance.
    void TearDown() override {
        QLNPlayerData::Destroy();
        zvlib::WindowManager::Destroy();
        zvlib::TransformManager::Destroy();
        zvlib::AudioManager::Destroy();
        zvlib::Settings::Destroy();
        zvlib::DeltaTime::Destroy();
        zvlib::Random::Destroy();
        // The focus flag outlives the test too. A test that stops early after a deactivation would
        // otherwise leave the next one without focus.
        zvlib::SetGameFocus(true);
        // A null pointer with size 0 takes the name out of the memory files again;
        // BadMainScriptTest uses the same call to get a missing script.
        RegisterMemoryFile("scripts/mainloop.lua", nullptr, 0);
        SetFileFolders(str(), str(), str());
        ClearFileMap();
        // The facade lets go of the string table and the window manager before it is destroyed,
        // and the base fixture's own clean-up comes last, in the reverse of the order in SetUp.
        facade->Data().SetStringTable(nullptr);
        facade->Data().SetWindowManager(nullptr);
        facade.reset();
        WindowScriptFixture::TearDown();
    }
    // A second call replaces the script under the same name, so a test may call this after SetUp,
    // but before Init, which runs it. The text is kept in a member so that the registered bytes
    // stay valid until TearDown removes the name.
    void SetMainScript(const std::string& text) {
        mainScript = text;
        RegisterMemoryFile("scripts/mainloop.lua", mainScript.data(), mainScript.size());
    }
    std::string UserDir() const { return folder.Dir() + "/user"; }
    // A user "Ann" whose stored record is at the given location.
    void StoreProfileAt(uint32_t location) {
        TPrefsDB prefs(true, str(UserDir().c_str()));
        ASSERT_TRUE(prefs.SetValue("name", "Ann", 0, true));
        // "curuser" is 0, the same index under which the name and the player data are stored, so
        // the game finds this user as the current one. Call this before Init, since the record is
        // read at start.
        ASSERT_TRUE(prefs.SetInt("curuser", 0, -1, true));
        PlayerDataRecord record;
        record.currentLocation = location;
        uint8_t bytes[PlayerDataRecord::kSize];
        // The store holds the record in the byte form that ToBytes writes, kSize bytes long, and
        // not the struct's own memory.
        record.ToBytes(bytes);
        ASSERT_TRUE(prefs.SetData("playerdata", bytes, int(sizeof bytes), 0, true));
    }
    bool Init() { return GameInit(""); }
    // Sends one event through the game's callback and expects true back whatever the event. The
    // key field has more than one use: a key code for key events, 0 or 1 for losing or getting the
    // focus, and the button code for kEventMouseButton.
    void Event(int type, int key = 0, int x = 0, int y = 0) {
        TPlatformEvent e;
        e.type = type;
        e.key = key;
        e.x = x;
        e.y = y;
        EXPECT_TRUE(GameEvent(&e));
    }
    // A modal window of that name on top, with a focused probe that
    // records the keys it gets.
    void PushModalNamed(const char* name) {
        // Nothing pops the window again, so repeated calls stack up and the latest is the top one.
        // The probe gets the focus because keys go to the focused window; its records land in the
        // shared list "calls".
        auto* modal = new TModalWindow();
        modal->SetName(name);
        manager->PushModal(modal);
        auto* probe = new VO50::test::ProbeWindow(&calls, "probe", TRect(0, 0, 10, 10));
        modal->AddChild(probe);
        manager->SetFocus(probe);
    }
    // The instance is dereferenced without a check, so use this only after an Init that succeeded.
    zvlib::Settings& LibSettings() { return *zvlib::Settings::Instance(); }

    zvlib::test::LogFolder folder;
    std::unique_ptr<TestPlatform> facade;
    TStringTable strings;
    // SetUp copies this into the string table, so a derived fixture that wants another text must
    // set it before it calls the SetUp of this class.
    std::string survey = "https://example.com/survey";
    std::string mainScript;
};

TEST_F(GameStartTest, InitMakesTheGameAndRunsTheMainScript) {
    // The stored location is 6 and not 0, so a record left at its defaults would not pass for one
    // that was read.
    StoreProfileAt(6);
    ASSERT_TRUE(Init()) << Log();
    EXPECT_EQ(Eval("gMainRan"), "true");
    EXPECT_TRUE(zvlib::Random::Instance() && zvlib::DeltaTime::Instance() && zvlib::Settings::Instance() &&
                QLNPlayerData::Instance() && zvlib::AudioManager::Instance() &&
                zvlib::TransformManager::Instance() && zvlib::WindowManager::Instance());
    // The player record was read for the current user at start.
    EXPECT_EQ(QLNPlayerData::Instance()->record.currentLocation, 6u);
    // The script function counts from one where the record counts from zero: the stored 6 comes
    // out as 7.
    EXPECT_EQ(Eval("GetCurrentLocation()"), "7");
    // The record owns its names, "DeleteUser" included (made after the
    // profile store).
    for (const char* name : kPlayerDataFunctions)
        EXPECT_TRUE(zvlib::IsBoundTo(L, name, QLNPlayerData::Instance())) << name;
    // The setting is filled from the string table's "windowtitle" row.
    EXPECT_STREQ(GetSetting("windowtitle").CStr(), "Velmora Title");
    // The heartbeat runs every frame, its two updaters paused until they
    // have work.
    zvlib::WindowManager* heartbeat = zvlib::WindowManager::Instance();
    EXPECT_TRUE(facade->Data().GetTaskList().Contains(heartbeat));
    EXPECT_TRUE(heartbeat->IsUpdaterPaused(zvlib::TransformManager::Instance()));
    EXPECT_TRUE(heartbeat->IsUpdaterPaused(zvlib::AudioManager::Instance()));
    // The scripts can make the game's window kinds by name.
    for (const char* kind : {"FarrowmintButton", "Button", "TabButton", "OptionsWindow", "SelectPlayerWindow",
                             "SplashScreen", "GameWindow", "MainMenu", "TextEdit", "Slider", "AnimatedBitmap",
                             "DialogWindow", "ParticleWindow", "HintButton", "GameplayHud"})
        EXPECT_EQ(Eval(std::string("type(") + kind + ")"), "function") << kind;
}

// Each of the game's window types makes its own class.
TEST_F(GameStartTest, EachWindowTypeMakesItsClass) {
    ASSERT_TRUE(Init()) << Log();
    TWindowScript* script = TWindowManager::Instance()->GetScript();
    ASSERT_NE(script, nullptr);
    for (const auto& [type, cls] :
         std::vector<std::pair<const char*, const char*>>{{"FarrowmintButton", "TButton"},
                                                          {"Button", "KTButton"},
                                                          {"HintButton", "QLNHintButton"},
                                                          {"TabButton", "JournalTabButton"},
                                                          {"OptionsWindow", "Options"},
                                                          {"HelpWindow", "HelpScreen"},
                                                          {"MagicHelpWindow", "MagicHelpScreen"},
                                                          {"SelectPlayerWindow", "TSelectPlayer"},
                                                          {"SplashScreen", "SplashScreen"},
                                                          {"GameWindow", "GameWindow"},
                                                          {"MainMenu", "QLNMainMenu"},
                                                          {"TextEdit", "TextEdit"},
                                                          {"Map", "QLNMap"},
                                                          {"Slider", "Slider"},
                                                          {"AnimatedBitmap", "AnimatedBitmapWindow"},
                                                          {"DialogWindow", "QLNDialogWindow"},
                                                          {"Gameplay", "QLNGameplay"},
                                                          {"GameplayHud", "QLNGameplayHud"},
                                                          {"TextScroll", "ZVTextScroll"},
                                                          {"GameplayJournal", "GameplayJournal"},
                                                          {"ParticleWindow", "ParticleSystemWindow"}}) {
        // The kind is looked up by its script name and the factory called directly, with no dialog
        // around it. The window gets no parent, so the unique_ptr has to delete it.
        const TWindowFactory factory = script->FindWindowKind(type);
        ASSERT_NE(factory, nullptr) << type;
        std::unique_ptr<TWindow> window(factory());
        ASSERT_NE(window, nullptr) << type;
        EXPECT_STREQ(window->GetClassName(), cls) << type;
    }
}

// The scripts read further scripts through the engine's files (the assets
// folder and packs), as the main script is read; a missing or broken one is
// a Lua error naming it, and one that is there but is no Lua says so with
// Lua's message, the second time too.
TEST_F(GameStartTest, DofileReadsTheEnginesFiles) {
    // The first part returns two values, to show that dofile passes on all of them: gA becomes 42
    // and gB "two". The second can be read but ends inside an open bracket, so only the parsing
    // fails.
    const std::string part = "gPartRan = true\nreturn 40 + 2, 'two'\n", broken = "return (";
    RegisterMemoryFile("scripts/part.lua", part.data(), part.size());
    RegisterMemoryFile("scripts/broken.lua", broken.data(), broken.size());
    // This script takes the place of the one from SetUp. The calls that must fail go through
    // pcall, which turns the error into false and a message; without it the first would end the
    // main script and Init would fail. The broken script is tried twice, so that a failed first
    // try cannot change what the second says.
    SetMainScript(
        "gA, gB = dofile('scripts/part.lua')\n"
        "gOk1, gErr1 = pcall(dofile, 'scripts/none.lua')\n"
        "gOk2, gErr2 = pcall(dofile, 'scripts/broken.lua')\n"
        "gOk3, gErr3 = pcall(dofile)\n"
        "gOk4, gErr4 = pcall(dofile, 'scripts/broken.lua')\n");
    ASSERT_TRUE(Init()) << Log();
    // The registered bytes belong to the local strings, so both names are removed before the test
    // ends. The script has finished by now, and the checks below read only the globals it left.
    RegisterMemoryFile("scripts/part.lua", nullptr, 0);
    RegisterMemoryFile("scripts/broken.lua", nullptr, 0);
    EXPECT_EQ(Eval("gPartRan"), "true");
    EXPECT_EQ(Eval("gA"), "42");
    EXPECT_EQ(Eval("gB"), "two");
    for (const auto& [ok, error, names] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"gOk1", "gErr1", "scripts/none.lua cannot be read"},
             {"gOk2", "gErr2", "the script scripts/broken.lua does not parse: scripts/broken.lua:1: "},
             {"gOk3", "gErr3", "no script name"},
             {"gOk4", "gErr4", "the script scripts/broken.lua does not parse"}}) {
        EXPECT_EQ(Eval(ok), "false") << ok;
        EXPECT_NE(Eval(error).find(names), std::string::npos) << Eval(error);
    }
}

TEST_F(GameStartTest, ButtonIsTheLibrarysAndFarrowmintButtonTheEnginesPlainButton) {
    ASSERT_TRUE(Init()) << Log();
    // Both buttons are made by a script in one dialog, so the two names are told apart within the
    // same run of MakeDialog.
    ASSERT_EQ(Exec("PushModal('t'); MakeDialog { Button { name = 'k' }, FarrowmintButton { name = 'f' } }"),
              "");
    TModalWindow* top = manager->GetTopModal();
    ASSERT_TRUE(top);
    TWindow* k = top->FindChild("k", -1);
    TWindow* f = top->FindChild("f", -1);
    ASSERT_TRUE(k && f);
    EXPECT_TRUE(k->IsKindOf(zvlib::KTButton::Identity()));
    // The engine's button must not count as a library button, though it shares the base TButton;
    // that is the difference between the two script names.
    EXPECT_FALSE(f->IsKindOf(zvlib::KTButton::Identity()));
    EXPECT_TRUE(f->IsKindOf(TButton::Identity()));
}

TEST_F(GameStartTest, TabButtonIsTheJournalsTabButtonAndCountsAsALibraryButton) {
    ASSERT_TRUE(Init()) << Log();
    ASSERT_EQ(Exec("PushModal('t'); MakeDialog { TabButton { name = 'tab' } }"), "");
    TModalWindow* top = manager->GetTopModal();
    ASSERT_TRUE(top);
    TWindow* tab = top->FindChild("tab", -1);
    ASSERT_TRUE(tab);
    EXPECT_STREQ(tab->GetClassName(), "JournalTabButton");
    EXPECT_TRUE(tab->IsKindOf(JournalTabButton::Identity()));
    // Code that looks for a KTButton or a TButton must accept the tab too, so each step of the
    // inheritance is checked and not only the class name.
    EXPECT_TRUE(tab->IsKindOf(zvlib::KTButton::Identity()));
    EXPECT_TRUE(tab->IsKindOf(TButton::Identity()));
}

struct BadScriptCase {
    // This becomes the end of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char* name;
    const char* script;  // nullptr: no file
};

class BadMainScriptTest : public GameStartTest, public ::testing::WithParamInterface<BadScriptCase> {};

// A script that is absent, one that does not parse and one that raises an error when run all end
// the same way: Init returns false and the same sentence goes to stderr and to the log.
TEST_P(BadMainScriptTest, InitFailsAndSaysSo) {
    if (GetParam().script)
        SetMainScript(GetParam().script);
    else
        RegisterMemoryFile("scripts/mainloop.lua", nullptr, 0);
    // Capturing starts right before Init, so the text holds only what the start wrote; on stderr
    // the sentence carries the program's prefix.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Init());
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string said = "The main script scripts/mainloop.lua could not run: the game cannot start.";
    EXPECT_NE(err.find("velmora: " + said), std::string::npos) << err;
    EXPECT_NE(Log().find(said), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(Cases, BadMainScriptTest,
                         ::testing::Values(BadScriptCase{"Missing", nullptr},
                                           BadScriptCase{"NotLua", "this is not lua"},
                                           BadScriptCase{"Raises", "error('broken start')"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window's name must match exactly: "Gameplay" and "gameplay2" do not pause. Key 19 works like
// Escape, while Enter and the letter P do nothing to the game.
TEST_F(GameStartTest, EscapeAndPauseShowThePauseDialogOnlyOverTheGameplayWindow) {
    ASSERT_TRUE(Init()) << Log();
    struct Case {
        const char* modal;
        int key;
        bool pauses;
    } cases[] = {{"gameplay", kKeyEscape, true},  {"gameplay", 19, true},
                 {"gameplay", kKeyEnter, false},  {"gameplay", 'P', false},
                 {"Gameplay", kKeyEscape, false}, {"pause", kKeyEscape, false},
                 {"gameplay2", 19, false}};
    // The script's counter is never reset, so the expected value is a running total: 1 after the
    // first case, 2 after the second, and still 2 after the other five.
    int pauses = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.modal) + " " + std::to_string(c.key));
        // The windows of earlier cases stay underneath. When "pause" is on top, two or more
        // "gameplay" windows lie below it, so the case also shows that only the top window counts.
        PushModalNamed(c.modal);
        // All probes write to one list, so it is emptied before the key is sent and then holds
        // this case's key alone.
        calls.clear();
        Event(kEventKeyDown, c.key);
        if (c.pauses) ++pauses;
        EXPECT_EQ(Eval("gPauses or 0"), std::to_string(pauses));
        // Whatever the game did with it, the key went on to the windows.
        EXPECT_EQ(CallsStartingWith("probe keydown"),
                  std::vector<std::string>({"probe keydown " + std::to_string(uint8_t(c.key))}));
    }
}

TEST_F(GameStartTest, LosingTheFocusPausesEveryTweenAndSoundUntilItComesBack) {
    ASSERT_TRUE(Init()) << Log();
    MessageTypes listener;
    manager->AddMessageListener(&listener);
    zvlib::test::SpecTarget target;
    // The alpha runs from 0 to 1 in 100 ms. The first frame, at 100, starts it and the one at 150
    // finds it about halfway, hence the bounds 0.3 and 0.7.
    auto* step = new zvlib::TM_Step();
    step->Add(new zvlib::TM_Alpha(100, 0, 1.0f, 0.0f, 0));
    zvlib::TransformManager::Instance()->Add(target.get(), step);
    // The clock is set before the update, which takes the frame's time from the facade; the test
    // thereby decides how long each frame lasts.
    auto frameAt = [&](uint32_t ms) {
        facade->SetTime(ms);
        manager->Update();
    };
    frameAt(100);
    frameAt(150);
    const float before = target->GetAlpha();
    EXPECT_GT(before, 0.3f);
    EXPECT_LT(before, 0.7f);

    Event(kEventActivate, 0);
    EXPECT_FALSE(zvlib::HasGameFocus());
    EXPECT_FALSE(LibSettings().hasFocus);
    EXPECT_TRUE(zvlib::TransformManager::Instance()->IsAllPaused());
    EXPECT_TRUE(zvlib::AudioManager::Instance()->IsAllPaused());
    // These frames reach 450 ms past the last one that moved the alpha, far more than the whole
    // tween needs, so an unpaused one would have ended at 1.
    frameAt(400);
    frameAt(600);
    EXPECT_EQ(target->GetAlpha(), before);

    Event(kEventActivate, 1);
    EXPECT_TRUE(zvlib::HasGameFocus());
    EXPECT_FALSE(zvlib::TransformManager::Instance()->IsAllPaused());
    EXPECT_FALSE(zvlib::AudioManager::Instance()->IsAllPaused());
    // Only 20 ms after the last frame the alpha has moved on but is still below 1: the time spent
    // without focus is not made up for.
    frameAt(620);
    EXPECT_GT(target->GetAlpha(), before);
    EXPECT_LT(target->GetAlpha(), 1.0f);
    // The windows heard of it: deactivated (1001), then active again (1002).
    EXPECT_EQ(listener.types, std::vector<int>({1001, 1002}));
    // The listener is a local object, so the manager must forget it before the test returns.
    manager->RemoveMessageListener(&listener);
}

TEST_F(GameStartTest, PointerEventsKeepTheLibrarysInputState) {
    ASSERT_TRUE(Init()) << Log();
    zvlib::Settings& s = LibSettings();
    Event(kEventMouseMove, 0, 40, 50);
    EXPECT_EQ(std::vector<int>({s.mouseX, s.mouseY}), std::vector<int>({40, 50}));
    EXPECT_TRUE(s.cursorInWindow);
    // Leaving turns off only the flag checked here; the move at the end turns it on again.
    Event(kEventMouseLeave);
    EXPECT_FALSE(s.cursorInWindow);
    Event(kEventMouseDown, 0, 70, 80);
    EXPECT_EQ(std::vector<int>({s.mouseX, s.mouseY}), std::vector<int>({70, 80}));
    EXPECT_TRUE(s.leftButtonDown);
    // Another button leaves the left button's state as it is.
    Event(kEventMouseButton, kButtonRightDown, 5, 5);
    // The right button's press at 5, 5 changes neither the left button's state nor the stored
    // position, which stays at 70.
    EXPECT_TRUE(s.leftButtonDown);
    EXPECT_EQ(s.mouseX, 70);
    Event(kEventMouseUp, 0, 90, 90);
    EXPECT_FALSE(s.leftButtonDown);
    EXPECT_EQ(s.mouseX, 70);  // the release keeps the press's position
    Event(kEventMouseMove, 0, 1, 2);
    EXPECT_TRUE(s.cursorInWindow);
}

// A copy of the game that loses the focus (another copy or program in
// front) draws no pointer of its own and lets the system's show over its
// window; one the pointer leaves draws the frame without its pointer,
// though it has no focus to draw frames by. With the focus back the game
// draws its pointer again.
TEST_F(GameStartTest, WithoutTheFocusOrThePointerTheGamesPointerIsTakenAway) {
    ASSERT_TRUE(Init()) << Log();
    zvlib::Settings& s = LibSettings();
    Event(kEventActivate, 1);
    Event(kEventMouseMove, 0, 40, 50);
    EXPECT_TRUE(s.IsPointerDrawn());
    EXPECT_FALSE(facade->Data().IsCursorVisible());
    // Drawing clears the redraw mark. With the mark known to be off, the one found after the
    // pointer has left must have been set since.
    manager->Draw();
    ASSERT_FALSE(manager->IsRedrawMarked());

    Event(kEventActivate, 0);
    EXPECT_FALSE(s.IsPointerDrawn());
    EXPECT_TRUE(facade->Data().IsCursorVisible()) << "no pointer at all over the window";
    // A move over the window normally shows the pointer; without the focus it must not bring it
    // back.
    Event(kEventMouseMove, 0, 60, 70);
    EXPECT_FALSE(s.IsPointerDrawn());
    Event(kEventMouseLeave);
    EXPECT_TRUE(manager->IsRedrawMarked());

    Event(kEventActivate, 1);
    Event(kEventMouseMove, 0, 80, 90);
    EXPECT_TRUE(s.IsPointerDrawn());
    EXPECT_FALSE(facade->Data().IsCursorVisible());
    // The mark is cleared again so that the leave below is the only event that can set it.
    manager->Draw();
    Event(kEventMouseLeave);
    EXPECT_FALSE(s.IsPointerDrawn());
    EXPECT_TRUE(manager->IsRedrawMarked()) << "the pointer stays where the mouse left the window";
}

TEST_F(GameStartTest, ACloseRequestQuitsThroughTheWindowScript) {
    ASSERT_TRUE(Init()) << Log();
    // Starting from -1 shows that the 0 at the end was really written by the posted quit.
    int code = -1;
    EXPECT_FALSE(facade->Data().IsQuitPosted(&code));
    Event(kEventClose);
    // The close event does not end the game by itself: the quit is posted while the waiting
    // messages are handled, so the test has to process them before it looks.
    manager->ProcessMessages();
    EXPECT_TRUE(facade->Data().IsQuitPosted(&code));
    EXPECT_EQ(code, 0);
}

TEST_F(GameStartTest, ExitSavesTheProfileAndEndsTheHeartbeat) {
    StoreProfileAt(1);
    ASSERT_TRUE(Init()) << Log();
    // Only the record in memory changes, from the stored 1 to 2; nothing but the exit is asked to
    // write it.
    QLNPlayerData::Instance()->record.currentLocation = 2;
    // Taken before the exit, because Instance() returns nullptr afterwards and the task list is
    // asked about this very pointer.
    zvlib::WindowManager* heartbeat = zvlib::WindowManager::Instance();
    GameExit();
    EXPECT_EQ(zvlib::WindowManager::Instance(), nullptr);
    EXPECT_FALSE(facade->Data().GetTaskList().Contains(heartbeat));
    // The record is put back to its defaults first, so the 2 that LoadProfile brings can come only
    // from what GameExit stored.
    QLNPlayerData::Instance()->record = PlayerDataRecord();
    QLNPlayerData::Instance()->LoadProfile();
    EXPECT_EQ(QLNPlayerData::Instance()->record.currentLocation, 2u);
    // Not a pre-release: no survey.
    EXPECT_TRUE(facade->Launcher().Opened().empty());
}

struct SurveyCase {
    const char* name;
    const char* prerelease;
    std::string label;  // the "exit_survey_url" text
    bool opened;
};

class ExitSurveyTest : public GameStartTest, public ::testing::WithParamInterface<SurveyCase> {
protected:
    void SetUp() override {
        // This must come before the base SetUp, which builds the string table from it.
        survey = GetParam().label;
        GameStartTest::SetUp();
    }
};

TEST_P(ExitSurveyTest, APreReleaseOpensItsSurveyPageAtExit) {
    const SurveyCase& c = GetParam();
    // Set after SetUp has run GameSettings and before Init, so the game starts and exits with this
    // case's value.
    SetSetting("prerelease", c.prerelease);
    ASSERT_TRUE(Init()) << Log();
    GameExit();
    const std::vector<std::string> opened = facade->Launcher().Opened();
    // The list is compared as a whole: the page must be opened exactly once, with the table's text
    // unchanged, or nothing opened at all.
    EXPECT_EQ(opened, c.opened ? std::vector<std::string>({c.label}) : std::vector<std::string>());
}

// Both conditions are needed: the setting must be on and the table must give a page. A text of
// "#####" counts as no page.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExitSurveyTest,
    ::testing::Values(SurveyCase{"PreRelease", "1", "https://example.com/survey", true},
                      SurveyCase{"NotPreRelease", "0", "https://example.com/survey", false},
                      SurveyCase{"NoPage", "1", "", false}, SurveyCase{"MissingMark", "1", "#####", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::test
