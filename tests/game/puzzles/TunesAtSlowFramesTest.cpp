// The tunes the puzzles show, watched on the screen frame by frame as a
// slow machine draws them: the crystals' round and the horns' song, whose
// stones glow up and fade, and the rite's pattern, whose glows are shown
// and hidden at once. Whatever the frames (300 ms to 1.7 s), each note is
// drawn lit, alone, in its order; at 60 Hz each step lasts what the
// round's sequence time gives it; and a note sung twice running is drawn
// dark between, at any frames, on a round played on to or continued.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/puzzles/CrystalPuzzleScene.h"
#include "game/puzzles/FiveHornsScene.h"
#include "game/puzzles/HealingRitualScene.h"
#include "tests/game/puzzles/PuzzleTestSupport.h"

namespace velmora::test {
namespace {

// The frames of a busy machine, in turn.
const std::vector<uint32_t> kSlow = {700, 1500, 300, 1700, 450, 1100, 900};
const std::vector<uint32_t> kSteadySlow = {1500};

// A box of the screen where a note shows.
struct NoteBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};

int MeanBrightnessIn(const std::vector<uint32_t>& px, const NoteBox& b) {
    long sum = 0, n = 0;
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x, ++n) sum += Brightness(Pixel(px, x, y));
    return n ? int(sum / n) : 0;
}

// The daises' top-left corners, as the recipe lays them out.
constexpr int kDaises[][2] = {{452, 62}, {248, 211}, {326, 451}, {578, 451}, {656, 211}};

class Tunes : public PuzzleLocationGl {
protected:
    // Frames of the given lengths in turn (20 ms when none are given), or
    // of the length nextFrame picks from what the last frame showed. While
    // watching, each frame is drawn and the brightness of every box kept,
    // with the frame's length.
    void Frame() override {
        const uint32_t ms = nextFrame ? nextFrame() : frameMs.empty() ? 20 : frameMs[next++ % frameMs.size()];
        FrameAt(now += ms);
        world->manager.Update();
        if (!watching) return;
        const std::vector<uint32_t> px = Screen();
        std::vector<int> row;
        for (const NoteBox& b : boxes) row.push_back(MeanBrightnessIn(px, b));
        drawn.push_back(row);
        drawnAt.push_back(now);
        drawnMs.push_back(ms);
        drawnStep.push_back(stepShown ? stepShown() : -1);
    }
    void Watch(const std::vector<uint32_t>& lengths) {
        frameMs = lengths;
        next = 0;
        drawn.clear();
        drawnAt.clear();
        drawnMs.clear();
        drawnStep.clear();
        watching = true;
    }
    void StopWatching() {
        watching = false;
        frameMs.clear();
        nextFrame = nullptr;
        stepShown = nullptr;
    }
    // Per step of the tune (notes numbered as the boxes), how long the
    // screen showed its note lit (as NotesDrawn reads lit) while the puzzle
    // showed that step (stepShown): the time from each such frame to the
    // frame after.
    std::vector<uint32_t> TimeDrawnLit(const std::vector<int>& steps) const {
        std::vector<int> dark(boxes.size(), 1 << 30);
        for (const std::vector<int>& row : drawn)
            for (size_t i = 0; i < row.size(); ++i) dark[i] = std::min(dark[i], row[i]);
        std::vector<uint32_t> lit(steps.size(), 0);
        for (size_t f = 0; f + 1 < drawn.size(); ++f) {
            const int step = drawnStep[f];
            if (step < 0 || size_t(step) >= steps.size()) continue;
            const size_t box = size_t(steps[size_t(step)] - 1);
            if (drawn[f][box] >= dark[box] + kLitMargin) lit[size_t(step)] += drawnMs[f + 1];
        }
        return lit;
    }
    // The notes (1-based, as the boxes are listed) in the order the frames
    // drew them lit: past the darkest the box was drawn over the watch by
    // a margin that the dimmest glow clears by far. Each run of frames that
    // draws one note lit counts once; frames that draw more than one are
    // counted in together.
    std::vector<int> NotesDrawn() {
        std::vector<int> dark(boxes.size(), 1 << 30);
        for (const std::vector<int>& row : drawn)
            for (size_t i = 0; i < row.size(); ++i) dark[i] = std::min(dark[i], row[i]);
        std::vector<int> order;
        int last = 0;
        together = 0;
        for (const std::vector<int>& row : drawn) {
            std::vector<int> lit;
            for (size_t i = 0; i < row.size(); ++i)
                if (row[i] >= dark[i] + kLitMargin) lit.push_back(int(i) + 1);
            if (lit.size() > 1) ++together;
            const int note = lit.size() == 1 ? lit[0] : 0;
            if (note != 0 && note != last) order.push_back(note);
            last = note;
        }
        return order;
    }
    // Each time a note (1-based, as the boxes are listed) begins to be
    // drawn lit, as NotesDrawn reads lit, however many others are lit with
    // it: the note and the index of the frame, in the order drawn.
    struct Rise {
        int note;
        size_t frame;
    };
    std::vector<Rise> Rises() const {
        std::vector<Rise> out;
        std::vector<bool> was(boxes.size(), false);
        for (size_t f = 0; f < drawn.size(); ++f)
            for (size_t i = 0; i < boxes.size(); ++i) {
                const bool lit = DrawnLit(f, int(i) + 1);
                if (lit && !was[i]) out.push_back({int(i) + 1, f});
                was[i] = lit;
            }
        return out;
    }
    // The frame drew the note lit, as NotesDrawn reads lit.
    bool DrawnLit(size_t frame, int note) const {
        const size_t i = size_t(note - 1);
        int dark = 1 << 30;
        for (const std::vector<int>& row : drawn) dark = std::min(dark, row[i]);
        return drawn[frame][i] >= dark + kLitMargin;
    }
    static std::string Text(const std::vector<int>& notes) {
        std::string out;
        for (int n : notes) out += std::to_string(n) + " ";
        return out;
    }
    std::string Trace() const {
        std::string out;
        for (const std::vector<int>& row : drawn) {
            for (int b : row) out += std::to_string(b) + " ";
            out += "\n";
        }
        return out;
    }

