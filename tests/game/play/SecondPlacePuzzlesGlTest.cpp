// The second location's puzzles as a player ends them: the orrery and the
// grimoire once solved, and a finished puzzle left for the menu and opened
// again from the saved place.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/puzzles/CloudGatheringScene.h"
#include "game/puzzles/FireAltarScene.h"
#include "game/puzzles/FiveHornsScene.h"
#include "game/puzzles/GrimoireScene.h"
#include "game/puzzles/HealingRitualScene.h"
#include "core/foundation/TStringTable.h"
#include "core/platform/TPlatform.h"
#include "lib/visuals/ModelInfo.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/ToolTip.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationBox.h"
#include "game/puzzles/PlanetaryScene.h"
#include "tests/game/play/Location02Walk.h"
#include "tests/game/puzzles/PuzzleTestSupport.h"

namespace velmora::test {
namespace {

class SecondPlacePuzzles : public Location02Walk {
protected:
    // The game's pointer drawn now: its name, "(none)" when the game draws
    // none.
    static std::string CursorShown() {
        zvlib::Settings* settings = zvlib::Settings::Instance();
        zvlib::CursorOverlayController* c = settings ? settings->GetCursorOverlay() : nullptr;
        if (!c || !c->active || !c->GetCurrent()) return "(none)";
        return c->GetCurrent()->GetName().CStr();
    }
    // The text of the info box shown now, "" when none shows.
    std::string InfoBoxText() const {
        auto c = gp ? gp->GetConversationController() : nullptr;
        if (!c || c->GetState() != ConversationController::kInfoBox || !c->GetBox().conversation) return "";
        VO50::TStringTable* table = VO50::TPlatform::Instance()->GetStringTable();
        return table->GetString(c->GetBox().conversation->GetLineKey(0)).CStr();
    }
    // The rite's thing i as drawn: its glow's opaque pixels.
    static bool GlowAt(HealingRitualScene& rite, size_t i, const VO50::TVec2& p) {
        zvlib::GameplayLayer* glow = rite.GetLayer(i);
        if (!glow || !glow->GetAnimatedBitmap()) return false;
        return glow->GetAnimatedBitmap()->GetSprite().HitTest(int(p.x), int(p.y), glow->GetSpec(), 255, -1);
    }
    // The walk up to the fire altar's arch in the hall.
    void WalkToTheFireAltar() {
        ASSERT_NE(OpenSecondLocation(), nullptr);
        ASSERT_NO_FATAL_FAILURE(PlayUpToTheCrystals());
        ASSERT_NO_FATAL_FAILURE(GoTo("keepertower"));
    }
};

// The fire altar solved and the player still before it, its stone not yet
// taken from the hall; the place left for the menu and opened again: the
// altar is shown as the finale left it (the wands on the signs they were
// turned to, the crystals flown), with no skip button and nothing to play.
TEST_F(SecondPlacePuzzles, AFinishedFireAltarComesBackFinished) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NO_FATAL_FAILURE(WalkToTheFireAltar());
    auto* altar = EnterPuzzle<FireAltarScene>(AreaPointOr("firealtarenter", Point(200, 440)), "firealtar");
    ASSERT_NE(altar, nullptr) << SceneName();
    const std::vector<uint32_t> unsolved = Screen();
    ASSERT_TRUE(SolveFireAltar(hand, *altar));
    ASSERT_TRUE(Await(
        "the fire stone in the hall", [&] { return !Active("firealtarenter"); }, 3000));
    std::vector<int> frames;
    for (size_t i = 0; i < altar->GetWandCount(); ++i) frames.push_back(altar->GetWandFrame(i));
    const zvlib::ModelInfo& opal = *altar->GetPiece(2);
    const TVec2 opalAt = ScreenPoint(opal, opal.translation);
    ASSERT_TRUE(Await(
        "the finale over", [&] { return gp->GetStateWord() == Gameplay::kPlay; }, 3000));
    Frames(200);

    ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(AwaitOn("firealtar"));
    altar = dynamic_cast<FireAltarScene*>(gp->GetCurrentScene());
    ASSERT_NE(altar, nullptr);
    Frames(60);
    EXPECT_TRUE(altar->IsComplete());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(altar->GetWandFrame(i), frames[i]) << "wand " << i;
    // Where the fire opal floated red over the unsolved altar, the shrine.
    const std::vector<uint32_t> back = Screen();
    const size_t at = size_t(opalAt.y) * 1024 + size_t(opalAt.x);
    EXPECT_GT(Distance(unsolved[at], back[at]), 60);
    auto* skip = dynamic_cast<zvlib::KTButton*>(gp->FindChild("minigameskip", -1));
    ASSERT_NE(skip, nullptr);
    EXPECT_FALSE(skip->IsShownInTree());
    // A wand takes no more turns: the arrow over it.
    const std::optional<VO50::TVec2> wand =
        hand.Spot([&](const VO50::TVec2& p) { return altar->FindWandAt(p) == 0; });
    ASSERT_TRUE(wand);
    PointerTo(int(wand->x), int(wand->y));
    Frames(5);
    EXPECT_EQ(CursorShown(), "default");
}

// The orrery's last orbit leads back to the hall, where its stair has
// opened; in the vault the verse round the signs shows as the last key
// turns, and once the book lies open its signs take no click (the plain
// arrow, no name) and the plaque that leads out is drawn over it.
TEST_F(SecondPlacePuzzles, TheOrreryLeadsOutAndTheGrimoireTellsItsOrderAndShowsItsWayOut) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NO_FATAL_FAILURE(WalkToTheFireAltar());
    ASSERT_NO_FATAL_FAILURE(LightTheFireAltar());
    ASSERT_NO_FATAL_FAILURE(ChargeTheNewMagic());

