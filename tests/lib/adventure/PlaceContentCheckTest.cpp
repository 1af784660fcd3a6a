// A place written as an author writes one from docs/content.md: the guide's
// own example, run as the program runs a place's script (DoPlaceScript over
// the program's dofile, a file of its own), with one mistake made in it per
// case. Each mistake is said by one line that names the file and the key,
// when the place is built (a call's line names the event too), and nothing
// more is said of it as the place plays; the place is built, plays, and is
// left as before. The example as it stands says nothing, and so does the
// same place with every mistake at once, one line each.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/TAssetManager.h"
#include "core/foundation/TPlatformEvent.h"
#include "core/script/lua/TScriptCode.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/adventure/PlaceContentCheck.h"
#include "lib/adventure/PlaceScript.h"
#include "core/sound/TOggDataSource.h"
#include "lib/audio/AudioManager.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace zvlib::test {
namespace {

using namespace VO50;
namespace fs = std::filesystem;

constexpr const char* kFile = "scripts/place03.lua";

// The place's script as the case wrote it: a file of the program's, read
// by the program's dofile (PlaceContentCheck::UseScript).
std::string gScript;

// The program's dofile: the code LoadScriptCode compiles and caches.
int CheckedPlaceDoFile(lua_State* L) {
    return DoScriptCodeFile(L, str());
}

// The guide's example: its one Lua block.
std::string Example() {
    std::ifstream in(fs::path(ZV_SOURCE_DIR) / "docs" / "content.md", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string page = text.str();
    const std::string open = "```lua\n";
    const size_t at = page.find(open);
    if (at == std::string::npos) return std::string();
    const size_t end = page.find("```", at + open.size());
    return page.substr(at + open.size(), end - at - open.size());
}

// The line of the example (from 1) where text starts.
int LineOf(const std::string& script, const std::string& text) {
    const size_t at = script.find(text);
    int line = 1;
    for (size_t i = 0; i < at && i < script.size(); ++i) line += script[i] == '\n';
    return line;
}

// A line a mistake gives: after the file and the line of the script (as
// opened) where at is written, or as it stands when at is null.
struct Said {
    Said(std::string whole) : line(std::move(whole)) {}
    Said(const char* whole) : line(whole) {}
    Said(const char* where, std::string text) : at(where), line(std::move(text)) {}
    const char* at = nullptr;
    std::string line;
};

// One mistake: in the example, from becomes to. said: the lines it gives,
// each once; names: what no other line of the log holds. finishes: the
// example's clicks still play the place to its end (they are made in any
// case, so that what the mistake does as the place plays is seen).
struct Mistake {
    const char* what;
    const char* from;
    const char* to;
    std::vector<Said> said;
    const char* names;
    bool finishes;
};

// A line of the place's tables said from the line of the script where at
// stands.
Said Placed(const char* at, const std::string& line) {
    return Said(at, line);
}

const std::vector<Mistake>& Mistakes() {
    static const std::vector<Mistake> mistakes = {
        // The chest's key used on it, misspelled as the events table's key.
        {"AreaEventsKeyMisspelled",
         "events = { key = \"open_chest\" }",
         "events = { kye = \"open_chest\" }",
         {Placed("kye = \"open_chest\"",
                 "scene 'cellar', area 'chest', events.kye names 'kye', which is neither 'default' (a click "
                 "with nothing held) nor an inventory object of gameplayinstructions.inventory; its event "
                 "'open_chest' never runs")},
         "kye",
         false},
        // The door's event named without its quotes: Lua reads a global.
        {"EventNameWithoutQuotes",
         "events = { default = \"go_down\" }",
         "events = { default = go_down }",
         {std::string(kFile) + ":" + std::to_string(LineOf(Example(), "events = { default = \"go_down\" }")) +
          ": the global 'go_down' is read as the place's script runs, and nothing has set it: it reads as "
          "nil, "
          "so what it stands for is not there (a name is written in quotes: \"go_down\")"},
         "global 'go_down'",
         false},
        // The key item's inventory object under a misspelled key.
        {"ItemKeyMisspelled",
         "inventory = \"key\", inventoryparts",
         "inventroy = \"key\", inventoryparts",
         {Placed("inventroy = \"key\"",
                 "scene 'hall', item 'key_item' has the key 'inventroy', which is none of the keys an item "
                 "reads (depth, image, inventory, inventoryparts, name, x, y); nothing reads what it holds")},
         "inventroy",
         false},
        // A layer named in an event that no scene has.
        {"CallNamesNothing",
         "ActivateInventory('key')\"",
         "ActivateInventory('key'); DeactivateLayer('door_pictur')\"",
         {Placed("start = \"ActivateScene",
                 "events.start, DeactivateLayer names the layer 'door_pictur', which no scene of the place "
                 "has; it changes nothing")},
         "door_pictur",
         true},
        // The way down to a scene the place lacks: said as the place is
        // built, and not again when the door is clicked.
        {"ShowSceneMisspelled",
         "go_down = \"ShowScene('cellar')\"",
         "go_down = \"ShowScene('celar')\"",
         {Placed("go_down = \"ShowScene(",
                 "events.go_down, ShowScene names the scene 'celar', which is not among "
                 "gameplayinstructions.scenes; no scene is shown for it")},
         "celar",
         false},
        // The door placed right of the 1024-wide hall.
        {"AreaOutsideThePicture",
         "{ name = \"door\", image = \"images/door\", x = 120,",
         "{ name = \"door\", image = \"images/door\", x = 1500,",
         {Placed(
             "{ name = \"door\", image = \"images/door\", x = 1500,",
             "scene 'hall', area 'door' takes the pointer in 160 x 300 at (1500, 250), wholly outside the "
             "scene's 1024 x 768; it can never be clicked")},
         "wholly outside",
         false},
        // A goal of the journal about an area the place lacks.
        {"GoalNamesNoArea",
         "groupevents = { g1 = \"chest_done\" },",
         "groupevents = { g1 = \"chest_done\" },\n  journalentries = { { area = \"chst\", item = \"key\", "
         "string = \"chest_name\" } },",
         {Placed("area = \"chst\"",
                 "journalentries[1].area names the area 'chst', which no scene of the place has; its goal is "
                 "never told")},
         "chst",
         true},
        // A text without the table of what it shows.
        {"TextWithoutItsText",
         "      items = {\n        -- Frames",
         "      text = { { name = \"sign\", x = 10, y = 10 } },\n      items = {\n        -- Frames",
         {Placed("text = { { name = \"sign\"",
                 "scene 'hall', text 'sign' has no text table (the string, the font and the size it shows); "
                 "it shows nothing"),
          "ERROR:Cannot find text table for GameplayText!   FILE:gameplaytext LINE:30"},
         "text table",
         true},
        // A conversation whose next line is misspelled.
        {"NextLineNamesNothing",
         "conversations = {},",
         "conversations = { hello = { text = \"door_name\", nextconversation = \"helo_2\" } },",
         {Placed("nextconversation = \"helo_2\"",
                 "conversation 'hello', conversations.hello.nextconversation names the line 'helo_2', which "
                 "is not among gameplayinstructions.conversations; the conversation ends before it")},
         "helo_2",
         true},
        // An area activated with no name, as the chest opens.
        {"CallGivesNoName",
         "open_chest = \"CompleteArea('chest')\"",
         "open_chest = \"CompleteArea('chest'); ActivateArea()\"",
         {Placed("open_chest = \"CompleteArea('chest')",
                 "events.open_chest, ActivateArea gives no area; it changes nothing")},
         "ActivateArea",
         true},
        // A depth written as a word.
        {"ValueOfAnotherKind",
         "x = 600, y = 500, depth = 20 }",
         "x = 600, y = 500, depth = \"front\" }",
         {Placed("depth = \"front\"",
                 "scene 'hall', item 'key_item', depth holds a string where a number is read; it is read as "
                 "not given")},
         "depth holds",
         true},
        // An animation that stops a sound the place lacks.
        {"AnimationSoundNamesNothing",
         "initial_event = \"start\",",
         "initial_event = \"start\", animations = { { name = \"swing\", layer = \"door_picture\", "
         "deactivatesounds = { \"hall_wnd\" } } },",
         {Placed(
             "deactivatesounds = { \"hall_wnd\" }",
             "animation 'swing', deactivatesounds names the sound 'hall_wnd', which no scene of the place "
             "has, nor gameplayinstructions.sounds; nothing plays or stops for it")},
         "hall_wnd",
         true},
        // The files the tables name, each looked up as the place is built
        // where its reader looks (a picture as a layer, an item, an
        // inventory object or an area tooltip takes it; a sound of the
        // sound list): one line, and not again from the reader nor the
        // loader as the place plays.
        {"LayerPictureMisnamed",
         "image = \"images/hall.png\"",
         "image = \"images/hal.png\"",
         {Placed("image = \"images/hal.png\"",
                 "scene 'hall', layer 'hall_bg': its picture images/hal.png is missing; nothing is drawn for "
                 "it")},
         "hal.png",
         true},
        {"ChildPictureMisnamed",
         "depth = 0, startactive = true },\n        -- An area",
         "depth = 0, startactive = true, children = { list = { { name = \"glint\", image = "
         "\"images/glnit.png\" } } } },\n        -- An area",
         {Placed("image = \"images/glnit.png\"",
                 "scene 'hall', layer 'hall_bg', children, picture 'glint': its picture images/glnit.png is "
                 "missing; nothing is drawn for it")},
         "glnit.png",
         true},
        {"ItemPictureMisnamed",
         "image = \"images/key_item.xml\"",
         "image = \"images/key_itme.xml\"",
         {Placed(
             "image = \"images/key_itme.xml\"",
             "scene 'hall', item 'key_item': its picture images/key_itme.xml is missing; it is not drawn, "
             "and a click on its place finds it")},
         "key_itme.xml",
         true},
        // The key is found, and shows nothing in the strip: it cannot be
        // taken to the chest.
        {"InventoryPictureMisnamed",
         "image = \"images/key.xml\", imagemask",
         "image = \"images/kyy.xml\", imagemask",
         {Placed("image = \"images/kyy.xml\"",
                 "inventory 'key': its picture images/kyy.xml is missing; it shows nothing in the strip and "
                 "cannot be taken from it")},
         "kyy.xml",
         false},
        // A second object, whose mask is misnamed.
        {"InventoryMaskMisnamed",
         "-- The play window;",
         "table.insert(gameplayinstructions.inventory, { name = \"lamp\", image = \"images/key.xml\", "
         "imagemask = \"_n.png\" })\n-- The play window;",
         {Placed("imagemask = \"_n.png\"",
                 "inventory 'lamp': its mask images/key.xml_n.png (image .. imagemask) is missing; it shows "
                 "nothing in the strip and cannot be taken from it")},
         "_n.png",
         true},
        {"AreaTooltipPictureMisnamed",
         "      items = {\n        -- Frames",
         "      areatooltips = { { name = \"sign\", image = \"images/sgin.png\", x = 10, y = 10, startactive "
         "= true } },\n      items = {\n        -- Frames",
         {Placed("image = \"images/sgin.png\"",
                 "scene 'hall', area tooltip 'sign': its picture images/sgin.png is missing; it never names "
                 "itself")},
         "sgin.png",
         true},
        // The play window's highlight of the areas: both areas' glows.
        {"AreaHighlightMisnamed",
         "imagehilight = \"_h.png\"",
         "imagehilight = \"_hl.png\"",
         {Placed("{ name = \"door\", image",
                 "scene 'hall', area 'door': its highlight images/door_hl.png is missing; it does not glow "
                 "under the pointer"),
          Placed(
              "{ name = \"chest\", image",
              "scene 'cellar', area 'chest': its highlight images/chest_hl.png is missing; it does not glow "
              "under the pointer")},
         "_hl.png",
         true},
        {"SceneSoundNotInTheList",
         "      items = {\n        -- Frames",
         "      sounds = { { name = \"wind\", sounds = { \"hall_wnid\" }, loop = true } },\n      items = {\n"
         "        -- Frames",
         {Placed(
             "sounds = { \"hall_wnid\" }",
             "scene 'hall', sound 'wind', sounds[1] names the sound 'hall_wnid', which is not in the sound "
             "list audio/snd.txt; nothing plays for it")},
         "hall_wnid",
         true},
        {"LineSoundNotInTheList",
         "-- The play window;",
         "gameplayinstructions.conversations.greeting = { text = \"door_name\", sound = \"voice_intor\" }\n"
         "-- The play window;",
         {Placed(
             "sound = \"voice_intor\"",
             "conversations.greeting, sound names the sound 'voice_intor', which is not in the sound list "
             "audio/snd.txt; the line is not heard")},
         "voice_intor",
         true},
        // Names in quotes in the events' calls.
        {"ShowConversationMisspelled",
         "-- The play window;",
         "local events = gameplayinstructions.events\nevents.start = events.start .. \"; "
         "ShowConversation('welcom')\"\n-- The play window;",
         {Placed("start = \"ActivateScene",
                 "events.start, ShowConversation names the conversation 'welcom', which is not among "
                 "gameplayinstructions.conversations; nothing is said")},
         "welcom",
         true},
        {"CancelQueuedEventMisspelled",
         "-- The play window;",
         "gameplayinstructions.events.go_down = gameplayinstructions.events.go_down .. \"; "
         "CancelQueuedEvent('chest_dne')\"\n-- The play window;",
         {Placed("go_down = \"ShowScene(",
                 "events.go_down, CancelQueuedEvent names the event 'chest_dne', which is not among "
                 "gameplayinstructions.events; no queued event is cancelled")},
         "chest_dne",
         true},
        // Two lines that name each other: one conversation, played from the
        // line the cycle is entered by ('b'), ends at its repeat, said with
        // the file; the other line is no conversation, and the line says
        // why (it is among the conversations' lines).
        {"ConversationCycle",
         "-- The play window;",
         "local talk = gameplayinstructions.conversations\n"
         "talk.a = { text = \"door_name\", nextconversation = \"b\" }\n"
         "talk.b = { text = \"door_name\", nextconversation = \"a\" }\n"
         "gameplayinstructions.events.open_chest = gameplayinstructions.events.open_chest .. \"; "
         "ShowConversation('a')\"\n-- The play window;",
         {Placed(
              "talk.a = {",
              "conversation 'b', conversations.a.nextconversation names the line 'b', which the conversation "
              "has played already: its chain comes back on itself (b, a, back to b); the conversation ends "
              "before it"),
          Placed("open_chest = \"CompleteArea('chest')",
                 "events.open_chest, ShowConversation names the conversation 'a', which is a line of the "
                 "conversation 'b', whose nextconversation chain comes back on itself (b, a, back to b): a "
                 "conversation is asked for by its first line, 'b'; nothing is said")},
         "back to b",
         true},
    };
    return mistakes;
}

class PlaceContentCheck : public GameplayLocationGl {
protected:
    void SetUp() override {
        GameplayLocationGl::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(Exec("gEnds = 0 function LocationComplete() gEnds = gEnds + 1 end "
                       "function MousePointer(over) end"),
                  "");
        lua_pushcfunction(L, &CheckedPlaceDoFile);
        lua_setfield(L, LUA_GLOBALSINDEX, "dofile");
        RegisterPlaceScriptFunction(L);
        // The program's sound list (the test location's audio/snd.txt), so
        // that the sounds a place names are looked up as the game's are.
        VO50::RegisterOggSource();
        AudioManager::Create();
    }
    // gScript as the place's file, read afresh (the program compiles a
    // file once and keeps its code).
    void UseScript() {
        world->files.Add(kFile, VO50::test::Bytes(gScript.begin(), gScript.end()));
        if (TAssetManager* assets = TAssetManager::Instance()) assets->RemoveAsset(kFile);
    }
    void TearDown() override {
        gScript.clear();
        AudioManager::Destroy();
        GameplayLocationGl::TearDown();
    }
    bool RunUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i) Frame();
        return done();
    }
    // The example with the mistakes made, run and built as the program does;
    // the window, in play, or null.
    TestGameplay* Open(const std::vector<const Mistake*>& mistakes) {
        gScript = Example();
        for (const Mistake* m : mistakes) {
            const size_t at = gScript.find(m->from);
            EXPECT_NE(at, std::string::npos) << m->from;
            if (at == std::string::npos) return nullptr;
            gScript.replace(at, std::string(m->from).size(), m->to);
        }
        UseScript();
        logBefore = Log().size();
        EXPECT_EQ(Exec(std::string("DoPlaceScript('") + kFile +
                       "'); PushModal('play'); MakeDialog { ExampleLocation(TestGameplay) }"),
                  "");
        TModalWindow* top = manager->GetTopModal();
        gp = top ? WindowCast<TestGameplay>(top->FindChild("gp", -1)) : nullptr;
        if (!gp || !gp->IsInitialised()) return nullptr;
        if (!RunUntil([&] { return gp->GetStateWord() == Gameplay::kPlay; })) return nullptr;
        return gp;
    }
    // The example's clicks: the key, the door, the key on the chest; true
    // when the place ended.
    bool PlayToTheEnd() {
        GameplayInventory* key = gp->FindInventory("key");
        if (!key) return false;
        ClickAfterRest(624, 512);
        RunUntil([&] { return gp->GetStateWord() == Gameplay::kPlay && !gp->GetItemFlying(); });
        ClickAfterRest(200, 400);
        RunUntil([&] {
            return gp->GetStateWord() == Gameplay::kPlay && gp->GetCurrentScene() &&
                   gp->GetCurrentScene()->GetName() == str("cellar");
        });
        const TVec2 slot = key->GetStripPosition();
        ClickAfterRest(int(slot.x) + 24, int(slot.y) + 12);
        ClickAfterRest(500, 490);
        return RunUntil([&] { return Eval("gEnds") == "1"; });
    }
    // The player leaves: the play window closes.
    void Leave() {
        ASSERT_EQ(Exec("PopModal('play')"), "");
        Frame();
        TModalWindow* top = manager->GetTopModal();
        EXPECT_TRUE(!top || !top->FindChild("gp", -1));
        gp = nullptr;
    }
    std::string NewLog() const { return Log().substr(logBefore); }
    static size_t LinesWith(const std::string& log, const std::string& text) {
        size_t n = 0;
        for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
            n += log.substr(at, end - at).find(text) != std::string::npos;
        return n;
    }
    // The line as the place's script, as opened, gives it.
    static std::string Expected(const Said& said) {
        if (!said.at) return said.line;
        EXPECT_NE(gScript.find(said.at), std::string::npos) << said.at;
        return std::string(kFile) + ":" + std::to_string(LineOf(gScript, said.at)) + ": " + said.line;
    }
    static void ExpectSaidOnce(const Mistake& m, const std::string& log) {
        for (const Said& said : m.said) {
            const std::string line = Expected(said);
            EXPECT_EQ(LinesWith(log, line), 1u) << line << "\n" << log;
        }
        EXPECT_EQ(LinesWith(log, m.names), m.said.size()) << "lines naming " << m.names << "\n" << log;
    }
    TestGameplay* gp = nullptr;
    size_t logBefore = 0;
};

