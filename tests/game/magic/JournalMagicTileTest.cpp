// The drawn magic tile over its rules: quarter turns (instant and
// animated) that wrap and call back once each, the appearance and its
// scramble, the hit area's edges, a restored cell and the drawn stretches
// with their drain fade.

#include "game/magic/JournalMagicTile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/render/TAnimatedSprite.h"
#include "game/magic/MagicRandom.h"
#include "game/magic/MagicSides.h"
#include "lib/frame/TM_Transform.h"
#include "tests/game/magic/MagicTestSupport.h"
#include "tests/game/magic/MagicViewTestSupport.h"

namespace velmora::test {
namespace {

using VO50::TDrawSpec;
using VO50::TPoint;
using VO50::TVec2;

// The prototype tables of the game's description, on the test sheet.
std::string TileTable(int type, int sides) {
    return "{ tiletype = " + std::to_string(type) + ", connections = " + std::to_string(Repeated(sides)) +
           ", splinelength = 8, symbolalpha = 0.5, image = 'magic/tiles.xml', timetorotate = 200,"
           " timeappearscaleup = 100, timeappearscaledown = 100, timeappearrotate = 300,"
           " scaleappearmax = 1.5 }";
}

class JournalMagicTileTest : public MagicViewFixture {
protected:
    void SetUp() override {
        MagicViewFixture::SetUp();
        AddTileSheet();
    }
    // A board tile of the type, copied from a prototype with its sheet.
    JournalTilePtr Tile(int type, int sides) {
        prototypes.push_back(std::make_shared<JournalMagicTile>(Table(TileTable(type, sides))));
        prototypes.back()->CreateSprite();
        auto tile = std::make_shared<JournalMagicTile>(*prototypes.back(), nullptr);
        tile->SetRandom(&random);
        return tile;
    }

    SeededMagicRandom random{7};
    std::vector<JournalTilePtr> prototypes;
};

struct TurnCase {
    const char* name;
    bool instant;
};

class TileTurns : public JournalMagicTileTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(TileTurns, FourQuarterTurnsWrapAndCallBackOnceEach) {
    const bool instant = GetParam().instant;
    JournalTilePtr elbow = Tile(MagicTile::kElbow, kSideTop | kSideRight);
    elbow->SetPlace(TVec2(40, 40));
    elbow->CreateSplines();
    ASSERT_EQ(elbow->Splines().size(), 2u);
    CountingCallback turned;

