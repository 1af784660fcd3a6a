// The location script's functions, called as a location's event texts call
// them: changes in the scene shown wait for their callbacks, changes
// elsewhere happen at once; queries answer; unknown names write a log line
// and change nothing; animations wait for their scene and are listed once.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "core/foundation/Log.h"
#include "core/script/lua/TScript.h"
#include "lib/adventure/GameplayAnimation.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/adventure/GameplaySound.h"
#include "lib/frame/RepeatedLines.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/AnimatedBitmap.h"
#include "tests/lib/adventure/GameplayTestSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// Two scenes with one object of each kind; "hall" is shown first. The
// animations run a 100 ms move track on their layer's bitmap.
const char* const kLocation = R"(
gameplayinstructions = {
  conversations = {},
  active_scene = 'hall',
  scenes = {
    hall = {
      areas = { { name = 'door', events = { default = 'noop' } },
                { name = 'chest', startactive = true, events = { default = 'noop', key = 'noop' } } },
      layers = { { name = 'lamp' }, { name = 'sky', startactive = true } },
      areatooltips = { { name = 'sign' }, { name = 'plaque', startactive = true } },
      items = { { name = 'coin1', inventory = 'coin', inventoryparts = { 1 } } },
      particles = { { name = 'smoke', script = 'SetNumParticles(10)' } },
      sounds = { { name = 'drip', sounds = { 'drip' }, loop = true } },
    },
    cellar = {
      areas = { { name = 'hatch', events = { default = 'noop' } },
                { name = 'barrel', startactive = true, events = { default = 'noop' } } },
      layers = { { name = 'torch' }, { name = 'wall', startactive = true } },
      areatooltips = { { name = 'crate' }, { name = 'label', startactive = true } },
      items = { { name = 'coin2', inventory = 'coin', inventoryparts = { 2 } } },
      particles = { { name = 'dust', script = 'SetNumParticles(10)' } },
      sounds = { { name = 'rats', sounds = { 'rats' }, loop = true } },
    },
  },
  inventory = { { name = 'coin', partcount = 2 }, { name = 'key' } },
  animations = {
    { name = 'swing', callback = true, move = { endx = 40, duration = 100 } },
    { name = 'sway', move = { endx = 25, duration = 100 } },
    { name = 'glow', callback = true, move = { endx = 60, duration = 100 } },
  },
  sounds = { { name = 'theme', sounds = { 'theme' }, loop = true } },
  events = { noop = '', ping = 'gPing = (gPing or 0) + 1', pong = 'gPong = (gPong or 0) + 1',
             fails = 'gFails = (gFails or 0) + 1 error("fails for the " .. gFails .. "th time")' },
}
)";

// The flags of the first scene object of that name (scene sounds too).
uint8_t FlagsOf(TestGameplay* gp, const char* name) {
    // Walks the scenes in order and, in each, the entity list before the sounds; the first match
    // wins. A name must therefore be unique across scenes for a test to read the object it means,
    // as the names in kLocation are. Location sounds and inventory are not searched, so tests
    // reach those through FindLocationSound and FindInventory.
    for (const auto& scene : gp->GetScenes()) {
        for (const auto& e : scene->GetEntityList().GetEntities())
            if (e->GetName() == str(name)) return e->GetFlags();
        for (const auto& e : scene->GetSounds())
            if (e->GetName() == str(name)) return e->GetFlags();
    }
    // ADD_FAILURE marks the test failed without leaving the function, so a value must still be
    // returned. The 0 would satisfy a check that a flag is clear, but the test has already failed
    // by then.
    ADD_FAILURE() << "no object " << name;
    return 0;
}

// Fixture for these tests: it starts a play window on kLocation, runs Lua text in its location
// script, steps time by hand and reads the result back from the objects or from Lua globals.
// Nothing moves between two calls of Frame, so a test can look at the state right after a script
// call and again after a chosen number of milliseconds.
class LuaFunctions : public GameplayInPlay {
protected:
    // The order matters: the base fixture first, then the text that defines gameplayinstructions,
    // then Start, which gets the window's keys. WindowKeys is virtual and is called here, after
    // construction, so an override in a derived fixture takes effect. A fatal failure in SetUp
    // keeps the test body from running, so tests use gp without checking it.
    void SetUp() override {
        GameplayInPlay::SetUp();
        ASSERT_EQ(Exec(kLocation), "");
        gp = Start(WindowKeys());
        ASSERT_NE(gp, nullptr);
        ASSERT_EQ(gp->GetCurrentScene()->GetName(), str("hall"));
    }