class PlaceMistakes : public PlaceContentCheck, public ::testing::WithParamInterface<Mistake> {};

TEST_P(PlaceMistakes, AreSaidOnceNamingTheFileAndTheKeyAndThePlaceStillLeaves) {
    const Mistake& m = GetParam();
    ASSERT_NE(Open({&m}), nullptr) << NewLog();
    ExpectSaidOnce(m, NewLog());
    // Played as far as the mistake lets it.
    EXPECT_EQ(PlayToTheEnd(), m.finishes) << NewLog();
    ASSERT_NO_FATAL_FAILURE(Leave());
    // Nothing more of it as it played and closed.
    ExpectSaidOnce(m, NewLog());
}

INSTANTIATE_TEST_SUITE_P(Example, PlaceMistakes, ::testing::ValuesIn(Mistakes()),
                         [](const ::testing::TestParamInfo<Mistake>& info) { return info.param.what; });

// The example as it stands, and with every mistake at once: nothing, and
// one line each.
TEST_F(PlaceContentCheck, TheExampleSaysNothingAndEveryMistakeAtOnceSaysOneLineEach) {
    ASSERT_NE(Open({}), nullptr) << NewLog();
    ASSERT_TRUE(PlayToTheEnd()) << NewLog();
    ASSERT_NO_FATAL_FAILURE(Leave());
    EXPECT_EQ(LinesWith(NewLog(), kFile), 0u) << NewLog();
    EXPECT_EQ(NewLog().find("ERROR"), std::string::npos) << NewLog();

    std::vector<const Mistake*> all;
    for (const Mistake& m : Mistakes()) all.push_back(&m);
    ASSERT_NE(Open(all), nullptr) << NewLog();
    for (int i = 0; i < 50; ++i) Frame();
    const std::string log = NewLog();
    size_t lines = 0;
    for (const Mistake& m : Mistakes()) {
        SCOPED_TRACE(m.what);
        ExpectSaidOnce(m, log);
        lines += m.said.size();
    }
    EXPECT_EQ(LinesWith(log, kFile), lines - 1) << log;
    ASSERT_NO_FATAL_FAILURE(Leave());
}

