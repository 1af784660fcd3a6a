// The first location as its recipe makes it and its script describes it:
// the scenes, areas and items the tutorials name are there, every picture
// the description names is made, each area's hit mask covers the prop the
// background paints at its place, and every text, sound and event the
// description names is known.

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

#include "core/render/ImageCodecs.h"
#include "core/script/lua/Lua.h"
#include "tests/tools/contentkit/DecodedPicture.h"

namespace contentkit::test {
namespace {

using namespace VO50;
namespace fs = std::filesystem;

// Reads in binary mode, so the bytes come back unchanged. A file that cannot be opened gives an
// empty string and no failure of its own, so a caller for which empty would pass unnoticed has to
// check for it.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Splits on newlines and drops empty lines. An empty answer from Ask therefore becomes an empty
// list, not a list of one empty name, and the size checks after each call can catch it.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// Takes one byte out of a 0xAARRGGBB pixel: shift 16 is red, 8 green, 0 blue. For 0xFF204060 and
// shift 8 the result is 0x40, that is 64.
int Channel(uint32_t p, int shift) {
    return int((p >> shift) & 0xFF);
}

// The kit runs once for the whole suite and its output folder is shared, read only, by the tests;
// each test gets a Lua state of its own with the committed description loaded, so globals set by
// one test never reach the next. The description comes from the source tree, while the location's
// pictures are looked for in the freshly made folder.
class Location01ContentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folder.
        made = fs::temp_directory_path() / ("zv_location01_" + std::to_string(getpid()));
        // Process ids are used again, so a folder left by an earlier run is removed first; a stale
        // picture in it could otherwise pass for one the recipe made.
        fs::remove_all(made);
        fs::create_directories(made);
        const fs::path recipe = fs::path(ZV_SOURCE_DIR) / "tools/contentkit/recipes/location01.lua";
        // The single quotes keep paths with spaces whole for the shell. The shell opens said.txt
        // inside the output folder before it starts the kit, so the folder has to exist by now.
        // Both output streams go there, to be shown when the run fails.
        const std::string command = std::string("'") + ZV_CONTENTKIT + "' -q -o '" + made.string() + "' '" +
                                    recipe.string() + "' > '" + made.string() + "/said.txt' 2>&1";
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not the exit code: on Linux an exit with 1 comes back
        // as 256, and WEXITSTATUS turns it into 1. Anything but a normal exit becomes -1, which
        // SetUp refuses like any other nonzero value.
        kitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        kitSaid = ReadFile(made / "said.txt");
    }
    static void TearDownTestSuite() {
        // The overload with an error code does not throw for a file system error, so a folder that
        // cannot be removed does not turn a finished suite into a failed one.
        std::error_code ignored;
        fs::remove_all(made, ignored);
    }
    void SetUp() override {
        // A fatal failure here skips the test's body, so no test looks at the output of a failed
        // run, and each one reports what the kit printed.
        ASSERT_EQ(kitStatus, 0) << kitSaid;
        L = luaL_newstate();
        luaL_openlibs(L);
        const std::string script =
            ReadFile(fs::path(ZV_SOURCE_DIR) / "assets/scripts/locations/location01.lua");
        // An empty text is a valid Lua chunk that runs without error, so an unreadable script has
        // to be caught here, before the next check accepts it.
        ASSERT_FALSE(script.empty());
        ASSERT_EQ(luaL_dostring(L, script.c_str()), 0) << lua_tostring(L, -1);
        // Makes g a short global name for the description's main table; the chunks below all go
        // through it. The comparison's boolean stays on the stack for the next check and is popped
        // after it.
        ASSERT_EQ(luaL_dostring(L, "g = gameplayinstructions; return type(g) == 'table'"), 0);
        ASSERT_TRUE(lua_toboolean(L, -1));
        lua_pop(L, 1);
    }
    void TearDown() override {
        // TearDown also runs after a fatal failure in SetUp, when the state may not have been made
        // yet.
        if (L) lua_close(L);
    }
    // The text a chunk of Lua returns (run in the description's state).
    std::string Ask(const std::string& chunk) {
        // A nonzero result covers both a chunk that does not compile and one that fails while
        // running, such as one that indexes the nil find gives for a missing entity. Either way
        // the error message is on top of the stack. The failure is recorded here, so a caller that
        // expects an empty text cannot pass by accident.
        if (luaL_dostring(L, chunk.c_str()) != 0) {
            ADD_FAILURE() << chunk << ": " << lua_tostring(L, -1);
            lua_pop(L, 1);
            return {};
        }
        // Expects the chunk to leave one value. Lua counts numbers as strings here, so they come
        // back as text; nil and booleans give the marker, which is why the chunks wrap those in
        // tostring. The text is copied before the pop, since Lua may free its own copy afterwards.
        std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(not a text)";
        lua_pop(L, 1);
        return out;
    }