    // The play window's own keys beyond the common ones.
    virtual std::string WindowKeys() { return "inventoryinfo = {}"; }
    // Runs Lua text in the location script, as an event does.
    void Run(const std::string& text) { gp->GetLocationScript()->DoLuaString(text.c_str()); }
    // tostring of a location-script expression.
    std::string Ask(const std::string& expression) {
        // The expression's value is handed over through the global gAnswer. Lua's tostring is
        // needed because lua_tostring on the C side gives null for a boolean, and most queries
        // asked here answer with one; with it, true arrives as the text "true".
        Run("gAnswer = tostring(" + expression + ")");
        lua_State* LS = gp->GetLocationScript()->GetState();
        lua_getglobal(LS, "gAnswer");
        const char* s = lua_tostring(LS, -1);
        // The text is copied before the pop, since the pointer from lua_tostring belongs to Lua
        // and is only guaranteed while the value is on the stack. The pop leaves the script's
        // stack as it was found.
        const std::string answer = s ? s : "(none)";
        lua_pop(LS, 1);
        return answer;
    }
    // Reads a global without tostring, which is enough for the counters the event texts keep:
    // "nil" means the event has not run, "1" that it ran once. A boolean global would read as
    // "nil" too, so use Ask for those. lua_tostring converts the number in the stack slot, not the
    // global itself.
    std::string Global(const char* name) {
        lua_State* LS = gp->GetLocationScript()->GetState();
        lua_getglobal(LS, name);
        const char* s = lua_tostring(LS, -1);
        const std::string value = s ? s : "nil";
        lua_pop(LS, 1);
        return value;
    }
    // One frame: the tweens, then the play window.
    void Frame(int32_t ms = 16) {
        // Both clock fields move by the same step before either update, so the tweens and the play
        // window see the same time. At the default 16 ms, a 100 ms move track is over after 7
        // frames (7 * 16 = 112).
        Clock().delta = ms;
        Clock().lastTime += uint32_t(ms);
        TransformManager::Instance()->Update();
        gp->Update();
    }
    // Frames until nothing is outstanding (or a bound is hit).
    void Settle() {
        // Runs until no callback is outstanding and the state is back to kPlay; if both hold
        // already, no frame passes. The bound is 40 frames, or 640 ms, and reaching it raises no
        // failure, so callers check the count and the state themselves afterwards.
        for (int i = 0;
             i < 40 && (gp->GetOutstandingCallbacks() > 0 || gp->GetStateWord() != Gameplay::kPlay); ++i)
            Frame();
    }
    GameplayScene* Scene(const char* name) { return gp->FindScene(name); }
    // The cellar's shown area and area tooltip have no mask image here:
    // hidden, the cellar can be prepared.
    void HideMaskedObjects() { Run("DeactivateArea('barrel'); DeactivateAreaTooltip('label')"); }
    uint8_t Flags(const char* name) { return FlagsOf(gp, name); }
    // Everything a location function may change, as text.
    std::string Snapshot() {
        // Tests compare two of these texts to show that a call changed nothing. Bitmap positions,
        // the cursor, counted inventory parts and the log are not in it, and for deferred and
        // started animations and the strip lists it holds sizes, not names. A function that alters
        // one of those needs its own check.
        std::ostringstream out;
        out << "state " << gp->GetStateWord() << " waits " << gp->GetOutstandingCallbacks() << " pending '"
            << gp->GetPendingEvent().CStr() << "' held " << (gp->GetHeldInventory() != nullptr)
            << " finished " << gp->IsLocationFinished() << "\n";
        for (const auto& scene : gp->GetScenes()) {
            out << scene->GetName().CStr() << " active " << scene->IsActive() << " queue";
            for (const str& e : scene->GetEventQueue()) out << " " << e.CStr();
            out << " deferred " << scene->GetDeferredAnimationIndices().size() << "\n";
            // The cast matters: a uint8_t streams as a character, so without int the flags would
            // put raw bytes into the text instead of readable numbers.
            for (const auto& e : scene->GetEntityList().GetEntities())
                out << "  " << e->GetName().CStr() << " " << int(e->GetFlags()) << "\n";
            for (const auto& s : scene->GetSounds())
                out << "  " << s->GetName().CStr() << " " << int(s->GetFlags());
        }
        for (const auto& s : gp->GetLocationSounds()) out << s->GetName().CStr() << " " << int(s->GetFlags());
        for (const auto& i : gp->GetInventoryList()) out << i->GetName().CStr() << " " << int(i->GetFlags());
        out << " strip " << gp->GetHud()->GetStrip().size() << " waiting "
            << gp->GetHud()->GetWaitingList().size();
        out << " started " << gp->GetStartedAnimationIndices().size();
        return out.str();
    }
    // Tells how far a move track has carried the layer's bitmap. The tracks in kLocation end at
    // 25, 40 and 60 and the bitmaps are expected to start from 0, so -1 for an unknown layer
    // matches none of the positions the tests expect.
    float BitmapX(const char* layer) {
        str scene;
        GameplayLayer* l = gp->FindLayer(layer, scene);
        return l ? l->GetAnimatedBitmap()->GetTransform().GetX() : -1.0f;
    }
    std::string Started() {
        std::string s;
        // The started animations are kept as two lists that run side by side: entry i of the first
        // is an index into GetAnimations, entry i of the second the name of the layer it runs on.
        // The result reads oldest first, for example "sway@lamp swing@lamp", and is empty when
        // nothing has started.
        for (size_t i = 0; i < gp->GetStartedAnimationIndices().size(); ++i)
            s += (i ? " " : "") +
                 std::string(gp->GetAnimations()[gp->GetStartedAnimationIndices()[i]]->GetName().CStr()) +
                 "@" + gp->GetStartedAnimationLayers()[i].CStr();
        return s;
    }

    // Null until SetUp has called Start, and asserted there; the helpers above dereference it
    // unchecked, so they must not be called earlier.
    TestGameplay* gp = nullptr;
};

constexpr uint8_t kActive = GameplayEntity::kActive;
constexpr uint8_t kComplete = GameplayEntity::kComplete;

// --- current scene: a wait; another scene: at once ---------------------------------------

struct SceneCase {
    const char* function;
    const char* here;   // an object of the scene shown
    const char* there;  // the same kind in the other scene
    // The change the function makes, seen on an object.
    std::function<bool(uint8_t flags)> done;
};

// Runs the test below once for each row of kSceneCases. The fixture, and with it the location, is
// built anew for each row, so rows cannot affect one another.
class LuaSceneFunctions : public LuaFunctions, public ::testing::WithParamInterface<SceneCase> {};

// The object elsewhere is changed first, because the call on the scene shown leaves the location
// in kWaiting and would spoil the kPlay check. For the first row, ActivateArea('hatch') must set
// the flag with no frame run and no wait, while ActivateArea('door') must raise the count to 1,
// show the busy cursor and return to kPlay once its callback has come.
TEST_P(LuaSceneFunctions, WaitForTheCallbackInTheSceneShownAndChangeAtOnceElsewhere) {
    const SceneCase& c = GetParam();
    const std::string fn = c.function;

    Run(fn + "('" + c.there + "')");
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_TRUE(c.done(Flags(c.there))) << int(Flags(c.there));
    Frame();
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0) << "a change elsewhere reports nothing";

    Run(fn + "('" + c.here + "')");
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 1);
    EXPECT_EQ(gp->GetCursorKind(), Gameplay::kCursorDefaultBusy);
    Settle();
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_TRUE(c.done(Flags(c.here))) << int(Flags(c.here));
}

// Tests the one bit, not the whole byte, since other flags such as kComplete share it.
const auto kIsActive = [](uint8_t f) { return (f & kActive) != 0; };
const auto kIsInactive = [](uint8_t f) { return (f & kActive) == 0; };