// A slip written once in a helper, in a file of its own, that makes two
// items: one line, from the helper's file and line, naming both items.
TEST_F(PlaceContentCheck, AHelpersSlipIsSaidOnceFromItsLineNamingTheTablesItMakes) {
    const std::string helper =
        "-- The hall's keys: each made by one helper.\n"
        "return function(name, x)\n"
        "  return { name = name, image = \"images/key_item.xml\", inventory = \"key\", inventoryparts = { 1 "
        "},\n"
        "           x = x, y = 500, depht = 20 }\n"
        "end\n";
    world->files.Add("scripts/place03_keys.lua", VO50::test::Bytes(helper.begin(), helper.end()));
    // Names of letters past ASCII too: what the line's start is matched by
    // counts bytes.
    for (const auto& [first, second] :
         {std::pair<std::string, std::string>{"key_item", "key_spare"},
          std::pair<std::string, std::string>{"cl\u00e9_item", "cl\u00e9_spare"}}) {
        SCOPED_TRACE(first);
        const std::string calls = "        dofile(\"scripts/place03_keys.lua\")(\"" + first + "\", 600),\n" +
                                  "        dofile(\"scripts/place03_keys.lua\")(\"" + second + "\", 300),";
        const Mistake made = {"KeysByAHelper",
                              "        { name = \"key_item\", image = \"images/key_item.xml\", inventory = "
                              "\"key\", inventoryparts = { 1 "
                              "},\n          x = 600, y = 500, depth = 20 },",
                              calls.c_str(),
                              {},
                              "",
                              true};
        ASSERT_NE(Open({&made}), nullptr) << NewLog();
        EXPECT_EQ(LinesWith(NewLog(),
                            "scripts/place03_keys.lua:4: scene 'hall', item '" + first +
                                "' has the key 'depht', "
                                "which is none of the keys an item reads (depth, image, inventory, "
                                "inventoryparts, name, x, y); nothing reads what it holds (said once for the "
                                "2 tables this line writes: scene 'hall', item '" +
                                first + "'; scene 'hall', item '" + second + "')"),
                  1u)
            << NewLog();
        EXPECT_EQ(LinesWith(NewLog(), "depht"), 1u) << NewLog();
        ASSERT_NO_FATAL_FAILURE(Leave());
    }
}

