// The journal window over the real window script: opening as one flying
// picture (fade and move over the intro, scale and turn over the outro),
// the tab it opens on, tab switches and presses that change nothing, the
// two ways of closing, the magic tab ending it, a picture that cannot be
// made, the saved block, and its Lua names.

#include "game/journal/GameplayJournal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/foundation/TPlatformEvent.h"
#include "core/foundation/TTask.h"
#include "core/platform/TPlatform.h"
#include "core/render/TSprite.h"
#include "core/script/lua/TMessage.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "game/base/ConversationLogFile.h"
#include "game/journal/JournalGoalsTab.h"
#include "game/journal/JournalMagicTab.h"
#include "game/journal/JournalMapTab.h"
#include "game/journal/JournalTabButton.h"
#include "game/magic/JournalMagicTopGem.h"
#include "game/magic/MagicBoard.h"
#include "game/screens/MagicHelpScreen.h"
#include "lib/frame/TM_Transform.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/ProgressBar.h"
#include "lib/widgets/TextObject.h"
#include "tests/game/journal/JournalGlSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;

uint32_t Brown(uint32_t, uint32_t) {
    return 0xFF604020u;
}
uint32_t Blue(uint32_t, uint32_t) {
    return 0xFF0000FFu;
}
uint32_t Red(uint32_t, uint32_t) {
    return 0xFFFF0000u;
}
uint32_t Grey(uint32_t, uint32_t) {
    return 0xFF808080u;
}

struct Counter {
    Counter() {
        record.owner = this;
        record.function = [](void* owner, int) { ++static_cast<Counter*>(owner)->calls; };
    }
    JournalCallback record;
    int calls = 0;
};

class JournalWindowTest : public JournalGl {
protected:
    void SetUp() override {
        JournalGl::SetUp();
        manager->RegisterWindowType("TabButton", &JournalTabButton::Create);
        manager->RegisterWindowType("GameplayJournal", &GameplayJournal::Create);
        world->AddPng("journal_bg.png", 800, 600, Brown);
        world->AddPng("map.png", 200, 100, Blue);
        world->AddPng("marker.png", 10, 10, Red);
        world->AddPng("button.png", 30, 30, Grey);
        AddText("fx/here.lua", "gActive = 0\nSetNumParticles(4)\nfunction Update(seconds) end\n");
        AddText("scripts/journalmap.lua",
                "journalmap = { particles = 'fx/here.lua', map = { image = 'map.png', x = 300, y = 300 },"
                " locations = { location00 = { image = 'marker.png', x = 250, y = 300 },"
                " location01 = { image = 'marker.png', x = 350, y = 300 } } }");
    }
    static std::string Button(const std::string& kind, const std::string& name, int x) {
        return kind + " { name = '" + name + "', x = " + std::to_string(x) +
               ", y = 700, w = 30, h = 30, images = { { image = 'button.png' } } }, ";
    }
    GameplayJournal* Make(int w = 1024, int h = 768, const std::string& scrimMax = "1",
                          const std::string& under = "") {
        const std::string f = "font = { 'fonts/default.mvec', 10, { 1, 1, 1, 1 } }";
        const std::string table =
            "GameplayJournal { name = 'journal', x = 0, y = 0, w = " + std::to_string(w) +
            ", h = " + std::to_string(h) +
            ", timeintro = 300, timeoutro = 600, disabledx = 512, disabledy = 384, enabledx = 900,"
            " enabledy = 700, skipbuttonmaxtime = 1000, image = 'journal_bg.png', scrimmax = " +
            scrimMax +
            ","
            " skiptimerbar = {},"
            " goalstab = { fadetime = 100, currentlocation = 2,"
            "   textleftheader = { x = 150, y = 120, w = 300, h = 30, " +
            f +
            " },"
            "   textrightheader = { x = 560, y = 120, w = 300, h = 30, " +
            f +
            " },"
            "   textleft = { x = 150, y = 200, w = 300, h = 300, " +
            f +
            " },"
            "   textright = { x = 560, y = 200, w = 300, h = 300, " +
            f +
            " } },"
            " maptab = { fadetime = 100, currentlocation = 1, mapinfo = 'scripts/journalmap.lua' },"
            " magictab = gMagicTab, " +
            Button("Button", "closebutton", 900) + Button("Button", "helpbutton", 860) +
            Button("Button", "puzzleskip", 820) + Button("Button", "leftbutton", 100) +
            Button("Button", "rightbutton", 140) + Button("TabButton", "magictab", 300) +
            Button("TabButton", "goalstab", 340) + Button("TabButton", "maptab", 380) + " }";
        // The magic tab's own test description (its pictures are not served:
        // the page draws without them).
        EXPECT_EQ(Exec("gMagicTab = dofile('" + std::string(ZV_TEST_DATA_DIR) + "/magic/magictab.lua')"), "");
        EXPECT_EQ(Exec("PushModal('play'); MakeDialog { " + under + table + " }"), "");
        TModalWindow* top = manager->GetTopModal();
        return top ? WindowCast<GameplayJournal>(top->FindChild("journal", -1)) : nullptr;
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            FrameAt(now += 20);
            world->manager.Update();
        }
    }
    std::vector<uint32_t> Screen() {
        world->manager.Update();
        EXPECT_TRUE(manager->Draw());
        return world->ReadScreen(kW, kH);
    }
    static bool Shown(TWindow* w) { return w && (w->GetFlags() & kWindowVisible); }
    void Open(GameplayJournal* journal, int tab) {
        journal->Open({}, {}, {}, 5, tab, false, &closed.record, &puzzleDone.record);
    }

    uint32_t now = 16;
    Counter closed, puzzleDone;
};