    const int sides[4] = {kSideRight | kSideBottom, kSideBottom | kSideLeft, kSideLeft | kSideTop,
                          kSideTop | kSideRight};
    for (int turn = 1; turn <= 4; ++turn) {
        elbow->Rotate(&turned.record, instant);
        // The stretches turn with the start of the turn; the flow sees the
        // new sides at once, the rules' count follows at its end.
        EXPECT_EQ(elbow->model->splines[0]->side | elbow->model->splines[1]->side, sides[turn - 1]) << turn;
        if (!instant) {
            EXPECT_TRUE(elbow->rotating);
            EXPECT_EQ(elbow->model->rotation, turn - 1) << turn;
            Frame(10);  // the turn starts
            Frame(100);
            EXPECT_EQ(turned.Count(), turn - 1) << "half way through turn " << turn;
            EXPECT_LT(elbow->GetTurn(), -0.25f * float(turn - 1)) << turn;
            EXPECT_GT(elbow->GetTurn(), -0.25f * float(turn)) << turn;
            Run(150);
        }
        EXPECT_FALSE(elbow->rotating);
        EXPECT_EQ(elbow->model->rotation, turn % 4) << turn;
        EXPECT_EQ(elbow->model->OpenSides(), sides[turn - 1]) << turn;
        EXPECT_EQ(turned.Count(), turn) << turn;
        EXPECT_NEAR(elbow->GetTurn(), turn == 4 ? 0.0f : -0.25f * float(turn), 1e-5f) << turn;
    }
    // The end point of a turned stretch moved with it: the top stretch of
    // the unturned elbow points up again.
    EXPECT_EQ(elbow->model->SplineOn(kSideTop)->pointTwo, TVec2(40, 32));
    Run(500);
    EXPECT_EQ(turned.Count(), 4);
    EXPECT_EQ(turned.values, std::vector<int>(4, 0));
}

INSTANTIATE_TEST_SUITE_P(Kinds, TileTurns,
                         ::testing::Values(TurnCase{"Instant", true}, TurnCase{"Animated", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JournalMagicTileTest, AnInstantTurnWithoutARecordKeepsAPendingOne) {
    JournalTilePtr bar = Tile(MagicTile::kBar, kSideTop | kSideBottom);
    CountingCallback turned;
    bar->Rotate(&turned.record, false);
    bar->Rotate(nullptr, true);  // the turn in flight keeps its record
    EXPECT_EQ(turned.Count(), 1);
    Run(300);
    EXPECT_EQ(turned.Count(), 1);
    EXPECT_EQ(bar->model->rotation, 2);
}

struct AppearCase {
    const char* name;
    int type;
    int sides;
    int minTurns, maxTurns;
};

class TileAppears : public JournalMagicTileTest, public ::testing::WithParamInterface<AppearCase> {};

TEST_P(TileAppears, TheScrambleTurnsAsTheTypeAllows) {
    const AppearCase& c = GetParam();
    std::vector<int> seen(4, 0);
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        random = SeededMagicRandom(seed);
        JournalTilePtr tile = Tile(c.type, c.sides);
        tile->model->rotation = 3;  // an appearance may take it up to 6
        tile->CreateSplines();
        tile->Appear(0, kNoColour, nullptr, nullptr);
        const int turns = tile->model->rotation - 3;
        ASSERT_GE(turns, c.minTurns) << seed;
        ASSERT_LE(turns, c.maxTurns) << seed;
        ++seen[size_t(turns)];
        // The stretches took the scrambled sides at once.
        int splineSides = 0;
        for (const auto& s : tile->model->splines) splineSides |= s->side;
        EXPECT_EQ(splineSides, tile->model->OpenSides()) << seed;
    }
    for (int turns = c.minTurns; turns <= c.maxTurns; ++turns) EXPECT_GT(seen[size_t(turns)], 0) << turns;
}

INSTANTIATE_TEST_SUITE_P(
    Types, TileAppears,
    ::testing::Values(AppearCase{"Box", MagicTile::kBox, kSideTop, 0, 0},
                      AppearCase{"Bar", MagicTile::kBar, kSideTop | kSideBottom, 1, 1},
                      AppearCase{"Elbow", MagicTile::kElbow, kSideTop | kSideRight, 1, 3},
                      AppearCase{"T", MagicTile::kT, kSideLeft | kSideTop | kSideRight, 1, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JournalMagicTileTest, ABoxAppearsWithoutASpinAndCallsDoneThenScaled) {
    JournalTilePtr box = Tile(MagicTile::kBox, kSideTop);
    box->model->colour = 1;
    std::vector<std::string> order;
    CountingCallback done, scaled;
    done.log = scaled.log = &order;
    done.name = "done";
    scaled.name = "scaled";
    box->Appear(50, kNoColour, &done.record, &scaled.record);
    Frame(10);
    Run(140);  // the delay and the grow
    EXPECT_NEAR(box->GetScale(), 1.5f, 0.01f);
    EXPECT_TRUE(order.empty());
    Run(110);
    EXPECT_EQ(order, (std::vector<std::string>{"done", "scaled"}));
    EXPECT_NEAR(box->GetScale(), 1.0f, 1e-5f);
    EXPECT_EQ(box->GetTurn(), 0.0f);
    // Colour 5 keeps the colour and never shows the overlay.
    EXPECT_EQ(box->model->colour, 1);
    EXPECT_EQ(box->GetOverlayAlpha(), 0.0f);
    Run(500);
    EXPECT_EQ(done.Count(), 1);
    EXPECT_EQ(scaled.Count(), 1);
}

TEST_F(JournalMagicTileTest, AnAppearingBarFadesInItsNewColourAndSpinsIntoPlace) {
    JournalTilePtr bar = Tile(MagicTile::kBar, kSideTop | kSideBottom);
    bar->model->colour = 0;
    std::vector<std::string> order;
    CountingCallback done, scaled;
    done.log = scaled.log = &order;
    done.name = "done";
    scaled.name = "scaled";
    bar->Appear(0, 3, &done.record, &scaled.record);
    EXPECT_EQ(bar->model->pendingColour, 3);
    Frame(10);
    Run(200);
    EXPECT_EQ(order, std::vector<std::string>{"scaled"});
    Run(150);  // the scramble and the colour are half way
    EXPECT_GT(bar->GetOverlayAlpha(), 0.2f);
    EXPECT_LT(bar->GetOverlayAlpha(), 0.8f);
    EXPECT_LT(bar->GetTurn(), -0.05f);
    EXPECT_GT(bar->GetTurn(), -0.2f);
    EXPECT_EQ(bar->model->colour, 0);
    Run(200);
    EXPECT_EQ(order, (std::vector<std::string>{"scaled", "done"}));
    EXPECT_EQ(bar->model->colour, 3);
    EXPECT_EQ(bar->GetOverlayAlpha(), 0.0f);
    EXPECT_NEAR(bar->GetTurn(), -0.25f, 1e-5f);
    // The spin was whole turns: the tile stands as it was.
    EXPECT_NEAR(std::fmod(bar->tileTransform->GetRotationZ() + 8.0f, 1.0f), 0.0f, 1e-4f);
}

TEST_F(JournalMagicTileTest, TheHitAreaTakesItsLeftAndTopEdgesButNotItsRightAndBottom) {
    JournalTilePtr tile = Tile(MagicTile::kBar, kSideTop | kSideBottom);
    tile->SetPlace(TVec2(100, 50));
    const TDrawSpec parent(TVec2(10, 5), 1.0f, 1.0f, 0);
    // Frame 24 is 16 x 16 around the place: x 102..117, y 47..62 inside.
    struct {
        int x, y;
        bool hit;
    } const points[] = {{102, 47, true},  {117, 62, true},  {110, 55, true}, {118, 55, false},
                        {110, 63, false}, {101, 55, false}, {110, 46, false}};
    for (const auto& p : points)
        EXPECT_EQ(tile->HitTest(TPoint(p.x, p.y), parent), p.hit) << p.x << "," << p.y;
    // A turned tile keeps its hit area; a tile without its sheet has none.
    tile->Rotate(nullptr, true);
    EXPECT_TRUE(tile->HitTest(TPoint(102, 47), parent));
    tile->ReleaseTextures();
    EXPECT_FALSE(tile->HitTest(TPoint(110, 55), parent));
}

TEST_F(JournalMagicTileTest, ARestoredCellTakesItsFlagColourAndTurns) {
    JournalTilePtr t = Tile(MagicTile::kT, kSideLeft | kSideTop | kSideRight);
    const uint8_t cell[5] = {1, 3, 1, 4, 3};
    t->LoadCellState(cell);
    EXPECT_TRUE(t->model->flag);
    EXPECT_EQ(t->model->colour, 4);
    EXPECT_EQ(t->model->rotation, 3);
    EXPECT_EQ(t->model->OpenSides(), kSideBottom | kSideLeft | kSideTop);
    EXPECT_NEAR(t->GetTurn(), -0.75f, 1e-5f);
    // A board tile made over a generated rule tile shows its turns.
    auto generated = MagicTile::CopyOf(*prototypes.back()->model);
    generated->RotateInstant();
    generated->RotateInstant();
    JournalMagicTile shown(*prototypes.back(), generated);
    EXPECT_NEAR(shown.GetTurn(), -0.5f, 1e-5f);
    EXPECT_EQ(shown.model, generated);
}

TEST_F(JournalMagicTileTest, ADrainedStretchCallsItsRecordOnceAtTheEndOfItsFade) {
    JournalTilePtr bar = Tile(MagicTile::kBar, kSideTop | kSideBottom);
    bar->SetPlace(TVec2(20, 20));
    bar->CreateSplines();
    const std::vector<JournalSplinePtr> splines = bar->Splines();
    ASSERT_EQ(splines.size(), 2u);
    EXPECT_EQ(splines[0]->model, bar->model->splines[0]);
    EXPECT_EQ(bar->SplineFor(bar->model->splines[1]), splines[1]);
    // The rules' stretches made again (a layout): the drawn ones follow.
    bar->model->CreateSplines();
    EXPECT_EQ(bar->Splines()[0]->model, bar->model->splines[0]);
    EXPECT_NE(bar->Splines()[0], splines[0]);

    CountingCallback drained;
    JournalSplinePtr top = bar->SplineFor(bar->model->SplineOn(kSideTop));
    top->callback = &drained.record;
    top->FadeIn(100);
    EXPECT_EQ(top->GetTransform()->GetAlpha(), 0.0f);
    Frame(10);
    Run(50);
    EXPECT_EQ(drained.Count(), 0);
    Run(60);
    EXPECT_EQ(drained.Count(), 1);
    EXPECT_EQ(top->GetTransform()->GetAlpha(), 1.0f);
    EXPECT_EQ(top->callback, nullptr);
    top->FadeIn(0);
    Run(20);
    EXPECT_EQ(drained.Count(), 1);

    // Stopping the flow forgets a pending drain.
    JournalSplinePtr bottom = bar->SplineFor(bar->model->SplineOn(kSideBottom));
    bottom->callback = &drained.record;
    bar->StartFlow(kSideBottom);
    EXPECT_TRUE(bar->HasActiveSpline());
    bar->StopFlow();
    EXPECT_FALSE(bar->HasActiveSpline());
    EXPECT_EQ(bottom->callback, nullptr);
}

}  // namespace
}  // namespace velmora::test
