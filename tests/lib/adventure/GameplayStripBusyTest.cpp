// The strip's arrows and objects after the ways a scroll's end could go
// unheard: an item found for an object out of view while the strip still
// moves, an object arriving then, the arrows' command on an empty strip, an
// arrow pressed twice, the object whose move ends the scroll taken up by a
// script on its way. After each the player can still take an object up
// from the strip and scroll it with an arrow. The hint's strip comes back
// whole and answering too when an object arrives as it slides back, and an
// object that arrives while the hint's choices show joins the strip after.
// An object a script takes up while another is held sends that one back to
// its slot, where a press takes it up again, in view or out of it, and in
// the place saved and opened again.
// After every operation on the strip, each met by a move of the strip under
// way (the hint's slides, a scroll), on short and long frames, the strip at
// rest takes the next press and its arrows say what waits out of view; and
// no frame draws an object outside the strip's bounds. Played in a place
// whose strip holds more objects than it shows (tests/data/stripplace).

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/frame/TransformManager.h"
#include "lib/widgets/KTButton.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace zvlib::test {
namespace {

using namespace VO50;

// The ways in.
enum class Way { kItemOutOfView, kArrival, kEmptyStrip, kTwice, kTakenUpByScript };

struct WayCase {
    const char* name;
    Way way;
};

void PrintTo(const WayCase& c, std::ostream* os) {
    *os << c.name;
}

class StripPlace : public GameplayLocationGl {
protected:
    void SetUp() override {
        GameplayLocationGl::SetUp();
        const std::filesystem::path script =
            std::filesystem::path(ZV_TEST_DATA_DIR) / "stripplace" / "scripts" / "location.lua";
        ASSERT_EQ(Exec(ReadText(script)), "");
    }
    // A frame of frameMs, then the button commands it queued, run as the
    // program's main loop runs them. A frame in which the place would take
    // a press as a hint's choice while the strip shows no choices is noted.
    void Frame() override {
        FrameAt(now += frameMs);
        world->manager.Update();
        RunCommands();
        if (gp && hud && gp->GetStateWord() == Gameplay::kHintSelect && !gp->IsHudBusy() &&
            (!hud->IsHintMode() || hud->IsRestoring() || StripMoving()))
            choiceWithoutChoices = true;
    }
    void RunCommands() {
        EXPECT_EQ(Exec("while #gCommandQueue > 0 do table.remove(gCommandQueue, 1)() end"), "");
    }
    // The place open and in play, the strip empty.
    void Play() {
        gp = OpenLocation();
        ASSERT_NE(gp, nullptr);
        ASSERT_TRUE(gp->IsInitialised()) << Log();
        ASSERT_TRUE(RunUntil(gp, Gameplay::kPlay)) << Log();
        hud = gp->GetHud();
        ASSERT_NE(hud, nullptr);
        ASSERT_TRUE(hud->GetStrip().empty());
    }
    // A main script's call, as a window script makes it.
    void Event(const char* name) {
        ASSERT_EQ(Exec(std::string("GameplayActivateEvent('") + name + "')"), "");
    }
    // A call of the place's own script.
    void Location(const std::string& code) {
        lua_State* L = gp->GetLocationScript()->GetState();
        ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
    }
    static bool Moving(GameplayInventory* e) {
        return TransformManager::Instance()->GetSequenceCount(&e->GetTransform()) > 0;
    }
    bool StripMoving() const {
        for (GameplayInventory* e : hud->GetStrip())
            if (Moving(e)) return true;
        return false;
    }
    // In play, nothing held, no object of the strip moving.
    bool Settled() const {
        return gp->GetStateWord() == Gameplay::kPlay && !gp->GetHeldInventory() && !StripMoving();
    }
    // The five objects brought to the strip and come to rest: the last three show.
    void Fill() {
        Event("fill");
        ASSERT_TRUE(RunUntil([&] { return hud->GetStrip().size() == 5 && Settled(); })) << Log();
        ASSERT_EQ(hud->GetFirstVisible(), 2u);
        ASSERT_EQ(hud->GetLastVisible(), 4u);
    }
    KTButton* Arrow(const char* name) const {
        TModalWindow* top = manager->GetTopModal();
        return top ? WindowCast<KTButton>(top->FindChild(name, -1)) : nullptr;
    }
    // A press and its release in the middle of the arrow's picture.
    void PressArrow(const char* name) {
        KTButton* arrow = Arrow(name);
        ASSERT_NE(arrow, nullptr);
        const TRect r = arrow->ScreenRect();
        ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // The middle of the strip's picture of the object, where the player sees it.
    std::optional<TPoint> OnStrip(GameplayInventory* e) const {
        int n = 0, sx = 0, sy = 0;
        for (int y = 690; y < 768; y += 2)
            for (int x = 0; x < 1024; x += 2)
                if (hud->GetInventoryAt(TVec2(float(x), float(y))) == e) {
                    ++n;
                    sx += x;
                    sy += y;
                }
        if (n == 0) return std::nullopt;
        return TPoint(sx / n, sy / n);
    }
    // A point of the item in the scene.
    std::optional<TPoint> OnItem(const char* name) const {
        GameplayItem* item = gp->GetCurrentScene()->FindItem(name);
        for (int y = 0; item && y < 680; y += 4)
            for (int x = 0; x < 1024; x += 4)
                if (item->HitTest(TDrawSpec(), TVec2(float(x), float(y)))) return TPoint(x + 2, y + 2);
        return std::nullopt;
    }
    GameplayInventory* Object(const char* name) const { return gp->FindInventory(name); }

    // A press on a whole object the strip shows takes it up, onto the
    // pointer; a press in the hall puts it back.
    void AnObjectOfTheStripIsTakenUp() {
        GameplayInventory* whole = nullptr;
        for (size_t i = hud->GetFirstVisible(); i <= hud->GetLastVisible() && !whole; ++i) {
            GameplayInventory* e = hud->GetStrip()[i];
            if (e->GetPartsCounted() >= e->GetPartCount()) whole = e;
        }
        ASSERT_NE(whole, nullptr);
        const std::optional<TPoint> at = OnStrip(whole);
        ASSERT_TRUE(at.has_value()) << "the strip takes no press on '" << whole->GetName().CStr()
                                    << "' (enabled " << hud->IsEnabled() << ", busy " << gp->IsHudBusy()
                                    << ")";
        ClickAt(at->x, at->y);
        ASSERT_EQ(gp->GetHeldInventory(), whole) << "a press on '" << whole->GetName().CStr()
                                                 << "' did not take it up (busy " << gp->IsHudBusy() << ")";
        MoveTo(500, 300, 2);
        EXPECT_FLOAT_EQ(whole->GetTransform().GetX(), 500.0f);
        EXPECT_FLOAT_EQ(whole->GetTransform().GetY(), 300.0f);
        ClickAt(500, 300);
        ASSERT_TRUE(RunUntil([&] { return Settled(); })) << Log();
        EXPECT_TRUE(hud->ContainsInventory(whole->GetName()));
    }
    // A press on an arrow that shows more scrolls the strip by one object,
    // which comes to rest where the strip shows it.
    void AnArrowScrollsTheStrip() {
        const bool left = !hud->IsAtStart();
        const char* name = left ? "inventoryleft" : "inventoryright";
        ASSERT_FALSE(Arrow(name)->IsDisabled())
            << name << " is disabled (HUD enabled " << hud->IsEnabled() << ")";
        const size_t first = hud->GetFirstVisible();
        PressArrow(name);
        ASSERT_TRUE(RunUntil([&] { return Settled(); })) << Log();
        const size_t want = left ? first - 1 : first + 1;
        ASSERT_EQ(hud->GetFirstVisible(), want) << name;
        GameplayInventory* shown = hud->GetStrip()[want];
        EXPECT_FLOAT_EQ(shown->GetTransform().GetX(), shown->GetStripPosition().x);
        EXPECT_TRUE(OnStrip(shown).has_value());
    }

    TestGameplay* gp = nullptr;
    GameplayHud* hud = nullptr;
    uint32_t frameMs = 20;
    bool choiceWithoutChoices = false;
};

class StripAfterAScroll : public StripPlace, public ::testing::WithParamInterface<WayCase> {
protected:
    // Each way in, left where the play has come to rest.
    void TakeTheWayIn() {
        switch (GetParam().way) {
            case Way::kItemOutOfView: {
                ASSERT_NO_FATAL_FAILURE(Fill());
                PressArrow("inventoryleft");
                ASSERT_EQ(hud->GetLastVisible(), 3u);
                // The bell is out of view, the strip on its way.
                ASSERT_TRUE(Moving(hud->GetStrip()[0]));
                const std::optional<TPoint> item = OnItem("bell_item");
                ASSERT_TRUE(item.has_value());
                ClickAt(item->x, item->y);
                // The strip brings the bell back into view and stands while
                // the item still flies to it: the arrows wait for it.
                ASSERT_TRUE(RunUntil([&] { return !StripMoving(); })) << Log();
                ASSERT_EQ(Object("bell")->GetPartsCounted(), 0);
                EXPECT_TRUE(Arrow("inventoryleft")->IsDisabled());
                ASSERT_TRUE(RunUntil([&] { return Object("bell")->GetPartsCounted() == 1 && Settled(); }))
                    << Log();
                EXPECT_EQ(hud->GetLastVisible(), 4u);
                break;
            }
            case Way::kArrival:
                ASSERT_NO_FATAL_FAILURE(Fill());
                PressArrow("inventoryleft");
                ASSERT_TRUE(Moving(hud->GetStrip()[0]));
                Event("ring");
                ASSERT_TRUE(RunUntil([&] { return hud->GetStrip().size() == 6; }, 5)) << Log();
                ASSERT_TRUE(RunUntil([&] { return Settled(); })) << Log();
                break;
            case Way::kEmptyStrip: {
                // The arrows' own command, as a key would press it: both
                // arrows are disabled over the empty strip.
                KTButton* arrow = Arrow("inventoryleft");
                ASSERT_NE(arrow, nullptr);
                EXPECT_TRUE(arrow->IsDisabled());
                arrow->DoPress();
                Frame();
                ASSERT_NO_FATAL_FAILURE(Fill());
                break;
            }
            case Way::kTakenUpByScript:
                // The first object, whose move ends the scroll, is taken up
                // by the place's script on its way: its move stops there.
                ASSERT_NO_FATAL_FAILURE(Fill());
                PressArrow("inventoryleft");
                ASSERT_TRUE(Moving(hud->GetStrip()[0]));
                Location("EquipInventory('key')");
                ASSERT_EQ(gp->GetHeldInventory(), Object("key"));
                Frame();
                ClickAt(500, 300);
                ASSERT_TRUE(RunUntil([&] { return Settled(); })) << Log();
                // The HUD finds its strip at rest at its next update.
                Frame();
                break;
            case Way::kTwice: {
                ASSERT_NO_FATAL_FAILURE(Fill());
                PressArrow("inventoryleft");
                ASSERT_TRUE(Moving(hud->GetStrip()[0]));
                PressArrow("inventoryleft");
                ASSERT_EQ(hud->GetFirstVisible(), 0u);
                // The first scroll's end is the second's: until the strip
                // stands, a press on it takes nothing.
                ASSERT_TRUE(Moving(hud->GetStrip()[0]));
                const std::optional<TPoint> lamp = OnStrip(Object("lamp"));
                ASSERT_TRUE(lamp.has_value());
                ClickAt(lamp->x, lamp->y);
                EXPECT_EQ(gp->GetHeldInventory(), nullptr);
                ASSERT_TRUE(RunUntil([&] { return Settled(); })) << Log();
                break;
            }
        }
    }
};

// The object first: a press on an arrow would start a scroll whose own end
// could hide a wait left over from the way in.
TEST_P(StripAfterAScroll, AnObjectIsTakenUpByAPressAndAnArrowScrolls) {
    ASSERT_NO_FATAL_FAILURE(Play());
    ASSERT_NO_FATAL_FAILURE(TakeTheWayIn());
    ASSERT_NO_FATAL_FAILURE(AnObjectOfTheStripIsTakenUp());
    ASSERT_NO_FATAL_FAILURE(AnArrowScrollsTheStrip());
}

INSTANTIATE_TEST_SUITE_P(Ways, StripAfterAScroll,
                         ::testing::Values(WayCase{"ItemForAnObjectOutOfView", Way::kItemOutOfView},
                                           WayCase{"ObjectArriving", Way::kArrival},
                                           WayCase{"ArrowsCommandOnAnEmptyStrip", Way::kEmptyStrip},
                                           WayCase{"ArrowPressedTwice", Way::kTwice},
                                           WayCase{"MovingObjectTakenUpByAScript", Way::kTakenUpByScript}),
                         [](const ::testing::TestParamInfo<WayCase>& info) { return info.param.name; });

// The hint: the strip slides out, the bell is offered, a press outside the
// HUD brings the strip back, staggered; an object that arrives as the strip
// slides back moves its objects again. The strip still answers.
TEST_F(StripPlace, TheHintsStripComesBackAnsweringWhenAnObjectArrivesAsItSlidesBack) {
    ASSERT_NO_FATAL_FAILURE(Play());
    ASSERT_NO_FATAL_FAILURE(Fill());
    gp->BeginHint();
    ASSERT_EQ(gp->GetStateWord(), Gameplay::kHintSelect);
    ASSERT_TRUE(RunUntil([&] { return !gp->IsHudBusy(); })) << Log();
    ASSERT_EQ(hud->GetStrip().size(), 1u);
    ClickAt(500, 300);
    ASSERT_TRUE(RunUntil([&] { return !hud->IsHintMode() && !hud->IsRestoring(); })) << Log();
    ASSERT_EQ(hud->GetStrip().size(), 5u);
    // The first object slides back last: its move is under way.
    ASSERT_TRUE(Moving(hud->GetStrip()[0]));
    Location("ActivateInventory('ring')");
    ASSERT_TRUE(RunUntil([&] { return hud->GetStrip().size() == 6; }, 5)) << Log();
    ASSERT_TRUE(RunUntil([&] { return Settled(); })) << Log();
    ASSERT_NO_FATAL_FAILURE(AnObjectOfTheStripIsTakenUp());
    ASSERT_NO_FATAL_FAILURE(AnArrowScrollsTheStrip());
}

// An object activated while the hint's choices show waits for the strip:
// once the hint is left it is in the strip with the others, shown.
TEST_F(StripPlace, AnObjectArrivingWhileTheHintsChoicesShowJoinsTheStripAfter) {
    ASSERT_NO_FATAL_FAILURE(Play());
    ASSERT_NO_FATAL_FAILURE(Fill());
    gp->BeginHint();
    ASSERT_TRUE(RunUntil([&] { return !gp->IsHudBusy(); })) << Log();
    Location("ActivateInventory('ring')");
    for (int i = 0; i < 20; ++i) Frame();
    // Only the bell is offered.
    ASSERT_EQ(hud->GetStrip().size(), 1u);
    EXPECT_EQ(hud->GetStrip()[0], Object("bell"));
    ClickAt(500, 300);
    ASSERT_TRUE(RunUntil([&] { return hud->GetStrip().size() == 6 && Settled(); })) << Log();
    EXPECT_EQ(hud->GetStrip()[5], Object("ring"));
    EXPECT_EQ(hud->GetLastVisible(), 5u);
    EXPECT_TRUE(OnStrip(Object("ring")).has_value());
}

// --- an object taken up by a script while another is held -----------------------------------------------

// A script takes up an object while the pointer holds another: what was
// held goes back to its slot in the strip, where it is drawn and a press
// takes it up again, and the new one is on the pointer. Equipping the
// object held keeps it there; a name the place has no object for changes
// nothing, with its line; an object not yet in the strip is taken up as
// before, the held one going back.
struct EquipCase {
    const char* name;
    const char* first;     // taken up first
    const char* second;    // taken up while the first is held
    const char* held;      // on the pointer after
    const char* back;      // back in the strip; empty for none
    bool scrollLeft;       // the strip scrolled to its start to show it
    const char* said;      // a line said; empty for none
    bool putDown = false;  // back is put down in the hall where the pointer was, not in the strip
};

void PrintTo(const EquipCase& c, std::ostream* os) {
    *os << c.name;
}

class EquipWhileHeld : public StripPlace, public ::testing::WithParamInterface<EquipCase> {};

TEST_P(EquipWhileHeld, WhatWasHeldGoesBackToTheStripAndIsTakenUpAgain) {
    const EquipCase& c = GetParam();
    ASSERT_EQ(Exec(std::string("gameplayinstructions.events.first = \"EquipInventory('") + c.first +
                   "')\" gameplayinstructions.events.second = \"EquipInventory('" + c.second + "')\""),
              "");
    // The ring belongs to the hall: dropped there, it lies where it was let go.
    ASSERT_EQ(Exec("gameplayinstructions.inventory[6].homescene = 'hall'"), "");
    ASSERT_NO_FATAL_FAILURE(Play());
    ASSERT_NO_FATAL_FAILURE(Fill());
    MoveTo(512, 300);
    Event("first");
    for (int i = 0; i < 10; ++i) Frame();
    ASSERT_EQ(gp->GetHeldInventory(), Object(c.first));
    Event("second");
    Frame();
    // What the pointer held goes back where a drop sends it: into its slot
    // at once, or put down in its home scene over the object's time to move.
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == Gameplay::kPlay; })) << Log();
    if (*c.said) {
        EXPECT_NE(Log().find(c.said), std::string::npos) << Log();
    }
    // The one held follows the pointer.
    GameplayInventory* held = Object(c.held);
    ASSERT_EQ(gp->GetHeldInventory(), held) << "'" << c.held << "' is not on the pointer";
    MoveTo(700, 400);
    EXPECT_FLOAT_EQ(held->GetTransform().GetX(), 700.0f);
    EXPECT_FLOAT_EQ(held->GetTransform().GetY(), 400.0f);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    if (!*c.back) return;

    GameplayInventory* back = Object(c.back);
    EXPECT_FALSE(back->GetFlags() & GameplayInventory::kHeld) << "'" << c.back << "' is still held";
    const TVec2 home = c.putDown ? TVec2(512.0f, 300.0f) : back->GetStripPosition();
    EXPECT_FLOAT_EQ(back->GetTransform().GetX(), home.x);
    EXPECT_FLOAT_EQ(back->GetTransform().GetY(), home.y);
    // The pointer's object put back too, and the strip brought to it.
    ClickAt(500, 300);
    ASSERT_TRUE(RunUntil([&] { return Settled(); })) << Log();
    if (c.putDown) {
        const std::vector<uint32_t> px = Screen();
        // The objects' picture as the hall shows it, a yellow bar.
        EXPECT_TRUE(Near(At(px, 520, 308), 0xE6BE28u, 8))
            << "'" << c.back << "' is not drawn where it was put down: " << Hex(At(px, 520, 308));
        ClickAt(520, 308);
        EXPECT_EQ(gp->GetHeldInventory(), back) << "a press on '" << c.back << "' did not take it up";
        return;
    }
    if (c.scrollLeft) {
        for (int i = 0; i < 2; ++i) {
            PressArrow("inventoryleft");
            ASSERT_TRUE(RunUntil([&] { return Settled(); })) << Log();
        }
    }
    const std::optional<TPoint> at = OnStrip(back);
    ASSERT_TRUE(at.has_value()) << "the strip shows no '" << c.back << "'";
    EXPECT_TRUE(Near(At(Screen(), at->x, at->y), 0x464646u, 8))
        << "'" << c.back << "' is not drawn in its slot: " << Hex(At(Screen(), at->x, at->y));
    ClickAt(at->x, at->y);
    EXPECT_EQ(gp->GetHeldInventory(), back)
        << "a press on '" << c.back << "' in the strip did not take it up";
}