    ASSERT_NO_FATAL_FAILURE(GoTo("keepertower"));
    auto* orrery = CastAndEnter<PlanetaryScene>("magic_fire", "brazier", "orreryenter", Point(760, 180),
                                                "keepertower", "planetary");
    ASSERT_NE(orrery, nullptr) << SceneName();
    ASSERT_TRUE(SolvePlanetary(hand, *orrery));
    // No click on the plaque: the orrery itself leads out.
    ASSERT_TRUE(Await(
        "the vault stair open", [&] { return Active("vaultdoor"); }, 3000));
    ASSERT_TRUE(AwaitOn("keepertower"));

    auto* grimoire = EnterPuzzle<GrimoireScene>(AreaPointOr("vaultdoor", Point(510, 220)), "grimoire");
    ASSERT_NE(grimoire, nullptr) << SceneName();
    const char* const holes[] = {"skullkeyhole", "talonkeyhole", "gargoylekeyhole", "spiderkeyhole"};
    for (const char* hole : holes) {
        EXPECT_EQ(InfoBoxText(), "") << hole;
        zvlib::GameplayArea* area = grimoire->FindArea(hole);
        ASSERT_TRUE(hand.ClickArea(area, hole));
        ASSERT_TRUE(
            Await(std::string(hole) + " turned", [&] { return area->HasFlag(GameplayEntity::kComplete); }));
    }
    ASSERT_TRUE(Await("the verse", [&] { return !InfoBoxText().empty(); }));
    const std::string verse = InfoBoxText();
    // The signs' order, as the verse names them.
    size_t from = 0;
    for (const char* sign : {"moon", "star", "flame", "eye", "sun"}) {
        const size_t at = verse.find(sign, from);
        ASSERT_NE(at, std::string::npos) << sign << " in " << verse;
        from = at;
    }
    std::vector<std::string> order;
    for (const str& s : grimoire->GetSequence().GetPattern()) order.push_back(s.CStr());
    EXPECT_EQ(order, (std::vector<std::string>{"sym_moon", "sym_star", "sym_flame", "sym_eye", "sym_sun"}));
    ASSERT_TRUE(ReadTheInfoBox("the verse"));

    // Where the signs were, read before the book covers them.
    std::vector<VO50::TVec2> signs;
    for (const char* sign : {"sym_sun", "sym_moon", "sym_star", "sym_eye", "sym_flame", "sym_wave"}) {
        zvlib::GameplayArea* area = grimoire->FindArea(sign);
        ASSERT_TRUE(area) << sign;
        const std::optional<VO50::TVec2> p =
            hand.Spot([&](const VO50::TVec2& q) { return area->HitTest(q); });
        ASSERT_TRUE(p) << sign;
        signs.push_back(*p);
    }
    ASSERT_TRUE(SolveGrimoire(hand, *grimoire));
    ASSERT_TRUE(Await(
        "the book open and read",
        [&] {
            return LayerOn("grimoire_openbook") && gp->GetStateWord() == Gameplay::kPlay &&
                   ConversationState() == ConversationController::kIdle;
        },
        4000));
    Frames(60);
    for (size_t i = 0; i < signs.size(); ++i) {
        PointerTo(int(signs[i].x), int(signs[i].y));
        Frames(10);
        EXPECT_EQ(CursorShown(), "default") << "sign " << i;
        EXPECT_NE(gp->GetBasicToolTip()->state, zvlib::ToolTip::kVisible) << "sign " << i;
    }
    // The plaque's own picture at the top left, over the book.
    const Picture plaque = DecodeAsset("images/location02/areas/puzzleexit.png");
    ASSERT_GT(plaque.width, 40u);
    PointerTo(900, 400);
    Frames(5);
    const std::vector<uint32_t> px = Screen();
    int same = 0, all = 0;
    for (uint32_t y = 4; y < plaque.height; y += 4)
        for (uint32_t x = 4; x < plaque.width; x += 4) {
            const uint32_t p = plaque.At(x, y);
            if ((p >> 24) < 250) continue;
            ++all;
            same += Distance(px[size_t(16 + y) * 1024 + size_t(16 + x)], p) < 24;
        }
    ASSERT_GT(all, 50);
    EXPECT_GT(same, all * 9 / 10);
    ASSERT_TRUE(LeavePuzzle("keepertower"));
}