// Objects are picked so that the change can be seen: those to be activated lack startactive in
// kLocation, while those to be deactivated or completed have it. A row whose object already was in
// the wanted state would pass even if the function did nothing.
const SceneCase kSceneCases[] = {
    {"ActivateArea", "door", "hatch", kIsActive},
    {"DeactivateArea", "chest", "barrel", kIsInactive},
    {"ActivateAreaTooltip", "sign", "crate", kIsActive},
    {"DeactivateAreaTooltip", "plaque", "label", kIsInactive},
    {"CompleteArea", "chest", "barrel", [](uint8_t f) { return (f & kComplete) && !(f & kActive); }},
    {"ActivateLayer", "lamp", "torch", kIsActive},
    {"DeactivateLayer", "sky", "wall", kIsInactive},
    {"ActivateSound", "drip", "rats", kIsActive},
};
// The function's name serves as the test's name unchanged. gtest wants these names unique and made
// of letters, digits and underscores, so a second row for the same function would need a longer
// name.
INSTANTIATE_TEST_SUITE_P(Location, LuaSceneFunctions, ::testing::ValuesIn(kSceneCases),
                         [](const ::testing::TestParamInfo<SceneCase>& info) { return info.param.function; });

// --- two changes of one object in one event text ------------------------------------------

// Each animated change begins a wait; the object keeps every waiter until
// its changes are done, and the last change is the one that holds.
struct PairCase {
    const char* text;
    const char* object;
    bool active;    // after both changes
    // Two calls that wait give 2. Rows with ActivateLayerNow or DeactivateLayerNow set 1, because
    // those functions begin no wait of their own and only the fade before them is outstanding.
    int waits = 2;  // begun by the text
};

class LuaChangePairs : public LuaFunctions, public ::testing::WithParamInterface<PairCase> {
protected:
    // Fades long enough for the second change to come while the first runs.
    std::string WindowKeys() override {
        // This text replaces the base fixture's keys as a whole, which is why inventoryinfo is
        // repeated. The fades must also stay short enough for Settle to see them end within its 40
        // frames.
        return "inventoryinfo = {}, entityinfo = { layerinfo = { fadetime = 100 }, "
               "areainfo = { fadetime = 60 } }";
    }
};

// Both changes come from one Run with no frame between them, so the second meets an object whose
// first change is still under way. Dropping the first waiter would leave the count above 0 and the
// location in kWaiting; answering one twice would show in the log.
TEST_P(LuaChangePairs, AnswerEveryWaitOnceAndLeaveTheLastChangeInForce) {
    const PairCase& c = GetParam();
    Run(c.text);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), c.waits);
    Settle();
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    // Nothing late arrives once the fades are over.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    // A count of 0 does not tell whether a waiter was answered twice, so the log is searched for
    // the line about surplus reports. This comes after 20 more frames, 320 ms, to catch a late one
    // as well.
    EXPECT_EQ(Log().find("Too many callbacks reported"), std::string::npos) << Log();
    EXPECT_EQ((Flags(c.object) & kActive) != 0, c.active) << int(Flags(c.object));
}

// The expected flag is that of the last call that touches it. CompleteArea clears kActive, so a
// door activated and then completed ends inactive. ShowCompleteArea adds a wait but leaves kActive
// alone: after ActivateArea the door stays active, after DeactivateArea the chest stays inactive.
const PairCase kPairCases[] = {
    {"ActivateArea('door') ActivateArea('door')", "door", true},
    {"DeactivateArea('chest') ActivateArea('chest')", "chest", true},
    {"ActivateArea('door') DeactivateArea('door')", "door", false},
    {"ActivateArea('door') CompleteArea('door')", "door", false},
    {"CompleteArea('chest') CompleteArea('chest')", "chest", false},
    {"ActivateArea('door') ShowCompleteArea('door')", "door", true},
    {"DeactivateArea('chest') ShowCompleteArea('chest')", "chest", false},
    {"ActivateLayer('lamp') ActivateLayer('lamp')", "lamp", true},
    {"ActivateLayer('lamp') DeactivateLayer('lamp')", "lamp", false},
    {"DeactivateLayer('sky') ActivateLayer('sky')", "sky", true},
    {"ActivateLayer('lamp') DeactivateLayerNow('lamp')", "lamp", false, 1},
    {"DeactivateLayer('sky') ActivateLayerNow('sky')", "sky", true, 1},
    {"ActivateAreaTooltip('sign') ActivateAreaTooltip('sign')", "sign", true},
    {"ActivateAreaTooltip('sign') DeactivateAreaTooltip('sign')", "sign", false},
    {"DeactivateAreaTooltip('plaque') ActivateAreaTooltip('plaque')", "plaque", true},
    {"ActivateSound('drip') ActivateSound('drip')", "drip", true},
    {"ActivateSound('drip') DeactivateSound('drip')", "drip", false},
    {"DeactivateSound('drip') ActivateSound('drip')", "drip", true},
};
INSTANTIATE_TEST_SUITE_P(Location, LuaChangePairs, ::testing::ValuesIn(kPairCases),
                         [](const ::testing::TestParamInfo<PairCase>& info) {
                             // The name is the row number and the letters and digits of the text,
                             // so the first row becomes 0_ActivateAreadoorActivateAreadoor. The
                             // number keeps names unique even if two texts differ only in
                             // punctuation.
                             std::string n = std::to_string(info.index) + "_";
                             // The cast to unsigned char is required: isalnum has undefined
                             // behaviour for a negative char other than EOF.
                             for (const char* p = info.param.text; *p; ++p)
                                 if (isalnum(static_cast<unsigned char>(*p))) n += *p;
                             return n;
                         });

// The sound has to be active before it can be seen to stop, so it is started and settled first.
// The active flag falls at the call itself, while the wait goes on until the callback is reported;
// the flag alone therefore does not say that the location may continue.
TEST_F(LuaFunctions, DeactivateSoundWaitsInTheSceneShownAndNotElsewhere) {
    Run("ActivateSound('drip')");
    Settle();
    ASSERT_TRUE(Flags("drip") & kActive);
    Run("DeactivateSound('rats')");
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    Run("DeactivateSound('drip')");
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    EXPECT_FALSE(Flags("drip") & kActive);
    Settle();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
}

