// The second location as its recipe makes it and its script describes it:
// the recipe makes again exactly what is committed, every picture the
// description names is there, and every text, sound and event it names is
// known, the puzzles' own events among them.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/script/lua/Lua.h"
#include "tests/tools/contentkit/KitRun.h"

namespace contentkit::test {
namespace {

namespace fs = std::filesystem;

// The root of the source tree, set by the build. It serves as the place to read the recipe and
// scripts from and as the committed side of the comparison with `made`.
const fs::path kSource(ZV_SOURCE_DIR);

// Splits the newline-joined answer of a Lua chunk into names. Empty lines are dropped, so an empty
// answer gives an empty vector rather than one empty name; the check for missing events relies on
// that.
std::vector<std::string> ContentLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// The recipe runs once for the whole suite and its output is shared through the static members,
// while each test gets a fresh Lua state with the location's script loaded. Tests must therefore
// leave the files under `made` as they are.
class Location02ContentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes that run at the same time from writing into, or
        // removing, each other's output.
        made = fs::temp_directory_path() / ("zv_location02_" + std::to_string(getpid()));
        const zvkit::test::KitRun run = zvkit::test::RunKitRecipe(
            ZV_CONTENTKIT, kSource / "tools/contentkit/recipes/location02.lua", made);
        // The result is stored here and asserted in SetUp, so a failed recipe fails each test with
        // the recipe's own message.
        kitStatus = run.status;
        kitSaid = run.said;
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        // The overload with an error code reports a failed removal through `ignored` instead of
        // throwing out of the teardown.
        fs::remove_all(made, ignored);
    }
    void SetUp() override {
        // A fatal failure here skips the test's body, but TearDown still runs, with `L` still
        // null.
        ASSERT_EQ(kitStatus, 0) << kitSaid;
        L = luaL_newstate();
        luaL_openlibs(L);
        const std::string script =
            zvkit::test::ReadKitFile(kSource / "assets/scripts/locations/location02.lua");
        ASSERT_FALSE(script.empty());
        ASSERT_EQ(luaL_dostring(L, script.c_str()), 0) << lua_tostring(L, -1);
        // Makes `g` a global short name for the description's table; the chunks given to Ask
        // depend on it. The type check stops the test early if the script ran but left no such
        // table.
        ASSERT_EQ(luaL_dostring(L, "g = gameplayinstructions; return type(g) == 'table'"), 0);
        ASSERT_TRUE(lua_toboolean(L, -1));
        lua_pop(L, 1);
    }
    void TearDown() override {
        if (L) lua_close(L);
    }
    // Runs a chunk in the test's Lua state and returns its result as text. A chunk that fails to
    // compile or run records a test failure and gives an empty string, so the test goes on and
    // callers needn't check for errors themselves.
    std::string Ask(const std::string& chunk) {
        if (luaL_dostring(L, chunk.c_str()) != 0) {
            ADD_FAILURE() << chunk << ": " << lua_tostring(L, -1);
            lua_pop(L, 1);
            return {};
        }
        // The text is copied before the pop, since Lua owns the characters and may collect them
        // once the value leaves the stack. A number passes lua_isstring too and is converted.
        std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(not a text)";
        lua_pop(L, 1);
        return out;
    }
    // A file of the game: made by the recipe, else committed by another.
    static bool Exists(const std::string& name) {
        return fs::is_regular_file(made / "assets" / name) || fs::is_regular_file(kSource / "assets" / name);
    }

    static inline fs::path made;
    static inline int kitStatus = -1;
    static inline std::string kitSaid;
    lua_State* L = nullptr;
};

