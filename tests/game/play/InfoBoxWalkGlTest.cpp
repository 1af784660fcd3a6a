// The info boxes of both locations met as a player meets them: each one
// asked for opens with its line inside its gilded frame and its button
// drawn inside the box on the screen, and closes when that button is
// pressed where it is drawn, or with Enter or Space; a location left for
// the menu with a box open comes back with the box closable, and still
// plays to its end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/script/windows/TModalWindow.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationBox.h"
#include "lib/adventure/ConversationDialog.h"
#include "lib/widgets/KTButton.h"
#include "tests/game/play/Location01Walk.h"
#include "tests/game/play/Location02Walk.h"
#include "game/puzzles/WayofMagicScene.h"
#include "tests/lib/adventure/ScreenShotSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;
using zvlib::ConversationBox;

// What the box checks read and do, over either location's walk.
template <class Walk>
class InfoBoxPlayer : public Walk {
protected:
    ConversationBox& Box() const { return this->gp->GetConversationController()->GetBox(); }
    zvlib::KTButton* OkButton() const {
        TModalWindow* top = this->manager->GetTopModal();
        return top ? WindowCast<zvlib::KTButton>(top->FindChild("pentagramdialogok", -1)) : nullptr;
    }
    // The box open, grown and its line shown.
    ::testing::AssertionResult AwaitBox(const std::string& what) {
        return this->Await("the info box " + what + " open", [&] {
            return this->ConversationState() == zvlib::ConversationController::kInfoBox &&
                   Box().GetState() == 2 && Box().GetContentsAlpha() == 1.0f;
        });
    }
    // The pixels the box's line paints: the screen with the line and
    // without it, near the box.
    std::vector<TPoint> LinePixels() {
        const TRect near = Grown(Box().GetScreenRect(), 60);
        const std::vector<uint32_t> with = this->Screen();
        const auto line = Box().conversation->GetCurrentLine();
        const float alpha = line->alphaTransform->GetAlpha();
        line->alphaTransform->SetAlpha(0.0f);
        const std::vector<uint32_t> without = this->Screen();
        line->alphaTransform->SetAlpha(alpha);
        std::vector<TPoint> out;
        for (int y = std::max(near.top, 0); y < std::min(near.bottom, kH); ++y)
            for (int x = std::max(near.left, 0); x < std::min(near.right, kW); ++x)
                if (Distance(with[size_t(y) * kW + size_t(x)], without[size_t(y) * kW + size_t(x)]) > 8)
                    out.emplace_back(x, y);
        return out;
    }
    // The box as the player sees it: on the screen above the HUD's band, its
    // line inside the frame and clear of the button, its button shown,
    // pressable and drawn inside the box.
    void SeeTheBox(const std::string& what) {
        this->Frames(10);
        const ConversationBox& box = Box();
        const TRect r = box.GetScreenRect();
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= kW && r.bottom <= 688) << what << ": " << Text(r);
        const TRect inside(r.left + box.borderOffsetX, r.top + box.borderOffsetY, r.right - box.borderOffsetX,
                           r.bottom - box.borderOffsetY);
        zvlib::KTButton* ok = OkButton();
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->IsShownInTree() && !ok->IsDisabled()) << what;
        const TRect b = ok->ScreenRect();
        EXPECT_TRUE(Within(b, inside))
            << what << ": the button at " << Text(b) << ", the frame's inside " << Text(inside);
        const std::vector<TPoint> line = LinePixels();
        EXPECT_GT(line.size(), 200u) << what << ": the line is not seen";
        int outside = 0, onButton = 0;
        for (const TPoint& p : line) {
            if (!In(inside, p.x, p.y)) ++outside;
            if (In(b, p.x, p.y)) ++onButton;
        }
        EXPECT_EQ(outside, 0) << what << ": the line spills out of the frame's inside " << Text(inside);
        EXPECT_EQ(onButton, 0) << what << ": the line runs under the button";
        if (const char* folder = std::getenv("ZV_PLAY_SHOTS")) {
            std::string name = "infobox_" + what;
            std::replace(name.begin(), name.end(), ' ', '_');
            zvlib::test::WriteScreenPng(this->Screen(), kW, kH, std::string(folder) + "/" + name + ".png");
        }
    }
    // Closed as the player closes it: its button pressed where it is drawn,
    // or a key.
    enum class Answer { kButton, kEnter, kSpace };
    void CloseTheBox(const std::string& what, Answer answer = Answer::kButton) {
        // Every line of the box, up to its last.
        for (int guard = 0; guard < 8 && this->ConversationState() == zvlib::ConversationController::kInfoBox;
             ++guard) {
            ASSERT_TRUE(AwaitBox(what));
            if (answer == Answer::kButton)
                ASSERT_TRUE(this->ClickButton("pentagramdialogok"));
            else
                this->ScriptedPlayer<GameAssetsGl>::Key(answer == Answer::kEnter ? 13 : ' ');
            this->Frames(40);
        }
        ASSERT_TRUE(this->Await("the info box " + what + " closed", [&] {
            return this->ConversationState() == zvlib::ConversationController::kIdle &&
                   this->gp->GetStateWord() == zvlib::Gameplay::kPlay;
        }));
        EXPECT_TRUE(OkButton()->IsDisabled()) << what;
    }
    // The events of the location that show an info box, by their names.
    std::vector<std::string> InfoBoxEvents() {
        std::vector<std::string> names;
        const std::string list = this->Eval(
            "(function() local t = {} for k, v in pairs(gameplayinstructions.events) do "
            "if string.find(v, 'ShowInfoConversation', 1, true) then t[#t + 1] = k end end "
            "table.sort(t) return table.concat(t, ' ') end)()");
        for (size_t at = 0; at < list.size();) {
            const size_t end = std::min(list.find(' ', at), list.size());
            if (end > at) names.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        return names;
    }
    // Left as the player leaves: the pause dialog covers the location (which
    // saves), its menu button closes both; with restart the program starts
    // again too, the player's record read back from the disk.
    void LeaveFromThePause(bool restart) {
        ASSERT_EQ(this->Exec("PushModal('pause'); MakeDialog { GameWindow { name = 'pausewindow' } }"), "");
        this->Frames(2);
        ASSERT_TRUE(this->gp->IsPaused());
        ASSERT_EQ(this->Exec("PopModal('pause')"), "");
        ASSERT_NO_FATAL_FAILURE(this->LeaveToMenu());
        if (!restart) return;
        delete this->data;
        this->data = new QLNPlayerData();
    }
    void RunInLocation(const std::string& code) {
        ASSERT_EQ(this->gp->GetLocationScript()->DoLuaString(code.c_str()), 0) << code << this->NewLog();
    }
    // Every info box of the location: opened, seen and closed; then opened
    // again, the location left for the menu and opened again, the box back
    // and closable.
    void CheckEveryInfoBox(int location) {
        const std::vector<std::string> events = InfoBoxEvents();
        ASSERT_FALSE(events.empty());
        for (const std::string& event : events) {
            SCOPED_TRACE(event);
            ASSERT_TRUE(
                this->Await("play", [&] { return this->gp->GetStateWord() == zvlib::Gameplay::kPlay; }));
            RunInLocation("ActivateEvent('" + event + "')");
            ASSERT_TRUE(AwaitBox(event));
            ASSERT_NO_FATAL_FAILURE(SeeTheBox(event));
            ASSERT_NO_FATAL_FAILURE(CloseTheBox(event));

            // Left for the menu and the program started again.
            for (bool restart : {true}) {
                RunInLocation("ActivateEvent('" + event + "')");
                ASSERT_TRUE(AwaitBox(event));
                ASSERT_NO_FATAL_FAILURE(LeaveFromThePause(restart));
                ASSERT_NE(this->OpenLocation(location), nullptr);
                const std::string again = event + (restart ? " after a restart" : " restored");
                ASSERT_TRUE(AwaitBox(again));
                ASSERT_NO_FATAL_FAILURE(SeeTheBox(again));
                ASSERT_NO_FATAL_FAILURE(CloseTheBox(again));
            }
        }
    }

    static TRect Grown(const TRect& r, int by) {
        return TRect(r.left - by, r.top - by, r.right + by, r.bottom + by);
    }
    static bool In(const TRect& r, int x, int y) {
        return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
    }
    static bool Within(const TRect& a, const TRect& b) {
        return a.left < a.right && a.top < a.bottom && b.left <= a.left && a.right <= b.right &&
               b.top <= a.top && a.bottom <= b.bottom;
    }
    static std::string Text(const TRect& r) {
        return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) +
               "," + std::to_string(r.bottom) + ")";
    }
    static constexpr int kW = 1024, kH = 768;
};

