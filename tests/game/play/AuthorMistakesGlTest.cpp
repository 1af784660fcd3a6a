// The mistakes every content author makes, each made on a copy of a
// shipped place (its script or a picture changed as the test starts, every
// other file from assets/), then played as the program plays it: the log
// says what is wrong once, naming the file and the key, and where the
// mistake leaves a way on, the scripted player walks the place to its end.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/FileNames.h"
#include "game/puzzles/GrimoireScene.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayScene.h"
#include "core/sound/TOggDataSource.h"
#include "lib/audio/AudioManager.h"
#include "tests/game/play/GameAssets.h"
#include "tests/game/play/Location01Walk.h"
#include "tests/game/play/Location02Walk.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace velmora::test {
namespace {

using namespace VO50;

// The plinth's mask as shipped, and the same at half its size (what an
// author gets from a paint program's export at another scale).
contentkit::test::Picture gShippedMask;
uint32_t HalfSizedMask(uint32_t x, uint32_t y) {
    return gShippedMask.At(std::min(2 * x, gShippedMask.width - 1), std::min(2 * y, gShippedMask.height - 1));
}

// One mistake: in file, the first from becomes to; with from empty the
// file is gone (a picture), with to empty the picture is the half-sized
// plinth mask. said: the lines it gives, each exactly once. names: no other
// line names this.
struct Mistake {
    const char* what;
    const char* file;
    const char* from;
    const char* to;
    std::vector<const char*> said;
    const char* names;
};

const char* const kFirstPlace = "scripts/locations/location01.lua";

const Mistake kMistakes[] = {
    // The item's sheet is missing beside its description: said as the place
    // is built, naming the key (the picture of its first difficulty), and
    // neither by the item nor by the loader as the cavern shows.
    {"ItemPictureMissing",
     "images/location01/amberspire_1.png",
     "",
     "",
     {"scripts/locations/location01.lua:13: scene 'crystalcavern', item 'amberspire_1', [1]: its picture "
      "images/location01/amberspire_1.xml names the picture images/location01/amberspire_1.png, which is "
      "missing; it is not drawn, and a click on its place finds it"},
     "amberspire_1"},
    // An area's event misspelled (the one the player meets only by chance).
    {"AreaEventMisspelled",
     kFirstPlace,
     "default = \"path_broken\"",
     "default = \"path_brokn\"",
     {"scripts/locations/location01.lua:99: scene 'rockyoutcropping', area 'brokenpath', events.default "
      "names "
      "the "
      "event 'path_brokn', which is not among gameplayinstructions.events; nothing runs for it"},
     "path_brokn"},
    // A scene's first event whose text is not Lua.
    {"EventTextDoesNotParse",
     kFirstPlace,
     "outcrop_first = \"ActivateSound('outcrop_ambience')\"",
     "outcrop_first = \"ActivateSound('outcrop_ambience'\"",
     {"scripts/locations/location01.lua:165: events.outcrop_first does not parse (events.outcrop_first:1: "
      "')' "
      "expected near '<eof>'), asked for by scene 'rockyoutcropping', initialevent; it never runs"},
     "outcrop_first"},
    // A label that the string table does not have, shown while the pointer
    // rests on the way out of the cavern.
    {"StringLabelMissing",
     kFirstPlace,
     "area(\"cavernexit\", 380, 520, { isportal = true,",
     "area(\"cavernexit\", 380, 520, { isportal = true, actualname = \"loc01_cavernexti\",",
     {" ##### : Missing string for label 'loc01_cavernexti'"},
     "loc01_cavernexti"},
    // The plinth's mask at half the size of its picture and highlight.
    {"MaskOfAnotherSize",
     "images/location01/areas/plinth_m.png",
     "images/location01/areas/plinth_m.png",
     "",
     {"Area plinth: its mask images/location01/areas/plinth_m.png is 105 x 130, its highlight "
      "images/location01/areas/plinth_h.png 210 x 260; the mask is stretched over the highlight"},
     "plinth_m.png"},
    // A line of the welcome without its text.
    {"LineWithoutText",
     kFirstPlace,
     "brannoc_welcome_2 = { text = \"loc01_brannoc_welcome_2\", ",
     "brannoc_welcome_2 = { ",
     {"scripts/locations/location01.lua:121: conversation 'brannoc_welcome_1', "
      "conversations.brannoc_welcome_2 "
      "has no text; the line shows none"},
     "brannoc_welcome_2"},
    // The spirit's name misspelled on the first line of her call.
    {"SpeakerMisspelled",
     kFirstPlace,
     "ysolde_call_1 = { text = \"loc01_ysolde_call_1\", charactertospeak = \"ysolde\"",
     "ysolde_call_1 = { text = \"loc01_ysolde_call_1\", charactertospeak = \"ysolda\"",
     {"scripts/locations/location01.lua:124: conversation 'ysolde_call_1', conversations.ysolde_call_1 names "
      "the "
      "speaker 'ysolda', who has no portrait images/avatars/ysolda_60x60 or images/avatars/ysolda_125x125; "
      "the line shows none"},
     "ysolda"},
    // The outcropping's background picture gone.
    {"BackgroundMissing",
     "images/location01/rockyoutcropping.jpg",
     "",
     "",
     {"scripts/locations/location01.lua:23: scene 'rockyoutcropping', layer 'rockyoutcropping_bg': its "
      "picture "
      "images/location01/rockyoutcropping.jpg is missing; nothing is drawn for it"},
     "rockyoutcropping.jpg"},
};

size_t LinesWith(const std::string& log, const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

void ExpectSaidOnce(const Mistake& m, const std::string& log) {
    for (const char* line : m.said) EXPECT_EQ(LinesWith(log, line), 1u) << line << "\n" << log;
    size_t naming = 0;
    for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
        if (log.substr(at, end - at).find(m.names) != std::string::npos) ++naming;
    EXPECT_EQ(naming, m.said.size()) << "lines naming " << m.names << "\n" << log;
}

// A walk whose place has the mistake made over assets/ once the player's
// front end runs.
template <class Walk>
class WithMistake : public Walk {
protected:
    // The script's text as the program's files give it from now on: its
    // dofile reads it (the place's own loader), as do the puzzles' scripts.
    void ChangeScript(const std::string& file, const std::string& text) {
        this->world->files.Add(file, VO50::test::Bytes(text.begin(), text.end()));
    }
    // The first place's script with each change's first text replaced.
    void ChangeFirstPlace(const std::vector<std::pair<std::string, std::string>>& changes) {
        std::string text = ReadAll(AssetsFolder() / kFirstPlace);
        for (const auto& [from, to] : changes) {
            const size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        }
        ChangeScript(kFirstPlace, text);
    }
    void MakeTheMistake(const Mistake& m) {
        if (*m.from == 0) {
            RegisterMemoryFile(str(m.file), nullptr, 0);
        } else if (*m.to == 0) {
            gShippedMask = DecodeAsset(m.file);
            ASSERT_GT(gShippedMask.width, 0u) << m.file;
            this->world->AddPng(m.file, gShippedMask.width / 2, gShippedMask.height / 2, &HalfSizedMask);
        } else {
            std::string text = ReadAll(AssetsFolder() / m.file);
            const size_t at = text.find(m.from);
            ASSERT_NE(at, std::string::npos) << m.from << " is not in " << m.file;
            text.replace(at, std::strlen(m.from), m.to);
            ChangeScript(m.file, text);
        }
    }
};

class AuthorMistakesGlTest : public WithMistake<Location01Walk>,
                             public ::testing::WithParamInterface<Mistake> {
protected:
    // Of the shipped mask's opaque points (every 4th pixel) laid where the
    // plinth is drawn, the share that takes a click, and the points outside
    // it that do.
    void ExpectThePlinthTakesItsShape() {
        const auto shipped = DecodeAsset("images/location01/areas/plinth_m.png");
        str scene;
        zvlib::GameplayArea* plinth = gp->FindArea("plinth", scene);
        ASSERT_NE(plinth, nullptr);
        const TDrawSpec w = plinth->GetWorldTransform();
        const float x0 = w.matrix.m[2][0], y0 = w.matrix.m[2][1];
        int inside = 0, taken = 0, outside = 0;
        for (uint32_t y = 0; y < shipped.height; y += 4)
            for (uint32_t x = 0; x < shipped.width; x += 4) {
                const bool hit = plinth->HitTest(VO50::TVec2(x0 + float(x) + 0.5f, y0 + float(y) + 0.5f));
                if ((shipped.At(x, y) >> 24) == 255) {
                    ++inside;
                    taken += hit;
                } else {
                    outside += hit;
                }
            }
        ASSERT_GT(inside, 100);
        EXPECT_GT(taken, inside * 9 / 10) << inside;
        EXPECT_LT(outside, inside / 10) << inside;
    }

    void SetUp() override {
        Location01Walk::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(MakeTheMistake(GetParam()));
    }
};

// The first place with the mistake in it, walked from the welcome to the
// farewell by clicks.
TEST_P(AuthorMistakesGlTest, TheMistakeIsSaidOnceAndThePlaceIsPlayedToItsEnd) {
    const Mistake& m = GetParam();
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(HearTheWelcome());
    ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
    ASSERT_NO_FATAL_FAILURE(OpenAndCloseTheJournal());
    ASSERT_NO_FATAL_FAILURE(TakeTheFirstHalf());
    ASSERT_NO_FATAL_FAILURE(FindTheSecondHalfByHint());
    ASSERT_NO_FATAL_FAILURE(EnterTheChamber());
    // The plinth takes clicks where it is drawn, whatever its mask's size.
    ASSERT_NO_FATAL_FAILURE(ExpectThePlinthTakesItsShape());
    ASSERT_NO_FATAL_FAILURE(PutTheSpireOnThePlinth());
    ASSERT_NO_FATAL_FAILURE(AwaitTheMagicDialog());
    ASSERT_NO_FATAL_FAILURE(TakeTheGift());
    ASSERT_NO_FATAL_FAILURE(ChargeTheEarthAndWalkToTheOutcropping());
    ASSERT_NO_FATAL_FAILURE(MendThePathAndFinish());
    EXPECT_EQ(Exec("assert(gMoveOn == 1, tostring(gMoveOn))"), "");
    ExpectSaidOnce(m, NewLog());
}

INSTANTIATE_TEST_SUITE_P(Mistakes, AuthorMistakesGlTest, ::testing::ValuesIn(kMistakes),
                         [](const ::testing::TestParamInfo<Mistake>& info) { return info.param.what; });

// A puzzle's completion event misspelled in the second place: said once as
// the place is built, naming the puzzle's scene; the puzzle is still played
// and left, and its end says nothing more. The story cannot go on past it:
// the puzzle fires the name it has.
class PuzzleMistakeGlTest : public WithMistake<Location02Walk> {
protected:
    void SetUp() override {
        Location02Walk::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(MakeTheMistake(kMistake));
    }
    const Mistake kMistake = {"CompletionEventMisspelled",
                              "scripts/locations/location02.lua",
                              "  fivehornspuzzlecomplete = \"",
                              "  fivehornspuzzlecomplet = \"",
                              {"scripts/locations/location02.lua: scene 'horns', the completion event of its "
                               "fivehornsscene names the "
                               "event 'fivehornspuzzlecomplete', which is not among "
                               "gameplayinstructions.events; nothing runs for it"},
                              "'fivehornspuzzlecomplete'"};
};

TEST_F(PuzzleMistakeGlTest, AMisspelledCompletionEventIsSaidOnceWhenThePlaceIsBuilt) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ExpectSaidOnce(kMistake, NewLog());
    ASSERT_NO_FATAL_FAILURE(TakeTheCrescent());
    ASSERT_NO_FATAL_FAILURE(TakeTheShaftOnTheRidge());
    ASSERT_NO_FATAL_FAILURE(PlayTheHorns());
    ExpectSaidOnce(kMistake, NewLog());
    // Without its event the horns stay asleep and the air stone is not
    // there to find.
    EXPECT_FALSE(LayerOn("hornsawake"));
    EXPECT_TRUE(Active("hornaltar"));
}

}  // namespace
}  // namespace velmora::test

