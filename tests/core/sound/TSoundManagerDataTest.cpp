// The sound card record: the device it publishes, and the no-device path.
#include <gtest/gtest.h>

#include <memory>

#include "core/host/audio/null/NullAudioOutput.h"
#include "core/sound/TSoundManagerData.h"
#include "tests/core/sound/support/SoundFiles.h"

namespace VO50 {
namespace {

using soundtest::SoundFiles;

// Checks how the sound card record obtains an output and makes its device known through
// GetSoundDevice. An output is handed over directly or made by the installed factory; the device
// stays published until the record is destroyed. An output without a device leaves both getters
// null and writes an error to the log, which SoundFiles captures.
TEST(SoundManagerData, PublishesItsDeviceWhileItLives) {
    SoundFiles files;
    auto output = std::make_unique<audio::NullAudioOutput>();
    audio::AudioOutput* raw = output.get();
    {
        TSoundManagerData data(std::move(output));
        EXPECT_EQ(data.GetDevice(), raw);
        EXPECT_EQ(GetSoundDevice(), raw);
    }
    EXPECT_EQ(GetSoundDevice(), nullptr);
    EXPECT_EQ(files.Log(), "");
}

TEST(SoundManagerData, WithoutADeviceLogsOnceAndPublishesNothing) {
    SoundFiles files;
    {
        TSoundManagerData data(std::make_unique<audio::NullAudioOutput>(false));
        EXPECT_EQ(data.GetDevice(), nullptr);
        EXPECT_EQ(GetSoundDevice(), nullptr);
    }
    const std::string log = files.Log();
    const std::string line =
        "DX Error: AUDIOERR_NODEVICE: There is no sound device to play on. (0x8a510002), File "
        "soundmanagerdata, Line ";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // First and last match at the same position mean that the line was logged exactly once.
    EXPECT_EQ(log.find(line), log.rfind(line));
}

TEST(SoundManagerData, TakesItsOutputFromTheInstalledFactory) {
    SoundFiles files;
    int made = 0;
    SetAudioOutputFactory([&made]() -> std::unique_ptr<audio::AudioOutput> {
        ++made;
        return std::make_unique<audio::NullAudioOutput>();
    });
    {
        TSoundManagerData data;
        EXPECT_NE(GetSoundDevice(), nullptr);
    }
    EXPECT_EQ(made, 1);
    // The factory captures a local by reference, so it is removed before the test ends. A record
    // built after that has no device.
    SetAudioOutputFactory(nullptr);
    TSoundManagerData none;
    EXPECT_EQ(none.GetDevice(), nullptr);
}

}  // namespace
}  // namespace VO50
