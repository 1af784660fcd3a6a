#pragma once

#include <cstdint>
#include <string>

#include "core/host/audio/AudioMixer.h"

namespace VO50::audio {

// The output on SDL2 audio: it starts SDL's audio subsystem itself, opens the
// default device at 44,100 Hz, 16-bit stereo (SDL converts when the device
// differs) and mixes in SDL's callback thread. Started() false, with the
// reason in StartError(), when the device cannot open; it then answers
// NoDevice like a machine without a sound card.
class SdlAudioOutput final : public AudioMixer {
public:
    static constexpr int kRate = 44100;
    static constexpr uint16_t kPeriodFrames = 1024;

    SdlAudioOutput();
    ~SdlAudioOutput() override;

    bool Started() const { return mDevice != 0; }
    const std::string& StartError() const { return mStartError; }
    std::string GetDescription() const override;

private:
    static void Callback(void* self, uint8_t* stream, int bytes);

    uint32_t mDevice = 0;
    bool mSubsystem = false;
    std::string mDriver;
    std::string mStartError;
};

}  // namespace VO50::audio
