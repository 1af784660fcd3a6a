// The first location's tutorial scrolls as a new player meets them: each
// one, come to rest, lies on the screen with its button, its arrow's tip
// reaches what the scroll asks the player to click, and neither the scroll
// nor its button covers any of that; the magic tab's scroll points at the
// board's start tile and says to click it first. The scroll's button says
// that it skips the tutorials, and a press where it is drawn does so, on
// the play screen and on the magic tab.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/script/text/TTextSprite.h"
#include "core/script/windows/TModalWindow.h"
#include "game/journal/JournalMagicTab.h"
#include "game/magic/JournalMagicTile.h"
#include "game/screens/QLNGameplayTutorialController.h"
#include "lib/adventure/ConversationDialog.h"
#include "lib/adventure/ConversationText.h"
#include "lib/adventure/GameplayTutorial.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/TextObject.h"
#include "lib/widgets/ToolTip.h"
#include "game/magic/JournalMagicColor.h"
#include "tests/game/play/Location01Walk.h"
#include "tests/game/play/Location02Walk.h"
#include "tests/lib/adventure/ScreenShotSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;

using Target = std::function<bool(const TVec2&)>;

class TutorialScrolls : public Location01Walk {
protected:
    static constexpr int kW = 1024, kH = 768;

    zvlib::KTButton* Button(const char* name) const {
        TModalWindow* top = manager->GetTopModal();
        return top ? WindowCast<zvlib::KTButton>(top->FindChild(name, -1)) : nullptr;
    }
    // The button's picture under the point, where it is drawn.
    bool OnButton(const char* name, const TVec2& p) const {
        zvlib::KTButton* b = Button(name);
        if (!b || !b->IsShownInTree()) return false;
        TPoint at(int(p.x), int(p.y));
        b->FromScreen(at);
        return b->HitTestSprite(at);
    }
    // What each scroll asks the player to click, as the screen's points
    // that hit it.
    Target TargetOf(const std::string& name) {
        auto area = [this](const char* n) -> Target {
            return [this, n](const TVec2& p) {
                zvlib::GameplayArea* a = gp->GetCurrentScene() ? gp->GetCurrentScene()->FindArea(n) : nullptr;
                return a && a->HitTest(p);
            };
        };
        auto item = [this](const char* n) -> Target {
            return [this, n](const TVec2& p) {
                zvlib::GameplayItem* i = gp->GetCurrentScene() ? gp->GetCurrentScene()->FindItem(n) : nullptr;
                return i && i->HitTest(TDrawSpec(), p);
            };
        };
        auto strip = [this](const TVec2& p) {
            zvlib::GameplayInventory* g = gp->GetHud()->GetInventoryAt(p);
            return g && g->GetName() == str("amberspire");
        };
        if (name == "tutorial_portal") return area("cavernenter");
        if (name == "tutorial_openjournal") return [this](const TVec2& p) { return OnButton("book", p); };
        if (name == "tutorial_item") return item("amberspire_1");
        if (name == "tutorial_hint")
            return [this](const TVec2& p) { return Hud()->HintButtonHitTest(p, false); };
        if (name == "tutorial_hintselect" || name == "tutorial_inventory") return strip;
        if (name == "tutorial_itemtwo") return item("amberspire_2");
        if (name == "tutorial_solve") return area("plinth");
        if (name == "tutorial_chargemagic")
            return [this](const TVec2& p) {
                zvlib::Settings* s = zvlib::Settings::Instance();
                const int x = s->mouseX, y = s->mouseY;
                s->mouseX = int(p.x), s->mouseY = int(p.y);
                const bool over = Hud()->IsMouseOverStar();
                s->mouseX = x, s->mouseY = y;
                return over;
            };
        if (name == "tutorial_pickupmagic")
            return [this](const TVec2& p) { return OnButton("magic_earth", p); };
        if (name == "tutorial_usemagic") return area("brokenpath");
        ADD_FAILURE() << "no target for " << name;
        return [](const TVec2&) { return false; };
    }