namespace velmora::test {
namespace {

// Mistakes said once, naming the file and the key, as the place is built
// or as its first scene shows, before the first click; the place still
// plays. The program's audio manager reads the sound list of assets/.
const Mistake kBuildMistakes[] = {
    // Both halves of the spire name an inventory object the place lacks,
    // written once in the helper that makes them: said once, from that line,
    // naming both.
    {"ItemInventoryMisspelled",
     kFirstPlace,
     "name = name, inventory = \"amberspire\",",
     "name = name, inventory = \"amberspyre\",",
     {"scripts/locations/location01.lua:15: scene 'crystalcavern', item 'amberspire_1' names the inventory "
      "object 'amberspyre', which is not among gameplayinstructions.inventory; the item never shows and "
      "cannot be found (said once for the 2 tables this line writes: scene 'crystalcavern', item "
      "'amberspire_1'; scene 'crystalcavern', item 'amberspire_2')"},
     "amberspyre"},
    // The chamber's way out named like the cavern's.
    {"AreaNamedTwice",
     kFirstPlace,
     "area(\"chamberexit\", 40, 450,",
     "area(\"cavernexit\", 40, 450,",
     {"scripts/locations/location01.lua: two areas are named 'cavernexit', in scene 'crystalpuzzle' and in "
      "scene 'crystalcavern'; the place's functions act on the one in scene 'crystalpuzzle'"},
     "'cavernexit'"},
    // The way up to the outcropping shows a scene the place lacks.
    {"ShowSceneMisspelled",
     kFirstPlace,
     "go_outcropping = \"ShowScene('rockyoutcropping')\"",
     "go_outcropping = \"ShowScene('rockyoutcroping')\"",
     {"scripts/locations/location01.lua:164: events.go_outcropping, ShowScene names the scene "
      "'rockyoutcroping', "
      "which is not among gameplayinstructions.scenes; no scene is shown for it"},
     "rockyoutcroping"},
    // The spirit's gift names a magic that is none.
    {"MagicMisspelled",
     kFirstPlace,
     "'ysolde_gift_3', 'magic_earth')",
     "'ysolde_gift_3', 'magic_eart')",
     {"scripts/locations/location01.lua:163: events.gift_magic, ShowMagicConversation names the magic "
      "'magic_eart', which is none of magic_earth, magic_air, magic_water, magic_fire, magic_aether"},
     "magic_eart"},
    // The gift's dialog given a conversation of two lines: it shows the
    // first only.
    {"MagicDialogOfTwoLines",
     kFirstPlace,
     "ysolde_gift_3 = { text = \"loc01_ysolde_gift_3\", charactertospeak = \"ysolde\" }",
     "ysolde_gift_3 = { text = \"loc01_ysolde_gift_3\", charactertospeak = \"ysolde\", "
     "nextconversation = \"ysolde_gift_2\" }",
     {"scripts/locations/location01.lua:163: events.gift_magic, ShowMagicConversation shows the conversation "
      "'ysolde_gift_3' of 2 lines; the dialog shows the first, and the others are never on screen"},
     "'ysolde_gift_3'"},
    // The grotto's ambience, started by the grotto's first event, without
    // its file.
    {"SceneSoundFileMissing",
     "audio/35.ogg",
     "",
     "",
     {"scripts/locations/location01.lua:43: scene 'greengrotto', sound 'grotto_ambience', sounds[1] names "
      "the "
      "sound 'loc01_grotto' (id 35 of audio/snd.txt), which has no file audio/35.ogg or audio/35.spx; "
      "nothing "
      "plays for it"},
     "loc01_grotto"},
    // The welcome starts the grotto's ambience under a name no sound has.
    {"FirstEventSoundMisspelled",
     kFirstPlace,
     "start = \"ActivateScene('greengrotto');",
     "start = \"ActivateScene('greengrotto'); ActivateSound('grotto_ambiance');",
     {"grotto_ambiance"},
     "grotto_ambiance"},
    // Two layers of the chamber share a name: the second can never be shown.
    {"LayerNamedTwice",
     kFirstPlace,
     "{ name = \"spireplaced\", image",
     "{ name = \"crystalpuzzle_bg\", image",
     {"scripts/locations/location01.lua:77: scene 'crystalpuzzle' has two layers named 'crystalpuzzle_bg'; "
      "the "
      "place's functions act on the first, and the second is never shown"},
     "crystalpuzzle_bg"},
    // The empty plinth's info box names a conversation the place lacks; the
    // event runs too, and says nothing more.
    {"InfoBoxConversationMisspelled",
     kFirstPlace,
     "ShowInfoConversation('plinth', 'loc01_plinth_empty')",
     "ShowInfoConversation('plinth', 'loc01_plinth_emty')",
     {"scripts/locations/location01.lua:156: events.plinth_empty, ShowInfoConversation names the "
      "conversation "
      "'loc01_plinth_emty', which is not among gameplayinstructions.conversations; no info box opens for it"},
     "loc01_plinth_emty"},
    // The same box asked for in the library's order, conversation first.
    {"InfoBoxInTheLibrarysOrder",
     kFirstPlace,
     "ShowInfoConversation('plinth', 'loc01_plinth_empty')",
     "ShowInfoConversation('loc01_plinth_empty', 'plinth')",
     {"scripts/locations/location01.lua:156: events.plinth_empty, ShowInfoConversation('loc01_plinth_empty', "
      "'plinth') gives the conversation first; it takes (area, conversation), so no info box opens"},
     "loc01_plinth_empty"},
    // The gift's dialog without its magic; the dialog shows and its button
    // is pressed, and nothing more is said.
    {"MagicLeftOut",
     kFirstPlace,
     "'ysolde_gift_3', 'magic_earth')",
     "'ysolde_gift_3')",
     {"scripts/locations/location01.lua:163: events.gift_magic, ShowMagicConversation gives no magic after "
      "the "
      "conversation; the dialog gives none (one of magic_earth, magic_air, magic_water, magic_fire, "
      "magic_aether)"},
     "magic"},
    // The gift's magic misspelled, the dialog shown and its button pressed.
    {"GiftMagicMisspelled",
     kFirstPlace,
     "'ysolde_gift_3', 'magic_earth')",
     "'ysolde_gift_3', 'magic_watr')",
     {"scripts/locations/location01.lua:163: events.gift_magic, ShowMagicConversation names the magic "
      "'magic_watr', which is none of magic_earth, magic_air, magic_water, magic_fire, magic_aether"},
     "magic_watr"},
    // The plinth's mask gone; the chamber is shown.
    {"MaskMissing",
     "images/location01/areas/plinth_m.png",
     "",
     "",
     {"scripts/locations/location01.lua:81: scene 'crystalpuzzle', area 'plinth': its mask "
      "images/location01/areas/plinth_m.png is missing; the area takes no clicks"},
     "plinth_m"},
    // The gift's speaker misspelled: no portrait in the list nor in the
    // dialog, said once.
    {"GiftSpeakerMisspelled",
     kFirstPlace,
     "ysolde_gift_3 = { text = \"loc01_ysolde_gift_3\", charactertospeak = \"ysolde\"",
     "ysolde_gift_3 = { text = \"loc01_ysolde_gift_3\", charactertospeak = \"ysolda\"",
     {"scripts/locations/location01.lua:132: conversation 'ysolde_gift_3', conversations.ysolde_gift_3 names "
      "the "
      "speaker 'ysolda', who has no portrait images/avatars/ysolda_60x60 or images/avatars/ysolda_125x125; "
      "the line shows none"},
     "ysolda"},
    // The spire made a one-part object: its second half brings a part it
    // does not have (the first half's part is its one).
    {"ItemPartOfAOnePartObject",
     kFirstPlace,
     "partcount = 2, event = \"spire_whole\"",
     "partcount = 1, event = \"spire_whole\"",
     {"scripts/locations/location01.lua:15: scene 'crystalcavern', item 'amberspire_2' brings part 2 "
      "(inventoryparts) of the inventory object 'amberspire', which has 1 part (partcount); the item stays "
      "where it is and cannot be taken"},
     "inventoryparts"},
    // The inventory table's key misspelled: the place has no objects, and
    // the spire can never be whole.
    {"InventoryTableMisspelled",
     kFirstPlace,
     "  inventory = {\n    { name = \"amberspire\"",
     "  inventroy = {\n    { name = \"amberspire\"",
     {"scripts/locations/location01.lua:109: gameplayinstructions has the key 'inventroy', which is none of "
      "the "
      "keys a place reads (active_scene, animations, conversations, events, groupevents, initial_event, "
      "inventory, journalentries, minigames, restore_event, scenes, sounds); nothing reads what it holds"},
     "inventroy"},
    // The cavern's items under a misspelled key: no half is ever there.
    {"SceneKeyMisspelled",
     kFirstPlace,
     "      items = { item(\"amberspire_1\"",
     "      itmes = { item(\"amberspire_1\"",
     {"scripts/locations/location01.lua:70: scene 'crystalcavern' has the key 'itmes', which is none of the "
      "keys a "
      "scene reads (areas, areatooltips, initialevent, items, layers, particles, sounds, text); nothing "
      "reads "
      "what it holds"},
     "itmes"},
    // The second half placed right of the 1024-wide cavern: it can never
    // be clicked.
    {"ItemOutsideThePicture",
     kFirstPlace,
     "item(\"amberspire_2\", 620, 600)",
     "item(\"amberspire_2\", 1500, 600)",
     {"scripts/locations/location01.lua:16: scene 'crystalcavern', item 'amberspire_2' takes its clicks in "
      "130 "
      "x 180 "
      "at (1435, 515), wholly outside the scene's 1024 x 768; it can never be clicked, so it is never found"},
     "wholly outside"},
    // The spire described a second time, after the first.
    {"InventoryObjectDescribedTwice",
     kFirstPlace,
     "      hilighttime = 300 },\n  },",
     "      hilighttime = 300 },\n    { name = \"amberspire\", actualname = \"loc01_amberspire\", partcount "
     "= 1 },\n  },",
     {"scripts/locations/location01.lua:116: gameplayinstructions.inventory has two objects named "
      "'amberspire'; "
      "the "
      "place's functions and items act on the first, and the second never comes to the strip"},
     "two objects named"},
    // The spire used on the plinth, misspelled as the key of its events.
    {"AreaEventsKeyMisspelled",
     kFirstPlace,
     "events = { amberspire = \"place_spire\"",
     "events = { amberspyre = \"place_spire\"",
     {"scripts/locations/location01.lua:82: scene 'crystalpuzzle', area 'plinth', events.amberspyre names "
      "'amberspyre', which is neither 'default' (a click with nothing held) nor an inventory object of "
      "gameplayinstructions.inventory nor a magic (magic_earth, magic_air, magic_water, magic_fire, "
      "magic_aether); its event 'place_spire' never runs"},
     "amberspyre"},
    // The broken path's event named without its quotes: its click does
    // nothing, and the script's line says why.
    {"EventNameWithoutQuotes",
     kFirstPlace,
     "default = \"path_broken\" }",
     "default = path_broken }",
     {"scripts/locations/location01.lua:99: the global 'path_broken' is read as the place's script runs, and "
      "nothing has set it: it reads as nil, so what it stands for is not there (a name is written in quotes: "
      "\"path_broken\")"},
     "global 'path_broken'"},
    // The spire's halves name their object under a misspelled key, written
    // once in their helper: one line, from that line, naming both.
    {"ItemKeyMisspelled",
     kFirstPlace,
     "name = name, inventory = \"amberspire\",",
     "name = name, inventroy = \"amberspire\",",
     {"scripts/locations/location01.lua:15: scene 'crystalcavern', item 'amberspire_1' has the key "
      "'inventroy', which is none of the keys an item reads (depth, image, inventory, inventoryparts, name, "
      "x, y); nothing reads what it holds (said once for the 2 tables this line writes: scene "
      "'crystalcavern', item 'amberspire_1'; scene 'crystalcavern', item 'amberspire_2')"},
     "inventroy"},
    // The journal's magic page asked for by a magic that is none.
    {"JournalPageMagicMisspelled",
     kFirstPlace,
     "start = \"ActivateScene('greengrotto');",
     "start = \"ShowJournalMagicPage('magic_eart'); ActivateScene('greengrotto');",
     {"scripts/locations/location01.lua:144: events.start, ShowJournalMagicPage names the magic "
      "'magic_eart', "
      "which "
      "is none of magic_earth, magic_air, magic_water, magic_fire, magic_aether; the journal opens on no "
      "magic's page"},
     "magic_eart"},
    // The event the journal's closing runs, misspelled.
    {"JournalCloseEventMisspelled",
     kFirstPlace,
     "start = \"ActivateScene('greengrotto');",
     "start = \"OnJournalCloseEvent('grotto_shwn'); ActivateScene('greengrotto');",
     {"scripts/locations/location01.lua:144: events.start, OnJournalCloseEvent names the event "
      "'grotto_shwn', "
      "which "
      "is not among gameplayinstructions.events; nothing runs when the journal closes"},
     "grotto_shwn"},
    // The scene of the way up written without its quotes in the call: it
    // reads a global that nothing sets, said with the event's line; the
    // event run says nothing more of it.
    {"EventNameUnquotedInACall",
     kFirstPlace,
     "go_outcropping = \"ShowScene('rockyoutcropping')\"",
     "go_outcropping = \"ShowScene(rockyoutcropping)\"",
     {"scripts/locations/location01.lua:164: events.go_outcropping reads the global 'rockyoutcropping', and "
      "nothing sets it: it reads as nil, so what it stands for is not there (a name is written in quotes: "
      "'rockyoutcropping')"},
     "events.go_outcropping"},
    // A function of the place misspelled in an event's text.
    {"FunctionMisspelledInAnEvent",
     kFirstPlace,
     "outcrop_first = \"ActivateSound('outcrop_ambience')\"",
     "outcrop_first = \"ActivateSond('outcrop_ambience')\"",
     {"scripts/locations/location01.lua:165: events.outcrop_first calls the global 'ActivateSond', and "
      "nothing "
      "sets it: no function has that name, so the event stops there as it runs"},
     "ActivateSond"},
    // The spire's event copied below the real one and blanked: Lua keeps
    // the empty one, and the spire set on the plinth would do nothing.
    {"EventGivenTwice",
     kFirstPlace,
     "    outcrop_first = \"ActivateSound('outcrop_ambience')\",\n",
     "    outcrop_first = \"ActivateSound('outcrop_ambience')\",\n    place_spire = \"\",\n",
     {"scripts/locations/location01.lua:166: the key 'place_spire' is given twice in the braces of events "
      "(first "
      "at line 157); Lua keeps the last, so what line 157 gives it is lost"},
     "'place_spire' is given twice"},
    // The spire's picture misnamed: its halves are found, and it shows
    // nothing in the strip. Said as the place is built, and not again as the
    // strip takes it.
    {"InventoryPictureMisnamed",
     kFirstPlace,
     "image = img .. \"amberspire.xml\", imagemask",
     "image = img .. \"amberspyre.xml\", imagemask",
     {"scripts/locations/location01.lua:110: inventory 'amberspire': its picture "
      "images/location01/amberspyre.xml is "
      "missing; it shows nothing in the strip and cannot be taken from it"},
     "amberspyre.xml"},
    // The gift's conversation misspelled: said as the place is built, not
    // once the spire is set, when the gift would be lost.
    {"GiftConversationMisspelled",
     kFirstPlace,
     "'ysolde_gift_3', 'magic_earth')",
     "'ysolde_gfit_3', 'magic_earth')",
     {"scripts/locations/location01.lua:163: events.gift_magic, ShowMagicConversation names the conversation "
      "'ysolde_gfit_3', which is not among gameplayinstructions.conversations; no dialog shows and no magic "
      "is "
      "given"},
     "ysolde_gfit_3"},
    // A magic sent flying under a name that is none.
    {"ActivatedMagicMisspelled",
     kFirstPlace,
     "start = \"ActivateScene('greengrotto');",
     "start = \"ActivateMagic('magic_eart', 10, 10); ActivateScene('greengrotto');",
     {"scripts/locations/location01.lua:144: events.start, ActivateMagic names the magic 'magic_eart', which "
      "is "
      "none "
      "of magic_earth, magic_air, magic_water, magic_fire, magic_aether; nothing flies"},
     "magic_eart"},
    // The cavern's goal under a label the string table lacks.
    {"JournalEntryMisspelled",
     kFirstPlace,
     "ActivateJournalEntry('loc01_journal_spire'); ShowConversation('ysolde_call_1')",
     "ActivateJournalEntry('loc01_journal_spier'); ShowConversation('ysolde_call_1')",
     {"scripts/locations/location01.lua:147: events.cavern_first, ActivateJournalEntry names the text "
      "'loc01_journal_spier', which is no text of the string table; the goals page shows ##### for it"},
     "loc01_journal_spier"},
    // The welcome starts the grotto's ambience, whose file is gone.
    {"FirstEventSoundFileMissing",
     "audio/35.ogg",
     "",
     "",
     {"scripts/locations/location01.lua:43: scene 'greengrotto', sound 'grotto_ambience', sounds[1] names "
      "the "
      "sound 'loc01_grotto' (id 35 of audio/snd.txt), which has no file audio/35.ogg or audio/35.spx; "
      "nothing "
      "plays for it"},
     "loc01_grotto"},
};

class PlaceBuildMistakesGlTest : public WithMistake<Location01Walk>,
                                 public ::testing::WithParamInterface<Mistake> {
protected:
    void SetUp() override {
        Location01Walk::SetUp();
        if (HasFatalFailure()) return;
        VO50::RegisterOggSource();
        zvlib::AudioManager::Create();
        ASSERT_NO_FATAL_FAILURE(MakeTheMistake(GetParam()));
        if (std::string(GetParam().what) == "FirstEventSoundFileMissing") {
            // The ambience started by the place's first event.
            std::string text = ReadAll(AssetsFolder() / kFirstPlace);
            const std::string from = "start = \"ActivateScene('greengrotto');";
            text.replace(text.find(from), from.size(), from + " ActivateSound('grotto_ambience');");
            ChangeScript(kFirstPlace, text);
        }
    }
    void TearDown() override {
        WithMistake<Location01Walk>::TearDown();
        zvlib::AudioManager::Destroy();
    }
};

// The event each case's mistake lies in, run as the content runs it once
// the cavern is in play ("gift": the magic dialog shown and its button
// pressed): what it says at run time adds no line.
const std::map<std::string, std::string> kEventRun = {
    {"InfoBoxConversationMisspelled", "plinth_empty"},
    {"InfoBoxInTheLibrarysOrder", "plinth_empty"},
    {"MaskMissing", "enter_chamber"},
    {"MagicLeftOut", "gift"},
    {"GiftMagicMisspelled", "gift"},
    {"GiftSpeakerMisspelled", "gift"},
    {"EventNameUnquotedInACall", "go_outcropping"},
    {"GiftConversationMisspelled", "gift_magic"},
    {"InventoryPictureMisnamed", "take"},
    {"JournalEntryMisspelled", "journal"},
};

TEST_P(PlaceBuildMistakesGlTest, TheMistakeIsSaidOnceBeforeTheFirstClickAndThePlacePlays) {
    const Mistake& m = GetParam();
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(HearTheWelcome());
    ExpectSaidOnce(m, NewLog());
    ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
    ExpectSaidOnce(m, NewLog());
    const auto run = kEventRun.find(m.what);
    if (run == kEventRun.end()) return;
    const bool gift = run->second == "gift";
    if (run->second == "take" || run->second == "journal") {
        // The goals page shows the cavern's goal; the first half found, the
        // spire comes to the strip.
        ASSERT_NO_FATAL_FAILURE(OpenAndCloseTheJournal());
        if (run->second == "take") {
            ASSERT_TRUE(AwaitTutorial("tutorial_item"));
            ASSERT_TRUE(ClickItem("amberspire_1"));
        }
    } else {
        ASSERT_TRUE(AwaitPlay("play in the cavern"));
        gp->ActivateEvent(gift ? "gift_magic" : run->second.c_str());
    }
    if (gift) {
        ASSERT_NO_FATAL_FAILURE(AwaitTheMagicDialog());
        ASSERT_TRUE(ClickButton("pentagramdialogok"));
    }
    Frames(600);
    ExpectSaidOnce(m, NewLog());
}

INSTANTIATE_TEST_SUITE_P(Mistakes, PlaceBuildMistakesGlTest, ::testing::ValuesIn(kBuildMistakes),
                         [](const ::testing::TestParamInfo<Mistake>& info) { return info.param.what; });

}  // namespace
}  // namespace velmora::test

