// Scene sounds over the audio manager and the sound engine's rig: played
// only when asked or looping, after their delays; a one-shot is active until
// its sound has played out, a loop plays again after its delay; the scene
// pauses and resumes them.

#include <gtest/gtest.h>

#include "lib/adventure/GameplaySound.h"
#include "lib/audio/SoundEffect.h"
#include "tests/core/foundation/support/FakeAssets.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/audio/AudioTestSupport.h"

namespace zvlib::test {
namespace {

// Two 200 ms sounds. One frame of ms: the sound counts down, then the
// audio manager updates.
class SceneSoundTest : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        AddSound(1, 200);
        AddSound(2, 200);
        Make("2,bell,1,wind,2");
    }
    void Frame(GameplaySound& sound, uint32_t ms = 10) {
        sound.Update(ms);
        At(Now() - kStart + ms);
    }
    void FramesTo(GameplaySound& sound, uint32_t ms) {
        while (Now() - kStart < ms) Frame(sound);
    }
    int State(const char* name) { return Audio().GetHandleState(Audio().GetId(name)); }
};

TEST_F(SceneSoundTest, AOneShotPlaysOnlyWhenAskedAndIsActiveUntilItHasPlayedOut) {
    GameplaySound bell(*Table("{name='bell', sounds={'bell'}, delay=40, initialdelay=60}"));
    CountingCallback cb;
    bell.Activate(false, &cb.record);  // neither plays nor stays active
    EXPECT_FALSE(bell.HasFlag(GameplayEntity::kActive));
    EXPECT_EQ(cb.calls, 0);
    Frame(bell);
    EXPECT_EQ(cb.calls, 1);  // answered at the next update
    FramesTo(bell, 500);
    EXPECT_EQ(State("bell"), 0);  // never even loaded

    bell.Activate(true, nullptr);
    EXPECT_TRUE(bell.HasFlag(GameplayEntity::kActive));
    FramesTo(bell, 590);
    EXPECT_EQ(State("bell"), 0);
    FramesTo(bell, 600);  // played at the frame that ends the delays
    EXPECT_EQ(State("bell"), AudioManager::kPlaying);
    FramesTo(bell, 780);
    EXPECT_TRUE(bell.HasFlag(GameplayEntity::kActive));
    FramesTo(bell, 800);
    EXPECT_FALSE(bell.HasFlag(GameplayEntity::kActive));
    EXPECT_TRUE(bell.HasPlayedThrough());
    FramesTo(bell, 1500);
    EXPECT_EQ(State("bell"), AudioManager::kStopped);  // played once
}

TEST_F(SceneSoundTest, ALoopStartsWithoutBeingAskedAndPlaysAgainAfterItsDelay) {
    GameplaySound wind(*Table("{name='wind', sounds={'wind'}, loop=true, delay=100}"));
    wind.Activate(false, nullptr);
    EXPECT_TRUE(wind.HasFlag(GameplayEntity::kActive));
    FramesTo(wind, 100);
    EXPECT_EQ(State("wind"), AudioManager::kPlaying);
    EXPECT_EQ(wind.GetEffect().GetPlaybackCount(), 1u);
    FramesTo(wind, 300);  // the sound has ended: the next is 100 ms away
    EXPECT_EQ(wind.GetEffect().GetPlaybackCount(), 0u);
    EXPECT_GT(wind.GetEffect().GetCountdown(), 0);
    EXPECT_FALSE(wind.HasPlayedThrough());
    FramesTo(wind, 450);
    EXPECT_EQ(wind.GetEffect().GetPlaybackCount(), 1u);
    EXPECT_TRUE(wind.HasFlag(GameplayEntity::kActive));
    wind.Deactivate(false, nullptr);
    EXPECT_EQ(State("wind"), AudioManager::kStopped);
    EXPECT_FALSE(wind.HasFlag(GameplayEntity::kActive));
}

TEST_F(SceneSoundTest, ASoundNameTheSoundListDoesNotHaveIsLoggedAndPlaysNothing) {
    VO50::test::AssetLogCapture log;
    GameplaySound gong(*Table("{name='gong', sounds={'gong'}}"));
    gong.Activate(true, nullptr);
    FramesTo(gong, 100);
    EXPECT_EQ(Audio().GetId("gong"), 0);
    EXPECT_TRUE(log.Contains("Sound 'gong' is not in the sound list audio/snd.txt; nothing plays for it"));
    EXPECT_EQ(State("bell"), 0);
}

TEST_F(SceneSoundTest, PauseAndResumeHoldTheSoundThatPlays) {
    GameplaySound bell(*Table("{name='bell', sounds={'bell'}}"));
    bell.Activate(true, nullptr);
    FramesTo(bell, 50);
    bell.Pause();
    EXPECT_EQ(State("bell"), AudioManager::kPaused);
    FramesTo(bell, 1000);
    EXPECT_TRUE(bell.HasFlag(GameplayEntity::kActive));  // held, not ended
    bell.Resume();
    EXPECT_EQ(State("bell"), AudioManager::kPlaying);
    FramesTo(bell, 1200);
    EXPECT_FALSE(bell.HasFlag(GameplayEntity::kActive));
}

TEST_F(SceneSoundTest, UnloadEndsThePlaybackWithoutReportingAnEnd) {
    GameplaySound bell(*Table("{name='bell', sounds={'bell'}}"));
    bell.Activate(true, nullptr);
    FramesTo(bell, 50);
    bell.Unload();
    EXPECT_EQ(State("bell"), 0);
    FramesTo(bell, 500);
    EXPECT_TRUE(bell.HasFlag(GameplayEntity::kActive));
    EXPECT_TRUE(bell.HasPlayedThrough());
}

}  // namespace
}  // namespace zvlib::test