    // The crystals placed and two rounds played back; the pointer off the
    // crystals. Round 3 waits for its idle time: nothing of it is lit yet.
    CrystalPuzzleScene* OpenOnThirdRound() {
        gp = OpenOn("crystalpuzzle");
        auto* scene = gp ? SceneOf<CrystalPuzzleScene>(gp, "crystalpuzzle") : nullptr;
        if (!scene) return nullptr;
        for (const auto& d : kDaises) {
            ClickAt(d[0] + 60, d[1] + 75);
            Frames(20);
        }
        if (!Until([&] { return !scene->IsWaiting(); })) return nullptr;
        for (int round = 0; round < 2; ++round) {
            const CrystalPattern& pattern = scene->GetPattern(round);
            if (!Until([&] { return !scene->GetCircle().IsRunning() && !pattern.IsPlaying(); }))
                return nullptr;
            for (int n : pattern.GetSteps()) {
                const TVec2 p = scene->GetCrystal(n)->GetPosition();
                ClickAt(int(p.x), int(p.y));
            }
            Send(kEventMouseMove, 980, 740);
            if (!Until([&] { return scene->GetRound() == round + 1; })) return nullptr;
        }
        boxes.clear();
        for (int n = 1; n <= 5; ++n) {
            const TVec2 p = scene->GetCrystal(n)->GetPosition();
            boxes.push_back({int(p.x) - 12, int(p.y) - 12, int(p.x) + 12, int(p.y) + 12});
        }
        return scene;
    }

    // As OpenOnThirdRound, once round 3's song has been sung and its last
    // glow has faded out; the pointer off the crystals.
    CrystalPuzzleScene* OpenOnThirdRoundAtRest() {
        CrystalPuzzleScene* scene = OpenOnThirdRound();
        if (!scene || !Until([&] { return !scene->GetPattern(2).IsPlaying(); })) return nullptr;
        MoveTo(980, 740, 30);
        return scene;
    }

    // A press at p between two frames, as a player's hand sends it; the
    // hand then moves on, so that no cursor covers what it pressed.
    void PressBetweenFrames(const TVec2& p) {
        Send(kEventMouseMove, int(p.x), int(p.y));
        Send(kEventMouseDown, int(p.x), int(p.y));
        Send(kEventMouseUp, int(p.x), int(p.y));
        Send(kEventMouseMove, 980, 740);
    }

    // The horns on round (0-based), as a saved game brings them back, woken
    // and shown; the circle of lights over when waitCircle is set.
    FiveHornsScene* OpenHornsOnRound(int round, bool waitCircle = true) {
        gp = OpenOn("shore");
        auto* scene = gp ? SceneOf<FiveHornsScene>(gp, "horns") : nullptr;
        if (!scene) return nullptr;
        std::vector<uint8_t> bytes;
        scene->SaveState(bytes);
        bytes[0] = uint8_t(round);
        size_t used = 0;
        if (!scene->LoadState(bytes.data(), bytes.size(), used)) return nullptr;
        boxes.clear();
        for (int n = 1; n <= 5; ++n) {
            // Below the stone, where its shell shines as the game sounds it.
            const TVec2 p = scene->GetStone(n)->GetPosition();
            boxes.push_back({int(p.x) - 40, int(p.y) + 50, int(p.x) + 40, int(p.y) + 90});
        }
        MoveTo(980, 740);
        EXPECT_EQ(Exec("GameplayActivateEvent('wake_horns')"), "");
        RunInLocation(gp, "ShowScene('horns')");
        if (!Until([&] { return gp->GetCurrentScene() == scene && !scene->IsWaiting(); })) return nullptr;
        if (waitCircle && !Until([&] { return !scene->GetCircle().IsRunning(); })) return nullptr;
        return scene;
    }

    // The glade with the four magics used on their things (the play
    // window's own path for a held thing let go on an area), the rite begun;
    // the pointer off the things. The rite starts at pattern (0-based), as
    // a saved game brings it back.
    HealingRitualScene* OpenRite(uint8_t pattern = 0) {
        gp = OpenOn("healingritual");
        auto* scene = gp ? SceneOf<HealingRitualScene>(gp, "healingritual") : nullptr;
        if (!scene) return nullptr;
        if (pattern > 0) {
            std::vector<uint8_t> bytes;
            scene->SaveState(bytes);
            if (bytes.size() < 3 || bytes[0] != PuzzleScene::kProgressTag) return nullptr;
            bytes[2] = pattern;
            size_t used = 0;
            if (!scene->LoadState(bytes.data(), bytes.size(), used)) return nullptr;
        }
        MoveTo(980, 60);
        boxes.clear();
        for (const RiteThing& t : kRiteThings) boxes.push_back({t.x - 4, t.y - 4, t.x + 4, t.y + 4});
        if (!UseRiteMagics(gp, scene)) return nullptr;
        return Until([&] { return !scene->IsWaiting(); }) ? scene : nullptr;
    }

    static constexpr int kLitMargin = 25;

    PuzzleGameplay* gp = nullptr;
    std::vector<NoteBox> boxes;
    std::vector<uint32_t> frameMs;
    std::function<uint32_t()> nextFrame;
    std::function<int()> stepShown;
    size_t next = 0;
    bool watching = false;
    std::vector<std::vector<int>> drawn;
    std::vector<uint32_t> drawnAt;
    std::vector<uint32_t> drawnMs;
    std::vector<int> drawnStep;
    int together = 0;
};

// --- the crystals -------------------------------------------------------------------

class CrystalTunes : public Tunes {};

TEST_F(CrystalTunes, EveryCrystalOfARoundIsDrawnLitInItsOrderWhateverTheFrames) {
    for (const std::vector<uint32_t>* frames : {&kSlow, &kSteadySlow}) {
        SCOPED_TRACE(frames == &kSlow ? "uneven slow frames" : "frames of 1.5 s");
        CrystalPuzzleScene* scene = OpenOnThirdRound();
        ASSERT_TRUE(scene) << Log();
        const CrystalPattern& pattern = scene->GetPattern(2);
        ASSERT_EQ(pattern.GetSteps().size(), 3u);
        ASSERT_EQ(pattern.GetPlaybackPosition(), 0);
        for (int n = 1; n <= 5; ++n) ASSERT_FALSE(scene->GetCrystal(n)->IsLit());
        Watch(*frames);
        ASSERT_TRUE(Until([&] { return !pattern.IsPlaying(); }, 40));
        Frames(2);
        StopWatching();
        EXPECT_EQ(Text(NotesDrawn()), Text(pattern.GetSteps())) << Trace();
        EXPECT_EQ(together, 0) << "frames that draw two crystals lit";
        Exec("PopModal('play')");
    }
}