namespace velmora::test {
namespace {

// The spire's second half given a third part of the two-part spire: taken,
// it gave nothing, the spire could never be whole and the place never
// finished, and the half was saved as found. Said once as the place is
// built; a click leaves the half where it lies, the strip as it was, and
// the saved place still holds it. The first half still gives its part.
class ItemPartMistakeGlTest : public WithMistake<Location01Walk> {
protected:
    void PrepareRecord(PlayerDataRecord& record) override { record.tutorialsShown = 0xFFFFFFFFu; }
    void SetUp() override {
        Location01Walk::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(MakeTheMistake(kMistake));
    }
    // The half in the scene, as a player finds it: not taken, its click
    // still there.
    void ExpectTheSecondHalfInItsScene() {
        str scene;
        zvlib::GameplayItem* half = gp->FindItem("amberspire_2", scene);
        ASSERT_NE(half, nullptr);
        EXPECT_EQ(std::string(scene.CStr()), "crystalcavern");
        EXPECT_TRUE(half->HasFlag(GameplayEntity::kActive));
        EXPECT_TRUE(half->HasFlag(GameplayEntity::kPlaced));
        EXPECT_FALSE(half->HasFlag(GameplayEntity::kComplete));
        EXPECT_FALSE(half->HasFlag(GameplayEntity::kCollecting));
        EXPECT_TRUE(ItemPoint("amberspire_2").has_value());
    }
    const Mistake kMistake = {
        "ItemPartBeyondItsObject",
        kFirstPlace,
        "inventoryparts = { name == \"amberspire_1\" and 1 or 2 }",
        "inventoryparts = { name == \"amberspire_1\" and 1 or 3 }",
        {"scripts/locations/location01.lua:15: scene 'crystalcavern', item 'amberspire_2' "
         "brings part 3 (inventoryparts) of the inventory object 'amberspire', which has "
         "2 parts (partcount); the item stays where it is and cannot be taken"},
        "amberspire_2"};
};

TEST_F(ItemPartMistakeGlTest, TheHalfThatBringsNoPartOfItsObjectStaysWhereItLies) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ExpectSaidOnce(kMistake, NewLog());
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
    ASSERT_TRUE(AwaitConversationEnd("the spirit's call"));
    // Continued in the cavern: its first visit's hold is over.
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
    const size_t continued = Log().size();
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(InScene("crystalcavern")) << SceneName();
    ExpectSaidOnce(kMistake, Log().substr(continued));