TEST_F(LuaFunctions, CompleteAreaElsewhereShowsTheBusyCursorWithoutAWait) {
    // Puts the ordinary cursor back first, so the busy cursor seen afterwards comes from
    // CompleteArea. This function changes the cursor even where it begins no wait, unlike the
    // usual pairing of busy cursor and outstanding callback.
    gp->SetCursorDefault();
    Run("CompleteArea('barrel')");
    EXPECT_EQ(gp->GetCursorKind(), Gameplay::kCursorDefaultBusy);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_EQ(Ask("IsAreaComplete('barrel')"), "true");
    Run("IncompleteArea('barrel')");
    EXPECT_EQ(Ask("IsAreaComplete('barrel')"), "false");
}

// --- functions that never wait ------------------------------------------------------------------

struct AtOnceCase {
    const char* call;
    // Takes the whole play window, not a flags byte, because these calls also change things that
    // are no scene object: location sounds, a scene's active mark, the finished mark and the
    // pending event.
    std::function<bool(TestGameplay*)> done;
};

class LuaAtOnceFunctions : public LuaFunctions, public ::testing::WithParamInterface<AtOnceCase> {};

// The change is checked before the first frame, which is what "at once" means here. For NextEvent
// the order is essential, since a frame in play may run the pending event and clear it. The frame
// afterwards shows that no callback arrives for a wait that was never begun.
TEST_P(LuaAtOnceFunctions, ChangeTheSceneShownAtOnceWithoutAWait) {
    const AtOnceCase& c = GetParam();
    Run(c.call);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_TRUE(c.done(gp));
    Frame();
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
}

// The rows for deactivating first activate the same object, since smoke, theme and the cellar are
// not active at the start and a lone deactivation would prove nothing. The theme is looked up with
// FindLocationSound because FlagsOf searches scenes only.
const AtOnceCase kAtOnceCases[] = {
    {"ActivateLayerNow('lamp')", [](TestGameplay* g) { return (FlagsOf(g, "lamp") & kActive) != 0; }},
    {"DeactivateLayerNow('sky')", [](TestGameplay* g) { return (FlagsOf(g, "sky") & kActive) == 0; }},
    {"ActivateParticle('smoke')", [](TestGameplay* g) { return (FlagsOf(g, "smoke") & kActive) != 0; }},
    {"ActivateParticle('smoke'); DeactivateParticle('smoke')",
     [](TestGameplay* g) { return (FlagsOf(g, "smoke") & kActive) == 0; }},
    {"ActivateLocationSound('theme')",
     [](TestGameplay* g) { return (g->FindLocationSound("theme")->GetFlags() & kActive) != 0; }},
    {"ActivateLocationSound('theme'); DeactivateLocationSound('theme')",
     [](TestGameplay* g) { return (g->FindLocationSound("theme")->GetFlags() & kActive) == 0; }},
    {"ActivateScene('cellar')", [](TestGameplay* g) { return g->FindScene("cellar")->IsActive(); }},
    {"ActivateScene('cellar'); DeactivateScene('cellar')",
     [](TestGameplay* g) { return !g->FindScene("cellar")->IsActive(); }},
    {"CompleteLocation()", [](TestGameplay* g) { return g->IsLocationFinished(); }},
    {"NextEvent('ping')", [](TestGameplay* g) { return g->GetPendingEvent() == str("ping"); }},
};
INSTANTIATE_TEST_SUITE_P(Location, LuaAtOnceFunctions, ::testing::ValuesIn(kAtOnceCases),
                         [](const ::testing::TestParamInfo<AtOnceCase>& info) {
                             // No row number here, so the letters and digits of each call must
                             // differ from those of the other rows; the first gives
                             // ActivateLayerNowlamp.
                             std::string n;
                             for (const char* p = info.param.call; *p; ++p)
                                 if (isalnum(static_cast<unsigned char>(*p))) n += *p;
                             return n;
                         });

// Covers names that exist and one that does not, since these functions must have no effect in
// either case. If one of them is given an effect, its call has to leave this test.
TEST_F(LuaFunctions, TheInventoryFunctionsThatDoNothingChangeNothing) {
    const std::string before = Snapshot();
    Run("DeactivateInventory('coin'); MakeInventoryVisible('coin'); MakeInventoryInvisible('key'); "
        "AddInventoryToScene('key'); DeactivateInventory('nosuch')");
    EXPECT_EQ(Snapshot(), before);
}

// --- queries -------------------------------------------------------------------------------------

