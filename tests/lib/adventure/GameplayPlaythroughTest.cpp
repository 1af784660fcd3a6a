// The test location played from its first scene to its end by a player's
// input only: pointer moves and presses go through the window manager as the
// game's event callback sends them, and frames run on the settable clock, so
// every flight, fade, tween and conversation line ends as it would on
// screen. What the player sees is read back from the GL device. A location
// saved mid-way comes back in a fresh play window and is finished there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/foundation/TPlatformEvent.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationBox.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayScene.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// The colours tools/make_test_location.py paints.
constexpr uint32_t kPlaythroughHall = 0x3460A0u, kPlaythroughCellar = 0x6E4828u,
                   kPlaythroughHudBackground = 0x1E1E1Eu, kKeyBase = 0x464646u, kGold = 0xE6BE28u,
                   kLogButton = 0x5A8C5Au, kOkButton = 0xC83CA0u;
// Where the location puts things: the key in the hall, the door, the chest.
constexpr int kPlaythroughKeyItemX = 624, kPlaythroughKeyItemY = 512, kDoorX = 200, kDoorY = 400,
              kChestX = 500, kChestY = 490, kLogButtonX = 40, kLogButtonY = 728;
// The cellar under the open log's scrim (black at half alpha).
constexpr uint32_t kCellarUnderScrim = 0x372414u;
// The open log (two lines of 64) lifts its button by 128 + 8.
constexpr int kOpenLogButtonY = kLogButtonY - 136;
// The info box stands around (512, 300), 420 wide; its button sits at the
// bottom-right corner, 8 pixels in.
constexpr int kBoxX = 512, kBoxY = 300, kBoxRight = kBoxX + 210;

// What a saved location must bring back.
struct Seen {
    std::string scene;
    std::vector<std::string> strip;  // name, parts counted / part count
    std::vector<std::string> areas;  // scene/area and its flags but the passing hilite
    std::vector<std::string> log;    // the conversation log, oldest first
    bool operator==(const Seen& o) const {
        return scene == o.scene && strip == o.strip && areas == o.areas && log == o.log;
    }
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    out << "scene " << s.scene << "; strip";
    for (const auto& e : s.strip) out << " " << e;
    out << "; areas";
    for (const auto& e : s.areas) out << " " << e;
    out << "; log";
    for (const auto& e : s.log) out << " " << e;
    return out;
}

Seen See(Gameplay* gp) {
    Seen s;
    s.scene = gp->GetCurrentScene() ? gp->GetCurrentScene()->GetName().CStr() : "(none)";
    for (GameplayInventory* inventory : gp->GetHud()->GetStrip())
        s.strip.push_back(std::string(inventory->GetName().CStr()) + " " +
                          std::to_string(inventory->GetPartsCounted()) + "/" +
                          std::to_string(inventory->GetPartCount()));
    for (const auto& scene : gp->GetScenes())
        for (GameplayArea* area : scene->GetAreas())
            s.areas.push_back(std::string(scene->GetName().CStr()) + "/" + area->GetName().CStr() + " " +
                              Hex(area->GetFlags() & ~GameplayEntity::kHighlighted).substr(4));
    for (const auto& c : gp->GetConversationController()->GetLog()) s.log.push_back(c->GetName().CStr());
    return s;
}

class GameplayPlaythrough : public GameplayLocationGl {
protected:
    void SetUp() override {
        GameplayLocationGl::SetUp();
        // The game's end of a location, as the main script defines it.
        ASSERT_EQ(Exec("gLocationCompleteCalls = 0\n"
                       "function LocationComplete() gLocationCompleteCalls = gLocationCompleteCalls + 1 end\n"
                       "function MousePointer(over) end"),
                  "");
    }
    int LocationCompleteCalls() { return std::stoi(Eval("gLocationCompleteCalls")); }
    // The game's pause dialog covers the place, which saves; the player
    // leaves from there (whilePaused looks at the place first). The stream
    // saved, empty when the place was not paused.
    std::vector<uint8_t> LeaveFromThePause(TestGameplay* gp, const std::function<void()>& whilePaused = {}) {
        EXPECT_EQ(Exec("PushModal('pause'); MakeDialog { GameWindow { name = 'pausewindow' } }"), "");
        Frame();
        if (!gp->IsPaused()) {
            ADD_FAILURE() << "the place is not paused under the pause dialog";
            return {};
        }
        if (whilePaused) whilePaused();
        std::vector<uint8_t> stream = gp->GetStateStream();
        EXPECT_EQ(Exec("PopModal('pause'); PopModal('play')"), "");
        Frame();
        return stream;
    }
    // The place opened again from a saved stream.
    TestGameplay* OpenFrom(const std::vector<uint8_t>& stream) {
        TestGameplay::savedState = stream;
        return OpenLocation();
    }
    // The centre of the inventory's picture in the HUD strip.
    static TPoint StripCentre(GameplayInventory* inventory) {
        const TVec2 at = inventory->GetStripPosition();
        return TPoint(int(at.x) + 24, int(at.y) + 12);
    }

