// The second location played by clicks alone to its end, as a player who
// has finished the first meets it: the moon key's pieces, the horns, the
// clouds, the crystals, the fire altar, the orrery, the grimoire and the
// healing rite played by the puzzle players' clicks; each new magic taken
// from the spirit's dialog and charged on the journal's board, painted in
// every owned colour; the magics cast on the altar, the grotto and the
// brazier; the stones set on the way of magic and the earth cast on it, the
// farewell and the location's end. After the horns the player leaves for
// the menu and a new play window carries on from the saved state.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/puzzles/PuzzleScene.h"
#include "lib/adventure/Conversation.h"
#include "tests/game/play/Location02Walk.h"

namespace velmora::test {
namespace {

using namespace VO50;

// Pixels of the rectangle that pass the test.
template <class Test>
int Count(const std::vector<uint32_t>& px, int x0, int y0, int x1, int y1, Test test) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (test(px[size_t(y) * 1024 + size_t(x)] & 0xFFFFFFu)) ++n;
    return n;
}

// The magic dialog's dark panel below the spirit's words.
bool Panel(uint32_t p) {
    const int r = Channel(p, 16), g = Channel(p, 8), b = Channel(p, 0);
    return r < 70 && r >= g && g >= b;
}

class Location02WalkGlTest : public Location02Walk {
protected:
    static void Shot(const std::vector<uint32_t>& px, const std::string& name) {
        if (const char* folder = std::getenv("ZV_PLAY_SHOTS"))
            zvlib::test::WriteScreenPng(px, kW, kH, std::string(folder) + "/" + name + ".png");
    }
    // The dialog's dark panel under the spirit's words, the scene darkened
    // round it.
    void SeeTheMagicDialog(unsigned bit) override {
        const std::vector<uint32_t> px = Screen();
        Shot(px, "walk2_magic" + std::to_string(bit));
        EXPECT_GT(Count(px, 560, 400, 790, 420, Panel), 230 * 20 * 8 / 10) << "magic " << bit;
        ++dialogsSeen;
    }
    // The grimoire's book lies open over the whole vault, once the
    // spirit's words over it (and the band they are read on) have gone.
    void SeeTheSolvedPuzzle(const char* scene) override {
        if (std::string(scene) != "grimoire") return;
        Frames(30);
        ASSERT_TRUE(Await(
            "the words over the book gone",
            [&] { return ConversationState() == ConversationController::kIdle; }, 3000));
        const std::vector<uint32_t> px = Screen();
        Shot(px, "walk2_grimoire");
        const Picture book = DecodeAsset("images/puzzles/grimoire/openbook.jpg");
        ASSERT_EQ(book.width, 1024u);
        int same = 0, all = 0;
        for (int y = 100; y < 600; y += 4)
            for (int x = 120; x < 900; x += 4, ++all)
                same += Distance(px[size_t(y) * 1024 + size_t(x)], book.At(uint32_t(x), uint32_t(y))) < 24;
        EXPECT_GT(same, all * 9 / 10);
        bookSeen = true;
    }
    // The lit star's own pixels: where its picture covers the way, the
    // screen comes nearer its colour once the star is lit.
    void SeeTheStar(bool lit) override {
        const std::vector<uint32_t> px = Screen();
        Shot(px, lit ? "walk2_starlit" : "walk2_stardark");
        if (!lit) {
            dark = px;
            return;
        }
        ASSERT_EQ(dark.size(), px.size());
        const Picture star = DecodeAsset("images/location02/waylit.png");
        ASSERT_GT(star.width, 0u);
        int nearer = 0, covered = 0;
        for (uint32_t y = 0; y < star.height; y += 2)
            for (uint32_t x = 0; x < star.width; x += 2) {
                const uint32_t p = star.At(x, y);
                if ((p >> 24) < 160) continue;
                const size_t at = size_t(90 + y) * 1024 + size_t(232 + x);
                if (232 + x >= 1024 || 90 + y >= 600) continue;
                ++covered;
                nearer += Distance(px[at], p) + 8 < Distance(dark[at], p);
            }
        ASSERT_GT(covered, 200);
        starLit = double(nearer) / double(covered);
    }

    std::vector<uint32_t> dark;
    int dialogsSeen = 0;
    bool bookSeen = false;
    double starLit = -1;
};

TEST_F(Location02WalkGlTest, APlayerWalksTheSecondLocationToItsEndWithASaveAndRestoreOnTheWay) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(InScene("whisperingwood"));
    ASSERT_NE(Key(), nullptr);