    // The scroll at rest: on the screen with its button; its arrow's tip on
    // what it names; neither covering any of it.
    void CheckScroll(QLNGameplayTutorialController& tutorials, const std::string& name,
                     const Target& target) {
        zvlib::GameplayTutorial* t = tutorials.GetCurrent();
        ASSERT_NE(t, nullptr) << name;
        ASSERT_EQ(std::string(t->GetName().CStr()), name);
        const auto texture = tutorials.GetDialogSprite().GetTexture();
        ASSERT_TRUE(texture) << name;
        const TVec2 corner = t->GetDialogCorner();
        const TRect scroll(int(corner.x), int(corner.y), int(corner.x) + int(texture->GetWidth()),
                           int(corner.y) + int(texture->GetHeight()));
        zvlib::KTButton* button = tutorials.GetDialogButton();
        ASSERT_NE(button, nullptr);
        const TRect b = button->ScreenRect();
        EXPECT_TRUE(OnScreen(scroll)) << name << ": the scroll at " << Text(scroll);
        EXPECT_TRUE(OnScreen(b)) << name << ": its button at " << Text(b);
        const TVec2 tip = t->GetArrowFar();
        EXPECT_TRUE(target(tip)) << name << ": the arrow's tip at " << tip.x << "," << tip.y
                                 << " is not on what the scroll names";
        int total = 0, covered = 0;
        for (int y = 0; y < kH; y += 4)
            for (int x = 0; x < kW; x += 4) {
                if (!target(TVec2(float(x), float(y)))) continue;
                ++total;
                if (In(scroll, x, y) || In(b, x, y)) ++covered;
            }
        EXPECT_GT(total, 0) << name << ": nothing to click";
        EXPECT_EQ(covered, 0) << name << ": the scroll or its button covers " << covered << " of " << total
                              << " points of what it names (scroll " << Text(scroll) << ", button " << Text(b)
                              << ")";
        if (const char* folder = std::getenv("ZV_PLAY_SHOTS"))
            zvlib::test::WriteScreenPng(Screen(), kW, kH, std::string(folder) + "/scroll_" + name + ".png");
        seen.insert(name);
    }

    void SeeTheTutorial(const char* name) override {
        Frames(30);  // unrolled, its button at rest
        auto* tutorials = dynamic_cast<QLNGameplayTutorialController*>(gp->GetTutorialController());
        ASSERT_NE(tutorials, nullptr);
        CheckScroll(*tutorials, name, TargetOf(name));
    }
    void SeeTheBoardTutorial() override {
        JournalMagicTab* tab = gp->GetJournal()->GetMagicTab();
        const JournalTilePtr start = tab->TileAt(tab->Board().startCell);
        ASSERT_TRUE(start);
        Frames(30);
        CheckScroll(tab->Tutorials(), "tutorial_magicnocolor", [&](const TVec2& p) {
            return start->HitTest(TPoint(int(p.x), int(p.y)), tab->GridSpec());
        });
        // The board stays clear of the scroll and its button.
        const TVec2 corner = tab->Tutorials().GetCurrent()->GetDialogCorner();
        const TRect scroll(int(corner.x), int(corner.y), int(corner.x) + 340, int(corner.y) + 130);
        const TRect b = tab->Tutorials().GetDialogButton()->ScreenRect();
        for (const auto& tile : tab->Board().Tiles()) {
            const TVec2 c = tab->CellScreenPoint(MagicCell{tile->column, tile->row});
            EXPECT_FALSE(In(scroll, int(c.x), int(c.y)) || In(b, int(c.x), int(c.y)))
                << "the tile at " << c.x << "," << c.y << " is covered";
        }
        // Its text says what to click first.
        const std::string text = tab->Tutorials().GetCurrent()->GetTextSprite()->GetText().CStr();
        EXPECT_NE(text.find("First click the rune at the bottom"), std::string::npos) << text;
    }

    static bool In(const TRect& r, int x, int y) {
        return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
    }
    static bool OnScreen(const TRect& r) {
        return r.left < r.right && r.top < r.bottom && r.left >= 0 && r.top >= 0 && r.right <= kW &&
               r.bottom <= kH;
    }
    static std::string Text(const TRect& r) {
        return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) +
               "," + std::to_string(r.bottom) + ")";
    }

    std::set<std::string> seen;
};

TEST_F(TutorialScrolls, EveryScrollPointsAtWhatItNamesAndLeavesItClear) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NO_FATAL_FAILURE(WalkToTheGift());
    ASSERT_NO_FATAL_FAILURE(ChargeTheEarthAndWalkToTheOutcropping());
    ASSERT_NO_FATAL_FAILURE(MendThePathAndFinish());
    EXPECT_EQ(seen,
              (std::set<std::string>{"tutorial_portal", "tutorial_openjournal", "tutorial_item",
                                     "tutorial_hint", "tutorial_hintselect", "tutorial_itemtwo",
                                     "tutorial_inventory", "tutorial_solve", "tutorial_chargemagic",
                                     "tutorial_pickupmagic", "tutorial_usemagic", "tutorial_magicnocolor"}));
}

