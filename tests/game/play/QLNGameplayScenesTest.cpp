// The play screen's scenes and saved location: the puzzle kinds matched
// exactly, a fresh script per puzzle scene and the failures it reports,
// the skip button handed over hidden and its press reaching the puzzle;
// the location written to the user's "gamedata" in full or short saves,
// refused when damaged, and played again from it in a fresh window.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalMagicTab.h"
#include "game/journal/JournalTabButton.h"
#include "game/play/QLNGameplay.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayTutorial.h"
#include "lib/adventure/GameplayTutorialController.h"
#include "tests/game/play/PlayTestSupport.h"
#include "tests/game/puzzles/PuzzleTestSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;
using zvlib::GameplayScene;

// --- the puzzle-scene loader -----------------------------------------------------

using PuzzleLoaderTest = PuzzleLocationGl;

template <class T>
bool Is(GameplayScene* scene) {
    return scene && typeid(*scene) == typeid(T);
}

TEST_F(PuzzleLoaderTest, EachKindMakesItsClassOnlyOnAnExactMatchAndGetsTheSkipButtonHidden) {
    // The five horns' kind in other letters: an ordinary scene, shown first.
    ASSERT_EQ(Exec("gameplayinstructions.minigames.horns = 'FiveHornsScene'"), "");
    PuzzleGameplay* gp = OpenOn("horns");
    ASSERT_TRUE(gp);
    auto* skip = dynamic_cast<zvlib::KTButton*>(gp->FindChild("minigameskip", -1));
    ASSERT_TRUE(skip);
    EXPECT_FALSE(skip->GetFlags() & kWindowVisible);

    struct Case {
        const char* scene;
        bool (*is)(GameplayScene*);
        bool puzzle;
    };
    const Case cases[] = {
        {"summit", &Is<CloudGatheringScene>, true}, {"crystalpuzzle", &Is<CrystalPuzzleScene>, true},
        {"wayofmagic", &Is<WayofMagicScene>, true}, {"planetary", &Is<PlanetaryScene>, true},
        {"firealtar", &Is<FireAltarScene>, true},   {"healingritual", &Is<HealingRitualScene>, true},
        {"grimoire", &Is<GrimoireScene>, true},     {"horns", &Is<GameplayScene>, false},
    };
    for (const Case& c : cases) {
        GameplayScene* scene = gp->FindScene(c.scene);
        ASSERT_TRUE(scene) << c.scene;
        EXPECT_TRUE(c.is(scene)) << c.scene << " is " << typeid(*scene).name();
        EXPECT_EQ(scene->GetSkipButton(), c.puzzle ? skip : nullptr) << c.scene;
    }
}