    ASSERT_NO_FATAL_FAILURE(TakeTheCrescent());
    ASSERT_NO_FATAL_FAILURE(TakeTheShaftOnTheRidge());
    ASSERT_NO_FATAL_FAILURE(PlayTheHorns());
    EXPECT_FALSE(Active("hornaltar"));
    EXPECT_TRUE(LayerOn("hornsawake"));

    // --- leave for the menu and come back ---
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu());
    ASSERT_NE(OpenSecondLocation(), nullptr);
    zvlib::GameplayInventory* key = Key();
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(InScene("windridge")) << SceneName() << NewLog();
    ASSERT_EQ(key->GetPartsFound().size(), 3u);
    EXPECT_TRUE(key->GetPartsFound()[0]);
    EXPECT_TRUE(key->GetPartsFound()[1]);
    EXPECT_FALSE(key->GetPartsFound()[2]);
    EXPECT_FALSE(Active("hornaltar"));
    EXPECT_TRUE(LayerOn("hornsawake"));

    // The air stone where the horns woke the wind; Ysolde's three lines,
    // then her dialog gives the air magic.
    ASSERT_NO_FATAL_FAILURE(TakeTheAirStone());
    // The new magic leaves every magic uncharged until the board is solved
    // with both colours.
    EXPECT_EQ(Hud()->GetChargedMask(), 0u);
    ASSERT_NO_FATAL_FAILURE(ChargeTheNewMagic());
    EXPECT_EQ(Hud()->GetChargedMask(), kEarth | kAir);

    ASSERT_NO_FATAL_FAILURE(GatherTheClouds());
    EXPECT_TRUE(Complete("cloudaltar"));
    EXPECT_TRUE(LayerOn("altarclouds"));
    EXPECT_FALSE(Active("skyenter"));
    EXPECT_TRUE(LayerOn("tarnfilled"));

    ASSERT_NO_FATAL_FAILURE(TakeTheKeyBitAndTheWaterStone());
    EXPECT_EQ(data->record.magicsOwned, kEarth | kAir | kWater);
    ASSERT_NO_FATAL_FAILURE(ChargeTheNewMagic());
    EXPECT_EQ(Hud()->GetChargedMask(), kEarth | kAir | kWater);

    ASSERT_NO_FATAL_FAILURE(OpenTheTowerDoor());
    EXPECT_TRUE(LayerOn("moonkeyplaced"));
    EXPECT_FALSE(Active("towerdoor"));

    ASSERT_NO_FATAL_FAILURE(WakeTheCrystals());
    EXPECT_TRUE(Complete("grottomouth"));
    EXPECT_FALSE(Active("grottoenter"));
    EXPECT_TRUE(Active("firealtarenter"));
    for (const char* colour : {"green", "white", "blue", "red", "yellow"})
        EXPECT_TRUE(LayerOn(("placed_" + std::string(colour)).c_str())) << colour;

    ASSERT_NO_FATAL_FAILURE(LightTheFireAltar());
    EXPECT_EQ(data->record.magicsOwned, kEarth | kAir | kWater | kFire);
    for (const char* gem : {"obsidian", "topaz", "fireopal"})
        EXPECT_TRUE(LayerOn(("gem_" + std::string(gem)).c_str())) << gem;
    ASSERT_NO_FATAL_FAILURE(ChargeTheNewMagic());
    EXPECT_EQ(Hud()->GetChargedMask(), kEarth | kAir | kWater | kFire);

    ASSERT_NO_FATAL_FAILURE(TurnTheOrrery());
    EXPECT_TRUE(Complete("brazier"));
    EXPECT_TRUE(LayerOn("brazierlit"));
    EXPECT_FALSE(Active("orreryenter"));
    for (const char* world :
         {"cinder", "mist", "verdant", "rust", "amber", "pearl", "tide", "frost", "shade"})
        EXPECT_TRUE(LayerOn((std::string(world) + "_lit").c_str())) << world;

    ASSERT_NO_FATAL_FAILURE(OpenTheGrimoire());
    EXPECT_FALSE(Active("vaultdoor"));
    EXPECT_TRUE(LayerOn("grimoire_openbook"));

    ASSERT_NO_FATAL_FAILURE(HealTheGlade());
    EXPECT_FALSE(Active("gladeenter"));
    EXPECT_TRUE(Active("wayenter"));
    EXPECT_EQ(data->record.magicsOwned, kEarth | kAir | kWater | kFire | kAether);
    ASSERT_NO_FATAL_FAILURE(ChargeTheNewMagic());
    EXPECT_EQ(Hud()->GetChargedMask(), kEarth | kAir | kWater | kFire | kAether);

    ASSERT_NO_FATAL_FAILURE(WalkTheWayOfMagic());
    EXPECT_EQ(Exec("assert(gMoveOn == 1, tostring(gMoveOn))"), "");
    EXPECT_EQ(data->record.currentLocation, 2u);
    // Who spoke, in order, and how many lines: the log the player can read
    // back.
    std::string heard;
    for (const auto& c : gp->GetConversationController()->GetLog())
        heard += std::string(c->GetName().CStr()) + "/" + std::to_string(c->GetLineCount()) + " ";
    // Each gift's dialog shows one line; the spirit's words after it are
    // their own conversation.
    EXPECT_EQ(heard,
              "brannoc_arrive_1/3 ysolde_air_1/1 ysolde_air_2/2 brannoc_rain_1/2 brannoc_key_1/1 "
              "ysolde_water_1/1 ysolde_water_2/1 ysolde_crystal_1/2 ysolde_fire_1/1 ysolde_fire_2/1 "
              "brannoc_orrery_1/1 ysolde_rite_1/2 ysolde_aether_1/1 ysolde_aether_2/2 brannoc_farewell_1/2 ");
    EXPECT_EQ(dialogsSeen, 4);
    EXPECT_TRUE(bookSeen);
    EXPECT_GT(starLit, 0.7);
    // Every puzzle says how it is played, once, in the info box over it:
    // as it is first shown, or as its play starts.
    std::string boxes;
    for (const auto& [scene, key] : boxesRead) boxes += scene + "/" + key + " ";
    EXPECT_EQ(boxes,
              "horns/loc02_horns_howto crystalpuzzle/loc02_crystals_howto firealtar/loc02_firealtar_howto "
              "planetary/loc02_orrery_howto grimoire/loc02_signs_howto healingritual/loc02_ritual_howto "
              "wayofmagic/loc02_way_howto ");
}

