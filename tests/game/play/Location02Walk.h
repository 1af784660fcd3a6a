#pragma once

// The second location played by clicks alone, as a player who has finished
// the first meets it, in steps: each step waits for what the player sees,
// clicks what the player would, and fails naming what never came. The walk
// test checks the screen and the record between the steps; the game
// benchmark times the same steps' frames.
//
// The walk, in order: OpenSecondLocation, TakeTheCrescent,
// TakeTheShaftOnTheRidge, PlayTheHorns, (LeaveToMenu, OpenSecondLocation),
// TakeTheAirStone, ChargeTheNewMagic, GatherTheClouds,
// TakeTheKeyBitAndTheWaterStone, ChargeTheNewMagic, OpenTheTowerDoor,
// WakeTheCrystals, LightTheFireAltar, ChargeTheNewMagic, TurnTheOrrery,
// OpenTheGrimoire, HealTheGlade, ChargeTheNewMagic, WalkTheWayOfMagic.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/model3d/ModelLibrary.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TAnimatedTexture.h"
#include "game/base/QLNPlayerData.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalMagicTab.h"
#include "game/magic/JournalMagicColor.h"
#include "game/play/MagicDialog.h"
#include "game/play/QLNConversationController.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/adventure/GameplayScene.h"
#include "tests/game/play/BoardSolver.h"
#include "tests/game/play/LocationWalk.h"
#include "tests/game/puzzles/PuzzleSolvers.h"
#include "tests/lib/adventure/GameplayTestSupport.h"
#include "tests/lib/adventure/ScreenShotSupport.h"

namespace velmora::test {

class Location02Walk : public LocationWalk {
protected:
    // The magics' bits in the player's record.
    enum MagicBit : unsigned { kEarth = 1u, kAir = 2u, kWater = 4u, kFire = 8u, kAether = 16u };

    void SetUp() override {
        VO50::TLuaParticleSystem::SetRandomSeed(4242u);
        LocationWalk::SetUp();
    }
    void TearDown() override {
        LocationWalk::TearDown();
        for (const char* ext : {"p3d", "dae", "xml", "anm"})
            VO50::TAssetManager::RegisterLoader(ext, nullptr);
        VO50::TLuaParticleSystem::SetRandomSeed(std::nullopt);
    }
    // The puzzles' models and animation sheets load as the program's
    // start-up lets them.
    void RegisterLoaders() override {
        VO50::RegisterModelLoaders();
        VO50::TAnimatedTexture::RegisterLoaders();
    }
    // The first location is done: its tutorials seen, the earth owned.
    void PrepareRecord(PlayerDataRecord& record) override {
        record.tutorialsShown = 0xFFFFFFFFu;
        record.magicsOwned = kEarth;
        record.currentLocation = 1;
    }
    void Opened() override {
        // The earth was charged on the first location's board.
        if (auto* hud = Hud(); hud && !opened) hud->ChargeOwnedMagic();
        opened = true;
        hand.send = [this](int type, int x, int y) { Send(type, x, y); };
        hand.frame = [this] { Frame(); };
        hand.ready = [this] { return gp && gp->GetStateWord() == Gameplay::kPlay; };
        hand.reachable = [this](const VO50::TVec2& p) { return !(gp->GetHud() && gp->GetHud()->HitTest(p)); };
        hand.useMagic = [this](const char* magic, zvlib::GameplayArea& area) { return Cast(magic, area); };
    }
    // The second location, as the front end opens it.
    QLNGameplay* OpenSecondLocation() { return OpenLocation(2); }

    // --- the walk's steps, in order ---

