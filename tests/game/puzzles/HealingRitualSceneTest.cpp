// The healing ritual: a pattern's playback timing (lit after more than
// 499 ms dark, dark again after more than 999 ms lit) and its input; and
// the glade played in the play window: the four magics used on the four
// things from the hand, the flashes, three patterns shown and clicked back
// with the 1,500 ms pause between them, a wrong thing that replays only the
// pattern under way, and the completion asked for on every update after.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/particles/TLuaParticleSystem.h"
#include "game/puzzles/HealingRitualPattern.h"
#include "game/puzzles/HealingRitualScene.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/adventure/GameplayParticle.h"
#include "lib/visuals/ParticleSystem.h"
#include "tests/game/puzzles/PuzzleTestSupport.h"

namespace velmora::test {
namespace {

// --- a pattern -----------------------------------------------------------------------

// Layers that record what the pattern does to them; layer i takes clicks
// at x == i.
class RecordingLayers : public RitualLayers {
public:
    void ShowLayer(int i) override { log += "show" + std::to_string(i) + ";"; }
    void HideLayer(int i) override { log += "hide" + std::to_string(i) + ";"; }
    void TriggerLayerSound(int i) override { log += "sound" + std::to_string(i) + ";"; }
    bool HitsLayer(int i, const TVec2& p) override { return int(p.x) == i; }
    std::string Take() {
        std::string out;
        out.swap(log);
        return out;
    }
    std::string log;
};

TEST(RitualPattern, AnEntryLightsAfterMoreThan499MsDarkAndGoesOutAfterMoreThan999MsLit) {
    RecordingLayers layers;
    HealingRitualPattern pattern({2, 0});
    EXPECT_TRUE(pattern.IsPlaying());
    struct Step {
        uint32_t ms;
        const char* log;
        size_t position;
        bool lit;
    };
    const Step steps[] = {
        {499, "", 0, false},           {1, "show2;sound2;", 0, true}, {999, "", 0, true},
        {1, "hide2;", 1, false},       {250, "", 1, false},           {249, "", 1, false},
        {1, "show0;sound0;", 1, true}, {1000, "hide0;", 0, false},
    };
    for (const Step& s : steps) {
        pattern.PlayStep(s.ms, layers);
        EXPECT_EQ(layers.Take(), s.log) << s.ms;
        EXPECT_EQ(pattern.GetPosition(), s.position) << s.ms;
        EXPECT_EQ(pattern.IsLit(), s.lit) << s.ms;
    }
    // The last entry shown: back to the first, and the playback is over.
    EXPECT_FALSE(pattern.IsPlaying());
    pattern.PlayStep(5000, layers);
    EXPECT_EQ(layers.Take(), "");
}

TEST(RitualPattern, ClicksCountOnlyAfterThePlaybackAndOnlyOnTheExpectedLayer) {
    RecordingLayers layers;
    HealingRitualPattern pattern({1, 3});
    EXPECT_EQ(pattern.CheckInput(TVec2(1, 0), layers), -1) << "still playing";
    for (int i = 0; i < 4; ++i) pattern.PlayStep(1000, layers);
    ASSERT_FALSE(pattern.IsPlaying());
    EXPECT_EQ(layers.Take(), "show1;sound1;hide1;show3;sound3;hide3;");
    EXPECT_EQ(pattern.CheckInput(TVec2(3, 0), layers), -1) << "not the first entry";
    EXPECT_EQ(pattern.GetPosition(), 0u);
    EXPECT_EQ(pattern.CheckInput(TVec2(1, 0), layers), 1);
    EXPECT_FALSE(pattern.IsEntered());
    EXPECT_EQ(pattern.CheckInput(TVec2(3, 0), layers), 3);
    EXPECT_TRUE(pattern.IsEntered());
    EXPECT_EQ(pattern.CheckInput(TVec2(1, 0), layers), -1) << "entered: nothing more";
    pattern.Rewind();
    EXPECT_TRUE(pattern.IsPlaying());
    EXPECT_EQ(pattern.GetPosition(), 0u);
    EXPECT_FALSE(pattern.IsEntered());
    // A pattern without entries has nothing to show or repeat.
    HealingRitualPattern empty({});
    EXPECT_TRUE(empty.IsEntered());
    empty.PlayStep(1000, layers);
    EXPECT_EQ(layers.Take(), "");
    EXPECT_EQ(empty.CheckInput(TVec2(0, 0), layers), -1);
}

// --- the glade in play ------------------------------------------------------------------

class Glade : public PuzzleLocationGl {
protected:
    HealingRitualScene* Open() {
        gp = OpenOn("healingritual");
        return gp ? SceneOf<HealingRitualScene>(gp, "healingritual") : nullptr;
    }
    // The four magics taken in hand and used on their things (the play
    // window's own path for a held thing let go on an area).
    void UseMagics(HealingRitualScene* scene) {
        for (const RiteThing& t : kRiteThings) {
            ASSERT_TRUE(UntilInPlay(gp));
            RunInLocation(gp, std::string("EquipInventory('") + t.magic + "')");
            ASSERT_TRUE(gp->GetHeldInventory()) << t.magic << Log();
            zvlib::GameplayArea* area = scene->FindArea(t.area);
            ASSERT_TRUE(area) << t.area;
            gp->ClickAreaWithInventory(area);
            ASSERT_TRUE(Until([&] { return area->IsEventUsed(t.magic); })) << t.magic << Log();
            // The thing's event for the magic has run.
            const std::string used = std::string(t.magic + 6) + ";";
            ASSERT_TRUE(Until([&] {
                const std::string magics = LocationGlobal(gp, "gMagics");
                return magics.size() >= used.size() &&
                       magics.compare(magics.size() - used.size(), used.size(), used) == 0;
            })) << t.magic;
        }
    }
    // Waits until the pattern has been shown, then clicks it back.
    void Repeat(HealingRitualScene* scene) {
        const size_t index = scene->GetPatternIndex();
        const HealingRitualPattern* pattern = scene->GetPattern(index);
        ASSERT_TRUE(Until(
            [&] { return !scene->IsFlashing() && scene->GetDelay() == 0 && !pattern->IsPlaying(); }, 1000))
            << "pattern " << index;
        ASSERT_TRUE(UntilInPlay(gp));
        for (int layer : pattern->GetLayers()) ClickAt(kRiteThings[layer].x, kRiteThings[layer].y);
    }
    std::string Fired() { return LocationGlobal(gp, "gFired"); }

