// The scene sounds' default audio: the library's audio manager, whose
// channels report the end of a tracked playback once, and only when the
// sound played out (or could not play).

#include <gtest/gtest.h>

#include "lib/adventure/GameplayAudio.h"
#include "lib/adventure/GameplaySound.h"
#include "tests/lib/AudioTestSupport.h"

namespace zvlib::test {
namespace {

class ManagerAudioTest : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        AddSound(1, 200);
        Make("2,bell,1,ghost,2");
        ASSERT_EQ(GetGameplayAudio()->Load("bell"), 1u);
    }
    // Ends told so far, with the frame time of each.
    std::vector<uint32_t> ends;
    std::function<void()> Recorder() {
        return [this] { ends.push_back(Now() - kStart); };
    }
};

TEST_F(ManagerAudioTest, ATrackedPlaybackReportsItsEndOnceWhenTheSoundHasPlayedOut) {
    AudioPlayTracked(1, Recorder());
    EXPECT_EQ(Audio().GetHandleState(1), AudioManager::kPlaying);
    RunTo(190);
    EXPECT_TRUE(ends.empty());
    RunTo(400);
    EXPECT_EQ(ends, (std::vector<uint32_t>{200}));
    EXPECT_EQ(Channel(1), nullptr);  // the channel is gone with its end
}

TEST_F(ManagerAudioTest, TwoPlaybacksReportEachTheirOwnEnd) {
    AudioPlayTracked(1, Recorder());
    RunTo(100);
    AudioPlayTracked(1, Recorder());
    RunTo(500);
    EXPECT_EQ(ends, (std::vector<uint32_t>{200, 300}));
}

TEST_F(ManagerAudioTest, StoppedOrReleasedPlaybacksReportNothing) {
    AudioPlayTracked(1, Recorder());
    RunTo(50);
    AudioStop(1);
    EXPECT_EQ(Audio().GetHandleState(1), AudioManager::kStopped);
    AudioPlayTracked(1, Recorder());
    RunTo(100);
    AudioRelease(1);
    RunTo(400);
    EXPECT_TRUE(ends.empty());
}

TEST_F(ManagerAudioTest, ASoundThatCannotPlayReportsAtTheNextUpdateAndAnUnloadedOneNever) {
    ASSERT_EQ(GetGameplayAudio()->Load("ghost"), 2u);  // listed, but no file
    AudioPlayTracked(2, Recorder());
    AudioPlayTracked(7, Recorder());  // never loaded: refused and logged
    RunTo(10);
    EXPECT_EQ(ends, (std::vector<uint32_t>{10}));
    RunTo(300);
    EXPECT_EQ(ends.size(), 1u);
}

// A scene sound over the audio manager: one frame of ms for the sound, then
// for the manager.
class SceneSoundAudioTest : public ManagerAudioTest {
protected:
    void Frame(GameplaySound& sound, uint32_t ms = 10) {
        sound.Update(ms);
        At(Now() - kStart + ms);
    }
    void FramesTo(GameplaySound& sound, uint32_t ms) {
        while (Now() - kStart < ms) Frame(sound);
    }
};

TEST_F(SceneSoundAudioTest, AOneShotIsActiveUntilItsSoundHasPlayedOut) {
    GameplaySound bell(*Table("{name='bell', sounds={'bell'}, initialdelay=100}"));
    bell.Activate(true, nullptr);
    FramesTo(bell, 100);  // played at the frame that ends the delay
    EXPECT_EQ(Audio().GetHandleState(1), AudioManager::kPlaying);
    FramesTo(bell, 280);
    EXPECT_TRUE(bell.HasFlag(GameplayEntity::kActive));
    FramesTo(bell, 300);
    EXPECT_FALSE(bell.HasFlag(GameplayEntity::kActive));
    FramesTo(bell, 1000);
    EXPECT_EQ(Audio().GetHandleState(1), AudioManager::kStopped);  // played once
}

TEST_F(SceneSoundAudioTest, ALoopPlaysAgainAfterItsDelayAndStaysActive) {
    GameplaySound wind(*Table("{name='wind', sounds={'bell'}, loop=true, delay=100}"));
    wind.Activate(false, nullptr);
    FramesTo(wind, 100);
    EXPECT_EQ(Audio().GetHandleState(1), AudioManager::kPlaying);
    FramesTo(wind, 320);  // 200 ms of sound, then a pause of 100
    EXPECT_NE(Audio().GetHandleState(1), AudioManager::kPlaying);
    FramesTo(wind, 450);
    EXPECT_TRUE(wind.HasFlag(GameplayEntity::kActive));
    EXPECT_EQ(Audio().GetHandleState(1), AudioManager::kPlaying);
    wind.Deactivate(false, nullptr);
    EXPECT_EQ(Audio().GetHandleState(1), AudioManager::kStopped);
    EXPECT_FALSE(wind.HasFlag(GameplayEntity::kActive));
}

}  // namespace
}  // namespace zvlib::test
