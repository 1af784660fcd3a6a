// The software mixer through the null output: cursors, looping, writing
// ahead of play, gain, resampling and clamping, read back as samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/host/audio/null/NullAudioOutput.h"

namespace VO50::audio {
namespace {

constexpr uint32_t kLead = 256;

// A buffer of format holding samples (interleaved).
std::unique_ptr<AudioBuffer> MakeBuffer(AudioOutput& output, BufferFormat format,
                                        const std::vector<int16_t>& samples) {
    std::unique_ptr<AudioBuffer> buffer;
    EXPECT_EQ(output.CreateBuffer(format, static_cast<uint32_t>(samples.size() * 2), buffer), Result::Ok);
    if (!buffer) return nullptr;
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, buffer->GetSize(), &data), Result::Ok);
    for (size_t i = 0; i < samples.size(); ++i) {
        auto* p = static_cast<uint8_t*>(data) + 2 * i;
        p[0] = static_cast<uint8_t>(samples[i] & 0xFF);
        p[1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
    }
    EXPECT_EQ(buffer->Unlock(data), Result::Ok);
    return buffer;
}

std::vector<int16_t> Ramp(int count, int step = 100) {
    std::vector<int16_t> v(count);
    for (int i = 0; i < count; ++i) v[i] = static_cast<int16_t>(i * step);
    return v;
}

std::vector<int16_t> Constant(int count, int16_t value) {
    return std::vector<int16_t>(count, value);
}

std::pair<uint32_t, uint32_t> Cursors(const AudioBuffer& buffer) {
    uint32_t play = 0, write = 0;
    EXPECT_EQ(buffer.GetCurrentPosition(&play, &write), Result::Ok);
    return {play, write};
}

struct FormatCase {
    const char* label;
    BufferFormat format;
    uint32_t bytes;
    Result expected;
};

class BufferFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(BufferFormats, AreCheckedWhenTheBufferIsMade) {
    NullAudioOutput output;
    std::unique_ptr<AudioBuffer> buffer;
    EXPECT_EQ(output.CreateBuffer(GetParam().format, GetParam().bytes, buffer), GetParam().expected);
    EXPECT_EQ(buffer != nullptr, GetParam().expected == Result::Ok);
}

INSTANTIATE_TEST_SUITE_P(
    Mixer, BufferFormats,
    ::testing::Values(FormatCase{"StereoCd", {2, 44100, 16}, 524288, Result::Ok},
                      FormatCase{"MonoLow", {1, 8000, 16}, 1000, Result::Ok},
                      FormatCase{"SixChannels", {6, 48000, 16}, 1200, Result::Ok},
                      FormatCase{"MostChannels", {255, 44100, 16}, 510, Result::Ok},
                      FormatCase{"NoChannels", {0, 44100, 16}, 600, Result::BadFormat},
                      FormatCase{"TooManyChannels", {256, 44100, 16}, 512, Result::BadFormat},
                      FormatCase{"PartOfASixChannelFrame", {6, 44100, 16}, 604, Result::InvalidCall},
                      FormatCase{"RateZero", {1, 0, 16}, 100, Result::BadFormat},
                      FormatCase{"RateTooHigh", {1, 192001, 16}, 100, Result::BadFormat},
                      FormatCase{"EightBit", {1, 8000, 8}, 100, Result::BadFormat},
                      FormatCase{"PartFrame", {2, 44100, 16}, 10, Result::InvalidCall},
                      FormatCase{"Empty", {2, 44100, 16}, 0, Result::InvalidCall}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(AudioMixer, WithoutADeviceNoBufferIsMade) {
    NullAudioOutput output(false);
    std::unique_ptr<AudioBuffer> buffer;
    EXPECT_EQ(output.CheckDevice(), Result::NoDevice);
    EXPECT_EQ(output.CreateBuffer(BufferFormat{}, 400, buffer), Result::NoDevice);
    EXPECT_EQ(buffer, nullptr);
}

TEST(AudioMixer, PlayCursorFollowsTheMixAndTheWriteCursorLeadsIt) {
    NullAudioOutput output(true, 44100, kLead);
    auto buffer = MakeBuffer(output, {2, 44100, 16}, Constant(4096 * 2, 0));
    // Stopped: both cursors at the start, and nothing moves.
    output.MixFrames(100);
    EXPECT_EQ(Cursors(*buffer), std::make_pair(0u, 0u));

    ASSERT_EQ(buffer->Play(true), Result::Ok);
    output.MixFrames(1000);
    // Same rate: one buffer frame (4 bytes) per output frame; the write cursor
    // is one period and the frame read ahead further on.
    EXPECT_EQ(Cursors(*buffer), std::make_pair(4000u, 4000u + (kLead + 1) * 4));

    // Near the end the write cursor wraps round.
    output.MixFrames(3000);
    EXPECT_EQ(Cursors(*buffer), std::make_pair(16000u, (4000u + kLead + 1 - 4096) * 4));

    ASSERT_EQ(buffer->Stop(), Result::Ok);
    output.MixFrames(500);
    EXPECT_EQ(Cursors(*buffer), std::make_pair(16000u, 16000u));
    uint32_t status = 99;
    ASSERT_EQ(buffer->GetStatus(&status), Result::Ok);
    EXPECT_EQ(status, 0u);
}

TEST(AudioMixer, LoopingWrapsAndOneShotStopsAtTheEnd) {
    NullAudioOutput output(true, 44100, kLead);
    const std::vector<int16_t> mono = Ramp(100);
    auto looping = MakeBuffer(output, {1, 44100, 16}, mono);
    ASSERT_EQ(looping->Play(true), Result::Ok);
    uint32_t status = 0;
    looping->GetStatus(&status);
    EXPECT_EQ(status, kStatusPlaying | kStatusLooping);
    const std::vector<int16_t> out = output.MixFrames(250);
    for (int i = 0; i < 250; ++i) {
        ASSERT_EQ(out[2 * i], mono[i % 100]) << "frame " << i;
        ASSERT_EQ(out[2 * i + 1], mono[i % 100]) << "frame " << i;
    }
    EXPECT_EQ(Cursors(*looping).first, 50u * 2);
    looping.reset();

    auto once = MakeBuffer(output, {1, 44100, 16}, mono);
    ASSERT_EQ(once->Play(false), Result::Ok);
    const std::vector<int16_t> played = output.MixFrames(150);
    EXPECT_EQ(played[2 * 99], mono[99]);
    for (int i = 100; i < 150; ++i) ASSERT_EQ(played[2 * i], 0) << "frame " << i;
    once->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(Cursors(*once).first, 0u);
}

// The region being written is private until Unlock; written ahead of the play
// cursor, it plays when the cursor gets there.
TEST(AudioMixer, WritingAheadOfPlayIsHeardWhenTheCursorArrives) {
    NullAudioOutput output(true, 44100, kLead);
    auto buffer = MakeBuffer(output, {1, 44100, 16}, Constant(2000, 0));
    ASSERT_EQ(buffer->Play(true), Result::Ok);
    output.MixFrames(200);

    void* region = nullptr;
    ASSERT_EQ(buffer->Lock(2000, 2000, &region), Result::Ok);  // frames 1000..1999
    void* second = nullptr;
    EXPECT_EQ(buffer->Lock(0, 2, &second), Result::AlreadyLocked);
    std::vector<int16_t> fill(1000, 5000);
    std::memcpy(region, fill.data(), 2000);
    // Not yet committed: the mixer still reads silence there.
    EXPECT_EQ(buffer->SetCurrentPosition(2000), Result::Ok);
    EXPECT_EQ(output.MixFrames(10)[0], 0);
    EXPECT_EQ(buffer->SetCurrentPosition(400), Result::Ok);
    int dummy = 0;
    EXPECT_EQ(buffer->Unlock(&dummy), Result::NotLocked);
    ASSERT_EQ(buffer->Unlock(region), Result::Ok);
    EXPECT_EQ(buffer->Unlock(region), Result::NotLocked);

    const std::vector<int16_t> out = output.MixFrames(1000);  // frames 200..1199
    EXPECT_EQ(out[2 * 799], 0);
    EXPECT_EQ(out[2 * 800], 5000);
    EXPECT_EQ(out[2 * 999 + 1], 5000);

    void* outside = nullptr;
    EXPECT_EQ(buffer->Lock(3000, 2000, &outside), Result::InvalidCall);
    EXPECT_EQ(buffer->SetCurrentPosition(4000), Result::InvalidCall);
}

struct GainCase {
    const char* label;
    int32_t volume;
    double amplitude;
};

class GainCurve : public ::testing::TestWithParam<GainCase> {};

TEST_P(GainCurve, ScalesTheSamples) {
    NullAudioOutput output;
    auto buffer = MakeBuffer(output, {2, 44100, 16}, Constant(400, 20000));
    ASSERT_EQ(buffer->SetVolume(GetParam().volume), Result::Ok);
    int32_t volume = 1;
    ASSERT_EQ(buffer->GetVolume(&volume), Result::Ok);
    EXPECT_EQ(volume, GetParam().volume);
    ASSERT_EQ(buffer->Play(true), Result::Ok);
    const std::vector<int16_t> out = output.MixFrames(10);
    EXPECT_NEAR(out[5], 20000 * GetParam().amplitude, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Mixer, GainCurve,
                         ::testing::Values(GainCase{"Full", 0, 1.0}, GainCase{"Minus6dB", -600, 0.501187},
                                           GainCase{"Minus20dB", -2000, 0.1},
                                           GainCase{"Minus50dB", -5000, 0.003162},
                                           GainCase{"Silent", -10000, 0.0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(AudioMixer, VolumesOutsideTheRangeAreRefused) {
    NullAudioOutput output;
    auto buffer = MakeBuffer(output, {1, 44100, 16}, Constant(10, 0));
    EXPECT_EQ(buffer->SetVolume(1), Result::InvalidCall);
    EXPECT_EQ(buffer->SetVolume(-10001), Result::InvalidCall);
    int32_t volume = 1;
    buffer->GetVolume(&volume);
    EXPECT_EQ(volume, 0);
}

// A buffer of more than two channels is heard folded to stereo. One
// channel carries a level and the rest silence; each side holds the level at
// its gain: a channel on its side at 1 / (the gains of that side), the centre
// on both at -3 dB, the low-frequency channel nowhere, and past eight
// channels (no defined order) every channel on both sides at 1 / channels.
// At the output's rate frame for frame, and through the resampler.
TEST(AudioMixer, MoreThanTwoChannelsAreFoldedToStereo) {
    const float kC = std::sqrt(0.5f);
    const struct {
        int channels;
        int toned;
        float left, right;
    } cases[] = {
        {3, 0, 1.0f / (1 + kC), 0.0f},                 // left of left, centre, right
        {3, 1, kC / (1 + kC), kC / (1 + kC)},          // the centre
        {4, 3, 0.0f, 0.5f},                            // rear right
        {5, 3, 1.0f / (2 + kC), 0.0f},                 // rear left of 5.0
        {6, 2, 0.0f, 1.0f / (2 + kC)},                 // front right of 5.1
        {6, 5, 0.0f, 0.0f},                            // the low-frequency channel
        {7, 5, kC / (2 + 2 * kC), kC / (2 + 2 * kC)},  // rear centre of 6.1
        {8, 6, 0.0f, 1.0f / (3 + kC)},                 // rear right of 7.1
        {255, 100, 1.0f / 255, 1.0f / 255},
    };
    const int16_t kLevel = 20000;
    for (const auto& c : cases) {
        for (int rate : {44100, 22050}) {
            SCOPED_TRACE(::testing::Message()
                         << c.channels << " channels, level on " << c.toned << ", " << rate << " Hz");
            NullAudioOutput output(true, 44100, kLead);
            std::vector<int16_t> samples(size_t(2000) * c.channels, 0);
            for (size_t i = 0; i < 2000; ++i) samples[i * c.channels + c.toned] = kLevel;
            auto buffer = MakeBuffer(output, {c.channels, rate, 16}, samples);
            ASSERT_NE(buffer, nullptr);
            ASSERT_EQ(buffer->Play(true), Result::Ok);
            const std::vector<int16_t> out = output.MixFrames(1000);
            // The resampler's filter has settled after its first frames.
            const float tolerance = rate == 44100 ? 1.0f : 0.002f * kLevel;
            for (int i = 200; i < 1000; ++i) {
                ASSERT_NEAR(out[2 * i], kLevel * c.left, tolerance) << "left of frame " << i;
                ASSERT_NEAR(out[2 * i + 1], kLevel * c.right, tolerance) << "right of frame " << i;
            }
        }
    }
}

// 22,050 Hz mono becomes 44,100 Hz stereo: twice the frames, the same on
// both sides. A smooth ramp keeps its values, and the frames between its own
// lie halfway between their neighbours.
TEST(AudioMixer, ResamplesMonoToTheOutputRate) {
    NullAudioOutput output(true, 44100, kLead);
    const std::vector<int16_t> mono = Ramp(400, 50);
    auto buffer = MakeBuffer(output, {1, 22050, 16}, mono);
    ASSERT_EQ(buffer->Play(false), Result::Ok);
    const std::vector<int16_t> out = output.MixFrames(1000);
    // Away from the ramp's ends, where it jumps from and to silence.
    for (int k = 100; k < 300; ++k) {
        ASSERT_NEAR(out[4 * k], mono[k], 2) << k;
        ASSERT_NEAR(out[4 * k + 2], (mono[k] + mono[k + 1]) / 2.0, 2) << k;
        ASSERT_EQ(out[4 * k + 1], out[4 * k]) << k;
    }
    // The one-shot buffer rings out against silence after its last frame
    // (output frame 800), then is silent, stopped, its cursor back at 0.
    EXPECT_NEAR(out[2 * 798], mono[399], 2500);
    for (int i = 900; i < 1000; ++i) ASSERT_EQ(out[2 * i], 0) << i;
    uint32_t status = 99;
    buffer->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(Cursors(*buffer).first, 0u);

    // The cursors run in the buffer's own frames: 100 output frames are 50 of
    // its frames, and the write cursor leads by half the output's lead (and
    // the frame ahead).
    auto looping = MakeBuffer(output, {1, 22050, 16}, Constant(1000, 0));
    looping->Play(true);
    output.MixFrames(100);
    const auto [play, write] = Cursors(*looping);
    EXPECT_EQ(write, play + (kLead / 2 + 1) * 2);
    output.MixFrames(100);
    EXPECT_EQ(Cursors(*looping).first, play + 100);
}

// The resampler carries its filter across mixes, stops and starts: the same
// sound comes out however the mixing is cut up; a jump of the cursor starts
// it afresh.
TEST(AudioMixer, ResampledSoundDoesNotDependOnHowTheMixIsCut) {
    std::vector<int16_t> stereo(2 * 3000);
    for (size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = static_cast<int16_t>(std::lrint(9000.0 * std::sin(0.05 * double(i)) + 3000.0 * (i % 7)));
    NullAudioOutput whole(true, 44100, kLead), cut(true, 44100, kLead);
    auto a = MakeBuffer(whole, {2, 48000, 16}, stereo);
    auto b = MakeBuffer(cut, {2, 48000, 16}, stereo);
    ASSERT_EQ(a->Play(true), Result::Ok);
    ASSERT_EQ(b->Play(true), Result::Ok);
    const std::vector<int16_t> expected = whole.MixFrames(6000);  // twice round the loop
    std::vector<int16_t> pieces;
    int n = 0;
    for (const uint32_t frames : {1u, 37u, 512u, 513u, 1000u, 2u, 1935u, 2000u}) {
        const std::vector<int16_t> part = cut.MixFrames(frames);
        pieces.insert(pieces.end(), part.begin(), part.end());
        if (++n % 2 == 0) {
            // A pause: nothing mixed meanwhile is lost or repeated.
            ASSERT_EQ(b->Stop(), Result::Ok);
            cut.MixFrames(300);
            ASSERT_EQ(b->Play(true), Result::Ok);
        }
    }
    ASSERT_EQ(pieces.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(pieces[i], expected[i]) << "sample " << i;

    // Back to the start: the first frames again, as from a new buffer.
    ASSERT_EQ(b->Stop(), Result::Ok);
    ASSERT_EQ(b->SetCurrentPosition(0), Result::Ok);
    ASSERT_EQ(b->Play(true), Result::Ok);
    const std::vector<int16_t> again = cut.MixFrames(500);
    for (size_t i = 0; i < again.size(); ++i) ASSERT_EQ(again[i], expected[i]) << "sample " << i;
}

// Bits reversed in place, then butterflies: the spectrum of a power-of-two
// count of values.
void Fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

struct ToneCase {
    const char* label;
    int rate;
    int channels;
    int hz;
    double lowestTone;  // dB: the tone's level after resampling at least this
};

class ResampledTone : public ::testing::TestWithParam<ToneCase> {};

// A pure tone played from a buffer at another rate: the tone arrives at its
// level, and whatever else the mix holds (aliases folded down from above the
// output's half rate, images of the source's spectrum) lies at least 60 dB
// below it. Measured in the left channel with a Blackman-Harris window,
// which keeps the tone's own leakage 92 dB down beyond a few bins.
TEST_P(ResampledTone, ArrivesWithoutAliasesOrImages) {
    const ToneCase& c = GetParam();
    constexpr double kAmplitude = 16000.0;
    // One second: a whole number of cycles, so the loop has no seam.
    std::vector<int16_t> samples(size_t(c.rate) * c.channels);
    for (int i = 0; i < c.rate; ++i)
        for (int ch = 0; ch < c.channels; ++ch)
            samples[size_t(i) * c.channels + ch] =
                static_cast<int16_t>(std::lrint(kAmplitude * std::sin(2.0 * M_PI * c.hz * i / c.rate)));
    NullAudioOutput output(true, 44100, kLead);
    auto buffer = MakeBuffer(output, {c.channels, c.rate, 16}, samples);
    ASSERT_EQ(buffer->Play(true), Result::Ok);
    output.MixFrames(4096);  // past the start from silence

    constexpr size_t kN = 32768;
    const std::vector<int16_t> out = output.MixFrames(kN);
    std::vector<std::complex<double>> spectrum(kN);
    double windowSquares = 0.0;
    for (size_t i = 0; i < kN; ++i) {
        const double x = 2.0 * M_PI * double(i) / double(kN);
        const double window =
            0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        spectrum[i] = double(out[2 * i]) * window;
        windowSquares += window * window;
    }
    Fft(spectrum);
    const double binHz = 44100.0 / double(kN);
    const long toneBin = std::lrint(c.hz / binHz);
    double tone = 0.0, toneEnergy = 0.0, other = 0.0, otherHz = 0.0;
    for (size_t k = 1; k < kN / 2; ++k) {
        const double m = std::abs(spectrum[k]);
        if (std::labs(long(k) - toneBin) <= 8) {
            tone = std::max(tone, m);
            toneEnergy += m * m;
        } else if (m > other) {
            other = m;
            otherHz = double(k) * binHz;
        }
    }
    // The tone's amplitude from the energy of its bins (a tone between two
    // bins spreads over them): a sine of amplitude A puts N x A^2 / 4 x the
    // window's sum of squares there.
    const double toneAmplitude = std::sqrt(4.0 * toneEnergy / (double(kN) * windowSquares));
    const double toneDb = 20.0 * std::log10(toneAmplitude / kAmplitude);
    EXPECT_GT(toneDb, c.lowestTone);
    const double otherDbc = 20.0 * std::log10(other / tone);
    EXPECT_LT(otherDbc, -60.0) << "at " << otherHz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Mixer, ResampledTone,
                         ::testing::Values(ToneCase{"From48kHzNearTheTop", 48000, 2, 20000, -4.0},
                                           ToneCase{"From48kHzMid", 48000, 2, 1000, -0.1},
                                           ToneCase{"From22kHzNearTheTop", 22050, 1, 10000, -2.0},
                                           ToneCase{"From32kHz", 32000, 2, 12000, -0.1},
                                           ToneCase{"From11kHz", 11025, 1, 4000, -0.1},
                                           ToneCase{"From96kHz", 96000, 2, 15000, -0.1}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(AudioMixer, SumsBuffersAndLimitsTheResult) {
    NullAudioOutput output;
    auto a = MakeBuffer(output, {2, 44100, 16}, {20000, -20000, 1000, -1000, 30000, -20000});
    auto b = MakeBuffer(output, {2, 44100, 16}, {12767, -12768, 2000, -2000, 30000, -10000});
    a->Play(false);
    b->Play(false);
    const std::vector<int16_t> out = output.MixFrames(3);
    // Sums that fit 16 bits come out as they are; one past full scale is
    // brought under it, not clamped, both channels by one gain.
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
    EXPECT_EQ(out[2], 3000);
    EXPECT_EQ(out[3], -3000);
    EXPECT_EQ(out[4], 32766);
    EXPECT_EQ(out[5], -16383);
}

// Many sounds started at once add up far past full scale. The mix must not
// clip: no sample reaches full scale (32,767 or -32,768) while the sum is
// still heard at full level, and the waves keep their shape (each output
// sample is the sum at one smooth gain, not a clamp). A sound that plays
// alone, before the crowd or once it has passed, comes out sample for sample.
TEST(AudioMixer, ManySoundsAtOnceDoNotClipAndOneAloneIsUnchanged) {
    NullAudioOutput output;
    const int kFrames = 44100;
    auto tone = [](int frames, double hz, double amplitude) {
        std::vector<int16_t> v(size_t(frames) * 2);
        for (int i = 0; i < frames; ++i) {
            const double s = amplitude * std::sin(2.0 * M_PI * hz * i / 44100.0);
            v[2 * size_t(i)] = v[2 * size_t(i) + 1] = static_cast<int16_t>(std::lrint(s));
        }
        return v;
    };
    // One sound at full scale alone: every sample as it was made.
    const std::vector<int16_t> alone = tone(kFrames / 2, 440.0, 32767.0);
    auto single = MakeBuffer(output, {2, 44100, 16}, alone);
    single->Play(false);
    EXPECT_EQ(output.MixFrames(kFrames / 2), alone);

    // 24 full-scale sounds started together, one second.
    std::vector<std::unique_ptr<AudioBuffer>> crowd;
    std::vector<std::vector<int16_t>> sources;
    for (int k = 0; k < 24; ++k) {
        sources.push_back(tone(kFrames, 110.0 + 37.0 * k, 32767.0));
        crowd.push_back(MakeBuffer(output, {2, 44100, 16}, sources.back()));
    }
    for (auto& b : crowd) b->Play(false);
    std::vector<int16_t> mixed;
    for (int step = 0; step < kFrames / 1323 + 1; ++step) {
        const std::vector<int16_t> part = output.MixFrames(1323);
        mixed.insert(mixed.end(), part.begin(), part.end());
    }
    int atFullScale = 0, loud = 0;
    double worstShape = 0.0;
    for (size_t i = 0; i < size_t(kFrames) * 2; i += 2) {
        const int s = mixed[i];
        if (s >= 32767 || s <= -32768) ++atFullScale;
        if (std::abs(s) > 16000) ++loud;
        int sum = 0;
        for (const auto& source : sources) sum += source[i];
        // The gain is the same for a frame's every source: out / sum is at
        // most 1 and never flips the sign.
        if (std::abs(sum) > 2000) worstShape = std::max(worstShape, double(s) / sum - 1.0);
    }
    EXPECT_EQ(atFullScale, 0);
    EXPECT_GT(loud, kFrames / 20);
    EXPECT_LE(worstShape, 1e-3);

    // Once the crowd has ended, a sound alone is itself again.
    output.MixFrames(44100);
    auto after = MakeBuffer(output, {2, 44100, 16}, alone);
    after->Play(false);
    EXPECT_EQ(output.MixFrames(kFrames / 2), alone);
}

TEST(AudioMixer, ABufferMayOutliveItsOutput) {
    auto output = std::make_unique<NullAudioOutput>();
    auto buffer = MakeBuffer(*output, {2, 44100, 16}, Constant(400, 100));
    output.reset();
    EXPECT_EQ(buffer->Play(true), Result::Ok);
    EXPECT_EQ(buffer->Stop(), Result::Ok);
    EXPECT_EQ(buffer->Restore(), Result::Ok);
}

}  // namespace
}  // namespace VO50::audio
