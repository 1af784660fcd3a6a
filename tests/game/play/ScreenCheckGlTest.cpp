// Every screen of the game drawn offscreen and looked at as a player looks
// (ScreenCheck.h): the front end (menu, options, help, players, the
// journey's parchment with two answers and with three, a place's stand-in,
// the scroll of a place that cannot be played, the pause), each scene of both places with the
// tooltips of its areas, each tutorial scroll and each info box of the
// places, the journal's three tabs and the magic tab, the magic dialog and
// every puzzle. The scenes, tutorials, boxes and puzzles are read from the
// places' own scripts, so a new one is checked as it comes.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalMagicTab.h"
#include "game/screens/HelpScreen.h"
#include "game/screens/QLNDialogWindow.h"
#include "game/screens/QLNGameplayTutorial.h"
#include "game/screens/QLNGameplayTutorialController.h"
#include "game/screens/MagicHelpScreen.h"
#include "game/screens/QLNMainMenu.h"
#include "game/screens/QLNMap.h"
#include "game/screens/ZVTextScroll.h"
#include "lib/visuals/AnimatedBitmapWindow.h"
#include "lib/visuals/ParticleSystemWindow.h"
#include "lib/visuals/RenderBox.h"
#include "core/script/windows/TButton.h"
#include "core/script/windows/TText.h"
#include "lib/widgets/GameWindow.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/MenuWindows.h"
#include "lib/widgets/Slider.h"
#include "lib/widgets/SplashScreen.h"
#include "lib/widgets/TextEdit.h"
#include "tests/game/play/Location01Walk.h"
#include "tests/game/play/Location02Walk.h"
#include "tests/game/play/ScreenCheck.h"

