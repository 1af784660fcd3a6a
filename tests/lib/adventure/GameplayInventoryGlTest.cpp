// The inventory object on the GL device: its draw styles by pixels, and a
// mask image that cannot be built, which leaves the object without a picture
// and asks the heartbeat for a texture refresh.

#include <gtest/gtest.h>

#include "lib/adventure/GameplayInventory.h"
#include "lib/frame/WindowManager.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/frame/WidgetGlSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;
constexpr uint32_t kClear = 0x01000000u;  // all but transparent

// "key.xml": frame 0 the base picture (red), frame 1 the complete picture
// (blue left half), frames 2 and 3 the parts (green left and right quarter),
// each 8 x 8 with its registration point at its top left.
class InventoryGl : public WidgetGl {
protected:
    InventoryGl() : WidgetGl(48, 16) {}
    void SetUp() override {
        WidgetGl::SetUp();
        Animation("key", 32, 8,
                  {{0, 0, 8, 8, 0, 0, kRed},
                   {8, 0, 8, 8, 0, 0, kBlue, kClear},
                   {16, 0, 4, 8, 0, 0, kGreen},
                   {24, 0, 8, 8, 0, 0, kClear}});
        world.AddPng("key.xml_m.png", 8, 8, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
        legend = {{kRed, 'r'}, {kBlue, 'b'}, {kGreen, 'g'}};
    }
    std::string Draw(GameplayInventory& item) {
        const auto px = Render([&] { item.Draw(TDrawSpec()); });
        return Row(px, 4, 0, 24);
    }
    LuaTables lua;
};

// Row 4 of the picture at (8, 4): its left half (x 8..10) and right half
// (x 12..15); the pixel between is blended by the filter.
struct Halves {
    std::string left, right;
    bool operator==(const Halves& o) const { return left == o.left && right == o.right; }
};
std::ostream& operator<<(std::ostream& out, const Halves& h) {
    return out << h.left << "|" << h.right;
}

TEST_F(InventoryGl, EachDrawStyleShowsItsFrames) {
    GameplayInventory key(
        lua("{name='key', image='key.xml', imagemask='_m.png', x=8, y=4, silhouettealpha=1}"));
    auto halves = [&] {
        const std::string row = Draw(key);
        return Halves{row.substr(8, 3), row.substr(12, 4)};
    };
    EXPECT_EQ(halves(), (Halves{"...", "...."}));  // not visible yet
    key.ShowInHud(nullptr, false);
    ASSERT_TRUE(key.GetImageSprite().GetTexture());
    ASSERT_EQ(key.GetPartsFound().size(), 2u);
    // Parts: the base picture under the black silhouette of the complete one.
    EXPECT_EQ(halves(), (Halves{"...", "rrrr"}));
    key.AddPart(1, true);
    Frame(0);
    Frame(100);
    EXPECT_EQ(halves(), (Halves{"ggg", "rrrr"}));
    // Complete, held and placed: the complete picture alone.
    for (uint8_t flag :
         {GameplayInventory::kComplete, GameplayInventory::kHeld, GameplayInventory::kPlacedInScene}) {
        key.SetFlags(uint8_t(0x91 | flag));
        EXPECT_EQ(halves(), (Halves{"bbb", "...."})) << int(flag);
    }
    // Lifted: drawn as its parts even when incomplete.
    key.SetFlags(0x91);
    key.SetLiftedDrawing(true);
    EXPECT_EQ(halves(), (Halves{"ggg", "rrrr"}));
}

TEST_F(InventoryGl, AMaskThatCannotBeBuiltAsksForATextureRefreshAndTheRetryDraws) {
    WindowManager* heartbeat = WindowManager::Create();
    GameplayInventory key(lua("{name='key', image='key.xml', imagemask='_none.png', x=8, y=4}"));
    key.ShowInHud(nullptr, false);
    EXPECT_FALSE(key.GetImageSprite().GetTexture());
    EXPECT_TRUE(heartbeat->IsRefreshPending());
    // The line names the object and the picture, once however often the
    // play window's texture refresh tries again.
    EXPECT_FALSE(key.CreateTextures());
    EXPECT_FALSE(key.CreateTextures());
    const std::string line =
        "ERROR:CreateCollisionMaskAndHilite failed. Inventory key: its mask key.xml_none.png (image .. "
        "imagemask) is missing; it shows nothing in the strip and cannot be taken from it   "
        "FILE:gameplayinventory LINE:645";
    const std::string log = world.files.Log();
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find("key.xml_none.png", log.find(line) + line.size()), std::string::npos) << log;
    EXPECT_EQ(Draw(key).substr(8, 8), "........");  // nothing visible meanwhile
    world.AddPng("key.xml_none.png", 8, 8, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    EXPECT_TRUE(key.CreateTextures());  // the play window's texture refresh
    EXPECT_TRUE(key.GetImageSprite().GetTexture());
    EXPECT_EQ(Draw(key).substr(12, 4), "rrrr");
    WindowManager::Destroy();
}

}  // namespace
}  // namespace zvlib::test