// A stall of 2 s follows each frame that shows a crystal just lit for the
// round, its glow not yet up (a busy machine takes its time where it will).
// Each crystal is still drawn lit, alone and in its order, for its step but
// the time its glow takes to rise, while the round shows that step: the
// stall spent on a dark crystal is not its time.
TEST_F(CrystalTunes, ACrystalLitJustBeforeAStallIsDrawnLitForItsStepAfterIt) {
    CrystalPuzzleScene* scene = OpenOnThirdRound();
    ASSERT_TRUE(scene) << Log();
    const CrystalPattern& pattern = scene->GetPattern(2);
    ASSERT_EQ(pattern.GetSteps().size(), 3u);
    nextFrame = [scene] {
        for (int n = 1; n <= 5; ++n)
            if (scene->GetCrystal(n)->IsLit() && scene->GetCrystal(n)->GetGlowAlpha() <= 0.0f) return 2000u;
        return 16u;
    };
    stepShown = [&pattern] { return pattern.IsPlaying() ? pattern.GetPlaybackPosition() : -1; };
    Watch({});
    ASSERT_TRUE(Until([&] { return !pattern.IsPlaying(); }, 400));
    // The last glow faded out.
    Frames(30);
    StopWatching();
    EXPECT_EQ(Text(NotesDrawn()), Text(pattern.GetSteps())) << Trace();
    EXPECT_EQ(together, 0) << "frames that draw two crystals lit";
    const std::vector<uint32_t> lit = TimeDrawnLit(pattern.GetSteps());
    const uint32_t least = uint32_t(pattern.GetSequenceTimerMax()) - scene->GetCrystal(1)->GetRiseTime();
    for (size_t i = 0; i < lit.size(); ++i) EXPECT_GE(lit[i], least) << "step " << i << "\n" << Trace();
    Exec("PopModal('play')");
}

// Once the round has been shown, each press on its crystals, sent between
// two frames as a player's hand sends it, is taken and answered by the
// crystal's glow in the very next frame drawn, when that frame is as long
// as the glow takes to rise or longer, however long: not one frame later,
// which a slow machine makes seconds.
TEST_F(CrystalTunes, APressIsTakenAndAnsweredByItsGlowInTheNextFrameDrawn) {
    const struct {
        const char* name;
        std::vector<uint32_t> ms;
    } rates[] = {
        {"200 ms", {200}}, {"1 s", {1000}}, {"5 s", {5000}}, {"wildly uneven", {300, 5000, 150, 2500}}};
    for (const auto& rate : rates) {
        SCOPED_TRACE(rate.name);
        CrystalPuzzleScene* scene = OpenOnThirdRoundAtRest();
        ASSERT_TRUE(scene) << Log();
        const CrystalPattern& pattern = scene->GetPattern(2);
        frameMs = rate.ms;
        next = 0;
        int entered = 0;
        for (int n : pattern.GetSteps()) {
            const NoteBox& box = boxes[size_t(n - 1)];
            const int before = MeanBrightnessIn(Screen(), box);
            const TVec2 p = scene->GetCrystal(n)->GetPosition();
            PressBetweenFrames(p);
            Frame();
            EXPECT_GE(MeanBrightnessIn(Screen(), box), before + kLitMargin) << "crystal " << n;
            EXPECT_EQ(pattern.GetInputPosition(), ++entered) << "crystal " << n;
            Frame();
        }
        EXPECT_TRUE(pattern.IsInputComplete());
        frameMs.clear();
        Exec("PopModal('play')");
    }
}

// A press on a crystal lights it, dims it to half and lights it again
// before it fades out. On frames as long as all of that or longer, each
// turn is still drawn, one frame each: the frames after the press draw the
// crystal lit, dimmed, lit again and then dark, where a long frame would
// otherwise run the whole swell unseen.
TEST_F(CrystalTunes, APressedCrystalIsDrawnLitDimmedLitAgainAndDarkHoweverLongTheFrames) {
    const struct {
        const char* name;
        std::vector<uint32_t> ms;
    } rates[] = {{"1 s", {1000}}, {"5 s", {5000}}, {"uneven", {900, 5000, 1300}}};
    for (const auto& rate : rates) {
        SCOPED_TRACE(rate.name);
        CrystalPuzzleScene* scene = OpenOnThirdRoundAtRest();
        ASSERT_TRUE(scene) << Log();
        const CrystalPattern& pattern = scene->GetPattern(2);
        const int n = pattern.GetSteps()[0];
        const NoteBox& box = boxes[size_t(n - 1)];
        const int dark = MeanBrightnessIn(Screen(), box);
        const TVec2 p = scene->GetCrystal(n)->GetPosition();
        PressBetweenFrames(p);
        frameMs = rate.ms;
        next = 0;
        std::vector<int> drawnAfter;
        for (int f = 0; f < 4; ++f) {
            Frame();
            drawnAfter.push_back(MeanBrightnessIn(Screen(), box));
        }
        frameMs.clear();
        const std::string seen = "unlit " + std::to_string(dark) + ", then " + Text(drawnAfter);
        EXPECT_GE(drawnAfter[0], dark + kLitMargin) << seen;
        // Dimmed: well within what lies between lit and dark.
        const int range = drawnAfter[0] - dark;
        EXPECT_GE(drawnAfter[1], dark + range / 4) << seen;
        EXPECT_LE(drawnAfter[1], drawnAfter[0] - range / 4) << seen;
        EXPECT_NEAR(drawnAfter[2], drawnAfter[0], 2) << seen;
        EXPECT_LE(drawnAfter[3], dark + 2) << seen;
        EXPECT_EQ(pattern.GetInputPosition(), 1);
        Exec("PopModal('play')");
    }
}