INSTANTIATE_TEST_SUITE_P(
    Strip, EquipWhileHeld,
    ::testing::Values(
        EquipCase{"AnotherObjectInView", "lamp", "coin", "coin", "lamp", false, ""},
        EquipCase{"AnObjectOutOfViewGoesBackOutOfView", "key", "coin", "coin", "key", true, ""},
        EquipCase{"TheObjectHeld", "lamp", "lamp", "lamp", "", false, ""},
        EquipCase{"ANameOfNoObject", "lamp", "nosuch", "lamp", "", false,
                  "events.second, EquipInventory names the inventory 'nosuch', which is not among "
                  "gameplayinstructions.inventory; it changes nothing"},
        EquipCase{"AnObjectNotInTheStrip", "lamp", "ring", "ring", "lamp", false, ""},
        EquipCase{"AnObjectOfTheHallIsPutDownThere", "ring", "coin", "coin", "ring", false, "", true}),
    [](const ::testing::TestParamInfo<EquipCase>& info) { return std::string(info.param.name); });

// The place saved while the coin is held, a script having taken it up
// over the lamp, and opened again from that stream: both are in the strip,
// and a press takes the lamp up.
TEST_F(StripPlace, ObjectsTakenUpInTurnAreBothInTheStripOfThePlaceSavedAndOpenedAgain) {
    ASSERT_EQ(Exec("gameplayinstructions.events.first = \"EquipInventory('lamp')\" "
                   "gameplayinstructions.events.second = \"EquipInventory('coin')\""),
              "");
    ASSERT_NO_FATAL_FAILURE(Play());
    ASSERT_NO_FATAL_FAILURE(Fill());
    MoveTo(512, 300);
    Event("first");
    for (int i = 0; i < 10; ++i) Frame();
    Event("second");
    for (int i = 0; i < 10; ++i) Frame();
    ASSERT_EQ(gp->GetHeldInventory(), Object("coin"));
    gp->SaveState(false);
    std::vector<uint8_t> saved = gp->GetStateStream();
    // The window goes with the place: the frames until it is open again
    // must not reach it.
    gp = nullptr;
    hud = nullptr;
    gp = OpenAgainFrom(std::move(saved));
    ASSERT_NE(gp, nullptr);
    hud = gp->GetHud();
    ASSERT_TRUE(RunUntil([&] { return Settled(); })) << Log();
    for (const char* name : {"lamp", "coin"}) {
        EXPECT_FALSE(Object(name)->GetFlags() & GameplayInventory::kHeld) << "'" << name << "' is still held";
        EXPECT_TRUE(OnStrip(Object(name)).has_value()) << "the strip shows no '" << name << "'";
    }
    const std::optional<TPoint> lamp = OnStrip(Object("lamp"));
    ASSERT_TRUE(lamp.has_value());
    ClickAt(lamp->x, lamp->y);
    EXPECT_EQ(gp->GetHeldInventory(), Object("lamp"))
        << "a press on the lamp in the strip did not take it up";
}