    PuzzleGameplay* gp = nullptr;
};

TEST_F(Glade, FourMagicsStartTheRitualAndThreePatternsClickedBackHealTheSapling) {
    HealingRitualScene* scene = Open();
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->GetPatternCount(), 3u);
    EXPECT_EQ(scene->GetPattern(2)->GetLayers(), (std::vector<int>{3, 1, 2, 0}));
    EXPECT_EQ(scene->GetSounds().size(), 5u);
    for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(scene->GetLayer(i)->HasFlag(zvlib::GameplayEntity::kEnabled));
    Frames(2);
    // Before the magics: clicks on the things do nothing, no skip bar.
    ClickAt(kRiteThings[1].x, kRiteThings[1].y);
    EXPECT_TRUE(scene->IsWaiting());
    EXPECT_FALSE(scene->IsSkipTimerRunning());
    EXPECT_EQ(scene->GetCursorName(), str("default"));
    // The pointer off the things, so that no tooltip covers them.
    MoveTo(980, 60);
    std::vector<uint32_t> px = Screen();
    const uint32_t geodeDark = Pixel(px, kRiteThings[1].x, kRiteThings[1].y);

    UseMagics(scene);
    ASSERT_TRUE(Until([&] { return !scene->IsWaiting(); }));
    EXPECT_EQ(LocationGlobal(gp, "gMagics"), "fire;water;air;earth;");
    EXPECT_TRUE(scene->IsFlashing());
    EXPECT_TRUE(scene->IsSkipTimerRunning());
    // The beams run from the things to the sapling.
    Frames(10);
    for (const char* beam : {"beam_fire", "beam_water", "beam_air", "beam_earth"}) {
        zvlib::GameplayParticle* particle = scene->FindParticle(beam);
        ASSERT_TRUE(particle);
        EXPECT_TRUE(particle->HasFlag(zvlib::GameplayEntity::kActive)) << beam;
        EXPECT_GT(particle->GetSystem().GetSystem()->GetParticleCount(), 0) << beam;
    }

