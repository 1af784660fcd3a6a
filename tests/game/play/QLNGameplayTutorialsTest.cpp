// The play screen's eleven tutorials with the first location's pop-ups, in
// a small location of the first location's scene names on the offscreen GL
// device: the one tutorial due each frame and what blocks it, the action
// each pop-up waits for in state 3, and the record left when the window goes
// with a step under way.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/script/lua/TScript.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNMagicInventory.h"
#include "game/screens/QLNGameplayTutorialController.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayScene.h"
#include "tests/game/play/PlayTestSupport.h"

extern "C" {
#include <lua.h>
}

namespace velmora::test {
namespace {

using namespace VO50;

// The play screen with what a test sets directly.
class TutorialGameplay : public QLNGameplay {
public:
    // Registered under "TutorialGameplay" in TutorialsGl::SetUp, so the TutorialGameplay(t) call
    // in kLocation builds this class in place of the plain play screen.
    static TWindow* Create() { return new TutorialGameplay(); }
    // The library's keep-tutorials flag.
    void SetKeepTutorials(bool keep) { itemArrived = keep; }
    // Reads the same field that SetKeepTutorials writes. The tests use it to tell whether marks
    // made now would outlast the window.
    bool KeepsTutorials() const { return itemArrived; }
    // The journal openings the tutorials ask for, as tab * 10 + page.
    void TutorialOpenJournal(int tab, uint8_t page) override {
        // Noted first, then passed on to the real method, so the journal request still takes its
        // normal course.
        journalOpenings.push_back(tab * 10 + page);
        QLNGameplay::TutorialOpenJournal(tab, page);
    }
    // Tab 2 with page 5 is noted as 25, and tab 3 with page 0 as 30. The form is unambiguous while
    // pages stay below 10.
    std::vector<int> journalOpenings;
    // FindArea also reports the scene it found the area in, through its second argument; the tests
    // have no use for that, so it is dropped here.
    zvlib::GameplayArea* Area(const char* name) const {
        str sceneName;
        return FindArea(str(name), sceneName);
    }
};

// The first location's scenes with what the tutorials name: the portal,
// the spire's halves, the plinth and the broken path (the door and key
// pictures of the adventure core's test location).
const char kLocation[] = R"lua(
local function area(name, events, portal)
  return { name = name, image = "images/door", x = 120, y = 250, xcenter = 0, ycenter = 0, depth = 10,
           startactive = true, actualname = "door_name", events = events, isportal = portal }
end
local function half(name, part, x)
  local at = { image = "images/key_item.xml", x = x, y = 500, depth = 20 }
  return { name = name, inventory = "amberspire", inventoryparts = { part }, image = at.image, x = x, y = 500,
           depth = 20, [1] = at }
end
local function bg(name)
  return { { name = name, image = "images/hall.png", xcenter = 0, ycenter = 0, depth = 0, startactive = true } }
end
gameplayinstructions = {
  active_scene = "greengrotto",
  scenes = {
    greengrotto = { layers = bg("grotto_bg"), areas = { area("cavernenter", { default = "enter_cavern" }, true) } },
    crystalcavern = { layers = bg("cavern_bg"),
                      items = { half("amberspire_1", 1, 600), half("amberspire_2", 2, 300) } },
    crystalpuzzle = { layers = bg("chamber_bg"), areas = { area("plinth", { amberspire = "place_spire" }) } },
    rockyoutcropping = { layers = bg("outcrop_bg"), areas = { area("brokenpath", { magic_earth = "mend_path" }) } },
  },
  inventory = {
    { name = "amberspire", actualname = "key_name", image = "images/key.xml", imagemask = "_m.png", partcount = 2,
      timetomove = 100 },
  },
  conversations = {},
  events = { enter_cavern = "gEntered = true", place_spire = "gPlaced = true", mend_path = "gMended = true" },
}
function TutorialWindow()
  local t = PlayWindow(function(d) return d end)
  t.tooltiphint = {}
  t.tutorials = kLocation01Tutorials
  for i = 0, 4 do t["flytopositions" .. i] = { x = 0, y = 0 } end
  return TutorialGameplay(t)
end
)lua";

// Each constant is the bit of its tutorial's index in kLocation01Tutorials, from bit 0 for the
// portal to bit 10 for using magic. The first test checks the indices against the names, so a
// change in the order of that table has to be made here too.
constexpr uint32_t kPortal = 1u << 0, kOpenJournal = 1u << 1, kItem = 1u << 2, kHint = 1u << 3,
                   kHintSelect = 1u << 4, kItemTwo = 1u << 5, kInventory = 1u << 6, kSolve = 1u << 7,
                   kChargeMagic = 1u << 8, kPickupMagic = 1u << 9, kUseMagic = 1u << 10;
// Bits 0 to 7, the portal to the plinth. With these marked, just the three magic tutorials are
// left to come.
constexpr uint32_t kFirstEight = 0xFFu;

class TutorialsGl : public PlayLocationGl {
protected:
    // The window type, the pictures, the texts and the scripts are all in place before a test
    // opens a window, since the description is read on opening.
    void SetUp() override {
        PlayLocationGl::SetUp();
        manager->RegisterWindowType("TutorialGameplay", &TutorialGameplay::Create);
        const std::filesystem::path source(ZV_SOURCE_DIR);
        for (const char* name :
             {"images/location01/tutorialarrow.png", "images/journal/magic/tutorial_dialog.png",
              "images/journal/magic/tutorial_roll.png", "fx/magic/tutorialburst.lua"})
            AddFile(name, source / "assets" / name);
        // The game's texts, the tutorials' among them.
        AddFile("strings.xml", source / "assets/strings.xml");
        ASSERT_TRUE(strings.LoadFile("strings.xml"));
        // The location's own script runs before kLocation. Lua keeps the last assignment, so the
        // small gameplayinstructions of kLocation is the one the window gets.
        ASSERT_EQ(Exec(ReadText(source / "assets/scripts/locations/location01.lua")), "");
        ASSERT_EQ(Exec(kLocation), "");
    }
    // The location in play with the tutorials of shown already marked.
    TutorialGameplay* OpenTutorials(uint32_t shown, uint32_t owned = 0) {
        // Written before the window is made, so that the first frames in play already see these
        // marks. With 0xFFFFFFFF no tutorial is new, and a test can arrange things undisturbed.
        data->record.tutorialsShown = shown;
        data->record.magicsOwned = owned;
        EXPECT_EQ(Exec("PushModal('play'); MakeDialog { TutorialWindow() }"), "");
        TModalWindow* top = manager->GetTopModal();
        auto* gp = top ? dynamic_cast<TutorialGameplay*>(top->FindChild("gp", -1)) : nullptr;
        // A window that opened but failed, or was not initialised, counts as none. The log is
        // printed here, so a caller has just the null pointer to check.
        if (!gp || !gp->IsInitialised() || gp->IsFailed()) {
            ADD_FAILURE() << Log();
            return nullptr;
        }
        // Renewed on each call, because the controller belongs to the window just opened. A test
        // that opens a second window must not go on with a controller it copied before.
        controller = dynamic_cast<QLNGameplayTutorialController*>(gp->GetTutorialController());
        EXPECT_TRUE(controller);
        // Past the fade-in: in play, or straight on into a tutorial.
        if (!RunUntil([&] { return gp->GetStateWord() == 0 || gp->GetStateWord() == 3; }))
            ADD_FAILURE() << "never in play: " << Log();
        return gp;
    }
    // Frames until the current pop-up stands still.
    void Settle() {
        // A fatal assertion ends the function it stands in and no more, so on a timeout the test
        // records the failure and carries on after its Settle() call.
        ASSERT_TRUE(RunUntil([&] { return !controller->IsBusy(); }));
    }
    // The arrow's amber over the test location's blue.
    static bool IsArrow(uint32_t c) {
        // Red is in bits 16 to 23 and blue in the lowest eight. Red has to be above 160 and more
        // than 60 above blue: red 200 with blue 120 passes, red 200 with blue 140 does not.
        const int r = int((c >> 16) & 0xFF), b = int(c & 0xFF);
        return r > 160 && r > b + 60;
    }
    // Borrowed from the window that OpenTutorials made last; not to be used once that window has
    // been popped.
    QLNGameplayTutorialController* controller = nullptr;
};

TEST_F(TutorialsGl, TheFirstLocationsPopUpsAreAllThereWithTheirBits) {
    // The first eight are marked and no magic is owned, so no pop-up is due and the record changes
    // by the calls below alone.
    TutorialGameplay* gp = OpenTutorials(kFirstEight);
    ASSERT_TRUE(gp);
    // These are the controller's complaints about an incomplete entry. One of them in the log
    // would mean a pop-up that never shows.
    for (const char* refused : {"No bounds table", "No font table", "No info table", "not a table"})
        EXPECT_EQ(Log().find(refused), std::string::npos) << Log();
    const char* names[] = {"tutorial_portal",      "tutorial_openjournal", "tutorial_item",
                           "tutorial_hint",        "tutorial_hintselect",  "tutorial_itemtwo",
                           "tutorial_inventory",   "tutorial_solve",       "tutorial_chargemagic",
                           "tutorial_pickupmagic", "tutorial_usemagic"};
    // The index is also the bit number in tutorialsShown, which ties the table of the game's
    // script to the constants above.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(controller->GetTutorialIndex(names[i]), i) << names[i];
    // A name without an entry is bit 31, shown and forgotten like any other.
    EXPECT_TRUE(gp->IsTutorialNew("tutorial_nonesuch"));
    // Marking sets one bit and leaves the rest: 0xFF becomes 0x800000FF. Forgetting clears that
    // bit again and gives back 0xFF.
    gp->MarkTutorialShown("tutorial_nonesuch");
    EXPECT_EQ(data->record.tutorialsShown, kFirstEight | 0x80000000u);
    EXPECT_FALSE(gp->IsTutorialNew("tutorial_nonesuch"));
    gp->ForgetTutorialShown("tutorial_nonesuch");
    EXPECT_EQ(data->record.tutorialsShown, kFirstEight);
}

TEST_F(TutorialsGl, OnlyTheFirstNewTutorialIsConsideredAndShowsOnceItsConditionsHold) {
    // Everything is marked at first so that no tutorial starts before the cases write their own
    // record. The earth magic is owned from the start.
    TutorialGameplay* gp = OpenTutorials(0xFFFFFFFFu, 1u);
    ASSERT_TRUE(gp);
    auto* hud = HudOf(gp);
    ASSERT_TRUE(hud);
    zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
    // The earth magic is taken as the first of the list; an empty list gives null and stops the
    // test at the assertion below.
    zvlib::GameplayInventory* earth = gp->GetMagics().empty() ? nullptr : gp->GetMagics().front();
    ASSERT_TRUE(spire && earth);
    enum Held { kNothing, kSpire, kEarth };
    struct Case {
        const char* what;
        uint32_t shown;
        uint32_t owned;  // magicsOwned; the owned magics are charged when charged
        bool charged;
        Held held;
        const char* scene;
        // The state set before the pass. Where no pop-up is expected it must come out unchanged,
        // so a pass that merely marks a step does not disturb a hint or a wait.
        int state;
        const char* expected;  // the pop-up shown (state 3), or "" for none
        // Showing a pop-up marks nothing, so in the rows that expect one this equals shown. It
        // differs where a step is passed over: 0x7 becomes 0xF when there is nothing to hint.
        uint32_t shownAfter;
        // The first half taken into the strip before (from this case on).
        bool halfTaken = false;
    };
    const char* const none = "";
    // The rows share one window and run in order. Those with halfTaken stand last because the half
    // is never taken out of the strip again; a row that needs an empty strip has to go above them.
    const Case cases[] = {
        {"the portal in the grotto", 0, 0, false, kNothing, "greengrotto", 0, "tutorial_portal", 0},
        {"the portal is marked on entering the cavern another way", 0, 0, false, kNothing, "crystalcavern", 0,
         none, kPortal},
        {"the portal elsewhere holds the rest back", 0, 1, true, kNothing, "rockyoutcropping", 0, none, 0},
        {"a blocked portal holds the first location back, not the magic", 0, 1, false, kNothing,
         "greengrotto", 4, none, 0},
        {"the magic goes on while the portal is blocked", kChargeMagic, 1, true, kSpire, "rockyoutcropping",
         5, none, kChargeMagic | kPickupMagic},
        {"the journal in the cavern", kPortal, 0, false, kNothing, "crystalcavern", 0, "tutorial_openjournal",
         kPortal},
        {"the journal waits for the cavern", kPortal, 0, false, kNothing, "greengrotto", 0, none, kPortal},
        {"the first half in the cavern", kPortal | kOpenJournal, 0, false, kNothing, "crystalcavern", 0,
         "tutorial_item", kPortal | kOpenJournal},
        // Nothing in the strip to hint: the lesson cannot be taken, and its
        // pop-up would hold every press.
        {"no hint lesson with nothing to hint", 0x7, 0, false, kNothing, "greengrotto", 0, none, 0xF},
        {"the hint meter waits for play", 0x7, 0, false, kNothing, "greengrotto", 4, none, 0x7},
        {"the hint choice", 0xF, 0, false, kNothing, "crystalcavern", 5, "tutorial_hintselect", 0xF},
        {"the hint choice waits for it", 0xF, 0, false, kNothing, "crystalcavern", 0, none, 0xF},
        {"the second half while its hint shows", 0x1F, 0, false, kNothing, "crystalcavern", 4,
         "tutorial_itemtwo", 0x1F},
        {"no strip lesson with nothing in the strip", 0x3F, 0, false, kNothing, "crystalpuzzle", 0, none,
         0x7F},
        {"holding something marks the inventory", 0x3F, 0, false, kSpire, "crystalpuzzle", 0, none, 0x7F},
        {"the plinth waits for something held", 0x7F, 0, false, kNothing, "crystalpuzzle", 0, none, 0x7F},
        {"the plinth with the spire held", 0x7F, 0, false, kSpire, "crystalpuzzle", 0, "tutorial_solve",
         0x7F},
        {"charging once the earth magic is owned", kFirstEight, 1, false, kNothing, "greengrotto", 0,
         "tutorial_chargemagic", kFirstEight},
        {"no earth magic, no magic tutorial", kFirstEight, 2, true, kNothing, "rockyoutcropping", 0, none,
         kFirstEight},
        {"picking up at the outcrop once charged", kFirstEight | kChargeMagic, 1, true, kNothing,
         "rockyoutcropping", 0, "tutorial_pickupmagic", kFirstEight | kChargeMagic},
        {"charged magic elsewhere waits", kFirstEight | kChargeMagic, 1, true, kNothing, "greengrotto", 0,
         none, kFirstEight | kChargeMagic},
        {"using it with the earth magic held", kFirstEight | kChargeMagic | kPickupMagic, 1, true, kEarth,
         "rockyoutcropping", 0, "tutorial_usemagic", kFirstEight | kChargeMagic | kPickupMagic},
        {"using waits for the magic in hand", kFirstEight | kChargeMagic | kPickupMagic, 1, true, kSpire,
         "rockyoutcropping", 0, none, kFirstEight | kChargeMagic | kPickupMagic},
        {"everything shown", 0x7FF, 1, true, kEarth, "rockyoutcropping", 0, none, 0x7FF},
        {"the hint meter anywhere in play", 0x7, 0, false, kNothing, "greengrotto", 0, "tutorial_hint", 0x7,
         true},
        {"the inventory in the chamber", 0x3F, 0, false, kNothing, "crystalpuzzle", 0, "tutorial_inventory",
         0x3F, true},
    };
    // Remembers that the half has been taken, so the click is played once, ahead of the first row
    // that needs it.
    bool halfTaken = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.halfTaken && !halfTaken) {
            halfTaken = true;
            // Frames have to run for the scene change and the click, and with all bits set no
            // tutorial can step in between. The row's own record is written afterwards.
            data->record.tutorialsShown = 0xFFFFFFFFu;
            gp->SetHeldInventory(nullptr);
            gp->SetStateWord(0);
            gp->GetLocationScript()->DoLuaString(
                "ActivateInventory('amberspire'); ActivateScene('crystalcavern'); "
                "ShowScene('crystalcavern')");
            // Both conditions are needed: the scene must be the cavern and the screen back in
            // play, or the click below would fall into the change of scene.
            ASSERT_TRUE(RunUntil([&] {
                return gp->GetStateWord() == 0 && gp->GetCurrentScene() &&
                       gp->GetCurrentScene()->GetName() == str("crystalcavern");
            })) << Log();
            // The first half's picture is placed at (600, 500), so this point is 24 across and 12
            // down inside it.
            ClickAt(624, 512);
            // Taking the half ends with its flight to the strip. The part count shows that it
            // arrived, and state 0 that the wait for it is over.
            ASSERT_TRUE(RunUntil([&] { return spire->GetPartsCounted() == 1 && gp->GetStateWord() == 0; }))
                << Log();
        }
        data->record.tutorialsShown = c.shown;
        data->record.magicsOwned = c.owned;
        // Charges stay in the HUD from one row to the next, so they are cleared first.
        // ChargeOwnedMagic comes after magicsOwned has been written because it charges the magics
        // owned at that moment.
        hud->DischargeAllMagic();
        if (c.charged) hud->ChargeOwnedMagic();
        gp->SetHeldInventory(c.held == kSpire ? spire : c.held == kEarth ? earth : nullptr);
        // The scene is set directly, without the script's ShowScene, so no transition runs and the
        // state written next stands.
        gp->SetCurrentScene(gp->FindScene(c.scene));
        gp->SetStateWord(c.state);
        // One direct pass and no frame, so the result is the decision for exactly this arrangement
        // and later frames cannot add marks.
        gp->UpdateTutorials();
        // The empty string stands for no pop-up; the state then has to be the one the row put in.
        if (*c.expected) {
            EXPECT_EQ(gp->GetStateWord(), 3);
            EXPECT_EQ(std::string(controller->GetCurrentName().CStr()), c.expected);
        } else {
            EXPECT_EQ(gp->GetStateWord(), c.state);
        }
        EXPECT_EQ(data->record.tutorialsShown, c.shownAfter);
    }
}