    // The hall is shown and the key waits in it; its picture in the strip is
    // the grey of an object with no part found.
    void StartInTheHall(TestGameplay* gp) {
        ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == Gameplay::kPlay; })) << Log();
        GameplayInventory* key = gp->FindInventory("key");
        ASSERT_NE(key, nullptr);
        ASSERT_EQ(See(gp).strip, std::vector<std::string>{"key 0/1"});
        const TPoint slot = StripCentre(key);
        ASSERT_GE(slot.y, 698);  // inside the HUD's inventory band
        const auto px = Screen();
        EXPECT_TRUE(Near(At(px, 300, 60), kPlaythroughHall)) << Hex(At(px, 300, 60));
        EXPECT_TRUE(Near(At(px, kPlaythroughKeyItemX, kPlaythroughKeyItemY), kGold))
            << Hex(At(px, kPlaythroughKeyItemX, kPlaythroughKeyItemY));
        EXPECT_TRUE(Near(At(px, slot.x, slot.y), kKeyBase)) << Hex(At(px, slot.x, slot.y));
    }

    // A click on the key in the hall: it flies into the strip, where its
    // picture turns to the found one; the hall no longer shows it.
    void FindTheKey(TestGameplay* gp) {
        GameplayInventory* key = gp->FindInventory("key");
        ClickAt(kPlaythroughKeyItemX, kPlaythroughKeyItemY);
        EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
        ASSERT_NE(gp->GetItemFlying(), nullptr);
        ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == Gameplay::kPlay; })) << Log();
        EXPECT_EQ(gp->GetItemFlying(), nullptr);
        EXPECT_EQ(See(gp).strip, std::vector<std::string>{"key 1/1"});
        MoveTo(900, 300, 20);  // away from everything; the item has faded
        const TPoint slot = StripCentre(key);
        const auto px = Screen();
        EXPECT_TRUE(Near(At(px, slot.x, slot.y), kGold)) << Hex(At(px, slot.x, slot.y));
        EXPECT_TRUE(Near(At(px, kPlaythroughKeyItemX, kPlaythroughKeyItemY), kPlaythroughHall))
            << Hex(At(px, kPlaythroughKeyItemX, kPlaythroughKeyItemY));
        EXPECT_EQ(gp->GetHud()->GetProgressCount(), 1);
    }

    // A click on the door zooms into the cellar, whose arrival starts the
    // conversation: its line shows over the cellar, then ends by itself.
    void GoDownAndListen(TestGameplay* gp) {
        MoveTo(kDoorX, kDoorY);
        ClickAt(kDoorX, kDoorY);
        ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == Gameplay::kTransition; })) << Log();
        ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == Gameplay::kPlay; })) << Log();
        ASSERT_NE(gp->GetCurrentScene(), nullptr);
        EXPECT_EQ(gp->GetCurrentScene()->GetName(), str("cellar"));
        auto conversation = gp->GetConversationController();
        ASSERT_TRUE(RunUntil([&] { return conversation->GetState() == ConversationController::kFloating; }))
            << Log();
        EXPECT_EQ(See(gp).log, std::vector<std::string>{"intro"});
        // The first line, faded in: its white text right of the avatar.
        for (int i = 0; i < 20; ++i) Frame();
        auto px = Screen();
        EXPECT_TRUE(Near(At(px, 300, 60), kPlaythroughCellar)) << Hex(At(px, 300, 60));
        EXPECT_GT(WhitePixels(px, 312, 550, 720, 590), 20);
    }
    void ListenToTheEnd(TestGameplay* gp) {
        auto conversation = gp->GetConversationController();
        ASSERT_TRUE(RunUntil([&] { return conversation->GetState() == ConversationController::kIdle; }, 1000))
            << Log();
        EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
        const auto px = Screen();
        EXPECT_EQ(WhitePixels(px, 312, 550, 720, 590), 0);
        EXPECT_TRUE(Near(At(px, 300, 60), kPlaythroughCellar)) << Hex(At(px, 300, 60));
    }

    // The HUD's log button opens the log over a darkened scene, listing the
    // lines heard; pressed again it closes the log and gives the scene and
    // the HUD back (the key is then carried in OpenTheChest).
    void ReadTheLog(TestGameplay* gp) {
        auto conversation = gp->GetConversationController();
        ClickAt(kLogButtonX, kLogButtonY);
        ASSERT_TRUE(RunUntil([&] { return conversation->GetState() == ConversationController::kLogOpen; }))
            << Log();
        EXPECT_EQ(gp->GetStateWord(), Gameplay::kConversation);
        auto px = Screen();
        EXPECT_TRUE(Near(At(px, 300, 60), kCellarUnderScrim)) << Hex(At(px, 300, 60));
        EXPECT_GT(WhitePixels(px, 322, 570, 700, 592), 20);  // "It is cold down here."
        EXPECT_GT(WhitePixels(px, 322, 634, 700, 656), 20);  // "The chest must open with that key."
        // The log button rode up with the log; it is pressed there again.
        EXPECT_TRUE(Near(At(px, kLogButtonX, kOpenLogButtonY), kLogButton))
            << Hex(At(px, kLogButtonX, kOpenLogButtonY));
        // Its home, clear of the pointer's cursor there.
        EXPECT_TRUE(Near(At(px, kLogButtonX - 20, kLogButtonY + 20), kPlaythroughHudBackground))
            << Hex(At(px, kLogButtonX - 20, kLogButtonY + 20));
        ClickAt(kLogButtonX, kOpenLogButtonY);
        ASSERT_TRUE(RunUntil([&] { return conversation->GetState() == ConversationController::kIdle; }))
            << Log();
        EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
        for (int i = 0; i < 20; ++i) Frame();
        px = Screen();
        EXPECT_TRUE(Near(At(px, 300, 60), kPlaythroughCellar)) << Hex(At(px, 300, 60));
        EXPECT_EQ(WhitePixels(px, 322, 570, 700, 656), 0);
        EXPECT_TRUE(Near(At(px, kLogButtonX, kLogButtonY), kLogButton))
            << Hex(At(px, kLogButtonX, kLogButtonY));
    }

    // The key picked from the strip, carried to the chest and used on it:
    // the chest completes its group, whose event ends the location.
    void OpenTheChest(TestGameplay* gp) {
        GameplayInventory* key = gp->FindInventory("key");
        const TPoint slot = StripCentre(key);
        ClickAt(slot.x, slot.y);
        EXPECT_EQ(gp->GetHeldInventory(), key);
        EXPECT_EQ(gp->GetCursorKind(), Gameplay::kCursorPickup);
        MoveTo(kChestX, kChestY);
        {
            const auto px = Screen();
            EXPECT_TRUE(Near(At(px, slot.x, slot.y), kPlaythroughHudBackground))
                << Hex(At(px, slot.x, slot.y));
            // The key on the pointer (the cursor covers its first 16 pixels).
            EXPECT_TRUE(Near(At(px, kChestX + 30, kChestY + 20), kGold))
                << Hex(At(px, kChestX + 30, kChestY + 20));
        }
        GameplayArea* chest = gp->GetCurrentScene()->FindArea("chest");
        ASSERT_NE(chest, nullptr);
        EXPECT_TRUE(chest->HasFlag(GameplayEntity::kHighlighted));
        ClickAt(kChestX, kChestY);
        EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
        ASSERT_TRUE(RunUntil([&] { return LocationCompleteCalls() > 0; })) << Log();
        EXPECT_EQ(gp->GetHeldInventory(), nullptr);
        EXPECT_TRUE(chest->HasFlag(GameplayEntity::kComplete));
        EXPECT_TRUE(chest->IsEventUsed("key"));
        EXPECT_TRUE(gp->IsLocationComplete());
        EXPECT_TRUE(See(gp).strip.empty());
    }
    // The box of the pixels near colour inside the rectangle; empty when none.
    static TRect Bounds(const std::vector<uint32_t>& px, uint32_t colour, const TRect& within) {
        TRect found(within.right, within.bottom, within.left, within.top);
        for (int y = within.top; y < within.bottom; ++y)
            for (int x = within.left; x < within.right; ++x)
                if (Near(At(px, x, y), colour, 6)) {
                    found.left = std::min(found.left, x);
                    found.top = std::min(found.top, y);
                    found.right = std::max(found.right, x + 1);
                    found.bottom = std::max(found.bottom, y + 1);
                }
        return found;
    }
    // The info box's button as the player sees it (the scene above the HUD).
    TRect OkButton() { return Bounds(Screen(), kOkButton, TRect(0, 0, 1024, 688)); }
    static TPoint Middle(const TRect& r) { return TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

    // A click on the chest without the key asks about it: the info box
    // grows out of it; its button says "Next" and then "OK" and closes it,
    // clicked where it is drawn; the location plays on.
    void AskAboutTheChest(TestGameplay* gp) {
        ASSERT_EQ(gp->GetHeldInventory(), nullptr);
        MoveTo(kChestX, kChestY);
        ClickAt(kChestX, kChestY);
        EXPECT_EQ(gp->GetStateWord(), Gameplay::kConversation);
        ASSERT_NO_FATAL_FAILURE(SeeTheInfoBox(gp));
        ASSERT_NO_FATAL_FAILURE(ReadTheInfoBoxToItsEnd(gp));
    }
    // The box on show at its place with its first line, the HUD off.
    void SeeTheInfoBox(TestGameplay* gp) {
        ConversationBox& box = gp->GetConversationController()->GetBox();
        ASSERT_TRUE(RunUntil([&] { return box.GetState() == 2 && box.GetContentsAlpha() == 1.0f; })) << Log();
        for (int i = 0; i < 10; ++i) Frame();
        EXPECT_EQ(gp->GetStateWord(), Gameplay::kConversation);
        EXPECT_FALSE(gp->GetHud()->IsEnabled());
        const TRect ok = OkButton();
        ASSERT_LT(ok.left, ok.right) << "the box's button is not drawn";
        EXPECT_EQ(ok.right, kBoxRight - 8);
        EXPECT_EQ(ok.right - ok.left, 64);
        EXPECT_GT(ok.top, kBoxY);
        EXPECT_FALSE(box.conversation->IsCurrentLineLast());
        // Its first line, white on the box above the button.
        EXPECT_GT(WhitePixels(Screen(), kBoxX - 210, kBoxY - 60, kBoxRight, ok.top), 20);
    }
    void ReadTheInfoBoxToItsEnd(TestGameplay* gp) {
        auto conversation = gp->GetConversationController();
        ConversationBox& box = conversation->GetBox();
        TRect ok = OkButton();
        // "Next": the second line comes, the button stays at the corner.
        MoveTo(Middle(ok).x, Middle(ok).y);
        ClickAt(Middle(ok).x, Middle(ok).y);
        ASSERT_TRUE(RunUntil([&] { return box.conversation && box.conversation->IsCurrentLineLast(); }))
            << "the click on the button was not taken";
        for (int i = 0; i < 20; ++i) Frame();
        ok = OkButton();
        ASSERT_LT(ok.left, ok.right);
        EXPECT_EQ(ok.right, kBoxRight - 8);
        // "OK": the box closes and the HUD comes back.
        MoveTo(Middle(ok).x, Middle(ok).y);
        ClickAt(Middle(ok).x, Middle(ok).y);
        ASSERT_TRUE(RunUntil([&] { return conversation->GetState() == ConversationController::kIdle; }))
            << Log();
        EXPECT_EQ(box.GetState(), 0);
        EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
        EXPECT_TRUE(gp->GetHud()->IsEnabled());
        for (int i = 0; i < 20; ++i) Frame();
        ok = OkButton();
        EXPECT_GE(ok.left, ok.right) << "the button is still seen";
        const auto px = Screen();
        EXPECT_TRUE(Near(At(px, kBoxX, kBoxY), kPlaythroughCellar)) << Hex(At(px, kBoxX, kBoxY));
        EXPECT_FALSE(gp->GetCurrentScene()->FindArea("chest")->HasFlag(GameplayEntity::kComplete));
    }
    static int WhitePixels(const std::vector<uint32_t>& px, int left, int top, int right, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) n += Near(At(px, x, y), 0xFFFFFFu, 40) ? 1 : 0;
        return n;
    }
};

