#pragma once

#include <functional>
#include <memory>

#include "core/host/audio/AudioOutput.h"

namespace VO50 {

// Makes the sound output at start-up; the composition root installs it (the
// real device, or a null one when the device cannot open).
using TAudioOutputFactory = std::function<std::unique_ptr<audio::AudioOutput>()>;
void SetAudioOutputFactory(TAudioOutputFactory factory);

// The sound card for the sound manager: the output device, made once, and
// published process-wide for the instances' buffers (GetSoundDevice). Without
// a device (no factory, or an output that answers NoDevice) the failure is
// logged once and the published device stays null: instances then have no
// buffer and end by their play clock.
class TSoundManagerData {
public:
    // Takes the output from the installed factory.
    TSoundManagerData();
    // Takes this output (tests); null stands for no device.
    explicit TSoundManagerData(std::unique_ptr<audio::AudioOutput> output);
    ~TSoundManagerData();
    TSoundManagerData(const TSoundManagerData&) = delete;
    TSoundManagerData& operator=(const TSoundManagerData&) = delete;

    audio::AudioOutput* GetDevice() const { return mDevice.get(); }

private:
    void Open(std::unique_ptr<audio::AudioOutput> output);

    std::unique_ptr<audio::AudioOutput> mDevice;
};

// The device of the live TSoundManagerData, or null when there is none.
// Buffers made from it outlive it safely (they then play nowhere).
audio::AudioOutput* GetSoundDevice();

// Writes the device error line ("DX Error: ...") for a failed output or
// buffer call, naming source and line.
void LogSoundError(audio::Result result, const char* source, int line);

}  // namespace VO50