    // 1. Brannoc's three lines, then the crescent in the clearing.
    void TakeTheCrescent() {
        ASSERT_TRUE(AwaitOn("whisperingwood"));
        ASSERT_TRUE(ClickItem("moonkey_1"));
        ASSERT_TRUE(Await("the crescent found", [&] { return bool(Key()->GetPartsFound()[0]); }));
        Frames(100);
    }
    // 2. Up to the ridge; the key's shaft.
    void TakeTheShaftOnTheRidge() {
        ASSERT_TRUE(AwaitOn("whisperingwood"));
        ASSERT_TRUE(ClickArea("ridgepath"));
        ASSERT_TRUE(AwaitOn("windridge"));
        ASSERT_TRUE(ClickItem("moonkey_2"));
        ASSERT_TRUE(Await("the shaft found", [&] { return bool(Key()->GetPartsFound()[1]); }));
        Frames(100);
        ASSERT_TRUE(AwaitOn("windridge"));
    }
    // 3. The horns, played by clicks, left by their plaque.
    void PlayTheHorns() {
        auto* horns = EnterPuzzle<FiveHornsScene>(Point(720, 495), "horns");
        ASSERT_NE(horns, nullptr) << SceneName();
        ASSERT_TRUE(SolveFiveHorns(hand, *horns));
        ASSERT_NO_FATAL_FAILURE(SeeTheSolvedPuzzle("horns"));
        ASSERT_TRUE(LeavePuzzle("windridge"));
    }
    // The air stone where the horns woke the wind; Ysolde's three lines,
    // then her dialog gives the air magic.
    void TakeTheAirStone() {
        ASSERT_TRUE(AwaitOn("windridge"));
        ASSERT_TRUE(ClickItem("airstone_1"));
        ASSERT_NO_FATAL_FAILURE(GainMagic(kAir));
    }

    // 4. The air cast on the sky altar's bowl raises a stair of cloud; the
    // clouds gathered in the sky fill the tarn, and Brannoc's two lines.
    // Out by the plaque and down from the ridge.
    void GatherTheClouds() {
        ASSERT_TRUE(AwaitOn("windridge"));
        ASSERT_TRUE(CastOn("magic_air", "cloudaltar"));
        ASSERT_TRUE(Await(
            "the stair of cloud", [&] { return Active("skyenter"); }, 3000));
        ASSERT_TRUE(AwaitOn("windridge"));
        auto* sky =
            EnterPuzzle<CloudGatheringScene>(AreaPointOr("skyenter", Point(248, 158)), "cloudgathering");
        ASSERT_NE(sky, nullptr) << SceneName();
        ASSERT_TRUE(SolveCloudGathering(hand, *sky));
        ASSERT_NO_FATAL_FAILURE(SeeTheSolvedPuzzle("cloudgathering"));
        ASSERT_TRUE(Await(
            "the tarn filled", [&] { return LayerOn("tarnfilled"); }, 3000));
        ASSERT_TRUE(LeavePuzzle("windridge"));
        ASSERT_TRUE(ClickArea("ridgeexit"));
        ASSERT_TRUE(AwaitOn("whisperingwood"));
    }
    // 5. The right-hand path to the tarn; the key's bit makes it whole and
    // Brannoc speaks; the water stone gives the water magic.
    void TakeTheKeyBitAndTheWaterStone() {
        ASSERT_TRUE(AwaitOn("whisperingwood"));
        ASSERT_TRUE(ClickArea("shorepath"));
        ASSERT_TRUE(AwaitOn("mirrortarn"));
        ASSERT_TRUE(ClickItem("moonkey_3"));
        ASSERT_TRUE(Await("the key whole", [&] { return bool(Key()->GetPartsFound()[2]); }));
        Frames(100);
        ASSERT_TRUE(AwaitOn("mirrortarn"));
        ASSERT_TRUE(ClickItem("waterstone_1"));
        ASSERT_NO_FATAL_FAILURE(GainMagic(kWater));
    }
    // 6. Back in the clearing the whole key from the strip onto the door;
    // the door opens into the hall.
    void OpenTheTowerDoor() {
        ASSERT_TRUE(AwaitOn("mirrortarn"));
        ASSERT_TRUE(ClickArea("tarnexit"));
        ASSERT_TRUE(AwaitOn("whisperingwood"));
        ASSERT_TRUE(ClickStrip("moonkey"));
        ASSERT_TRUE(Await("the key in hand", [&] {
            return gp->GetHeldInventory() && gp->GetHeldInventory()->GetName() == VO50::str("moonkey");
        }));
        ASSERT_TRUE(ClickArea("towerdoor"));
        ASSERT_TRUE(Await(
            "the door open", [&] { return Active("towerenter"); }, 3000));
        ASSERT_TRUE(AwaitOn("whisperingwood"));
        ASSERT_TRUE(ClickArea("towerenter"));
        ASSERT_TRUE(AwaitOn("keepertower"));
    }