TEST_F(TutorialsGl, EveryFirstLocationTutorialStaysAwayOnOtherDifficultiesAndLocations) {
    TutorialGameplay* gp = OpenTutorials(0xFFFFFFFFu, 1u);
    ASSERT_TRUE(gp);
    struct Case {
        int difficulty;
        uint32_t location;
        const char* expected;
    };
    // The portal needs difficulty 1 and location 0 together. With either one changed, the steps of
    // the first location are passed over and the owned earth magic brings up the charging tutorial
    // instead.
    const Case cases[] = {{1, 0, "tutorial_portal"},
                          {2, 0, "tutorial_chargemagic"},
                          {0, 0, "tutorial_chargemagic"},
                          {1, 1, "tutorial_chargemagic"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected + std::string(" ") + std::to_string(c.difficulty) + "/" +
                     std::to_string(c.location));
        zvlib::Settings::Instance()->SetDifficulty(c.difficulty);
        // The record counts locations from 0, so 0 is the first one here.
        data->record.currentLocation = c.location;
        data->record.tutorialsShown = 0;
        gp->SetCurrentScene(gp->FindScene("greengrotto"));
        // The row before ended in state 3 with a pop-up up, so play is restored by hand before the
        // next pass.
        gp->SetStateWord(0);
        gp->UpdateTutorials();
        EXPECT_EQ(gp->GetStateWord(), 3);
        EXPECT_EQ(std::string(controller->GetCurrentName().CStr()), c.expected);
    }
}

