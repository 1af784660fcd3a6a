// The fire altar: the wands' rules (the next rest position, the backward
// wrap, the frame time, the reached rule, the win test's positions), and
// the shrine played in the play window by clicks: the gems set, the wands
// turned while their crystals (3D) rise and spin, the glow's pulses and the
// crystals' flight; a wand on no rest position; and the play screen's wait
// for every turn and for the finale ended exactly once on every path, turns
// that cannot play and a finale without pulses included.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/foundation/TLoader.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TSurfaceTexture.h"
#include "core/render/TTexture.h"
#include "game/puzzles/FireAltarRules.h"
#include "game/puzzles/FireAltarScene.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/visuals/AnimatedBitmap.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/visuals/TM_Transform3D.h"
#include "tests/game/puzzles/PuzzleTestSupport.h"

namespace velmora::test {
namespace {

// --- the rules ------------------------------------------------------------------------

TEST(FireAltarRules, AWandTurnsToTheGoalAfterItsOwnAndFromTheLastBackToTheFirst) {
    const std::vector<int> goals = {0, 5, 10, 15};
    struct Case {
        int frame, goal;
    };
    const Case cases[] = {{0, 5}, {5, 10}, {10, 15}, {15, 0}, {3, 0} /* on no goal: the first */};
    for (const Case& c : cases) {
        int goal = -1;
        EXPECT_TRUE(FireAltarRules::NextGoal(goals, c.frame, goal));
        EXPECT_EQ(goal, c.goal) << "from " << c.frame;
    }
    // The first equal entry decides.
    int goal = -1;
    EXPECT_TRUE(FireAltarRules::NextGoal({4, 8, 4, 12}, 4, goal));
    EXPECT_EQ(goal, 8);
    EXPECT_FALSE(FireAltarRules::NextGoal({}, 0, goal)) << "no goals: no turn";
    EXPECT_EQ(goal, 8);
}

TEST(FireAltarRules, ATurnLastsTheTurnTimeAndPlaysBackwardsWhenItWrapsUnlessItCannotPlay) {
    struct Case {
        int32_t turnTime;
        int frame, goal;
        int32_t expect;
    };
    const Case cases[] = {
        {480, 0, 5, 96},
        {480, 10, 15, 96},
        {480, 15, 0, -32},
        {500, 0, 3, 166} /* cut toward zero */,
        {-500, 15, 0, 33},
        {480, 5, 5, 0} /* no distance */,
        {4, 0, 5, 0} /* under a ms a frame */,
        {0, 0, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FireAltarRules::FrameTime(c.turnTime, c.frame, c.goal), c.expect)
            << c.turnTime << " ms from " << c.frame << " to " << c.goal;
}

TEST(FireAltarRules, AGoalIsReachedOnItOrPastItInTheTurnsDirection) {
    struct Case {
        int frame, goal, sign;
        bool reached;
    };
    const Case cases[] = {
        {4, 5, 1, false}, {5, 5, 1, true},  {6, 5, 1, true},  {6, 5, -1, false}, {5, 5, -1, true},
        {4, 5, -1, true}, {5, 5, 0, false}, {6, 5, 0, false}, {0, 15, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FireAltarRules::IsGoalReached(c.frame, c.goal, c.sign), c.reached)
            << "frame " << c.frame << " goal " << c.goal << " sign " << c.sign;
}

TEST(FireAltarRules, AFrameOnNoGoalStandsAtTheCountOfGoals) {
    const std::vector<int> goals = {0, 5, 10, 15};
    EXPECT_EQ(FireAltarRules::GoalIndex(goals, 0), 0u);
    EXPECT_EQ(FireAltarRules::GoalIndex(goals, 15), 3u);
    EXPECT_EQ(FireAltarRules::GoalIndex(goals, 7), 4u);
    EXPECT_EQ(FireAltarRules::GoalIndex({}, 0), 0u);
}

// --- the shrine in play ------------------------------------------------------------------

constexpr int kWandX[] = {332, 512, 692};

// How far apart two colours are: the sum of their channels' differences.
int Distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
        d += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    return d;
}
constexpr int kWandFootY = 640;

// The mean of Distance over a box of two screens, per pixel.
int BoxDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int left, int top,
                  int right, int bottom) {
    long sum = 0, n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x, ++n) sum += Distance(Pixel(a, x, y), Pixel(b, x, y));
    return n ? int(sum / n) : 0;
}

// The mean colour of a box of the screen, as 0xRRGGBB.
uint32_t BoxColour(const std::vector<uint32_t>& px, int left, int top, int right, int bottom) {
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x, ++n) {
            const uint32_t c = Pixel(px, x, y);
            r += (c >> 16) & 0xFF;
            g += (c >> 8) & 0xFF;
            b += c & 0xFF;
        }
    if (n == 0) return 0;
    return uint32_t(r / n) << 16 | uint32_t(g / n) << 8 | uint32_t(b / n);
}