// The circle of lights runs before the first round, once the crystals are
// placed, and again after a wrong press, and ends on the round's first
// crystal. However the frames come, each crystal of the circle is drawn lit
// in its turn, and the first crystal is then drawn dark for at least the
// round's wait before it sings its note: its last flash is never read as
// the note, nor as a note sung twice.
TEST_F(CrystalTunes, TheCircleIsDrawnRoundAndItsLastFlashDarkForTheRoundsWaitBeforeTheFirstNote) {
    const struct {
        const char* name;
        std::vector<uint32_t> ms;
        // A stall of 2 s follows each frame that draws a flash up.
        bool stallOnFlash;
    } rates[] = {{"200 ms", {200}, false},
                 {"1 s", {1000}, false},
                 {"5 s", {5000}, false},
                 {"wildly uneven", {16, 4000, 7, 2500, 33, 5000, 7, 7, 1000, 16, 300, 4000}, false},
                 {"a stall on each flash", {50}, true}};
    for (const bool placed : {true, false})
        for (const auto& rate : rates) {
            SCOPED_TRACE(std::string(placed ? "the crystals placed" : "after a wrong press") + " at " +
                         rate.name);
            CrystalPuzzleScene* scene = nullptr;
            const CrystalPattern* pattern = nullptr;
            if (placed) {
                gp = OpenOn("crystalpuzzle");
                scene = gp ? SceneOf<CrystalPuzzleScene>(gp, "crystalpuzzle") : nullptr;
                ASSERT_TRUE(scene) << Log();
                pattern = &scene->GetPattern(0);
                boxes.clear();
                for (int n = 1; n <= 5; ++n) {
                    const TVec2 p = scene->GetCrystal(n)->GetPosition();
                    boxes.push_back({int(p.x) - 12, int(p.y) - 12, int(p.x) + 12, int(p.y) + 12});
                }
                // The round's crystal placed last, the others' blinks over.
                const int last = pattern->GetSteps()[0];
                for (int n = 1; n <= 5; ++n)
                    if (n != last) {
                        ClickAt(kDaises[n - 1][0] + 60, kDaises[n - 1][1] + 75);
                        Frames(20);
                    }
                ASSERT_TRUE(Until([&] {
                    for (int n = 1; n <= 5; ++n)
                        if (scene->GetCrystal(n)->IsFlashing()) return false;
                    return true;
                }));
                ASSERT_TRUE(scene->IsWaiting());
                ClickAt(kDaises[last - 1][0] + 60, kDaises[last - 1][1] + 75);
                ASSERT_TRUE(Until([&] { return !scene->IsWaiting(); }));
                Send(kEventMouseMove, 980, 740);
            } else {
                scene = OpenOnThirdRoundAtRest();
                ASSERT_TRUE(scene) << Log();
                pattern = &scene->GetPattern(2);
            }
            const int first = pattern->GetSteps()[0];
            const PuzzleCrystal* crystal = scene->GetCrystal(first);
            if (rate.stallOnFlash)
                nextFrame = [scene] {
                    for (int n = 1; n <= 5; ++n)
                        if (scene->GetCrystal(n)->IsFlashing() &&
                            scene->GetCrystal(n)->GetFlashAlpha() >= 0.5f)
                            return 2000u;
                    return 50u;
                };
            Watch(rate.ms);
            if (!placed) {
                // A wrong crystal, pressed between two frames.
                const TVec2 p = scene->GetCrystal(first == 1 ? 2 : 1)->GetPosition();
                PressBetweenFrames(p);
                ASSERT_TRUE(scene->GetCircle().IsRunning());
            }
            // Until a frame draws the first note with its glow up.
            ASSERT_TRUE(Until([&] { return crystal->IsLit() && crystal->GetGlowAlpha() >= 1.0f; }, 400));
            StopWatching();

            std::vector<int> expected;
            for (int k = 0; k < 6; ++k) expected.push_back((first - 1 + k) % 5 + 1);
            expected.push_back(first);
            const std::vector<Rise> rises = Rises();
            std::vector<int> order;
            for (const Rise& r : rises) order.push_back(r.note);
            EXPECT_EQ(Text(order), Text(expected)) << "the circle, then the first note\n" << Trace();
            // The last frame drew the note; the frames after the flash
            // drawn before it draw the first crystal dark: how long they
            // showed it so.
            ASSERT_FALSE(rises.empty());
            const size_t note = rises.back().frame;
            ASSERT_EQ(rises.back().note, first);
            size_t dark = note;
            while (dark > 0 && !DrawnLit(dark - 1, first)) --dark;
            EXPECT_GT(dark, 0u) << "no flash drawn before the note\n" << Trace();
            EXPECT_GE(drawnAt[note] - drawnAt[dark], uint32_t(pattern->GetIdleTimerMax())) << Trace();
            Exec("PopModal('play')");
        }
}

// --- the horns --------------------------------------------------------------------------

class HornTunes : public Tunes {};

// Round 5 sings 4, 2, 5, 1, 3, 3: its stone sung twice running is drawn lit
// twice, dark between.
TEST_F(HornTunes, EveryStoneOfTheSongIsDrawnLitInItsOrderWhateverTheFrames) {
    for (const std::vector<uint32_t>* frames : {&kSlow, &kSteadySlow}) {
        SCOPED_TRACE(frames == &kSlow ? "uneven slow frames" : "frames of 1.5 s");
        FiveHornsScene* scene = OpenHornsOnRound(4);
        ASSERT_TRUE(scene) << Log();
        const HornPattern& pattern = scene->GetPattern(4);
        ASSERT_EQ(Text(pattern.GetSteps()), "4 2 5 1 3 3 ");
        for (int n = 1; n <= 5; ++n) ASSERT_FALSE(scene->GetStone(n)->IsLit());
        Watch(*frames);
        ASSERT_TRUE(Until([&] { return pattern.IsPlaying() && pattern.GetPlaybackPosition() > 0; }, 40));
        ASSERT_TRUE(Until([&] { return !pattern.IsPlaying(); }, 80));
        Frames(2);
        StopWatching();
        EXPECT_EQ(Text(NotesDrawn()), Text(pattern.GetSteps())) << Trace();
        EXPECT_EQ(together, 0) << "frames that draw two shells lit";
        Exec("PopModal('play')");
    }
}

