// The play screen's HUD: the pentagram's steps and the queue of magics that
// turns it, the star pulse over owned magic that is not charged, the hint
// meter's hit tests, the saved record and its checks, and a description
// without its required tables.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/particles/TLuaParticleSystem.h"
#include "core/particles/TParticleCollection.h"
#include "core/render/TSprite.h"
#include "game/play/QLNHudRecord.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/KTButton.h"
#include "tests/game/play/PlayTestSupport.h"

namespace velmora::test {
namespace {

constexpr uint8_t kEarth = 0, kAir = 1, kWater = 2, kFire = 3, kAether = 4;

TEST(PentagramSteps, TheShorterWayRoundBetweenTwoMagics) {
    struct Case {
        uint8_t from, to;
        int steps;
    };
    const Case cases[] = {
        {kEarth, kAether, 2}, {kAir, kEarth, 1},    {kEarth, kAir, -1}, {kWater, kFire, -2},
        {kFire, kAir, -2},    {kAether, kWater, 1}, {kFire, kFire, 0},  {kAether, kFire, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QLNGameplayHud::RotationSteps(c.from, c.to), c.steps) << int(c.from) << " to " << int(c.to);
}

class HudTest : public HudFixture {};

TEST_F(HudTest, UsingTheFrontMagicArmsTheAdvanceOneShiftFurtherEachTime) {
    QLNGameplayHud* hud = Open();
    ASSERT_TRUE(hud) << Log();
    EXPECT_EQ(hud->GetMagicQueue(), std::vector<uint8_t>{kAether});
    std::vector<uint32_t> seen{hud->GetPendingAdvance()};
    for (int i = 0; i < 6; ++i) {
        hud->UseMagic("magic_aether");
        seen.push_back(hud->GetPendingAdvance());
    }
    // The shift count is taken modulo 32: after 1 << 16 comes 1 again.
    EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 2, 4, 16, 65536, 1}));
    EXPECT_EQ(hud->GetMagicQueue(), std::vector<uint8_t>{kAether});
    // A magic that is queued behind the front only leaves the queue; a name
    // that is no magic changes nothing.
    hud->QueueMagic(kFire);
    hud->QueueMagic(kWater);
    hud->UseMagic("magic_water");
    hud->UseMagic("magic_nothing");
    EXPECT_EQ(hud->GetMagicQueue(), (std::vector<uint8_t>{kAether, kFire}));
    EXPECT_EQ(hud->GetPendingAdvance(), 1u);
}

TEST_F(HudTest, AnAdvanceBetweenEqualEntriesTurnsAFullTurnBackOverFiveSteps) {
    QLNGameplayHud* hud = Open(1u << kFire);
    ASSERT_TRUE(hud) << Log();
    hud->SetEnabled(true);
    hud->ChargeOwnedMagic();  // the fire charged, the advance armed
    hud->QueueMagic(kFire);
    hud->QueueMagic(kFire);
    hud->UseMagic("magic_fire");  // behind the front: only dropped
    hud->QueueMagic(kFire);
    ASSERT_EQ(hud->GetMagicQueue(), (std::vector<uint8_t>{kAether, kFire, kFire}));
    Run(1);  // aether to fire: one step back
    ASSERT_TRUE(hud->IsRotating());
    EXPECT_EQ(hud->GetMagicQueue(), (std::vector<uint8_t>{kFire, kFire}));
    Run(10);
    ASSERT_FALSE(hud->IsRotating());
    EXPECT_NEAR(hud->GetStarTransform()->GetRotationZ(), -0.2f, 1e-5f);
    hud->UseMagic("magic_fire");  // the front: arms the next advance
    Run(1);
    ASSERT_TRUE(hud->IsRotating());
    EXPECT_EQ(hud->GetMagicQueue(), std::vector<uint8_t>{kFire});
    // Five steps of 100 ms: still turning after 480 ms, a whole turn back
    // at 500 ms, every button's entry with it.
    Run(24);
    EXPECT_TRUE(hud->IsRotating());
    EXPECT_GT(hud->GetStarTransform()->GetRotationZ(), -1.2f + 1e-4f);
    Run(1);
    EXPECT_FALSE(hud->IsRotating());
    EXPECT_NEAR(hud->GetStarTransform()->GetRotationZ(), -1.2f, 1e-5f);
    for (int i = 1; i <= 5; ++i) EXPECT_NEAR(hud->GetPentagramEntry(i).GetRotationZ(), -1.2f, 1e-5f) << i;
}

