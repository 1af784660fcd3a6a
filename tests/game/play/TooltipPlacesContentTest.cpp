// Every tooltip box our content describes, beside our pointers: the play
// screen's two, the magic tab's and the world map's, each placed by its
// description's position flags, wherever the pointer rests (where the box
// fits above it, as everything our places name does) and with a short and
// a long text. The pointer's picture, drawn over the box, hides none of the
// box's text and its clicking point is not on the box.

#include <gtest/gtest.h>

#include <memory>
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
    // The table the Lua expression gives, or null.
    std::unique_ptr<TLuaTable> Table(const std::string& expression) {
        const int top = lua_gettop(L);
        const std::string code = "return " + expression;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0 || !lua_istable(L, -1)) {
            lua_settop(L, top);
            return nullptr;
        }
        auto table = std::make_unique<TLuaTable>(L);
        lua_settop(L, top);
        return table;
    }
    std::string Text(const std::string& expression) { return Eval("tostring(" + expression + ")"); }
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

}  // namespace
}  // namespace velmora::test
