// Areas on the GL device: the mask hit test at full opacity, overlap with
// an inventory item's mask, and the hilite drawn over the area.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/render/TSurfaceTexture.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayAreaTooltip.h"
#include "lib/adventure/GameplayInventory.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/frame/LibTestSupport.h"
#include "tests/lib/frame/WidgetGlSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// Left half opaque, right half half-transparent.
uint32_t HalfOpaque(uint32_t x, uint32_t) {
    return x < 8 ? 0xFFFFFFFFu : 0x80FFFFFFu;
}
uint32_t Green(uint32_t, uint32_t) {
    return 0xFF00FF00u;
}

class AreaGl : public WidgetGl {
protected:
    AreaGl() : WidgetGl(64, 48) {}
    void SetUp() override {
        WidgetGl::SetUp();
        world.AddPng("door_m.png", 16, 8, HalfOpaque);
        world.AddPng("door_h.png", 16, 8, Green);
        world.AddPng("spot.png", 4, 4, Green);
    }
    LuaTables lua;
};

TEST_F(AreaGl, TheMaskHitsOnlyFullyOpaquePixelsAndOverlapsByPixels) {
    GameplayArea area(lua("{name='door', image='door', events={}, x=20, y=10}"),
                      lua("{imagemask='_m.png', imagehilight='_h.png', fadetime=0}"));
    EXPECT_FALSE(area.HitTest(TVec2(22, 12)));  // inactive
    area.Activate(true, nullptr);               // a fading show builds the mask
    Frame(0);                                   // the zero-length fade in
    Frame(1);
    ASSERT_TRUE(area.GetMask().GetMask());
    area.GetTransform2();
    const TDrawSpec w = area.GetWorldTransform();
    const float x0 = w.matrix.m[2][0], y0 = w.matrix.m[2][1];
    EXPECT_TRUE(area.HitTest(TVec2(x0 + 2, y0 + 2)));
    EXPECT_FALSE(area.HitTest(TVec2(x0 + 12, y0 + 2)));  // alpha 128 < 255
    EXPECT_FALSE(area.HitTest(TVec2(x0 + 30, y0 + 2)));  // outside

    GameplayInventory item("coin");
    ASSERT_TRUE(item.GetMaskSprite().CreateCollisionMask(TSurfaceTexture::Get("spot.png", true)));
    item.GetMaskSprite().spec = TDrawSpec(TVec2(0, 0), 1.0f, 1.0f, kDrawOrigin);
    item.GetImageSprite().spec = TDrawSpec(TVec2(x0 + 13, y0 + 2), 1.0f, 1.0f, 0);
    EXPECT_TRUE(area.OverlapsInventory(item));  // the mask counts every pixel that is not 0
    item.GetImageSprite().spec = TDrawSpec(TVec2(x0 + 40, y0 + 2), 1.0f, 1.0f, 0);
    EXPECT_FALSE(area.OverlapsInventory(item));
}

TEST_F(AreaGl, TheHiliteIsDrawnOnlyWhileHighlighted) {
    GameplayArea area(lua("{name='door', image='door', events={}}"),
                      lua("{imagemask='_m.png', imagehilight='_h.png', timehilightfade=0, fadetime=0}"));
    area.Activate(true, nullptr);
    Frame(0);
    Frame(1);
    legend = {{0xFF00FF00u, 'g'}};
    auto px = Render([&] { area.Draw(TDrawSpec()); });
    EXPECT_EQ(Row(px, 4, 0, 18), "..................");
    area.StartRollover();
    area.GetTransform()->SetAlpha(1.0f);
    const TDrawSpec w = area.GetWorldTransform();
    const int x0 = int(w.matrix.m[2][0]), y0 = int(w.matrix.m[2][1]);
    px = Render([&] { area.Draw(TDrawSpec()); });
    EXPECT_EQ(Row(px, y0 + 4, x0, x0 + 18), "gggggggggggggggg..");
}

// A mask or tooltip picture missing from the content: the scene still
// finishes building its masks (it waited on them forever), the object is
// never hit, and the log says so once.
TEST_F(AreaGl, AMissingMaskPictureIsLoggedOnceAndTheAreaTakesNoClicks) {
    LogFolder log;
    GameplayArea area(lua("{name='gate', image='gate', events={}, startactive=true}"),
                      lua("{imagemask='_m.png', imagehilight='_h.png', fadetime=0}"));
    GameplayAreaTooltip tip(lua("{name='sign', image='sign.png', startactive=true}"));
    area.Load();
    tip.Load();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(area.CreateCollisionMaskStep());
        EXPECT_TRUE(tip.CreateCollisionMaskStep());
    }
    EXPECT_FALSE(area.HitTest(TVec2(2, 2)));
    const auto lines = log.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Area gate has no mask picture gate_m.png; it takes no clicks"),
              1);
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "Area tooltip sign has no picture sign.png; it is never hit"),
        1);
}

// Left half opaque.
uint32_t LeftHalf(uint32_t x, uint32_t) {
    return x < 4 ? 0xFFFFFFFFu : 0u;
}

// A mask made at another size than its highlight (8 x 12 for 16 x 24): it
// is stretched over the highlight, so its left half takes the clicks over
// the whole height, and the log says so once with both sizes.
TEST_F(AreaGl, AMaskOfAnotherSizeIsLoggedOnceAndStretchedOverTheArea) {
    LogFolder log;
    world.AddPng("bird_m.png", 8, 12, LeftHalf);
    world.AddPng("bird_h.png", 16, 24, Green);
    GameplayArea area(lua("{name='bird', image='bird', events={}, x=20, y=10, xcenter=0, ycenter=0}"),
                      lua("{imagemask='_m.png', imagehilight='_h.png', fadetime=0}"));
    area.Activate(true, nullptr);
    Frame(0);
    Frame(1);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(area.CreateCollisionMaskStep());
    ASSERT_TRUE(area.GetMask().GetMask());
    const TDrawSpec w = area.GetWorldTransform();
    const float x0 = w.matrix.m[2][0], y0 = w.matrix.m[2][1];
    std::string hits;
    for (int y = -2; y < 26; y += 2) {
        for (int x = -2; x < 18; x += 2)
            hits += area.HitTest(TVec2(x0 + float(x) + 0.5f, y0 + float(y) + 0.5f)) ? 'x' : '.';
        hits += '\n';
    }
    std::string expected;
    for (int y = -2; y < 26; y += 2) {
        for (int x = -2; x < 18; x += 2) expected += (y >= 0 && y < 24 && x >= 0 && x < 8) ? 'x' : '.';
        expected += '\n';
    }
    EXPECT_EQ(hits, expected);
    // Hints and flights aim at the middle of the area.
    EXPECT_FLOAT_EQ(area.GetCenter().x, x0 + 8.0f);
    EXPECT_FLOAT_EQ(area.GetCenter().y, y0 + 12.0f);
    const auto lines = log.Lines();
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(),
                   "Area bird: its mask bird_m.png is 8 x 12, its highlight bird_h.png 16 x 24; the mask is "
                   "stretched over the highlight"),
        1);
}

}  // namespace
}  // namespace zvlib::test