// The crystals' and the rite's ends, and the way of magic's when it is
// skipped, are said on every frame while their puzzle is shown and in play,
// each time in place of the event queued before: the end itself leads out,
// and the story moves on to the location's end.
TEST_F(Location02WalkGlTest, APuzzleEndSaidOnEveryFrameLeadsOutAndMovesTheStoryOn) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    struct Case {
        const char* open;
        const char* puzzle;
        const char* end;
        const char* moved;  // an area or "layer:" a layer the story turns on
        const char* out;    // the scene the end leads to
    };
    const Case cases[] = {
        {"ActivateEvent('grotto_open'); ShowScene('crystalpuzzle')", "crystalpuzzle", "puzzlefinale",
         "firealtarenter", "mirrortarn"},
        {"ActivateArea('gladeenter'); ActivateScene('healingritual'); ShowScene('healingritual')",
         "healingritual", "healingritual_complete", "layer:gladehealed", "mirrortarn"},
        // The way's skip: its end said until the player is moved on.
        {"ActivateArea('wayenter'); ActivateScene('wayofmagic'); ShowScene('wayofmagic')", "wayofmagic",
         "wayofmagic_complete", "layer:waylit", "keepertower"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        gp->GetLocationScript()->DoLuaString(c.open);
        ASSERT_TRUE(AwaitOn(c.puzzle));
        const std::string moved = c.moved;
        auto done = [&] {
            return moved.rfind("layer:", 0) == 0 ? LayerOn(moved.c_str() + 6) : Active(moved.c_str());
        };
        for (int i = 0; i < 2000 && !(done() && InScene(c.out)); ++i) {
            // As the puzzle says it: while it is shown and in play.
            if (InScene(c.puzzle) && gp->GetStateWord() == Gameplay::kPlay) ActivateGameplayEvent(c.end);
            Frame();
        }
        EXPECT_TRUE(done()) << c.moved;
        ASSERT_TRUE(AwaitOn(c.out)) << NewLog();
    }
    // The way lit, Brannoc's farewell heard, the location is done.
    ASSERT_TRUE(Await(
        "the location finished", [&] { return gp->IsLocationFinished(); }, 6000));
    Frames(5);
    EXPECT_EQ(Exec("assert(gMoveOn == 1, tostring(gMoveOn))"), "");
}
}  // namespace
}  // namespace velmora::test
