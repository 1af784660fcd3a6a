// The five magics as inventory objects: particles only, held at the
// pointer, and a flight to the hot spot they are used on that rises 100
// pixels on the way, with the trail of the magic's element.

#include <gtest/gtest.h>

#include <string>

#include "core/particles/TLuaParticleSystem.h"
#include "game/play/QLNMagicInventory.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ParticleNodes.h"
#include "lib/visuals/ParticleSystem.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/visuals/BitmapTestSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;
using zvlib::test::CountingCallback;

// Emits one particle per update while "gActive" is 1; each lives 200 ms.
const char kEmitter[] =
    "pLife = Allocate(1)\n"
    "SetNumParticles(100)\n"
    "pLife:Init(0)\n"
    "pLife:Anim(pLife + fAge())\n"
    "Anim(fExpire(fLess(200, pLife)))\n"
    "function Update(seconds) if gActive == 1 and seconds > 0 then CreateParticles(1) end end\n";

// Magics are built from two Lua tables, and time moves only through Tick, so each position in a
// flight can be worked out exactly.
class MagicTest : public zvlib::test::BitmapFixture {
protected:
    // The base set-up comes first because the Lua state L is used right after it. The script is
    // pushed as a ready string, not parsed as a Lua literal, so kEmitter holds real newlines.
    void SetUp() override {
        BitmapFixture::SetUp();
        lua_pushstring(L, std::string(kEmitter).c_str());
        lua_setglobal(L, "gEmit");
    }
    // The same emitter serves every slot except that the fire script begins with the word fire,
    // which lets a test tell by its first four letters that the magic picked the script of its own
    // element.
    std::string Info() {
        return "{ particles = gEmit, particles2 = gEmit, particles3 = gEmit, particleshudgeneric = gEmit, "
               "particleshudearth = gEmit, particleshudair = gEmit, particleshudwater = gEmit, "
               "particleshudfire = 'fire' .. gEmit, particleshudaether = gEmit, soundfadetime = 250 }";
    }
    // The magic of name, resting in the strip at (100, 700), used over 100 ms.
    std::unique_ptr<QLNMagicInventory> Magic(const std::string& name) {
        return std::make_unique<QLNMagicInventory>(
            *Table(Info()), *Table("{ name = '" + name +
                                   "', x = 100, y = 700, timetouse = 100, color = { 0.2, 0.4, 0.6, 1 } }"));
    }
    // The order matters: the clock moves first, the transforms then read the new time, and the
    // particles come last so that the trail takes the position of this frame and not the one
    // before.
    void Tick(uint32_t ms, QLNMagicInventory& m) {
        now += ms;
        zvlib::DeltaTime::Instance()->lastTime = now;
        zvlib::TransformManager::Instance()->Update();
        m.UpdateParticles(ms);
    }
    // As with the button, -1 means no system and 0 means a system with nothing alive.
    static int Live(zvlib::ParticleSystem* p) {
        return p && p->GetSystem() ? p->GetSystem()->GetParticleCount() : -1;
    }
};

TEST_F(MagicTest, AMagicKnowsItsIndexItsColourAndItsFlightScripts) {
    struct Case {
        const char* name;
        int index;
    };
    // The index comes from the exact name. Any other name gives 5, one past the five elements, and
    // so does Magic_fire, since case counts.
    const Case cases[] = {{"magic_earth", 0},  {"magic_air", 1},    {"magic_water", 2}, {"magic_fire", 3},
                          {"magic_aether", 4}, {"magic_spirit", 5}, {"Magic_fire", 5}};
    for (const Case& c : cases) EXPECT_EQ(Magic(c.name)->GetMagicIndex(), c.index) << c.name;
    auto fire = Magic("magic_fire");
    EXPECT_EQ(fire->GetFlightScript(3).Substring(0, 4), str("fire"));
    EXPECT_EQ(fire->GetSoundFadeTime(), 250);
    for (int i = 0; i < 2; ++i) {
        const zvlib::ParticleVector* colour = fire->GetHeldParticles(i)->GetVector("dParColor");
        ASSERT_TRUE(colour);
        // The Lua colour has four numbers, but the particles get three, without the last. The
        // first two held systems receive it and the third doesn't.
        EXPECT_EQ(colour->GetComponentCount(), 3);
        EXPECT_FLOAT_EQ(colour->values[2], 0.6f);
    }
    EXPECT_EQ(fire->GetHeldParticles(2)->GetVector("dParColor"), nullptr);
}

