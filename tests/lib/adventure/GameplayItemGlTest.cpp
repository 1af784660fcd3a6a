// Items on the GL device whose picture is not there: the picture is asked
// for once, the fault is said once with its path, and the item is still
// found by a click on its place.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/render/TAnimatedTexture.h"
#include "lib/adventure/GameplayItem.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/frame/LibTestSupport.h"
#include "tests/lib/frame/WidgetGlSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

class ItemGl : public WidgetGl {
protected:
    ItemGl() : WidgetGl(64, 48) {}
    // A three-frame description whose hit shape (frame 2) is 12 x 8 round
    // its registration point; its image is not among the files.
    void DescribeWithoutImage(const std::string& name) {
        const std::string xml =
            "<sequence><img name=\"coin.png\"/><framelist>"
            "<frame x=\"0\" y=\"0\" w=\"20\" h=\"10\" regx=\"10\" regy=\"5\"/>"
            "<frame x=\"20\" y=\"0\" w=\"20\" h=\"10\" regx=\"10\" regy=\"5\"/>"
            "<frame x=\"40\" y=\"0\" w=\"12\" h=\"8\" regx=\"6\" regy=\"4\"/>"
            "</framelist></sequence>";
        world.files.Add(name, VO50::test::Bytes(xml.begin(), xml.end()));
    }
    static size_t Count(const std::vector<std::string>& lines, const std::string& line) {
        return size_t(std::count(lines.begin(), lines.end(), line));
    }
    // Which points of a 2-pixel grid over the screen hit.
    static std::string Hits(GameplayItem& item) {
        std::string out;
        for (int y = 0; y < 48; y += 2)
            for (int x = 0; x < 64; x += 2)
                out += item.HitTest(TDrawSpec(), TVec2(float(x), float(y))) ? 'x' : '.';
        return out;
    }
    static std::string Box(int left, int top, int right, int bottom) {
        std::string out;
        for (int y = 0; y < 48; y += 2)
            for (int x = 0; x < 64; x += 2)
                out += x >= left && x < right && y >= top && y < bottom ? 'x' : '.';
        return out;
    }
    LuaTables lua;
};

// The description is there, its image is not: every frame and hit test
// used to load it again (an urgent load, waited for) and log two lines, one
// without its folder.
TEST_F(ItemGl, AnItemWhosePictureCannotBeLoadedIsSaidOnceAndFoundInItsHitShapesBox) {
    LogFolder log;
    DescribeWithoutImage("items/coin.xml");
    GameplayItem item(
        lua("{name='coin', image='items/coin.xml', inventory='purse', inventoryparts={1}, x=30, y=20}"),
        lua("{}"));
    item.Activate(false, nullptr);
    // Drawn on every frame and hit-tested under the pointer.
    for (int i = 0; i < 20; ++i) {
        const auto px = Render([&] { item.Draw(TDrawSpec()); });
        EXPECT_EQ(Row(px, 20, 0, 64), std::string(64, '.'));
        item.HitTest(TDrawSpec(), TVec2(31.0f, 21.0f));
    }
    EXPECT_TRUE(item.IsPictureMissing());
    EXPECT_EQ(Hits(item), Box(24, 16, 36, 24));
    const TRect bounds = item.GetBounds(TDrawSpec());
    EXPECT_EQ(bounds.left, 24);
    EXPECT_EQ(bounds.top, 16);
    EXPECT_EQ(bounds.right, 36);
    EXPECT_EQ(bounds.bottom, 24);
    item.Reload();
    const auto lines = log.Lines();
    EXPECT_EQ(Count(lines, "Image items/coin.png not found"), 1u);
    EXPECT_EQ(Count(lines,
                    "Item coin: its picture items/coin.xml cannot be loaded; it is not drawn, and a click "
                    "in 12 x 8 at (24, 16) finds it"),
              1u);
    EXPECT_EQ(lines.size(), 2u) << lines.back();
}

// An item whose frames are registered round their middle: its bounds are
// where its scene frame is drawn (the hint's trail ends at their centre),
// not its size hung down and right from its place.
TEST_F(ItemGl, AnItemsBoundsAreWhereItsSceneFrameIsDrawn) {
    Animation("items/gem", 52, 10,
              {{0, 0, 20, 10, 10, 5, 0xFF20C040u},
               {20, 0, 20, 10, 10, 5, 0xFF2040C0u},
               {40, 0, 12, 8, 6, 4, 0xFFC04020u}});
    GameplayItem item(
        lua("{name='gem', image='items/gem.xml', inventory='purse', inventoryparts={1}, x=30, y=20}"),
        lua("{}"));
    item.Activate(false, nullptr);
    item.HitTest(TDrawSpec(), TVec2(31.0f, 21.0f));  // the hit frame chosen last
    const auto px = Render([&] { item.Draw(TDrawSpec()); });
    int left = 64, top = 48, right = 0, bottom = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            if (At(px, x, y) != 0) {
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
            }
    EXPECT_EQ(left, 20);
    EXPECT_EQ(top, 15);
    const TRect bounds = item.GetBounds(TDrawSpec());
    EXPECT_EQ(bounds.left, left);
    EXPECT_EQ(bounds.top, top);
    EXPECT_EQ(bounds.right, right);
    EXPECT_EQ(bounds.bottom, bottom);
}

// Without even its description the item takes clicks in a square round
// its place.
TEST_F(ItemGl, AnItemWithoutItsDescriptionIsSaidOnceAndFoundRoundItsPlace) {
    LogFolder log;
    GameplayItem item(
        lua("{name='shell', image='items/shell.xml', inventory='purse', inventoryparts={1}, x=40, "
            "y=30}"),
        lua("{}"));
    item.Activate(false, nullptr);
    for (int i = 0; i < 5; ++i) item.Reload();
    const int half = GameplayItem::kStandInSize / 2;
    EXPECT_EQ(Hits(item), Box(40 - half, 30 - half, 40 + half, 30 + half));
    const auto lines = log.Lines();
    EXPECT_EQ(Count(lines,
                    "Item shell: its picture items/shell.xml is missing; it is not drawn, and a click in "
                    "64 x 64 at (8, -2) finds it"),
              1u);
    EXPECT_EQ(lines.size(), 1u) << lines.back();
}

}  // namespace
}  // namespace zvlib::test