TEST_F(PuzzleLoaderTest, EachPuzzleRunsItsScriptInAFreshStateAndAFailureIsReportedWithItsLine) {
    const std::filesystem::path minigames = std::filesystem::path(ZV_SOURCE_DIR) / "assets/scripts/minigames";
    // A state shared with an earlier puzzle, or one with "rand" where it
    // does not belong, makes the script fail.
    const std::string guard =
        "\nif gSeenBefore or rand then error('not a fresh state') end\ngSeenBefore = true\n";
    const std::string crystal = ReadText(minigames / "crystalpuzzle.lua") + guard;
    world->files.Add("scripts/minigames/crystalpuzzle.lua",
                     VO50::test::Bytes(crystal.begin(), crystal.end()));
    world->files.Add("scripts/minigames/crystalcopy.lua", VO50::test::Bytes(crystal.begin(), crystal.end()));
    PatchScript("scripts/minigames/fivehornspuzzle.lua",
                "if type(rand) ~= 'function' or rand(4.9, 4.2) ~= 4 then error('no rand') end");
    // The fixed scripts fail after setting everything.
    PatchScript("scripts/minigames/cloudpuzzle.lua", "error('broken')");
    PatchScript("scripts/minigames/firealtar.lua", "error('broken')");
    ASSERT_EQ(Exec("local g = gameplayinstructions\n"
                   "g.scenes.crystalcopy = g.scenes.crystalpuzzle\n"
                   "g.scenes.crystalmissing = g.scenes.crystalpuzzle\n"
                   "g.minigames.crystalcopy = 'crystalpuzzlescene'\n"
                   "g.minigames.crystalmissing = 'crystalpuzzlescene'"),
              "");
    PuzzleGameplay* gp = OpenOn("horns");
    ASSERT_TRUE(gp);

    struct Case {
        const char* scene;
        const char* report;  // null: the script ran
    };
    const Case cases[] = {
        {"crystalpuzzle", nullptr},
        {"crystalcopy", nullptr},
        {"horns", nullptr},
        {"crystalmissing", "ERROR:Failed running crystalmissing in QLNGameplay!   FILE:qlngameplay LINE:290"},
        {"summit", "ERROR:Failed running cloudpuzzle in QLNGameplay!   FILE:qlngameplay LINE:834"},
        {"firealtar", "ERROR:Failed running firealtar in QLNGameplay!   FILE:qlngameplay LINE:866"},
    };
    const std::string log = Log();
    for (const Case& c : cases) {
        // The scene is built either way.
        EXPECT_TRUE(dynamic_cast<PuzzleScene*>(gp->FindScene(c.scene))) << c.scene;
        if (c.report)
            EXPECT_NE(log.find(c.report), std::string::npos) << c.report << "\n" << log;
        else
            EXPECT_EQ(log.find(std::string("Failed running ") + c.scene), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("Failed running fivehornspuzzle"), std::string::npos) << log;
}

// --- the saved location ----------------------------------------------------------

// The game's play screen ("Gameplay") on the location of tests/data/playsave,
// with the user "Ann" whose "gamedata" it saves.
class SavedLocationTest : public PlayLocationGl {
protected:
    void SetUp() override {
        PlayLocationGl::SetUp();
        manager->RegisterWindowType("Gameplay", &QLNGameplay::Create);
        manager->RegisterWindowType("GameplayJournal", &GameplayJournal::Create);
        manager->RegisterWindowType("TabButton", &JournalTabButton::Create);
        const std::filesystem::path source(ZV_SOURCE_DIR);
        for (const char* folder :
             {"assets/images/journal", "assets/scripts/journal", "assets/fx/journal", "assets/fx/magic",
              "assets/images/puzzles", "assets/scripts/minigames", "assets/fx/puzzles", "assets/fonts"})
            for (const auto& entry : std::filesystem::recursive_directory_iterator(source / folder))
                if (entry.is_regular_file())
                    AddFile(std::filesystem::relative(entry.path(), source / "assets").generic_string(),
                            entry.path());
        // The journal's dofile reads the program's files: the test runs the
        // file it names itself.
        ASSERT_EQ(Exec(ReadText(source / "assets/scripts/journal/magictab.lua")), "");
        ASSERT_EQ(Exec("local d = dofile; dofile = function() end; gKeptDofile = d"), "");
        ASSERT_EQ(Exec(ReadText(source / "assets/scripts/journal/journal.lua")), "");
        ASSERT_EQ(Exec("dofile = gKeptDofile"), "");
        ASSERT_EQ(Exec(ReadText(std::filesystem::path(ZV_TEST_DATA_DIR) / "playsave/scripts/playsave.lua")),
                  "");
        ASSERT_EQ(Exec("CreateNewUser('Ann')"), "");
    }
    // The play screen opened, in play once it has faded in.
    QLNGameplay* Open() { return OpenAs<QLNGameplay>("SaveWindow()"); }
    // The window closed as the player leaves it.
    void Close() {
        EXPECT_EQ(Exec("PopModal('play')"), "");
        Frames(3);
    }
    std::vector<uint8_t> GameData() {
        const int size = data->ReadGameData(nullptr, 0);
        if (size <= 0) return {};
        std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
        EXPECT_EQ(data->ReadGameData(bytes.data(), size), 0);
        return bytes;
    }
    void SetGameData(const std::vector<uint8_t>& bytes) {
        data->WriteGameData(bytes.data(), int(bytes.size()));
    }
    static uint32_t PlayTimeOf(const std::vector<uint8_t>& b) {
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    }
    static bool WaitsIn(zvlib::Gameplay* gp) { return gp->GetStateWord() == zvlib::Gameplay::kPlay; }
    bool Until(const std::function<bool()>& done, int frames = 600) { return RunUntil(done, frames); }
    static str SceneOf(zvlib::Gameplay* gp) {
        return gp->GetCurrentScene() ? gp->GetCurrentScene()->GetName() : str();
    }
    static void RunInLocation(zvlib::Gameplay* gp, const std::string& code) {
        gp->GetLocationScript()->DoLuaString(code.c_str());
    }
    // A stream of this location as the play screen writes it after it has
    // started.
    std::vector<uint8_t> StartedStream() {
        QLNGameplay* gp = Open();
        if (!gp) return {};
        gp->SaveState(false);
        std::vector<uint8_t> out = gp->GetStateStream();
        Close();
        return out;
    }
};

// The test place (tests/data/playsave over tests/data/play) says nothing of
// its tables nor of the names they give.
TEST_F(SavedLocationTest, ItsPlaceSaysNothingOfItsTables) {
    const size_t before = Log().size();
    QLNGameplay* gp = Open();
    ASSERT_NE(gp, nullptr);
    const std::string log = Log().substr(before);
    EXPECT_EQ(log.find(std::string(gp->GetLocationFile().CStr()) + ":"), std::string::npos) << log;
}

TEST_F(SavedLocationTest, ALocationPlayedIsSavedOnLeavingAndShowsTheSameStateInAFreshWindow) {
    QLNGameplay* gp = Open();
    ASSERT_TRUE(gp);
    // The journal's magic tab saves its board in the game's part.
    ASSERT_TRUE(gp->GetJournal() && gp->GetJournal()->GetMagicTab());
    EXPECT_GT(gp->GetJournal()->GetMagicTab()->GetStateSize(), 0);
    const std::vector<uint32_t> hall = Screen();

    // The fire stone found, the altar completed, a journal close event, the
    // cloud puzzle shown and its skip pressed.
    ClickAt(624, 512);
    ASSERT_TRUE(Until([&] { return WaitsIn(gp) && !gp->GetItemFlying(); })) << Log();
    str sceneName;
    zvlib::GameplayItem* stone = gp->FindItem("firestone_1", sceneName);
    ASSERT_TRUE(stone);
    EXPECT_TRUE(stone->GetFlags() & zvlib::GameplayEntity::kComplete) << Log();
    RunInLocation(gp, "CompleteArea('altar'); OnJournalCloseEvent('eve')");
    ASSERT_TRUE(Until([&] { return WaitsIn(gp); })) << Log();
    EXPECT_EQ(Exec("MinigameSkipButtonPressed()"), "");  // no puzzle shown: nothing
    RunInLocation(gp, "ShowScene('summit')");
    ASSERT_TRUE(Until([&] { return WaitsIn(gp) && SceneOf(gp) == str("summit"); })) << Log();
    auto* cloud = dynamic_cast<CloudGatheringScene*>(gp->GetCurrentScene());
    ASSERT_TRUE(cloud);
    EXPECT_FALSE(cloud->IsSkipPressed());
    EXPECT_EQ(Exec("MinigameSkipButtonPressed()"), "");
    EXPECT_TRUE(cloud->IsSkipPressed());

    // The last settled state, then the player leaves.
    gp->SaveState(false);
    Frames(2);
    const int playTime = gp->GetPlayTime();
    ASSERT_TRUE(gp->FindInventory("key"));
    const uint8_t keyFlags = gp->FindInventory("key")->GetFlags();
    EXPECT_TRUE(keyFlags & zvlib::GameplayInventory::kInHud);
    const std::vector<uint32_t> before = Screen();
    Close();
    const std::vector<uint8_t> saved = GameData();
    ASSERT_GE(saved.size(), 8u) << Log();
    EXPECT_EQ(PlayTimeOf(saved), uint32_t(playTime));
    // The game's part closes the stream: "eve", not pending, tab 0, no page.
    EXPECT_EQ(std::vector<uint8_t>(saved.end() - 7, saved.end()),
              (std::vector<uint8_t>{3, 'e', 'v', 'e', 0, 0, 5}));

    QLNGameplay* again = Open();
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->IsSavedStateDropped()) << Log();
    EXPECT_EQ(Log().find("Saved state of the location dropped"), std::string::npos) << Log();
    EXPECT_EQ(SceneOf(again), str("summit"));
    EXPECT_GE(again->GetPlayTime(), playTime);
    EXPECT_EQ(again->GetJournalCloseEvent(), str("eve"));
    stone = again->FindItem("firestone_1", sceneName);
    ASSERT_TRUE(stone);
    EXPECT_TRUE(stone->GetFlags() & zvlib::GameplayEntity::kComplete);
    zvlib::GameplayArea* altar = again->FindArea("altar", sceneName);
    ASSERT_TRUE(altar);
    EXPECT_TRUE(altar->GetFlags() & zvlib::GameplayEntity::kComplete);
    ASSERT_TRUE(again->FindInventory("key"));
    EXPECT_EQ(again->FindInventory("key")->GetFlags(), keyFlags);

    // The puzzle's background is back where the hall was.
    const std::vector<uint32_t> after = Screen();
    for (auto [x, y] : {std::pair{40, 40}, std::pair{512, 200}, std::pair{980, 100}}) {
        EXPECT_TRUE(zvlib::test::Near(At(after, x, y), At(before, x, y), 6))
            << x << "," << y << ": " << Hex(At(after, x, y)) << " vs " << Hex(At(before, x, y));
    }
    EXPECT_NE(At(after, 40, 40), At(hall, 40, 40));
}