    // The first half gives the first of the spire's two parts.
    zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
    ASSERT_NE(spire, nullptr);
    ASSERT_TRUE(Await("both halves shown", [&] {
        return ItemPoint("amberspire_1").has_value() && ItemPoint("amberspire_2").has_value();
    }));
    ASSERT_TRUE(AwaitConversationEnd("the lines on coming back"));
    ASSERT_TRUE(AwaitPlay("play in the cavern"));
    ASSERT_TRUE(ClickItem("amberspire_1"));
    ASSERT_TRUE(Await("the first half in the strip", [&] { return bool(spire->GetPartsFound()[0]); }));
    ASSERT_TRUE(AwaitPlay("play after the first half"));
    Frames(100);
    const std::vector<zvlib::GameplayInventory*> strip = Hud()->GetStrip();
    ASSERT_EQ(std::count(strip.begin(), strip.end(), spire), 1);

    // The second half, clicked twice: where it was, nothing given.
    for (int click = 1; click <= 2; ++click) {
        SCOPED_TRACE(click);
        ASSERT_TRUE(AwaitPlay("play before the second half"));
        ASSERT_TRUE(ClickItem("amberspire_2"));
        Frames(100);
        ASSERT_NO_FATAL_FAILURE(ExpectTheSecondHalfInItsScene());
        EXPECT_EQ(spire->GetPartsFound(), std::vector<bool>({true, false}));
        EXPECT_EQ(spire->GetPartsCounted(), 1);
        EXPECT_EQ(Hud()->GetStrip(), strip);
        EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    }
    const std::string log = Log().substr(continued);
    ExpectSaidOnce(kMistake, log);
    EXPECT_EQ(log.find("has no part"), std::string::npos) << log;

