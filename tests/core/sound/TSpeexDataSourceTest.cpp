// Speex sources: header checks, the "WAVESIZE:" length, memory or stream,
// rewinding, and broken files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/sound/TMemDataSource.h"
#include "core/sound/TSpeexDataSource.h"
#include "tests/core/sound/support/SoundFiles.h"

namespace VO50 {
namespace {

using soundtest::Bytes;
using soundtest::EncodeSpeex;
using soundtest::SoundFiles;
using soundtest::SpeexOptions;
using soundtest::Tone;

// Reads the source from position 0 to its end, passing the bytes gathered so far as the next
// position, so the reads follow one another. A read shorter than chunk ends it, and the limit of 4
// MiB stops a source that never runs dry.
std::vector<uint8_t> ReadAllSpeex(TSoundDataSource& source, uint32_t chunk = 4096, size_t limit = 1 << 22) {
    std::vector<uint8_t> all;
    std::vector<uint8_t> buffer(chunk);
    while (all.size() < limit) {
        const uint32_t got = source.Read(buffer.data(), static_cast<uint32_t>(all.size()), chunk);
        all.insert(all.end(), buffer.begin(), buffer.begin() + got);
        // For 16,000 bytes and chunks of 4,096, three reads are full and the fourth brings 3,712
        // and stops the loop. A size that is an exact multiple of chunk takes one more read, which
        // brings 0.
        if (got < chunk) break;
    }
    return all;
}

// Mean square of 16-bit little-endian samples, which tells a tone from silence without comparing
// lossy samples one by one. No bytes give 0.
double Energy(const uint8_t* pcm, size_t bytes) {
    double sum = 0;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const int16_t s = static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8));
        // Summed as double: fifteen squares of 12,000 already pass the range of a 32-bit int.
        sum += double(s) * s;
    }
    return bytes ? sum / (bytes / 2) : 0.0;
}

// 16 kHz mono, two frames in each packet.
SpeexOptions WideBand() {
    SpeexOptions options;
    // Frames of 320 samples, two in a packet, decode to 1,280 bytes, so the 5,000-byte reads of
    // the rewind test end inside a packet.
    options.rate = 16000;
    options.framesPerPacket = 2;
    return options;
}

// Each test gets a fresh fixture, so its registered files and its log do not carry over.
class SpeexSource : public ::testing::Test {
protected:
    SoundFiles files;
    TSpeexDataSourceBuilder builder;
};

TEST_F(SpeexSource, ShortSoundWithItsLengthGoesToMemory) {
    SpeexOptions options;
    options.waveSize = "16000";  // 1 s of 8 kHz mono
    files.Add("voice.spx", EncodeSpeex(Tone(8000, 1, 8000), options));

    auto memory = builder.Create(str("voice.spx"), false);
    ASSERT_NE(dynamic_cast<TMemDataSource*>(memory.get()), nullptr);
    EXPECT_EQ(memory->GetLength(), 16000);
    EXPECT_EQ(memory->GetRate(), 8000);
    EXPECT_EQ(memory->GetChannels(), 1);
    EXPECT_DOUBLE_EQ(memory->GetDuration(), 1.0);
    std::vector<uint8_t> pcm(16000);
    // The energy check below skips the first quarter second (4,000 bytes) and then measures half a
    // second; its bound of 20e6 leaves room for coding loss.
    ASSERT_EQ(memory->Read(pcm.data(), 0, 16000), 16000u);
    // The tone comes through the codec (a mean square of 72,000,000 going in).
    EXPECT_GT(Energy(pcm.data() + 4000, 8000), 20e6);

    auto stream = builder.Create(str("voice.spx"), true);
    ASSERT_NE(dynamic_cast<TSpeexDataSource*>(stream.get()), nullptr);
}

TEST_F(SpeexSource, WithoutALengthItStreamsUntilTheDataEnds) {
    files.Add("long.spx", EncodeSpeex(Tone(8000, 1, 8000), SpeexOptions{}));
    auto source = builder.Create(str("long.spx"), false);
    ASSERT_NE(dynamic_cast<TSpeexDataSource*>(source.get()), nullptr);
    EXPECT_EQ(source->GetLength(), int64_t(TSpeexDataSource::kLengthNotGiven));
    // The duration comes from the placeholder length: 2,147,483,647 bytes at 2 bytes a sample and
    // 8,000 samples a second are about 134,218 s, not the one second of sound in the file.
    EXPECT_NEAR(source->GetDuration(), 2147483647.0 * 0.5 / 8000, 1.0);
    // 50 packets of 160 samples.
    EXPECT_EQ(ReadAllSpeex(*source).size(), size_t(50 * 160 * 2));
}