TEST_F(GameplayPlaythrough, TheLocationPlaysFromTheHallToItsEndByClicks) {
    TestGameplay* gp = OpenLocation();
    ASSERT_NE(gp, nullptr);
    ASSERT_TRUE(gp->IsInitialised()) << Log();
    ASSERT_NO_FATAL_FAILURE(StartInTheHall(gp));
    ASSERT_NO_FATAL_FAILURE(FindTheKey(gp));
    ASSERT_NO_FATAL_FAILURE(GoDownAndListen(gp));
    ASSERT_NO_FATAL_FAILURE(ListenToTheEnd(gp));
    ASSERT_NO_FATAL_FAILURE(ReadTheLog(gp));
    ASSERT_NO_FATAL_FAILURE(AskAboutTheChest(gp));
    ASSERT_NO_FATAL_FAILURE(OpenTheChest(gp));
    // Finished: only the scene shown is left, and the end is told once.
    const std::vector<uint8_t> last = gp->GetStateStream();
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(LocationCompleteCalls(), 1);
    ASSERT_EQ(gp->GetScenes().size(), 1u);
    EXPECT_EQ(gp->GetCurrentScene()->GetName(), str("cellar"));
    EXPECT_TRUE(Near(At(Screen(), 300, 60), kPlaythroughCellar));
    // The stream written at the last report is the one that stays.
    EXPECT_EQ(gp->GetStateStream(), last);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();

    // It holds the end: restored, the chest is open and the key used up.
    ASSERT_EQ(Exec("PopModal('play')"), "");
    Frame();
    TestGameplay::savedState = last;
    TestGameplay* again = OpenLocation();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(RunUntil([&] { return again->GetStateWord() == Gameplay::kPlay; })) << Log();
    EXPECT_FALSE(again->IsSavedStateDropped()) << Log();
    const Seen seen = See(again);
    EXPECT_EQ(seen.scene, "cellar");
    EXPECT_TRUE(seen.strip.empty()) << seen;
    GameplayArea* chest = again->GetCurrentScene()->FindArea("chest");
    EXPECT_TRUE(chest->HasFlag(GameplayEntity::kComplete));
    EXPECT_TRUE(chest->IsEventUsed("key"));
}