TEST_F(HudTest, TheQueueStopsAtTheLengthItsRecordCanSay) {
    QLNGameplayHud* hud = Open();
    ASSERT_TRUE(hud) << Log();
    for (int i = 0; i < 300; ++i) hud->QueueMagic(uint8_t(i % 5));
    hud->QueueMagic(7);
    EXPECT_EQ(hud->GetMagicQueue().size(), 255u);
    EXPECT_TRUE(LogHas("QLNGameplayHud::QueueMagic: the queue holds 255 magics already; 0 not queued"));
    EXPECT_TRUE(LogHas("QLNGameplayHud::QueueMagic: 7 is no magic; not queued"));
    std::vector<uint8_t> saved;
    hud->SaveState(saved);
    ASSERT_EQ(saved.size(), 8u + 255u + 2u);
    EXPECT_EQ(saved[7], 255);
    EXPECT_EQ(QLNHudRecord::Measure(saved.data(), saved.size()), saved.size());
}

// The queue's refusals, which a script's ActivateArea in a loop makes at
// every call: of each kind the first 100 different lines at most, then one
// closing line; the first is said.
TEST_F(HudTest, TheQueuesRefusalsInALoopAreSaidABoundedNumberOfTimes) {
    struct Case {
        const char* name;
        uint8_t (*index)(int turn);
        const char* first;
        const char* line;
    } cases[] = {
        {"no magic", [](int i) { return uint8_t(5 + i % 250); },
         "QLNGameplayHud::QueueMagic: 5 is no magic; not queued", "is no magic; not queued"},
        {"the queue full", [](int i) { return uint8_t(i % 5); },
         "QLNGameplayHud::QueueMagic: the queue holds 255 magics already; 0 not queued", "magics already;"},
    };
    QLNGameplayHud* hud = Open();
    ASSERT_TRUE(hud) << Log();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Full, so that each turn of the second case is refused.
        while (hud->GetMagicQueue().size() < QLNHudRecord::kMaxQueue) hud->QueueMagic(kEarth);
        const size_t before = Log().size();
        for (int i = 0; i < 1000; ++i) hud->QueueMagic(c.index(i));
        const std::string said = Log().substr(before);
        size_t lines = 0, closing = 0;
        for (size_t at = said.find(c.line); at != std::string::npos; at = said.find(c.line, at + 1)) ++lines;
        for (size_t at = said.find("have been said; later ones are not"); at != std::string::npos;
             at = said.find("have been said; later ones are not", at + 1))
            ++closing;
        EXPECT_NE(said.find(c.first), std::string::npos) << said.substr(0, 2000);
        EXPECT_LE(lines, 100u) << said.substr(0, 2000);
        EXPECT_LE(closing, 1u) << said.substr(0, 2000);
    }
}

