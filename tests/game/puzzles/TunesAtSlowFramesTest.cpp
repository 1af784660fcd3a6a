// The tunes the puzzles show, watched on the screen frame by frame as a
// slow machine draws them: the crystals' round and the horns' song, whose
// stones glow up and fade, and the rite's pattern, whose glows are shown
// and hidden at once. Whatever the frames (300 ms to 1.7 s), each note is
// drawn lit, alone, in its order; at 60 Hz each step lasts what the
// round's sequence time gives it.

#include <gtest/gtest.h>

#include <algorithm>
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

class Tunes : public PuzzleLocationGl {
protected:
    // Frames of the given lengths in turn (20 ms when none are given).
    // While watching, each frame is drawn and the brightness of every box
    // kept.
    void Frame() override {
        const uint32_t ms = frameMs.empty() ? 20 : frameMs[next++ % frameMs.size()];
        FrameAt(now += ms);
        world->manager.Update();
        if (!watching) return;
        const std::vector<uint32_t> px = Screen();
        std::vector<int> row;
        for (const NoteBox& b : boxes) row.push_back(MeanBrightnessIn(px, b));
        drawn.push_back(row);
    }
    void Watch(const std::vector<uint32_t>& lengths) {
        frameMs = lengths;
        next = 0;
        drawn.clear();
        watching = true;
    }
    void StopWatching() {
        watching = false;
        frameMs.clear();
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

    static constexpr int kLitMargin = 25;

    PuzzleGameplay* gp = nullptr;
    std::vector<NoteBox> boxes;
    std::vector<uint32_t> frameMs;
    size_t next = 0;
    bool watching = false;
    std::vector<std::vector<int>> drawn;
    int together = 0;
};

// --- the crystals -------------------------------------------------------------------

// The daises' top-left corners, as the recipe lays them out.
constexpr int kDaises[][2] = {{452, 62}, {248, 211}, {326, 451}, {578, 451}, {656, 211}};

class CrystalTunes : public Tunes {
protected:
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
};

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

// --- the horns --------------------------------------------------------------------------

class HornTunes : public Tunes {
protected:
    // The horns on round (0-based), as a saved game brings them back, woken
    // and shown; the circle of lights over when waitCircle is set.
    FiveHornsScene* OpenOnRound(int round, bool waitCircle = true) {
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
};

// Round 5 sings 4, 2, 5, 1, 3, 3: its stone sung twice running is drawn lit
// twice, dark between.
TEST_F(HornTunes, EveryStoneOfTheSongIsDrawnLitInItsOrderWhateverTheFrames) {
    for (const std::vector<uint32_t>* frames : {&kSlow, &kSteadySlow}) {
        SCOPED_TRACE(frames == &kSlow ? "uneven slow frames" : "frames of 1.5 s");
        FiveHornsScene* scene = OpenOnRound(4);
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

// At 60 Hz the song keeps its time: each stone lights on the frame its step
// begins and goes out on the first frame past the round's sequence time,
// counted from the frame after (the stone sung twice running lights again
// after its dark).
TEST_F(HornTunes, AtSixtyFramesASecondEachStepLastsTheRoundsSequenceTime) {
    const uint32_t frame = 17;
    frameMs = {frame};
    FiveHornsScene* scene = OpenOnRound(4, false);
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
    gp = OpenOn("healingritual");
    auto* scene = gp ? SceneOf<HealingRitualScene>(gp, "healingritual") : nullptr;
    ASSERT_TRUE(scene);
    MoveTo(980, 60);
    boxes.clear();
    for (const RiteThing& t : kRiteThings) boxes.push_back({t.x - 4, t.y - 4, t.x + 4, t.y + 4});
    for (const RiteThing& t : kRiteThings) {
        ASSERT_TRUE(UntilInPlay(gp));
        RunInLocation(gp, std::string("EquipInventory('") + t.magic + "')");
        zvlib::GameplayArea* area = scene->FindArea(t.area);
        ASSERT_TRUE(area && gp->GetHeldInventory()) << t.area;
        gp->ClickAreaWithInventory(area);
        ASSERT_TRUE(Until([&] { return area->IsEventUsed(t.magic); })) << t.magic;
    }
    ASSERT_TRUE(Until([&] { return !scene->IsWaiting() && !scene->IsFlashing(); }));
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

}  // namespace
}  // namespace velmora::test
