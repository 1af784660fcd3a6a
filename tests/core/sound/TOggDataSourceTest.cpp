// Ogg Vorbis sources: memory or stream by length and setting, seeking,
// rewinding, and broken files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"
#include "core/sound/TMemDataSource.h"
#include "core/sound/TOggDataSource.h"
#include "tests/core/sound/support/OggPages.h"
#include "tests/core/sound/support/SoundFiles.h"

namespace VO50 {
namespace {

using soundtest::Bytes;
using soundtest::EncodeVorbis;
using soundtest::OggPages;
using soundtest::OggPageSpan;
using soundtest::SetOggChecksums;
using soundtest::SetOggGranule;
using soundtest::SoundFiles;
using soundtest::Tone;

std::vector<uint8_t> ReadAll(TSoundDataSource& source, uint32_t chunk = 65536) {
    std::vector<uint8_t> all;
    std::vector<uint8_t> buffer(chunk);
    for (;;) {
        const uint32_t got = source.Read(buffer.data(), static_cast<uint32_t>(all.size()), chunk);
        all.insert(all.end(), buffer.begin(), buffer.begin() + got);
        if (got < chunk) return all;
    }
}

double Energy(const std::vector<uint8_t>& pcm) {
    double sum = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        const int16_t s = static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8));
        sum += double(s) * s;
    }
    return pcm.size() ? sum / (pcm.size() / 2) : 0.0;
}

class OggSource : public ::testing::Test {
protected:
    void TearDown() override { SetSetting(SettingKeys::kKeepOggUncompressed, str()); }

    SoundFiles files;
    TOggDataSourceBuilder builder;
};

TEST_F(OggSource, ShortSoundGoesToMemoryAndStreamsWhenAsked) {
    const int frames = 22050 * 3 / 2;  // 1.5 s
    files.Add("short.ogg", EncodeVorbis(Tone(22050, 1, frames), 22050, 1));

    auto memory = builder.Create(str("short.ogg"), false);
    ASSERT_NE(memory, nullptr);
    ASSERT_NE(dynamic_cast<TMemDataSource*>(memory.get()), nullptr);
    EXPECT_EQ(memory->GetLength(), int64_t(frames) * 2);
    EXPECT_EQ(memory->GetRate(), 22050);
    EXPECT_EQ(memory->GetChannels(), 1);
    EXPECT_NEAR(memory->GetDuration(), 1.5, 1e-3);

    auto stream = builder.Create(str("short.ogg"), true);
    ASSERT_NE(dynamic_cast<TOggDataSource*>(stream.get()), nullptr);
    // Both decode the same PCM.
    const std::vector<uint8_t> a = ReadAll(*memory), b = ReadAll(*stream);
    EXPECT_EQ(a.size(), size_t(frames) * 2);
    EXPECT_EQ(a, b);
    // A tone of amplitude 12,000 has a mean square near 72,000,000.
    EXPECT_NEAR(Energy(a), 72e6, 10e6);
}

TEST_F(OggSource, LongSoundStaysCompressedUnlessTheSettingKeepsItUncompressed) {
    files.Add("long.ogg", EncodeVorbis(Tone(11025, 2, 11025 * 10), 11025, 2));
    auto source = builder.Create(str("long.ogg"), false);
    ASSERT_NE(dynamic_cast<TOggDataSource*>(source.get()), nullptr);
    EXPECT_EQ(source->GetLength(), int64_t(11025) * 10 * 4);

    SetSetting(SettingKeys::kKeepOggUncompressed, str("1"));
    auto kept = builder.Create(str("long.ogg"), false);
    ASSERT_NE(dynamic_cast<TMemDataSource*>(kept.get()), nullptr);
    EXPECT_EQ(kept->GetLength(), int64_t(11025) * 10 * 4);
    // "true" is not a number: the setting is off.
    SetSetting(SettingKeys::kKeepOggUncompressed, str("true"));
    EXPECT_NE(dynamic_cast<TOggDataSource*>(builder.Create(str("long.ogg"), false).get()), nullptr);
}