TEST_F(LuaFunctions, QueriesAnswerForTheObjectAndFalseForUnknownNames) {
    gp->FindInventory("key")->SetPartsCounted(0);  // no parts: complete
    // The coin has partcount 2, so with 1 part counted it is not yet in the inventory and the
    // query answers false. Further down the count is raised to 2 and the same query answers true.
    gp->FindInventory("coin")->SetPartsCounted(1);
    str scene;
    gp->FindArea("chest", scene)->MarkEventUsed("key");
    // The barrel and the wall are in the cellar, so their rows show that a query searches the
    // scenes not shown as well. The last row leaves out the argument: it must answer false like an
    // unknown name, not stop the script with an error.
    const struct {
        const char* expression;
        const char* answer;
    } cases[] = {
        {"IsAreaActive('chest')", "true"},
        {"IsAreaActive('door')", "false"},
        {"IsAreaActive('barrel')", "true"},
        {"IsAreaActive('nosuch')", "false"},
        {"IsAreaComplete('chest')", "false"},
        {"IsAreaComplete('nosuch')", "false"},
        {"IsLayerActive('sky')", "true"},
        {"IsLayerActive('lamp')", "false"},
        {"IsLayerActive('wall')", "true"},
        {"IsLayerActive('nosuch')", "false"},
        {"ItemUsedOnArea('key', 'chest')", "true"},
        {"ItemUsedOnArea('coin', 'chest')", "false"},
        {"ItemUsedOnArea('key', 'nosuch')", "false"},
        {"IsInInventory('key')", "true"},
        {"IsInInventory('coin')", "false"},
        {"IsInInventory('nosuch')", "false"},
        {"IsAreaActive()", "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(Ask(c.expression), c.answer) << c.expression;
    gp->FindInventory("coin")->SetPartsCounted(2);
    EXPECT_EQ(Ask("IsInInventory('coin')"), "true");
    Run("CompleteArea('barrel')");
    EXPECT_EQ(Ask("IsAreaComplete('barrel')"), "true");
}

// --- unknown names ---------------------------------------------------------------------------------

struct UnknownCase {
    const char* call;
    const char* line;  // the log line; "" when the function is silent
};

class LuaUnknownNames : public LuaFunctions, public ::testing::WithParamInterface<UnknownCase> {};

// The snapshot is compared before any frame, so a passing change that a frame would undo is caught
// too. The frame at the end shows that the failed call left no wait behind that would hold up the
// location.
TEST_P(LuaUnknownNames, WriteALogLineAndChangeNothing) {
    const UnknownCase& c = GetParam();
    const std::string before = Snapshot();
    Run(c.call);
    EXPECT_EQ(Snapshot(), before);
    if (*c.line) {
        EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
    }
    Frame();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
}

// Some rows pin down the order of arguments and of checks. ActivateAnimation takes the layer first
// and the animation second; with the two swapped both names are wrong, and the animation is the
// one reported, so it is looked up first. AddEventToScene takes the event, then the scene.
// ActivateLayer without an argument is treated as an empty name.
const UnknownCase kUnknownCases[] = {
    {"ActivateArea('nosuch')", "ActivateArea: no area 'nosuch'"},
    {"DeactivateArea('nosuch')", "DeactivateArea: no area 'nosuch'"},
    {"ActivateAreaTooltip('nosuch')", "ActivateAreaTooltip: no area tooltip 'nosuch'"},
    {"DeactivateAreaTooltip('nosuch')", "DeactivateAreaTooltip: no area tooltip 'nosuch'"},
    {"CompleteArea('nosuch')", "CompleteArea: no area 'nosuch'"},
    {"IncompleteArea('nosuch')", "IncompleteArea: no area 'nosuch'"},
    {"ActivateInventory('nosuch')", "ActivateInventory: no inventory 'nosuch'"},
    {"EquipInventory('nosuch')", "EquipInventory: no inventory 'nosuch'"},
    {"ActivateLayer('nosuch')", "ActivateLayer: no layer 'nosuch'"},
    {"ActivateLayer()", "ActivateLayer: no layer ''"},
    {"DeactivateLayer('nosuch')", "DeactivateLayer: no layer 'nosuch'"},
    {"ActivateLayerNow('nosuch')", "ActivateLayerNow: no layer 'nosuch'"},
    {"DeactivateLayerNow('nosuch')", "DeactivateLayerNow: no layer 'nosuch'"},
    {"ActivateParticle('nosuch')", "ActivateParticle: no particle 'nosuch'"},
    {"DeactivateParticle('nosuch')", "DeactivateParticle: no particle 'nosuch'"},
    {"ActivateAnimation('lamp', 'nosuch')", "ActivateAnimation: no animation 'nosuch'"},
    {"ActivateAnimation('nosuch', 'swing')", "ActivateAnimation: no layer 'nosuch'"},
    {"ActivateAnimation('swing', 'lamp')", "ActivateAnimation: no animation 'lamp'"},
    {"DeactivateAnimation('nosuch')", "DeactivateAnimation: no layer 'nosuch'"},
    {"ActivateSound('nosuch')", "ActivateSound: no sound 'nosuch'"},
    {"DeactivateSound('nosuch')", "DeactivateSound: no sound 'nosuch'"},
    {"ActivateLocationSound('nosuch')", "ActivateLocationSound: no location sound 'nosuch'"},
    {"DeactivateLocationSound('nosuch')", "DeactivateLocationSound: no location sound 'nosuch'"},
    {"AddEventToScene('ping', 'nosuch')", "AddEventToScene: no scene 'nosuch'"},
    {"AddEventToScene('cellar', 'ping')", "AddEventToScene: no scene 'ping'"},
    {"ShowInfoConversation('text', 'nosuch')", "ShowInfoConversation: no area 'nosuch'"},
    {"ShowCompleteArea('nosuch')", "ShowCompleteArea: no area 'nosuch'"},
    {"ActivateScene('nosuch')", ""},
    {"DeactivateScene('nosuch')", ""},
};
INSTANTIATE_TEST_SUITE_P(Location, LuaUnknownNames, ::testing::ValuesIn(kUnknownCases),
                         [](const ::testing::TestParamInfo<UnknownCase>& info) {
                             // Takes the call up to its bracket, so the same function can occur
                             // twice; the row number tells them apart, as in 8_ActivateLayer and
                             // 9_ActivateLayer.
                             std::string n = std::to_string(info.index) + "_";
                             for (const char* p = info.param.call; *p && *p != '('; ++p) n += *p;
                             return n;
                         });

// --- lines a loop repeats ---------------------------------------------------------------------------

// A call an event makes a thousand times over (i counts the turns): of the
// lines it makes the place say, the first RepeatedLines::kMostSaid
// different ones are said (distinct: each turn's differs), then one
// closing line; the log keeps what was written before the loop.
struct RepeatedCase {
    // Lua text placed inside a loop, where i runs from 1 to 1000; 'gone' .. i gives a different
    // name each turn.
    const char* call;
    const char* line;     // what each of its lines holds
    const char* closing;  // the closing line's end
    bool distinct;
};

class LuaRepeatedLines : public LuaFunctions, public ::testing::WithParamInterface<RepeatedCase> {};

// Counts without overlap: the next search starts behind the last match, so "aa" is found once in
// "aaa". The part must not be empty, or the search would not advance.
size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST_P(LuaRepeatedLines, AreSaidABoundedNumberOfTimesAndLeaveEarlierLinesWhole) {
    const RepeatedCase& c = GetParam();
    const std::string marker = "The line before the loop, which the loop must leave in the log";
    WriteLog(str(marker.c_str()));
    const size_t before = Log().size();
    ASSERT_GT(before, 0u);
    Run(std::string("for i = 1, 1000 do ") + c.call + " end");
    const std::string log = Log();
    // A log that wrapped holds its banner and not the marker.
    ASSERT_NE(log.find(marker), std::string::npos) << log.substr(0, 2000);
    // Guards the substr below, which throws when its start lies beyond the end of the text.
    ASSERT_GE(log.size(), before);
    const std::string said = log.substr(before);
    const size_t lines = CountOf(said, c.line);
    // The whole closing line is matched, for example "100 names that name nothing have been said;
    // later ones are not". The 100 is written out here, while the count of lines uses kMostSaid,
    // so the two have to agree.
    const size_t closing =
        CountOf(said, std::string("100 ") + c.closing + " have been said; later ones are not");
    if (c.distinct) {
        EXPECT_EQ(lines, RepeatedLines::kMostSaid) << said.substr(0, 3000);
        EXPECT_EQ(closing, 1u) << said.substr(0, 3000);
    } else {
        EXPECT_EQ(lines, 1u) << said.substr(0, 3000);
        EXPECT_EQ(closing, 0u) << said.substr(0, 3000);
    }
    // A second loop says nothing more of them.
    Run(std::string("for i = 1, 1000 do ") + c.call + " end");
    // What has been said is remembered beyond a single script call. The row for 'fails' shows this
    // best: gFails goes on counting, so the second loop's messages are new ones, and they are
    // still held back because the limit was reached.
    const std::string again = Log().substr(log.size());
    EXPECT_EQ(CountOf(again, c.line), 0u) << again.substr(0, 3000);
    EXPECT_EQ(CountOf(again, "have been said"), 0u) << again.substr(0, 3000);
    Frame();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
}

constexpr const char* kNothing = "names that name nothing";

// Lines for changing names stop before the closing quote, so that 'gone matches gone1 as well as
// gone1000. In the queue rows the cellar takes the first 255 events and refuses the 745 after
// them. With the same event name that is one repeated line; with 'gone' .. i from turn 256 on, the
// names differ and the limit of 100 is reached.
const RepeatedCase kRepeatedCases[] = {
    {"ActivateArea('gone' .. i)", "ActivateArea: no area 'gone", kNothing, true},
    {"DeactivateArea('gone' .. i)", "DeactivateArea: no area 'gone", kNothing, true},
    {"ActivateAreaTooltip('gone' .. i)", "ActivateAreaTooltip: no area tooltip 'gone", kNothing, true},
    {"DeactivateAreaTooltip('gone' .. i)", "DeactivateAreaTooltip: no area tooltip 'gone", kNothing, true},
    {"CompleteArea('gone' .. i)", "CompleteArea: no area 'gone", kNothing, true},
    {"IncompleteArea('gone' .. i)", "IncompleteArea: no area 'gone", kNothing, true},
    {"ShowCompleteArea('gone' .. i)", "ShowCompleteArea: no area 'gone", kNothing, true},
    {"ActivateInventory('gone' .. i)", "ActivateInventory: no inventory 'gone", kNothing, true},
    {"EquipInventory('gone' .. i)", "EquipInventory: no inventory 'gone", kNothing, true},
    {"ActivateLayer('gone' .. i)", "ActivateLayer: no layer 'gone", kNothing, true},
    {"DeactivateLayer('gone' .. i)", "DeactivateLayer: no layer 'gone", kNothing, true},
    {"ActivateLayerNow('gone' .. i)", "ActivateLayerNow: no layer 'gone", kNothing, true},
    {"DeactivateLayerNow('gone' .. i)", "DeactivateLayerNow: no layer 'gone", kNothing, true},
    {"ActivateParticle('gone' .. i)", "ActivateParticle: no particle 'gone", kNothing, true},
    {"DeactivateParticle('gone' .. i)", "DeactivateParticle: no particle 'gone", kNothing, true},
    {"ShowInfoConversation('text', 'gone' .. i)", "ShowInfoConversation: no area 'gone", kNothing, true},
    {"AddEventToScene('ping', 'gone' .. i)", "AddEventToScene: no scene 'gone", kNothing, true},
    {"ActivateSound('gone' .. i)", "ActivateSound: no sound 'gone", kNothing, true},
    {"DeactivateSound('gone' .. i)", "DeactivateSound: no sound 'gone", kNothing, true},
    {"ActivateLocationSound('gone' .. i)", "ActivateLocationSound: no location sound 'gone", kNothing, true},
    {"DeactivateLocationSound('gone' .. i)", "DeactivateLocationSound: no location sound 'gone", kNothing,
     true},
    {"ActivateAnimation('lamp', 'gone' .. i)", "ActivateAnimation: no animation 'gone", kNothing, true},
    {"DeactivateAnimation('gone' .. i)", "DeactivateAnimation: no layer 'gone", kNothing, true},
    // The same unknown name every turn: said once.
    {"ActivateLayer('gone')", "ActivateLayer: no layer 'gone'", kNothing, false},
    // A scene change to a scene the place lacks.
    {"ShowScene('gone' .. i)", "Cannot find scene 'gone", kNothing, true},
    // Events the place lacks, run or queued.
    {"ActivateEvent('gone' .. i)", "names the event 'gone", "event names that name no event", true},
    // A scene keeps 255 events; the names past them are not queued.
    {"AddEventToScene('ping', 'cellar')", "not queued: a saved scene holds 255 events",
     "events a scene could not keep", false},
    {"AddEventToScene(i <= 255 and 'ping' or ('gone' .. i), 'cellar')",
     "not queued: a saved scene holds 255 events", "events a scene could not keep", true},
    // An animation started on a scene not shown, kept for its showing.
    {"ActivateAnimation('torch', 'sway')", "not kept for later: a saved scene cannot hold it",
     "animations a scene could not keep", false},
    // An event that fails with another message each time.
    {"ActivateEvent('fails')", "events.fails, asked for by", "events that failed", true},
};
INSTANTIATE_TEST_SUITE_P(Location, LuaRepeatedLines, ::testing::ValuesIn(kRepeatedCases),
                         [](const ::testing::TestParamInfo<RepeatedCase>& info) {
                             std::string n = std::to_string(info.index) + "_";
                             for (const char* p = info.param.call; *p && *p != '('; ++p) n += *p;
                             return n;
                         });

// --- inventory ----------------------------------------------------------------------------------------

TEST_F(LuaFunctions, ActivateInventoryQueuesItOnceAndShowsItsItemsInEveryScene) {
    // The coin has one item in each scene. Both become active at the first call, but only coin1 is
    // in the scene shown, so one wait is begun, not two. The waiting list must hold the very
    // object FindInventory returns, hence the comparison of pointers.
    GameplayInventory* coin = gp->FindInventory("coin");
    Run("ActivateInventory('coin'); ActivateInventory('coin')");
    ASSERT_EQ(gp->GetHud()->GetWaitingList().size(), 1u) << "the second call adds nothing";
    EXPECT_EQ(gp->GetHud()->GetWaitingList().front(), coin);
    EXPECT_TRUE(Flags("coin1") & kActive);
    EXPECT_TRUE(Flags("coin2") & kActive);
    // The item of the scene shown waits; the second call began no wait.
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 1);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
}

TEST_F(LuaFunctions, ActivateInventoryAlreadyInTheStripChangesNothing) {
    // The coin is put in the strip directly, so its scene items are still inactive and would
    // betray a call that went on to show them. The snapshot is taken after this step, since the
    // strip's size is part of it.
    gp->GetHud()->GetStrip().push_back(gp->FindInventory("coin"));
    const std::string before = Snapshot();
    Run("ActivateInventory('coin')");
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(Flags("coin1") & kActive);
    EXPECT_FALSE(Flags("coin2") & kActive);
}

// --- ShowCompleteArea -------------------------------------------------------------------------------

TEST_F(LuaFunctions, ShowCompleteAreaWaitsForOneReportAndEnablesTheHud) {
    // The HUD is switched off first, so that finding it enabled at the end is the function's
    // doing. The barrel is in the cellar and still causes a wait, unlike CompleteArea on the same
    // area. The HUD stays off during the wait and comes back with the report, one frame later.
    gp->GetHud()->SetEnabled(false);
    Run("ShowCompleteArea('barrel')");  // in any scene
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 1);
    EXPECT_EQ(gp->GetCursorKind(), Gameplay::kCursorDefaultBusy);
    EXPECT_FALSE(gp->GetHud()->IsEnabled());
    Frame();
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_TRUE(gp->GetHud()->IsEnabled());
}