// Where wand i's tip is drawn when it rests on frame (the wand swept from
// 40 degrees left to 40 degrees right over its 16 frames, 118 pixels from
// its foot).
TVec2 TipOf(int i, int frame) {
    const float a = float((-40.0 + 16.0 / 3.0 * frame) * 3.14159265358979 / 180.0);
    return TVec2(float(kWandX[i]) + std::sin(a) * 118.0f, float(kWandFootY) - std::cos(a) * 118.0f);
}

class Shrine : public PuzzleLocationGl {
protected:
    void SetUp() override {
        PuzzleLocationGl::SetUp();
        UseModels();
    }
    FireAltarScene* Open() {
        gp = OpenOn("firealtar");
        if (!gp) return nullptr;
        // Every wait the scene asks of the play screen, and every end,
        // counted on the way to the play window's own functions.
        EXPECT_EQ(Exec("gStarts, gEnds = 0, 0\n"
                       "if GameplayStartAnimation ~= gCountStart then\n"
                       "  local start, finish = GameplayStartAnimation, GameplayEndAnimation\n"
                       "  gCountStart = function() gStarts = gStarts + 1 start() end\n"
                       "  gCountEnd = function() gEnds = gEnds + 1 finish() end\n"
                       "  GameplayStartAnimation, GameplayEndAnimation = gCountStart, gCountEnd\n"
                       "end"),
                  "");
        return SceneOf<FireAltarScene>(gp, "firealtar");
    }
    void SetGems(FireAltarScene* scene) {
        for (int x : {432, 512, 592}) {
            ASSERT_TRUE(UntilInPlay(gp));
            ClickAt(x, 418);
        }
        ASSERT_TRUE(Until([&] { return scene->GetStage() == FireAltarScene::kReady; })) << Log();
    }
    // A point on wand i's rod, whatever its angle: just above its foot.
    static TVec2 OnWand(int i) { return TVec2(float(kWandX[i]), float(kWandFootY - 12)); }
    // Clicks wand i once the location is in play; its turn begins (and,
    // when it cannot play, may end in the same frame).
    void Press(FireAltarScene* scene, int i, bool turning = true) {
        ASSERT_TRUE(UntilInPlay(gp));
        const TVec2 p = OnWand(i);
        MoveTo(int(p.x), int(p.y));
        ASSERT_TRUE(scene->IsOverWand());
        Send(kEventMouseDown, int(p.x), int(p.y));
        Frame();
        Send(kEventMouseUp, int(p.x), int(p.y));
        if (turning) {
            ASSERT_EQ(scene->GetStage(), FireAltarScene::kTurning);
        }
    }
    // The same, and waits for the turn (and the play screen's wait) to end.
    void Turn(FireAltarScene* scene, int i) {
        Press(scene, i);
        ASSERT_TRUE(Until([&] { return scene->GetStage() != FireAltarScene::kTurning; }));
        ASSERT_TRUE(UntilInPlay(gp));
    }
    std::pair<int, int> Waits() { return {std::stoi(Eval("gStarts")), std::stoi(Eval("gEnds"))}; }
    std::string Fired() { return LocationGlobal(gp, "gFired"); }
    // Where a crystal is drawn now.
    static TVec2 OnScreen(FireAltarScene* scene, size_t i) {
        zvlib::ModelInfo& m = *scene->GetPiece(i);
        return ScreenPoint(m, m.translation);
    }

    PuzzleGameplay* gp = nullptr;
};