TEST_F(MagicTest, HeldItsParticlesEmitAndLettingGoStopsThemButMovesNothing) {
    auto magic = Magic("magic_water");
    magic->Equip();
    EXPECT_TRUE(magic->GetFlags() & zvlib::GameplayInventory::kHeld);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(magic->GetHeldParticles(i)->GetScriptNumber("gActive"), 1.0);
    // The emitter makes nothing in an update of zero length, so some time has to pass before a
    // particle can be expected.
    Tick(20, *magic);
    EXPECT_GT(Live(magic->GetHeldParticles(0)), 0);
    EXPECT_FALSE(magic->IsFlying());
    CountingCallback back;
    magic->Unequip(&back.record, false);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(magic->GetHeldParticles(i)->GetScriptNumber("gActive"), 0.0);
    // Never used: the flight systems are not touched.
    EXPECT_EQ(magic->GetFlightParticles()->GetSystem(), nullptr);
    // Letting go without a use must not report a landing, neither at once nor after a later tick.
    EXPECT_EQ(back.calls, 0);
    Tick(20, *magic);
    EXPECT_EQ(back.calls, 0);
}

TEST_F(MagicTest, TheFlightRisesAHundredPixelsAcrossThenDropsOntoItsTarget) {
    struct Case {
        const char* what;
        TVec2 target;
    };
    // In the second case the target is the resting place, so x never changes and only the rise and
    // the drop remain to be seen.
    const Case cases[] = {{"to a hot spot", TVec2(400, 300)}, {"back onto itself", TVec2(100, 700)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto magic = Magic("magic_fire");
        magic->Equip();
        CountingCallback landed;
        magic->Use(&landed.record, c.target);
        // Use takes the magic out of the hand at once and marks it used up, well before it lands.
        EXPECT_FALSE(magic->GetFlags() & zvlib::GameplayInventory::kHeld);
        EXPECT_TRUE(magic->GetFlags() & zvlib::GameplayInventory::kUsedUp);
        ASSERT_TRUE(magic->IsFlying());
        EXPECT_EQ(magic->GetFlightParticles()->GetScript().Substring(0, 4), str("fire"));
        EXPECT_EQ(magic->GetFlightTransform().GetX(), 100.0f);
        EXPECT_EQ(magic->GetFlightTransform().GetY(), 700.0f);
        // Runs a frame without passing time, so the ticks that follow are counted from the start
        // of the leg.
        Tick(0, *magic);
        Tick(50, *magic);
        // Halfway through the first leg, x for the hot spot is 100 + 300 / 2 = 250, and y has
        // risen 50 of its 100 pixels, from 700 to 650.
        EXPECT_NEAR(magic->GetFlightTransform().GetX(), 100 + (c.target.x - 100) / 2, 1e-3f);
        EXPECT_NEAR(magic->GetFlightTransform().GetY(), 650.0f, 1e-3f);
        Tick(50, *magic);
        EXPECT_NEAR(magic->GetFlightTransform().GetX(), c.target.x, 1e-3f);
        EXPECT_NEAR(magic->GetFlightTransform().GetY(), 600.0f, 1e-3f);
        // The trail follows the flight.
        EXPECT_EQ(magic->GetFlightParticles()->GetVector("dLocus")->values[1], 600.0f);
        // At 100 ms the magic is above its target but hasn't landed. The timetouse of 100 covers
        // the rise alone, and the drop takes another 100.
        EXPECT_EQ(landed.calls, 0);
        Tick(0, *magic);
        Tick(100, *magic);
        EXPECT_NEAR(magic->GetFlightTransform().GetY(), c.target.y, 1e-3f);
        EXPECT_EQ(landed.calls, 1);
        // Landed: unequipped, the trail dies out and lets its systems go.
        EXPECT_EQ(magic->GetHeldParticles(0)->GetScriptNumber("gActive"), 0.0);
        EXPECT_EQ(magic->GetFlightGeneric()->GetScriptNumber("gActive"), 0.0);
        // These ticks add up to 400 ms, twice the life of a particle, so the trail empties and the
        // flight is over without a second callback.
        for (int i = 0; i < 20; ++i) Tick(20, *magic);
        EXPECT_FALSE(magic->IsFlying());
        EXPECT_EQ(landed.calls, 1);
    }
}

TEST_F(MagicTest, ATrailKeepsItsSystemThroughAFrameThatMakesNoParticle) {
    auto magic = Magic("magic_air");
    magic->Use(nullptr, TVec2(500, 200));
    // An empty system at this point must not be mistaken for a trail that has died out, or the
    // flight would lose its particles before making the first one.
    Tick(0, *magic);  // no time: nothing emitted yet
    EXPECT_EQ(Live(magic->GetFlightParticles()), 0);
    EXPECT_TRUE(magic->IsFlying());
    Tick(20, *magic);
    EXPECT_GT(Live(magic->GetFlightParticles()), 0);
}

TEST_F(MagicTest, AMagicThatIsNoneOfTheFiveFliesWithoutATrail) {
    auto magic = Magic("magic_spirit");
    magic->Equip();
    CountingCallback landed;
    magic->Use(&landed.record, TVec2(300, 300));
    // IsFlying speaks of the trail, not of the motion: it is false here although the transform
    // goes through both legs and the callback still comes.
    EXPECT_FALSE(magic->IsFlying());
    EXPECT_EQ(magic->GetFlightGeneric()->GetSystem(), nullptr);
    Tick(0, *magic);
    Tick(100, *magic);
    EXPECT_NEAR(magic->GetFlightTransform().GetY(), 600.0f, 1e-3f);  // it still flies
    Tick(0, *magic);
    Tick(100, *magic);
    EXPECT_EQ(landed.calls, 1);
}

TEST_F(MagicTest, PausingHoldsTheFlight) {
    auto magic = Magic("magic_earth");
    magic->Use(nullptr, TVec2(300, 700));
    Tick(0, *magic);
    Tick(50, *magic);
    magic->Pause();
    const float x = magic->GetFlightTransform().GetX();
    // 200 ms is more than the 50 left in this leg, so a flight that wasn't held would have reached
    // its end.
    Tick(200, *magic);
    EXPECT_EQ(magic->GetFlightTransform().GetX(), x);
    magic->Resume();
    // The pause doesn't count toward the leg: the 50 ms still owed carry x from halfway, 200, to
    // 300.
    Tick(50, *magic);
    EXPECT_NEAR(magic->GetFlightTransform().GetX(), 300.0f, 1e-3f);
}

// Taken again however it was left (let go with only its visible flag, or
// used up and read back that way with a saved location), a held magic's
// touch shape follows the pointer: it is what tells an area it is there.
TEST_F(MagicTest, AMagicTakenAgainFollowsThePointerHoweverItWasLeft) {
    // The pointer source is a plain function, and C++ allows none inside a function body, so a
    // static member of a local struct serves. Its position is far from the resting place at (100,
    // 700), so a magic that stayed put can't pass.
    struct Pointer {
        static bool At(VO50::TVec2& out) {
            out = VO50::TVec2(321, 123);
            return true;
        }
    };
    zvlib::SetInventoryPointerSource(&Pointer::At);
    for (const uint8_t left :
         {uint8_t(zvlib::GameplayInventory::kVisible), uint8_t(zvlib::GameplayInventory::kUsedUp),
          uint8_t(zvlib::GameplayInventory::kFollowsPointer)}) {
        auto earth = Magic("magic_earth");
        // Replaces the whole set of flags, so two of the three cases start without the follow flag
        // and Equip has to restore it.
        earth->SetFlags(left);
        earth->Equip();
        earth->Update(16);
        const VO50::TDrawSpec& at = earth->GetImageSprite().spec;
        // Row 2 of the matrix holds the translation, x then y.
        EXPECT_EQ(at.matrix.m[2][0], 321.0f) << "left with flags " << int(left);
        EXPECT_EQ(at.matrix.m[2][1], 123.0f) << "left with flags " << int(left);
    }
    // The source is shared beyond this test, so it is taken back here; otherwise later tests would
    // read this fixed position.
    zvlib::SetInventoryPointerSource(nullptr);
}

}  // namespace
}  // namespace velmora::test
