// A place's script run as the program runs it: the main script's dofile
// (the program's loader: LoadScriptCode over the engine's files) under
// DoPlaceScript, then its play window built. Each slip an author makes in
// it is said once with the file, the key and the line, whichever of the
// place's files holds it; the guide's example and the test places say
// nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/script/lua/TScriptCode.h"
#include "lib/adventure/PlaceScript.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace zvlib::test {
namespace {

using namespace VO50;
namespace fs = std::filesystem;

constexpr const char* kPlaceFile = "scripts/place04.lua";
constexpr const char* kEventsFile = "scripts/place04_events.lua";
constexpr const char* kNamesFile = "scripts/place04_names.lua";

int ProgramsDoFile(lua_State* L) {
    return DoScriptCodeFile(L, str());
}

std::string TextOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The guide's example: the one Lua block of docs/content.md.
std::string GuidesPlace() {
    const std::string page = TextOf(fs::path(ZV_SOURCE_DIR) / "docs" / "content.md");
    const std::string open = "```lua\n";
    const size_t at = page.find(open);
    if (at == std::string::npos) return std::string();
    const size_t end = page.find("```", at + open.size());
    return page.substr(at + open.size(), end - at - open.size());
}

// The line (from 1) of the guide's example where text starts.
int GuidesLineOf(const std::string& text) {
    const std::string place = GuidesPlace();
    const size_t at = place.find(text);
    int line = 1;
    for (size_t i = 0; i < at && i < place.size(); ++i) line += place[i] == '\n';
    return line;
}

size_t CountLinesWith(const std::string& log, const std::string& text) {
    size_t n = 0;
    for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
        n += log.substr(at, end - at).find(text) != std::string::npos;
    return n;
}

class PlaceScriptGl : public GameplayLocationGl {
protected:
    void SetUp() override {
        GameplayLocationGl::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(Exec("function LocationComplete() end function MousePointer(over) end"), "");
        lua_pushcfunction(L, &ProgramsDoFile);
        lua_setfield(L, LUA_GLOBALSINDEX, "dofile");
        RegisterPlaceScriptFunction(L);
    }
    void AddScript(const std::string& name, const std::string& text) {
        world->files.Add(name, VO50::test::Bytes(text.begin(), text.end()));
    }
    // The place's script run by DoPlaceScript, then its play window built
    // by build (Lua); the window, in play, or null.
    TestGameplay* Open(const std::string& file, const char* build) {
        logBefore = Log().size();
        EXPECT_EQ(Exec("DoPlaceScript('" + file + "'); PushModal('play'); " + build), "");
        TModalWindow* top = manager->GetTopModal();
        TestGameplay* gp = top ? WindowCast<TestGameplay>(top->FindChild("gp", -1)) : nullptr;
        if (!gp || !gp->IsInitialised() || !RunUntil(gp, Gameplay::kPlay)) return nullptr;
        for (int i = 0; i < 20; ++i) Frame();
        return gp;
    }
    void Leave() {
        ASSERT_EQ(Exec("PopModal('play')"), "");
        Frame();
    }
    std::string NewLog() const { return Log().substr(logBefore); }
    size_t logBefore = 0;
};

// One slip: in the guide's place, from becomes to; helper, when given, is
// one of the place's other files (name, text). said: the lines, each once;
// names: what no other line holds.
struct Slip {
    const char* what;
    const char* from;
    const char* to;
    const char* helperName;
    const char* helper;
    std::vector<std::string> said;
    const char* names;
};

std::string At(const char* file, int line) {
    return std::string(file) + ":" + std::to_string(line) + ": ";
}

const std::vector<Slip>& Slips() {
    static const std::vector<Slip> slips = {
        {"EventNameUnquotedInACall",
         "go_down = \"ShowScene('cellar')\"",
         "go_down = \"ShowScene(cellar)\"",
         "",
         "",
         {At(kPlaceFile, GuidesLineOf("go_down = \"ShowScene(")) +
          "events.go_down reads the global 'cellar', and nothing sets it: it reads as nil, so what it stands "
          "for "
          "is not there (a name is written in quotes: 'cellar')"},
         "'cellar', and"},
        {"EventGivenTwice",
         "    open_chest = \"CompleteArea('chest')\",\n",
         "    open_chest = \"CompleteArea('chest')\",\n    open_chest = \"\",\n",
         "",
         "",
         {At(kPlaceFile, GuidesLineOf("open_chest = \"Complete") + 1) +
          "the key 'open_chest' is given twice in the braces of events (first at line " +
          std::to_string(GuidesLineOf("open_chest = \"Complete")) + "); Lua keeps the last, so what line " +
          std::to_string(GuidesLineOf("open_chest = \"Complete")) + " gives it is lost"},
         "given twice"},
        // The events in a file of their own: the lines name that file.
        {"EventsInAFileOfTheirOwn",
         "  events = {",
         "  events = dofile('scripts/place04_events.lua') or {",
         kEventsFile,
         "return {\n"
         "  start = \"ActivateScene('hall'); ActivateInventory('key')\",\n"
         "  go_down = \"ShowScene(cellar)\",\n"
         "  open_chest = \"CompleteArea('chest')\",\n"
         "  open_chest = \"\",\n"
         "  chest_done = \"CompleteLocation()\",\n"
         "}\n",
         {At(kEventsFile, 3) + "events.go_down reads the global 'cellar', and nothing sets it: it reads as "
                               "nil, so what it stands "
                               "for is not there (a name is written in quotes: 'cellar')",
          At(kEventsFile, 5) + "the key 'open_chest' is given twice in the braces of one table (first at "
                               "line 4); Lua keeps the "
                               "last, so what line 4 gives it is lost"},
         "place04_events.lua"},
        // A name read unquoted as a helper runs, beside a global it sets
        // with the common idiom.
        {"ANameReadUnquotedInAHelper",
         "events = { default = \"go_down\" }",
         "events = { default = DoorEvent }",
         kNamesFile,
         "DoorEvent = DoorEvent or go_dwon\n",
         {At(kNamesFile, 1) + "the global 'go_dwon' is read as the place's script runs, and nothing has set "
                              "it: it reads as nil, so "
                              "what it stands for is not there (a name is written in quotes: \"go_dwon\")"},
         "go_dwon"},
        // A function of the place misspelled in an event.
        {"AFunctionMisspelledInAnEvent",
         "open_chest = \"CompleteArea('chest')\"",
         "open_chest = \"CompleteAera('chest')\"",
         "",
         "",
         {At(kPlaceFile, GuidesLineOf("open_chest = \"Complete")) +
          "events.open_chest calls the global 'CompleteAera', and nothing sets it: no function has that "
          "name, "
          "so the event stops there as it runs"},
         "CompleteAera"},
    };
    return slips;
}

class PlaceScriptSlips : public PlaceScriptGl, public ::testing::WithParamInterface<Slip> {};

TEST_P(PlaceScriptSlips, AreSaidOnceWithTheFileTheKeyAndTheLine) {
    const Slip& s = GetParam();
    std::string text = GuidesPlace();
    const size_t at = text.find(s.from);
    ASSERT_NE(at, std::string::npos) << s.from;
    text.replace(at, std::string(s.from).size(), s.to);
    // A helper the place loads first.
    if (std::string(s.helperName) == kNamesFile) text = "dofile('scripts/place04_names.lua')\n" + text;
    AddScript(kPlaceFile, text);
    if (*s.helperName) AddScript(s.helperName, s.helper);
    ASSERT_NE(Open(kPlaceFile, "MakeDialog { ExampleLocation(TestGameplay) }"), nullptr) << NewLog();
    ASSERT_NO_FATAL_FAILURE(Leave());
    const std::string log = NewLog();
    for (const std::string& line : s.said) EXPECT_EQ(CountLinesWith(log, line), 1u) << line << "\n" << log;
    EXPECT_EQ(CountLinesWith(log, s.names), s.said.size()) << "lines naming " << s.names << "\n" << log;
}

INSTANTIATE_TEST_SUITE_P(GuidesPlace, PlaceScriptSlips, ::testing::ValuesIn(Slips()),
                         [](const ::testing::TestParamInfo<Slip>& info) { return info.param.what; });

// A global read only behind its own test, set nowhere: the guide's
// `Loc03Lamp and Loc03Lamp.lit`, and a hook called when it is there, in the
// place's script and in an event, on one line. The read behind the test
// never runs while the global is nil, so nothing is said of it.
TEST_F(PlaceScriptGl, AReadGuardedByItsOwnTestOnOneLineSaysNothing) {
    std::string text = GuidesPlace();
    const std::string from = "open_chest = \"CompleteArea('chest')\",";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(),
                 from +
                     "\n    lamp = \"local lit = Loc04Lamp and Loc04Lamp.lit\","
                     "\n    hook = \"if Loc04Hook then Loc04Hook() end\",");
    text = "local lit = Loc04Lamp and Loc04Lamp.lit\nif Loc04Hook then Loc04Hook() end\n" + text;
    AddScript(kPlaceFile, text);
    ASSERT_NE(Open(kPlaceFile, "MakeDialog { ExampleLocation(TestGameplay) }"), nullptr) << NewLog();
    ASSERT_NO_FATAL_FAILURE(Leave());
    EXPECT_EQ(CountLinesWith(NewLog(), "global 'Loc04Lamp'"), 0u) << NewLog();
    EXPECT_EQ(CountLinesWith(NewLog(), "global 'Loc04Hook'"), 0u) << NewLog();
}