    // 7. From the hall back to the tarn; the water cast on the silted
    // grotto opens it; the crystals set on their daises and sung wake the
    // fire altar and lead back out to the tarn, where Ysolde speaks.
    void WakeTheCrystals() {
        ASSERT_NO_FATAL_FAILURE(GoTo("mirrortarn"));
        ASSERT_TRUE(CastOn("magic_water", "grottomouth"));
        ASSERT_TRUE(Await(
            "the grotto open", [&] { return Active("grottoenter"); }, 3000));
        ASSERT_TRUE(AwaitOn("mirrortarn"));
        auto* crystals =
            EnterPuzzle<CrystalPuzzleScene>(AreaPointOr("grottoenter", Point(760, 372)), "crystalpuzzle");
        ASSERT_NE(crystals, nullptr) << SceneName();
        ASSERT_TRUE(SolveCrystalPuzzle(hand, *crystals));
        ASSERT_NO_FATAL_FAILURE(SeeTheSolvedPuzzle("crystalpuzzle"));
        ASSERT_TRUE(Await(
            "the fire altar awake", [&] { return Active("firealtarenter"); }, 3000));
        ASSERT_TRUE(AwaitOn("mirrortarn"));
    }
    // 8. In the hall the fire arch and its puzzle; the fire stone gives the
    // fire magic.
    void LightTheFireAltar() {
        ASSERT_NO_FATAL_FAILURE(GoTo("keepertower"));
        auto* altar =
            EnterPuzzle<FireAltarScene>(AreaPointOr("firealtarenter", Point(200, 440)), "firealtar");
        ASSERT_NE(altar, nullptr) << SceneName();
        ASSERT_TRUE(SolveFireAltar(hand, *altar));
        ASSERT_NO_FATAL_FAILURE(SeeTheSolvedPuzzle("firealtar"));
        ASSERT_TRUE(Await(
            "the fire stone found", [&] { return !Active("firealtarenter"); }, 3000));
        ASSERT_TRUE(LeavePuzzle("keepertower"));
        ASSERT_TRUE(ClickItem("firestone_1"));
        ASSERT_NO_FATAL_FAILURE(GainMagic(kFire));
    }

    // 9. The fire cast on the brazier opens the orrery; its worlds set in
    // order open the vault stair, and Brannoc speaks. Out by the plaque.
    void TurnTheOrrery() {
        ASSERT_NO_FATAL_FAILURE(GoTo("keepertower"));
        ASSERT_TRUE(CastOn("magic_fire", "brazier"));
        ASSERT_TRUE(Await(
            "the orrery open", [&] { return Active("orreryenter"); }, 3000));
        ASSERT_TRUE(AwaitOn("keepertower"));
        auto* orrery = EnterPuzzle<PlanetaryScene>(AreaPointOr("orreryenter", Point(760, 180)), "planetary");
        ASSERT_NE(orrery, nullptr) << SceneName();
        ASSERT_TRUE(SolvePlanetary(hand, *orrery));
        ASSERT_NO_FATAL_FAILURE(SeeTheSolvedPuzzle("planetary"));
        ASSERT_TRUE(Await(
            "the vault stair open", [&] { return Active("vaultdoor"); }, 3000));
        ASSERT_TRUE(LeavePuzzle("keepertower"));
    }
    // 10. Down the vault stair to the grimoire: its keys and signs open the
    // book and the glade, and Ysolde speaks. Out by the plaque.
    void OpenTheGrimoire() {
        ASSERT_NO_FATAL_FAILURE(GoTo("keepertower"));
        auto* grimoire = EnterPuzzle<GrimoireScene>(AreaPointOr("vaultdoor", Point(510, 220)), "grimoire");
        ASSERT_NE(grimoire, nullptr) << SceneName();
        ASSERT_TRUE(SolveGrimoire(hand, *grimoire));
        ASSERT_NO_FATAL_FAILURE(SeeTheSolvedPuzzle("grimoire"));
        ASSERT_TRUE(Await(
            "the glade open", [&] { return Active("gladeenter"); }, 3000));
        ASSERT_TRUE(LeavePuzzle("keepertower"));
    }
    // 11. At the tarn the birch glade: the rite's four magics cast, its
    // patterns followed; the rite leads back out to the tarn, the glade
    // healed, and the aether stone gives the aether magic, which opens the
    // rune circle in the hall.
    void HealTheGlade() {
        ASSERT_NO_FATAL_FAILURE(GoTo("mirrortarn"));
        auto* rite =
            EnterPuzzle<HealingRitualScene>(AreaPointOr("gladeenter", Point(100, 450)), "healingritual");
        ASSERT_NE(rite, nullptr) << SceneName();
        ASSERT_TRUE(SolveHealingRitual(hand, *rite));
        ASSERT_NO_FATAL_FAILURE(SeeTheSolvedPuzzle("healingritual"));
        ASSERT_TRUE(Await(
            "the glade healed", [&] { return LayerOn("gladehealed"); }, 3000));
        ASSERT_TRUE(AwaitOn("mirrortarn"));
        ASSERT_TRUE(ClickItem("aetherstone_1"));
        ASSERT_NO_FATAL_FAILURE(GainMagic(kAether));
    }
    // 12. In the hall the rune circle: the four stones dropped on their
    // sockets, the earth cast on the top one; the star lights, Brannoc's
    // farewell, and the location is done.
    void WalkTheWayOfMagic() {
        ASSERT_NO_FATAL_FAILURE(GoTo("keepertower"));
        auto* way = EnterPuzzle<WayofMagicScene>(AreaPointOr("wayenter", Point(310, 575)), "wayofmagic");
        ASSERT_NE(way, nullptr) << SceneName();
        for (const char* el : {"air", "water", "fire", "aether"}) {
            const std::string stone = std::string(el) + "stone", socket = std::string("waysocket_") + el;
            ASSERT_TRUE(AwaitOn("wayofmagic"));
            ASSERT_TRUE(ClickStrip(stone.c_str()));
            ASSERT_TRUE(Await(stone + " in hand", [&] {
                return gp->GetHeldInventory() &&
                       gp->GetHeldInventory()->GetName() == VO50::str(stone.c_str());
            }));
            ASSERT_TRUE(ClickArea(socket.c_str()));
            ASSERT_TRUE(Await(
                socket + " set", [&] { return Complete(socket.c_str()); }, 3000));
        }
        ASSERT_TRUE(AwaitOn("wayofmagic"));
        ASSERT_NO_FATAL_FAILURE(SeeTheStar(false));
        ASSERT_TRUE(CastOn("magic_earth", "waysocket_earth"));
        ASSERT_TRUE(Await(
            "the star lit", [&] { return LayerOn("waylit"); }, 3000));
        Frames(60);
        ASSERT_NO_FATAL_FAILURE(SeeTheStar(true));
        ASSERT_TRUE(Await(
            "the location finished", [&] { return gp->IsLocationFinished(); }, 6000));
        Frames(5);
    }

