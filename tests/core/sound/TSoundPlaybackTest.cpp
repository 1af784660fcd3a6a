// Instances played through the manager onto the null output: the samples
// that come out, when an instance ends, fades, pauses and volumes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <string>
#include <vector>

#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"
#include "core/sound/TSoundInstanceData.h"
#include "tests/core/sound/support/SoundRig.h"
#include "tests/support/AwaitState.h"

namespace VO50 {
namespace {

using soundtest::Level;
using soundtest::PcmSound;
using soundtest::Peak;
using soundtest::SoundRig;
using soundtest::Tone;

// Plays generated PCM through the manager and compares the mixed output with what went in. Loaded
// registers the samples with the rig and loads a sound, Play hands an instance to the manager, and
// each step of the rig services the instances, mixes 30 ms and then advances the clock. Effects
// that need a service pass therefore show up in whole steps, while others must show at once.
// Output is interleaved stereo, so a vector holds two values per frame, and 1323 frames are one
// step at 44100 Hz.
constexpr int kPlaybackRate = 44100;

// The data must be registered under the name before LoadNow looks for it. The sound comes back
// loaded, so Play starts without waiting for a loader.
std::shared_ptr<TSound> Loaded(SoundRig& rig, const std::string& name, PcmSound pcm, int group = 0) {
    rig.Add(name, std::move(pcm));
    auto sound = std::make_shared<TSound>(str(name.c_str()), group, false);
    sound->LoadNow();
    return sound;
}

TEST(SoundPlayback, AHalfSecondSoundPlaysItsSamplesThenEndsAfterTheFirstHalfOfTheBuffer) {
    SoundRig rig;
    const std::vector<int16_t> tone = Tone(kPlaybackRate, 2, kPlaybackRate / 2);
    auto sound = Loaded(rig, "half.pcm", {tone});
    // Only a weak pointer is kept, so the manager's own reference decides the lifetime and
    // expired() shows when it lets go.
    std::weak_ptr<TSoundInstance> instance = sound->Play(false, 0.0f);
    ASSERT_FALSE(instance.expired());
    EXPECT_EQ(rig.manager->GetInstanceCount(), 1);

    // The buffer's first half (65,536 frames, 1.486 s) plays to its end.
    std::vector<int16_t> out = rig.Run(1470);
    // This run makes passes at 1470, 1500 and 1530 ms: the first is still inside the half, the
    // second marks the instance done and the third removes it.
    EXPECT_EQ(rig.manager->GetInstanceCount(), 1);
    // The pass at 1.50 s finds the first half played, the next drops it.
    const std::vector<int16_t> more = rig.Run(90);
    out.insert(out.end(), more.begin(), more.end());
    EXPECT_EQ(rig.manager->GetInstanceCount(), 0);
    EXPECT_TRUE(instance.expired());

    ASSERT_GE(out.size(), tone.size());
    EXPECT_TRUE(std::equal(tone.begin(), tone.end(), out.begin()));
    // Peak takes frame numbers, hence the halved sizes. The rest of the buffer half behind the
    // 22050 frames of tone must be silence.
    EXPECT_EQ(Peak(out, tone.size() / 2, out.size() / 2), 0);
    // Nothing after the end.
    EXPECT_EQ(Peak(rig.Run(300), 0, 100000), 0);
}

// The loop length does not divide the buffer half: 65536 = 14 * 4410 + 3796, so the first boundary
// falls at frame 3796 of the fifteenth round. A refill has to go on from there and not from the
// start of the sound.
TEST(SoundPlayback, AShortLoopRepeatsWithoutAGapAcrossBufferHalves) {
    SoundRig rig;
    const int frames = 4410;  // 0.1 s
    const std::vector<int16_t> tone = Tone(kPlaybackRate, 2, frames, 300.0f);
    auto sound = Loaded(rig, "loop.pcm", {tone});
    auto instance = sound->Play(true, 0.0f);
    // Past two half boundaries (1.49 s and 2.97 s).
    const std::vector<int16_t> out = rig.Run(3300);
    size_t mismatches = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != tone[i % tone.size()]) {
            // Only the first five mismatches are printed, but all are counted.
            if (mismatches < 5)
                ADD_FAILURE() << "frame " << i / 2 << " " << out[i] << " vs " << tone[i % tone.size()];
            ++mismatches;
        }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(rig.manager->GetInstanceCount(), 1);
    instance->Kill(0.0f);
    rig.Run(30);
    EXPECT_EQ(rig.manager->GetInstanceCount(), 0);
}

// Looping sources that never yield a sample. A refill that rewinds at the end of the data and
// tries again would loop without end on them.
struct EmptyLoop {
    const char* label;
    PcmSound pcm;
};

class EmptyLoopingSource : public ::testing::TestWithParam<EmptyLoop> {};

TEST_P(EmptyLoopingSource, EndsInsteadOfRefillingForEver) {
    SoundRig rig;
    auto sound = Loaded(rig, "empty.pcm", GetParam().pcm);
    // An empty source still counts as loaded and still gets an instance; the end is found by the
    // refill, not by Play.
    ASSERT_TRUE(sound->IsLoaded());
    auto instance = sound->Play(true, 0.0f);
    ASSERT_NE(instance, nullptr);
    const std::vector<int16_t> out = rig.Run(120);
    EXPECT_EQ(rig.manager->GetInstanceCount(), 0);
    // The manager has dropped the instance by now; the pointer held here keeps it readable.
    EXPECT_TRUE(instance->GetData()->IsDone());
    EXPECT_EQ(Peak(out, 0, out.size() / 2), 0);
}

// The second source announces 4000 bytes but has no samples, so a check of the announced size
// alone would not catch it.
INSTANTIATE_TEST_SUITE_P(
    Sources, EmptyLoopingSource,
    ::testing::Values(EmptyLoop{"NoBytes", PcmSound{}},
                      EmptyLoop{"ClaimsBytesButReadsNone", PcmSound{{}, kPlaybackRate, 2, 4000}}),
    [](const ::testing::TestParamInfo<EmptyLoop>& info) { return std::string(info.param.label); });

TEST(SoundPlayback, StopWithAFadeLowersTheLevelThenEnds) {
    SoundRig rig;
    auto sound = Loaded(rig, "level.pcm", {Level(kPlaybackRate * 4, 10000)}, 0);
    auto instance = sound->Play(true, 0.0f);
    std::vector<int16_t> out = rig.Run(300);
    EXPECT_EQ(Peak(out, 4410, 13230), 10000);

    instance->Kill(0.5f);
    EXPECT_TRUE(instance->IsKilled());
    out = rig.Run(600);
    // 30 ms windows: never louder than the one before, well down by the
    // middle of the fade, and silent after it.
    int previous = 10000;
    // Fifteen windows cover 450 ms, which stays inside the 500 ms fade.
    for (size_t w = 0; w < 15; ++w) {
        const int peak = Peak(out, w * 1323, (w + 1) * 1323);
        EXPECT_LE(peak, previous) << "window " << w;
        previous = peak;
    }
    // Window 9 starts 270 ms into the fade. A straight amplitude ramp would still be near 4600
    // there, so the bound of 1000 demands a much steeper drop.
    EXPECT_LT(Peak(out, 9 * 1323, 10 * 1323), 1000);
    EXPECT_EQ(Peak(out, 19 * 1323, 20 * 1323), 0);
    EXPECT_EQ(rig.manager->GetInstanceCount(), 0);

    // Stop(0): silent from the next mixed frame.
    auto again = sound->Play(true, 0.0f);
    rig.Run(90);
    again->Kill(0.0f);
    // Mixing directly skips the service pass that Run would make first, so the silence has to come
    // from Kill itself.
    EXPECT_EQ(Peak(rig.output->MixFrames(1323), 0, 1323), 0);
    EXPECT_TRUE(again->GetData()->IsDone());
}

// Stereo frames that carry their own index: the left sample its low 15 bits,
// the right the bits above, so a skip or a repeat anywhere shows.
std::vector<int16_t> Indexed(int frames) {
    std::vector<int16_t> v(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        v[2 * size_t(i)] = int16_t(i & 0x7FFF);
        // Frame 70000, for example, gives 70000 - 65536 = 4464 on the left and 2 * 1000 on the
        // right. Eight seconds are 352800 frames, so the right side reaches at most 10000 and fits
        // in 16 bits.
        v[2 * size_t(i) + 1] = int16_t((i >> 15) * 1000);
    }
    return v;
}

// A fade-out goes on from the sample that plays, wherever the play cursor is
// in the buffer when it starts, and then the sound ends.
TEST(SoundPlayback, AFadeOutPlaysOnFromTheSampleThatPlays) {
    // The longest case runs 3600 + 900 ms, about 198000 frames, so the sound never runs out by
    // itself and the comparison stays inside the signal.
    const std::vector<int16_t> signal = Indexed(kPlaybackRate * 8);
    // Kill times (ms) with the play cursor early and late in the first half
    // (it ends at 1.486 s), in the second half, and after the first wrap.
    for (const int killAt : {300, 1200, 1470, 1500, 2400, 2970, 3600}) {
        SCOPED_TRACE("killed at " + std::to_string(killAt) + " ms");
        SoundRig rig;
        auto sound = Loaded(rig, "indexed.pcm", {signal});
        auto instance = sound->Play(false, 0.0f);
        size_t frame = 0, wrong = 0;
        for (int t = 0; t < killAt + 900; t += SoundRig::kStepMs) {
            if (t == killAt) instance->Kill(0.6f);
            // The steps are made by hand because the state has to be read between the pass and the
            // mix: the pass sets the volume that holds for the whole step, and the expected
            // samples are computed from it.
            rig.manager->ServiceInstances();
            const bool playing = !instance->GetData()->IsDone();
            const float gain = audio::AudioMixer::GainOf(instance->GetData()->GetDeviceVolume());
            const std::vector<int16_t> out = rig.output->MixFrames(SoundRig::kStepFrames);
            for (size_t i = 0; i < out.size(); ++i) {
                const long expected = playing ? std::lrint(float(signal[2 * frame + i]) * gain) : 0;
                // The increment sits behind the comparison, so every wrong sample is counted while
                // only three are reported.
                if (out[i] != expected && wrong++ < 3)
                    ADD_FAILURE() << "at " << t << " ms, frame " << frame + i / 2 << ": " << out[i]
                                  << " instead of " << expected;
            }
            frame += SoundRig::kStepFrames;
            rig.platform.Advance(SoundRig::kStepMs);
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_TRUE(instance->GetData()->IsDone());
    }
}

TEST(SoundPlayback, PauseWithAFadeStopsAndResumeIsImmediateAtFullLevel) {
    SoundRig rig;
    auto sound = Loaded(rig, "level.pcm", {Level(kPlaybackRate * 6, 8000)});
    auto instance = sound->Play(true, 0.0f);
    rig.Run(300);
    // Taken before the pause: the clock has to stop at the call, although the fade stays audible
    // for up to a second longer.
    const int clockAtPause = instance->GetPlayTime();
    instance->Pause(true, 1.0f);
    EXPECT_TRUE(instance->IsPaused());
    std::vector<int16_t> out = rig.Run(1200);
    EXPECT_EQ(Peak(out, 0, 1323), 8000);  // the fade starts at the next pass
    EXPECT_LT(Peak(out, 25 * 1323, 26 * 1323), 800);
    EXPECT_EQ(Peak(out, 36 * 1323, 40 * 1323), 0);
    // The play clock stood still from the pause on.
    EXPECT_EQ(instance->GetPlayTime(), clockAtPause);
    // A paused instance is silent but not finished, so the manager must keep it.
    EXPECT_EQ(rig.manager->GetInstanceCount(), 1);

    instance->Pause(false, 1.0f);
    out = rig.Run(90);
    // The fade time given on resuming has no effect: a one second ramp could not be back at 8000
    // within 90 ms.
    EXPECT_EQ(Peak(out, 1323, 3 * 1323), 8000);
    EXPECT_EQ(instance->GetPlayTime(), clockAtPause + 90);
}

TEST(SoundPlayback, AKilledInstanceIsKilledAgainByAPauseAndNotResumed) {
    SoundRig rig;
    auto sound = Loaded(rig, "level.pcm", {Level(kPlaybackRate * 4, 8000)});
    auto instance = sound->Play(true, 0.0f);
    rig.Run(60);
    instance->Kill(2.0f);  // a long fade
    rig.Run(60);
    EXPECT_FALSE(instance->GetData()->IsDone());
    // Once killed, an instance can only be ended sooner. Resuming does not cancel the fade, and
    // pausing with no fade cuts the remaining two seconds short.
    instance->Pause(false, 0.0f);  // ignored
    instance->Pause(true, 0.0f);   // kills at once
    EXPECT_TRUE(instance->GetData()->IsDone());
    EXPECT_EQ(Peak(rig.Run(60), 0, 2646), 0);
}

// The instance's own pause and the system pause are separate states. Lifting the system pause must
// clear only its own, or sounds paused one by one would all start again.
TEST(SoundPlayback, AnInstancePausedByItselfStaysPausedThroughASystemPause) {
    SoundRig rig;
    auto sound = Loaded(rig, "level.pcm", {Level(kPlaybackRate * 4, 8000)});
    auto instance = sound->Play(true, 0.0f);
    rig.Run(90);
    instance->Pause(true, 0.0f);
    const int clock = instance->GetPlayTime();
    rig.manager->PauseAll(true);
    rig.Run(90);
    rig.manager->PauseAll(false);
    const std::vector<int16_t> out = rig.Run(90);
    EXPECT_EQ(Peak(out, 0, out.size() / 2), 0);
    EXPECT_EQ(instance->GetPlayTime(), clock);
    EXPECT_TRUE(instance->IsPaused());
}

TEST(SoundPlayback, AFinishedInstanceStaysSilentWhenResumed) {
    SoundRig rig;
    auto sound = Loaded(rig, "short.pcm", {Level(4410, 5000)});
    auto instance = sound->Play(false, 0.0f);
    instance->Pause(true, 0.0f);
    instance->Pause(false, 0.0f);
    // Long enough to pass the end of the first buffer half at 1486 ms, where even a 0.1 s sound is
    // marked done.
    rig.Run(1560);
    ASSERT_TRUE(instance->GetData()->IsDone());
    // Resuming must not restart a buffer whose instance is done.
    instance->Pause(true, 0.0f);
    instance->Pause(false, 0.0f);
    EXPECT_EQ(Peak(rig.Run(300), 0, 100000), 0);
}

TEST(SoundPlayback, PauseAllTwiceChangesNothingTheSecondTimeAndAStartDuringItStaysSilent) {
    SoundRig rig;
    const std::vector<int16_t> tone = Tone(kPlaybackRate, 2, kPlaybackRate);
    auto sound = Loaded(rig, "tone.pcm", {tone});
    auto playing = sound->Play(false, 0.0f);
    rig.Run(90);
    rig.manager->PauseAll(true);
    // The system pause is a flag and not a count: the single PauseAll(false) below ends it after
    // two calls that set it.
    rig.manager->PauseAll(true);
    EXPECT_TRUE(playing->IsSystemPaused());
    const int clock = playing->GetPlayTime();

    auto late = sound->Play(false, 0.0f);
    EXPECT_TRUE(late->IsSystemPaused());
    std::vector<int16_t> out = rig.Run(300);
    EXPECT_EQ(Peak(out, 0, out.size() / 2), 0);
    EXPECT_EQ(late->GetPlayTime(), 0);
    EXPECT_EQ(playing->GetPlayTime(), clock);

    // Removes the first sound from the mix, so that the output can be compared with the late one
    // alone.
    playing->Kill(0.0f);
    rig.manager->PauseAll(false);
    EXPECT_FALSE(late->IsSystemPaused());
    out = rig.Run(300);
    // The late one starts from its beginning once the pause is over.
    EXPECT_TRUE(std::equal(tone.begin(), tone.begin() + 2 * 11000, out.begin()));
    EXPECT_EQ(late->GetPlayTime(), 300);
}

// Device volume from master x group x own (no fade).
struct VolumeCase {
    const char* label;
    float master;
    float group;
    float own;
    // The values fit -5000 * (1 - product): 0.5 * 0.5 * 0.5 = 0.125 gives -4375. A product of zero
    // does not give -5000 but goes straight to -10000, which is silence.
    int32_t hundredthsDb;
};

class SoundVolume : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(SoundVolume, ReachesTheBufferAsHundredthsOfADecibel) {
    const VolumeCase& c = GetParam();
    SoundRig rig;
    auto sound = Loaded(rig, "level.pcm", {Level(kPlaybackRate * 2, 10000)}, 1);
    rig.manager->SetVolume(c.master);
    rig.manager->SetGroupVolume(1, c.group);
    auto instance = sound->Play(true, 0.0f);
    instance->SetVolume(c.own);
    const std::vector<int16_t> out = rig.Run(90);
    EXPECT_EQ(instance->GetData()->GetDeviceVolume(), c.hundredthsDb);
    // The level is checked in the samples too, not just in the stored number; one unit of rounding
    // is allowed.
    const int expected = int(std::lrint(10000 * audio::AudioMixer::GainOf(c.hundredthsDb)));
    EXPECT_NEAR(Peak(out, 1323, 3 * 1323), expected, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, SoundVolume,
                         ::testing::Values(VolumeCase{"Full", 1.0f, 1.0f, 1.0f, 0},
                                           VolumeCase{"MixHalf", 1.0f, 0.5f, 1.0f, -2500},
                                           VolumeCase{"OwnAboveOneIsOne", 1.0f, 1.0f, 1.5f, 0},
                                           VolumeCase{"OwnBelowZeroIsSilence", 1.0f, 1.0f, -1.0f, -10000},
                                           VolumeCase{"MasterTimesGroupTimesOwn", 0.5f, 0.5f, 0.5f, -4375},
                                           VolumeCase{"MutedMaster", 0.0f, 1.0f, 1.0f, -10000},
                                           VolumeCase{"MasterAboveOneIsOne", 1.5f, 1.0f, 1.0f, 0},
                                           VolumeCase{"GroupAboveOneIsOne", 0.5f, 2.0f, 1.0f, -2500},
                                           VolumeCase{"GroupBelowZeroIsSilence", 1.0f, -0.5f, 1.0f, -10000},
                                           VolumeCase{"MasterBelowZeroIsSilence", -0.5f, 1.0f, 1.0f, -10000},
                                           VolumeCase{"NotANumberIsSilence", NAN, 1.0f, 1.0f, -10000}),
                         [](const ::testing::TestParamInfo<VolumeCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(SoundPlayback, GroupVolumesMultiplyWithTheMaster) {
    SoundRig rig;
    TSoundManager& m = *rig.manager;
    EXPECT_FLOAT_EQ(m.GetVolume(-1), 1.0f);
    m.SetGroupVolume(1, 0.5f);
    m.SetVolume(0.8f);
    EXPECT_FLOAT_EQ(m.GetVolume(-1), 0.8f);
    // Group 7 was never set and counts as 1, so the master comes back alone, as it does for -1.
    EXPECT_FLOAT_EQ(m.GetVolume(7), 0.8f);
    EXPECT_FLOAT_EQ(m.GetVolume(1), 0.4f);
    // The group getter returns the product with the master, 0.8 * 0.5, and not the 0.5 that was
    // set.
    EXPECT_FLOAT_EQ(m.GetGroupVolume(1), 0.4f);
    EXPECT_FLOAT_EQ(m.GetGroupVolume(7), 0.8f);

    // A change reaches instances that play.
    auto sound = Loaded(rig, "level.pcm", {Level(kPlaybackRate * 2, 10000)}, 1);
    auto instance = sound->Play(true, 0.0f);
    rig.Run(60);
    m.SetGroupVolume(1, 1.0f);
    // No pass runs after the change, so the setter itself has to push the new volume to the
    // instance.
    EXPECT_EQ(instance->GetData()->GetDeviceVolume(), TSoundInstanceData::ToDeviceVolume(0.8f));
    m.SetVolume(1.0f);
    EXPECT_EQ(instance->GetData()->GetDeviceVolume(), 0);
}

TEST(SoundPlayback, StopAllOfOneGroupLeavesTheOthers) {
    SoundRig rig;
    auto effect = Loaded(rig, "effect.pcm", {Level(kPlaybackRate * 3, 1000)}, 0);
    auto music = Loaded(rig, "music.pcm", {Level(kPlaybackRate * 3, 3000)}, 1);
    std::weak_ptr<TSoundInstance> a = effect->Play(true, 0.0f);
    std::weak_ptr<TSoundInstance> b = music->Play(true, 0.0f);
    std::vector<int16_t> out = rig.Run(90);
    // Both sounds are constant levels, so the peak tells which ones play: 1000 + 3000 together,
    // 1000 for the effect alone.
    EXPECT_EQ(Peak(out, 1323, 2 * 1323), 4000);

    rig.manager->StopAll(1);
    // StopAll lets go of the instances before it returns; no pass is needed in between.
    EXPECT_TRUE(b.expired());
    EXPECT_FALSE(a.expired());
    out = rig.Run(60);
    EXPECT_EQ(Peak(out, 0, 2 * 1323), 1000);

    music->Play(true, 0.0f);
    rig.Run(60);
    EXPECT_EQ(rig.manager->GetInstanceCount(), 2);
    // Group -1 stands for all groups.
    rig.manager->StopAll(-1);
    EXPECT_EQ(rig.manager->GetInstanceCount(), 0);
    EXPECT_TRUE(a.expired());
    out = rig.Run(60);
    EXPECT_EQ(Peak(out, 0, 2 * 1323), 0);
}

TEST(SoundPlayback, WithoutADeviceInstancesEndByTheirClock) {
    SoundRig rig(false);
    auto sound = Loaded(rig, "half.pcm", {Tone(kPlaybackRate, 2, kPlaybackRate / 2)});
    auto first = sound->Play(false, 0.0f);
    auto second = sound->Play(false, 0.0f);
    EXPECT_FALSE(first->GetData()->HasBuffer());
    // The last pass in this run sees the clock at 450 ms. The next run makes passes at 480, 510
    // and 540.
    rig.Run(480);
    EXPECT_EQ(rig.manager->GetInstanceCount(), 2);
    // The pass that finds the clock past 500 ms ends them, the next drops them.
    rig.Run(90);
    EXPECT_EQ(rig.manager->GetInstanceCount(), 0);
    const std::string log = rig.files.Log();
    const std::string warning = "Warning: No DirectSound handle found. No sound device on system?";
    const size_t at = log.find(warning);
    ASSERT_NE(at, std::string::npos) << log;
    // Searching again behind the first match shows that the second instance logged the warning as
    // well.
    EXPECT_NE(log.find(warning, at + 1), std::string::npos) << "once per instance\n" << log;
}

// "warnondeadsound": instances hold their sound weakly, and one of a group
// other than 0 whose sound nobody holds any more is killed with a notice.
TEST(SoundPlayback, DeadOwnerNoticeOnlyForNonZeroGroupsThatRanOut) {
    SoundRig rig;
    SetSetting(SettingKeys::kWarnOnDeadSound, "1");
    const char notice[] = "::IsDonePlaying() notices no owner - calls Kill.";
    {
        // These are the only strong references to the sounds, and they go at the end of the block.
        // The looping sound never runs out of data and the effect is in group 0, so only the voice
        // meets both conditions.
        auto sound = Loaded(rig, "voice.pcm", {Level(4410, 2000)}, 1);
        auto looping = Loaded(rig, "loop.pcm", {Level(4410, 2000)}, 1);
        auto effect = Loaded(rig, "effect.pcm", {Level(4410, 2000)}, 0);
        sound->Play(false, 0.0f);
        looping->Play(true, 0.0f);
        effect->Play(false, 0.0f);
    }
    rig.Run(60);
    // The voice ran out in its first refill and nobody holds its sound.
    const std::string log = rig.files.Log();
    EXPECT_NE(log.find(std::string(":voice.pcm]") + notice), std::string::npos) << log;
    EXPECT_EQ(log.find(std::string(":loop.pcm]")), std::string::npos) << log;
    EXPECT_EQ(log.find(std::string(":effect.pcm]")), std::string::npos) << log;
    // The looping sound and the effect remain; the killed voice is already gone after two passes.
    EXPECT_EQ(rig.manager->GetInstanceCount(), 2);
    SetSetting(SettingKeys::kWarnOnDeadSound, "0");
}

// The sound thread fills a started buffer by itself while the output mixes
// on another thread.
TEST(SoundThread, FillsPlayingBuffersByItself) {
    // The second argument turns the sound thread on. Nothing here calls Run or ServiceInstances,
    // so any sample that is not zero was put into the buffer by that thread.
    SoundRig rig(true, true);
    auto sound = Loaded(rig, "level.pcm", {Level(kPlaybackRate, 7000)});
    sound->Play(true, 0.0f);
    int peak = 0;
    VO50::test::AwaitState(
        [&] {
            const std::vector<int16_t> out = rig.output->MixFrames(220);
            peak = Peak(out, 0, 220);
            return peak != 0;
        },
        std::chrono::milliseconds(5));
    EXPECT_EQ(peak, 7000);
}

}  // namespace
}  // namespace VO50