// An animation the place waits for (callback) with a time its clock cannot
// count to the end: each such key said once, naming the animation, the
// track and the key, as the place is built; a time that ends, or an
// animation nobody waits for, says nothing. The place is built and plays.
TEST_F(PlaceContentCheck, AnAnimationWaitedForThatCannotEndIsSaidAsThePlaceIsBuilt) {
    struct Case {
        const char* name;
        const char* tracks;
        const char* said;  // after "animation '<name>', "; empty: nothing
    };
    const Case cases[] = {
        {"fade_inf", "callback = true, fade = { duration = 1/0 }", "fade, duration is inf ms"},
        {"scale_delay", "callback = true, scale = { delay = 1e308 }", "scale, delay is 1e+308 ms"},
        {"move_start", "callback = true, move = { initialdelay = 2^31 }",
         "move, initialdelay is 2147483648 ms"},
        {"rotate_wait", "callback = true, rotate = { forwarddelay = 2^31 - 1 }",
         "rotate, forwarddelay is 2147483647 ms"},
        {"rotate_back", "callback = true, rotate = { oscillate = true, backwarddelay = 1/0 }",
         "rotate, backwarddelay is inf ms"},
        {"alpha_max", "callback = true, alpha = { maxdelay = 1/0 }", "alpha, maxdelay is inf ms"},
        {"path_long", "callback = true, path = { duration = 1e308 }", "path, duration is 1e+308 ms"},
        {"as_text", "callback = true, fade = { duration = '1e308' }", "fade, duration is 1e+308 ms"},
        // Times that end, or are never waited for.
        {"back_unused", "callback = true, rotate = { backwarddelay = 1/0 }", ""},
        {"not_waited", "callback = false, fade = { duration = 1/0 }", ""},
        {"long_but_ends", "callback = true, fade = { duration = 2^31 - 2 }", ""},
        {"not_a_number", "callback = true, fade = { duration = 0/0 }", ""},
        {"below_zero", "callback = true, fade = { duration = -1/0, delay = -1e308 }", ""},
    };
    std::string list;
    for (const Case& c : cases)
        list += std::string("  { name = \"") + c.name + "\", layer = \"door_picture\", " + c.tracks + " },\n";
    const std::string to = "gameplayinstructions.animations = {\n" + list + "}\n-- The play window;";
    const Mistake times = {"Times", "-- The play window;", to.c_str(), {}, "", true};
    ASSERT_NE(Open({&times}), nullptr) << NewLog();
    const std::string log = NewLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string animation = std::string("animation '") + c.name + "'";
        if (*c.said == 0) {
            EXPECT_EQ(LinesWith(log, animation), 0u) << log;
            continue;
        }
        EXPECT_EQ(LinesWith(log, animation), 1u) << log;
        // Said from the line that gives the time.
        const std::string at = std::string("{ name = \"") + c.name + "\"";
        EXPECT_EQ(
            LinesWith(log, Expected(Placed(at.c_str(),
                                           animation + ", " + c.said +
                                               ", past what the animation's clock counts (2147483647 ms, "
                                               "24.8 days): with callback the place waits for its end "
                                               "that long, taking no click"))),
            1u)
            << log;
    }
    ASSERT_NO_FATAL_FAILURE(Leave());
}

