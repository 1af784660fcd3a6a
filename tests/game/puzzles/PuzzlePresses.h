#pragma once

// Every thing of the puzzles that a player presses, pressed as a hand
// presses it on a slow machine (frames of a quarter of a second to three):
// a press on a target drawn at rest is taken and its answer is drawn in the
// next frame drawn, and a second press sent before that frame, while the
// first answer runs undrawn, is taken too (at once, or once its target is
// at rest again) and answered in turn. One table: each row names the
// target, how it is pressed and what the frames after show.
//
// The rows are played in one table with every other pressable thing of
// the game (tests/game/play/PressOnEveryTargetGlTest.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/puzzles/CloudGatheringScene.h"
#include "game/puzzles/CrystalPuzzleScene.h"
#include "game/puzzles/FireAltarScene.h"
#include "game/puzzles/FiveHornsScene.h"
#include "game/puzzles/GrimoireScene.h"
#include "game/puzzles/HealingRitualScene.h"
#include "lib/visuals/TM_Transform3D.h"
#include "tests/game/puzzles/PuzzleSolvers.h"
#include "tests/game/puzzles/PuzzleTestSupport.h"

namespace velmora::test {
namespace slow_presses {

// A box of the screen where an answer shows.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
};

inline Box Around(const TVec2& p, int half) {
    return {int(p.x) - half, int(p.y) - half, int(p.x) + half, int(p.y) + half};
}

// The mean over the box of each pixel's distance between two screens (the
// sum of its channels' differences), and of how much brighter it is.
inline int Distance(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const Box& box) {
    long sum = 0, n = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x, ++n) {
            const uint32_t p = Pixel(a, x, y), q = Pixel(b, x, y);
            for (int shift = 0; shift < 24; shift += 8)
                sum += std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
        }
    return n ? int(sum / n) : 0;
}
inline int Brighter(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const Box& box) {
    long sum = 0, n = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x, ++n)
            sum += Brightness(Pixel(a, x, y)) - Brightness(Pixel(b, x, y));
    return n ? int(sum / n) : 0;
}

// What a row's opening leaves: the presses to send, in turn, between two
// frames, the boxes where their answers show, and a reading of what the
// puzzle drew or counted (kept with every frame).
struct Aimed {
    std::vector<TVec2> presses;
    std::vector<Box> boxes;
    std::function<int()> state = [] { return 0; };
};

// The frames drawn after the presses: per frame, per box, the distance from
// the picture at rest and how much brighter it is; the state read after it.
struct Watched {
    std::vector<std::vector<int>> changed, brighter;
    std::vector<int> state;
    std::string Text() const {
        std::string out;
        for (size_t f = 0; f < changed.size(); ++f) {
            out += "frame " + std::to_string(f) + ":";
            for (size_t b = 0; b < changed[f].size(); ++b)
                out += " " + std::to_string(changed[f][b]) + "/" + std::to_string(brighter[f][b]);
            out += " state " + std::to_string(state[f]) + "\n";
        }
        return out;
    }
};

// A box drawn changed, or lit, clears this by far; a picture drawn as at
// rest stays well below it.
constexpr int kMargin = 20;

inline bool Lit(const Watched& w, size_t frame, size_t box) {
    return frame < w.brighter.size() && w.brighter[frame][box] >= kMargin;
}
// Drawn as at rest, or all but.
inline bool Dark(const Watched& w, size_t frame, size_t box) {
    return frame < w.brighter.size() && w.brighter[frame][box] < kMargin / 2;
}
// The times the box is drawn lit (half as bright as it is drawn at the
// brightest, or more) after being drawn dark, or first: a light that dims
// and swells again without going out counts once, and so does a glimmer
// over it (sparks) that is no light of its own.
inline int LitSpans(const Watched& w, size_t box) {
    int peak = 0;
    for (const std::vector<int>& frame : w.brighter) peak = std::max(peak, frame[box]);
    const int lit = std::max(kMargin, peak / 2);
    int spans = 0;
    bool dark = true;
    for (size_t f = 0; f < w.brighter.size(); ++f) {
        if (w.brighter[f][box] >= lit && dark) ++spans;
        if (w.brighter[f][box] >= lit) dark = false;
        if (Dark(w, f, box)) dark = true;
    }
    return spans;
}