// The player's "gamedata" with a play time at or just under its largest
// value, left on a puzzle: frames played on it stop the time at the top,
// and the place written back comes back on the puzzle, not dropped.
TEST_F(SavedLocationTest, APlayTimeAtTheTopOfItsRangeStopsThereAndThePuzzlePlaceStillComesBack) {
    QLNGameplay* gp = Open();
    ASSERT_TRUE(gp);
    RunInLocation(gp, "ShowScene('summit')");
    ASSERT_TRUE(Until([&] { return WaitsIn(gp) && SceneOf(gp) == str("summit"); })) << Log();
    gp->SaveState(false);
    Close();
    const std::vector<uint8_t> onPuzzle = GameData();
    ASSERT_GE(onPuzzle.size(), 8u) << Log();

    for (const uint32_t saved : {0x7FFFFFFFu, 0x7FFFFFFEu, 0x7FFFFF00u}) {
        SCOPED_TRACE(saved);
        std::vector<uint8_t> stream = onPuzzle;
        for (int k = 0; k < 4; ++k) stream[size_t(k)] = uint8_t(saved >> (24 - 8 * k));
        SetGameData(stream);
        gp = Open();
        ASSERT_TRUE(gp);
        ASSERT_FALSE(gp->IsSavedStateDropped()) << Log();
        ASSERT_TRUE(dynamic_cast<CloudGatheringScene*>(gp->GetCurrentScene()));
        Frames(20);
        EXPECT_EQ(gp->GetPlayTime(), 0x7FFFFFFF);
        Close();
        EXPECT_EQ(PlayTimeOf(GameData()), 0x7FFFFFFFu);

        gp = Open();
        ASSERT_TRUE(gp);
        EXPECT_FALSE(gp->IsSavedStateDropped()) << Log();
        EXPECT_EQ(SceneOf(gp), str("summit"));
        EXPECT_EQ(gp->GetPlayTime(), 0x7FFFFFFF);
        Close();
    }
    EXPECT_EQ(Log().find("Saved state of the location dropped"), std::string::npos) << Log();
}