    // --- the magic dialog and the magic tab ---

    // OK takes the magic: the emblem flies to its gem, the gem is revealed.
    void TakeTheGift(unsigned bit) {
        ASSERT_TRUE(ClickButton("pentagramdialogok"));
        ASSERT_TRUE(Await(
            "the magic owned", [&] { return (data->record.magicsOwned & bit) != 0; }, 4000));
        ASSERT_TRUE(Await(
            "the dialog closed", [&] { return Dialog().GetState() == MagicDialog::kHidden; }, 4000));
        ASSERT_TRUE(Await(
            "play after the dialog", [&] { return gp->GetStateWord() == Gameplay::kPlay; }, 4000));
    }
    void GainMagic(unsigned bit) {
        ASSERT_NO_FATAL_FAILURE(AwaitTheMagicDialogWithin(6000));
        ASSERT_NO_FATAL_FAILURE(SeeTheMagicDialog(bit));
        ASSERT_NO_FATAL_FAILURE(TakeTheGift(bit));
    }

    // The pulsing star opens the journal on the magic tab; the new colour
    // unlocks and the tiles appear.
    void OpenTheMagicTab() {
        ASSERT_TRUE(Await(
            "play before the star", [&] { return gp->GetStateWord() == Gameplay::kPlay; }, 4000));
        ASSERT_TRUE(Hud()->HasUnchargedMagic());
        ClickPoint(StarPoint());
        ASSERT_TRUE(Await("the journal open on the magic tab", [&] {
            return gp->GetStateWord() == 10 && gp->GetJournal()->GetMagicTab() &&
                   gp->GetJournal()->GetMagicTab()->visible;
        }));
        JournalMagicTab* tab = gp->GetJournal()->GetMagicTab();
        ASSERT_TRUE(Await(
            "the board ready",
            [&] {
                return tab->state == JournalMagicTab::kIdle && !tab->pentagramAnimating &&
                       tab->ChargeColour() == JournalMagicTab::kNoColourIndex;
            },
            3000));
    }
    // Click by click, each computed afresh from the tab's model: the colour
    // picked when the tile needs another, then the tile; until the board is
    // solved and the journal closes after the finale, every owned magic
    // charged.
    void SolveTheBoard() {
        JournalMagicTab* tab = gp->GetJournal()->GetMagicTab();
        for (int guard = 0; guard < 256 && tab->state != JournalMagicTab::kSolved && !tab->puzzleSolved;
             ++guard) {
            ASSERT_TRUE(Await("the board at rest", [&] { return !tab->IsBusy() || tab->puzzleSolved; }));
            if (tab->puzzleSolved) break;
            const std::optional<BoardSolver::Click> click = BoardSolver::NextClick(*tab);
            if (!click) {
                ASSERT_FALSE(BoardSolver::Solve(*tab).empty()) << "the board has no solution";
                break;
            }
            if (click->colour != BoardSolver::kAnyColour) {
                const std::optional<Point> button = ColourPoint(*tab, click->colour);
                ASSERT_TRUE(button.has_value()) << "no button for colour " << click->colour;
                ClickPoint(*button, 1);
                ASSERT_EQ(tab->SelectedColour(), click->colour);
            }
            const VO50::TVec2 p = tab->CellScreenPoint(MagicCell{click->cell.first, click->cell.second});
            ClickPoint(Point(int(p.x), int(p.y)), 1);
        }
        ASSERT_TRUE(Await("the board solved",
                          [&] { return tab->puzzleSolved || tab->state == JournalMagicTab::kSolved; }));
        ASSERT_TRUE(Await(
            "the journal closed after the finale", [&] { return gp->GetStateWord() != 10; }, 6000));
        ASSERT_TRUE(Await(
            "play after the journal", [&] { return gp->GetStateWord() == Gameplay::kPlay; }, 4000));
        EXPECT_EQ(Hud()->GetChargedMask(), data->record.magicsOwned & 0x1Fu);
    }
    void ChargeTheNewMagic() {
        ASSERT_NO_FATAL_FAILURE(OpenTheMagicTab());
        ASSERT_NO_FATAL_FAILURE(SolveTheBoard());
    }