// The operations on the strip, each where it can meet a move of the strip
// under way (the hint's four slides, a scroll), on frames of 20 ms and of
// a whole second, after which every slide has ended within the frame.
enum class Operation {
    kScroll,
    kHint,
    kArrivalWhileTheChoicesShow,
    kArrivalAsTheStripSlidesBack,
    kLeavingAsTheStripScrolls,
    kEquippedAsTheHintStarts,
    kEquippedAsTheChoicesSlideIn,
    kEquippedAsTheStripSlidesBack,
    kArrowsCommandAsTheHintStarts,
    kArrowsCommandAsTheChoicesSlideOut,
    kArrowsCommandAsTheStripSlidesBack,
};

struct OperationCase {
    const char* name;
    Operation operation;
    uint32_t frameMs;
};

void PrintTo(const OperationCase& c, std::ostream* os) {
    *os << c.name;
}

class StripAfterAnOperation : public StripPlace, public ::testing::WithParamInterface<OperationCase> {
protected:
    void SetUp() override {
        StripPlace::SetUp();
        frameMs = GetParam().frameMs;
    }
    // The hint begun, as the HUD's hint button begins it.
    void BeginTheHint() {
        gp->BeginHint();
        ASSERT_EQ(gp->GetStateWord(), Gameplay::kHintSelect);
    }
    bool ChoicesIn() const { return hud->IsHintMode() && hud->GetStrip().size() == 1; }
    // The bell offered, and the place taking a press on it.
    void AwaitTheChoices() {
        ASSERT_TRUE(RunUntil([&] { return ChoicesIn() && !gp->IsHudBusy(); }))
            << "the hint's choices never take a press (busy " << gp->IsHudBusy() << ")\n"
            << Log();
    }
    // A press in the hall, outside the HUD, leaves the hint: the choices
    // slide out when the press is taken, the strip slides back after them.
    void PressOutside() {
        Send(kEventMouseMove, 500, 300);
        Send(kEventMouseDown, 500, 300);
        Frame();
        ASSERT_TRUE(hud->IsRestoring() || !hud->IsHintMode());
    }
    void ReleaseOutside() {
        Send(kEventMouseUp, 500, 300);
        Frame();
    }
    void LeaveTheHint() {
        ASSERT_NO_FATAL_FAILURE(PressOutside());
        ReleaseOutside();
    }
    // The strip's own objects are back and on their way into place.
    void AwaitTheStripSlidingBack() {
        ASSERT_TRUE(RunUntil([&] { return !hud->IsHintMode() && !hud->IsRestoring(); })) << Log();
        ASSERT_EQ(hud->GetStrip().size(), 5u);
    }
    // While the strip slides from its objects to the choices or back, its
    // arrows are off: there is nothing of it to scroll.
    void TheArrowsAreOff() {
        EXPECT_TRUE(Arrow("inventoryleft")->IsDisabled());
        EXPECT_TRUE(Arrow("inventoryright")->IsDisabled());
    }
    // The arrows' command, as a key would press the arrow.
    void ArrowsCommand() {
        KTButton* arrow = Arrow("inventoryleft");
        ASSERT_NE(arrow, nullptr);
        arrow->DoPress();
        RunCommands();
    }
    // The place back in play; what a script put on the pointer is put back.
    void AwaitPlayAndPutBack() {
        ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == Gameplay::kPlay; }))
            << "the place stays in state " << gp->GetStateWord() << " (busy " << gp->IsHudBusy() << ")\n"
            << Log();
        if (gp->GetHeldInventory()) ClickAt(500, 300);
    }
    void TakeTheOperation() {
        switch (GetParam().operation) {
            case Operation::kScroll:
                PressArrow("inventoryleft");
                break;
            case Operation::kHint:
                ASSERT_NO_FATAL_FAILURE(BeginTheHint());
                ASSERT_NO_FATAL_FAILURE(AwaitTheChoices());
                ASSERT_NO_FATAL_FAILURE(LeaveTheHint());
                break;
            case Operation::kArrivalWhileTheChoicesShow:
                ASSERT_NO_FATAL_FAILURE(BeginTheHint());
                ASSERT_NO_FATAL_FAILURE(AwaitTheChoices());
                Location("ActivateInventory('ring')");
                ASSERT_NO_FATAL_FAILURE(LeaveTheHint());
                ASSERT_TRUE(RunUntil([&] { return hud->GetStrip().size() == 6; })) << Log();
                break;
            case Operation::kArrivalAsTheStripSlidesBack:
                ASSERT_NO_FATAL_FAILURE(BeginTheHint());
                ASSERT_NO_FATAL_FAILURE(AwaitTheChoices());
                ASSERT_NO_FATAL_FAILURE(LeaveTheHint());
                ASSERT_NO_FATAL_FAILURE(AwaitTheStripSlidingBack());
                Location("ActivateInventory('ring')");
                ASSERT_TRUE(RunUntil([&] { return hud->GetStrip().size() == 6; })) << Log();
                break;
            case Operation::kLeavingAsTheStripScrolls: {
                // The coin taken up, the strip scrolled by the arrows'
                // command, the coin used on the chest as the strip moves.
                const std::optional<TPoint> coin = OnStrip(Object("coin"));
                ASSERT_TRUE(coin.has_value());
                ClickAt(coin->x, coin->y);
                ASSERT_EQ(gp->GetHeldInventory(), Object("coin"));
                ASSERT_NO_FATAL_FAILURE(ArrowsCommand());
                ClickAt(800, 130);
                ASSERT_TRUE(RunUntil([&] { return !hud->ContainsInventory("coin"); })) << Log();
                ASSERT_NO_FATAL_FAILURE(Location("assert(gCoinUsed)"));
                break;
            }
            case Operation::kEquippedAsTheHintStarts:
                // The bell, the last object shown, slides out last: its
                // move ends the strip's.
                ASSERT_NO_FATAL_FAILURE(BeginTheHint());
                Location("EquipInventory('bell')");
                ASSERT_NO_FATAL_FAILURE(AwaitTheChoices());
                ASSERT_NO_FATAL_FAILURE(LeaveTheHint());
                ASSERT_NO_FATAL_FAILURE(AwaitPlayAndPutBack());
                break;
            case Operation::kEquippedAsTheChoicesSlideIn:
                ASSERT_NO_FATAL_FAILURE(BeginTheHint());
                ASSERT_TRUE(RunUntil([&] { return ChoicesIn(); })) << Log();
                ASSERT_TRUE(gp->IsHudBusy());
                Location("EquipInventory('bell')");
                ASSERT_NO_FATAL_FAILURE(AwaitTheChoices());
                ASSERT_NO_FATAL_FAILURE(LeaveTheHint());
                ASSERT_NO_FATAL_FAILURE(AwaitPlayAndPutBack());
                break;
            case Operation::kEquippedAsTheStripSlidesBack:
                // The key, the strip's first object, slides back last.
                ASSERT_NO_FATAL_FAILURE(BeginTheHint());
                ASSERT_NO_FATAL_FAILURE(AwaitTheChoices());
                ASSERT_NO_FATAL_FAILURE(LeaveTheHint());
                ASSERT_NO_FATAL_FAILURE(AwaitTheStripSlidingBack());
                Location("EquipInventory('key')");
                ASSERT_NO_FATAL_FAILURE(AwaitPlayAndPutBack());
                break;
            case Operation::kArrowsCommandAsTheHintStarts:
                ASSERT_NO_FATAL_FAILURE(BeginTheHint());
                TheArrowsAreOff();
                ASSERT_NO_FATAL_FAILURE(ArrowsCommand());
                ASSERT_NO_FATAL_FAILURE(AwaitTheChoices());
                ASSERT_NO_FATAL_FAILURE(LeaveTheHint());
                break;
            case Operation::kArrowsCommandAsTheChoicesSlideOut:
                ASSERT_NO_FATAL_FAILURE(BeginTheHint());
                ASSERT_NO_FATAL_FAILURE(AwaitTheChoices());
                ASSERT_NO_FATAL_FAILURE(PressOutside());
                TheArrowsAreOff();
                ASSERT_NO_FATAL_FAILURE(ArrowsCommand());
                ReleaseOutside();
                break;
            case Operation::kArrowsCommandAsTheStripSlidesBack:
                ASSERT_NO_FATAL_FAILURE(BeginTheHint());
                ASSERT_NO_FATAL_FAILURE(AwaitTheChoices());
                ASSERT_NO_FATAL_FAILURE(LeaveTheHint());
                ASSERT_NO_FATAL_FAILURE(AwaitTheStripSlidingBack());
                ASSERT_NO_FATAL_FAILURE(ArrowsCommand());
                break;
        }
    }
    // Each arrow is enabled exactly when objects wait out of view on its
    // side, and the objects in view are where the strip shows them.
    void TheArrowsShowWhatWaits() {
        const size_t first = hud->GetFirstVisible(), last = hud->GetLastVisible();
        const size_t n = hud->GetStrip().size();
        ASSERT_LE(first, last);
        ASSERT_LT(last, n);
        EXPECT_EQ(Arrow("inventoryleft")->IsDisabled(), first == 0)
            << first << " objects wait out of view on the left";
        EXPECT_EQ(Arrow("inventoryright")->IsDisabled(), last + 1 == n)
            << n - 1 - last << " objects wait out of view on the right";
        for (size_t i = first; i <= last; ++i)
            EXPECT_TRUE(OnStrip(hud->GetStrip()[i]).has_value())
                << "'" << hud->GetStrip()[i]->GetName().CStr() << "' is not where the strip shows it";
    }
};