TEST_F(TutorialsGl, TheSpireDroppedWhileThePlinthTutorialShowsGoesBackOnThePointer) {
    // 0x7F marks the portal to the inventory, which leaves the plinth as the next tutorial.
    TutorialGameplay* gp = OpenTutorials(0x7F);
    ASSERT_TRUE(gp);
    zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
    gp->SetHeldInventory(spire);
    gp->SetCurrentScene(gp->FindScene("crystalpuzzle"));
    gp->SetStateWord(0);
    gp->UpdateTutorials();
    ASSERT_EQ(std::string(controller->GetCurrentName().CStr()), "tutorial_solve");
    // This stands for the spire being dropped: the hand is empty and the screen is back in play,
    // but the plinth's step is still unmarked.
    gp->SetHeldInventory(nullptr);
    gp->SetStateWord(0);
    // An empty hand would normally make the plinth wait. As its tutorial had already begun, the
    // second pass shows it again and puts the spire back in the hand.
    gp->UpdateTutorials();
    EXPECT_EQ(gp->GetStateWord(), 3);
    EXPECT_EQ(gp->GetHeldInventory(), spire);
}

TEST_F(TutorialsGl, ThePortalsPopUpPointsAtTheCaveMouthAndTakesItsClickThenWaitsForItsHide) {
    TutorialGameplay* gp = OpenTutorials(0);
    ASSERT_TRUE(gp);
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == 3; })) << Log();
    EXPECT_EQ(std::string(controller->GetCurrentName().CStr()), "tutorial_portal");
    Settle();
    // The arrow, faded in, points right at the cave mouth.
    Frames(25);
    // Two points of one frame are compared, 60 pixels apart in height. The arrow covers the lower
    // one and not the upper, which checks its place and not just its colour.
    const std::vector<uint32_t> portal = Screen();
    Shot(portal, "tutorial_portal");
    EXPECT_TRUE(IsArrow(At(portal, 545, 360))) << std::hex << At(portal, 545, 360);
    EXPECT_FALSE(IsArrow(At(portal, 545, 300))) << std::hex << At(portal, 545, 300);
    // Beside the cave mouth the cursor is the default one; over it the area's.
    MoveTo(600, 300, 2);
    // While a pop-up is up the cursor still answers to the thing it waits for: default beside the
    // area, another kind over it.
    EXPECT_EQ(gp->GetCursorKind(), zvlib::Gameplay::kCursorDefault);
    MoveTo(200, 400, 2);
    EXPECT_NE(gp->GetCursorKind(), zvlib::Gameplay::kCursorDefault);
    ClickAt(200, 400);
    // The mark is made at the click, before the pop-up has hidden. Leaving during the wait that
    // follows takes it back, as the test of leaving shows.
    EXPECT_EQ(data->record.tutorialsShown, kPortal);
    EXPECT_EQ(gp->GetStateWord(), zvlib::Gameplay::kWaiting);
    // The pop-up's hide ends the wait; the portal's event runs from play.
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() != zvlib::Gameplay::kWaiting; })) << Log();
    // The hide was the one callback being waited for. A count left above zero would mean a wait
    // that nothing ends.
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    Frame();
    // The flag is set by the enter_cavern event, which runs in the location script's Lua state, so
    // it is read from there.
    lua_State* L = gp->GetLocationScript()->GetState();
    lua_getglobal(L, "gEntered");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
}