TEST_F(SavedLocationTest, TheExitKeepsTheLastSettledStepWithTheTimePlayedTheJournalOpenOrNot) {
    QLNGameplay* gp = Open();
    ASSERT_TRUE(gp);
    ASSERT_TRUE(Until([&] { return WaitsIn(gp) && !gp->IsSavePending(); })) << Log();
    gp->SaveState(false);
    gp->RefreshSavedState();
    const std::vector<uint8_t> first = GameData();
    ASSERT_EQ(first, gp->GetStateStream());

    // A short save: only the play time changes.
    RunInLocation(gp, "OnJournalCloseEvent('eve')");
    Frames(5);
    gp->RefreshSavedState();
    const std::vector<uint8_t> shortSave = GameData();
    ASSERT_EQ(shortSave.size(), first.size());
    EXPECT_GT(PlayTimeOf(shortSave), PlayTimeOf(first));
    EXPECT_TRUE(std::equal(first.begin() + 4, first.end(), shortSave.begin() + 4));

    // The journal's state word with no journal open: nothing for a close
    // to settle, the last settled step stands (a journal open over a
    // settled place is saved as its close leaves it: the board walks).
    Frames(5);
    gp->SetStateWord(10);
    gp->RefreshSavedState();
    gp->SetStateWord(zvlib::Gameplay::kPlay);
    const std::vector<uint8_t> journalOpen = GameData();
    ASSERT_EQ(journalOpen.size(), first.size());
    EXPECT_GT(PlayTimeOf(journalOpen), PlayTimeOf(shortSave));
    EXPECT_TRUE(std::equal(first.begin() + 4, first.end(), journalOpen.begin() + 4));

    // A location complete (its last lines still showing) is done when it is
    // left: the record moves on to the next one, the location's state is
    // emptied, and a second exit writes only the profile.
    gp->CompleteLocation();
    data->record.currentLocation = 6;
    RunInLocation(gp, "OnJournalCloseEvent('later')");
    gp->SetStateWord(10);
    gp->RefreshSavedState();
    gp->RefreshSavedState();
    gp->SetStateWord(zvlib::Gameplay::kPlay);
    EXPECT_NE(GameData(), journalOpen);
    EXPECT_LE(GameData().size(), 1u);
    data->record.currentLocation = 0;
    data->LoadProfile();
    EXPECT_EQ(data->record.currentLocation, 7u);
}