TEST_F(JournalWindowTest, OpensAsAFlyingPictureOnGoalsWithoutTheEarthMagicAndSwitchesAndCloses) {
    QLNPlayerData::Instance()->record.magicsOwned = 0;
    GameplayJournal* journal = Make();
    ASSERT_NE(journal, nullptr);
    EXPECT_FALSE(Shown(journal));
    EXPECT_EQ(journal->GetActiveTab(), 2);

    Open(journal, 3);  // the magic tab asked for, the earth magic not owned
    EXPECT_EQ(journal->GetMode(), GameplayJournal::kOpening);
    EXPECT_EQ(journal->GetActiveTab(), 2);
    ASSERT_TRUE(journal->GetPictureSprite()->GetTexture());
    Frames(1);
    EXPECT_EQ(journal->GetMode(), GameplayJournal::kAnimating);
    EXPECT_TRUE(Shown(journal));
    // At 300 ms the fade and the move are done, the scale and turn are not.
    Frames(16);
    zvlib::TM_Transform2D* picture = journal->GetPictureTransform();
    EXPECT_FLOAT_EQ(picture->GetAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(picture->GetX(), 512.0f);
    EXPECT_LT(picture->GetScaleX(), 1.0f);
    EXPECT_EQ(journal->GetMode(), GameplayJournal::kAnimating);
    Frames(16);
    EXPECT_EQ(journal->GetMode(), GameplayJournal::kOpen);
    EXPECT_FLOAT_EQ(picture->GetScaleX(), 1.0f);
    EXPECT_TRUE(Shown(journal->FindChild("closebutton", -1)));
    EXPECT_TRUE(Shown(journal->FindChild("goalstab", -1)));
    EXPECT_FALSE(Shown(journal->FindChild("magictab", -1)));  // no magic owned
    EXPECT_FALSE(Shown(journal->FindChild("puzzleskip", -1)));

    // Open: the background under the live goals page, the buttons drawn.
    auto px = Screen();
    EXPECT_EQ(At(px, 200, 500), 0x604020u);
    EXPECT_EQ(At(px, 905, 705), 0x808080u);
    int text = 0;
    for (int y = 120; y < 150; ++y)
        for (int x = 150; x < 450; ++x) text += At(px, x, y) != 0x604020u;
    EXPECT_GT(text, 10);                     // the header "Header two"... or its missing-text marker
    EXPECT_NE(At(px, 300, 300), 0x0000FFu);  // the map is not shown

    // The goals tab is shown already: its button changes nothing.
    ASSERT_EQ(Exec("TabGoalsButtonPressed()"), "");
    EXPECT_FALSE(journal->IsSwitching());
    // To the map; a press during the switch changes nothing.
    ASSERT_EQ(Exec("TabMapButtonPressed()"), "");
    EXPECT_TRUE(journal->IsSwitching());
    ASSERT_EQ(Exec("TabGoalsButtonPressed()"), "");
    Frames(15);
    EXPECT_FALSE(journal->IsSwitching());
    EXPECT_EQ(journal->GetActiveTab(), 1);
    px = Screen();
    EXPECT_EQ(At(px, 300, 280), 0x0000FFu);  // the map
    EXPECT_EQ(At(px, 250, 300), 0xFF0000u);  // the first location's marker
    EXPECT_EQ(At(px, 350, 300), 0x0000FFu);  // the second, not reached, hidden

    // Closing with true: the picture flies off, the play screen is told once.
    ASSERT_EQ(Exec("JournalCloseButtonPressed(true)"), "");
    EXPECT_EQ(journal->GetMode(), GameplayJournal::kAnimating);
    EXPECT_FALSE(Shown(journal->FindChild("closebutton", -1)));
    Frames(35);
    EXPECT_EQ(journal->GetMode(), GameplayJournal::kClosed);
    EXPECT_EQ(closed.calls, 1);
    EXPECT_EQ(puzzleDone.calls, 0);
    EXPECT_FALSE(Shown(journal));
    EXPECT_TRUE(journal->GetMapTab()->locationSprites.empty());  // let go while closed
}

TEST_F(JournalWindowTest, OpensOnTheMagicTabWithItsSkipBarAndTheMagicTabEndsIt) {
    QLNPlayerData::Instance()->record.magicsOwned = 1;
    GameplayJournal* journal = Make();
    ASSERT_NE(journal, nullptr);
    Open(journal, 3);
    Frames(40);
    ASSERT_EQ(journal->GetMode(), GameplayJournal::kOpen);
    EXPECT_EQ(journal->GetActiveTab(), 3);
    EXPECT_TRUE(Shown(journal->FindChild("magictab", -1)));
    EXPECT_TRUE(Shown(journal->FindChild("puzzleskip", -1)));
    EXPECT_TRUE(Shown(journal->FindChild("helpbutton", -1)));
    EXPECT_FALSE(journal->GetSkipTimerBar()->hidden);
    EXPECT_GT(journal->GetSkipTimerBar()->GetFill(), 0.0f);

    // Closing with false from the magic tab's finale (the tab closing, as
    // its finale leaves it): the window stays shown, the tabs draw live,
    // nobody is told; the magic tab ends it later.
    journal->GetMagicTab()->state = JournalMagicTab::kClosing;
    ASSERT_EQ(Exec("JournalCloseButtonPressed(false)"), "");
    Frames(35);
    EXPECT_EQ(journal->GetMode(), GameplayJournal::kClosed);
    EXPECT_TRUE(Shown(journal));
    EXPECT_TRUE(journal->TabsLive());
    EXPECT_EQ(closed.calls, 0);
    journal->GetMagicTab()->puzzleSolved = true;
    journal->GetMagicTab()->ReportDone();
    EXPECT_EQ(puzzleDone.calls, 1);
    EXPECT_EQ(closed.calls, 1);
    EXPECT_FALSE(Shown(journal));
    // Each is called at most once.
    journal->GetMagicTab()->Open({}, {}, 5, false, nullptr);
    journal->GetMagicTab()->ReportDone();
    EXPECT_EQ(puzzleDone.calls, 1);
    EXPECT_EQ(closed.calls, 1);
}

// Closed with its close button (true) while the magic tab shows, the
// journal does not tell the play screen at the end of its flight: the tabs
// draw on live while the magic tab flies its pentagram home, and the magic
// tab ends the journal.
TEST_F(JournalWindowTest, ClosedFromTheMagicTabTheTabsDrawOnAndTheMagicTabEndsIt) {
    QLNPlayerData::Instance()->record.magicsOwned = 1;
    GameplayJournal* journal = Make();
    ASSERT_NE(journal, nullptr);
    Open(journal, 3);
    Frames(40);
    ASSERT_EQ(journal->GetMode(), GameplayJournal::kOpen);
    ASSERT_EQ(journal->GetActiveTab(), 3);
    ASSERT_EQ(Exec("JournalCloseButtonPressed(true)"), "");
    EXPECT_EQ(journal->GetMode(), GameplayJournal::kAnimating);
    EXPECT_TRUE(journal->TabsLive());
    EXPECT_EQ(journal->GetMagicTab()->state, JournalMagicTab::kClosing);
    Frames(5);
    EXPECT_TRUE(Shown(journal));
    EXPECT_EQ(closed.calls, 0);
    // The magic tab's flight home ends it, once.
    Frames(35);
    EXPECT_EQ(closed.calls, 1);
    EXPECT_EQ(puzzleDone.calls, 0);
    EXPECT_FALSE(Shown(journal));
    EXPECT_EQ(journal->GetMode(), GameplayJournal::kClosed);
}

// A close from the script while a solved board drains or its pentagram
// flies home gives the board's charge as the finale would have, once; a
// clean end that gave it first (GiveSolvedChargeNow) leaves the close none
// to give. A board not solved gives none.
TEST_F(JournalWindowTest, AClosedJournalGivesASolvedBoardsChargeOnce) {
    struct Case {
        const char* what;
        int state;
        bool solved;
        bool givenFirst;
        int charges;
    };
    const Case cases[] = {
        {"a board at rest", JournalMagicTab::kIdle, false, false, 0},
        {"a solved board draining", JournalMagicTab::kSolved, true, false, 1},
        {"a solved board's finale flying", JournalMagicTab::kFinale, true, false, 1},
        {"a solved board's charge given by a clean end", JournalMagicTab::kSolved, true, true, 1},
    };
    QLNPlayerData::Instance()->record.magicsOwned = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closed.calls = puzzleDone.calls = 0;
        GameplayJournal* journal = Make();
        ASSERT_NE(journal, nullptr);
        Open(journal, 3);
        Frames(40);
        ASSERT_EQ(journal->GetMode(), GameplayJournal::kOpen);
        JournalMagicTab* tab = journal->GetMagicTab();
        tab->state = c.state;
        tab->puzzleSolved = c.solved;
        if (c.givenFirst) {
            EXPECT_TRUE(journal->GiveSolvedChargeNow());
            EXPECT_FALSE(journal->GiveSolvedChargeNow());
            EXPECT_EQ(puzzleDone.calls, 1);
        }
        ASSERT_EQ(Exec("JournalCloseButtonPressed(true)"), "");
        Frames(60);
        EXPECT_EQ(journal->GetMode(), GameplayJournal::kClosed);
        EXPECT_EQ(closed.calls, 1);
        EXPECT_EQ(puzzleDone.calls, c.charges);
        ASSERT_EQ(Exec("PopModal('play')"), "");
        Frames(2);
    }
}