// --- the second location -------------------------------------------------------------

class SecondLocationInfoBoxes : public InfoBoxPlayer<Location02Walk> {};

// The moon piece taken by the tower, then the tower door clicked: the box
// about the lock, closed by its button, by Enter and by Space; left for the
// menu while open, it comes back and closes.
TEST_F(SecondLocationInfoBoxes, TheTowerDoorsBoxClosesByItsButtonByEnterBySpaceAndAfterARestore) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(TakeTheCrescent());
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    for (Answer answer : {Answer::kButton, Answer::kEnter, Answer::kSpace}) {
        ASSERT_TRUE(ClickArea("towerdoor"));
        ASSERT_TRUE(AwaitBox("about the tower door"));
        ASSERT_NO_FATAL_FAILURE(SeeTheBox("tower door"));
        ASSERT_NO_FATAL_FAILURE(CloseTheBox("about the tower door", answer));
    }
    ASSERT_TRUE(ClickArea("towerdoor"));
    ASSERT_TRUE(AwaitBox("about the tower door"));
    ASSERT_NO_FATAL_FAILURE(LeaveFromThePause(true));
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(AwaitBox("about the tower door, restored"));
    ASSERT_NO_FATAL_FAILURE(SeeTheBox("tower door restored"));
    ASSERT_NO_FATAL_FAILURE(CloseTheBox("about the tower door, restored"));
    // Closed, it stays closed when the location is opened again.
    ASSERT_NO_FATAL_FAILURE(LeaveFromThePause(false));
    ASSERT_NE(OpenSecondLocation(), nullptr);
    Frames(60);
    EXPECT_EQ(ConversationState(), zvlib::ConversationController::kIdle);
}