class Presses;

// A row of the table.
struct PressCase {
    const char* name;  // short, for the test's name
    const char* target;
    const char* how;
    const char* shows;
    // Opens the puzzle with its target drawn at rest and the pointer off it.
    std::function<bool(Presses&, Aimed&)> open;
    // What the frames after the presses drew (false with why when not).
    std::function<::testing::AssertionResult(Presses&, const Watched&)> shown;
};

class Presses : public PuzzleLocationGl {
public:
    void SetUp() override {
        PuzzleLocationGl::SetUp();
        // The program's loaders: animations found by their names, the
        // altar's crystals (models).
        UseAnimationLoaders();
        UseModels();
        UseGameStrings();
        // The rite lights the geode twice running in its first pattern.
        PatchScript("scripts/minigames/healingritual.lua",
                    "healingritualpuzzle.patterns = { { 0, 1, 1, 3 }, { 0, 2, 1 }, { 3, 1, 1, 0 } }");
    }
    // Frames of the lengths in turn (20 ms when none are given).
    void Frame() override {
        const uint32_t ms = frameMs.empty() ? 20 : frameMs[next++ % frameMs.size()];
        FrameAt(now += ms);
        world->manager.Update();
    }
    // A player's hand: the pointer moves there, presses and lets go between
    // two frames, then moves off, so that no cursor covers the answer.
    void PressBetweenFrames(const TVec2& p) {
        Send(kEventMouseMove, int(p.x), int(p.y));
        Send(kEventMouseDown, int(p.x), int(p.y));
        Send(kEventMouseUp, int(p.x), int(p.y));
        Send(kEventMouseMove, kOffX, kOffY);
    }
    // The hand that the puzzles' players play through, on frames of 20 ms.
    PuzzleHand Hand() {
        PuzzleHand hand;
        hand.send = [this](int type, int x, int y) { Send(type, x, y); };
        hand.frame = [this] { Frame(); };
        hand.ready = [this] { return gp && gp->GetStateWord() == zvlib::Gameplay::kPlay; };
        return hand;
    }
    // The pointer off every target, the scene at rest for a few frames.
    void Rest() { MoveTo(kOffX, kOffY, 30); }
    // A click at (x, y), pressed and let go a frame apart.
    void Click(int x, int y) { ClickAt(x, y); }

    // --- the openings --------------------------------------------------------------

