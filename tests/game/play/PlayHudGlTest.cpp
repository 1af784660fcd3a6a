// The play screen's HUD drawn by the real renderer on the offscreen GL
// device, in the play test location: the star with two revealed magics, the
// dim star before any magic, the hint meter, and a gem's drop shadow.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/particles/TLuaParticleSystem.h"
#include "game/base/MagicType.h"
#include "lib/visuals/ParticleNodes.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/KTButton.h"
#include "tests/game/play/PlayTestSupport.h"

namespace velmora::test {
namespace {

using zvlib::test::Hex;

constexpr uint8_t kHudEarth = 0, kHudAir = 1, kHudWater = 2, kHudFire = 3, kHudAether = 4;

int Red(uint32_t c) {
    return int((c >> 16) & 0xFF);
}
int Green(uint32_t c) {
    return int((c >> 8) & 0xFF);
}
int Blue(uint32_t c) {
    return int(c & 0xFF);
}

class PlayHudGl : public PlayLocationGl {
protected:
    // The centre of magic i's gem on the screen.
    TPoint Gem(QLNGameplayHud* hud, uint8_t i) { return hud->GetMagicButtonPosition(MagicIndexToName(i)); }
    void Reveal(QLNGameplayHud* hud, uint8_t i) {
        JournalCallback done{this, [](void* self, int) { ++static_cast<PlayHudGl*>(self)->revealed; }};
        hud->RevealMagic(i, done);
        for (int n = 0; n < 60 && hud->IsRevealRunning(); ++n) Frame();
    }
    // The mean colour of the (2r+1)^2 square around (x, y): a gem's hue,
    // whatever its passing glint does to a single pixel.
    static uint32_t Mean(const std::vector<uint32_t>& px, TPoint c, int r) {
        int sum[3] = {0, 0, 0}, n = 0;
        for (int y = c.y - r; y <= c.y + r; ++y)
            for (int x = c.x - r; x <= c.x + r; ++x, ++n) {
                const uint32_t p = At(px, x, y);
                sum[0] += Red(p), sum[1] += Green(p), sum[2] += Blue(p);
            }
        return uint32_t(sum[0] / n) << 16 | uint32_t(sum[1] / n) << 8 | uint32_t(sum[2] / n);
    }
    int revealed = 0;
};

// The play screen's test place (tests/data/play) says nothing of its tables
// nor of the names they give, but for its areas' magics: the library's
// window it is opened in has none.
TEST_F(PlayHudGl, ItsPlaceSaysNothingOfItsTables) {
    const size_t before = Log().size();
    PlayGameplay* gp = OpenPlay();
    ASSERT_NE(gp, nullptr);
    const std::string file = std::string(gp->GetLocationFile().CStr()) + ":";
    const std::string log = Log().substr(before);
    for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = log.substr(at, end - at);
        if (line.find(file) != std::string::npos && line.find("names 'magic_") == std::string::npos)
            ADD_FAILURE() << line;
    }
}

TEST_F(PlayHudGl, TwoRevealedMagicsShineInTheirSocketsOnTheStar) {
    PlayGameplay* gp = OpenPlay();
    ASSERT_TRUE(gp);
    QLNGameplayHud* hud = HudOf(gp);
    ASSERT_TRUE(hud && !hud->IsFailed()) << Log();
    Frames(3);
    std::vector<uint32_t> before = Screen();
    Shot(before, "hud_none");
    // The gems sit where the description puts them.
    EXPECT_EQ(Gem(hud, kHudAether), TPoint(906, 586));
    EXPECT_EQ(Gem(hud, kHudFire), TPoint(976, 637));
    EXPECT_EQ(Gem(hud, kHudEarth), TPoint(949, 720));
    // No magic yet: every socket is empty and dark.
    for (uint8_t i = 0; i < 5; ++i) {
        const TPoint c = Gem(hud, i);
        const uint32_t p = At(before, c.x, c.y);
        EXPECT_LT(Red(p) + Green(p) + Blue(p), 120) << int(i) << " " << Hex(p);
    }

    Reveal(hud, kHudEarth);
    Reveal(hud, kHudFire);
    EXPECT_EQ(revealed, 2);
    EXPECT_EQ(data->record.magicsOwned, (1u << kHudEarth) | (1u << kHudFire));
    // Charged, and the HUD enabled as the play screen enables it.
    hud->ChargeOwnedMagic();
    hud->SetEnabled(true);
    Frames(4);
    const std::vector<uint32_t> after = Screen();
    Shot(after, "hud_two_magics");
    const uint32_t earth = Mean(after, Gem(hud, kHudEarth), 3);
    const uint32_t fire = Mean(after, Gem(hud, kHudFire), 3);
    EXPECT_GT(Green(earth), Red(earth) + 40) << Hex(earth);
    EXPECT_GT(Green(earth), Blue(earth) + 40) << Hex(earth);
    EXPECT_GT(Red(fire), Green(fire) + 60) << Hex(fire);
    EXPECT_GT(Red(fire), Blue(fire) + 60) << Hex(fire);
    // The three others stay empty.
    for (uint8_t i : {kHudAir, kHudWater, kHudAether}) {
        const TPoint c = Gem(hud, i);
        const uint32_t p = At(after, c.x, c.y);
        EXPECT_LT(Red(p) + Green(p) + Blue(p), 120) << int(i) << " " << Hex(p);
    }
    // Charged, the star is lit: its gold rim brighter than the dim rim of
    // the star before.
    const uint32_t rimBefore = At(before, 906, 660 - 100), rimAfter = At(after, 906, 660 - 100);
    EXPECT_GT(Red(rimAfter), Red(rimBefore) + 20) << Hex(rimBefore) << " " << Hex(rimAfter);
    EXPECT_GT(Red(rimAfter), 180) << Hex(rimAfter);
}

TEST_F(PlayHudGl, TheHintMeterShinesWhenFullAndShowsItsLevelWhileFilling) {
    PlayGameplay* gp = OpenPlay();
    ASSERT_TRUE(gp);
    QLNGameplayHud* hud = HudOf(gp);
    ASSERT_TRUE(hud && hud->GetHintMeter()) << Log();
    Frames(2);
    const std::vector<uint32_t> full = Screen();
    // The vial's bowl (frame row 80: screen 702 - 54 + 80) glows gold-violet.
    const uint32_t bowl = At(full, 70, 728);
    EXPECT_GT(Red(bowl) + Green(bowl) + Blue(bowl), 400) << Hex(bowl);
    // Half full: light below the level, the dark glass above it.
    hud->GetHintMeter()->LoadLevel(62);
    Frames(1);
    const std::vector<uint32_t> half = Screen();
    Shot(half, "hud_meter_half");
    const uint32_t below = At(half, 70, 648 + 80), above = At(half, 70, 648 + 48);
    EXPECT_GT(Red(below) + Green(below) + Blue(below), 400) << Hex(below);
    EXPECT_LT(Red(above) + Green(above) + Blue(above), 150) << Hex(above);
}

TEST_F(PlayHudGl, AGemsShadowFallsBelowItsRightAndGoesWithAHiddenButton) {
    // A gem alone over the hall's flat blue, with and without its shadow.
    auto open = [&](const std::string& extra) {
        EXPECT_EQ(Exec("PushModal('g'); MakeDialog { Bitmap { name = 'wall', x = 0, y = 0, image = "
                       "'images/hall.png' }, "
                       "HintButton { name = 'gem', x = 100, y = 100, w = 64, h = 64, "
                       "buttongraphics = { 'images/hud/gem_fire.png' }" +
                       extra + " } }"),
                  "");
        return dynamic_cast<QLNHintButton*>(manager->GetTopModal()->FindChild("gem", -1));
    };
    QLNHintButton* plain = open("");
    ASSERT_TRUE(plain) << Log();
    Frame();
    const std::vector<uint32_t> without = Screen();
    ASSERT_EQ(Exec("PopModal()"), "");
    QLNHintButton* shaded =
        open(", dropshadow = 'images/hud/gemshadow.png', shadowxoffset = 35, shadowyoffset = 36");
    ASSERT_TRUE(shaded && shaded->HasShadow()) << Log();
    Frame();
    const std::vector<uint32_t> with = Screen();
    Shot(with, "gem_shadow");
    // Below the gem's right edge: the wall, darkened by the shadow.
    const uint32_t wall = At(without, 100 + 46, 100 + 48), shade = At(with, 100 + 46, 100 + 48);
    EXPECT_EQ(wall & 0xFFFFFF, 0x3460A0u) << Hex(wall);
    EXPECT_LT(Blue(shade), Blue(wall) - 25) << Hex(shade);
    // The gem itself is the same picture either way.
    EXPECT_EQ(At(without, 132, 132), At(with, 132, 132));
    // Hidden: neither gem nor shadow.
    shaded->hidden = true;
    const std::vector<uint32_t> hidden = Screen();
    EXPECT_EQ(At(hidden, 100 + 46, 100 + 48), wall);
    EXPECT_EQ(At(hidden, 132, 132), At(without, 20, 20));
}

// Pressed, the gem's image moves by its click offset (1, 1) and its shadow
// goes with it: the whole picture around the button is the unpressed one
// moved one pixel right and down.
TEST_F(PlayHudGl, AGemsShadowFollowsThePressedImage) {
    ASSERT_EQ(Exec("PushModal('g'); MakeDialog { Bitmap { name = 'wall', x = 0, y = 0, image = "
                   "'images/hall.png' }, "
                   "HintButton { name = 'gem', x = 100, y = 100, w = 64, h = 64, "
                   "buttongraphics = { 'images/hud/gem_fire.png' }, clickxoffset = 1, clickyoffset = 1, "
                   "dropshadow = 'images/hud/gemshadow.png', shadowxoffset = 35, shadowyoffset = 36 } }"),
              "");
    auto* gem = dynamic_cast<QLNHintButton*>(manager->GetTopModal()->FindChild("gem", -1));
    ASSERT_TRUE(gem && gem->HasShadow()) << Log();
    PointAt(600, 600);
    Frame();
    const std::vector<uint32_t> up = Screen();
    Send(kEventMouseDown, 132, 132);
    Frame();
    ASSERT_TRUE(gem->IsPressed());
    const std::vector<uint32_t> down = Screen();
    int shadowPixels = 0, moved = 0;
    for (int y = 96; y < 200; ++y)
        for (int x = 96; x < 200; ++x) {
            const uint32_t before = At(up, x, y);
            if (before == At(up, 20, 20)) continue;  // the bare wall
            ++shadowPixels;
            if (At(down, x + 1, y + 1) == before) ++moved;
        }
    ASSERT_GT(shadowPixels, 500);
    EXPECT_EQ(moved, shadowPixels);
    Send(kEventMouseUp, 132, 132);
    Frame();
}

// The HUD's record, of its own length, goes through the play window's
// saved stream: a location saved with queued, charged magic comes back
// whole into a fresh window, HUD and all (the stream's checker asks the HUD
// for its record's length, which grows with the queue).
TEST_F(PlayHudGl, AHudSavedWithItsQueueComesBackThroughTheLocationsStream) {
    PlayGameplay::savedState.clear();
    PlayGameplay* gp = OpenPlay((1u << kHudEarth) | (1u << kHudFire));
    ASSERT_TRUE(gp);
    QLNGameplayHud* hud = HudOf(gp);
    ASSERT_TRUE(hud && !hud->IsFailed()) << Log();
    hud->QueueMagic(kHudFire);
    hud->QueueMagic(kHudEarth);
    hud->ChargeOwnedMagic();
    Frames(2);
    const std::vector<uint8_t> queue = hud->GetMagicQueue();
    const uint8_t charged = hud->GetChargedMask();
    ASSERT_GT(queue.size(), 1u);
    gp->SaveState(false);
    const std::vector<uint8_t> saved = gp->GetStateStream();
    ASSERT_FALSE(saved.empty());
    ASSERT_EQ(Exec("PopModal()"), "");

    PlayGameplay::savedState = saved;
    PlayGameplay* again = OpenPlay((1u << kHudEarth) | (1u << kHudFire));
    PlayGameplay::savedState.clear();
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->IsSavedStateDropped()) << Log();
    EXPECT_EQ(Log().find("Saved state of the location dropped"), std::string::npos) << Log();
    QLNGameplayHud* back = HudOf(again);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetStateSize(), 10u + queue.size());
    EXPECT_EQ(back->GetChargedMask(), charged);
    EXPECT_EQ(back->GetMagicQueue(), queue);
    // Saved again, the stream is the one it was given but for the play
    // time (its first four bytes), which went on.
    again->SaveState(false);
    const std::vector<uint8_t>& resaved = again->GetStateStream();
    ASSERT_EQ(resaved.size(), saved.size());
    EXPECT_EQ(std::vector<uint8_t>(resaved.begin() + 4, resaved.end()),
              std::vector<uint8_t>(saved.begin() + 4, saved.end()));
}