// Left with the info box open, the location comes back with the box open
// over the scene, the HUD off until the box is closed by its button.
TEST_F(GameplayPlaythrough, ALocationSavedWithTheInfoBoxOpenComesBackWithItOpen) {
    TestGameplay* gp = OpenLocation();
    ASSERT_NE(gp, nullptr);
    ASSERT_NO_FATAL_FAILURE(StartInTheHall(gp));
    ASSERT_NO_FATAL_FAILURE(FindTheKey(gp));
    ASSERT_NO_FATAL_FAILURE(GoDownAndListen(gp));
    ASSERT_NO_FATAL_FAILURE(ListenToTheEnd(gp));
    MoveTo(kChestX, kChestY);
    ClickAt(kChestX, kChestY);
    ASSERT_NO_FATAL_FAILURE(SeeTheInfoBox(gp));
    const std::vector<uint8_t> stream = LeaveFromThePause(gp);
    ASSERT_FALSE(stream.empty());

    TestGameplay* fresh = OpenFrom(stream);
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(RunUntil([&] { return fresh->GetStateWord() == Gameplay::kConversation; })) << Log();
    EXPECT_FALSE(fresh->IsSavedStateDropped()) << Log();
    EXPECT_EQ(fresh->GetCurrentScene()->GetName(), str("cellar"));
    ASSERT_NO_FATAL_FAILURE(SeeTheInfoBox(fresh));
    ASSERT_NO_FATAL_FAILURE(ReadTheInfoBoxToItsEnd(fresh));
    ASSERT_NO_FATAL_FAILURE(OpenTheChest(fresh));
    EXPECT_EQ(LocationCompleteCalls(), 1);
}