TEST_F(HudTest, TheStarPulsesOverOwnedMagicThatIsNotChargedAndItsButtonsCannotBePressed) {
    QLNGameplayHud* hud = Open((1u << kEarth) | (1u << kWater));
    ASSERT_TRUE(hud) << Log();
    hud->SetEnabled(true);
    ASSERT_TRUE(hud->IsStarPulsing());
    EXPECT_TRUE(hud->HasUnchargedMagic());
    float lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < 60; ++i) {
        Run(1);
        hud->Draw();
        const float star = hud->GetStarTransform()->GetAlpha();
        lowest = std::min(lowest, star);
        highest = std::max(highest, star);
        for (uint8_t m : {kEarth, kWater}) {
            zvlib::KTButton* b = hud->GetMagicButton(m);
            EXPECT_TRUE(b->IsDisabled());
            EXPECT_TRUE(b->GetFlags() & kWindowVisible);
            EXPECT_FLOAT_EQ(b->GetGraphicSpec().alpha, star);
        }
        // Not owned: drawn at alpha 0, whatever the star does.
        EXPECT_TRUE(hud->GetMagicButton(kFire)->IsDisabled());
        EXPECT_EQ(hud->GetMagicButton(kFire)->GetGraphicSpec().alpha, 0.0f);
    }
    // The pulse swings between half and full alpha, towards the pulse tint.
    EXPECT_GE(lowest, 0.5f - 1e-5f);
    EXPECT_LT(lowest, 0.55f);
    EXPECT_GT(highest, 0.95f);
    EXPECT_NEAR(hud->GetStarSprite()->spec.color.r, 0.4f, 1e-5f);
    EXPECT_FALSE(hud->HitTestMagicButtons(TVec2(951, 721)));

    // Charged: the pulse stops, the star is whole and white, the owned
    // buttons enabled at full alpha.
    hud->ChargeOwnedMagic();
    EXPECT_FALSE(hud->IsStarPulsing());
    EXPECT_EQ(hud->GetChargedMask(), (1u << kEarth) | (1u << kWater));
    Run(2);
    hud->Draw();
    EXPECT_EQ(hud->GetStarTransform()->GetAlpha(), 1.0f);
    EXPECT_EQ(hud->GetStarSprite()->spec.color.r, 1.0f);
    EXPECT_FALSE(hud->GetMagicButton(kEarth)->IsDisabled());
    EXPECT_EQ(hud->GetMagicButton(kEarth)->GetGraphicSpec().alpha, 1.0f);
    EXPECT_TRUE(hud->GetMagicButton(kFire)->IsDisabled());
    EXPECT_FALSE(hud->HasUnchargedMagic());
}

TEST_F(HudTest, APulsingStarTakesPressesOnlyWhileTheHudIsEnabled) {
    QLNGameplayHud* hud = Open(1u << kAir);
    ASSERT_TRUE(hud) << Log();
    ASSERT_TRUE(hud->IsStarPulsing());
    // Without its picture the star has no rectangle: nothing is over it
    // either way, but a disabled HUD does not look.
    EXPECT_FALSE(hud->IsOverPulsingStar(TVec2(900, 660)));
    hud->SetEnabled(false);
    EXPECT_FALSE(hud->IsOverPulsingStar(TVec2(900, 660)));
}

TEST_F(HudTest, TheHintMeterTakesAClickOnlyWhileChargedAndInsideItsBounds) {
    QLNGameplayHud* hud = Open();
    ASSERT_TRUE(hud) << Log();
    GameplayHint* meter = hud->GetHintMeter();
    ASSERT_TRUE(meter);
    // Set up full.
    EXPECT_TRUE(meter->IsCharged());
    EXPECT_EQ(meter->GetLevel(), 20);
    struct Case {
        float x, y;
        bool inside;
    };
    const Case points[] = {
        {40, 700, true}, {119, 799, true}, {120, 750, false}, {80, 800, false}, {39, 750, false}};
    for (const Case& c : points)
        EXPECT_EQ(hud->HintButtonHitTest(TVec2(c.x, c.y), false), c.inside) << c.x << "," << c.y;
    EXPECT_FALSE(hud->HintButtonHitTest(TVec2(20, 20), true));
    EXPECT_FALSE(hud->hintClicked);
    EXPECT_TRUE(hud->HintButtonHitTest(TVec2(60, 720), true));
    EXPECT_TRUE(hud->hintClicked);
    hud->hintClicked = false;
    // A used hint drains it: while it fills again a click inside is refused.
    hud->HintEndNotice(true);
    EXPECT_FALSE(meter->IsCharged());
    EXPECT_FALSE(hud->HintButtonHitTest(TVec2(60, 720), true));
    EXPECT_FALSE(hud->hintClicked);
}

// --- the saved record ---------------------------------------------------------------

