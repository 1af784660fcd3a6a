// The planetary puzzle: its bodies' spin and orbit angles, and the orrery
// played in the play window by clicks on the plaques, drawn in 3D over the
// sky: a world placed is counted from the next update, nine counted set
// every world orbiting, and "puzzlecomplete" fires once ten seconds after
// the exit report, whether the scene is shown or not; the developer's
// function keys.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/puzzles/PlanetModel.h"
#include "game/puzzles/PlanetaryScene.h"
#include "tests/game/puzzles/PuzzleTestSupport.h"

namespace velmora::test {
namespace {

// --- the bodies' angles --------------------------------------------------------------

struct AngleCase {
    const char* name;
    float factor;                 // radians a millisecond
    std::vector<uint32_t> steps;  // the update times, ms
    float expect;
};

TEST(PlanetAngles, ATurnIsTakenOffOnceTheAnglePassesItEitherWay) {
    const AngleCase cases[] = {
        {"a radian a second for six seconds", 0.001f, std::vector<uint32_t>(60, 100), 6.0f},
        {"past a turn after seven", 0.001f, std::vector<uint32_t>(70, 100), 7.0f - PlanetModel::kTwoPi},
        {"backwards past a turn", -0.001f, std::vector<uint32_t>(70, 100), -7.0f + PlanetModel::kTwoPi},
        {"exactly a turn stays", 0.0062831855f, {1000}, PlanetModel::kTwoPi},
        {"one long frame of many turns", 0.001f, {100000}, std::fmod(100.0f, PlanetModel::kTwoPi)},
        {"still", 0.0f, {5000}, 0.0f},
    };
    for (const AngleCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlanetModel spin("cinder", c.factor, c.factor, 0.0f);
        for (uint32_t ms : c.steps) {
            spin.Spin(ms);
            spin.Orbit(ms);
        }
        EXPECT_NEAR(spin.GetSpinAngle(), c.expect, 2e-3f);
        EXPECT_NEAR(spin.GetOrbitAngle(), c.expect, 2e-3f);
        EXPECT_LE(std::fabs(spin.GetSpinAngle()), PlanetModel::kTwoPi);
    }
}

TEST(PlanetAngles, APlacedBodySpinsInPlaceAndAnOrbitingOneCirclesTheSun) {
    PlanetModel world("tide", 0.001f, 0.0005f, 0.5f);
    world.GetModel().translation = TVec3(4.0f, 0.0f, 0.0f);
    world.GetModel().scale = TVec3(0.5f, 0.5f, 0.5f);
    // Neither placed nor orbiting: it stands at its start angle.
    world.UpdateMatrix(1000);
    EXPECT_FLOAT_EQ(world.GetSpinAngle(), 0.0f);
    EXPECT_NEAR(world.GetWorldPosition().x, 4.0f * std::cos(0.5f), 1e-4f);
    EXPECT_NEAR(world.GetWorldPosition().y, 4.0f * std::sin(0.5f), 1e-4f);
    // Placed: it turns about itself, its place unchanged.
    world.placed = true;
    world.UpdateMatrix(1000);
    EXPECT_NEAR(world.GetSpinAngle(), 1.0f, 1e-5f);
    EXPECT_NEAR(world.GetWorldPosition().x, 4.0f * std::cos(0.5f), 1e-4f);
    // Its picture is scaled and turned: the model's x axis points along
    // the spin plus the orbit.
    const TMat4& m = world.GetModel().modelMatrix;
    EXPECT_NEAR(m.m[0][0], 0.5f * std::cos(1.5f), 1e-4f);
    EXPECT_NEAR(m.m[0][1], 0.5f * std::sin(1.5f), 1e-4f);
    // Orbiting: it goes round the sun at the distance of its translation.
    world.orbiting = true;
    world.UpdateMatrix(2000);
    EXPECT_NEAR(world.GetOrbitAngle(), 1.5f, 1e-5f);
    EXPECT_NEAR(world.GetWorldPosition().x, 4.0f * std::cos(1.5f), 1e-4f);
    EXPECT_NEAR(world.GetWorldPosition().y, 4.0f * std::sin(1.5f), 1e-4f);
    EXPECT_FLOAT_EQ(world.GetWorldPosition().z, 0.0f);
}

// --- the orrery in play ------------------------------------------------------------------

constexpr const char* kWorlds[] = {"cinder", "mist", "verdant", "rust", "amber",
                                   "pearl",  "tide", "frost",   "shade"};

// The middle of world i's plaque (0-based), as the recipe lays them out.
TVec2 Plaque(int i) {
    return TVec2(float(132 + i * 86 + 36), 150.0f);
}

class Orrery : public PuzzleLocationGl {
protected:
    void SetUp() override {
        PuzzleLocationGl::SetUp();
        UseModels();
    }
    PlanetaryScene* Open() {
        gp = OpenOn("planetary");
        return gp ? SceneOf<PlanetaryScene>(gp, "planetary") : nullptr;
    }
    // The world placed by a click on its plaque.
    void Place(PlanetaryScene* scene, int i) {
        ASSERT_TRUE(UntilInPlay(gp));
        const TVec2 p = Plaque(i);
        ClickAt(int(p.x), int(p.y));
        zvlib::GameplayArea* area = scene->FindArea(kWorlds[i]);
        ASSERT_TRUE(Until([&] { return area->HasFlag(zvlib::GameplayEntity::kComplete); })) << kWorlds[i];
    }
    // Where a body is drawn now.
    static TVec2 OnScreen(PlanetModel& body) { return ScreenPoint(body.GetModel(), body.GetWorldPosition()); }
    std::string Fired() { return LocationGlobal(gp, "gFired"); }