// Where the player leaves the location: in the cellar with the key found,
// after the conversation, while its line shows, or with the key on the
// pointer.
enum class Leave { kAfterTheConversation, kDuringTheConversation, kHoldingTheKey };

class GameplaySavedMidway : public GameplayPlaythrough, public ::testing::WithParamInterface<Leave> {};

TEST_P(GameplaySavedMidway, ComesBackInAFreshWindowAndIsFinishedThere) {
    TestGameplay* gp = OpenLocation();
    ASSERT_NE(gp, nullptr);
    ASSERT_NO_FATAL_FAILURE(StartInTheHall(gp));
    ASSERT_NO_FATAL_FAILURE(FindTheKey(gp));
    ASSERT_NO_FATAL_FAILURE(GoDownAndListen(gp));
    if (GetParam() != Leave::kDuringTheConversation) {
        ASSERT_NO_FATAL_FAILURE(ListenToTheEnd(gp));
    }
    if (GetParam() == Leave::kHoldingTheKey) {
        const TPoint slot = StripCentre(gp->FindInventory("key"));
        ClickAt(slot.x, slot.y);
        MoveTo(300, 300);
        ASSERT_EQ(gp->GetHeldInventory(), gp->FindInventory("key"));
    }

    // The game's pause dialog covers the location, which saves; the player
    // leaves from there.
    Seen saved;
    const std::vector<uint8_t> stream = LeaveFromThePause(gp, [&] { saved = See(gp); });
    ASSERT_FALSE(stream.empty());

    TestGameplay* fresh = OpenFrom(stream);
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(fresh->IsInitialised()) << Log();
    ASSERT_TRUE(RunUntil([&] { return fresh->GetStateWord() == Gameplay::kPlay; })) << Log();
    EXPECT_FALSE(fresh->IsSavedStateDropped()) << Log();
    EXPECT_EQ(See(fresh), saved);
    // The cellar and the found key in the strip, once the conversation is
    // over.
    ASSERT_TRUE(RunUntil(
        [&] { return fresh->GetConversationController()->GetState() == ConversationController::kIdle; },
        1000));
    for (int i = 0; i < 20; ++i) Frame();
    const auto px = Screen();
    EXPECT_TRUE(Near(At(px, 300, 60), kPlaythroughCellar)) << Hex(At(px, 300, 60));
    const TPoint slot = StripCentre(fresh->FindInventory("key"));
    EXPECT_TRUE(Near(At(px, slot.x, slot.y), kGold)) << Hex(At(px, slot.x, slot.y));

    ASSERT_NO_FATAL_FAILURE(OpenTheChest(fresh));
    EXPECT_EQ(LocationCompleteCalls(), 1);
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
}