TEST_F(Shrine, SetGemsWandsTurnedToTheirSignsAndTheFinaleFlingsTheCrystalsAway) {
    FireAltarScene* scene = Open();
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->GetWandCount(), 3u) << Log();
    EXPECT_EQ(scene->GetFrameGoals(), (std::vector<int>{0, 5, 10, 15}));
    EXPECT_EQ(scene->GetCompleteState(), (std::vector<int>{3, 0, 2}));
    Frames(2);
    // The gems are not set: the wands take no clicks, no skip bar runs.
    MoveTo(int(OnWand(0).x), int(OnWand(0).y));
    EXPECT_FALSE(scene->IsOverWand());
    EXPECT_EQ(scene->GetCursorName(), str("default"));
    ClickAt(int(OnWand(0).x), int(OnWand(0).y));
    EXPECT_EQ(scene->GetStage(), FireAltarScene::kWaiting);
    EXPECT_FALSE(scene->IsSkipTimerRunning());

    // The crystals hang above the sockets, drawn in 3D.
    std::vector<uint32_t> px = Screen();
    Shot(px, "firealtar_start");
    std::vector<uint32_t> crystal;
    std::vector<TVec2> crystalAt;
    for (size_t i = 0; i < 3; ++i) {
        crystalAt.push_back(OnScreen(scene, i));
        EXPECT_NEAR(crystalAt[i].x, 432.0f + 80.0f * float(i), 1.0f);
        crystal.push_back(Pixel(px, int(crystalAt[i].x), int(crystalAt[i].y)));
    }
    // Topaz amber, fire opal red, obsidian darker than both.
    EXPECT_GT(int((crystal[1] >> 16) & 0xFF), int(crystal[1] & 0xFF) + 60) << Hex(crystal[1]);
    EXPECT_GT(int((crystal[2] >> 16) & 0xFF), int((crystal[2] >> 8) & 0xFF) + 40) << Hex(crystal[2]);
    EXPECT_LT(Brightness(crystal[0]), Brightness(crystal[1])) << Hex(crystal[0]);

    SetGems(scene);
    EXPECT_TRUE(scene->IsSkipTimerRunning());
    MoveTo(int(OnWand(0).x), int(OnWand(0).y));
    EXPECT_TRUE(scene->IsOverWand());
    EXPECT_EQ(scene->GetCursorName(), str("cursor_pointer"));

    // The first wand, three turns to its last sign; its crystal rises and
    // spins while it turns, and its shadow follows it.
    TakeStateLog();
    for (int k = 0; k < 3; ++k) {
        Press(scene, 0);
        EXPECT_EQ(scene->GetGoalFrame(), 5 * (k + 1));
        EXPECT_EQ(gp->GetStateWord(), zvlib::Gameplay::kWaiting) << "the play screen waits for the turn";
        Frames(6);
        if (k == 1) Shot(Screen(), "firealtar_turn");
        EXPECT_GT(scene->GetPieceTransform(0)->GetY(), 4.427f + 0.05f) << "the crystal rises";
        EXPECT_EQ(scene->GetShadow(0)->GetAnimatedBitmap()->GetShownFrame(), scene->GetWandFrame(0));
        ASSERT_TRUE(Until([&] { return scene->GetStage() == FireAltarScene::kReady; }));
        EXPECT_EQ(scene->GetWandFrame(0), 5 * (k + 1));
        EXPECT_EQ(scene->GetShadow(0)->GetAnimatedBitmap()->GetShownFrame(), 5 * (k + 1));
    }
    ASSERT_TRUE(UntilInPlay(gp));
    Frames(30);
    EXPECT_NEAR(scene->GetPieceTransform(0)->GetY(), 4.427f, 1e-3f) << "sunk back to its place";
    // The third wand, two turns; the second stays on its first sign.
    Turn(scene, 2);
    EXPECT_EQ(scene->GetStage(), FireAltarScene::kReady);
    EXPECT_TRUE(TakeStateLog().empty());
    Press(scene, 2);
    ASSERT_TRUE(Until([&] { return scene->GetStage() != FireAltarScene::kTurning; }));

    // Solved: the glow pulses over the altar, the fire bursts, the report.
    EXPECT_EQ(scene->GetStage(), FireAltarScene::kFinale);
    EXPECT_TRUE(scene->IsComplete());
    EXPECT_EQ(TakeStateLog(), ExitReport("firealtar"));
    EXPECT_EQ(Waits(), std::make_pair(6, 5)) << "five turns, and the finale is waited for";
    EXPECT_EQ(gp->GetStateWord(), zvlib::Gameplay::kWaiting);
    Frames(2);
    EXPECT_FALSE(scene->IsSkipTimerRunning());
    ASSERT_TRUE(Until([&] { return scene->GetGlowTransform().GetAlpha() > 0.9f; }));
    px = Screen();
    Shot(px, "firealtar_glow");
    // The fire swells up out of the bowl, bright at its root.
    zvlib::ModelInfo& flame = scene->GetGlow();
    const TVec2 root = ScreenPoint(flame, flame.translation + TVec3(0.0f, 0.5f, 0.0f));
    const uint32_t glow = Pixel(px, int(root.x), int(root.y));
    EXPECT_GT(int((glow >> 16) & 0xFF), 230) << Hex(glow);
    EXPECT_GT(int((glow >> 8) & 0xFF), 90) << Hex(glow);
    EXPECT_GT(scene->GetFinaleSystem()->GetSystem()->GetParticleCount(), 0);
    EXPECT_EQ(Fired(), "nil");

    // After the third pulse: the crystals fly off fading, the wait ends and
    // the event fires.
    ASSERT_TRUE(Until([&] { return Fired() != "nil"; }, 400));
    EXPECT_EQ(Fired(), "firealtar_complete;");
    EXPECT_EQ(Waits(), std::make_pair(6, 6));
    EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
    ASSERT_TRUE(Until([&] { return scene->GetPieceTransform(2)->GetAlpha() == 0.0f; }, 200));
    EXPECT_FLOAT_EQ(scene->GetGlowTransform().GetAlpha(), 0.0f);
    Frames(60);
    px = Screen();
    Shot(px, "firealtar_end");
    // The crystals are gone from over the sockets; the wands point at their
    // signs (the first far right, the second far left).
    for (size_t i = 0; i < 3; ++i) {
        const uint32_t now = Pixel(px, int(crystalAt[i].x), int(crystalAt[i].y));
        EXPECT_GT(Distance(now, crystal[i]), 60) << Hex(now) << " was " << Hex(crystal[i]);
    }
    EXPECT_EQ(scene->GetWandFrame(0), 15);
    EXPECT_EQ(scene->GetWandFrame(1), 0);
    EXPECT_EQ(scene->GetWandFrame(2), 10);
    // The first wand's tip, far to the right of its foot, and the second's
    // far to the left (their glowing tips over the dark floor).
    const TVec2 first = TipOf(0, 15), second = TipOf(1, 0);
    EXPECT_GT(first.x, float(kWandX[0] + 60));
    EXPECT_LT(second.x, float(kWandX[1] - 60));
    EXPECT_GT(Brightness(Pixel(px, int(first.x), int(first.y))), 400);
    EXPECT_GT(Brightness(Pixel(px, int(second.x), int(second.y))), 400);
    EXPECT_FALSE(scene->IsOverWand());
}