TEST_F(OggSource, SeeksToTheFrameOfAPositionAndRewindsAfterTheEnd) {
    files.Add("seek.ogg", EncodeVorbis(Tone(22050, 2, 22050 * 3), 22050, 2));
    for (bool stream : {true, false}) {
        SCOPED_TRACE(stream ? "stream" : "memory copy of the file");
        TOggDataSource source;
        ASSERT_TRUE(source.Open(str("seek.ogg"), stream));
        const std::vector<uint8_t> all = ReadAll(source);
        ASSERT_EQ(all.size(), size_t(source.GetLength()));

        // Byte 40,000 of a stereo source is frame 10,000.
        std::vector<uint8_t> part(8000);
        ASSERT_EQ(source.Read(part.data(), 40000, 8000), 8000u);
        EXPECT_EQ(0, std::memcmp(part.data(), all.data() + 40000, 8000));
        // Reading on continues from there without a seek.
        ASSERT_EQ(source.Read(part.data(), 48000, 8000), 8000u);
        EXPECT_EQ(0, std::memcmp(part.data(), all.data() + 48000, 8000));
        // Position 0 after the end starts again.
        ASSERT_EQ(source.Read(part.data(), 0, 8000), 8000u);
        EXPECT_EQ(0, std::memcmp(part.data(), all.data(), 8000));
        // At the end nothing more comes.
        EXPECT_EQ(source.Read(part.data(), static_cast<uint32_t>(all.size()), 8000), 0u);
    }
}

// Every channel count Vorbis maps (1 to 8) opens, and its PCM comes out
// the same whatever length each read asks for: a read that ends inside a
// frame delivers the bytes asked and the next one goes on from there. The
// reference is read in whole frames; each channel carries its own tone.
TEST_F(OggSource, EveryChannelCountOpensAndReadsOfAnyLengthGiveTheSamePcm) {
    const int rate = 22050, frames = 6000;
    for (int channels = 1; channels <= 8; ++channels) {
        files.Add("channels.ogg", EncodeVorbis(Tone(rate, channels, frames), rate, channels));
        for (bool stream : {true, false}) {
            SCOPED_TRACE(::testing::Message() << channels << " channels" << (stream ? " stream" : " memory"));
            TOggDataSource whole;
            ASSERT_TRUE(whole.Open(str("channels.ogg"), stream)) << files.Log();
            EXPECT_EQ(whole.GetChannels(), channels);
            ASSERT_EQ(whole.GetLength(), int64_t(frames) * channels * 2);
            const uint32_t frameBytes = uint32_t(channels) * 2;
            const std::vector<uint8_t> reference = ReadAll(whole, frameBytes * 1000);
            ASSERT_EQ(reference.size(), size_t(whole.GetLength()));
            // Each channel holds its tone: none is silent or cut.
            for (int c = 0; c < channels; ++c) {
                std::vector<uint8_t> one;
                for (size_t at = size_t(c) * 2; at + 1 < reference.size(); at += frameBytes) {
                    one.push_back(reference[at]);
                    one.push_back(reference[at + 1]);
                }
                EXPECT_NEAR(Energy(one), 72e6, 20e6) << "channel " << c;
            }
            for (uint32_t chunk : {4095u, 4093u, 1u, 333u, frameBytes + 1, 65537u}) {
                SCOPED_TRACE(::testing::Message() << "reads of " << chunk);
                TOggDataSource source;
                ASSERT_TRUE(source.Open(str("channels.ogg"), stream));
                const std::vector<uint8_t> all = ReadAll(source, chunk);
                EXPECT_EQ(all.size(), reference.size());
                EXPECT_TRUE(all == reference);
            }
            // A seek into the middle of a frame starts at that byte.
            std::vector<uint8_t> part(1001);
            const uint32_t at = frameBytes * 2345 + 1;
            ASSERT_EQ(whole.Read(part.data(), at, 1001), 1001u);
            EXPECT_EQ(0, std::memcmp(part.data(), reference.data() + at, 1001));
        }
    }
    EXPECT_EQ(files.Log().find("could not"), std::string::npos) << files.Log();
}

TEST_F(OggSource, ANameWithoutItsExtensionIsOpenedWithOgg) {
    files.Add("bang.ogg", EncodeVorbis(Tone(22050, 1, 4000), 22050, 1));
    TOggDataSource source;
    EXPECT_TRUE(source.Open(str("bang"), true));
    EXPECT_FALSE(TOggDataSource().Open(str("nothing"), true));
    EXPECT_EQ(files.Log().find("OGG file could not be opened"), std::string::npos);
}