// After a wrong stone the circle of lights runs from stone 3, the first of
// the first round, round the five and back to it. However long the frames,
// each flash of it is drawn (its lit picture over the stone, once at least
// while it lasts: a flash pulses) in its turn before the song.
TEST_F(HornTunes, EveryStoneOfTheCircleIsDrawnFlashingInItsTurnWhateverTheFrames) {
    const struct {
        const char* name;
        std::vector<uint32_t> ms;
    } rates[] = {{"250 ms", {250}},
                 {"1 s", {1000}},
                 {"5 s", {5000}},
                 {"wildly uneven", {16, 4000, 7, 2500, 33, 5000, 7, 7, 1000, 16, 300, 4000}}};
    for (const auto& rate : rates) {
        SCOPED_TRACE(rate.name);
        FiveHornsScene* scene = OpenHornsOnRound(4);
        ASSERT_TRUE(scene) << Log();
        const HornPattern& pattern = scene->GetPattern(4);
        ASSERT_TRUE(Until([&] { return !pattern.IsPlaying(); }, 400));
        // The song's last glow faded out.
        Frames(30);
        boxes.clear();
        for (int n = 1; n <= 5; ++n) {
            // On the stone, where its lit picture shows.
            const TVec2 p = scene->GetStone(n)->GetPosition();
            boxes.push_back({int(p.x) - 12, int(p.y) - 12, int(p.x) + 12, int(p.y) + 12});
        }
        Watch(rate.ms);
        // The stones flashing in each frame drawn, one bit each.
        stepShown = [scene] {
            int flashing = 0;
            for (int n = 1; n <= 5; ++n)
                if (scene->GetStone(n)->IsFlashing()) flashing |= 1 << n;
            return flashing;
        };
        const TVec2 p = scene->GetStone(pattern.GetSteps()[0] == 1 ? 2 : 1)->GetPosition();
        PressBetweenFrames(p);
        ASSERT_TRUE(scene->GetCircle().IsRunning());
        // Until the song's first stone is drawn sung.
        const HornStone* sung = scene->GetStone(pattern.GetSteps()[0]);
        ASSERT_TRUE(
            Until([&] { return sung->IsLit() && sung->HasShell() && sung->GetGlowAlpha() >= 1.0f; }, 400));
        const std::vector<int> flashing = drawnStep;
        StopWatching();
        // Each flash, from the frame it begins until it is out, in the order
        // they began, when some frame of it drew the stone lit.
        std::vector<int> order;
        for (size_t f = 0; f < flashing.size(); ++f)
            for (int n = 1; n <= 5; ++n) {
                const int bit = 1 << n;
                if (!(flashing[f] & bit) || (f > 0 && (flashing[f - 1] & bit))) continue;
                bool drawnLit = false;
                for (size_t g = f; g < flashing.size() && (flashing[g] & bit); ++g)
                    drawnLit = drawnLit || DrawnLit(g, n);
                order.push_back(drawnLit ? n : -n);
            }
        EXPECT_EQ(Text(order), "3 4 5 1 2 3 ") << Trace();
        Exec("PopModal('play')");
    }
}

// The circle of lights that runs before a round is sung (as the stones
// wake, and after a wrong stone) is over before the song begins: however
// the frames come, no frame draws the song's first stone sung (its shell
// shining) while a stone of the circle is still drawn flashing (its lit
// picture over it), where a slow machine drew the circle's last flashes
// with the first note.
TEST_F(HornTunes, TheSongBeginsOnlyOnceTheCirclesLastFlashIsDrawnOut) {
    const struct {
        const char* name;
        std::vector<uint32_t> ms;
    } rates[] = {{"250 ms", {250}},
                 {"700 ms", {700}},
                 {"1 s", {1000}},
                 {"wildly uneven", {16, 4000, 7, 2500, 33, 5000, 7, 7, 1000, 16, 300, 4000}},
                 {"a long frame among short ones", {500, 16, 16, 16, 16, 16, 16, 16}}};
    const struct {
        const char* name;
        int round;
        bool wrong;
    } circles[] = {{"the stones woken, round 1", 0, false},
                   {"the stones woken, round 3", 2, false},
                   {"a wrong stone, round 1", 0, true},
                   {"a wrong stone, round 3", 2, true},
                   {"a wrong stone, round 5", 4, true}};
    for (const auto& circle : circles)
        for (const auto& rate : rates) {
            SCOPED_TRACE(std::string(circle.name) + " at " + rate.name);
            FiveHornsScene* scene = nullptr;
            if (circle.wrong) {
                scene = OpenHornsOnRound(circle.round);
                ASSERT_TRUE(scene) << Log();
                ASSERT_TRUE(Until([&] { return !scene->GetPattern(circle.round).IsPlaying(); }, 400));
                // The song's last glow faded out.
                Frames(30);
            } else {
                gp = OpenOn("shore");
                scene = gp ? SceneOf<FiveHornsScene>(gp, "horns") : nullptr;
                ASSERT_TRUE(scene) << Log();
                std::vector<uint8_t> bytes;
                scene->SaveState(bytes);
                bytes[0] = uint8_t(circle.round);
                size_t used = 0;
                ASSERT_TRUE(scene->LoadState(bytes.data(), bytes.size(), used));
                MoveTo(980, 740);
                RunInLocation(gp, "ShowScene('horns')");
                ASSERT_TRUE(Until([&] { return gp->GetCurrentScene() == scene && UntilInPlay(gp); }));
                Frames(10);
            }
            const HornPattern& pattern = scene->GetPattern(circle.round);
            const int first = pattern.GetSteps()[0];
            const HornStone* sung = scene->GetStone(first);
            // On each stone, where its lit picture shows as it flashes.
            boxes.clear();
            for (int n = 1; n <= 5; ++n) {
                const TVec2 p = scene->GetStone(n)->GetPosition();
                boxes.push_back({int(p.x) - 12, int(p.y) - 12, int(p.x) + 12, int(p.y) + 12});
            }
            // Whether the frame draws the first note: its stone's shell
            // shining (a stone flashing shows its flash instead); -1 while
            // the stones wait for the horn and are not drawn.
            stepShown = [scene, sung] {
                if (scene->IsWaiting()) return -1;
                return sung->IsLit() && sung->HasShell() && !sung->IsFlashing() &&
                               sung->GetGlowAlpha() > 0.05f
                           ? 1
                           : 0;
            };
            Watch(rate.ms);
            if (circle.wrong) {
                PressBetweenFrames(scene->GetStone(first == 1 ? 2 : 1)->GetPosition());
            } else {
                ASSERT_EQ(Exec("GameplayActivateEvent('wake_horns')"), "");
            }
            // Until the song has sung its first stone and gone on from it.
            bool sang = false;
            ASSERT_TRUE(Until(
                [&] {
                    sang = sang || (sung->IsLit() && sung->HasShell());
                    return sang && (pattern.GetPlaybackPosition() > 0 || !pattern.IsPlaying());
                },
                400));
            const std::vector<int> note = drawnStep;
            StopWatching();
            // From the first frame that draws the stones.
            size_t from = 0;
            while (from < note.size() && note[from] < 0) ++from;
            drawn.erase(drawn.begin(), drawn.begin() + ptrdiff_t(from));
            ASSERT_FALSE(drawn.empty());
            EXPECT_NE(std::find(note.begin(), note.end(), 1), note.end()) << "the first note never drawn";
            bool flashed = false;
            for (size_t f = 0; f < drawn.size(); ++f) {
                std::string flashing;
                for (int n = 1; n <= 5; ++n)
                    if (DrawnLit(f, n)) flashing += std::to_string(n) + " ";
                flashed = flashed || !flashing.empty();
                if (note[from + f] == 1) {
                    EXPECT_EQ(flashing, "") << "frame " << f << " draws the first note with flashes\n"
                                            << Trace();
                }
            }
            EXPECT_TRUE(flashed) << "no circle drawn\n" << Trace();
            Exec("PopModal('play')");
        }
}