    // Left and continued again: the half is still there to be seen.
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(InScene("crystalcavern")) << SceneName();
    ASSERT_TRUE(Await("the second half shown", [&] { return ItemPoint("amberspire_2").has_value(); }));
    ASSERT_NO_FATAL_FAILURE(ExpectTheSecondHalfInItsScene());
    spire = gp->FindInventory("amberspire");
    ASSERT_NE(spire, nullptr);
    EXPECT_EQ(spire->GetPartsFound(), std::vector<bool>({true, false}));
}

// The spire without a partcount: its picture's four frames give it two
// parts. A second half that brings a third part is said once at its click,
// naming the file, the scene, the item and the part, and stays where it
// lies, the strip as it was, also once the place is left and continued; a
// second half that brings the second part is taken and says nothing.
struct PictureParts {
    const char* name;
    const char* secondParts;
    bool lacking;
};

class ItemPartByPictureGlTest : public WithMistake<Location01Walk>,
                                public ::testing::WithParamInterface<PictureParts> {
protected:
    void PrepareRecord(PlayerDataRecord& record) override { record.tutorialsShown = 0xFFFFFFFFu; }
    void SetUp() override {
        Location01Walk::SetUp();
        if (HasFatalFailure()) return;
        // Both changes are made to the one script.
        ASSERT_NO_FATAL_FAILURE(
            ChangeFirstPlace({{"partcount = 2, event = \"spire_whole\"", "event = \"spire_whole\""},
                              {"inventoryparts = { name == \"amberspire_1\" and 1 or 2 }",
                               std::string("inventoryparts = { name == \"amberspire_1\" and 1 or ") +
                                   GetParam().secondParts + " }"}}));
    }
    static constexpr const char* kLine =
        "scripts/locations/location01.lua: scene 'crystalcavern', item 'amberspire_2' brings part 3 "
        "(inventoryparts) of the inventory object 'amberspire', which has 2 parts by its picture "
        "images/location01/amberspire.xml (no partcount); the item stays where it is and cannot be taken";
};

TEST_P(ItemPartByPictureGlTest, AHalfThatBringsAPartItsPictureLacksStaysWhereItLies) {
    const bool lacking = GetParam().lacking;
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
    ASSERT_TRUE(AwaitConversationEnd("the spirit's call"));
    ASSERT_TRUE(AwaitPlay("play in the cavern"));
    // Nothing is known of the parts before the picture is read.
    EXPECT_EQ(LinesWith(NewLog(), "(inventoryparts)"), 0u) << NewLog();
    zvlib::GameplayInventory* spire = gp->FindInventory("amberspire");
    ASSERT_NE(spire, nullptr);
    ASSERT_TRUE(Await("both halves shown", [&] {
        return ItemPoint("amberspire_1").has_value() && ItemPoint("amberspire_2").has_value();
    }));
    // Every line of the cavern read out (they come one after another).
    Frames(50);
    ASSERT_TRUE(AwaitOn("crystalcavern"));
    ASSERT_TRUE(ClickItem("amberspire_1"));
    ASSERT_TRUE(Await("the first half in the strip",
                      [&] { return spire->GetPartsFound().size() == 2u && spire->GetPartsFound()[0]; }));
    ASSERT_TRUE(AwaitPlay("play after the first half"));
    Frames(100);
    const std::vector<zvlib::GameplayInventory*> strip = Hud()->GetStrip();
    for (int click = 1; click <= (lacking ? 2 : 1); ++click) {
        SCOPED_TRACE(click);
        ASSERT_TRUE(AwaitOn("crystalcavern"));
        ASSERT_TRUE(ClickItem("amberspire_2"));
        Frames(100);
    }
    str scene;
    zvlib::GameplayItem* half = gp->FindItem("amberspire_2", scene);
    ASSERT_NE(half, nullptr);
    const std::string log = NewLog();
    EXPECT_EQ(log.find("has no part"), std::string::npos) << log;
    if (!lacking) {
        EXPECT_EQ(spire->GetPartsFound(), std::vector<bool>({true, true}));
        EXPECT_TRUE(half->HasFlag(GameplayEntity::kComplete));
        EXPECT_EQ(LinesWith(log, "(inventoryparts)"), 0u) << log;
        return;
    }
    EXPECT_EQ(LinesWith(log, kLine), 1u) << log;
    EXPECT_EQ(LinesWith(log, "(inventoryparts)"), 1u) << log;
    EXPECT_EQ(spire->GetPartsFound(), std::vector<bool>({true, false}));
    EXPECT_EQ(spire->GetPartsCounted(), 1);
    EXPECT_EQ(Hud()->GetStrip(), strip);
    EXPECT_TRUE(half->HasFlag(GameplayEntity::kActive));
    EXPECT_FALSE(half->HasFlag(GameplayEntity::kComplete));
    EXPECT_FALSE(half->HasFlag(GameplayEntity::kCollecting));
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);

