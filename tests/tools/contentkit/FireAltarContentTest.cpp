// The fire altar as its recipe makes it: exactly what is committed, and the
// wands' answer. Each wand has its own sheet; on the sign the description
// requires of it (its "completestate" among the "wandframegoals") its tip
// takes fire in the colour of its gem, on every other sign it is a dull
// knob with nothing above it. The sheets' frames end clear at their edges,
// so the fire's glow never shows the frame's rectangle.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/script/lua/Lua.h"
#include "tests/tools/contentkit/DecodedPicture.h"
#include "tests/tools/contentkit/KitRun.h"

namespace contentkit::test {
namespace {
namespace firealtar {

namespace fs = std::filesystem;

const fs::path kSource(ZV_SOURCE_DIR);

// A wand frame: 176 x 200, the foot at (88, 180), the rod 118 pixels long,
// frame k swept to -40 + 16k/3 degrees; the frames in rows of eight.
constexpr int kFrameW = 176, kFrameH = 200, kFootX = 88, kFootY = 180, kRod = 118;

struct Fire {
    int opaque = 0;            // pixels at least half opaque above the tip
    long r = 0, g = 0, b = 0;  // their colour summed
};

// What is drawn just above the tip of the wand on frame k of its sheet.
Fire AboveTheTip(const Picture& sheet, int k) {
    const double a = (-40.0 + 16.0 / 3.0 * k) * 3.14159265358979 / 180.0;
    const int tipX = kFootX + int(std::lround(std::sin(a) * kRod));
    const int tipY = kFootY - int(std::lround(std::cos(a) * kRod));
    const uint32_t x0 = uint32_t((k % 8) * kFrameW), y0 = uint32_t((k / 8) * kFrameH);
    Fire f;
    for (int y = tipY - 36; y < tipY - 12; ++y)
        for (int x = tipX - 6; x <= tipX + 6; ++x) {
            const uint32_t p = sheet.At(x0 + uint32_t(x), y0 + uint32_t(y));
            if ((p >> 24) < 128) continue;
            ++f.opaque;
            f.r += p >> 16 & 0xFF;
            f.g += p >> 8 & 0xFF;
            f.b += p & 0xFF;
        }
    return f;
}

class FireAltarContentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        made = fs::temp_directory_path() / ("zv_firealtar_" + std::to_string(getpid()));
        const zvkit::test::KitRun run = zvkit::test::RunKitRecipe(
            ZV_CONTENTKIT, kSource / "tools/contentkit/recipes/puzzle_firealtar.lua", made);
        kitStatus = run.status;
        kitSaid = run.said;
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(made, ignored);
    }
    void SetUp() override { ASSERT_EQ(kitStatus, 0) << kitSaid; }
    // The description's array global name, entries 1..n.
    static std::vector<int> Numbers(lua_State* L, const char* name) {
        std::vector<int> out;
        lua_getglobal(L, name);
        for (int i = 1; lua_istable(L, -1); ++i) {
            lua_rawgeti(L, -1, i);
            if (!lua_isnumber(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            out.push_back(int(lua_tonumber(L, -1)));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return out;
    }

    static inline fs::path made;
    static inline int kitStatus = -1;
    static inline std::string kitSaid;
};

TEST_F(FireAltarContentTest, TheRecipeMakesExactlyWhatIsCommitted) {
    const int files = zvkit::test::ExpectMadeAsCommitted(made, kSource);
    EXPECT_GT(files, 20);
    // The three wands' sheets, no shared one.
    for (const char* sheet : {"wand1", "wand2", "wand3"})
        EXPECT_TRUE(
            fs::is_regular_file(made / "assets/images/puzzles/firealtar" / (std::string(sheet) + ".xml")))
            << sheet;
    EXPECT_FALSE(fs::exists(made / "assets/images/puzzles/firealtar/wand.xml"));
}

TEST_F(FireAltarContentTest, EachWandTakesFireInItsGemsColourOnlyOnItsOwnSign) {
    lua_State* L = luaL_newstate();
    const std::string script = zvkit::test::ReadKitFile(made / "assets/scripts/minigames/firealtar.lua");
    ASSERT_EQ(luaL_dostring(L, script.c_str()), 0) << lua_tostring(L, -1);
    const std::vector<int> goals = Numbers(L, "wandframegoals");
    const std::vector<int> required = Numbers(L, "completestate");
    lua_close(L);
    ASSERT_EQ(goals, (std::vector<int>{0, 5, 10, 15}));
    ASSERT_EQ(required.size(), 3u);

    // Wand i belongs to gem i: obsidian violet, topaz amber, fire opal red.
    auto gemHue = [](size_t i, const Fire& f) {
        const long r = f.r / f.opaque, g = f.g / f.opaque, b = f.b / f.opaque;
        return i == 0 ? b > r && b > g : (i == 1 ? r > b + 60 && g > b + 30 : r > g + 40 && r > b + 60);
    };
    for (size_t i = 0; i < 3; ++i) {
        const Picture sheet =
            Decode(made / "assets/images/puzzles/firealtar" / ("wand" + std::to_string(i + 1) + ".png"));
        ASSERT_EQ(sheet.width, 8u * kFrameW);
        ASSERT_EQ(sheet.height, 2u * kFrameH);
        const int own = goals[size_t(required[i])];
        for (int k : goals) {
            SCOPED_TRACE("wand " + std::to_string(i + 1) + " frame " + std::to_string(k));
            const Fire f = AboveTheTip(sheet, k);
            if (k == own) {
                EXPECT_GT(f.opaque, 200);
                if (f.opaque > 0) {
                    EXPECT_TRUE(gemHue(i, f))
                        << f.r / f.opaque << " " << f.g / f.opaque << " " << f.b / f.opaque;
                }
            } else {
                EXPECT_EQ(f.opaque, 0);
            }
        }
        // The frames' outermost pixels are clear.
        for (int k = 0; k < 16; ++k) {
            const uint32_t x0 = uint32_t((k % 8) * kFrameW), y0 = uint32_t((k / 8) * kFrameH);
            int visible = 0;
            for (uint32_t x = 0; x < uint32_t(kFrameW); ++x)
                visible += (sheet.At(x0 + x, y0) >> 24) > 0 ? 1 : 0;
            for (uint32_t y = 0; y < uint32_t(kFrameH); ++y)
                visible += (sheet.At(x0, y0 + y) >> 24) > 0 || (sheet.At(x0 + kFrameW - 1, y0 + y) >> 24) > 0
                               ? 1
                               : 0;
            EXPECT_EQ(visible, 0) << "wand " << i + 1 << " frame " << k;
        }
    }
}

}  // namespace firealtar
}  // namespace
}  // namespace contentkit::test
