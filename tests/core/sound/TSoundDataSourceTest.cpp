// The registry: which builder a sound name reaches, and in which order
// extensions are tried.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sound/SoundStatics.h"
#include "core/sound/TOggDataSource.h"
#include "core/sound/TSoundDataSource.h"
#include "core/sound/TSpeexDataSource.h"
#include "tests/core/sound/support/SoundFiles.h"

namespace VO50 {
namespace {

using soundtest::SoundFiles;

// A source that only says where it came from.
class NamedSource : public TSoundDataSource {
public:
    explicit NamedSource(std::string name) : name(std::move(name)) {}
    uint32_t Read(uint8_t*, uint32_t, uint32_t) override { return 0; }
    int64_t GetLength() override { return 0; }
    int GetRate() override { return 8000; }
    int GetChannels() override { return 1; }
    double GetDuration() override { return 0.0; }
    std::string name;
};

class RecordingBuilder : public TSoundDataSourceBuilder {
public:
    explicit RecordingBuilder(std::string kind) : kind(std::move(kind)) {}
    std::shared_ptr<TSoundDataSource> Create(const str& name, bool) override {
        calls.push_back(name.CStr());
        return std::make_shared<NamedSource>(kind + ":" + name.CStr());
    }
    std::string kind;
    std::vector<std::string> calls;
};

struct ResolveCase {
    const char* label;
    std::vector<std::string> files;
    const char* name;
    const char* resolved;  // ResolveSoundFile
    const char* created;   // "kind:file" of CreateSoundDataSource, "" for none
};

class RegistryOrder : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(RegistryOrder, ResolvesAndCreatesInExtensionOrder) {
    const ResolveCase& c = GetParam();
    SoundFiles files;
    for (const std::string& f : c.files) files.Add(f, {1, 2, 3});
    RecordingBuilder ogg("ogg"), spx("spx");
    TSoundDataSourceRegistry registry;
    registry.Register(str("spx"), &spx);
    registry.Register(str("ogg"), &ogg);

    EXPECT_STREQ(registry.Resolve(str(c.name)).CStr(), c.resolved);
    auto source = registry.Create(str(c.name), true);
    if (*c.created == '\0') {
        EXPECT_EQ(source, nullptr);
    } else {
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(static_cast<NamedSource&>(*source).name, c.created);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, RegistryOrder,
    ::testing::Values(
        ResolveCase{"OggBeforeSpeex",
                    {"snd/theme.ogg", "snd/theme.spx"},
                    "snd/theme",
                    "snd/theme.ogg",
                    "ogg:snd/theme.ogg"},
        ResolveCase{"OnlySpeex", {"snd/theme.spx"}, "snd/theme", "snd/theme.spx", "spx:snd/theme.spx"},
        ResolveCase{
            "FileItselfFirst", {"snd/door", "snd/door.ogg"}, "snd/door", "snd/door", "ogg:snd/door.ogg"},
        // A registered extension decides alone, even for a missing file.
        ResolveCase{"RegisteredExtensionDecides", {}, "snd/missing.ogg", "", "ogg:snd/missing.ogg"},
        ResolveCase{"NothingExists", {}, "snd/none", "", ""},
        // An unregistered extension is a base name: name.ogg is looked for.
        ResolveCase{"UnknownExtensionTriesOthers",
                    {"snd/voice.wav.ogg"},
                    "snd/voice.wav",
                    "snd/voice.wav.ogg",
                    "ogg:snd/voice.wav.ogg"}),
    [](const ::testing::TestParamInfo<ResolveCase>& info) { return std::string(info.param.label); });

TEST(SoundRegistry, RegisteringAgainReplacesTheBuilder) {
    RecordingBuilder first("a"), second("b");
    TSoundDataSourceRegistry registry;
    EXPECT_TRUE(registry.IsEmpty());
    registry.Register(str("ogg"), &first);
    registry.Register(str("ogg"), &second);
    EXPECT_EQ(registry.Find(str("ogg")), &second);
    EXPECT_EQ(registry.Find(str("spx")), nullptr);
}

TEST(SoundRegistry, ExtensionIsTheTextAfterTheLastDot) {
    EXPECT_STREQ(SoundFileExtension(str("a.b/c.ogg")).CStr(), "ogg");
    EXPECT_STREQ(SoundFileExtension(str("theme")).CStr(), "");
    EXPECT_STREQ(SoundFileExtension(str("dir.v2/theme")).CStr(), "v2/theme");
}

// The process-wide registry: "ogg" once start-up registered it; "spx" only
// after RegisterSpeexSource.
TEST(SoundRegistry, SpeexIsUnknownUntilRegistered) {
    ASSERT_NE(GetSoundStagingBlock(), nullptr);
    SoundFiles files;
    soundtest::SpeexOptions options;
    options.waveSize = "16000";
    files.Add("voice.spx", soundtest::EncodeSpeex(soundtest::Tone(8000, 1, 8000), options));
    files.Add("music.ogg", soundtest::EncodeVorbis(soundtest::Tone(22050, 1, 22050), 22050, 1));

    RegisterOggSource();
    EXPECT_NE(GetSoundDataSourceRegistry().Find(str("ogg")), nullptr);
    EXPECT_NE(CreateSoundDataSource(str("music"), true), nullptr);
    EXPECT_STREQ(ResolveSoundFile(str("music")).CStr(), "music.ogg");

    EXPECT_EQ(CreateSoundDataSource(str("voice.spx"), true), nullptr);
    RegisterSpeexSource();
    auto voice = CreateSoundDataSource(str("voice.spx"), true);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->GetRate(), 8000);
}

}  // namespace
}  // namespace VO50