// Every particle script of the play screen compiles and shows particles
// with the data its owner gives it.
TEST_F(PlayHudGl, EveryParticleScriptOfThePlayScreenRunsWithTheDataItsOwnerGivesIt) {
    struct Case {
        std::string script;
        std::vector<std::pair<const char*, int>> vectors;
        bool random = false, normalize = false;
    };
    const std::vector<std::pair<const char*, int>> aura = {{"dAlpha", 1}, {"dLocus", 2}},
                                                   trail = {{"dLocus", 2}},
                                                   burst = {{"dAlpha", 1}, {"dLocus", 2}, {"dSize", 1}},
                                                   held = {{"dParColor", 3}};
    std::vector<Case> cases;
    for (const char* element : {"earth", "air", "water", "fire", "aether"}) {
        const std::string fx = "scripts/particles/magic";
        cases.push_back({fx + "aura" + element + ".lua", aura});
        cases.push_back({fx + "fly" + element + ".lua", trail});
        cases.push_back({fx + "burst" + element + ".lua", burst});
    }
    cases.push_back({"scripts/particles/magicheld.lua", held});
    cases.push_back({"scripts/particles/magicheld2.lua", held});
    cases.push_back({"scripts/particles/magicheld3.lua", {}});
    cases.push_back({"scripts/particles/magictrail.lua", trail});
    cases.push_back({"scripts/particles/hudsparkle.lua", trail});
    cases.push_back({"scripts/particles/itemfound.lua", trail});
    cases.push_back({"scripts/particles/itemsplash.lua", trail});
    cases.push_back({"scripts/particles/areacomplete.lua", burst});
    cases.push_back({"scripts/particles/areacomplete2.lua", burst, false, true});
    cases.push_back({"scripts/particles/hintmeter.lua", {{"dProgress", 1}}, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        zvlib::ParticleSystem system(c.script.c_str(), nullptr, false);
        for (const auto& [name, n] : c.vectors) system.AddVector(name, n);
        system.SetVectorComponent(c.vectors.empty() ? str("none") : str(c.vectors[0].first), 0, 1.0f);
        if (system.GetVector("dLocus")) system.SetVectorComponent("dLocus", 0, 300.0f);
        if (system.GetVector("dSize")) system.SetVectorComponent("dSize", 0, 40.0f);
        if (c.random) system.Creators()["fRandom"] = &zvlib::ParticleRandom::Create;
        if (c.normalize) system.Creators()["fNormalize"] = &zvlib::ParticleNormalize::Create;
        system.Build(true);
        system.SetScriptNumber("gActive", 1.0);
        ASSERT_TRUE(system.GetSystem());
        for (int i = 0; i < 10; ++i) system.GetSystem()->Update(50);
        EXPECT_GT(system.GetSystem()->GetParticleCount(), 0);
    }
    EXPECT_EQ(Log().find("Particle script"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("did not load"), std::string::npos) << Log();
}

}  // namespace
}  // namespace velmora::test
