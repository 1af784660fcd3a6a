// The earth charged again in the second place, as a player meets it: the
// place opens with the earth brought from the first one and not charged
// here, the player reads the goals in the journal first and shuts it, then
// presses the pulsing star. The magic tab comes with a board to play: its
// tiles grow in turned out of place, the light stays off the star and the
// journal waits for presses on the tiles; solved by clicks, it charges the
// earth. Over several seeds of the game's random numbers.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalGoalsTab.h"
#include "game/journal/JournalMagicTab.h"
#include "lib/frame/Random.h"
#include "tests/game/play/BoardSolver.h"
#include "tests/game/play/Location02Walk.h"

namespace velmora::test {
namespace {

using namespace VO50;

struct SecondChargeCase {
    const char* name;
    uint32_t seed;
};

class Location02BoardGlTest : public Location02Walk, public ::testing::WithParamInterface<SecondChargeCase> {
protected:
    // The earth comes from the first place uncharged: the star asks for it.
    void Opened() override { opened = true; }

    JournalMagicTab* Tab() const { return gp->GetJournal() ? gp->GetJournal()->GetMagicTab() : nullptr; }
    // Each tile's quarter turns and colour, by (column, row).
    std::map<std::pair<int, int>, std::pair<int, int>> Tiles() const {
        std::map<std::pair<int, int>, std::pair<int, int>> out;
        for (const auto& t : Tab()->Board().Tiles()) out[{t->column, t->row}] = {t->rotation % 4, t->colour};
        return out;
    }
    // The book pressed, the goals read, the journal shut by its button.
    void ReadTheGoals() {
        ASSERT_TRUE(ClickButton("book"));
        ASSERT_TRUE(Await("the journal open on the goals", [&] {
            return gp->GetStateWord() == 10 && gp->GetJournal()->GetMode() == GameplayJournal::kOpen &&
                   gp->GetJournal()->GetGoalsTab()->visible;
        }));
        Frames(30);
        ASSERT_TRUE(ClickButton("closebutton"));
        ASSERT_TRUE(Await("the journal closed", [&] { return gp->GetStateWord() != 10; }));
        ASSERT_TRUE(Await("play after the journal", [&] { return gp->GetStateWord() == Gameplay::kPlay; }));
        Frames(30);
    }
};

TEST_P(Location02BoardGlTest, TheSecondChargeOpensABoardThatWaitsForPressesOnItsTiles) {
    const SecondChargeCase& c = GetParam();
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    zvlib::Random::Create()->GetGenerator().Seed(c.seed);
    std::srand(c.seed);
    ASSERT_TRUE(Hud()->HasUnchargedMagic());
    ASSERT_NO_FATAL_FAILURE(ReadTheGoals());

    // The star: the journal on the magic tab, the tiles growing in.
    ASSERT_TRUE(Hud()->HasUnchargedMagic());
    ClickPoint(StarPoint());
    ASSERT_TRUE(Await("the journal open on the magic tab",
                      [&] { return gp->GetStateWord() == 10 && Tab() && Tab()->visible; }));
    JournalMagicTab* tab = Tab();
    EXPECT_TRUE(Await(
        "the tiles growing in", [&] { return tab->pendingAppear > 0; }, 400))
        << "no tile grew in";
    ASSERT_TRUE(Await(
        "the board at rest",
        [&] {
            return tab->puzzleSolved || (tab->state == JournalMagicTab::kIdle && !tab->pentagramAnimating);
        },
        3000));

    // At rest it is not solved: no flow drains to the star, the journal
    // stays open, the earth stays dark, and so it stays while nobody
    // presses a tile.
    EXPECT_FALSE(tab->puzzleSolved);
    EXPECT_EQ(tab->state, JournalMagicTab::kIdle);
    EXPECT_EQ(tab->PendingSplineCallbacks(), 0);
    const auto atRest = Tiles();
    int clicksNeeded = 0;
    for (const auto& [cell, target] : BoardSolver::Solve(*tab)) clicksNeeded += target.turns;
    EXPECT_GT(clicksNeeded, 0) << "the board came solved";
    Frames(200);
    EXPECT_EQ(gp->GetStateWord(), 10);
    EXPECT_FALSE(tab->puzzleSolved);
    EXPECT_EQ(tab->state, JournalMagicTab::kIdle);
    EXPECT_FALSE(Hud()->GetChargedMask() & kEarth);
    EXPECT_EQ(Tiles(), atRest);

    // Played by clicks, it charges the earth.
    ASSERT_NO_FATAL_FAILURE(SolveTheBoard());
    EXPECT_TRUE(Hud()->GetChargedMask() & kEarth);
}

const SecondChargeCase kSecondCharges[] = {
    {"Seed11", 11u},
    {"Seed4242", 4242u},
    {"Seed90125", 90125u},
};

INSTANTIATE_TEST_SUITE_P(Seeds, Location02BoardGlTest, ::testing::ValuesIn(kSecondCharges),
                         [](const ::testing::TestParamInfo<SecondChargeCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velmora::test