// A line that ends two conversations and names a next line the place lacks
// is one mistake: one line.
TEST_F(PlaceContentCheck, ALineSharedByTwoConversationsIsSaidOnce) {
    const Mistake shared = {"SharedLine",
                            "conversations = {},",
                            "conversations = { a = { text = \"door_name\", nextconversation = \"t\" }, "
                            "c = { text = \"door_name\", nextconversation = \"t\" }, "
                            "t = { text = \"door_name\", nextconversation = \"t2x\" } },",
                            {},
                            "t2x",
                            true};
    ASSERT_NE(Open({&shared}), nullptr) << NewLog();
    EXPECT_EQ(LinesWith(NewLog(), "names the line 't2x'"), 1u) << NewLog();
    EXPECT_EQ(LinesWith(NewLog(), "t2x"), 1u) << NewLog();
    ASSERT_NO_FATAL_FAILURE(Leave());
}

// A script that makes a thousand misspelled keys in a loop: the first 100
// are said, then one closing line, and the place plays.
TEST_F(PlaceContentCheck, MistakesMadeInALoopAreSaidAHundredTimesAndOneClosingLine) {
    const Mistake loop = {"KeysInALoop",
                          "-- The play window;",
                          "for i = 1, 1000 do gameplayinstructions.scenes.hall['itmes' .. i] = {} end\n"
                          "-- The play window;",
                          {},
                          "itmes",
                          true};
    ASSERT_NE(Open({&loop}), nullptr) << NewLog();
    EXPECT_EQ(LinesWith(NewLog(), "scene 'hall' has the key 'itmes"), 100u) << NewLog().substr(0, 2000);
    EXPECT_EQ(
        LinesWith(NewLog(), std::string(kFile) +
                                ": 100 mistakes in the place's tables have been said; later ones are not"),
        1u);
    EXPECT_TRUE(PlayToTheEnd()) << NewLog().substr(0, 2000);
    ASSERT_NO_FATAL_FAILURE(Leave());
}