    // The first pattern plays: the geode lights, then the round stone; the
    // busy cursor shows meanwhile.
    const HealingRitualPattern* first = scene->GetPattern(0);
    ASSERT_TRUE(Until([&] { return first->IsLit(); }, 200));
    EXPECT_EQ(scene->GetCursorName(), str("cursor_busy"));
    px = Screen();
    Shot(px, "healing_playback");
    const uint32_t geodeLit = Pixel(px, kRiteThings[1].x, kRiteThings[1].y);
    EXPECT_GT(Brightness(geodeLit), Brightness(geodeDark) + 120) << Hex(geodeLit) << " " << Hex(geodeDark);
    EXPECT_GT(int(geodeLit & 0xFF), int((geodeLit >> 16) & 0xFF) + 40) << Hex(geodeLit) << ": blue";

    // Clicked back: each right thing lights, sparkles and sounds; the next
    // pattern's event, then a pause of 1,500 ms before it plays.
    TakeStateLog();
    Repeat(scene);
    ASSERT_TRUE(Until([&] { return scene->GetPatternIndex() == 1; }, 3));
    EXPECT_TRUE(scene->GetShownSparks().empty()) << "cleared for the next pattern";
    ASSERT_TRUE(Until([&] { return Fired() != "nil"; }, 3));
    EXPECT_EQ(Fired(), "healingritualpattern1;");
    // The pause: 1,500 ms from the update that saw the pattern entered,
    // the next pattern's timers untouched until it is over.
    const HealingRitualPattern* second = scene->GetPattern(1);
    const int32_t left = scene->GetDelay();
    EXPECT_GT(left, HealingRitualScene::kPatternDelay - 100);
    EXPECT_EQ(left % 20, 0);
    Frames(left / 20 - 1);
    EXPECT_EQ(scene->GetDelay(), 20);
    EXPECT_EQ(second->GetGapTimer(), 0u);
    Frame();
    EXPECT_EQ(scene->GetDelay(), 0);
    EXPECT_EQ(second->GetGapTimer(), 20u) << "the playback starts as the pause ends";
    // A click during the pause or the playback counts for nothing.
    ClickAt(kRiteThings[0].x, kRiteThings[0].y);
    EXPECT_EQ(second->GetPosition(), 0u);

    // The second pattern: the first thing right, then a wrong one. The
    // layers flash, and the same pattern plays again from its start.
    ASSERT_TRUE(Until([&] { return !second->IsPlaying(); }, 400));
    ASSERT_TRUE(UntilInPlay(gp));
    ClickAt(kRiteThings[0].x, kRiteThings[0].y);
    EXPECT_EQ(second->GetPosition(), 1u);
    ClickAt(kRiteThings[3].x, kRiteThings[3].y);
    EXPECT_TRUE(scene->IsFlashing());
    EXPECT_EQ(scene->GetPatternIndex(), 1u);
    EXPECT_TRUE(second->IsPlaying());
    EXPECT_EQ(second->GetPosition(), 0u);
    EXPECT_TRUE(first->IsPlaying()) << "every pattern is rewound";
    EXPECT_TRUE(scene->GetShownSparks().empty());
    ASSERT_TRUE(Until([&] { return Fired() != "healingritualpattern1;"; }, 3));
    EXPECT_EQ(Fired(), "healingritualpattern1;healingritual_resetpuzzle;");
    Repeat(scene);
    ASSERT_TRUE(Until([&] { return scene->GetPatternIndex() == 2; }, 3));
    Repeat(scene);