TEST_F(OggSource, ANonOggFileIsRefusedWithALogLine) {
    Bytes junk(5000);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 37 + 11);
    files.Add("junk.ogg", junk);
    EXPECT_EQ(builder.Create(str("junk.ogg"), true), nullptr);
    EXPECT_EQ(builder.Create(str("junk.ogg"), false), nullptr);
    EXPECT_NE(files.Log().find("OGG file could not be opened (junk.ogg): it holds no Ogg Vorbis stream"),
              std::string::npos)
        << files.Log();
}

// Broken data ends the sound early; it never hangs and never counts an error
// as bytes.
TEST_F(OggSource, TruncatedAndDamagedStreamsEndWithoutHanging) {
    const Bytes good = EncodeVorbis(Tone(22050, 1, 22050 * 4), 22050, 1);
    Bytes cut(good.begin(), good.begin() + good.size() / 2);
    Bytes damaged = good;
    for (size_t i = damaged.size() / 3; i < damaged.size() * 2 / 3; i += 97) damaged[i] ^= 0x5A;
    files.Add("cut.ogg", cut);
    files.Add("damaged.ogg", damaged);
    for (const char* name : {"cut.ogg", "damaged.ogg"}) {
        for (bool stream : {true, false}) {
            SCOPED_TRACE(std::string(name) + (stream ? " stream" : " memory"));
            TOggDataSource source;
            if (!source.Open(str(name), stream)) continue;  // refused is fine too
            const std::vector<uint8_t> all = ReadAll(source, 4096);
            EXPECT_LE(all.size(), size_t(22050) * 4 * 2);
            EXPECT_EQ(all.size() % 2, 0u);
        }
    }
}

// A setup header (the codebooks) damaged under a valid checksum opens, but
// the decoder fails on its first packet, and any later call on it (a seek, a
// read) may divide by zero inside the library: such a file is refused when
// it opens, and a source never touches a decoder that failed.
TEST_F(OggSource, ADamagedSetupHeaderIsRefusedWithoutACrash) {
    const Bytes good = EncodeVorbis(Tone(22050, 1, 22050), 22050, 1);
    const std::vector<OggPageSpan> pages = OggPages(good);
    ASSERT_GE(pages.size(), 3u);
    // Page 1 carries the comments (short) and the setup header.
    const OggPageSpan& setup = pages[1];
    ASSERT_GT(setup.bodyBytes, 2000u);
    int refused = 0;
    for (size_t k = 0; k < 48; ++k) {
        Bytes damaged = good;
        const size_t at = setup.at + setup.headerBytes + 300 + k * 37;
        damaged[at] ^= uint8_t(1u << (k % 8));
        SetOggChecksums(damaged);
        files.Add("setup.ogg", damaged);
        for (bool stream : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "byte " << at << (stream ? " stream" : " memory"));
            TOggDataSource source;
            if (!source.Open(str("setup.ogg"), stream)) {
                ++refused;
                continue;
            }
            std::vector<uint8_t> part(4096);
            // A seek first, then through to the end, then a rewind.
            source.Read(part.data(), 8000, 4096);
            EXPECT_LE(ReadAll(source, 4096).size(), size_t(source.GetLength()));
            source.Read(part.data(), 0, 4096);
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_NE(files.Log().find("OGG file could not be opened (setup.ogg): its setup header is damaged"),
              std::string::npos)
        << files.Log();
}

// Values in the headers that no addressable sound has: a sample rate past
// 192 kHz (0xFFFFFFFF would read as -1), or a last granule position so large
// that the length in bytes does not fit in 64 bits.
TEST_F(OggSource, RatesAndLengthsOutOfRangeAreRefused) {
    const struct {
        const char* name;
        uint32_t rate;         // 0: as encoded
        uint64_t lastGranule;  // 0: as encoded
        bool opens;
        const char* why;  // the refusal's reason in the log
    } cases[] = {
        {"rate 192000", 192000, 0, true, ""},
        {"rate 192001", 192001, 0, false, "its sample rate 192001 is out of range (1 to 192000)"},
        {"rate 0xFFFFFFFF", 0xFFFFFFFFu, 0, false, "its sample rate 4294967295 is out of range"},
        {"granule 2^63 - 1", 0, 0x7FFFFFFFFFFFFFFFull, false,
         "its length of 9223372036854775807 frames overflows"},
        {"granule 2^62, two bytes a frame", 0, 0x4000000000000000ull, false,
         "its length of 4611686018427387904 frames overflows"},
    };
    // Long enough for more than one page of sound: the length is the last
    // granule position less the first.
    const Bytes good = EncodeVorbis(Tone(22050, 1, 22050 * 4), 22050, 1);
    for (const auto& c : cases) {
        Bytes changed = good;
        const std::vector<OggPageSpan> pages = OggPages(changed);
        ASSERT_GE(pages.size(), 4u);
        // The identification header: "\x01vorbis", version, channels, rate.
        const size_t rateAt = pages[0].at + pages[0].headerBytes + 12;
        if (c.rate)
            for (int k = 0; k < 4; ++k) changed[rateAt + size_t(k)] = uint8_t(c.rate >> (8 * k));
        if (c.lastGranule) SetOggGranule(changed, pages.back(), c.lastGranule);
        SetOggChecksums(changed);
        files.Add("range.ogg", changed);
        for (bool stream : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (stream ? " stream" : " memory"));
            TOggDataSource source;
            ASSERT_EQ(source.Open(str("range.ogg"), stream), c.opens);
            if (!c.opens) {
                EXPECT_NE(files.Log().find(std::string("OGG file could not be opened (range.ogg): ") + c.why),
                          std::string::npos)
                    << files.Log();
            }
            if (c.opens) {
                EXPECT_EQ(source.GetRate(), int(c.rate));
                EXPECT_EQ(source.GetLength(), int64_t(22050) * 4 * 2);
            }
        }
    }
}