// A click on the cave mouth while its pop-up still unrolls is kept: the
// pop-up takes it once it stands, as if made then, and the way in follows.
TEST_F(TutorialsGl, AClickOnTheCaveMouthWhileItsPopUpUnrollsIsTakenOnceItStands) {
    TutorialGameplay* gp = OpenTutorials(0);
    ASSERT_TRUE(gp);
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == 3; })) << Log();
    // Without this the test could click on a pop-up that already stands and would no longer cover
    // a click kept for later.
    ASSERT_TRUE(controller->IsBusy());
    ClickAt(200, 400);
    // The click has been accepted but not acted on: the state and the record are as before.
    EXPECT_EQ(gp->GetStateWord(), 3);
    EXPECT_EQ(data->record.tutorialsShown, 0u);
    // The pointer moves off before the pop-up stands: the click still counts
    // where it was made.
    MoveTo(600, 300, 0);
    // No second click is made, so the mark can come from the kept one alone, although the pointer
    // is now far from the cave mouth.
    ASSERT_TRUE(RunUntil([&] { return data->record.tutorialsShown == kPortal; })) << Log();
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() != zvlib::Gameplay::kWaiting; })) << Log();
    Frame();
    lua_State* L = gp->GetLocationScript()->GetState();
    lua_getglobal(L, "gEntered");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
}