TEST_F(SecondLocationInfoBoxes, EveryInfoBoxOpensInsideItsFrameClosesAndComesBackClosable) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    ASSERT_NO_FATAL_FAILURE(CheckEveryInfoBox(2));
}

// The way of magic, the location's last group: two stones set, the box
// about the empty earth socket open when the player leaves; back again, the
// box closes, the other stones are set and the earth magic cast on its
// socket lights the star and ends the location.
TEST_F(SecondLocationInfoBoxes, TheWayLeftWithASocketsBoxOpenStillLightsAndEndsTheLocation) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(PlayUpToTheCrystals());
    ASSERT_NO_FATAL_FAILURE(PlayOnToTheHealedGlade());
    ASSERT_NO_FATAL_FAILURE(GoTo("keepertower"));
    ASSERT_NE(EnterPuzzle<WayofMagicScene>(AreaPointOr("wayenter", Point(310, 575)), "wayofmagic"), nullptr)
        << SceneName();
    const char* stones[] = {"air", "water", "fire", "aether"};
    for (int i = 0; i < 4; ++i) {
        if (i == 2) {
            ASSERT_TRUE(AwaitOn("wayofmagic"));
            ASSERT_TRUE(ClickArea("waysocket_earth"));
            ASSERT_TRUE(AwaitBox("about the earth socket"));
            ASSERT_NO_FATAL_FAILURE(LeaveFromThePause(true));
            ASSERT_NE(OpenSecondLocation(), nullptr);
            ASSERT_TRUE(AwaitBox("about the earth socket, restored"));
            ASSERT_NO_FATAL_FAILURE(SeeTheBox("earth socket restored"));
            ASSERT_NO_FATAL_FAILURE(CloseTheBox("about the earth socket, restored"));
        }
        ASSERT_NO_FATAL_FAILURE(SetTheStone(stones[i]));
    }
    ASSERT_TRUE(AwaitOn("wayofmagic"));
    ASSERT_TRUE(CastOn("magic_earth", "waysocket_earth"));
    ASSERT_TRUE(Await(
        "the star lit", [&] { return LayerOn("waylit"); }, 3000))
        << NewLog();
    ASSERT_TRUE(Await(
        "the location finished", [&] { return gp->IsLocationFinished(); }, 6000));
}

// --- the first location --------------------------------------------------------------

