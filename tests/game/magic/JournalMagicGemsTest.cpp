// The pentagram's gems and the gems over the exit: the centre the finale
// flies to, the pulsing glow and the fade, the top gem's place, fade-in,
// particles and hit test.

#include <gtest/gtest.h>

#include <string>

#include "core/render/TAnimatedSprite.h"
#include "game/magic/JournalMagicPentagramGem.h"
#include "game/magic/JournalMagicTopGem.h"
#include "lib/frame/TM_Transform.h"
#include "lib/visuals/ParticleNodes.h"
#include "lib/visuals/ParticleSystem.h"
#include "tests/game/magic/MagicViewTestSupport.h"

namespace velmora::test {
namespace {

using VO50::TDrawSpec;
using VO50::TPoint;
using VO50::TVec2;

class JournalMagicGems : public MagicViewFixture {
protected:
    void SetUp() override {
        MagicViewFixture::SetUp();
        AddData("magic/gem.xml");
        AddData("magic/gem.png");
        AddTileSheet();
    }
};

TEST_F(JournalMagicGems, APentagramGemsCentreIsItsFramesMiddlePlusItsPlace) {
    JournalMagicPentagramGem gem(Table("{ image = 'magic/gem.xml', x = 100, y = 200 }"), 0);
    // Frame (-10, -20, 31, 40): the middle is (-10 + 41 / 2, -20 + 60 / 2) in whole pixels.
    gem.LoadTextures();
    EXPECT_EQ(gem.GetCentre(), TVec2(110, 210));
    gem.ReleaseTextures();
    EXPECT_EQ(gem.GetCentre(), TVec2(100, 200));
}

TEST_F(JournalMagicGems, AnActiveGemsGlowPulsesUntilItIsDeactivated) {
    JournalMagicPentagramGem gem(
        Table("{ image = 'magic/gem.xml', timepulse = 100, timeactivate = 100, alphamin = 0.6 }"), 2);
    EXPECT_FALSE(gem.active);
    gem.Activate();
    EXPECT_TRUE(gem.active);
    EXPECT_EQ(gem.spriteTransform->GetAlpha(), 1.0f);
    float highest = 0.0f, lowestAfterPeak = 1.0f;
    Frame(10);
    for (int i = 0; i < 40; ++i) {  // two pulses
        Frame(10);
        const float a = gem.glowTransform->GetAlpha();
        highest = std::max(highest, a);
        if (highest > 0.59f) lowestAfterPeak = std::min(lowestAfterPeak, a);
    }
    EXPECT_NEAR(highest, 0.6f, 0.01f);
    EXPECT_LT(lowestAfterPeak, 0.05f);
    EXPECT_GT(gem.glowTransform->GetAlpha() + 0.0f, -1.0f);
    gem.Deactivate();
    Frame(10);
    Run(110);
    EXPECT_EQ(gem.spriteTransform->GetAlpha(), 0.0f);
    const float glow = gem.glowTransform->GetAlpha();
    Run(100);
    EXPECT_EQ(gem.glowTransform->GetAlpha(), glow);  // the pulse has stopped
    EXPECT_TRUE(gem.active);
}

TEST_F(JournalMagicGems, ATopGemShowsAtHomeFadesInAndIsHitOnlyWhileShown) {
    JournalMagicTopGem gem(Table("{ image = 'magic/tiles.xml', timepulse = 50, timeactivate = 100,"
                                 " homepositionx = 200, homepositiony = 100, x_1 = 4, y_1 = 6,"
                                 " particles = [[gActive = 1]] }"),
                           1);
    EXPECT_EQ(gem.spriteTransform->GetX(), 4.0f);
    EXPECT_EQ(gem.spriteTransform->GetY(), 6.0f);
    EXPECT_EQ(gem.glowTransform->GetAlpha(), 0.0f);
    gem.LoadTextures();
    EXPECT_EQ(gem.sprite->GetFrame(), 1);
    const TDrawSpec parent(TVec2(10, 10), 1.0f, 1.0f, 0);
    // The tile sheet's frames are 16 x 16 around their place: (214, 116) is the middle.
    EXPECT_FALSE(gem.HitTest(TPoint(214, 116), parent));
    gem.Show(true);
    EXPECT_TRUE(gem.active);
    EXPECT_EQ(gem.particles->GetScriptNumber("gActive"), 0.0);
    EXPECT_EQ(gem.placeTransform->GetX(), 200.0f);
    EXPECT_EQ(gem.spriteTransform->GetAlpha(), 0.0f);
    EXPECT_FALSE(gem.HitTest(TPoint(214, 116), parent));
    Frame(10);
    Run(110);
    EXPECT_EQ(gem.spriteTransform->GetAlpha(), 1.0f);
    EXPECT_TRUE(gem.HitTest(TPoint(214, 116), parent));
    EXPECT_TRUE(gem.HitTest(TPoint(206, 108), parent));
    EXPECT_FALSE(gem.HitTest(TPoint(222, 116), parent));
    // Its particles sit at the middle of the gem's box under its place
    // (the parent's offset is added when they are drawn).
    gem.Update(16, TDrawSpec(TVec2(0, 0), 0.5f, 1.0f, 0));
    const zvlib::ParticleVector* locus = gem.particles->GetVector("dLocus");
    ASSERT_NE(locus, nullptr);
    EXPECT_EQ(locus->values[0], 204.0f);
    EXPECT_EQ(locus->values[1], 106.0f);
    EXPECT_EQ(gem.particles->GetVector("dAlpha")->values[0], 0.5f);
    gem.Show(false);
    EXPECT_EQ(gem.spriteTransform->GetAlpha(), 1.0f);
}

}  // namespace
}  // namespace velmora::test