    CloudGatheringScene* Clouds(Aimed& a, int presses) {
        gp = OpenOn("summit");
        auto* scene = gp ? SceneOf<CloudGatheringScene>(gp, "summit") : nullptr;
        if (!scene || scene->GetStones().empty()) return nullptr;
        Rest();
        const VO50::TSprite& image = scene->GetStones()[0]->GetImage();
        const TVec2 centre(image.spec.matrix.m[2][0], image.spec.matrix.m[2][1]);
        a.presses.assign(size_t(presses), centre);
        a.boxes = {Around(centre, 30)};
        // The stone's turn as drawn, in degrees.
        a.state = [&image] {
            const float turn = std::atan2(image.spec.matrix.m[0][1], image.spec.matrix.m[0][0]);
            return int(std::lround(std::fabs(turn) * 180.0 / 3.14159265358979));
        };
        return scene;
    }
    // The crystals placed and the first two rounds played back by the
    // puzzles' player; round 3 sung and its last glow out.
    CrystalPuzzleScene* Crystals(Aimed& a) {
        gp = OpenOn("crystalpuzzle");
        auto* scene = gp ? SceneOf<CrystalPuzzleScene>(gp, "crystalpuzzle") : nullptr;
        if (!scene) return nullptr;
        PuzzleHand hand = Hand();
        for (const char* dais : {"crystaldaisgreen", "crystaldaiswhite", "crystaldaisblue", "crystaldaisred",
                                 "crystaldaisyellow"})
            if (!hand.ClickArea(scene->FindArea(dais), dais)) return nullptr;
        if (!hand.Until([&] { return hand.ready() && !scene->IsWaiting(); })) return nullptr;
        if (!RepeatRounds(hand, *scene, 2)) return nullptr;
        const CrystalPattern& pattern = scene->GetPattern(2);
        if (!Until([&] { return !scene->GetCircle().IsRunning() && !pattern.IsPlaying(); })) return nullptr;
        Rest();
        for (int n = 1; n <= 5; ++n) a.boxes.push_back(Around(scene->GetCrystal(n)->GetPosition(), 12));
        return scene;
    }
    // The horns' fifth round (4, 2, 5, 1, 3, 3), as a saved game brings it
    // back, woken and sung; its first four stones clicked back.
    FiveHornsScene* Horns(Aimed& a) {
        gp = OpenOn("shore");
        auto* scene = gp ? SceneOf<FiveHornsScene>(gp, "horns") : nullptr;
        if (!scene) return nullptr;
        std::vector<uint8_t> bytes;
        scene->SaveState(bytes);
        bytes[0] = 4;
        size_t used = 0;
        if (!scene->LoadState(bytes.data(), bytes.size(), used)) return nullptr;
        Rest();
        if (Exec("GameplayActivateEvent('wake_horns')") != "") return nullptr;
        RunInLocation(gp, "ShowScene('horns')");
        const HornPattern& pattern = scene->GetPattern(4);
        if (!Until([&] {
                return gp->GetCurrentScene() == scene && !scene->IsWaiting() &&
                       !scene->GetCircle().IsRunning() && !pattern.IsPlaying();
            }))
            return nullptr;
        PuzzleHand hand = Hand();
        for (size_t i = 0; i + 2 < pattern.GetSteps().size(); ++i) {
            const HornStone* stone = scene->GetStone(pattern.GetSteps()[i]);
            if (!hand.ClickOn([&](const TVec2& p) { return const_cast<HornStone*>(stone)->HitTest(p); },
                              "stone"))
                return nullptr;
        }
        Rest();
        if (pattern.GetInputPosition() != int(pattern.GetSteps().size()) - 2) return nullptr;
        return scene;
    }
    // The gems set, the altar ready.
    FireAltarScene* Altar(Aimed& a) {
        gp = OpenOn("firealtar");
        auto* scene = gp ? SceneOf<FireAltarScene>(gp, "firealtar") : nullptr;
        if (!scene) return nullptr;
        PuzzleHand hand = Hand();
        for (const char* hole : {"obsidianhole", "topazhole", "fireopalhole"}) {
            zvlib::GameplayArea* area = scene->FindArea(hole);
            if (!hand.ClickArea(area, hole) ||
                !Until([&] { return area->HasFlag(zvlib::GameplayEntity::kComplete); }))
                return nullptr;
        }
        if (!hand.Until([&] { return hand.ready() && scene->GetStage() == FireAltarScene::kReady; }))
            return nullptr;
        Rest();
        // Just above the first wand's foot; where its tip is drawn at rest
        // (the wand swept from 40 degrees left to 40 degrees right over its
        // 16 frames, 118 pixels from its foot at (332, 640)); its crystal
        // over the first socket.
        a.presses = {TVec2(332.0f, 628.0f)};
        const double angle = (-40.0 + 16.0 / 3.0 * scene->GetWandFrame(0)) * 3.14159265358979 / 180.0;
        const TVec2 tip(float(332.0 + std::sin(angle) * 118.0), float(640.0 - std::cos(angle) * 118.0));
        zvlib::ModelInfo& piece = *scene->GetPiece(0);
        a.boxes = {Around(tip, 10), Around(ScreenPoint(piece, piece.translation), 40)};
        // The crystal's height as drawn, in pixels above its rest.
        const float rest = ScreenPoint(piece, piece.translation).y;
        a.state = [&piece, rest] { return int(std::lround(rest - ScreenPoint(piece, piece.translation).y)); };
        return scene;
    }
    // The four keys turned: the signs wait for the verse.
    GrimoireScene* Grimoire(Aimed& a) {
        gp = OpenOn("grimoire");
        auto* scene = gp ? SceneOf<GrimoireScene>(gp, "grimoire") : nullptr;
        if (!scene) return nullptr;
        PuzzleHand hand = Hand();
        for (const char* hole : {"skullkeyhole", "talonkeyhole", "gargoylekeyhole", "spiderkeyhole"})
            if (!hand.ClickArea(scene->FindArea(hole), hole)) return nullptr;
        if (!hand.Until([&] { return hand.ready() && !scene->IsWaitingForKeys(); })) return nullptr;
        Rest();
        return scene;
    }
    // The four magics used on their things and the first pattern shown.
    HealingRitualScene* Rite(Aimed& a) {
        gp = OpenOn("healingritual");
        auto* scene = gp ? SceneOf<HealingRitualScene>(gp, "healingritual") : nullptr;
        if (!scene) return nullptr;
        Rest();
        if (!UseRiteMagics(gp, scene)) return nullptr;
        const HealingRitualPattern* pattern = scene->GetPattern(0);
        if (!Until(
                [&] {
                    return !scene->IsWaiting() && !scene->IsFlashing() && scene->GetDelay() == 0 &&
                           !pattern->IsPlaying() && gp->GetStateWord() == zvlib::Gameplay::kPlay;
                },
                2000))
            return nullptr;
        Rest();
        for (const RiteThing& t : kRiteThings) a.boxes.push_back(Around(TVec2(float(t.x), float(t.y)), 4));
        // The things drawn glowing (their glows shown), one bit each: the
        // sparks a lit thing sends up would tell nothing certain of its glow.
        a.state = [scene] {
            int shown = 0;
            for (size_t i = 0; i < scene->GetLayerCount(); ++i)
                if (scene->GetLayer(i) && scene->GetLayer(i)->HasFlag(zvlib::GameplayEntity::kEnabled))
                    shown |= 1 << i;
            return shown;
        };
        return scene;
    }

