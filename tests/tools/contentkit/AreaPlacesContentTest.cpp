// Every area of both places lies over what its scene draws there: an area
// draws no picture of its own, so the thing the player sees and clicks is
// painted into the scene's background or shown by a layer at its place. The
// kit writes each area's picture beside its mask; where the mask is opaque,
// the background or one of the scene's layers shows that picture.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/script/lua/Lua.h"
#include "tests/tools/contentkit/DecodedPicture.h"

namespace contentkit::areaplaces {
namespace {

namespace fs = std::filesystem;
using test::Decode;
using test::Picture;

const fs::path kAssets = fs::path(ZV_SOURCE_DIR) / "assets";

struct Placed {
    std::string kind, scene, name, image;
    int x = 0, y = 0;
};

// The areas ("A") and the still layers ("L") of every scene of a place,
// placed by their top-left corners.
std::vector<Placed> PlacesPieces(const std::string& script) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::vector<Placed> out;
    const std::string path = (kAssets / script).string();
    EXPECT_EQ(luaL_dofile(L, path.c_str()), 0) << lua_tostring(L, -1);
    EXPECT_EQ(luaL_dostring(L, R"lua(
local out = {}
for scene, s in pairs(gameplayinstructions.scenes) do
  for _, l in ipairs(s.layers or {}) do
    if l.image:find('%.png$') or l.image:find('%.jpg$') then
      assert(l.xcenter == 0 and l.ycenter == 0, l.name)
      out[#out + 1] = table.concat({ 'L', scene, l.name, l.image, l.x, l.y }, ' ')
    end
  end
  for _, a in ipairs(s.areas or {}) do
    assert(a.xcenter == 0 and a.ycenter == 0, a.name)
    out[#out + 1] = table.concat({ 'A', scene, a.name, a.image, a.x, a.y }, ' ')
  end
end
table.sort(out)
return table.concat(out, '\n')
)lua"),
              0)
        << lua_tostring(L, -1);
    std::istringstream lines(lua_isstring(L, -1) ? lua_tostring(L, -1) : "");
    lua_close(L);
    for (std::string line; std::getline(lines, line);) {
        Placed p;
        std::istringstream in(line);
        in >> p.kind >> p.scene >> p.name >> p.image >> p.x >> p.y;
        out.push_back(p);
    }
    return out;
}

int Alpha(uint32_t p) {
    return int(p >> 24);
}
double Distance(uint32_t a, uint32_t b) {
    double sum = 0;
    for (int shift : {0, 8, 16}) {
        const double d = double((a >> shift) & 0xFF) - double((b >> shift) & 0xFF);
        sum += d * d;
    }
    return std::sqrt(sum);
}

TEST(AreaPlacesContentTest, EveryAreaLiesOverWhatItsSceneDrawsThere) {
    int checked = 0;
    for (const char* script : {"scripts/locations/location01.lua", "scripts/locations/location02.lua"}) {
        const std::vector<Placed> pieces = PlacesPieces(script);
        ASSERT_GT(pieces.size(), 10u) << script;
        for (const Placed& area : pieces) {
            if (area.kind != "A") continue;
            // The puzzles' areas have no picture: their scenes paint them.
            if (!fs::is_regular_file(kAssets / (area.image + ".png"))) continue;
            SCOPED_TRACE(area.scene + " " + area.name);
            const Picture picture = Decode(kAssets / (area.image + ".png"));
            const Picture mask = Decode(kAssets / (area.image + "_m.png"));
            ASSERT_EQ(picture.width, mask.width);
            ASSERT_EQ(picture.height, mask.height);
            // Of the points the mask takes where the picture is painted, the
            // share the best layer of the scene draws otherwise.
            double best = 1.0;
            std::string bestLayer;
            for (const Placed& layer : pieces) {
                if (layer.kind != "L" || layer.scene != area.scene) continue;
                const Picture drawn = Decode(kAssets / layer.image);
                int taken = 0, covered = 0, other = 0;
                for (uint32_t y = 0; y < mask.height; ++y)
                    for (uint32_t x = 0; x < mask.width; ++x) {
                        if (Alpha(mask.At(x, y)) < 255 || Alpha(picture.At(x, y)) < 128) continue;
                        ++taken;
                        const int lx = area.x + int(x) - layer.x, ly = area.y + int(y) - layer.y;
                        if (lx < 0 || ly < 0 || lx >= int(drawn.width) || ly >= int(drawn.height)) continue;
                        const uint32_t d = drawn.At(uint32_t(lx), uint32_t(ly));
                        if (Alpha(d) < 128) continue;
                        ++covered;
                        other += Distance(d, picture.At(x, y)) > 80;
                    }
                if (taken == 0 || covered < taken * 9 / 10) continue;
                const double share = double(other) / double(covered);
                if (share < best) {
                    best = share;
                    bestLayer = layer.name;
                }
            }
            EXPECT_LT(best, 0.25) << "best over " << bestLayer;
            ++checked;
        }
    }
    EXPECT_GT(checked, 35);
}

// The HUD's "pause" button (scripts/play/hud.lua) stands over no hot spot
// of any scene of either place: a press meant for an area's mask there would
// open the pause instead.
TEST(AreaPlacesContentTest, TheHudsPauseButtonLiesOverNoArea) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const std::string hud = (kAssets / "scripts/play/hud.lua").string();
    ASSERT_EQ(luaL_dofile(L, hud.c_str()), 0) << lua_tostring(L, -1);
    ASSERT_EQ(luaL_dostring(L, R"lua(
for _, b in ipairs(kPlayHudButtons) do
  if b.name == 'pause' then return table.concat({ b.x, b.y, b.w, b.h }, ' ') end
end
return ''
)lua"),
              0)
        << lua_tostring(L, -1);
    std::istringstream rect(lua_tostring(L, -1));
    lua_close(L);
    int left = 0, top = 0, w = 0, h = 0;
    ASSERT_TRUE(rect >> left >> top >> w >> h) << "no button \"pause\" in kPlayHudButtons";
    int areas = 0;
    for (const char* script : {"scripts/locations/location01.lua", "scripts/locations/location02.lua"})
        for (const Placed& area : PlacesPieces(script)) {
            if (area.kind != "A" || !fs::is_regular_file(kAssets / (area.image + "_m.png"))) continue;
            SCOPED_TRACE(area.scene + " " + area.name);
            const Picture mask = Decode(kAssets / (area.image + "_m.png"));
            int under = 0;
            for (int y = top; y < top + h; ++y)
                for (int x = left; x < left + w; ++x) {
                    const int mx = x - area.x, my = y - area.y;
                    if (mx < 0 || my < 0 || mx >= int(mask.width) || my >= int(mask.height)) continue;
                    under += Alpha(mask.At(uint32_t(mx), uint32_t(my))) == 255;
                }
            EXPECT_EQ(under, 0) << "of the area's mask under the button at " << left << "," << top;
            ++areas;
        }
    EXPECT_GT(areas, 35);
}

}  // namespace
}  // namespace contentkit::areaplaces
