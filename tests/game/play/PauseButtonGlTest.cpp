// The HUD's "Menu" button on the first location's play screen, under the
// front end's own answers: the mouse's way to the pause that Escape opens.
// It is drawn clear of the HUD's other pieces, the pointing hand says a
// click there does something, and its press brings the front end's pause
// scroll, whose "Main menu" leaves the place and whose "Go on" gives it
// back, a box waiting for its button as well. While the journal is open it
// takes no press.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script/windows/TModalWindow.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "lib/adventure/ConversationBox.h"
#include "lib/adventure/ConversationController.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"
#include "tests/game/play/Location01Walk.h"

namespace velmora::test {
namespace {

using zvlib::ConversationController;

class PauseButtonGl : public Location01Walk {
protected:
    void StartMainLoop() override { RunFrontEndLoop(); }
    // A player who has put the tutorials away: the place is in play once
    // the welcome has gone by.
    void PrepareRecord(PlayerDataRecord& record) override { record.tutorialsShown = 0xFFFFFFFFu; }

    void OpenInPlay() {
        ASSERT_NE(OpenFirstLocation(), nullptr);
        ASSERT_TRUE(AwaitConversationEnd("the welcome"));
        ASSERT_TRUE(AwaitPlay("play after the welcome"));
        Frames(30);
    }
    // The game's pointer drawn now.
    static std::string Cursor() {
        zvlib::Settings* settings = zvlib::Settings::Instance();
        zvlib::CursorOverlayController* c = settings ? settings->GetCursorOverlay() : nullptr;
        if (!c || !c->active || !c->GetCurrent()) return "(none)";
        return c->GetCurrent()->GetName().CStr();
    }
    zvlib::KTButton* PauseButton() const { return Hud() ? Hud()->GetPauseButton() : nullptr; }
    VO50::TPoint Middle(const VO50::TRect& r) const {
        return VO50::TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // The pointer away, then resting on the button's middle.
    void RestOn(zvlib::KTButton* button) {
        MoveTo(512, 120);
        const VO50::TPoint m = Middle(button->ScreenRect());
        MoveTo(m.x, m.y, 8);
    }
    bool Inside(const VO50::TRect& r, int x, int y) const {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    }
    // The pixels of the button's caption drawn in its full light ink: the
    // screen with the button against the screen without it.
    int CaptionInk(zvlib::KTButton* button) {
        const VO50::TRect r = button->ScreenRect();
        const std::vector<uint32_t> shown = Screen();
        button->hidden = true;
        const std::vector<uint32_t> hidden = Screen();
        button->hidden = false;
        int ink = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const uint32_t a = At(shown, x, y);
                ink += Distance(a, At(hidden, x, y)) > 40 && Channel(a, 16) > 200 && Channel(a, 8) > 190 &&
                       Channel(a, 0) > 160;
            }
        return ink;
    }
};

TEST_F(PauseButtonGl, TheMenuButtonIsDrawnShowsTheHandAndItsPressOpensThePause) {
    ASSERT_NO_FATAL_FAILURE(OpenInPlay());
    zvlib::KTButton* pause = PauseButton();
    ASSERT_NE(pause, nullptr) << "the HUD has no button \"pause\"";
    ASSERT_FALSE(pause->IsDisabled());
    const VO50::TRect r = pause->ScreenRect();

    // Drawn: the screen differs where it stands once it is hidden, and
    // nowhere else; its caption's light ink is inside its face.
    MoveTo(512, 120);
    const std::vector<uint32_t> shown = Screen();
    pause->hidden = true;
    const std::vector<uint32_t> hidden = Screen();
    pause->hidden = false;
    int inside = 0, outside = 0, ink = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint32_t a = At(shown, x, y), b = At(hidden, x, y);
            if (Distance(a, b) <= 40) continue;
            Inside(r, x, y) ? ++inside : ++outside;
            ink += Inside(r, x, y) && Channel(a, 16) > 200 && Channel(a, 8) > 190 && Channel(a, 0) > 160;
        }
    EXPECT_GT(inside, (r.right - r.left) * (r.bottom - r.top) / 2);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(ink, 20) << "no caption on the face";

    // It covers none of the HUD's other pieces: the log's button, the
    // vial, the book, the strip and its arrows, the gems and the star; nor
    // the "Skip" the play window has where the place has puzzles.
    QLNGameplayHud* hud = Hud();
    std::vector<std::pair<std::string, VO50::TRect>> pieces = {
        {"the strip", VO50::TRect(226, 660, 758, 752)},
        {"the vial", VO50::TRect(32, 648, 108, 756)},
        {"the star", VO50::TRect(796, 550, 1016, 768)},
    };
    for (const char* name : {"conversationlog", "book", "inventoryleft", "inventoryright"})
        if (VO50::TWindow* w = gp->FindChild(name, -1)) pieces.emplace_back(name, w->ScreenRect());
    for (int i = 0; i < 5; ++i)
        if (zvlib::KTButton* gem = hud->GetMagicButton(i))
            pieces.emplace_back("gem " + std::to_string(i), gem->ScreenRect());
    // The button the play window describes for a place with puzzles.
    ASSERT_EQ(Exec("local kept, button = gameplayinstructions, Button "
                   "Button = function(t) "
                   "  if t.name == 'minigameskip' then gSkip = { t.x, t.y, t.w, t.h } end "
                   "  return button(t) "
                   "end "
                   "gameplayinstructions = { minigames = { puzzle = {} } } "
                   "LocationPlayWindow(1) "
                   "gameplayinstructions, Button = kept, button "
                   "assert(gSkip, 'no minigameskip')"),
              "");
    const auto skip = [&](int i) { return std::stoi(Eval("gSkip[" + std::to_string(i) + "]")); };
    pieces.emplace_back("the puzzles' skip",
                        VO50::TRect(skip(1), skip(2), skip(1) + skip(3), skip(2) + skip(4)));
    ASSERT_EQ(pieces.size(), 13u);
    for (const auto& [name, piece] : pieces)
        EXPECT_TRUE(r.right <= piece.left || piece.right <= r.left || r.bottom <= piece.top ||
                    piece.bottom <= r.top)
            << "it covers " << name;