TEST_F(SpeexSource, ReadingFromZeroAgainRewindsAndDecodesTheHeaderAgain) {
    files.Add("again.spx", EncodeSpeex(Tone(16000, 1, 16000), WideBand()));
    TSpeexDataSource source;
    ASSERT_TRUE(source.Open(str("again.spx")));
    EXPECT_EQ(source.GetRate(), 16000);
    std::vector<uint8_t> first(5000), more(5000), again(5000);
    ASSERT_EQ(source.Read(first.data(), 0, 5000), 5000u);
    ASSERT_EQ(source.Read(more.data(), 5000, 5000), 5000u);
    // Without this check, a source that gave the same bytes for every position would pass the
    // comparison at the end.
    EXPECT_NE(first, more);
    // Speex decoding carries state from frame to frame, so equal bytes show that going back to 0
    // reset the decoder and dropped any left-over samples.
    ASSERT_EQ(source.Read(again.data(), 0, 5000), 5000u);
    EXPECT_EQ(first, again);
}

TEST_F(SpeexSource, StereoDecodesToInterleavedPairs) {
    SpeexOptions options;
    options.channels = 2;
    options.waveSize = "32000";
    files.Add("stereo.spx", EncodeSpeex(Tone(8000, 2, 8000), options));
    auto source = builder.Create(str("stereo.spx"), false);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetChannels(), 2);
    EXPECT_EQ(source->GetLength(), 32000);
    std::vector<uint8_t> pcm(32000);
    ASSERT_EQ(source->Read(pcm.data(), 0, 32000), 32000u);
    EXPECT_GT(Energy(pcm.data() + 8000, 16000), 10e6);
}

// A length larger than the decoded data: the rest of the memory is silence.
TEST_F(SpeexSource, MemoryBeyondTheDecodedDataIsZero) {
    SpeexOptions options;
    options.waveSize = "24000";  // 1.5 s promised, 0.5 s encoded
    // 4,000 samples fill exactly 25 packets of 160, so no padding is added and the sound ends at
    // byte 8,000, where the check for zeros begins.
    files.Add("short.spx", EncodeSpeex(Tone(8000, 1, 4000), options));
    auto source = builder.Create(str("short.spx"), false);
    ASSERT_NE(dynamic_cast<TMemDataSource*>(source.get()), nullptr);
    // Filled with 0xAB so that the zeros must come from Read and not from the vector.
    std::vector<uint8_t> pcm(24000, 0xAB);
    ASSERT_EQ(source->Read(pcm.data(), 0, 24000), 24000u);
    EXPECT_GT(Energy(pcm.data() + 2000, 4000), 20e6);
    for (size_t i = 8000; i < pcm.size(); ++i) ASSERT_EQ(pcm[i], 0) << "byte " << i;
}

struct WaveSizeCase {
    const char* label;
    const char* text;
    int64_t length;
};

class SpeexWaveSize : public ::testing::TestWithParam<WaveSizeCase> {};

TEST_P(SpeexWaveSize, LengthIsCapped) {
    SoundFiles files;
    SpeexOptions options;
    options.waveSize = GetParam().text;
    files.Add("size.spx", EncodeSpeex(Tone(8000, 1, 1600), options));
    TSpeexDataSource source;
    ASSERT_TRUE(source.Open(str("size.spx")));
    EXPECT_EQ(source.GetLength(), GetParam().length);
}

// A number above the signed 32-bit range is cut to 2,147,483,647; a negative one or plain text
// gives that same value, as if the file had no known end.
INSTANTIATE_TEST_SUITE_P(Headers, SpeexWaveSize,
                         ::testing::Values(WaveSizeCase{"Plain", "3200", 3200},
                                           WaveSizeCase{"Huge", "99999999999", 2147483647},
                                           WaveSizeCase{"Negative", "-5", 2147483647},
                                           WaveSizeCase{"NotANumber", "abc", 2147483647}),
                         [](const auto& info) { return std::string(info.param.label); });

struct HeaderCase {
    const char* label;
    int rate;
    int channels;
    bool refused;  // else the source opens with a channel count of 1 or 2
};

class SpeexBadHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(SpeexBadHeader, IsRefusedOrKeptInRange) {
    SoundFiles files;
    SpeexOptions options;
    // Only the header changes; the packets are still 8 kHz mono, because the encoder runs on
    // options.rate and options.channels.
    options.headerRate = GetParam().rate;
    options.headerChannels = GetParam().channels;
    files.Add("bad.spx", EncodeSpeex(Tone(8000, 1, 1600), options));
    TSpeexDataSource source;
    const bool opened = source.Open(str("bad.spx"));
    EXPECT_EQ(opened, !GetParam().refused);
    if (opened) {
        EXPECT_TRUE(source.GetChannels() == 1 || source.GetChannels() == 2) << source.GetChannels();
        EXPECT_EQ(source.GetRate(), 8000);
    } else {
        EXPECT_EQ(TSpeexDataSourceBuilder().Create(str("bad.spx"), false), nullptr);
    }
}

// The library itself brings a channel count into 1..2.
INSTANTIATE_TEST_SUITE_P(Headers, SpeexBadHeader,
                         ::testing::Values(HeaderCase{"RateZero", 0, 1, true},
                                           HeaderCase{"RateTooHigh", 192001, 1, true},
                                           HeaderCase{"NoChannels", 8000, 0, false},
                                           HeaderCase{"ThreeChannels", 8000, 3, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// A count of extra headers near the int range: the count is compared, never
// overflowed. The packets after the header are all headers then, so the
// length comes from "WAVESIZE:" and no sound follows; without it the file
// ends before its headers do and is refused.
TEST_F(SpeexSource, AHugeExtraHeaderCountReadsOnlyHeaders) {
    const struct {
        const char* name;
        std::string waveSize;
        bool opens;
    } cases[] = {
        {"with a wave size", "3200", true},
        {"without one", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpeexOptions options;
        options.waveSize = c.waveSize;
        // The largest signed 32-bit int: adding even 1 for the comment packet would overflow.
        options.headerExtraHeaders = 0x7FFFFFFF;
        files.Add("many.spx", EncodeSpeex(Tone(8000, 1, 1600), options));
        TSpeexDataSource source;
        ASSERT_EQ(source.Open(str("many.spx")), c.opens);
        if (!c.opens) {
            EXPECT_NE(files.Log().find("Speex file could not be opened (many.spx): it ends inside its "
                                       "2147483647 extra headers"),
                      std::string::npos)
                << files.Log();
            continue;
        }
        EXPECT_EQ(source.GetLength(), 3200);
        EXPECT_EQ(ReadAllSpeex(source).size(), 0u);
    }
}

TEST_F(SpeexSource, BrokenFilesFailOrEndWithoutHanging) {
    SpeexOptions options;
    options.waveSize = "64000";
    const Bytes good = EncodeSpeex(Tone(8000, 1, 32000), options);
    Bytes junk(3000);
    // A fixed formula gives the same junk in each run. Neighbouring bytes differ by 53 modulo 256,
    // so the pattern "OggS" with its doubled g cannot occur.
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 53 + 7);
    Bytes cut(good.begin(), good.end() - 200);
    Bytes damaged = good;
    // The two header pages take 108 and 55 bytes, so the damage starts after them, in the sound.
    // XOR with a non-zero value changes each byte it touches, and the page's Ogg checksum no
    // longer matches.
    for (size_t i = 200; i < damaged.size(); i += 31) damaged[i] ^= 0xA5;
    files.Add("junk.spx", junk);
    files.Add("cut.spx", cut);
    files.Add("damaged.spx", damaged);
    EXPECT_EQ(builder.Create(str("junk.spx"), true), nullptr);
    EXPECT_NE(files.Log().find("Speex file could not be opened (junk.spx): it holds no Speex header"),
              std::string::npos)
        << files.Log();
    EXPECT_EQ(builder.Create(str("missing.spx"), true), nullptr);
    for (const char* name : {"cut.spx", "damaged.spx"}) {
        SCOPED_TRACE(name);
        TSpeexDataSource source;
        // A refusal is accepted here; a file that opens must not deliver more than its length. A
        // source that went on and on would stop at the 4 MiB limit and fail the check.
        if (!source.Open(str(name))) continue;
        EXPECT_LE(ReadAllSpeex(source).size(), size_t(64000));
    }
    // The cut file keeps its header and first pages: it opens, and ends where
    // its last whole page ends.
    TSpeexDataSource cutSource;
    ASSERT_TRUE(cutSource.Open(str("cut.spx")));
    const size_t got = ReadAllSpeex(cutSource).size();
    EXPECT_GT(got, 0u);
    // The file still promises 64,000 bytes, but the cut took part of the last page, so less must
    // arrive.
    EXPECT_LT(got, 64000u);
}

}  // namespace
}  // namespace VO50