// The scroll's button says what it does, and pressed where it is drawn it
// skips every tutorial: the scroll goes, the location plays on, the journal
// opens, and no other scroll comes. Unseen between scrolls, it takes no
// press.
TEST_F(TutorialScrolls, TheScrollsButtonSkipsEveryTutorial) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    // Before the first scroll: a press where the button rests does nothing.
    const std::optional<Point> resting = ButtonPoint("tutorialskip");
    ASSERT_TRUE(resting.has_value());
    ClickPoint(*resting);
    EXPECT_EQ(data->record.tutorialsShown, 0u);
    ASSERT_NO_FATAL_FAILURE(HearTheWelcome());
    zvlib::KTButton* skip = Button("tutorialskip");
    ASSERT_NE(skip, nullptr);
    ASSERT_NE(skip->GetShownText(), nullptr);
    EXPECT_EQ(std::string(skip->GetShownText()->GetText().CStr()), "Skip tutorials");
    ASSERT_TRUE(ClickButton("tutorialskip"));
    ASSERT_TRUE(Await("play after the skip", [&] { return gp->GetStateWord() == Gameplay::kPlay; }));
    EXPECT_EQ(data->record.tutorialsShown, 0xFFFFFFFFu);
    EXPECT_NE(gp->GetTutorialController()->GetCurrent()->GetState(), zvlib::GameplayTutorial::kShown);
    EXPECT_TRUE(skip->IsDisabled());
    EXPECT_FALSE(Hud()->GetJournalButton()->IsDisabled());
    // On into the cavern: no scroll comes.
    ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
    Frames(200);
    EXPECT_NE(gp->GetStateWord(), 3);
}

// The magic tab's scroll: its button skips it too.
TEST_F(TutorialScrolls, TheBoardsScrollButtonSkipsTheTutorials) {
    ASSERT_NO_FATAL_FAILURE(WalkToTheGift());
    ASSERT_NO_FATAL_FAILURE(OpenTheMagicTab());
    JournalMagicTab* tab = gp->GetJournal()->GetMagicTab();
    ASSERT_TRUE(ClickButton("tutorialskip"));
    ASSERT_TRUE(Await("the board without its scroll", [&] { return tab->state == JournalMagicTab::kIdle; }));
    EXPECT_EQ(data->record.tutorialsShown, 0xFFFFFFFFu);
    // The board takes its turns at once.
    const MagicTilePtr start = tab->Board().At(tab->Board().startCell);
    ASSERT_TRUE(start);
    ASSERT_NO_FATAL_FAILURE(StartTheBoard());
    ASSERT_NO_FATAL_FAILURE(SolveTheBoard());
}