TEST(HudRecord, MeasureRefusesBytesThatAreNoRecord) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t length;
    };
    const Case cases[] = {
        {"an empty queue", {20, 0, 0, 0, 0, 0, 0, 0, 9, 9}, 10},
        {"two queued magics", {20, 1, 3, 1, 0, 0, 0, 2, 4, 3, 9, 9}, 12},
        {"more bytes after it", {20, 1, 3, 1, 0, 0, 0, 1, 4, 9, 9, 77, 78}, 11},
        {"cut short in the head", {20, 1, 3, 1, 0, 0}, 0},
        {"no library bytes", {20, 1, 3, 1, 0, 0, 0, 1, 4, 9}, 0},
        {"a length beyond the bytes", {20, 1, 3, 1, 0, 0, 0, 200, 4, 3, 9, 9}, 0},
        {"a queued index that is no magic", {20, 1, 3, 1, 0, 0, 0, 2, 4, 5, 9, 9}, 0},
        {"an index of 255", {20, 1, 3, 1, 0, 0, 0, 1, 255, 9, 9}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QLNHudRecord::Measure(c.bytes.data(), c.bytes.size()), c.length) << c.what;
        QLNHudRecord r;
        r.level = 99;
        EXPECT_EQ(r.Read(c.bytes.data(), c.bytes.size()), c.length != 0) << c.what;
        if (c.length == 0) {
            EXPECT_EQ(r.level, 99) << c.what;
        }
    }
    EXPECT_EQ(QLNHudRecord::Measure(nullptr, 0), 0u);
}

TEST(HudRecord, WritesWhatItReads) {
    QLNHudRecord r;
    r.level = 37;
    r.starPulsing = true;
    r.chargedMask = 0x19;
    r.activeMask = 0x04030201u;
    r.queue = {3, 0, 4};
    std::vector<uint8_t> bytes;
    r.Write(bytes);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{37, 1, 0x19, 1, 2, 3, 4, 3, 3, 0, 4}));
    bytes.insert(bytes.end(), {5, 6});
    QLNHudRecord back;
    ASSERT_TRUE(back.Read(bytes.data(), bytes.size()));
    EXPECT_EQ(back.level, 37);
    EXPECT_TRUE(back.starPulsing);
    EXPECT_EQ(back.chargedMask, 0x19);
    EXPECT_EQ(back.activeMask, 0x04030201u);
    EXPECT_EQ(back.queue, (std::vector<uint8_t>{3, 0, 4}));
}

TEST_F(HudTest, TheStateIsTenBytesBeforeAnyLoadAndTheLoadedRecordsLengthAfter) {
    QLNHudRecord r;
    QLNGameplayHud* hud = Open();
    ASSERT_TRUE(hud) << Log();
    EXPECT_EQ(hud->GetStateSize(), 10u);
    std::vector<uint8_t> saved;
    hud->SaveState(saved);
    EXPECT_EQ(saved.size(), 11u);  // the queue of one
    ASSERT_TRUE(hud->LoadState(saved.data(), saved.size()));
    EXPECT_EQ(hud->GetStateSize(), 11u);
    size_t used = 0;
    EXPECT_TRUE(hud->CheckState(saved.data(), saved.size(), used));
    EXPECT_EQ(used, 11u);
}

TEST_F(HudTest, ABadRecordChangesNothing) {
    QLNGameplayHud* hud = Open(1u << kFire);
    ASSERT_TRUE(hud) << Log();
    const std::vector<uint8_t> bad = {20, 0, 0x1F, 0xFF, 0, 0, 0, 2, 4, 9, 0, 0};
    EXPECT_FALSE(hud->LoadState(bad.data(), bad.size()));
    EXPECT_TRUE(LogHas("QLNGameplayHud::LoadState: the saved HUD record is cut short or queues no magic"));
    EXPECT_EQ(hud->GetChargedMask(), 0);
    EXPECT_EQ(hud->GetActiveMask(), 0u);
    EXPECT_EQ(hud->GetMagicQueue(), std::vector<uint8_t>{kAether});
    EXPECT_EQ(hud->GetStateSize(), 10u);
    size_t used = 7;
    EXPECT_FALSE(hud->CheckState(bad.data(), bad.size(), used));
}

