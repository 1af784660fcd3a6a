// The game's play screen, its journal and magic tab, its HUD and its puzzle
// scenes, with every native function of the main script and of the
// location's script called with hostile arguments between frames (drawn as
// the program draws them), as the adventure core's own test does for the
// library's play window. After each function and a few frames the place
// must still answer a click: whatever the calls opened is closed by the
// player's clicks on what is drawn, and the play screen is back in a state
// that takes clicks. Then a click still does what it did. A random batch of
// calls in a puzzle scene is played the same way, a seed at a time. Run it
// in the AddressSanitizer build as well.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <ostream>
#include <vector>

#include "core/model3d/ModelLibrary.h"
#include "core/render/TAnimatedTexture.h"
#include "core/script/lua/TScript.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowScript.h"
#include "game/journal/GameplayJournal.h"
#include "game/play/MagicDialog.h"
#include "game/play/QLNConversationController.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/widgets/KTButton.h"
#include "tests/game/play/Location01Walk.h"
#include "tests/game/puzzles/PuzzleTestSupport.h"
#include "tests/lib/adventure/HostileCallsSupport.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using zvlib::test::CallHostile;
using zvlib::test::CallWithHostileArguments;
using zvlib::test::DescribeHostileCall;
using zvlib::test::InSweepOrder;
using zvlib::test::IsLuaStatus;
using zvlib::test::kHostilePatterns;
using zvlib::test::kHostileValueCount;
using zvlib::test::kSweepOrders;
using zvlib::test::NativeFunctions;
using zvlib::test::SweepOrder;

// What the hostile tests share over a location played as the program plays
// it (the main loop waits for messages, the buttons' commands reach it).
template <class Fixture>
class HostilePlay : public Fixture {
protected:
    using Gameplay = zvlib::Gameplay;

