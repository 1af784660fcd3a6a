// The game's pointers as their recipe makes them: the recipe makes again
// exactly what is committed, every description names a picture that is
// there with its clicking point on the picture, and every name the play
// window and the puzzle scenes ask for has its pointer.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "core/script/lua/Lua.h"
#include "tests/tools/contentkit/KitRun.h"
#include "tests/tools/contentkit/DecodedPicture.h"

namespace contentkit::test {
namespace {

namespace fs = std::filesystem;

const fs::path kCursorsSource(ZV_SOURCE_DIR);

class CursorsContentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        made = fs::temp_directory_path() / ("zv_cursors_" + std::to_string(getpid()));
        const zvkit::test::KitRun run = zvkit::test::RunKitRecipe(
            ZV_CONTENTKIT, kCursorsSource / "tools/contentkit/recipes/cursors.lua", made);
        kitStatus = run.status;
        kitSaid = run.said;
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(made, ignored);
    }
    void SetUp() override {
        ASSERT_EQ(kitStatus, 0) << kitSaid;
        L = luaL_newstate();
        luaL_openlibs(L);
        const std::string script = zvkit::test::ReadKitFile(kCursorsSource / "assets/scripts/cursors.lua");
        ASSERT_EQ(luaL_dostring(L, script.c_str()), 0) << lua_tostring(L, -1);
    }
    void TearDown() override {
        if (L) lua_close(L);
    }
    // A Lua chunk's text result.
    std::string Ask(const std::string& chunk) {
        if (luaL_dostring(L, chunk.c_str()) != 0) {
            ADD_FAILURE() << chunk << ": " << lua_tostring(L, -1);
            lua_pop(L, 1);
            return {};
        }
        std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(not a text)";
        lua_pop(L, 1);
        return out;
    }

    static inline fs::path made;
    static inline int kitStatus = -1;
    static inline std::string kitSaid;
    lua_State* L = nullptr;
};

TEST_F(CursorsContentTest, TheRecipeMakesExactlyWhatIsCommitted) {
    const int files = zvkit::test::ExpectMadeAsCommitted(made, kCursorsSource);
    EXPECT_EQ(files, 7);  // six pictures and their descriptions
}

// Each pointer clicks where its picture is drawn: at its point the picture
// is opaque, or an opaque pixel lies next to it (the arrow's very tip).
TEST_F(CursorsContentTest, EveryPointerClicksOnItsPicture) {
    const int count = std::stoi(Ask("return tostring(#kCursors)"));
    ASSERT_EQ(count, 9);
    std::set<std::string> names;
    for (int i = 1; i <= count; ++i) {
        const std::string at = "kCursors[" + std::to_string(i) + "].main.";
        const std::string name = Ask("return " + at + "name");
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.insert(name).second) << "named twice";
        const std::string image = Ask("return " + at + "image");
        ASSERT_TRUE(fs::is_regular_file(kCursorsSource / "assets" / image)) << image;
        const Picture picture = Decode(kCursorsSource / "assets" / image);
        ASSERT_EQ(picture.width, 32u);
        ASSERT_EQ(picture.height, 32u);
        const int x = std::stoi(Ask("return tostring(" + at + "xcenter)"));
        const int y = std::stoi(Ask("return tostring(" + at + "ycenter)"));
        ASSERT_TRUE(x >= 0 && x < 32 && y >= 0 && y < 32);
        int opaque = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = x + dx, py = y + dy;
                if (px >= 0 && py >= 0 && px < 32 && py < 32 && (picture.At(px, py) >> 24) >= 200) ++opaque;
            }
        EXPECT_GT(opaque, 0) << "nothing drawn at " << x << "," << y;
    }
    // The play window's six kinds, the puzzle scenes' three names.
    for (const char* wanted : {"default", "pointer", "pickup", "hint", "loading", "busy", "cursor_pointer",
                               "cursor_handclosed", "cursor_busy"})
        EXPECT_TRUE(names.count(wanted)) << wanted;
}

}  // namespace
}  // namespace contentkit::test
