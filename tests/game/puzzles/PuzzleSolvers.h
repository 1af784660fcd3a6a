#pragma once

// Players for the eight puzzle scenes: each reads the live state of its
// puzzle (stones, patterns, sequences, wands) and plays it to the end by
// pointer presses alone, waiting between moves for the scene's animations.
// They know nothing of where a puzzle is placed: every point clicked is
// found by the puzzle's own hit tests, and the play window they are driven
// through is the hand's business (PuzzleHand: platform events through the
// window manager and frames on the test's clock).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/TPlatformEvent.h"
#include "game/puzzles/CloudGatheringScene.h"
#include "game/puzzles/CloudStone.h"
#include "game/puzzles/CrystalPuzzleScene.h"
#include "game/puzzles/FireAltarRules.h"
#include "game/puzzles/FireAltarScene.h"
#include "game/puzzles/FiveHornsScene.h"
#include "game/puzzles/GrimoireScene.h"
#include "game/puzzles/HealingRitualScene.h"
#include "game/puzzles/HornStone.h"
#include "game/puzzles/PlanetaryScene.h"
#include "game/puzzles/PuzzleCloud.h"
#include "game/puzzles/PuzzleCrystal.h"
#include "game/puzzles/WayofMagicScene.h"
#include "core/render/TAnimatedSprite.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/visuals/AnimatedBitmap.h"
#include "tests/game/puzzles/HitGrid.h"

namespace velmora::test {

// What a solver plays through. send: a platform event of the pointer (as
// the game's event callback hands it on); frame: one frame on the test's
// clock; ready: the play window takes clicks now (in play, no wait);
// reachable: a press there reaches the scene (not over the HUD or a button
// above it); useMagic: the named magic taken from the HUD and used on the
// area (the healing ritual's start).
struct PuzzleHand {
    std::function<void(int type, int x, int y)> send;
    std::function<void()> frame;
    std::function<bool()> ready = [] { return true; };
    std::function<bool(const TVec2&)> reachable = [](const TVec2&) { return true; };
    std::function<::testing::AssertionResult(const char* magic, zvlib::GameplayArea& area)> useMagic;