// Entered again, the altar waits behind the loading pointer for its wands
// and their shadows too (animations its scene names without ".xml"): with
// the background loader held up, it is not shown without them (its other
// pictures kept from the first entry), and once the loader goes on they
// are drawn. A scene shown before they are loaded would stop its frames
// to load them at once.
TEST_F(Shrine, EnteredAgainTheAltarWaitsForItsWandsBeforeItIsShown) {
    UseAnimationLoaders();
    FireAltarScene* scene = Open();
    ASSERT_TRUE(scene);
    Frames(2);
    const std::vector<uint32_t> first = Screen();
    std::vector<std::shared_ptr<VO50::TTexture>> kept;
    for (const str& name : gp->GetPreloader().GetImageNames())
        if (auto texture = VO50::TTexture::Find(name)) kept.push_back(texture);
    ASSERT_FALSE(kept.empty());
    RunInLocation(gp, "ShowScene('shore')");
    ASSERT_TRUE(Until(
        [&] { return gp->GetCurrentScene() != scene && gp->GetStateWord() == zvlib::Gameplay::kPlay; }));

    VO50::TLoader* loader = VO50::TLoader::Instance();
    ASSERT_TRUE(loader);
    loader->Pause();
    RunInLocation(gp, "ShowScene('firealtar')");
    Frames(40);
    const int held = gp->GetStateWord();
    loader->Resume();
    EXPECT_EQ(held, zvlib::Gameplay::kLoading);
    EXPECT_EQ(Log().find("urgent load"), std::string::npos) << Log();

    ASSERT_TRUE(UntilInPlay(gp));
    Frames(2);
    // The wands are drawn as on the first entry.
    const std::vector<uint32_t> px = Screen();
    for (int i = 0; i < 3; ++i) {
        const int d = BoxDifference(first, px, kWandX[i] - 110, kWandFootY - 130, kWandX[i] + 20, kWandFootY);
        EXPECT_LT(d, 6) << "wand " << i;
    }
}

