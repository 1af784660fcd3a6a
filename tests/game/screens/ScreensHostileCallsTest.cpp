// The game's screens (the main menu, the help screen, the map) on the GL
// device with the main script waiting for messages, as the program runs
// them, while every native function of the main script is called with
// hostile arguments (the adventure core's hostile values). After each
// function and a few drawn frames the screen must still answer a click: a
// row button runs its command, the help turns a page, the map's new
// location continues. A screen that a call closed, hid or covered (the
// script's own doing) is opened afresh first. Run it in the
// AddressSanitizer build as well.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/foundation/TPlatformEvent.h"
#include "lib/widgets/KTButton.h"
#include "tests/game/screens/ScreensTestSupport.h"
#include "tests/lib/adventure/HostileCallsSupport.h"

namespace velmora::test {
namespace {

using zvlib::test::CallWithHostileArguments;
using zvlib::test::NativeFunctions;

const char kSilentEffect[] = "gFx = 'SetNumParticles(10)'";

struct ScreenCase {
    const char* name;
    const char* modal;
    const char* window;       // the screen's window name
    const char* description;  // made in the modal
};

// The menu's row, each button's command saying it ran.
const char kMenu[] =
    "MainMenu { name = 'menu', x = 0, y = 0, w = 1024, h = 768, "
    "AnimatedBitmap { name = 'middle_ring', x = 512, y = 400, children = { action = 'showall', list = { { "
    "name = 'menu_greenman', x = 200, y = 0 } } } }, "
    "ParticleWindow { name = 'greenman', x = 0, y = 0, w = 1024, h = 768, script = gFx, data = { dLocus = { "
    "0, "
    "0 } } }, "
    "Button { name = 'options', x = 0, y = 680, w = 120, h = 40, command = function() gClicked = 'options' "
    "end "
    "}, "
    "Button { name = 'helpscreen', x = 0, y = 680, w = 100, h = 40, command = function() gClicked = 'help' "
    "end "
    "}, "
    "Button { name = 'changeplayer', x = 0, y = 680, w = 160, h = 40 }, "
    "Button { name = 'exit', x = 0, y = 680, w = 80, h = 40 } }";

const char kHelp[] =
    "HelpWindow { name = 'help', x = 0, y = 0, w = 1024, h = 768, textobject = { x = 100, y = 500, w = 800, "
    "h = "
    "120, font = { 'fonts/default.mvec', 24 } }, textformat = 'help_page%d', textureformat = "
    "'images/help%02u.png', "
    "numberofpages = 3, picturex = 300, picturey = 120, fadetime = 100, "
    "Button { name = 'pageleft', x = 40, y = 600, w = 60, h = 40, command = function() MoveLeft() end }, "
    "Button { name = 'pageright', x = 900, y = 600, w = 60, h = 40, command = function() MoveRight() end } }";

// The journey from the second location to the third: the third is the new
// one, at (340, 300).
const char kMap[] =
    "Map { name = 'map', x = 0, y = 0, w = 1024, h = 768, "
    "tooltipmap = { font = { 'fonts/default.mvec', 20, { 1, 1, 1, 1 } }, w = 300, h = 40, timeinitialwait = "
    "0, "
    "timefade = 50, maxx = 1024, maxy = 768 }, tooltipcolor = { 0, 0, 0, 0.8 }, background = 'map.png', "
    "arcamount = 60, particlesflytime = 500, ballx = 800, bally = 80, bobamount = 6, bobtime = 1000, "
    "particleshighlightitems = gFx, particleshighlightloc = gFx, particlessmoke = gFx, particlesembers = "
    "gFx, "
    "particlesflytoo = gFx, currentlocation = 3, locationfadetime = 400, "
    "particlepaths = { loc02 = { point01 = { x = 220, y = 500 }, point02 = { x = 340, y = 300 }, point03 = { "
    "x "
    "= 340, y = 300 } } }, magics = { magic00 = { image = 'marker.png', x = 200, y = 650 } }, "
    "paths = { path01 = { image = 'path.png', x = 160, y = 300 }, path02 = { image = 'path.png', x = 280, y "
    "= "
    "300 } }, locations = { "
    "location01 = { filledimage = 'lit.png', x = 100, y = 300, image = 'pic.png', itemimage = 'item.png', "
    "itemblank = 'slot.png', itemx = 100, itemy = 500 }, "
    "location02 = { filledimage = 'lit.png', x = 220, y = 300, image = 'pic.png', itemimage = 'item.png', "
    "itemblank = 'slot.png', itemx = 220, itemy = 500 }, "
    "location03 = { filledimage = 'lit.png', x = 340, y = 300, image = 'pic.png', itemimage = 'item.png', "
    "itemblank = 'slot.png', itemx = 340, itemy = 500 } }, "
    "Button { name = 'menu', x = 900, y = 700, w = 100, h = 40 } }";

class ScreensHostile : public ScreensGl, public ::testing::WithParamInterface<ScreenCase> {
protected:
    void SetUp() override {
        ScreensGl::SetUp();
        for (const char* picture : {"map.png", "lit.png", "pic.png", "item.png", "slot.png", "marker.png",
                                    "path.png", "images/help01.png", "images/help02.png"})
            AddPicture(picture, 64, 48, 0xFF806040u);
        LoadStrings(Row("help_page1", "Walk") + Row("help_page2", "Look") + Row("help_page3", "Use"));
        std::ifstream in(std::string(ZV_SOURCE_DIR) + "/assets/fonts/default.mvec", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        world->files.Add("fonts/default.mvec", VO50::test::Bytes(bytes.begin(), bytes.end()));
        ASSERT_EQ(Exec(kSilentEffect), "");
        ASSERT_EQ(Exec("CreateNewUser('Ann')"), "");
        // The main loop: the buttons' commands run in it.
        ASSERT_EQ(Start("while true do WaitForMessage() end"), 0);
    }
    void DrawnFrames(int n) {
        for (int i = 0; i < n; ++i) {
            RunFor(16);
            EXPECT_TRUE(manager->Draw());
        }
    }
    // The screen on top, shown and taking input, opened afresh when a
    // call closed, hid, disabled or covered it.
    TWindow* Screen() {
        const ScreenCase& c = GetParam();
        TModalWindow* top = manager->GetTopModal();
        TWindow* w = top ? top->FindChild(c.window, -1) : nullptr;
        if (w && top->GetName() == str(c.modal) && w->IsShownInTree() && !manager->IsPendingDestruction(w))
            return w;
        while (manager->GetModalCount() > 1) {
            manager->PopModal();
            RunFor(16);
        }
        Open(c.modal, c.description);
        DrawnFrames(2);
        top = manager->GetTopModal();
        return top ? top->FindChild(c.window, -1) : nullptr;
    }
    void Click(int x, int y) {
        PointAt(x, y);
        for (int type : {int(kEventMouseMove), int(kEventMouseDown), int(kEventMouseUp)}) {
            TPlatformEvent e;
            e.type = type;
            e.x = x;
            e.y = y;
            manager->HandleEvent(&e);
            DrawnFrames(2);
        }
    }
    // A click on the screen does what it does.
    ::testing::AssertionResult AnswersAClick(const std::string& after) {
        const std::string screen = GetParam().name;
        TWindow* w = Screen();
        if (!w)
            return ::testing::AssertionFailure() << "after " << after << " the screen does not open again";
        if (screen == "Menu") {
            auto* options = Find<zvlib::KTButton>("options");
            if (!options) return ::testing::AssertionFailure() << "no options button";
            EXPECT_EQ(Exec("gClicked = nil"), "");
            const TRect r = options->ScreenRect();
            Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            if (Eval("gClicked") != "options")
                return ::testing::AssertionFailure()
                       << "after " << after << " the options button runs nothing";
        } else if (screen == "Help") {
            auto* help = static_cast<HelpScreen*>(w);
            DrawnFrames(12);  // a turn under way ends
            const int page = help->GetCurrentPage();
            auto* button = Find<zvlib::KTButton>(page >= 2 ? "pageleft" : "pageright");
            if (!button || button->hidden) return ::testing::AssertionFailure() << "no page button to press";
            const TRect r = button->ScreenRect();
            Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            DrawnFrames(20);
            if (help->GetCurrentPage() == page)
                return ::testing::AssertionFailure() << "after " << after << " the page button turns nothing";
        } else {
            EXPECT_EQ(Exec("gContinued = nil"), "");
            Click(340, 300);
            if (Eval("gContinued") != "1")
                return ::testing::AssertionFailure()
                       << "after " << after << " the new location does not continue";
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_P(ScreensHostile, EveryMainScriptFunctionTakesHostileArgumentsAndTheScreenStillAnswersAClick) {
    const ScreenCase& c = GetParam();
    ASSERT_NE(Screen(), nullptr) << Log();
    ASSERT_TRUE(AnswersAClick("opening"));
    const std::vector<std::string> names = NativeFunctions(L);
    ASSERT_GT(names.size(), 40u);
    for (const std::string& name : names) {
        ASSERT_NE(Screen(), nullptr) << "before " << name;
        ASSERT_NO_FATAL_FAILURE(CallWithHostileArguments(L, name, c.window)) << name;
        DrawnFrames(3);
        // A window described again by the script is the script's own: the
        // screen is opened afresh.
        if (name == "PostCreate") {
            ASSERT_EQ(Exec(std::string("PopModal('") + c.modal + "')"), "");
        }
        // The loop waits again if a call ended it.
        if (!CoroutineAlive()) {
            ASSERT_EQ(Start("while true do WaitForMessage() end"), 0);
        }
        ASSERT_TRUE(AnswersAClick(name));
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreensHostile,
                         ::testing::Values(ScreenCase{"Menu", "mainmenu", "menu", kMenu},
                                           ScreenCase{"Help", "helpmodal", "help", kHelp},
                                           ScreenCase{"Map", "mapmodal", "map", kMap}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) { return info.param.name; });

}  // namespace
}  // namespace velmora::test