    // The last pattern: the report, all sparks, the layers flash, and once
    // the flashes and the pause are over the completion is asked for on
    // every update.
    ASSERT_TRUE(Until([&] { return scene->IsComplete(); }, 3));
    EXPECT_EQ(TakeStateLog(), ExitReport("healingritual"));
    EXPECT_TRUE(scene->IsFlashing());
    EXPECT_FALSE(scene->IsSkipTimerRunning());
    const std::string all =
        "healingritualpattern1;healingritual_resetpuzzle;healingritualpattern2;"
        "healingritualpatterncomplete1;";
    ASSERT_TRUE(Until([&] { return Fired() == all; }, 5)) << Fired();
    for (const char* spark : {"spark_fire", "spark_water", "spark_air", "spark_earth"})
        EXPECT_TRUE(scene->FindParticle(spark)->HasFlag(zvlib::GameplayEntity::kActive)) << spark;
    ASSERT_TRUE(Until([&] { return LocationGlobal(gp, "gHealed") != "nil"; }, 200));
    EXPECT_FALSE(scene->IsFlashing());
    Frames(5);
    EXPECT_GE(std::stoi(LocationGlobal(gp, "gHealed")), 4);
    px = Screen();
    Shot(px, "healing_end");
    // Sparks dance over every thing.
    for (const RiteThing& t : kRiteThings) {
        zvlib::GameplayParticle* spark = nullptr;
        for (const char* s : {"spark_fire", "spark_water", "spark_air", "spark_earth"})
            if (std::string(s).find(t.magic + 6) != std::string::npos) spark = scene->FindParticle(s);
        ASSERT_TRUE(spark) << t.magic;
        EXPECT_GT(spark->GetSystem().GetSystem()->GetParticleCount(), 5) << t.magic;
    }
    EXPECT_EQ(scene->GetCursorName(), str("default"));
}

TEST_F(Glade, TheSkipCompletesTheRitualAtTheNextUpdateAndTheKeyOnlyOnceItHasBegun) {
    HealingRitualScene* scene = Open();
    ASSERT_TRUE(scene);
    SetSetting("cheatmode", "1");
    Frame();
    EXPECT_FALSE(scene->OnKeyDown(kKeyPageUp, 0)) << "the magics are not used yet";
    UseMagics(scene);
    ASSERT_TRUE(Until([&] { return !scene->IsWaiting(); }));
    TakeStateLog();
    EXPECT_FALSE(scene->OnKeyDown('A', 0));
    EXPECT_TRUE(scene->OnKeyDown(kKeyPageUp, 0));
    EXPECT_TRUE(scene->IsComplete());
    EXPECT_EQ(scene->GetDelay(), HealingRitualScene::kPatternDelay);
    EXPECT_EQ(TakeStateLog(), ExitReport("healingritual"));
    EXPECT_FALSE(scene->OnKeyDown(kKeyPageUp, 0));
    ASSERT_EQ(Exec("PopModal('play')"), "");
    Frames(3);

    scene = Open();
    ASSERT_TRUE(scene);
    UseMagics(scene);
    ASSERT_TRUE(Until([&] { return !scene->IsWaiting(); }));
    TakeStateLog();
    scene->SetSkipPressed();
    Frame();
    EXPECT_TRUE(scene->IsComplete());
    EXPECT_EQ(scene->GetPatternIndex(), 1u) << "the pattern under way counts as entered";
    EXPECT_EQ(TakeStateLog(), ExitReport("healingritual"));
}

// Leaving the glade while a pattern shows its second thing and coming back:
// the pattern plays again from its start with only its own first thing lit.
TEST_F(Glade, AThingLitWhenThePlayerLeftIsDarkWhenThePatternPlaysAgain) {
    HealingRitualScene* scene = Open();
    ASSERT_TRUE(scene);
    UseMagics(scene);
    ASSERT_TRUE(Until([&] { return !scene->IsWaiting(); }));
    const HealingRitualPattern* first = scene->GetPattern(0);
    ASSERT_GE(first->GetLayers().size(), 2u);
    ASSERT_NE(first->GetLayers()[0], first->GetLayers()[1]);
    ASSERT_TRUE(Until([&] { return first->IsLit() && first->GetPosition() == 1; }, 400));
    const auto lit = [&] {
        std::vector<int> on;
        for (int i = 0; i < 4; ++i)
            if (scene->GetLayer(size_t(i))->HasFlag(zvlib::GameplayEntity::kEnabled)) on.push_back(i);
        return on;
    };
    ASSERT_EQ(lit(), std::vector<int>{first->GetLayers()[1]});

    zvlib::GameplayScene* summit = gp->FindScene("summit");
    ASSERT_TRUE(summit);
    gp->SetCurrentScene(summit);
    Frames(3);
    gp->SetCurrentScene(scene);
    Frame();
    EXPECT_EQ(lit(), std::vector<int>{});
    EXPECT_EQ(first->GetPosition(), 0u);
    ASSERT_TRUE(Until([&] { return first->IsLit(); }, 100));
    EXPECT_EQ(lit(), std::vector<int>{first->GetLayers()[0]});

    // A thing the player clicked glows for a moment: leaving then takes its
    // glow along too.
    ASSERT_TRUE(Until([&] { return !first->IsPlaying(); }, 400));
    ASSERT_TRUE(UntilInPlay(gp));
    const RiteThing& thing = kRiteThings[first->GetLayers()[0]];
    ClickAt(thing.x, thing.y);
    ASSERT_EQ(first->GetPosition(), 1u);
    EXPECT_EQ(lit(), std::vector<int>{first->GetLayers()[0]});
    gp->SetCurrentScene(summit);
    Frame();
    gp->SetCurrentScene(scene);
    Frame();
    EXPECT_EQ(lit(), std::vector<int>{});
}

// The pattern reached is the rite's progress: the place saved and opened
// again begins the rite again from the magics used, at that pattern, not at
// the first. Healed, it comes back healed: its event leads on again and
// nothing is reported again.
TEST_F(Glade, ThePatternReachedComesBackWithThePlace) {
    HealingRitualScene* scene = Open();
    ASSERT_TRUE(scene);
    UseMagics(scene);
    ASSERT_TRUE(Until([&] { return !scene->IsWaiting(); }));
    Repeat(scene);
    ASSERT_TRUE(Until([&] { return scene->GetPatternIndex() == 1 && Fired() != "nil"; }));
    ASSERT_TRUE(Until([&] { return scene->GetDelay() == 0; }, 100));
    ASSERT_TRUE(UntilInPlay(gp));
    gp->SaveState(false);
    TestGameplay::savedState = gp->GetStateStream();

    gp = OpenOn("healingritual");
    ASSERT_TRUE(gp);
    EXPECT_FALSE(gp->IsSavedStateDropped()) << Log();
    HealingRitualScene* back = SceneOf<HealingRitualScene>(gp, "healingritual");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetPatternIndex(), 1u);
    ASSERT_TRUE(Until([&] { return !back->IsWaiting(); }));
    EXPECT_TRUE(back->IsFlashing()) << "begun again";
    const HealingRitualPattern* second = back->GetPattern(1);
    ASSERT_TRUE(Until([&] { return !back->IsFlashing() && second->IsLit(); }, 200));
    EXPECT_EQ(back->GetPattern(0)->GetGapTimer(), 0u) << "the first pattern is not shown again";
    Repeat(back);
    ASSERT_TRUE(Until([&] { return back->GetPatternIndex() == 2; }, 3));