// The place opened on another scene: its building decodes none of the
// altar's wands and shadows (animations, with their pictures held as the
// altar's other pictures are), so the first scene fades in without waiting
// for them; the altar entered before they have come waits for them behind
// the loading pointer, and is shown with them.
TEST_F(Shrine, OpenedElsewhereThePlaceDecodesTheWandsOnlyWhenTheAltarIsEntered) {
    UseAnimationLoaders();
    ASSERT_EQ(Exec("gameplayinstructions.active_scene = 'shore'"), "");
    ASSERT_EQ(Exec("PushModal('play'); MakeDialog { PuzzleWindow(PuzzleGameplay) }"), "");
    TModalWindow* top = manager->GetTopModal();
    gp = top ? WindowCast<PuzzleGameplay>(top->FindChild("gp", -1)) : nullptr;
    ASSERT_TRUE(gp && gp->IsInitialised()) << Log();
    auto* scene = SceneOf<FireAltarScene>(gp, "firealtar");
    ASSERT_TRUE(scene);
    // The pictures of the wands and of their shadows (one for all three).
    std::vector<std::shared_ptr<VO50::TSurfaceTexture>> pictures;
    for (size_t i = 0; i < scene->GetWandCount(); ++i)
        for (zvlib::GameplayLayer* layer : {scene->GetWand(i), scene->GetShadow(i)}) {
            ASSERT_TRUE(layer);
            auto animation = std::dynamic_pointer_cast<VO50::TAnimatedTexture>(layer->GetTexture());
            ASSERT_TRUE(animation) << layer->GetName().CStr();
            auto picture = VO50::TSurfaceTexture::GetSurfaceTexture(animation->GetImage());
            ASSERT_TRUE(picture) << layer->GetName().CStr();
            if (std::find(pictures.begin(), pictures.end(), picture) == pictures.end())
                pictures.push_back(picture);
        }
    ASSERT_EQ(pictures.size(), 4u);
    auto decoded = [&] {
        int n = 0;
        for (const auto& picture : pictures) n += picture->IsLoaded() ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(RunUntil(gp, zvlib::Gameplay::kTransition)) << Log();
    EXPECT_EQ(decoded(), 0);
    ASSERT_TRUE(RunUntil(gp, zvlib::Gameplay::kPlay)) << Log();

    VO50::TLoader* loader = VO50::TLoader::Instance();
    ASSERT_TRUE(loader);
    loader->Pause();
    EXPECT_EQ(decoded(), 0);
    RunInLocation(gp, "ShowScene('firealtar')");
    Frames(40);
    const int held = gp->GetStateWord();
    loader->Resume();
    EXPECT_EQ(held, zvlib::Gameplay::kLoading);
    ASSERT_TRUE(Until([&] { return gp->GetStateWord() != zvlib::Gameplay::kLoading; })) << Log();
    EXPECT_EQ(decoded(), 4);
    ASSERT_TRUE(UntilInPlay(gp));
    EXPECT_EQ(gp->GetCurrentScene(), scene);
}

// The altar answers each wand: one that comes to rest on its own sign (the
// position the description requires of it) takes fire at its tip in its
// gem's colour, where the screen showed the shrine before; on any other
// sign its tip stays a dull knob and nothing new is drawn above it. Each
// wand is turned round all four signs and back, the others resting.
TEST_F(Shrine, AWandOnItsOwnSignTakesFireInItsGemsColour) {
    FireAltarScene* scene = Open();
    ASSERT_TRUE(scene);
    SetGems(scene);
    MoveTo(20, 300);
    const std::vector<int>& goals = scene->GetFrameGoals();
    const std::vector<int>& required = scene->GetCompleteState();
    // The hue of each gem's fire: obsidian violet, topaz amber, fire opal red.
    auto gemHue = [](int i, uint32_t c) {
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        return i == 0 ? b > r && b > g : (i == 1 ? r > b + 60 && g > b + 30 : r > g + 40 && r > b + 60);
    };
    for (int i = 0; i < 3; ++i) {
        const int own = goals[size_t(required[size_t(i)])];
        for (int k = 0; k < 4; ++k) {
            const int frame = goals[size_t((k + 1) % 4)];
            SCOPED_TRACE("wand " + std::to_string(i) + " to frame " + std::to_string(frame));
            // Above where its tip will rest: flame high, a little wider than
            // the rod.
            const TVec2 tip = TipOf(i, frame);
            const int left = int(tip.x) - 7, right = int(tip.x) + 7, top = int(tip.y) - 36,
                      bottom = int(tip.y) - 12;
            const std::vector<uint32_t> before = Screen();
            Turn(scene, i);
            ASSERT_EQ(scene->GetWandFrame(size_t(i)), frame);
            Frames(2);
            const std::vector<uint32_t> after = Screen();
            if (i == 0 && frame == own) Shot(after, "firealtar_answer");
            const int change = BoxDifference(before, after, left, top, right, bottom);
            const uint32_t colour = BoxColour(after, left, top, right, bottom);
            if (frame == own) {
                EXPECT_GT(change, 60) << Hex(colour);
                EXPECT_TRUE(gemHue(i, colour)) << Hex(colour);
                EXPECT_GT(Brightness(colour), 450) << Hex(colour);
            } else {
                EXPECT_LT(change, 12) << Hex(colour);
            }
        }
        EXPECT_EQ(scene->GetStage(), FireAltarScene::kReady);
    }
}

// The fire is where a player looks: a press on a wand's tip, whichever
// way it and its neighbours lean, turns that wand and no other.
TEST_F(Shrine, APressOnAWandsTipTurnsThatWandWhereverItsNeighboursLean) {
    FireAltarScene* scene = Open();
    ASSERT_TRUE(scene);
    SetGems(scene);
    const std::vector<int>& goals = scene->GetFrameGoals();
    // Each wand round its four signs; at each, its tip and the point just
    // below its fire pressed, the other two wands where they then rest.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) {
            const int frame = scene->GetWandFrame(size_t(i));
            const TVec2 tip = TipOf(i, frame);
            for (const TVec2& p : {tip, TVec2(tip.x, tip.y - 20)}) {
                SCOPED_TRACE("wand " + std::to_string(i) + " on frame " + std::to_string(frame) + " at " +
                             std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
                std::vector<int> before;
                for (size_t w = 0; w < 3; ++w) before.push_back(scene->GetWandFrame(w));
                ASSERT_TRUE(UntilInPlay(gp));
                MoveTo(int(p.x), int(p.y));
                Send(kEventMouseDown, int(p.x), int(p.y));
                Frame();
                Send(kEventMouseUp, int(p.x), int(p.y));
                ASSERT_TRUE(Until([&] { return scene->GetStage() != FireAltarScene::kTurning; }));
                for (size_t w = 0; w < 3; ++w) {
                    if (int(w) == i) continue;
                    EXPECT_EQ(scene->GetWandFrame(w), before[w]) << "wand " << w << " turned";
                }
                EXPECT_NE(scene->GetWandFrame(size_t(i)), frame) << "wand " << i << " did not turn";
                // Back to the sign it was on: three more turns of its own.
                for (int back = 0; back < 3; ++back) Turn(scene, i);
                ASSERT_EQ(scene->GetWandFrame(size_t(i)), frame);
            }
            Turn(scene, i);
            ASSERT_EQ(scene->GetWandFrame(size_t(i)), goals[size_t((k + 1) % 4)]);
        }
}

// A player presses the rod where it is drawn, anywhere along it: each
// point of the rod as drawn on the screen (the pixels that change when the
// wand turns away) takes the press and turns that wand, on each sign; with
// the pointer rested there first, and with the pointer brought there from
// elsewhere and pressed at once, its move and its press in one frame (a
// quick hand, a tap).
TEST_F(Shrine, APressAnywhereOnTheDrawnRodTurnsThatWand) {
    FireAltarScene* scene = Open();
    ASSERT_TRUE(scene);
    SetGems(scene);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) {
            const int frame = scene->GetWandFrame(size_t(i));
            ASSERT_TRUE(UntilInPlay(gp));
            MoveTo(1000, 100);
            Frames(2);
            const std::vector<uint32_t> on = Screen();
            Turn(scene, i);
            MoveTo(1000, 100);
            Frames(2);
            const std::vector<uint32_t> away = Screen();
            for (int back = 0; back < 3; ++back) Turn(scene, i);
            ASSERT_EQ(scene->GetWandFrame(size_t(i)), frame);
            // Points along the rod's line, from a third up to its tip, where
            // the rod is drawn.
            const TVec2 foot{float(kWandX[i]), float(kWandFootY)};
            const TVec2 tip = TipOf(i, frame);
            int pressed = 0;
            for (int step = 3; step <= 9; ++step) {
                const TVec2 p(foot.x + (tip.x - foot.x) * float(step) / 10.0f,
                              foot.y + (tip.y - foot.y) * float(step) / 10.0f);
                if (p.y >= 650.0f) continue;  // under the bar
                if (Distance(Pixel(on, int(p.x), int(p.y)), Pixel(away, int(p.x), int(p.y))) < 60) continue;
                ++pressed;
                for (const bool atOnce : {false, true}) {
                    SCOPED_TRACE("wand " + std::to_string(i) + " on frame " + std::to_string(frame) + " at " +
                                 std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) +
                                 (atOnce ? ", moved and pressed at once" : ", the pointer rested"));
                    ASSERT_TRUE(UntilInPlay(gp));
                    if (atOnce) {
                        MoveTo(1000, 100);
                        Send(kEventMouseMove, int(p.x), int(p.y));
                    } else {
                        MoveTo(int(p.x), int(p.y));
                        EXPECT_EQ(scene->GetCursorName(), str("cursor_pointer"));
                    }
                    Send(kEventMouseDown, int(p.x), int(p.y));
                    Frame();
                    Send(kEventMouseUp, int(p.x), int(p.y));
                    ASSERT_TRUE(Until([&] { return scene->GetStage() != FireAltarScene::kTurning; }));
                    ASSERT_NE(scene->GetWandFrame(size_t(i)), frame) << "the drawn rod took no press";
                    for (int back = 0; back < 3; ++back) Turn(scene, i);
                    ASSERT_EQ(scene->GetWandFrame(size_t(i)), frame);
                }
            }
            EXPECT_GE(pressed, 3) << "wand " << i << " on frame " << frame
                                  << ": the rod is not drawn on its line";
            Turn(scene, i);
        }
}

