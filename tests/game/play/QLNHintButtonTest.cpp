// The game's button: the pulse of its images that an owner starts and
// stops, and the particles that run while the pointer rolls over it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/particles/TLuaParticleSystem.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ParticleSystem.h"
#include "tests/game/play/PlayTestSupport.h"

namespace velmora::test {
namespace {

// One particle per update while "gActive" is set, at dLocus; each lives a
// second.
const char kSparks[] =
    "pLife = Allocate(1)\\n"
    "SetNumParticles(100)\\n"
    "pPosition:Init(dLocus)\\n"
    "pLife:Init(0)\\n"
    "pLife:Anim(pLife + fTimeScale(1))\\n"
    "Anim(fExpire(fLess(1, pLife)))\\n"
    "function Update(seconds) if gActive == 1 then CreateParticles(1) end end\\n";

// Every test here makes its button through Make and asserts the result before using it. Live reads
// the particle count, in which -1 and 0 mean different things.
class HintButtonTest : public HudFixture {
protected:
    // Pastes keys into the Lua table after the fixed name and rectangle, so a test passes the
    // inside of a table constructor without outer braces. The script check is an EXPECT, because
    // gtest's ASSERT macros return without a value and can't stand in a function that returns one;
    // a failed script therefore shows up as a failure here and, at the caller, as a null button.
    QLNHintButton* Make(const std::string& keys) {
        EXPECT_EQ(
            Exec("PushModal('b'); MakeDialog { HintButton { name = 'gem', x = 10, y = 10, w = 64, h = 64, " +
                 keys + " } }"),
            "");
        // Null comes back when there is no modal window, no child of that name, or a child of
        // another type, since dynamic_cast gives null in the last two cases.
        TModalWindow* top = manager->GetTopModal();
        return top ? dynamic_cast<QLNHintButton*>(top->FindChild("gem", -1)) : nullptr;
    }
    // Returns -1 while the button has no particles or their system isn't built yet, and 0 when a
    // built system has nothing alive. The tests need the two apart: -1 before a first roll-over, 0
    // after the sparks have died out.
    static int Live(QLNHintButton* b) {
        const auto system = b->GetParticles() ? b->GetParticles()->GetSystem() : nullptr;
        return system ? system->GetParticleCount() : -1;
    }
};

TEST_F(HintButtonTest, ThePulseSwingsTheImagesBetweenItsBoundsUntilItIsStopped) {
    QLNHintButton* b = Make(
        "images = { { image = 'glow.png' }, { image = 'ring.png' } }, imagepulsetime = 100, imagepulsemin = "
        "0.25, "
        "imagepulsemax = 0.75");
    ASSERT_TRUE(b) << Log();
    ASSERT_EQ(b->GetImageCount(), 2u);
    // Until the pulse starts its value is 0, which lies below the lower bound of 0.25.
    EXPECT_EQ(b->GetPulseAlpha(), 0.0f);
    b->StartPulse();
    b->StartPulse();  // pulsing already: nothing more
    // Sequences are counted by the transform they drive. A second StartPulse that wasn't ignored
    // would put two on the same transform, and they would both write its alpha.
    EXPECT_EQ(zvlib::TransformManager::Instance()->GetSequenceCount(&b->GetPulseTransform()), 1u);
    // Both begin at the far end of the alpha range, so the first sample replaces them whatever it
    // is.
    float lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < 30; ++i) {
        Run(1);
        // The images take the pulse at the button's update (after the tween
        // of the frame before).
        EXPECT_EQ(b->GetImageAlpha(0), b->GetImageAlpha(1));
        lowest = std::min(lowest, b->GetImageAlpha(0));
        highest = std::max(highest, b->GetImageAlpha(0));
    }
    // Frames sample the tween at separate moments and can miss its exact turning point, hence the
    // tolerance of 0.02.
    EXPECT_NEAR(lowest, 0.25f, 0.02f);
    EXPECT_NEAR(highest, 0.75f, 0.02f);
    b->StopPulse();
    EXPECT_FALSE(b->IsPulsing());
    // Read with no frame run in between: StopPulse itself must clear the images and not leave it
    // to the next update.
    EXPECT_EQ(b->GetImageAlpha(0), 0.0f);
    EXPECT_EQ(zvlib::TransformManager::Instance()->GetSequenceCount(&b->GetPulseTransform()), 0u);
    Run(5);
    EXPECT_EQ(b->GetImageAlpha(1), 0.0f);  // the owner shows them again, not the button
}

// The clearing doesn't depend on a running pulse. An image starts fully shown at 1.0, so an owner
// that stops an idle button hides its images as well.
TEST_F(HintButtonTest, StoppingAButtonThatDoesNotPulseStillClearsItsImages) {
    QLNHintButton* b = Make("images = { { image = 'glow.png' } }");
    ASSERT_TRUE(b) << Log();
    EXPECT_EQ(b->GetImageAlpha(0), 1.0f);
    b->StopPulse();
    EXPECT_EQ(b->GetImageAlpha(0), 0.0f);
}

TEST_F(HintButtonTest, ParticlesRunWhileThePointerRollsOverAndAreBuiltAgainEachTime) {
    // kSparks holds a backslash and an n where its lines end, because a double-quoted Lua string
    // can't contain a bare line break. Lua turns each pair into a newline while reading this
    // assignment.
    ASSERT_EQ(Exec(std::string("gSparks = \"") + kSparks + "\""), "");
    QLNHintButton* b = Make("particles = { location = { x = 12.9, y = -3.7 }, particlescript = gSparks }");
    ASSERT_TRUE(b) << Log();
    ASSERT_TRUE(b->GetParticles());
    // The fractions are cut off toward zero: 12.9 becomes 12 and -3.7 becomes -3, where rounding
    // down would give -4.
    EXPECT_EQ(b->GetParticleLocation(), TPoint(12, -3));
    EXPECT_EQ(Live(b), -1);  // not built before a roll-over
    Run(3);
    EXPECT_EQ(Live(b), -1);

    b->OnMouseMove(TPoint(5, 5));
    Run(1);
    EXPECT_TRUE(b->AreParticlesOn());
    EXPECT_EQ(b->GetParticles()->GetScriptNumber("gActive"), 1.0);
    Run(4);
    const int rolled = Live(b);
    EXPECT_GT(rolled, 0);

    b->OnMouseLeave();
    Run(1);
    EXPECT_FALSE(b->AreParticlesOn());
    // Rolling off sets the script's variable to 0, which stops CreateParticles in its Update but
    // leaves the expiry running. That is why particles remain just after the leave and are gone
    // once their second of life has passed.
    EXPECT_EQ(b->GetParticles()->GetScriptNumber("gActive"), 0.0);
    EXPECT_GT(Live(b), 0);  // those in the air live on
    Run(60);
    EXPECT_EQ(Live(b), 0);

    b->OnMouseMove(TPoint(5, 5));
    Run(1);
    // The second roll-over has to set the variable again, as it was 0 when the pointer left.
    EXPECT_EQ(b->GetParticles()->GetScriptNumber("gActive"), 1.0);
    Run(2);
    EXPECT_GT(Live(b), 0);
}

TEST_F(HintButtonTest, AButtonWithoutParticlesOnlyRollsOver) {
    QLNHintButton* b = Make("imagepulsetime = 100");
    ASSERT_TRUE(b) << Log();
    b->OnMouseMove(TPoint(5, 5));
    Run(2);
    EXPECT_EQ(b->GetButtonState(), TButton::kRollover);
    // GetParticles is null for a button made without a particles table, so roll-over handling has
    // to work without one.
    EXPECT_EQ(b->GetParticles(), nullptr);
    EXPECT_FALSE(b->AreParticlesOn());
}

TEST_F(HintButtonTest, AButtonNotShownKeepsItsImagesAndItsParticlesStill) {
    ASSERT_EQ(Exec(std::string("gSparks = \"") + kSparks + "\""), "");
    QLNHintButton* b = Make(
        "images = { { image = 'glow.png' } }, imagepulsetime = 100, imagepulsemin = 0.1, "
        "imagepulsemax = 0.9, particles = { particlescript = gSparks }");
    ASSERT_TRUE(b) << Log();
    b->OnMouseMove(TPoint(5, 5));
    // Particles and pulse are both under way before the button is hidden, so there is something in
    // motion to hold still.
    Run(3);
    b->StartPulse();
    Run(3);
    // Clears the visible bit alone and leaves the other flags as they were.
    b->SetFlags(b->GetFlags() & ~uint32_t(kWindowVisible));
    const float alpha = b->GetImageAlpha(0);
    const int live = Live(b);
    Run(5);
    EXPECT_EQ(b->GetImageAlpha(0), alpha);
    // The script makes one particle per update, so a hidden button that still updated its
    // particles would raise this count.
    EXPECT_EQ(Live(b), live);
}

TEST_F(HintButtonTest, PausingHoldsThePulse) {
    QLNHintButton* b = Make(
        "images = { { image = 'glow.png' } }, imagepulsetime = 200, imagepulsemin = 0, "
        "imagepulsemax = 1");
    ASSERT_TRUE(b) << Log();
    b->StartPulse();
    Run(4);
    b->Pause();
    EXPECT_TRUE(b->IsPaused());
    const float held = b->GetPulseAlpha();
    Run(5);
    // An exact comparison is right here, since a held pulse must not be written at all during the
    // five frames.
    EXPECT_EQ(b->GetPulseAlpha(), held);
    b->Resume();
    Run(2);
    EXPECT_NE(b->GetPulseAlpha(), held);
}

// A button's sparkles are left alone once rolled off and died out; what the
// player sees of them frame by frame is what sparkles updated every frame
// show: as many alive after each frame, through roll-overs, roll-offs and
// long rests between them.
TEST_F(HintButtonTest, IdleSparklesShowFrameByFrameWhatSparklesUpdatedEveryFrameShow) {
    // Real line breaks are fine in this script because Make receives it inside a [==[ ]==] long
    // bracket, which needs no escapes. Each sparkle expires after an age of 500.
    const std::string sparkle = R"lua(
pAge = Allocate(1)
SetNumParticles(60)
pPosition:Init(dLocus + f2dRadius(26))
pAge:Anim(pAge + fAge())
Anim(fExpire(fLess(500, pAge)))
local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(26, seconds * 1000)) end
end
)lua";
    QLNHintButton* b =
        Make("particles = { location = { x = 0, y = 0 }, particlescript = [==[" + sparkle + "]==] }");
    ASSERT_TRUE(b) << Log();
    // Stays null until the first roll-over, and expected then records -1, the same value Live
    // gives for a system not yet built.
    std::unique_ptr<zvlib::ParticleSystem> reference;
    std::vector<int> counts, expected;
    bool over = false;
    // The rests differ in length on purpose: after 2 frames off, sparkles can still be in the air
    // when the next roll-over comes, while 90 frames let them all die.
    for (const auto& [on, frames] : std::vector<std::pair<bool, int>>{
             {true, 20}, {false, 40}, {true, 7}, {false, 2}, {true, 10}, {false, 90}, {true, 30}}) {
        for (int f = 0; f < frames; ++f) {
            // Pointer events are sent when the state changes, not on each frame, so a stretch of
            // 20 frames over the button brings one OnMouseMove.
            if (on && !over) {
                b->OnMouseMove(TPoint(5, 5));
                // Each roll-over builds the button's system afresh.
                reference = std::make_unique<zvlib::ParticleSystem>(sparkle.c_str(), nullptr, false);
                // The script reads dLocus while it is being built, so the vector must be added
                // before Build.
                reference->AddVector("dLocus", 2);
                reference->Build(true);
            } else if (!on && over) {
                b->OnMouseLeave();
            }
            over = on;
            Run(1);
            if (reference) {
                // The button's frame has already run, so Clock().delta is the step it just used
                // and both systems advance by the same time. The variable is set before Update
                // because the script tests it there.
                reference->SetScriptNumber("gActive", on ? 1.0 : 0.0);
                reference->GetSystem()->Update(Clock().delta);
            }
            counts.push_back(Live(b));
            expected.push_back(reference ? reference->GetSystem()->GetParticleCount() : -1);
        }
    }
    EXPECT_EQ(counts, expected);
    // Index 168 is the last frame of the 90-frame rest, which begins at 20 + 40 + 7 + 2 + 10 = 79.
    EXPECT_EQ(counts[20 + 40 + 7 + 2 + 10 + 89], 0);  // died out in the long rest
    EXPECT_GT(counts.back(), 0);
}

}  // namespace
}  // namespace velmora::test