// The horns and the sky each solved, their rewards not yet taken (the
// player still in the sky); the place saved, left for the menu and opened
// again: each puzzle is finished, with no skip button.
TEST_F(SecondPlacePuzzles, SolvedHornsAndCloudsComeBackSolved) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    // Saved as it stands (the window loses the focus), left and opened again.
    auto comeBack = [&](const char* scene) -> zvlib::GameplayScene* {
        gp->Pause();
        gp->Resume();
        Frames(5);
        LeaveToMenu();
        if (!OpenSecondLocation() || !AwaitOn(scene)) return nullptr;
        Frames(200);
        return gp->GetCurrentScene();
    };
    auto skip = [&] { return dynamic_cast<zvlib::KTButton*>(gp->FindChild("minigameskip", -1)); };
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(TakeTheCrescent());
    ASSERT_NO_FATAL_FAILURE(TakeTheShaftOnTheRidge());
    auto* horns = EnterPuzzle<FiveHornsScene>(Point(720, 495), "horns");
    ASSERT_NE(horns, nullptr) << SceneName();
    ASSERT_TRUE(WakeTheHorns(*horns));
    ASSERT_TRUE(SolveFiveHorns(hand, *horns));
    ASSERT_TRUE(Await(
        "the air stone on the ridge", [&] { return !Active("hornaltar"); }, 3000));
    // The horns lead back to the ridge themselves.
    ASSERT_TRUE(AwaitOn("windridge"));
    ASSERT_NE(comeBack("windridge"), nullptr);
    auto* hornsBack = dynamic_cast<PuzzleScene*>(gp->FindScene("horns"));
    ASSERT_NE(hornsBack, nullptr);
    EXPECT_TRUE(hornsBack->IsComplete());
    ASSERT_NE(skip(), nullptr);
    EXPECT_FALSE(skip()->IsShownInTree());

    ASSERT_NO_FATAL_FAILURE(TakeTheAirStone());
    ASSERT_NO_FATAL_FAILURE(ChargeTheNewMagic());
    ASSERT_TRUE(AwaitOn("windridge"));
    auto* sky = CastAndEnter<CloudGatheringScene>("magic_air", "cloudaltar", "skyenter", Point(248, 158),
                                                  "windridge", "cloudgathering");
    ASSERT_NE(sky, nullptr) << SceneName();
    ASSERT_TRUE(SolveCloudGathering(hand, *sky));
    ASSERT_TRUE(Await(
        "the tarn filled", [&] { return LayerOn("tarnfilled"); }, 3000));
    ASSERT_TRUE(AwaitOn("cloudgathering"));
    auto* back = dynamic_cast<PuzzleScene*>(comeBack("cloudgathering"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsComplete());
    EXPECT_FALSE(skip()->IsShownInTree());
    ASSERT_TRUE(LeavePuzzle("windridge"));
}