    // Frames until done (at most frames of them); true when it came.
    template <class Done>
    bool Until(Done done, int frames = 1500) {
        for (int i = 0; i < frames && !done(); ++i) frame();
        return done();
    }
    // The pointer moves there, presses and lets go a frame later.
    void Click(const TVec2& p) {
        const int x = int(std::lround(p.x)), y = int(std::lround(p.y));
        send(VO50::kEventMouseMove, x, y);
        frame();
        send(VO50::kEventMouseDown, x, y);
        frame();
        send(VO50::kEventMouseUp, x, y);
        frame();
    }
    // Of the screen's points (every 4th pixel) that hits takes and a press
    // reaches, the one nearest their middle: well inside the shape.
    std::optional<TVec2> Spot(const std::function<bool(const TVec2&)>& hits) const {
        std::vector<TVec2> points;
        for (const auto& [x, y] : HitGrid(2, 2, 4, 256, 192, [&](int x, int y) {
                 return hits(TVec2{float(x), float(y)});
             }))
            if (reachable(TVec2{float(x), float(y)})) points.emplace_back(float(x), float(y));
        if (points.empty()) return std::nullopt;
        TVec2 mid(0.0f, 0.0f);
        for (const TVec2& p : points) mid = TVec2(mid.x + p.x, mid.y + p.y);
        mid = TVec2(mid.x / float(points.size()), mid.y / float(points.size()));
        auto far = [&](const TVec2& p) {
            return (p.x - mid.x) * (p.x - mid.x) + (p.y - mid.y) * (p.y - mid.y);
        };
        return *std::min_element(points.begin(), points.end(),
                                 [&](const TVec2& a, const TVec2& b) { return far(a) < far(b); });
    }
    // A click well inside what hits takes, once the play window takes it.
    ::testing::AssertionResult ClickOn(const std::function<bool(const TVec2&)>& hits,
                                       const std::string& what) {
        if (!Until(ready)) return ::testing::AssertionFailure() << "never ready to click " << what;
        const std::optional<TVec2> p = Spot(hits);
        if (!p) return ::testing::AssertionFailure() << "nowhere to click " << what;
        Click(*p);
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult ClickArea(zvlib::GameplayArea* area, const std::string& what) {
        if (!area) return ::testing::AssertionFailure() << "no area " << what;
        return ClickOn([&](const TVec2& p) { return area->HitTest(p); }, what);
    }
};

#define ZV_SOLVE_STEP(step)                         \
    do {                                            \
        ::testing::AssertionResult zvStep = (step); \
        if (!zvStep) return zvStep;                 \
    } while (0)
#define ZV_SOLVE_WAIT(hand, done, what)                                                              \
    do {                                                                                             \
        if (!(hand).Until(done)) return ::testing::AssertionFailure() << "waited in vain: " << what; \
    } while (0)

// The cloud gathering: each stone turned by clicks until the stones show
// the current cloud's symbols, the gathering watched, the next cloud.
inline ::testing::AssertionResult SolveCloudGathering(PuzzleHand& hand, CloudGatheringScene& scene) {
    for (int guard = 0; guard < 256 && !scene.IsComplete(); ++guard) {
        auto still = [&] {
            if (scene.IsFlying()) return false;
            for (const auto& stone : scene.GetStones())
                if (stone->IsBusy()) return false;
            // A gathered cloud drifting away holds the stones still.
            for (const auto& c : scene.GetClouds())
                if (c->IsFading()) return false;
            return hand.ready();
        };
        ZV_SOLVE_WAIT(hand, still, "the stones at rest");
        if (scene.IsComplete()) break;
        const size_t cloud = scene.GetRules().GetCurrent();
        const std::vector<int> solution = scene.GetRules().CurrentSolution();
        bool turned = false;
        for (size_t i = 0; i < scene.GetStones().size() && i < solution.size() && !turned; ++i) {
            CloudStone& stone = *scene.GetStones()[i];
            if (stone.GetRotation() == solution[i]) continue;
            ZV_SOLVE_STEP(
                hand.ClickOn([&](const TVec2& p) { return stone.HitTest(p); }, "stone " + std::to_string(i)));
            turned = true;
        }
        if (turned) continue;
        // Every stone shows its symbol: the wind gathers the cloud.
        ZV_SOLVE_WAIT(
            hand, [&] { return scene.IsComplete() || scene.GetRules().GetCurrent() != cloud; },
            "cloud " << cloud << " gathered");
    }
    if (!scene.IsComplete()) return ::testing::AssertionFailure() << "the clouds were never all gathered";
    return ::testing::AssertionSuccess();
}

// The crystal or stone that step n of a pattern names.
inline PuzzleCrystal* LightOf(CrystalPuzzleScene& scene, int n) {
    return scene.GetCrystal(n);
}
inline HornStone* LightOf(FiveHornsScene& scene, int n) {
    return scene.GetStone(n);
}

// A round of lights shown, then clicked back: the crystals' and the horns'.
template <class Scene>
::testing::AssertionResult RepeatRounds(PuzzleHand& hand, Scene& scene, int rounds) {
    for (int guard = 0; guard < 4 * rounds && scene.GetRound() < rounds && !scene.IsComplete(); ++guard) {
        const int round = scene.GetRound();
        const auto& pattern = scene.GetPattern(round);
        ZV_SOLVE_WAIT(
            hand, [&] { return !scene.GetCircle().IsRunning() && !pattern.IsPlaying() && hand.ready(); },
            "round " << round << " shown");
        for (int n : pattern.GetSteps()) {
            auto* light = LightOf(scene, n);
            if (!light) return ::testing::AssertionFailure() << "round " << round << ": no light " << n;
            ZV_SOLVE_STEP(hand.ClickOn([&](const TVec2& p) { return light->HitTest(p); },
                                       "light " + std::to_string(n) + " of round " + std::to_string(round)));
        }
        ZV_SOLVE_WAIT(
            hand, [&] { return scene.GetRound() != round || scene.IsComplete(); },
            "round " << round << " taken");
    }
    if (scene.GetRound() < rounds && !scene.IsComplete())
        return ::testing::AssertionFailure() << "stuck in round " << scene.GetRound();
    return ::testing::AssertionSuccess();
}

// The crystal puzzle: the five crystals placed on their daises, then the
// six rounds along the star.
inline ::testing::AssertionResult SolveCrystalPuzzle(PuzzleHand& hand, CrystalPuzzleScene& scene) {
    for (const char* dais :
         {"crystaldaisgreen", "crystaldaiswhite", "crystaldaisblue", "crystaldaisred", "crystaldaisyellow"}) {
        zvlib::GameplayArea* area = scene.FindArea(dais);
        if (area && area->HasFlag(zvlib::GameplayEntity::kComplete)) continue;
        ZV_SOLVE_STEP(hand.ClickArea(area, dais));
        ZV_SOLVE_WAIT(
            hand, [&] { return area->HasFlag(zvlib::GameplayEntity::kComplete); }, dais << " taken");
    }
    ZV_SOLVE_WAIT(
        hand, [&] { return hand.ready() && !scene.IsWaiting(); }, "the crystals all present");
    return RepeatRounds(hand, scene, CrystalPuzzleScene::kRounds);
}

// The five horns: the old horn wakes the stones, then the five rounds.
inline ::testing::AssertionResult SolveFiveHorns(PuzzleHand& hand, FiveHornsScene& scene) {
    if (scene.IsWaiting()) {
        ZV_SOLVE_STEP(hand.ClickArea(scene.FindArea("fivehorns"), "the old horn"));
        ZV_SOLVE_WAIT(
            hand, [&] { return !scene.IsWaiting(); }, "the stones awake");
    }
    return RepeatRounds(hand, scene, FiveHornsScene::kRounds);
}

// The planetary puzzle: every world's plaque clicked, then the last
// orbit watched until the completion event has fired.
inline ::testing::AssertionResult SolvePlanetary(PuzzleHand& hand, PlanetaryScene& scene) {
    for (zvlib::GameplayArea* area : scene.GetPlanetAreas()) {
        if (area->HasFlag(zvlib::GameplayEntity::kComplete)) continue;
        const std::string name = area->GetName().CStr();
        ZV_SOLVE_STEP(hand.ClickArea(area, name));
        ZV_SOLVE_WAIT(
            hand, [&] { return area->HasFlag(zvlib::GameplayEntity::kComplete); }, name << " placed");
    }
    ZV_SOLVE_WAIT(
        hand, [&] { return scene.IsComplete(); }, "the system complete");
    ZV_SOLVE_WAIT(
        hand, [&] { return scene.IsEventFired(); }, "the last orbit over");
    return ::testing::AssertionSuccess();
}

// The fire altar: the three gems set in their sockets, then each wand
// turned sign by sign until it rests on its required one; the finale.
inline ::testing::AssertionResult SolveFireAltar(PuzzleHand& hand, FireAltarScene& scene) {
    for (const char* hole : {"obsidianhole", "topazhole", "fireopalhole"}) {
        zvlib::GameplayArea* area = scene.FindArea(hole);
        if (area && area->HasFlag(zvlib::GameplayEntity::kComplete)) continue;
        ZV_SOLVE_STEP(hand.ClickArea(area, hole));
        ZV_SOLVE_WAIT(
            hand, [&] { return area->HasFlag(zvlib::GameplayEntity::kComplete); }, hole << " set");
    }
    ZV_SOLVE_WAIT(
        hand, [&] { return scene.GetStage() != FireAltarScene::kWaiting; }, "the altar ready");
    for (size_t i = 0; i < scene.GetWandCount() && !scene.IsComplete(); ++i) {
        const size_t goal = size_t(scene.GetCompleteState()[i]);
        for (int turn = 0; turn < 32; ++turn) {
            ZV_SOLVE_WAIT(
                hand, [&] { return scene.GetStage() != FireAltarScene::kTurning && hand.ready(); },
                "wand " << i << " at rest");
            if (scene.IsComplete() || scene.GetStage() == FireAltarScene::kFinale ||
                FireAltarRules::GoalIndex(scene.GetFrameGoals(), scene.GetWandFrame(i)) == goal)
                break;
            ZV_SOLVE_STEP(hand.ClickOn([&](const TVec2& p) { return scene.FindWandAt(p) == int(i); },
                                       "wand " + std::to_string(i)));
        }
    }
    ZV_SOLVE_WAIT(
        hand, [&] { return scene.IsComplete(); }, "the wands on their signs");
    return ::testing::AssertionSuccess();
}

// The healing ritual: each magic taken in hand and let go on its thing,
// then every pattern watched and clicked back.
inline ::testing::AssertionResult SolveHealingRitual(PuzzleHand& hand, HealingRitualScene& scene) {
    static const char* const kThings[][2] = {{"ashwoodstick", "magic_fire"},
                                             {"geode", "magic_water"},
                                             {"oldblade", "magic_air"},
                                             {"roundstone", "magic_earth"}};
    for (const auto& thing : kThings) {
        zvlib::GameplayArea* area = scene.FindArea(thing[0]);
        if (!area) return ::testing::AssertionFailure() << "no area " << thing[0];
        if (area->IsEventUsed(thing[1])) continue;
        if (!hand.useMagic) return ::testing::AssertionFailure() << "no hand to use " << thing[1];
        ZV_SOLVE_WAIT(hand, hand.ready, "ready to use " << thing[1]);
        ZV_SOLVE_STEP(hand.useMagic(thing[1], *area));
        ZV_SOLVE_WAIT(
            hand, [&] { return area->IsEventUsed(thing[1]); }, thing[1] << " used on " << thing[0]);
    }
    ZV_SOLVE_WAIT(
        hand, [&] { return hand.ready() && !scene.IsWaiting(); }, "the ritual begun");
    for (int guard = 0; guard < 16 && !scene.IsComplete(); ++guard) {
        const size_t index = scene.GetPatternIndex();
        const HealingRitualPattern* pattern = scene.GetPattern(index);
        if (!pattern) break;
        ZV_SOLVE_WAIT(
            hand,
            [&] {
                return scene.IsComplete() || (!scene.IsFlashing() && scene.GetDelay() == 0 &&
                                              !pattern->IsPlaying() && hand.ready());
            },
            "pattern " << index << " shown");
        if (scene.IsComplete()) break;
        for (int layer : pattern->GetLayers()) {
            zvlib::GameplayLayer* picture = scene.GetLayer(size_t(layer));
            if (!picture || !picture->GetAnimatedBitmap())
                return ::testing::AssertionFailure() << "no picture for thing " << layer;
            // Where the scene tests the click: the thing's glow as drawn.
            auto hits = [&](const TVec2& p) {
                VO50::TDrawSpec placement = picture->GetSpec();
                if (zvlib::GameplayLayer* parent = picture->GetParent()) {
                    VO50::TDrawSpec under;
                    placement.Compose(under, parent->GetWorldTransform());
                    placement = under;
                }
                return picture->GetAnimatedBitmap()->GetSprite().HitTest(int(p.x), int(p.y), placement, 255,
                                                                         -1);
            };
            ZV_SOLVE_STEP(hand.ClickOn(hits, "thing " + std::to_string(layer)));
        }
        ZV_SOLVE_WAIT(
            hand, [&] { return scene.IsComplete() || scene.GetPatternIndex() != index; },
            "pattern " << index << " taken");
    }
    if (!scene.IsComplete()) return ::testing::AssertionFailure() << "the ritual never ended";
    return ::testing::AssertionSuccess();
}

// The grimoire: the four keys set, the signs clicked in the sequence's
// order; the book opens.
inline ::testing::AssertionResult SolveGrimoire(PuzzleHand& hand, GrimoireScene& scene) {
    for (const char* hole : {"skullkeyhole", "talonkeyhole", "gargoylekeyhole", "spiderkeyhole"}) {
        zvlib::GameplayArea* area = scene.FindArea(hole);
        if (area && area->HasFlag(zvlib::GameplayEntity::kComplete)) continue;
        ZV_SOLVE_STEP(hand.ClickArea(area, hole));
        ZV_SOLVE_WAIT(
            hand, [&] { return area->HasFlag(zvlib::GameplayEntity::kComplete); }, hole << " turned");
    }
    ZV_SOLVE_WAIT(
        hand, [&] { return !scene.IsWaitingForKeys(); }, "the keys all in");
    for (const str& sign : scene.GetSequence().GetPattern()) {
        if (scene.IsSolved()) break;
        ZV_SOLVE_STEP(hand.ClickArea(scene.FindArea(sign), sign.CStr()));
    }
    ZV_SOLVE_WAIT(
        hand, [&] { return scene.IsCompletionFired(); }, "the book opened");
    return ::testing::AssertionSuccess();
}

// The way of magic has no rules of its own: the location's areas on the
// way (every one that is not a portal) are clicked while the scene is
// shown, until done says the way is walked.
inline ::testing::AssertionResult SolveWayOfMagic(PuzzleHand& hand, WayofMagicScene& scene,
                                                  const std::function<bool()>& done) {
    for (int guard = 0; guard < 32 && !done(); ++guard) {
        zvlib::GameplayArea* next = nullptr;
        for (zvlib::GameplayArea* area : scene.GetAreas())
            if (area->HasFlag(zvlib::GameplayEntity::kActive) &&
                !area->HasFlag(zvlib::GameplayEntity::kComplete) && !area->IsPortal())
                next = next ? next : area;
        if (!next) break;
        ZV_SOLVE_STEP(hand.ClickArea(next, next->GetName().CStr()));
        hand.Until([&] { return done() || hand.ready(); });
    }
    if (!done()) return ::testing::AssertionFailure() << "the way was never walked";
    return ::testing::AssertionSuccess();
}

#undef ZV_SOLVE_STEP
#undef ZV_SOLVE_WAIT

}  // namespace velmora::test
