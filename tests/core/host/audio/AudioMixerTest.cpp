// The software mixer through the null output: cursors, looping, writing
// ahead of play, gain, resampling and clamping, read back as samples.
#include <gtest/gtest.h>

#include <cmath>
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

INSTANTIATE_TEST_SUITE_P(Mixer, BufferFormats,
                         ::testing::Values(FormatCase{"StereoCd", {2, 44100, 16}, 524288, Result::Ok},
                                           FormatCase{"MonoLow", {1, 8000, 16}, 1000, Result::Ok},
                                           FormatCase{
                                               "ThreeChannels", {3, 44100, 16}, 600, Result::BadFormat},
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

// 22,050 Hz mono becomes 44,100 Hz stereo: twice the frames, the odd ones
// halfway between their neighbours, the same on both sides.
TEST(AudioMixer, ResamplesMonoLinearlyToTheOutputRate) {
    NullAudioOutput output(true, 44100, kLead);
    const std::vector<int16_t> mono = Ramp(100, 200);
    auto buffer = MakeBuffer(output, {1, 22050, 16}, mono);
    ASSERT_EQ(buffer->Play(false), Result::Ok);
    const std::vector<int16_t> out = output.MixFrames(210);
    for (int k = 0; k < 99; ++k) {
        ASSERT_EQ(out[4 * k], mono[k]) << k;
        ASSERT_EQ(out[4 * k + 2], (mono[k] + mono[k + 1]) / 2) << k;
        ASSERT_EQ(out[4 * k + 1], out[4 * k]) << k;
    }
    // The last frame holds; then the buffer has stopped after 200 frames.
    EXPECT_EQ(out[2 * 198], mono[99]);
    EXPECT_EQ(out[2 * 199], mono[99]);
    for (int i = 200; i < 210; ++i) ASSERT_EQ(out[2 * i], 0) << i;
    // Its write cursor runs in its own frames: half the output lead.
    auto looping = MakeBuffer(output, {1, 22050, 16}, Constant(1000, 0));
    looping->Play(true);
    output.MixFrames(100);
    EXPECT_EQ(Cursors(*looping), std::make_pair(100u, 100u + (kLead / 2 + 1) * 2));
}

TEST(AudioMixer, SumsBuffersAndClampsTheResult) {
    NullAudioOutput output;
    auto a = MakeBuffer(output, {2, 44100, 16}, {30000, -30000, 1000, -1000});
    auto b = MakeBuffer(output, {2, 44100, 16}, {30000, -30000, 2000, -2000});
    a->Play(false);
    b->Play(false);
    const std::vector<int16_t> out = output.MixFrames(2);
    EXPECT_EQ(out, (std::vector<int16_t>{32767, -32768, 3000, -3000}));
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
