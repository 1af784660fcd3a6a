// A small magic board drawn through the real renderer (offscreen GL) and
// read back: tiles turned instantly and by their tween show the sides their
// rules say are open, with their base, their colour and their upright
// symbol; and the flow's particles, placed by the stretch controller, run
// only along the active stretches.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/particles/TLuaParticleSystem.h"
#include "core/script/lua/TScript.h"
#include "game/magic/JournalMagicTile.h"
#include "game/magic/MagicSides.h"
#include "game/magic/QLNParticleSplineController.h"
#include "tests/core/render/support/BackendTestSupport.h"
#include "tests/game/magic/MagicTestSupport.h"
#include "tests/game/magic/MagicViewTestSupport.h"

namespace velmora::test {
namespace {

using VO50::TDrawSpec;
using VO50::TVec2;

constexpr int kW = 48, kH = 32;

class MagicBoardGl : public MagicViewFixture {
protected:
    MagicBoardGl() { mGl = true; }
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world.UseGlDevice(kW, kH, &error)) << "no GL device: " << error;
        world.renderer->SetViewport(VO50::TRect(0, 0, kW, kH));
        world.renderer->PushClipRect(VO50::TRect(0, 0, kW, kH));
        MagicViewFixture::SetUp();
        AddTileSheet();
        AddData("magic/fx/flow.lua");
        AddData("magic/fx/dot.png");
    }

    JournalTilePtr Tile(int type, int sides, int colour, TVec2 place) {
        const std::string table =
            "{ tiletype = " + std::to_string(type) + ", connections = " + std::to_string(Repeated(sides)) +
            ", splinelength = 8, symbolalpha = 1, image = 'magic/tiles.xml', timetorotate = 100 }";
        prototypes.push_back(std::make_shared<JournalMagicTile>(Table(table)));
        prototypes.back()->CreateSprite();
        auto tile = std::make_shared<JournalMagicTile>(*prototypes.back(), nullptr);
        tile->model->colour = uint8_t(colour);
        tile->SetPlace(place);
        return tile;
    }

    template <typename Draw>
    std::vector<uint32_t> Render(Draw draw) {
        EXPECT_TRUE(world.renderer->BeginDraw());
        EXPECT_EQ(world.device->Clear(VO50::gpu::ClearFlag::Target, 0xFF000000u, 1.0f, 0),
                  VO50::gpu::Result::Ok);
        EXPECT_TRUE(world.renderer->Begin2d());
        draw();
        world.renderer->End2d();
        world.renderer->EndDraw();
        return world.ReadScreen(kW, kH);
    }
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y) {
        return px[size_t(y) * kW + size_t(x)] & 0xFFFFFFu;
    }
    // One letter per pixel: G green, R red, B blue, W white, Y yellow, g the
    // grey base, . black, ? anything else.
    static std::string Row(const std::vector<uint32_t>& px, int y, int x0, int x1) {
        static const std::pair<uint32_t, char> legend[] = {{0x00FF00, 'G'}, {0xFF0000, 'R'}, {0x0000FF, 'B'},
                                                           {0xFFFFFF, 'W'}, {0xFFFF00, 'Y'}, {0x404040, 'g'},
                                                           {0x000000, '.'}};
        std::string out;
        for (int x = x0; x < x1; ++x) {
            char letter = '?';
            for (const auto& l : legend)
                if (VO50::test::Near(At(px, x, y), l.first, 3)) letter = l.second;
            out.push_back(letter);
        }
        return out;
    }

    std::vector<JournalTilePtr> prototypes;
};