TEST_F(Shrine, TheLastSignTurnsBackToTheFirstPlayingBackwards) {
    FireAltarScene* scene = Open();
    ASSERT_TRUE(scene);
    SetGems(scene);
    for (int k = 0; k < 3; ++k) Turn(scene, 1);
    EXPECT_EQ(scene->GetWandFrame(1), 15);
    Press(scene, 1);
    EXPECT_EQ(scene->GetGoalFrame(), 0);
    EXPECT_EQ(scene->GetWand(1)->GetAnimatedBitmap()->GetFrameSpeed(), -480 / 15);
    Frames(3);
    EXPECT_LT(scene->GetWandFrame(1), 15);
    EXPECT_GT(scene->GetWandFrame(1), 0);
    ASSERT_TRUE(Until([&] { return scene->GetStage() == FireAltarScene::kReady; }));
    EXPECT_EQ(scene->GetWandFrame(1), 0);
    EXPECT_EQ(Waits(), std::make_pair(4, 4));
}

// The win test after a turn of the third wand, with the first wand on a
// frame that is no sign: it stands at the count of signs (4).
TEST_F(Shrine, AWandOnNoSignMatchesOnlyARequiredPositionOfTheCountOfSigns) {
    struct Case {
        const char* required;
        bool solved;
    };
    const Case cases[] = {{"{ 4, 0, 1 }", true}, {"{ 3, 0, 1 }", false}, {"{ 0, 0, 1 }", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.required);
        PatchScript("scripts/minigames/firealtar.lua", std::string("completestate = ") + c.required);
        FireAltarScene* scene = Open();
        ASSERT_TRUE(scene);
        SetGems(scene);
        scene->GetWand(0)->GetAnimatedBitmap()->SetFrameAnimation("once", 7, 0, false, nullptr);
        Press(scene, 2);
        ASSERT_TRUE(Until([&] { return scene->GetStage() != FireAltarScene::kTurning; }));
        EXPECT_EQ(scene->GetStage() == FireAltarScene::kFinale, c.solved);
        ASSERT_EQ(Exec("PopModal('play')"), "");
        Frames(3);
    }
}