TEST_F(TutorialsGl, TheFirstHalfIsTakenByItsClickAndFliesToTheHud) {
    // With the portal and the journal marked, the first half is the next tutorial and needs the
    // cavern to show.
    TutorialGameplay* gp = OpenTutorials(kPortal | kOpenJournal);
    ASSERT_TRUE(gp);
    gp->GetLocationScript()->DoLuaString("ActivateInventory('amberspire'); ShowScene('crystalcavern')");
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == 3; })) << Log();
    ASSERT_EQ(std::string(controller->GetCurrentName().CStr()), "tutorial_item");
    Settle();
    // Beside the half nothing happens.
    ClickAt(700, 300);
    // A click that misses leaves the pop-up up and the step unmarked, so the player can try again.
    EXPECT_EQ(gp->GetStateWord(), 3);
    EXPECT_EQ(data->record.tutorialsShown, kPortal | kOpenJournal);
    ClickAt(624, 512);
    EXPECT_EQ(data->record.tutorialsShown, kPortal | kOpenJournal | kItem);
    // The flag is down while the half is in the air, so a window closed now would not keep the
    // item mark. It goes up again once the half has arrived.
    EXPECT_FALSE(gp->KeepsTutorials());
    // The half flies to the HUD under a callback wait; on arrival the
    // library keeps the tutorials again.
    EXPECT_EQ(gp->GetStateWord(), zvlib::Gameplay::kWaiting);
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() != zvlib::Gameplay::kWaiting; })) << Log();
    EXPECT_TRUE(gp->KeepsTutorials());
}

TEST_F(TutorialsGl, TheSpireIsTakenFromTheStripAndThePlinthsTutorialFollows) {
    TutorialGameplay* gp = OpenTutorials(kPortal | kOpenJournal);
    ASSERT_TRUE(gp);
    auto* hud = HudOf(gp);
    ASSERT_TRUE(hud);
    // The inventory is activated before the cavern shows, so that the half has a slot of the strip
    // to go to.
    gp->GetLocationScript()->DoLuaString("ActivateInventory('amberspire'); ShowScene('crystalcavern')");
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == 3; })) << Log();
    Settle();
    ClickAt(624, 512);
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == 0; })) << Log();
    zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
    ASSERT_TRUE(spire);

    // In the chamber with nothing held: take the spire from the strip.
    data->record.tutorialsShown |= kHint | kHintSelect | kItemTwo;
    // With the three hint steps marked as well, bits 0 to 5 are set and the inventory is the next
    // tutorial. The chamber is the scene it is shown in.
    gp->GetLocationScript()->DoLuaString("ShowScene('crystalpuzzle')");
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == 3; })) << Log();
    ASSERT_EQ(std::string(controller->GetCurrentName().CStr()), "tutorial_inventory");
    EXPECT_TRUE(gp->KeepsTutorials());
    Settle();
    // The slot is found by asking the HUD, not by a fixed place: the strip is probed every 4
    // pixels until a point answers with the spire. The -1 means not found yet and also ends both
    // loops after the first hit.
    TPoint slot(-1, -1);
    for (int y = 660; y < 752 && slot.x < 0; y += 4)
        for (int x = 226; x < 758 && slot.x < 0; x += 4)
            if (hud->GetInventoryAt(TVec2(float(x), float(y))) == spire) slot = TPoint(x, y);
    ASSERT_GE(slot.x, 0) << "the spire is not in the strip";
    ClickAt(slot.x, slot.y);
    // One bit is tested, because the record holds the earlier steps as well.
    EXPECT_EQ(data->record.tutorialsShown & kInventory, kInventory);
    EXPECT_EQ(gp->GetHeldInventory(), spire);
    // Taking the spire puts the flag down, and the plinth's pop-up below puts it up again. Between
    // the two, the mark just made is not yet safe against leaving.
    EXPECT_FALSE(gp->KeepsTutorials());

    // Once the pop-up is gone, the plinth's turn; a click beside it does
    // not count.
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == 3; })) << Log();
    ASSERT_EQ(std::string(controller->GetCurrentName().CStr()), "tutorial_solve");
    EXPECT_TRUE(gp->KeepsTutorials());
    Settle();
    MoveTo(600, 120, 2);
    // The spire is in hand, so the cursor stays the pickup one even where there is nothing to use
    // it on.
    EXPECT_EQ(gp->GetCursorKind(), zvlib::Gameplay::kCursorPickup);
    ClickAt(600, 120);
    // The spire used beside the plinth does not complete the step; the mark is left for a use on
    // the plinth itself.
    EXPECT_EQ(data->record.tutorialsShown & kSolve, 0u);
}

TEST_F(TutorialsGl, TheHintStepsLeadFromTheMeterThroughTheStripToTheSecondHalf) {
    // The test plays three steps in a row, each brought on by the one before, so it starts before
    // the first half is taken.
    TutorialGameplay* gp = OpenTutorials(kPortal | kOpenJournal);
    ASSERT_TRUE(gp);
    auto* hud = HudOf(gp);
    ASSERT_TRUE(hud && hud->GetHintMeter());
    gp->GetLocationScript()->DoLuaString(
        "ActivateInventory('amberspire'); ActivateScene('crystalcavern'); ShowScene('crystalcavern')");
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == 3; })) << Log();
    Settle();
    ClickAt(624, 512);
    // The first half in the strip, the hint meter's pop-up next.
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == 3; })) << Log();
    ASSERT_EQ(std::string(controller->GetCurrentName().CStr()), "tutorial_hint");
    Settle();
    // The meter is filled by hand instead of waiting for it to charge; an empty one takes no
    // click.
    hud->GetHintMeter()->SetCharged(true);
    ClickAt(70, 702);
    EXPECT_EQ(data->record.tutorialsShown & kHint, kHint);
    // From here the lesson is half done: the meter's step is marked but the item is still to be
    // chosen, so the mark is not kept if the window goes now.
    EXPECT_FALSE(gp->KeepsTutorials());
    EXPECT_TRUE(gp->IsHintChoice());

    // Choosing the spire in the strip: its hint shows.
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == 3; })) << Log();
    ASSERT_EQ(std::string(controller->GetCurrentName().CStr()), "tutorial_hintselect");
    Settle();
    zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
    // The same search of the strip as in the plinth's test; the spire has a slot because its first
    // half is already there.
    TPoint slot(-1, -1);
    for (int y = 660; y < 752 && slot.x < 0; y += 4)
        for (int x = 226; x < 758 && slot.x < 0; x += 4)
            if (hud->GetInventoryAt(TVec2(float(x), float(y))) == spire) slot = TPoint(x, y);
    ASSERT_GE(slot.x, 0) << "the spire is not in the strip";
    ClickAt(slot.x, slot.y);
    EXPECT_EQ(data->record.tutorialsShown & kHintSelect, kHintSelect);
    str sceneName;
    // Looked up by name because the hint has to point at the half still lying in the cavern and
    // not at the one already taken.
    zvlib::GameplayItem* second = gp->FindItem("amberspire_2", sceneName);
    EXPECT_EQ(gp->GetHintedItem(), second);

    // The second half, shown by the hint, taken by its click.
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == 3; })) << Log();
    ASSERT_EQ(std::string(controller->GetCurrentName().CStr()), "tutorial_itemtwo");
    // Set while the second half's pop-up is up and cleared by the click that takes it.
    EXPECT_TRUE(gp->IsItemTwoShown());
    Settle();
    // The second half is placed at (300, 500), so this is the same point inside the picture as was
    // used for the first.
    ClickAt(324, 512);
    EXPECT_EQ(data->record.tutorialsShown & kItemTwo, kItemTwo);
    EXPECT_FALSE(gp->IsItemTwoShown());
    // The item the hint pointed at has been taken, so the hint must let go of it.
    EXPECT_EQ(gp->GetHintedItem(), nullptr);
    // Back in play at once; the half joins the first in the strip.
    EXPECT_EQ(gp->GetStateWord(), 0);
    // The click returns to play before the half has landed, so the count of two takes some frames.
    EXPECT_TRUE(RunUntil([&] { return spire->GetPartsCounted() == 2; })) << Log();
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
}