    // The scene's first two areas (the orrery's plaques, the way's
    // sockets), each pressed where it takes the pointer; its state: bit i
    // the area i complete, bit 2 the play screen waiting for a completion.
    bool TwoAreas(const std::vector<zvlib::GameplayArea*>& areas, Aimed& a) {
        if (areas.size() < 2) return false;
        Rest();
        PuzzleHand hand = Hand();
        for (size_t i : {size_t(0), size_t(1)}) {
            zvlib::GameplayArea* area = areas[i];
            const std::optional<TVec2> at = hand.Spot([&](const TVec2& p) { return area->HitTest(p); });
            if (!at || area->HasFlag(zvlib::GameplayEntity::kComplete)) return false;
            a.presses.push_back(*at);
            a.boxes.push_back(Around(*at, 4));
        }
        PuzzleGameplay* play = gp;
        a.state = [areas, play] {
            int state = 0;
            for (size_t i : {size_t(0), size_t(1)})
                if (areas[i]->HasFlag(zvlib::GameplayEntity::kComplete)) state |= 1 << i;
            if (play->GetStateWord() == zvlib::Gameplay::kWaiting) state |= 4;
            return state;
        };
        return gp->GetStateWord() == zvlib::Gameplay::kPlay;
    }
    // The orrery started, no world placed.
    PlanetaryScene* Orrery(Aimed& a) {
        gp = OpenOn("planetary");
        auto* scene = gp ? SceneOf<PlanetaryScene>(gp, "planetary") : nullptr;
        if (!scene) return nullptr;
        Rest();
        return scene->IsStarted() && TwoAreas(scene->GetPlanetAreas(), a) ? scene : nullptr;
    }
    // The way of magic started, its two sockets empty.
    WayofMagicScene* Way(Aimed& a) {
        gp = OpenOn("wayofmagic");
        auto* scene = gp ? SceneOf<WayofMagicScene>(gp, "wayofmagic") : nullptr;
        if (!scene) return nullptr;
        Rest();
        std::vector<zvlib::GameplayArea*> sockets = {scene->FindArea("socket1"), scene->FindArea("socket2")};
        if (!sockets[0] || !sockets[1]) return nullptr;
        return scene->IsStarted() && TwoAreas(sockets, a) ? scene : nullptr;
    }
    // The location's record of the events fired ("name;" each).
    std::string Fired() { return LocationGlobal(gp, "gFired"); }