    // Static because SetUpTestSuite fills these three before any test object exists; the tests
    // only read them.
    static inline fs::path made;
    // Starts as a failure, so a suite setup that stops before the kit has run is not taken for a
    // good run.
    static inline int kitStatus = -1;
    static inline std::string kitSaid;
    lua_State* L = nullptr;
};

// Finds an entity of a scene by name: "scene kind name".
const char* const kFind = R"lua(
function find(scene, kind, name)
  local s = g.scenes[scene]
  if not s or not s[kind] then return nil end
  for _, e in ipairs(s[kind]) do if e.name == name then return e end end
end
)lua";

TEST_F(Location01ContentTest, TheScenesAreasAndItemsTheTutorialsNameAreThere) {
    // Each test has a fresh state, so find must be defined again in every test that uses it. It
    // gives nil for an unknown scene, kind or name.
    ASSERT_EQ(luaL_dostring(L, kFind), 0);
    EXPECT_EQ(Ask("return g.active_scene"), "greengrotto");
    struct Case {
        const char* what;
        const char* chunk;
        const char* expected;
    };
    // Each chunk joins what it looks up with spaces, and the whole text must match. Events are
    // followed through their names: the portal's default event is a key into g.events, and the
    // script stored there is what is compared. Where a script is only searched, find gets 1 and
    // true, which means a plain search from the start; without it the brackets in the wanted text
    // would be read as pattern signs.
    const Case cases[] = {
        {"the portal the first tutorial teaches",
         "local a = find('greengrotto', 'areas', 'cavernenter'); return tostring(a.isportal) .. ' ' .. "
         "tostring(a.startactive) .. ' ' .. g.events[a.events.default]",
         "true true ShowSceneZoom('crystalcavern')"},
        {"the first half",
         "local i = find('crystalcavern', 'items', 'amberspire_1'); return i.inventory .. ' ' .. "
         "table.concat(i.inventoryparts, ',')",
         "amberspire 1"},
        {"the second half",
         "local i = find('crystalcavern', 'items', 'amberspire_2'); return i.inventory .. ' ' .. "
         "table.concat(i.inventoryparts, ',')",
         "amberspire 2"},
        {"the halves at every difficulty",
         "local i = find('crystalcavern', 'items', 'amberspire_2'); return i[1].image .. ' ' .. i[2].x",
         "images/location01/amberspire_2.xml 620"},
        {"the inventory of the halves",
         "for _, v in ipairs(g.inventory) do if v.name == 'amberspire' then return v.partcount .. ' ' .. "
         "v.event end "
         "end",
         "2 spire_whole"},
        {"the plinth takes the spire",
         "local a = find('crystalpuzzle', 'areas', 'plinth'); return a.events.amberspire .. ' ' .. a.groupid",
         "place_spire spire"},
        {"the broken path takes the earth magic",
         "local a = find('rockyoutcropping', 'areas', 'brokenpath'); return a.events.magic_earth .. ' ' .. "
         "a.groupid",
         "mend_path path"},
        // The magic dialog shows one line: the spirit's first two are said
        // before it in the info box, which waits for the player; the third
        // is in it, once the box has closed.
        {"the placed spire gives the earth magic",
         "local e = g.events[g.groupevents.spire]; return "
         "tostring(e:find(\"FirstFireDialog('ysolde_gift_1', true); "
         "NextEvent('gift_magic')\", 1, true) ~= nil) .. ' ' .. "
         "tostring(g.events.spire_done:find('AmberSpireComplete()', 1, true) ~= nil) .. ' ' .. "
         "g.events.gift_magic .. ' ' .. tostring(g.conversations.ysolde_gift_3.nextconversation)",
         "true true ShowMagicConversation('ysolde_gift_3', 'magic_earth') nil"},
        {"the mended path ends the location",
         "return g.groupevents.path .. ' ' .. "
         "tostring(g.events.path_done:find(\"NextEvent('location_done')\", 1, "
         "true) ~= nil) .. ' ' .. g.events.location_done",
         "path_done true CompleteLocation()"},
        {"the eleven tutorials in order",
         "local n = {} for i, t in ipairs(kLocation01Tutorials) do n[i] = t.index .. t.name end return "
         "table.concat(n, ' ')",
         "0tutorial_portal 1tutorial_openjournal 2tutorial_item 3tutorial_hint 4tutorial_hintselect "
         "5tutorial_itemtwo 6tutorial_inventory 7tutorial_solve 8tutorial_chargemagic 9tutorial_pickupmagic "
         "10tutorial_usemagic"},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the others.
    for (const Case& c : cases) EXPECT_EQ(Ask(c.chunk), c.expected) << c.what;
}

TEST_F(Location01ContentTest, EveryPictureTheDescriptionNamesIsMade) {
    // Collects every picture name as a path below assets. An area's image has no extension and
    // stands for three files: 'a/b' gives a/b.png, a/b_m.png and a/b_h.png. The portrait for the
    // magic dialog is found by taking the line's name out of the event's script and asking that
    // line for its speaker. Names may repeat, which only repeats a check; sorting makes the order
    // of failures steady, as pairs promises none.
    const std::string names = Ask(R"lua(
local out = {}
local function add(n) out[#out + 1] = n end
for _, s in pairs(g.scenes) do
  for _, l in ipairs(s.layers or {}) do add(l.image) end
  for _, a in ipairs(s.areas or {}) do add(a.image .. '.png'); add(a.image .. '_m.png'); add(a.image .. '_h.png') end
  for _, i in ipairs(s.items or {}) do add(i.image); add(i[1].image); add(i[2].image) end
end
for _, v in ipairs(g.inventory) do add(v.image); add(v.image .. v.imagemask) end
-- (The info box's lines have no speaker.)
for _, c in pairs(g.conversations) do
  if c.charactertospeak then
    add('images/avatars/' .. c.charactertospeak .. '_60x60.png')
    add('images/avatars/' .. c.charactertospeak .. '_125x125.png')
  end
end
for _, t in ipairs(kLocation01Tutorials) do add(t.arrowimage) end
-- The magic dialog shows the large portrait of its first line's speaker.
for _, e in pairs(g.events) do
  for n in e:gmatch("ShowMagicConversation%('([%w_]+)'") do
    add('images/avatars/' .. g.conversations[n].charactertospeak .. '_300x300.png')
  end
end
add('images/map/magic_earth.png')
table.sort(out)
return table.concat(out, '\n')
)lua");
    const auto list = Lines(names);
    // A loop over an empty list would pass without checking anything, so the list must first have
    // a believable length.
    ASSERT_GT(list.size(), 30u);
    for (const std::string& name : list) EXPECT_TRUE(fs::is_regular_file(made / "assets" / name)) << name;

    // Items are three frames (shown, flying, hit shape); the spire is its
    // base, whole, and one frame per half.
    struct Frames {
        const char* file;
        size_t count;
    } frames[] = {{"amberspire_1.xml", 3}, {"amberspire_2.xml", 3}, {"amberspire.xml", 4}};
    for (const Frames& f : frames) {
        // An unreadable file gives an empty text and a count of 0, which fails against the
        // expected 3 or 4.
        const std::string xml = ReadFile(made / "assets/images/location01" / f.file);
        size_t count = 0;
        // The space after the word keeps a tag such as <frames> out of the count. Each search
        // starts one past the last hit, or it would find the same tag for ever.
        for (size_t at = xml.find("<frame "); at != std::string::npos; at = xml.find("<frame ", at + 1))
            ++count;
        EXPECT_EQ(count, f.count) << f.file;
    }
    // Backgrounds fill the screen and stay small.
    for (const char* scene : {"greengrotto", "crystalcavern", "crystalpuzzle", "rockyoutcropping"}) {
        const fs::path path = made / "assets/images/location01" / (std::string(scene) + ".jpg");
        const Picture p = Decode(path);
        EXPECT_EQ(p.width, 1024u) << scene;
        EXPECT_EQ(p.height, 768u) << scene;
        // The limit is 112640 bytes and applies to the compressed file, not to the decoded pixels.
        EXPECT_LT(fs::file_size(path), 110u * 1024u) << scene;
    }
}

TEST_F(Location01ContentTest, EachAreaMaskCoversThePropTheBackgroundPaintsThere) {
    ASSERT_EQ(luaL_dostring(L, kFind), 0);
    // A point of the screen on each area's prop, and a point of its box
    // that the prop leaves clear.
    struct Case {
        const char* scene;
        const char* area;
        int onx, ony;
        int offx, offy;
    };
    // All points are in screen coordinates. The broken path has two rows, so that points in two
    // separate places on it are both tried.
    const Case cases[] = {
        {"greengrotto", "cavernenter", 685, 380, 565, 215},
        {"greengrotto", "outcroppingpath", 190, 690, 240, 480},
        {"crystalcavern", "cavernexit", 515, 590, 385, 525},
        {"crystalcavern", "innerchamber", 800, 320, 705, 155},
        {"crystalpuzzle", "plinth", 512, 520, 412, 375},
        {"crystalpuzzle", "chamberexit", 140, 540, 45, 455},
        {"rockyoutcropping", "brokenpath", 417, 553, 300, 486},
        {"rockyoutcropping", "brokenpath", 647, 533, 760, 640},
        {"rockyoutcropping", "outcroppingexit", 950, 520, 805, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        // The answer is one line, "x y image", read back by splitting at white space, so an image
        // path must not contain spaces.
        const std::string at = Ask(std::string("local a = find('") + c.scene + "', 'areas', '" + c.area +
                                   "'); return a.x .. ' ' .. a.y .. ' ' .. a.image");
        std::istringstream in(at);
        int x = 0, y = 0;
        std::string image;
        in >> x >> y >> image;
        // Still empty when the look-up failed or the numbers did not parse. The assertion ends the
        // whole test, so the areas after this one are not tried.
        ASSERT_FALSE(image.empty());
        const Picture mask = Decode(made / "assets" / (image + "_m.png"));
        const Picture picture = Decode(made / "assets" / (image + ".png"));
        const Picture background =
            Decode(made / "assets/images/location01" / (std::string(c.scene) + ".jpg"));
        // A picture that fails to decode has width 0. The mask and the picture must also agree in
        // size, because the same offsets index both below.
        ASSERT_GT(mask.width, 0u);
        EXPECT_EQ(mask.width, picture.width);
        EXPECT_EQ(mask.height, picture.height);
        // The box lies on the screen.
        EXPECT_LE(x + int(mask.width), 1024);
        EXPECT_LE(y + int(mask.height), 768);
        // The right and lower edges are exclusive: a box at x 600 that is 100 wide holds 600 to
        // 699. Picture::At does not check its arguments, so this must hold for both points before
        // any pixel is read.
        auto inBox = [&](int px, int py) {
            return px >= x && py >= y && px < x + int(mask.width) && py < y + int(mask.height);
        };
        ASSERT_TRUE(inBox(c.onx, c.ony) && inBox(c.offx, c.offy)) << "the points lie outside the box";
        // Subtracting the area's position turns a screen point into a mask pixel: with an area at
        // x 600, screen x 685 is column 85. On the prop the mask must be fully opaque white;
        // beside it only the alpha is looked at, and it must be 0.
        EXPECT_EQ(mask.At(c.onx - x, c.ony - y), 0xFFFFFFFFu) << "the prop takes the click";
        EXPECT_EQ(mask.At(c.offx - x, c.offy - y) >> 24, 0u) << "beside the prop nothing does";
        // The area's picture is what the background shows there, so that
        // showing it changes nothing but the glow.
        const uint32_t a = picture.At(c.onx - x, c.ony - y), b = background.At(c.onx, c.ony);
        // The area's picture is a PNG and the background a JPEG, which loses a little colour, so
        // the channels are compared with some room: 100 against 124 still passes, 100 against 125
        // does not. Alpha is left out, as a JPEG has none.
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(Channel(a, shift), Channel(b, shift), 24) << "channel " << shift;
    }
}

// The broken path fades into the rock round its stones, its bed and the
// stones fallen into the gap (no piece ends in a hard line), and a press
// lands on the path wherever any of it is drawn, its faint rim and the
// shadows of its stones too: the pointer there is the hand.
TEST_F(Location01ContentTest, TheBrokenPathFadesIntoTheRockAndTakesAPressWhereverItIsDrawn) {
    const fs::path areas = made / "assets/images/location01/areas";
    const Picture picture = Decode(areas / "brokenpath.png");
    const Picture mask = Decode(areas / "brokenpath_m.png");
    ASSERT_GT(picture.width, 0u);
    // One pair of coordinates reads both pictures in the loop, so their sizes must be equal.
    ASSERT_EQ(mask.width, picture.width);
    ASSERT_EQ(mask.height, picture.height);
    size_t drawn = 0, faint = 0, missed = 0;
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x) {
            // Alpha sorts the pixels: below 8 counts as not drawn, 8 to 229 as drawn and faint,
            // 230 and up as drawn and solid. A pixel of alpha 100 adds to drawn and to faint, and
            // also to missed unless the mask there is fully opaque.
            const uint32_t a = picture.At(x, y) >> 24;
            if (a < 8) continue;
            ++drawn;
            faint += a < 230 ? 1 : 0;
            missed += (mask.At(x, y) >> 24) == 255 ? 0 : 1;
        }
    // Keeps the division below away from zero and makes the share mean something. With 8000 pixels
    // drawn, more than 2000 must be faint.
    ASSERT_GT(drawn, 5000u);
    EXPECT_EQ(missed, 0u) << "of " << drawn << " pixels drawn, " << missed << " take no press";
    // Hard-edged pieces are opaque to their last pixel; soft ones fade over
    // a rim a good part of them wide.
    EXPECT_GT(double(faint) / double(drawn), 0.25) << faint << " of " << drawn << " pixels fade";
}

TEST_F(Location01ContentTest, EveryAreaIsSeenAboveTheHud) {
    // The HUD's pictures come from the committed assets, the areas' masks from the folder the
    // recipe has just filled.
    const HudCover hud(fs::path(ZV_SOURCE_DIR) / "assets");
    // One line per area, "name x y image", taken apart again at white space below; neither the
    // name nor the image may contain a space.
    const std::string list = Ask(R"lua(
local out = {}
for name, s in pairs(g.scenes) do
  for _, a in ipairs(s.areas or {}) do out[#out + 1] = a.name .. ' ' .. a.x .. ' ' .. a.y .. ' ' .. a.image end
end
table.sort(out)
return table.concat(out, '\n')
)lua");
    const auto areas = Lines(list);
    ASSERT_GE(areas.size(), 8u);
    for (const std::string& line : areas) {
        std::istringstream in(line);
        std::string name, image;
        int x = 0, y = 0;
        in >> name >> x >> y >> image;
        const Picture mask = Decode(made / "assets" / (image + "_m.png"));
        size_t shape = 0, hidden = 0;
        for (uint32_t my = 0; my < mask.height; ++my)
            for (uint32_t mx = 0; mx < mask.width; ++mx)
                if ((mask.At(mx, my) >> 24) != 0) {
                    // Any alpha above 0 belongs to the shape. The mask pixel is moved to the
                    // screen before the HUD is asked: pixel (10, 20) of an area at (100, 600) is
                    // tested at (110, 620).
                    ++shape;
                    hidden += hud.Covers(x + int(mx), y + int(my)) ? 1 : 0;
                }
        // A mask that did not decode or is wholly clear leaves the count at 0, which would make
        // the share below a division by zero.
        ASSERT_GT(shape, 0u) << name;
        // Most of each area shows: the player finds it where it is drawn.
        EXPECT_LT(double(hidden) / double(shape), 0.5)
            << name << ": " << hidden << " of " << shape << " pixels of its shape lie under the HUD";
    }
}

TEST_F(Location01ContentTest, EveryTextSoundAndEventTheDescriptionNamesIsKnown) {
    const std::string strings = ReadFile(fs::path(ZV_SOURCE_DIR) / "assets/strings.xml");
    // Gathers labels from the description's tables and from inside the event scripts, where the
    // patterns take the second argument of ShowInfoConversation and the only one of JournalEntry.
    // The patterns match just this spelling, with single quotes and one space after the comma; a
    // call written otherwise would not be collected.
    const std::string labels = Ask(R"lua(
local out = {}
local function add(n) out[#out + 1] = n end
for _, s in pairs(g.scenes) do
  for _, a in ipairs(s.areas or {}) do add(a.actualname) end
end
for _, v in ipairs(g.inventory) do add(v.actualname); add(v.progressbaritemtooltip) end
for _, c in pairs(g.conversations) do add(c.text) end
for _, j in ipairs(g.journalentries) do add(j.string) end
-- A tutorial's text is the label of its name.
for _, t in ipairs(kLocation01Tutorials) do add(t.name) end
-- The texts the events name: info boxes and journal entries.
for _, e in pairs(g.events) do
  for label in e:gmatch("ShowInfoConversation%('[%w_]+', '([%w_]+)'%)") do add(label) end
  for label in e:gmatch("JournalEntry%('([%w_]+)'%)") do add(label) end
end
table.sort(out)
return table.concat(out, '\n')
)lua");
    const auto labelList = Lines(labels);
    ASSERT_GT(labelList.size(), 30u);
    // The label is looked for together with its tags, so a longer label does not stand in for a
    // shorter one: <Data>spire_whole</Data> does not satisfy "spire".
    for (const std::string& label : labelList)
        EXPECT_NE(strings.find("<Data>" + label + "</Data>"), std::string::npos) << label;

    // Sounds: in the list, with their files made.
    const std::string list = ReadFile(fs::path(ZV_SOURCE_DIR) / "assets/audio/snd.txt");
    const std::string sounds = Ask(R"lua(
local out = {}
for _, s in pairs(g.scenes) do
  for _, e in ipairs(s.sounds or {}) do for _, n in ipairs(e.sounds) do out[#out + 1] = n end end
end
table.sort(out)
return table.concat(out, '\n')
)lua");
    const auto soundList = Lines(sounds);
    ASSERT_FALSE(soundList.empty());
    for (const std::string& name : soundList) {
        // The commas on both sides make the whole field match, not a part of a longer name.
        const size_t at = list.find("," + name + ",");
        ASSERT_NE(at, std::string::npos) << name;
        // Skips the name and its two commas to reach the id. In "x,drip,12" the hit is at 1, the
        // name has 4 letters, so the id starts at 7 and reads "12". It ends at the next comma or
        // line end; with neither, the count is far too large and substr simply takes the rest.
        const size_t from = at + name.size() + 2;
        const std::string id = list.substr(from, list.find_first_of(",\n", from) - from);
        EXPECT_TRUE(fs::is_regular_file(made / "assets/audio" / (id + ".ogg"))) << name << " " << id;
    }

    // Events: every name is defined and every text compiles; lines follow
    // lines that exist.
    EXPECT_EQ(Ask(R"lua(
local bad = {}
local function need(n) if n and n ~= '' and not g.events[n] then bad[#bad + 1] = 'no event ' .. n end end
need(g.initial_event)
for _, s in pairs(g.scenes) do
  need(s.initialevent)
  for _, a in ipairs(s.areas or {}) do for _, e in pairs(a.events) do need(e) end end
end
for _, e in pairs(g.groupevents) do need(e) end
for _, v in ipairs(g.inventory) do need(v.event) end
for name, text in pairs(g.events) do
  if not loadstring(text) then bad[#bad + 1] = 'does not compile: ' .. name end
  for n in text:gmatch("NextEvent%('([%w_]+)'%)") do need(n) end
  for kind, n in text:gmatch("Show(%a*)Conversation%('([%w_]+)'") do
    if kind ~= 'Info' and not g.conversations[n] then bad[#bad + 1] = 'no line ' .. n end
  end
end
for name, c in pairs(g.conversations) do
  if c.nextconversation and not g.conversations[c.nextconversation] then bad[#bad + 1] = 'no line after ' .. name end
end
table.sort(bad)
return table.concat(bad, '\n')
)lua"),
              "");
}

// The play window the program makes for the first location
// (scripts/play/playwindow.lua over hud.lua and journal.lua, the window
// kinds standing in as plain tables): every text it names is in the string
// table, every sound in the list with its file, every button face made;
// the magics fly to their gems; each tutorial has the text box and font
// its pop-up needs; the play screen's sounds are the recipe's, byte for byte.
TEST_F(Location01ContentTest, ThePlayWindowNamesOnlyTextsSoundsAndPicturesThatExist) {
    // Here the committed assets are checked; only the play screen's four sounds further down are
    // compared with the recipe's output.
    const fs::path assets = fs::path(ZV_SOURCE_DIR) / "assets";
    // The long bracket takes the path as it is, so quotes or backslashes in it need no escaping.
    ASSERT_EQ(luaL_dostring(L, ("kAssets = [==[" + assets.string() + "]==]").c_str()), 0);
    ASSERT_EQ(luaL_dostring(L, R"lua(
dofile = function(name) return assert(loadfile(kAssets .. '/' .. name))() end
for _, kind in ipairs({ 'Gameplay', 'GameplayHud', 'Button', 'HintButton', 'TabButton', 'GameplayJournal' }) do
  _G[kind] = function(t) t.kind = kind; return t end
end
-- The window library's look-up of a label: each label asked for is kept
-- for the check below.
kAskedLabels = {}
GetString = function(label) kAskedLabels[#kAskedLabels + 1] = label; return label end
dofile('scripts/play/playwindow.lua')
w = LocationPlayWindow(1)
)lua"),
              0)
        << lua_tostring(L, -1);
    EXPECT_EQ(
        Ask("return w.kind .. ' ' .. w.locationnumber .. ' ' .. tostring(w.playlist.location01 ~= nil)"),
        "Gameplay 1 true");
    // The flights end on the gems' centres, in the order of the magic types.
    EXPECT_EQ(Ask(R"lua(
local out = {}
for i = 0, 4 do local p = w['flytopositions' .. i]; out[#out + 1] = p.x .. ',' .. p.y end
return table.concat(out, ' ')
)lua"),
              "949,720 863,720 836,637 976,637 906,586");

    const std::string strings = ReadFile(fs::path(ZV_SOURCE_DIR) / "assets/strings.xml");
    // A required text that is missing or empty is added as "(no key)", which then fails the
    // look-up under a name that tells which key it was. Texts of the window's children count as
    // labels only when they start with '#', which is cut off: '#ok' is looked up as 'ok'. The walk
    // follows the numbered entries of each table, at any depth.
    const auto labels = Lines(Ask(R"lua(
local out = {}
local function add(n) if n ~= nil then out[#out + 1] = n end end
for _, k in ipairs({ 'hinttooltipnoitem', 'hinttooltipnotcharged', 'hinttooltipcharged', 'journaltooltip',
                     'pentagram_tooltip_charge_magic', 'pentagram_tooltip_not_usable_in_area',
                     'pentagram_tooltip_use_magic', 'pentagram_tooltip_not_usable', 'dialog_tooltip',
                     'chargeyourmagic', 'chargeyourmagictext', 'usemagicon', 'tooltipprogressbar',
                     'tooltipitemprogressbar', 'tooltipareaprogressbar', 'tooltiphintvalidtarget',
                     'tooltiphintnovalidtarget', 'tooltiphintselect' }) do
  if w[k] == nil or w[k] == '' then add('(no ' .. k .. ')') else add(w[k]) end
end
add(w.characterinfo.buttontextok); add(w.characterinfo.buttontextnext)
for _, label in ipairs(kAskedLabels) do add(label) end
add(kPlayHud.hint.chargedtooltip); add(kPlayHud.hint.chargingtooltip)
for i = 0, 4 do add(magicinventory.magicinfo['magic_' .. i].actualname) end
local function walk(t)
  for _, c in ipairs(t) do
    if type(c) == 'table' then
      if type(c.text) == 'string' and c.text:sub(1, 1) == '#' then add(c.text:sub(2)) end
      walk(c)
    end
  end
end
walk(w)
table.sort(out)
return table.concat(out, '\n')
)lua"));
    ASSERT_GT(labels.size(), 25u);
    for (const std::string& label : labels)
        EXPECT_NE(strings.find("<Data>" + label + "</Data>"), std::string::npos) << label;

    const std::string list = ReadFile(assets / "audio/snd.txt");
    // Takes the sounds the window names directly, then those in the lists of its audio table;
    // entries there that are not tables are passed over.
    const auto sounds = Lines(Ask(R"lua(
local out = { w.soundhinttrail, w.soundhinthover, w.soundmagicget, w.audio.soundhint }
for _, e in pairs(w.audio) do
  if type(e) == 'table' then for _, n in ipairs(e.sounds) do out[#out + 1] = n end end
end
table.sort(out)
return table.concat(out, '\n')
)lua"));
    ASSERT_GE(sounds.size(), 4u);
    for (const std::string& name : sounds) {
        const size_t at = list.find("," + name + ",");
        ASSERT_NE(at, std::string::npos) << name;
        // The same reading of the sound list as for the scenes' sounds: the id is the field after
        // the name. The file is expected among the committed assets this time.
        const size_t from = at + name.size() + 2;
        const std::string id = list.substr(from, list.find_first_of(",\n", from) - from);
        EXPECT_TRUE(fs::is_regular_file(assets / "audio" / (id + ".ogg"))) << name << " " << id;
    }
    for (const char* id : {"53", "54", "55", "56"}) {
        const std::string file = std::string("assets/audio/") + id + ".ogg";
        const std::string madeBytes = ReadFile(made / file);
        // Two unreadable files would both give an empty text and compare as equal, so the made one
        // must first be shown to have bytes.
        EXPECT_FALSE(madeBytes.empty()) << file;
        EXPECT_EQ(madeBytes, ReadFile(fs::path(ZV_SOURCE_DIR) / file)) << file << " is not the recipe's";
    }

    // The faces of every button of the window, the HUD's and the journal's.
    const auto faces = Lines(Ask(R"lua(
local out = {}
local function walk(t)
  for _, c in ipairs(t) do
    if type(c) == 'table' then
      for _, f in ipairs(c.buttongraphics or {}) do out[#out + 1] = f end
      walk(c)
    end
  end
end
walk(w)
table.sort(out)
return table.concat(out, '\n')
)lua"));
    ASSERT_GT(faces.size(), 20u);
    // Unlike the areas' images, these names already carry their extension and are used as they
    // stand.
    for (const std::string& face : faces) EXPECT_TRUE(fs::is_regular_file(assets / face)) << face;

    // Each tutorial pop-up has its text box and font; the pop-ups' picture
    // is there.
    EXPECT_EQ(Ask(R"lua(
local bad = {}
for _, t in ipairs(w.tutorials) do
  if type(t.bounds) ~= 'table' or not t.bounds.w then bad[#bad + 1] = 'no bounds ' .. t.name end
  if type(t.font) ~= 'table' or not t.font[2] then bad[#bad + 1] = 'no font ' .. t.name end
end
if #w.tutorials ~= 11 then bad[#bad + 1] = 'tutorials: ' .. #w.tutorials end
return table.concat(bad, '\n')
)lua"),
              "");
    // The info entry sits in the tutorials table under a name, so it is not among the 11 counted
    // above. If its dialog is nil, Ask returns the marker text, which names no file, and the check
    // fails.
    EXPECT_TRUE(fs::is_regular_file(assets / Ask("return w.tutorials.info.dialog")));
}

}  // namespace
}  // namespace contentkit::test