TEST_F(TutorialsGl, APopUpItsControllerRefusedStillEndsTheWaitForItsHide) {
    // The portal's pop-up lacks its text box: it never shows, so it never
    // reports its hide.
    ASSERT_EQ(Exec("kLocation01Tutorials[1].bounds = nil"), "");
    // Opened after the table was changed, as the pop-ups are read when the window opens. Entry 1
    // in Lua is index 0 in the record, the portal.
    TutorialGameplay* gp = OpenTutorials(0);
    ASSERT_TRUE(gp);
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == 3; }));
    // The screen is in state 3 and the controller names the tutorial although no pop-up can be
    // seen, so the click below still has a step to complete.
    ASSERT_EQ(std::string(controller->GetCurrentName().CStr()), "tutorial_portal");
    ClickAt(200, 400);
    EXPECT_EQ(data->record.tutorialsShown, kPortal);
    // A few frames must do. Waiting for a hide report would last for ever, because a pop-up that
    // never showed does not send one.
    Frames(3);
    EXPECT_NE(gp->GetStateWord(), zvlib::Gameplay::kWaiting);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);

    // The developer skip of the same pop-up.
    data->record.tutorialsShown = 0;
    // Play and a clear record bring the same tutorial up a second time, now to be ended without a
    // click.
    gp->SetStateWord(0);
    gp->UpdateTutorials();
    ASSERT_EQ(gp->GetStateWord(), 3);
    // This starts a hide and a wait for it in one call. The count has to be back at zero at once,
    // with no frame run in between.
    gp->HideTutorialAndWait();
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
}

TEST_F(TutorialsGl, TheJournalTutorialCompletesOnlyThroughTheBookUnderThePointer) {
    TutorialGameplay* gp = OpenTutorials(kPortal);
    ASSERT_TRUE(gp);
    auto* hud = HudOf(gp);
    // The book starts out locked: first location, normal difficulty, tutorial not shown. The test
    // would prove nothing about the unlocking below if it were open already.
    ASSERT_TRUE(hud && hud->journalLocked);
    gp->SetCurrentScene(gp->FindScene("crystalcavern"));
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == 3; }));
    EXPECT_EQ(std::string(controller->GetCurrentName().CStr()), "tutorial_openjournal");
    // Showing the pop-up unlocks the book, since the step asks the player to press it.
    EXPECT_FALSE(hud->journalLocked);
    EXPECT_TRUE(gp->KeepsTutorials());
    Settle();
    // The arrow points down at the book.
    Frames(25);
    // The two points are level and 40 pixels apart, the first on the arrow and the second beside
    // it.
    const std::vector<uint32_t> book = Screen();
    Shot(book, "tutorial_openjournal");
    EXPECT_TRUE(IsArrow(At(book, 146, 640))) << std::hex << At(book, 146, 640);
    EXPECT_FALSE(IsArrow(At(book, 186, 640))) << std::hex << At(book, 186, 640);
    // A journal request with the pointer away from the book.
    PointAt(500, 300);
    // The request is made directly both times, so the place of the pointer is the one thing that
    // differs.
    gp->HudJournalPressed();
    // The press is merely noted; the tutorial looks at it and at the pointer in the next frame.
    Frame();
    EXPECT_EQ(gp->GetStateWord(), 3);
    EXPECT_EQ(data->record.tutorialsShown, kPortal);
    // And with the pointer on it.
    PointAt(140, 700);
    gp->HudJournalPressed();
    Frame();
    EXPECT_EQ(data->record.tutorialsShown, kPortal | kOpenJournal);
    // No wait for the hide here, unlike the portal: the journal opens at once. The list below
    // holds one opening, so the first request, away from the book, opened nothing.
    EXPECT_EQ(gp->GetStateWord(), 0);
    // The goals tab, no magic page.
    EXPECT_EQ(gp->journalOpenings, std::vector<int>{25});
}