    // The play window in the modal stack, unless it is going.
    QLNGameplay* PlayWindow() const {
        for (VO50::TModalWindow* modal = this->manager->GetTopModal(); modal; modal = modal->GetParentModal())
            if (auto* w = VO50::WindowCast<QLNGameplay>(modal->FindChild("gp", -1)))
                if (!this->manager->IsPendingDestruction(w) && !w->IsLocationComplete()) return w;
        return nullptr;
    }
    // Frames with the tree drawn after each, as the program's loop draws.
    void DrawnFrames(int n) {
        for (int i = 0; i < n; ++i) {
            this->Frame();
            EXPECT_TRUE(this->manager->Draw());
        }
    }
    // A call may close the play window: what the waits read follows it.
    void Frame() override {
        Fixture::Frame();
        this->play = PlayWindow();
        Follow(PlayWindow());
    }
    virtual void Follow(QLNGameplay*) {}
    // Why the place did not come back.
    std::string whyNot;
    // The middle of a shown window of that name in the top modal, when it
    // takes a press now and lies on the screen, where a player can press.
    std::optional<VO50::TPoint> Pressable(const char* name) const {
        VO50::TModalWindow* top = this->manager->GetTopModal();
        auto* w = VO50::WindowCast<zvlib::KTButton>(top ? top->FindChild(name, -1) : nullptr);
        if (!w || !w->IsShownInTree() || w->IsDisabled()) return std::nullopt;
        const VO50::TRect r = w->ScreenRect();
        // A call may have moved its window near the ends of int.
        const int64_t x = (int64_t(r.left) + r.right) / 2, y = (int64_t(r.top) + r.bottom) / 2;
        if (x < 0 || y < 0 || x >= this->kW || y >= this->kH) return std::nullopt;
        return VO50::TPoint(int(x), int(y));
    }
    void Click(VO50::TPoint p) {
        this->Send(VO50::kEventMouseMove, p.x, p.y);
        for (int i = 0; i < 3; ++i) this->Frame();
        this->Send(VO50::kEventMouseDown, p.x, p.y);
        this->Frame();
        this->Send(VO50::kEventMouseUp, p.x, p.y);
        this->Frame();
    }
    // The player clicks away what the calls opened (the journal by its
    // close button, a dialog or an info box by its button) and waits for
    // the play screen to take clicks again: play, a tutorial, a hint. What
    // never gets there is a place that no longer answers a click.
    ::testing::AssertionResult AnswersAClick(const std::string& after) {
        int state = -1;
        for (int i = 0; i < 3000; ++i) {
            QLNGameplay* gp = PlayWindow();
            if (!gp) return ::testing::AssertionSuccess();  // a call closed it: a fresh one comes
            // Modals a call pushed over the place are that script's own:
            // they go, as in the adventure core's test.
            if (this->manager->GetTopModal() != gp->GetParentModal()) {
                this->manager->PopModal();
                this->Frame();
                continue;
            }
            state = gp->GetStateWord();
            if (state == Gameplay::kPlay || state == 3 || state == Gameplay::kHintShown ||
                state == Gameplay::kHintSelect)
                return ::testing::AssertionSuccess();
            if (i % 25 == 24) {
                if (state == 10) {
                    if (auto p = Pressable("closebutton")) Click(*p);
                } else if (auto p = Pressable("pentagramdialogok")) {
                    Click(*p);
                }
            }
            this->Frame();
        }
        QLNGameplay* gp = PlayWindow();
        auto c = gp ? gp->GetConversationController() : nullptr;
        return ::testing::AssertionFailure()
               << "after " << after << " the play screen stays in state " << state << " (journal mode "
               << (gp && gp->GetJournal() ? gp->GetJournal()->GetMode() : -1) << ", conversation "
               << (c ? c->GetState() : -1) << ")";
    }
    // Every native function of L called with every hostile argument, a
    // function at a time in the order of the seed (InSweepOrder), each
    // followed by drawn frames and the place answering a click; reopen
    // brings the place back when a call closed it.
    void SweepFunctions(bool locationScript, uint32_t seed, const std::function<QLNGameplay*()>& reopen,
                        std::vector<std::string>& closers) {
        QLNGameplay* gp = reopen();
        ASSERT_NE(gp, nullptr);
        lua_State* L0 =
            locationScript ? gp->GetLocationScript()->GetState() : this->manager->GetScript()->GetState();
        const std::vector<std::string> names = InSweepOrder(NativeFunctions(L0), seed);
        ASSERT_GT(names.size(), 10u);
        std::string last = "(none)";
        for (const std::string& name : names) {
            gp = reopen();
            ASSERT_NE(gp, nullptr) << "before " << name << ", after " << last << ": " << whyNot;
            last = name;
            lua_State* L =
                locationScript ? gp->GetLocationScript()->GetState() : this->manager->GetScript()->GetState();
            ASSERT_NO_FATAL_FAILURE(CallWithHostileArguments(L, name)) << name;
            // A window script that joins the location's wait ends it too:
            // the test plays that script's part.
            for (int i = 0; name == "GameplayStartAnimation" && i < kHostilePatterns * kHostileValueCount;
                 ++i) {
                EXPECT_EQ(luaL_dostring(L, "GameplayEndAnimation()"), 0);
            }
            DrawnFrames(3);
            ASSERT_TRUE(AnswersAClick(name));
            if (!PlayWindow()) closers.push_back(name);
        }
    }
};

// --- the first location ------------------------------------------------------------------

class FirstLocationPlay : public HostilePlay<Location01Walk> {
protected:
    void SetUp() override {
        Location01Walk::SetUp();
        // The calls ask the program to quit among the rest: the place is
        // to answer still, not to end there as a walk would.
        stopAtQuit = false;
    }
    // Every tutorial seen and the earth magic owned: the calls meet the play
    // screen in play, with its journal's magic tab at hand.
    void PrepareRecord(PlayerDataRecord& record) override {
        record.tutorialsShown = 0xFFFFFFFFu;
        record.magicsOwned = 1u;
    }
    void Follow(QLNGameplay* w) override { gp = w; }
    QLNGameplay* Playing() {
        if (QLNGameplay* w = PlayWindow()) {
            gp = w;
            play = w;
            return w;
        }
        while (manager->GetModalCount() > 1) {
            manager->PopModal();
            Frame();
        }
        return OpenLocation(1);
    }
};