// Paused, the journal holds its skip timer bar where it is and the skip
// button stays disabled; resumed, the bar fills on and enables it.
TEST_F(JournalWindowTest, APausedJournalHoldsItsSkipTimerBar) {
    QLNPlayerData::Instance()->record.magicsOwned = 1;
    GameplayJournal* journal = Make();
    ASSERT_NE(journal, nullptr);
    Open(journal, 3);
    Frames(35);
    ASSERT_EQ(journal->GetMode(), GameplayJournal::kOpen);
    Frames(10);
    const float fill = journal->GetSkipTimerBar()->GetFill();
    ASSERT_GT(fill, 0.0f);
    ASSERT_LT(fill, 1.0f);
    auto* skip = WindowCast<zvlib::KTButton>(journal->FindChild("puzzleskip", -1));
    ASSERT_TRUE(skip);
    ASSERT_TRUE(skip->IsDisabled());
    journal->Pause();
    Frames(100);
    EXPECT_EQ(journal->GetSkipTimerBar()->GetFill(), fill);
    EXPECT_TRUE(skip->IsDisabled());
    journal->Resume();
    Frames(60);
    EXPECT_EQ(journal->GetSkipTimerBar()->GetFill(), 1.0f);
    EXPECT_FALSE(skip->IsDisabled());
}

// The scrim behind the flying picture darkens what lies under the journal
// by the picture's alpha times "scrimmax": read at a corner the shrunken
// picture does not cover, once the opening fade is over.
TEST_F(JournalWindowTest, TheScrimDarkensByScrimMax) {
    world->AddPng("white.png", 1024, 768, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    struct Case {
        const char* scrimMax;
        int grey;
    };
    for (const Case c : {Case{"0", 255}, Case{"0.5", 127}, Case{"1", 0}}) {
        SCOPED_TRACE(c.scrimMax);
        GameplayJournal* journal =
            Make(1024, 768, c.scrimMax, "Bitmap { name = 'under', x = 0, y = 0, image = 'white.png' }, ");
        ASSERT_NE(journal, nullptr);
        Open(journal, 2);
        Frames(16);  // 320 ms: faded in, still small
        ASSERT_EQ(journal->GetMode(), GameplayJournal::kAnimating);
        ASSERT_FLOAT_EQ(journal->GetPictureTransform()->GetAlpha(), 1.0f);
        const auto px = Screen();
        const uint32_t corner = At(px, 20, 20);
        EXPECT_NEAR(int((corner >> 16) & 0xFF), c.grey, 2) << std::hex << corner;
        EXPECT_NEAR(int(corner & 0xFF), c.grey, 2) << std::hex << corner;
        ASSERT_EQ(Exec("PopModal('play')"), "");
        Frames(2);
    }
}

// The picture is rendered when the journal opens; the time that takes is
// not a frame step: the frame after the opening starts the library clock
// afresh instead of counting the whole wait.
TEST_F(JournalWindowTest, RenderingThePictureIsNotCountedAsAFrameStep) {
    GameplayJournal* journal = Make();
    ASSERT_NE(journal, nullptr);
    Frames(2);
    ASSERT_EQ(Clock().delta, 20);
    now += 5000;  // the picture takes long to render
    facade->SetTime(now);
    Open(journal, 2);
    Frames(1);
    EXPECT_EQ(Clock().delta, 0);
    Frames(1);
    EXPECT_EQ(Clock().delta, 20);
    // The opening has not jumped ahead: 20 ms of a 300 ms fade.
    EXPECT_LT(journal->GetPictureTransform()->GetAlpha(), 0.5f);
}

TEST_F(JournalWindowTest, WithoutAPictureTheJournalTriesAgainThenOpensWithoutIt) {
    // Wider than any texture the device makes.
    GameplayJournal* journal = Make(20000, 768);
    ASSERT_NE(journal, nullptr);
    Open(journal, 2);
    EXPECT_NE(Log().find("ERROR:Failed creating texture for GameplayJournal::CreateTextures()!"),
              std::string::npos);
    EXPECT_EQ(journal->GetMode(), GameplayJournal::kOpening);
    Frames(1);
    EXPECT_EQ(journal->GetMode(), GameplayJournal::kOpening);
    Frames(GameplayJournal::kMaxPictureAttempts);
    EXPECT_EQ(journal->GetMode(), GameplayJournal::kOpen);
    EXPECT_TRUE(Shown(journal));
    EXPECT_TRUE(Shown(journal->FindChild("closebutton", -1)));
    EXPECT_NE(Log().find("GameplayJournal: no picture after 3 attempts"), std::string::npos);
}

TEST_F(JournalWindowTest, AJournalWithoutAPictureStillClosesAtOnceAndTellsThePlayScreen) {
    GameplayJournal* journal = Make(20000, 768);
    ASSERT_NE(journal, nullptr);
    Open(journal, 2);
    Frames(GameplayJournal::kMaxPictureAttempts + 1);
    ASSERT_EQ(journal->GetMode(), GameplayJournal::kOpen);
    // No picture to fly away: the journal closes without the flight.
    ASSERT_EQ(Exec("JournalCloseButtonPressed(true)"), "");
    EXPECT_EQ(journal->GetMode(), GameplayJournal::kClosed);
    EXPECT_EQ(closed.calls, 1);
    EXPECT_FALSE(Shown(journal));
    EXPECT_FALSE(Shown(journal->FindChild("closebutton", -1)));
    EXPECT_NE(Log().find("GameplayJournal: no picture to fly away; the journal closes at once"),
              std::string::npos);
    Frames(35);
    EXPECT_EQ(closed.calls, 1);
}

TEST_F(JournalWindowTest, TheSavedBlockIsTheTabsBytesAndTheNamesGoWithTheJournal) {
    GameplayJournal* journal = Make();
    ASSERT_NE(journal, nullptr);
    std::vector<uint8_t> bytes;
    journal->GetMagicTab()->SaveState(bytes);
    journal->GetGoalsTab()->SaveState(bytes);
    journal->GetMapTab()->SaveState(bytes);
    EXPECT_EQ(int(bytes.size()), journal->GetMagicTab()->GetStateSize());
    journal->LoadState(bytes.data());
    std::vector<uint8_t> again;
    journal->GetMagicTab()->SaveState(again);
    EXPECT_EQ(again, bytes);

    ASSERT_EQ(Exec("assert(JournalCloseButtonPressed and TabMapButtonPressed and JournalSkipButtonPressed)"),
              "");
    ASSERT_EQ(Exec("PopModal('play')"), "");
    Frames(2);
    EXPECT_EQ(Exec("assert(JournalCloseButtonPressed == nil and TabMapButtonPressed == nil)"), "");
}

}  // namespace
}  // namespace velmora::test