    // --- the play ------------------------------------------------------------------

    // The row opened, its presses sent between two frames, then frames of
    // the given lengths until the answers have had their time.
    ::testing::AssertionResult Play(const PressCase& c, const std::vector<uint32_t>& lengths) {
        Aimed aimed;
        gp = nullptr;
        frameMs.clear();
        if (!c.open(*this, aimed)) return ::testing::AssertionFailure() << "not opened: " << Log();
        const std::vector<uint32_t> rest = Screen();
        for (const TVec2& p : aimed.presses) PressBetweenFrames(p);
        frameMs = lengths;
        next = 0;
        watched = Watched();
        for (int f = 0; f < kWatchedFrames; ++f) {
            Frame();
            const std::vector<uint32_t> px = Screen();
            std::vector<int> changed, brighter;
            for (const Box& b : aimed.boxes) {
                changed.push_back(Distance(px, rest, b));
                brighter.push_back(Brighter(px, rest, b));
            }
            watched.changed.push_back(changed);
            watched.brighter.push_back(brighter);
            watched.state.push_back(aimed.state());
        }
        frameMs.clear();
        ::testing::AssertionResult shown = c.shown(*this, watched);
        if (!shown) shown << "\n" << watched.Text();
        return shown;
    }

    static constexpr int kOffX = 980, kOffY = 60;
    static constexpr int kWatchedFrames = 10;

    PuzzleGameplay* gp = nullptr;
    std::vector<uint32_t> frameMs;
    size_t next = 0;
    Watched watched;
    // What the row's opening found, for its check.
    CloudGatheringScene* clouds = nullptr;
    CrystalPuzzleScene* crystals = nullptr;
    FiveHornsScene* horns = nullptr;
    FireAltarScene* altar = nullptr;
    GrimoireScene* grimoire = nullptr;
    HealingRitualScene* rite = nullptr;
    PlanetaryScene* orrery = nullptr;
    WayofMagicScene* way = nullptr;
    int aimedAt = 0;
};

#define ZV_SHOWN(cond, why)                                       \
    do {                                                          \
        if (!(cond)) return ::testing::AssertionFailure() << why; \
    } while (0)