// --- events queued in scenes -------------------------------------------------------------------------

TEST_F(LuaFunctions, AnEventAddedToASceneRunsOnlyWhenThatSceneIsShownAndAfterThePendingOne) {
    Run("AddEventToScene('ping', 'cellar')");
    EXPECT_EQ(Scene("cellar")->GetEventQueue(), std::vector<str>{str("ping")});
    EXPECT_TRUE(Scene("hall")->GetEventQueue().empty());
    Run("AddEventToScene('', 'cellar')");  // an empty name is not queued
    EXPECT_EQ(Scene("cellar")->GetEventQueue().size(), 1u);
    // Three frames of play in the hall: an event queued for the cellar must not run there.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(Global("gPing"), "nil");

    HideMaskedObjects();
    // No frame passes between NextEvent and ShowScene, so pong is still pending when the change of
    // scene begins and can compete with the ping queued in the cellar.
    Run("NextEvent('pong')");
    gp->ShowScene("cellar");
    // The frame in which the fade-in ends runs the first event.
    for (int i = 0; i < 40 && Global("gPong") == "nil"; ++i) Frame();
    ASSERT_EQ(gp->GetCurrentScene(), Scene("cellar"));
    EXPECT_EQ(Global("gPong"), "1");
    EXPECT_EQ(Global("gPing"), "nil") << "the pending event goes first";
    Frame();
    EXPECT_EQ(Global("gPing"), "1");
    EXPECT_TRUE(Scene("cellar")->GetEventQueue().empty());
}