    PuzzleGameplay* gp = nullptr;
};

TEST_F(Orrery, NinePlacedWorldsSetOffRoundTheSunAndTheEventFiresTenSecondsAfterTheReport) {
    PlanetaryScene* scene = Open();
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->GetPlanets().size(), 10u);
    EXPECT_EQ(scene->GetPlanetAreas().size(), 9u);
    EXPECT_TRUE(scene->GetPlanet(0)->placed) << "the sun stands in place from the start";
    Frame();
    EXPECT_TRUE(scene->IsStarted());
    EXPECT_TRUE(scene->IsSkipTimerRunning());

    // The sun and the worlds are drawn in 3D over the sky, placed or not.
    std::vector<uint32_t> px = Screen();
    Shot(px, "planetary_start");
    PlanetModel& sun = *scene->GetPlanet(0);
    const TVec2 middle = OnScreen(sun);
    EXPECT_NEAR(middle.x, 512.0f, 1.0f);
    const uint32_t sunPixel = Pixel(px, int(middle.x), int(middle.y));
    EXPECT_GT(int((sunPixel >> 16) & 0xFF), 200) << Hex(sunPixel) << ": the sun burns";
    EXPECT_GT(int((sunPixel >> 16) & 0xFF), int(sunPixel & 0xFF) + 60) << Hex(sunPixel);
    PlanetModel& amber = *scene->GetPlanet(5);
    const TVec2 amberAt = OnScreen(amber);
    const uint32_t amberPixel = Pixel(px, int(amberAt.x), int(amberAt.y));
    EXPECT_GT(Brightness(amberPixel), 250) << Hex(amberPixel) << ": the banded giant is lit";

    // Eight worlds placed spin but do not make a system.
    for (int i = 0; i < 8; ++i) Place(scene, i);
    ASSERT_TRUE(UntilInPlay(gp));
    Frames(2);
    EXPECT_EQ(scene->GetCountedPlanets(), 8);
    EXPECT_FALSE(scene->IsComplete());
    EXPECT_NE(scene->GetPlanet(1)->GetSpinAngle(), 0.0f);
    EXPECT_FLOAT_EQ(scene->GetPlanet(9)->GetSpinAngle(), 0.0f) << "the last world is not placed";
    const float orbitBefore = amber.GetOrbitAngle();
    EXPECT_FALSE(amber.orbiting);
    TakeStateLog();