// The player leaves (the pause covers the location, which saves, then the
// menu) at any frame while the key opens the chest and the chest's group
// completes: the location comes back in a fresh window from which it is
// finished, the key used on the chest once more where it went back to the
// strip.
class GameplaySavedWhileTheGroupCompletes : public GameplayPlaythrough,
                                            public ::testing::WithParamInterface<int> {};

TEST_P(GameplaySavedWhileTheGroupCompletes, ComesBackAndIsFinished) {
    TestGameplay* gp = OpenLocation();
    ASSERT_NE(gp, nullptr);
    ASSERT_NO_FATAL_FAILURE(StartInTheHall(gp));
    ASSERT_NO_FATAL_FAILURE(FindTheKey(gp));
    ASSERT_NO_FATAL_FAILURE(GoDownAndListen(gp));
    ASSERT_NO_FATAL_FAILURE(ListenToTheEnd(gp));
    GameplayInventory* key = gp->FindInventory("key");
    const TPoint slot = StripCentre(key);
    ClickAt(slot.x, slot.y);
    ASSERT_EQ(gp->GetHeldInventory(), key);
    MoveTo(kChestX, kChestY);
    // The press that uses the key, then the frames before the save.
    Send(kEventMouseDown, kChestX, kChestY);
    Frame();
    Send(kEventMouseUp, kChestX, kChestY);
    for (int i = 0; i < GetParam(); ++i) Frame();
    if (LocationCompleteCalls() > 0) GTEST_SKIP() << "the location ended before this frame";

    const std::vector<uint8_t> stream = LeaveFromThePause(gp);
    ASSERT_FALSE(stream.empty());

    TestGameplay* fresh = OpenFrom(stream);
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(RunUntil([&] {
        return fresh->GetStateWord() == Gameplay::kPlay || LocationCompleteCalls() > 0;
    })) << Log();
    EXPECT_FALSE(fresh->IsSavedStateDropped()) << Log();
    // Whatever the save kept, the place goes on to its end: by itself, or
    // with the key that is back in the strip.
    RunUntil([&] { return LocationCompleteCalls() > 0; }, 100);
    GameplayInventory* again = fresh->FindInventory("key");
    if (LocationCompleteCalls() == 0 && again && fresh->GetHud()->ContainsInventory("key")) {
        const Seen seen = See(fresh);
        ASSERT_EQ(seen.strip, std::vector<std::string>{"key 1/1"}) << seen;
        ASSERT_NO_FATAL_FAILURE(OpenTheChest(fresh));
    }
    ASSERT_TRUE(RunUntil([&] { return LocationCompleteCalls() > 0; })) << See(fresh) << Log();
    EXPECT_EQ(LocationCompleteCalls(), 1);
    EXPECT_TRUE(fresh->GetCurrentScene()->FindArea("chest")->HasFlag(GameplayEntity::kComplete));
}