TEST_F(LuaFunctions, CancellingQueuedEvents) {
    Run("AddEventToScene('ping', 'cellar'); AddEventToScene('pong', 'cellar'); AddEventToScene('ping', "
        "'cellar'); "
        "AddEventToScene('ping', 'hall'); NextEvent('pong')");
    // The cellar holds ping, pong, ping and the hall holds ping. Cancelling ping takes the first
    // match from each scene, leaving pong, ping in the cellar and nothing in the hall. Cancelling
    // pong then clears the pending event as well as the cellar's entry, and one ping remains.
    Run("CancelQueuedEvent('ping')");
    EXPECT_EQ(Scene("cellar")->GetEventQueue(), (std::vector<str>{str("pong"), str("ping")}))
        << "the first match in each scene";
    EXPECT_TRUE(Scene("hall")->GetEventQueue().empty());
    EXPECT_EQ(gp->GetPendingEvent(), str("pong")) << "another pending event stays";
    Run("CancelQueuedEvent('pong')");
    EXPECT_EQ(gp->GetPendingEvent(), str(""));
    EXPECT_EQ(Scene("cellar")->GetEventQueue(), std::vector<str>{str("ping")});

    Run("AddEventToScene('pong', 'hall'); NextEvent('ping'); CancelAllQueuedEvents()");
    EXPECT_TRUE(Scene("cellar")->GetEventQueue().empty());
    EXPECT_TRUE(Scene("hall")->GetEventQueue().empty());
    EXPECT_EQ(gp->GetPendingEvent(), str(""));
    // A frame of play would run a pending event or one queued in the hall, so unset counters
    // afterwards show that the cancelled events are really gone.
    Frame();
    EXPECT_EQ(Global("gPing"), "nil");
    EXPECT_EQ(Global("gPong"), "nil");
}

// --- animations ---------------------------------------------------------------------------------------