namespace velmora::test {
namespace {

// The names a place's script gives to its scenes, tutorials and info boxes
// (each match of the pattern's first group, once, in order).
std::vector<std::string> Named(const char* script, const char* pattern) {
    const std::string text = ReadAll(AssetsFolder() / script);
    std::vector<std::string> out;
    std::set<std::string> seen;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        if (seen.insert((*it)[1].str()).second) out.push_back((*it)[1].str());
    return out;
}

// The checks over a place's play screen.
template <class Walk>
class PlaceScreens : public ScreenChecks<Explorer<Walk>> {
protected:
    void Reopen() override {}
    // Every scene the script shows, in play, with the tooltips of its areas.
    void CheckScenes(const char* script, const std::string& place) {
        for (const std::string& scene : Named(script, R"(ShowScene(?:Zoom)?\('([a-z0-9_]+)'\))")) {
            this->gp->GetLocationScript()->DoLuaString(
                VO50::str(("ActivateScene('" + scene + "'); ShowScene('" + scene + "')").c_str()));
            if (!this->Await(
                    "the scene " + scene, [&] { return this->InScene(scene.c_str()) && this->Settled(); },
                    1000))
                continue;
            this->Frames(60);
            this->CheckScreen(place + " scene " + scene);
            CheckTooltips(place + " scene " + scene);
        }
    }
    // The pointer rests on each active area of the scene: its tooltip.
    void CheckTooltips(const std::string& screen) {
        zvlib::GameplayScene* s = this->gp->GetCurrentScene();
        if (!s) return;
        std::vector<std::string> names;
        for (zvlib::GameplayArea* a : s->GetAreas())
            if (a->HasFlag(zvlib::GameplayEntity::kActive)) names.push_back(a->GetName().CStr());
        for (const std::string& name : names) {
            const std::optional<VO50::TPoint> at = this->AreaPoint(name.c_str());
            if (!at) continue;
            this->PointerTo(2, 2);
            this->Frames(30);
            this->DrawRecorded();
            const std::vector<DrawnText> before = this->recorder.drawn;
            this->PointerTo(at->x, at->y);
            this->Frames(30);
            const std::vector<uint32_t> px = this->DrawRecorded();
            this->Keep(px, screen + " tooltip " + name);
            VO50::TRect where;
            const double c = this->TooltipContrast(before, px, &where);
            if (std::isnan(c)) continue;
            ++tooltipsSeen;
            if (c < 4.5)
                ADD_FAILURE() << screen << ": the tooltip of the area '" << name << "' at " << RectText(where)
                              << " has a contrast of " << c
                              << ":1 between its text and its box (4.5:1 at least)";
        }
        this->PointerTo(2, 2);
        this->Frames(5);
    }
    // Each info box the script shows, opened; its text on its box.
    void CheckInfoBoxes(const char* script, const std::string& place) {
        for (const std::string& call :
             Named(script, R"((ShowInfoConversation\('[a-z0-9_]+', '[a-z0-9_]+'\)))")) {
            this->gp->GetLocationScript()->DoLuaString(VO50::str(call.c_str()));
            zvlib::ConversationBox& box = this->gp->GetConversationController()->GetBox();
            if (!this->Await(
                    "the info box of " + call, [&] { return box.GetState() == 2; }, 300)) {
                ADD_FAILURE() << place << ": " << call << " shows no info box";
                continue;
            }
            this->Frames(30);
            const std::string screen = place + " info box " + call;
            this->CheckScreen(screen);
            VO50::TDrawSpec placed = box.border->positionSpec;
            const float ox = std::floor(placed.matrix.m[2][0]) - float(box.borderOffsetX);
            const float oy = std::floor(placed.matrix.m[2][1]) - float(box.borderOffsetY);
            const int bb = int(box.backgroundBuffer);
            const VO50::TRect frame(int(ox) - bb, int(oy) - bb, int(ox) + box.rect.right + bb,
                                    int(oy) + box.rect.bottom + bb);
            this->CheckTextsInside(screen, "the info box", frame);
            box.Close();
            this->Await(
                "the box closed", [&] { return !this->InfoBoxShown(); }, 300);
            this->Frames(20);
        }
    }
    // The journal on each of its tabs.
    void CheckJournal(const std::string& place) {
        QLNGameplay* gp = this->gp;
        gp->OpenJournal(GameplayJournal::kGoalsTab, 0);
        GameplayJournal* journal = gp->GetJournal();
        if (!this->Await(
                "the journal open", [&] { return journal->GetMode() == GameplayJournal::kOpen; }, 300)) {
            ADD_FAILURE() << place << ": the journal did not open";
            return;
        }
        struct Tab {
            const char* name;
            void (GameplayJournal::*press)();
            int code;
        };
        for (const Tab& tab :
             {Tab{"goals", &GameplayJournal::TabGoalsButtonPressed, GameplayJournal::kGoalsTab},
              Tab{"map", &GameplayJournal::TabMapButtonPressed, GameplayJournal::kMapTab},
              Tab{"magic", &GameplayJournal::TabMagicButtonPressed, GameplayJournal::kMagicTab}}) {
            (journal->*tab.press)();
            this->Await(
                "the tab " + std::string(tab.name),
                [&] { return journal->GetActiveTab() == tab.code && !journal->IsSwitching(); }, 300);
            this->Frames(60);
            this->CheckScreen(place + " journal " + tab.name + " tab");
        }
        journal->CloseButtonPressed(true);
        this->Await(
            "the journal closed", [&] { return !this->JournalShown(); }, 600);
    }
    // A tutorial's text lies on its parchment: the screen drawn whole,
    // without the text, and without the scroll; the text's pixels inside
    // the parchment's.
    void CheckTutorialScroll(QLNGameplayTutorialController& c, const std::string& screen) {
        zvlib::GameplayTutorial* t = c.GetCurrent();
        if (!t) return;
        const std::vector<uint32_t> whole = this->Screen();
        zvlib::TM_Transform2D& text = t->GetTextTransform();
        const float textAlpha = text.GetAlpha();
        text.SetAlpha(0.0f);
        const std::vector<uint32_t> bare = this->Screen();
        // The scroll's shared place and fade, put out for one picture.
        auto& spec = const_cast<VO50::TDrawSpec&>(c.GetSharedSpec());
        const float scrollAlpha = spec.alpha;
        spec.alpha = 0.0f;
        const std::vector<uint32_t> none = this->Screen();
        spec.alpha = scrollAlpha;
        text.SetAlpha(textAlpha);
        VO50::TRect parchment(1024, 768, 0, 0), ink(1024, 768, 0, 0);
        int inkPixels = 0;
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) {
                const size_t i = size_t(y) * 1024 + size_t(x);
                if (Distance(bare[i], none[i]) > 40) {
                    parchment.left = std::min(parchment.left, x), parchment.top = std::min(parchment.top, y);
                    parchment.right = std::max(parchment.right, x + 1);
                    parchment.bottom = std::max(parchment.bottom, y + 1);
                }
                if (Distance(whole[i], bare[i]) > 40) {
                    ++inkPixels;
                    ink.left = std::min(ink.left, x), ink.top = std::min(ink.top, y);
                    ink.right = std::max(ink.right, x + 1), ink.bottom = std::max(ink.bottom, y + 1);
                }
            }
        if (inkPixels < 50) {
            ADD_FAILURE() << screen << ": the scroll shows no text";
            return;
        }
        if (parchment.right <= parchment.left) {
            ADD_FAILURE() << screen << ": the scroll's parchment is not drawn";
            return;
        }
        if (ink.left < parchment.left || ink.top < parchment.top || ink.right > parchment.right ||
            ink.bottom > parchment.bottom)
            ADD_FAILURE() << screen << ": the scroll's text, drawn over " << RectText(ink)
                          << ", spills off its parchment " << RectText(parchment);
        // Its button is drawn on the scroll or beside it, not elsewhere.
        if (zvlib::KTButton* b = c.GetDialogButton()) {
            const std::vector<VO50::TPoint> pixels = this->DrawnPixels(b);
            if (pixels.size() >= 20) {
                const VO50::TPoint m = this->Centre(pixels);
                if (m.x < parchment.left - 40 || m.x > parchment.right + 40 || m.y < parchment.top - 40 ||
                    m.y > parchment.bottom + 40)
                    ADD_FAILURE() << screen << ": the scroll's button '" << this->Name(b)
                                  << "' is drawn round " << this->At(m) << ", away from its parchment "
                                  << RectText(parchment);
            }
        }
    }
    // The front end's scripts over the play screen's: the window kinds of
    // the game's start, the main script's functions, and a way to run one
    // of them in the main script (gRun, taken at its next message).
    void UseFrontEnd() {
        VO50::TWindowManager* m = this->manager;
        m->RegisterWindowType("FarrowmintButton", VO50::TButton::Identity());
        m->RegisterWindowType("Button", &zvlib::KTButton::Create);
        m->RegisterWindowType("OptionsWindow", &zvlib::Options::Create);
        m->RegisterWindowType("HelpWindow", &HelpScreen::Create);
        m->RegisterWindowType("MagicHelpWindow", &MagicHelpScreen::Create);
        m->RegisterWindowType("SelectPlayerWindow", &zvlib::TSelectPlayer::Create);
        m->RegisterWindowType("SplashScreen", &zvlib::SplashScreen::Create);
        m->RegisterWindowType("GameWindow", &zvlib::GameWindow::Create);
        m->RegisterWindowType("MainMenu", &QLNMainMenu::Create);
        m->RegisterWindowType("TextEdit", &zvlib::TextEdit::Create);
        m->RegisterWindowType("Map", &QLNMap::Create);
        m->RegisterWindowType("Slider", &zvlib::Slider::Create);
        m->RegisterWindowType("AnimatedBitmap", &zvlib::AnimatedBitmapWindow::Create);
        m->RegisterWindowType("DialogWindow", &QLNDialogWindow::Create);
        m->RegisterWindowType("TextScroll", &ZVTextScroll::Create);
        m->RegisterWindowType("ParticleWindow", &zvlib::ParticleSystemWindow::Create);
        ASSERT_EQ(this->Exec("gFrontEnd = dofile('scripts/mainloop.lua'); local wait = WaitForMessage; "
                             "function WaitForMessage(...) if gRun then local f = gRun; gRun = nil; f() end "
                             "return wait(...) end; "
                             // The script's timer does not follow the test's
                             // clock: its pauses are left out.
                             "function Pause() end"),
                  "");
    }
    void RunInMain(const std::string& lua) {
        ASSERT_EQ(this->Exec("gRun = function() " + lua +
                             " end; PostMessage(CreateNamedMessage(kButtonPress, 'run'))"),
                  "");
        this->Frames(2);
    }
    // The modal of that name on top with its window come to rest (a dialog
    // unrolled, a game window open, a help page in).
    bool ScreenReady(const char* modal, const char* window) {
        VO50::TModalWindow* top = this->manager->GetTopModal();
        if (!top || top->GetName() != VO50::str(modal)) return false;
        VO50::TWindow* w = top->FindChild(window, -1);
        if (!w) return false;
        if (auto* d = VO50::WindowCast<QLNDialogWindow>(w))
            return d->GetDialogState() == QLNDialogWindow::kIdle;
        if (auto* h = VO50::WindowCast<HelpScreen>(w))
            if (h->GetPageAlpha() < 1.0f || h->IsTurning()) return false;
        if (auto* g = VO50::WindowCast<zvlib::GameWindow>(w))
            return g->GetState() == zvlib::GameWindow::kOpen;
        return true;
    }
    ::testing::AssertionResult AwaitScreen(const char* modal, const char* window) {
        if (!this->Await(
                std::string("the screen ") + modal, [&] { return ScreenReady(modal, window); }, 1500))
            return ::testing::AssertionFailure()
                   << "the screen '" << modal << "' never came (top " << this->TopName() << ")";
        this->Frames(20);
        return ::testing::AssertionSuccess();
    }
    // A button of the top modal pressed where it is drawn.
    ::testing::AssertionResult Press(const char* name) {
        zvlib::KTButton* b = this->Button(name);
        if (!b || !this->PressDrawn(b, false))
            return ::testing::AssertionFailure() << "no button '" << name << "' drawn on " << this->TopName();
        return ::testing::AssertionSuccess();
    }
    int tooltipsSeen = 0;
};

// --- the first place: its scenes, tutorials, info boxes and journal ---------------

class FirstPlaceScreensGlTest : public PlaceScreens<Location01Walk> {};

TEST_F(FirstPlaceScreensGlTest, EveryScreenOfTheFirstPlaceShowsItsTextsAndButtonsWhole) {
    BeginExploring(1);
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    // Each tutorial scroll as it unrolls: its text on the parchment.
    auto* controller = dynamic_cast<QLNGameplayTutorialController*>(gp->GetTutorialController());
    ASSERT_NE(controller, nullptr);
    for (const std::string& name : Named("scripts/locations/location01.lua", R"#(\{ "(tutorial_[a-z]+)")#")) {
        if (TutorialShown()) controller->Hide(nullptr, true);
        Frames(40);
        controller->Show(VO50::str(name.c_str()), VO50::TVec2(0.0f, 0.0f));
        ASSERT_TRUE(Await(
            "the scroll " + name, [&] { return !controller->IsBusy(); }, 300));
        Frames(30);
        const std::string screen = "location01 tutorial " + name;
        CheckScreen(screen);
        CheckTutorialScroll(*controller, screen);
    }
    controller->Hide(nullptr, true);
    data->record.tutorialsShown = 0xFFFFFFFFu;
    gp->SetStateWord(zvlib::Gameplay::kPlay);
    Frames(60);
    CheckScenes("scripts/locations/location01.lua", "location01");
    CheckInfoBoxes("scripts/locations/location01.lua", "location01");
    CheckJournal("location01");
    EXPECT_GT(tooltipsSeen, 3);
    // The pause over the play screen, as Escape brings it.
    ASSERT_NO_FATAL_FAILURE(UseFrontEnd());
    RunInMain(
        "gPaused = AskOnScroll('playpause', 'pausetitle', 'pausetext', "
        "{ { 'tomenu', 'tomenu' }, { 'resume', 'resume' } })");
    ASSERT_TRUE(AwaitScreen("playpause", "scrolldialog"));
    CheckScreen("location01 pause");
    ASSERT_TRUE(Press("resume"));
    EXPECT_TRUE(Await(
        "the pause closed", [&] { return TopName() == "location"; }, 100))
        << TopName();
}

// --- the front end: menu, options, help, players, the journey's parchment -------

class FrontEndScreensGlTest : public PlaceScreens<Location01Walk> {};

TEST_F(FrontEndScreensGlTest, EveryScreenOfTheFrontEndShowsItsTextsAndButtonsWhole) {
    BeginExploring(1);
    ASSERT_NO_FATAL_FAILURE(UseFrontEnd());
    RunInMain("gFrontEnd()");
    // The splash, skipped with a click once it shows.
    ASSERT_TRUE(Await(
        "the splash", [&] { return TopName() == "splash"; }, 300))
        << TopName();
    Frames(60);
    ClickPoint(VO50::TPoint(512, 384));
    ASSERT_TRUE(AwaitScreen("mainmenu", "menu"));
    CheckScreen("menu");
    struct Visit {
        const char* button;
        const char* modal;
        const char* window;
        const char* back;
    };
    for (const Visit& v : {Visit{"options", "options", "optionsscreen", "back"},
                           Visit{"helpscreen", "help", "helpwindow", "back"},
                           Visit{"changeplayer", "players", "playersscreen", "back"}}) {
        SCOPED_TRACE(v.modal);
        ASSERT_TRUE(AwaitScreen("mainmenu", "menu"));
        ASSERT_TRUE(Press(v.button));
        ASSERT_TRUE(AwaitScreen(v.modal, v.window));
        CheckScreen(v.modal);
        if (std::string(v.modal) == "help") {
            // The other pages of the help.
            for (int page = 2; page <= 4; ++page) {
                ASSERT_TRUE(Press("pageright"));
                ASSERT_TRUE(AwaitScreen("help", "helpwindow"));
                CheckScreen("help page " + std::to_string(page));
            }
        }
        ASSERT_TRUE(Press(v.back));
    }
    // "Play": the player chosen on the players screen, then the journey's
    // parchment asks.
    ASSERT_TRUE(AwaitScreen("mainmenu", "menu"));
    ASSERT_TRUE(Press("play"));
    if (Await(
            "the players screen", [&] { return ScreenReady("players", "playersscreen"); }, 300)) {
        Frames(20);
        ASSERT_TRUE(Press("button0"));
        Frames(10);
        CheckScreen("players, a player chosen");
        ASSERT_TRUE(Press("select"));
    }
    ASSERT_TRUE(AwaitScreen("journey", "scrolldialog"));
    CheckScreen("journey");
    ASSERT_TRUE(Press("cancel"));
    ASSERT_TRUE(AwaitScreen("mainmenu", "menu"));
    CheckScreen("menu with a player");
    // A player whose journey is saved: the parchment asks with three
    // answers, "Continue" first.
    ASSERT_EQ(Exec("SetCurrentLocation(2); SaveProfile()"), "");
    ASSERT_TRUE(Press("play"));
    ASSERT_TRUE(AwaitScreen("journey", "scrolldialog"));
    ASSERT_NE(Button("continue"), nullptr);
    CheckScreen("journey, a journey saved");
    ASSERT_TRUE(Press("cancel"));
    ASSERT_TRUE(AwaitScreen("mainmenu", "menu"));
    // A place whose story is not written yet: its stand-in over the map.
    RunInMain("EnterLocation(3)");
    ASSERT_TRUE(AwaitScreen("location", "scrolldialog"));
    CheckScreen("the stand-in of the third place");
    ASSERT_TRUE(Press("tomenu"));
    ASSERT_TRUE(AwaitScreen("mainmenu", "menu"));
    // A place whose script does not run: the scroll that says so.
    RunInMain("kLocationScripts[9] = 'scripts/locations/nothere.lua'; PlayLocation(9)");
    ASSERT_TRUE(AwaitScreen("placebroken", "scrolldialog"));
    CheckScreen("a place that cannot be played");
    ASSERT_TRUE(Press("tomenu"));
    ASSERT_TRUE(AwaitScreen("mainmenu", "menu"));
}

// "Add" on the players screen makes a player of the name typed in its
// field, and of nothing else: pressed on the field's first text ("New
// player", which only asks for a name) or on the name of a player there
// already, it makes none and says why under the field; a new name makes
// its player and the note goes.
TEST_F(FrontEndScreensGlTest, AddSaysWhyItMakesNoPlayer) {
    ASSERT_NO_FATAL_FAILURE(UseFrontEnd());
    RunInMain("ShowPlayers()");
    ASSERT_TRUE(AwaitScreen("players", "playersscreen"));
    VO50::TModalWindow* top = manager->GetTopModal();
    auto* note = VO50::WindowCast<VO50::TText>(top->FindChild("addnote", -1));
    auto* field = top->FindChild("newname", -1);
    ASSERT_NE(note, nullptr);
    ASSERT_NE(field, nullptr);
    // The light pixels of the note's row under the field.
    auto noteInk = [&] {
        const std::vector<uint32_t> px = Screen();
        int n = 0;
        for (int y = 470; y < 498; ++y)
            for (int x = 262; x < 762; ++x)
                if (Channel(px[size_t(y) * 1024 + size_t(x)], 16) > 180 &&
                    Channel(px[size_t(y) * 1024 + size_t(x)], 8) > 160)
                    ++n;
        return n;
    };
    EXPECT_LT(noteInk(), 20);
    struct Case {
        const char* typed;  // nullptr: the field as it opens
        const char* said;
        int players;
    };
    for (const Case& c : {Case{nullptr, "Type a name in the field, then press Add.", 1},
                          Case{"ANN", "There is a player of that name already.", 1}, Case{"Wren", "", 2}}) {
        SCOPED_TRACE(c.typed ? c.typed : "the field's first text");
        if (c.typed) {
            VO50::TRect r;
            field->GetScreenRect(r);
            ClickPoint(Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
            for (int i = 0; i < 16; ++i) PressKey(8, 8);
            for (const char* ch = c.typed; *ch; ++ch) PressKey(std::toupper(*ch), *ch);
        }
        ASSERT_TRUE(Press("add"));
        Frames(10);
        EXPECT_EQ(std::string(note->GetLabel().CStr()), c.said);
        EXPECT_EQ(Exec("assert(GetNumUsers() == " + std::to_string(c.players) + ", GetNumUsers())"), "");
        if (*c.said) {
            EXPECT_GT(noteInk(), 200);
            CheckScreen(std::string("players, Add refused: ") + c.said);
        } else {
            EXPECT_LT(noteInk(), 20);
        }
    }
    ASSERT_TRUE(Press("back"));
    EXPECT_TRUE(Await(
        "the players screen closed", [&] { return TopName() != "players"; }, 100));
}

// The players' names stand in the middle of the panel, under its centred
// heading: with no more players than names shown the list has no arrows at
// its side, and the names are not pushed aside by their room.
TEST_F(FrontEndScreensGlTest, ThePlayersNamesStandInTheMiddleOfThePanel) {
    ASSERT_EQ(Exec("CreateNewUser('Wren')"), "");
    ASSERT_NO_FATAL_FAILURE(UseFrontEnd());
    RunInMain("ShowPlayers()");
    ASSERT_TRUE(AwaitScreen("players", "playersscreen"));
    VO50::TModalWindow* top = manager->GetTopModal();
    VO50::TWindow* heading = top->FindChild("heading", -1);
    ASSERT_NE(heading, nullptr);
    const VO50::TRect h = heading->ScreenRect();
    const double middle = (h.left + h.right) / 2.0;
    ASSERT_NEAR(middle, 512.0, 1.0) << "the heading stands in the middle of the screen";
    const std::vector<uint32_t> px = Screen();
    for (const char* name : {"button0", "button1"}) {
        SCOPED_TRACE(name);
        VO50::TWindow* button = top->FindChild(name, -1);
        ASSERT_TRUE(button && button->IsShownInTree());
        // The name's cream ink on its face, inside the face's rim.
        const VO50::TRect r = button->ScreenRect();
        int left = kW, right = -1;
        for (int y = r.top + 10; y < r.bottom - 10; ++y)
            for (int x = r.left + 12; x < r.right - 12; ++x) {
                const uint32_t c = px[size_t(y) * kW + size_t(x)];
                if (Channel(c, 16) > 200 && Channel(c, 8) > 190 && Channel(c, 0) > 150) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        ASSERT_GE(right, left) << "no name drawn";
        EXPECT_NEAR((left + right + 1) / 2.0, middle, 2.0)
            << "the name's ink spans " << left << ".." << right;
    }
}

// --- the second place: its scenes, puzzles, info boxes, journal and dialog -------

class SecondPlaceScreensGlTest : public PlaceScreens<Location02Walk> {};

TEST_F(SecondPlaceScreensGlTest, EveryScreenOfTheSecondPlaceShowsItsTextsAndButtonsWhole) {
    BeginExploring(1);
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    CheckInfoBoxes("scripts/locations/location02.lua", "location02");
    CheckJournal("location02");
    // The dialog that gives a magic.
    gp->GetLocationScript()->DoLuaString("ShowMagicConversation('ysolde_air_3', 'magic_air')");
    if (Await(
            "the magic dialog", [&] { return Dialog().GetState() == MagicDialog::kOpen; }, 600)) {
        Frames(30);
        CheckScreen("location02 magic dialog");
        CloseBoxes();
    }
    // Every scene, the puzzles among them.
    CheckScenes("scripts/locations/location02.lua", "location02");
    EXPECT_GT(tooltipsSeen, 3);
}

}  // namespace
}  // namespace velmora::test