TEST_F(HudTest, AChargedRecordTurnsItsFrontMagicToTheTopAndTheStarWithIt) {
    // Set-up starts the star pulse (the fire is owned); the record keeps
    // the pulse, but the fire charged at the front of the queue: the turn
    // to it starts before the charge stops the pulse.
    QLNGameplayHud* hud = Open(1u << kFire);
    ASSERT_TRUE(hud) << Log();
    ASSERT_TRUE(hud->IsStarPulsing());
    hud->SetEnabled(true);
    QLNHudRecord r;
    r.level = 20;
    r.starPulsing = true;
    r.chargedMask = 1u << kFire;
    r.activeMask = 1u << kFire;
    r.queue = {kAether, kFire};
    std::vector<uint8_t> bytes;
    r.Write(bytes);
    bytes.insert(bytes.end(), {0, 0});
    ASSERT_TRUE(hud->LoadState(bytes.data(), bytes.size()));
    EXPECT_EQ(hud->GetMagicQueue(), std::vector<uint8_t>{kFire});
    Run(2);
    // The star and every button turned one step back together, and the
    // queue may advance again.
    EXPECT_FALSE(hud->IsRotating());
    EXPECT_NEAR(hud->GetStarTransform()->GetRotationZ(), -0.2f, 1e-5f);
    for (int i = 1; i <= 5; ++i) EXPECT_NEAR(hud->GetPentagramEntry(i).GetRotationZ(), -0.2f, 1e-5f) << i;
}

TEST_F(HudTest, ARecordWithoutTheStarPulseStopsThePulseThatSetUpStarted) {
    QLNGameplayHud* hud = Open(1u << kAir);
    ASSERT_TRUE(hud) << Log();
    ASSERT_TRUE(hud->IsStarPulsing());
    const std::vector<uint8_t> bytes = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(hud->LoadState(bytes.data(), bytes.size()));
    EXPECT_FALSE(hud->IsStarPulsing());
    Run(30);
    EXPECT_EQ(hud->GetStarTransform()->GetAlpha(), 1.0f);
}

