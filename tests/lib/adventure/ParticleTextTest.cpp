// Particle entities that end when their particles have died out and are
// rebuilt when activated again; a text entity rendered when its scene is
// prepared and dropped when it unloads.

#include <gtest/gtest.h>

#include "core/particles/TLuaParticleSystem.h"
#include "lib/adventure/GameplayParticle.h"
#include "lib/adventure/GameplayText.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/TextObject.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/frame/WidgetGlSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// One particle per update while "gActive" is set; each lives one second.
const char kBurst[] =
    "pLife = Allocate(1)\n"
    "SetNumParticles(100)\n"
    "pLife:Init(0)\n"
    "pLife:Anim(pLife + fTimeScale(1))\n"
    "Anim(fExpire(fLess(1, pLife)))\n"
    "function Update(seconds) if gActive ~= 0 then CreateParticles(1) end end\n";
// Never emits.
const char kSilent[] = "SetNumParticles(10)\n";

// Both entity kinds are built from Lua tables held in the fixture's state and driven by hand: the
// tests pass the milliseconds to Update themselves, so no real time is involved.
class ParticleTextTest : public WidgetGl {
protected:
    // The 48 x 24 surface leaves room for the 40 x 16 box of the text test.
    ParticleTextTest() : WidgetGl(48, 24) {}
    GameplayParticle Particle(const char* script, bool endWithNoParticles) {
        // The script goes in through a global, not pasted into the table's source, so its quotes
        // and newlines need no escaping.
        lua_pushstring(lua.L, script);
        lua_setglobal(lua.L, "gScript");
        return GameplayParticle(lua(std::string("{name='smoke', script=gScript, endwithnoparticles=") +
                                    (endWithNoParticles ? "true" : "false") + "}"));
    }
    // -1 means there is no system at all, so a check for 0 passes only when a system exists and is
    // empty.
    int Live(GameplayParticle& p) {
        return p.GetSystem().GetSystem() ? p.GetSystem().GetSystem()->GetParticleCount() : -1;
    }
    // Entities are locals of the test bodies, so they are destroyed before this state.
    LuaTables lua;
};

TEST_F(ParticleTextTest, AnEffectEndsWhenItsLastParticleHasDiedAndIsRebuiltWhenActivatedAgain) {
    GameplayParticle smoke = Particle(kBurst, true);
    ASSERT_FALSE(smoke.HasFlag(GameplayEntity::kActive));
    smoke.Activate(false, nullptr);
    smoke.Update(100);
    smoke.Update(100);
    EXPECT_TRUE(smoke.IsStarted());
    EXPECT_GT(Live(smoke), 0);
    smoke.Deactivate(false, nullptr);  // emitters stop; live particles finish
    EXPECT_FALSE(smoke.HasFlag(GameplayEntity::kActive));
    // Activated again while particles of the first run may still be alive, before the effect has
    // ended.
    smoke.Activate(false, nullptr);
    smoke.Update(100);
    EXPECT_TRUE(smoke.HasFlag(GameplayEntity::kActive));
    // Until this call the script finds gActive nil, and nil ~= 0 is true in Lua, so it emits on
    // each update.
    smoke.GetSystem().SetScriptNumber("gActive", 0.0);  // the script itself stops emitting
    // Up to 10 x 200 = 2000 ms, twice a particle's life. The loop stops at the update that empties
    // the system, so the flags below must already be cleared by that same update.
    for (int i = 0; i < 10 && Live(smoke) > 0; ++i) smoke.Update(200);
    EXPECT_EQ(Live(smoke), 0);
    EXPECT_FALSE(smoke.HasFlag(GameplayEntity::kActive));
    EXPECT_FALSE(smoke.HasFlag(GameplayEntity::kEnabled));
    ASSERT_TRUE(smoke.GetSystem().GetSystem());
    EXPECT_TRUE(smoke.GetSystem().GetSystem()->IsDone());

    // The rebuilt system runs its script afresh: the 0 stored in gActive is not carried over, or
    // nothing would be alive after the next update.
    smoke.Activate(false, nullptr);  // done: rebuilt and enabled again
    EXPECT_FALSE(smoke.GetSystem().GetSystem()->IsDone());
    EXPECT_TRUE(smoke.HasFlag(GameplayEntity::kEnabled) && smoke.HasFlag(GameplayEntity::kActive));
    EXPECT_FALSE(smoke.IsStarted());
    smoke.Update(100);
    EXPECT_GT(Live(smoke), 0);
}

TEST_F(ParticleTextTest, AnEffectThatNeverEmitsStaysActiveAndOneWithoutTheKeyNeverEnds) {
    GameplayParticle silent = Particle(kSilent, true);
    silent.Activate(false, nullptr);
    // 2000 ms with a count of zero throughout: an empty system counts as ended only once it has
    // started.
    for (int i = 0; i < 20; ++i) silent.Update(100);
    EXPECT_FALSE(silent.IsStarted());
    EXPECT_TRUE(silent.HasFlag(GameplayEntity::kActive));

    GameplayParticle smoke = Particle(kBurst, false);
    smoke.Activate(false, nullptr);
    smoke.Update(100);
    smoke.GetSystem().SetScriptNumber("gActive", 0.0);
    // No early stop here, so updates continue after the last particle has died and the effect must
    // still stay active.
    for (int i = 0; i < 10; ++i) smoke.Update(200);
    EXPECT_EQ(Live(smoke), 0);
    EXPECT_TRUE(smoke.HasFlag(GameplayEntity::kActive));
}

TEST_F(ParticleTextTest, ATextIsRenderedWhenItsSceneIsPreparedAndDroppedWhenItUnloads) {
    GameplayText label(lua("{name='sign', startactive=true, text={string='ab', w=40, h=16,"
                           " font={'fonts/test.mvec', 12, {1, 1, 1, 1}}}}"),
                       lua("{fadetime=0}"));
    ASSERT_TRUE(label.GetTextObject());
    label.Activate(false, nullptr);
    // Counts the pixels with a nonzero low 24 bits; the top byte is ignored, so a pixel set only
    // there is not lit.
    auto lit = [&] {
        const auto px = Render([&] { label.Draw(TDrawSpec()); });
        int n = 0;
        for (uint32_t c : px) n += (c & 0xFFFFFFu) != 0;
        return n;
    };
    // The label is already active, so activation alone does not render the text.
    EXPECT_EQ(lit(), 0);  // not rendered yet
    // One step must be enough: true is expected from the first call.
    EXPECT_TRUE(label.CreateCollisionMaskStep());
    EXPECT_EQ(label.GetTextObject()->GetText(), str("ab"));
    // A loose bound, so the test does not depend on the exact glyph shapes.
    EXPECT_GT(lit(), 10);
    label.Unload();
    EXPECT_EQ(lit(), 0);
}

}  // namespace
}  // namespace zvlib::test