namespace velmora::test {
namespace {

// The game's own journal: its description, pictures, map script and texts
// as the program ships them.
class GameJournalTest : public JournalWindowTest {
protected:
    void SetUp() override {
        JournalWindowTest::SetUp();
        const std::filesystem::path assets = std::filesystem::path(ZV_SOURCE_DIR) / "assets";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(assets))
            if (entry.is_regular_file())
                AddFile(std::filesystem::relative(entry.path(), assets).generic_string(), entry.path());
        ASSERT_TRUE(strings.LoadFile("strings.xml"));
        manager->RegisterWindowType("MagicHelpWindow", &MagicHelpScreen::Create);
        // The scripts' dofile reads the program's files: here the test runs
        // the files they name itself, the game's pointers and the magic tab.
        ASSERT_EQ(Exec(ReadText(assets / "scripts/cursors.lua")), "");
        ASSERT_EQ(Exec(ReadText(assets / "scripts/journal/magictab.lua")), "");
        ASSERT_EQ(Exec("dofile = function() end"), "");
        // The front end's shared pieces (fonts, panel, buttons) the journal's
        // help is made of; the file only defines them.
        ASSERT_EQ(Exec(ReadText(assets / "scripts/mainloop.lua")), "");
        ASSERT_EQ(Exec(ReadText(assets / "scripts/journal/journal.lua")), "");
    }
    static std::string ReadText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The game's journal at a place (the first by default), shown open on a
    // tab; reason: the magic the opening is about (5 none).
    GameplayJournal* OpenGame(int tab, int reason = 5, int location = 1) {
        EXPECT_EQ(Exec("PushModal('play'); MakeDialog { JournalWindow(" + std::to_string(location) + ") }"),
                  "");
        TModalWindow* top = manager->GetTopModal();
        auto* journal = top ? WindowCast<GameplayJournal>(top->FindChild("journal", -1)) : nullptr;
        if (!journal) return nullptr;
        journal->Open({}, {}, {}, reason, tab, reason != 5, &closed.record, &puzzleDone.record);
        Frames(40);
        EXPECT_EQ(journal->GetMode(), GameplayJournal::kOpen);
        return journal;
    }
    TWindow* Find(const char* window) {
        TModalWindow* top = manager->GetTopModal();
        return top ? top->FindChild(window, -1) : nullptr;
    }
    TRect Rect(const char* window) {
        TWindow* w = Find(window);
        return w ? w->ScreenRect() : TRect();
    }
    // A press and its release at a point of the screen, as the mouse gives
    // them, and the frames after it.
    void Click(int x, int y, int frames = 40) {
        TPlatformEvent down;
        down.type = kEventMouseDown;
        down.x = x;
        down.y = y;
        TPlatformEvent up = down;
        up.type = kEventMouseUp;
        manager->HandleEvent(&down);
        manager->HandleEvent(&up);
        manager->ProcessMessages();
        Frames(frames);
    }
    // Whether anything of a window is drawn: its rectangle on screen against
    // the same frame with the window left out, as what lies under it.
    bool Drawn(const char* name) {
        TWindow* w = Find(name);
        if (!w) return false;
        // A frame drawn and one updated after it, as the program runs them:
        // the tabs fit their arrows to what they last drew.
        Screen();
        Frames(1);
        const uint32_t flags = w->GetFlags();
        w->SetFlags(flags & ~uint32_t(kWindowVisible));
        const auto bare = Screen();
        w->SetFlags(flags);
        const auto shown = Screen();
        const TRect r = w->ScreenRect();
        int differing = 0;
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, kH); ++y)
            for (int x = std::max(r.left, 0); x < std::min(r.right, kW); ++x)
                for (int shift : {0, 8, 16})
                    if (std::abs(int((At(bare, x, y) >> shift) & 0xFF) -
                                 int((At(shown, x, y) >> shift) & 0xFF)) > 6) {
                        ++differing;
                        break;
                    }
        return differing > 20;
    }
    // Pixels of the rectangle within tol of the colour in each channel.
    static int Count(const std::vector<uint32_t>& px, const TRect& r, uint32_t rgb, int tol) {
        int n = 0;
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, kH); ++y)
            for (int x = std::max(r.left, 0); x < std::min(r.right, kW); ++x) {
                const uint32_t p = At(px, x, y);
                bool near = true;
                for (int shift : {0, 8, 16})
                    near = near && std::abs(int((p >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) <= tol;
                n += near;
            }
        return n;
    }
    // Which way a page arrow's picture points, as drawn on its button (-1
    // left, 1 right, 0 unclear): its ink is a triangle whose base, its
    // tallest column, is opposite its tip. Read on the disc's upper part,
    // where the page (light) lies behind both arrows (the book's dark cover
    // begins 2 pixels above their middles): the ink is the darker half of
    // what is seen there.
    static int Pointing(const std::vector<uint32_t>& px, const TRect& button) {
        const int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
        const auto inside = [&](int x, int y) {
            return y < cy - 3 && (x - cx) * (x - cx) + (y - cy) * (y - cy) < 14 * 14;
        };
        const auto red = [&](int x, int y) { return int((At(px, x, y) >> 16) & 0xFF); };
        int lo = 255, hi = 0;
        for (int y = cy - 14; y < cy - 3; ++y)
            for (int x = cx - 14; x <= cx + 14; ++x)
                if (inside(x, y)) {
                    lo = std::min(lo, red(x, y));
                    hi = std::max(hi, red(x, y));
                }
        if (hi - lo < 30) return 0;
        std::vector<int> heights;
        for (int x = cx - 14; x <= cx + 14; ++x) {
            int h = 0;
            for (int y = cy - 14; y < cy - 3; ++y) h += inside(x, y) && red(x, y) < (lo + hi) / 2;
            heights.push_back(h);
        }
        int first = 0, last = int(heights.size()) - 1;
        while (first < last && heights[size_t(first)] == 0) ++first;
        while (last > first && heights[size_t(last)] == 0) --last;
        if (last - first < 6) return 0;
        const int left = heights[size_t(first + 2)], right = heights[size_t(last - 2)];
        return left > right ? 1 : (right > left ? -1 : 0);
    }
};