    // --- where the walk test looks at the screen (the benchmark does not) ---
    // The dialog that gives the magic, open.
    virtual void SeeTheMagicDialog(unsigned bit) {}
    // The puzzle just solved, still shown.
    virtual void SeeTheSolvedPuzzle(const char* scene) {}
    // The way of magic before the earth is cast and once the star is lit.
    virtual void SeeTheStar(bool lit) {}

    // --- what the steps read ---
    zvlib::GameplayInventory* Key() const { return gp->FindInventory("moonkey"); }
    // In play on the scene, the conversations read out.
    ::testing::AssertionResult AwaitOn(const char* scene, int frames = 4000) {
        return Await(
            std::string("play on ") + scene,
            [&] {
                return InScene(scene) && gp->GetStateWord() == Gameplay::kPlay &&
                       ConversationState() == ConversationController::kIdle;
            },
            frames);
    }
    bool Active(const char* area) const {
        VO50::str scene;
        zvlib::GameplayArea* a = gp->FindArea(area, scene);
        return a && a->HasFlag(GameplayEntity::kActive);
    }
    bool Complete(const char* area) const {
        VO50::str scene;
        zvlib::GameplayArea* a = gp->FindArea(area, scene);
        return a && a->HasFlag(GameplayEntity::kComplete);
    }
    bool LayerOn(const char* layer) const {
        VO50::str scene;
        zvlib::GameplayLayer* l = gp->FindLayer(layer, scene);
        return l && l->HasFlag(GameplayEntity::kActive);
    }
    // The magic's gem pressed on the HUD, then the area clicked with it.
    ::testing::AssertionResult Cast(const char* magic, zvlib::GameplayArea& area) {
        Frames(150);
        if (::testing::AssertionResult r = ClickButton(magic); !r) return r;
        Frames(5);
        if (!gp->GetHeldInventory() || gp->GetHeldInventory()->GetName() != VO50::str(magic))
            return ::testing::AssertionFailure()
                   << magic << " not in hand, charged " << int(Hud()->GetChargedMask()) << " enabled "
                   << Hud()->IsEnabled() << " flag " << Hud()->IsEnabledFlag() << " any "
                   << Hud()->IsAnyMagicButtonEnabled() << " state " << gp->GetStateWord() << " held "
                   << (gp->GetHeldInventory() ? gp->GetHeldInventory()->GetName().CStr() : "none");
        const std::optional<VO50::TVec2> over =
            hand.Spot([&](const VO50::TVec2& p) { return area.HitTest(p); });
        if (!over) return ::testing::AssertionFailure() << "nowhere to cast " << magic;
        ClickPoint(Point(int(over->x), int(over->y)));
        return ::testing::AssertionSuccess();
    }
    // Walked by the portals from where the player stands (the clearing,
    // the tarn or the hall) to the scene.
    void GoTo(const char* scene) {
        ASSERT_TRUE(Await(
            "play before walking", [&] { return Settled() && gp->GetStateWord() == Gameplay::kPlay; }, 4000));
        if (InScene(scene)) return;
        if (!InScene("whisperingwood")) {
            const char* out = InScene("mirrortarn")    ? "tarnexit"
                              : InScene("keepertower") ? "towerexit"
                                                       : "ridgeexit";
            ASSERT_TRUE(ClickArea(out)) << SceneName();
            ASSERT_TRUE(AwaitOn("whisperingwood"));
        }
        if (std::string(scene) == "whisperingwood") return;
        const std::string to = scene;
        const char* portal = to == "mirrortarn"    ? "shorepath"
                             : to == "keepertower" ? "towerenter"
                                                   : "ridgepath";
        ASSERT_TRUE(ClickArea(portal));
        ASSERT_TRUE(AwaitOn(scene));
    }
    // The magic cast on the current scene's area.
    ::testing::AssertionResult CastOn(const char* magic, const char* areaName) {
        zvlib::GameplayScene* scene = gp->GetCurrentScene();
        zvlib::GameplayArea* area = scene ? scene->FindArea(areaName) : nullptr;
        if (!area) return ::testing::AssertionFailure() << "no area " << areaName << " in " << SceneName();
        return Cast(magic, *area);
    }
    // The area's point found by its mask, or the author's point.
    Point AreaPointOr(const char* area, Point fallback) const { return AreaPoint(area).value_or(fallback); }
    // Into a puzzle by its portal's point.
    template <class Scene>
    Scene* EnterPuzzle(Point portal, const char* scene) {
        ClickPoint(portal);
        EXPECT_TRUE(AwaitOn(scene));
        Frames(30);
        return dynamic_cast<Scene*>(gp->GetCurrentScene());
    }
    // Out of a puzzle by its plaque.
    ::testing::AssertionResult LeavePuzzle(const char* to) {
        if (!Await(
                "play in the puzzle", [&] { return gp->GetStateWord() == Gameplay::kPlay; }, 6000))
            return ::testing::AssertionFailure() << "no play to leave from";
        // A solved puzzle's last burst plays out before the plaque takes a press.
        Frames(300);
        ClickPoint(Point(71, 61), 10);
        ::testing::AssertionResult r = AwaitOn(to);
        if (!r) {
            zvlib::GameplayScene* sc = gp->GetCurrentScene();
            for (zvlib::GameplayArea* a : sc->GetAreas())
                r << " [" << a->GetName().CStr() << " active " << a->HasFlag(GameplayEntity::kActive)
                  << " hits " << a->HitTest(VO50::TVec2(71, 61)) << "]";
            r << " hud " << gp->GetHud()->HitTest(VO50::TVec2(71, 61)) << " conv " << ConversationState()
              << NewLog();
        }
        return r;
    }

    // The middle of the colour's button beside the board.
    static std::optional<Point> ColourPoint(const JournalMagicTab& tab, int colour) {
        for (const auto& c : tab.Colours()) {
            if (int(c->index) != colour) continue;
            const VO50::TDrawSpec spec = tab.ColourSpec();
            long sx = 0, sy = 0, n = 0;
            for (int y = 0; y < 768; y += 2)
                for (int x = 0; x < 1024; x += 2)
                    if (c->HitTest(VO50::TPoint(x, y), spec)) {
                        sx += x;
                        sy += y;
                        ++n;
                    }
            if (n > 0) return Point(int(sx / n), int(sy / n));
        }
        return std::nullopt;
    }

    PuzzleHand hand;
    // The earth is charged at the first opening only: a restored play
    // window reads its charges from the saved state.
    bool opened = false;
};

}  // namespace velmora::test
