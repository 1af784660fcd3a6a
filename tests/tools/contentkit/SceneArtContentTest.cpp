// The pictures drawn over a scene without a box of their own (items with
// their glow, layers that light up, the tutorials' arrows, the highlights of
// areas) end clear at the edges of their picture: a glow or a cloud that
// reached the edge would show the picture's rectangle on the screen. And what a puzzle asks the
// player to click lies clear of the HUD drawn over it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/script/lua/Lua.h"
#include "tests/tools/contentkit/DecodedPicture.h"

namespace contentkit::test {
namespace {

namespace fs = std::filesystem;

const fs::path kAssets = fs::path(ZV_SOURCE_DIR) / "assets";

struct Box {
    uint32_t x = 0, y = 0, w = 0, h = 0;
};

// The frames of a sheet from its description, or the whole picture.
std::vector<Box> Frames(const fs::path& png, const Picture& picture) {
    fs::path xml = png;
    xml.replace_extension(".xml");
    std::vector<Box> out;
    std::ifstream in(xml, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::regex frame(R"rx(<frame x="(\d+)" y="(\d+)" w="(\d+)" h="(\d+)")rx");
    for (std::sregex_iterator it(text.begin(), text.end(), frame), end; it != end; ++it)
        out.push_back(Box{uint32_t(std::stoul((*it)[1])), uint32_t(std::stoul((*it)[2])),
                          uint32_t(std::stoul((*it)[3])), uint32_t(std::stoul((*it)[4]))});
    if (out.empty()) out.push_back(Box{0, 0, picture.width, picture.height});
    return out;
}

// How many pixels of each frame's outermost ring are not fully clear, and
// the most opaque of them.
struct Edge {
    int visible = 0, most = 0;
};
Edge EdgeOf(const Picture& picture, const Box& b) {
    Edge e;
    auto look = [&](uint32_t x, uint32_t y) {
        const int a = int(picture.At(x, y) >> 24);
        if (a > 0) ++e.visible;
        e.most = std::max(e.most, a);
    };
    for (uint32_t x = b.x; x < b.x + b.w; ++x) {
        look(x, b.y);
        look(x, b.y + b.h - 1);
    }
    for (uint32_t y = b.y; y < b.y + b.h; ++y) {
        look(b.x, y);
        look(b.x + b.w - 1, y);
    }
    return e;
}

TEST(SceneArtContentTest, GlowsCloudsAndLitLayersEndClearAtTheirPicturesEdges) {
    const char* const pictures[] = {
        // The first place: the amber halves, the spire on its plinth, the
        // mended path.
        "images/location01/amberspire_1.png",
        "images/location01/amberspire_2.png",
        "images/location01/amberspire.png",
        "images/location01/spireplaced.png",
        "images/location01/pathmended.png",
        // The second place: the moon key's pieces, the stones, the horns
        // awake, the clouds in the sky altar's bowl, the stair of cloud.
        "images/location02/moonkey_1.png",
        "images/location02/moonkey_2.png",
        "images/location02/moonkey_3.png",
        "images/location02/moonkey.png",
        "images/location02/airstone_1.png",
        "images/location02/airstone.png",
        "images/location02/waterstone_1.png",
        "images/location02/firestone_1.png",
        "images/location02/aetherstone_1.png",
        "images/location02/hornsawake.png",
        "images/location02/altarclouds.png",
        "images/location02/areas/skyenter.png",
        "images/location02/areas/firealtarenter.png",
        "images/location02/moonkeyplaced.png",
        "images/location02/brazierlit.png",
        "images/location02/gladehealed.png",
        // The way of magic's star lit, and the magics' emblems flown to the HUD.
        "images/location02/waylit.png",
        "images/map/magic_earth.png",
        "images/map/magic_air.png",
        "images/map/magic_water.png",
        "images/map/magic_fire.png",
        "images/map/magic_aether.png",
        // The world map: the places lit, the items in their sockets, the
        // magics' gems in the compass.
        "images/map/place1.png",
        "images/map/place2.png",
        "images/map/place3.png",
        "images/map/place4.png",
        "images/map/place5.png",
        "images/map/place6.png",
        "images/map/place7.png",
        "images/map/item7.png",
        "images/map/magic0.png",
        "images/map/magic1.png",
        "images/map/magic2.png",
        "images/map/magic3.png",
        "images/map/magic4.png",
        // The clouds puzzle: its clouds, the glow under a matching dial.
        "images/puzzles/cloud/cloud1.png",
        "images/puzzles/cloud/cloud2.png",
        "images/puzzles/cloud/cloud3.png",
        "images/puzzles/cloud/stone_glow.png",
        "images/puzzles/cloud/airstone_glow.png",
        // The tutorials' arrows, turned and bounced over the scene and over
        // the journal's board.
        "images/location01/tutorialarrow.png",
        "images/journal/magic/tutorial_arrow.png",
    };
    for (const char* name : pictures) {
        const fs::path path = kAssets / name;
        const Picture picture = Decode(path);
        ASSERT_GT(picture.width, 0u) << name;
        for (const Box& b : Frames(path, picture)) {
            const Edge e = EdgeOf(picture, b);
            EXPECT_EQ(e.visible, 0) << name << " frame at " << b.x << "," << b.y << ": " << e.visible
                                    << " edge pixels show, alpha up to " << e.most;
        }
    }
}

// Every area's highlight, the glow round its shape when the pointer is on
// it, fades out before its box's edge.
TEST(SceneArtContentTest, EveryAreasHighlightEndsClearAtItsBox) {
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kAssets / "images")) {
        const std::string file = entry.path().filename().string();
        if (!entry.is_regular_file() || file.size() < 6 || file.substr(file.size() - 6) != "_h.png") continue;
        const Picture picture = Decode(entry.path());
        ASSERT_GT(picture.width, 0u) << entry.path();
        const Edge e = EdgeOf(picture, Box{0, 0, picture.width, picture.height});
        EXPECT_EQ(e.visible, 0) << entry.path() << ": " << e.visible << " edge pixels show, alpha up to "
                                << e.most;
        ++checked;
    }
    EXPECT_GT(checked, 40);
}

// A highlight round a shape that keeps clear of its box has the room to
// fade out round it: near the box's edges it is all but clear, so the glow
// is round and not the box's square. The orrery's plaques, the first
// place's broken path.
TEST(SceneArtContentTest, AHighlightRoundAShapeInsideItsBoxFadesOutBeforeTheBox) {
    std::vector<std::string> names;
    for (const char* world :
         {"cinder", "mist", "verdant", "rust", "amber", "pearl", "tide", "frost", "shade"})
        names.push_back(std::string("images/puzzles/planetary/plaque_") + world + "_h.png");
    names.push_back("images/location01/areas/brokenpath_h.png");
    for (const std::string& name : names) {
        const Picture picture = Decode(kAssets / name);
        ASSERT_GT(picture.width, 0u) << name;
        int most = 0;
        for (uint32_t y = 0; y < picture.height; ++y)
            for (uint32_t x = 0; x < picture.width; ++x) {
                const uint32_t in = std::min({x, y, picture.width - 1 - x, picture.height - 1 - y});
                if (in < 6) most = std::max(most, int(picture.At(x, y) >> 24));
            }
        EXPECT_LE(most, 16) << name << ": the glow is cut by the box, alpha up to " << most;
    }
}

// The clouds puzzle's four stones, drawn about their places, show whole
// above the HUD's band and star (scripts/play/hud.lua places them).
TEST(SceneArtContentTest, TheCloudsStonesShowWholeAboveTheHud) {
    const HudCover hud(kAssets);
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const std::string script = (kAssets / "scripts/minigames/cloudpuzzle.lua").string();
    ASSERT_EQ(luaL_dofile(L, script.c_str()), 0) << lua_tostring(L, -1);
    ASSERT_EQ(luaL_dostring(L, R"lua(
local out = {}
for name, s in pairs(cloudpuzzle.stones) do out[#out + 1] = name .. ' ' .. s.image .. ' ' .. s.x .. ' ' .. s.y end
table.sort(out)
return table.concat(out, '\n')
)lua"),
              0);
    std::istringstream lines(lua_tostring(L, -1));
    lua_close(L);
    int stones = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string name, image;
        int x = 0, y = 0;
        in >> name >> image >> x >> y;
        const Picture stone = Decode(kAssets / image);
        ASSERT_GT(stone.width, 0u) << image;
        int hidden = 0;
        for (uint32_t sy = 0; sy < stone.height; ++sy)
            for (uint32_t sx = 0; sx < stone.width; ++sx)
                if ((stone.At(sx, sy) >> 24) >= 127 &&
                    hud.Covers(x - int(stone.width / 2) + int(sx), y - int(stone.height / 2) + int(sy)))
                    ++hidden;
        EXPECT_EQ(hidden, 0) << name << " at " << x << "," << y << ": " << hidden << " pixels under the HUD";
        ++stones;
    }
    EXPECT_EQ(stones, 4);
}

}  // namespace
}  // namespace contentkit::test