    // The pointing hand over it.
    RestOn(pause);
    EXPECT_EQ(Cursor(), "pointer");

    // Its press: the front end's pause scroll, as Escape brings it; "Go on"
    // gives the place back in play.
    ClickPoint(Middle(r));
    ASSERT_TRUE(Await(
        "the pause", [&] { return TopModal() == "playpause"; }, 100))
        << TopModal();
    Frames(60);
    ASSERT_TRUE(ClickButton("resume"));
    ASSERT_TRUE(Await(
        "the place back", [&] { return TopModal() == "location"; }, 200))
        << TopModal();
    ASSERT_TRUE(AwaitPlay("play after the pause"));
    EXPECT_EQ(Exec("assert(gPlayResult == nil, tostring(gPlayResult))"), "");

    // Again, and "Main menu" leaves the place for the menu.
    Frames(30);
    ClickPoint(Middle(r));
    ASSERT_TRUE(Await(
        "the pause again", [&] { return TopModal() == "playpause"; }, 100))
        << TopModal();
    Frames(60);
    ASSERT_TRUE(ClickButton("tomenu"));
    EXPECT_TRUE(Await(
        "the place left for the menu", [&] { return Exec("assert(gPlayResult == 'menu')").empty(); }, 200));
    const std::string log = NewLog();
    EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
}

// While a box waits for its button the HUD takes no input, but the Menu
// button is not the HUD's: it stays lit and its press brings the pause, as
// Escape does there; "Go on" gives back the box, still waiting. While the
// journal is open it is disabled and drawn faded, and it answers again
// once the journal has closed.
TEST_F(PauseButtonGl, TheMenuButtonPausesUnderABoxAndWaitsWhileTheJournalIsOpen) {
    ASSERT_NO_FATAL_FAILURE(OpenInPlay());
    zvlib::KTButton* pause = PauseButton();
    ASSERT_NE(pause, nullptr) << "the HUD has no button \"pause\"";
    const VO50::TRect r = pause->ScreenRect();

    gp->GetLocationScript()->DoLuaString("ShowInfoConversation('plinth', 'loc01_plinth_empty')");
    zvlib::ConversationBox& box = gp->GetConversationController()->GetBox();
    ASSERT_TRUE(Await(
        "the box", [&] { return box.GetState() == 2; }, 300));
    Frames(20);
    ASSERT_FALSE(Hud()->IsEnabled());
    EXPECT_FALSE(pause->IsDisabled());
    MoveTo(512, 120);
    EXPECT_GT(CaptionInk(pause), 20) << "drawn faded though it answers";
    ClickPoint(Middle(r));
    ASSERT_TRUE(Await(
        "the pause over the box", [&] { return TopModal() == "playpause"; }, 100))
        << TopModal();
    Frames(60);
    ASSERT_TRUE(ClickButton("resume"));
    ASSERT_TRUE(Await(
        "the place back", [&] { return TopModal() == "location"; }, 200))
        << TopModal();
    Frames(20);
    EXPECT_EQ(ConversationState(), ConversationController::kInfoBox) << "the box no longer waits";
    EXPECT_EQ(box.GetState(), 2);
    EXPECT_FALSE(pause->IsDisabled());

    ASSERT_TRUE(AnswerTheInfoBox());
    ASSERT_TRUE(
        Await("the box closed", [&] { return ConversationState() == ConversationController::kIdle; }));
    ASSERT_TRUE(AwaitPlay("play after the box"));
    Frames(30);
    EXPECT_FALSE(pause->IsDisabled());

    ASSERT_TRUE(ClickButton("book"));
    ASSERT_TRUE(Await("the journal open", [&] { return gp->GetStateWord() == 10; }));
    ASSERT_TRUE(Await("the journal's close button", [&] { return ButtonPoint("closebutton").has_value(); }));
    Frames(30);
    EXPECT_TRUE(pause->IsDisabled());
    EXPECT_LT(CaptionInk(pause), 5) << "drawn as a button that answers";
    ClickPoint(Middle(r));
    Frames(60);
    EXPECT_EQ(TopModal(), "location");
    EXPECT_EQ(gp->GetStateWord(), 10);

    ASSERT_TRUE(ClickButton("closebutton"));
    ASSERT_TRUE(AwaitPlay("play after the journal"));
    Frames(30);
    EXPECT_FALSE(pause->IsDisabled());
    MoveTo(512, 120);
    EXPECT_GT(CaptionInk(pause), 20) << "drawn faded though it answers";
    RestOn(pause);
    EXPECT_EQ(Cursor(), "pointer");
    ClickPoint(Middle(r));
    EXPECT_TRUE(Await(
        "the pause", [&] { return TopModal() == "playpause"; }, 100))
        << TopModal();
}

}  // namespace
}  // namespace velmora::test
