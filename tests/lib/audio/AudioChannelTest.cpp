/*
 * Plays made-up sounds on a clock the tests set themselves and checks volume, state and end
 * callback of a channel at exact milliseconds. The envelope cases need no audio at all: they
 * resolve a rise or fall against a sound length and compare numbers. The channel tests share one
 * pattern: add a sound, make a manager from a list text, load a name, play it, then step the clock
 * and look. Times passed to RunTo count from kStart, while callback times are recorded as clock
 * values and so include it. The last test goes one step further and measures the mixed samples.
 */
#include <cmath>
#include <string>
#include <vector>

#include "lib/audio/AudioChannel.h"
#include "lib/audio/AudioManager.h"
#include "tests/lib/audio/AudioTestSupport.h"

namespace zvlib::test {
namespace {

// ---- Envelope resolution ---------------------------------------------------------

struct EnvelopeCase {
    const char* name;
    uint32_t length, start;
    int duration;
    // The envelope after Resolve, with wantEnd being wantStart plus wantLength in each case, even
    // where the start lies beyond the sound.
    uint32_t wantStart, wantLength, wantEnd;
};

class EnvelopeResolveTest : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(EnvelopeResolveTest, FitsTheSound) {
    const EnvelopeCase& c = GetParam();
    VolumeEnvelope envelope(0.0f, 1.0f, c.length, c.start);
    envelope.Resolve(c.duration);
    EXPECT_EQ(envelope.start, c.wantStart);
    EXPECT_EQ(envelope.length, c.wantLength);
    EXPECT_EQ(envelope.end, c.wantEnd);
    // Resolved once: a second sound length changes nothing.
    envelope.Resolve(c.duration / 2);
    EXPECT_EQ(envelope.end, c.wantEnd);
}

// A fall placed as late as fits is counted back from the end: 6000 - 1500 starts it at 4500. One
// of 9000 is cut to the sound's 6000 and starts at 0. A fixed start is kept and the length gives
// way: 2000 from 5000 becomes 1000, and from 7000 it becomes 0, which leaves the end at 7000,
// after the sound.
INSTANTIATE_TEST_SUITE_P(
    Envelopes, EnvelopeResolveTest,
    ::testing::Values(
        EnvelopeCase{"RiseFits", 1000, 0, 10000, 0, 1000, 1000},
        EnvelopeCase{"RiseLongerThanSound", 3000, 0, 2000, 0, 2000, 2000},
        EnvelopeCase{"FallAsLateAsFits", 1500, VolumeEnvelope::kAsLateAsFits, 6000, 4500, 1500, 6000},
        EnvelopeCase{"LongFallAsLateAsFits", 9000, VolumeEnvelope::kAsLateAsFits, 6000, 0, 6000, 6000},
        EnvelopeCase{"CutAtTheEnd", 2000, 5000, 6000, 5000, 1000, 6000},
        EnvelopeCase{"StartsAfterTheEnd", 2000, 7000, 6000, 7000, 0, 7000},
        EnvelopeCase{"NoSound", 500, VolumeEnvelope::kAsLateAsFits, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<EnvelopeCase>& info) { return std::string(info.param.name); });

TEST(VolumeEnvelopeTest, VolumesAreClamped) {
    VolumeEnvelope envelope(-0.5f, 1.5f, 100, 0);
    EXPECT_FLOAT_EQ(envelope.from, 0.0f);
    EXPECT_FLOAT_EQ(envelope.to, 1.0f);
    // The delta is taken from the clamped volumes, so it is 1.0 and not the 2.0 between -0.5 and
    // 1.5.
    EXPECT_FLOAT_EQ(envelope.delta, 1.0f);
}

using AudioChannelTest = AudioFixture;

// ---- The end callback ------------------------------------------------------------

TEST_F(AudioChannelTest, TheCallbackFiresItsLeadBeforeTheEnd) {
    AddSound(1, 10000);
    AudioManager& audio = Make("1,voice,1");
    const int h = audio.Load("voice");
    struct Case {
        // The lead is in milliseconds before the sound's end, and want is the time after the start
        // at which the callback is seen.
        int lead;
        uint32_t want;
    };
    // With 10000 ms of sound, a lead of 2000 fires at 8000 and a lead of 0 at the end itself. A
    // lead of 15000 is longer than the sound, so its time is held at 0 and the update at 10 is the
    // one that reports it.
    for (const Case& c : {Case{2000, 8000}, Case{0, 10000}, Case{15000, 10}}) {
        SCOPED_TRACE(c.lead);
        // The round before ran the clock to 10000, so it is set back for the times to count from
        // kStart again.
        DeltaTime::Instance()->lastTime = kStart;
        RecordingCallBack callback;
        audio.Play(new AudioChannel(false, &callback, c.lead), h);
        ASSERT_EQ(Channel(h)->GetCallBackTime(), int(c.want == 10 ? 0 : c.want));
        RunTo(c.want - 10);
        EXPECT_TRUE(callback.times.empty());
        RunTo(c.want);
        EXPECT_EQ(callback.times, std::vector<uint32_t>{kStart + c.want});
        EXPECT_EQ(callback.withSound, std::vector<bool>{true});
        RunTo(10000);
        EXPECT_EQ(callback.times.size(), 1u);  // once per channel
        audio.Stop(h);
    }
}

// The pause lasts from 4000 to 7000, so both times move by 3000: the callback from 8000 to 11000
// and the end from 10000 to 13000. The checks just before each catch a shift that is too short.
TEST_F(AudioChannelTest, APauseShiftsTheCallbackAndTheEnd) {
    AddSound(1, 10000);
    AudioManager& audio = Make("1,voice,1");
    const int h = audio.Load("voice");
    RecordingCallBack callback;
    audio.Play(new AudioChannel(false, &callback, 2000), h);
    RunTo(4000, 100);
    audio.Pause(h);
    RunTo(7000, 100);
    audio.Resume(h);
    RunTo(10900, 100);
    EXPECT_TRUE(callback.times.empty());
    RunTo(11000, 100);
    EXPECT_EQ(callback.times, std::vector<uint32_t>{kStart + 11000});
    RunTo(12900, 100);
    EXPECT_EQ(audio.GetHandleState(h), AudioManager::kPlaying);
    RunTo(13000, 100);
    EXPECT_EQ(audio.GetHandleState(h), AudioManager::kStopped);
}

// ---- Envelopes on a loop -----------------------------------------------------------

TEST_F(AudioChannelTest, ALoopRisesOnItsFirstPassOnlyAndFallsOnEvery) {
    AddSound(1, 10000);
    AudioManager& audio = Make("1,music,1");
    const int h = audio.Load("music");
    audio.PlayWithFades(h, 1000, 1000, new AudioChannel(true, nullptr, 0));
    struct Sample {
        uint32_t at;
        float volume;
    };
    // The fall fills the last 1000 ms of each pass: at 9500 half is left, at 9990 ten of 1000 ms,
    // which gives 0.01. The second pass falls in the same way from 19000, with 0.5 at 19500.
    const std::vector<Sample> samples = {
        {0, 0.0f},     {500, 0.5f},   {1000, 1.0f},  {5000, 1.0f},  {9500, 0.5f},  {9990, 0.01f},
        {10000, 1.0f},  // restart: the rise of this pass is over at once
        {10500, 1.0f}, {11000, 1.0f}, {19000, 1.0f}, {19500, 0.5f}, {20000, 1.0f}, {20500, 1.0f},
    };
    for (const Sample& s : samples) {
        RunTo(s.at);
        EXPECT_NEAR(Volume(h), s.volume, 1e-4) << "at " << s.at;
    }
    // The restart goes on in the same channel; a loop that added one for each pass would leave two
    // here.
    EXPECT_EQ(audio.GetEntry(h)->channels.size(), 1u);
}

// ---- Fades ------------------------------------------------------------------------

TEST_F(AudioChannelTest, FadeOutPausesAndFadeInComesBackFromSilence) {
    AddSound(1, 10000);
    AudioManager& audio = Make("1,music,1");
    const int h = audio.Load("music");
    audio.Play(h);
    RunTo(1000);
    EXPECT_FLOAT_EQ(Volume(h), 1.0f);
    audio.FadeOut(h, 500);
    RunTo(1250);
    EXPECT_NEAR(Volume(h), 0.5f, 1e-4);
    EXPECT_EQ(audio.GetHandleState(h), AudioManager::kPlaying);
    RunTo(1500);
    EXPECT_FLOAT_EQ(Volume(h), 0.0f);
    // A finished fade-out leaves the channel in place, paused along with its engine instance,
    // which is what lets FadeIn go on from the same position later.
    EXPECT_EQ(Channel(h)->GetState(), AudioChannel::kPaused);
    EXPECT_TRUE(Channel(h)->GetInstance()->IsPaused());
    EXPECT_EQ(audio.GetHandleState(h), AudioManager::kPaused);
    RunTo(3000);

    audio.FadeIn(h, 500);
    EXPECT_EQ(audio.GetHandleState(h), AudioManager::kPlaying);
    EXPECT_FALSE(Channel(h)->GetInstance()->IsPaused());
    RunTo(3010);
    // Ten of the 500 ms have passed, so 10 / 500 = 0.02: the rise begins at silence and not at the
    // volume held before the fade.
    EXPECT_NEAR(Volume(h), 0.02f, 1e-4);
    RunTo(3250);
    EXPECT_NEAR(Volume(h), 0.5f, 1e-4);
    RunTo(3500);
    EXPECT_FLOAT_EQ(Volume(h), 1.0f);
    // The paused 1500 ms are not counted: the sound ends at 11500.
    RunTo(11490);
    EXPECT_EQ(audio.GetHandleState(h), AudioManager::kPlaying);
    RunTo(11500);
    EXPECT_EQ(audio.GetHandleState(h), AudioManager::kStopped);
}

TEST_F(AudioChannelTest, AFadeInWhileFadingOutIsIgnored) {
    AddSound(1, 10000);
    AudioManager& audio = Make("1,music,1");
    const int h = audio.Load("music");
    audio.Play(h);
    audio.FadeOut(h, 1000);
    RunTo(400);
    audio.FadeIn(h, 500);
    RunTo(990);
    // Had the call at 400 taken hold, the volume would be rising by now. The first fade is still
    // in charge, with 10 of its 1000 ms left.
    EXPECT_NEAR(Volume(h), 0.01f, 1e-4);
    RunTo(1000);
    EXPECT_EQ(audio.GetHandleState(h), AudioManager::kPaused);
    audio.FadeIn(h, 500);
    RunTo(1250);
    EXPECT_NEAR(Volume(h), 0.5f, 1e-4);
}

TEST_F(AudioChannelTest, TheEntryVolumeAndGroupScaleTheMix) {
    AddSound(1, 10000);
    AudioManager& audio = Make("1,music,1");
    audio.AddGroup(1, -1, 0.5f);
    const int h = audio.Load("music?group=1&volume=0.5");
    audio.PlayWithFades(h, 1000, 1000);
    // Halfway through the 1000 ms rise the envelope stands at 0.5, so the three factors give
    // 0.125.
    RunTo(500);
    // The engine's group volume times the entry's volume times the envelope.
    EXPECT_NEAR(Volume(h), 0.5f * 0.5f * 0.5f, 1e-4);
}

// ---- The mix ---------------------------------------------------------------------

// The gain the mixer applies for a volume factor (hundredths of a decibel,
// -50 dB at the bottom of the linear range).
double Gain(float volume) {
    if (volume <= 0.0f) return 0.0;
    // The factor 5000 spans the range in hundredths of a decibel and 2000 of them are a tenfold
    // change in amplitude. A volume of 0.5 gives 10 to the power of -1.25, about 0.056, far
    // quieter than half. Zero is handled above because the formula would still leave a faint sound
    // there.
    return std::pow(10.0, -(1.0 - volume) * 5000.0 / 2000.0);
}

TEST_F(AudioChannelTest, AFadeOutIsHeardInTheMixedSamples) {
    // 44.1 kHz stereo plays through the mixer unchanged.
    const int16_t level = 10000;
    AddSound(1, 3000, level, 44100, 2);
    AudioManager& audio = Make("1,music,1");
    const int h = audio.Load("music");
    audio.Play(h);
    std::vector<int> peaks;
    std::vector<float> volumes;
    for (uint32_t t = 0; t < 1500; t += 30) {
        DeltaTime::Instance()->lastTime = kStart + t;
        // The fade is asked for before this step's update, so the volume at 300 is still 1.0 and
        // the line to zero is measured from there.
        if (t == 300) audio.FadeOut(h, 600);
        audio.Update();
        volumes.push_back(Volume(h));
        const std::vector<int16_t> mixed = rig.Run(30);
        peaks.push_back(VO50::soundtest::Peak(mixed, 0, VO50::soundtest::SoundRig::kStepFrames));
    }
    for (size_t i = 0; i < peaks.size(); ++i) {
        const uint32_t t = uint32_t(i) * 30;
        const double want = level * Gain(volumes[i]);
        // The volume read in the same step sets the expected peak: at 600 it is 0.5, which makes
        // about 562 out of 10000. The margin is one percent of the full level plus two sample
        // units, 102 here.
        EXPECT_NEAR(peaks[i], want, level * 0.01 + 2) << "at " << t << " volume " << volumes[i];
        if (t < 300) {
            EXPECT_FLOAT_EQ(volumes[i], 1.0f);
        } else if (t < 900) {
            EXPECT_NEAR(volumes[i], 1.0f - float(t - 300) / 600.0f, 1e-4);
        } else {
            EXPECT_EQ(peaks[i], 0) << "at " << t;
        }
    }
    EXPECT_EQ(audio.GetHandleState(h), AudioManager::kPaused);
}

}  // namespace
}  // namespace zvlib::test