TEST_F(Location02ContentTest, TheRecipeMakesExactlyWhatIsCommitted) {
    const int files = zvkit::test::ExpectMadeAsCommitted(made, kSource);
    // Five backgrounds, the areas' three files each, items, layers, sounds.
    EXPECT_GT(files, 120);
    // Backgrounds stay small.
    for (const char* scene : {"whisperingwood", "windridge", "mirrortarn", "keepertower", "wayofmagic"})
        EXPECT_LT(fs::file_size(made / "assets/images/location02" / (std::string(scene) + ".jpg")), 110000u)
            << scene;
}

TEST_F(Location02ContentTest, EveryPictureTheDescriptionNamesIsThere) {
    const auto pictures = ContentLines(Ask(R"lua(
local out = {}
local function add(name) out[#out + 1] = name end
for _, s in pairs(g.scenes) do
  for _, l in ipairs(s.layers or {}) do
    -- A picture without an extension is an animation: its description and sheet.
    if l.image:find('%.') then add(l.image) else add(l.image .. '.xml'); add(l.image .. '.png') end
  end
  -- The puzzles' areas are their pictures' masks and highlights only.
  for _, a in ipairs(s.areas or {}) do
    if a.image:find('^images/location02/') then add(a.image .. '.png') end
    add(a.image .. '_m.png'); add(a.image .. '_h.png')
  end
  for _, i in ipairs(s.items or {}) do add(i.image); add((i.image:gsub('%.xml$', '.png'))) end
end
for _, v in ipairs(g.inventory) do add(v.image); add(v.image .. v.imagemask) end
table.sort(out)
return table.concat(out, '\n')
)lua"));
    // Guards against an empty or shrunken list, with which the loop below would pass without
    // checking much. Repeated names count each time, as the chunk sorts but doesn't remove
    // duplicates.
    ASSERT_GT(pictures.size(), 100u);
    for (const std::string& name : pictures) EXPECT_TRUE(Exists(name)) << name;
}

TEST_F(Location02ContentTest, EveryTextSoundAndEventTheDescriptionNamesIsKnown) {
    // Texts: the areas' and inventories' names, the lines, the info texts and
    // the journal's entries.
    const std::string strings = zvkit::test::ReadKitFile(kSource / "assets/strings.xml");
    // Labels inside event code are found by pattern: any single-quoted word starting with loc02_
    // counts. An entry without a name adds nothing, because storing nil at the end leaves a Lua
    // list unchanged.
    const auto labels = ContentLines(Ask(R"lua(
local out = {}
for _, s in pairs(g.scenes) do for _, a in ipairs(s.areas or {}) do out[#out + 1] = a.actualname end end
for _, v in ipairs(g.inventory) do out[#out + 1] = v.actualname end
out[#out + 1] = g.inventory[1].progressbaritemtooltip
for _, c in pairs(g.conversations) do out[#out + 1] = c.text end
for _, e in ipairs(g.journalentries) do out[#out + 1] = e.string end
for _, code in pairs(g.events) do
  for label in code:gmatch("'(loc02_[%w_]+)'") do out[#out + 1] = label end
end
table.sort(out)
return table.concat(out, '\n')
)lua"));
    ASSERT_GT(labels.size(), 60u);
    for (const std::string& label : labels)
        EXPECT_NE(strings.find("<Data>" + label + "</Data>"), std::string::npos) << label;

    // Sounds: in the list, with their files made.
    const std::string list = zvkit::test::ReadKitFile(kSource / "assets/audio/snd.txt");
    const auto sounds = ContentLines(Ask(R"lua(
local out = {}
for _, s in pairs(g.scenes) do
  for _, e in ipairs(s.sounds or {}) do for _, n in ipairs(e.sounds) do out[#out + 1] = n end end
end
table.sort(out)
return table.concat(out, '\n')
)lua"));
    ASSERT_GE(sounds.size(), 10u);
    for (const std::string& name : sounds) {
        // The commas make the match a whole field. In a row "7,horn,12" the name horn is found at
        // 1, so `from` is 1 + 4 + 2 = 7 and the id is "12".
        const size_t at = list.find("," + name + ",");
        ASSERT_NE(at, std::string::npos) << name;
        const size_t from = at + name.size() + 2;
        // The id ends at the next comma or line end; at the end of the file the search gives npos
        // and substr stops at the last character.
        const std::string id = list.substr(from, list.find_first_of(",\n", from) - from);
        // Looks in the recipe's output alone, without the fallback to committed files that Exists
        // has.
        EXPECT_TRUE(fs::is_regular_file(made / "assets/audio" / (id + ".ogg"))) << name << " " << id;
    }

    // Events: every one an area, a group, an inventory, a scene or another
    // event names, and every one the puzzles fire.
    const auto missing = ContentLines(Ask(R"lua(
local named = { g.initial_event }
for _, s in pairs(g.scenes) do
  named[#named + 1] = s.initialevent
  for _, a in ipairs(s.areas or {}) do for _, e in pairs(a.events) do named[#named + 1] = e end end
end
for _, e in pairs(g.groupevents) do named[#named + 1] = e end
for _, v in ipairs(g.inventory) do named[#named + 1] = v.event end
for _, code in pairs(g.events) do
  for e in code:gmatch("NextEvent%('([%w_]+)'%)") do named[#named + 1] = e end
end
for _, e in ipairs({ 'fivehornspuzzlecomplete', 'cloudgathered1', 'cloudgathered2', 'cloudgathered3',
                     'puzzlecomplete', 'puzzlefinale', 'puzzlered', 'puzzlewhite', 'puzzleyellow', 'puzzleblue',
                     'puzzlegreen', 'firealtar_complete', 'diamondpulse', 'grimoirepuzzle_complete',
                     'healingritual_resetpuzzle', 'healingritualpattern1', 'healingritualpattern2',
                     'healingritualpatterncomplete1', 'healingritual_complete', 'wayofmagic_complete' }) do
  named[#named + 1] = e
end
local out = {}
for _, e in ipairs(named) do if g.events[e] == nil then out[#out + 1] = e end end
return table.concat(out, '\n')
)lua"));
    // The message is built when the check fails, so front() isn't called on an empty vector.
    EXPECT_TRUE(missing.empty()) << missing.front();

    // Conversations: every one an event shows, and the play screen's own
    // (its missed-press lines), is defined; a missing one shows nothing.
    const std::string unknown = Ask(R"lua(
local out = {}
local wanted = { 'play_chargeyourmagic', 'play_usemagicon' }
for _, code in pairs(g.events) do
  for c in code:gmatch("ShowConversation%('([%w_]+)'%)") do wanted[#wanted + 1] = c end
  for c in code:gmatch("ShowMagicConversation%('([%w_]+)'") do wanted[#wanted + 1] = c end
  for c in code:gmatch("ShowInfoConversation%('[%w_]+', '([%w_]+)'%)") do wanted[#wanted + 1] = c end
end
for _, c in ipairs(wanted) do if g.conversations[c] == nil then out[#out + 1] = c end end
table.sort(out)
return table.concat(out, ' ')
)lua");
    // A chunk that fails also yields an empty string and passes this comparison, but Ask has by
    // then recorded the failure.
    EXPECT_EQ(unknown, "");

    // Each of the eight puzzle kinds is placed once, by the name the
    // loader's script needs.
    EXPECT_EQ(Ask(R"lua(
local out = {}
for scene, kind in pairs(g.minigames) do
  assert(g.scenes[scene], scene)
  out[#out + 1] = kind .. '=' .. scene
end
table.sort(out)
return table.concat(out, ' ')
)lua"),
              "cloudgatheringscene=cloudgathering crystalpuzzlescene=crystalpuzzle firealtar=firealtar "
              "fivehornsscene=horns grimoirescene=grimoire healingritualscene=healingritual "
              "planetaryscene=planetary wayofmagicscene=wayofmagic");
}

}  // namespace
}  // namespace contentkit::test