TEST_F(GameJournalTest, TheGamesJournalOpensOnItsOwnPagesAndMap) {
    QLNPlayerData::Instance()->record.magicsOwned = 1;
    QLNPlayerData::Instance()->record.currentLocation = 1;
    ASSERT_EQ(Exec("PushModal('play'); MakeDialog { JournalWindow(2) }"), "");
    TModalWindow* top = manager->GetTopModal();
    auto* journal = top ? WindowCast<GameplayJournal>(top->FindChild("journal", -1)) : nullptr;
    ASSERT_NE(journal, nullptr);
    Open(journal, 2);
    Frames(40);
    ASSERT_EQ(journal->GetMode(), GameplayJournal::kOpen);
    auto px = Screen();
    // Parchment on both pages, the dark desk at the corner, the goals text
    // (the location's entry) in ink on the left page.
    const uint32_t page = At(px, 300, 650), desk = At(px, 4, 4);
    EXPECT_GT(int((page >> 16) & 0xFF), 200) << std::hex << page;
    EXPECT_LT(int((desk >> 16) & 0xFF), 80) << std::hex << desk;
    int ink = 0;
    for (int y = 140; y < 260; ++y)
        for (int x = 70; x < 470; ++x) ink += int((At(px, x, y) >> 16) & 0xFF) < 120;
    EXPECT_GT(ink, 200);
    EXPECT_EQ(Log().find("not found"), std::string::npos) << Log();

    ASSERT_EQ(Exec("TabMapButtonPressed()"), "");
    Frames(30);
    ASSERT_EQ(journal->GetActiveTab(), 1);
    px = Screen();
    // The map's sea in the north-west corner, and the two reached seals.
    const uint32_t sea = At(px, 512 - 360 + 20, 396 - 235 + 20);
    EXPECT_GT(int(sea & 0xFF), int((sea >> 16) & 0xFF)) << std::hex << sea;
    ASSERT_EQ(journal->GetMapTab()->locationSprites.size(), 7u);
    str label;
    EXPECT_TRUE(journal->GetMapTab()->GetLocationHeaderAt(TPoint(512 - 360 + 236, 396 - 235 + 262), label));
    EXPECT_STREQ(label.CStr(), "locationheader02");

    ASSERT_EQ(Exec("TabMagicButtonPressed()"), "");
    Frames(30);
    EXPECT_EQ(journal->GetActiveTab(), 3);
    ASSERT_EQ(Exec("JournalCloseButtonPressed(true)"), "");
    Frames(60);
    EXPECT_FALSE(Shown(journal));
}

// The goals pages: each heading stands on its own page, centred on it, and
// below the ribbon bookmarks that hang over the right page's top.
TEST_F(GameJournalTest, TheHeadingsStandOnTheirPagesBelowTheBookmarks) {
    QLNPlayerData::Instance()->record.magicsOwned = 1;
    GameplayJournal* journal = OpenGame(2);
    ASSERT_NE(journal, nullptr);
    const auto px = Screen();
    // The headings' ink (0.42, 0.12, 0.06); the left page runs from 37 to
    // 507, the right one from 517 to 987, the spine between them.
    const uint32_t heading = 0x6B1F0F;
    const TRect band{0, 110, kW, 160};
    const int left = Count(px, TRect{37, band.top, 507, band.bottom}, heading, 12);
    const int right = Count(px, TRect{517, band.top, 987, band.bottom}, heading, 12);
    EXPECT_GT(left, 100);
    EXPECT_GT(right, 100);
    EXPECT_EQ(Count(px, TRect{0, band.top, 37, band.bottom}, heading, 12), 0);
    EXPECT_EQ(Count(px, TRect{500, band.top, 524, band.bottom}, heading, 12), 0);
    // Centred: as much of each heading left of its page's middle as right.
    const int leftHalf = Count(px, TRect{37, band.top, 272, band.bottom}, heading, 12);
    const int rightHalf = Count(px, TRect{517, band.top, 752, band.bottom}, heading, 12);
    EXPECT_NEAR(leftHalf, left - leftHalf, left / 4);
    EXPECT_NEAR(rightHalf, right - rightHalf, right / 4);
    // No ribbon over a heading: the tab buttons end above the band.
    for (const char* tab : {"magictab", "goalstab", "maptab"}) EXPECT_LE(Rect(tab).bottom, band.top) << tab;
}