// A chained file (links one after another, each with its own headers)
// plays as one sound when every link has the same format: its length is the
// sum of the links' and its bytes are the first link's, then the second's.
// Links of another channel count or rate cannot be one buffer's data: the
// file is refused when it opens, with that reason.
TEST_F(OggSource, ChainedLinksPlayInOrderWhenAlikeAndAreRefusedWhenTheyDiffer) {
    auto chain = [](const Bytes& first, const Bytes& second) {
        Bytes both = first;
        both.insert(both.end(), second.begin(), second.end());
        return both;
    };
    const Bytes lowMono = EncodeVorbis(Tone(22050, 1, 30000, 300.0f), 22050, 1, 11);
    const Bytes highMono = EncodeVorbis(Tone(22050, 1, 20000, 900.0f), 22050, 1, 12);
    files.Add("low.ogg", lowMono);
    files.Add("high.ogg", highMono);
    files.Add("alike.ogg", chain(lowMono, highMono));
    files.Add("channels.ogg", chain(lowMono, EncodeVorbis(Tone(22050, 2, 20000), 22050, 2, 13)));
    files.Add("stereo_then_mono.ogg", chain(EncodeVorbis(Tone(22050, 2, 20000), 22050, 2, 14), highMono));
    files.Add("rate.ogg", chain(lowMono, EncodeVorbis(Tone(44100, 1, 40000), 44100, 1, 15)));
    for (bool stream : {true, false}) {
        SCOPED_TRACE(stream ? "stream" : "memory");
        TOggDataSource low, high, alike;
        ASSERT_TRUE(low.Open(str("low.ogg"), stream));
        ASSERT_TRUE(high.Open(str("high.ogg"), stream));
        std::vector<uint8_t> expected = ReadAll(low);
        const std::vector<uint8_t> second = ReadAll(high);
        expected.insert(expected.end(), second.begin(), second.end());
        ASSERT_EQ(expected.size(), size_t(50000) * 2);

        ASSERT_TRUE(alike.Open(str("alike.ogg"), stream)) << files.Log();
        EXPECT_EQ(alike.GetChannels(), 1);
        EXPECT_EQ(alike.GetRate(), 22050);
        EXPECT_EQ(alike.GetLength(), int64_t(expected.size()));
        EXPECT_NEAR(alike.GetDuration(), 50000.0 / 22050, 1e-3);
        for (uint32_t chunk : {65536u, 4093u}) {
            const std::vector<uint8_t> all = ReadAll(alike, chunk);
            EXPECT_EQ(all.size(), expected.size()) << "reads of " << chunk;
            EXPECT_TRUE(all == expected) << "reads of " << chunk;
        }
        // A seek into the second link.
        std::vector<uint8_t> part(2000);
        ASSERT_EQ(alike.Read(part.data(), 70000, 2000), 2000u);
        EXPECT_EQ(0, std::memcmp(part.data(), expected.data() + 70000, 2000));

        for (const char* name : {"channels.ogg", "stereo_then_mono.ogg", "rate.ogg"}) {
            TOggDataSource source;
            EXPECT_FALSE(source.Open(str(name), stream)) << name;
        }
    }
    const std::string log = files.Log();
    EXPECT_NE(log.find("OGG file could not be opened (channels.ogg): its links differ in channels (1 and 2)"),
              std::string::npos)
        << log;
    EXPECT_NE(
        log.find(
            "OGG file could not be opened (stereo_then_mono.ogg): its links differ in channels (2 and 1)"),
        std::string::npos)
        << log;
    EXPECT_NE(
        log.find(
            "OGG file could not be opened (rate.ogg): its links differ in sample rate (22050 and 44100)"),
        std::string::npos)
        << log;
    EXPECT_EQ(log.find("setup header"), std::string::npos) << log;
}

