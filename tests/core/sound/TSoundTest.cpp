// Sound assets: names and options, the asset cache, loading, and playing a
// real Ogg Vorbis file through the manager.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/foundation/TAssetManager.h"
#include "core/sound/TOggDataSource.h"
#include "core/sound/TSoundInstanceData.h"
#include "tests/core/sound/support/SoundRig.h"

namespace VO50 {
namespace {

using soundtest::EncodeVorbis;
using soundtest::Level;
using soundtest::PcmSound;
using soundtest::Peak;
using soundtest::SoundRig;
using soundtest::Tone;

class SoundAssets : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterOggSource();
        RegisterSoundAssetLoaders();
        assets = std::make_unique<TAssetManager>();
    }
    void TearDown() override { assets.reset(); }

    SoundRig rig;
    std::unique_ptr<TAssetManager> assets;
};

struct NameCase {
    const char* label;
    const char* name;
    const char* file;
    int group;
    bool inMemory;
};

class SoundNames : public SoundAssets, public ::testing::WithParamInterface<NameCase> {};

TEST_P(SoundNames, OptionsFollowTheQuestionMark) {
    const NameCase& c = GetParam();
    rig.Add("door.pcm", PcmSound{Level(100, 1)});
    rig.Add("sfx/bell.pcm", PcmSound{Level(100, 1)});
    auto sound = GetSound(str(c.name), false);
    ASSERT_NE(sound, nullptr);
    EXPECT_STREQ(sound->GetFile().CStr(), c.file);
    EXPECT_EQ(sound->GetGroup(), c.group);
    EXPECT_EQ(sound->IsInMemory(), c.inMemory);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SoundNames,
    ::testing::Values(NameCase{"Plain", "door.pcm", "door.pcm", 0, false},
                      NameCase{"WithoutExtension", "door", "door.pcm", 0, false},
                      NameCase{"Group", "door?group=1", "door.pcm", 1, false},
                      NameCase{"BothOptions", "door?inmemory?group=1", "door.pcm", 1, true},
                      NameCase{"LibraryForm", "sfx/bell?group=3,inmemory", "sfx/bell.pcm", 3, true},
                      NameCase{"GroupWithoutNumber", "door.pcm?group=", "door.pcm", 0, false}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST_F(SoundAssets, EachWrittenNameIsItsOwnCachedAsset) {
    rig.Add("door.pcm", PcmSound{Level(100, 1)});
    auto plain = GetSound(str("door"), false);
    auto grouped = GetSound(str("door?group=1"), false);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(grouped, nullptr);
    EXPECT_NE(plain, grouped);
    EXPECT_EQ(GetSound(str("door"), false), plain);
    EXPECT_EQ(GetSound(str("door?group=1"), true), grouped);
    EXPECT_TRUE(grouped->IsLoaded());
    EXPECT_STREQ(plain->GetFile().CStr(), grouped->GetFile().CStr());
}

TEST_F(SoundAssets, NothingForAnEmptyNameOrAMissingFile) {
    EXPECT_EQ(GetSound(str(""), false), nullptr);
    EXPECT_EQ(GetSound(str("missing.ogg"), true), nullptr);
    EXPECT_EQ(GetSound(str("missing"), false), nullptr);
    EXPECT_EQ(rig.files.Log().find("missing"), std::string::npos);
}

// An asset of another kind cached under the name is no sound.
class NotASound : public TAsset {};

TEST_F(SoundAssets, AnotherKindOfAssetUnderTheNameIsNotTakenForASound) {
    rig.Add("click.pcm", PcmSound{Level(100, 1)});
    auto other = std::make_shared<NotASound>();
    assets->AddAsset(str("click.pcm"), other, false);
    auto sound = GetSound(str("click.pcm"), true);
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->IsLoaded());
    EXPECT_NE(static_cast<TAsset*>(sound.get()), static_cast<TAsset*>(other.get()));

    // A name with no file behind it stays empty, whatever is cached.
    assets->AddAsset(str("ghost.pcm"), other, false);
    EXPECT_EQ(GetSound(str("ghost.pcm"), false), nullptr);
}

TEST_F(SoundAssets, AFileNoDecoderTakesFailsOnceAndDoesNotPlay) {
    rig.files.Add("broken.ogg", {'n', 'o', 't', ' ', 'o', 'g', 'g'});
    auto sound = GetSound(str("broken.ogg"), true);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetState(), TAsset::kFailed);
    EXPECT_EQ(sound->Play(false, 0.0f), nullptr);
    EXPECT_EQ(sound->GetDuration(), 0.0f);
    const std::string log = rig.files.Log();
    const std::string line = "TSound Loader: No valid sound file found: broken.ogg";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line));
    EXPECT_EQ(rig.manager->GetInstanceCount(), 0);
}