TEST_F(TutorialsGl, TheHintTutorialNeedsSomethingToHintAndAnswersOnlyTheChargedMeter) {
    // Nothing in the strip to hint: its lesson cannot be taken, and no
    // pop-up holds the place.
    TutorialGameplay* gp = OpenTutorials(kPortal | kOpenJournal | kItem);
    ASSERT_TRUE(gp);
    // Enough frames for a pop-up to come up if one were due. The hint step is marked and passed
    // over instead, and play goes on.
    Frames(20);
    EXPECT_EQ(gp->GetStateWord(), 0);
    EXPECT_EQ(data->record.tutorialsShown, kPortal | kOpenJournal | kItem | kHint);
    // The first window goes before the second opens, because OpenTutorials takes the top modal
    // window's child.
    ASSERT_EQ(Exec("PopModal('play')"), "");

    // The first half in the strip, the second lying in the cavern.
    gp = OpenTutorials(kPortal | kOpenJournal);
    ASSERT_TRUE(gp);
    // Taken from the second window; the HUD belongs to its play screen.
    auto* hud = HudOf(gp);
    ASSERT_TRUE(hud && hud->GetHintMeter());
    gp->GetLocationScript()->DoLuaString(
        "ActivateInventory('amberspire'); ActivateScene('crystalcavern'); ShowScene('crystalcavern')");
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == 3; })) << Log();
    Settle();
    ClickAt(624, 512);
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == 3; })) << Log();
    EXPECT_EQ(std::string(controller->GetCurrentName().CStr()), "tutorial_hint");
    Settle();
    // An empty meter takes no click.
    hud->GetHintMeter()->SetCharged(false);
    ClickAt(70, 702);
    // The press does not even reach the flag the tutorial reads, so the step stays open and the
    // pop-up stays up.
    EXPECT_FALSE(hud->hintClicked);
    EXPECT_EQ(gp->GetStateWord(), 3);
    EXPECT_EQ(data->record.tutorialsShown, kPortal | kOpenJournal | kItem);
    // A charged one does.
    hud->GetHintMeter()->SetCharged(true);
    // The pointer leaves and comes back, so the cursor is worked out afresh over the meter now
    // that it is charged.
    MoveTo(500, 300, 1);
    MoveTo(70, 702, 1);
    EXPECT_EQ(gp->GetCursorKind(), zvlib::Gameplay::kCursorPointer);
    ClickAt(70, 702);
    EXPECT_EQ(data->record.tutorialsShown, kPortal | kOpenJournal | kItem | kHint);
}

TEST_F(TutorialsGl, ThePulsingStarTakesTheChargingTutorialToTheMagicTab) {
    // The first eight are marked and the earth magic is owned but not charged, which is when the
    // charging tutorial is due.
    TutorialGameplay* gp = OpenTutorials(kFirstEight, 1u);
    ASSERT_TRUE(gp);
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == 3; })) << Log();
    ASSERT_EQ(std::string(controller->GetCurrentName().CStr()), "tutorial_chargemagic");
    Settle();
    MoveTo(500, 300, 2);
    EXPECT_EQ(gp->GetCursorKind(), zvlib::Gameplay::kCursorDefault);
    ClickAt(500, 300);
    // A press away from the star is swallowed and the step goes on waiting.
    EXPECT_EQ(gp->GetStateWord(), 3);
    // The star's middle.
    MoveTo(906, 660, 2);
    EXPECT_EQ(gp->GetCursorKind(), zvlib::Gameplay::kCursorPointer);
    ClickAt(906, 660);
    EXPECT_EQ(data->record.tutorialsShown, kFirstEight | kChargeMagic);
    // The journal opens straight away and the screen is back in state 0. The opening noted below
    // is tab 3 with page 0, earth being magic 0.
    EXPECT_EQ(gp->GetStateWord(), 0);
    // The magic tab on the earth page.
    EXPECT_EQ(gp->journalOpenings, std::vector<int>{30});
}

TEST_F(TutorialsGl, PickingUpTheFirstMagicCountsOnlyOnItsButton) {
    TutorialGameplay* gp = OpenTutorials(kFirstEight | kChargeMagic, 1u);
    ASSERT_TRUE(gp);
    auto* hud = HudOf(gp);
    ASSERT_TRUE(hud);
    // The pickup tutorial needs both the charge and the outcrop; charged magic in another scene
    // waits.
    hud->ChargeOwnedMagic();
    gp->SetCurrentScene(gp->FindScene("rockyoutcropping"));
    ASSERT_TRUE(RunUntil([&] { return gp->GetStateWord() == 3; }));
    EXPECT_EQ(std::string(controller->GetCurrentName().CStr()), "tutorial_pickupmagic");
    EXPECT_TRUE(gp->KeepsTutorials());
    Settle();
    PointAt(500, 300);
    // Called directly, the way a script would ask for the magic, with the pointer nowhere near the
    // button. It leaves a pending flag and decides nothing yet.
    gp->CreateMagic("magic_earth");
    EXPECT_TRUE(gp->IsFirstMagicPickupPending());
    Frame();
    // The frame judges the request by where the pointer is and clears it either way, so a refused
    // one cannot count later when the pointer reaches the button.
    EXPECT_FALSE(gp->IsFirstMagicPickupPending());
    EXPECT_EQ(gp->GetStateWord(), 3);
    // The point is 32 pixels in from (917, 688) both ways, on the magic's button.
    PointAt(917 + 32, 688 + 32);
    gp->CreateMagic("magic_earth");
    Frame();
    EXPECT_EQ(data->record.tutorialsShown, kFirstEight | kChargeMagic | kPickupMagic);
    EXPECT_EQ(gp->GetStateWord(), 0);
    // The mark is there but not kept yet: the magic has been picked up and not used.
    EXPECT_FALSE(gp->KeepsTutorials());
}