// The strip drawn at rest takes the next press; its arrows say what waits
// out of view and bring it in; and the place never took a press as a
// hint's choice while the strip showed none.
TEST_P(StripAfterAnOperation, TheStripAtRestTakesAPressAndItsArrowsShowWhatWaits) {
    ASSERT_NO_FATAL_FAILURE(Play());
    ASSERT_NO_FATAL_FAILURE(Fill());
    ASSERT_NO_FATAL_FAILURE(TakeTheOperation());
    ASSERT_TRUE(RunUntil([&] {
        return !StripMoving() && !hud->IsHintMode() && !hud->IsRestoring() && !gp->GetHeldInventory();
    })) << Log();
    ASSERT_NO_FATAL_FAILURE(TheArrowsShowWhatWaits());
    ASSERT_NO_FATAL_FAILURE(AnObjectOfTheStripIsTakenUp());
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_FALSE(gp->IsHudBusy());
    ASSERT_NO_FATAL_FAILURE(AnArrowScrollsTheStrip());
    ASSERT_NO_FATAL_FAILURE(TheArrowsShowWhatWaits());
    EXPECT_FALSE(choiceWithoutChoices) << "a press would have been taken as a hint's choice";
}

#define STRIP_OPERATION(name, ms)                  \
    OperationCase {                                \
#name "_" #ms "ms", Operation::k##name, ms \
    }
