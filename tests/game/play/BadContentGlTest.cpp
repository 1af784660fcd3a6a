// The first location with one thing broken in its content: a picture
// missing, an event or conversation naming something that does not exist,
// a missing string label, a value of the wrong type, a script that does not
// compile or fails as it runs, a puzzle script missing. Each is played as the program plays it
// (the main script's PlayLocation over the play window's description, every
// file from assets/, the offscreen GL device). The log names the file or
// the key at fault, the player can still act (a click on the cave mouth
// reaches the scene) and Escape still opens the pause, whose "To the menu"
// leads out of the location.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TText.h"
#include "core/script/windows/TWindowManager.h"
#include "game/base/QLNPlayerData.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalTabButton.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "game/play/QLNHintButton.h"
#include "game/screens/QLNDialogWindow.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayScene.h"
#include "tests/game/play/GameAssets.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace velmora::test {
namespace {

using namespace VO50;
namespace fs = std::filesystem;

const fs::path kAssets = AssetsFolder();
const char* const kLocationScript = "scripts/locations/location01.lua";

// One break of the content. file: the asset changed; with from empty it is
// removed (with the other files listed after it, split by ';'), else the
// first from in it becomes to.
struct BadContent {
    const char* what;
    const char* file;
    const char* from;
    const char* to;
    std::vector<const char*> said;  // in the log, each
    // The location plays: a click on the cave mouth takes the player into
    // the cavern (unless the break is in that very way), and the pause
    // leads to the menu.
    bool plays = true;
    bool caveLeadsIn = true;
    // A place that cannot be played says so on a scroll of this name,
    // whose button leads to the menu.
    const char* scroll = nullptr;
};

const BadContent kCases[] = {
    {"MissingBackground", "images/location01/greengrotto.jpg", "", "", {"images/location01/greengrotto.jpg"}},
    // The picture's description and its sheet: said as the place is built,
    // naming the key (the picture of the first difficulty).
    {"MissingItemPicture",
     "images/location01/amberspire_1.xml;images/location01/amberspire_1.png",
     "",
     "",
     {"scripts/locations/location01.lua:13: scene 'crystalcavern', item 'amberspire_1', [1]: its picture "
      "images/location01/amberspire_1.xml is missing; it is not drawn, and a click on its place finds it"}},
    {"EventNamesNoScene",
     kLocationScript,
     "ShowSceneZoom('crystalcavern')",
     "ShowSceneZoom('crystalcavrn')",
     {"crystalcavrn"},
     true,
     false},
    {"EventNamesNoArea",
     kLocationScript,
     "start = \"ActivateScene('greengrotto');",
     "start = \"ActivateArea('cavernentr'); ActivateScene('greengrotto');",
     {"cavernentr"}},
    {"EventNamesNoSound",
     kLocationScript,
     "ActivateSound('grotto_ambience')",
     "ActivateSound('grotto_ambiance')",
     {"grotto_ambiance"}},
    {"EventNamesNoConversation",
     kLocationScript,
     "ShowConversation('brannoc_welcome_1')",
     "ShowConversation('brannoc_welcom_1')",
     {"brannoc_welcom_1"}},
    {"ConversationLabelMissing",
     kLocationScript,
     "text = \"loc01_brannoc_welcome_1\"",
     "text = \"loc01_brannoc_welcom_1\"",
     {"loc01_brannoc_welcom_1"}},
    {"FieldOfTheWrongType",
     kLocationScript,
     "timetomove = 300,",
     "timetomove = 'slow',",
     {"scripts/locations/location01.lua:114: inventory 'amberspire', timetomove holds a string where a "
      "number is "
      "read; it is read as not given"}},
    {"WindowFieldOfTheWrongType",
     "scripts/play/playwindow.lua",
     "timescenetransition = 400,",
     "timescenetransition = { 400 },",
     {"TWindowStyle: 'timescenetransition' holds a table where a number was expected"}},
    {"LocationDoesNotCompile",
     kLocationScript,
     "gameplayinstructions = {",
     "gameplayinstructions = {{",
     {"The place 1 cannot be played: dofile: the script scripts/locations/location01.lua does not parse: "
      "scripts/locations/location01.lua:"},
     false,
     false,
     "placebroken"},
    // A call in the place's script that names no function: the place
    // cannot be played, and Lua's message names the line.
    {"LocationFailsAsItRuns",
     kLocationScript,
     "gameplayinstructions = {",
     "Aera('gate')\ngameplayinstructions = {",
     {"The place 1 cannot be played: scripts/locations/location01.lua:46: attempt to call global 'Aera' (a "
      "nil "
      "value)"},
     false,
     false,
     "placebroken"},
    {"MissingMinigameScript",
     kLocationScript,
     "groupevents = {",
     "minigames = { rockyoutcropping = 'grimoirescene' },\n  groupevents = {",
     {"Failed running rockyoutcropping in QLNGameplay!"}},
};

class BadContentGlTest : public GameAssetsGl, public ::testing::WithParamInterface<BadContent> {
protected:
    void SetUp() override {
        GameplayLocationGl::SetUp();
        UseGameAssets();
        if (HasFatalFailure()) return;
        manager->RegisterWindowType("DialogWindow", &QLNDialogWindow::Create);
        data = new QLNPlayerData();
        // The tutorials seen already: the clicks go to the scenes.
        data->record.tutorialsShown = 0xFFFFFFFFu;
        const BadContent& c = GetParam();
        if (*c.from == 0) {
            std::stringstream files(c.file);
            for (std::string name; std::getline(files, name, ';');)
                RegisterMemoryFile(str(name.c_str()), nullptr, 0);
        } else {
            std::string text = ReadAll(kAssets / c.file);
            const size_t at = text.find(c.from);
            ASSERT_NE(at, std::string::npos) << c.from << " is not in " << c.file;
            text.replace(at, std::strlen(c.from), c.to);
            // The program's dofile reads it from the program's files.
            world->files.Add(c.file, VO50::test::Bytes(text.begin(), text.end()));
        }
        // The main script's functions (its main function is not started).
        ASSERT_EQ(Exec("dofile('scripts/mainloop.lua')"), "");
        logBefore = Log().size();
    }
    void TearDown() override {
        delete data;
        GameplayLocationGl::TearDown();
    }
    std::string NewLog() const { return Log().substr(logBefore); }
    QLNGameplay* Play() const {
        TModalWindow* top = manager->GetTopModal();
        return top && TopModal() == "location" ? WindowCast<QLNGameplay>(top->FindChild("gp", -1)) : nullptr;
    }
    // The main script's way into the first location, as its coroutine.
    void StartLocation() {
        ASSERT_EQ(Exec("gResult = nil"), "");
        ASSERT_EQ(Start("dofile('scripts/play/playwindow.lua'); gResult = PlayLocation(1)"), 0);
    }
    std::string Result() {
        lua_getglobal(L, "gResult");
        const char* text = lua_tostring(L, -1);
        const std::string out = text ? text : "";
        lua_pop(L, 1);
        return out;
    }
    void PressEscape() {
        TPlatformEvent e;
        e.type = kEventKeyDown;
        e.key = 27;
        manager->HandleEvent(&e);
        Frame();
    }
    // A click on the centre of a window of the top modal.
    bool ClickWindow(const char* name) {
        TModalWindow* top = manager->GetTopModal();
        TWindow* w = top ? top->FindChild(name, -1) : nullptr;
        if (!w) return false;
        const TRect r = w->ScreenRect();
        ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        return true;
    }