// The other lines said as the place is built count in the same bound: a
// loop that makes events that do not parse, or layers whose pictures are
// missing, says the first 100 and one closing line, and the place plays.
TEST_F(PlaceContentCheck, OtherMistakesMadeInALoopCountInTheSameBound) {
    struct Loop {
        const char* what;
        const char* code;
        const char* line;
    };
    const Loop loops[] = {
        {"EventsThatDoNotParse",
         "for i = 1, 150 do gameplayinstructions.events['broken' .. i] = \"ActivateArea(\" end",
         "does not parse"},
        {"PicturesMissing",
         "for i = 1, 150 do table.insert(gameplayinstructions.scenes.cellar.layers, { name = 'l' .. i, image "
         "= "
         "'images/none' .. i .. '.png' }) end",
         "is missing; nothing is drawn for it"},
    };
    for (const Loop& loop : loops) {
        SCOPED_TRACE(loop.what);
        const std::string to = std::string(loop.code) + "\n-- The play window;";
        const Mistake made = {loop.what, "-- The play window;", to.c_str(), {}, "", true};
        ASSERT_NE(Open({&made}), nullptr) << NewLog().substr(0, 2000);
        EXPECT_EQ(LinesWith(NewLog(), loop.line), 100u) << NewLog().substr(0, 2000);
        EXPECT_EQ(LinesWith(NewLog(),
                            std::string(kFile) +
                                ": 100 mistakes in the place's tables have been said; later ones are not"),
                  1u);
        EXPECT_TRUE(PlayToTheEnd()) << NewLog().substr(0, 2000);
        ASSERT_NO_FATAL_FAILURE(Leave());
    }
}