// The page arrows are drawn only where a press turns a page, each pointing
// the way it turns, and a press anywhere on a drawn arrow turns its page:
// on the goals pages, back from the last and forward from the first; never
// on the map or the magic tab, and not on a main page with no page before
// it.
TEST_F(GameJournalTest, ThePageArrowsAreDrawnOnlyWhereAPressTurnsAPage) {
    PlayerDataRecord& record = QLNPlayerData::Instance()->record;
    record.magicsOwned = 1;
    record.currentLocation = 1;
    record.tutorialsShown = 0xFFFFFFFFu;
    record.forFunDialogShown = 1;
    const str log = QLNPlayerData::Instance()->GetCurrentUserDialogText();
    ASSERT_TRUE(ConversationLogFile::Create(log));
    ASSERT_TRUE(ConversationLogFile::AppendBlock(
        log, {{0, "loc01_brannoc_welcome_1"}, {0, "loc01_brannoc_welcome_2"}}));
    GameplayJournal* journal = OpenGame(2, 5, 2);
    ASSERT_NE(journal, nullptr);
    ASSERT_EQ(Start("while true do WaitForMessage() end"), 0);
    JournalGoalsTab* goals = journal->GetGoalsTab();
    ASSERT_EQ(goals->pages.size(), 2u);
    const auto arrows = [&] { return std::make_pair(Drawn("leftbutton"), Drawn("rightbutton")); };
    using Seen = std::pair<bool, bool>;
    const TRect left = Rect("leftbutton"), right = Rect("rightbutton");
    const int leftX = (left.left + left.right) / 2, leftY = (left.top + left.bottom) / 2;
    const int rightX = (right.left + right.right) / 2, rightY = (right.top + right.bottom) / 2;

    // The last page: back only.
    EXPECT_EQ(arrows(), Seen(true, false));
    EXPECT_EQ(Pointing(Screen(), left), -1);
    Click(rightX, rightY);
    EXPECT_EQ(goals->currentPage, 1);
    Click(leftX, leftY);
    EXPECT_EQ(goals->currentPage, 0);
    // The first page: forward only, and the place of the back arrow turns
    // nothing; the forward arrow answers on its picture's edge too.
    EXPECT_EQ(arrows(), Seen(false, true));
    EXPECT_EQ(Pointing(Screen(), right), 1);
    Click(leftX, leftY);
    EXPECT_EQ(goals->currentPage, 0);
    Click(rightX - 16, rightY + 4);
    EXPECT_EQ(goals->currentPage, 1);
    EXPECT_EQ(arrows(), Seen(true, false));

    // Neither on the map nor on the magic tab, where a press at their
    // places turns no page behind them.
    for (const char* tab : {"TabMapButtonPressed()", "TabMagicButtonPressed()"}) {
        ASSERT_EQ(Exec(tab), "");
        Frames(40);
        EXPECT_EQ(arrows(), Seen(false, false)) << tab;
        Click(leftX, leftY);
        EXPECT_EQ(goals->currentPage, 1) << tab;
    }
    ASSERT_EQ(Exec("TabGoalsButtonPressed()"), "");
    Frames(40);
    EXPECT_EQ(arrows(), Seen(true, false));
    ASSERT_EQ(Exec("JournalCloseButtonPressed(true)"), "");
    Frames(60);
    ASSERT_EQ(Exec("PopModal('play')"), "");

    // Opened on the magic tab: none until the goals are shown.
    journal = OpenGame(3, 5, 2);
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(arrows(), Seen(false, false));
    Click(leftX, leftY);
    EXPECT_EQ(journal->GetGoalsTab()->currentPage, 1);
    ASSERT_EQ(Exec("JournalCloseButtonPressed(true)"), "");
    Frames(60);
    ASSERT_EQ(Exec("PopModal('play')"), "");

    // The main page alone: at the first place, and at the second when the
    // log of the first is gone.
    ASSERT_TRUE(ConversationLogFile::Remove(log));
    for (int place : {1, 2}) {
        record.currentLocation = uint32_t(place - 1);
        journal = OpenGame(2, 5, place);
        ASSERT_NE(journal, nullptr);
        ASSERT_EQ(journal->GetGoalsTab()->pages.size(), 1u);
        EXPECT_EQ(arrows(), Seen(false, false)) << place;
        Click(leftX, leftY);
        EXPECT_EQ(journal->GetGoalsTab()->currentPage, 0) << place;
        ASSERT_EQ(Exec("JournalCloseButtonPressed(true)"), "");
        Frames(60);
        ASSERT_EQ(Exec("PopModal('play')"), "");
    }
}

// An arrow while the goals come back from another tab (its Lua function,
// or a press where the back arrow will be): the page waits for the journal's
// fade, the journal's buttons come back with it and its close button takes
// a press; once the goals are shown the arrows turn their pages.
TEST_F(GameJournalTest, AnArrowWhileTheGoalsComeBackLeavesTheJournalItsButtons) {
    PlayerDataRecord& record = QLNPlayerData::Instance()->record;
    record.magicsOwned = 1;
    record.currentLocation = 1;
    record.tutorialsShown = 0xFFFFFFFFu;
    const str log = QLNPlayerData::Instance()->GetCurrentUserDialogText();
    ASSERT_TRUE(ConversationLogFile::Create(log));
    ASSERT_TRUE(ConversationLogFile::AppendBlock(
        log, {{0, "loc01_brannoc_welcome_1"}, {0, "loc01_brannoc_welcome_2"}}));
    GameplayJournal* journal = OpenGame(2, 5, 2);
    ASSERT_NE(journal, nullptr);
    ASSERT_EQ(Start("while true do WaitForMessage() end"), 0);
    JournalGoalsTab* goals = journal->GetGoalsTab();
    ASSERT_EQ(goals->pages.size(), 2u);
    auto* close = WindowCast<zvlib::KTButton>(Find("closebutton"));
    ASSERT_NE(close, nullptr);
    const TRect left = Rect("leftbutton");
    const int leftX = (left.left + left.right) / 2, leftY = (left.top + left.bottom) / 2;
    for (const char* arrow : {"GoalsTabRightArrow()", "GoalsTabLeftArrow()", "press"}) {
        ASSERT_EQ(Exec("TabMapButtonPressed()"), "");
        Frames(40);
        ASSERT_EQ(journal->GetActiveTab(), 1) << arrow;
        ASSERT_EQ(Exec("TabGoalsButtonPressed()"), "");
        // The map faded away, the goals on their way in.
        for (int i = 0; i < 40 && !goals->visible; ++i) Frames(1);
        ASSERT_TRUE(goals->visible && journal->IsSwitching()) << arrow;
        if (std::string(arrow) == "press")
            Click(leftX, leftY, 0);
        else
            ASSERT_EQ(Exec(arrow), "");
        Frames(40);
        EXPECT_FALSE(journal->IsSwitching()) << arrow;
        EXPECT_FALSE(close->IsDisabled()) << arrow;
        EXPECT_EQ(goals->currentPage, 1) << arrow;
        // Shown, the goals turn back and forth.
        Click(leftX, leftY);
        EXPECT_EQ(goals->currentPage, 0) << arrow;
        ASSERT_EQ(Exec("GoalsTabRightArrow()"), "");
        Frames(40);
        EXPECT_EQ(goals->currentPage, 1) << arrow;
    }
    const TRect shut = Rect("closebutton");
    Click((shut.left + shut.right) / 2, (shut.top + shut.bottom) / 2, 60);
    EXPECT_EQ(journal->GetMode(), GameplayJournal::kClosed);
    EXPECT_EQ(closed.calls, 1);
    ASSERT_EQ(Exec("PopModal('play')"), "");
}