    // The ninth: every world orbits, the report is written, the busy cursor
    // shows while the last orbit plays.
    Place(scene, 8);
    ASSERT_TRUE(Until([&] { return scene->IsComplete(); }));
    EXPECT_EQ(scene->GetCountedPlanets(), 9);
    for (const auto& body : scene->GetPlanets()) EXPECT_TRUE(body->orbiting) << body->GetName().CStr();
    EXPECT_TRUE(scene->IsReported());
    EXPECT_EQ(TakeStateLog(), ExitReport("planetary"));
    EXPECT_FALSE(scene->IsSkipTimerRunning());
    EXPECT_EQ(scene->GetCursorName(), str("cursor_busy"));
    EXPECT_EQ(scene->GetCountdown(), PlanetaryScene::kCompletionDelay);

    // Ten seconds of orbits: not a frame before them the event waits.
    Frames(499);
    EXPECT_EQ(scene->GetCountdown(), 20);
    EXPECT_EQ(Fired(), "nil");
    Frame();
    EXPECT_EQ(scene->GetCountdown(), 0);
    EXPECT_TRUE(scene->IsEventFired());
    Frame();  // the play window runs the event it was handed
    EXPECT_EQ(Fired(), "puzzlecomplete;");
    EXPECT_EQ(scene->GetCursorName(), str("default"));
    Frames(50);
    EXPECT_EQ(Fired(), "puzzlecomplete;") << "once";
    EXPECT_TRUE(TakeStateLog().empty());