// A player who has left the tutorials behind and owns the earth magic,
// charged, before the broken path.
class FirstLocationInfoBoxes : public InfoBoxPlayer<Location01Walk> {
protected:
    void PrepareRecord(PlayerDataRecord& record) override {
        record.tutorialsShown = 0xFFFFFFFFu;
        record.magicsOwned = 1u;
    }
    void Opened() override {
        if (auto* hud = Hud(); hud && !charged) hud->ChargeOwnedMagic();
        charged = true;
    }
    // Up to the outcropping by its path from the grotto.
    void ComeToTheOutcropping() {
        ASSERT_TRUE(AwaitConversationEnd("the welcome"));
        ASSERT_TRUE(AwaitPlay("play in the grotto"));
        RunInLocation("ActivateArea('outcroppingpath')");
        Frames(30);
        ASSERT_TRUE(ClickArea("outcroppingpath"));
        ASSERT_TRUE(AwaitScene("rockyoutcropping"));
        ASSERT_TRUE(AwaitPlay("play on the outcropping"));
    }
    // The earth's gem under the pointer, and what it does when pressed (the
    // outcropping's way back lies under the gem and takes the press too).
    void TakeTheEarthMagic() {
        Frames(150);
        Screen();  // drawn, the HUD gives its gems their alpha
        const std::optional<Point> gem = ButtonPoint("magic_earth");
        ASSERT_TRUE(gem.has_value());
        PointerTo(gem->x - 100, gem->y - 100);
        Frames(3);
        PointerTo(gem->x, gem->y);
        Frames(3);
        ASSERT_EQ(Exec("CreateMagic('magic_earth')"), "");
        ASSERT_TRUE(Await("the earth magic in hand", [&] {
            return gp->GetHeldInventory() && gp->GetHeldInventory()->GetName() == str("magic_earth");
        }));
        // What tells the areas where it is follows the pointer.
        PointerTo(300, 320);
        Frames(2);
        const TDrawSpec& at = gp->GetHeldInventory()->GetImageSprite().spec;
        EXPECT_EQ(int(at.matrix.m[2][0]), 300);
        EXPECT_EQ(int(at.matrix.m[2][1]), 320);
    }
    bool charged = false;
};

// The broken path clicked before it is mended: the box about it; left for
// the menu while it is open, it comes back and closes. The earth magic taken
// and let go by the pause when the player leaves again is taken once more,
// cast on the path, mends it and ends the location.
TEST_F(FirstLocationInfoBoxes, TheBrokenPathsBoxClosesAfterARestoreAndThePathStillEndsTheLocation) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(ComeToTheOutcropping());
    ASSERT_TRUE(ClickArea("brokenpath"));
    ASSERT_TRUE(AwaitBox("about the broken path"));
    ASSERT_NO_FATAL_FAILURE(SeeTheBox("broken path"));
    ASSERT_NO_FATAL_FAILURE(LeaveFromThePause(true));
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitBox("about the broken path, restored"));
    ASSERT_NO_FATAL_FAILURE(SeeTheBox("broken path restored"));
    ASSERT_NO_FATAL_FAILURE(CloseTheBox("about the broken path, restored"));

    // The earth magic taken, then the player leaves: the pause lets the
    // magic go. Back again, it is taken once more and cast on the path.
    ASSERT_NO_FATAL_FAILURE(TakeTheEarthMagic());
    ASSERT_NO_FATAL_FAILURE(LeaveFromThePause(false));
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitPlay("play on the outcropping, restored"));
    ASSERT_NO_FATAL_FAILURE(TakeTheEarthMagic());
    ASSERT_TRUE(ClickArea("brokenpath"));
    VO50::str scene;
    zvlib::GameplayArea* path = gp->FindArea("brokenpath", scene);
    ASSERT_NE(path, nullptr);
    ASSERT_TRUE(Await(
        "the path mended", [&] { return path->HasFlag(GameplayEntity::kComplete); }, 3000));
    ASSERT_TRUE(Await(
        "the location finished", [&] { return gp->IsLocationFinished(); }, 6000))
        << NewLog();
}

TEST_F(FirstLocationInfoBoxes, EveryInfoBoxOpensInsideItsFrameClosesAndComesBackClosable) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_TRUE(AwaitPlay("play in the grotto"));
    ASSERT_NO_FATAL_FAILURE(CheckEveryInfoBox(1));
    // A click on nothing while the charged earth has somewhere to go: the
    // box that says to use it.
    ClickPoint(Point(500, 80));
    ASSERT_TRUE(AwaitBox("about using the magic"));
    ASSERT_NO_FATAL_FAILURE(SeeTheBox("use magic"));
    ASSERT_NO_FATAL_FAILURE(CloseTheBox("about using the magic"));
}