    // Left and continued: the half is still there to be seen and clicked.
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(InScene("crystalcavern")) << SceneName();
    ASSERT_TRUE(Await("the second half shown", [&] { return ItemPoint("amberspire_2").has_value(); }));
    half = gp->FindItem("amberspire_2", scene);
    ASSERT_NE(half, nullptr);
    EXPECT_FALSE(half->HasFlag(GameplayEntity::kComplete));
    spire = gp->FindInventory("amberspire");
    ASSERT_NE(spire, nullptr);
    EXPECT_EQ(spire->GetPartsFound(), std::vector<bool>({true, false}));
}

const PictureParts kPictureParts[] = {
    {"APartThePictureLacks", "3", true},
    {"APartThePictureHas", "2", false},
};
INSTANTIATE_TEST_SUITE_P(Mistakes, ItemPartByPictureGlTest, ::testing::ValuesIn(kPictureParts),
                         [](const ::testing::TestParamInfo<PictureParts>& info) { return info.param.name; });

// A puzzle that cannot be solved by clicks, in the second place: said once
// as the place is built, naming the file and the key.
const Mistake kPuzzleBuildMistakes[] = {
    // The grimoire's pattern asks for a sign no area of the vault gives.
    {"GrimoireSignMisspelled",
     "scripts/minigames/grimoire.lua",
     "pattern = { \"sym_moon\",",
     "pattern = { \"sym_moom\",",
     {"Puzzle scene grimoire, described in scripts/minigames/grimoire.lua: grimoirepuzzle.pattern names the "
      "sign 'sym_moom', which is no symbol area of the scene (grimoirepuzzle.areas); the book never opens"},
     "sym_moom"},
    // A second pattern left below the first (an edited copy): Lua keeps the
    // copy, and the order the author meant no longer opens the book. Said
    // with the description's file and both lines.
    {"GrimoirePatternGivenTwice",
     "scripts/minigames/grimoire.lua",
     "  textdisplaydelay = 900,\n",
     "  textdisplaydelay = 900,\n  pattern = { \"sym_sun\", \"sym_moon\", \"sym_star\", \"sym_flame\", "
     "\"sym_eye\" },\n",
     {"scripts/minigames/grimoire.lua:35: the key 'pattern' is given twice in the braces of grimoirepuzzle "
      "(first at line 33); Lua keeps the last, so what line 33 gives it is lost"},
     "'pattern' is given twice"},
    // The grimoire's kind misspelled: the vault would be a plain scene.
    {"PuzzleKindMisspelled",
     "scripts/locations/location02.lua",
     "grimoire = \"grimoirescene\"",
     "grimoire = \"grimoirescen\"",
     {"scripts/locations/location02.lua:235: minigames.grimoire names the puzzle kind 'grimoirescen', which "
      "is "
      "none of crystalpuzzlescene, cloudgatheringscene, fivehornsscene, firealtar, planetaryscene, "
      "healingritualscene, grimoirescene, wayofmagicscene; scene 'grimoire' is built as a plain scene and "
      "its puzzle never plays"},
     "grimoirescen'"},
    // The grimoire's scene misspelled as the kind's key.
    {"PuzzleSceneMisspelled",
     "scripts/locations/location02.lua",
     "grimoire = \"grimoirescene\"",
     "grimoir = \"grimoirescene\"",
     {"scripts/locations/location02.lua:235: minigames.grimoir names the scene 'grimoir', which is not among "
      "gameplayinstructions.scenes; no scene is a puzzle of kind 'grimoirescene' for it"},
     "grimoir'"},
};

class PuzzleBuildMistakesGlTest : public WithMistake<Location02Walk>,
                                  public ::testing::WithParamInterface<Mistake> {
protected:
    void SetUp() override {
        Location02Walk::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(MakeTheMistake(GetParam()));
    }
};

TEST_P(PuzzleBuildMistakesGlTest, TheMistakeIsSaidOnceAsThePlaceIsBuilt) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ExpectSaidOnce(GetParam(), NewLog());
    Frames(100);
    ExpectSaidOnce(GetParam(), NewLog());
}

INSTANTIATE_TEST_SUITE_P(Mistakes, PuzzleBuildMistakesGlTest, ::testing::ValuesIn(kPuzzleBuildMistakes),
                         [](const ::testing::TestParamInfo<Mistake>& info) { return info.param.what; });

// Correct places written with Lua's common idioms, each made in the first
// place (the first text replaced, or put at its top), and a helper script
// it loads: opened, left and opened again in one run, as the front end
// opens a place, none says a line of its scripts.
struct Idiom {
    const char* what;
    const char* from;  // empty: the place's first line
    const char* to;
    const char* helper;  // the helper script's text, or empty
};

const char* const kHelper = "scripts/locations/location01_helper.lua";

