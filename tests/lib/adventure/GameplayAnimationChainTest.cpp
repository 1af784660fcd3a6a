// What an animation brings with it when it starts for real: its sounds start
// and stop with it (the looping ones only while a location is restored), and
// when its tracks end its chained animations start on the same layer. The
// chain keeps the location's callback count exact and a loop of animations
// without duration moves one step per frame instead of hanging; a loop holds
// the place for its first round only.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/script/lua/TScript.h"
#include "lib/adventure/GameplayAnimation.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/audio/AudioManager.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/AnimatedBitmap.h"
#include "tests/core/script/LuaTestSupport.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// "hall" is shown. Moves take 100 ms ("long" ten minutes); "tick", "tock"
// and "hop" have no track.
const char* const kLocation = R"(
gameplayinstructions = {
  conversations = {},
  active_scene = 'hall',
  scenes = {
    hall = {
      layers = { { name = 'lamp' }, { name = 'door' } },
      sounds = { { name = 'creak', sounds = { 'creak' } },
                 { name = 'hum', sounds = { 'hum' }, loop = true } },
    },
    cellar = { layers = { { name = 'torch' } } },
  },
  sounds = { { name = 'theme', sounds = { 'theme' }, loop = true },
             { name = 'gong', sounds = { 'gong' } } },
  animations = {
    { name = 'ring', move = { endx = 10, duration = 100 },
      activatesounds = { 'creak', 'theme', 'gong' }, deactivatesounds = { 'hum' } },
    { name = 'typo', move = { endx = 10, duration = 100 },
      activatesounds = { 'nosuch' }, deactivatesounds = { 'gone' }, nextanimations = { 'missing' } },
    { name = 'open', callback = true, move = { endx = 40, duration = 100 }, nextanimations = { 'swing' } },
    { name = 'swing', layer = 'door', callback = true, move = { endx = 80, duration = 100 } },
    { name = 'w1to1', callback = true, move = { endx = 5, duration = 100 }, nextanimations = { 'n1' } },
    { name = 'w1to0', callback = true, move = { endx = 5, duration = 100 }, nextanimations = { 'n0' } },
    { name = 'w0to1', move = { endx = 5, duration = 100 }, nextanimations = { 'n1' } },
    { name = 'w0to0', move = { endx = 5, duration = 100 }, nextanimations = { 'n0' } },
    { name = 'n1', callback = true, move = { endx = 9, duration = 100 } },
    { name = 'n0', move = { endx = 9, duration = 100 } },
    { name = 'late', callback = true, move = { endx = 9, duration = 100, initialdelay = 200 } },
    { name = 'spin', callback = true, rotate = { endrotation = 90, duration = 100 } },
    { name = 'cleared', clearprevious = true, move = { endx = 3, duration = 100 } },
    { name = 'long', callback = true, move = { endx = 9, duration = 600000 } },
    { name = 'idle', move = { endx = 20, duration = 100 }, nextanimations = { 'idle' } },
    { name = 'tick', callback = true, nextanimations = { 'tock' } },
    { name = 'tock', callback = true, nextanimations = { 'tick' } },
    { name = 'hop', nextanimations = { 'n0' } },
  },
  events = {},
}
)";

const char kSoundList[] = "4,creak,1,hum,2,theme,3,gong,4";

// The play window that notes each save that ends a callback wait (the last
// report saves the location with nothing outstanding).
class ChainGameplay : public TestGameplay {
public:
    static TWindow* Create() { return new ChainGameplay(); }
    void SaveState(bool playTimeOnly) override {
        if (!playTimeOnly && GetOutstandingCallbacks() == 0 && GetStateWord() == kPlay) ++waitsEnded;
        TestGameplay::SaveState(playTimeOnly);
    }
    int waitsEnded = 0;
};