// What the frames after two presses on two areas drew. An area's press
// goes through the play screen, whose click runs its event in the update
// after it: the next frame drawn follows the first answer, which begins the
// play screen's wait; the second is kept and followed within two frames
// after the first frame drawn with the wait over. Each once,
// none lost; with drawn, each area drawn changed from its answer on.
inline bool Changed(const Watched& w, size_t frame, size_t box) {
    return w.changed[frame][box] >= kMargin / 2;
}
inline ::testing::AssertionResult TwoAreasShown(const Watched& w, bool drawn, bool counted) {
    const auto first = [&](int bit, size_t from) {
        size_t f = from;
        while (f < w.state.size() && !(w.state[f] & bit)) ++f;
        return f;
    };
    const size_t one = first(1, 0);
    ZV_SHOWN(one == 0, "the first answered at frame " << one);
    size_t over = one;
    while (over < w.state.size() && (w.state[over] & 4)) ++over;
    ZV_SHOWN(over < w.state.size(), "the wait never ends");
    const size_t two = first(2, 0);
    ZV_SHOWN(two < w.state.size(), "the second press never taken");
    ZV_SHOWN(two > one && two <= over + 2,
             "the second answered at frame " << two << ", the wait over at " << over);
    for (size_t f = one; f < w.state.size(); ++f) {
        ZV_SHOWN((w.state[f] & 1) && (f < two || (w.state[f] & 2)), "frame " << f << " lost an answer");
        ZV_SHOWN(!drawn || (Changed(w, f, 0) && (f < two || Changed(w, f, 1))),
                 "frame " << f << " draws an answered area as at rest");
    }
    ZV_SHOWN(!drawn || !Changed(w, two - 1, 1), "the second area drawn changed before its answer");
    ZV_SHOWN(counted, "not counted once");
    return ::testing::AssertionSuccess();
}

