// The game's own particle scripts of the magic tab (assets/fx/magic) run on
// the data their owners give them: each compiles, makes particles when
// switched on and reads every value without a stopped stream.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/particles/TLuaParticleSystem.h"
#include "core/script/lua/TScript.h"
#include "game/magic/JournalMagicBall.h"
#include "game/magic/JournalMagicColor.h"
#include "game/magic/JournalMagicTopGem.h"
#include "game/magic/MagicSides.h"
#include "game/magic/QLNParticleExplodeController.h"
#include "game/magic/QLNParticleSplineController.h"
#include "lib/visuals/ParticleNodes.h"
#include "lib/visuals/ParticleSystem.h"
#include "tests/game/magic/MagicViewTestSupport.h"

namespace velmora::test {
namespace {

using VO50::TDrawSpec;
using VO50::TVec2;

// Gives the tests the real scripts from the source tree, filed under the names the owners ask for,
// without the assets folder in front.
class MagicParticleScripts : public MagicViewFixture {
protected:
    void SetUp() override {
        MagicViewFixture::SetUp();
        for (const char* name : {"flow", "explode", "ball", "selected", "unlock", "topgem"}) {
            const std::string file = std::string("fx/magic/") + name + ".lua";
            const std::string bytes = ReadFile(std::string(ZV_SOURCE_DIR) + "/assets/" + file);
            // A missing or empty script ends SetUp here, and gtest then skips the test body.
            ASSERT_FALSE(bytes.empty()) << file;
            world.files.Add(file, VO50::test::Bytes(bytes.begin(), bytes.end()));
        }
        const std::string mote =
            ReadFile(std::string(ZV_SOURCE_DIR) + "/assets/images/journal/magic/mote.png");
        world.files.Add("images/journal/magic/mote.png", VO50::test::Bytes(mote.begin(), mote.end()));
    }
    // Nothing in the log says a script or a stream failed.
    void ExpectCleanLog() {
        // Plain substring search, so "fail" also catches "failed" and "failure". The offending
        // line is printed with the failure.
        for (const std::string& line : LogLines())
            for (const char* bad : {"stopped", "fail", "compile", "not found", "refused", "did not load"})
                EXPECT_EQ(line.find(bad), std::string::npos) << line;
    }
    // Counts a missing system as 0, so a system that was not made fails the count check instead of
    // crashing the test.
    static int Count(const std::shared_ptr<zvlib::ParticleSystem>& p) {
        return p && p->GetSystem() ? p->GetSystem()->GetParticleCount() : 0;
    }
};

TEST_F(MagicParticleScripts, TheFlowRunsOnTheStretchController) {
    QLNParticleSplineController controller;
    auto stretch = std::make_shared<MagicTileSpline>(TVec2(0, 0), kSideRight, 30.0f);
    // There is no board or MagicFlow here, so the test itself sets the stretch flowing and gives
    // it its highest colour.
    stretch->active = true;
    stretch->colourCountMax = 4;
    controller.AddSplines({stretch});
    controller.PickSpline();
    auto flow = std::make_shared<zvlib::ParticleSystem>("fx/magic/flow.lua", nullptr, false);
    // Order matters: vectors and creators are set before CreateSystem, the controller's functions
    // need the system that call makes, and they are registered before Build.
    flow->AddVector("dAlpha", 1);
    flow->SetVectorComponent("dAlpha", 0, 1.0f);
    flow->Creators()["GetValueFromIndex"] = &zvlib::ParticleGetValueFromIndex::Create;
    flow->Creators()["ClosedCycle"] = &zvlib::ParticleClosedCycle::Create;
    flow->CreateSystem();
    controller.RegisterFunctions(*flow->GetSystem());
    flow->Build(false);
    flow->SetScriptNumber("gActive", 1);
    // 30 frames of 16 ms, 480 ms in all.
    for (int i = 0; i < 30; ++i) flow->GetSystem()->Update(16);
    EXPECT_GT(Count(flow), 3);
    ExpectCleanLog();
}

TEST_F(MagicParticleScripts, TheBurstsRunOnTheExplodeController) {
    // Declared before the particle system and so destroyed after it: the system is given raw
    // pointers to the controller's two functions.
    QLNParticleExplodeController controller;
    auto bursts = std::make_shared<zvlib::ParticleSystem>("fx/magic/explode.lua", nullptr, false);
    for (const char* name : {"dAlpha", "dVelocity", "dMinLife", "dMaxLife"}) bursts->AddVector(name, 1);
    bursts->SetVectorComponent("dAlpha", 0, 1.0f);
    bursts->SetVectorComponent("dVelocity", 0, 120.0f);
    bursts->SetVectorComponent("dMinLife", 0, 300.0f);
    bursts->SetVectorComponent("dMaxLife", 0, 600.0f);
    bursts->Creators()["GetValueFromIndex"] = &zvlib::ParticleGetValueFromIndex::Create;
    bursts->CreateSystem();
    bursts->GetSystem()->AddDataMember("dLocus", controller.positionFunction.get());
    bursts->GetSystem()->AddDataMember("dColor", controller.colorFunction.get());
    bursts->Build(false);
    // One burst with a colour and one without, so the colour function has to answer for both.
    controller.Add(TVec2(10, 10), 2);
    controller.Add(TVec2(50, 10), kNoColour);
    for (int i = 0; i < 3; ++i) {
        // Goes before each Update, to tell the system how much the controller has waiting. Nothing
        // here clears the positions, yet they must be gone after three frames: a burst is used up,
        // not repeated every frame.
        controller.SetActiveCount(*bursts->GetSystem());
        bursts->GetSystem()->Update(16);
    }
    EXPECT_GT(Count(bursts), 20);
    EXPECT_TRUE(controller.positions.empty());
    ExpectCleanLog();
}

TEST_F(MagicParticleScripts, TheBallTrailsAndBursts) {
    JournalMagicBall prototype(
        Table("{ splinemovetime = 100, particle = 'fx/magic/ball.lua', color = { color_0 = { 0, 1, 0, 1 },"
              " color_1 = { 1, 1, 1, 1 }, color_2 = { 0, 0, 1, 1 }, color_3 = { 1, 0, 0, 1 }, color_4 = { 1, "
              "0, 1, 1 },"
              " color_5 = { 1, 1, 1, 1 } } }"));
    // The copy is started, not the prototype, so the trail also shows that the script's name came
    // over with it.
    JournalBallPtr ball = JournalMagicBall::CopyOf(prototype);
    ball->Start(TVec2(0, 0));
    for (int i = 0; i < 10; ++i) ball->Update(16, TDrawSpec());
    // Taken after 160 ms, as the base for the burst: with a trail of 4 particles, the count after
    // Explode must be at least 35.
    const int trail = Count(ball->particles);
    EXPECT_GT(trail, 3);
    ball->Explode();
    // Emission stops before the next Update, so the extra particles counted there come from the
    // burst, not from a longer trail.
    ball->StopEmitting();
    ball->Update(16, TDrawSpec());
    EXPECT_GT(Count(ball->particles), trail + 30);
    // Runs until the ball reports itself finished; the bound of 80 frames, 1280 ms, keeps a ball
    // that never finishes from hanging the test.
    for (int i = 0; i < 80 && !ball->finished; ++i) ball->Update(16, TDrawSpec());
    EXPECT_TRUE(ball->finished);
    ExpectCleanLog();
}

TEST_F(MagicParticleScripts, TheColourButtonsAndTopGemsSparkle) {
    JournalMagicColor colour(Table("{ selectedparticles = 'fx/magic/selected.lua', lockparticles = "
                                   "'fx/magic/unlock.lua', lockfalltime = 200 }"),
                             3);
    colour.Unlock(nullptr);
    colour.Select();
    for (int i = 0; i < 10; ++i) {
        Frame(16);
        colour.Update(16, TDrawSpec());
    }
    // Counted at 160 ms, inside the 200 ms given as lockfalltime. The 20 frames that follow bring
    // the total to 480 ms, well past it, and by then the button must be unlocked.
    EXPECT_GT(Count(colour.lockParticles), 3);
    for (int i = 0; i < 20; ++i) {
        Frame(16);
        colour.Update(16, TDrawSpec());
    }
    EXPECT_FALSE(colour.locked);
    EXPECT_GT(Count(colour.selectedParticles), 2);

    JournalMagicTopGem gem(Table("{ particles = 'fx/magic/topgem.lua' }"), 0);
    gem.Show(false);
    for (int i = 0; i < 60; ++i) gem.Update(16, TDrawSpec());
    EXPECT_GT(Count(gem.particles), 2);
    // Checked last, so it covers the selected, unlock and topgem scripts together.
    ExpectCleanLog();
}

}  // namespace
}  // namespace velmora::test
