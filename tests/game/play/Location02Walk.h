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
    // 3. The horns: the old horn sounded and its box about the stones
    // closed, then played by clicks, left by their plaque.
    void PlayTheHorns() {
        auto* horns = EnterPuzzle<FiveHornsScene>(Point(720, 495), "horns");
        ASSERT_NE(horns, nullptr) << SceneName();
        ASSERT_TRUE(WakeTheHorns(*horns));
        ASSERT_TRUE(SolveFiveHorns(hand, *horns));
        ASSERT_NO_FATAL_FAILURE(SeeTheSolvedPuzzle("horns"));
        ASSERT_TRUE(LeavePuzzle("windridge"));
    }
    // The old horn sounded; its box about the stones closed by its button,
    // and the stones awake. Nothing when they are awake already.
    ::testing::AssertionResult WakeTheHorns(FiveHornsScene& horns) {
        if (!horns.IsWaiting()) return ::testing::AssertionSuccess();
        if (::testing::AssertionResult r = ClickArea("fivehorns"); !r) return r;
        if (::testing::AssertionResult r = ReadTheInfoBox("the box about the horns"); !r) return r;
        return Await("the stones awake", [&] { return !horns.IsWaiting(); });
    }
    // An info box that opens now, closed by its button once it is up.
    ::testing::AssertionResult ReadTheInfoBox(const char* what) {
        if (::testing::AssertionResult r =
                Await(what, [&] { return ConversationState() == ConversationController::kInfoBox; });
            !r)
            return r;
        NoteTheInfoBox();
        for (int guard = 0; guard < 4 && ConversationState() == ConversationController::kInfoBox; ++guard) {
            if (::testing::AssertionResult r = ClickButton("pentagramdialogok"); !r) return r;
            Frames(40);
        }
        return ::testing::AssertionSuccess();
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
        auto* sky = CastAndEnter<CloudGatheringScene>("magic_air", "cloudaltar", "skyenter", Point(248, 158),
                                                      "windridge", "cloudgathering");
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
        auto* crystals = CastAndEnter<CrystalPuzzleScene>("magic_water", "grottomouth", "grottoenter",
                                                          Point(760, 372), "mirrortarn", "crystalpuzzle");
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
        auto* orrery = CastAndEnter<PlanetaryScene>("magic_fire", "brazier", "orreryenter", Point(760, 180),
                                                    "keepertower", "planetary");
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
        ASSERT_TRUE(TurnTheKeys(*grimoire));
        ASSERT_TRUE(SolveGrimoire(hand, *grimoire));
        ASSERT_NO_FATAL_FAILURE(SeeTheSolvedPuzzle("grimoire"));
        ASSERT_TRUE(Await(
            "the glade open", [&] { return Active("gladeenter"); }, 3000));
        ASSERT_TRUE(LeavePuzzle("keepertower"));
    }
    // The four keys turned in their holes; with the last the verse round
    // the signs, which tells their order, is read and its box closed.
    ::testing::AssertionResult TurnTheKeys(GrimoireScene& grimoire) {
        for (const char* hole : {"skullkeyhole", "talonkeyhole", "gargoylekeyhole", "spiderkeyhole"}) {
            zvlib::GameplayArea* area = grimoire.FindArea(hole);
            if (!area) return ::testing::AssertionFailure() << "no area " << hole;
            if (area->HasFlag(GameplayEntity::kComplete)) continue;
            if (::testing::AssertionResult r = hand.ClickArea(area, hole); !r) return r;
            if (::testing::AssertionResult r = Await(
                    std::string(hole) + " turned", [&] { return area->HasFlag(GameplayEntity::kComplete); });
                !r)
                return r;
        }
        return ReadTheInfoBox("the verse round the signs");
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
        for (const char* el : {"air", "water", "fire", "aether"}) ASSERT_NO_FATAL_FAILURE(SetTheStone(el));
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

    // The magic cast on what answers it; once the way it opens is active and
    // the scene plays again, the puzzle entered by that way. Null, with the
    // failure said, when any of it never came.
    template <class Puzzle>
    Puzzle* CastAndEnter(const char* magic, const char* target, const char* way, Point fallback,
                         const char* scene, const char* puzzle) {
        ::testing::AssertionResult r = CastOn(magic, target);
        if (r)
            r = Await(
                std::string(way) + " open", [&] { return Active(way); }, 3000);
        if (r) r = AwaitOn(scene);
        if (!r) {
            ADD_FAILURE() << r.message();
            return nullptr;
        }
        return EnterPuzzle<Puzzle>(AreaPointOr(way, fallback), puzzle);
    }

    // The walk's steps in order, from the arrival up to the crystals woken
    // in the grotto.
    void PlayUpToTheCrystals() {
        ASSERT_NO_FATAL_FAILURE(TakeTheCrescent());
        ASSERT_NO_FATAL_FAILURE(TakeTheShaftOnTheRidge());
        ASSERT_NO_FATAL_FAILURE(PlayTheHorns());
        ASSERT_NO_FATAL_FAILURE(TakeTheAirStone());
        ASSERT_NO_FATAL_FAILURE(ChargeTheNewMagic());
        ASSERT_NO_FATAL_FAILURE(GatherTheClouds());
        ASSERT_NO_FATAL_FAILURE(TakeTheKeyBitAndTheWaterStone());
        ASSERT_NO_FATAL_FAILURE(ChargeTheNewMagic());
        ASSERT_NO_FATAL_FAILURE(OpenTheTowerDoor());
        ASSERT_NO_FATAL_FAILURE(WakeTheCrystals());
    }
    // On from there to the glade healed and the aether charged: all but the
    // way of magic.
    void PlayOnToTheHealedGlade() {
        ASSERT_NO_FATAL_FAILURE(LightTheFireAltar());
        ASSERT_NO_FATAL_FAILURE(ChargeTheNewMagic());
        ASSERT_NO_FATAL_FAILURE(TurnTheOrrery());
        ASSERT_NO_FATAL_FAILURE(OpenTheGrimoire());
        ASSERT_NO_FATAL_FAILURE(HealTheGlade());
        ASSERT_NO_FATAL_FAILURE(ChargeTheNewMagic());
    }

    // One element's stone taken from the strip and dropped on its socket.
    void SetTheStone(const char* el) {
        const std::string stone = std::string(el) + "stone", socket = std::string("waysocket_") + el;
        ASSERT_TRUE(AwaitOn("wayofmagic"));
        ASSERT_TRUE(ClickStrip(stone.c_str()));
        ASSERT_TRUE(Await(stone + " in hand", [&] {
            return gp->GetHeldInventory() && gp->GetHeldInventory()->GetName() == VO50::str(stone.c_str());
        }));
        ASSERT_TRUE(ClickArea(socket.c_str()));
        ASSERT_TRUE(Await(
            socket + " set", [&] { return Complete(socket.c_str()); }, 3000));
    }

    // The way of magic before the earth is cast and once the star is lit
    // (the walk test looks at the screen, the benchmark does not).
    virtual void SeeTheStar(bool lit) {}

    // --- what the steps read ---
    zvlib::GameplayInventory* Key() const { return gp->FindInventory("moonkey"); }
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
    // The earth is charged at the first opening only: a restored play
    // window reads its charges from the saved state.
    bool opened = false;
};

}  // namespace velmora::test