// A source tells what the file holds: its channels, however many, and its
// length in bytes of all of them (the mixer folds them to stereo). A short
// sound is copied into memory only while its PCM fits in what 2 seconds of
// stereo at the highest rate take: a second of 255 channels would be a copy
// of 5.6 MB (and at 192 kHz of 98 MB), so it decodes from the file's copy as
// a long sound does, with a line saying so.
TEST_F(OggSource, AFileOfManyChannelsKeepsThemAndItsMemoryCopyIsBounded) {
    const struct {
        int channels;
        int rate;
        int frames;
        bool copied;
    } cases[] = {
        {6, 11025, 11025, true},            // 132,300 bytes
        {8, 48000, 48000 * 19 / 10, true},  // 1.9 s: 1,459,200 bytes
        {255, 11025, 11025, false},         // 5,622,750 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.channels << " channels at " << c.rate << " Hz");
        const std::string name = "many" + std::to_string(c.channels) + ".ogg";
        files.Add(name, EncodeVorbis(Tone(c.rate, c.channels, c.frames, 300.0f), c.rate, c.channels));
        TOggDataSource whole;
        ASSERT_TRUE(whole.Open(str(name.c_str()), true));
        const std::vector<uint8_t> reference = ReadAll(whole);
        const int64_t length = int64_t(c.frames) * c.channels * 2;
        ASSERT_EQ(int64_t(reference.size()), length);
        for (bool stream : {false, true}) {
            SCOPED_TRACE(stream ? "stream" : "memory");
            auto source = builder.Create(str(name.c_str()), stream);
            ASSERT_NE(source, nullptr);
            auto* copy = dynamic_cast<TMemDataSource*>(source.get());
            EXPECT_EQ(copy != nullptr, !stream && c.copied);
            EXPECT_EQ(source->GetChannels(), c.channels);
            EXPECT_EQ(source->GetRate(), c.rate);
            EXPECT_EQ(source->GetLength(), length);
            EXPECT_NEAR(source->GetDuration(), double(c.frames) / c.rate, 1e-3);
            // What a copy holds is what it allocated: never past the bound.
            if (copy) {
                EXPECT_LE(copy->GetLength(), TMemDataSource::kMaxShortBytes);
            }
            EXPECT_EQ(ReadAll(*source, 4093), reference);
        }
    }
    const std::string log = files.Log();
    EXPECT_NE(
        log.find("OGG file many255.ogg is kept compressed: its 5622750 bytes of sound are more than the "
                 "1536000 a short sound keeps in memory"),
        std::string::npos)
        << log;
    EXPECT_EQ(log.find("many6.ogg"), std::string::npos) << log;
    EXPECT_EQ(log.find("many8.ogg"), std::string::npos) << log;
    EXPECT_EQ(log.find("could not"), std::string::npos) << log;
}

TEST_F(OggSource, AnEmptyFileIsRefused) {
    files.Add("empty.ogg", Bytes());
    for (bool stream : {true, false}) {
        SCOPED_TRACE(stream ? "stream" : "memory");
        EXPECT_FALSE(TOggDataSource().Open(str("empty.ogg"), stream));
    }
    EXPECT_NE(files.Log().find("OGG file could not be opened (empty.ogg): "), std::string::npos)
        << files.Log();
}

}  // namespace
}  // namespace VO50
