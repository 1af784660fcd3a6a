// The second location's puzzles left in the state a player leaves them and
// the place opened again from its saved state: a finished puzzle comes back
// finished.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/puzzles/FireAltarScene.h"
#include "lib/visuals/ModelInfo.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"
#include "tests/game/play/Location02Walk.h"
#include "tests/game/puzzles/PuzzleTestSupport.h"

namespace velmora::test {
namespace {

class PuzzlesComeBack : public Location02Walk {
protected:
    // The game's pointer drawn now: its name, "(none)" when the game draws
    // none.
    static std::string CursorShown() {
        zvlib::Settings* settings = zvlib::Settings::Instance();
        zvlib::CursorOverlayController* c = settings ? settings->GetCursorOverlay() : nullptr;
        if (!c || !c->active || !c->GetCurrent()) return "(none)";
        return c->GetCurrent()->GetName().CStr();
    }
    // The walk up to the fire altar's arch in the hall.
    void WalkToTheFireAltar() {
        ASSERT_NE(OpenSecondLocation(), nullptr);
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
        ASSERT_NO_FATAL_FAILURE(GoTo("keepertower"));
    }
};

// The fire altar solved and the player still before it, its stone not yet
// taken from the hall; the place left for the menu and opened again: the
// altar is shown as the finale left it (the wands on the signs they were
// turned to, the crystals flown), with no skip button and nothing to play.
TEST_F(PuzzlesComeBack, AFinishedFireAltarComesBackFinished) {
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

}  // namespace
}  // namespace velmora::test
