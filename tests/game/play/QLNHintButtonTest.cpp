// The game's button: the pulse of its images that an owner starts and
// stops, and the particles that run while the pointer rolls over it.

#include <gtest/gtest.h>

#include <string>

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

class HintButtonTest : public HudFixture {
protected:
    QLNHintButton* Make(const std::string& keys) {
        EXPECT_EQ(
            Exec("PushModal('b'); MakeDialog { HintButton { name = 'gem', x = 10, y = 10, w = 64, h = 64, " +
                 keys + " } }"),
            "");
        TModalWindow* top = manager->GetTopModal();
        return top ? dynamic_cast<QLNHintButton*>(top->FindChild("gem", -1)) : nullptr;
    }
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
    EXPECT_EQ(b->GetPulseAlpha(), 0.0f);
    b->StartPulse();
    b->StartPulse();  // pulsing already: nothing more
    EXPECT_EQ(zvlib::TransformManager::Instance()->GetSequenceCount(&b->GetPulseTransform()), 1u);
    float lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < 30; ++i) {
        Run(1);
        // The images take the pulse at the button's update (after the tween
        // of the frame before).
        EXPECT_EQ(b->GetImageAlpha(0), b->GetImageAlpha(1));
        lowest = std::min(lowest, b->GetImageAlpha(0));
        highest = std::max(highest, b->GetImageAlpha(0));
    }
    EXPECT_NEAR(lowest, 0.25f, 0.02f);
    EXPECT_NEAR(highest, 0.75f, 0.02f);
    b->StopPulse();
    EXPECT_FALSE(b->IsPulsing());
    EXPECT_EQ(b->GetImageAlpha(0), 0.0f);
    EXPECT_EQ(zvlib::TransformManager::Instance()->GetSequenceCount(&b->GetPulseTransform()), 0u);
    Run(5);
    EXPECT_EQ(b->GetImageAlpha(1), 0.0f);  // the owner shows them again, not the button
}

TEST_F(HintButtonTest, StoppingAButtonThatDoesNotPulseStillClearsItsImages) {
    QLNHintButton* b = Make("images = { { image = 'glow.png' } }");
    ASSERT_TRUE(b) << Log();
    EXPECT_EQ(b->GetImageAlpha(0), 1.0f);
    b->StopPulse();
    EXPECT_EQ(b->GetImageAlpha(0), 0.0f);
}

TEST_F(HintButtonTest, ParticlesRunWhileThePointerRollsOverAndAreBuiltAgainEachTime) {
    ASSERT_EQ(Exec(std::string("gSparks = \"") + kSparks + "\""), "");
    QLNHintButton* b = Make("particles = { location = { x = 12.9, y = -3.7 }, particlescript = gSparks }");
    ASSERT_TRUE(b) << Log();
    ASSERT_TRUE(b->GetParticles());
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
    EXPECT_EQ(b->GetParticles()->GetScriptNumber("gActive"), 0.0);
    EXPECT_GT(Live(b), 0);  // those in the air live on
    Run(60);
    EXPECT_EQ(Live(b), 0);

    b->OnMouseMove(TPoint(5, 5));
    Run(1);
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
    Run(3);
    b->StartPulse();
    Run(3);
    b->SetFlags(b->GetFlags() & ~uint32_t(kWindowVisible));
    const float alpha = b->GetImageAlpha(0);
    const int live = Live(b);
    Run(5);
    EXPECT_EQ(b->GetImageAlpha(0), alpha);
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
    EXPECT_EQ(b->GetPulseAlpha(), held);
    b->Resume();
    Run(2);
    EXPECT_NE(b->GetPulseAlpha(), held);
}

}  // namespace
}  // namespace velmora::test