INSTANTIATE_TEST_SUITE_P(
    Operations, StripAfterAnOperation,
    ::testing::Values(
        STRIP_OPERATION(Scroll, 20), STRIP_OPERATION(Scroll, 1000), STRIP_OPERATION(Hint, 20),
        STRIP_OPERATION(Hint, 1000), STRIP_OPERATION(ArrivalWhileTheChoicesShow, 20),
        STRIP_OPERATION(ArrivalWhileTheChoicesShow, 1000), STRIP_OPERATION(ArrivalAsTheStripSlidesBack, 20),
        STRIP_OPERATION(ArrivalAsTheStripSlidesBack, 1000), STRIP_OPERATION(LeavingAsTheStripScrolls, 20),
        STRIP_OPERATION(LeavingAsTheStripScrolls, 1000), STRIP_OPERATION(EquippedAsTheHintStarts, 20),
        STRIP_OPERATION(EquippedAsTheHintStarts, 1000), STRIP_OPERATION(EquippedAsTheChoicesSlideIn, 20),
        STRIP_OPERATION(EquippedAsTheChoicesSlideIn, 1000), STRIP_OPERATION(EquippedAsTheStripSlidesBack, 20),
        STRIP_OPERATION(EquippedAsTheStripSlidesBack, 1000),
        STRIP_OPERATION(ArrowsCommandAsTheHintStarts, 20),
        STRIP_OPERATION(ArrowsCommandAsTheHintStarts, 1000),
        STRIP_OPERATION(ArrowsCommandAsTheChoicesSlideOut, 20),
        STRIP_OPERATION(ArrowsCommandAsTheChoicesSlideOut, 1000),
        STRIP_OPERATION(ArrowsCommandAsTheStripSlidesBack, 20),
        STRIP_OPERATION(ArrowsCommandAsTheStripSlidesBack, 1000)),
    [](const ::testing::TestParamInfo<OperationCase>& info) { return info.param.name; });
