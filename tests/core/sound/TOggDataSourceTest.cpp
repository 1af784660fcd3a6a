// Ogg Vorbis sources: memory or stream by length and setting, seeking,
// rewinding, and broken files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"
#include "core/sound/TMemDataSource.h"
#include "core/sound/TOggDataSource.h"
#include "tests/core/sound/support/SoundFiles.h"

namespace VO50 {
namespace {

using soundtest::Bytes;
using soundtest::EncodeVorbis;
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
    EXPECT_NE(files.Log().find("OGG file could not be opened"), std::string::npos);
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

}  // namespace
}  // namespace VO50