TEST_F(MagicBoardGl, TurnedTilesShowTheSidesTheirRulesOpenAndTheFlowRunsOnlyWhereItIsActive) {
    const TDrawSpec grid(TVec2(8, 8), 1.0f, 1.0f, 0);
    // A green bar turned once (left and right), a red elbow turned twice
    // (bottom and left), a blue T turned once by its tween (top, right and
    // bottom), and an uncoloured box turned once (right).
    JournalTilePtr bar = Tile(MagicTile::kBar, kSideTop | kSideBottom, 0, TVec2(0, 0));
    JournalTilePtr elbow = Tile(MagicTile::kElbow, kSideTop | kSideRight, 3, TVec2(16, 0));
    JournalTilePtr t = Tile(MagicTile::kT, kSideLeft | kSideTop | kSideRight, 2, TVec2(32, 0));
    JournalTilePtr box = Tile(MagicTile::kBox, kSideTop, kNoColour, TVec2(0, 16));
    for (const JournalTilePtr& tile : {bar, elbow, t, box}) tile->CreateSplines();
    bar->Rotate(nullptr, true);
    elbow->Rotate(nullptr, true);
    elbow->Rotate(nullptr, true);
    box->Rotate(nullptr, true);
    t->Rotate(nullptr, false);
    Frame(10);
    Run(120);
    ASSERT_EQ(t->model->rotation, 1);
    EXPECT_EQ(bar->model->OpenSides(), kSideLeft | kSideRight);
    EXPECT_EQ(elbow->model->OpenSides(), kSideBottom | kSideLeft);
    EXPECT_EQ(t->model->OpenSides(), kSideTop | kSideRight | kSideBottom);
    EXPECT_EQ(box->model->OpenSides(), kSideRight);

    const auto px = Render([&] {
        for (const JournalTilePtr& tile : {bar, elbow, t, box}) tile->Draw(tile->model->colour, grid);
    });
    // Symbols stay upright in the top-left corner of the coloured tiles.
    EXPECT_EQ(Row(px, 1, 0, 48), "YYYgggggggggggggYYYgggggggggggggYYYgggBBBBgggggg");
    EXPECT_EQ(Row(px, 7, 0, 48), "GGGGGGGGGGGGGGGGRRRRRRRRRRggggggggggggBBBBBBBBBB");
    EXPECT_EQ(Row(px, 12, 0, 48), "ggggggggggggggggggggggRRRRggggggggggggBBBBgggggg");
    // A box has no base: only its block and the side it opens.
    EXPECT_EQ(Row(px, 18, 0, 48), "................................................");
    EXPECT_EQ(Row(px, 21, 0, 48), "....WWWWWWWW....................................");
    EXPECT_EQ(Row(px, 23, 0, 48), "....WWWWWWWWWWWW................................");
    EXPECT_EQ(Row(px, 29, 0, 48), "................................................");

    // The flow: the bar's two stretches carry it, entering from the left;
    // the others are idle.
    bar->StartFlow(kSideLeft);
    QLNParticleSplineController controller;
    for (const JournalTilePtr& tile : {bar, elbow, t, box}) controller.AddSplines(tile->model->splines);
    controller.PickSpline();
    EXPECT_EQ(controller.eligible, (std::vector<int>{0, 1}));
    VO50::TLuaParticleSystem flow;
    flow.ResetScript();
    controller.RegisterFunctions(flow);
    ASSERT_TRUE(flow.LoadScript("magic/fx/flow.lua"));
    flow.GetScript()->SetGlobalNumber("gActive", double(controller.splines.size()));
    for (int i = 0; i < 40; ++i) flow.Update(16);
    ASSERT_GT(flow.GetParticleCount(), 30);

    const auto lit = Render([&] {
        for (const JournalTilePtr& tile : {bar, elbow, t, box}) tile->Draw(tile->model->colour, grid);
        flow.Draw(grid);
    });
    int yellow = 0, left = 0, right = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (Row(lit, y, x, x + 1) != "Y" || (x % 16 < 3 && y < 3)) continue;  // not a symbol
            ++yellow;
            // Two-pixel dots around the stretch's line (y 8).
            EXPECT_TRUE(y >= 6 && y <= 8 && x <= 16) << "a flow dot at " << x << "," << y;
            (x < 8 ? left : right) += 1;
        }
    EXPECT_GT(left, 4);
    EXPECT_GT(right, 4);
    EXPECT_EQ(yellow, left + right);
}

}  // namespace
}  // namespace velmora::test