// The earth owned but spent: a click on nothing while the star pulses
// brings the box that says to charge it.
class SpentMagicInfoBox : public FirstLocationInfoBoxes {
protected:
    void Opened() override {}
};

TEST_F(SpentMagicInfoBox, TheBoxAboutChargingTheMagicOpensInsideItsFrameAndCloses) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_TRUE(AwaitPlay("play in the grotto"));
    ASSERT_TRUE(Await("the star pulsing", [&] { return Hud()->IsStarPulsing(); }));
    ClickPoint(Point(500, 80));
    ASSERT_TRUE(AwaitBox("about charging the magic"));
    ASSERT_NO_FATAL_FAILURE(SeeTheBox("charge magic"));
    ASSERT_NO_FATAL_FAILURE(CloseTheBox("about charging the magic"));
}

}  // namespace
}  // namespace velmora::test

namespace velmora::test {
namespace {

// On a machine too busy to draw more than a frame or two a second, a box
// stands with its line and its button as soon as its own times have passed
// (its frame grows and fades in, then its panel and line fade in): no frame
// after that shows the frame empty, however long and uneven the frames.
struct BoxFramesCase {
    const char* name;
    std::vector<uint32_t> frames;  // in ms, repeated
};
void PrintTo(const BoxFramesCase& c, std::ostream* os) {
    *os << c.name;
}

class InfoBoxOnLongFrames : public FirstLocationInfoBoxes,
                            public ::testing::WithParamInterface<BoxFramesCase> {
protected:
    // A frame of ms, drawn as the program's loop draws each one.
    void LongFrame(uint32_t ms) {
        FrameAt(now += ms);
        world->manager.Update();
        ASSERT_TRUE(manager->Draw());
    }
};

TEST_P(InfoBoxOnLongFrames, ShowsItsLineAndButtonOnceItsOwnTimeHasPassed) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_TRUE(AwaitPlay("play in the grotto"));
    const std::vector<std::string> events = InfoBoxEvents();
    ASSERT_FALSE(events.empty());
    const std::vector<uint32_t>& lengths = GetParam().frames;
    size_t frames = 0;
    // Asked between two frames, the box begins with the frame that takes it.
    RunInLocation("ActivateEvent('" + events.front() + "')");
    const ConversationBox& box = Box();
    do LongFrame(lengths[frames++ % lengths.size()]);
    while (box.GetState() == 0 && frames < 10);
    ASSERT_NE(box.GetState(), 0) << "the box did not begin";
    // Its frame, then its panel and line: the times its description gives.
    const uint32_t own =
        uint32_t(std::max(box.moveTime, box.boxFadeTime) + std::max(box.adjustTime, box.dialogFadeTime));
    const uint32_t shown = now;
    while (now - shown < own) LongFrame(lengths[frames++ % lengths.size()]);

    SCOPED_TRACE(std::to_string(now - shown) + " ms after the box began, its own time " +
                 std::to_string(own));
    EXPECT_EQ(box.GetState(), 2);
    EXPECT_EQ(box.GetContentsAlpha(), 1.0f);
    EXPECT_GT(LinePixels().size(), 200u) << "the line is not drawn";
    // Its button drawn: the screen with it and without it.
    zvlib::KTButton* ok = OkButton();
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(ok->IsShownInTree());
    const TRect b = ok->ScreenRect();
    const std::vector<uint32_t> with = Screen();
    ok->hidden = true;
    const std::vector<uint32_t> without = Screen();
    ok->hidden = false;
    int button = 0;
    for (int y = std::max(b.top, 0); y < std::min(b.bottom, kH); ++y)
        for (int x = std::max(b.left, 0); x < std::min(b.right, kW); ++x)
            button += Distance(with[size_t(y) * kW + size_t(x)], without[size_t(y) * kW + size_t(x)]) > 8;
    EXPECT_GT(button, 100) << "the button is not drawn";
    ASSERT_NO_FATAL_FAILURE(CloseTheBox(events.front()));
}

INSTANTIATE_TEST_SUITE_P(Frames, InfoBoxOnLongFrames,
                         ::testing::Values(BoxFramesCase{"Uneven", {700, 1300, 400, 1100, 900}},
                                           BoxFramesCase{"TwoSeconds", {2000}},
                                           BoxFramesCase{"Quarter", {250}}),
                         [](const ::testing::TestParamInfo<BoxFramesCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velmora::test