// The magic tab's "?", pressed where it is drawn, opens the tab's help over
// the journal: the page of the newest magic owned, its words and picture
// from the game's own content (no label shown raw, no text missing), the
// picture lit in that magic's colour where the page stands (the earth's 40
// and the air's 20 pixels higher); "Back" pressed where it is drawn, or
// Escape, closes it, and the journal is open on the magic tab again.
TEST_F(GameJournalTest, TheMagicTabsQuestionMarkOpensItsHelpForTheNewestMagic) {
    PlayerDataRecord& record = QLNPlayerData::Instance()->record;
    record.magicsOwned = 1;
    record.tutorialsShown = 0xFFFFFFFFu;
    record.forFunDialogShown = 1;
    GameplayJournal* journal = OpenGame(3, 5, 2);
    ASSERT_NE(journal, nullptr);
    ASSERT_EQ(journal->GetActiveTab(), 3);
    // The script's timed waits (the help's closing fade) run on the
    // program's clock, as the program's frame loop runs them.
    facade->Platform().AddTask(script);
    struct Unlisted {
        TPlatform& platform;
        TTask* task;
        ~Unlisted() { platform.RemoveTask(task); }
    } unlisted{facade->Platform(), script};
    // The play screen's loop, which notes what reaches it.
    ASSERT_EQ(Start("gReached = '' while true do local m = WaitForMessage() "
                    "if m then gReached = gReached .. '|' .. m.name end end"),
              0);
    ASSERT_TRUE(Drawn("helpbutton"));
    const TRect question = Rect("helpbutton");
    // Each magic's path colour on the board of its page.
    const uint32_t lit[] = {0x5FDC6A, 0xBFE4FF, 0x3F8CFF, 0xFF6A28, 0xB46BFF};
    const int raise[] = {40, 20, 0, 0, 0};
    for (int owned = 1; owned <= 5; ++owned) {
        SCOPED_TRACE(owned);
        record.magicsOwned = (1u << owned) - 1;
        Click((question.left + question.right) / 2 + 6, (question.top + question.bottom) / 2 - 4);
        TModalWindow* top = manager->GetTopModal();
        ASSERT_NE(top, nullptr);
        auto* help = WindowCast<MagicHelpScreen>(top->FindChild("magichelpwindow", -1));
        ASSERT_NE(help, nullptr);
        ASSERT_EQ(help->GetPageCount(), 1u);
        const std::string label = "magichelp_page" + std::to_string(owned);
        const std::string words = strings.GetString(label.c_str()).CStr();
        EXPECT_EQ(words.find("#####"), std::string::npos);
        EXPECT_GT(words.size(), 80u);
        ASSERT_NE(help->GetText(), nullptr);
        EXPECT_EQ(std::string(help->GetText()->GetText().CStr()), words);
        EXPECT_FLOAT_EQ(help->GetPageAlpha(), 1.0f);
        const auto px = Screen();
        const int y = 340 - raise[owned - 1];
        const int seen = Count(px, TRect{512 - 140, y - 84, 512 + 140, y + 84}, lit[owned - 1], 24);
        EXPECT_GT(seen, 150);
        // Elsewhere on the panel the colour is not there: the picture stands
        // where the page puts it.
        EXPECT_LT(Count(px, TRect{230, y + 90, 794, y + 200}, lit[owned - 1], 24), seen / 10);
        // What comes for the play screen meanwhile (the pause, when the
        // game loses the focus) reaches it once the help has closed.
        if (owned == 1) {
            manager->PostMessage(new TMessage(kButtonPress, "pauseplay", nullptr));
            Frames(10);
            EXPECT_EQ(Eval("gReached").find("pauseplay"), std::string::npos);
        }
        // Closed by the button where it is drawn, or by Escape.
        if (owned % 2) {
            ASSERT_TRUE(Drawn("back"));
            const TRect back = Rect("back");
            Click((back.left + back.right) / 2 - 30, (back.top + back.bottom) / 2 + 6);
        } else {
            TPlatformEvent escape;
            escape.type = kEventKeyDown;
            escape.key = 27;
            manager->HandleEvent(&escape);
            Frames(40);
        }
        top = manager->GetTopModal();
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->FindChild("magichelpwindow", -1), nullptr);
        EXPECT_EQ(top->FindChild("journal", -1), journal);
        EXPECT_EQ(journal->GetActiveTab(), 3);
        EXPECT_EQ(journal->GetMode(), GameplayJournal::kOpen);
        if (owned == 1) {
            EXPECT_NE(Eval("gReached").find("|pauseplay"), std::string::npos) << Eval("gReached");
        }
    }
    EXPECT_EQ(Log().find("Missing string"), std::string::npos) << Log();
}