// The grimoire solved, its book open and the player still in the vault; the
// place left for the menu and opened again: the book lies open, with no
// skip button, and its signs take no more clicks.
TEST_F(SecondPlacePuzzles, AnOpenedGrimoireComesBackOpen) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NO_FATAL_FAILURE(WalkToTheFireAltar());
    ASSERT_NO_FATAL_FAILURE(LightTheFireAltar());
    ASSERT_NO_FATAL_FAILURE(ChargeTheNewMagic());
    ASSERT_NO_FATAL_FAILURE(TurnTheOrrery());
    ASSERT_NO_FATAL_FAILURE(GoTo("keepertower"));
    auto* grimoire = EnterPuzzle<GrimoireScene>(AreaPointOr("vaultdoor", Point(510, 220)), "grimoire");
    ASSERT_NE(grimoire, nullptr) << SceneName();
    ASSERT_TRUE(TurnTheKeys(*grimoire));
    ASSERT_TRUE(SolveGrimoire(hand, *grimoire));
    ASSERT_TRUE(Await(
        "the book open and read",
        [&] {
            return LayerOn("grimoire_openbook") && gp->GetStateWord() == Gameplay::kPlay &&
                   ConversationState() == ConversationController::kIdle && grimoire->AreTextsShown();
        },
        4000));
    Frames(60);
    // The window loses the focus and gets it back: the place is saved as it
    // stands.
    gp->Pause();
    gp->Resume();
    Frames(5);

    ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(AwaitOn("grimoire"));
    grimoire = dynamic_cast<GrimoireScene*>(gp->GetCurrentScene());
    ASSERT_NE(grimoire, nullptr);
    Frames(200);
    EXPECT_TRUE(grimoire->IsComplete());
    EXPECT_TRUE(grimoire->AreTextsShown());
    EXPECT_TRUE(LayerOn("grimoire_openbook"));
    auto* skip = dynamic_cast<zvlib::KTButton*>(gp->FindChild("minigameskip", -1));
    ASSERT_NE(skip, nullptr);
    EXPECT_FALSE(skip->IsShownInTree());
    EXPECT_TRUE(Active("gladeenter"));
    ASSERT_TRUE(LeavePuzzle("keepertower"));
}

// The rite begun by the four magics cast on their things, in a place
// opened again from its save: once its pattern has shown, the things show
// the pointing hand, a press on a wrong thing flashes them and shows the
// pattern again from its start, and the patterns followed end the rite.
TEST_F(SecondPlacePuzzles, TheRitesThingsTakeThePointerAndTheClicksOnceItsPatternHasShown) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NO_FATAL_FAILURE(WalkToTheFireAltar());
    ASSERT_NO_FATAL_FAILURE(LightTheFireAltar());
    ASSERT_NO_FATAL_FAILURE(ChargeTheNewMagic());
    ASSERT_NO_FATAL_FAILURE(TurnTheOrrery());
    ASSERT_NO_FATAL_FAILURE(OpenTheGrimoire());
    ASSERT_NO_FATAL_FAILURE(GoTo("mirrortarn"));
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(AwaitOn("mirrortarn"));
    auto* rite = EnterPuzzle<HealingRitualScene>(AreaPointOr("gladeenter", Point(100, 450)), "healingritual");
    ASSERT_NE(rite, nullptr) << SceneName();
    static const char* const kThings[][2] = {{"ashwoodstick", "magic_fire"},
                                             {"geode", "magic_water"},
                                             {"oldblade", "magic_air"},
                                             {"roundstone", "magic_earth"}};
    for (const auto& thing : kThings) {
        zvlib::GameplayArea* area = rite->FindArea(thing[0]);
        ASSERT_NE(area, nullptr) << thing[0];
        ASSERT_TRUE(Cast(thing[1], *area));
        ASSERT_TRUE(Await(std::string(thing[1]) + " cast", [&] { return area->IsEventUsed(thing[1]); }));
    }
    // With the fourth magic the box says how the rite is played; nothing
    // plays before it is closed.
    ASSERT_TRUE(Await("the box about the rite", [&] { return !InfoBoxText().empty(); }));
    EXPECT_NE(InfoBoxText().find("click them in the order they glowed"), std::string::npos) << InfoBoxText();
    Frames(60);
    EXPECT_TRUE(rite->IsWaiting());
    ASSERT_TRUE(ReadTheInfoBox("the box about the rite"));
    const HealingRitualPattern* first = rite->GetPattern(0);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(Await(
        "the first pattern shown",
        [&] { return !rite->IsWaiting() && !rite->IsFlashing() && !first->IsPlaying(); }, 3000));
    // Over each thing the hand, the pointer the rite names.
    for (size_t i = 0; i < rite->GetLayerCount(); ++i) {
        const std::optional<VO50::TVec2> p =
            hand.Spot([&](const VO50::TVec2& q) { return GlowAt(*rite, i, q); });
        ASSERT_TRUE(p) << "thing " << i;
        PointerTo(int(p->x), int(p->y));
        Frames(5);
        EXPECT_EQ(std::string(rite->GetCursorName().CStr()), "cursor_pointer") << "thing " << i;
    }
    // The first pattern asks for the geode first: the stick is wrong.
    ASSERT_EQ(first->GetLayers().front(), 1);
    ASSERT_TRUE(hand.ClickOn([&](const VO50::TVec2& q) { return GlowAt(*rite, 0, q); }, "the stick"));
    EXPECT_TRUE(rite->IsFlashing());
    EXPECT_EQ(rite->GetPatternIndex(), 0u);
    EXPECT_TRUE(first->IsPlaying());
    ASSERT_TRUE(SolveHealingRitual(hand, *rite));
    ASSERT_TRUE(Await(
        "the glade healed", [&] { return LayerOn("gladehealed"); }, 3000));
}