// The window goes (the menu, a quit) with a tutorial's step under way or
// settled: the record the next window reads is the one of the moment saved
// with the place, so the step under way shows its pop-up again and a step
// settled stays done.
TEST_F(TutorialsGl, LeavingGivesTheRecordOfTheMomentSavedWithThePlace) {
    struct Case {
        const char* name;
        uint32_t shown;  // before the window opens
        // Plays up to the moment the window goes.
        std::function<void(TutorialGameplay&)> play;
        uint32_t after;
    };
    // Opens the cavern and waits for the pop-up that is due there, standing still. Its own
    // assertions end just this lambda, hence the wrapped calls in the rows.
    auto inCavern = [&](TutorialGameplay& gp) {
        gp.GetLocationScript()->DoLuaString(
            "ActivateInventory('amberspire'); ActivateScene('crystalcavern'); ShowScene('crystalcavern')");
        ASSERT_TRUE(RunUntil([&] { return gp.GetStateWord() == 3; })) << Log();
        Settle();
    };
    const Case cases[] = {
        {"the portal clicked, its pop-up still hiding", 0,
         [&](TutorialGameplay& gp) {
             ASSERT_TRUE(RunUntil([&] { return gp.GetStateWord() == 3; })) << Log();
             Settle();
             ClickAt(200, 400);
             // The portal is marked at this moment and the hide is still running. The record
             // afterwards is 0, so the click has to be made again in the next window.
             ASSERT_EQ(gp.GetStateWord(), zvlib::Gameplay::kWaiting);
         },
         0},
        {"the portal's step done", 0,
         [&](TutorialGameplay& gp) {
             ASSERT_TRUE(RunUntil([&] { return gp.GetStateWord() == 3; })) << Log();
             Settle();
             ClickAt(200, 400);
             // Waits until the hide is over and gives the event two more frames, after which the
             // same mark is kept.
             ASSERT_TRUE(RunUntil([&] { return gp.GetStateWord() == 0; })) << Log();
             Frames(2);
         },
         kPortal},
        {"the first half flying to the strip", kPortal | kOpenJournal,
         [&](TutorialGameplay& gp) {
             ASSERT_NO_FATAL_FAILURE(inCavern(gp));
             ClickAt(624, 512);
             // The item bit is set by the click, but the half is still flying, so it is missing
             // from the record afterwards.
             ASSERT_EQ(gp.GetStateWord(), zvlib::Gameplay::kWaiting);
         },
         kPortal | kOpenJournal},
        {"the first half in the strip", kPortal | kOpenJournal,
         [&](TutorialGameplay& gp) {
             ASSERT_NO_FATAL_FAILURE(inCavern(gp));
             ClickAt(624, 512);
             // State 3 here is the next tutorial's pop-up. The half has reached the strip by then,
             // and the item mark stays.
             ASSERT_TRUE(RunUntil([&] { return gp.GetStateWord() == 3; })) << Log();
         },
         kPortal | kOpenJournal | kItem},
        {"the hint meter clicked, the strip to choose from", kPortal | kOpenJournal | kItem,
         [&](TutorialGameplay& gp) {
             ASSERT_NO_FATAL_FAILURE(inCavern(gp));
             ASSERT_EQ(std::string(controller->GetCurrentName().CStr()), "tutorial_hint");
             HudOf(&gp)->GetHintMeter()->SetCharged(true);
             ClickAt(70, 702);
             ASSERT_EQ(data->record.tutorialsShown & kHint, kHint);
             // The meter's click alone does not settle the lesson: the hint bit was set above and
             // is gone after leaving.
             Frames(2);
         },
         kPortal | kOpenJournal | kItem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TutorialGameplay* gp = OpenTutorials(c.shown);
        ASSERT_TRUE(gp);
        ASSERT_NO_FATAL_FAILURE(c.play(*gp));
        // Popping the window is what settles the record, and a few frames follow so that the
        // window has gone before the record is read.
        ASSERT_EQ(Exec("PopModal('play')"), "");
        Frames(3);
        EXPECT_EQ(data->record.tutorialsShown, c.after);
    }
}

TEST_F(TutorialsGl, TheSpireCompletedMarksItsStepsAndKeepsNoneOnExit) {
    TutorialGameplay* gp = OpenTutorials(kChargeMagic);
    ASSERT_TRUE(gp);
    // Raised first, so that finding it down at the end shows that the script function lowered it.
    gp->SetKeepTutorials(true);
    ASSERT_TRUE(gp->GetLocationScript());
    gp->GetLocationScript()->DoLuaString("AmberSpireComplete()");
    // The journal's bit is masked out, so it may be set or not. The comparison is exact for the
    // others: the charging mark stays, and the marks for picking up and using magic must still be
    // clear.
    EXPECT_EQ(data->record.tutorialsShown & ~kOpenJournal,
              kChargeMagic | kItem | kHint | kHintSelect | kItemTwo | kPortal | kInventory | kSolve);
    EXPECT_FALSE(gp->KeepsTutorials());
}

TEST_F(TutorialsGl, TheFirstMagicUsedWithoutItsPopUpMarksBothStepsAndKeepsThem) {
    struct Case {
        uint32_t shown;
        uint32_t location;
        uint32_t after;
        bool keep;
    };
    // In the first row 0x1FF becomes 0x7FF: using the magic also marks the pickup that came before
    // it. In the second the pickup is already marked, so nothing is added and the flag stays down.
    const Case cases[] = {
        {kFirstEight | kChargeMagic, 0u, kFirstEight | kChargeMagic | kPickupMagic | kUseMagic, true},
        // Already taught, or another location: nothing changes.
        {kFirstEight | kChargeMagic | kPickupMagic, 0u, kFirstEight | kChargeMagic | kPickupMagic, false},
        {kFirstEight | kChargeMagic, 1u, kFirstEight | kChargeMagic, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shown " << c.shown << " location " << c.location);
        // Set before the window opens, so that the screen runs in this location from its first
        // frame.
        data->record.currentLocation = c.location;
        TutorialGameplay* gp = OpenTutorials(c.shown, 1u);
        ASSERT_TRUE(gp);
        auto* hud = HudOf(gp);
        ASSERT_TRUE(hud);
        hud->ChargeOwnedMagic();
        QLNMagicInventory* earth = nullptr;
        // Searched for by index, not by place in the list; a missing earth magic leaves null for
        // the assertion below.
        for (QLNMagicInventory* m : gp->GetMagics())
            if (m->GetMagicIndex() == 0) earth = m;
        zvlib::GameplayArea* path = gp->Area("brokenpath");
        ASSERT_TRUE(earth && path);
        // Lowered before the use, so that a raised flag afterwards comes from the use itself and
        // not from opening the window.
        gp->SetKeepTutorials(false);
        // Used directly on the broken path, which has an event for magic_earth. No pop-up or click
        // is involved, which is the case being tested.
        gp->UseInventoryOnArea(earth, path);
        EXPECT_EQ(data->record.tutorialsShown, c.after);
        EXPECT_EQ(gp->KeepsTutorials(), c.keep);
        // The window goes before the next row changes the location and the record for its own.
        ASSERT_EQ(Exec("PopModal('play')"), "");
        Frames(2);
    }
}

}  // namespace
}  // namespace velmora::test