// The journal looked into again once the earth is charged, and closed while
// the board's tiles still grow in: the board's last tile comes to rest
// after the journal has gone. The play screen's next scrolls still show
// their button, and a press where it is drawn skips the tutorials.
TEST_F(TutorialScrolls, TheScrollsButtonShowsAfterTheJournalClosedWhileTheBoardGrew) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(HearTheWelcome());
    ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
    ASSERT_NO_FATAL_FAILURE(OpenAndCloseTheJournal());
    ASSERT_NO_FATAL_FAILURE(TakeTheFirstHalf());
    ASSERT_NO_FATAL_FAILURE(FindTheSecondHalfByHint());
    ASSERT_NO_FATAL_FAILURE(SetTheSpireOnThePlinth());
    ASSERT_NO_FATAL_FAILURE(AwaitTheMagicDialog());
    ASSERT_NO_FATAL_FAILURE(TakeTheGift());
    ASSERT_NO_FATAL_FAILURE(OpenTheMagicTab());
    ASSERT_NO_FATAL_FAILURE(StartTheBoard());
    ASSERT_NO_FATAL_FAILURE(SolveTheBoard());
    ASSERT_TRUE(AwaitPlay("play after the board"));
    // The book, the magic tab, and the close button as soon as the tiles
    // start to grow in.
    ASSERT_TRUE(ClickButton("book"));
    ASSERT_TRUE(
        Await("the journal open", [&] { return gp->GetJournal()->GetMode() == GameplayJournal::kOpen; }));
    JournalMagicTab* tab = gp->GetJournal()->GetMagicTab();
    if (!tab->visible) {
        ASSERT_TRUE(ClickButton("magictab"));
    }
    ASSERT_TRUE(Await(
        "the tiles growing in", [&] { return tab->visible && tab->pendingAppear > 0; }, 3000));
    ASSERT_TRUE(ClickButton("closebutton"));
    ASSERT_TRUE(AwaitPlay("play after the journal"));
    ASSERT_NO_FATAL_FAILURE(WalkToTheOutcropping());
    ASSERT_TRUE(AwaitTutorial("tutorial_pickupmagic"));
    ASSERT_TRUE(ClickButton("magic_earth"));
    ASSERT_TRUE(AwaitTutorial("tutorial_usemagic"));
    Frames(30);  // its button at rest
    zvlib::KTButton* skip = Button("tutorialskip");
    ASSERT_NE(skip, nullptr);
    // What the button draws: the screen with it and without it.
    const std::vector<uint32_t> with = Screen();
    skip->hidden = true;
    const std::vector<uint32_t> without = Screen();
    skip->hidden = false;
    const TRect r = skip->ScreenRect();
    long sx = 0, sy = 0, n = 0;
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, kH); ++y)
        for (int x = std::max(r.left, 0); x < std::min(r.right, kW); ++x)
            if (with[size_t(y) * kW + size_t(x)] != without[size_t(y) * kW + size_t(x)]) {
                sx += x;
                sy += y;
                ++n;
            }
    ASSERT_GT(n, (r.right - r.left) * (r.bottom - r.top) / 4)
        << "the button 'tutorialskip' at " << Text(r) << " draws " << n << " pixels";
    ClickPoint(Point(int(sx / n), int(sy / n)));
    ASSERT_TRUE(AwaitPlay("play after the skip"));
    EXPECT_EQ(data->record.tutorialsShown, 0xFFFFFFFFu);
}

// The second location, its player past the first's tutorials but not the
// magic tab's colour one: at the first board with two colours the scroll's
// arrow reaches the colour to choose, and the scroll leaves the colours and
// the tiles clear; a click on that colour ends it.
class ColourScroll : public Location02Walk {
protected:
    void PrepareRecord(PlayerDataRecord& record) override {
        Location02Walk::PrepareRecord(record);
        record.tutorialsShown &= ~(1u << 21);
    }
    // The game's pointer drawn now, by name.
    static std::string Cursor() {
        zvlib::Settings* settings = zvlib::Settings::Instance();
        zvlib::CursorOverlayController* c = settings ? settings->GetCursorOverlay() : nullptr;
        if (!c || !c->active || !c->GetCurrent()) return "(none)";
        return c->GetCurrent()->GetName().CStr();
    }
    // The pointer rests there; the screen is drawn as the program draws
    // each frame (the tab finds the tile under the pointer as it draws).
    void RestAt(Point p) {
        PointerTo(p.x, p.y);
        for (int i = 0; i < 3; ++i) {
            Frame();
            Screen();
        }
        Frame();
    }
    // The golden pixels of a colour button's rim: the chosen one's picture
    // has a lit rim.
    int GoldenRim(const std::vector<uint32_t>& px, const JournalMagicTab& tab, int colour) {
        TVec2 c;
        for (const auto& b : tab.Colours())
            if (int(b->index) == colour) c = b->Centre(tab.ColourSpec());
        int n = 0;
        for (int y = int(c.y) - 40; y <= int(c.y) + 40; ++y)
            for (int x = int(c.x) - 40; x <= int(c.x) + 40; ++x) {
                const float d = std::hypot(float(x) - c.x, float(y) - c.y);
                if (d < 24.0f || d > 38.0f || x < 0 || y < 0 || x >= 1024 || y >= 768) continue;
                const uint32_t v = px[size_t(y) * 1024 + size_t(x)];
                const int r = int((v >> 16) & 0xFF), g = int((v >> 8) & 0xFF), b = int(v & 0xFF);
                n += r > 150 && g > 110 && b < r - 50;
            }
        return n;
    }
};