// Tables that hold themselves, or nest without end: the check ends, each
// table checked once and no deeper than a picture's children go.
TEST(PlaceTableCheck, ATableThatHoldsItselfOrNestsDeepIsCheckedOnceAndEnds) {
    lua_State* L = luaL_newstate();
    ASSERT_EQ(luaL_dostring(L, R"lua(
      loop = { name = "loop", bogus = 1, children = { list = {} } }
      loop.children.list[1] = loop
      loop.children.list[2] = loop
      deep = { name = "deep", bogus = 1 }
      local at = deep
      for i = 1, 5000 do
        local next = { bogus = 1 }
        at.children = { list = { next } }
        at = next
      end)lua"),
              0)
        << lua_tostring(L, -1);
    const PlaceTables kinds;
    for (const char* name : {"loop", "deep"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> said;
        lua_getglobal(L, name);
        const VO50::TLuaTable table(L);
        CheckPlaceTable("scene 'hall', layer", table, kinds.layer,
                        [&](const PlaceMistake& m) { said.push_back(m.line.CStr()); });
        ASSERT_FALSE(said.empty());
        EXPECT_NE(said[0].find("has the key 'bogus', which is none of the keys a layer reads"),
                  std::string::npos)
            << said[0];
        if (std::string(name) == "loop") {
            EXPECT_EQ(said.size(), 1u);
        }
        EXPECT_LE(said.size(), 40u);
    }
    lua_close(L);
}

// A key the readers find through the table's metatable is given: an area
// whose events come from its metatable says nothing of them; one without
// says so.
TEST(PlaceTableCheck, AKeyGivenByTheTablesMetatableIsNotMissing) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    ASSERT_EQ(luaL_dostring(L, R"lua(
      given = setmetatable({ name = "gate", image = "gate.png" }, { __index = { events = { default = "go" } } })
      bare = setmetatable({ name = "gate", image = "gate.png" }, { __index = { other = 1 } })
      broken = setmetatable({ name = "gate", image = "gate.png" }, { __index = function() error("no") end }))lua"),
              0)
        << lua_tostring(L, -1);
    const PlaceTables kinds;
    for (const auto& [name, missing] : {std::pair{"given", false}, {"bare", true}, {"broken", true}}) {
        SCOPED_TRACE(name);
        std::vector<std::string> said;
        lua_getglobal(L, name);
        const VO50::TLuaTable table(L);
        CheckPlaceTable("scene 'hall', area 'gate'", table, kinds.area,
                        [&](const PlaceMistake& m) { said.push_back(m.line.CStr()); });
        const bool saidMissing = std::any_of(said.begin(), said.end(), [](const std::string& line) {
            return line == "scene 'hall', area 'gate' has no events table; the game ends";
        });
        EXPECT_EQ(saidMissing, missing) << ::testing::PrintToString(said);
        EXPECT_EQ(lua_gettop(L), 0);
    }
    lua_close(L);
}