INSTANTIATE_TEST_SUITE_P(FramesAfterTheKey, GameplaySavedWhileTheGroupCompletes, ::testing::Range(0, 26));

// The same while the door leads down to the cellar: saved at any frame of
// the change of scene, the location comes back in the hall or in the
// cellar, never between, and is finished from there.
class GameplaySavedWhileTheSceneChanges : public GameplayPlaythrough,
                                          public ::testing::WithParamInterface<int> {};

TEST_P(GameplaySavedWhileTheSceneChanges, ComesBackAndIsFinished) {
    TestGameplay* gp = OpenLocation();
    ASSERT_NE(gp, nullptr);
    ASSERT_NO_FATAL_FAILURE(StartInTheHall(gp));
    ASSERT_NO_FATAL_FAILURE(FindTheKey(gp));
    MoveTo(kDoorX, kDoorY);
    Send(kEventMouseDown, kDoorX, kDoorY);
    Frame();
    Send(kEventMouseUp, kDoorX, kDoorY);
    for (int i = 0; i < GetParam(); ++i) Frame();

    const std::vector<uint8_t> stream = LeaveFromThePause(gp);
    ASSERT_FALSE(stream.empty());

    TestGameplay* fresh = OpenFrom(stream);
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(RunUntil([&] { return fresh->GetStateWord() == Gameplay::kPlay; })) << Log();
    EXPECT_FALSE(fresh->IsSavedStateDropped()) << Log();
    if (fresh->GetCurrentScene()->GetName() == str("hall")) {
        MoveTo(kDoorX, kDoorY);
        ClickAt(kDoorX, kDoorY);
        ASSERT_TRUE(RunUntil([&] {
            return fresh->GetCurrentScene()->GetName() == str("cellar") &&
                   fresh->GetStateWord() == Gameplay::kPlay;
        })) << See(fresh);
    }
    EXPECT_EQ(fresh->GetCurrentScene()->GetName(), str("cellar"));
    // The cellar's first showing has been heard, once.
    ASSERT_TRUE(RunUntil(
        [&] {
            return See(fresh).log == std::vector<std::string>{"intro"} &&
                   fresh->GetConversationController()->GetState() == ConversationController::kIdle &&
                   fresh->GetStateWord() == Gameplay::kPlay;
        },
        1000))
        << See(fresh);
    ASSERT_NO_FATAL_FAILURE(OpenTheChest(fresh));
    EXPECT_EQ(LocationCompleteCalls(), 1);
}

INSTANTIATE_TEST_SUITE_P(FramesAfterTheDoor, GameplaySavedWhileTheSceneChanges, ::testing::Range(0, 40, 2));

INSTANTIATE_TEST_SUITE_P(Leaving, GameplaySavedMidway,
                         ::testing::Values(Leave::kAfterTheConversation, Leave::kDuringTheConversation,
                                           Leave::kHoldingTheKey),
                         [](const ::testing::TestParamInfo<Leave>& info) {
                             switch (info.param) {
                                 case Leave::kAfterTheConversation:
                                     return "AfterTheConversation";
                                 case Leave::kDuringTheConversation:
                                     return "DuringTheConversation";
                                 case Leave::kHoldingTheKey:
                                     return "HoldingTheKey";
                             }
                             return "Unknown";
                         });

}  // namespace
}  // namespace zvlib::test
