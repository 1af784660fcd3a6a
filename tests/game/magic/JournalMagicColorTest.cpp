// The magic colour button: its place and textures from the "color" table,
// the padlock's unlock show step by step, selection while locked, hover
// for one update, and the distance hit test.

#include "game/magic/JournalMagicColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/render/TAnimatedSprite.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "lib/frame/TM_Transform.h"
#include "lib/visuals/ParticleNodes.h"
#include "lib/visuals/ParticleSystem.h"
#include "tests/game/magic/MagicViewTestSupport.h"

namespace velmora::test {
namespace {

using VO50::str;
using VO50::TDrawSpec;
using VO50::TPoint;
using VO50::TVec2;

// Ignores both arguments, so each image is one flat colour. That is enough here, because the tests
// tell textures apart by which object a sprite holds, not by pixels.
uint32_t Grey(uint32_t, uint32_t) {
    return 0xFF808080u;
}

// The particle scripts only keep their switch.
std::string ColorTable(const std::string& more = "") {
    // The extra text lands after the defaults and inside the same braces, so it must begin with a
    // comma. A key given again there replaces the default: the tests pass a second lockwigglecount
    // and rely on the later entry winning.
    return "{ x_2 = 300, y_2 = 200, hittestdistance = 20, alphalocked = 0.4, lockx = 5, locky = -6,"
           " lockparticlex = 1, lockparticley = 2, lockcrossfadetime = 100, lockwiggletime = 100,"
           " lockwigglecount = 2, lockwiggleamount = 0.02, lockswingtime = 100, lockswingamount = 0.1,"
           " lockfalltime = 200, lockfallhorizontal = 30, lockfallvertical = 90, buttoncrossfadetime = 100,"
           " imagebutton = { 'b%d.png', 'b%d_hover.png', 'b%d_sel.png', 'locked.png' },"
           " imagelock = 'magic/tiles.xml',"
           " selectedparticles = 'gActive = 0', lockparticles = 'gActive = 0'" +
           more + " }";
}

class JournalMagicColorTest : public MagicViewFixture {
protected:
    // The base fixture is set up first, since the tile sheet and the images are added to the world
    // it prepares.
    void SetUp() override {
        MagicViewFixture::SetUp();
        AddTileSheet();
        // Only number 3 has image files. The test that loads these textures and the hover test
        // build the button with index 2, and the "%d" in the names becomes the index plus one.
        for (const char* name : {"b3.png", "b3_hover.png", "b3_sel.png", "locked.png"})
            world.AddPng(name, 8, 8, Grey);
    }
    // Reads the script's own variable: 1 while the particles are switched on, 0 while off. Both
    // scripts in the table start at 0, so a 1 can only have been set by the button.
    double Switch(const std::shared_ptr<zvlib::ParticleSystem>& particles) {
        return particles->GetScriptNumber("gActive");
    }
};

TEST_F(JournalMagicColorTest, TheTableGivesThePlaceTexturesAndParticleData) {
    JournalMagicColor colour(Table(ColorTable()), 2);
    EXPECT_EQ(colour.buttonTransform->GetX(), 300.0f);
    EXPECT_EQ(colour.buttonTransform->GetY(), 200.0f);
    // Index 2 turns 'b%d.png' into b3.png, while the fourth name has no "%d" and is taken as it
    // stands.
    EXPECT_EQ(colour.buttonImageNames[0], str("b3.png"));
    EXPECT_EQ(colour.buttonImageNames[2], str("b3_sel.png"));
    EXPECT_EQ(colour.buttonImageNames[3], str("locked.png"));
    // A new button counts as locked but still shows its normal look: the locked overlay has alpha
    // 0 until Lock() is called.
    EXPECT_TRUE(colour.locked);
    EXPECT_EQ(colour.lockedSpriteTransform->GetAlpha(), 0.0f);
    EXPECT_EQ(colour.buttonSpriteTransform->GetAlpha(), 1.0f);
    EXPECT_EQ(colour.selectedParticles->GetVector("dColor")->values[0], 3.0f);

    colour.LoadTextures();
    EXPECT_EQ(colour.buttonSprite->GetTexture(), colour.normalTexture);
    EXPECT_TRUE(colour.normalTexture);
    EXPECT_TRUE(colour.lockedSprite->GetTexture());
    EXPECT_TRUE(colour.lockSprite->GetAnimatedTexture());
    colour.ReleaseTextures();
    EXPECT_FALSE(colour.buttonSprite->GetTexture());
    EXPECT_FALSE(colour.normalTexture);
    EXPECT_FALSE(colour.lockSprite->GetAnimatedTexture());

    // The lock particles follow the padlock, offset.
    colour.Update(16, TDrawSpec());
    // The padlock rests at (5, -6) and the particle offset is (1, 2), which gives (6, -4).
    EXPECT_EQ(colour.lockParticles->GetVector("dLocus")->values[0], 6.0f);
    EXPECT_EQ(colour.lockParticles->GetVector("dLocus")->values[1], -4.0f);
}

struct ShowCase {
    const char* name;
    int wiggles;
};

class UnlockShow : public JournalMagicColorTest, public ::testing::WithParamInterface<ShowCase> {};

// Walks the unlock show along its timeline, with the times from the table: cross-fade 100, each
// wiggle 100, swing 100, fall 200, then the button's own fade 100. The checks are cumulative, so
// changing one time in the table shifts each check after it.
TEST_P(UnlockShow, ThePadlockFadesWigglesSwingsAndFallsThenTheButtonShows) {
    const int wiggles = GetParam().wiggles;
    JournalMagicColor colour(Table(ColorTable(", lockwigglecount = " + std::to_string(wiggles))), 2);
    colour.Lock();
    EXPECT_EQ(colour.buttonSpriteTransform->GetAlpha(), 0.0f);
    EXPECT_FLOAT_EQ(colour.lockedSpriteTransform->GetAlpha(), 0.4f);
    CountingCallback unlocked;
    colour.Unlock(&unlocked.record);
    // The lock particles start with the Unlock call itself, before a single frame has run.
    EXPECT_EQ(Switch(colour.lockParticles), 1.0);
    auto* lock = colour.lockTransform.get();

    // Each step begins where the one before it ended.
    Frame(10);  // the show starts
    Run(50);
    EXPECT_GT(lock->GetAlpha(), 0.2f);  // half way through the cross-fade
    EXPECT_LT(lock->GetAlpha(), 0.8f);
    Run(50);
    EXPECT_EQ(lock->GetAlpha(), 0.0f);
    // Each wiggle swings one way and back: out in its middle, home at its end.
    for (int b = 1; b <= wiggles; ++b) {
        Run(50);
        // The bound rises with the wiggle, 0.005 for the first and 0.01 for the second, both under
        // the table's 0.02. The absolute value leaves the direction of the swing open. With no
        // wiggles the loop is skipped and the swing must follow the cross-fade directly.
        EXPECT_GT(std::fabs(lock->GetRotationZ()), 0.005f * float(b)) << "wiggle " << b;
        Run(50);
        EXPECT_NEAR(lock->GetRotationZ(), 0.0f, 1e-4f) << "wiggle " << b;
    }
    Run(100);
    EXPECT_FLOAT_EQ(lock->GetRotationZ(), 0.1f);
    EXPECT_EQ(lock->GetX(), 5.0f);
    EXPECT_EQ(lock->GetY(), -6.0f);
    Run(100);  // half the fall: the drift is steady, the fall speeds up
    // Half of the 30 sideways is 15, so x goes from 5 to 20. A steady fall would have covered 45
    // of its 90 by now; staying under 27 shows that it speeds up.
    EXPECT_NEAR(lock->GetX(), 20.0f, 0.5f);
    EXPECT_LT(lock->GetY() + 6.0f, 45.0f * 0.6f);
    EXPECT_GT(lock->GetY() + 6.0f, 1.0f);
    // The callback and the change of the locked flag belong to the end of the fall, not to the
    // call of Unlock.
    EXPECT_EQ(unlocked.Count(), 0);
    EXPECT_TRUE(colour.locked);
    Run(100);
    // The fall ends at the resting place plus the whole distance: 5 + 30 = 35 and -6 + 90 = 84.
    EXPECT_FLOAT_EQ(lock->GetX(), 35.0f);
    EXPECT_FLOAT_EQ(lock->GetY(), 84.0f);
    EXPECT_EQ(unlocked.Count(), 1);
    EXPECT_FALSE(colour.locked);
    EXPECT_EQ(Switch(colour.lockParticles), 0.0);
    // Then the button fades in over its overlay.
    Run(100);
    EXPECT_EQ(colour.buttonSpriteTransform->GetAlpha(), 1.0f);
    EXPECT_EQ(colour.lockedSpriteTransform->GetAlpha(), 0.0f);
    // Runs well past the end of the show to catch a callback that would fire again.
    Run(500);
    EXPECT_EQ(unlocked.Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Wiggles, UnlockShow, ::testing::Values(ShowCase{"None", 0}, ShowCase{"Two", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JournalMagicColorTest, AWiggleCountOutsideItsRangeIsLoggedAndBounded) {
    JournalMagicColor negative(Table(ColorTable(", lockwigglecount = -1")), 0);
    EXPECT_EQ(negative.lockWiggleCount, 0u);
    EXPECT_TRUE(LogHas("JournalMagicColor 0: lockwigglecount -1 is outside 0..64; 0 wiggles are played."))
        << world.files.Log();
    // The upper bound is 64, so a count of a thousand million cannot stretch the show without end.
    JournalMagicColor huge(Table(ColorTable(", lockwigglecount = 1e9")), 1);
    EXPECT_EQ(huge.lockWiggleCount, 64u);
}

TEST_F(JournalMagicColorTest, ASelectionWhileLockedStartsItsParticlesOnlyOnceUnlocked) {
    JournalMagicColor colour(Table(ColorTable()), 2);
    colour.Lock();
    colour.Select();
    EXPECT_TRUE(colour.selected);
    EXPECT_EQ(Switch(colour.selectedParticles), 0.0);
    CountingCallback unlocked;
    colour.Unlock(&unlocked.record);
    // With the table's two wiggles the show takes 100 + 200 + 100 + 200 + 100 = 700, so 800 sees
    // it through.
    Run(800);
    EXPECT_EQ(unlocked.Count(), 1);
    EXPECT_EQ(Switch(colour.selectedParticles), 1.0);
    colour.Deselect();
    EXPECT_FALSE(colour.selected);
    EXPECT_EQ(Switch(colour.selectedParticles), 0.0);
    colour.Select();
    EXPECT_EQ(Switch(colour.selectedParticles), 1.0);
    // Locking again switches the selection's particles off without a call to Deselect.
    colour.Lock();
    EXPECT_EQ(Switch(colour.selectedParticles), 0.0);
}

TEST_F(JournalMagicColorTest, HoverShowsForOneUpdateAndSelectionWinsOverIt) {
    JournalMagicColor colour(Table(ColorTable()), 2);
    colour.LoadTextures();
    colour.hover = true;
    colour.Update(16, TDrawSpec());
    EXPECT_EQ(colour.buttonSprite->GetTexture(), colour.hoverTexture);
    // Update uses the flag up, so whoever tracks the pointer has to set it again before each
    // update for the hover look to last.
    EXPECT_FALSE(colour.hover);
    colour.Update(16, TDrawSpec());
    EXPECT_EQ(colour.buttonSprite->GetTexture(), colour.normalTexture);
    colour.selected = true;
    colour.hover = true;
    colour.Update(16, TDrawSpec());
    EXPECT_EQ(colour.buttonSprite->GetTexture(), colour.selectedTexture);
    // If both names led to the same texture, the check before this one would prove nothing.
    EXPECT_NE(colour.selectedTexture, colour.hoverTexture);
}

TEST_F(JournalMagicColorTest, APointExactlyTheHitDistanceAwayHits) {
    JournalMagicColor colour(Table(ColorTable()), 2);
    const TDrawSpec parent(TVec2(10, 20), 1.0f, 1.0f, 0);
    // The centre is (310, 220); the distance 20.
    EXPECT_TRUE(colour.HitTest(TPoint(330, 220), parent));
    EXPECT_TRUE(colour.HitTest(TPoint(322, 236), parent));  // 12, 16: exactly 20
    EXPECT_FALSE(colour.HitTest(TPoint(331, 220), parent));
    // 13 and 16 give 169 + 256 = 425, just over the 400 of the squared distance, so the area is a
    // circle and its rim belongs to it.
    EXPECT_FALSE(colour.HitTest(TPoint(323, 236), parent));
    EXPECT_TRUE(colour.HitTest(TPoint(310, 200), parent));
}

}  // namespace
}  // namespace velmora::test