// DoPlaceScript over a state whose globals have a metatable of their own:
// every read gives what it gave before (the metatable's answer, or nil),
// only the reads that give nil are noted, with their line, once each, and
// the globals' metatable is the same after the script, whether it ran or
// failed.
int ScriptDoFile(lua_State* L) {
    const std::string name = luaL_checkstring(L, 1);
    const std::string chunk = "@" + name;
    if (luaL_loadbuffer(L, gScript.data(), gScript.size(), chunk.c_str()) != 0) return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

TEST(PlaceScriptReads, AreNotedWithTheirLineAndGiveWhatTheyGaveBefore) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, &ScriptDoFile);
    lua_setfield(L, LUA_GLOBALSINDEX, "dofile");
    RegisterPlaceScriptFunction(L);
    ASSERT_EQ(
        luaL_dostring(L, "kMeta = { __index = { known = 'from the metatable' } } setmetatable(_G, kMeta)"),
        0);
    struct Case {
        const char* what;
        std::string script;
        bool fails;
        std::vector<std::string> noted;
    };
    const Case cases[] = {
        {"Reads",
         "gOut = { known = known, unknown = unknown, again = unknown }\n"
         "local t = { a = go_there }\nreturn 1, 2",
         false,
         {"scripts/place.lua:1 unknown", "scripts/place.lua:2 go_there"}},
        {"ReadsThenAnError",
         "local x = nothing_here\nerror('broken')",
         true,
         {"scripts/place.lua:1 nothing_here"}},
        {"NoRead", "gOut = { known = known }", false, {}},
        // Set by the script, nil on purpose: read as the script meant.
        {"AssignedThenRead", "flag = nil\nlocal a = flag\nlater = 1\nlocal b = later", false, {}},
        // Only tested: a default for a hook set nowhere, a flag looked for;
        // the same name used as it is on another line is noted there.
        {"OnlyTested",
         "local folder = hook or 'images/'\nif not first then gOut2 = { folder } end\ngOut3 = { hook }",
         false,
         {"scripts/place.lua:3 hook"}},
        // A chunk made from a string is named short, not by its whole text.
        {"AStringChunk",
         "local f = loadstring('return missing_in_chunk')\nf()",
         false,
         {"[string \"return missing_in_chunk\"]:1 missing_in_chunk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gScript = c.script;
        const int status = luaL_dostring(L, "gResults = { DoPlaceScript('scripts/place.lua') }");
        EXPECT_EQ(status != 0, c.fails) << (status ? lua_tostring(L, -1) : "");
        lua_settop(L, 0);
        // The script's results, as dofile gives them.
        if (c.script.find("return 1, 2") != std::string::npos) {
            EXPECT_EQ(luaL_dostring(L, "assert(#gResults == 2 and gResults[2] == 2)"), 0)
                << lua_tostring(L, -1);
        }
        str file;
        std::vector<std::string> noted;
        for (const PlaceScriptRead& r : TakePlaceScriptReads(&file))
            noted.push_back(std::string(r.source.CStr()) + ":" + std::to_string(r.line) + " " +
                            r.name.CStr());
        EXPECT_EQ(noted, c.noted);
        EXPECT_EQ(file, str("scripts/place.lua"));
        // Taken once.
        EXPECT_TRUE(TakePlaceScriptReads(&file).empty());
        ASSERT_EQ(luaL_dostring(L,
                                "assert(getmetatable(_G) == kMeta) "
                                "assert(rawget(getmetatable(_G), '__index').known == 'from the metatable')"),
                  0)
            << lua_tostring(L, -1);
    }
    ASSERT_EQ(luaL_dostring(L, "assert(gOut.known == 'from the metatable') assert(gOut.unknown == nil)"), 0)
        << lua_tostring(L, -1);
    ASSERT_EQ(luaL_dostring(L, "gScript = nil; assert(known == 'from the metatable') assert(unknown == nil)"),
              0);
    // A store went where it went before: into the globals.
    ASSERT_EQ(luaL_dostring(L, "assert(rawget(_G, 'later') == 1)"), 0) << lua_tostring(L, -1);

    // More reads than are kept: the rest are counted.
    gScript = "local t = {}\nfor i = 1, 105 do t[i] = _G['none' .. i] end";
    ASSERT_EQ(luaL_dostring(L, "DoPlaceScript('scripts/place.lua')"), 0) << lua_tostring(L, -1);
    size_t beyond = 0;
    EXPECT_EQ(TakePlaceScriptReads(nullptr, &beyond).size(), kMostNoted);
    EXPECT_EQ(beyond, 5u);

    // A metatable the script sets on the globals stays after it.
    gScript = "kOwn = { __index = { mine = 'its own' } } setmetatable(_G, kOwn)";
    ASSERT_EQ(luaL_dostring(L, "DoPlaceScript('scripts/place.lua')"), 0) << lua_tostring(L, -1);
    EXPECT_EQ(luaL_dostring(L, "assert(getmetatable(_G) == kOwn) assert(mine == 'its own')"), 0)
        << lua_tostring(L, -1);
    TakePlaceScriptReads(nullptr);
    gScript.clear();
    lua_close(L);
}

// The adventure core's test location (tests/data/location), run as the
// program runs a place's script: nothing of its tables, its names nor its
// script's reads is said.
TEST_F(PlaceContentCheck, TheTestLocationSaysNothing) {
    gScript = ReadText(fs::path(ZV_TEST_DATA_DIR) / "location" / "scripts" / "location.lua");
    UseScript();
    logBefore = Log().size();
    ASSERT_EQ(Exec(std::string("DoPlaceScript('") + kFile + "')"), "");
    TestGameplay* place = OpenLocation();
    ASSERT_NE(place, nullptr);
    ASSERT_TRUE(place->IsInitialised()) << NewLog();
    ASSERT_TRUE(RunUntil([&] { return place->GetStateWord() == Gameplay::kPlay; })) << NewLog();
    EXPECT_EQ(place->GetLocationFile(), str(kFile));
    EXPECT_EQ(LinesWith(NewLog(), kFile), 0u) << NewLog();
}

}  // namespace
}  // namespace zvlib::test
