// Every tooltip box our content describes, beside our pointers: the play
// screen's two, the magic tab's and the world map's, each placed by its
// description's position flags, wherever the pointer rests (where the box
// fits above it, as everything our places name does) and with a short and
// a long text. The pointer's picture, drawn over the box, hides none of the
// box's text and its clicking point is not on the box. The things a player
// holds, drawn round the pointer with the closed hand, hide none of the
// play screen's boxes' text either.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "core/script/lua/TLuaTable.h"
#include "lib/frame/TransformManager.h"
#include "lib/widgets/ToolTip.h"
#include "tests/game/play/GameAssets.h"

namespace velmora::test {
namespace {

using namespace VO50;

class TooltipPlaces : public FirstPlaceGl {
protected:
    std::string Text(const std::string& expression) { return Eval("tostring(" + expression + ")"); }

    // What is drawn round the pointer: its opaque pixels.
    struct Drawn {
        std::vector<TPoint> pixels;  // from the point it is drawn at
        std::string name;
    };
    // A picture with its hot spot on the point, scaled round it: every
    // screen pixel that an opaque pixel of it touches.
    static void Place(Drawn& out, const Picture& picture, const TRect& frame, TPoint hot, double scale) {
        for (int v = frame.top; v < frame.bottom; ++v)
            for (int u = frame.left; u < frame.right; ++u) {
                if (Channel(picture.At(uint32_t(u), uint32_t(v)), 24) < 128) continue;
                const int ux = u - frame.left - hot.x, vy = v - frame.top - hot.y;
                for (int y = int(std::floor(vy * scale)); y < int(std::ceil((vy + 1) * scale)); ++y)
                    for (int x = int(std::floor(ux * scale)); x < int(std::ceil((ux + 1) * scale)); ++x)
                        out.pixels.push_back(TPoint(x, y));
            }
    }
    // The held picture of an inventory: the second frame of its sheet
    // (the whole thing), at its equip scale, its registration point on the
    // pointer.
    ::testing::AssertionResult HeldPicture(const std::string& image, double scale, Drawn& out) {
        const std::string xml = ReadAll(AssetsFolder() / image);
        std::smatch sheet;
        if (!std::regex_search(xml, sheet, std::regex("<img name=\"([^\"]+)\"")))
            return ::testing::AssertionFailure() << image << " names no sheet";
        const std::string folder = image.substr(0, image.rfind('/') + 1);
        const Picture picture = DecodeAsset(folder + sheet[1].str());
        const std::regex frameTag(
            "<frame x=\"(\\d+)\" y=\"(\\d+)\" w=\"(\\d+)\" h=\"(\\d+)\" "
            "regx=\"(\\d+)\" regy=\"(\\d+)\"");
        auto frames = std::sregex_iterator(xml.begin(), xml.end(), frameTag);
        if (frames == std::sregex_iterator() || ++frames == std::sregex_iterator())
            return ::testing::AssertionFailure() << image << " has no second frame";
        const std::smatch& f = *frames;
        const int x = std::stoi(f[1]), y = std::stoi(f[2]), w = std::stoi(f[3]), h = std::stoi(f[4]);
        if (picture.width < uint32_t(x + w) || picture.height < uint32_t(y + h))
            return ::testing::AssertionFailure() << image << "'s frame lies outside its sheet";
        Place(out, picture, TRect(x, y, x + w, y + h), TPoint(std::stoi(f[5]), std::stoi(f[6])), scale);
        out.name = image;
        return ::testing::AssertionSuccess();
    }
};

TEST_F(TooltipPlaces, ThePointerHidesNoTooltipsText) {
    ASSERT_EQ(Exec("dofile('scripts/mapinfo.lua')"), "");
    // The play window's description, as its window kind would be given it.
    ASSERT_EQ(Exec("local kind = Gameplay; Gameplay = function(t) return t end; "
                   "gPlayWindow = LocationPlayWindow(1); Gameplay = kind"),
              "");
    const struct {
        const char* name;
        const char* table;
    } tooltips[] = {
        {"the play screen's names", "gPlayWindow.tooltipbasic"},
        {"the play screen's HUD and journal map", "gPlayWindow.tooltiphint"},
        {"the magic tab's", "magictab.tooltip"},
        {"the world map's", "gMapInfo.tooltipmap"},
    };
    // Our pointers that show while a tooltip does: the arrow, the hand.
    struct Pointer {
        std::string name;
        Picture picture;
        TPoint hot;
    };
    std::vector<Pointer> pointers;
    for (int i = 1; i <= 2; ++i) {
        const std::string cursor = "kCursors[" + std::to_string(i) + "].main";
        Pointer p{Text(cursor + ".name"), DecodeAsset(Text(cursor + ".image")),
                  TPoint(std::stoi(Text(cursor + ".xcenter")), std::stoi(Text(cursor + ".ycenter")))};
        ASSERT_GT(p.picture.width, 0u) << p.name;
        pointers.push_back(std::move(p));
    }
    ASSERT_EQ(pointers[0].name, "default");
    ASSERT_EQ(pointers[1].name, "pointer");
    const char* const texts[] = {"Journal", "There is nothing left to find here.", "An unknown place"};

    for (const auto& described : tooltips) {
        SCOPED_TRACE(described.name);
        const std::unique_ptr<TLuaTable> table = Table(described.table);
        ASSERT_NE(table, nullptr);
        zvlib::ToolTip tip(table.get());
        int placed = 0, failed = 0;
        std::string first;
        for (const char* text : texts) {
            // The box's height: where it fits above the pointer.
            tip.Show(text, TVec2(512, 400));
            const int height = int(tip.quad[2].y - tip.quad[0].y);
            for (const Pointer& pointer : pointers) {
                for (int y = tip.minY + height; y < tip.maxY; y += 23) {
                    for (int x = 0; x < 1024; x += 29) {
                        tip.Show(text, TVec2(float(x), float(y)));
                        const int l = int(tip.quad[0].x), t = int(tip.quad[0].y), r = int(tip.quad[2].x),
                                  b = int(tip.quad[2].y);
                        // The text stands inside the box's border.
                        const int tl = l + tip.borderWidth, tt = t + tip.borderHeight;
                        const int tr = r - tip.borderWidth, tb = b - tip.borderHeight;
                        int covered = 0;
                        for (int py = 0; py < int(pointer.picture.height); ++py)
                            for (int px = 0; px < int(pointer.picture.width); ++px) {
                                if (Channel(pointer.picture.At(px, py), 24) < 128) continue;
                                const int sx = x - pointer.hot.x + px, sy = y - pointer.hot.y + py;
                                covered += sx >= tl && sx < tr && sy >= tt && sy < tb;
                            }
                        const bool onTheBox = x >= l && x < r && y >= t && y < b;
                        if ((covered != 0 || onTheBox) && failed++ < 4)
                            first += "the " + pointer.name + " at " + std::to_string(x) + "," +
                                     std::to_string(y) + " covers " + std::to_string(covered) +
                                     " pixels of the text of the box " + std::to_string(l) + "," +
                                     std::to_string(t) + "-" + std::to_string(r) + "," + std::to_string(b) +
                                     " (" + text + ")" + (onTheBox ? ", its point on the box" : "") + "\n";
                        ++placed;
                    }
                }
            }
        }
        EXPECT_EQ(failed, 0) << "of " << placed << " places:\n" << first;
        EXPECT_GT(placed, 1000);
        if (zvlib::TransformManager* tweens = zvlib::TransformManager::Instance())
            tweens->RemoveTarget(tip.transform.get());
    }
}

// A found thing held on the pointer is drawn round it, with the closed
// hand: wherever a play screen's box stands left of and above the pointer,
// none of it covers the box's text. (A magic held shows as particles, which
// PlayPointerGl reads on the screen.)
TEST_F(TooltipPlaces, NothingHeldOnThePointerHidesThePlayScreensTooltipsText) {
    ASSERT_EQ(Exec("local kind = Gameplay; Gameplay = function(t) return t end; "
                   "gPlayWindow = LocationPlayWindow(1); Gameplay = kind"),
              "");
    // The closed hand, and each place's inventory held in it.
    std::vector<Drawn> held(1);
    const std::string hand = "kCursors[3].main";
    ASSERT_EQ(Text(hand + ".name"), "pickup");
    const Picture handPicture = DecodeAsset(Text(hand + ".image"));
    ASSERT_GT(handPicture.width, 0u);
    held[0].name = "the closed hand";
    Place(held[0], handPicture, TRect(0, 0, int(handPicture.width), int(handPicture.height)),
          TPoint(std::stoi(Text(hand + ".xcenter")), std::stoi(Text(hand + ".ycenter"))), 1.0);
    for (int place = 1; place <= 2; ++place) {
        ASSERT_EQ(Exec("dofile(kLocationScripts[" + std::to_string(place) + "])"), "");
        const int count = std::stoi(Text("#gameplayinstructions.inventory"));
        ASSERT_GT(count, 0);
        for (int i = 1; i <= count; ++i) {
            const std::string entry = "gameplayinstructions.inventory[" + std::to_string(i) + "]";
            Drawn d;
            ASSERT_TRUE(HeldPicture(Text(entry + ".image"), std::stod(Text(entry + ".scaleequip")), d));
            held.push_back(std::move(d));
        }
    }
    const char* const texts[] = {"Journal", "There is nothing left to find here.", "An unknown place"};
    for (const char* described : {"gPlayWindow.tooltipbasic", "gPlayWindow.tooltiphint"}) {
        SCOPED_TRACE(described);
        const std::unique_ptr<TLuaTable> table = Table(described);
        ASSERT_NE(table, nullptr);
        zvlib::ToolTip tip(table.get());
        int placed = 0, failed = 0;
        std::string first;
        for (const char* text : texts) {
            tip.Show(text, TVec2(512, 400));
            const int height = int(tip.quad[2].y - tip.quad[0].y);
            for (int y = tip.minY + height; y < tip.maxY; y += 23)
                for (int x = 0; x < 1024; x += 29) {
                    tip.Show(text, TVec2(float(x), float(y)));
                    // By the screen's edge the box is held inside the screen,
                    // over the point: the areas of our places that take a
                    // held thing lie farther in.
                    if (int(tip.quad[2].x) > x) continue;
                    const TRect inner(
                        int(tip.quad[0].x) + tip.borderWidth, int(tip.quad[0].y) + tip.borderHeight,
                        int(tip.quad[2].x) - tip.borderWidth, int(tip.quad[2].y) - tip.borderHeight);
                    for (const Drawn& d : held) {
                        int covered = 0;
                        for (const TPoint& p : d.pixels) {
                            const int sx = x + p.x, sy = y + p.y;
                            covered +=
                                sx >= inner.left && sx < inner.right && sy >= inner.top && sy < inner.bottom;
                        }
                        ++placed;
                        if (covered != 0 && failed++ < 4)
                            first += d.name + " at " + std::to_string(x) + "," + std::to_string(y) +
                                     " covers " + std::to_string(covered) +
                                     " pixels of the text of the box (" + text + ")\n";
                    }
                }
        }
        EXPECT_EQ(failed, 0) << "of " << placed << " places:\n" << first;
        EXPECT_GT(placed, 1000);
        if (zvlib::TransformManager* tweens = zvlib::TransformManager::Instance())
            tweens->RemoveTarget(tip.transform.get());
    }
}

}  // namespace
}  // namespace velmora::test