const Idiom kIdioms[] = {
    {"ATableTheHelperKeeps", "", "dofile('scripts/locations/location01_helper.lua')\n",
     "Loc01 = Loc01 or {}\nLoc01.visits = (Loc01.visits or 0) + 1\n"},
    {"ATableThePlaceKeeps", "", "Loc01 = Loc01 or {}\nLoc01.visits = (Loc01.visits or 0) + 1\n", ""},
    {"AFirstLoadFlag", "", "if not loaded then loaded = true end\n", ""},
    {"ATableThroughG", "", "_G.Data = _G.Data or { visits = 0 }\n_G.Data.visits = _G.Data.visits + 1\n", ""},
    {"ThroughALocalG", "", "local G = _G\nif not G.seen then G.seen = 1 end\n", ""},
    // Nil on purpose, then read: on the second visit the store finds the
    // global there already.
    {"ANilOnPurpose", "", "count = nil\nif count == nil then count = 0 end\ncount = count + 1\n", ""},
    {"SetByTheHelperAfterTheRead", "",
     "local first = not seenBefore\ndofile('scripts/locations/location01_helper.lua')\n",
     "seenBefore = true\n"},
    {"SetInAFunctionCalledLater", "",
     "local function mark() marked = true end\nif not marked then mark() end\n", ""},
    {"SetThroughRawset", "",
     "if rawget(_G, 'built') == nil then rawset(_G, 'built', 1) end\nlocal b = built\n", ""},
    // The events' code: a flag of their own, a global one sets that
    // another reads, a local, a name in quotes.
    {"EventsFlags", "    location_done = \"CompleteLocation()\",\n",
     "    location_done = \"CompleteLocation()\",\n"
     "    counted = \"if not seen then seen = true end\",\n"
     "    mark_done = \"gDone = true\",\n"
     "    if_done = \"if gDone then ShowScene('greengrotto') end\",\n"
     "    by_local = \"local scene = 'greengrotto'; ShowScene(scene)\",\n",
     ""},
    {"AnEventsFunction", "    location_done = \"CompleteLocation()\",\n",
     "    location_done = \"CompleteLocation()\",\n"
     "    define = \"function GoHome() ShowScene('greengrotto') end\",\n"
     "    use = \"if GoHome then GoHome() end\",\n",
     ""},
    // A hook for a later file or a test, set nowhere: its default is read.
    {"ADefaultForAHook", "", "local folder = Loc01ImageFolder or 'images/location01/'\n", ""},
    {"AnEventsDefault", "    location_done = \"CompleteLocation()\",\n",
     "    location_done = \"CompleteLocation()\",\n"
     "    hook = \"local scene = Loc01Scene or 'greengrotto'; ShowScene(scene)\",\n",
     ""},
    // Set by code that has not run when it is read: a function of the
    // place's that the game calls later, an event run on a later click.
    {"SetInAFunctionNotYetRun", "",
     "function Loc01Remember(scene) Loc01LastScene = scene end\nLoc01Visits = { last = Loc01LastScene }\n",
     ""},
    {"AnEventsValueSetByAnother", "    location_done = \"CompleteLocation()\",\n",
     "    location_done = \"CompleteLocation()\",\n"
     "    pick = \"gLoc01Scene = 'greengrotto'\",\n"
     "    go = \"ShowScene(gLoc01Scene)\",\n",
     ""},
    // A helper the first event makes, and the restore event as well.
    {"AHelperTheRestoreEventMakesToo", "-- The tutorial pop-ups of the first location",
     "local events = gameplayinstructions.events\n"
     "local helper = \"function Loc01Back() ShowScene('greengrotto') end; \"\n"
     "events.start = helper .. events.start\n"
     "events.restored = helper .. events.restored\n"
     "events.back_to_grotto = \"Loc01Back()\"\n"
     "-- The tutorial pop-ups of the first location",
     ""},
};

class CorrectIdiomsGlTest : public WithMistake<Location01Walk>, public ::testing::WithParamInterface<Idiom> {
protected:
    void SetUp() override {
        Location01Walk::SetUp();
        if (HasFatalFailure()) return;
        const Idiom& idiom = GetParam();
        std::string text = ReadAll(AssetsFolder() / kFirstPlace);
        if (*idiom.from == 0) {
            text = idiom.to + text;
        } else {
            const size_t at = text.find(idiom.from);
            ASSERT_NE(at, std::string::npos) << idiom.from;
            text.replace(at, std::strlen(idiom.from), idiom.to);
        }
        ChangeScript(kFirstPlace, text);
        if (*idiom.helper != 0) ChangeScript(kHelper, idiom.helper);
    }
};

TEST_P(CorrectIdiomsGlTest, SayNothingOnAnyVisit) {
    for (int visit = 1; visit <= 2; ++visit) {
        SCOPED_TRACE(visit);
        const size_t before = Log().size();
        ASSERT_NE(OpenFirstLocation(), nullptr);
        ASSERT_TRUE(AwaitConversationEnd("the welcome"));
        Frames(20);
        const std::string log = Log().substr(before);
        EXPECT_EQ(LinesWith(log, "scripts/locations/location01"), 0u) << log;
        EXPECT_EQ(LinesWith(log, "global '"), 0u) << log;
        ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
    }
}

INSTANTIATE_TEST_SUITE_P(Idioms, CorrectIdiomsGlTest, ::testing::ValuesIn(kIdioms),
                         [](const ::testing::TestParamInfo<Idiom>& info) { return info.param.what; });

// What the checks of a place's tables and items say, none of which a
// shipped place may.
const char* const kTableChecks[] = {"which is none of the keys", "wholly outside the scene's",
                                    "inventory has two objects"};

// A walk with the program's audio manager over the sound list of assets/,
// so that the sounds a place names are looked up as the game's are.
template <class Walk>
class WithSoundList : public Walk {
protected:
    void SetUp() override {
        Walk::SetUp();
        if (this->HasFatalFailure()) return;
        VO50::RegisterOggSource();
        zvlib::AudioManager::Create();
    }
    void TearDown() override {
        Walk::TearDown();
        zvlib::AudioManager::Destroy();
    }
};

// The second place as shipped: its puzzles' kinds, the grimoire's pattern,
// its tables' keys, the files they name and its items' places say nothing
// (its script run as the program runs it, through DoPlaceScript, as in
// every walk).
class ShippedSecondPlaceGlTest : public WithSoundList<Location02Walk> {};

TEST_F(ShippedSecondPlaceGlTest, ItsPuzzlesKindsAndTheGrimoiresPatternSayNothing) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    Frames(100);
    const std::string log = NewLog();
    for (const char* said : kTableChecks) EXPECT_EQ(log.find(said), std::string::npos) << said << "\n" << log;
    // Nothing of its tables, the names they give, nor its script's reads.
    EXPECT_EQ(LinesWith(log, "scripts/locations/location02.lua"), 0u) << log;
    for (const char* said : {"minigames.", "grimoirepuzzle.", "Puzzle scene", "is given twice"})
        EXPECT_EQ(log.find(said), std::string::npos) << said << "\n" << log;
    EXPECT_NE(dynamic_cast<GrimoireScene*>(gp->FindScene("grimoire")), nullptr);
}

// The first place as shipped: its tables' keys, the files they name and its
// items' places say nothing (its script run through DoPlaceScript, as in
// every walk).
class ShippedFirstPlaceGlTest : public WithSoundList<Location01Walk> {};

TEST_F(ShippedFirstPlaceGlTest, ItsTablesKeysAndItsItemsPlacesSayNothing) {
    ASSERT_NE(OpenFirstLocation(), nullptr);
    Frames(100);
    const std::string log = NewLog();
    for (const char* said : kTableChecks) EXPECT_EQ(log.find(said), std::string::npos) << said << "\n" << log;
    // Nothing of its tables, the names they give, nor its script's reads.
    EXPECT_EQ(LinesWith(log, "scripts/locations/location01.lua"), 0u) << log;
}

// Content that asks the program to quit (an area without its events, a
// sound without its list): the program closes as the place is built, so
// the walk ends there too, naming the line that asked, and does not play on
// to its end. The line before it names the file, the scene and the key.
struct QuitMistake {
    Mistake mistake;
    const char* placeLine;
    const char* error;
};