    // The worlds have moved on round the sun; the sun burns on.
    EXPECT_NE(amber.GetOrbitAngle(), orbitBefore);
    px = Screen();
    Shot(px, "planetary_orbits");
    const uint32_t sunNow = Pixel(px, int(middle.x), int(middle.y));
    EXPECT_GT(int((sunNow >> 16) & 0xFF), int(sunNow & 0xFF) + 60) << Hex(sunNow);
    const TVec2 amberNow = OnScreen(amber);
    EXPECT_GT(std::hypot(amberNow.x - amberAt.x, amberNow.y - amberAt.y), 20.0f);
    EXPECT_GT(Brightness(Pixel(px, int(amberNow.x), int(amberNow.y))), 250);
    EXPECT_NE(Pixel(px, int(amberAt.x), int(amberAt.y)), amberPixel) << "the giant has left its place";
}

// --- the plaques pressed on a slow machine --------------------------------------------

// How the player's press reaches the program, frame by frame.
enum class PressKind {
    kDownUpFramesApart,  // down, a frame, up, a frame
    kDownUpInOneFrame,   // down and up between two frames
    kHeldFewFrames,      // down, three frames with a shake of the hand, up
    kHandMovesOn,        // down and up, and the hand on its way to the next plaque, in one frame
    kUpAfterMovingOn,    // down, a frame, up with the hand on its way
};

struct PlaqueCase {
    const char* name;
    std::vector<uint32_t> frameMs;
    PressKind press;
};

class OrreryOnASlowMachine : public Orrery, public ::testing::WithParamInterface<PlaqueCase> {
protected:
    void Frame() override {
        const std::vector<uint32_t>& ms = GetParam().frameMs;
        FrameAt(now += ms[beat++ % ms.size()]);
        world->manager.Update();
    }
    size_t beat = 0;
};

// After the first world, each plaque from the second to the ninth is
// pressed once as a player does it: the hand goes over in a few moves,
// rests on the plaque 1.5 s or more, presses and lets go. Each press lights
// its plaque and places its world, whatever the frames and however the
// press and its release fall among them.
TEST_P(OrreryOnASlowMachine, EveryPlaquePressedOnceAtRestIsLit) {
    const PlaqueCase& c = GetParam();
    PlanetaryScene* scene = Open();
    ASSERT_TRUE(scene);
    ASSERT_NO_FATAL_FAILURE(Place(scene, 0));
    TVec2 at = Plaque(0);
    std::string seen;
    for (int i = 1; i < 9; ++i) {
        const TVec2 p = Plaque(i);
        for (int k = 1; k <= 4; ++k) {
            Send(kEventMouseMove, int(at.x + (p.x - at.x) * float(k) / 4.0f),
                 int(at.y + (p.y - at.y) * float(k) / 4.0f));
            Frame();
        }
        at = p;
        const int x = int(p.x), y = int(p.y);
        for (const uint32_t from = now; now - from < 1500 + uint32_t(i % 3) * 1000;) Frame();
        // On its way to the next plaque, where no plaque is.
        const int onX = x + 43, onY = y + 45;
        switch (c.press) {
            case PressKind::kDownUpFramesApart:
                Send(kEventMouseDown, x, y);
                Frame();
                Send(kEventMouseUp, x, y);
                break;
            case PressKind::kDownUpInOneFrame:
                Send(kEventMouseDown, x, y);
                Send(kEventMouseUp, x, y);
                break;
            case PressKind::kHeldFewFrames:
                Send(kEventMouseDown, x, y);
                for (int k = 0; k < 3; ++k) {
                    Send(kEventMouseMove, x + k % 2, y);
                    Frame();
                }
                Send(kEventMouseUp, x + 1, y);
                break;
            case PressKind::kHandMovesOn:
                Send(kEventMouseDown, x, y);
                Send(kEventMouseUp, x, y);
                Send(kEventMouseMove, onX, onY);
                break;
            case PressKind::kUpAfterMovingOn:
                Send(kEventMouseDown, x, y);
                Frame();
                Send(kEventMouseMove, onX, onY);
                Send(kEventMouseUp, onX, onY);
                break;
        }
        Frames(4);
        zvlib::GameplayArea* area = scene->FindArea(kWorlds[i]);
        seen += std::string(kWorlds[i]) +
                (area->HasFlag(zvlib::GameplayEntity::kComplete) ? " lit, " : " dark, ");
    }
    EXPECT_EQ(seen,
              "mist lit, verdant lit, rust lit, amber lit, pearl lit, tide lit, frost lit, shade lit, ");
    // Each world lit is placed, and no press counted as missed.
    ASSERT_TRUE(UntilInPlay(gp));
    Frames(2);
    EXPECT_EQ(scene->GetCountedPlanets(), 9);
    EXPECT_TRUE(gp->GetRecentMissedClicks().empty());
}

const std::vector<uint32_t> kSlowUneven = {300, 1500, 700, 1100, 450};
const std::vector<uint32_t> kStalls = {16, 16, 900, 33, 16, 1500, 60};

INSTANTIATE_TEST_SUITE_P(
    Presses, OrreryOnASlowMachine,
    ::testing::Values(PlaqueCase{"FramesApartAt50Hz", {20}, PressKind::kDownUpFramesApart},
                      PlaqueCase{"FramesApartOnASlowMachine", kSlowUneven, PressKind::kDownUpFramesApart},
                      PlaqueCase{"InOneFrameOnASlowMachine", kSlowUneven, PressKind::kDownUpInOneFrame},
                      PlaqueCase{"HeldAFewFramesWithStalls", kStalls, PressKind::kHeldFewFrames},
                      PlaqueCase{"HandMovesOnAt50Hz", {20}, PressKind::kHandMovesOn},
                      PlaqueCase{"HandMovesOnOnASlowMachine", kSlowUneven, PressKind::kHandMovesOn},
                      PlaqueCase{"HandMovesOnWithStalls", kStalls, PressKind::kHandMovesOn},
                      PlaqueCase{"UpAfterMovingOnOnASlowMachine", kSlowUneven, PressKind::kUpAfterMovingOn}),
    [](const ::testing::TestParamInfo<PlaqueCase>& info) { return std::string(info.param.name); });

TEST_F(Orrery, AWorldCompletedInTheUpdateItIsTestedInIsPlacedThenAndCountedOneUpdateLater) {
    PlanetaryScene* scene = Open();
    ASSERT_TRUE(scene);
    Frame();
    std::string all;
    for (const char* w : kWorlds) all += std::string("CompleteArea('") + w + "') ";
    RunInLocation(gp, all);
    scene->Update(20, true, true);
    for (int i = 1; i <= 9; ++i) EXPECT_TRUE(scene->GetPlanet(i)->placed);
    EXPECT_EQ(scene->GetCountedPlanets(), 0);
    EXPECT_FALSE(scene->IsComplete());
    scene->Update(20, true, true);
    EXPECT_EQ(scene->GetCountedPlanets(), 9);
    EXPECT_TRUE(scene->IsComplete());
    EXPECT_TRUE(scene->IsReported()) << "the report comes in the same update";
}

TEST_F(Orrery, TheLastOrbitRunsOnWhileAnotherSceneIsShownAndFiresOnce) {
    PlanetaryScene* scene = Open();
    ASSERT_TRUE(scene);
    Frame();
    scene->SetSkipPressed();
    Frame();
    ASSERT_TRUE(scene->IsReported());
    for (const auto& body : scene->GetPlanets()) EXPECT_TRUE(body->orbiting) << "placed or not";
    RunInLocation(gp, "ShowScene('summit')");
    ASSERT_TRUE(Until([&] { return gp->GetCurrentScene() != scene; }));
    const int32_t left = scene->GetCountdown();
    EXPECT_LT(left, PlanetaryScene::kCompletionDelay);
    // Not shown, not in play: the countdown still runs.
    for (int i = 0; i < 10; ++i) scene->Update(1000, false, false);
    ASSERT_TRUE(UntilInPlay(gp));
    ASSERT_TRUE(Until([&] { return Fired() != "nil"; }, 5));
    EXPECT_EQ(Fired(), "puzzlecomplete;");
    for (int i = 0; i < 5; ++i) scene->Update(1000, false, false);
    Frames(3);
    EXPECT_EQ(Fired(), "puzzlecomplete;");
}

TEST_F(Orrery, TheDevelopersFunctionKeysPickABodyOnlyInCheatModeAndPageUpCompletes) {
    PlanetaryScene* scene = Open();
    ASSERT_TRUE(scene);
    EXPECT_FALSE(scene->OnKeyDown(VO50::kKeyF1, 0)) << "not started";
    Frame();
    PlanetModel& cinder = *scene->GetPlanet(1);
    PlanetModel& shade = *scene->GetPlanet(9);
    EXPECT_FALSE(scene->OnKeyDown(VO50::kKeyF1, 0));
    EXPECT_FALSE(cinder.orbiting) << "cheat mode is off";

    SetSetting("cheatmode", "1");
    struct KeyCase {
        int key, modifiers;
        PlanetModel* body;
        bool placed, orbiting;
    };
    const KeyCase cases[] = {
        {VO50::kKeyF1, 0, &cinder, false, true},    {VO50::kKeyF1, 0, &cinder, false, false},
        {VO50::kKeyF1, 1, &cinder, true, false},    {VO50::kKeyF1, 1 | 2, &cinder, false, false},
        {VO50::kKeyF1 + 8, 0, &shade, false, true}, {VO50::kKeyF1 + 8, 1, &shade, true, true},
    };
    for (const KeyCase& c : cases) {
        EXPECT_FALSE(scene->OnKeyDown(c.key, c.modifiers));
        EXPECT_EQ(c.body->placed, c.placed) << c.key << " " << c.modifiers;
        EXPECT_EQ(c.body->orbiting, c.orbiting) << c.key << " " << c.modifiers;
    }
    // F10 names a tenth world that the system does not have; F11 no body.
    EXPECT_FALSE(scene->OnKeyDown(VO50::kKeyF1 + 9, 0));
    EXPECT_FALSE(scene->OnKeyDown(VO50::kKeyF1 + 10, 1));
    EXPECT_FALSE(scene->GetPlanet(0)->orbiting) << "the sun has no key";
    // The shaded world spins and orbits: it moves on screen.
    const TVec2 before = ScreenPoint(shade.GetModel(), shade.GetWorldPosition());
    Frames(20);
    EXPECT_NE(shade.GetSpinAngle(), 0.0f);
    const TVec2 after = ScreenPoint(shade.GetModel(), shade.GetWorldPosition());
    EXPECT_GT(std::hypot(after.x - before.x, after.y - before.y), 1.0f);

    TakeStateLog();
    EXPECT_TRUE(scene->OnKeyDown(VO50::kKeyPageUp, 0));
    EXPECT_TRUE(scene->IsComplete());
    EXPECT_TRUE(TakeStateLog().empty()) << "the report waits for the next update";
    Frame();
    EXPECT_EQ(TakeStateLog(), ExitReport("planetary"));
    EXPECT_FALSE(scene->OnKeyDown(VO50::kKeyF1, 0));
    EXPECT_FALSE(scene->OnKeyDown(VO50::kKeyPageUp, 0));
    EXPECT_FALSE(cinder.orbiting) << "nothing picks a body once complete";
}

}  // namespace
}  // namespace velmora::test