#undef STRIP_OPERATION

// What the strip draws, frame by frame, on frames of 20 ms and of a second.
class StripDrawn : public StripPlace, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override {
        StripPlace::SetUp();
        frameMs = GetParam();
    }
    // The pixels of the objects' picture (a plain grey) drawn outside the
    // strip's bounds (x 100 to 320, y 698 to 758), in the frame drawn now.
    int ObjectPixelsOutsideTheStrip() {
        const std::vector<uint32_t> px = Screen();
        int n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if ((x < 100 || x >= 320 || y < 698 || y >= 758) && At(px, x, y) == 0x464646u) ++n;
        return n;
    }
};

// Objects on their way into the strip, objects out of view, and every
// object while the hint's slides take the strip out and the choices in,
// and back, are outside the strip's bounds and unseen: in no frame is an
// object drawn beside the strip, where the HUD's buttons are, or over the
// scene.
TEST_P(StripDrawn, NoObjectIsDrawnOutsideTheStripAsObjectsArriveOrInAnyFrameOfTheHint) {
    ASSERT_NO_FATAL_FAILURE(Play());
    int frame = 0;
    auto drawn = [&](const char* when) {
        ++frame;
        EXPECT_EQ(ObjectPixelsOutsideTheStrip(), 0) << when << ", frame " << frame;
    };
    Event("fill");
    for (int i = 0; i < 100 && !(hud->GetStrip().size() == 5 && Settled()); ++i) {
        Frame();
        drawn("as the objects arrive");
    }
    ASSERT_EQ(hud->GetFirstVisible(), 2u);
    EXPECT_EQ(ObjectPixelsOutsideTheStrip(), 0) << "with two objects out of view";
    gp->BeginHint();
    ASSERT_EQ(gp->GetStateWord(), Gameplay::kHintSelect);
    for (int i = 0; i < 100 && (gp->IsHudBusy() || !hud->IsHintMode()); ++i) {
        Frame();
        drawn("as the strip slides out and the choices in");
    }
    ASSERT_FALSE(gp->IsHudBusy());
    Send(kEventMouseMove, 500, 300);
    Send(kEventMouseDown, 500, 300);
    Frame();
    drawn("as the choices slide out");
    Send(kEventMouseUp, 500, 300);
    for (int i = 0; i < 100 && (gp->GetStateWord() != Gameplay::kPlay || StripMoving()); ++i) {
        Frame();
        drawn("as the choices slide out and the strip back");
    }
    ASSERT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(ObjectPixelsOutsideTheStrip(), 0) << "back at rest";
}

INSTANTIATE_TEST_SUITE_P(Frames, StripDrawn, ::testing::Values(20u, 1000u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return std::to_string(info.param) + "ms";
                         });

}  // namespace
}  // namespace zvlib::test