// The magic tab: the skip timer bar is drawn on the skip button, not in the
// desk's corner; the help and skip buttons stand clear of the page arrow;
// the footer is not under the tutorial's scroll.
TEST_F(GameJournalTest, TheMagicTabsControlsAndFooterStandClearOfTheArrowAndTheTutorial) {
    PlayerDataRecord& record = QLNPlayerData::Instance()->record;
    record.magicsOwned = 1;
    record.tutorialsShown = 0;
    GameplayJournal* journal = OpenGame(2);
    ASSERT_NE(journal, nullptr);
    const auto goals = Screen();
    ASSERT_EQ(Exec("JournalCloseButtonPressed(true)"), "");
    Frames(60);
    ASSERT_EQ(Exec("PopModal('play')"), "");

    journal = OpenGame(3, 0);
    ASSERT_NE(journal, nullptr);
    JournalMagicTab* tab = journal->GetMagicTab();
    for (int i = 0; i < 300 && tab->state != JournalMagicTab::kTutorial; ++i) Frames(1);
    ASSERT_EQ(tab->state, JournalMagicTab::kTutorial);
    Frames(60);  // the scroll unrolled
    const auto withTutorial = Screen();
    // The desk's corner as on the goals tab: no bar drawn there.
    const TRect corner{0, 0, 80, 70};
    int differing = 0;
    for (int y = corner.top; y < corner.bottom; ++y)
        for (int x = corner.left; x < corner.right; ++x)
            differing += At(goals, x, y) != At(withTutorial, x, y);
    EXPECT_EQ(differing, 0);
    const TRect skip = Rect("puzzleskip"), help = Rect("helpbutton"), arrow = Rect("rightbutton");
    const auto meets = [](const TRect& a, const TRect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    EXPECT_FALSE(meets(skip, arrow));
    EXPECT_FALSE(meets(help, arrow));
    EXPECT_FALSE(meets(help, skip));

    // The footer's pale violet words, with the tutorial up and once it has
    // gone: all of them are seen in both.
    const uint32_t footer = 0xCCBFF2;
    const TRect page{240, 40, 840, 660};
    const int seenUnder = Count(withTutorial, page, footer, 28);
    SetSetting("cheatmode", "1");
    EXPECT_TRUE(tab->OnKeyDown(kKeyPageDown, 0));
    SetSetting("cheatmode", "");
    Frames(60);
    ASSERT_NE(tab->state, JournalMagicTab::kTutorial);
    const int seenAlone = Count(Screen(), page, footer, 28);
    EXPECT_GT(seenAlone, 60);
    EXPECT_GE(seenUnder * 10, seenAlone * 9) << seenUnder << " of " << seenAlone;
}

// Where the magic tab draws the gems of the magics owned, its help says
// they are: in a row under the board, not on its right.
TEST_F(GameJournalTest, TheHelpSaysWhereTheTabDrawsTheGemsOfTheMagicsOwned) {
    PlayerDataRecord& record = QLNPlayerData::Instance()->record;
    record.magicsOwned = 7;
    record.tutorialsShown = 0xFFFFFFFFu;
    record.forFunDialogShown = 1;
    GameplayJournal* journal = OpenGame(3, 5, 2);
    ASSERT_NE(journal, nullptr);
    JournalMagicTab* tab = journal->GetMagicTab();
    ASSERT_NE(tab, nullptr);
    Frames(60);
    // The board's cells: the lowest row's middle and the rightmost
    // column's, on screen.
    const MagicBoard& board = tab->Board();
    ASSERT_GT(board.Columns(), 0);
    ASSERT_GT(board.Rows(), 0);
    float boardBottom = 0.0f, boardRight = 0.0f, boardLeft = float(kW);
    for (int c = 0; c < board.Columns(); ++c)
        for (int r = 0; r < board.Rows(); ++r) {
            const TVec2 p = tab->CellScreenPoint(MagicCell{c, r});
            boardBottom = std::max(boardBottom, p.y);
            boardRight = std::max(boardRight, p.x);
            boardLeft = std::min(boardLeft, p.x);
        }
    // Each owned magic's gem, where a press finds it.
    std::vector<TVec2> gems;
    for (int i = 0; i < 3; ++i) {
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < kH; y += 2)
            for (int x = 0; x < kW; x += 2)
                if (tab->TopGems()[size_t(i)]->HitTest(TPoint(x, y), tab->BracketSpec(true))) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        ASSERT_GT(n, 20) << "gem " << i << " is drawn nowhere";
        gems.emplace_back(float(sx / n), float(sy / n));
    }
    const float cell = board.Columns() > 1 ? (boardRight - boardLeft) / float(board.Columns() - 1) : 64.0f;
    for (size_t i = 0; i < gems.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(gems[i].y, boardBottom + cell / 2) << "under the board";
        EXPECT_LT(gems[i].x, boardRight + cell / 2) << "not right of it";
        EXPECT_NEAR(gems[i].y, gems[0].y, 2.0f) << "in a row";
    }
    for (int page = 1; page <= 5; ++page) {
        SCOPED_TRACE(page);
        const std::string words = strings.GetString(("magichelp_page" + std::to_string(page)).c_str()).CStr();
        EXPECT_EQ(words.find("on the right"), std::string::npos) << words;
        if (words.find("gems") != std::string::npos && words.find("you own") != std::string::npos) {
            EXPECT_NE(words.find("under the board"), std::string::npos) << words;
        }
    }
    const std::string third = strings.GetString("magichelp_page3").CStr();
    EXPECT_NE(third.find("under the board"), std::string::npos) << third;

    // The help of three magics owned says it at its full size.
    facade->Platform().AddTask(script);
    struct Unlisted {
        TPlatform& platform;
        TTask* task;
        ~Unlisted() { platform.RemoveTask(task); }
    } unlisted{facade->Platform(), script};
    ASSERT_EQ(Start("while true do WaitForMessage() end"), 0);
    ASSERT_TRUE(Drawn("helpbutton"));
    const TRect question = Rect("helpbutton");
    Click((question.left + question.right) / 2, (question.top + question.bottom) / 2);
    TModalWindow* top = manager->GetTopModal();
    auto* help = top ? WindowCast<MagicHelpScreen>(top->FindChild("magichelpwindow", -1)) : nullptr;
    ASSERT_NE(help, nullptr);
    ASSERT_NE(help->GetText(), nullptr);
    EXPECT_EQ(std::string(help->GetText()->GetText().CStr()), third);
    EXPECT_EQ(help->GetText()->fittedFontSize, help->GetText()->initialFontSize);
}

}  // namespace
}  // namespace velmora::test