// A place's script that fails as it runs: Lua's message names the line.
TEST_F(PlaceScriptGl, AnErrorOfThePlacesScriptNamesItsLine) {
    AddScript(kPlaceFile, "local a = 1\nAera('gate')\n");
    const std::string error = Exec(std::string("DoPlaceScript('") + kPlaceFile + "')");
    EXPECT_NE(error.find("scripts/place04.lua:2: attempt to call global 'Aera' (a nil value)"),
              std::string::npos)
        << error;
}

// The guide's example and the test places, run through the program's
// loader: nothing of their scripts is said.
TEST_F(PlaceScriptGl, TheGuidesPlaceAndTheTestPlacesSayNothing) {
    AddScript(kPlaceFile, GuidesPlace());
    ASSERT_NE(Open(kPlaceFile, "MakeDialog { ExampleLocation(TestGameplay) }"), nullptr) << NewLog();
    ASSERT_NO_FATAL_FAILURE(Leave());
    EXPECT_EQ(CountLinesWith(NewLog(), kPlaceFile), 0u) << NewLog();
    EXPECT_EQ(CountLinesWith(NewLog(), "global '"), 0u) << NewLog();

    const fs::path data(ZV_TEST_DATA_DIR);
    for (const char* place : {"location", "stripplace"}) {
        SCOPED_TRACE(place);
        const std::string file = std::string("scripts/") + place + "_place.lua";
        AddScript(file, TextOf(data / place / "scripts" / "location.lua"));
        TestGameplay* gp = Open(file, "MakeDialog { LocationWindow(TestGameplay) }");
        ASSERT_NE(gp, nullptr) << NewLog();
        EXPECT_EQ(gp->GetLocationFile(), str(file.c_str()));
        ASSERT_NO_FATAL_FAILURE(Leave());
        EXPECT_EQ(CountLinesWith(NewLog(), file), 0u) << NewLog();
        EXPECT_EQ(CountLinesWith(NewLog(), "global '"), 0u) << NewLog();
    }
}

}  // namespace
}  // namespace zvlib::test