// Every path through a turn or the finale ends the play screen's wait as
// often as it began it, and the location comes back into play.
TEST_F(Shrine, TheWaitForATurnOrTheFinaleEndsOnceOnEveryPath) {
    struct Case {
        const char* name;
        const char* patch;       // more Lua for the description
        bool cheatWhileTurning;  // PageUp while the wand turns
        bool cheatTwice;         // PageUp again during the finale
        bool plays;              // the turn plays (does not end at once)
        int expectFrame;         // where the first wand rests after its turn
    };
    const Case cases[] = {
        {"a turn", "", false, false, true, 5},
        {"no distance to the goal", "wandframegoals = { 0, 0, 15 }", false, false, false, 0},
        {"less than a millisecond a frame", "wandanimationspeed = 4", false, false, false, 5},
        {"a goal past the last frame", "wandframegoals = { 0, 40 }", false, false, true, 15},
        {"the finale during a turn", "", true, false, true, 5},
        {"the key again in the finale", "", true, true, true, 5},
        {"a finale without pulses", "finalepulsecount = 0", true, false, true, 5},
    };
    SetSetting("cheatmode", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatchScript("scripts/minigames/firealtar.lua", c.patch);
        FireAltarScene* scene = Open();
        ASSERT_TRUE(scene);
        SetGems(scene);
        Press(scene, 0, c.plays);
        EXPECT_EQ(Waits(), std::make_pair(1, c.plays ? 0 : 1));
        if (c.cheatWhileTurning) {
            const bool pulses = std::string(c.patch).empty();
            EXPECT_TRUE(scene->OnKeyDown(kKeyPageUp, 0));
            EXPECT_EQ(scene->GetStage(), FireAltarScene::kFinale);
            // The turn ends before the finale begins; without pulses the
            // finale ends at once.
            EXPECT_EQ(Waits(), std::make_pair(2, pulses ? 1 : 2));
            EXPECT_EQ(scene->GetWandFrame(0), c.expectFrame) << "the wand is set on its goal";
            if (c.cheatTwice) {
                EXPECT_TRUE(scene->OnKeyDown(kKeyPageUp, 0));
                EXPECT_EQ(Waits(), std::make_pair(2, 1)) << "no second finale";
                EXPECT_EQ(TakeStateLog().size(), 6u) << "nor a second report";
            }
            ASSERT_TRUE(Until([&] { return Fired() != "nil"; }, 400));
            EXPECT_EQ(Fired(), "firealtar_complete;");
            EXPECT_EQ(Waits(), std::make_pair(2, 2));
        } else {
            ASSERT_TRUE(Until([&] { return scene->GetStage() == FireAltarScene::kReady; }, 100));
            EXPECT_EQ(Waits(), std::make_pair(1, 1));
        }
        EXPECT_EQ(scene->GetWandFrame(0), c.expectFrame);
        EXPECT_TRUE(UntilInPlay(gp)) << "the location is in play again";
        EXPECT_EQ(gp->GetOutstandingCallbacks(), 0);
        ASSERT_EQ(Exec("PopModal('play')"), "");
        Frames(3);
        TakeStateLog();
    }
}