const QuitMistake kQuitMistakes[] = {
    {{"AreaWithoutEvents",
      kFirstPlace,
      "{ isportal = true, events = { default = \"enter_cavern\" } }",
      "{ isportal = true }",
      {},
      ""},
     "scripts/locations/location01.lua:56: scene 'greengrotto', area 'cavernenter' has no events table; the "
     "game "
     "ends",
     "ERROR:No events table for area cavernenter.   FILE:gameplayarea LINE:48"},
    {{"SceneSoundWithoutList",
      kFirstPlace,
      "{ name = \"spireplace\", sounds = { \"loc01_spireplace\" } }",
      "{ name = \"spireplace\" }",
      {},
      ""},
     "scripts/locations/location01.lua:87: scene 'crystalpuzzle', sound 'spireplace' has no sounds list (the "
     "names "
     "of audio/snd.txt it plays); the game ends",
     "ERROR:No sound files for SoundEffect   FILE:soundeffect LINE:31"},
};

class QuitMistakeGlTest : public WithMistake<Location01Walk>,
                          public ::testing::WithParamInterface<QuitMistake> {
protected:
    void SetUp() override {
        Location01Walk::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(MakeTheMistake(GetParam().mistake));
        quitExpected = true;
    }
};

TEST_P(QuitMistakeGlTest, TheWalkEndsWhereTheContentAsksToQuitNamingTheLine) {
    const QuitMistake& q = GetParam();
    EXPECT_NONFATAL_FAILURE(
        OpenFirstLocation(),
        std::string("the content asked the program to quit, which closes here, before the first "
                    "scene in play: ") +
            q.error);
    const ::testing::AssertionResult click = ClickArea("cavernexit");
    EXPECT_FALSE(click);
    EXPECT_NE(
        std::string(click.message()).find(std::string("before a click on area 'cavernexit': ") + q.error),
        std::string::npos)
        << click.message();
    // The place's own line comes first, once, and names what the error
    // line does not.
    const std::string log = NewLog();
    EXPECT_EQ(LinesWith(log, q.placeLine), 1u) << log;
    EXPECT_LT(log.find(q.placeLine), log.find(q.error)) << log;
}

INSTANTIATE_TEST_SUITE_P(Mistakes, QuitMistakeGlTest, ::testing::ValuesIn(kQuitMistakes),
                         [](const ::testing::TestParamInfo<QuitMistake>& info) {
                             return info.param.mistake.what;
                         });

// A global that the first place's first event sets and the cave mouth's
// event reads, the place played from a new game, left for the menu (saved)
// and continued (restored): the continued place runs its restore event in
// place of the first, so what only the first event sets is nil there and
// the cave mouth no longer opens. Said as the place is built, naming the
// event that reads it; when the restore event sets it too nothing is said
// and the cave mouth opens after the Continue as before.
struct FirstEventCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> changes;  // made in the first place's script
    const char* global;                                        // the global's name
    const char* said;                                          // the line each build says, or empty
    const char* clickSays;  // what the cave mouth's click says after the Continue
};

const std::pair<std::string, std::string> kHelperInTheFirstEvent = {
    "start = \"ActivateScene('greengrotto');",
    "start = \"function Loc01Enter() ShowSceneZoom('crystalcavern') end; ActivateScene('greengrotto');"};
const std::pair<std::string, std::string> kHelperCalled = {
    "enter_cavern = \"ShowSceneZoom('crystalcavern')\"", "enter_cavern = \"Loc01Enter()\""};

const FirstEventCase kFirstEventCases[] = {
    {"AHelperOnlyTheFirstEventMakes",
     {kHelperInTheFirstEvent, kHelperCalled},
     "Loc01Enter",
     "scripts/locations/location01.lua:146: events.enter_cavern calls the global 'Loc01Enter', which only "
     "the "
     "first event (events.start) sets: a place continued from its save does not run that event, so there no "
     "function has that name and the event stops there as it runs (the restore event, restore_event, can set "
     "it too)",
     "events.enter_cavern:1: attempt to call global 'Loc01Enter' (a nil value)"},
    {"AFlagOnlyTheFirstEventSets",
     {{"start = \"ActivateScene('greengrotto');",
       "start = \"gLoc01Open = true; ActivateScene('greengrotto');"},
      {"enter_cavern = \"ShowSceneZoom('crystalcavern')\"",
       "enter_cavern = \"if gLoc01Open then ShowSceneZoom('crystalcavern') end\""}},
     "gLoc01Open",
     "scripts/locations/location01.lua:146: events.enter_cavern reads the global 'gLoc01Open', which only "
     "the "
     "first event (events.start) sets: a place continued from its save does not run that event, so there it "
     "reads as nil (the restore event, restore_event, can set it too)",
     ""},
    {"AHelperTheRestoreEventMakesToo",
     {kHelperInTheFirstEvent,
      kHelperCalled,
      {"restored = \"if IsSceneActive('crystalcavern')",
       "restored = \"function Loc01Enter() ShowSceneZoom('crystalcavern') end; if "
       "IsSceneActive('crystalcavern')"}},
     "Loc01Enter",
     "",
     ""},
};

class FirstEventAfterContinueGlTest : public WithMistake<Location01Walk>,
                                      public ::testing::WithParamInterface<FirstEventCase> {
protected:
    // No tutorial stands between the player and the cave mouth.
    void PrepareRecord(PlayerDataRecord& record) override { record.tutorialsShown = 0xFFFFFFFFu; }
    void SetUp() override {
        Location01Walk::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(ChangeFirstPlace(GetParam().changes));
    }
    // The line said once by the build just made, and no other line naming
    // the global.
    void ExpectTheBuildsLine(const std::string& log) {
        const FirstEventCase& c = GetParam();
        if (*c.said == 0) {
            EXPECT_EQ(LinesWith(log, c.global), 0u) << log;
            return;
        }
        EXPECT_EQ(LinesWith(log, c.said), 1u) << c.said << "\n" << log;
        EXPECT_EQ(LinesWith(log, c.global), 1u) << log;
    }
};

TEST_P(FirstEventAfterContinueGlTest, IsSaidAsThePlaceIsBuiltUnlessTheRestoreEventSetsItToo) {
    const FirstEventCase& c = GetParam();
    // A new game: the first event runs, and the cave mouth opens.
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ExpectTheBuildsLine(NewLog());
    ASSERT_TRUE(AwaitConversationEnd("the welcome"));
    ASSERT_NO_FATAL_FAILURE(EnterTheCavern());
    ASSERT_TRUE(
        Await("the spirit's call", [&] { return ConversationState() != ConversationController::kIdle; }));
    ASSERT_TRUE(AwaitOn("crystalcavern"));
    ASSERT_TRUE(ClickArea("cavernexit"));
    ASSERT_TRUE(AwaitScene("greengrotto"));

    // Main menu, then Continue: the place comes back in the grotto.
    const size_t left = Log().size();
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
    ASSERT_NE(OpenFirstLocation(), nullptr);
    ASSERT_TRUE(InScene("greengrotto")) << SceneName();
    ExpectTheBuildsLine(Log().substr(left));

    // The cave mouth again.
    ASSERT_TRUE(AwaitOn("greengrotto"));
    const size_t clicked = Log().size();
    ASSERT_TRUE(ClickArea("cavernenter"));
    if (*c.said == 0) {
        ASSERT_TRUE(AwaitScene("crystalcavern"));
        EXPECT_EQ(LinesWith(NewLog(), c.global), 0u) << NewLog();
    } else {
        // What the line foretold: the click opens nothing.
        Frames(300);
        EXPECT_TRUE(InScene("greengrotto")) << SceneName();
        const std::string said = Log().substr(clicked);
        if (*c.clickSays != 0)
            EXPECT_EQ(LinesWith(said, c.clickSays), 1u) << said;
        else
            EXPECT_EQ(LinesWith(said, "scripts/locations/location01.lua"), 0u) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(Continue, FirstEventAfterContinueGlTest, ::testing::ValuesIn(kFirstEventCases),
                         [](const ::testing::TestParamInfo<FirstEventCase>& info) {
                             return info.param.what;
                         });

}  // namespace
}  // namespace velmora::test