TEST_F(ColourScroll, TheArrowReachesTheColourToChooseAndTheScrollLeavesTheBoardClear) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(TakeTheCrescent());
    ASSERT_NO_FATAL_FAILURE(TakeTheShaftOnTheRidge());
    ASSERT_NO_FATAL_FAILURE(PlayTheHorns());
    ASSERT_NO_FATAL_FAILURE(TakeTheAirStone());
    ASSERT_TRUE(Await(
        "play before the star", [&] { return gp->GetStateWord() == Gameplay::kPlay; }, 4000));
    ClickPoint(StarPoint());
    ASSERT_TRUE(Await("the journal open on the magic tab", [&] {
        return gp->GetStateWord() == 10 && gp->GetJournal()->GetMagicTab() &&
               gp->GetJournal()->GetMagicTab()->visible;
    }));
    JournalMagicTab* tab = gp->GetJournal()->GetMagicTab();
    ASSERT_TRUE(Await(
        "the colour tutorial", [&] { return tab->state == JournalMagicTab::kTutorial; }, 3000));
    Frames(40);
    zvlib::GameplayTutorial* t = tab->Tutorials().GetCurrent();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetName(), str("tutorial_magiccolor"));
    const TVec2 corner = t->GetDialogCorner();
    const TRect scroll(int(corner.x), int(corner.y), int(corner.x) + 340, int(corner.y) + 130);
    const TRect button = tab->Tutorials().GetDialogButton()->ScreenRect();
    auto covered = [&](const TVec2& p) {
        for (const TRect& r : {scroll, button})
            if (r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom) return true;
        return false;
    };
    const JournalMagicColor* choose = nullptr;
    for (const auto& c : tab->Colours()) {
        if (c->locked) continue;
        EXPECT_FALSE(covered(c->Centre(tab->ColourSpec()))) << "colour " << int(c->index);
        if (int(c->index) != tab->SelectedColour()) choose = c.get();
    }
    ASSERT_NE(choose, nullptr);
    const TVec2 tip = t->GetArrowFar();
    EXPECT_TRUE(choose->HitTest(TPoint(int(tip.x), int(tip.y)), tab->ColourSpec()))
        << "the arrow's tip at " << tip.x << "," << tip.y << ", the colour at "
        << choose->Centre(tab->ColourSpec()).x << "," << choose->Centre(tab->ColourSpec()).y;
    for (const auto& tile : tab->Board().Tiles())
        EXPECT_FALSE(covered(tab->CellScreenPoint(MagicCell{tile->column, tile->row})));
    if (const char* folder = std::getenv("ZV_PLAY_SHOTS"))
        zvlib::test::WriteScreenPng(Screen(), 1024, 768,
                                    std::string(folder) + "/scroll_tutorial_magiccolor.png");
    const std::optional<Point> at = ColourPoint(*tab, int(choose->index));
    ASSERT_TRUE(at.has_value());
    ClickPoint(*at);
    ASSERT_TRUE(Await("the colour tutorial done", [&] { return tab->state != JournalMagicTab::kTutorial; }));
    EXPECT_NE(data->record.tutorialsShown & (1u << 21), 0u);
}