    TakeStateLog();
    std::vector<uint8_t> record;
    back->SaveState(record);
    ASSERT_EQ(record.size(), back->GetStateSize());
    ASSERT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + 3),
              (std::vector<uint8_t>{PuzzleScene::kProgressTag, 1, 2}));
    TestGameplay::savedState.clear();
    for (uint8_t reached : {uint8_t(3), uint8_t(250)}) {
        SCOPED_TRACE("pattern " + std::to_string(reached));
        gp = OpenOn("healingritual");
        ASSERT_TRUE(gp);
        HealingRitualScene* fresh = SceneOf<HealingRitualScene>(gp, "healingritual");
        RunInLocation(gp, "gHealed = nil");
        std::vector<uint8_t> bytes = record;
        bytes[2] = reached;
        size_t used = 0;
        ASSERT_TRUE(fresh->LoadState(bytes.data(), bytes.size(), used));
        EXPECT_EQ(fresh->GetPatternIndex(), 3u);
        EXPECT_TRUE(fresh->IsComplete());
        EXPECT_FALSE(fresh->IsWaiting());
        ASSERT_TRUE(Until([&] { return LocationGlobal(gp, "gHealed") != "nil"; }, 20));
        EXPECT_FALSE(fresh->IsFlashing());
        EXPECT_TRUE(TakeStateLog().empty());
    }
}

}  // namespace
}  // namespace velmora::test