TEST_F(SavedLocationTest, AMissingEmptiedOrDamagedSaveStartsTheLocationFresh) {
    const std::vector<uint8_t> good = StartedStream();
    ASSERT_GE(good.size(), 8u);
    std::vector<uint8_t> badTab = good;
    badTab[badTab.size() - 2] = 7;
    std::vector<uint8_t> longEvent = good;
    longEvent[longEvent.size() - 4] = 200;  // a count past the end

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;  // empty: the value emptied
        const char* log;             // null: no line
    };
    const Case cases[] = {
        {"emptied", {}, nullptr},
        {"three bytes",
         {1, 2, 3},
         "Saved state of the location dropped (3 bytes): it is shorter than the play time"},
        {"tab 7", badTab,
         "bytes follow the location's state that the game does not take; the location starts fresh"},
        {"event past the end", longEvent, "bytes follow the location's state that the game does not take"},
    };
    for (const Case& c : cases) {
        if (c.bytes.empty())
            zvlib::Settings::Instance()->DeletePlayerData("gamedata");
        else
            SetGameData(c.bytes);
        const size_t mark = Log().size();
        QLNGameplay* gp = Open();
        ASSERT_TRUE(gp) << c.what;
        EXPECT_EQ(SceneOf(gp), str("hall")) << c.what;
        EXPECT_EQ(gp->GetJournalCloseEvent(), str("")) << c.what;
        const std::string log = Log().substr(mark);
        if (c.log)
            EXPECT_NE(log.find(c.log), std::string::npos) << c.what << "\n" << log;
        else
            EXPECT_EQ(log.find("dropped"), std::string::npos) << c.what << "\n" << log;
        Close();
    }
}

TEST_F(SavedLocationTest, AfterARestoreTheFirstTutorialNotYetShownFadesOn) {
    const std::vector<uint8_t> good = StartedStream();
    ASSERT_GE(good.size(), 8u);
    struct Case {
        uint32_t shown;
        const char* fadesOn;  // null: none
    };
    const Case cases[] = {
        {0u, "tutorial_usemagic"},
        {0x3u, "tutorial_openjournal"},
        {0x1FFu, "tutorial_item"},
        {0x3FFu, nullptr},
    };
    for (const Case& c : cases) {
        SetGameData(good);
        data->record.tutorialsShown = c.shown;
        QLNGameplay* gp = Open();
        ASSERT_TRUE(gp);
        std::vector<std::string> on;
        for (const auto& t : gp->GetTutorialController()->GetTutorials())
            if (t->GetFadeOn()) on.push_back(t->GetName().CStr());
        EXPECT_EQ(on, c.fadesOn ? std::vector<std::string>{c.fadesOn} : std::vector<std::string>{})
            << std::hex << c.shown;
        Close();
    }
}

}  // namespace
}  // namespace velmora::test