TEST_F(SoundAssets, TheAssetManagerFindsOggFilesAsSounds) {
    rig.files.Add("sounds/chime.ogg", EncodeVorbis(Tone(44100, 2, 22050), 44100, 2));
    std::shared_ptr<TAsset> asset = assets->LoadAsset(str("sounds/chime"), true);
    ASSERT_NE(asset, nullptr);
    ASSERT_TRUE(asset->IsKindOf(TSound::TypeId()));
    auto sound = std::static_pointer_cast<TSound>(asset);
    EXPECT_TRUE(sound->IsLoaded());
    EXPECT_NEAR(sound->GetDuration(), 0.5f, 0.001f);
}

TEST_F(SoundAssets, AnOggSoundPlaysItsDecodedSamples) {
    const std::vector<int16_t> tone = Tone(44100, 2, 22050, 440.0f, 12000.0f);
    rig.files.Add("chime.ogg", EncodeVorbis(tone, 44100, 2));
    auto sound = GetSound(str("chime.ogg?inmemory"), false);
    ASSERT_NE(sound, nullptr);
    // Played before the loader got to it: loaded on the spot.
    auto instance = sound->Play(false, 0.0f);
    ASSERT_NE(instance, nullptr);
    const std::vector<int16_t> out = rig.Run(600);
    // A lossy copy of the tone: close to it sample by sample.
    double error = 0, energy = 0;
    for (size_t i = 4000; i < 40000; ++i) {
        error += (double(out[i]) - tone[i]) * (double(out[i]) - tone[i]);
        energy += double(tone[i]) * tone[i];
    }
    EXPECT_LT(error / energy, 0.01);
    EXPECT_EQ(Peak(out, 23000, out.size() / 2), 0);
}

// A 5.1 file is played from its six channels, copied into memory or
// streamed, and heard folded to stereo: each side its front and rear
// channels and the centre at -3 dB, scaled so that their gains add up to 1,
// and the low-frequency channel nowhere. (At 22,050 Hz, on an output of that
// rate, frame for frame: the library's encoder loses memory on six channels
// at 44,100 Hz.)
TEST(SoundSurround, ASixChannelOggSoundIsHeardFoldedToStereo) {
    SoundRig rig(true, false, 22050);
    RegisterOggSource();
    const int frames = 11025;
    rig.files.Add("surround.ogg", EncodeVorbis(Tone(22050, 6, frames, 300.0f, 9000.0f), 22050, 6));
    TOggDataSource decoded;
    ASSERT_TRUE(decoded.Open(str("surround.ogg"), true));
    ASSERT_EQ(decoded.GetChannels(), 6);
    std::vector<uint8_t> pcm(size_t(frames) * 12);
    ASSERT_EQ(decoded.Read(pcm.data(), 0, uint32_t(pcm.size())), pcm.size());
    auto sample = [&](int frame, int c) {
        const size_t at = (size_t(frame) * 6 + size_t(c)) * 2;
        return float(int16_t(uint16_t(pcm[at] | (pcm[at + 1] << 8))));
    };
    const float kC = std::sqrt(0.5f), kSide = 1.0f / (2.0f + kC);
    for (bool inMemory : {true, false}) {
        SCOPED_TRACE(inMemory ? "in memory" : "streamed");
        auto sound = std::make_shared<TSound>(str("surround.ogg"), 0, inMemory);
        sound->LoadNow();
        ASSERT_TRUE(sound->IsLoaded());
        auto instance = sound->Play(false, 0.0f);
        ASSERT_NE(instance, nullptr);
        const std::vector<int16_t> out = rig.Run(600);
        ASSERT_GE(out.size(), size_t(frames) * 2);
        for (int i = 0; i < frames; ++i) {
            // Left, centre, right, rear left, rear right, low frequency.
            const float left = (sample(i, 0) + kC * sample(i, 1) + sample(i, 3)) * kSide;
            const float right = (sample(i, 2) + kC * sample(i, 1) + sample(i, 4)) * kSide;
            ASSERT_NEAR(out[2 * size_t(i)], left, 1.0f) << "left of frame " << i;
            ASSERT_NEAR(out[2 * size_t(i) + 1], right, 1.0f) << "right of frame " << i;
        }
        EXPECT_EQ(Peak(out, frames, out.size() / 2), 0);
        rig.Run(1800);
        EXPECT_EQ(rig.manager->GetInstanceCount(), 0);
    }
    EXPECT_EQ(rig.files.Log().find("OGG"), std::string::npos) << rig.files.Log();
}

}  // namespace
}  // namespace VO50