// At 60 Hz the song keeps its time: each stone lights on the frame its step
// begins and goes out on the first frame past the round's sequence time,
// counted from the frame after (the stone sung twice running lights again
// after its dark).
TEST_F(HornTunes, AtSixtyFramesASecondEachStepLastsTheRoundsSequenceTime) {
    const uint32_t frame = 17;
    frameMs = {frame};
    FiveHornsScene* scene = OpenHornsOnRound(4, false);
    ASSERT_TRUE(scene) << Log();
    const HornPattern& pattern = scene->GetPattern(4);
    // 650 ms a step, 0.6 of it in round 5.
    const uint32_t step = pattern.GetSequenceTimerMax();
    ASSERT_NEAR(int(step), 390, 1);
    struct Span {
        int stone;
        uint32_t from, to;
    };
    std::vector<Span> spans;
    bool was[6] = {};
    for (int i = 0; i < 2000 && pattern.IsPlaying(); ++i) {
        Frame();
        for (int n = 1; n <= 5; ++n) {
            const bool lit = scene->GetStone(n)->IsLit() && scene->GetStone(n)->HasShell();
            if (lit && !was[n]) spans.push_back({n, now, now});
            if (!lit && was[n])
                for (auto it = spans.rbegin(); it != spans.rend(); ++it)
                    if (it->stone == n) {
                        it->to = now;
                        break;
                    }
            was[n] = lit;
        }
    }
    frameMs.clear();
    ASSERT_EQ(spans.size(), 6u);
    // The first frame whose time, summed from the frame after the one that
    // lit the stone, is past the step.
    const uint32_t lasts = frame * ((step + frame) / frame);
    for (const Span& s : spans) {
        SCOPED_TRACE("stone " + std::to_string(s.stone) + " lit at " + std::to_string(s.from));
        EXPECT_EQ(s.to - s.from, lasts);
    }
    // One step follows the other on the frame it ends, but for the stone sung
    // again, which waits in the dark.
    for (size_t i = 1; i + 1 < spans.size(); ++i) EXPECT_EQ(spans[i].from, spans[i - 1].to);
    EXPECT_GT(spans[5].from, spans[4].to);
}

// --- the rite ------------------------------------------------------------------------------

class RiteTunes : public Tunes {};

TEST_F(RiteTunes, EveryThingOfThePatternIsDrawnLitInItsOrderWhateverTheFrames) {
    HealingRitualScene* scene = OpenRite();
    ASSERT_TRUE(scene) << Log();
    ASSERT_TRUE(Until([&] { return !scene->IsFlashing(); }));
    // The last flash's glows gone.
    Frames(5);
    const HealingRitualPattern* first = scene->GetPattern(0);
    Watch(kSlow);
    ASSERT_TRUE(Until([&] { return !first->IsPlaying(); }, 40));
    Frames(2);
    StopWatching();
    std::vector<int> things;
    for (int layer : first->GetLayers()) things.push_back(layer + 1);
    EXPECT_EQ(Text(NotesDrawn()), Text(things)) << Trace();
    EXPECT_EQ(together, 0);
}

// --- a note sung twice running ----------------------------------------------------------

// How the watched note was drawn over a playing: each frame's time and the
// mean brightness of its box; -1 for a frame not drawn (one on which the
// note plainly glows).
struct NoteTrace {
    std::vector<uint32_t> at;
    std::vector<int> brightness;
};

// Between the note's first two lit spans, the longest run of frames drawn
// as dark as the note unlit (within a little of its brightness then), and
// the time from the first of them to the first frame that is not. "Lit" is
// past half the note's range.
struct DarkStretch {
    int spans = 0;
    int frames = 0;
    uint32_t ms = 0;
};

DarkStretch DarkBetweenSpans(const NoteTrace& trace, int unlit) {
    DarkStretch out;
    const int high = *std::max_element(trace.brightness.begin(), trace.brightness.end());
    const int lit = (unlit + high) / 2;
    bool inSpan = false;
    int run = 0;
    uint32_t runFrom = 0;
    for (size_t i = 0; i < trace.brightness.size() && out.spans < 2; ++i) {
        const int b = trace.brightness[i];
        const bool dark = b >= 0 && b <= unlit + 2;
        if (out.spans == 1 && !inSpan && dark) {
            if (run++ == 0) runFrom = trace.at[i];
        } else if (run > 0) {
            if (run > out.frames) {
                out.frames = run;
                out.ms = trace.at[i] - runFrom;
            }
            run = 0;
        }
        if (b >= lit && !inSpan) ++out.spans;
        inSpan = b >= lit;
    }
    return out;
}

// A tune with a note twice running, as each puzzle shows it and takes it
// back.
struct TwiceRunningTune {
    std::vector<int> steps;
    int from = 0;  // the note's first step of the two (never the first step)
    NoteBox box;   // where the note shows
    // The round's playback runs; the circle of lights or the rite's flashes
    // run (the playback waits); the step shown or next.
    std::function<bool()> playing, busy;
    std::function<int()> position;
    // Note n is lit; the watched note's glow (0 to 1).
    std::function<bool(int)> lit;
    std::function<float()> glow;
    // A wrong note clicked; the tune clicked back; and whether it took it.
    std::function<void()> wrong, enter;
    std::function<bool()> entered;
    // The dark the puzzle keeps between the two steps: frames and time.
    int leastFrames = 0;
    uint32_t leastMs = 0;
};