TEST_F(LuaFunctions, AnAnimationWithCallbackWaitsAndOneWithoutRunsFree) {
    Run("ActivateAnimation('lamp', 'sway')");
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_TRUE(Flags("lamp") & kActive) << "an inactive layer is shown at once";
    Run("ActivateAnimation('sky', 'swing')");
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kWaiting);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 1);
    Settle();
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    // The sway was started before the swing with no frame between, and both tracks last 100 ms.
    // The frames that Settle runs for the swing therefore bring the sway to its end too, though
    // nothing waits for it.
    EXPECT_FLOAT_EQ(BitmapX("sky"), 40.0f);
    EXPECT_FLOAT_EQ(BitmapX("lamp"), 25.0f);
}

TEST_F(LuaFunctions, StartedAnimationsAreListedOnceOldestFirstWithTheirLastLayer) {
    Run("ActivateAnimation('lamp', 'sway')");
    Run("ActivateAnimation('lamp', 'swing')");
    // Two animations on one layer keep an entry each; the list is unique by animation, not by
    // layer. Starting sway again on the sky removes its old entry and adds it at the end, which
    // turns "sway@lamp swing@lamp" into "swing@lamp sway@sky".
    EXPECT_EQ(Started(), "sway@lamp swing@lamp");
    Settle();
    Run("ActivateAnimation('sky', 'sway')");
    EXPECT_EQ(Started(), "swing@lamp sway@sky");
    Run("ActivateAnimation('torch', 'glow')");  // another scene: not started yet
    EXPECT_EQ(Started(), "swing@lamp sway@sky");
}

TEST_F(LuaFunctions, WhileTheLocationStartsAnAnimationIsPutAtItsEndAtOnce) {
    // In kStart an animation is neither deferred nor waited for, even one with a callback or one
    // on a scene not shown. Its layer jumps to the end of the track, 60 for the torch and 40 for
    // the lamp, and the animation is still listed as started.
    gp->SetStateWord(Gameplay::kStart);
    Run("ActivateAnimation('torch', 'glow'); ActivateAnimation('lamp', 'swing')");
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_FLOAT_EQ(BitmapX("torch"), 60.0f) << "another scene's layer too";
    EXPECT_FLOAT_EQ(BitmapX("lamp"), 40.0f);
    EXPECT_TRUE(Scene("cellar")->GetDeferredAnimationIndices().empty());
    EXPECT_EQ(Started(), "glow@torch swing@lamp");
}

TEST_F(LuaFunctions, AnAnimationOnAHiddenSceneStartsWhenThatSceneHasFadedInTheLastQueuedFirst) {
    Run("ActivateAnimation('torch', 'sway'); ActivateAnimation('wall', 'glow')");
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    EXPECT_EQ(Scene("cellar")->GetDeferredAnimationIndices().size(), 2u);
    EXPECT_EQ(Started(), "");
    // Ten frames are 160 ms, more than the 100 ms track, so a torch still at 0 shows that the
    // animation has not begun, not that it is slow.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_FLOAT_EQ(BitmapX("torch"), 0.0f);

    HideMaskedObjects();
    gp->ShowScene("cellar");
    bool waited = false;
    // The wait begins and ends inside this loop, so the state is sampled after each frame; looking
    // at the end alone would miss it. The 60 frames, 960 ms, have to cover the change of scene and
    // the 100 ms tracks after it.
    for (int i = 0; i < 60 && !(gp->GetStateWord() == Gameplay::kPlay && gp->GetOutstandingCallbacks() == 0);
         ++i) {
        Frame();
        waited |= gp->GetStateWord() == Gameplay::kWaiting;
    }
    ASSERT_EQ(gp->GetCurrentScene(), Scene("cellar"));
    EXPECT_TRUE(waited) << "glow has a callback: the location waits for it";
    // The sway was queued first and the glow second, yet the glow starts first: the scene's list
    // is worked off from its end.
    EXPECT_EQ(Started(), "glow@wall sway@torch");
    EXPECT_TRUE(Scene("cellar")->GetDeferredAnimationIndices().empty());
    EXPECT_FLOAT_EQ(BitmapX("torch"), 25.0f);
    EXPECT_FLOAT_EQ(BitmapX("wall"), 60.0f);
}

TEST_F(LuaFunctions, DeactivateAnimationStopsItWhereItIs) {
    Run("ActivateAnimation('lamp', 'sway')");
    // Three frames of 20 ms are 60 ms of a 100 ms track, so the bitmap is stopped on its way,
    // strictly between 0 and 25. The ten frames after the stop, 200 ms, would be enough to finish
    // the track if it were still running.
    for (int i = 0; i < 3; ++i) Frame(20);
    Run("DeactivateAnimation('lamp')");
    const float x = BitmapX("lamp");
    EXPECT_GT(x, 0.0f);
    EXPECT_LT(x, 25.0f);
    for (int i = 0; i < 10; ++i) Frame(20);
    EXPECT_FLOAT_EQ(BitmapX("lamp"), x);
}

TEST_F(LuaFunctions, AStartWithACallbackGivenBeginsNoWait) {
    // The callback record lives on the stack of this test, so it must outlast the animation that
    // reports to it; the frames that finish the track run within the same scope.
    CountingCallback used;
    str scene;
    GameplayLayer* lamp = gp->FindLayer("lamp", scene);
    // A callback passed in takes the place of the location's own wait: swing has callback = true,
    // yet the state stays at kPlay and the report goes to the given record, once.
    gp->StartAnimation(gp->FindAnimation("swing"), lamp, scene, &used.record);
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    EXPECT_EQ(gp->GetStateWord(), Gameplay::kPlay);
    for (int i = 0; i < 10; ++i) Frame(20);
    EXPECT_EQ(used.calls, 1);
    // An animation without "callback" gets none.
    CountingCallback unused;
    // Whether a report is made is decided by the animation's own definition. The sway has no
    // callback key, so the record passed here is not called, even though 200 ms pass and the track
    // has ended.
    gp->StartAnimation(gp->FindAnimation("sway"), lamp, scene, &unused.record);
    for (int i = 0; i < 10; ++i) Frame(20);
    EXPECT_EQ(unused.calls, 0);
    EXPECT_EQ(Started(), "swing@lamp sway@lamp");
}

}  // namespace
}  // namespace zvlib::test