class AnimationChains : public GameplayInPlay {
protected:
    void SetUp() override {
        GameplayInPlay::SetUp();
        manager->RegisterWindowType("ChainGameplay", &ChainGameplay::Create);
        // The audio manager over a sound list only: what it is asked to play
        // and stop shows in its sound states.
        RegisterMemoryFile(AudioManager::kSoundList, kSoundList, sizeof(kSoundList) - 1);
        AudioManager::Create();
        ASSERT_EQ(Exec(kLocation), "");
        std::string table = WindowTable("");
        table.replace(0, std::string("TestGameplay").size(), "ChainGameplay");
        table.insert(table.size() - 2, ", inventoryinfo = {}");
        gp = static_cast<ChainGameplay*>(Open(table));
        ASSERT_TRUE(gp && gp->IsInitialised()) << Log();
        gp->Update();
        gp->SetStateWord(Gameplay::kPlay);
        ASSERT_EQ(gp->GetCurrentScene()->GetName(), str("hall"));
    }
    void TearDown() override {
        AudioManager::Destroy();
        RegisterMemoryFile(AudioManager::kSoundList, nullptr, 0);
        GameplayInPlay::TearDown();
    }

    void Run(const std::string& text) { gp->GetLocationScript()->DoLuaString(text.c_str()); }
    // One frame: the tweens, then the play window.
    void Frame(int32_t ms = 20) {
        Clock().delta = ms;
        Clock().lastTime += uint32_t(ms);
        TransformManager::Instance()->Update();
        gp->Update();
    }
    static int SoundState(const char* name) { return AudioManager::Instance()->GetState(name); }
    float BitmapX(const char* layer) {
        str scene;
        GameplayLayer* l = gp->FindLayer(layer, scene);
        return l ? l->GetAnimatedBitmap()->GetTransform().GetX() : -1.0f;
    }
    std::string Started() {
        std::string s;
        for (size_t i = 0; i < gp->GetStartedAnimationIndices().size(); ++i)
            s += (i ? " " : "") +
                 std::string(gp->GetAnimations()[gp->GetStartedAnimationIndices()[i]]->GetName().CStr()) +
                 "@" + gp->GetStartedAnimationLayers()[i].CStr();
        return s;
    }
    size_t LogCount(const std::string& line) const {
        const std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }

    ChainGameplay* gp = nullptr;
};

constexpr int kNotLoaded = 0;
constexpr int kPlaying = AudioManager::kPlaying;
constexpr int kStopped = AudioManager::kStopped;

// --- sounds -----------------------------------------------------------------------------------------

struct SoundCase {
    const char* name;
    int stateAtStart;
    int creak, hum, theme, gong;  // scene one-shot, scene loop, location loop, location one-shot
};

void PrintTo(const SoundCase& c, std::ostream* os) {
    *os << c.name;
}

class AnimationSounds : public AnimationChains, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(AnimationSounds, StartAndStopWithTheAnimationWithoutAWait) {
    const SoundCase& c = GetParam();
    Run("ActivateSound('hum')");
    for (int i = 0; i < 5; ++i) Frame();
    ASSERT_EQ(SoundState("hum"), kPlaying);
    ASSERT_EQ(gp->GetOutstandingCallbacks(), 0);

    gp->SetStateWord(c.stateAtStart);
    Run("ActivateAnimation('lamp', 'ring')");
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0) << "the animation's own callback is the one waited for";
    EXPECT_EQ(SoundState("hum"), c.hum) << "stopped as the animation starts";
    gp->SetStateWord(Gameplay::kPlay);
    Frame();
    EXPECT_EQ(SoundState("creak"), c.creak);
    EXPECT_EQ(SoundState("hum"), c.hum);
    EXPECT_EQ(SoundState("theme"), c.theme);
    EXPECT_EQ(SoundState("gong"), c.gong);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
}

