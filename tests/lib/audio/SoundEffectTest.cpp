/*
 * Checks SoundEffect, built from Lua descriptions, against the real AudioManager on a hand-moved
 * clock. Start sets a countdown, Update runs it down and plays a sound, and the end of that sound
 * comes back through the audio manager's update, where it sets the next countdown of a loop or
 * tells the done callback. Tests of timing therefore step both sides together with Frame, while
 * the others call the effect directly. The last test reaches an effect through the bitmap sound
 * factory.
 */
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/TMersenneTwister.h"
#include "lib/audio/AudioManager.h"
#include "lib/audio/BitmapSound.h"
#include "lib/audio/SoundEffect.h"
#include "lib/frame/CreateShared.h"
#include "tests/lib/audio/AudioTestSupport.h"

namespace zvlib::test {
namespace {

// Three 200 ms sounds and one without a file.
class SoundEffectTest : public AudioFixture {
protected:
    // The id of ghost is in the list, but no sound is added for it, so the name resolves and
    // playing it fails.
    void SetUp() override {
        AudioFixture::SetUp();
        for (int id = 1; id <= 3; ++id) AddSound(id, 200);
        Make("4,a,1,b,2,c,3,ghost,4");
    }
    std::shared_ptr<SoundEffect> Effect(const std::string& description) {
        return CreateShared<SoundEffect>(*Table(description));
    }
    // One frame of ms: the effect counts down, then the audio manager updates.
    void Frame(SoundEffect& effect, uint32_t ms = 10) {
        // The effect goes first, so a countdown set by a sound's end during the audio update is
        // acted on in the next frame, not in the same one.
        effect.Update(int(ms));
        At(Now() - kStart + ms);
    }
    int State(const char* name) { return Audio().GetHandleState(Audio().GetId(name)); }
};

TEST_F(SoundEffectTest, TheDescriptionIsRead) {
    auto effect = Effect(
        "{ name = 'wind', loop = true, delay = 500.9, initialdelay = 1000, groupid = 3, playorder = 'linear',"
        "  sounds = { 'a', 'b?volume=0.5' } }");
    EXPECT_EQ(effect->GetName(), str("wind"));
    EXPECT_TRUE(effect->IsLooping());
    EXPECT_EQ(effect->GetOrder(), SoundEffect::kLinear);
    ASSERT_EQ(effect->GetSounds().size(), 2u);
    EXPECT_EQ(effect->GetSounds()[0], str("a?group=3"));
    EXPECT_EQ(effect->GetSounds()[1], str("b?volume=0.5group=3"));
    effect->Load();
    EXPECT_EQ(Audio().GetEntry(2)->group, 3);
    EXPECT_FLOAT_EQ(Audio().GetEntry(2)->volume, 0.5f);
    effect->Start(nullptr);
    // Start adds both delays, 1000 and 500.9, and the countdown holds whole milliseconds: 1500.
    EXPECT_EQ(effect->GetCountdown(), 1500);
}

// The error is logged when the effect is built. Play must then do nothing, which the loaded count
// of 0 shows.
TEST_F(SoundEffectTest, WithoutSoundsTheGameIsToldToQuit) {
    auto effect = Effect("{ name = 'x' }");
    EXPECT_TRUE(LogHas("ERROR:No sound files for SoundEffect   FILE:soundeffect LINE:31")) << rig.files.Log();
    effect->Play();
    EXPECT_EQ(Audio().GetLoadedCount(), 0u);
}

TEST_F(SoundEffectTest, TheDelaysAddUpBeforeTheFirstSound) {
    auto effect = Effect("{ delay = 500, initialdelay = 1000, sounds = { 'a' } }");
    effect->Start(nullptr);
    effect->Update(600);
    EXPECT_EQ(State("a"), 0);  // not even loaded yet
    // The countdown went from 1500 to 900 in the first update, and this one brings it to exactly
    // 0, which is enough to play. Afterwards it rests at -1, meaning that nothing is pending,
    // while 0 means play at the next update.
    effect->Update(900);
    EXPECT_EQ(State("a"), AudioManager::kPlaying);
    EXPECT_EQ(effect->GetCountdown(), -1);
}

// Play sounds at once and leaves the countdown alone, while Start sets it to 500. Stop ends the
// sound and clears the current handle but not the countdown, so the effect is heard again 500 ms
// later.
TEST_F(SoundEffectTest, StopLeavesAPendingCountdown) {
    auto effect = Effect("{ delay = 500, sounds = { 'a' } }");
    effect->Play();
    effect->Start(nullptr);
    effect->Stop();
    EXPECT_EQ(State("a"), AudioManager::kStopped);
    EXPECT_EQ(effect->GetCurrent(), 0);
    effect->Update(500);
    EXPECT_EQ(State("a"), AudioManager::kPlaying);
}

// The handles equal the positions in the table here, because the sounds load in that order into an
// empty manager. After the third sound the order wraps to the first.
TEST_F(SoundEffectTest, LinearOrderPlaysTheTableInTurn) {
    auto effect = Effect("{ playorder = 'linear', sounds = { 'a', 'b', 'c' } }");
    std::vector<int> played;
    for (int i = 0; i < 5; ++i) {
        effect->Play();
        played.push_back(effect->GetCurrent());
    }
    EXPECT_EQ(played, (std::vector<int>{1, 2, 3, 1, 2}));
}

// Each effect has to own a generator with the default start, since the two are played in turns and
// a shared one would split the sequence between them. The reference repeats the choice: a draw of
// 0.5 gives 1 + int(1.5), which is handle 2.
TEST_F(SoundEffectTest, RandomOrderIsTheSameOnEveryRun) {
    const std::string description = "{ sounds = { 'a', 'b', 'c' } }";
    auto first = Effect(description);
    auto second = Effect(description);
    VO50::TMersenneTwister reference;
    std::vector<int> want, one, two;
    for (int i = 0; i < 24; ++i) {
        want.push_back(1 + int(reference.NextDouble() * 3.0));
        first->Play();
        second->Play();
        one.push_back(first->GetCurrent());
        two.push_back(second->GetCurrent());
    }
    EXPECT_EQ(one, want);
    EXPECT_EQ(two, want);
    // Every sound comes up.
    for (int h : {1, 2, 3}) EXPECT_NE(std::find(want.begin(), want.end(), h), want.end()) << h;
}

TEST_F(SoundEffectTest, ALoopPlaysAgainAfterItsDelay) {
    auto effect = Effect("{ loop = true, sounds = { 'a' } }");
    effect->Start(nullptr);
    Frame(*effect);  // plays at 0
    ASSERT_EQ(State("a"), AudioManager::kPlaying);
    const AudioChannel* first = Channel(1);
    // Holding the instance keeps its address from being reused, so the later comparisons really
    // tell a new instance from the old one.
    std::shared_ptr<VO50::TSoundInstance> instance = first->GetInstance();
    while (Now() < kStart + 200) Frame(*effect);
    // The end called back and set the countdown (0); the ended channel lives
    // on, silent, for one more length of its sound.
    EXPECT_EQ(effect->GetCountdown(), 0);
    ASSERT_EQ(Audio().GetEntry(1)->channels.size(), 1u);
    EXPECT_EQ(Channel(1), first);
    EXPECT_EQ(Channel(1)->GetInstance(), instance);
    Frame(*effect);  // the next sound at the first update after the end
    // The clock still read 200 ms when this frame's Update started the second sound, so the silent
    // first channel and the new one exist side by side.
    ASSERT_EQ(Audio().GetEntry(1)->channels.size(), 2u);
    EXPECT_NE(Channel(1, 1)->GetInstance(), instance);
    while (Now() < kStart + 400) Frame(*effect);
    // The first channel's extra 200 ms are over at 400 ms. The one left is the second, which has
    // itself just ended and is not yet followed by a third.
    ASSERT_EQ(Audio().GetEntry(1)->channels.size(), 1u);
    EXPECT_NE(Channel(1)->GetInstance(), instance);
}

TEST_F(SoundEffectTest, TheDoneCallbackHearsTheEndOnce) {
    auto effect = Effect("{ sounds = { 'a' } }");
    RecordingCallBack done;
    effect->Start(&done);
    while (Now() < kStart + 400) Frame(*effect);
    // The sound starts at 0 and lasts 200 ms. Running on to 400 ms shows that the callback is not
    // told a second time.
    EXPECT_EQ(done.times, std::vector<uint32_t>{kStart + 200});
    EXPECT_EQ(effect->GetPlaybackCount(), 0u);

    // A playback stopped on the way does not hold a later done back.
    effect->Play();
    effect->Stop();
    RecordingCallBack again;
    effect->Start(&again);
    while (Now() < kStart + 800) Frame(*effect);
    EXPECT_EQ(again.times.size(), 1u);
}

// A sound that fails to start must still report an end, or whoever waits for done would wait
// forever. The first frame's audio update reports it at 10 ms, marked as without sound, and the
// second frame shows that it is not repeated.
TEST_F(SoundEffectTest, ASoundThatCannotPlayStillFinishes) {
    auto effect = Effect("{ sounds = { 'ghost' } }");
    RecordingCallBack done;
    effect->Start(&done);
    Frame(*effect);
    Frame(*effect);
    EXPECT_EQ(done.times, std::vector<uint32_t>{kStart + 10});
    EXPECT_EQ(done.withSound, std::vector<bool>{false});
}

TEST_F(SoundEffectTest, PauseAndResumeHoldTheCurrentSound) {
    auto effect = Effect("{ sounds = { 'a' } }");
    effect->Pause();  // nothing chosen yet: nothing to do
    effect->Play();
    effect->Pause();
    EXPECT_EQ(State("a"), AudioManager::kPaused);
    effect->Resume();
    EXPECT_EQ(State("a"), AudioManager::kPlaying);
}

TEST_F(SoundEffectTest, UnloadEndsThePlaybacksAndReleasesTheSounds) {
    auto effect = Effect("{ playorder = 'linear', sounds = { 'a', 'b', 'nope' } }");
    effect->Play();
    effect->Play();
    // The name nope is not in the sound list, so it gets no handle and the effect works with the
    // other two.
    EXPECT_EQ(effect->GetHandles(), (std::vector<int>{1, 2}));
    EXPECT_EQ(effect->GetPlaybackCount(), 2u);
    // This second reference to a separates the two outcomes of Unload: a loses its channels but
    // its entry stays, while b, held by the effect alone, disappears.
    const int kept = Audio().Load("a");
    effect->Unload();
    EXPECT_EQ(effect->GetPlaybackCount(), 0u);
    ASSERT_NE(Audio().GetEntry(kept), nullptr);
    EXPECT_TRUE(Audio().GetEntry(kept)->channels.empty());
    EXPECT_EQ(Audio().GetEntry(2), nullptr);
    // Destroyed while playing: its channel goes with it.
    effect->Play();
    effect.reset();
    EXPECT_TRUE(Audio().GetEntry(kept)->channels.empty());
}

// The bitmap sound wraps an effect, so the delay works as above: the first 60 ms leave 40 of the
// 100, and the second 60 ms run past the end and start b.
TEST_F(SoundEffectTest, AnimatedBitmapsPlayTheirTrackSoundsAsEffects) {
    InstallSoundEffectBitmapSounds();
    std::shared_ptr<BitmapSound> sound =
        CreateBitmapSound(*Table("{ initialdelay = 100, sounds = { 'b' } }"));
    ASSERT_TRUE(sound);
    sound->Start();
    sound->Update(60);
    EXPECT_EQ(State("b"), 0);
    sound->Update(60);
    EXPECT_EQ(State("b"), AudioManager::kPlaying);
    sound->Pause();
    EXPECT_EQ(State("b"), AudioManager::kPaused);
    sound->Resume();
    sound->Stop();
    EXPECT_EQ(State("b"), AudioManager::kStopped);
    // Destroyed here, while the audio manager it plays through still exists; TearDown removes that
    // manager.
    sound.reset();
    // The factory is global and would otherwise stay installed for the tests that run after this
    // one.
    SetBitmapSoundFactory(nullptr);
}

}  // namespace
}  // namespace zvlib::test