// Calls of the main script in play, then the journal opened from the HUD:
// the place is still drawn where it was, and the journal's close button,
// drawn on the screen, closes it at a press.
struct JournalAfterCallsCase {
    const char* name;
    const char* calls;
    const char* line;  // said in the log, or null
};

class FirstLocationJournalAfterCalls : public FirstLocationPlay,
                                       public ::testing::WithParamInterface<JournalAfterCallsCase> {};

TEST_P(FirstLocationJournalAfterCalls, LeaveThePlaceOnTheScreenAndTheJournalClosesByItsButton) {
    const JournalAfterCallsCase& c = GetParam();
    ASSERT_NE(Playing(), nullptr);
    ASSERT_TRUE(AwaitPlay("play"));
    DrawnFrames(10);
    const std::vector<uint32_t> before = Screen();
    const size_t logAt = Log().size();
    ASSERT_EQ(Exec(c.calls), "");
    DrawnFrames(3);
    // The grotto as it was drawn: most of the screen still shows it.
    const std::vector<uint32_t> after = Screen();
    size_t same = 0;
    for (size_t i = 0; i < after.size(); ++i) same += Distance(before[i], after[i]) <= 24;
    EXPECT_GT(same, after.size() / 2) << "the place is no longer on the screen";
    if (c.line) {
        EXPECT_NE(Log().find(c.line, logAt), std::string::npos) << Log().substr(logAt);
    }

    ASSERT_EQ(Exec("HudJournalPressed()"), "");
    ASSERT_TRUE(Await("the journal open", [&] {
        return gp->GetStateWord() == 10 && gp->GetJournal()->GetMode() == GameplayJournal::kOpen;
    }));
    DrawnFrames(30);
    const std::optional<VO50::TPoint> close = Pressable("closebutton");
    ASSERT_TRUE(close) << "the journal's close button is nowhere on the screen";
    Click(*close);
    EXPECT_TRUE(Await("the journal closed", [&] { return gp->GetStateWord() != 10; }));
    EXPECT_TRUE(AwaitPlay("play after the journal"));
}