// On the ridge the middle of the horns' circle, between the horns above
// the stone, shows the pointing hand and leads in to the horns, as the
// horns, the ring and the stone do.
TEST_F(SecondPlacePuzzles, TheMiddleOfTheHornsCircleLeadsInToTheHorns) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    ASSERT_TRUE(ClickArea("ridgepath"));
    ASSERT_TRUE(AwaitOn("windridge"));
    PointerTo(718, 455);
    Frames(10);
    EXPECT_EQ(CursorShown(), "pointer");
    ClickPoint(Point(718, 455));
    EXPECT_TRUE(AwaitOn("horns"));
}

// A quick click on a horn stone and on a stone of the clouds, its press
// and release in one frame and the pointer held still: the closed hand of
// the press is gone at once.
TEST_F(SecondPlacePuzzles, ThePointerOpensAsTheButtonIsLetGoOverAPuzzlePiece) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(TakeTheCrescent());
    ASSERT_NO_FATAL_FAILURE(TakeTheShaftOnTheRidge());
    auto quickClick = [&](const TVec2& p, const char* what) {
        const int x = int(p.x), y = int(p.y);
        PointerTo(x, y);
        Frames(5);
        EXPECT_EQ(CursorShown(), "cursor_pointer") << what << " before the click";
        Send(VO50::kEventMouseDown, x, y);
        Send(VO50::kEventMouseUp, x, y);
        Frames(3);
        EXPECT_EQ(CursorShown(), "cursor_pointer") << what << " after the click";
    };

    auto* horns = EnterPuzzle<FiveHornsScene>(Point(720, 495), "horns");
    ASSERT_NE(horns, nullptr) << SceneName();
    ASSERT_TRUE(WakeTheHorns(*horns));
    // The first round of two steps or more: its first stone by a quick
    // click, the others as the solver plays them.
    for (bool clicked = false; !clicked;) {
        const int round = horns->GetRound();
        ASSERT_LT(round, FiveHornsScene::kRounds);
        const auto& pattern = horns->GetPattern(round);
        ASSERT_TRUE(Await("round " + std::to_string(round) + " played", [&] {
            return hand.ready() && !horns->GetCircle().IsRunning() && !pattern.IsPlaying();
        }));
        const std::vector<int> steps = pattern.GetSteps();
        for (size_t i = 0; i < steps.size(); ++i) {
            HornStone* stone = horns->GetStone(steps[i]);
            ASSERT_NE(stone, nullptr);
            auto on = [&](const TVec2& p) { return stone->HitTest(p); };
            if (i == 0 && steps.size() > 1) {
                const std::optional<TVec2> at = hand.Spot(on);
                ASSERT_TRUE(at);
                quickClick(*at, "the horn stone");
                clicked = true;
            } else {
                ASSERT_TRUE(hand.ClickOn(on, "a horn stone"));
            }
        }
        ASSERT_TRUE(Await("round " + std::to_string(round) + " taken",
                          [&] { return horns->GetRound() != round || horns->IsComplete(); }));
    }
    ASSERT_TRUE(SolveFiveHorns(hand, *horns));
    ASSERT_TRUE(LeavePuzzle("windridge"));
    ASSERT_NO_FATAL_FAILURE(TakeTheAirStone());
    ASSERT_NO_FATAL_FAILURE(ChargeTheNewMagic());
    ASSERT_TRUE(AwaitOn("windridge"));
    auto* sky = CastAndEnter<CloudGatheringScene>("magic_air", "cloudaltar", "skyenter", Point(248, 158),
                                                  "windridge", "cloudgathering");
    ASSERT_NE(sky, nullptr) << SceneName();
    ASSERT_TRUE(Await("the stones take turns", [&] { return hand.ready() && !sky->IsFlying(); }));
    const std::optional<TVec2> cloudStone =
        hand.Spot([&](const TVec2& p) { return sky->GetStones().front()->HitTest(p); });
    ASSERT_TRUE(cloudStone);
    quickClick(*cloudStone, "the stone of the clouds");
}

}  // namespace
}  // namespace velmora::test