class TwiceRunning : public Tunes {
protected:
    static bool Fail(const std::string& why) {
        ADD_FAILURE() << "not opened: " << why;
        return false;
    }
    // The place as a run killed now would have left it (saved as the play
    // screen saves a step of play), opened again as a Continue opens it:
    // every scene built anew and restored from the saved stream.
    bool Continue(const char* scene) {
        // A step under way is saved once it has settled.
        if (!Until([&] { return gp->IsStateSettled(); })) return Fail("the place never settled");
        gp->SaveState(false);
        TestGameplay::savedState = gp->GetStateStream();
        Exec("PopModal('play')");
        gp = OpenOn(scene);
        TestGameplay::savedState.clear();
        if (!gp || gp->IsSavedStateDropped() || !gp->GetCurrentScene() ||
            gp->GetCurrentScene()->GetName() != str(scene))
            return Fail(std::string("the place taken up on ") + scene);
        return true;
    }
    // Clicks on the middle of the notes, in turn.
    template <class Light>
    void ClickNotes(const std::vector<int>& notes, Light light) {
        for (int n : notes) {
            const TVec2 p = light(n)->GetPosition();
            ClickAt(int(p.x), int(p.y));
        }
    }
    template <class Pattern, class Light>
    TwiceRunningTune PatternTune(const Pattern& pattern, Light light, std::function<bool()> busy) {
        TwiceRunningTune t;
        t.steps = pattern.GetSteps();
        t.from = NoteTwiceRunning(t.steps);
        t.playing = [&pattern] { return pattern.IsPlaying(); };
        t.busy = std::move(busy);
        t.position = [&pattern] { return pattern.GetPlaybackPosition(); };
        t.lit = [light](int n) { return light(n)->IsLit(); };
        const auto* watched = light(t.steps[size_t(t.from)]);
        t.glow = [watched] { return watched->GetGlowAlpha(); };
        t.wrong = [this, &pattern, light] {
            ClickNotes({pattern.GetSteps()[0] == 1 ? 2 : 1}, light);
            // The pointer off the notes, so that no cursor covers them.
            Send(kEventMouseMove, 980, 740);
        };
        t.enter = [this, &pattern, light] { ClickNotes(pattern.GetSteps(), light); };
        t.entered = [&pattern] { return pattern.IsInputComplete(); };
        t.leastFrames = CrystalPattern::kDarkFrames;
        t.leastMs = uint32_t(pattern.GetSequenceTimerMax()) / 2;
        return t;
    }
    static int NoteTwiceRunning(const std::vector<int>& steps) {
        for (size_t i = 1; i + 1 < steps.size(); ++i)
            if (steps[i] == steps[i + 1]) return int(i);
        return 0;
    }

    // The horns' round (0-based), woken; continued: the same place saved and
    // opened again. Round 5 sings 4, 2, 5, 1, 3, 3, round 2 2, 4, 4, 1.
    bool Horns(int round, bool continued, TwiceRunningTune& t) {
        FiveHornsScene* scene = OpenHornsOnRound(round, false);
        if (!scene) return Fail("the scene");
        if (continued) {
            if (!Continue("horns")) return false;
            scene = SceneOf<FiveHornsScene>(gp, "horns");
            if (!scene || scene->GetRound() != round) return Fail("the round taken up");
        }
        const HornPattern& pattern = scene->GetPattern(round);
        if (!Until([&] { return !scene->IsWaiting() && pattern.IsPlaying(); }))
            return Fail("the round playing");
        t = PatternTune(
            pattern, [scene](int n) { return scene->GetStone(n); },
            [scene] { return scene->GetCircle().IsRunning(); });
        // Below the stone, where its shell shines as the game sounds it.
        const TVec2 p = scene->GetStone(t.steps[size_t(t.from)])->GetPosition();
        t.box = {int(p.x) - 40, int(p.y) + 50, int(p.x) + 40, int(p.y) + 90};
        return true;
    }
    // The crystals' third round, reached by playing the first two; continued:
    // the same place saved and opened again. The star never sings a crystal
    // twice running: the round is given its own crystals with the middle one
    // sung twice, as a tune of the horns may be, to show the crystals keep
    // the dark as well.
    bool Crystals(bool continued, TwiceRunningTune& t) {
        CrystalPuzzleScene* scene = OpenOnThirdRound();
        if (!scene) return Fail("the scene");
        if (continued) {
            if (!Continue("crystalpuzzle")) return false;
            scene = SceneOf<CrystalPuzzleScene>(gp, "crystalpuzzle");
            if (!scene || scene->GetRound() != 2) return Fail("the round taken up");
            MoveTo(980, 740);
        }
        auto& pattern = const_cast<CrystalPattern&>(scene->GetPattern(2));
        std::vector<int> steps = pattern.GetSteps();
        if (steps.size() != 3 || pattern.GetPlaybackPosition() != 0 || scene->GetCrystal(steps[0])->IsLit())
            return Fail("the third round before its playback");
        steps.insert(steps.begin() + 1, steps[1]);
        pattern.SetSteps(steps, pattern.GetIdleTimerMax(), pattern.GetSequenceTimerMax());
        if (!Until([&] { return !scene->IsWaiting() && pattern.IsPlaying(); }))
            return Fail("the round playing");
        t = PatternTune(
            pattern, [scene](int n) { return scene->GetCrystal(n); },
            [scene] { return scene->IsWaiting() || scene->GetCircle().IsRunning(); });
        t.box = boxes[size_t(t.steps[size_t(t.from)] - 1)];
        return true;
    }
    // The rite's pattern (0-based) with a thing lit twice running (the
    // patterns are described so): the first as the magics begin the rite, or
    // the third as the place saved at it and opened again takes the rite up.
    bool Rite(bool continued, TwiceRunningTune& t) {
        const uint8_t index = continued ? 2 : 0;
        HealingRitualScene* scene = OpenRite(index);
        if (!scene) return Fail("the scene");
        if (continued) {
            if (!Continue("healingritual")) return false;
            scene = SceneOf<HealingRitualScene>(gp, "healingritual");
            if (!scene || scene->GetPatternIndex() != index) return Fail("the pattern taken up");
            MoveTo(980, 60);
            if (!Until([&] { return !scene->IsWaiting(); })) return Fail("the rite begun");
        }
        const HealingRitualPattern* pattern = scene->GetPattern(index);
        t.steps = pattern->GetLayers();
        t.from = NoteTwiceRunning(t.steps);
        auto shown = [scene](int layer) {
            return scene->GetLayer(size_t(layer))->HasFlag(zvlib::GameplayEntity::kEnabled);
        };
        const int layer = t.steps[size_t(t.from)];
        t.box = boxes[size_t(layer)];
        t.playing = [pattern] { return pattern->IsPlaying(); };
        t.busy = [scene] { return scene->IsFlashing() || scene->GetDelay() != 0; };
        t.position = [pattern] { return int(pattern->GetPosition()); };
        t.lit = shown;
        t.glow = [shown, layer] { return shown(layer) ? 1.0f : 0.0f; };
        t.wrong = [this, pattern] {
            const RiteThing& other = kRiteThings[(pattern->GetLayers()[0] + 1) % 4];
            if (UntilInPlay(gp)) ClickAt(other.x, other.y);
            Send(kEventMouseMove, 980, 60);
        };
        t.enter = [this, pattern] {
            if (!UntilInPlay(gp)) return;
            for (int l : pattern->GetLayers()) ClickAt(kRiteThings[l].x, kRiteThings[l].y);
        };
        t.entered = [pattern] { return pattern->IsEntered(); };
        t.leastFrames = 1;
        t.leastMs = HealingRitualPattern::kGapTime + 1;
        return true;
    }