INSTANTIATE_TEST_SUITE_P(
    Location, AnimationSounds,
    ::testing::Values(SoundCase{"InPlay", Gameplay::kPlay, kPlaying, kStopped, kPlaying, kPlaying},
                      // A restored location gets its loops back; its one-shots have played.
                      SoundCase{"WhileRestoring", Gameplay::kStart, kNotLoaded, kStopped, kPlaying,
                                kNotLoaded}),
    [](const ::testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

TEST_F(AnimationChains, AnAnimationOnAHiddenSceneStartsItsSoundsOnlyWhenItStarts) {
    Run("ActivateAnimation('torch', 'ring')");
    Frame();
    EXPECT_EQ(SoundState("theme"), kNotLoaded);
    EXPECT_EQ(SoundState("creak"), kNotLoaded);
}

// Said once each as the place is built, with the file and the key; the
// animation's start and chain add nothing.
TEST_F(AnimationChains, UnknownNamesWriteOneLineEachAndAreSkipped) {
    Run("ActivateAnimation('lamp', 'typo')");
    EXPECT_EQ(
        LogCount("gameplayinstructions: animation 'typo', activatesounds names the sound 'nosuch', which "
                 "no scene of the place has, nor gameplayinstructions.sounds; nothing plays or stops for it"),
        1u)
        << Log();
    EXPECT_EQ(
        LogCount("gameplayinstructions: animation 'typo', deactivatesounds names the sound 'gone', which "
                 "no scene of the place has, nor gameplayinstructions.sounds; nothing plays or stops for it"),
        1u);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_FLOAT_EQ(BitmapX("lamp"), 10.0f) << "the animation itself runs";
    EXPECT_EQ(
        LogCount("gameplayinstructions: animation 'typo', nextanimations names the animation 'missing', "
                 "which is not among gameplayinstructions.animations; the chain ends before it"),
        1u)
        << Log();
    for (const char* name : {"'nosuch'", "'gone'", "'missing'"})
        EXPECT_EQ(LogCount(name), 1u) << name << Log();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
}

// --- chains -----------------------------------------------------------------------------------------------

TEST_F(AnimationChains, TheNextAnimationStartsOnTheSameLayerWhenTheTracksEnd) {
    Run("ActivateAnimation('lamp', 'open')");
    EXPECT_EQ(Started(), "open@lamp");
    float xBefore = -1.0f, xWhenChained = -1.0f;
    for (int i = 0; i < 20 && xWhenChained < 0.0f; ++i) {
        xBefore = BitmapX("lamp");
        Frame();
        if (Started() != "open@lamp") xWhenChained = BitmapX("lamp");
    }
    EXPECT_EQ(Started(), "open@lamp swing@lamp") << "on open's layer, not swing's own 'layer' key";
    EXPECT_LT(xBefore, 40.0f) << "not before open's move ends";
    EXPECT_FLOAT_EQ(xWhenChained, 40.0f) << "in the frame open's move ended";
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_FLOAT_EQ(BitmapX("lamp"), 80.0f);
    EXPECT_FLOAT_EQ(BitmapX("door"), 0.0f);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
}

struct WaitCase {
    const char* animation;
    int waitsEnded;  // times the location went from waiting back to play
};

void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.animation;
}

class ChainWaits : public AnimationChains, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(ChainWaits, AreCountedOnceForTheWholeChain) {
    Run(std::string("ActivateAnimation('lamp', '") + GetParam().animation + "')");
    int most = gp->GetOutstandingCallbacks();
    for (int i = 0; i < 30; ++i) {
        Frame();
        most = std::max(most, gp->GetOutstandingCallbacks());
    }
    EXPECT_FLOAT_EQ(BitmapX("lamp"), 9.0f) << "the chained animation ran";
    EXPECT_EQ(gp->waitsEnded, GetParam().waitsEnded);
    EXPECT_LE(most, 1) << "a chained wait begins as the one before it ends";
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(Log().find("Too many callbacks reported"), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(Location, ChainWaits,
                         ::testing::Values(WaitCase{"w1to1", 1}, WaitCase{"w1to0", 1}, WaitCase{"w0to1", 1},
                                           WaitCase{"w0to0", 0}),
                         [](const ::testing::TestParamInfo<WaitCase>& info) {
                             return std::string(info.param.animation);
                         });

// An animation that is waited for, started again on its layer before it has
// ended (in the same call, or two frames later): every wait begun is ended,
// and the play window is back in play.
struct AgainCase {
    const char* name;
    const char* first;
    int framesBetween;
    const char* second;
};

class AnimationStartedAgain : public AnimationChains, public ::testing::WithParamInterface<AgainCase> {};

TEST_P(AnimationStartedAgain, EndsEveryWaitItBegan) {
    const AgainCase& c = GetParam();
    Run(c.first);
    for (int i = 0; i < c.framesBetween; ++i) Frame();
    if (*c.second) Run(c.second);
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(Log().find("Too many callbacks reported"), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(
    Location, AnimationStartedAgain,
    ::testing::Values(
        AgainCase{"TwiceInOneCall", "ActivateAnimation('lamp', 'n1') ActivateAnimation('lamp', 'n1')", 0, ""},
        AgainCase{"TwoFramesApart", "ActivateAnimation('lamp', 'n1')", 2, "ActivateAnimation('lamp', 'n1')"},
        AgainCase{"AChainTwice", "ActivateAnimation('lamp', 'open')", 2, "ActivateAnimation('lamp', 'open')"},
        AgainCase{"AnotherOnTheLayer", "ActivateAnimation('lamp', 'n1')", 2,
                  "ActivateAnimation('lamp', 'w1to1')"}),
    [](const ::testing::TestParamInfo<AgainCase>& info) { return std::string(info.param.name); });

// An animation that is waited for, stopped on its layer (by DeactivateAnimation,
// or by one that clears what ran before): its wait is ended, what it would
// have chained does not start, and a stopped move stays where it was.
struct StopCase {
    const char* name;
    const char* first;
    int framesBetween;
    const char* second;
    const char* started;
    float x;  // the lamp's x at the end; < 0: where it was when stopped
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class AnimationStopped : public AnimationChains, public ::testing::WithParamInterface<StopCase> {};

TEST_P(AnimationStopped, EndsItsWait) {
    const StopCase& c = GetParam();
    Run(c.first);
    for (int i = 0; i < c.framesBetween; ++i) Frame();
    const float x = BitmapX("lamp");
    if (*c.second) Run(c.second);
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(Started(), c.started);
    EXPECT_FLOAT_EQ(BitmapX("lamp"), c.x < 0.0f ? x : c.x);
    EXPECT_EQ(Log().find("Too many callbacks reported"), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(
    Location, AnimationStopped,
    ::testing::Values(StopCase{"AMove", "ActivateAnimation('lamp', 'n1')", 2, "DeactivateAnimation('lamp')",
                               "n1@lamp", -1.0f},
                      StopCase{"InTheCallThatStartedIt",
                               "ActivateAnimation('lamp', 'n1') DeactivateAnimation('lamp')", 0, "",
                               "n1@lamp", 0.0f},
                      StopCase{"AChain", "ActivateAnimation('lamp', 'w1to1')", 2,
                               "DeactivateAnimation('lamp')", "w1to1@lamp", -1.0f},
                      StopCase{"BeforeItsTrackStarts", "ActivateAnimation('lamp', 'late')", 2,
                               "DeactivateAnimation('lamp')", "late@lamp", 0.0f},
                      StopCase{"ClearedByTheNext", "ActivateAnimation('lamp', 'spin')", 2,
                               "ActivateAnimation('lamp', 'cleared')", "spin@lamp cleared@lamp", 3.0f}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// Cut short by the start of another on its layer, one that clears what ran
// before or whose move replaces its own: its chain starts nothing, not even
// the animation itself, and the one that cut it plays to its end.
INSTANTIATE_TEST_SUITE_P(
    ByAnotherStart, AnimationStopped,
    ::testing::Values(StopCase{"ClearedWhileItChains", "ActivateAnimation('lamp', 'open')", 2,
                               "ActivateAnimation('lamp', 'cleared')", "open@lamp cleared@lamp", 3.0f},
                      StopCase{"ReplacedWhileItChains", "ActivateAnimation('lamp', 'open')", 2,
                               "ActivateAnimation('lamp', 'n1')", "open@lamp n1@lamp", 9.0f},
                      StopCase{"AnIdleThatChainsItselfCleared", "ActivateAnimation('lamp', 'idle')", 2,
                               "ActivateAnimation('lamp', 'cleared')", "idle@lamp cleared@lamp", 3.0f}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// A caller's callback that, told its animation has ended because another
// replaced it on the layer, starts one more there (with a wait of the
// location's): that one plays, and its wait is ended when it ends.
struct RestartingCallback {
    ChainGameplay* gp = nullptr;
    int calls = 0;
    GameplayCallback record{this, [](void* self, int) {
                                auto* r = static_cast<RestartingCallback*>(self);
                                ++r->calls;
                                str scene;
                                r->gp->StartAnimation(r->gp->FindAnimation("n1"),
                                                      r->gp->FindLayer("lamp", scene), scene, nullptr);
                            }};
};

TEST_F(AnimationChains, ACallbackThatStartsAnotherOnTheLayerKeepsThatOnesWait) {
    RestartingCallback restart;
    restart.gp = gp;
    str scene;
    gp->StartAnimation(gp->FindAnimation("n1"), gp->FindLayer("lamp", scene), scene, &restart.record);
    Frame();
    Run("ActivateAnimation('lamp', 'n0')");
    EXPECT_EQ(restart.calls, 1);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 1) << "the wait of the n1 the callback started";
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_FLOAT_EQ(BitmapX("lamp"), 9.0f) << "n1, started last, played to its end";
    EXPECT_EQ(Log().find("Too many callbacks reported"), std::string::npos) << Log();
}

// The location ends while an animation on a scene that goes with its end is
// waited for: the wait ends with the location, and the answers still to
// come from the scene shown are not counted as too many.
TEST_F(AnimationChains, AWaitOnASceneThatGoesAtTheEndEndsWithTheLocation) {
    Run("ActivateAnimation('lamp', 'long')");
    ASSERT_EQ(gp->GetOutstandingCallbacks(), 1);
    gp->ShowScene("cellar");
    for (int i = 0; i < 100 && gp->GetCurrentScene()->GetName() != str("cellar"); ++i) Frame();
    ASSERT_EQ(gp->GetCurrentScene()->GetName(), str("cellar"));
    Run("ActivateAnimation('torch', 'n1')");
    ASSERT_EQ(gp->GetOutstandingCallbacks(), 2) << "the lamp's and the torch's";
    gp->FinishLocation();
    ASSERT_EQ(gp->GetScenes().size(), 1u);
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_NE(gp->GetStateWord(), Gameplay::kWaiting);
    EXPECT_EQ(Log().find("Too many callbacks reported"), std::string::npos) << Log();
}

// The caller's own callback: fired once, after the chained animation has
// started (and begun its wait).
struct ProbeCallback {
    ChainGameplay* gp = nullptr;
    int calls = 0;
    bool chainedFirst = false;
    int outstandingThen = -1;
    GameplayCallback record{this, [](void* self, int) {
                                auto* p = static_cast<ProbeCallback*>(self);
                                ++p->calls;
                                p->chainedFirst = p->gp->FindAnimation("swing")->IsStarted();
                                p->outstandingThen = p->gp->GetOutstandingCallbacks();
                            }};
};

TEST_F(AnimationChains, ACallersCallbackFiresOnceAfterTheChainHasStarted) {
    ProbeCallback probe;
    probe.gp = gp;
    str scene;
    gp->StartAnimation(gp->FindAnimation("open"), gp->FindLayer("lamp", scene), scene, &probe.record);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0) << "the caller's callback: no wait of the location";
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(probe.calls, 1);
    EXPECT_TRUE(probe.chainedFirst);
    EXPECT_EQ(probe.outstandingThen, 1) << "swing's own wait";
    EXPECT_EQ(gp->waitsEnded, 1);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_EQ(Log().find("Too many callbacks reported"), std::string::npos);
}

TEST_F(AnimationChains, ALoopWithoutDurationMovesOneStepPerFrame) {
    Run("ActivateAnimation('lamp', 'tick')");  // returns: nothing has ended yet
    EXPECT_EQ(Started(), "tick@lamp");
    std::vector<std::string> last;
    std::vector<int> waits;
    for (int i = 0; i < 8; ++i) {
        Frame();
        last.push_back(Started());
        waits.push_back(gp->GetOutstandingCallbacks());
    }
    EXPECT_EQ(last,
              (std::vector<std::string>{"tick@lamp tock@lamp", "tock@lamp tick@lamp", "tick@lamp tock@lamp",
                                        "tock@lamp tick@lamp", "tick@lamp tock@lamp", "tock@lamp tick@lamp",
                                        "tick@lamp tock@lamp", "tock@lamp tick@lamp"}));
    // One wait carried round the loop once: it ends where the chain comes
    // back to tick, and the loop plays on without holding the place.
    EXPECT_EQ(waits, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(gp->waitsEnded, 1);
    EXPECT_EQ(Log().find("Too many callbacks reported"), std::string::npos);
}

// An animation without a track that chains, started on two layers in one
// call: each start is answered on its own layer, so each layer runs what it
// chains; the second start cuts nothing on the first layer.
TEST_F(AnimationChains, AChainWithoutTracksStartedOnTwoLayersChainsOnBoth) {
    Run("ActivateAnimation('lamp', 'hop') ActivateAnimation('door', 'hop')");
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_FLOAT_EQ(BitmapX("lamp"), 9.0f) << "n0 ran on the lamp";
    EXPECT_FLOAT_EQ(BitmapX("door"), 9.0f) << "n0 ran on the door";
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
}

TEST_F(AnimationChains, WhileTheLocationStartsAChainIsPutAtItsEndOnceEach) {
    gp->SetStateWord(Gameplay::kStart);
    Run("ActivateAnimation('lamp', 'open'); ActivateAnimation('door', 'tick')");
    EXPECT_EQ(Started(), "open@lamp swing@lamp tick@door tock@door");
    EXPECT_FLOAT_EQ(BitmapX("lamp"), 80.0f);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
}

// --- frames that end as they start -------------------------------------------------------------------

// On the test location, a layer of two frames whose "once" playback starts
// on its last frame: the playback reports inside the start.
class ChainsOnFrames : public GameplayLocationGl {
protected:
    void SetUp() override {
        GameplayLocationGl::SetUp();
        if (HasFatalFailure()) return;
        const auto images = std::filesystem::path(ZV_TEST_DATA_DIR) / "location/images";
        AddFile("images/reel0.png", images / "lamp.png");
        AddFile("images/reel1.png", images / "lamp.png");
        ASSERT_EQ(Exec(R"(
table.insert(gameplayinstructions.scenes.hall.layers,
  { name = 'reel', image = 'images/reel', x = 10, y = 10, xcenter = 0, ycenter = 0, depth = 6, startactive = true })
table.insert(gameplayinstructions.animations,
  { name = 'spin', callback = true, animation = 'once', framespeed = 100, initialframe = 1, nextanimations = { 'spun' } })
table.insert(gameplayinstructions.animations,
  { name = 'spun', callback = true, animation = 'once', framespeed = 100, initialframe = 1, nextanimations = { 'spin' } })
table.insert(gameplayinstructions.animations,
  { name = 'flip', callback = true, animation = 'once', framespeed = 100, initialframe = 1,
    move = { beginx = 10, endx = 30, duration = 100 } })
)"),
                  "");
        gp = OpenLocation();
        ASSERT_TRUE(gp && RunUntil(gp, Gameplay::kPlay)) << Log();
        str scene;
        reel = gp->FindLayer("reel", scene);
        ASSERT_NE(reel, nullptr);
        ASSERT_EQ(reel->GetAnimatedBitmap()->GetImageNameList().size(), 2u);
    }
    std::string LastStarted() {
        const auto& indices = gp->GetStartedAnimationIndices();
        return indices.empty() ? "" : gp->GetAnimations()[indices.back()]->GetName().CStr();
    }

    TestGameplay* gp = nullptr;
    GameplayLayer* reel = nullptr;
};

TEST_F(ChainsOnFrames, ALoopThatEndsInsideItsStartsMovesOneStepPerFrame) {
    gp->GetLocationScript()->DoLuaString("ActivateAnimation('reel', 'spin')");
    EXPECT_EQ(LastStarted(), "spin") << "spun waits for the next frame";
    EXPECT_EQ(reel->GetAnimatedBitmap()->GetShownFrame(), 1);
    std::vector<std::string> seen;
    std::vector<int> waits;
    for (int i = 0; i < 4; ++i) {
        Frame();
        seen.push_back(LastStarted());
        waits.push_back(gp->GetOutstandingCallbacks());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"spun", "spin", "spun", "spin"}));
    EXPECT_EQ(waits, (std::vector<int>{1, 0, 0, 0})) << "the wait ends where the loop closes";
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(Log().find("Too many callbacks reported"), std::string::npos);
}

TEST_F(ChainsOnFrames, FramesThatEndAtTheirStartDoNotEndTheWaitForTheOtherTracks) {
    gp->GetLocationScript()->DoLuaString("ActivateAnimation('reel', 'flip')");
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 1) << "the move has not ended";
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    ASSERT_TRUE(RunUntil(gp, Gameplay::kPlay, 30));
    EXPECT_FLOAT_EQ(reel->GetAnimatedBitmap()->GetTransform().GetX(), 30.0f)
        << "reported when the move ended";
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
}

// --- a chain that runs on -----------------------------------------------------------------------------

// On the test location, the door's event counts its runs and starts, on the
// lamp, a pulse that chains itself or two fades that chain each other, a
// pulse that also starts a spark each round, or a fan that starts two and
// comes back from one of them; each start of them is waited for. The lamp
// has no glow of its own here.
class ChainsInPlay : public GameplayLocationGl {
protected:
    static constexpr int kDoorX = 200, kDoorY = 400, kKeyX = 624, kKeyY = 512;

    void SetUp() override {
        GameplayLocationGl::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(Exec(R"lua(
function MousePointer(over) end
gameplayinstructions.events.start = "ActivateInventory('key')"
table.insert(gameplayinstructions.animations,
  { name = 'pulse', callback = true, fade = { beginopacity = 1, endopacity = 0.4, duration = 200 },
    nextanimations = { 'pulse' } })
table.insert(gameplayinstructions.animations,
  { name = 'ping', callback = true, fade = { beginopacity = 1, endopacity = 0.4, duration = 200 },
    nextanimations = { 'pong' } })
table.insert(gameplayinstructions.animations,
  { name = 'pong', callback = true, fade = { beginopacity = 0.4, endopacity = 1, duration = 200 },
    nextanimations = { 'ping' } })
table.insert(gameplayinstructions.animations,
  { name = 'p2', callback = true, fade = { beginopacity = 1, endopacity = 0.4, duration = 200 },
    nextanimations = { 'p2', 'spark' } })
table.insert(gameplayinstructions.animations,
  { name = 'spark', callback = true, scale = { beginscale = 1, endscale = 1.2, duration = 150 } })
table.insert(gameplayinstructions.animations,
  { name = 'fan', callback = true, fade = { beginopacity = 1, endopacity = 0.4, duration = 200 },
    nextanimations = { 'fanA', 'fanB' } })
table.insert(gameplayinstructions.animations,
  { name = 'fanA', callback = true, fade = { beginopacity = 0.4, endopacity = 1, duration = 200 },
    nextanimations = { 'fan' } })
table.insert(gameplayinstructions.animations,
  { name = 'fanB', callback = true, move = { endx = 6, duration = 150 } })
)lua"),
                  "");
    }
    TestGameplay* OpenWithTheDoorStarting(const char* animation) {
        EXPECT_EQ(Exec(std::string("gameplayinstructions.events.open_door = "
                                   "\"gKnocks = (gKnocks or 0) + 1 ActivateAnimation('lamp', '") +
                       animation + "')\""),
                  "");
        TestGameplay* gp = OpenLocation();
        EXPECT_TRUE(gp && RunUntil(gp, Gameplay::kPlay)) << Log();
        return gp;
    }
    static int Knocks(TestGameplay* gp) {
        return std::atoi(VO50::test::EvalLua(gp->GetLocationScript()->GetState(), "gKnocks or 0").c_str());
    }
    // A click, then frames enough for a few rounds of the pulse.
    void ClickAndPlay(int x, int y) {
        ClickAt(x, y);
        for (int i = 0; i < 40; ++i) Frame();
    }
    // The lamp's lowest and highest opacity over frames enough for a few
    // rounds; waiting counts the frames among them in which the place
    // waited.
    std::pair<float, float> LampOpacity(TestGameplay* gp, int* waiting = nullptr) {
        str scene;
        const auto bitmap = gp->FindLayer("lamp", scene)->GetAnimatedBitmap();
        float low = 2.0f, high = -1.0f;
        for (int i = 0; i < 40; ++i) {
            Frame();
            low = std::min(low, bitmap->GetTransform().GetAlpha());
            high = std::max(high, bitmap->GetTransform().GetAlpha());
            if (waiting && gp->GetStateWord() != Gameplay::kPlay) ++*waiting;
        }
        return {low, high};
    }
};

struct RunningCase {
    const char* name;
    const char* animation;  // what the door's event starts
    int doorClicks;         // the door clicked so often, each a while after the one before
    bool thenTheKey;        // then the key in the hall is clicked, else the door once more
};

void PrintTo(const RunningCase& c, std::ostream* os) {
    *os << c.name;
}

class ARunningChain : public ChainsInPlay, public ::testing::WithParamInterface<RunningCase> {};

TEST_P(ARunningChain, LeavesThePlaceAnsweringClicks) {
    const RunningCase& c = GetParam();
    TestGameplay* gp = OpenWithTheDoorStarting(c.animation);
    ASSERT_NE(gp, nullptr);
    MoveTo(kDoorX, kDoorY);
    for (int i = 0; i < c.doorClicks; ++i) ClickAndPlay(kDoorX, kDoorY);
    EXPECT_EQ(Knocks(gp), c.doorClicks) << "every click on the door ran its event";
    GameplayInventory* key = gp->FindInventory("key");
    ASSERT_NE(key, nullptr);
    if (c.thenTheKey) {
        ClickAndPlay(kKeyX, kKeyY);
        EXPECT_EQ(int(key->GetPartsCounted()), 1) << "the key was taken";
    } else {
        ClickAndPlay(kDoorX, kDoorY);
        EXPECT_EQ(Knocks(gp), c.doorClicks + 1);
    }
    // (A pulse started again while its fade runs has two fades at once, the
    // old one left to end: it dips less deep.)
    int waiting = 0;
    const auto [low, high] = LampOpacity(gp, &waiting);
    EXPECT_LT(low, 0.6f) << "the lamp pulses on";
    EXPECT_GT(high, 0.9f) << "the lamp pulses on";
    EXPECT_EQ(waiting, 0) << "frames in which the place waited while the lamp pulsed on";
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(Log().find("Too many callbacks reported"), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(
    Location, ARunningChain,
    ::testing::Values(RunningCase{"APulseThenTheKey", "pulse", 1, true},
                      RunningCase{"APulseThenItsAreaAgain", "pulse", 1, false},
                      RunningCase{"APulseStartedAgainWhileItRunsThenTheKey", "pulse", 2, true},
                      RunningCase{"TwoThatChainEachOtherThenTheKey", "ping", 1, true},
                      RunningCase{"TwoStartedAgainWhileTheyRunThenTheKey", "ping", 2, true},
                      RunningCase{"APulseWithASparkEachRoundThenTheKey", "p2", 1, true},
                      RunningCase{"APulseWithASparkEachRoundThenItsAreaAgain", "p2", 1, false},
                      RunningCase{"AFanThatComesBackFromOneBranchThenTheKey", "fan", 1, true}),
    [](const ::testing::TestParamInfo<RunningCase>& info) { return std::string(info.param.name); });

// Once the pulse has gone round once the place is settled and saved, the
// pulse among what it started; left and opened again from that stream, it
// puts each animation of the chain at its end once, as a restored chain
// always comes back, and takes clicks.
TEST_F(ChainsInPlay, APlaceWithAPulseIsSavedAndComesBackSettled) {
    TestGameplay* gp = OpenWithTheDoorStarting("pulse");
    ASSERT_NE(gp, nullptr);
    MoveTo(kDoorX, kDoorY);
    ClickAndPlay(kDoorX, kDoorY);
    TestGameplay* again = OpenAgainFrom(gp->GetStateStream());
    ASSERT_NE(again, nullptr);
    std::string started;
    for (size_t i = 0; i < again->GetStartedAnimationIndices().size(); ++i)
        started +=
            (i ? " " : "") +
            std::string(again->GetAnimations()[again->GetStartedAnimationIndices()[i]]->GetName().CStr());
    EXPECT_EQ(started, "pulse") << "the pulse was saved with the place";
    EXPECT_EQ(Knocks(again), 0) << "the door's event is not run again";
    EXPECT_EQ(again->GetOutstandingCallbacks(), 0);
    const auto [low, high] = LampOpacity(again);
    EXPECT_FLOAT_EQ(low, 0.4f) << "the lamp at the pulse's end";
    EXPECT_FLOAT_EQ(high, 0.4f) << "the lamp at the pulse's end";
    ClickAndPlay(kKeyX, kKeyY);
    EXPECT_EQ(int(again->FindInventory("key")->GetPartsCounted()), 1) << "the key was taken";
    EXPECT_EQ(again->GetStateWord(), Gameplay::kPlay);
}

}  // namespace
}  // namespace zvlib::test