TEST_F(Shrine, TheSkipStartsTheFinaleFromTheReadyStageAndTheKeyFromAnyStage) {
    FireAltarScene* scene = Open();
    ASSERT_TRUE(scene);
    SetGems(scene);
    TakeStateLog();
    scene->SetSkipPressed();
    Frame();
    EXPECT_EQ(scene->GetStage(), FireAltarScene::kFinale);
    EXPECT_EQ(TakeStateLog(), ExitReport("firealtar"));
    ASSERT_TRUE(Until([&] { return Fired() != "nil"; }, 400));
    EXPECT_EQ(Waits(), std::make_pair(1, 1));
    ASSERT_EQ(Exec("PopModal('play')"), "");
    Frames(3);

    // The key works before the gems are set too.
    SetSetting("cheatmode", "1");
    scene = Open();
    ASSERT_TRUE(scene);
    Frame();
    EXPECT_FALSE(scene->OnKeyDown('A', 0));
    EXPECT_TRUE(scene->OnKeyDown(kKeyPageUp, 0));
    EXPECT_EQ(scene->GetStage(), FireAltarScene::kFinale);
    ASSERT_TRUE(Until([&] { return Fired() != "nil"; }, 400));
    EXPECT_EQ(Waits(), std::make_pair(1, 1));
}

// The wands as turned are the altar's progress: the place saved and opened
// again shows them so (a wand saved while it turns, on the sign it turns
// to), the gems set and the wands ready to turn on. A record saved before
// the altar kept them reads as it did, the wands as built; a progress block
// that runs past its record is refused and changes nothing.
TEST_F(Shrine, TurnedWandsComeBackWithThePlaceAndARecordWithoutThemReadsAsBefore) {
    FireAltarScene* scene = Open();
    ASSERT_TRUE(scene);
    SetGems(scene);
    Turn(scene, 0);
    Turn(scene, 0);
    Turn(scene, 2);
    const std::vector<int> turned = {10, 0, 5};
    for (size_t i = 0; i < 3; ++i) ASSERT_EQ(scene->GetWandFrame(i), turned[i]);
    gp->SaveState(false);
    TestGameplay::savedState = gp->GetStateStream();
    ASSERT_FALSE(TestGameplay::savedState.empty());

    gp = OpenOn("firealtar");
    ASSERT_TRUE(gp);
    EXPECT_FALSE(gp->IsSavedStateDropped()) << Log();
    FireAltarScene* back = SceneOf<FireAltarScene>(gp, "firealtar");
    ASSERT_TRUE(back);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back->GetWandFrame(i), turned[i]) << "wand " << i;
        EXPECT_EQ(back->GetShadow(i)->GetAnimatedBitmap()->GetShownFrame(), turned[i]) << "wand " << i;
    }
    ASSERT_TRUE(Until([&] { return back->GetStage() == FireAltarScene::kReady; }));
    EXPECT_FALSE(back->IsComplete());
    // Drawn as turned: the first wand's glowing tip to the right of its foot.
    MoveTo(980, 60);
    const TVec2 tip = TipOf(0, 10);
    EXPECT_GT(Brightness(Pixel(Screen(), int(tip.x), int(tip.y))), 400);
    // And it turns on from there.
    Turn(back, 0);
    EXPECT_EQ(back->GetWandFrame(0), 15);

    // Saved as a wand turns: on the sign it turns to.
    Press(back, 1);
    ASSERT_EQ(back->GetGoalFrame(), 5);
    std::vector<uint8_t> record;
    back->SaveState(record);
    ASSERT_EQ(record.size(), back->GetStateSize());
    ASSERT_EQ(record[0], PuzzleScene::kProgressTag);
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 1, record.begin() + 5),
              (std::vector<uint8_t>{3, 3, 1, 1}));
    ASSERT_TRUE(Until([&] { return back->GetStage() == FireAltarScene::kReady; }));

    TestGameplay::savedState.clear();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool taken;
        std::vector<int> frames;
    } cases[] = {
        {"as saved", record, true, {15, 5, 5}},
        {"saved without the block", std::vector<uint8_t>(record.begin() + 5, record.end()), true, {0, 0, 0}},
        {"a block past its record", {PuzzleScene::kProgressTag, 200, 3, 1}, false, {0, 0, 0}},
        {"signs past the goals", record, true, {0, 5, 0}},
    };
    cases[3].bytes[2] = 4;
    cases[3].bytes[4] = 0xFF;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gp = OpenOn("firealtar");
        ASSERT_TRUE(gp);
        FireAltarScene* fresh = SceneOf<FireAltarScene>(gp, "firealtar");
        size_t used = 0;
        EXPECT_EQ(fresh->LoadState(c.bytes.data(), c.bytes.size(), used), c.taken);
        if (c.taken) {
            EXPECT_EQ(used, c.bytes.size());
        }
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(fresh->GetWandFrame(i), c.frames[i]) << "wand " << i;
    }
}

}  // namespace
}  // namespace velmora::test