const JournalAfterCallsCase kJournalAfterCalls[] = {
    // The sweep's table, laid out again over the current window (the
    // location's modal window): its x was held at the layout's limit and
    // took the place, the journal with it, 16 million pixels to the right.
    {"APlaceAtInfinity", "PostCreate({1, 2, 3, x = 1/0, y = 0/0, name = 'hud'})",
     "Script number inf for 'x' is out of range (-16777216 to 16777216); 0 is used"},
    {"APlaceAtMinusInfinity", "PostCreate({y = -1/0})",
     "Script number -inf for 'y' is out of range (-16777216 to 16777216); 0 is used"},
    {"APlaceBeyondTheRange", "PostCreate({x = 2^31, y = 2^53})",
     "Script number 2147483648 for 'x' is out of range (-16777216 to 16777216); 0 is used"},
    {"NoPlace", "PostCreate({})", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Location01, FirstLocationJournalAfterCalls, ::testing::ValuesIn(kJournalAfterCalls),
                         [](const auto& info) { return std::string(info.param.name); });

class FirstLocationHostile : public FirstLocationPlay, public ::testing::WithParamInterface<SweepOrder> {};

TEST_P(FirstLocationHostile, EveryNativeFunctionTakesHostileArgumentsAndThePlaceStillAnswersAClick) {
    std::vector<std::string> closers;
    for (bool location : {false, true})
        ASSERT_NO_FATAL_FAILURE(SweepFunctions(
            location, GetParam().seed, [&] { return Playing(); }, closers))
            << (location ? "location script" : "main script");

    // In play in the grotto, the cave mouth still takes the player in.
    ASSERT_NE(Playing(), nullptr);
    ASSERT_TRUE(AnswersAClick("the last function"));
    if (!InScene("greengrotto")) {
        LeaveToMenu();
        ASSERT_NE(Playing(), nullptr);
    }
    ASSERT_TRUE(AwaitPlay("play in the grotto"));
    ASSERT_TRUE(ClickArea("cavernenter"));
    ASSERT_TRUE(AwaitScene("crystalcavern"));
    std::string closed;
    for (const auto& c : closers) closed += c + " ";
    RecordProperty("closers", closed);
}

INSTANTIATE_TEST_SUITE_P(Orders, FirstLocationHostile, ::testing::ValuesIn(kSweepOrders),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the puzzle scenes -----------------------------------------------------------------------

// The puzzle walk of tests/data/puzzlewalk: a hub with a portal to each
// puzzle scene and a gem in each scene's corner back to the hub; every
// tutorial seen, every magic owned and charged.
class PuzzleHostile : public HostilePlay<ScriptedPlayer<GameAssetsGl>> {
protected:
    void SetUp() override {
        VO50::TLuaParticleSystem::SetRandomSeed(4242u);
        GameplayLocationGl::SetUp();
        UseGameAssets();
        if (HasFatalFailure()) return;
        VO50::RegisterModelLoaders();
        VO50::TAnimatedTexture::RegisterLoaders();
        data = new QLNPlayerData();
        data->record.tutorialsShown = 0xFFFFFFFFu;
        data->record.magicsOwned = 0x1Fu;
        ASSERT_EQ(Exec("dofile('scripts/play/playwindow.lua')"), "");
        ASSERT_EQ(Exec(ReadAll(fs::path(ZV_TEST_DATA_DIR) / "puzzlewalk/scripts/puzzlewalk.lua")), "");
        VO50::TGameState::AddHandler(new RecordingStateHandler(&stateLog));
        RunMainLoop();
    }
    void TearDown() override {
        Exec("PopModal('location')");
        GameplayLocationGl::TearDown();
        VO50::TGameState::DeleteInstance();
        delete data;
        for (const char* ext : {"p3d", "dae", "xml", "anm"})
            VO50::TAssetManager::RegisterLoader(ext, nullptr);
        VO50::TLuaParticleSystem::SetRandomSeed(std::nullopt);
    }
    std::string CurrentScene() const {
        QLNGameplay* gp = PlayWindow();
        return gp && gp->GetCurrentScene() ? gp->GetCurrentScene()->GetName().CStr() : "";
    }
    bool InPlay() const {
        QLNGameplay* gp = PlayWindow();
        return gp && gp->GetStateWord() == Gameplay::kPlay;
    }
    // The walk opened in the hub, the magics charged.
    QLNGameplay* OpenWalk() {
        while (manager->GetModalCount() > 1) {
            manager->PopModal();
            Frame();
        }
        EXPECT_EQ(Exec("PushModal('location'); MakeDialog { LocationPlayWindow(1) }"), "");
        QLNGameplay* gp = PlayWindow();
        play = gp;
        if (!gp || !gp->IsInitialised() || gp->IsFailed()) return nullptr;
        if (!Await("the hub in play", [&] { return InPlay(); })) return nullptr;
        if (auto* hud = dynamic_cast<QLNGameplayHud*>(gp->GetHud())) hud->ChargeOwnedMagic();
        return gp;
    }
    // Into the puzzle scene through its portal in the hub.
    ::testing::AssertionResult Enter(const std::string& scene) {
        if (!Await("the hub", [&] { return InPlay() && CurrentScene() == "hub"; }))
            return ::testing::AssertionFailure() << "not in the hub: " << CurrentScene();
        if (auto clicked = ClickArea(("to_" + scene).c_str()); !clicked) return clicked;
        return Await("the puzzle " + scene, [&] { return InPlay() && CurrentScene() == scene; });
    }
    // The world made afresh: the player, the settings, the scripts and the
    // windows, and no profile nor place saved before (a walk continued in
    // the puzzle scene never meets the hub).
    void Restart() {
        TearDown();
        for (const auto& entry : fs::directory_iterator(prefsFolder.Dir()))
            if (entry.path().filename() != "logfile.txt") fs::remove_all(entry.path());
        SetUp();
    }
    // The puzzle scene in play: the walk opened again when the last one
    // went or the player is elsewhere. A call may have made a player
    // (CreateNewUser), whose profile keeps the place as the program keeps
    // it: the walk then comes back in the scene it was left in, or with the
    // puzzle solved and its portal complete, and only a fresh world has the
    // puzzle to enter again.
    QLNGameplay* InPuzzle(const std::string& scene) {
        QLNGameplay* gp = PlayWindow();
        play = gp;
        if (gp && CurrentScene() == scene) return gp;
        if (!gp || CurrentScene() != "hub") gp = OpenWalk();
        if (gp && CurrentScene() == scene) return gp;
        if (!gp) {
            whyNot = "the walk did not open: " + Log();
            return nullptr;
        }
        if (auto entered = Enter(scene); !entered) {
            Restart();
            gp = OpenWalk();
            if (auto again = Enter(scene); !gp || !again) {
                whyNot = std::string(entered.message()) + "; " + again.message();
                return nullptr;
            }
        }
        return PlayWindow();
    }
    // The gem in the scene's corner still takes the player back to the
    // hub, or the puzzle was solved on the way.
    ::testing::AssertionResult LeavesByItsGem(const std::string& scene) {
        if (auto answered = AnswersAClick("the last call"); !answered) return answered;
        if (CurrentScene() == scene) {
            if (!Await("play", [&] { return InPlay(); }))
                return ::testing::AssertionFailure() << "never in play";
            if (auto clicked = ClickArea((scene + "_exit").c_str()); !clicked) return clicked;
        }
        return Await("the hub again", [&] { return InPlay() && CurrentScene() == "hub"; });
    }

    QLNPlayerData* data = nullptr;
    std::vector<std::string> stateLog;
};

// A puzzle scene, the script whose functions are called in it (the
// location's, or the main one) and the order of the calls: each is a case
// of its own, as each sweep takes long in the sanitizer build.
struct PuzzleSweep {
    const char* scene;
    bool location;
    SweepOrder order;
};
void PrintTo(const PuzzleSweep& sweep, std::ostream* out) {
    *out << sweep.scene << (sweep.location ? " location script " : " main script ") << sweep.order.name;
}

// Each scene with each script, the orders taken in turn over them: every
// order sweeps both scripts in several scenes, without a sweep of every
// scene in every order.
std::vector<PuzzleSweep> PuzzleSweeps() {
    const char* const scenes[] = {"summit",    "crystalpuzzle", "horns",         "wayofmagic",
                                  "planetary", "firealtar",     "healingritual", "grimoire"};
    const size_t orders = std::size(kSweepOrders);
    std::vector<PuzzleSweep> out;
    for (const char* scene : scenes)
        for (bool location : {false, true})
            out.push_back({scene, location, kSweepOrders[out.size() % orders]});
    return out;
}

class PuzzleSceneHostile : public PuzzleHostile, public ::testing::WithParamInterface<PuzzleSweep> {};

TEST_P(PuzzleSceneHostile, EveryNativeFunctionTakesHostileArgumentsAndThePuzzleStillAnswersAClick) {
    const std::string scene = GetParam().scene;
    const bool location = GetParam().location;
    std::vector<std::string> closers;
    ASSERT_NO_FATAL_FAILURE(SweepFunctions(
        location, GetParam().order.seed, [&] { return InPuzzle(scene); }, closers))
        << (location ? "location script" : "main script");
    ASSERT_NE(InPuzzle(scene), nullptr);
    EXPECT_TRUE(LeavesByItsGem(scene));
}

INSTANTIATE_TEST_SUITE_P(Walk, PuzzleSceneHostile, ::testing::ValuesIn(PuzzleSweeps()), [](const auto& info) {
    return std::string(info.param.scene) + (info.param.location ? "_locationscript_" : "_mainscript_") +
           info.param.order.name;
});

// The calls the sweep by name makes before DestroyWindow made a player
// (CreateNewUser('gp')), whose profile keeps the place: the play window
// destroyed by the script and the walk opened again, it comes back in the
// puzzle scene the player was in, in play, and its gem leads to the hub.
class PuzzleSceneDestroyed : public PuzzleHostile, public ::testing::WithParamInterface<const char*> {};

TEST_P(PuzzleSceneDestroyed, WithAPlayerTheWalkComesBackInThePuzzleAndItsGemLeadsBack) {
    const std::string scene = GetParam();
    ASSERT_NE(InPuzzle(scene), nullptr) << whyNot;
    ASSERT_EQ(Exec("CreateNewUser('gp')"), "");
    DrawnFrames(3);
    ASSERT_TRUE(AnswersAClick("CreateNewUser('gp')"));
    ASSERT_EQ(Exec("DestroyWindow('gp')"), "");
    DrawnFrames(3);
    ASSERT_EQ(PlayWindow(), nullptr);
    ASSERT_NE(OpenWalk(), nullptr);
    EXPECT_EQ(CurrentScene(), scene);
    EXPECT_TRUE(LeavesByItsGem(scene));
}

INSTANTIATE_TEST_SUITE_P(Walk, PuzzleSceneDestroyed,
                         ::testing::Values("summit", "crystalpuzzle", "horns", "wayofmagic", "planetary",
                                           "firealtar", "healingritual", "grimoire"),
                         [](const auto& info) { return std::string(info.param); });

// --- random batches ----------------------------------------------------------------------

// One call of a batch: a native function of the main script (or the
// location's), an argument pattern and a hostile value.
struct BatchCall {
    bool location = false;
    std::string name;
    int pattern = 0;
    int value = 1;
    int frames = 1;  // drawn after it
};

std::string Describe(const std::vector<BatchCall>& calls) {
    std::string out;
    for (const BatchCall& c : calls)
        out += std::string(c.location ? "[location] " : "[main] ") +
               DescribeHostileCall(c.name, c.pattern, c.value) + "\n";
    return out;
}

class PuzzleBatchHostile : public PuzzleHostile, public ::testing::WithParamInterface<uint32_t> {
protected:
    // The batch played in the puzzle scene, a frame between two calls;
    // true when the place still answers a click after it.
    ::testing::AssertionResult Play(const std::string& scene, const std::vector<BatchCall>& calls) {
        QLNGameplay* gp = InPuzzle(scene);
        if (!gp) return ::testing::AssertionFailure() << "the puzzle " << scene << " never came: " << whyNot;
        const VO50::TRect placed = gp->GetRect();
        for (const BatchCall& c : calls) {
            gp = PlayWindow();
            if (!gp) break;
            lua_State* L =
                c.location ? gp->GetLocationScript()->GetState() : manager->GetScript()->GetState();
            const int status = CallHostile(L, c.name, c.pattern, c.value);
            if (status != -1 && !IsLuaStatus(status))
                return ::testing::AssertionFailure()
                       << DescribeHostileCall(c.name, c.pattern, c.value) << ": status " << status;
            DrawnFrames(1);
        }
        // SetPosition('gp', 1/0, 1/0) puts the place where no screen shows
        // it, as the script asked: the script that moved it puts it back,
        // and the player then clicks away what the rest opened.
        if (QLNGameplay* moved = PlayWindow(); moved && moved->GetRect() != placed)
            moved->SetPosition(placed.left, placed.top);
        DrawnFrames(3);
        return AnswersAClick("the batch");
    }
};

TEST_P(PuzzleBatchHostile, ARandomBatchOfCallsLeavesThePuzzleAnsweringAClick) {
    const uint32_t seed = GetParam();
    static const char* const kScenes[] = {"summit",    "crystalpuzzle", "horns",         "wayofmagic",
                                          "planetary", "firealtar",     "healingritual", "grimoire"};
    const std::string scene = kScenes[seed % 8];
    QLNGameplay* gp = InPuzzle(scene);
    ASSERT_NE(gp, nullptr);
    std::vector<BatchCall> pool;
    for (bool location : {false, true})
        for (const std::string& name : NativeFunctions(location ? gp->GetLocationScript()->GetState()
                                                                : manager->GetScript()->GetState()))
            // A lone GameplayStartAnimation is a window script's own wait,
            // which that script ends; the sweep above plays both halves.
            if (name != "GameplayStartAnimation") pool.push_back({location, name});
    std::mt19937 random(seed);
    std::vector<BatchCall> batch;
    for (int i = 0; i < 60; ++i) {
        BatchCall c = pool[random() % pool.size()];
        c.pattern = int(random() % kHostilePatterns);
        c.value = 1 + int(random() % kHostileValueCount);
        batch.push_back(c);
    }
    const ::testing::AssertionResult played = Play(scene, batch);
    if (played) return;
    // The fewest calls of the batch that still leave the place deaf, each
    // tried in a fresh walk.
    std::vector<BatchCall> least = batch;
    for (size_t chunk = least.size() / 2; chunk >= 1; chunk /= 2) {
        for (size_t at = 0; at < least.size();) {
            std::vector<BatchCall> fewer(least.begin(), least.begin() + std::ptrdiff_t(at));
            fewer.insert(fewer.end(), least.begin() + std::ptrdiff_t(std::min(at + chunk, least.size())),
                         least.end());
            Restart();
            if (!fewer.empty() && !Play(scene, fewer))
                least = fewer;
            else
                at += chunk;
        }
        if (chunk == 1) break;
    }
    ADD_FAILURE() << "in " << scene << ", seed " << seed << ": " << played.message() << "\nthe batch:\n"
                  << Describe(batch) << "the fewest calls that do it:\n"
                  << Describe(least);
}

// Calls found by the random batches, each set reduced to the fewest that
// kept a puzzle scene's play screen in the journal's state for good.
struct ReducedCase {
    const char* name;
    const char* scene;
    std::vector<BatchCall> calls;
};

class PuzzleReducedCalls : public PuzzleHostile, public ::testing::WithParamInterface<ReducedCase> {};

TEST_P(PuzzleReducedCalls, LeaveThePlayScreenAnsweringAClick) {
    const ReducedCase& c = GetParam();
    ASSERT_NE(InPuzzle(c.scene), nullptr);
    for (const BatchCall& call : c.calls) {
        QLNGameplay* gp = PlayWindow();
        ASSERT_NE(gp, nullptr);
        lua_State* L = call.location ? gp->GetLocationScript()->GetState() : manager->GetScript()->GetState();
        EXPECT_TRUE(IsLuaStatus(CallHostile(L, call.name, call.pattern, call.value)));
        DrawnFrames(call.frames);
    }
    DrawnFrames(3);
    EXPECT_TRUE(AnswersAClick(Describe(c.calls)));
    EXPECT_TRUE(LeavesByItsGem(c.scene));
}

const ReducedCase kReducedCases[] = {
    // The journal opened on its goals page, then its skip button's function:
    // every button of the journal stayed disabled.
    {"SkipOnTheGoalsPage",
     "wayofmagic",
     {{false, "HudJournalPressed", 0, 18}, {false, "JournalSkipButtonPressed", 2, 18}}},
    // The journal opened, then the main loop's wait asked for from outside
    // it: the close button's command never ran.
    {"WaitFromOutside",
     "healingritual",
     {{false, "HudJournalPressed", 2, 17}, {false, "HandleGetMessage", 2, 8}}},
    // The play-again dialog's answer with no question asked, then the
    // journal opened while the finale it started flew: the finale closed
    // the journal without a word to the play screen.
    {"CloseAnswerOutOfTurn",
     "crystalpuzzle",
     {{false, "JournalMagicTabClose", 2, 4, 38}, {false, "HudJournalPressed", 0, 16}}},
    // The journal opened, a switch to its map begun, then the goals page's
    // arrow while the page faded away: the switch never ended and every
    // button of the journal stayed disabled.
    {"ArrowWhileTheTabsSwitch",
     "wayofmagic",
     {{false, "HudJournalPressed", 2, 16},
      {false, "TabMapButtonPressed", 2, 3},
      {false, "GoalsTabRightArrow", 2, 10}}},
};
INSTANTIATE_TEST_SUITE_P(Walk, PuzzleReducedCalls, ::testing::ValuesIn(kReducedCases),
                         [](const ::testing::TestParamInfo<ReducedCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Seeds, PuzzleBatchHostile, ::testing::Range(1u, 35u));

}  // namespace
}  // namespace velmora::test