    QLNPlayerData* data = nullptr;
    size_t logBefore = 0;
};

TEST_P(BadContentGlTest, TheFaultIsLoggedAndThePlayerCanStillActAndLeave) {
    const BadContent& c = GetParam();
    StartLocation();
    if (c.plays) {
        ASSERT_TRUE(RunUntil([&] { return Play() && Play()->GetStateWord() == zvlib::Gameplay::kPlay; }, 600))
            << TopModal() << "\n"
            << NewLog();
        QLNGameplay* gp = Play();
        auto conversation = gp->GetConversationController();
        ASSERT_NE(conversation, nullptr);
        ASSERT_TRUE(RunUntil(
            [&] {
                return conversation->GetState() == zvlib::ConversationController::kIdle &&
                       gp->GetStateWord() == zvlib::Gameplay::kPlay;
            },
            3000))
            << NewLog();
        // The scene's areas shown, then the cave mouth.
        for (int i = 0; i < 60; ++i) Frame();
        ClickAt(685, 370);
        const bool inCavern = RunUntil(
            [&] {
                return gp->GetCurrentScene() && gp->GetCurrentScene()->GetName() == str("crystalcavern") &&
                       gp->GetStateWord() == zvlib::Gameplay::kPlay;
            },
            600);
        EXPECT_EQ(inCavern, c.caveLeadsIn) << gp->GetStateWord() << "\n" << NewLog();
        for (int i = 0; i < 150; ++i) Frame();
    } else {
        for (int i = 0; i < 100; ++i) Frame();
    }
    const std::string log = NewLog();
    for (const char* said : c.said) EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;

    if (c.scroll) {
        // The player is told, in the game's words, and goes back by its button.
        ASSERT_TRUE(RunUntil([&] { return TopModal() == c.scroll; }, 200)) << TopModal() << "\n" << log;
        TModalWindow* top = manager->GetTopModal();
        auto* title = WindowCast<TText>(top->FindChild("title", -1));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(std::string(title->GetLabel().CStr()), "placebrokentitle");
        EXPECT_EQ(std::string(strings.GetString("placebrokentitle").CStr()), "This place cannot be played");
        EXPECT_TRUE(Result().empty()) << "back to the menu before the player has read why";
        for (int i = 0; i < 60; ++i) Frame();
        ASSERT_TRUE(ClickWindow("tomenu")) << NewLog();
        ASSERT_TRUE(RunUntil([&] { return Result() == "menu"; }, 600)) << TopModal() << "\n" << NewLog();
    }

    // Escape: the pause, and from it the menu.
    if (Result().empty()) {
        PressEscape();
        ASSERT_TRUE(RunUntil([&] { return TopModal() == "playpause"; }, 200)) << TopModal() << "\n"
                                                                              << NewLog();
        for (int i = 0; i < 60; ++i) Frame();
        ASSERT_TRUE(ClickWindow("tomenu")) << NewLog();
    }
    ASSERT_TRUE(RunUntil([&] { return Result() == "menu"; }, 600)) << TopModal() << "\n" << NewLog();
    EXPECT_NE(TopModal(), "location");
}

INSTANTIATE_TEST_SUITE_P(Cases, BadContentGlTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BadContent>& info) { return info.param.what; });

}  // namespace
}  // namespace velmora::test