    // Frames of the given lengths, in turn, from the step before the note's
    // first (those before pass in frames of 40 ms, as does the circle of
    // lights or the rite's flashing), until the note has lit up the second
    // time; traced from its first step on. Only the frames that may show it
    // dark are drawn (its glow all but out), and the first of each span on
    // which it is plainly up. Its brightness on the step before, when it is
    // not sung, is unlit. undrawn: the first update after which the note is
    // dark between its steps is not drawn, as when no frame follows an
    // update (the window not drawn, the device found lost).
    NoteTrace Watch(const TwiceRunningTune& t, const std::vector<uint32_t>& lengths, int& unlit,
                    bool undrawn = false) {
        NoteTrace trace;
        auto note = [&] { return MeanBrightnessIn(Screen(), t.box); };
        size_t k = 0;
        unlit = -1;
        bool up = false;
        bool skipped = false;
        for (int i = 0; i < 5000 && t.playing(); ++i) {
            const bool watched = t.position() >= t.from - 1 && !t.busy();
            FrameAt(now += watched ? lengths[k++ % lengths.size()] : 40);
            world->manager.Update();
            const int step = t.position();
            if (step == t.from - 1 && unlit < 0 && !t.busy() && t.lit(t.steps[size_t(step)])) unlit = note();
            if (step < t.from) continue;
            const bool wasUp = up;
            up = t.glow() >= 0.5f;
            trace.at.push_back(now);
            const bool dark = step == t.from + 1 && !t.lit(t.steps[size_t(step)]) && t.glow() < 0.05f;
            if (undrawn && dark && !skipped) {
                skipped = true;
                trace.brightness.push_back(-1);
                continue;
            }
            trace.brightness.push_back((up && !wasUp) || t.glow() < 0.05f ? note() : -1);
            if (up && !wasUp && step == t.from + 1) break;
        }
        return trace;
    }
};

// A note sung twice running (the horns' round 5 sings 4, 2, 5, 1, 3, 3) is
// drawn dark between its two steps, for as many frames and as long as its
// puzzle keeps the dark (the horns and the crystals three frames and half a
// step, the rite a gap of 500 ms), however fast, slow or unevenly the frames
// come, and however the round was reached: played on to, or taken up by a
// Continue from the place a killed run saved; in the first playing and in
// the playing again after a wrong note; and for the horns and the crystals
// when an update over the dark is not drawn. And it is entered twice, as
// shown.
TEST_F(TwiceRunning, ANoteSungTwiceRunningIsDrawnDarkBetweenItsStepsAtAnyFrameRate) {
    PatchScript("scripts/minigames/healingritual.lua",
                "healingritualpuzzle.patterns = { { 0, 1, 1, 3 }, { 0, 2, 1 }, { 3, 1, 1, 0 } }");
    struct FrameRate {
        const char* name;
        std::vector<uint32_t> ms;
    };
    const FrameRate k15Hz{"15 Hz", {67}}, k25Hz{"25 Hz", {40}}, k50Hz{"50 Hz", {20}}, k60Hz{"60 Hz", {17}},
        k144Hz{"144 Hz", {7}}, kUneven{"uneven", {16, 16, 250, 33, 7, 120, 16, 60, 300, 16, 40}},
        k1s{"1 s", {1000}}, k2500ms{"2.5 s", {2500}}, k5s{"5 s", {5000}},
        kWild{"wildly uneven", {16, 4000, 7, 2500, 33, 5000, 7, 7, 1000, 16, 300, 4000}};
    enum Puzzle { kHorns, kHornsRound2, kCrystals, kRite };
    // undrawn: no frame follows the first update that finds the note dark.
    struct Case {
        const char* name;
        Puzzle puzzle;
        bool continued;
        std::vector<FrameRate> frames;
        bool undrawn = false;
    } cases[] = {
        {"horns, round 5", kHorns, false, {k15Hz, k25Hz, k60Hz, k144Hz, kUneven, k1s, k2500ms, k5s, kWild}},
        {"horns, round 2", kHornsRound2, false, {k50Hz, k5s, kWild}},
        {"horns, round 5 continued", kHorns, true, {k60Hz, kUneven, k1s, k2500ms, k5s, kWild}},
        {"crystals", kCrystals, false, {k60Hz, k1s, k5s, kWild}},
        {"crystals continued", kCrystals, true, {k60Hz, k1s, k2500ms, k5s, kWild}},
        {"rite", kRite, false, {k60Hz, k1s, k5s, kWild}},
        {"rite continued", kRite, true, {k1s, k2500ms, k5s, kWild}},
        {"horns, round 5, an update over the dark not drawn", kHorns, false, {k1s, k5s}, true},
        {"crystals, an update over the dark not drawn", kCrystals, false, {k1s, k5s}, true},
    };
    for (const Case& c : cases)
        for (const FrameRate& frames : c.frames) {
            SCOPED_TRACE(std::string(c.name) + " at " + frames.name);
            TwiceRunningTune t;
            const bool opened = c.puzzle == kCrystals ? Crystals(c.continued, t)
                                : c.puzzle == kRite   ? Rite(c.continued, t)
                                                      : Horns(c.puzzle == kHorns ? 4 : 1, c.continued, t);
            ASSERT_TRUE(opened) << Log();
            ASSERT_GT(t.from, 0) << Text(t.steps);
            for (const char* playing : {"first playing", "after a wrong note"}) {
                SCOPED_TRACE(playing);
                int unlit = 0;
                const NoteTrace trace = Watch(t, frames.ms, unlit, c.undrawn);
                ASSERT_GE(unlit, 0);
                const DarkStretch dark = DarkBetweenSpans(trace, unlit);
                EXPECT_EQ(dark.spans, 2);
                EXPECT_GE(dark.frames, t.leastFrames);
                EXPECT_GE(dark.ms, t.leastMs);
                ASSERT_TRUE(Until([&] { return !t.playing(); }));
                if (std::string(playing) == "first playing") {
                    t.wrong();
                    ASSERT_TRUE(t.playing());
                }
            }
            t.enter();
            EXPECT_TRUE(t.entered());
            Exec("PopModal('play')");
        }
}

}  // namespace
}  // namespace velmora::test