// The journal that opens by itself once the air is taken (the gift's OK,
// the floating lines), with the colour scroll: the scroll takes the press
// on the colour its arrow points at, the earth, and only that (the chosen
// air and the runes wait, with the arrow for pointer); the earth is chosen
// then, and the board answers: the hand and the colour's name over a
// colour, the hand over a rune, whose press paints it earth and turns it.
// The chosen colour's button shows its lit rim.
TEST_F(ColourScroll, TheJournalOpenedByItselfTakesTheColourItPointsAtAndThenEveryPress) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(TakeTheCrescent());
    ASSERT_NO_FATAL_FAILURE(TakeTheShaftOnTheRidge());
    ASSERT_NO_FATAL_FAILURE(PlayTheHorns());
    ASSERT_NO_FATAL_FAILURE(TakeTheAirStone());
    // No press: the lines float, then the journal opens on the magic tab.
    std::set<std::string> lines;
    zvlib::ConversationText& floating = gp->GetConversationController()->GetFloatingText();
    ASSERT_TRUE(Await("the journal open by itself", [&] {
        if (ConversationState() == ConversationController::kFloating && floating.line)
            lines.insert(floating.line->GetText().CStr());
        return gp->GetStateWord() == 10 && gp->GetJournal()->GetMagicTab()->visible;
    }));
    EXPECT_EQ(lines.count("The horn stones gave you their stone, and with it the magic of the air."), 1u);
    JournalMagicTab* tab = gp->GetJournal()->GetMagicTab();
    ASSERT_TRUE(Await(
        "the colour tutorial", [&] { return tab->state == JournalMagicTab::kTutorial; }, 3000));
    ASSERT_TRUE(Await(
        "the tiles come", [&] { return tab->pendingAppear == 0; }, 3000));
    Frames(40);
    ASSERT_EQ(tab->Tutorials().GetCurrentName(), str("tutorial_magiccolor"));
    ASSERT_EQ(tab->SelectedColour(), 1) << "the air, just charged";
    const std::optional<Point> earth = ColourPoint(*tab, 0), air = ColourPoint(*tab, 1);
    ASSERT_TRUE(earth && air);
    // The sparks that circle a chosen rim hide more or less of its gold
    // from frame to frame (a few pixels at the worst): the rim is read
    // until a frame shows it.
    int airChosenRim = 0;
    EXPECT_TRUE(Await(
        "the air's lit rim",
        [&] {
            airChosenRim = GoldenRim(Screen(), *tab, 1);
            return airChosenRim >= 20;
        },
        150))
        << "the air, chosen: " << airChosenRim << " golden pixels";
    // A rune to paint: one that turns, not yet earth.
    MagicTilePtr rune;
    for (const MagicTilePtr& t : tab->Board().Tiles())
        if (!t->flag && t->colour != 0) rune = t;
    ASSERT_TRUE(rune);
    const TVec2 rp = tab->CellScreenPoint(MagicCell{rune->column, rune->row});
    const Point runeAt(int(rp.x), int(rp.y));
    const JournalTilePtr runeTile = tab->TileAt(MagicCell{rune->column, rune->row});
    ASSERT_TRUE(runeTile);

    // What the scroll does not ask for waits: the chosen air, the rune.
    for (const Point p : {*air, runeAt}) {
        RestAt(p);
        EXPECT_EQ(Cursor(), "default") << "at " << p.x << "," << p.y;
        ClickPoint(p);
        Frames(5);
        EXPECT_EQ(tab->state, JournalMagicTab::kTutorial);
        EXPECT_EQ(tab->SelectedColour(), 1);
        EXPECT_FALSE(runeTile->rotating);
        EXPECT_NE(rune->colour, 0);
    }
    // The colour it points at.
    const TVec2 tip = tab->Tutorials().GetCurrent()->GetArrowFar();
    EXPECT_TRUE(tab->Colours()[0]->HitTest(TPoint(int(tip.x), int(tip.y)), tab->ColourSpec()));
    RestAt(*earth);
    EXPECT_EQ(Cursor(), "pointer") << "over the earth the scroll points at";
    ClickPoint(*earth);
    ASSERT_TRUE(Await("the colour tutorial done", [&] { return tab->state == JournalMagicTab::kIdle; }));
    EXPECT_NE(data->record.tutorialsShown & (1u << 21), 0u);
    EXPECT_EQ(tab->SelectedColour(), 0);
    EXPECT_TRUE(tab->Colours()[0]->selected);
    EXPECT_FALSE(tab->Colours()[1]->selected);
    // Over a colour: the hand and its name.
    for (const auto& colour : {std::pair{*air, "Paint with air"}, std::pair{*earth, "Paint with earth"}}) {
        const char* name = colour.second;
        RestAt(colour.first);
        EXPECT_EQ(Cursor(), "pointer") << name;
        EXPECT_TRUE(Await(
            name,
            [&] {
                const zvlib::ToolTip* t = tab->Tooltip();
                return t && t->state == zvlib::ToolTip::kVisible &&
                       std::string(t->currentText.CStr()) == name;
            },
            200));
    }
    // The chosen colour's rim is lit, the other's not.
    MoveTo(900, 700, 80);  // its sparks and the tooltip gone
    std::vector<uint32_t> px;
    int earthRim = 0;
    EXPECT_TRUE(Await(
        "the earth's lit rim",
        [&] {
            px = Screen();
            earthRim = GoldenRim(px, *tab, 0);
            return earthRim >= 20;
        },
        150))
        << "the earth, chosen: " << earthRim << " golden pixels";
    if (const char* folder = std::getenv("ZV_PLAY_SHOTS"))
        zvlib::test::WriteScreenPng(px, 1024, 768, std::string(folder) + "/colour_chosen.png");
    EXPECT_LE(GoldenRim(px, *tab, 1), 5) << "the air, no longer chosen";
    // The rune: the hand, and a press paints it earth and turns it.
    RestAt(runeAt);
    EXPECT_EQ(Cursor(), "pointer") << "over the rune";
    const int turns = rune->rotation;
    ClickPoint(runeAt, 0);
    EXPECT_EQ(rune->colour, 0);
    ASSERT_TRUE(Await("the rune turned", [&] { return tab->state == JournalMagicTab::kIdle; }));
    EXPECT_NE(rune->rotation, turns);
}

}  // namespace
}  // namespace velmora::test