TEST_F(HudTest, ARecordWithTheStarPulseRunsOnePulse) {
    QLNGameplayHud* hud = Open(1u << kAir);
    ASSERT_TRUE(hud) << Log();
    const std::vector<uint8_t> bytes = {20, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(hud->LoadState(bytes.data(), bytes.size()));
    EXPECT_TRUE(hud->IsStarPulsing());
    // One colour fade and one alpha loop on the star.
    EXPECT_EQ(zvlib::TransformManager::Instance()->GetSequenceCount(hud->GetStarTransform().get()), 2u);
    hud->StopStarPulse();
    EXPECT_EQ(zvlib::TransformManager::Instance()->GetSequenceCount(hud->GetStarTransform().get()), 0u);
}

// --- a description without its tables ------------------------------------------------

TEST_F(HudTest, ADescriptionWithoutItsHintOrStarTableIsReportedAndTheHudStandsStill) {
    for (const char* omit : {"hint", "star"}) {
        SCOPED_TRACE(omit);
        QLNGameplayHud* hud = Open(1u << kEarth, HudKeys(omit));
        ASSERT_TRUE(hud) << Log();
        EXPECT_TRUE(hud->IsFailed());
        EXPECT_TRUE(LogHas(std::string("ERROR:Cannot find ") + omit +
                           " table for QLNGameplayHud!   FILE:qlngameplayhud"));
        Run(3);
        hud->Draw();
        hud->PostDraw();
        EXPECT_FALSE(hud->HintButtonHitTest(TVec2(60, 720), true));
        EXPECT_FALSE(hud->HitTestMagicButtons(TVec2(951, 721)));
        EXPECT_FALSE(hud->IsStarPulsing());
        ASSERT_EQ(Exec("PopModal()"), "");
        Run(1);
    }
}

TEST_F(HudTest, MissingButtonsLeaveEmptyPlaces) {
    QLNGameplayHud* hud =
        Open(0x1F, HudKeys(), "HintButton { name = 'magic_fire', x = 938, y = 605, w = 64, h = 64 }");
    ASSERT_TRUE(hud) << Log();
    EXPECT_EQ(hud->GetMagicButton(kEarth), nullptr);
    EXPECT_NE(hud->GetMagicButton(kFire), nullptr);
    EXPECT_EQ(hud->GetJournalButton(), nullptr);
    hud->SetEnabled(true);
    hud->ChargeOwnedMagic();
    hud->ActivateMagicButton("magic_earth");
    hud->ActivateMagicButton("magic_fire");
    EXPECT_EQ(hud->GetActiveMask(), 1u << kFire);
    hud->DeactivateMagicButton("magic_fire");
    EXPECT_EQ(hud->GetActiveMask(), 0u);
    Run(3);
    hud->Draw();
    EXPECT_EQ(hud->GetMagicButtonPosition("magic_earth").x, 0);
}

// An aura switched off is left alone once it has died out; what the player
// sees of it frame by frame is what an aura updated every frame shows: as
// many particles alive after each frame while it emits, while it dies out
// (never frozen) and when it is switched on again after a long rest. The play screen activates a usable
// magic's button every frame.
TEST_F(HudTest, AnIdleAuraShowsFrameByFrameWhatAnAuraUpdatedEveryFrameShows) {
    const char* aura = R"lua(
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(160)
pPosition:Init(dLocus + f2dRadius(6))
pVelocity:Init(fRange(Vec2(-10, -22), Vec2(10, -8)))
pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
Anim(fExpire(fLess(700, pAge)))
local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(40, seconds * 1000)) end
end
)lua";
    QLNGameplayHud* hud = Open(1u << kEarth, HudKeys() + ", earthparticles = [==[" + aura + "]==]");
    ASSERT_TRUE(hud) << Log();
    hud->SetEnabled(true);
    hud->ChargeOwnedMagic();
    ASSERT_TRUE(hud->GetMagicParticles(kEarth) && hud->GetMagicParticles(kEarth)->GetSystem());
    const VO50::TLuaParticleSystem& shown = *hud->GetMagicParticles(kEarth)->GetSystem();
    zvlib::ParticleSystem reference(aura, nullptr, true);
    reference.Build(true);
    ASSERT_TRUE(reference.GetSystem());

    // Frames with the magic usable (1) or not (0), as the play screen asks.
    std::vector<int> usable;
    for (const auto& [on, n] :
         std::vector<std::pair<int, int>>{{1, 30}, {0, 60}, {1, 25}, {0, 3}, {1, 10}, {0, 80}, {1, 40}})
        usable.insert(usable.end(), size_t(n), on);
    auto live = [](const VO50::TLuaParticleSystem& system) {
        std::vector<std::vector<float>> out;
        for (float* r : system.GetCollection()->GetLiveList()) out.emplace_back(r, r + 2);
        return out;
    };
    std::vector<int> counts, expected;
    bool moved = false;
    for (size_t f = 0; f < usable.size(); ++f) {
        if (usable[f])
            hud->ActivateMagicButton("magic_earth");
        else
            hud->DeactivateMagicButton("magic_earth");
        const auto before = live(shown);
        Run(1);
        reference.SetScriptNumber("gActive", usable[f]);
        reference.GetSystem()->Update(Clock().delta);
        counts.push_back(shown.GetParticleCount());
        expected.push_back(reference.GetSystem()->GetParticleCount());
        const auto after = live(shown);
        if (!usable[f] && !before.empty() && !after.empty() && before.front() != after.front()) moved = true;
    }
    EXPECT_EQ(counts, expected);
    EXPECT_TRUE(moved) << "the dying aura stood still";
    EXPECT_EQ(counts[usable.size() - 41], 0);  // died out in the long rest
    EXPECT_GT(counts.back(), 0);
}

}  // namespace
}  // namespace velmora::test