// The rows, easy to take elsewhere: each opens its puzzle through the
// fixture and checks what was drawn.
inline const std::vector<PressCase>& Rows() {
    static const std::vector<PressCase> rows = {
        {"CloudDial", "a stone of the cloud gathering", "pressed once",
         "the next frame draws it turning, and it comes to rest a quarter turn round",
         [](Presses& t, Aimed& a) { return (t.clouds = t.Clouds(a, 1)) != nullptr; },
         [](Presses& t, const Watched& w) {
             ZV_SHOWN(w.changed[0][0] >= kMargin && w.state[0] > 0, "the next frame draws it as it was");
             ZV_SHOWN(t.clouds->GetStones()[0]->GetRotation() == 1 && w.state.back() == 90,
                      "not a quarter turn");
             return ::testing::AssertionSuccess();
         }},
        {"CloudDialTwice", "a stone of the cloud gathering",
         "pressed twice, the second before a frame has drawn the first turn",
         "the next frame draws it turning, every frame after draws it further round until it rests two "
         "quarter turns round",
         [](Presses& t, Aimed& a) { return (t.clouds = t.Clouds(a, 2)) != nullptr; },
         [](Presses& t, const Watched& w) {
             ZV_SHOWN(w.changed[0][0] >= kMargin && w.state[0] > 0, "the next frame draws it as it was");
             for (size_t f = 1; f < w.state.size() && w.state[f - 1] < 180; ++f)
                 ZV_SHOWN(w.state[f] > w.state[f - 1], "frame " << f << " draws it standing still");
             ZV_SHOWN(t.clouds->GetStones()[0]->GetRotation() == 2 && w.state.back() == 180,
                      "not two quarter turns");
             return ::testing::AssertionSuccess();
         }},
        {"TwoCrystals", "two crystals of the round", "the round's next two pressed, one after the other",
         "the next frame draws both lit; both are entered",
         [](Presses& t, Aimed& a) {
             if (!(t.crystals = t.Crystals(a))) return false;
             const std::vector<int>& steps = t.crystals->GetPattern(2).GetSteps();
             for (int i : {0, 1})
                 a.presses.push_back(t.crystals->GetCrystal(steps[size_t(i)])->GetPosition());
             return true;
         },
         [](Presses& t, const Watched& w) {
             const std::vector<int>& steps = t.crystals->GetPattern(2).GetSteps();
             for (int i : {0, 1})
                 ZV_SHOWN(Lit(w, 0, size_t(steps[size_t(i)] - 1)),
                          "crystal " << steps[size_t(i)] << " drawn dark");
             ZV_SHOWN(t.crystals->GetPattern(2).GetInputPosition() == 2, "not both entered");
             return ::testing::AssertionSuccess();
         }},
        {"CrystalTwiceTheSecondWrong", "a crystal of the round",
         "the round's next pressed twice: the second press a wrong note",
         "the next frame draws it lit; it glows out, then the circle of lights runs and the round starts "
         "again",
         [](Presses& t, Aimed& a) {
             if (!(t.crystals = t.Crystals(a))) return false;
             t.aimedAt = t.crystals->GetPattern(2).GetSteps()[0];
             a.presses.assign(2, t.crystals->GetCrystal(t.aimedAt)->GetPosition());
             CrystalPuzzleScene* scene = t.crystals;
             // The crystals drawn flashing, one bit each.
             a.state = [scene] {
                 int flashing = 0;
                 for (int n = 1; n <= 5; ++n)
                     if (scene->GetCrystal(n)->IsFlashing()) flashing |= 1 << n;
                 return flashing;
             };
             return true;
         },
         [](Presses& t, const Watched& w) {
             const size_t box = size_t(t.aimedAt - 1);
             ZV_SHOWN(Lit(w, 0, box) && w.state[0] == 0, "the next frame does not draw it lit, alone");
             size_t f = 1;
             while (f < w.state.size() && w.state[f] == 0) ++f;
             ZV_SHOWN(f < w.state.size(), "the circle never ran");
             ZV_SHOWN(!Lit(w, f - 1, box), "no frame draws it out before the circle");
             int n = 1;
             while (!(w.state[f] & (1 << n))) ++n;
             ZV_SHOWN(Lit(w, f, size_t(n - 1)), "the circle's first flash drawn dark");
             ZV_SHOWN(t.crystals->GetPattern(2).GetInputPosition() == 0, "the round not begun again");
             return ::testing::AssertionSuccess();
         }},
        {"HornStoneTwice", "a horn stone of the song",
         "the stone sung twice running at the song's end pressed twice",
         "the next frame draws it lit; it goes dark and lights again; the round is entered",
         [](Presses& t, Aimed& a) {
             if (!(t.horns = t.Horns(a))) return false;
             const HornStone* stone = t.horns->GetStone(t.horns->GetPattern(4).GetSteps().back());
             a.presses.assign(2, stone->GetPosition());
             a.boxes = {Around(stone->GetPosition(), 12)};
             return true;
         },
         [](Presses& t, const Watched& w) {
             ZV_SHOWN(Lit(w, 0, 0), "the next frame draws it dark");
             ZV_SHOWN(LitSpans(w, 0) == 2, "not lit twice, dark between");
             ZV_SHOWN(t.horns->GetPattern(4).IsInputComplete() || t.horns->GetRound() == 5, "not entered");
             return ::testing::AssertionSuccess();
         }},
        {"FireAltarWand", "a wand of the fire altar", "pressed once",
         "the next frame draws it turned towards its next sign and its crystal risen",
         [](Presses& t, Aimed& a) { return (t.altar = t.Altar(a)) != nullptr; },
         [](Presses& t, const Watched& w) {
             ZV_SHOWN(w.changed[0][0] >= kMargin, "the next frame draws the wand as it was");
             ZV_SHOWN(w.state[0] >= 10 && w.changed[0][1] >= kMargin,
                      "the next frame draws its crystal at rest");
             ZV_SHOWN(t.altar->GetWandFrame(0) == 5, "not turned to its next sign");
             return ::testing::AssertionSuccess();
         }},
        {"GrimoireSign", "a sign of the grimoire", "the verse's first pressed",
         "the next frame draws it turned over, lit",
         [](Presses& t, Aimed& a) {
             if (!(t.grimoire = t.Grimoire(a))) return false;
             zvlib::GameplayArea* sign = t.grimoire->FindArea(t.grimoire->GetSequence().GetPattern()[0]);
             PuzzleHand hand = t.Hand();
             const std::optional<TVec2> at = hand.Spot([&](const TVec2& p) { return sign->HitTest(p); });
             if (!at) return false;
             a.presses = {*at};
             a.boxes = {Around(*at, 8)};
             return true;
         },
         [](Presses& t, const Watched& w) {
             ZV_SHOWN(Lit(w, 0, 0), "the next frame draws it dark");
             ZV_SHOWN(t.grimoire->GetSequence().GetEntries() == 1, "not entered");
             return ::testing::AssertionSuccess();
         }},
        {"RiteMark", "a thing of the healing rite", "the pattern's first pressed",
         "the next frame draws it glowing",
         [](Presses& t, Aimed& a) {
             if (!(t.rite = t.Rite(a))) return false;
             t.aimedAt = t.rite->GetPattern(0)->GetLayers()[0];
             const RiteThing& thing = kRiteThings[t.aimedAt];
             a.presses = {TVec2(float(thing.x), float(thing.y))};
             return true;
         },
         [](Presses& t, const Watched& w) {
             ZV_SHOWN(Lit(w, 0, size_t(t.aimedAt)), "the next frame draws it dark");
             ZV_SHOWN(t.rite->GetPattern(0)->GetPosition() == 1, "not entered");
             return ::testing::AssertionSuccess();
         }},
        {"RiteMarkTwice", "a thing of the healing rite",
         "the one the pattern lights twice running pressed twice",
         "the next frame draws it glowing; it goes dark and glows again; both are entered",
         [](Presses& t, Aimed& a) {
             if (!(t.rite = t.Rite(a))) return false;
             const HealingRitualPattern* pattern = t.rite->GetPattern(0);
             const RiteThing& first = kRiteThings[pattern->GetLayers()[0]];
             t.Click(first.x, first.y);
             t.Rest();
             t.aimedAt = pattern->GetLayers()[1];
             const RiteThing& thing = kRiteThings[t.aimedAt];
             a.presses.assign(2, TVec2(float(thing.x), float(thing.y)));
             return pattern->GetPosition() == 1 && pattern->GetLayers()[2] == t.aimedAt;
         },
         [](Presses& t, const Watched& w) {
             const int bit = 1 << t.aimedAt;
             ZV_SHOWN(Lit(w, 0, size_t(t.aimedAt)) && (w.state[0] & bit), "the next frame draws it dark");
             int spans = 0;
             for (size_t f = 0; f < w.state.size(); ++f)
                 if ((w.state[f] & bit) && (f == 0 || !(w.state[f - 1] & bit))) ++spans;
             ZV_SHOWN(spans == 2, "not glowing twice, dark between");
             ZV_SHOWN(t.rite->GetPattern(0)->GetPosition() == 3, "not both entered");
             return ::testing::AssertionSuccess();
         }},
        {"OrreryPlaques", "two plaques of the orrery",
         "the second pressed before a frame has drawn the first one's world placed",
         "the next frame draws the first plaque lit; the "
         "second is placed and drawn lit once the play screen's wait for the first has ended; both worlds "
         "counted, once",
         [](Presses& t, Aimed& a) { return (t.orrery = t.Orrery(a)) != nullptr; },
         [](Presses& t, const Watched& w) {
             return TwoAreasShown(w, true, t.orrery->GetCountedPlanets() == 2);
         }},
        {"WayMarks", "the two marks of the way of magic",
         "the second pressed before a frame has drawn the first one set",
         "the next frame follows the first mark set; the "
         "second is set once the play screen's wait for the first has ended; the way's event for its group "
         "runs once",
         [](Presses& t, Aimed& a) { return (t.way = t.Way(a)) != nullptr; },
         [](Presses& t, const Watched& w) {
             const std::string fired = t.Fired();
             size_t runs = 0;
             for (size_t at = fired.find("way_lit;"); at != std::string::npos;
                  at = fired.find("way_lit;", at + 1))
                 ++runs;
             return TwoAreasShown(w, false, runs == 1);
         }},
    };
    return rows;
}

#undef ZV_SHOWN

}  // namespace slow_presses
}  // namespace velmora::test
